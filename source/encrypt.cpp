/*
 * Implements encrypt and decrypt as one OpenSSL EVP cipher run that differs only in direction. It
 * sizes the output for one extra block and trims it to the length OpenSSL reports.
 */
#include "encrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const size_t KEY_SIZE = 32;
const size_t BLOCK_SIZE = 16;

bool run(bool encrypting, const std::vector<unsigned char>& key,
         const std::vector<unsigned char>& input, std::vector<unsigned char>& out) {
    // Sizing out must not change the input when both are one vector.
    std::vector<unsigned char> copy;
    // When the two vectors are one, in refers to the copy, so resizing out below cannot touch the
    // bytes being read.
    const std::vector<unsigned char>& in = &input == &out ? (copy = input) : input;
    out.resize(in.size() + BLOCK_SIZE);
    // OpenSSL takes int lengths and padding can add up to a block, so an input within two blocks
    // of INT_MAX is refused.
    if (in.size() > static_cast<size_t>(INT_MAX) - 2 * BLOCK_SIZE) return false;

    unsigned char keyBuffer[KEY_SIZE] = {};
    // A key longer than 32 bytes is cut; a shorter one leaves the rest of the buffer zero.
    if (!key.empty()) std::memcpy(keyBuffer, key.data(), std::min(key.size(), KEY_SIZE));
    const unsigned char iv[BLOCK_SIZE] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int updated = 0;
    int finished = 0;
    const bool ok = context &&
                    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, keyBuffer, iv,
                                      encrypting ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(context, out.data(), &updated, in.data(),
                                     static_cast<int>(in.size())) == 1 &&
                    EVP_CipherFinal_ex(context, out.data() + updated, &finished) == 1;
    EVP_CIPHER_CTX_free(context);
    OPENSSL_cleanse(keyBuffer, sizeof(keyBuffer));
    if (!ok) {
        // Whatever a failed run left behind is not plain text of anything.
        std::fill(out.begin(), out.end(), 0);
        return false;
    }
    // updated plus finished is the length produced. Encrypting 20 bytes gives 16 + 16 = 32, and
    // decrypting those 32 gives 16 + 4 = 20 once the padding is stripped.
    out.resize(static_cast<size_t>(updated + finished));
    return true;
}

}  // namespace

bool encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& in,
             std::vector<unsigned char>& out) {
    return run(true, key, in, out);
}

bool decrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& in,
             std::vector<unsigned char>& out) {
    return run(false, key, in, out);
}
