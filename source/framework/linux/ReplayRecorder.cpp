#include <framework/linux/ReplayRecorder.h>

#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <algorithm>

namespace framework {

namespace {

const int MAX_FINGERS = 100;

}  // namespace

void ReplayRecorder::add(long long frame, Replay::Event::Kind kind, int value) {
    Replay::Event event;
    event.frame = frame;
    event.kind = kind;
    event.value = value;
    m_replay.add(event);
}

void ReplayRecorder::touch(long long frame, Replay::Event::Kind kind, const TouchEvent& touch) {
    Replay::Event event;
    event.frame = frame;
    event.kind = kind;
    event.id = touch.id;
    event.x = touch.x;
    event.y = touch.y;
    const auto found = m_fingers.find(touch.id);
    if (kind == Replay::Event::TOUCH_DOWN) {
        // The lowest finger free, as a hand would be written.
        int finger = 1;
        while (finger <= MAX_FINGERS &&
               std::any_of(m_fingers.begin(), m_fingers.end(),
                           [finger](const std::pair<const std::int64_t, int>& down) {
                               return down.second == finger;
                           }))
            ++finger;
        if (finger > MAX_FINGERS) {
            differs(frame, "more than " + std::to_string(MAX_FINGERS) + " fingers were down");
            return;
        }
        m_fingers[touch.id] = finger;
        event.finger = finger;
    } else {
        if (found == m_fingers.end()) return;
        event.finger = found->second;
        if (kind == Replay::Event::TOUCH_UP) m_fingers.erase(found);
    }
    m_replay.add(event);
}

void ReplayRecorder::key(long long frame, App::KeyType key, bool down) {
    // The game's key flags are cleared as it becomes active or resigns, which
    // the replay does not say: a change the replay holds already follows its
    // opposite, which the game skips on replay as it skipped the real one.
    const bool wasDown = m_keysDown.count(key) != 0;
    Replay::Event event;
    event.frame = frame;
    event.key = key;
    if (wasDown == down) {
        event.kind = down ? Replay::Event::KEY_UP : Replay::Event::KEY_DOWN;
        m_replay.add(event);
    }
    event.kind = down ? Replay::Event::KEY_DOWN : Replay::Event::KEY_UP;
    m_replay.add(event);
    if (down)
        m_keysDown.insert(key);
    else
        m_keysDown.erase(key);
}

void ReplayRecorder::wheel(long long frame, int delta) {
    add(frame, Replay::Event::WHEEL, delta);
}

void ReplayRecorder::orientation(long long frame, int orientation) {
    add(frame, Replay::Event::ORIENTATION, orientation);
}

void ReplayRecorder::forget(long long frame) {
    if (m_fingers.empty()) return;
    m_fingers.clear();
    add(frame, Replay::Event::FORGET);
}

void ReplayRecorder::active(long long frame, bool active) {
    add(frame, Replay::Event::ACTIVE, active ? 1 : 0);
}

void ReplayRecorder::hidden(long long frame) {
    add(frame, Replay::Event::HIDDEN);
}

void ReplayRecorder::step(long long frame, std::int64_t micros, std::int64_t fixed) {
    if (micros == fixed) return;
    // The game takes a step back as none, but its clock then reads earlier
    // than the replay's will.
    if (micros < 0) differs(frame, "the clock went back, which the replay holds as a step of 0");
    m_replay.setStep(frame, std::clamp<std::int64_t>(micros, 0, Replay::MAX_STEP));
}

void ReplayRecorder::differs(long long frame, const std::string& what) {
    for (const auto& known : m_differences)
        if (known.first == what) return;
    m_differences.emplace_back(what, frame);
}

std::string ReplayRecorder::text(long long lastFrame, const std::string& comment) const {
    Replay replay = m_replay;
    replay.setEnd(lastFrame + 1);
    const std::string text = replay.text(comment);
    // A fault of the run's clock or of the recorder fails the run here, not
    // a later replay of it.
    try {
        Replay::parse(text, "the recording");
    } catch (const io::IOException& e) {
        throw io::IOException(lang::Format("it would not play back: {0}", e.what()));
    }
    return text;
}

void ReplayRecorder::warnDifferences(const std::string& file) const {
    for (const auto& difference : m_differences)
        lang::log::log("Replay", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "%s does not repeat the run exactly: from frame %lld on, %s", file.c_str(),
                       difference.second, difference.first.c_str());
}

}  // namespace framework
