/*
 * Builds byte-exact WAV inputs for audio tests and runs the MP3 encoder and the mpg123 decoder on
 * them. The chunk helpers build RIFF pieces and wav wraps them in the RIFF header, with pcmWav
 * covering the plain case. tone and samples16 supply the sample bytes. TempDir holds the files
 * that writeFile writes, that encodeMp3 turns into MP3 through run, and that decodeMp3 decodes as
 * the reference.
 */
#include "Fixtures.h"

#include <mpg123.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace audiotest {

namespace {

// Writes the value least significant byte first, so 0x01020304 becomes 04 03 02 01.
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

Bytes chunk(const std::string& id, const Bytes& payload, bool pad, int64_t size) {
    Bytes out(id.begin(), id.end());
    // A negative size writes the payload's real length. A given size lets a test write a header
    // that disagrees with its payload. The pad byte is never counted: a 3-byte payload gives size
    // 3 and 12 bytes in all.
    put32(out, static_cast<uint32_t>(size < 0 ? payload.size() : size));
    out.insert(out.end(), payload.begin(), payload.end());
    if (pad && payload.size() % 2 == 1) out.push_back(0);
    return out;
}

Bytes fmtPayload(int channels, int bits, int rate, int format) {
    // Integer division: stereo 16-bit gives 4 bytes a frame, so a 44100 Hz rate gives a byte rate
    // of 176400.
    const int align = channels * bits / 8;
    return fmtFields(format, channels, rate, rate * align, align, bits);
}

Bytes fmtFields(int format, int channels, uint32_t rate, uint32_t byteRate, int blockAlign,
                int bits) {
    Bytes out;
    // Six fields in this order, 16 bytes in all, each written as given without checking.
    put16(out, static_cast<uint16_t>(format));
    put16(out, static_cast<uint16_t>(channels));
    put32(out, rate);
    put32(out, byteRate);
    put16(out, static_cast<uint16_t>(blockAlign));
    put16(out, static_cast<uint16_t>(bits));
    return out;
}

Bytes wav(const std::vector<Bytes>& chunks) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    // The RIFF size counts "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size
    // itself.
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes pcmWav(int channels, int bits, int rate, const Bytes& data) {
    return wav({chunk("fmt ", fmtPayload(channels, bits, rate)), chunk("data", data)});
}

Bytes samples16(const std::vector<int16_t>& values) {
    Bytes out;
    for (int16_t v : values) put16(out, static_cast<uint16_t>(v));
    return out;
}

std::vector<int16_t> tone(int frames, int channels) {
    std::vector<int16_t> out;
    // Frames are written one after another with their channels interleaved. Channel c plays at 440
    // + 220·c Hz at 44100 Hz with amplitude 9000, so at frame 0 every channel holds cos(0)·9000 =
    // 9000.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(
                std::lround(9000.0 * std::cos(2 * M_PI * (440.0 + 220.0 * c) * i / 44100.0))));
    return out;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "audiotest-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so pattern ends up holding the created
    // path. A failure aborts the whole test run.
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, and a failed write
    // is not reported.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The strings are owned by the caller's vector and outlive the spawn. The cast only fits the
    // exec-style char* signature.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH, so a program that is not installed yields -1 here.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal counts as -1, like one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool encodeMp3(const std::string& wavPath, const std::string& mp3Path,
               const std::vector<std::string>& options) {
    std::vector<std::string> argv{"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    // The two paths come last, after any options.
    argv.insert(argv.end(), {wavPath, mp3Path});
    return run(argv) == 0;
}

Bytes decodeMp3(const std::string& path) {
    Bytes out;
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (mh && mpg123_open(mh, path.c_str()) == MPG123_OK) {
        unsigned char buffer[8192];
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(mh, buffer, sizeof buffer, &done);
            out.insert(out.end(), buffer, buffer + done);
            // Bytes delivered with the final result are appended before the check.
            // MPG123_NEW_FORMAT continues the loop, and any other result, including the end of the
            // stream, stops it.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return out;
}

}  // namespace audiotest
