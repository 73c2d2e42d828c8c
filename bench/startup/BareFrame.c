/* The least a headless frame takes: an OpenGL ES 1.1 context on Mesa's
 * surfaceless EGL platform, a framebuffer object of 480 x 320, one frame
 * cleared and drawn, read back and written as a PNG file. The start-up
 * bench runs it beside the program.
 *   bare_frame FILE.png */

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <png.h>

#include <stdio.h>
#include <stdlib.h>

/* The read-back buffer below is WIDTH * HEIGHT * 4 = 614,400 bytes. */
enum { WIDTH = 480, HEIGHT = 320 };

/* Prints the reason and returns 1, so each caller's "return fail(...)" becomes the exit status. */
static int fail(const char* what) {
    fprintf(stderr, "bare_frame: %s\n", what);
    return 1;
}

static int writePng(const char* path, const unsigned char* rgba) {
    FILE* file = fopen(path, "wb");
    if (!file) return fail("cannot open the output file");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    /* On any libpng error control jumps back to this setjmp; png_destroy_write_struct accepts the
       null structs left when creation failed. */
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return fail("cannot write the PNG file");
    }
    png_init_io(png, file);
    /* An opaque picture, as the program writes it: the alpha bytes are dropped. */
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    /* Filler set on a writer strips the fourth byte of each pixel, so the rows can still be handed
       over as 4 bytes a pixel. */
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    /* GL rows run bottom up. */
    for (int y = HEIGHT - 1; y >= 0; --y) png_write_row(png, rgba + (size_t)y * WIDTH * 4);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    /* Buffered bytes reach the file at fclose, so its result decides the status. */
    return fclose(file) == 0 ? 0 : fail("cannot write the PNG file");
}

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: bare_frame FILE.png");
    /* Surfaceless display has no window or pbuffer: the context is made current with no surface
       and drawing goes to the framebuffer object. */
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL))
        return fail("no surfaceless EGL display");
    /* API must be bound before the context is created, or eglCreateContext makes one for the
       default API. */
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1)
        return fail("no OpenGL ES 1.1 configuration");
    /* Client version 1 asks for an OpenGL ES 1.x context. */
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    if (context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("no OpenGL ES 1.1 context");

    /* Framebuffer objects are the OES extension in ES 1.1, so their entry points are looked up at
       run time; any null one ends the program. */
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers =
        (PFNGLGENFRAMEBUFFERSOESPROC)eglGetProcAddress("glGenFramebuffersOES");
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer =
        (PFNGLBINDFRAMEBUFFEROESPROC)eglGetProcAddress("glBindFramebufferOES");
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers =
        (PFNGLGENRENDERBUFFERSOESPROC)eglGetProcAddress("glGenRenderbuffersOES");
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer =
        (PFNGLBINDRENDERBUFFEROESPROC)eglGetProcAddress("glBindRenderbufferOES");
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage =
        (PFNGLRENDERBUFFERSTORAGEOESPROC)eglGetProcAddress("glRenderbufferStorageOES");
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer =
        (PFNGLFRAMEBUFFERRENDERBUFFEROESPROC)eglGetProcAddress("glFramebufferRenderbufferOES");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer ||
        !renderbufferStorage || !framebufferRenderbuffer)
        return fail("no framebuffer objects");
    GLuint framebuffer = 0, colour = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER_OES, colour);
    /* Colour storage is 16-bit RGB565; glReadPixels converts it to 8-bit RGBA below. */
    renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGB565_OES, WIDTH, HEIGHT);
    framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                            colour);

    /* With the default identity matrices the triangle's coordinates are clip coordinates, covering
       the middle of the 480 x 320 buffer. */
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0.1f, 0.2f, 0.3f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLfloat triangle[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.f, 0.5f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, triangle);
    glColor4f(1.f, 0.5f, 0.f, 1.f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();

    unsigned char* rgba = malloc((size_t)WIDTH * HEIGHT * 4);
    if (!rgba) return fail("out of memory");
    /* RGBA with unsigned bytes is the read-back format every ES implementation accepts. */
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const int status = writePng(argv[1], rgba);
    free(rgba);
    /* Context is released before it is destroyed and the display terminated; the PNG status is
       returned either way. */
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return status;
}
