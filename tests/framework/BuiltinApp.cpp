// A small application for the shell's tests, run by the shell's own entry: it
// draws known colours and shapes, follows the touches, quits on Escape and
// saves how many frames it ran when it is deleted.

#include <framework/App.h>
#include <framework/OSInterface.h>
#include <framework/linux/LinuxMain.h>
#include <gr/Context.h>
#include <io/AppDataOutputStream.h>
#include <lang/log.h>

#include <cmath>
#include <exception>
#include <string>

namespace {

const char* const kTag = "BuiltinApp";

class BuiltinApp : public framework::App {
public:
    explicit BuiltinApp(framework::OSInterface* os) : App(os) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "The built-in application runs; Escape quits");
    }

    ~BuiltinApp() override {
        // Destructors must not throw: a failed save is reported here, and io
        // counts it for the exit status.
        try {
            io::AppDataOutputStream out("builtin.txt");
            const std::string text = "frames " + std::to_string(m_frames) + "\n";
            out.write(text.data(), int(text.size()));
            out.close();
            const std::string name = out.toString();
            lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                           "Saved %d frames to %s", m_frames, name.c_str());
        } catch (const std::exception& e) {
            lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                           "The save failed: %s", e.what());
        }
    }

    void update(float, gr::Context* context, int) override {
        ++m_frames;
        if (!context) return;
        const int w = context->width();
        const int h = context->height();

        context->clear(0xFF1E2A3A, true, true, false);
        // Red, green, blue and white squares across the upper half.
        const unsigned colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        const int side = h / 4;
        for (int i = 0; i < 4; ++i)
            context->fillRect2D(colours[i], w * (2 * i + 1) / 8 - side / 2, h / 4 - side / 2, side,
                                side);
        context->drawLine2D(0xFFFFFFFF, 0, h / 2, w, h / 2, 2);
        context->fillCircle2D(0xFFFFFF00, w / 2, h * 3 / 4, h / 6);
        // An orange square that swings to and fro along the bottom.
        const float swing = 0.5f + 0.5f * std::sin(context->time() * 2.f);
        const int box = h / 12;
        context->fillRect2D(0xFFFF8000, int(swing * float(w - box)), h - box - 4, box, box);
        for (const framework::TouchEvent& touch : touches())
            context->fillCircle2D(0xFF00FFFF, touch.x, touch.y, 12);
        context->present();
    }

    void keyDown(KeyType key) override {
        if (key == KEY_ESCAPE) quit(0);
    }

private:
    int m_frames = 0;
};

}  // namespace

namespace framework {

void configure(App::Configuration& config, OSInterface&) {
    config.name = "dallowmere";
    config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT);
    config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT);
    config.renderer.push_back(gr::Context::PLATFORM_GLES1);
}

App* init(OSInterface* os, gr::Context*) {
    return new BuiltinApp(os);
}

}  // namespace framework

int main(int argc, char** argv) {
    return framework::linuxMain(argc, argv);
}
