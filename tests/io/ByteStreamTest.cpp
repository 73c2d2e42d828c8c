/*
 * Tests the in-memory streams and DataInputStream: reading, skipping, clamped seeking, copying a
 * whole source stream, appending, big-endian typed reads, length-prefixed and NUL-cut strings, and
 * error messages that name the source stream. ChoppyStream serves as a source that caps each read
 * at a piece size, reports a fixed availability and records each requested count. The whole-stream
 * tests use that record to check how many reads ByteArrayInputStream makes and whether it trusts
 * or distrusts the claimed length.
 */
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/DataInputStream.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A source of unknown length (or of a given one) that hands out at most
// `piece` bytes per read and counts its reads.
class ChoppyStream : public io::InputStream {
public:
    // Built with an empty Ptr, so no stream is embedded; reportedAvailable is returned as given,
    // -1 meaning unknown.
    ChoppyStream(Bytes data, int piece, int reportedAvailable)
        : io::InputStream(lang::Ptr<io::InputStream>()),
          m_data(std::move(data)),
          m_piece(piece),
          m_available(reportedAvailable) {}

    int read(void* buffer, int n) override {
        // Records the count asked for, not the count returned.
        m_reads.push_back(n);
        // For 300 bytes in 64-byte pieces the reads return 64, 64, 64, 64, 44 and then 0.
        const int count = std::min({n, m_piece, int(m_data.size() - m_position)});
        std::memcpy(buffer, m_data.data() + m_position, count);
        m_position += count;
        return count;
    }
    // Fixed at construction, regardless of how much has been read.
    int available() const override { return m_available; }
    std::string toString() const override { return "choppy"; }

    std::vector<int> m_reads;

private:
    Bytes m_data;
    size_t m_position = 0;
    int m_piece;
    int m_available;
};

// i*7+3 cycles through all 256 byte values, so a shifted or truncated copy differs from the
// original.
Bytes pattern(int n) {
    Bytes b(n);
    for (int i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

TEST(ByteArrayInputStreamTest, ReadSkipAndEnd) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    io::ByteArrayInputStream in(data, 5);
    uint8_t buffer[8] = {};
    EXPECT_EQ(in.read(buffer, 2), 2);
    EXPECT_EQ(buffer[1], 2);
    // The read left the position at 2, so skipping 2 reaches 4 and leaves one byte.
    EXPECT_EQ(in.skip(2), 2);
    EXPECT_EQ(in.available(), 1);
    EXPECT_EQ(in.read(buffer, 8), 1);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(in.read(buffer, 8), 0);
    EXPECT_EQ(in.skip(3), 0);
    EXPECT_EQ(in.available(), 0);
    // A negative count reads nothing.
    EXPECT_EQ(in.read(buffer, -1), 0);
    EXPECT_EQ(in.toString(), "ByteArrayInputStream");

    // A null pointer with a size gives that many zero bytes.
    io::ByteArrayInputStream zeros(nullptr, 3);
    ASSERT_EQ(zeros.size(), 3);
    EXPECT_EQ(zeros.data()[2], 0);
    EXPECT_EQ(io::ByteArrayInputStream().data(), nullptr);

    // reset repoints the stream at new data and restarts its position there.
    in.reset(data + 3, 2);
    EXPECT_EQ(in.available(), 2);
    EXPECT_EQ(in.read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 4);
}

TEST(ByteArrayInputStreamTest, SeekClampsToTheData) {
    struct Case {
        int start, offset, mode, expected;
    } cases[] = {
        {3, -10, 0, 0}, {3, 4, 0, 4},  {3, 99, 0, 10}, {3, 2, 1, 5},           {3, -5, 1, 0},
        {3, 5, 2, 10},  {3, -4, 2, 6}, {3, 7, 3, 3},   {0, 2147483647, 1, 10},
    };
    const Bytes data = pattern(10);
    for (const Case& c : cases) {
        io::ByteArrayInputStream in(data.data(), 10);
        in.seek(c.start, io::InputStream::SEEKMODE_BEGIN);
        EXPECT_TRUE(in.seek(c.offset, io::InputStream::SeekMode(c.mode)));
        EXPECT_EQ(10 - in.available(), c.expected)
            << "from " << c.start << " by " << c.offset << " mode " << c.mode;
    }
}

TEST(ByteArrayInputStreamTest, ReadsAWholeStreamOfUnknownLength) {
    // With availability unknown the copy asks for 1024 bytes at a time until a read returns 0:
    // 2048 bytes take 1024, 1024 and a third, empty read.
    ChoppyStream source(pattern(2048), 1 << 30, -1);
    io::ByteArrayInputStream in(source);
    EXPECT_EQ(source.m_reads, (std::vector<int>{1024, 1024, 1024}));
    ASSERT_EQ(in.size(), 2048);
    EXPECT_EQ(Bytes(in.data(), in.data() + 2048), pattern(2048));
    // The copy takes its name from the source.
    EXPECT_EQ(in.toString(), "choppy");

    // 1500 bytes arrive as 1024 then 476, then an empty read ends the copy.
    ChoppyStream shorter(pattern(1500), 1 << 30, -1);
    io::ByteArrayInputStream tail(shorter);
    ASSERT_EQ(tail.size(), 1500);
    EXPECT_EQ(Bytes(tail.data(), tail.data() + 1500), pattern(1500));
}

TEST(ByteArrayInputStreamTest, ReadsAWholeStreamOfKnownLengthThroughShortReads) {
    // Hands out 100 bytes at a time: the copy must still be whole.
    ChoppyStream choppy(pattern(1000), 100, 1000);
    io::ByteArrayInputStream whole(choppy);
    ASSERT_EQ(whole.size(), 1000);
    EXPECT_EQ(Bytes(whole.data(), whole.data() + 1000), pattern(1000));

    // Claims more than it holds: the copy is cut to what arrived, not padded.
    ChoppyStream liar(pattern(300), 64, 1000);
    io::ByteArrayInputStream cut(liar);
    ASSERT_EQ(cut.size(), 300);
    EXPECT_EQ(Bytes(cut.data(), cut.data() + 300), pattern(300));

    // A claimed length of 0 means no read is attempted at all.
    ChoppyStream empty(Bytes(), 64, 0);
    io::ByteArrayInputStream none(empty);
    EXPECT_EQ(none.size(), 0);
    EXPECT_TRUE(empty.m_reads.empty());
}

TEST(ByteArrayOutputStreamTest, AppendsEverything) {
    // The capacity of 16 is exceeded by no write here.
    io::ByteArrayOutputStream out(16);
    out.write("abc", 3);
    // A zero-length write appends nothing.
    out.write("", 0);
    out.write("de", 2);
    EXPECT_EQ(std::string(out.data().begin(), out.data().end()), "abcde");
    EXPECT_EQ(out.toString(), "ByteArrayOutputStream");
}

TEST(DataInputStreamTest, TypedReadsAreBigEndian) {
    // Every multi-byte value is most significant byte first: 0x8000 is -32768, 0xFFFFFFFE is -2,
    // 0x3F800000 is 1.0f and the 8-byte double is -pi.
    const Bytes data = {0x80, 0x00,                                            // short
                        0xFF, 0xFF, 0xFF, 0xFE,                                // int
                        0x3F, 0x80, 0x00, 0x00,                                // float
                        0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18,        // double
                        0xFF, 0xFF, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78, 0x01,  // bytes
                        0x7F, 0xFF};
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::DataInputStream in(source);
    EXPECT_EQ(in.readShort(), -32768);
    EXPECT_EQ(in.readInt(), -2);
    EXPECT_EQ(in.readFloat(), 1.0f);
    EXPECT_EQ(in.readDouble(), -M_PI);
    // readByte is unsigned (0xFF is 255), readChar signed (0xFF is -1), and readBoolean treats 0
    // as false and 2 as true.
    EXPECT_EQ(in.readByte(), 255);
    EXPECT_EQ(in.readChar(), -1);
    EXPECT_FALSE(in.readBoolean());
    EXPECT_TRUE(in.readBoolean());
    EXPECT_EQ(in.readInt(), 0x12345678);
    EXPECT_TRUE(in.readBoolean());
    EXPECT_EQ(in.readShort(), 32767);
    EXPECT_EQ(in.available(), 0);
    EXPECT_EQ(in.toString(), "ByteArrayInputStream");
}

TEST(DataInputStreamTest, UnexpectedEnd) {
    const Bytes data = {0x01, 0x02, 0x03};
    io::ByteArrayInputStream source(data.data(), 3);
    io::DataInputStream in(source);
    try {
        // Needs 4 bytes but only 3 remain.
        in.readInt();
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Unexpected end of file in ByteArrayInputStream.");
    }
    // The stream stays at its end after the failed read.
    EXPECT_THROW(in.readByte(), io::IOException);
}

std::string readUTF(const Bytes& data) {
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::DataInputStream in(source);
    return in.readUTF();
}

TEST(DataInputStreamTest, ReadUTF) {
    // A 2-byte big-endian length, then exactly that many bytes returned as they are, including a
    // NUL and a lone 0xC3.
    EXPECT_EQ(readUTF({0x00, 0x03, 'a', 0x00, 0xC3}), std::string("a\0\xC3", 3));
    // A zero length returns empty and leaves the 'x' unread.
    EXPECT_EQ(readUTF({0x00, 0x00, 'x'}), "");
    try {
        // A length of 0xFFFF over one byte of data gets the invalid-data message.
        readUTF({0xFF, 0xFF, 'a'});
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 data in ByteArrayInputStream.");
    }
    // A length of 5 with only 2 bytes after it also throws.
    EXPECT_THROW(readUTF({0x00, 0x05, 'a', 'b'}), io::IOException);

    // The scratch buffer grows between calls and the texts stay apart.
    const Bytes two = {0x00, 0x01, 'z', 0x00, 0x04, 'l', 'o', 'n', 'g', 0x00, 0x01, 'q'};
    io::ByteArrayInputStream source(two.data(), int(two.size()));
    io::DataInputStream in(source);
    EXPECT_EQ(in.readUTF(), "z");
    EXPECT_EQ(in.readUTF(), "long");
    EXPECT_EQ(in.readUTF(), "q");
}

TEST(DataInputStreamTest, ReadUTFIntoABuffer) {
    const Bytes fits = {0x00, 0x04, 'a', 'b', 'c', 'd'};
    io::ByteArrayInputStream source(fits.data(), int(fits.size()));
    io::DataInputStream in(source);
    // Holds 4 bytes plus the terminating NUL.
    char buffer[5];
    std::memset(buffer, 'x', sizeof buffer);
    in.readUTF(buffer, 5);
    EXPECT_STREQ(buffer, "abcd");

    const Bytes tooLong = {0x00, 0x05, 'a', 'b', 'c', 'd', 'e'};
    io::ByteArrayInputStream source2(tooLong.data(), int(tooLong.size()));
    io::DataInputStream in2(source2);
    try {
        // Five bytes need six with the NUL; the message quotes the buffer size, 5.
        in2.readUTF(buffer, 5);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Too small buffer (5) for UTF-8 data in ByteArrayInputStream.");
    }
}

TEST(DataInputStreamTest, ReadCharsCutsEachRunAtItsNul) {
    const Bytes data = {'a', 'b', 0, 'c', 'z'};
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::DataInputStream in(source);
    // The run of 4 is 'a','b',NUL,'c': the text stops at the NUL and 'c' is consumed too.
    EXPECT_EQ(in.readChars(4), "ab");
    EXPECT_EQ(in.readChars(1), "z");

    // 249-byte runs: the padding of the first run goes, the second run stays.
    Bytes longer(249, 0);
    longer[0] = 'x';
    longer.push_back('y');
    longer.push_back('w');
    io::ByteArrayInputStream source2(longer.data(), int(longer.size()));
    io::DataInputStream in2(source2);
    EXPECT_EQ(in2.readChars(251), "xyw");
    // Nothing is left, so even one char throws.
    EXPECT_THROW(in2.readChars(1), io::IOException);
}

TEST(DataInputStreamTest, ForwardsToTheBorrowedStream) {
    const Bytes data = pattern(10);
    io::ByteArrayInputStream source(data.data(), 10);
    io::DataInputStream in(source);
    // The DataInputStream borrows the source rather than copying it.
    EXPECT_EQ(in.getEmbeddedStream(), &source);
    EXPECT_EQ(in.skip(3), 3);
    EXPECT_TRUE(in.seek(-2, io::InputStream::SEEKMODE_END));
    EXPECT_EQ(in.available(), 2);
    EXPECT_EQ(in.readByte(), data[8]);
    uint8_t b;
    EXPECT_EQ(in.read(&b, 1), 1);
    EXPECT_EQ(b, data[9]);
    // Every call went through to the source, which is now at its end.
    EXPECT_EQ(source.available(), 0);
}

}  // namespace
