#include <lang/UTFConverter.h>
#include <lang/string.h>

namespace lang {
namespace string {

std::string tolower(const std::string& text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return result;
}

std::string toupper(const std::string& text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return result;
}

std::string trim(const std::string& text) {
    static const char* const kSpace = " \n\t\r";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    if (delimiter.empty()) return {text};
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(delimiter, start)) != std::string::npos;
         start = at + delimiter.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

std::u32string toUTF32string(const std::string& utf8) {
    const UTFConverter decoder(UTFConverter::ENCODE_UTF8);
    std::u32string result;
    result.reserve(utf8.size());
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        int used = 0;
        int codePoint = 0;
        if (decoder.decode(p, end, &used, &codePoint)) {
            result.push_back(char32_t(codePoint));
            p += used;
        } else {
            ++p;
        }
    }
    return result;
}

std::string toUTF8string(const std::u16string& utf16) {
    const UTFConverter decoder(UTFConverter::ENCODE_UTF16);
    const UTFConverter encoder(UTFConverter::ENCODE_UTF8);
    std::string result;
    result.reserve(utf16.size());
    const char16_t* p = utf16.data();
    const char16_t* end = p + utf16.size();
    while (p < end) {
        int used = 0;
        int codePoint = 0;
        if (decoder.decode(p, end, &used, &codePoint)) {
            char bytes[4];
            int written = 0;
            if (encoder.encode(bytes, bytes + 4, &written, codePoint))
                result.append(bytes, written);
            p += used / 2;
        } else {
            ++p;
        }
    }
    return result;
}

std::string toUTF8string(const std::u32string& utf32) {
    const UTFConverter encoder(UTFConverter::ENCODE_UTF8);
    std::string result;
    result.reserve(utf32.size());
    for (char32_t codePoint : utf32) {
        char bytes[4];
        int written = 0;
        if (encoder.encode(bytes, bytes + 4, &written, int(codePoint)))
            result.append(bytes, written);
    }
    return result;
}

}  // namespace string
}  // namespace lang
