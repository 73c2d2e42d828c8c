// Feeds the bytes to a streamed clip of one file kind and reads it through,
// in steps and after seeks, as the mixer would.
#include <audio/AudioClip.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        lang::Ptr<io::InputStream> stream =
            new io::ByteArrayInputStream(data, static_cast<int>(size));
        lang::Ptr<audio::AudioClip> clip =
            new audio::AudioClip(nullptr, stream, static_cast<io::FileFormat>(AUDIO_FUZZ_FORMAT));
        lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
        std::vector<uint8_t> buffer(4096);
        // Decoded output is bounded by what the input can hold, with room
        // for the decoder's expansion.
        long total = 0;
        for (int n; (n = clip->getData(buffer.data(), 1000, cursor.ptr())) > 0;) {
            total += n;
            if (total > 64L * 1024 * 1024) __builtin_trap();
        }
        for (int position : {0, 3, 4096, static_cast<int>(total / 2), static_cast<int>(total)}) {
            cursor->setPosition(position);
            clip->getData(buffer.data(), static_cast<int>(buffer.size()), cursor.ptr());
        }
    } catch (const lang::Exception&) {
    }
    return 0;
}
