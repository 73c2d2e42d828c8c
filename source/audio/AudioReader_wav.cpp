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
const int MIN_RATE = 8000;
const int MAX_RATE = 96000;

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
    m_sampleRate = static_cast<int>(std::min<uint32_t>(getUInt32LE(fmt + 4), INT_MAX));
    m_byteRate = static_cast<int>(std::min<uint32_t>(getUInt32LE(fmt + 8), INT_MAX));
    m_blockAlign = getUInt16LE(fmt + 12);
    m_bitsPerSample = getUInt16LE(fmt + 14);
    checkFmt();
}

// The mixer plays 1 or 2 channels of 8 or 16 bits as they come, and the
// sizes of a frame and of a second must agree with them.
void AudioReader::checkFmt() const {
    const std::string file = m_stream->toString();
    if (m_channels != 1 && m_channels != 2)
        throw io::IOException(
            lang::Format("WAV {0} has {1} channels: only 1 or 2 can be played", file, m_channels));
    if (m_bitsPerSample != 8 && m_bitsPerSample != 16)
        throw io::IOException(lang::Format(
            "WAV {0} has {1} bits per sample: only 8 or 16 can be played", file, m_bitsPerSample));
    if (m_sampleRate < MIN_RATE || m_sampleRate > MAX_RATE)
        throw io::IOException(
            lang::Format("WAV {0} has {1} samples a second: only {2} to {3} can be played", file,
                         m_sampleRate, MIN_RATE, MAX_RATE));
    const int frame = m_channels * m_bitsPerSample / 8;
    if (m_blockAlign != frame)
        throw io::IOException(
            lang::Format("WAV {0} has a block align of {1} where its sample frames take {2} bytes",
                         file, m_blockAlign, frame));
    if (m_byteRate != m_sampleRate * frame)
        throw io::IOException(
            lang::Format("WAV {0} has a byte rate of {1} where its second takes {2} bytes", file,
                         m_byteRate, m_sampleRate * frame));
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
