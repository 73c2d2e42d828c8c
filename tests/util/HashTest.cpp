/*
 * Checks hex encoding and SHA-1 digests against known values. Each SHA-1 case goes through both
 * the pointer-and-length overload and the byte-vector overload.
 */
#include <util/Base16.h>
#include <util/SHA1.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Base16, EncodesUpperCaseHighNibbleFirst) {
    // Each byte becomes two upper-case digits, high nibble first: 0xAB gives "AB". Empty input
    // gives empty output.
    EXPECT_EQ(util::Base16::encode(std::string("\x00\xAB\xFF", 3)), "00ABFF");
    EXPECT_EQ(util::Base16::encode(""), "");
    EXPECT_EQ(util::Base16::encode("\x01\x23\x45\x67\x89"), "0123456789");
}

// The published digests, around the padding boundaries too.
TEST(SHA1, StandardDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // Lengths 55/56 and 63/64 sit at SHA-1's padding edges. 55 bytes plus the 0x80 byte and 8-byte
    // length fill one 64-byte block; 56 need a second block.
    const Case cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {std::string(55, 'a'), "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {std::string(56, 'a'), "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {std::string(63, 'a'), "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5"},
        {std::string(64, 'a'), "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    };
    // Both overloads must give the same digest, and the byte count labels any failure.
    for (const Case& c : cases) {
        EXPECT_EQ(util::SHA1::hash(c.message.data(), static_cast<int>(c.message.size())), c.digest)
            << c.message.size() << " bytes";
        std::vector<uint8_t> bytes(c.message.begin(), c.message.end());
        EXPECT_EQ(util::SHA1::hash(bytes), c.digest) << c.message.size() << " bytes";
    }
}

}  // namespace
