#pragma once

#include <audio/AudioClipCursor.h>
#include <audio/AudioConfiguration.h>
#include <audio/AudioReader.h>
#include <io/ByteBuffer.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio {

class AudioOutput;

// A sound the mixer can play any number of times at once, each instance
// reading through its own cursor. Immutable once made.
class AudioClip : public lang::Object {
public:
    // Streamed: decodes the WAV or MP3 file while it plays.
    AudioClip(AudioOutput* output, lang::Ptr<io::InputStream> stream, io::FileFormat kind);
    // Decoded: a copy of raw PCM bytes in the given format.
    AudioClip(AudioOutput* output, const void* data, int size, const AudioConfiguration& config);
    // Decoded: raw PCM bytes in the given format, taken over without a copy.
    AudioClip(AudioOutput* output, io::ByteBuffer data, const AudioConfiguration& config);
    // Empty: the base of composite clips.
    explicit AudioClip(AudioOutput* output);
    ~AudioClip() override;

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Bytes read at the cursor, which moves on by as many; 0 at the end.
    virtual int getData(void* buffer, int length, AudioClipCursor* cursor);
    virtual int audioFormat() const;
    virtual int channels() const;
    virtual int sampleRate() const;
    virtual int byteRate() const;
    virtual int blockAlign() const;
    virtual int bitsPerSample() const;
    // -1 when it cannot be told in advance.
    virtual int dataSize() const;

private:
    lang::Ptr<io::InputStream> m_stream;
    lang::Ptr<AudioReader> m_reader;
};

}  // namespace audio
