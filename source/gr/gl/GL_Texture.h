#pragma once

#include "GL_BackEnd.h"
#include "common/GL_TextureBase.h"

namespace gr {
namespace gles1 {

// A texture of the OpenGL ES 1.1 back end.
class GL_Texture : public GL_TextureBase<BackEnd> {
public:
    using GL_TextureBase::GL_TextureBase;
};

}  // namespace gles1
}  // namespace gr
