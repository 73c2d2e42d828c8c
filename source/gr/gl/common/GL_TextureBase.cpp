/*
 * Backs a texture with a GL texture name, and a render target also with a framebuffer and a 16-bit
 * depth renderbuffer. allocate checks size, format and mipmap support, sets filtering and wrapping
 * and reserves storage for every level of uncompressed formats; deallocate unbinds and deletes all
 * names, and allocate calls it first so it can run again. blt converts the caller's pixels to the
 * texture's format when they differ, decoding compressed sources to A8B8G8R8 first, and upload
 * sends the result to the GL. Bindings go through GL_State so the mirror stays in step. Reading
 * pixels back is refused.
 */
#include "GL_TextureBase.h"

#include "../GL_Context.h"
#include "../GL_State.h"
#include "../GL_Texture.h"
#include "../gles2/GL_Context.h"
#include "../gles2/GL_State.h"
#include "../gles2/GL_Texture.h"

#include <gr/GraphicsException.h>
#include <lang/Exception.h>

#include <algorithm>
#include <vector>

// The framebuffer calls and constants are the core ones of OpenGL ES 2.0;
// OpenGL ES 1.1 has them from the OES extension under the same values.

namespace gr {

namespace {

bool isPowerOfTwo(int v) {
    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, 48 & 47 is 32; zero and negatives are
    // rejected first.
    return v > 0 && (v & (v - 1)) == 0;
}

// Bytes between rows of a source in this format, as copyPixels reads them.
int sourcePitch(const SurfaceFormat& format, int width) {
    switch (format.type()) {
        case SurfaceFormat::SURFACE_DXT1:
            // DXT data comes in 4x4 blocks of 8 bytes for DXT1: a width of 10 needs 3 blocks, 24
            // bytes per block row.
            return (width + 3) / 4 * 8;
        case SurfaceFormat::SURFACE_DXT3:
        case SurfaceFormat::SURFACE_DXT5:
            return (width + 3) / 4 * 16;
        default:
            // Other formats take the memory size of a single row.
            return static_cast<int>(format.getMemoryUsage(width, 1));
    }
}

}  // namespace

template <class B>
SurfaceFormat GL_TextureBase<B>::convertToCompatibleSurfaceFormat(const SurfaceFormat& format) {
    // Maps a wanted format to one that getGLFormat accepts on this GL.
    switch (format.type()) {
        case SurfaceFormat::SURFACE_R8G8B8:
            // Both map to GL_RGB with unsigned bytes in getGLFormat.
            return SurfaceFormat::SURFACE_B8G8R8;
        case SurfaceFormat::SURFACE_A8R8G8B8:
        case SurfaceFormat::SURFACE_P4:
        case SurfaceFormat::SURFACE_P8:
            return SurfaceFormat::SURFACE_A8B8G8R8;
        case SurfaceFormat::SURFACE_ETC1_RGB_4BPP:
            // Uploaded compressed where the GL takes it, else decoded.
            if (B::GL_Context::isExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture"))
                return format;
            return SurfaceFormat::SURFACE_R5G6B5;
        case SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP:
        case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP:
        case SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP:
        case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP:
            // Without the GL's PVRTC support the data is decoded on upload.
            if (B::GL_Context::isExtensionSupported("GL_IMG_texture_compression_pvrtc"))
                return format;
            return SurfaceFormat::SURFACE_A8B8G8R8;
        default:
            return format;
    }
}

template <class B>
void GL_TextureBase<B>::getGLFormat(const SurfaceFormat& format, GLenum* glFormat, GLenum* glType) {
    // Compressed formats leave the type 0, since glCompressedTexImage2D takes none.
    GLenum f = 0, t = 0;
    switch (format.type()) {
        case SurfaceFormat::SURFACE_R8G8B8:
        case SurfaceFormat::SURFACE_B8G8R8:
            f = GL_RGB, t = GL_UNSIGNED_BYTE;
            break;
        case SurfaceFormat::SURFACE_A8R8G8B8:
        case SurfaceFormat::SURFACE_A8B8G8R8:
            f = GL_RGBA, t = GL_UNSIGNED_BYTE;
            break;
        case SurfaceFormat::SURFACE_R5G6B5:
            f = GL_RGB, t = GL_UNSIGNED_SHORT_5_6_5;
            break;
        case SurfaceFormat::SURFACE_L8:
            f = GL_LUMINANCE, t = GL_UNSIGNED_BYTE;
            break;
        case SurfaceFormat::SURFACE_A8L8:
            f = GL_LUMINANCE_ALPHA, t = GL_UNSIGNED_BYTE;
            break;
        case SurfaceFormat::SURFACE_R4G4B4A4:
            f = GL_RGBA, t = GL_UNSIGNED_SHORT_4_4_4_4;
            break;
        case SurfaceFormat::SURFACE_R5G5B5A1:
            f = GL_RGBA, t = GL_UNSIGNED_SHORT_5_5_5_1;
            break;
        case SurfaceFormat::SURFACE_A8:
            f = GL_ALPHA, t = GL_UNSIGNED_BYTE;
            break;
        case SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP:
            f = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
            break;
        case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP:
            f = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
            break;
        case SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP:
            f = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
            break;
        case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP:
            f = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
            break;
        case SurfaceFormat::SURFACE_ETC1_RGB_4BPP:
            f = GL_ETC1_RGB8_OES;
            break;
        default:
            // Outputs are written only once a format is recognized; an unsupported one throws and
            // leaves them as they were.
            throw GraphicsException(
                lang::Format("Unsupported texture format: {0}", format.toString()));
    }
    *glFormat = f;
    *glType = t;
}

template <class B>
GL_TextureBase<B>::GL_TextureBase(GL_Context* context, int width, int height, int mipLevels,
                                  const SurfaceFormat& format, int usage)
    : m_texture(0),
      m_framebuffer(0),
      m_depthbuffer(0),
      m_width(width),
      m_height(height),
      m_format(format),
      m_locked(false),
      m_context(context),
      m_mipLevels(mipLevels),
      m_usage(usage) {
    // Failures throw out of the constructor, where the destructor will not run, so allocate
    // releases its own names before rethrowing.
    allocate();
}

template <class B>
GL_TextureBase<B>::~GL_TextureBase() {
    // Deleting the framebuffer that is drawn into would leave the GL drawing
    // nowhere and the context holding a dangling target.
    if (m_context->renderTarget() == this) m_context->forgetRenderTarget(this);
    deallocate();
}

template <class B>
void GL_TextureBase<B>::allocate() {
    // Releasing any earlier names lets allocate be called again on a live texture.
    deallocate();
    int fullChain = 0;
    // Counts halvings of the larger side down to 1: 256x64 gives 8, so a full chain holds levels 0
    // to 8.
    for (int side = std::max(m_width, m_height); side > 1; side >>= 1) ++fullChain;

    const int maxSize = B::GL_Context::maxTextureSize();
    // The GL's limit applies to each side on its own.
    if (m_width > maxSize || m_height > maxSize)
        throw GraphicsException(
            lang::Format("Texture is too large: {0}x{1}, maximum supported size: {2}x{3}", m_width,
                         m_height, maxSize, maxSize));
    if (m_width < 0 || m_height < 0 || m_mipLevels < 0)
        throw GraphicsException(lang::Format("Invalid texture size: {0}x{1} with {2} mip levels",
                                             m_width, m_height, m_mipLevels));
    GLenum glFormat, glType;
    getGLFormat(m_format, &glFormat, &glType);
    const bool npot = !isPowerOfTwo(m_width) || !isPowerOfTwo(m_height);
    // Without the extension, non-power-of-two textures are still made when they have no mip
    // levels.
    if (npot && m_mipLevels > 0 && !B::GL_Context::isExtensionSupported("GL_OES_texture_npot"))
        throw GraphicsException(
            lang::Format("Mipmapping is not supported with non power-of-two textures"));

    // From here GL names exist, so failures go through the catch that releases them.
    gl::glGenTextures(1, &m_texture);
    try {
        GL_State::setActiveTexture(GL_TEXTURE0);
        GL_State::bindTexture(m_texture);
        // A mipmapping filter is chosen only when every level down to 1x1 is present; with fewer
        // the GL would treat the texture as incomplete, so plain linear filtering is used.
        gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            m_mipLevels == fullChain ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (npot && !B::GL_Context::isExtensionSupported("GL_OES_texture_npot")) {
            // Without the extension, non-power-of-two textures get clamped wrapping in both
            // directions.
            gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // Compressed storage is defined later by glCompressedTexImage2D in upload, so nothing is
        // reserved here.
        if (!m_format.isCompressed()) {
            // Levels 0 to m_mipLevels inclusive, each side halved and kept at least 1: a 256x64
            // texture at level 7 is 2x1.
            for (int i = 0; i <= m_mipLevels; ++i)
                gl::glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(glFormat),
                                 std::max(1, m_width >> i), std::max(1, m_height >> i), 0, glFormat,
                                 glType, nullptr);
        }
        B::GLFunctions::checkError("glTexImage2D");
        // Runs while the texture is still bound on unit 0, so makeRenderTarget's wrap settings
        // land on this texture.
        if (m_usage & (Context::USAGE_RENDERTARGET | Context::USAGE_RENDERTARGET_ALT))
            makeRenderTarget();
        GL_State::bindTexture(0);
    } catch (...) {
        // The texture is unbound before deletion so the mirror and the GL agree even on failure.
        GL_State::bindTexture(0);
        deallocate();
        throw;
    }
}

template <class B>
void GL_TextureBase<B>::makeRenderTarget() {
    // Render targets always clamp, whatever their size.
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::glGenFramebuffers(1, &m_framebuffer);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    gl::glGenRenderbuffers(1, &m_depthbuffer);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, m_depthbuffer);
    // The depth buffer matches the texture's size in pixels.
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, m_width, m_height);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  m_depthbuffer);
    GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // A fresh target shows magenta (opaque or clear as the back end has
        // it) wherever nothing is drawn: the clear covers all of it, and the
        // clipping of what the context draws next comes back as it was.
        const bool clipped = GL_State::sm_current.isEnabled(GL_SCISSOR_TEST);
        // The scissor is turned off so the clear reaches every pixel.
        GL_State::disable(GL_SCISSOR_TEST);
        // glClear writes depth only while the depth mask is on.
        GL_State::setDepthMask(true);
        GL_State::setClearColor(math::float4(1, 0, 1, B::RENDER_TARGET_ALPHA));
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Depth writes are left off after the clear.
        GL_State::setDepthMask(false);
        GL_State::setEnabled(GL_SCISSOR_TEST, clipped);
    }
    gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Back to what the context draws into, not to framebuffer 0, which the
    // view's GL does not draw to.
    gl::glBindFramebuffer(GL_FRAMEBUFFER, m_context->currentFramebuffer());
    // The throw comes after rebinding, so the context's framebuffer stays bound and allocate's
    // catch deletes the names; a status of 0 means the check itself failed and is left to
    // checkError below.
    if (status != GL_FRAMEBUFFER_COMPLETE && status != 0)
        throw GraphicsException(lang::Format(
            "Framebuffer is not complete: {0} in render target {1}x{2} {3}",
            B::GLFunctions::errorName(status), m_width, m_height, m_format.toString()));
    B::GLFunctions::checkError("render target");
}

template <class B>
void GL_TextureBase<B>::deallocate() {
    bool deleted = false;
    if (m_texture) {
        GLint units = 0;
        // The loop covers the units the GL reports, capped at the mirror's 8.
        gl::glGetIntegerv(B::TEXTURE_UNITS_QUERY, &units);
        // Counting down leaves unit 0 active when done.
        for (int i = std::min<int>(units, GL_State::TEXTURE_UNITS) - 1; i >= 0; --i) {
            GL_State::setActiveTexture(GL_TEXTURE0 + i);
            // Binding 0 through the mirror skips units already unbound.
            GL_State::bindTexture(0);
        }
        GL_State::deleteTextures(1, &m_texture);
        m_texture = 0;
        deleted = true;
    }
    if (m_depthbuffer) {
        gl::glDeleteRenderbuffers(1, &m_depthbuffer);
        m_depthbuffer = 0;
    }
    if (m_framebuffer) {
        gl::glDeleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
    // glFinish blocks until the GL has completed all earlier commands, the deletion included.
    if (deleted) gl::glFinish();
}

// The pitch argument is unused: sources are read as rows packed with no padding in their format.
template <class B>
void GL_TextureBase<B>::blt(int x, int y, const void* data, int, int mipLevel, int width,
                            int height, const SurfaceFormat& format) {
    if (!data)
        throw GraphicsException(lang::Format("No pixels given for a {0}x{1} {2} texture upload",
                                             width, height, m_format.toString()));
    if (width < 0 || height < 0)
        throw GraphicsException(
            lang::Format("Invalid texture upload size: {0}x{1}", width, height));
    // Data already in the texture's format goes to the GL untouched.
    if (format == m_format) {
        upload(x, y, data, mipLevel, width, height);
        return;
    }
    // The texture took another format than the data's (the GL lacks it, or
    // the caller's pixels are ordered otherwise): convert, decoding
    // compressed data on the way.
    if (m_format.isCompressed() || format.isPaletted() ||
        format.type() == SurfaceFormat::SURFACE_UNKNOWN)
        throw GraphicsException(lang::Format("Cannot upload {0} pixels into a {1} texture",
                                             format.toString(), m_format.toString()));
    const SurfaceFormat none;
    const SurfaceFormat rgba(SurfaceFormat::SURFACE_A8B8G8R8);
    std::vector<unsigned char> decoded;
    const void* source = data;
    SurfaceFormat sourceFormat = format;
    if (format.isCompressed()) {
        // Decoded data is 4 bytes per pixel, with rows of width * 4 bytes.
        decoded.resize(rgba.getMemoryUsage(width, height));
        rgba.copyPixels(decoded.data(), width * 4, none, nullptr, format, data,
                        sourcePitch(format, width), none, nullptr, width, height);
        source = decoded.data();
        sourceFormat = rgba;
    }
    // Example: if compressed source data lands in an A8B8G8R8 texture, the decode already gives
    // the texture's format and no second conversion runs.
    if (sourceFormat == m_format) {
        upload(x, y, source, mipLevel, width, height);
        return;
    }
    std::vector<unsigned char> converted(m_format.getMemoryUsage(width, height));
    // Destination rows are one row of the texture's format with no padding, which is what upload's
    // unpack alignment expects.
    m_format.copyPixels(converted.data(), static_cast<int>(m_format.getMemoryUsage(width, 1)), none,
                        nullptr, sourceFormat, source, sourcePitch(sourceFormat, width), none,
                        nullptr, width, height);
    upload(x, y, converted.data(), mipLevel, width, height);
}

template <class B>
void GL_TextureBase<B>::upload(int x, int y, const void* data, int mipLevel, int width,
                               int height) {
    GLenum glFormat, glType;
    getGLFormat(m_format, &glFormat, &glType);
    GL_State::setActiveTexture(GL_TEXTURE0);
    GL_State::bindTexture(m_texture);
    // glCompressedTexImage2D defines the whole level at width by height and takes no x or y, so a
    // compressed upload replaces the full level.
    if (m_format.isCompressed()) {
        gl::glCompressedTexImage2D(GL_TEXTURE_2D, mipLevel, glFormat, width, height, 0,
                                   static_cast<GLsizei>(m_format.getMemoryUsage(width, height)),
                                   data);
    } else {
        // Alignment 1 reads rows tightly packed: a 5-pixel R8G8B8 row is 15 bytes, where the
        // default of 4 would expect 16.
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, glType, data);
    }
    gl::glFlush();
    // Leaves unit 0 unbound, as allocate does.
    GL_State::bindTexture(0);
    B::GLFunctions::checkError(m_format.isCompressed() ? "glCompressedTexImage2D"
                                                       : "glTexSubImage2D");
}

template <class B>
void GL_TextureBase<B>::lock(LockType type) {
    // Only read locks are accepted; m_locked records the lock, and any other type throws.
    if (type != LOCK_READ)
        throw lang::Exception(lang::Format("Only LOCK_READ is supported when locking texture"));
    m_locked = true;
}

template <class B>
void GL_TextureBase<B>::getData(void**, int*) {
    // Always throws, whatever the lock state.
    throw lang::Exception(lang::Format("Texture readback is not supported by OpenGL ES"));
}

// Both back ends get their code compiled here.
template class GL_TextureBase<gles1::BackEnd>;
template class GL_TextureBase<gles2::BackEnd>;

}  // namespace gr
