/*
 * Wraps an AudioReader over an input stream, built either from a stream of a given file format or
 * from raw bytes with an explicit configuration. Sample data is read through a cursor that the
 * caller supplies. A clip made without data has no reader, so getData returns 0 and every format
 * query returns 0.
 */
#include <audio/AudioClip.h>
#include <io/ByteArrayInputStream.h>

#include <utility>

namespace audio {

AudioClipCursor::~AudioClipCursor() = default;

AudioClip::AudioClip(AudioOutput*, lang::Ptr<io::InputStream> stream, io::FileFormat kind)
    : m_stream(stream), m_reader(new AudioReader(stream, kind)) {}

AudioClip::AudioClip(AudioOutput*, const void* data, int size, const AudioConfiguration& config)
    : m_stream(new io::ByteArrayInputStream(data, size)),
      m_reader(new AudioReader(m_stream, config)) {}

AudioClip::AudioClip(AudioOutput*, io::ByteBuffer data, const AudioConfiguration& config)
    : m_stream(new io::ByteArrayInputStream(std::move(data))),
      m_reader(new AudioReader(m_stream, config)) {}

AudioClip::AudioClip(AudioOutput*) {}

AudioClip::~AudioClip() = default;

// Reads up to length from the cursor's position and advances the cursor by the amount read, so
// each cursor keeps its own place in the shared clip.
int AudioClip::getData(void* buffer, int length, AudioClipCursor* cursor) {
    if (!m_reader) return 0;
    const int n = m_reader->readData(buffer, cursor->position(), length);
    cursor->setPosition(cursor->position() + n);
    return n;
}

int AudioClip::audioFormat() const {
    return m_reader ? m_reader->audioFormat() : 0;
}

int AudioClip::channels() const {
    return m_reader ? m_reader->channels() : 0;
}

int AudioClip::sampleRate() const {
    return m_reader ? m_reader->sampleRate() : 0;
}

int AudioClip::byteRate() const {
    return m_reader ? m_reader->byteRate() : 0;
}

int AudioClip::blockAlign() const {
    return m_reader ? m_reader->blockAlign() : 0;
}

int AudioClip::bitsPerSample() const {
    return m_reader ? m_reader->bitsPerSample() : 0;
}

int AudioClip::dataSize() const {
    return m_reader ? m_reader->dataSize() : 0;
}

}  // namespace audio
