#pragma once

#include <vector>

// The data cipher of every Lua file the game keeps outside its code: AES with
// a 256-bit key in CBC mode, PKCS#7 padding and an all-zero initialisation
// vector. There is no header, length or checksum: a wrong key shows only as a
// failed padding check (for most inputs) or as text that does not run.
//
// Both copy the first 32 bytes of the key into a zeroed buffer, size out to the
// input length plus 16 (new bytes zero), and on success cut it to the bytes
// produced. On failure they return false and leave out at the input length
// plus 16. The input and output may be the same vector.
bool encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& in,
             std::vector<unsigned char>& out);
bool decrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& in,
             std::vector<unsigned char>& out);
