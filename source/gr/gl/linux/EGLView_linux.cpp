/*
 * Creates an offscreen OpenGL ES render target through EGL's Mesa surfaceless platform. It builds
 * a context for the first usable renderer in the caller's list (0 for ES 1.1, 1 for ES 2.0), a
 * framebuffer of a colour renderbuffer and an optional depth one, and that API's framebuffer
 * functions. EGLView forwards to Impl, which opens the display, picks config and context, makes it
 * current, loads functions and builds the framebuffer, in that order, and undoes all of it in
 * close. With Mesa's llvmpipe, CpuPlacement pins the drawing thread to one CPU and moves the
 * driver's threads to the rest, and present then waits for the frame on that CPU.
 */
#include <gr/GraphicsException.h>
#include <gr/gl/EAGLBackbufferFrameBuffer.h>
#include <gr/gl/EGLView.h>
#include <lang/log.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace gr {

namespace {

// Names the code for exception messages; any code not listed reads as the generic "EGL error".
const char* eglErrorName(EGLint error) {
    switch (error) {
        case EGL_SUCCESS:
            return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED:
            return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS:
            return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC:
            return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE:
            return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG:
            return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT:
            return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE:
            return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY:
            return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH:
            return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP:
            return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW:
            return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER:
            return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE:
            return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST:
            return "EGL_CONTEXT_LOST";
        default:
            return "EGL error";
    }
}

// Takes either a completeness status or a glGetError code, since createFramebuffer reports
// whichever it has; 0 and unlisted values fall to "GL error".
const char* framebufferStatusName(GLenum status) {
    switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES";
        case GL_FRAMEBUFFER_UNSUPPORTED_OES:
            return "GL_FRAMEBUFFER_UNSUPPORTED_OES";
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return "GL error";
    }
}

// Extension strings are space-separated names, so a hit must start the text or follow a space, and
// end at a space or the terminator; "EGL_KHR_fence_sync" thus does not match inside a longer name
// that begins with it. After a partial hit the search resumes at p + 1. Null text, as
// eglQueryString gives on failure, means no.
bool hasWord(const char* text, const char* word) {
    if (!text) return false;
    const size_t length = std::strlen(word);
    for (const char* p = std::strstr(text, word); p; p = std::strstr(p + 1, word))
        if ((p == text || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

// eglGetError reports and clears the calling thread's last EGL error, so this must run right after
// the failing call, before any other EGL call.
[[noreturn]] void throwEGL(const char* what) {
    throw GraphicsException(
        lang::Format("EGL failed to {0}: {1}", what, eglErrorName(eglGetError())));
}

// The kernel id of the calling thread, the kind /proc/self/task lists and sched_setaffinity takes.
pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Lists the process's threads by their directory names under /proc/self/task; "." and ".." parse
// to 0 and are skipped. It is sorted so a snapshot can be binary_searched. An unreadable directory
// gives an empty list.
std::vector<pid_t> processThreads() {
    std::vector<pid_t> threads;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name)))
                threads.push_back(id);
        closedir(tasks);
    }
    std::sort(threads.begin(), threads.end());
    return threads;
}

// Mesa's software rasterizer runs a thread on every CPU to finish a frame,
// the drawing thread's own included, and the drawing thread, woken after
// them, goes on wherever the scheduler finds room: the physics step that
// follows starts on a CPU whose caches hold tiles or another program's data
// instead of its bodies. The drawing thread keeps the CPU it was on when the
// first view was made, the driver's threads get the others, one rasterizer
// each. Held while any view lives.
class CpuPlacement {
public:
    // Created once and never destroyed, so release still works for a view torn down during static
    // destruction.
    static CpuPlacement& get() {
        static CpuPlacement* placement = new CpuPlacement();
        return *placement;
    }

    // Before the display is initialised: the driver reads its thread count
    // once, when it first starts. A count the user set stands.
    void beforeDriverStarts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Runs at most once per process and only while no view is placed, so later displays never
        // change the variable. With 8 usable CPUs and no LP_NUM_THREADS given it writes 7;
        // setenv's last argument 0 keeps any value already set.
        if (m_views == 0 && !m_started) {
            m_started = true;
            cpu_set_t usable;
            if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) >= 3 &&
                !std::getenv("LP_NUM_THREADS")) {
                // Large enough for any int in decimal plus the terminator.
                char count[16];
                std::snprintf(count, sizeof count, "%d", CPU_COUNT(&usable) - 1);
                setenv("LP_NUM_THREADS", count, 0);
            }
        }
    }

    // After the context is made: the threads that came since `before` are
    // the driver's. Only the software rasterizer is placed.
    bool place(const std::vector<pid_t>& before, bool softwareRasterizer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!softwareRasterizer) return false;
        // The first placed view picks the CPU and the thread; later views reuse m_cpu and m_thread
        // and only move the threads their own driver start added.
        if (m_views == 0) {
            // Fewer than 3 usable CPUs leave no room to split, so nothing is pinned and the view
            // counts as not placed.
            if (sched_getaffinity(0, sizeof m_usable, &m_usable) != 0 || CPU_COUNT(&m_usable) < 3)
                return false;
            // Pinning to the CPU the thread is on right now moves nothing. On CPU 2 of CPUs 0-7
            // the thread stays on 2, and the driver's threads get the other 7.
            const int cpu = sched_getcpu();
            if (cpu < 0 || !CPU_ISSET(cpu, &m_usable)) return false;
            cpu_set_t own;
            CPU_ZERO(&own);
            CPU_SET(cpu, &own);
            if (sched_setaffinity(0, sizeof own, &own) != 0) return false;
            m_cpu = cpu;
            m_thread = currentThreadId();
        }
        // The usable set without the drawing CPU, which every driver thread receives.
        cpu_set_t others = m_usable;
        CPU_CLR(m_cpu, &others);
        int moved = 0;
        // Any thread missing from the snapshot taken before eglInitialize is taken for the
        // driver's, including one the process started meanwhile by other means; the drawing thread
        // is left alone.
        for (pid_t id : processThreads())
            if (id != m_thread && !std::binary_search(before.begin(), before.end(), id) &&
                sched_setaffinity(id, sizeof others, &others) == 0)
                ++moved;
        // Counted only when placing succeeds, and the caller keeps that result, so each Impl
        // releases at most once.
        ++m_views;
        lang::log::log("GL", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "Drawing on CPU %d, %d GL threads on the other %d", m_cpu, moved,
                       CPU_COUNT(&others));
        return true;
    }

    // The last view gone, the drawing thread may run anywhere again.
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The count never goes below 0; only the last release unpins.
        if (m_views == 0 || --m_views > 0) return;
        // sched_setaffinity(0, ...) acts on the caller, so the drawing thread is unpinned only
        // when it releases itself; the driver's threads keep the set they were given.
        if (currentThreadId() == m_thread) sched_setaffinity(0, sizeof m_usable, &m_usable);
        m_cpu = -1;
        m_thread = 0;
    }

private:
    std::mutex m_mutex;
    bool m_started = false;
    int m_views = 0;
    int m_cpu = -1;
    pid_t m_thread = 0;
    // The calling thread's CPU set when the first view was placed; it is put back on the last
    // release.
    cpu_set_t m_usable;
};

}  // namespace

// The GL functions the view needs, fetched for the renderer's API: the OES
// framebuffer functions of OpenGL ES 1.1 or the core ones of 2.0.
class EGLView::Impl : public lang::Object {
public:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // 1 x 1 pbuffer where surfaceless contexts are missing
    // 0 for OpenGL ES 1.1, 1 for 2.0, -1 until a context is made.
    int renderer = -1;
    int width = 0;
    int height = 0;
    // 32 selects RGBA8 colour storage; any other value selects RGB565.
    int bits = 32;
    bool useDepth = false;
    GLuint framebuffer = 0;
    GLuint colorbuffer = 0;
    GLuint depthbuffer = 0;
    // Whether this view counts in CpuPlacement, so close releases it exactly once.
    bool placed = false;
    std::vector<unsigned char> row;  // one row of a read-back, in flipping

    // Filled by load for the chosen renderer; with renderer 0 each name containing "buffer" gets
    // the OES suffix.
    void(GL_APIENTRY* genFramebuffers)(GLsizei, GLuint*) = nullptr;
    void(GL_APIENTRY* deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
    void(GL_APIENTRY* bindFramebuffer)(GLenum, GLuint) = nullptr;
    GLenum(GL_APIENTRY* checkFramebufferStatus)(GLenum) = nullptr;
    void(GL_APIENTRY* framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
    void(GL_APIENTRY* genRenderbuffers)(GLsizei, GLuint*) = nullptr;
    void(GL_APIENTRY* deleteRenderbuffers)(GLsizei, const GLuint*) = nullptr;
    void(GL_APIENTRY* bindRenderbuffer)(GLenum, GLuint) = nullptr;
    void(GL_APIENTRY* renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
    void(GL_APIENTRY* getRenderbufferParameteriv)(GLenum, GLenum, GLint*) = nullptr;
    void(GL_APIENTRY* getIntegerv)(GLenum, GLint*) = nullptr;
    void(GL_APIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void(GL_APIENTRY* pixelStorei)(GLenum, GLint) = nullptr;
    void(GL_APIENTRY* finish)() = nullptr;
    GLenum(GL_APIENTRY* getError)() = nullptr;
    // Left null without EGL_KHR_fence_sync, and present then only calls finish.
    PFNEGLCREATESYNCKHRPROC createSync = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC clientWaitSync = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroySync = nullptr;

    // The thread snapshot and LP_NUM_THREADS come before eglInitialize, so every thread the driver
    // starts from then on is missing from before; placement comes only once the context exists and
    // can name its renderer.
    Impl(int w, int h, int b, bool depth, const std::vector<int>& renderers)
        : width(w), height(h), bits(b), useDepth(depth) {
        // Asked of the client extensions through EGL_NO_DISPLAY, since no display exists yet.
        if (!hasWord(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                     "EGL_MESA_platform_surfaceless"))
            throw GraphicsException(
                lang::Format("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"));
        display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) throwEGL("open the surfaceless display");
        const std::vector<pid_t> before = processThreads();
        CpuPlacement::get().beforeDriverStarts();
        if (!eglInitialize(display, nullptr, nullptr)) throwEGL("initialise the display");
        // A constructor that throws runs no destructor, so close undoes whatever open got to
        // (context, surface, framebuffer) before rethrowing.
        try {
            open(renderers);
        } catch (...) {
            close();
            throw;
        }
        const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // Only a renderer string starting with "llvmpipe" counts as the software rasterizer; a
        // null string counts as not.
        placed = CpuPlacement::get().place(before, name && std::strncmp(name, "llvmpipe", 8) == 0);
    }

    ~Impl() override { close(); }

    void open(const std::vector<int>& renderers) {
        if (!eglBindAPI(EGL_OPENGL_ES_API)) throwEGL("bind OpenGL ES");
        EGLConfig config = nullptr;
        // Candidates are tried in the caller's order, and values other than 0 and 1 are skipped. 0
        // asks for an ES 1 config and client version 1; 1 asks for an ES 2 config and version 2.
        for (int candidate : renderers) {
            if (candidate != 0 && candidate != 1) continue;
            const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                         candidate == 0 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT,
                                         EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
            EGLint count = 0;
            // Only the first matching config is taken; a candidate with no config, or whose
            // context fails, moves on to the next.
            if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) continue;
            const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, candidate + 1, EGL_NONE};
            context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
            if (context != EGL_NO_CONTEXT) {
                renderer = candidate;
                break;
            }
        }
        if (context == EGL_NO_CONTEXT)
            throw GraphicsException(lang::Format("No renderer was chosen"));
        // Without surfaceless contexts, eglMakeCurrent needs a surface, so a 1 x 1 pbuffer of the
        // chosen config is made; the drawing itself goes to the framebuffer built below.
        if (!hasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
            const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, size);
            if (surface == EGL_NO_SURFACE) throwEGL("make a pbuffer");
        }
        // Must come before load and createFramebuffer, which query and call into this context.
        makeCurrent();
        load();
        lang::log::log("GL", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "%s on %s",
                       reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                       reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        createFramebuffer();
    }

    // Each step resets its own handle, so calling close a second time does nothing more.
    void close() {
        if (placed) CpuPlacement::get().release();
        placed = false;
        if (display == EGL_NO_DISPLAY) return;
        if (context != EGL_NO_CONTEXT) {
            // Framebuffer objects belong to the context, so it is made current to delete them; if
            // that fails, only the context is destroyed.
            if (eglGetCurrentContext() != context) makeCurrentQuietly();
            if (eglGetCurrentContext() == context) destroyFramebuffer();
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
            context = EGL_NO_CONTEXT;
        }
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        surface = EGL_NO_SURFACE;
        // The display stays initialised for the process: a later view gets
        // the same one, and the GL driver is not unloaded and loaded again.
        display = EGL_NO_DISPLAY;
    }

    bool makeCurrentQuietly() { return eglMakeCurrent(display, surface, surface, context); }

    void makeCurrent() {
        if (!makeCurrentQuietly()) throwEGL("make the context current");
    }

    // With renderer 0, "glBindFramebuffer" becomes "glBindFramebufferOES" while "glGetIntegerv"
    // keeps its name; any function not found throws.
    template <class F>
    void fetch(F& slot, const char* name) {
        std::string full = name;
        if (renderer == 0 && full.find("buffer") != std::string::npos) full += "OES";
        slot = reinterpret_cast<F>(eglGetProcAddress(full.c_str()));
        if (!slot)
            throw GraphicsException(
                lang::Format("OpenGL ES function {0} is not available", full.c_str()));
    }

    void load() {
        fetch(genFramebuffers, "glGenFramebuffers");
        fetch(deleteFramebuffers, "glDeleteFramebuffers");
        fetch(bindFramebuffer, "glBindFramebuffer");
        fetch(checkFramebufferStatus, "glCheckFramebufferStatus");
        fetch(framebufferRenderbuffer, "glFramebufferRenderbuffer");
        fetch(genRenderbuffers, "glGenRenderbuffers");
        fetch(deleteRenderbuffers, "glDeleteRenderbuffers");
        fetch(bindRenderbuffer, "glBindRenderbuffer");
        fetch(renderbufferStorage, "glRenderbufferStorage");
        fetch(getRenderbufferParameteriv, "glGetRenderbufferParameteriv");
        fetch(getIntegerv, "glGetIntegerv");
        fetch(readPixels, "glReadPixels");
        fetch(pixelStorei, "glPixelStorei");
        fetch(finish, "glFinish");
        fetch(getError, "glGetError");
        // All three sync functions are fetched together; present uses them only when all three
        // came back non-null.
        if (hasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_fence_sync")) {
            createSync =
                reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
            clientWaitSync = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(
                eglGetProcAddress("eglClientWaitSyncKHR"));
            destroySync =
                reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        }
    }

    // On the CPU the drawing thread keeps, the wait for the rasterizer is
    // spent awake: asleep, the CPU goes to other work or idles, and the
    // physics step after the frame finds its caches cold. A frame longer
    // than the bound is waited for asleep.
    void present() {
        // The fence wait runs only for a placed view with all three sync functions; otherwise
        // finish alone waits.
        if (placed && createSync && clientWaitSync && destroySync) {
            EGLSyncKHR sync = createSync(display, EGL_SYNC_FENCE_KHR, nullptr);
            if (sync != EGL_NO_SYNC_KHR) {
                // The fence is polled with a zero timeout for up to 8 ms. Only the first poll
                // carries EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, so the commands reach the rasterizer
                // once. The pause instruction eases the spin on x86.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
                EGLint flags = EGL_SYNC_FLUSH_COMMANDS_BIT_KHR;
                while (clientWaitSync(display, sync, flags, 0) == EGL_TIMEOUT_EXPIRED_KHR &&
                       std::chrono::steady_clock::now() < until) {
                    flags = 0;
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                destroySync(display, sync);
            }
        }
        // finish returns only once the GL has completed the frame, and it waits out whatever
        // remains of a frame longer than 8 ms.
        finish();
    }

    void createFramebuffer() {
        // Beyond these the GL refuses the storage and the framebuffer only
        // comes out as an empty, incomplete one.
        GLint largest = 0;
        GLint viewport[2] = {0, 0};
        getIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
        getIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        // The smaller of the two limits binds each side; a renderbuffer limit of 8192 with
        // viewport limits of 16384 x 16384 gives 8192 x 8192.
        const int maxWidth = std::min(largest, viewport[0]);
        const int maxHeight = std::min(largest, viewport[1]);
        if (width > maxWidth || height > maxHeight)
            throw GraphicsException(lang::Format(
                "The view's framebuffer of {0}x{1} is larger than this GL's maximum of {2}x{3}",
                width, height, maxWidth, maxHeight));
        // Kept for the message, since width and height are later overwritten with the sizes the
        // renderbuffer reports.
        const int requestedWidth = width;
        const int requestedHeight = height;
        genFramebuffers(1, &framebuffer);
        genRenderbuffers(1, &colorbuffer);
        // Recorded in the global EAGLBackbufferFrameBuffer; destroyFramebuffer clears it only
        // while it still holds this framebuffer.
        EAGLBackbufferFrameBuffer = framebuffer;
        bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
        bindRenderbuffer(GL_RENDERBUFFER_OES, colorbuffer);
        // An error left from before would be taken for the storage's.
        for (int i = 0; i < 16 && getError() != GL_NO_ERROR; ++i) continue;
        renderbufferStorage(GL_RENDERBUFFER_OES, bits == 32 ? GL_RGBA8_OES : GL_RGB565_OES, width,
                            height);
        const GLenum storage = getError();
        if (storage != GL_NO_ERROR)
            throw GraphicsException(
                lang::Format("The view's framebuffer of {0}x{1} cannot be made: {2}",
                             requestedWidth, requestedHeight, framebufferStatusName(storage)));
        framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                colorbuffer);
        // The view reports the size the GL actually gave, and the depth buffer is made to match
        // it.
        getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
        if (useDepth) {
            genRenderbuffers(1, &depthbuffer);
            bindRenderbuffer(GL_RENDERBUFFER_OES, depthbuffer);
            renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
            framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES,
                                    GL_RENDERBUFFER_OES, depthbuffer);
        }
        // The colour buffer stays bound, as a view presents it.
        bindRenderbuffer(GL_RENDERBUFFER_OES, colorbuffer);
        // A failing status query returns 0, and the pending GL error is reported instead.
        GLenum status = checkFramebufferStatus(GL_FRAMEBUFFER_OES);
        if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
            GLenum error = getError();
            throw GraphicsException(
                lang::Format("The view's framebuffer of {0}x{1} is not complete: {2}", width,
                             height, framebufferStatusName(status != 0 ? status : error)));
        }
    }

    // Zero names are skipped, and deletion acts on the current context, so callers make this
    // view's context current first, as resize and close do.
    void destroyFramebuffer() {
        if (framebuffer) deleteFramebuffers(1, &framebuffer);
        if (colorbuffer) deleteRenderbuffers(1, &colorbuffer);
        if (depthbuffer) deleteRenderbuffers(1, &depthbuffer);
        if (framebuffer && EAGLBackbufferFrameBuffer == framebuffer) EAGLBackbufferFrameBuffer = 0;
        framebuffer = colorbuffer = depthbuffer = 0;
    }
};

EGLView::EGLView(int width, int height, int bits, bool useDepth, const std::vector<int>& renderers)
    : m_impl(new Impl(width, height, bits, useDepth, renderers)) {}

EGLView::~EGLView() = default;

// 0 for OpenGL ES 1.1, 1 for 2.0.
int EGLView::selectedRenderer() const {
    return m_impl->renderer;
}

// After createFramebuffer, the size the renderbuffer reports rather than the size requested.
int EGLView::width() const {
    return m_impl->width;
}

int EGLView::height() const {
    return m_impl->height;
}

unsigned EGLView::framebuffer() const {
    return m_impl->framebuffer;
}

void EGLView::makeCurrent() {
    m_impl->makeCurrent();
}

// The old objects are deleted before the new size is stored; if createFramebuffer throws, the view
// is left with no framebuffer.
void EGLView::resize(int width, int height) {
    m_impl->makeCurrent();
    m_impl->destroyFramebuffer();
    m_impl->width = width;
    m_impl->height = height;
    m_impl->createFramebuffer();
}

void EGLView::present() {
    m_impl->present();
}

// rgba must hold width * height * 4 bytes, and the caller's framebuffer binding is restored after
// the read. The GL returns the bottom row first, so rows are swapped in pairs: with height 5, rows
// 0 and 4 swap, 1 and 3 swap, and row 2 stays.
void EGLView::readPixels(void* rgba) const {
    Impl& v = *m_impl;
    GLint bound = 0;
    v.getIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    v.bindFramebuffer(GL_FRAMEBUFFER_OES, v.framebuffer);
    const size_t rowBytes = static_cast<size_t>(v.width) * 4;
    // A row of width * 4 bytes is always a multiple of 4, so alignment 4 adds no padding and
    // rowBytes is the GL's stride.
    v.pixelStorei(GL_PACK_ALIGNMENT, 4);
    v.readPixels(0, 0, v.width, v.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    v.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
    // Flipped in place: a second frame-sized buffer would push twice the
    // bytes through the cache the next physics step runs in.
    v.row.resize(rowBytes);
    unsigned char* out = static_cast<unsigned char*>(rgba);
    for (int top = 0, bottom = v.height - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = out + static_cast<size_t>(top) * rowBytes;
        unsigned char* b = out + static_cast<size_t>(bottom) * rowBytes;
        std::memcpy(v.row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, v.row.data(), rowBytes);
    }
}

}  // namespace gr
