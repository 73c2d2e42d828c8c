#pragma once

#include <framework/App.h>
#include <framework/TouchEvent.h>
#include <gr/Context.h>

namespace framework {

class LinuxShell;
class ReplayRecorder;

// What the application is handed from outside, the same from the window
// (SDLInput) as from a replay: touches through the frame driver (so the first
// one is the mouse), keys, the wheel, turns of the device and activation. A
// recorder, when there is one, notes each as the application gets it.
class AppInput {
public:
    explicit AppInput(LinuxShell& shell) : m_shell(shell) {}
    AppInput(const AppInput&) = delete;
    AppInput& operator=(const AppInput&) = delete;

    // Null: nothing is noted. The recorder must outlive its use here.
    void setRecorder(ReplayRecorder* recorder) { m_recorder = recorder; }

    void touchBegan(const TouchEvent& touch);
    void touchMoved(const TouchEvent& touch);
    void touchEnded(const TouchEvent& touch);
    // A key already in that state is left alone. The back key going down is
    // told to the shell, whose end of the run names it.
    void key(App::KeyType key, bool down);
    void wheel(int delta);
    void orientation(gr::Context::OrientationType orientation);
    // The touches in progress end without a word to the application: its
    // source forgets them.
    void forgetTouches();
    void setActive(bool active);
    void viewDisappeared();

private:
    // The frame before whose tick the application gets what comes now.
    long long frame() const;

    LinuxShell& m_shell;
    ReplayRecorder* m_recorder = nullptr;
};

}  // namespace framework
