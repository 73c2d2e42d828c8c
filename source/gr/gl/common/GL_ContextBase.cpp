/*
 * Implements the context both GL back ends share, and instantiates it for gles1 and gles2 at the
 * end. Construction loads the back end's call table, resets the process-wide state mirror, and
 * records the extensions and maximum texture size in a per-back-end Limits. Factories make
 * textures, images and primitives and add what they make to the statistics. The file loaders pass
 * each mip level through loadLevels and delete the new object if anything throws. Viewport,
 * scissor and readback convert the engine's top-left rectangles using the height of the current
 * target. Named state snapshots copy the mirror's sm_current into and out of a map.
 */
#include "GL_ContextBase.h"

#include "../GL_Context.h"
#include "../GL_Image.h"
#include "../GL_Primitive.h"
#include "../GL_Texture.h"
#include "../gles2/GL_Context.h"
#include "../gles2/GL_Image.h"
#include "../gles2/GL_Primitive.h"
#include "../gles2/GL_Texture.h"

#include <gr/GraphicsException.h>
#include <gr/gl/EAGLBackbufferFrameBuffer.h>
#include <img/ImageReader.h>
#include <img/ImageWriter.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileOutputStream.h>
#include <io/InputStream.h>
#include <io/PathName.h>
#include <lang/log.h>

#include <algorithm>
#include <cstring>

namespace gr {

template <class B>
GL_ContextBase<B>::GL_ContextBase(int width, int height, OrientationType orientation,
                                  void (*present)())
    : Context(width, height, orientation),
      m_world(1),
      m_cameraPosition(0, 0, 0, 1),
      m_frontFace(GL_CW),
      m_present(present) {
    // Must run before any gl:: call. With the table held null, glGetString answers null, which
    // becomes an empty extension list below, and glGetIntegerv leaves maxSize at 0.
    B::GLFunctions::load();
    // The mirror is process-wide: a GL context made anew starts from the
    // GL's defaults, whatever an earlier context left in it.
    GL_State::reset();
    const GLubyte* extensions = gl::glGetString(GL_EXTENSIONS);
    Limits& limits = GL_ContextBase::limits();
    limits.extensions = extensions ? reinterpret_cast<const char*>(extensions) : "";
    // A 0 left here makes maxTextureSize() treat the limit as unknown and query again later.
    GLint maxSize = 0;
    gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    limits.maxTextureSize = maxSize;

    // Matches the GL to m_frontFace (GL_CW), so flipWindingOrder toggles from what the GL really
    // holds.
    GL_State::setFrontFace(m_frontFace);
    GL_State::enable(GL_DEPTH_TEST);
    GL_State().begin(true);
    // Goes through setViewport so that the Context's record and the GL viewport agree from the
    // start.
    setViewport(Rect(0, 0, this->width(), this->height()));
}

template <class B>
GL_ContextBase<B>::~GL_ContextBase() {
    // Runs in the destructor body while the whole object still exists. Pooled primitives, shaders
    // and saved mirrors are released here through their lang::Ptr and map owners.
    release2D();
    m_pool.clear();
    m_shaders.clear();
    m_states.clear();
}

template <class B>
typename B::GL_Context* GL_ContextBase<B>::self() {
    // A static downcast, valid because B::GL_Context derives from this class. Factories hand it to
    // the objects they make.
    return static_cast<typename B::GL_Context*>(this);
}

template <class B>
typename GL_ContextBase<B>::Limits& GL_ContextBase<B>::limits() {
    // One per back end: its GL's, whichever of its contexts read them last.
    static Limits limits;
    return limits;
}

template <class B>
bool GL_ContextBase<B>::isExtensionSupported(const char* name) {
    // A blank is refused because a name containing one could match across two words of the list.
    if (!name || !*name || std::strchr(name, ' ')) return false;
    const Limits& limits = GL_ContextBase::limits();
    const std::string& text = limits.overridden ? limits.override : limits.extensions;
    const size_t length = std::strlen(name);
    // Steps through every occurrence and needs a blank or the text's edge on both sides. With
    // "GL_OES_foo_bar GL_OES_foo" and "GL_OES_foo", the hit at 0 ends at '_', so the search goes
    // on; the hit at 15 follows a blank and ends at the text's end, so it returns true.
    for (size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
        const bool start = pos == 0 || text[pos - 1] == ' ';
        const bool end = pos + length == text.size() || text[pos + length] == ' ';
        if (start && end) return true;
    }
    return false;
}

template <class B>
void GL_ContextBase<B>::overrideExtensions(const char* extensions) {
    Limits& limits = GL_ContextBase::limits();
    // The flag is kept apart from the string, so an empty override still replaces the GL's list
    // (nothing is supported), while null goes back to it.
    limits.overridden = extensions != nullptr;
    limits.override = extensions ? extensions : "";
}

template <class B>
int GL_ContextBase<B>::maxTextureSize() {
    Limits& limits = GL_ContextBase::limits();
    // Zero or less means no context of this back end has read the limit yet, or one read it
    // through the null table.
    if (limits.maxTextureSize <= 0) {
        GLint maxSize = 0;
        gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        limits.maxTextureSize = maxSize;
    }
    return limits.maxTextureSize;
}

template <class B>
GLuint GL_ContextBase<B>::currentFramebuffer() const {
    const typename B::GL_Texture* target =
        static_cast<const typename B::GL_Texture*>(renderTarget());
    // With no render target, this falls back to EAGLBackbufferFrameBuffer, as setRenderTarget
    // does.
    return target ? target->framebuffer() : EAGLBackbufferFrameBuffer;
}

template <class B>
int GL_ContextBase<B>::targetHeight() const {
    return renderTarget() ? renderTarget()->height() : height();
}

template <class B>
Texture* GL_ContextBase<B>::createTexture(int width, int height, int mipLevels,
                                          const SurfaceFormat& format, int usage) {
    // Sizes and counts the texture at the format it will really hold. Only level 0's bytes are
    // added here; the file loader adds the other levels.
    const SurfaceFormat actual = B::GL_Texture::convertToCompatibleSurfaceFormat(format);
    Texture* texture = new typename B::GL_Texture(self(), width, height, mipLevels, actual, usage);
    Statistics& stats = statistics();
    ++stats.textures;
    stats.textureBytes += static_cast<int64_t>(actual.getMemoryUsage(width, height));
    return texture;
}

template <class B>
Image* GL_ContextBase<B>::createImage(int width, int height, int mipLevels,
                                      const SurfaceFormat& format, int usage) {
    Image* image = new typename B::GL_Image(self(), width, height, mipLevels, format, usage);
    Statistics& stats = statistics();
    ++stats.images;
    // Counted at the format the image reports, not the one asked for.
    stats.imageBytes += static_cast<int64_t>(image->format().getMemoryUsage(width, height));
    return image;
}

namespace {

// An image the GL cannot hold as one texture is refused from its header.
template <class B>
img::ImageReader::Limits readerLimits() {
    // A maximum of zero or less is unknown, so the reader keeps its own default.
    img::ImageReader::Limits limits;
    const int maxSize = B::GL_Context::maxTextureSize();
    if (maxSize > 0) limits.maxSize = std::min(limits.maxSize, maxSize);
    return limits;
}

// Reads every surface of reader into level after level through upload,
// converted to format; returns the bytes of the levels above the first.
template <class Upload>
int64_t loadLevels(img::ImageReader& reader, const SurfaceFormat& format, Upload upload) {
    int64_t extraBytes = 0;
    const int levels = reader.mipLevels();
    for (int level = 0; level < levels; ++level) {
        // Read anew on each pass, so they follow the reader from level to level. The pitch is one
        // row's bytes at the target format.
        const int w = reader.surfaceWidth(), h = reader.surfaceHeight();
        const size_t bytes = format.getMemoryUsage(w, h);
        std::vector<unsigned char> pixels(bytes);
        const int pitch = static_cast<int>(format.getMemoryUsage(w, 1));
        reader.readSurface(pixels.data(), pitch, w, h, format, nullptr, SurfaceFormat());
        upload(pixels.data(), pitch, level, w, h);
        // For example, levels of 256x256, 128x128 and 64x64 at four bytes per pixel return 65536 +
        // 16384 = 81920; level 0 is already counted by the factory.
        if (level > 0) extraBytes += static_cast<int64_t>(bytes);
    }
    return extraBytes;
}

}  // namespace

template <class B>
Texture* GL_ContextBase<B>::createTexture(const std::string& file) {
    lang::Ptr<io::InputStream> in = new io::BundleInputStream(file);
    lang::Ptr<img::ImageReader> reader =
        new img::ImageReader(in, io::guessFileFormat(file), readerLimits<B>());
    const int width = reader->surfaceWidth(), height = reader->surfaceHeight();
    // The factory takes the number of levels beyond the first, so a single-level file gives 0.
    const int mips = reader->mipLevels() - 1;
    // Returned with no reference taken, as every factory does; freed here
    // only when loading fails.
    Texture* texture = createTexture(width, height, mips, reader->format(), 2);
    try {
        texture->setName(file);
        lang::log::log("GL", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "Loading texture %s: %dx%d %s (as %s) mips: %d", file.c_str(), width, height,
                       reader->format().toString(), texture->format().toString(), mips);
        const SurfaceFormat format = texture->format();
        // Adds the extra levels to what createTexture counted for level 0.
        statistics().textureBytes +=
            loadLevels(*reader, format, [&](const void* data, int pitch, int level, int w, int h) {
                texture->blt(0, 0, data, pitch, level, w, h, format);
            });
    } catch (...) {
        delete texture;
        throw;
    }
    return texture;
}

template <class B>
Image* GL_ContextBase<B>::createImage(io::InputStream& stream, const std::string& name) {
    lang::Ptr<io::InputStream> in = new io::InputStream(stream);
    lang::Ptr<img::ImageReader> reader =
        new img::ImageReader(in, io::guessFileFormat(name), readerLimits<B>());
    const int width = reader->surfaceWidth(), height = reader->surfaceHeight();
    const int mips = reader->mipLevels() - 1;
    Image* image = createImage(width, height, mips, reader->format(), 2);
    try {
        Texture* texture = image->getTexture();
        texture->setName(name);
        lang::log::log("GL", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "Loading image %s: %dx%d %s (as %dx%d %s) mips: %d", name.c_str(), width,
                       height, reader->format().toString(), texture->width(), texture->height(),
                       image->format().toString(), mips);
        const SurfaceFormat format = image->format();
        statistics().imageBytes +=
            loadLevels(*reader, format, [&](const void* data, int pitch, int level, int w, int h) {
                image->blt(0, 0, data, pitch, level, w, h, format);
            });
    } catch (...) {
        delete image;
        throw;
    }
    return image;
}

template <class B>
Primitive* GL_ContextBase<B>::createPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                              int vertices, int indices, int usage) {
    return new typename B::GL_Primitive(self(), type, format, vertices, indices, usage);
}

template <class B>
Primitive* GL_ContextBase<B>::getDynamicPrimitive(Primitive::PrimType type,
                                                  const VertexFormat& format, int vertices,
                                                  int indices) {
    // Takes the first pooled primitive with the same format and type and enough room. No use is
    // tracked, so every matching request gets the same primitive back, and its contents last only
    // until the next such request.
    for (const lang::Ptr<typename B::GL_Primitive>& p : m_pool)
        if (p->vertexFormat() == format && p->type() == type && p->vertices() >= vertices &&
            p->indices() >= indices)
            return p.ptr();
    // Rounds up to a multiple of 32 so that close sizes share one primitive: 33 becomes 64, and 0
    // or a negative count becomes 0.
    const int v = (std::max(vertices, 0) + 31) / 32 * 32;
    const int i = (std::max(indices, 0) + 31) / 32 * 32;
    typename B::GL_Primitive* primitive =
        new typename B::GL_Primitive(self(), type, format, v, i, USAGE_DYNAMIC);
    m_pool.push_back(primitive);
    return primitive;
}

template <class B>
void GL_ContextBase<B>::setViewport(const Rect& rect) {
    Context::setViewport(rect);
    const int h = targetHeight();
    // The GL's y is measured up from the bottom. On a target 480 high, a rect from top 10 to
    // bottom 110 becomes y 370 with height 100.
    GL_State::setViewport(rect.left(), h - rect.bottom(), rect.right() - rect.left(),
                          rect.bottom() - rect.top());
}

template <class B>
void GL_ContextBase<B>::setClipRect(const Rect& rect) {
    Context::setClipRect(rect);
    // The scissor is switched on by every call. An inverted rect gives a zero size rather than a
    // negative one.
    GL_State::enable(GL_SCISSOR_TEST);
    const int h = targetHeight();
    GL_State::setScissor(rect.left(), h - rect.bottom(), std::max(0, rect.right() - rect.left()),
                         std::max(0, rect.bottom() - rect.top()));
}

template <class B>
void GL_ContextBase<B>::setRenderTarget(Texture* target) {
    typename B::GL_Texture* texture = nullptr;
    if (target) {
        // Refuses a texture of the other back end, or one with no framebuffer, before any state
        // changes.
        texture = dynamic_cast<typename B::GL_Texture*>(target);
        if (!texture || !texture->framebuffer())
            throw GraphicsException(lang::Format("Texture {0}x{1} was not made as a render target",
                                                 target->width(), target->height()));
    }
    // Must come before setViewport below, because targetHeight reads renderTarget() to flip the
    // rect against the new target.
    Context::setRenderTarget(target);
    // The OES framebuffer constants of OpenGL ES 1.1 have the core values.
    gl::glBindFramebuffer(GL_FRAMEBUFFER,
                          texture ? texture->framebuffer() : EAGLBackbufferFrameBuffer);
    setViewport(texture ? Rect(texture->width(), texture->height()) : Rect(width(), height()));
}

template <class B>
void GL_ContextBase<B>::forgetRenderTarget(Texture* target) {
    // Only the current target is dropped. Drawing then goes back to the view's framebuffer and
    // full-size viewport.
    if (renderTarget() == target) setRenderTarget(nullptr);
}

template <class B>
void GL_ContextBase<B>::flipWindingOrder() {
    Context::flipWindingOrder();
    // Toggles between GL_CW and GL_CCW, starting from the GL_CW set in the constructor.
    m_frontFace = m_frontFace == GL_CCW ? GL_CW : GL_CCW;
    GL_State::setFrontFace(m_frontFace);
}

template <class B>
void GL_ContextBase<B>::present() {
    flush();
    // Throws before m_present runs, so a frame with a pending GL error is not shown, and every
    // error flag is cleared by then.
    B::GLFunctions::checkError("the frame");
    if (m_present) m_present();
}

template <class B>
void GL_ContextBase<B>::clear(unsigned argb, bool color, bool depth, bool stencil) {
    // Limits the clear to the 2D clip rect through the scissor.
    setClipRect(getRenderState2D().clipRect);
    GLbitfield mask = 0;
    if (color) {
        // Lays out the argb word low byte first, then copyPixels turns that one A8R8G8B8 pixel
        // into four floats for the clear colour.
        const uint8_t bytes[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                                  static_cast<uint8_t>(argb >> 16),
                                  static_cast<uint8_t>(argb >> 24)};
        float rgba[4] = {0, 0, 0, 0};
        SurfaceFormat(SurfaceFormat::SURFACE_A32B32G32R32F)
            .copyPixels(rgba, SurfaceFormat(), nullptr, SurfaceFormat::SURFACE_A8R8G8B8, bytes,
                        SurfaceFormat(), nullptr, 1);
        GL_State::setClearColor(math::float4(rgba[0], rgba[1], rgba[2], rgba[3]));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // glClear leaves depth alone while depth writes are off. Depth writes are left off
        // afterwards, whatever they were before.
        GL_State::setDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    // With no bits set, the scissor and clear colour are still updated, but no clear is issued.
    if (mask) gl::glClear(mask);
    if (depth) GL_State::setDepthMask(false);
}

template <class B>
std::vector<unsigned char> GL_ContextBase<B>::readScreen(int& w, int& h) {
    flush();
    w = renderTarget() ? renderTarget()->width() : width();
    h = renderTarget() ? renderTarget()->height() : height();
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> rows(rowBytes * static_cast<size_t>(h));
    // The whole surface from its corner: a viewport offset would read past it.
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    B::GLFunctions::checkError("glReadPixels");
    // The GL's rows run bottom-up.
    std::vector<unsigned char> pixels(rows.size());
    // Output row y takes GL row h-1-y, so row 0 is the top.
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * rowBytes],
                    &rows[static_cast<size_t>(h - 1 - y) * rowBytes], rowBytes);
    return pixels;
}

template <class B>
void GL_ContextBase<B>::capture(io::OutputStream& out, io::FileFormat format) {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = readScreen(w, h);
    img::ImageWriter::write(out, format, pixels.data(), w, h, SurfaceFormat::SURFACE_A8B8G8R8,
                            SurfaceFormat::SURFACE_A8B8G8R8);
}

template <class B>
void GL_ContextBase<B>::capture(const std::string& path) {
    // Encoded in full before the file is opened, so a failure leaves no
    // truncated or half-written file behind.
    lang::Ptr<io::ByteArrayOutputStream> bytes = new io::ByteArrayOutputStream();
    // The file format is chosen from the path.
    capture(*bytes, io::guessFileFormat(path));
    lang::Ptr<io::FileOutputStream> file = new io::FileOutputStream(path);
    const std::vector<uint8_t>& data = bytes->data();
    file->write(data.data(), static_cast<int>(data.size()));
}

template <class B>
Image* GL_ContextBase<B>::capture(Image* image) {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = readScreen(w, h);
    // A new w by h image is made only when none is given. It is the only thing freed on failure; a
    // caller's image is never deleted.
    Image* made = image ? nullptr : createImage(w, h, 0, SurfaceFormat::SURFACE_A8B8G8R8, 2);
    Image* target = image ? image : made;
    try {
        Texture* texture = target->getTexture();
        // A larger texture is allowed, and the capture fills its top-left corner. A smaller one
        // throws.
        if (!texture || texture->width() < w || texture->height() < h)
            throw GraphicsException(
                lang::Format("A capture of {0}x{1} does not fit into an image of {2}x{3}", w, h,
                             target->width(), target->height()));
        target->blt(0, 0, pixels.data(), w * 4, 0, w, h, SurfaceFormat::SURFACE_A8B8G8R8);
    } catch (...) {
        delete made;
        throw;
    }
    return target;
}

template <class B>
void GL_ContextBase<B>::saveCachedState(const std::string& name) {
    // Copies the mirror's current record. Saving again under the same name replaces it.
    m_states[name] = GL_State::sm_current;
}

template <class B>
void GL_ContextBase<B>::restoreCachedState(const std::string& name) {
    auto it = m_states.find(name);
    // An unknown name changes nothing. Only the mirror's record is assigned here; this function
    // makes no GL call.
    if (it != m_states.end()) GL_State::sm_current = it->second;
}

template <class B>
void GL_ContextBase<B>::resetCachedState() {
    // Resets the mirror as the constructor does, and keeps the saved snapshots.
    GL_State::reset();
}

// The template's definitions live only in this file, so these two back ends are the only ones that
// link.
template class GL_ContextBase<gles1::BackEnd>;
template class GL_ContextBase<gles2::BackEnd>;

}  // namespace gr
