#include <audio/AudioReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <mpg123.h>

#include <mutex>

namespace audio {

std::atomic<int> AudioReader::sm_refCount{0};

namespace {

const int FEED_SIZE = 2048;

// Orders the library's set-up against its shutdown when readers come and go
// on several threads.
std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void AudioReader::init_mp3() {
    {
        std::lock_guard<std::mutex> guard(libraryLock());
        if (sm_refCount == 0 && mpg123_init() != MPG123_OK)
            fail("Failed to initialize MPG123 while reading {0}");
        ++sm_refCount;
    }
    // From here on the handle holds one count, which deinit_mp3 gives back.
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        std::lock_guard<std::mutex> guard(libraryLock());
        if (--sm_refCount == 0) mpg123_exit();
        fail("Failed to allocate MPG123 while reading {0}");
    }
    m_mpg123 = handle;
    if (error != MPG123_OK) fail("Failed to allocate MPG123 while reading {0}");
    if (mpg123_open_feed(m_mpg123) != MPG123_OK)
        fail("Failed to open MPG123 feed while reading {0}");
}

void AudioReader::deinit_mp3() {
    if (!m_mpg123) return;
    mpg123_delete(m_mpg123);
    m_mpg123 = nullptr;
    std::lock_guard<std::mutex> guard(libraryLock());
    if (--sm_refCount == 0) mpg123_exit();
}

void AudioReader::readHeader_mp3() {
    unsigned char input[FEED_SIZE];
    for (;;) {
        const int n = m_stream->read(input, FEED_SIZE);
        // The end of the file before a format means there is no MP3 in it.
        if (n <= 0) fail("Failed to read MP3 header while reading {0}");
        size_t done = 0;
        const int result = mpg123_decode(m_mpg123, input, n, nullptr, 0, &done);
        if (result == MPG123_NEW_FORMAT) break;
        if (result != MPG123_NEED_MORE) fail("Failed to read MP3 header while reading {0}");
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(m_mpg123, &rate, &channels, &encoding) != MPG123_OK)
        fail("Failed to read MP3 header while reading {0}");
    m_sampleRate = static_cast<int>(rate);
    m_channels = channels;
    if ((encoding & MPG123_ENC_8) == MPG123_ENC_8)
        m_bitsPerSample = 8;
    else if (encoding & MPG123_ENC_16)
        m_bitsPerSample = 16;
    else if (encoding & MPG123_ENC_32)
        m_bitsPerSample = 32;
    else
        fail("Invalid bits per sample while reading {0}");
    m_dataSize = -1;
}

// Moves the decoder to a sample frame. False when the stream ends or the
// decoder fails before it gets there.
bool AudioReader::seek_mp3(long target) {
    off_t inputOffset = 0;
    off_t result = mpg123_feedseek(m_mpg123, target, SEEK_SET, &inputOffset);
    unsigned char input[FEED_SIZE];
    while (result == MPG123_NEED_MORE) {
        const int n = m_stream->read(input, FEED_SIZE);
        if (n <= 0) return false;
        if (mpg123_feed(m_mpg123, input, n) != MPG123_OK) return false;
        result = mpg123_feedseek(m_mpg123, target, SEEK_SET, &inputOffset);
    }
    if (result < 0) return false;
    m_stream->seek(static_cast<int>(inputOffset), io::InputStream::SEEKMODE_BEGIN);
    return true;
}

int AudioReader::readData_mp3(void* buffer, int position, int length) {
    const int frame = m_bitsPerSample / 8 * m_channels;
    if (frame <= 0 || position < 0 || length <= 0) return 0;
    const long target = position / frame;
    if (mpg123_tell(m_mpg123) != target && !seek_mp3(target)) return 0;

    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t total = 0;
    size_t done = 0;
    int result = mpg123_decode(m_mpg123, nullptr, 0, out, length, &done);
    total += done;
    // A seek may report the format again before it delivers samples.
    while (result == MPG123_NEW_FORMAT && total < static_cast<size_t>(length)) {
        done = 0;
        result = mpg123_decode(m_mpg123, nullptr, 0, out + total, length - total, &done);
        total += done;
    }
    unsigned char input[FEED_SIZE];
    while (result == MPG123_NEED_MORE && total < static_cast<size_t>(length)) {
        const int n = m_stream->read(input, FEED_SIZE);
        if (n == 0) break;
        if (n < 0) {
            lang::log::log(
                "Audio", "source/audio/AudioReader_mp3", "readData_mp3", 119, lang::log::ERROR,
                "AudioReader::readData_mp3() ANOMALOUS BUFFER READ, returned len: %d", n);
            break;
        }
        done = 0;
        result = mpg123_decode(m_mpg123, input, n, out + total, length - total, &done);
        total += done;
    }
    return static_cast<int>(total);
}

}  // namespace audio
