#pragma once

#include <lang/Converter.h>

namespace lang {

// ASCII, UTF-8, UTF-16 and UTF-32 in either byte order. Decoding is lenient:
// continuation bytes are not checked, overlong forms and surrogates pass.
class UTFConverter : public Converter {
public:
    enum EncodingType {
        ENCODE_UNKNOWN = 0,
        ENCODE_ASCII7 = 1,
        ENCODE_UTF8 = 2,
        ENCODE_UTF16 = 3,  // device order
        ENCODE_UTF16_BE = 4,
        ENCODE_UTF16_LE = 5,
        ENCODE_UTF32 = 6,  // device order
        ENCODE_UTF32_BE = 7,
        ENCODE_UTF32_LE = 8,
    };

    // The device orders are stored as the explicit ones.
    explicit UTFConverter(EncodingType type);

    int decode(const void* begin, const void* end, int* used, int* codePoint) const override;
    int encode(void* begin, void* end, int* written, int codePoint) const override;

    EncodingType type() const { return m_type; }

private:
    EncodingType m_type;
};

}  // namespace lang
