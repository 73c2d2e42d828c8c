/*
 * Stores one mesh in a single zeroed heap block: each vertex stream the VertexFormat names,
 * interleaved or as separate arrays, then 16-bit indices on a 4-byte boundary. setFormat must come
 * first; it frees the old block and allocates the new one. The set and get methods then clip each
 * range to the primitive and convert between caller data and stored formats through
 * VertexFormat::copyData. packBones compacts bone numbers into a dense table, and the sort methods
 * rewrite the index stream by each triangle's centroid distance from an eye point.
 */
#include <gr/DIPrimitive.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace gr {

namespace {

// Caller-side format of every float4 accessor below.
const VertexFormat::DataFormat kFloat4 = VertexFormat::DF_V4_32F;

// Left squared, since only the order of distances is used.
inline float squaredDistance(const math::float4& a, const math::float4& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

// A bone matrix applied to a point: rotation from the rows, translation from
// the fourth row.
inline math::float3 boneTransform(const math::float4x4& b, const math::float3& p) {
    return math::float3(b[0][0] * p.x + b[0][1] * p.y + b[0][2] * p.z + b[3][0],
                        b[1][0] * p.x + b[1][1] * p.y + b[1][2] * p.z + b[3][1],
                        b[2][0] * p.x + b[2][1] * p.y + b[2][2] * p.z + b[3][2]);
}

// A bone number read from a vertex; -1 for NaN and values out of int range.
inline int boneNumber(float v) {
    // -0.5 passes the test and truncates to 0; 3.7 gives 3.
    if (!(v > -1.f && v < 65536.f)) return -1;
    return static_cast<int>(v);
}

// A NaN distance sorts as the nearest, so the order stays a strict one.
inline float sortKey(float d) {
    // With -INFINITY, NaN triangles come first in an ascending sort and last in a descending one.
    return std::isnan(d) ? -INFINITY : d;
}

}  // namespace

// No storage exists until setFormat; the identity flag matches the (1, 0, 0, 0) texture
// scale-bias.
DIPrimitive::DIPrimitive()
    : m_interleaved(false),
      m_positionScaleBias(1, 0, 0, 0),
      m_texCoordScaleBias(1, 0, 0, 0),
      m_boundMin(0, 0, 0),
      m_boundMax(0, 0, 0),
      m_boundRadius(0),
      m_block(nullptr),
      m_streams{},
      m_usedBones(nullptr),
      m_vertices(0),
      m_indices(0),
      m_vertexRangeBegin(0),
      m_vertexRangeEnd(0),
      m_indexRangeBegin(0),
      m_indexRangeEnd(0),
      m_usedBoneCount(0),
      m_texCoordScaleBiasIdentity(true) {}

// The qualified call runs this class's deallocate to free the block.
DIPrimitive::~DIPrimitive() {
    clear();
    DIPrimitive::deallocate();
}

// Resets counts, ranges and the bone table but keeps the block; streams still point into it, yet
// with zero vertices and indices every range clamps to empty. setFormat pairs this with
// deallocate.
void DIPrimitive::clear() {
    m_usedBoneCount = 0;
    m_format = VertexFormat();
    m_vertices = m_indices = 0;
    m_vertexRangeBegin = m_vertexRangeEnd = 0;
    m_indexRangeBegin = m_indexRangeEnd = 0;
    delete[] m_usedBones;
    m_usedBones = nullptr;
}

// Negative counts become 0 and the index count keeps its low 16 bits, so 70000 becomes 4464; the
// ranges then cover everything.
void DIPrimitive::setFormat(const VertexFormat& format, int vertices, int indices) {
    clear();
    deallocate();
    m_format = format;
    m_vertices = std::max(vertices, 0);
    m_indices = std::max(indices, 0) & 0xFFFF;
    m_vertexRangeEnd = m_vertices;
    m_indexRangeEnd = m_indices;
    allocate(m_format, m_vertices, m_indices);
}

// Separate streams sit back to back, each n times its aligned element size: 10 vertices with 16-
// and 8-byte elements give offsets 0 and 160 and end 240. Interleaved, the same sums give offsets
// 0 and 16 within a vertex, and end becomes n times the vertex size.
void DIPrimitive::allocate(const VertexFormat& format, int vertices, int indices) {
    const size_t n = vertices > 0 ? static_cast<size_t>(vertices) : 0;
    const size_t indexCount = indices > 0 ? static_cast<size_t>(indices) : 0;
    size_t offsets[VertexFormat::DT_SIZE] = {};
    size_t end = 0;
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        VertexFormat::DataFormat df = format.getDataFormat(static_cast<VertexFormat::DataType>(t));
        if (df == VertexFormat::DF_NONE) continue;
        size_t size = VertexFormat::getDataSizeAligned(df, format.alignEach());
        offsets[t] = end;
        end += m_interleaved ? size : n * size;
    }
    if (m_interleaved) end = n * format.vertexSize();
    // The 16-bit indices start on a 4-byte boundary whatever the vertex sizes.
    const size_t indexOffset = (end + 3) & ~static_cast<size_t>(3);
    const size_t total = indexOffset + 2 * indexCount;

    // Value-initialised, so streams never written read as zero; an empty format still allocates
    // one byte.
    m_block = new uint8_t[total > 0 ? total : 1]();
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        bool present =
            format.getDataFormat(static_cast<VertexFormat::DataType>(t)) != VertexFormat::DF_NONE;
        m_streams[t] = present ? m_block + offsets[t] : nullptr;
    }
    // Without indices the index stream is null, which every index method checks.
    m_streams[INDEX_STREAM] = indexCount > 0 ? m_block + indexOffset : nullptr;
}

void DIPrimitive::deallocate() {
    delete[] m_block;
    m_block = nullptr;
    for (uint8_t*& stream : m_streams) stream = nullptr;
}

// Interleaved streams step by the whole vertex; separate ones by their own aligned element size.
int DIPrimitive::stride(VertexFormat::DataType type) const {
    if (m_interleaved) return m_format.vertexSize();
    return VertexFormat::getDataSizeAligned(m_format.getDataFormat(type), m_format.alignEach());
}

// Trims a range to [0, limit) and reports whether anything is left. first -3, count 10, limit 5:
// count becomes 7 and first 0, then count 5, true. first 5 gives false. Callers use how far first
// moved to skip the matching source or output elements.
bool DIPrimitive::clampRange(int limit, int& first, int& count) {
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first >= limit) return false;
    count = std::min(count, limit - first);
    return count > 0;
}

// A type outside DT_SIZE yields null and stride 0; a valid type absent from the format gives a
// null pointer.
void DIPrimitive::getVertexDataPtr(VertexFormat::DataType type, unsigned char** data,
                                   int* strideOut) {
    bool valid = type >= 0 && type < VertexFormat::DT_SIZE;
    if (data) *data = valid ? m_streams[type] : nullptr;
    if (strideOut) *strideOut = valid ? stride(type) : 0;
}

void DIPrimitive::getIndexDataPtr(unsigned short** data, int* strideOut) {
    // Null when there are no indices; the stride is always 2 bytes.
    if (data) *data = reinterpret_cast<unsigned short*>(m_streams[INDEX_STREAM]);
    if (strideOut) *strideOut = 2;
}

void DIPrimitive::setVertexData(VertexFormat::DataType type, int first, const void* data,
                                VertexFormat::DataFormat format, int count) {
    if (type < 0 || type >= VertexFormat::DT_SIZE || !data) return;
    const VertexFormat::DataFormat stored = m_format.getDataFormat(type);
    uint8_t* stream = m_streams[type];
    if (stored == VertexFormat::DF_NONE || !stream) return;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // Source elements are packed at their format's size, so when first was negative src skips the
    // clipped elements: first -2 moves it two ahead. copyData converts to the stored format at the
    // stream's stride.
    const int srcFirst = first;
    if (!clampRange(m_vertices, first, count)) return;
    src += static_cast<ptrdiff_t>(first - srcFirst) * VertexFormat::getDataSize(format);
    const int s = stride(type);
    VertexFormat::copyData(stream + static_cast<size_t>(first) * s, s, stored, src,
                           VertexFormat::getDataSize(format), format, count);
}

void DIPrimitive::getVertexData(VertexFormat::DataType type, int first, math::float4* data,
                                int count) const {
    // With non-null data and positive count, every output is written: zeros for an absent stream,
    // an invalid type or a range outside the primitive.
    if (!data || count <= 0) return;
    const VertexFormat::DataFormat stored = type >= 0 && type < VertexFormat::DT_SIZE
                                                ? m_format.getDataFormat(type)
                                                : VertexFormat::DF_NONE;
    const uint8_t* stream = stored != VertexFormat::DF_NONE ? m_streams[type] : nullptr;
    if (!stream) {
        std::fill(data, data + count, math::float4(0, 0, 0, 0));
        return;
    }
    const int outFirst = first;
    int n = count;
    if (!clampRange(m_vertices, first, n)) {
        std::fill(data, data + count, math::float4(0, 0, 0, 0));
        return;
    }
    // Elements outside the primitive read as zero.
    math::float4* out = data + (first - outFirst);
    std::fill(data, out, math::float4(0, 0, 0, 0));
    std::fill(out + n, data + count, math::float4(0, 0, 0, 0));
    const int s = stride(type);
    VertexFormat::copyData(out, sizeof(math::float4), kFloat4,
                           stream + static_cast<size_t>(first) * s, s, stored, n);
}

// Each float4 setter and getter below forwards one stream type to setVertexData or getVertexData.
void DIPrimitive::setVertexPositions(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_POSITION, first, data, kFloat4, count);
}
void DIPrimitive::setVertexTransformedPositions(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_POSITIONT, first, data, kFloat4, count);
}
void DIPrimitive::setVertexNormals(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_NORMAL, first, data, kFloat4, count);
}
void DIPrimitive::setVertexDiffuseColors(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_DIFFUSE, first, data, kFloat4, count);
}
void DIPrimitive::setVertexSpecularColors(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_SPECULAR, first, data, kFloat4, count);
}
void DIPrimitive::setVertexTangents(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_TANGENT, first, data, kFloat4, count);
}
void DIPrimitive::setVertexBoneWeights(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_BONEWEIGHTS, first, data, kFloat4, count);
}
void DIPrimitive::setVertexBoneIndices(int first, const math::float4* data, int count) {
    setVertexData(VertexFormat::DT_BONEINDICES, first, data, kFloat4, count);
}
void DIPrimitive::setVertexTextureCoordinates(int first, int set, const math::float4* data,
                                              int count) {
    // Only sets 0 to 3 are stored, as DT_TEX0 plus the set; others are ignored.
    if (set < 0 || set > 3) return;
    setVertexData(static_cast<VertexFormat::DataType>(VertexFormat::DT_TEX0 + set), first, data,
                  kFloat4, count);
}

void DIPrimitive::getVertexPositions(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_POSITION, first, data, count);
}
void DIPrimitive::getVertexNormals(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_NORMAL, first, data, count);
}
void DIPrimitive::getVertexDiffuseColors(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_DIFFUSE, first, data, count);
}
void DIPrimitive::getVertexSpecularColors(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_SPECULAR, first, data, count);
}
void DIPrimitive::getVertexTangents(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_TANGENT, first, data, count);
}
void DIPrimitive::getVertexBoneWeights(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_BONEWEIGHTS, first, data, count);
}
void DIPrimitive::getVertexBoneIndices(int first, math::float4* data, int count) const {
    getVertexData(VertexFormat::DT_BONEINDICES, first, data, count);
}
void DIPrimitive::getVertexTextureCoordinates(int first, int set, math::float4* data,
                                              int count) const {
    // An invalid set zero-fills the output as an absent stream does.
    if (set < 0 || set > 3) {
        if (data && count > 0) std::fill(data, data + count, math::float4(0, 0, 0, 0));
        return;
    }
    getVertexData(static_cast<VertexFormat::DataType>(VertexFormat::DT_TEX0 + set), first, data,
                  count);
}

void DIPrimitive::setVertexPositionScaleBias(const math::float4& scaleBias) {
    // Stored only; no method here applies it.
    m_positionScaleBias = scaleBias;
}

void DIPrimitive::setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) {
    m_texCoordScaleBias = scaleBias;
    // Exact comparison: only precisely (1, 0, 0, 0) counts as identity.
    m_texCoordScaleBiasIdentity =
        scaleBias.x == 1.f && scaleBias.y == 0.f && scaleBias.z == 0.f && scaleBias.w == 0.f;
}

void DIPrimitive::setIndexData(int first, const void* data, int bytesPerIndex, int count) {
    uint16_t* indices = reinterpret_cast<uint16_t*>(m_streams[INDEX_STREAM]);
    // Only 1, 2 or 4 bytes per index are accepted; otherwise, or with a null source or no index
    // stream, nothing changes.
    if (!indices || !data || (bytesPerIndex != 1 && bytesPerIndex != 2 && bytesPerIndex != 4))
        return;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const int srcFirst = first;
    if (!clampRange(m_indices, first, count)) return;
    src += static_cast<ptrdiff_t>(first - srcFirst) * bytesPerIndex;
    // Each index is read with memcpy, so the source need not be aligned, in native byte order,
    // then keeps its low 16 bits: 70000 is stored as 4464.
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = src + static_cast<ptrdiff_t>(i) * bytesPerIndex;
        uint32_t v;
        if (bytesPerIndex == 4) {
            uint32_t w;
            std::memcpy(&w, p, 4);
            v = w;
        } else if (bytesPerIndex == 2) {
            uint16_t w;
            std::memcpy(&w, p, 2);
            v = w;
        } else {
            v = *p;
        }
        indices[first + i] = static_cast<uint16_t>(v);
    }
}

void DIPrimitive::setIndices(int first, const int* data, int count) {
    uint16_t* indices = reinterpret_cast<uint16_t*>(m_streams[INDEX_STREAM]);
    if (!indices || !data) return;
    const int srcFirst = first;
    if (!clampRange(m_indices, first, count)) return;
    data += first - srcFirst;
    // Values keep their low 16 bits, as in setIndexData.
    for (int i = 0; i < count; ++i) indices[first + i] = static_cast<uint16_t>(data[i]);
}

// Unlike getVertexData, outputs outside the index range are left unwritten.
void DIPrimitive::getIndices(int first, int* data, int count) const {
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_streams[INDEX_STREAM]);
    if (!indices || !data) return;
    const int outFirst = first;
    if (!clampRange(m_indices, first, count)) return;
    data += first - outFirst;
    for (int i = 0; i < count; ++i) data[i] = indices[first + i];
}

void DIPrimitive::setBound(const math::float3& boundMin, const math::float3& boundMax,
                           float radius) {
    // Stored as given; no method here derives it from the vertices.
    m_boundMin = boundMin;
    m_boundMax = boundMax;
    m_boundRadius = radius;
}

// Two passes: the first marks each bone 0 to 254 that some slot references with positive weight,
// the second rewrites every slot to that bone's place in the sorted table. Bones 3 and 7 give the
// table {3, 7} and slots become 0 and 1; out-of-range or unused bones become 0.
void DIPrimitive::packBones() {
    if (!m_format.hasData(VertexFormat::DT_BONEINDICES)) return;
    // Bone numbers are 0 to 254; others (negative values of the signed
    // formats, 255 and above) are left out rather than indexing past the table.
    bool used[255] = {};
    int count = 0;
    math::float4 weights, bones;
    for (int v = 0; v < m_vertices; ++v) {
        getVertexBoneWeights(v, &weights, 1);
        getVertexBoneIndices(v, &bones, 1);
        const float w[4] = {weights.x, weights.y, weights.z, weights.w};
        const float b[4] = {bones.x, bones.y, bones.z, bones.w};
        for (int slot = 0; slot < 4; ++slot) {
            int bone = boneNumber(b[slot]);
            if (w[slot] > 0.f && bone >= 0 && bone < 255 && !used[bone]) {
                used[bone] = true;
                ++count;
            }
        }
    }

    delete[] m_usedBones;
    // With no used bones the table is null and the loop below never writes to it, since no used
    // flag is set.
    m_usedBones = count > 0 ? new unsigned char[count] : nullptr;
    // At most 255 bones can be marked, so the count fits in 8 bits.
    m_usedBoneCount = static_cast<uint8_t>(count);
    uint8_t remap[255] = {};
    for (int bone = 0, n = 0; bone < 255; ++bone) {
        if (!used[bone]) continue;
        m_usedBones[n] = static_cast<unsigned char>(bone);
        remap[bone] = static_cast<uint8_t>(n++);
    }

    for (int v = 0; v < m_vertices; ++v) {
        getVertexBoneIndices(v, &bones, 1);
        float b[4] = {bones.x, bones.y, bones.z, bones.w};
        for (float& slot : b) {
            int bone = boneNumber(slot);
            slot = bone >= 0 && bone < 255 ? remap[bone] : 0;
        }
        math::float4 packed(b[0], b[1], b[2], b[3]);
        setVertexBoneIndices(v, &packed, 1);
    }
}

void DIPrimitive::setUsedBones(const unsigned char* bones, int count) {
    delete[] m_usedBones;
    m_usedBones = nullptr;
    // The count is kept in 8 bits.
    count = std::min(std::max(count, 0), 255);
    // A count of 300 keeps the first 255 bytes; -4 keeps none.
    m_usedBoneCount = static_cast<uint8_t>(count);
    if (count > 0 && bones) {
        m_usedBones = new unsigned char[count];
        std::memcpy(m_usedBones, bones, count);
    }
}

// A vertex outside the primitive reads as the origin, which is what index -1 yields in
// getTriangleDistances.
math::float3 DIPrimitive::position(int vertex) const {
    math::float4 p(0, 0, 0, 0);
    if (vertex >= 0 && vertex < m_vertices) getVertexPositions(vertex, &p, 1);
    return p.xyz();
}

// Fills order with 0 to count-1 and distances with each triangle's squared eye-to-centroid
// distance. Indexed triangles read three indices, one past the index count becoming vertex -1;
// otherwise triangle i uses vertices 3i to 3i+2.
void DIPrimitive::getTriangleDistances(const math::float3& eye, const math::float4x4& transform,
                                       const math::float4x4* bones, int boneCount, uint16_t* order,
                                       float* distances, int count) const {
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_streams[INDEX_STREAM]);
    const bool indexed = m_indices >= 1 && indices;
    const bool skinned = bones && m_format.hasData(VertexFormat::DT_BONEWEIGHTS);
    const math::float4 eye4(eye, 1);
    for (int i = 0; i < count; ++i) {
        order[i] = static_cast<uint16_t>(i);
        math::float3 sum(0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            const int at = 3 * i + k;
            const int vertex = indexed ? (at < m_indices ? indices[at] : -1) : at;
            math::float3 p = position(vertex);
            // Skinning blends two bone results by the first weight only: w.x = 0.25 takes 0.25 of
            // the first bone's point and 0.75 of the second's.
            if (skinned && vertex >= 0 && vertex < m_vertices) {
                math::float4 w, b;
                getVertexBoneWeights(vertex, &w, 1);
                getVertexBoneIndices(vertex, &b, 1);
                // Bone numbers outside the given matrices leave the point as it is.
                const int b0 = boneNumber(b.x), b1 = boneNumber(b.y);
                math::float3 p0 = b0 >= 0 && b0 < boneCount ? boneTransform(bones[b0], p) : p;
                math::float3 p1 = b1 >= 0 && b1 < boneCount ? boneTransform(bones[b1], p) : p;
                p = math::float3(w.x * p0.x + (1 - w.x) * p1.x, w.x * p0.y + (1 - w.x) * p1.y,
                                 w.x * p0.z + (1 - w.x) * p1.z);
            }
            sum = math::float3(sum.x + p.x, sum.y + p.y, sum.z + p.z);
        }
        const float third = 1.f / 3.f;
        math::float4 reference(sum.x * third, sum.y * third, sum.z * third, 1);
        // Only unskinned centroids go through transform; skinned ones are compared with eye as the
        // bones leave them.
        if (!skinned) reference = transform.transform(reference);
        distances[i] = squaredDistance(eye4, reference);
    }
}

// Copies triangles into scratch in the given order, then back over the index stream. count is
// capped at the stored triangle count, scratch needs 3·count indices, and an order entry of count
// or more keeps triangle i.
void DIPrimitive::reorderTriangles(const uint16_t* order, uint16_t* scratch, int count) {
    uint16_t* indices = reinterpret_cast<uint16_t*>(m_streams[INDEX_STREAM]);
    if (m_indices < 3 || !indices) return;
    count = std::min(count, m_indices / 3);
    for (int i = 0; i < count; ++i) {
        const int from = order[i] < count ? order[i] : i;
        std::memcpy(scratch + 3 * i, indices + 3 * from, 3 * sizeof(uint16_t));
    }
    std::memcpy(indices, scratch, static_cast<size_t>(count) * 3 * sizeof(uint16_t));
}

// With no vertices FLT_MAX and -FLT_MAX cancel, giving the origin.
math::float3 DIPrimitive::center() const {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int v = 0; v < m_vertices; ++v) {
        math::float3 p = position(v);
        const float c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    return math::float3((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f);
}

void DIPrimitive::sort(bool descending, const math::float3& eye, const math::float4x4& transform,
                       const math::float4x4* bones, int boneCount, SortBuffer& buffer) {
    const int n = m_indices;
    const int t = n / 3;
    // n + t shorts and t floats: the first t shorts hold the order, the other n the reorder
    // scratch, which needs 3t ≤ n. Under 3 indices t is 0 and nothing moves.
    buffer.reset(n + t, t);
    uint16_t* order = buffer.shorts();
    float* distances = buffer.floats();
    getTriangleDistances(eye, transform, bones, boneCount, order, distances, t);
    if (n >= 3) {
        if (descending)
            std::sort(order, order + t, [distances](uint16_t a, uint16_t b) {
                return sortKey(distances[a]) > sortKey(distances[b]);
            });
        else
            std::sort(order, order + t, [distances](uint16_t a, uint16_t b) {
                return sortKey(distances[a]) < sortKey(distances[b]);
            });
    }
    reorderTriangles(order, order + t, t);
}

// Descending distance, so the farthest triangle comes first.
void DIPrimitive::sortBackToFront(const math::float3& eye, const math::float4x4& transform,
                                  const math::float4x4* bones, int boneCount, SortBuffer& buffer) {
    sort(true, eye, transform, bones, boneCount, buffer);
}

void DIPrimitive::sortFrontToBack(const math::float3& eye, const math::float4x4& transform,
                                  const math::float4x4* bones, int boneCount, SortBuffer& buffer) {
    sort(false, eye, transform, bones, boneCount, buffer);
}

// Ascending distance from the bounding-box centre, untransformed and unskinned, so innermost
// triangles come first; sortOutsideIn reverses it.
void DIPrimitive::sortInsideOut(SortBuffer& buffer) {
    sort(false, center(), math::float4x4(1), nullptr, 0, buffer);
}

void DIPrimitive::sortOutsideIn(SortBuffer& buffer) {
    sort(true, center(), math::float4x4(1), nullptr, 0, buffer);
}

}  // namespace gr
