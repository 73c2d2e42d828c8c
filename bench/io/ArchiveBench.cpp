// Extraction of one LZMA entry of a few MB through io::ZipFileInputStream and,
// for comparison, through the SDK's calls alone over the same bytes. Both
// open the archive afresh each time, so both decode the whole block.
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/ZipFileInputStream.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <7z.h>
#include <7zAlloc.h>
#include <7zCrc.h>
}

namespace {

// The archive is read from disk once, on first use, and both benchmarks decode from these same
// bytes.
const std::vector<uint8_t>& archive() {
    static const std::vector<uint8_t> bytes = [] {
        io::FileInputStream file(KB_IO_BENCH_ARCHIVE);
        io::ByteArrayInputStream copy(file);
        return std::vector<uint8_t>(copy.data(), copy.data() + copy.size());
    }();
    return bytes;
}

// One stream over the bytes is reused and rewound each iteration, so every open starts at the
// archive's first byte and decodes the whole block.
void ours(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = archive();
    io::ByteArrayInputStream source(bytes.data(), int(bytes.size()));
    size_t size = 0;
    for (auto _ : state) {
        source.seek(0, io::InputStream::SEEKMODE_BEGIN);
        io::ZipFileInputStream zip(source, io::ZipFileInputStream::FORMAT_7ZIP);
        lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(0));
        // The entry's size from the last iteration sets the bytes processed.
        size = entry->size();
        benchmark::DoNotOptimize(entry->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// A seekable stream over memory, as the SDK's own examples make one.
struct MemoryStream {
    ISeekInStream vt;
    const uint8_t* data;
    size_t size;
    size_t position;
};

SRes memoryRead(ISeekInStreamPtr p, void* buffer, size_t* size) {
    MemoryStream* m = reinterpret_cast<MemoryStream*>(const_cast<ISeekInStream*>(p));
    // Reads are clamped to what is left; with 100 bytes, position 90 and 16,384 asked, 10 are
    // copied, and at the end 0 are, which marks the end of the stream.
    const size_t n = std::min(*size, m->size - m->position);
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    *size = n;
    return SZ_OK;
}

SRes memorySeek(ISeekInStreamPtr p, Int64* position, ESzSeek origin) {
    MemoryStream* m = reinterpret_cast<MemoryStream*>(const_cast<ISeekInStream*>(p));
    const Int64 base = origin == SZ_SEEK_SET   ? 0
                       : origin == SZ_SEEK_CUR ? Int64(m->position)
                                               : Int64(m->size);
    // The new position is the origin's base plus the offset, and it is reported back through
    // position.
    m->position = size_t(base + *position);
    *position = Int64(m->position);
    return SZ_OK;
}

void bare(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = archive();
    // The SDK checks CRCs with this table, so it must be built before any archive is opened.
    CrcGenerateTable();
    ISzAlloc allocMain = {SzAlloc, SzFree};
    ISzAlloc allocTemp = {SzAllocTemp, SzFreeTemp};
    // The look-ahead buffer is allocated once and reused by every iteration's reader.
    std::vector<Byte> lookBuffer(16384);
    size_t size = 0;
    for (auto _ : state) {
        MemoryStream memory = {{memoryRead, memorySeek}, bytes.data(), bytes.size(), 0};
        CLookToRead2 look;
        LookToRead2_CreateVTable(&look, False);
        look.buf = lookBuffer.data();
        look.bufSize = lookBuffer.size();
        look.realStream = &memory.vt;
        // Resets the look-ahead's positions so that it starts empty over the fresh memory stream.
        LookToRead2_INIT(&look);
        CSzArEx db;
        SzArEx_Init(&db);
        if (SzArEx_Open(&db, &look.vt, &allocMain, &allocTemp) != SZ_OK) {
            state.SkipWithError("SzArEx_Open failed");
            break;
        }
        // No block index and no output buffer, so the extraction decodes the block afresh and
        // allocates its output.
        UInt32 blockIndex = 0xFFFFFFFF;
        Byte* out = nullptr;
        size_t outSize = 0, offset = 0, processed = 0;
        const SRes result = SzArEx_Extract(&db, &look.vt, 0, &blockIndex, &out, &outSize, &offset,
                                           &processed, &allocMain, &allocTemp);
        benchmark::DoNotOptimize(out);
        size = processed;
        // The output and the archive database are freed before the result is checked, so a failed
        // extraction frees them too.
        ISzAlloc_Free(&allocMain, out);
        SzArEx_Free(&db, &allocMain);
        if (result != SZ_OK) {
            state.SkipWithError("SzArEx_Extract failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Both are named under Extract7z, so their results list side by side.
BENCHMARK(ours)->Name("Extract7z/ZipFileInputStream")->Unit(benchmark::kMillisecond);
BENCHMARK(bare)->Name("Extract7z/SzArEx_Extract")->Unit(benchmark::kMillisecond);

}  // namespace
