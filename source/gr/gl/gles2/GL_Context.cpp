#include "GL_Context.h"

#include "GL_Image.h"
#include "GL_Primitive.h"
#include "GL_Shader.h"
#include "GL_Texture.h"

#include <gr/GraphicsException.h>
#include <gr/gl/EAGLBackbufferFrameBuffer.h>
#include <gr/gl/gles2.h>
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
namespace gles2 {

namespace {

std::string s_extensions;
std::string s_extensionsOverride;
bool s_extensionsOverridden = false;
int s_maxTextureSize = 0;

}  // namespace

Context* GL_createContext(int width, int height, Context::OrientationType orientation,
                          void (*present)()) {
    return new GL_Context(width, height, orientation, present);
}

GL_Context::GL_Context(int width, int height, OrientationType orientation, void (*present)())
    : Context(width, height, orientation),
      m_world(1),
      m_cameraPosition(0, 0, 0, 1),
      m_frontFace(GL_CW),
      m_present(present) {
    GLFunctions::load();
    // The mirror is process-wide: a GL context made anew starts from the
    // GL's defaults, whatever an earlier context left in it.
    GL_State::reset();
    const GLubyte* extensions = gl::glGetString(GL_EXTENSIONS);
    s_extensions = extensions ? reinterpret_cast<const char*>(extensions) : "";
    GLint maxSize = 0;
    gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    s_maxTextureSize = maxSize;

    GL_State::setFrontFace(m_frontFace);
    GL_State::enable(GL_DEPTH_TEST);
    GL_State().begin(true);
    setViewport(Rect(0, 0, this->width(), this->height()));
}

GL_Context::~GL_Context() {
    release2D();
    m_pool.clear();
    m_shaders.clear();
    m_states.clear();
}

bool GL_Context::isExtensionSupported(const char* name) {
    if (!name || !*name || std::strchr(name, ' ')) return false;
    const std::string& text = s_extensionsOverridden ? s_extensionsOverride : s_extensions;
    const size_t length = std::strlen(name);
    for (size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
        const bool start = pos == 0 || text[pos - 1] == ' ';
        const bool end = pos + length == text.size() || text[pos + length] == ' ';
        if (start && end) return true;
    }
    return false;
}

void GL_Context::overrideExtensions(const char* extensions) {
    s_extensionsOverridden = extensions != nullptr;
    s_extensionsOverride = extensions ? extensions : "";
}

int GL_Context::maxTextureSize() {
    if (s_maxTextureSize <= 0) {
        GLint maxSize = 0;
        gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        s_maxTextureSize = maxSize;
    }
    return s_maxTextureSize;
}

GLuint GL_Context::currentFramebuffer() const {
    const GL_Texture* target = static_cast<const GL_Texture*>(renderTarget());
    return target ? target->framebuffer() : EAGLBackbufferFrameBuffer;
}

int GL_Context::targetHeight() const {
    return renderTarget() ? renderTarget()->height() : height();
}

Shader* GL_Context::createShader(const std::string& name, int flags) {
    const io::PathName path(name);
    const std::string base = path.basename();
    auto it = m_shaders.find(base);
    if (it != m_shaders.end()) return it->second->clone();
    const std::string file = io::PathName(path.parent().path(), base + ".fx").path();
    GL_Shader* shader = new GL_Shader(this, base, file, flags);
    m_shaders[base] = shader;
    return shader;
}

Texture* GL_Context::createTexture(int width, int height, int mipLevels,
                                   const SurfaceFormat& format, int usage) {
    const SurfaceFormat actual = GL_Texture::convertToCompatibleSurfaceFormat(format);
    GL_Texture* texture = new GL_Texture(this, width, height, mipLevels, actual, usage);
    Statistics& stats = statistics();
    ++stats.textures;
    stats.textureBytes += static_cast<int64_t>(actual.getMemoryUsage(width, height));
    return texture;
}

Image* GL_Context::createImage(int width, int height, int mipLevels, const SurfaceFormat& format,
                               int usage) {
    GL_Image* image = new GL_Image(this, width, height, mipLevels, format, usage);
    Statistics& stats = statistics();
    ++stats.images;
    stats.imageBytes += static_cast<int64_t>(image->format().getMemoryUsage(width, height));
    return image;
}

namespace {

// Reads every surface of reader into level after level through upload,
// converted to format; returns the bytes of the levels above the first.
template <class Upload>
int64_t loadLevels(img::ImageReader& reader, const SurfaceFormat& format, Upload upload) {
    int64_t extraBytes = 0;
    const int levels = reader.mipLevels();
    for (int level = 0; level < levels; ++level) {
        const int w = reader.surfaceWidth(), h = reader.surfaceHeight();
        const size_t bytes = format.getMemoryUsage(w, h);
        std::vector<unsigned char> pixels(bytes);
        const int pitch = static_cast<int>(format.getMemoryUsage(w, 1));
        reader.readSurface(pixels.data(), pitch, w, h, format, nullptr, SurfaceFormat());
        upload(pixels.data(), pitch, level, w, h);
        if (level > 0) extraBytes += static_cast<int64_t>(bytes);
    }
    return extraBytes;
}

}  // namespace

Texture* GL_Context::createTexture(const std::string& file) {
    lang::Ptr<io::InputStream> in = new io::BundleInputStream(file);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(file));
    const int width = reader->surfaceWidth(), height = reader->surfaceHeight();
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

Image* GL_Context::createImage(io::InputStream& stream, const std::string& name) {
    lang::Ptr<io::InputStream> in = new io::InputStream(stream);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(name));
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

Primitive* GL_Context::createPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                       int vertices, int indices, int usage) {
    return new GL_Primitive(this, type, format, vertices, indices, usage);
}

Primitive* GL_Context::getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                           int vertices, int indices) {
    for (const lang::Ptr<GL_Primitive>& p : m_pool)
        if (p->vertexFormat() == format && p->type() == type && p->vertices() >= vertices &&
            p->indices() >= indices)
            return p.ptr();
    const int v = (std::max(vertices, 0) + 31) / 32 * 32;
    const int i = (std::max(indices, 0) + 31) / 32 * 32;
    GL_Primitive* primitive = new GL_Primitive(this, type, format, v, i, USAGE_DYNAMIC);
    m_pool.push_back(primitive);
    return primitive;
}

void GL_Context::setViewport(const Rect& rect) {
    Context::setViewport(rect);
    const int h = targetHeight();
    GL_State::setViewport(rect.left(), h - rect.bottom(), rect.right() - rect.left(),
                          rect.bottom() - rect.top());
}

void GL_Context::setClipRect(const Rect& rect) {
    Context::setClipRect(rect);
    GL_State::enable(GL_SCISSOR_TEST);
    const int h = targetHeight();
    GL_State::setScissor(rect.left(), h - rect.bottom(), std::max(0, rect.right() - rect.left()),
                         std::max(0, rect.bottom() - rect.top()));
}

void GL_Context::setRenderTarget(Texture* target) {
    GL_Texture* texture = nullptr;
    if (target) {
        texture = dynamic_cast<GL_Texture*>(target);
        if (!texture || !texture->framebuffer())
            throw GraphicsException(lang::Format("Texture {0}x{1} was not made as a render target",
                                                 target->width(), target->height()));
    }
    Context::setRenderTarget(target);
    gl::glBindFramebuffer(GL_FRAMEBUFFER,
                          texture ? texture->framebuffer() : EAGLBackbufferFrameBuffer);
    setViewport(texture ? Rect(texture->width(), texture->height()) : Rect(width(), height()));
}

void GL_Context::forgetRenderTarget(Texture* target) {
    if (renderTarget() == target) setRenderTarget(nullptr);
}

void GL_Context::flipWindingOrder() {
    Context::flipWindingOrder();
    m_frontFace = m_frontFace == GL_CCW ? GL_CW : GL_CCW;
    GL_State::setFrontFace(m_frontFace);
}

void GL_Context::present() {
    flush();
    GLFunctions::checkError("the frame");
    if (m_present) m_present();
}

void GL_Context::clear(unsigned argb, bool color, bool depth, bool stencil) {
    setClipRect(getRenderState2D().clipRect);
    GLbitfield mask = 0;
    if (color) {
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
        GL_State::setDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask) gl::glClear(mask);
    if (depth) GL_State::setDepthMask(false);
}

std::vector<unsigned char> GL_Context::readScreen(int& w, int& h) {
    flush();
    w = renderTarget() ? renderTarget()->width() : width();
    h = renderTarget() ? renderTarget()->height() : height();
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> rows(rowBytes * static_cast<size_t>(h));
    // The whole surface from its corner: a viewport offset would read past it.
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    GLFunctions::checkError("glReadPixels");
    // The GL's rows run bottom-up.
    std::vector<unsigned char> pixels(rows.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * rowBytes],
                    &rows[static_cast<size_t>(h - 1 - y) * rowBytes], rowBytes);
    return pixels;
}

void GL_Context::capture(io::OutputStream& out, io::FileFormat format) {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = readScreen(w, h);
    img::ImageWriter::write(out, format, pixels.data(), w, h, SurfaceFormat::SURFACE_A8B8G8R8,
                            SurfaceFormat::SURFACE_A8B8G8R8);
}

void GL_Context::capture(const std::string& path) {
    // Encoded in full before the file is opened, so a failure leaves no
    // truncated or half-written file behind.
    lang::Ptr<io::ByteArrayOutputStream> bytes = new io::ByteArrayOutputStream();
    capture(*bytes, io::guessFileFormat(path));
    lang::Ptr<io::FileOutputStream> file = new io::FileOutputStream(path);
    const std::vector<uint8_t>& data = bytes->data();
    file->write(data.data(), static_cast<int>(data.size()));
}

Image* GL_Context::capture(Image* image) {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = readScreen(w, h);
    Image* made = image ? nullptr : createImage(w, h, 0, SurfaceFormat::SURFACE_A8B8G8R8, 2);
    Image* target = image ? image : made;
    try {
        Texture* texture = target->getTexture();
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

void GL_Context::saveCachedState(const std::string& name) {
    m_states[name] = GL_State::sm_current;
}

void GL_Context::restoreCachedState(const std::string& name) {
    auto it = m_states.find(name);
    if (it != m_states.end()) GL_State::sm_current = it->second;
}

void GL_Context::resetCachedState() {
    GL_State::reset();
}

}  // namespace gles2
}  // namespace gr
