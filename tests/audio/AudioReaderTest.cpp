/*
 * Tests for audio loading. WAV headers are parsed, and chunks are skipped and validated. Raw PCM
 * clips take their header from a configuration, composite clips join parts, and streamed MP3 is
 * decoded and checked against a reference decode. Each test writes its input into a temporary
 * directory and opens it through a file stream. The test then reads it either through an
 * AudioReader, whose constructor parses or throws, or through an AudioClip, read with getData and
 * a cursor. Read results are compared byte for byte with the expected sound. Errors are compared
 * as exact texts, with the stream's own toString put in place of the {} marker.
 */
#include "Fixtures.h"
#include "LogRecorder.h"

#include <audio/AudioClip.h>
#include <audio/AudioReader.h>
#include <audio/CompositeAudioClip.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileFormat.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace audiotest;

namespace {

// The stream is returned as a reference-counted pointer, so the reader or clip that receives it
// shares its ownership.
lang::Ptr<io::InputStream> openFile(const std::string& path) {
    return new io::FileInputStream(path);
}

// Each call uses a fresh cursor, so it reads from the clip's start. It stops at the first getData
// that yields 0 bytes. A small step checks that block boundaries lose nothing; for a 10-byte clip,
// a step of 3 gives reads of 3, 3, 3, 1 and then 0.
Bytes readAll(audio::AudioClip& clip, int step) {
    lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
    Bytes out;
    std::vector<uint8_t> buffer(step);
    for (;;) {
        const int n = clip.getData(buffer.data(), step, cursor.ptr());
        if (n == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    return out;
}

// Equal sounds, or where they part.
::testing::AssertionResult sameSound(const Bytes& got, const Bytes& expected) {
    // Counts the shared prefix. Success needs that prefix to cover both buffers, so equal content
    // of unequal length still fails. For example, 10 bytes against 12 with the first 10 equal
    // reports "10 bytes for 12, the first difference at byte 10".
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    if (at == got.size() && at == expected.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.size() << " bytes for " << expected.size()
                                         << ", the first difference at byte " << at;
}

// The reader lives only inside the try block, so both its parsing and its destruction happen
// before the function returns.
std::string errorOf(const std::string& path) {
    try {
        audio::AudioReader reader(openFile(path), io::guessFileFormat(path));
    } catch (const lang::Exception& e) {
        return e.what();
    }
    // A file that parses gives this text, which never matches an expected error.
    return "no error";
}

// Some bytes, then zeros without end, as a device would give them.
class EndlessStream : public io::InputStream {
public:
    // Built on an empty wrapped stream, so none of its calls reach the base class's forwarding.
    explicit EndlessStream(Bytes head)
        : io::InputStream(lang::Ptr<io::InputStream>()), m_head(std::move(head)) {}
    // Always fills and returns all n bytes. Past the head it gives zeros, so a reader never sees
    // an end of stream.
    int read(void* buffer, int n) override {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (int i = 0; i < n; ++i, ++m_position)
            out[i] = m_position < m_head.size() ? m_head[m_position] : 0;
        return n;
    }
    // Moves the position without any limit and claims the full count was skipped.
    int skip(int n) override {
        m_position += n;
        return n;
    }
    // Only absolute, non-negative seeks succeed; seeks relative to the current position or end are
    // refused.
    bool seek(int offset, SeekMode mode) override {
        if (mode != SEEKMODE_BEGIN || offset < 0) return false;
        m_position = offset;
        return true;
    }
    // Reports an unknown amount, so readers cannot use a remaining size to stop.
    int available() const override { return -1; }
    std::string toString() const override { return "endless"; }

private:
    Bytes m_head;
    size_t m_position = 0;
};

class AudioReaderTest : public ::testing::Test {
protected:
    // Gives each test its own temporary directory.
    TempDir dir;
};

TEST_F(AudioReaderTest, ChunkBetweenFmtAndDataIsSkipped) {
    const Bytes data = samples16({1, -2, 3, -4, 5, -6});
    const std::string path = dir.path("between.wav");
    writeFile(path, wav({chunk("fmt ", fmtPayload(2, 16, 44100)), chunk("LIST", Bytes(10, 'x')),
                         chunk("data", data)}));
    audio::AudioReader reader(openFile(path), io::FILEFORMAT_WAV);
    EXPECT_EQ(reader.kind(), io::FILEFORMAT_WAV);
    EXPECT_EQ(reader.audioFormat(), 1);
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.sampleRate(), 44100);
    // 44100 samples a second times 2 channels times 2 bytes.
    EXPECT_EQ(reader.byteRate(), 176400);
    EXPECT_EQ(reader.blockAlign(), 4);
    EXPECT_EQ(reader.bitsPerSample(), 16);
    EXPECT_EQ(reader.dataSize(), 12);
    // The 12-byte RIFF header, the fmt chunk (8 + 16), the LIST chunk (8 + 10) and the data
    // chunk's 8-byte header: 62 bytes.
    EXPECT_EQ(reader.dataOffset(), 12 + 24 + 18 + 8);
    Bytes got(12);
    // readData takes an offset into the data chunk and a count, and clips the count to the chunk's
    // end.
    EXPECT_EQ(reader.readData(got.data(), 0, 12), 12);
    EXPECT_EQ(got, data);
    // Offset 8 leaves 12 - 8 = 4 bytes, so a request for 12 returns 4.
    EXPECT_EQ(reader.readData(got.data(), 8, 12), 4);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), Bytes(data.begin() + 8, data.end()));
}

// Counts the calls that reach the file.
class CountingStream : public io::InputStream {
public:
    // Wraps the file stream, and each override forwards to the base class, which passes the call
    // on to the file.
    explicit CountingStream(lang::Ptr<io::InputStream> file) : io::InputStream(file) {}
    int read(void* buffer, int n) override {
        ++calls;
        return io::InputStream::read(buffer, n);
    }
    int skip(int n) override {
        ++calls;
        return io::InputStream::skip(n);
    }
    bool seek(int offset, SeekMode mode) override {
        ++calls;
        return io::InputStream::seek(offset, mode);
    }
    // available is const, so the counter is mutable to let it count here too.
    int available() const override {
        ++calls;
        return io::InputStream::available();
    }

    mutable int calls = 0;
};

// A data chunk after 400,000 empty ones (3.2 MB of chunk headers) reads as
// any other, in a few calls a block of the header and not some a chunk.
TEST_F(AudioReaderTest, ManySmallChunksBeforeTheDataAreReadInBlocks) {
    const Bytes data = samples16({7, -7, 9, -9});
    std::vector<Bytes> chunks{chunk("fmt ", fmtPayload(2, 16, 44100))};
    const int empty = 400000;
    for (int i = 0; i < empty; ++i) chunks.push_back(chunk("junk", Bytes()));
    chunks.push_back(chunk("data", data));
    const std::string path = dir.path("chunks.wav");
    writeFile(path, wav(chunks));
    lang::Ptr<CountingStream> stream = new CountingStream(openFile(path));
    audio::AudioClip clip(nullptr, stream, io::FILEFORMAT_WAV);
    // 12 + 24 + 8 × 400000 = 3,200,036 bytes before the data chunk. That is 48 whole 64 KiB
    // blocks, so the bound works out to 2 × 49 + 2 = 100 calls made while the clip is built.
    const int headerBytes = 12 + 24 + 8 * empty;
    EXPECT_LE(stream->calls, 2 * (headerBytes / 65536 + 1) + 2);
    EXPECT_EQ(clip.dataSize(), static_cast<int>(data.size()));
    EXPECT_EQ(readAll(clip, 4096), data);
}

// Files that load, and the sound each one really holds.
TEST_F(AudioReaderTest, OnlyTheDataChunkIsSound) {
    const Bytes data = samples16({100, 200, 300, 400, 500});
    const Bytes fmt = chunk("fmt ", fmtPayload(1, 16, 22050));
    // A 16-byte fmt payload grown to 18 bytes with two zero bytes, testing that a longer fmt chunk
    // is accepted.
    Bytes fmt18 = fmtPayload(1, 16, 22050);
    fmt18.insert(fmt18.end(), {0, 0});
    struct Case {
        const char* name;
        Bytes file;
        Bytes sound;
    } cases[] = {
        {"chunks after data",
         wav({fmt, chunk("data", data), chunk("LIST", Bytes(40, 'L')),
              chunk("id3 ", Bytes(9, 'I'))}),
         data},
        {"odd chunk with its pad byte",
         wav({fmt, chunk("junk", Bytes(5, 'j')), chunk("data", data)}), data},
        {"odd chunk without a pad byte",
         wav({fmt, chunk("junk", Bytes(5, 'j'), false), chunk("data", data)}), data},
        {"longer fmt chunk", wav({chunk("fmt ", fmt18), chunk("data", data)}), data},
        {"data claims more than the file holds", wav({fmt, chunk("data", data, true, 1000000)}),
         data},
        {"chunk claims more than the file holds",
         wav({fmt, chunk("LIST", Bytes(4, 'L'), true, 0x7FFFFFF0), chunk("data", data)}), Bytes()},
        {"no data chunk", wav({fmt, chunk("LIST", Bytes(4, 'L'))}), Bytes()},
        {"a part of a frame at the end",
         wav({chunk("fmt ", fmtPayload(2, 16, 22050)),
              chunk("data", Bytes(data.begin(), data.begin() + 7))}),
         Bytes(data.begin(), data.begin() + 4)},
    };
    // Every case reuses the same path, so each one overwrites the previous file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("case.wav");
        writeFile(path, c.file);
        // Records log messages only while this case's clip is loaded and read.
        LogRecorder log;
        audio::AudioClip clip(nullptr, openFile(path), io::FILEFORMAT_WAV);
        EXPECT_EQ(clip.dataSize(), static_cast<int>(c.sound.size()));
        // Reads of 4 bytes and of 4096 must give the same bytes; the second call starts again from
        // the beginning with its own cursor.
        EXPECT_EQ(readAll(clip, 4), c.sound);
        EXPECT_EQ(readAll(clip, 4096), c.sound);
        // A file without sound says so.
        const std::string warning = "WAV " + openFile(path)->toString() + " has no data chunk";
        // Exactly one warning when the expected sound is empty, and none otherwise. This includes
        // the case where an oversized chunk hides the data chunk.
        EXPECT_EQ(log.count(lang::log::WARNING, warning), c.sound.empty() ? 1 : 0);
    }
}

// Every refusal names the file ({} in the texts).
TEST_F(AudioReaderTest, BadFilesFailWithTheirText) {
    const Bytes fmt = chunk("fmt ", fmtPayload(1, 16, 22050));
    const Bytes data = chunk("data", samples16({1, 2}));
    // A 12-byte RIFF/WAVE header alone, used as the start of the truncated-chunk case.
    Bytes riff{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // A file whose "fmt " holds these fields.
    auto header = [&](int channels, uint32_t rate, uint32_t byteRate, int align, int bits) {
        // Every header case still has a data chunk, so each error must come from the fmt fields
        // themselves.
        return wav({chunk("fmt ", fmtFields(1, channels, rate, byteRate, align, bits)), data});
    };
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
         "Only RIFF/WAVE sounds are currently supported in file {}"},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
         "Only RIFF/WAVE sounds are currently supported in file {}"},
        {"float samples", wav({chunk("fmt ", fmtPayload(1, 32, 22050, 3)), data}),
         "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x3 in file {}"},
        {"extensible", wav({chunk("fmt ", fmtPayload(2, 16, 44100, 0xFFFE)), data}),
         "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0xfffe in file {}"},
        {"data before fmt", wav({data, fmt}), "Missing fmt chunk before data chunk in wav file {}"},
        {"short fmt", wav({chunk("fmt ", Bytes(14, 1)), data}),
         "Invalid fmt chunk of 14 bytes in {}"},
        {"long fmt", wav({chunk("fmt ", Bytes(130, 1)), data}),
         "Invalid fmt chunk of 130 bytes in {}"},
        {"truncated header", Bytes{'R', 'I', 'F', 'F', 4, 0}, "Failed to read 12 bytes from {}"},
        // The samples must start within the first 4 MiB, whatever comes before.
        {"data after a chunk of 4 MiB", wav({fmt, chunk("JUNK", Bytes(4 << 20, 0)), data}),
         "WAV {} has no data chunk within its first 4194304 bytes: its samples must start there"},
        {"data after 524,288 empty chunks",
         [&] {
             std::vector<Bytes> chunks{fmt};
             // 2^19 empty chunks make 524,288 × 8 = 4,194,304 bytes of headers, so the data chunk
             // starts past the 4 MiB limit even though no single chunk is large.
             for (int i = 0; i < (1 << 19); ++i) chunks.push_back(chunk("junk", Bytes()));
             chunks.push_back(data);
             return wav(chunks);
         }(),
         "WAV {} has no data chunk within its first 4194304 bytes: its samples must start there"},
        {"truncated chunk header",
         [&] {
             Bytes b = riff;
             b.insert(b.end(), {'f', 'm', 't', ' '});
             return b;
         }(),
         "Failed to read 8 bytes from {}"},
        {"truncated fmt",
         [&] {
             Bytes b = wav({fmt});
             // Cuts 10 bytes from the 24-byte fmt chunk, so only 6 of its 16 payload bytes remain.
             b.resize(b.size() - 10);
             return b;
         }(),
         "Failed to read 16 bytes from {}"},
        // Formats the mixer cannot play.
        {"0 channels", header(0, 22050, 0, 0, 16),
         "WAV {} has 0 channels: only 1 or 2 can be played"},
        {"255 channels", header(255, 22050, 22050 * 510, 510, 16),
         "WAV {} has 255 channels: only 1 or 2 can be played"},
        {"65535 channels", header(65535, 22050, 22050 * 65535, 65535, 8),
         "WAV {} has 65535 channels: only 1 or 2 can be played"},
        {"0 bits", header(1, 22050, 0, 0, 0),
         "WAV {} has 0 bits per sample: only 8 or 16 can be played"},
        {"7 bits", header(1, 22050, 22050, 1, 7),
         "WAV {} has 7 bits per sample: only 8 or 16 can be played"},
        {"24 bits", header(2, 44100, 44100 * 6, 6, 24),
         "WAV {} has 24 bits per sample: only 8 or 16 can be played"},
        {"65535 bits", header(1, 22050, 22050 * 8191, 8191, 65535),
         "WAV {} has 65535 bits per sample: only 8 or 16 can be played"},
        {"rate 0", header(1, 0, 0, 2, 16),
         "WAV {} has 0 samples a second: only 8000 to 96000 can be played"},
        {"rate 1", header(1, 1, 2, 2, 16),
         "WAV {} has 1 samples a second: only 8000 to 96000 can be played"},
        {"rate 2^32-1", header(1, 0xFFFFFFFF, 0xFFFFFFFE, 2, 16),
         "WAV {} has 4294967295 samples a second: only 8000 to 96000 can be played"},
        // Fields that disagree.
        {"block align 0", header(2, 44100, 176400, 0, 16),
         "WAV {} has a block align of 0 where its sample frames take 4 bytes"},
        {"block align of another format", header(2, 44100, 176400, 2, 16),
         "WAV {} has a block align of 2 where its sample frames take 4 bytes"},
        {"byte rate 0", header(2, 44100, 0, 4, 16),
         "WAV {} has a byte rate of 0 where its second takes 176400 bytes"},
        {"byte rate of another rate", header(1, 22050, 88200, 2, 16),
         "WAV {} has a byte rate of 88200 where its second takes 44100 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("bad.wav");
        writeFile(path, c.file);
        std::string expected = c.error;
        // Each expected text must contain the marker, or the case fails here instead of comparing
        // the wrong text.
        const size_t at = expected.find("{}");
        ASSERT_NE(at, std::string::npos);
        // Puts in the stream's own description of the file, so the test does not depend on how
        // paths are printed.
        expected.replace(at, 2, openFile(path)->toString());
        EXPECT_EQ(errorOf(path), expected);
    }
}

TEST(AudioReaderRaw, HeaderFollowsTheConfiguration) {
    struct Case {
        audio::AudioConfiguration config;
        int blockAlign;
        int byteRate;
    } cases[] = {{{2, 16, 44100}, 4, 176400}, {{1, 8, 22050}, 1, 22050}, {{1, 16, 8000}, 2, 16000}};
    const Bytes bytes = samples16({1, 2, 3, 4, 5});
    for (const Case& c : cases) {
        // The clip is built from a memory buffer and a configuration rather than from a stream.
        // Five 16-bit samples give 10 bytes of data.
        audio::AudioClip clip(nullptr, bytes.data(), static_cast<int>(bytes.size()), c.config);
        EXPECT_EQ(clip.audioFormat(), 1);
        EXPECT_EQ(clip.channels(), c.config.channels);
        EXPECT_EQ(clip.sampleRate(), c.config.samplesPerSecond);
        EXPECT_EQ(clip.bitsPerSample(), c.config.bitsPerSample);
        EXPECT_EQ(clip.blockAlign(), c.blockAlign);
        EXPECT_EQ(clip.byteRate(), c.byteRate);
        EXPECT_EQ(clip.dataSize(), 10);
        // A step of 3 over 10 bytes makes the last read a partial one of 1 byte.
        EXPECT_EQ(readAll(clip, 3), bytes);
    }
}

// The registry takes the kind from the file name.
TEST_F(AudioReaderTest, KindFromTheFileName) {
    const Bytes file = pcmWav(1, 16, 22050, samples16({7, 8}));
    // The same WAV bytes are written under names whose extension either selects the WAV parser or
    // leaves the file as raw data.
    for (const char* name : {"a.wav", "a.WAV", "a", "a.snd"}) {
        SCOPED_TRACE(name);
        writeFile(dir.path(name), file);
        audio::AudioClip clip(nullptr, openFile(dir.path(name)), io::guessFileFormat(name));
        // Without a known extension the bytes are raw PCM, header included.
        const bool wavKind = io::guessFileFormat(name) == io::FILEFORMAT_WAV;
        // As WAV, the data is two 16-bit samples, 4 bytes. Otherwise the whole file, RIFF header
        // included, counts as sound.
        EXPECT_EQ(clip.dataSize(), wavKind ? 4 : static_cast<int>(file.size()));
    }
    writeFile(dir.path("a.raw"), file);
    // The .raw name maps to a format the reader refuses, so construction throws.
    EXPECT_EQ(errorOf(dir.path("a.raw")), "Unsupported audio file format while reading " +
                                              openFile(dir.path("a.raw"))->toString());
}

TEST(CompositeAudioClip, PartBoundaryEndsTheRead) {
    const Bytes ten(10, 1);
    const Bytes twenty(20, 2);
    const audio::AudioConfiguration config{1, 8, 8000};
    // Two 8-bit mono parts of 10 and 20 bytes, sharing one configuration.
    std::vector<lang::Ptr<audio::AudioClip>> parts{
        new audio::AudioClip(nullptr, ten.data(), 10, config),
        new audio::AudioClip(nullptr, twenty.data(), 20, config)};
    audio::CompositeAudioClip composite(nullptr, parts);
    EXPECT_EQ(composite.dataSize(), 30);
    EXPECT_EQ(composite.channels(), 1);
    EXPECT_EQ(composite.sampleRate(), 8000);
    lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
    uint8_t buffer[4];
    std::vector<int> sizes;
    // A read never crosses from one part to the next. After 8 bytes only 2 remain in the first
    // part, giving 4, 4, 2. Then five reads of 4 drain the 20-byte part, and the ninth read
    // returns 0 at the end.
    for (int i = 0; i < 9; ++i) sizes.push_back(composite.getData(buffer, 4, cursor.ptr()));
    EXPECT_EQ(sizes, (std::vector<int>{4, 4, 2, 4, 4, 4, 4, 4, 0}));

    // With no parts there is no format to copy, so the channel count is 0 and any read returns
    // nothing. The cursor is the one already at the end of the other clip.
    audio::CompositeAudioClip empty(nullptr, {});
    EXPECT_EQ(empty.dataSize(), 0);
    EXPECT_EQ(empty.channels(), 0);
    EXPECT_EQ(empty.getData(buffer, 4, cursor.ptr()), 0);
}

class Mp3Test : public ::testing::Test {
protected:
    // Encodes the MP3 once for the whole suite. Every test in it reads the same file, and any test
    // may add other files to the shared directory.
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        const std::vector<int16_t> samples = tone(22050, 2);
        writeFile(s_dir->path("tone.wav"), pcmWav(2, 16, 44100, samples16(samples)));
        s_made = encodeMp3(s_dir->path("tone.wav"), path());
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        // If encoding failed, each test stops here with a message instead of failing on a missing
        // file.
        ASSERT_TRUE(s_made) << "lame could not make the MP3 (scripts/setup.sh)";
    }
    static std::string path() { return s_dir->path("tone.mp3"); }

    static TempDir* s_dir;
    static bool s_made;
};

TempDir* Mp3Test::s_dir = nullptr;
bool Mp3Test::s_made = false;

TEST_F(Mp3Test, DecodesLikeTheLibraryAndSeeks) {
    const Bytes reference = decodeMp3(path());
    ASSERT_GT(reference.size(), 44100u);
    lang::Ptr<audio::AudioClip> held =
        new audio::AudioClip(nullptr, openFile(path()), io::FILEFORMAT_MP3);
    audio::AudioClip& clip = *held;
    EXPECT_EQ(clip.channels(), 2);
    EXPECT_EQ(clip.sampleRate(), 44100);
    EXPECT_EQ(clip.bitsPerSample(), 16);
    // A streamed MP3 reports -1, so its length is unknown before decoding.
    EXPECT_EQ(clip.dataSize(), -1);
    // Only this clip's reader is alive, so exactly one reader is counted.
    EXPECT_EQ(audio::AudioReader::sm_refCount.load(), 1);

    EXPECT_EQ(readAll(clip, 4096), reference);
    EXPECT_EQ(readAll(clip, 1000), reference);  // back to sample 0 after the end

    // Two cursors at different places share the decoder.
    lang::Ptr<audio::AudioClipCursor> a = new audio::AudioClipCursor;
    lang::Ptr<audio::AudioClipCursor> b = new audio::AudioClipCursor;
    // Cursor positions are byte offsets into the decoded sound, so b starts 40000 bytes in while a
    // starts at 0.
    b->setPosition(40000);
    Bytes fromA(4096), fromB(4096);
    ASSERT_EQ(clip.getData(fromA.data(), 4096, a.ptr()), 4096);
    ASSERT_EQ(clip.getData(fromB.data(), 4096, b.ptr()), 4096);
    EXPECT_EQ(fromA, Bytes(reference.begin(), reference.begin() + 4096));
    EXPECT_EQ(fromB, Bytes(reference.begin() + 40000, reference.begin() + 44096));
    // After b's read, a continues from byte 4096. Interleaved cursors each keep their own place
    // even though one decoder serves both.
    ASSERT_EQ(clip.getData(fromA.data(), 4096, a.ptr()), 4096);
    EXPECT_EQ(fromA, Bytes(reference.begin() + 4096, reference.begin() + 8192));
    // A position 100000 bytes beyond the decoded end yields 0 bytes instead of blocking.
    b->setPosition(static_cast<int>(reference.size()) + 100000);
    EXPECT_EQ(clip.getData(fromB.data(), 4096, b.ptr()), 0);

    audio::CompositeAudioClip composite(nullptr, {held});
    // One part of unknown length makes the whole composite's length unknown.
    EXPECT_EQ(composite.dataSize(), -1);
}

TEST_F(Mp3Test, TruncatedAndBrokenFilesEnd) {
    const Bytes whole = readFile(path());
    // Keeps the first third of the encoded bytes, so decoding stops partway through the sound.
    writeFile(s_dir->path("cut.mp3"), Bytes(whole.begin(), whole.begin() + whole.size() / 3));
    {
        audio::AudioClip clip(nullptr, openFile(s_dir->path("cut.mp3")), io::FILEFORMAT_MP3);
        const Bytes got = readAll(clip, 4096);
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(got.size(), decodeMp3(path()).size());
        // Seeking past what the cut file holds ends instead of waiting for more.
        lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
        cursor->setPosition(static_cast<int>(got.size()) + 50000);
        uint8_t buffer[64];
        EXPECT_EQ(clip.getData(buffer, 64, cursor.ptr()), 0);
    }
    const std::string expectedPrefix = "Failed to read MP3 header while reading ";
    // An empty file, 5000 zero bytes, and the first 100 bytes of a real MP3 all fail during the
    // header search with the same text.
    for (const Bytes& bad : {Bytes(), Bytes(5000, 0), Bytes(whole.begin(), whole.begin() + 100)}) {
        writeFile(s_dir->path("bad.mp3"), bad);
        EXPECT_EQ(errorOf(s_dir->path("bad.mp3")),
                  expectedPrefix + openFile(s_dir->path("bad.mp3"))->toString());
    }
    // By this point the cut clip has left its scope and every errorOf reader has been destroyed,
    // so no reader remains counted.
    EXPECT_EQ(audio::AudioReader::sm_refCount.load(), 0);
}

// Junk without end neither holds the header search nor a read for ever.
TEST_F(Mp3Test, EndlessJunkEnds) {
    try {
        // Zeros that never end must still make the header search give up and throw, rather than
        // read for ever.
        audio::AudioReader reader(new EndlessStream({}), io::FILEFORMAT_MP3);
        ADD_FAILURE() << "a header in zeros";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Failed to read MP3 header while reading endless");
    }
    // The real MP3 bytes followed by endless zeros. Decoding must stop after the real data, since
    // the stream itself never ends.
    audio::AudioClip clip(nullptr, new EndlessStream(readFile(path())), io::FILEFORMAT_MP3);
    const Bytes got = readAll(clip, 4096);
    const Bytes reference = decodeMp3(path());
    // Allows a difference of up to 4608 bytes, which is 1152 sample frames of 2 channels × 2
    // bytes, either way.
    EXPECT_GE(got.size(), reference.size() - 4608);
    EXPECT_LE(got.size(), reference.size() + 4608);
}

// Every form of file lame makes, read as the mixer reads a streamed clip and
// compared with the library's own decode of the same file: straight through,
// in blocks of another size, after a rewind (a loop, or a second instance)
// and from the middle.
TEST(Mp3Forms, DecodeLikeTheLibrary) {
    TempDir dir;
    // A stereo 16-bit 44100 Hz source that decodes to more than 300,000 bytes. This is checked
    // below, so the middle read has room.
    writeFile(dir.path("tune.wav"), pcmWav(2, 16, 44100, samples16(tone(100000, 2))));
    struct Form {
        const char* name;
        std::vector<std::string> options;
    } forms[] = {
        {"constant rate, gapless tag", {"-b", "128"}},
        {"constant rate, no tag", {"-b", "128", "-t"}},
        {"variable rate, gapless tag", {"-V", "5"}},
        {"variable rate, no tag", {"-V", "5", "-t"}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string path = dir.path("tune.mp3");
        // Each form rewrites the same MP3 path with its own encoder options before decoding it as
        // the reference.
        ASSERT_TRUE(encodeMp3(dir.path("tune.wav"), path, form.options));
        const Bytes reference = decodeMp3(path);
        ASSERT_GT(reference.size(), 300000u);
        audio::AudioClip clip(nullptr, openFile(path), io::FILEFORMAT_MP3);
        EXPECT_TRUE(sameSound(readAll(clip, 4096), reference));
        lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
        Bytes block(4096);
        ASSERT_EQ(clip.getData(block.data(), 4096, cursor.ptr()), 4096);
        EXPECT_TRUE(sameSound(block, Bytes(reference.begin(), reference.begin() + 4096)));
        // A third full read with a different step, starting again from the start, checks that
        // rewinding gives the same sound.
        EXPECT_TRUE(sameSound(readAll(clip, 1000), reference));

        // Halves the size and rounds it down to a multiple of 4, so the position falls on a whole
        // stereo 16-bit frame. For example, 400,000 bytes gives 50,000 × 4 = 200,000.
        const size_t middle = reference.size() / 8 * 4;
        // Reuses the cursor that already read the first block, so this is a seek to the middle
        // rather than a fresh start.
        cursor->setPosition(static_cast<int>(middle));
        ASSERT_EQ(clip.getData(block.data(), 4096, cursor.ptr()), 4096);
        EXPECT_TRUE(
            sameSound(block, Bytes(reference.begin() + middle, reference.begin() + middle + 4096)));
    }
}

}  // namespace
