/*
 * Converts single code points to and from bytes in ASCII7, UTF-8, UTF-16 or UTF-32, in a byte
 * order fixed when the converter is built. decode reads one character at begin without passing
 * end, and encode writes one before end. Both return 1 on success and 0 on failure. They report
 * the bytes consumed or written through used or written, so callers can step through a buffer.
 */
#include <lang/UTFConverter.h>

#include <cstdint>

namespace lang {

namespace {

// Plain UTF-16 and UTF-32 mean the host's byte order. The order is fixed here at build time, so
// decode and encode only ever see explicit orders.
UTFConverter::EncodingType explicitOrder(UTFConverter::EncodingType type) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if (type == UTFConverter::ENCODE_UTF16) return UTFConverter::ENCODE_UTF16_BE;
    if (type == UTFConverter::ENCODE_UTF32) return UTFConverter::ENCODE_UTF32_BE;
#else
    if (type == UTFConverter::ENCODE_UTF16) return UTFConverter::ENCODE_UTF16_LE;
    if (type == UTFConverter::ENCODE_UTF32) return UTFConverter::ENCODE_UTF32_LE;
#endif
    return type;
}

// Forms one 16-bit unit from two bytes in the requested order.
unsigned read16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (unsigned(p[0]) << 8) | p[1] : (unsigned(p[1]) << 8) | p[0];
}

void write16(uint8_t* p, unsigned unit, bool bigEndian) {
    p[bigEndian ? 0 : 1] = uint8_t(unit >> 8);
    p[bigEndian ? 1 : 0] = uint8_t(unit);
}

// On success *used is the sequence length. On failure it stays 1 for a bad lead byte or a sequence
// cut off by end, and is 0 only for empty input.
int decodeUTF8(const uint8_t* p, long available, int* used, int* codePoint) {
    if (available <= 0) {
        *used = 0;
        return 0;
    }
    unsigned lead = p[0];
    *used = 1;
    if (lead < 0x80) {
        *codePoint = int(lead);
        return 1;
    }
    if ((lead & 0xC0) == 0x80) return 0;  // a stray continuation byte
    int extra = 0;
    // The 1 bits after the top bit count the continuation bytes. 0xE2 is 1110 0010, so extra is 2
    // and the lead keeps 0x3F >> 2 = 0x0F of its bits. E2 82 AC then builds 0x02, 0x82 and finally
    // 0x20AC.
    for (unsigned bit = 0x40; lead & bit; bit >>= 1) ++extra;
    if (extra > 3 || extra + 1 > available) return 0;
    unsigned value = lead & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) value = (value << 6) | (p[k] & 0x3Fu);
    *codePoint = int(value);
    *used = extra + 1;
    return 1;
}

// The length comes from the value's range, up to 0x1FFFFF in four bytes; a negative value turns
// into a large unsigned one and fails. Continuation bytes fill from the end, six bits each, and
// the rest joins the lead marker. 0x20AC gives AC, then 82, then 0xE0 | 2 = E2.
int encodeUTF8(uint8_t* p, long room, int* written, int codePoint) {
    unsigned c = unsigned(codePoint);
    int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : 0;
    if (n == 0 || n > room) return 0;
    if (n == 1) {
        p[0] = uint8_t(c);
    } else {
        static const uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (int k = n - 1; k > 0; --k) {
            p[k] = uint8_t(0x80 | (c & 0x3F));
            c >>= 6;
        }
        p[0] = uint8_t(kLead[n] | c);
    }
    *written = n;
    return 1;
}

}  // namespace

UTFConverter::UTFConverter(EncodingType type) : m_type(explicitOrder(type)) {}

int UTFConverter::decode(const void* begin, const void* end, int* used, int* codePoint) const {
    const uint8_t* p = static_cast<const uint8_t*>(begin);
    // available counts bytes, whatever the unit size.
    long available = static_cast<const uint8_t*>(end) - p;
    switch (m_type) {
        // Any byte is returned as its own value.
        case ENCODE_ASCII7:
            *used = available > 0 ? 1 : 0;
            if (available <= 0) return 0;
            *codePoint = p[0];
            return 1;
        case ENCODE_UTF8:
            return decodeUTF8(p, available, used, codePoint);
        case ENCODE_UTF16_BE:
        case ENCODE_UTF16_LE: {
            bool bigEndian = m_type == ENCODE_UTF16_BE;
            if (available < 2) {
                *used = 0;
                return 0;
            }
            unsigned unit = read16(p, bigEndian);
            // A high surrogate takes the next unit as its low half. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600. Without room for the low half, used is 2 and the
            // call fails.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                *used = 2;
                if (available < 4) return 0;
                unsigned low = read16(p + 2, bigEndian);
                *codePoint = int(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                *used = 4;
                return 1;
            }
            *codePoint = int(unit);
            *used = 2;
            return 1;
        }
        case ENCODE_UTF32_BE:
        case ENCODE_UTF32_LE: {
            if (available < 4) {
                *used = 0;
                return 0;
            }
            uint32_t value =
                m_type == ENCODE_UTF32_BE
                    ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                    : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) |
                          p[0];
            *codePoint = int(value);
            *used = 4;
            return 1;
        }
        default:
            return 0;
    }
}

// *written starts at 0, so every failure reports no bytes written.
int UTFConverter::encode(void* begin, void* end, int* written, int codePoint) const {
    uint8_t* p = static_cast<uint8_t*>(begin);
    long room = static_cast<uint8_t*>(end) - p;
    *written = 0;
    switch (m_type) {
        case ENCODE_ASCII7:
            if (codePoint < 0 || codePoint >= 0x80 || room < 1) return 0;
            p[0] = uint8_t(codePoint);
            *written = 1;
            return 1;
        case ENCODE_UTF8:
            return encodeUTF8(p, room, written, codePoint);
        case ENCODE_UTF16_BE:
        case ENCODE_UTF16_LE: {
            bool bigEndian = m_type == ENCODE_UTF16_BE;
            unsigned c = unsigned(codePoint);
            if (c < 0x10000) {
                if (room < 2) return 0;
                write16(p, c, bigEndian);
                *written = 2;
                return 1;
            }
            // Above 0xFFFF the value becomes a surrogate pair, the reverse of decode: 0x1F600
            // gives D800 + 0x3D and DC00 + 0x200. c & 0x3FF equals the low ten bits of c - 0x10000
            // because 0x10000 is a multiple of 0x400.
            if (c > 0x10FFFF || room < 4) return 0;  // no surrogate pair for it
            write16(p, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
            write16(p + 2, 0xDC00 + (c & 0x3FF), bigEndian);
            *written = 4;
            return 1;
        }
        case ENCODE_UTF32_BE:
        case ENCODE_UTF32_LE: {
            if (room < 4) return 0;
            uint32_t c = uint32_t(codePoint);
            // The shift takes the most significant byte first for big-endian and the least
            // significant first for little-endian.
            for (int k = 0; k < 4; ++k) {
                int shift = m_type == ENCODE_UTF32_BE ? 24 - 8 * k : 8 * k;
                p[k] = uint8_t(c >> shift);
            }
            *written = 4;
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace lang
