#pragma once

#include "GLCallTable.h"

#include <gr/SurfaceFormat.h>
#include <gr/Texture.h>

namespace gr {

// One GL texture object; a render target also has a framebuffer with a
// 16-bit depth renderbuffer. B::GL_Texture of each back end is this over
// the back end's GL.
template <class B>
class GL_TextureBase : public Texture {
public:
    typedef typename B::GL_Context GL_Context;

    // Allocates at once; throws gr::GraphicsException when the GL cannot hold
    // the texture (too large, format, mipmaps on non-power-of-two sides).
    GL_TextureBase(GL_Context* context, int width, int height, int mipLevels,
                   const SurfaceFormat& format, int usage);
    ~GL_TextureBase() override;

    // The format a request becomes on this GL: formats the GL lacks turn
    // into ones it has, and uploads of the old format are converted.
    static SurfaceFormat convertToCompatibleSurfaceFormat(const SurfaceFormat& format);
    // The GL format and type of a surface format (type 0 for compressed
    // ones); throws "Unsupported texture format: {0}".
    static void getGLFormat(const SurfaceFormat& format, GLenum* glFormat, GLenum* glType);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    SurfaceFormat format() const override { return m_format; }
    // Pixels of another format than the texture's are converted first; rows
    // are packed, pitch is not used.
    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const SurfaceFormat& format) override;
    void clear() override {}
    void lock(LockType type) override;
    void unlock() override { m_locked = false; }
    void getData(void** data, int* pitch) override;

    GLuint glName() const { return m_texture; }
    GLuint framebuffer() const { return m_framebuffer; }
    int mipLevels() const { return m_mipLevels; }
    int usage() const { return m_usage; }

private:
    typedef typename B::gl gl;
    typedef typename B::GL_State GL_State;

    GLuint m_texture;
    GLuint m_framebuffer;
    GLuint m_depthbuffer;
    int m_width;
    int m_height;
    SurfaceFormat m_format;
    bool m_locked;
    GL_Context* m_context;
    int m_mipLevels;
    int m_usage;

    void allocate();
    void deallocate();
    void makeRenderTarget();
    void upload(int x, int y, const void* data, int mipLevel, int width, int height);
};

}  // namespace gr
