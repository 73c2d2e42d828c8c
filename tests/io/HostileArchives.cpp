/*
 * Builds 7z archives byte by byte for tests. Small helpers append property ids, 7z numbers and
 * little-endian fields to a Bytes buffer. Header builders combine pack info, a one-coder Copy
 * folder and a one-file name list. archive() wraps a packed body and a header behind a start
 * header whose CRCs are computed here. archives() collects the hostile cases, each with whether
 * the claim is refused at open and the byte count the refusal must name.
 */
#include "HostileArchives.h"

extern "C" {
#include <7zCrc.h>
}

#include <mutex>

namespace hostile {

namespace {

enum : uint8_t {
    END = 0x00,
    HEADER = 0x01,
    MAIN_STREAMS = 0x04,
    FILES = 0x05,
    PACK_INFO = 0x06,
    UNPACK_INFO = 0x07,
    SUBSTREAMS = 0x08,
    SIZE = 0x09,
    FOLDER = 0x0B,
    CODERS_UNPACK_SIZE = 0x0C,
    NUM_UNPACK_STREAM = 0x0D,
    NAME = 0x11,
    ENCODED_HEADER = 0x17,
};

const Bytes HELLO = {'h', 'e', 'l', 'l', 'o'};

uint32_t crc(const uint8_t* data, size_t size) {
    static std::once_flag table;
    // CrcCalc needs the table, and call_once builds it exactly once even when several threads
    // build archives at the same time.
    std::call_once(table, CrcGenerateTable);
    return CrcCalc(data, size);
}

void put(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void putLittle(Bytes& out, uint64_t value, int bytes) {
    // Writes the low byte first: value 0x0102 with bytes 2 gives 02 01.
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) put(out, part);
    return out;
}

// Pack info of one stream of the given size, at the start of the data.
Bytes onePackStream(uint64_t size) {
    // Pack position 0, then one stream, then its SIZE entry and END.
    return cat({{PACK_INFO}, number(0), number(1), {SIZE}, number(size), {END}});
}

// Unpack info of one folder with one Copy coder (its first byte given: the
// size of its method id, 1, and flags that no coder may have set).
Bytes oneCopyFolder(uint64_t unpackSize, uint8_t coder = 0x01) {
    // One folder, not external, with one coder: the coder byte given, then method id 0x00.
    return cat({{UNPACK_INFO, FOLDER},
                number(1),
                {0x00, 0x01, coder, 0x00},
                {CODERS_UNPACK_SIZE},
                number(unpackSize),
                {END}});
}

Bytes nameProperty(const std::string& name) {
    Bytes names = {0x00};  // not external
    // Each char is followed by a zero byte, and two zeros end the list, so "big" takes 1 + 6 + 2 =
    // 9 bytes.
    for (char c : name) names.insert(names.end(), {uint8_t(c), 0});
    names.insert(names.end(), {0, 0});
    return cat({{NAME}, number(names.size()), names});
}

Bytes copyHeader(uint64_t unpackSize) {
    return cat({{HEADER, MAIN_STREAMS},
                onePackStream(HELLO.size()),
                oneCopyFolder(unpackSize),
                {END, FILES},
                number(1),
                nameProperty("big"),
                {END, END}});
}

}  // namespace

Bytes number(uint64_t value) {
    Bytes out;
    for (int extra = 0; extra < 8; ++extra) {
        // Picks the fewest extra bytes whose 7 * (extra + 1) bits hold the value. For 300: extra 0
        // fails (300 >= 128) and extra 1 fits (300 < 16384).
        if (value < (uint64_t(1) << (7 * (extra + 1)))) {
            // The first byte has extra leading ones plus the value's bits above its low extra
            // bytes. For 300 this is 0x80 | 1 = 0x81, followed by 0x2C.
            out.push_back(uint8_t((0xFF00 >> extra) & 0xFF) | uint8_t(value >> (8 * extra)));
            putLittle(out, value, extra);
            return out;
        }
    }
    // Values of 2^56 or more take a first byte of 0xFF and all eight bytes.
    out.push_back(0xFF);
    putLittle(out, value, 8);
    return out;
}

Bytes archive(const Bytes& packed, const Bytes& header) {
    Bytes start = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
    Bytes tail;
    // The next header directly follows the packed data, so its offset from the end of the start
    // header is the packed size.
    putLittle(tail, packed.size(), 8);
    putLittle(tail, header.size(), 8);
    putLittle(tail, crc(header.data(), header.size()), 4);
    // The start header's CRC covers the 20 tail bytes, and the tail's own CRC field covers the
    // header.
    putLittle(start, crc(tail.data(), tail.size()), 4);
    return cat({start, tail, packed, header});
}

Bytes damagedCoderArchive() {
    return archive(HELLO, cat({{HEADER, MAIN_STREAMS},
                               onePackStream(HELLO.size()),
                               oneCopyFolder(HELLO.size(), 0xC1),
                               {END, FILES},
                               number(1),
                               nameProperty("big"),
                               {END, END}}));
}

Bytes copyArchive(uint64_t unpackSize) {
    return archive(HELLO, copyHeader(unpackSize));
}

Bytes encodedHeaderArchive(uint64_t headerSize) {
    // The real header follows the file's data, packed as it stands.
    const Bytes header = copyHeader(HELLO.size());
    // The real header is stored after HELLO, so the encoded header's pack position is
    // HELLO.size(), which is 5.
    const Bytes packed = cat({HELLO, header});
    const Bytes encoded = cat({{ENCODED_HEADER, PACK_INFO},
                               number(HELLO.size()),
                               number(1),
                               {SIZE},
                               number(header.size()),
                               {END},
                               oneCopyFolder(headerSize ? headerSize : header.size()),
                               {END}});
    return archive(packed, encoded);
}

std::vector<Archive> archives() {
    // Claims are read as (count + 1) * 8 bytes: 2147483633 * 8 = 17179869064 for this count.
    const uint64_t many = 0x7FFFFFF0;  // the most a count may be
    const uint64_t manyFolders = 0x3FFFFFF0;
    // 3000001 * 8 = 24000008 bytes claimed.
    const uint64_t someFiles = 3000000;
    const std::string bigFiles = std::to_string((many + 1) * 8);
    return {
        {"pack-streams",
         archive({}, cat({{HEADER, MAIN_STREAMS, PACK_INFO},
                          number(0),
                          number(many),
                          {SIZE},
                          number(1),
                          {END, END, END}})),
         true, std::to_string((many + 1) * 8)},
        {"folders",
         archive({}, cat({{HEADER, MAIN_STREAMS, UNPACK_INFO, FOLDER},
                          number(manyFolders),
                          {0x00, 0x01, 0x01, 0x00, END}})),
         true, std::to_string((manyFolders + 1) * 8)},
        {"files", archive({}, cat({{HEADER, FILES}, number(many), nameProperty(""), {END, END}})),
         true, bigFiles},
        // Below the largest single request, but far more than a file of a few
        // hundred bytes may take.
        {"some-files",
         archive({}, cat({{HEADER, FILES}, number(someFiles), nameProperty(""), {END, END}})), true,
         std::to_string((someFiles + 1) * 8)},
        {"substreams",
         archive(HELLO, cat({{HEADER, MAIN_STREAMS},
                             onePackStream(HELLO.size()),
                             oneCopyFolder(HELLO.size()),
                             {SUBSTREAMS, NUM_UNPACK_STREAM},
                             number(many),
                             {END, END, FILES},
                             number(many),
                             {END, END}})),
         true, std::to_string(many * 4)},
        {"unpack-1tb", copyArchive(uint64_t(1) << 40), false, std::to_string(uint64_t(1) << 40)},
        {"unpack-3gb", copyArchive(uint64_t(3) << 30), false, std::to_string(uint64_t(3) << 30)},
        {"encoded-header-3gb", encodedHeaderArchive(uint64_t(3) << 30), true,
         std::to_string(uint64_t(3) << 30)},
    };
}

}  // namespace hostile
