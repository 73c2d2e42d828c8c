/*
 * Hands each input the shell receives to the game (through the driver, or the driver's app for
 * keys and the wheel) and, when a recorder is set, writes the same event to it stamped with
 * frame(). The game gets each event first and the recorder second. Key and wheel events are
 * dropped, and so not recorded, while the driver has no app.
 */
#include <framework/linux/AppInput.h>

#include <framework/linux/LinuxShell.h>
#include <framework/linux/ReplayRecorder.h>

namespace framework {

// With 3 frames done, events are stamped 4, so the events of a run's first frame carry 1.
long long AppInput::frame() const {
    return m_shell.frames() + 1;
}

void AppInput::touchBegan(const TouchEvent& touch) {
    m_shell.driver().touchBegan(touch);
    if (m_recorder) m_recorder->touch(frame(), Replay::Event::TOUCH_DOWN, touch);
}

void AppInput::touchMoved(const TouchEvent& touch) {
    m_shell.driver().touchMoved(touch);
    if (m_recorder) m_recorder->touch(frame(), Replay::Event::TOUCH_MOVE, touch);
}

void AppInput::touchEnded(const TouchEvent& touch) {
    m_shell.driver().touchEnded(touch);
    if (m_recorder) m_recorder->touch(frame(), Replay::Event::TOUCH_UP, touch);
}

void AppInput::key(App::KeyType key, bool down) {
    App* app = m_shell.driver().app();
    // A key already in the asked state is dropped, neither handed over nor recorded: a second down
    // without an up reaches the app once.
    if (!app || app->isKeyDown(key) == down) return;
    if (down)
        app->keyDown(key);
    else
        app->keyUp(key);
    app->setKeyDown(key, down);
    if (m_recorder) m_recorder->key(frame(), key, down);
    // A desktop's back key is Escape, handed over just before it.
    if (down && key == App::KEY_BACK)
        m_shell.backKeyPressed(app->isKeyDown(App::KEY_ESCAPE) ? "Escape (the back key)"
                                                               : "the back key");
}

void AppInput::wheel(int delta) {
    App* app = m_shell.driver().app();
    if (!app) return;
    app->mouseWheel(delta);
    if (m_recorder) m_recorder->wheel(frame(), delta);
}

void AppInput::orientation(gr::Context::OrientationType orientation) {
    m_shell.driver().deviceOrientationChanged(orientation);
    if (m_recorder) m_recorder->orientation(frame(), orientation);
}

void AppInput::forgetTouches() {
    if (m_recorder) m_recorder->forget(frame());
}

void AppInput::setActive(bool active) {
    // Recorded only when the shell's setActive returns true.
    if (m_shell.setActive(active) && m_recorder) m_recorder->active(frame(), active);
}

void AppInput::viewDisappeared() {
    m_shell.driver().viewDisappeared();
    if (m_recorder) m_recorder->hidden(frame());
}

}  // namespace framework
