/*
 * Fakes a GPU drawing context for tests. Shaders keep their parameters in maps, textures keep
 * uploaded bytes in memory, and primitives keep their vertex data through DIPrimitive. When a
 * primitive renders, it calls back into its RecordingContext. The context copies the clip rect, 2D
 * render state, shader parameters and the clamped vertex and index ranges into a Draw record. The
 * context also counts presents, captures and clears, and keeps the names of shaders and files
 * asked for. Shader begin(), present() and capture() call flush() before counting, so a pending 2D
 * batch is drawn, and therefore recorded, first.
 */
#include "RecordingContext.h"

#include <io/BundleInputStream.h>
#include <io/InputStream.h>
#include <io/OutputStream.h>
#include <io/PathName.h>

#include <algorithm>
#include <cstring>

namespace gr {

namespace {

// The size in a PNG header; 1 x 1 for anything else.
void imageSize(io::InputStream& in, int* width, int* height) {
    // Reads up to 24 bytes, looping because read() may return fewer than asked. The stream is left
    // past those bytes.
    unsigned char header[24] = {};
    int got = 0;
    while (got < 24) {
        int n = in.read(header + got, 24 - got);
        if (n <= 0) break;
        got += n;
    }
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    *width = *height = 1;
    // A PNG starts with its 8-byte signature, then the first chunk's 4-byte length, then "IHDR" at
    // byte 12. Width and height follow at bytes 16 and 20, as big-endian 32-bit values. A short
    // read or any other header keeps the 1 x 1 default.
    if (got == 24 && std::memcmp(header, kSignature, 8) == 0 &&
        std::memcmp(header + 12, "IHDR", 4) == 0) {
        *width = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
        *height = header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
    }
}

int roundUp32(int n) {
    // Negative sizes count as 0. For example 0 stays 0, 32 stays 32, and 33 becomes 64.
    return (std::max(n, 0) + 31) / 32 * 32;
}

}  // namespace

RecordingShader::RecordingShader(RecordingContext* context, const std::string& name)
    : m_context(context), m_name(name), m_sort(SORT_NONE), m_begins(0), m_pass(-1) {}

Shader* RecordingShader::clone() const {
    // The clone shares the context and copies the technique, sort mode and all four parameter
    // maps. Its begin count starts at 0 and its pass at -1.
    RecordingShader* copy = new RecordingShader(m_context, m_name);
    copy->m_technique = m_technique;
    copy->m_sort = m_sort;
    copy->m_textures = m_textures;
    copy->m_matrices = m_matrices;
    copy->m_vectors = m_vectors;
    copy->m_floats = m_floats;
    return copy;
}

void RecordingShader::setTexture(ParamType param, BaseTexture* texture) {
    setTexture(toString(param), texture);
}
void RecordingShader::setTexture(const char* name, BaseTexture* texture) {
    // Keyed by name: setting the same name again replaces the earlier value. The ParamType
    // overloads share these maps through toString.
    m_textures[name] = texture;
}
void RecordingShader::setMatrix(ParamType param, const math::float4x4& value) {
    setMatrix(toString(param), value);
}
void RecordingShader::setMatrix(const char* name, const math::float4x4& value) {
    m_matrices[name] = value;
}
void RecordingShader::setMatrixArray(ParamType param, math::float4x4** values, int count) {
    // Only the first matrix is kept, under the parameter's name. A null list, a zero count or a
    // null first entry records nothing.
    if (values && count > 0 && values[0]) setMatrix(param, *values[0]);
}
void RecordingShader::setVector(ParamType param, const math::float4& value) {
    setVector(toString(param), value);
}
void RecordingShader::setVector(const char* name, const math::float4& value) {
    m_vectors[name] = value;
}
void RecordingShader::setFloat(ParamType param, float value) {
    setFloat(toString(param), value);
}
void RecordingShader::setFloat(const char* name, float value) {
    m_floats[name] = value;
}

BaseTexture* RecordingShader::getTexture(const char* name) const {
    auto it = m_textures.find(name);
    return it == m_textures.end() ? nullptr : it->second;
}
math::float4x4 RecordingShader::getMatrix(const char* name) const {
    auto it = m_matrices.find(name);
    // Names never set read as zero values. For PROJTM that differs from Draw's identity default,
    // since recordDraw copies this result whenever a shader is set.
    return it == m_matrices.end() ? math::float4x4(0) : it->second;
}
math::float4 RecordingShader::getVector(const char* name) const {
    auto it = m_vectors.find(name);
    return it == m_vectors.end() ? math::float4(0, 0, 0, 0) : it->second;
}
float RecordingShader::getFloat(const char* name) const {
    auto it = m_floats.find(name);
    return it == m_floats.end() ? 0.f : it->second;
}

int RecordingShader::begin() {
    // Drawing the pending 2D batch before counting keeps draws in the order they were issued.
    // Every begin() reports exactly one pass.
    m_context->flush();
    ++m_begins;
    return 1;
}
void RecordingShader::beginPass(int pass) {
    m_pass = pass;
}
void RecordingShader::endPass() {
    m_pass = -1;
}
void RecordingShader::end() {}

RecordingTexture::RecordingTexture(int width, int height, int mipLevels,
                                   const SurfaceFormat& format, int usage)
    : m_width(width),
      m_height(height),
      m_mipLevels(mipLevels),
      m_format(format),
      m_usage(usage),
      m_blts(0),
      m_pixels(format.getMemoryUsage(width, height)) {}

void RecordingTexture::blt(int x, int y, const void* data, int, int mipLevel, int width, int height,
                           const SurfaceFormat& format) {
    // Counted before any check, so ignored uploads still show in blts().
    ++m_blts;
    // Uploads to other levels, with no data, or in another format leave the bytes as they were.
    if (mipLevel != 0 || !data || format != m_format) return;
    if (m_format.isCompressed()) {
        // Compressed data is copied from the start of the buffer whatever x and y are, cut to the
        // buffer's size.
        size_t n = std::min(m_pixels.size(), m_format.getMemoryUsage(width, height));
        std::memcpy(m_pixels.data(), data, n);
        return;
    }
    // Rows are packed, as the GL upload reads them.
    const size_t row = m_format.getMemoryUsage(width, 1);
    const size_t pitch = m_format.getMemoryUsage(m_width, 1);
    const size_t offset = m_format.getMemoryUsage(x, 1);
    const unsigned char* src = static_cast<const unsigned char*>(data);
    for (int r = 0; r < height && y + r < m_height; ++r) {
        // Rows above the texture are skipped, while the loop condition stops at the bottom edge.
        if (y + r < 0) continue;
        size_t at = (y + r) * pitch + offset;
        if (at >= m_pixels.size()) break;
        // The copy is cut at the end of the buffer, so the last row may be partial.
        std::memcpy(m_pixels.data() + at, src + r * row, std::min(row, m_pixels.size() - at));
    }
}

void RecordingTexture::getData(void** data, int* pitch) {
    if (data) *data = m_pixels.data();
    // The pitch reported is the packed width of one full row, matching how blt lays rows out.
    if (pitch) *pitch = static_cast<int>(m_format.getMemoryUsage(m_width, 1));
}

RecordingImage::RecordingImage(Context* context, int width, int height, RecordingTexture* texture)
    : Image(context, width, height), m_texture(texture) {}

void RecordingImage::blt(int x, int y, const void* data, int pitch, int mipLevel, int width,
                         int height, const SurfaceFormat& format) {
    // The image keeps no pixels of its own; its texture holds them.
    m_texture->blt(x, y, data, pitch, mipLevel, width, height, format);
}

RecordingPrimitive::RecordingPrimitive(RecordingContext* context, PrimType type,
                                       const VertexFormat& format, int vertices, int indices,
                                       int usage)
    : m_context(context), m_type(type), m_usage(usage), m_lockType(0), m_locks(0) {
    setFormat(format, vertices, indices);
}

void RecordingPrimitive::lock(LockType type) {
    // Only the lock count persists; unlock() resets the type to 0 but not the count.
    m_lockType = type;
    ++m_locks;
}

void RecordingPrimitive::unlock() {
    m_lockType = 0;
}

void RecordingPrimitive::render() {
    // Recording happens at render time, so the draw copies the primitive's data and the context's
    // state as they are now.
    m_context->recordDraw(*this);
}

RecordingContext::RecordingContext(int width, int height, OrientationType orientation,
                                   PlatformType platform)
    : Context(width, height, orientation),
      m_platform(platform),
      m_presents(0),
      m_captures(0),
      m_recordVertices(true) {
    // Uses the size the base constructor stored, not the raw arguments.
    setViewport(Rect(0, 0, this->width(), this->height()));
}

RecordingContext::~RecordingContext() {
    // Runs in the derived destructor, while this object's draw lists and pool still exist.
    release2D();
}

Shader* RecordingContext::createShader(const std::string& name, int) {
    m_createdShaders.push_back(name);
    // createdShaders() gets the full name as asked; the shader itself gets only its PathName
    // basename. The flags are ignored.
    return new RecordingShader(this, io::PathName(name).basename());
}

Texture* RecordingContext::createTexture(const std::string& file) {
    // Only the header is read, for the size. The texture's bytes start as the buffer's initial
    // contents.
    io::BundleInputStream in(file);
    int width, height;
    imageSize(in, &width, &height);
    // Recorded even when the file is not a PNG and falls back to 1 x 1.
    m_loadedFiles.push_back(file);
    Texture* texture =
        createTexture(width, height, 0, SurfaceFormat::SURFACE_A8B8G8R8, USAGE_STATIC);
    texture->setName(file);
    return texture;
}

Texture* RecordingContext::createTexture(int width, int height, int mipLevels,
                                         const SurfaceFormat& format, int usage) {
    RecordingTexture* texture = new RecordingTexture(width, height, mipLevels, format, usage);
    ++statistics().textures;
    // Byte totals add up as 64-bit values, so many large textures do not overflow an int.
    statistics().textureBytes += static_cast<int64_t>(format.getMemoryUsage(width, height));
    return texture;
}

Image* RecordingContext::createImage(io::InputStream& in, const std::string& name) {
    int width, height;
    imageSize(in, &width, &height);
    m_loadedFiles.push_back(name);
    Image* image = createImage(width, height, 0, SurfaceFormat::SURFACE_A8B8G8R8, USAGE_STATIC);
    image->getTexture()->setName(name);
    return image;
}

Image* RecordingContext::createImage(int width, int height, int mipLevels,
                                     const SurfaceFormat& format, int usage) {
    RecordingTexture* texture = new RecordingTexture(width, height, mipLevels, format, usage);
    ++statistics().images;
    statistics().imageBytes += static_cast<int64_t>(format.getMemoryUsage(width, height));
    // The image holds its texture through a Ptr, and the texture is counted under images, not
    // textures.
    return new RecordingImage(this, width, height, texture);
}

Primitive* RecordingContext::createPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                             int vertices, int indices, int usage) {
    return new RecordingPrimitive(this, type, format, vertices, indices, usage);
}

Primitive* RecordingContext::getDynamicPrimitive(Primitive::PrimType type,
                                                 const VertexFormat& format, int vertices,
                                                 int indices) {
    // Returns the first pooled primitive with equal format and type and enough room. The
    // comparison is against the stored, aligned format. The pointer is still owned by the pool and
    // may be handed out again on a later call.
    for (const lang::Ptr<RecordingPrimitive>& p : m_pool)
        if (p->vertexFormat() == format && p->type() == type && p->vertices() >= vertices &&
            p->indices() >= indices)
            return p.ptr();
    VertexFormat aligned = format;
    aligned.setAlignEach(4);
    // Sizes are rounded up to multiples of 32. For example, 10 vertices get 32, so later requests
    // of up to 32 can reuse it.
    m_pool.push_back(new RecordingPrimitive(this, type, aligned, roundUp32(vertices),
                                            roundUp32(indices), USAGE_DYNAMIC));
    return m_pool.back().ptr();
}

void RecordingContext::setClipRect(const Rect& rect) {
    Context::setClipRect(rect);
    // Kept separately because recordDraw copies m_clipRect into each draw.
    m_clipRect = rect;
}

void RecordingContext::present() {
    flush();
    ++m_presents;
}

void RecordingContext::clear(unsigned argb, bool color, bool depth, bool stencil) {
    // A clear covers only the 2D clip area, so it sets the scissor first.
    setClipRect(getRenderState2D().clipRect);
    // Only the request is kept; no pixels are touched.
    m_clears.push_back({argb, color, depth, stencil});
}

void RecordingContext::capture(const std::string&) {
    // The path is ignored; only the count changes.
    flush();
    ++m_captures;
}

void RecordingContext::capture(io::OutputStream& out, io::FileFormat format) {
    flush();
    ++m_captures;
    // RAW gets width x height x 4 zero bytes; any other format writes nothing.
    if (format == io::FILEFORMAT_RAW) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width()) * height() * 4);
        out.write(pixels.data(), static_cast<int>(pixels.size()));
    }
}

Image* RecordingContext::capture(Image* image) {
    flush();
    ++m_captures;
    if (!image)
        image = createImage(width(), height(), 0, SurfaceFormat::SURFACE_A8B8G8R8, USAGE_STATIC);
    return image;
}

void RecordingContext::recordDraw(RecordingPrimitive& primitive) {
    Draw draw;
    draw.type = primitive.type();
    draw.clipRect = m_clipRect;
    draw.renderState = getRenderState2D();
    if (Shader* shader = primitive.shader()) {
        draw.shader = shader->name();
        // getTexture returns a BaseTexture, so a base map that is not a Texture records as null.
        draw.texture = dynamic_cast<Texture*>(shader->getTexture("BASEMAP"));
        if (RecordingShader* rs = dynamic_cast<RecordingShader*>(shader)) {
            // Set only when the shader has the value, so unset factors keep the Draw defaults of
            // 1.
            if (rs->hasFloat("ALPHA_FACTOR")) draw.alphaFactor = rs->getFloat("ALPHA_FACTOR");
            if (rs->hasFloat("COLOR_SATURATION"))
                draw.colorSaturation = rs->getFloat("COLOR_SATURATION");
            draw.pass = rs->pass();
        }
        draw.projection = shader->getMatrix("PROJTM");
    }

    const VertexFormat& format = primitive.vertexFormat();
    // The ranges are clamped to the stored data. A negative begin becomes 0 and an end past the
    // count becomes the count; an inverted range records no vertices.
    const int begin = std::max(primitive.vertexRangeBegin(), 0);
    const int end = std::min(primitive.vertexRangeEnd(), primitive.vertices());
    const int count = std::max(end - begin, 0);
    const bool indexed = primitive.indices() > 0;
    const int ib = std::max(primitive.indexRangeBegin(), 0);
    const int ie = std::min(primitive.indexRangeEnd(), primitive.indices());
    statistics().vertices += count;
    // Indexed draws count whole triangles in the range, so 7 indices give 2. Otherwise the count
    // is vertices minus 2, so 6 vertices give 4.
    statistics().triangles += indexed ? std::max(ie - ib, 0) / 3 : count - 2;
    ++statistics().drawCalls;
    // Statistics are updated before this check, so benchmarks still see vertex and triangle
    // counts.
    if (!m_recordVertices) {
        m_draws.push_back(std::move(draw));
        return;
    }

    std::vector<math::float4> values(count);
    draw.positions.reserve(count);
    primitive.getVertexPositions(begin, values.data(), count);
    // Only x, y and z are kept; w is dropped.
    for (const math::float4& v : values) draw.positions.push_back(v.xyz());
    if (format.hasData(VertexFormat::DT_TEX0)) {
        primitive.getVertexTextureCoordinates(begin, 0, values.data(), count);
        draw.texCoords.reserve(count);
        for (const math::float4& v : values) draw.texCoords.push_back(math::float2(v.x, v.y));
    }
    if (format.hasData(VertexFormat::DT_DIFFUSE)) {
        // The generic getter reads DF_V4_8 as signed bytes, where 200 would come back as -56.
        // Reading the raw stream at its stride instead gives the 0..255 values.
        if (format.getDataFormat(VertexFormat::DT_DIFFUSE) == VertexFormat::DF_V4_8) {
            // The GPU reads colour bytes unsigned.
            unsigned char* stream;
            int stride;
            primitive.getVertexDataPtr(VertexFormat::DT_DIFFUSE, &stream, &stride);
            for (int v = begin; v < end; ++v) {
                const unsigned char* c = stream + static_cast<size_t>(v) * stride;
                draw.colors.push_back(math::float4(c[0], c[1], c[2], c[3]));
            }
        } else {
            primitive.getVertexDiffuseColors(begin, values.data(), count);
            // Other colour formats are stored as the getter returns them.
            draw.colors = values;
        }
    }

    if (indexed) {
        draw.indices.resize(std::max(ie - ib, 0));
        // Indices are copied from the clamped begin, as many as the clamped range holds.
        primitive.getIndices(ib, draw.indices.data(), static_cast<int>(draw.indices.size()));
    }
    m_draws.push_back(std::move(draw));
}

}  // namespace gr
