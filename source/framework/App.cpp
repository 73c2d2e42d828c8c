/*
 * Provides the base application, with an empty default for every input and lifecycle hook. The
 * most recently built App is registered as the single sm_app. Pressed keys are kept in an array
 * indexed by key code, and live touches in a list matched by touch id. Activation in either
 * direction clears both, and path places a name under the data folder formed from the OS interface
 * and setDataPath.
 */
#include <framework/App.h>

#include <framework/OSInterface.h>

#include <algorithm>
#include <cstring>

namespace framework {

// clang-format off
const char* const s_keysz[91] = {
    "NONE",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "PAGEDOWN", "PAGEUP", "HOME", "END", "INSERT", "DELETE", "RETURN", "SHIFT", "CONTROL", "TAB",
    "SPACE", "BACKSPACE", "PAUSE", "ESCAPE",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "LEFT", "RIGHT", "UP", "DOWN",
    "LBUTTON", "MBUTTON", "RBUTTON",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "MULTIPLY", "ADD", "SUBTRACT", "DIVIDE",
    "LEFTSOFT", "RIGHTSOFT", "MIDDLE", "ASTERISK", "HASH", "CLEAR", "EDIT", "SEND",
    "VOLUME_UP", "VOLUME_DOWN",
    "KEY_GAMING_A", "KEY_GAMING_B", "KEY_BACK", "KEY_MENU", "KEY_ALT", "DASH", "KEY_ZOOM"};
// clang-format on

App* App::sm_app = nullptr;

namespace {

// Keys outside 0..KEY_COUNT-1 are ignored by setKeyDown, read as up by isKeyDown and named
// "UNKNOWN" by toString.
bool inRange(App::KeyType key) {
    return key >= 0 && key < App::KEY_COUNT;
}

}  // namespace

App::App(OSInterface* os) : m_osInterface(os), m_quit(false), m_exitCode(0) {
    std::memset(m_keys, 0, sizeof(m_keys));
    // The latest App built replaces any earlier one as sm_app.
    sm_app = this;
}

App::~App() {
    // Clears the pointer only if it still names this App, so destroying a replaced App leaves the
    // newer one registered.
    if (sm_app == this) sm_app = nullptr;
}

void App::keyDown(KeyType) {}
void App::keyUp(KeyType) {}
void App::orientationChanged() {}
void App::resolutionChanged() {}
void App::mouseMove(int, int) {}
void App::motion(double, double) {}
bool App::setControlsPresent(bool) {
    return true;
}
void App::mouseWheel(int) {}

void App::touchBegan(const TouchEvent& touch) {
    m_touches.push_back(touch);
}

void App::touchMoved(const TouchEvent& touch) {
    auto it = std::find_if(m_touches.begin(), m_touches.end(),
                           [&](const TouchEvent& t) { return t.id == touch.id; });
    // A move for an id not in the list is dropped.
    if (it != m_touches.end()) *it = touch;
}

void App::touchEnded(const TouchEvent& touch) {
    // Removes every entry with that id; an unknown id changes nothing.
    m_touches.erase(std::remove_if(m_touches.begin(), m_touches.end(),
                                   [&](const TouchEvent& t) { return t.id == touch.id; }),
                    m_touches.end());
}

void App::touchCancel() {
    m_touches.clear();
}

void App::activate(bool) {
    std::memset(m_keys, 0, sizeof(m_keys));
    touchCancel();
}

void App::loadFromUrl(const std::string&) {}
bool App::activateAudio(bool) {
    return true;
}
bool App::safeToQuit() const {
    return true;
}
void App::softQuit() {}
void App::setMouseAvailable(bool) {}

void App::deleteApp() {
    App* app = sm_app;
    // Cleared before delete, so the destructor's check finds nothing left to clear.
    sm_app = nullptr;
    delete app;
}

void App::setDataPath(const std::string& dir) {
    m_dataPath = io::PathName(dir);
}

std::string App::path(const std::string& name) const {
    const io::PathName folder(m_osInterface->getDefaultDataPath(), m_dataPath.path());
    // The name goes under the data path, which itself goes under the OS interface's default data
    // path.
    return io::PathName(folder.path(), io::PathName(name).path()).path();
}

void App::setKeyDown(KeyType key, bool down) {
    if (inRange(key)) m_keys[key] = down ? 1 : 0;
}

bool App::isKeyDown(KeyType key) const {
    return inRange(key) && m_keys[key] != 0;
}

void App::quit(int code) {
    m_quit = true;
    m_exitCode = code;
}

const char* App::toString(KeyType key) {
    return inRange(key) ? s_keysz[key] : "UNKNOWN";
}

}  // namespace framework
