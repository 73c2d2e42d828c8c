// The sample game's sounds, made at build time from short recipes in
// data/sample/audio/sounds.json, in the format the game's audio output plays
// (the output converts nothing, so the two must agree).

#include "Sounds.h"

#include <Description.h>
#include <io/detail.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace sampledata {

namespace {

// 2π as a float, so the phase products stay in float.
const float TWO_PI = 6.2831853f;

// The same noise on every build.
class Noise {
public:
    // A 32-bit xorshift generator whose seed is scrambled by a multiply and an add before use.
    // Equal seeds give equal sequences.
    explicit Noise(unsigned seed) : m_state(seed * 747796405u + 2891336453u) {}
    float next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The remainder runs from 0 to 20000 and maps to -1 to 1 in steps of 0.0001. For example,
        // 0 gives -1, 10000 gives 0 and 20000 gives 1.
        return float(m_state % 20001) / 10000.f - 1.f;
    }

private:
    unsigned m_state;
};

unsigned seedOf(const std::string& name) {
    // FNV-1a over the name's bytes, so a sound's noise depends only on its name. Renaming a sound
    // changes how it sounds.
    unsigned seed = 2166136261u;
    for (char c : name) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    return seed;
}

std::vector<float> knock(const SoundRecipe& r, int rate, Noise& noise) {
    // The sample count truncates. For example, 44100 Hz for 200 ms gives 44100*200/1000 = 8820
    // samples.
    const int n = rate * r.milliseconds / 1000;
    std::vector<float> out(size_t(n), 0.f);
    float low = 0.f;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(rate);
        // The exponent is -t*900/ms, which reaches -0.9 at the end for any length, so each knock
        // ends at about 0.41 of its starting level.
        const float decay = std::exp(-t * 9000.f / float(r.milliseconds * 10));
        // A one-pole low-pass over the noise; 0.25 is how far it moves toward each new value.
        low += 0.25f * (noise.next() - low);
        out[size_t(i)] =
            decay * (0.7f * std::sin(TWO_PI * float(r.pitch) * t * (1.f - t)) + 0.5f * low);
    }
    return out;
}

std::vector<float> crack(const SoundRecipe& r, int rate, Noise& noise) {
    const int n = rate * r.milliseconds / 1000;
    std::vector<float> out(size_t(n), 0.f);
    // A few snaps, each a burst of noise that dies fast.
    for (int snap = 0; snap < 4; ++snap) {
        // Snaps start at 0, n/6, 2n/6 and 3n/6 with strengths 1, 0.8, 0.6 and 0.4. Each one decays
        // as exp(-60t) from its own start, and they add together.
        const int start = n * snap / 6;
        const float strength = 1.f - 0.2f * float(snap);
        for (int i = start; i < n; ++i) {
            const float t = float(i - start) / float(rate);
            out[size_t(i)] += strength * std::exp(-t * 60.f) * noise.next();
        }
    }
    float low = 0.f;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(rate);
        // A second pass smooths the summed snaps and adds a tone at the pitch that dies as
        // exp(-20t).
        low += 0.3f * (out[size_t(i)] - low);
        out[size_t(i)] =
            0.6f * low + 0.3f * std::exp(-t * 20.f) * std::sin(TWO_PI * float(r.pitch) * t);
    }
    return out;
}

std::vector<float> whoosh(const SoundRecipe& r, int rate, Noise& noise) {
    const int n = rate * r.milliseconds / 1000;
    std::vector<float> out(size_t(n), 0.f);
    float low = 0.f;
    for (int i = 0; i < n; ++i) {
        const float p = float(i) / float(n);
        // The sin² envelope starts at 0 and peaks halfway through the sound. It never quite
        // returns to 0, because p stops just below 1.
        const float envelope = std::sin(3.14159265f * p) * std::sin(3.14159265f * p);
        // The band rises as the air rushes past.
        low += (0.05f + 0.3f * p) * (noise.next() - low);
        out[size_t(i)] = envelope * low * 1.6f;
    }
    return out;
}

std::vector<float> creak(const SoundRecipe& r, int rate, Noise&) {
    const int n = rate * r.milliseconds / 1000;
    std::vector<float> out(size_t(n), 0.f);
    float phase = 0.f;
    for (int i = 0; i < n; ++i) {
        const float p = float(i) / float(n);
        const float t = float(i) / float(rate);
        // The pitch rises 40% across the sound and wobbles 3% at 30 Hz. For example, pitch 200
        // glides from 200 Hz to about 280 Hz.
        const float frequency =
            float(r.pitch) * (1.f + 0.4f * p) * (1.f + 0.03f * std::sin(TWO_PI * 30.f * t));
        // The phase accumulates and wraps into [0, 1), so a changing frequency never makes the
        // sawtooth jump. The saw maps that phase to -1 to 1.
        phase += frequency / float(rate);
        phase -= std::floor(phase);
        const float saw = 2.f * phase - 1.f;
        out[size_t(i)] = 0.5f * saw * std::sin(3.14159265f * p);
    }
    return out;
}

std::vector<float> melody(const SoundRecipe& r, int rate, Noise&) {
    // A melody with no notes gives no samples. Its peak is then 0, so synthesize applies a gain of
    // 0 and returns it empty.
    const int noteLength = rate * r.milliseconds / 1000;
    std::vector<float> out;
    for (size_t k = 0; k < r.notes.size(); ++k) {
        // The last note rings twice as long.
        const int n = k + 1 == r.notes.size() ? 2 * noteLength : noteLength;
        for (int i = 0; i < n; ++i) {
            const float t = float(i) / float(rate);
            // Each note restarts t at 0, ramps up over 5 ms (t*200 reaches 1 at 0.005 s) and
            // decays from there, with its second and third harmonics added.
            const float attack = std::min(1.f, t * 200.f);
            const float decay = std::exp(-t * 4.f);
            const float f = float(r.notes[k]);
            out.push_back(attack * decay *
                          (0.6f * std::sin(TWO_PI * f * t) +
                           0.25f * std::sin(TWO_PI * 2.f * f * t) +
                           0.1f * std::sin(TWO_PI * 3.f * f * t)));
        }
    }
    return out;
}

std::vector<float> rumble(const SoundRecipe& r, int rate, Noise& noise) {
    const int n = rate * r.milliseconds / 1000;
    // A fifth of the length is synthesized beyond the end to fade back into the start.
    const int fade = n / 5;
    std::vector<float> raw(size_t(n + fade), 0.f);
    float low = 0.f, lower = 0.f;
    // The smoothing factor rises with pitch and is capped at 0.5. For example, pitch 200 at 44100
    // Hz gives about 0.036. Two of these filters run in a row.
    const float cut = std::min(0.5f, float(r.pitch) / float(rate) * 8.f);
    for (size_t i = 0; i < raw.size(); ++i) {
        const float t = float(i) / float(rate);
        low += cut * (noise.next() - low);
        lower += cut * (low - lower);
        raw[i] = 2.5f * lower + 0.2f * std::sin(TWO_PI * float(r.pitch) * t);
    }
    // The tail fades into the head, so the loop has no seam.
    std::vector<float> out(raw.begin(), raw.begin() + n);
    for (int i = 0; i < fade; ++i) {
        const float w = float(i) / float(fade);
        // At i = 0, out[0] is raw[n], the sample that follows raw[n-1], the last one kept. So when
        // the loop wraps, the sound carries on as raw did, then blends over to the head.
        out[size_t(i)] = w * raw[size_t(i)] + (1.f - w) * raw[size_t(n + i)];
    }
    return out;
}

}  // namespace

std::vector<float> synthesize(const SoundRecipe& recipe, int rate) {
    // Seeding from the name makes the same recipe give the same samples on every build.
    Noise noise(seedOf(recipe.name));
    std::vector<float> samples;
    if (recipe.kind == "knock")
        samples = knock(recipe, rate, noise);
    else if (recipe.kind == "crack")
        samples = crack(recipe, rate, noise);
    else if (recipe.kind == "whoosh")
        samples = whoosh(recipe, rate, noise);
    else if (recipe.kind == "creak")
        samples = creak(recipe, rate, noise);
    else if (recipe.kind == "melody")
        samples = melody(recipe, rate, noise);
    else if (recipe.kind == "rumble")
        samples = rumble(recipe, rate, noise);
    else
        throw std::runtime_error("unknown kind \"" + recipe.kind +
                                 "\" (knock, crack, whoosh, creak, melody or rumble)");
    // Scaled to the asked volume at its loudest.
    float peak = 0.f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // Peak normalization: for example, a peak of 0.5 at volume 80 gives gain 1.6, so the loudest
    // sample becomes 0.8. Silence gets gain 0 instead of a division by zero.
    const float gain = peak > 0.f ? float(recipe.volume) / 100.f / peak : 0.f;
    for (float& s : samples) s *= gain;
    return samples;
}

std::vector<uint8_t> wavFile(const std::vector<float>& samples, int channels, int bits, int rate) {
    const uint32_t bytesPerSample = uint32_t(bits / 8);
    // Each sample is written once per channel, so the data holds samples × channels × bytes per
    // sample.
    const uint32_t dataSize = uint32_t(samples.size()) * uint32_t(channels) * bytesPerSample;
    std::vector<uint8_t> out;
    auto text = [&](const char* four) { out.insert(out.end(), four, four + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // A 44-byte header of one fmt chunk and one data chunk, all little-endian. The RIFF size
    // counts everything after its own field, which is 36 + dataSize.
    text("RIFF");
    u32(36 + dataSize);
    text("WAVE");
    text("fmt ");
    // The fmt chunk is 16 bytes, and format 1 is uncompressed PCM.
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    // The byte rate, then the block align, which is the size of one frame across all channels.
    u32(uint32_t(rate) * uint32_t(channels) * bytesPerSample);
    u16(uint32_t(channels) * bytesPerSample);
    u16(uint32_t(bits));
    text("data");
    u32(dataSize);
    // Frames are interleaved, with the same value on each channel.
    for (float s : samples) {
        const float clamped = std::max(-1.f, std::min(1.f, s));
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit WAV is unsigned, centred on 128: -1 gives 1, 0 gives 128 and 1 gives 255.
                out.push_back(uint8_t(std::lround(clamped * 127.f) + 128));
            } else {
                const int v = int(std::lround(clamped * 32767.f));
                // 16-bit WAV is signed. The mask keeps the low 16 bits of a negative value's two's
                // complement, so -1 is written as 0xFFFF.
                u16(uint32_t(v) & 0xFFFFu);
            }
        }
    }
    return out;
}

int soundsMain(int argc, const char* const* argv) {
    if (argc != 3) {
        std::cerr << "Usage: " << argv[0]
                  << " SOUNDS.json FOLDER\n"
                     "Writes FOLDER/<name>.wav for every sound of the description, in its\n"
                     "\"channels\", \"bits\" (8 or 16) and \"rate\".\n";
        return 2;
    }
    try {
        const reswriter::Description description(argv[1]);
        const auto root = description.root();
        const int channels = root.member("channels").integer(1, 2);
        const int bits = root.member("bits").integer(8, 16);
        // The range check alone allows 9 to 15; only 8 and 16 are taken.
        if (bits != 8 && bits != 16) root.member("bits").fail("must be 8 or 16");
        const int rate = root.member("rate").integer(8000, 96000);
        for (const auto& sound : root.member("sounds").items()) {
            // Fields missing from the description keep SoundRecipe's defaults.
            SoundRecipe recipe;
            recipe.name = sound.member("name").text();
            recipe.kind = sound.member("kind").text();
            if (sound.has("milliseconds"))
                recipe.milliseconds = sound.member("milliseconds").integer(10, 10000);
            if (sound.has("pitch")) recipe.pitch = sound.member("pitch").integer(20, 10000);
            if (sound.has("volume")) recipe.volume = sound.member("volume").integer(1, 100);
            if (sound.has("notes"))
                for (const auto& note : sound.member("notes").items())
                    recipe.notes.push_back(note.integer(20, 10000));
            std::vector<float> samples;
            try {
                samples = synthesize(recipe, rate);
            } catch (const std::runtime_error& e) {
                // An unknown kind is reported against this sound's own entry in the description.
                sound.fail(e.what());
            }
            const std::vector<uint8_t> wav = wavFile(samples, channels, bits, rate);
            // Files are written one by one, so sounds before a failing one stay written.
            io::detail::replaceFile(std::string(argv[2]) + "/" + recipe.name + ".wav", wav.data(),
                                    wav.size());
        }
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sampledata
