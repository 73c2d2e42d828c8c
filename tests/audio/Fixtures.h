#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

using Bytes = std::vector<uint8_t>;

// A RIFF chunk: id, little-endian size (the given one, or the payload's),
// payload, and a pad byte after an odd payload when asked.
Bytes chunk(const std::string& id, const Bytes& payload, bool pad = true, int64_t size = -1);
// A 16-byte PCM "fmt " payload (format 1 unless given).
Bytes fmtPayload(int channels, int bits, int rate, int format = 1);
// The same with every field as given, agreeing or not.
Bytes fmtFields(int format, int channels, uint32_t rate, uint32_t byteRate, int blockAlign,
                int bits);
// "RIFF", size, "WAVE", then the chunks as they are.
Bytes wav(const std::vector<Bytes>& chunks);
// A plain PCM WAV of the given samples.
Bytes pcmWav(int channels, int bits, int rate, const Bytes& data);

Bytes samples16(const std::vector<int16_t>& values);
// count interleaved frames of a tone whose channels differ, never zero at
// the start, so alignment is easy to find.
std::vector<int16_t> tone(int frames, int channels);

// A fresh folder under the system's temporary folder, removed by the
// destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// Runs a program with an argument vector; its exit status, -1 when it could
// not be started.
int run(const std::vector<std::string>& argv);

// Encodes a WAV file as MP3 with lame and its options (constant 128 kbps
// unless given); false when lame is missing or fails.
bool encodeMp3(const std::string& wavPath, const std::string& mp3Path,
               const std::vector<std::string>& options = {"-b", "128"});

// The whole file decoded with the library's own file reader: the reference.
Bytes decodeMp3(const std::string& path);

}  // namespace audiotest
