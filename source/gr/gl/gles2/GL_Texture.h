#pragma once

#include "../common/GL_TextureBase.h"
#include "GL_BackEnd.h"

namespace gr {
namespace gles2 {

// A texture of the OpenGL ES 2.0 back end.
class GL_Texture : public GL_TextureBase<BackEnd> {
public:
    using GL_TextureBase::GL_TextureBase;
};

}  // namespace gles2
}  // namespace gr
