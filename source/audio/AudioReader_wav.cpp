#include <audio/AudioReader.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace audio {

namespace {

uint16_t getUInt16LE(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t getUInt32LE(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The fields used are the first 16 bytes; the rest of a longer payload
// (extensions of non-PCM formats) is skipped.
const int FMT_SIZE = 16;
const int FMT_MAX_SIZE = 128;

// The rates an output can be made for: the mixer converts none.
const uint32_t MIN_RATE = 8000;
const uint32_t MAX_RATE = 96000;

// The samples must start within this many bytes of the file's start, so that
// no layout of chunks can hold start-up: the chunks writers put before them
// (fmt, fact, LIST, bext, iXML, cue, JUNK padding) take kilobytes, and
// scanning this much through the block takes milliseconds. The MP3 reader
// bounds the junk before its first frame alike.
const long long HEADER_LIMIT = 4 << 20;

// The header is read in blocks, so that a chunk costs a system call only
// when it lies past the block in hand.
const int HEADER_BLOCK = 64 << 10;

class HeaderBlock {
public:
    explicit HeaderBlock(io::InputStream& stream) : m_stream(stream) {}

    // The n bytes at the position, read when they are not in hand; null when
    // the stream ends before them.
    const uint8_t* at(long long position, int n) {
        const long long end = m_start + static_cast<long long>(m_bytes.size());
        if (position >= m_start && position + n <= end)
            return m_bytes.data() + (position - m_start);
        // Read on from the last block without a seek, the common case.
        if (position != end &&
            !m_stream.seek(static_cast<int>(position), io::InputStream::SEEKMODE_BEGIN))
            return nullptr;
        m_bytes.resize(std::max(HEADER_BLOCK, n));
        const int got = m_stream.read(m_bytes.data(), static_cast<int>(m_bytes.size()));
        m_bytes.resize(static_cast<size_t>(std::max(got, 0)));
        m_start = position;
        return got >= n ? m_bytes.data() : nullptr;
    }

private:
    io::InputStream& m_stream;
    std::vector<uint8_t> m_bytes;
    long long m_start = 0;
};

}  // namespace

void AudioReader::readHeader_wav() {
    // Positions count from the stream's start, where the reader is made.
    const long long total = std::max(m_stream->available(), 0);
    HeaderBlock block(*m_stream);
    const auto bytesAt = [&](long long position, int n) {
        const uint8_t* bytes = block.at(position, n);
        if (!bytes)
            throw io::IOException(
                lang::Format("Failed to read {0} bytes from {1}", n, m_stream->toString()));
        return bytes;
    };
    const uint8_t* header = bytesAt(0, 12);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        throw lang::Exception(lang::Format(
            "Only RIFF/WAVE sounds are currently supported in file {0}", m_stream->toString()));

    bool formatSeen = false;
    for (long long at = 12; at < total;) {
        if (at > HEADER_LIMIT - 8)
            throw io::IOException(
                lang::Format("WAV {0} has no data chunk within its first {1} bytes: its samples "
                             "must start there",
                             m_stream->toString(), HEADER_LIMIT));
        const uint8_t* chunk = bytesAt(at, 8);
        const long long size = getUInt32LE(chunk + 4);
        const long long position = at + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen)
                throw lang::Exception(lang::Format(
                    "Missing fmt chunk before data chunk in wav file {0}", m_stream->toString()));
            // A header may claim more than the file holds: the clip is what is
            // there, in whole sample frames.
            m_dataOffset = static_cast<int>(position);
            m_dataSize = static_cast<int>(std::min(size, std::max(total - position, 0LL)));
            m_dataSize -= m_dataSize % m_blockAlign;
            return;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            const int fmtSize = static_cast<int>(std::min<long long>(size, INT_MAX));
            if (fmtSize < FMT_SIZE || fmtSize > FMT_MAX_SIZE)
                throw io::IOException(lang::Format("Invalid fmt chunk of {0} bytes in {1}", fmtSize,
                                                   m_stream->toString()));
            readFmt(bytesAt(position, FMT_SIZE));
            formatSeen = true;
        }
        at = position + size;
        // Chunks are padded to an even size, yet some writers leave the pad
        // byte out: a zero byte after an odd chunk is the pad, anything else
        // starts the next id.
        if (size % 2 == 1 && at < total) {
            const uint8_t* pad = block.at(at, 1);
            if (pad && *pad == 0) ++at;
        }
    }
    lang::log::log("Audio", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "WAV %s has no data chunk: it holds no sound", m_stream->toString().c_str());
}

void AudioReader::readFmt(const uint8_t* fmt) {
    m_audioFormat = getUInt16LE(fmt);
    if (m_audioFormat != 1)
        throw lang::Exception(
            lang::Format("WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x{0,x} in file {1}",
                         m_audioFormat, m_stream->toString()));
    m_channels = getUInt16LE(fmt + 2);
    const uint32_t rate = getUInt32LE(fmt + 4);
    const uint32_t byteRate = getUInt32LE(fmt + 8);
    m_blockAlign = getUInt16LE(fmt + 12);
    m_bitsPerSample = getUInt16LE(fmt + 14);
    checkFmt(rate, byteRate);
    m_sampleRate = static_cast<int>(rate);
    m_byteRate = static_cast<int>(byteRate);
}

// The mixer plays 1 or 2 channels of 8 or 16 bits as they come, and the
// sizes of a frame and of a second must agree with them.
void AudioReader::checkFmt(uint32_t rate, uint32_t byteRate) const {
    const std::string file = m_stream->toString();
    if (m_channels != 1 && m_channels != 2)
        throw io::IOException(
            lang::Format("WAV {0} has {1} channels: only 1 or 2 can be played", file, m_channels));
    if (m_bitsPerSample != 8 && m_bitsPerSample != 16)
        throw io::IOException(lang::Format(
            "WAV {0} has {1} bits per sample: only 8 or 16 can be played", file, m_bitsPerSample));
    if (rate < MIN_RATE || rate > MAX_RATE)
        throw io::IOException(
            lang::Format("WAV {0} has {1} samples a second: only {2} to {3} can be played", file,
                         rate, MIN_RATE, MAX_RATE));
    const int frame = m_channels * m_bitsPerSample / 8;
    if (m_blockAlign != frame)
        throw io::IOException(
            lang::Format("WAV {0} has a block align of {1} where its sample frames take {2} bytes",
                         file, m_blockAlign, frame));
    if (byteRate != rate * frame)
        throw io::IOException(
            lang::Format("WAV {0} has a byte rate of {1} where its second takes {2} bytes", file,
                         byteRate, rate * frame));
}

int AudioReader::readData_wav(void* buffer, int position, int length) {
    // Reads stop at the end of the data chunk: what follows it is not sound.
    if (position < 0 || length <= 0 || position >= m_dataSize) return 0;
    length = std::min(length, m_dataSize - position);
    m_stream->seek(m_dataOffset + position, io::InputStream::SEEKMODE_BEGIN);
    return std::max(m_stream->read(buffer, length), 0);
}

}  // namespace audio
