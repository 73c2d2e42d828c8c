#include <audio/AudioReader.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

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

}  // namespace

void AudioReader::readHeader_wav() {
    const long long total = m_stream->available();
    uint8_t header[12];
    readFully(m_stream, header, 12);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        throw lang::Exception(lang::Format(
            "Only RIFF/WAVE sounds are currently supported in file {0}", m_stream->toString()));

    bool formatSeen = false;
    while (m_stream->available() > 0) {
        uint8_t chunk[8];
        readFully(m_stream, chunk, 8);
        const long long size = getUInt32LE(chunk + 4);
        const long long position = total - m_stream->available();
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            readFmt(static_cast<int>(std::min<long long>(size, INT_MAX)));
            formatSeen = true;
            skipChunk(position, size, total);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen)
                throw lang::Exception(lang::Format(
                    "Missing fmt chunk before data chunk in wav file {0}", m_stream->toString()));
            // A header may claim more than the file holds: the clip is what is
            // there, in whole sample frames.
            m_dataOffset = static_cast<int>(position);
            m_dataSize = static_cast<int>(std::min(size, std::max(total - position, 0LL)));
            m_dataSize -= m_dataSize % m_blockAlign;
            return;
        } else {
            skipChunk(position, size, total);
        }
    }
    lang::log::log("Audio", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "WAV %s has no data chunk: it holds no sound", m_stream->toString().c_str());
}

void AudioReader::readFmt(int size) {
    if (size < FMT_SIZE || size > FMT_MAX_SIZE)
        throw io::IOException(
            lang::Format("Invalid fmt chunk of {0} bytes in {1}", size, m_stream->toString()));
    uint8_t fmt[FMT_SIZE];
    readFully(m_stream, fmt, FMT_SIZE);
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

// Chunks are padded to an even size, yet some writers leave the pad byte out:
// a zero byte after an odd chunk is the pad, anything else starts the next id.
void AudioReader::skipChunk(long long position, long long size, long long total) {
    long long next = position + size;
    if (next >= total) {
        m_stream->seek(static_cast<int>(std::min<long long>(total, INT_MAX)),
                       io::InputStream::SEEKMODE_BEGIN);
        return;
    }
    m_stream->seek(static_cast<int>(next), io::InputStream::SEEKMODE_BEGIN);
    if (size % 2 == 1) {
        uint8_t pad = 0xFF;
        if (m_stream->read(&pad, 1) == 1 && pad != 0)
            m_stream->seek(static_cast<int>(next), io::InputStream::SEEKMODE_BEGIN);
    }
}

int AudioReader::readData_wav(void* buffer, int position, int length) {
    // Reads stop at the end of the data chunk: what follows it is not sound.
    if (position < 0 || length <= 0 || position >= m_dataSize) return 0;
    length = std::min(length, m_dataSize - position);
    m_stream->seek(m_dataOffset + position, io::InputStream::SEEKMODE_BEGIN);
    return std::max(m_stream->read(buffer, length), 0);
}

}  // namespace audio
