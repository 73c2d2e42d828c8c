/*
 * Computes SHA-1 with OpenSSL's one-shot EVP_Digest and returns the 20-byte digest as 40
 * upper-case hexadecimal characters through Base16. Both overloads lead into digestText.
 */
#include <util/Base16.h>
#include <util/SHA1.h>

#include <lang/Exception.h>

#include <openssl/evp.h>

namespace util {

namespace {

std::string digestText(const void* data, size_t length) {
    static const unsigned char s_empty = 0;
    // Null or empty input is hashed as zero bytes from a valid pointer, so EVP_Digest is never
    // handed a null.
    if (!data || length == 0) {
        data = &s_empty;
        length = 0;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data, length, digest, &size, EVP_sha1(), nullptr) != 1)
        throw lang::Exception(lang::Format("SHA-1 digest of {0} bytes failed", length));
    return Base16::encode(std::string(reinterpret_cast<const char*>(digest), size));
}

}  // namespace

std::string SHA1::hash(const void* data, int length) {
    // A negative length counts as 0, giving the digest of empty input.
    return digestText(data, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string SHA1::hash(const std::vector<uint8_t>& bytes) {
    return digestText(bytes.data(), bytes.size());
}

}  // namespace util
