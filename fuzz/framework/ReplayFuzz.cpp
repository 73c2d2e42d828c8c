// Replay files as the headless shell reads them: a bad line is refused with
// its number and problem; anything else (a crash, a sanitizer report, an
// event out of its frame order) is a fault.
#include <framework/linux/Replay.h>
#include <io/IOException.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// The frame's two hooks, which a game defines: no game runs here.
namespace framework {
void configure(App::Configuration&, OSInterface&) {}
App* init(OSInterface*, gr::Context*) {
    return nullptr;
}
}  // namespace framework

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const framework::Replay replay = framework::Replay::parse(text, "fuzz.txt");
        long long frame = 0;
        for (const framework::Replay::Event& event : replay.events()) {
            if (event.frame < frame || event.frame < 1) std::abort();
            frame = event.frame;
        }
    } catch (const io::IOException&) {
    }
    return 0;
}
