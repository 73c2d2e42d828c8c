#pragma once

#include "../common/GL_StateBase.h"
#include "GL_BackEnd.h"

#include <string>

namespace gr {
namespace gles2 {

// The OpenGL ES 2.0 record of GL server state: the shared part and the
// program, applied with the blend equation. Besides the mirror and the
// defaults a context starts from, an effect pass's state is such a record,
// read from its pass keys.
class GL_State : public GL_StateBase<BackEnd> {
public:
    GLuint program;

    GL_State();

    // Makes the GL match this wanted record: enables and disables only on
    // change, the other settings (program and blend equation included) on
    // change or when forced.
    void begin(bool force) const;

    // Sets the field of one pass key of an effect file ("DepthFunc" and
    // "LEQUAL"); keys and values are matched exactly. Throws
    // gr::GraphicsException for an unknown key or value and leaves the
    // record unchanged.
    void parse(const std::string& key, const std::string& value);

    static GL_State sm_current;

    static void useProgram(GLuint program);
    // Deletes the program, leaving it first when it is in use.
    static void deleteProgram(GLuint program);
};

}  // namespace gles2
}  // namespace gr
