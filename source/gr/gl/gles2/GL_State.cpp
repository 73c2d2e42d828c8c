/*
 * Turns an effect pass's text state keys into GL_State fields and applies a record to the GL.
 * GL_State::sm_current mirrors what was last sent, so glUseProgram and glBlendEquation are skipped
 * when the mirror already matches. parse maps each key to one field through a table of the value
 * names that key accepts. begin runs the shared GL_StateBase step first and then the two ES 2.0
 * settings. useProgram and deleteProgram go through the same mirror, so a program switched outside
 * begin still leaves later comparisons right.
 */
#include "GL_State.h"

#include <gr/GraphicsException.h>
#include <lang/string.h>

namespace gr {
namespace gles2 {

// The first four entries belong to this back end; the rest come from KB_GL_SHARED_CAPABILITIES,
// and an initialiser longer than CAPABILITIES would not compile.
const GLenum BackEnd::CAPABILITY_LIST[CAPABILITIES] = {
    GL_CULL_FACE,       GL_POLYGON_OFFSET_FILL,    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_COVERAGE, KB_GL_SHARED_CAPABILITIES,
};

namespace {

// The values of one pass key, by name, and the GL constants they stand for.
struct Value {
    const char* name;
    GLenum value;
};

// Only these upper-case spellings match, so "true" or "1" is rejected by lookUp.
const Value kBooleans[] = {{"TRUE", GL_TRUE}, {"FALSE", GL_FALSE}};
const Value kCullFaces[] = {
    {"FRONT", GL_FRONT}, {"BACK", GL_BACK}, {"FRONT_AND_BACK", GL_FRONT_AND_BACK}};
const Value kDepthFuncs[] = {
    {"NEVER", GL_NEVER}, {"ALWAYS", GL_ALWAYS},   {"LESS", GL_LESS},     {"LEQUAL", GL_LEQUAL},
    {"EQUAL", GL_EQUAL}, {"GREATER", GL_GREATER}, {"GEQUAL", GL_GEQUAL}, {"NOTEQUAL", GL_NOTEQUAL}};
const Value kEquations[] = {{"FUNC_ADD", GL_FUNC_ADD},
                            {"FUNC_SUBTRACT", GL_FUNC_SUBTRACT},
                            {"FUNC_REVERSE_SUBTRACT", GL_FUNC_REVERSE_SUBTRACT}};
// Sources accept DST_COLOR and SRC_ALPHA_SATURATE but not SRC_COLOR; destinations accept SRC_COLOR
// but neither of the other two, so the same name can pass in one key and throw in the other.
const Value kBlendSources[] = {{"ZERO", GL_ZERO},
                               {"ONE", GL_ONE},
                               {"DST_COLOR", GL_DST_COLOR},
                               {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
                               {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
                               {"SRC_ALPHA", GL_SRC_ALPHA},
                               {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                               {"DST_ALPHA", GL_DST_ALPHA},
                               {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};
const Value kBlendDestinations[] = {
    {"ZERO", GL_ZERO},           {"ONE", GL_ONE},
    {"SRC_COLOR", GL_SRC_COLOR}, {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
    {"SRC_ALPHA", GL_SRC_ALPHA}, {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
    {"DST_ALPHA", GL_DST_ALPHA}, {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};

// Linear search with std::string == against each C string name, where the first match wins; an
// unmatched value throws with the value shown, so "lequal" for DepthFunc fails because case
// matters.
template <size_t N>
GLenum lookUp(const Value (&values)[N], const std::string& value) {
    for (const Value& v : values)
        if (value == v.name) return v.value;
    throw GraphicsException(lang::Format("Unsupported value \"{0}\"", lang::string::shown(value)));
}

}  // namespace

// The mirror of the GL's current state, starting from the constructor's defaults; begin and
// useProgram compare against it.
GL_State GL_State::sm_current;

// GL_FUNC_ADD and program 0 are what a new GL context starts with, so the mirror matches the GL
// before anything is forced.
GL_State::GL_State() : GL_StateBase(GL_FUNC_ADD), program(0) {}

void GL_State::begin(bool force) const {
    GL_StateBase::begin(force);
    GL_State& c = sm_current;
    // force resends even when the mirror already holds the value, for when the GL may no longer
    // match the mirror.
    if (force || c.program != program) {
        gl::glUseProgram(program);
        c.program = program;
    }
    if (force || c.blendEquation != blendEquation) {
        gl::glBlendEquation(blendEquation);
        c.blendEquation = blendEquation;
    }
}

// Each key sets exactly one field, and lookUp throws before the assignment, so a bad value leaves
// the field as it was.
void GL_State::parse(const std::string& key, const std::string& value) {
    if (key == "EnableCulling")
        cullFaceEnabled = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "CullFace")
        cullFaceMode = lookUp(kCullFaces, value);
    else if (key == "EnableDepthTest")
        depthTestEnabled = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "EnableDepthMask")
        depthWrite = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "DepthFunc")
        depthFunc = lookUp(kDepthFuncs, value);
    else if (key == "EnableBlending")
        blendingEnabled = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "BlendEquation")
        blendEquation = lookUp(kEquations, value);
    else if (key == "BlendFuncSrc")
        blendSrc = lookUp(kBlendSources, value);
    else if (key == "BlendFuncDst")
        blendDst = lookUp(kBlendDestinations, value);
    else
        throw GraphicsException(lang::Format("Unsupported key \"{0}\"", lang::string::shown(key)));
}

void GL_State::useProgram(GLuint program) {
    // Goes only by the mirror: a program bound by a direct glUseProgram call elsewhere is not seen
    // here.
    if (sm_current.program == program) return;
    sm_current.program = program;
    gl::glUseProgram(program);
}

void GL_State::deleteProgram(GLuint program) {
    // 0 names no program, so there is nothing to delete.
    if (program == 0) return;
    // A program in use would only be flagged for deletion by the GL.
    if (sm_current.program == program) useProgram(0);
    gl::glDeleteProgram(program);
}

}  // namespace gles2
}  // namespace gr
