/*
 * Describes a vertex layout as one 4-bit data format per attribute, packed two to a byte, and
 * reads, writes and copies single attribute values in those formats. Each format indexes a table
 * of component count, byte size and storage kind. vertexSize sums the sizes of the set attributes,
 * with per-attribute and per-vertex alignment. getData widens a stored element to a float4 and
 * setData narrows one back. copyData moves raw bytes when both formats match, and otherwise goes
 * through getData and setData for each element.
 */
#include <gr/VertexFormat.h>
#include <gr/impl/Half.h>

#include <cassert>
#include <cmath>
#include <cstring>

namespace gr {

// Indexed by DataType; toString turns any index outside the table into an empty string.
const char* const DATATYPE_NAMES[VertexFormat::DT_SIZE] = {
    "DT_POSITION", "DT_POSITIONT", "DT_BONEWEIGHTS", "DT_BONEINDICES", "DT_NORMAL", "DT_DIFFUSE",
    "DT_SPECULAR", "DT_TEX0",      "DT_TEX1",        "DT_TEX2",        "DT_TEX3",   "DT_TANGENT",
};

namespace {

// N is a compile-time byte count, so each memcpy has a fixed length.
template <size_t N>
void copyStrided(uint8_t* d, int dstStride, const uint8_t* s, int srcStride, int count) {
    for (int i = 0; i < count; ++i)
        std::memcpy(d + static_cast<ptrdiff_t>(i) * dstStride,
                    s + static_cast<ptrdiff_t>(i) * srcStride, N);
}

enum Storage { NONE, FLOAT32, INT16, INT8, PACKED5551, HALF };

// dim is the component count and size the bytes of one element; storage selects the encoding
// branch in getData and setData.
struct FormatInfo {
    int dim;
    int size;
    Storage storage;
};

// Indexed by DataFormat. Entry 0 has no storage and size 0, so an unset attribute adds nothing to
// vertexSize.
const FormatInfo kFormats[VertexFormat::DF_SIZE] = {
    {0, 0, NONE}, {1, 4, FLOAT32},    {1, 2, INT16}, {1, 1, INT8}, {2, 8, FLOAT32},  {2, 4, INT16},
    {2, 2, INT8}, {3, 12, FLOAT32},   {3, 6, INT16}, {3, 3, INT8}, {4, 16, FLOAT32}, {4, 8, INT16},
    {4, 4, INT8}, {4, 2, PACKED5551}, {2, 4, HALF},  {3, 6, HALF}, {4, 8, HALF},
};

// Out-of-range formats get an all-zero entry, so their size and dimension read as 0 and get and
// set do nothing with them.
const FormatInfo& info(int format) {
    static const FormatInfo unknown = {0, 0, NONE};
    return format >= 0 && format < VertexFormat::DF_SIZE ? kFormats[format] : unknown;
}

// Truncation toward zero, through 64 bits so that large values and NaN are
// defined (NaN gives 0); callers keep the low bits.
int64_t truncate(float v) {
    if (std::isnan(v)) return 0;
    // The bounds sit just inside the int64 range, so the cast below never meets an out-of-range
    // value.
    if (v >= 9.2e18f) return INT64_MAX;
    if (v <= -9.2e18f) return INT64_MIN;
    return static_cast<int64_t>(v);
}

}  // namespace

VertexFormat::VertexFormat() : m_alignVertex(1), m_alignEach(1) {
    // Zeroing every nibble leaves each attribute at format 0, the table's empty entry.
    std::memset(m_formats, 0, sizeof m_formats);
}

void VertexFormat::setDataFormat(DataType type, DataFormat format) {
    assert(type >= 0 && type < DT_SIZE);
    assert(format >= 0 && format < 16 && "a vertex format field holds 0 to 15");
    // Even types use the low nibble and odd types the high one; DT_DIFFUSE, type 5, lands in the
    // high nibble of byte 2.
    uint8_t& byte = m_formats[type / 2];
    // The asserts vanish in release builds; the mask still keeps the other attribute's nibble
    // intact.
    uint8_t bits = static_cast<uint8_t>(format & 0x0F);
    if (type & 1)
        byte = static_cast<uint8_t>((byte & 0x0F) | bits << 4);
    else
        byte = static_cast<uint8_t>((byte & 0xF0) | bits);
}

VertexFormat::DataFormat VertexFormat::getDataFormat(DataType type) const {
    if (type < 0 || type >= DT_SIZE) return DF_NONE;
    uint8_t byte = m_formats[type / 2];
    return static_cast<DataFormat>((type & 1) ? byte >> 4 : byte & 0x0F);
}

void VertexFormat::addTextureCoordinate(DataFormat format) {
    // Fills the first unset slot from DT_TEX0 to DT_TEX3; when all four are set, the call changes
    // nothing.
    for (int t = DT_TEX0; t <= DT_TEX3; ++t) {
        if (getDataFormat(static_cast<DataType>(t)) == DF_NONE) {
            setDataFormat(static_cast<DataType>(t), format);
            return;
        }
    }
}

int VertexFormat::vertexSize() const {
    int size = 0;
    for (int t = 0; t < DT_SIZE; ++t) {
        DataFormat format = getDataFormat(static_cast<DataType>(t));
        if (format != DF_NONE) size += getDataSizeAligned(format, m_alignEach);
    }
    int align = m_alignVertex > 0 ? m_alignVertex : 1;
    // Mask rounding gives the next multiple only for power-of-two alignments. Float3 position (12)
    // plus 4-byte colour with m_alignEach 8 gives 16 + 8 = 24.
    return (size + align - 1) & ~(align - 1);
}

bool VertexFormat::operator==(const VertexFormat& other) const {
    // Only the formats are compared; two layouts that differ just in alignment are equal.
    return std::memcmp(m_formats, other.m_formats, sizeof m_formats) == 0;
}

const char* VertexFormat::toString(DataType type) {
    return type >= 0 && type < DT_SIZE ? DATATYPE_NAMES[type] : "";
}

int VertexFormat::getDataSize(DataFormat format) {
    return info(format).size;
}

int VertexFormat::getDataSizeAligned(DataFormat format, int align) {
    if (align < 1) align = 1;
    // Size 6 with align 4 gives (6 + 3) & ~3 = 8.
    return (getDataSize(format) + align - 1) & ~(align - 1);
}

int VertexFormat::getDataDim(DataFormat format) {
    return info(format).dim;
}

void VertexFormat::getData(DataFormat format, const void* element, math::float4* out) {
    const FormatInfo& fi = info(format);
    // With no storage, *out is left as it was.
    if (fi.storage == NONE) return;
    const uint8_t* p = static_cast<const uint8_t*>(element);
    float v[4] = {0, 0, 0, 0};
    // Components the format lacks stay 0, and integer values are not normalised: an int8 of -5
    // reads as -5.0.
    switch (fi.storage) {
        case FLOAT32:
            // Float data is copied in host byte order, while the integer and half paths below read
            // little-endian bytes explicitly.
            std::memcpy(v, p, 4 * fi.dim);
            break;
        case INT16:
            for (int i = 0; i < fi.dim; ++i)
                v[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
            break;
        case INT8:
            for (int i = 0; i < fi.dim; ++i) v[i] = static_cast<int8_t>(p[i]);
            break;
        case PACKED5551: {
            // Bits 0-4 are x, 5-9 y, 10-14 z and bit 15 w, so x, y and z read as 0 to 31 and w as
            // 0 or 1.
            uint16_t w = static_cast<uint16_t>(p[0] | p[1] << 8);
            v[0] = w & 31;
            v[1] = (w >> 5) & 31;
            v[2] = (w >> 10) & 31;
            v[3] = (w >> 15) & 1;
            break;
        }
        case HALF:
            for (int i = 0; i < fi.dim; ++i)
                v[i] = Half::toFloat(static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
            break;
        case NONE:
            break;
    }
    *out = math::float4(v[0], v[1], v[2], v[3]);
}

void VertexFormat::setData(DataFormat format, void* element, const math::float4& value) {
    const FormatInfo& fi = info(format);
    uint8_t* p = static_cast<uint8_t*>(element);
    const float v[4] = {value.x, value.y, value.z, value.w};
    switch (fi.storage) {
        case FLOAT32:
            std::memcpy(p, v, 4 * fi.dim);
            break;
        case INT16:
            for (int i = 0; i < fi.dim; ++i) {
                // Out-of-range values wrap rather than clamp: 70000.9 truncates to 70000 and
                // stores 4464.
                uint16_t s = static_cast<uint16_t>(truncate(v[i]));
                p[2 * i] = static_cast<uint8_t>(s);
                p[2 * i + 1] = static_cast<uint8_t>(s >> 8);
            }
            break;
        case INT8:
            // 300.7 truncates to 300 and keeps its low byte, 44; -1.5 becomes -1, stored as 0xFF.
            for (int i = 0; i < fi.dim; ++i) p[i] = static_cast<uint8_t>(truncate(v[i]));
            break;
        case PACKED5551: {
            uint16_t w = static_cast<uint16_t>((truncate(v[0]) & 31) | (truncate(v[1]) & 31) << 5 |
                                               (truncate(v[2]) & 31) << 10 |
                                               (truncate(v[3]) != 0 ? 0x8000 : 0));
            p[0] = static_cast<uint8_t>(w);
            p[1] = static_cast<uint8_t>(w >> 8);
            break;
        }
        case HALF:
            for (int i = 0; i < fi.dim; ++i) {
                uint16_t h = Half::fromFloat(v[i]);
                p[2 * i] = static_cast<uint8_t>(h);
                p[2 * i + 1] = static_cast<uint8_t>(h >> 8);
            }
            break;
        case NONE:
            break;
    }
}

void VertexFormat::copyData(void* dst, int dstStride, DataFormat dstFormat, const void* src,
                            int srcStride, DataFormat srcFormat, int count) {
    // A zero or negative count copies nothing.
    if (count <= 0) return;
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    if (dstFormat == srcFormat) {
        const int size = getDataSize(srcFormat);
        // Matching formats of size 0, either empty or unknown, copy nothing.
        if (size == 0) return;
        if (dstStride == size && srcStride == size) {
            // With both strides equal to the element size, the elements are contiguous and one
            // copy moves them all.
            std::memcpy(d, s, static_cast<size_t>(count) * size);
        } else {
            // A copy of a known size is a few moves rather than a call.
            switch (size) {
                case 8:
                    copyStrided<8>(d, dstStride, s, srcStride, count);
                    break;
                case 12:
                    copyStrided<12>(d, dstStride, s, srcStride, count);
                    break;
                case 16:
                    copyStrided<16>(d, dstStride, s, srcStride, count);
                    break;
                default:
                    for (int i = 0; i < count; ++i)
                        std::memcpy(d + static_cast<ptrdiff_t>(i) * dstStride,
                                    s + static_cast<ptrdiff_t>(i) * srcStride, size);
            }
        }
        return;
    }
    // A source with no storage leaves v at zero, so the destination receives zeros in its own
    // format; a destination with no storage is left untouched.
    for (int i = 0; i < count; ++i) {
        math::float4 v(0, 0, 0, 0);
        getData(srcFormat, s + static_cast<ptrdiff_t>(i) * srcStride, &v);
        setData(dstFormat, d + static_cast<ptrdiff_t>(i) * dstStride, v);
    }
}

}  // namespace gr
