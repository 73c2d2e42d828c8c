#pragma once

// 7z archives written byte by byte, with correct CRCs, whose headers claim
// counts and sizes far beyond what the file holds; and a valid one of the
// same make, so that a test can tell the builder is right.

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;

// A 7z number: the count of leading one bits of the first byte gives the
// count of bytes that follow.
Bytes number(uint64_t value);
// A whole archive: start header, the packed data, then the next header.
Bytes archive(const Bytes& packed, const Bytes& header);

struct Archive {
    const char* name;
    Bytes bytes;
    // Where the claim is refused: while opening, or extracting entry 0.
    bool atOpen;
    // The bytes the claim asks for, as the refusal must name them.
    std::string claim;
};

// One Copy block of "hello" stored as the file "big", its unpack size
// claimed as given (5 is the truth).
Bytes copyArchive(uint64_t unpackSize);
// The same, its header packed as a Copy stream whose size is claimed (0: the
// truth).
Bytes encodedHeaderArchive(uint64_t headerSize);

// The Copy archive with flags set in its coder's first byte that only a
// damaged header holds.
Bytes damagedCoderArchive();

// Every hostile claim: counts of pack streams, folders, files and
// substreams, unpack sizes, an encoded header's size.
std::vector<Archive> archives();

}  // namespace hostile
