#pragma once

#include <audio/AudioConfiguration.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <atomic>
#include <cstdint>

struct mpg123_handle_struct;

namespace audio {

// Random access by byte position to the PCM samples of a WAV file, an MP3
// file (decoded while read) or raw PCM. Used by one thread at a time.
class AudioReader : public lang::Object {
public:
    // A WAV (FILEFORMAT_WAV) or MP3 (FILEFORMAT_MP3) file; throws on a bad
    // header or any other kind.
    AudioReader(lang::Ptr<io::InputStream> stream, io::FileFormat kind);
    // Raw PCM of the given format: the whole stream is the data.
    AudioReader(lang::Ptr<io::InputStream> stream, const AudioConfiguration& config);
    ~AudioReader() override;

    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    void reset(lang::Ptr<io::InputStream> stream, io::FileFormat kind,
               const AudioConfiguration& config);

    // Bytes delivered from the given byte position of the PCM data, 0 at its end.
    int readData(void* buffer, int position, int length);

    // One read of exactly length bytes, else io::IOException.
    static void readFully(lang::Ptr<io::InputStream> stream, void* buffer, int length);

    int audioFormat() const { return m_audioFormat; }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    int byteRate() const { return m_byteRate; }
    int blockAlign() const { return m_blockAlign; }
    int bitsPerSample() const { return m_bitsPerSample; }
    // -1 when it cannot be told in advance (MP3).
    int dataSize() const { return m_dataSize; }
    int dataOffset() const { return m_dataOffset; }
    io::FileFormat kind() const { return m_kind; }

    // Live MP3 readers; the decoder library is set up with the first.
    static std::atomic<int> sm_refCount;

private:
    void readHeader_raw(const AudioConfiguration& config);
    void readHeader_wav();
    void readFmt(const uint8_t* fmt);
    void checkFmt(uint32_t rate, uint32_t byteRate) const;
    int readData_wav(void* buffer, int position, int length);
    void init_mp3();
    void readHeader_mp3();
    bool findFormat_mp3();
    int readData_mp3(void* buffer, int position, int length);
    bool moveTo_mp3(int position);
    bool rewind_mp3();
    bool seek_mp3(long target);
    int decode_mp3(unsigned char* out, int length);
    void deinit_mp3();
    [[noreturn]] void fail(const char* pattern) const;

    lang::Ptr<io::InputStream> m_stream;
    io::FileFormat m_kind;
    int m_audioFormat;
    int m_channels;
    int m_sampleRate;
    int m_byteRate;
    int m_blockAlign;
    int m_bitsPerSample;
    int m_dataSize;
    int m_dataOffset;
    mpg123_handle_struct* m_mpg123;
    // The byte position of the samples the decoder delivers next; -1 when
    // it is not known (a move failed).
    int m_mp3Position;
};

}  // namespace audio
