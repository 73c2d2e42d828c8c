#pragma once

// The GL's scalar types, the same in both OpenGL ES versions.
#include <GLES2/gl2.h>

namespace gr {

// One word for the return type, as the call lists need.
typedef const GLubyte* GLstring;

// The GL's name of an error or a framebuffer status as OpenGL ES 1.1 (es1,
// its framebuffer ones from the OES extension) or 2.0 names it, else its
// number in hex.
const char* glErrorName(GLenum error, bool es1);
// Throws gr::GraphicsException "OpenGL error {0} in {1}".
[[noreturn]] void throwGLError(GLenum error, bool es1, const char* where);

// The stand-in of a GL function of type F: does nothing, answers zero.
template <class F>
struct GLNullCall;
template <class R, class... A>
struct GLNullCall<R(GL_APIENTRY*)(A...)> {
    static R GL_APIENTRY call(A...) { return R(); }
};

// What a back end's call list (X(return type, name, parameters,
// arguments)) gives its Calls: the enum of calls, the table of function
// pointers, its null stand-in and the calls' names.
#define KB_GL_CALL_ENUM(ret, name, params, args) CALL_##name,
#define KB_GL_CALL_SLOT(ret, name, params, args) ret(GL_APIENTRY* name) params;
#define KB_GL_CALL_NULL(ret, name, params, args) &GLNullCall<decltype(Table::name)>::call,
#define KB_GL_CALL_NAME(ret, name, params, args) #name,
#define KB_GL_CALL_LIST(LIST)                               \
    enum Call : int { LIST(KB_GL_CALL_ENUM) CALL_COUNT };   \
    struct Table {                                          \
        LIST(KB_GL_CALL_SLOT)                               \
    };                                                      \
    static constexpr Table kNull = {LIST(KB_GL_CALL_NULL)}; \
    static constexpr const char* kNames[CALL_COUNT] = {LIST(KB_GL_CALL_NAME)};

// A counted call of the table Functions (a name in the scope of the use),
// named as the GL names it.
#define KB_GL_COUNTED_CALL(ret, name, params, args)    \
    static ret name params {                           \
        ++Functions::s_counts[Functions::CALL_##name]; \
        return Functions::s_table.name args;           \
    }

// The table a back end calls the GL through. Each call is counted, so tests
// can see the state mirror holding back repeated state and benchmarks can
// report calls per frame; a null table stands in for the GPU when only the
// CPU side is measured, or when a test reads effect files without any GL.
// Calls holds KB_GL_CALL_LIST of the back end's list, ES1 (whether it is
// the OpenGL ES 1.1 one) and fetch(Table&), which fills in the GL's own
// functions.
template <class Calls>
class GLCallTable : public Calls {
public:
    typedef typename Calls::Call Call;
    typedef typename Calls::Table Table;

    // Points the table at the GL (unless it is held null); needs a current
    // context of the back end's version. Throws gr::GraphicsException naming
    // a function the GL lacks.
    static void load() {
        Calls::fetch(s_gl);
        s_loaded = true;
        s_table = s_null ? Calls::kNull : s_gl;
    }
    // On: every call does nothing and queries answer zero. Off: the GL again
    // (once loaded).
    static void setNull(bool on) {
        s_null = on;
        s_table = on || !s_loaded ? Calls::kNull : s_gl;
    }
    // Whether the table is held null.
    static bool isNull() { return s_null; }

    static unsigned calls(Call call) { return s_counts[call]; }
    static unsigned totalCalls() {
        unsigned total = 0;
        for (unsigned count : s_counts) total += count;
        return total;
    }
    static void resetCalls() {
        for (unsigned& count : s_counts) count = 0;
    }
    static const char* name(Call call) {
        return call >= 0 && call < Calls::CALL_COUNT ? Calls::kNames[call] : "";
    }

    // The GL's name of an error or a framebuffer status ("GL_INVALID_ENUM",
    // "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES" in OpenGL ES 1.1), or its
    // number in hex.
    static const char* errorName(GLenum error) { return glErrorName(error, Calls::ES1); }
    // Throws gr::GraphicsException when the GL has an error pending; all
    // pending errors are cleared. where tells what was being done.
    static void checkError(const char* where) {
        GLenum first = getError();
        if (first == GL_NO_ERROR) return;
        // The GL keeps one flag per kind of error; clear them all so the next
        // check reports only what happens after this one.
        for (int i = 0; i < 8 && getError() != GL_NO_ERROR; ++i) {
        }
        throwGLError(first, Calls::ES1, where);
    }

    // Until load() runs every call does nothing rather than reach a GL that
    // may not be there.
    static inline Table s_table = Calls::kNull;
    static inline unsigned s_counts[Calls::CALL_COUNT] = {};

private:
    static inline Table s_gl = Calls::kNull;
    static inline bool s_loaded = false;
    static inline bool s_null = false;

    static GLenum getError() {
        ++s_counts[Calls::CALL_glGetError];
        return s_table.glGetError();
    }
};

}  // namespace gr
