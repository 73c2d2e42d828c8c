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

// Input fed without a frame (before the first one) or a sample (later) after
// which the stream is taken to hold no more sound, so that junk cannot feed
// the decoder for ever: more than the tags before a game's sound take.
const int SEARCH_LIMIT = 4 << 20;

// A Layer III frame may take its data from up to 511 bytes before it (255
// at the half rates), which at the lowest bit rates reaches back over 20
// frames. A seek decodes that many frames first, so it lands on the samples
// a straight decode gives.
const long SEEK_PREFRAMES = 24;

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
    // Damaged frames, and those decoded ahead of a seek, are no news for stderr.
    mpg123_param(m_mpg123, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(m_mpg123, MPG123_PREFRAMES, SEEK_PREFRAMES, 0);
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
    if (!findFormat_mp3()) fail("Failed to read MP3 header while reading {0}");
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
    m_mp3Position = 0;
}

// Feeds the decoder from the stream until it knows the format of the first
// frame. False at the end of the stream, on a decoder error, and when no
// frame came within the search limit.
bool AudioReader::findFormat_mp3() {
    unsigned char input[FEED_SIZE];
    for (int fed = 0; fed < SEARCH_LIMIT;) {
        const int n = m_stream->read(input, FEED_SIZE);
        if (n <= 0) return false;
        fed += n;
        size_t done = 0;
        const int result = mpg123_decode(m_mpg123, input, n, nullptr, 0, &done);
        // A feed opened again may keep the format it had and report a frame.
        if (result == MPG123_NEW_FORMAT || result == MPG123_OK) return true;
        if (result != MPG123_NEED_MORE) return false;
    }
    return false;
}

int AudioReader::readData_mp3(void* buffer, int position, int length) {
    const int frame = m_bitsPerSample / 8 * m_channels;
    if (frame <= 0 || position < 0 || length <= 0) return 0;
    // Reading on where the last read ended needs no move: the decoder's own
    // position can differ from the samples delivered (in trimmed files).
    if (position != m_mp3Position && !moveTo_mp3(position)) return 0;
    return decode_mp3(static_cast<unsigned char*>(buffer), length);
}

// To the start by opening the feed anew, elsewhere by a seek to the sample
// frame, then past the bytes of the frame before the position.
bool AudioReader::moveTo_mp3(int position) {
    const int frame = m_bitsPerSample / 8 * m_channels;
    const long target = position / frame;
    m_mp3Position = -1;
    if (target == 0 ? !rewind_mp3() : !seek_mp3(target)) return false;
    m_mp3Position = static_cast<int>(target * frame);
    unsigned char skipped[16];
    const int rest = position - m_mp3Position;
    return rest == 0 || decode_mp3(skipped, rest) == rest;
}

// A seek to sample 0 keeps what the decoder holds of the samples before it,
// so its first block would differ from the first decode's: start again.
bool AudioReader::rewind_mp3() {
    if (mpg123_open_feed(m_mpg123) != MPG123_OK) return false;
    if (!m_stream->seek(0, io::InputStream::SEEKMODE_BEGIN)) return false;
    return findFormat_mp3();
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

// Decodes into the buffer, fed from the stream as the decoder asks.
int AudioReader::decode_mp3(unsigned char* out, int length) {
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
    int fedInVain = 0;
    while (result == MPG123_NEED_MORE && total < static_cast<size_t>(length) &&
           fedInVain < SEARCH_LIMIT) {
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
        fedInVain = done > 0 ? 0 : fedInVain + n;
    }
    m_mp3Position += static_cast<int>(total);
    return static_cast<int>(total);
}

}  // namespace audio
