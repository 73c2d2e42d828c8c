/*
 * Sets up an AudioReader over a stream and reads sample bytes from it by kind. reset clears every
 * format field, then reads an MP3 or WAV header, or takes a raw stream's format from the given
 * configuration. readData then sends each read to the MP3 or WAV reader. A raw stream is
 * afterwards read as WAV data starting at offset 0, and fail throws io::IOException naming the
 * stream.
 */
#include <audio/AudioReader.h>
#include <io/IOException.h>
#include <lang/Format.h>

namespace audio {

AudioReader::AudioReader(lang::Ptr<io::InputStream> stream, io::FileFormat kind)
    : m_kind(io::FILEFORMAT_UNKNOWN), m_mpg123(nullptr), m_mp3Position(0) {
    reset(stream, kind, AudioConfiguration{0, 0, 0});
}

AudioReader::AudioReader(lang::Ptr<io::InputStream> stream, const AudioConfiguration& config)
    : m_kind(io::FILEFORMAT_UNKNOWN), m_mpg123(nullptr), m_mp3Position(0) {
    reset(stream, io::FILEFORMAT_UNKNOWN, config);
}

AudioReader::~AudioReader() {
    deinit_mp3();
}

void AudioReader::reset(lang::Ptr<io::InputStream> stream, io::FileFormat kind,
                        const AudioConfiguration& config) {
    // Given back first, so a reader reset away from an MP3 releases its decoder handle and its
    // count on the shared decoder library.
    deinit_mp3();
    m_stream = stream;
    m_kind = kind;
    m_audioFormat = m_channels = m_sampleRate = m_byteRate = m_blockAlign = 0;
    m_bitsPerSample = m_dataSize = m_dataOffset = m_mp3Position = 0;
    try {
        switch (kind) {
            case io::FILEFORMAT_UNKNOWN:
                readHeader_raw(config);
                break;
            case io::FILEFORMAT_MP3:
                init_mp3();
                readHeader_mp3();
                break;
            case io::FILEFORMAT_WAV:
                readHeader_wav();
                break;
            default:
                fail("Unsupported audio file format while reading {0}");
        }
    } catch (...) {
        // A failing constructor runs no destructor: give the decoder back here.
        deinit_mp3();
        throw;
    }
}

int AudioReader::readData(void* buffer, int position, int length) {
    switch (m_kind) {
        case io::FILEFORMAT_MP3:
            return readData_mp3(buffer, position, length);
        case io::FILEFORMAT_WAV:
            return readData_wav(buffer, position, length);
        default:
            fail("Unsupported audio file format while reading {0}");
    }
}

void AudioReader::readFully(lang::Ptr<io::InputStream> stream, void* buffer, int length) {
    // A short read is a failure too: no second read is tried for the rest.
    if (stream->read(buffer, length) != length)
        throw io::IOException(
            lang::Format("Failed to read {0} bytes from {1}", length, stream->toString()));
}

// Raw PCM: 16 bits and 2 channels at 44100 give a block align of 4 and a byte rate of 176400, and
// all the stream has available counts as data.
void AudioReader::readHeader_raw(const AudioConfiguration& config) {
    m_audioFormat = 1;
    m_channels = config.channels;
    m_sampleRate = config.samplesPerSecond;
    m_blockAlign = (config.bitsPerSample * config.channels) / 8;
    m_byteRate = m_sampleRate * m_blockAlign;
    m_bitsPerSample = config.bitsPerSample;
    m_dataSize = m_stream->available();
    m_dataOffset = 0;
    // Marked as WAV so readData reads the bytes straight from the stream, from data offset 0.
    m_kind = io::FILEFORMAT_WAV;
}

void AudioReader::fail(const char* pattern) const {
    // With no stream the pattern's {0} gets an empty string.
    throw io::IOException(lang::Format(pattern, m_stream ? m_stream->toString() : std::string()));
}

}  // namespace audio
