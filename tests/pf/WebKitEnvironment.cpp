/*
 * Sets up, once per test binary, the shared world the web-view tests run in: a private Xvfb
 * display and a dbus-daemon started as children tied to this process, a temporary root holding a
 * bundle of test pages, an outside folder and an app-data folder, and environment variables
 * pointing the toolkit at all of them. The environment registers itself with gtest during static
 * initialisation, and SetUp ends by creating one WebView so the toolkit is running before any test
 * starts. waitFor is how tests let the GLib main context run while they poll for a condition.
 * Nothing stops the children explicitly; each gets SIGTERM when this process dies.
 */
#include "WebKitEnvironment.h"

#include "SchemeHandlers.h"

#include <io/detail.h>
#include <lang/Ptr.h>
#include <pf/common/WebView.h>
#include <pf/linux/WebViewHost.h>

#include "linux/WebViewImpl_linux.h"

#include <glib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace pftest {

namespace {

// Before anything asks the desktop for a handler.
const SchemeHandlers& s_handlers = SchemeHandlers::install({"kbweb"});

::testing::Environment* const s_registered =
    ::testing::AddGlobalTestEnvironment(&WebKitEnvironment::get());

// Starts a program that ends when this process does, however it ends: the
// toolkit keeps its connections to the display and the bus to the last.
// Its standard output goes to the pipe end given, if any.
bool spawnTied(const std::vector<std::string>& arguments, int output) {
    // The parent's pid is read before fork so the child can detect a parent that died before
    // PR_SET_PDEATHSIG took effect; such a child exits at once rather than outliving it. Stdout
    // goes to the given descriptor, or to /dev/null when it is negative, and stderr always goes to
    // /dev/null; 127 marks a failed exec. Only a failed fork returns false here: a failed exec
    // shows up to the caller as no output on the pipe.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(output >= 0 ? output : null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return true;
}

// The first line a program writes, within half a minute.
std::string firstLine(int fd) {
    // Reads one byte per poll, and each poll waits up to 30 seconds, so the limit applies to every
    // byte rather than to the whole line. Time-out, EOF or a read error all give an empty string,
    // because the last byte seen is then not a newline. Reading byte by byte leaves anything after
    // the first line unread in the pipe.
    std::string line;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 30000) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    return c == '\n' ? line : std::string();
}

// With "-displayfd 1", Xvfb writes its chosen display number to stdout, which here is the pipe.
// The write end is closed in the parent right after spawning, so if Xvfb exits, the read sees EOF
// instead of waiting out the time-out. Returns ":N", or empty when no number arrived.
std::string startXServer() {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    const bool started = spawnTied(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, fds[1]);
    close(fds[1]);
    const std::string number = started ? firstLine(fds[0]) : std::string();
    close(fds[0]);
    return number.empty() ? number : ":" + number;
}

// Writes a session-bus config that listens on a socket inside the given folder and allows any
// send, own or eavesdrop. It then runs dbus-daemon in the foreground, printing its address to the
// pipe. The first line read is that address, or empty on failure.
std::string startBus(const std::string& folder) {
    const std::string config = folder + "/session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                             "<listen>unix:dir="
                          << folder
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n";
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    const bool started = spawnTied(
        {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"},
        fds[1]);
    close(fds[1]);
    const std::string address = started ? firstLine(fds[0]) : std::string();
    close(fds[0]);
    return address;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// The pages the tests load; each reports through the bridge once it has it.
void writePages(const std::string& data, const std::string& outside) {
    // whenBridged retries every 10 ms until callNativeFunction has been injected, because a page's
    // own scripts may run before the bridge exists.
    const std::string whenBridged =
        "<script>function whenBridged(f) { if (typeof callNativeFunction != 'function') "
        "return setTimeout(function() { whenBridged(f); }, 10); f(); }</script>\n";
    // The message holds a space and a percent sign, and the page tests expect both to reach the
    // listener unchanged.
    writeFile(data + "/call.html",
              "<html><head><title>Bridge page</title></head><body>" + whenBridged +
                  "<script>whenBridged(function() { callNativeFunction(\"f(1, 'a b', "
                  "'100%')\"); });</script></body></html>");
    writeFile(data + "/plain.html",
              "<html><head><title>Plain</title></head><body><p>plain</p></body></html>");
    writeFile(data + "/other.html",
              "<html><head><title>Other</title></head><body><p>other</p></body></html>");
    writeFile(data + "/links.html",
              "<html><head><title>Links</title></head><body>"
              "<a id='inside' href='other.html'>in</a>"
              "<a id='outside' href='kbweb://open?x=1&y=2'>out</a>"
              "<a id='blank' href='other.html' target='_blank'>new</a>"
              "<form id='form' action='other.html'><input name='q' value='1'></form>"
              "</body></html>");
    // A namespace of the page's own, and a function of the bridge's name.
    writeFile(data + "/namespace.html",
              "<html><head><title>Namespace</title><script>"
              "Wexholt = {Platform: {WebView: {own: 1, show: 'mine'}}};"
              "function callNativeFunction(m) { document.title = 'own'; }"
              "</script></head><body></body></html>");
    // lua.html calls reply(3, 'gold'), which the Lua test's api.reply turns into "gold3".
    writeFile(data + "/lua.html",
              "<html><head><title>Lua page</title></head><body>" + whenBridged +
                  "<script>whenBridged(function() { callNativeFunction(\"reply(3, 'gold')\"); "
                  "});</script></body></html>");
    writeFile(data + "/latin1.html",
              "<html><head><title>caf\xE9</title></head><body></body></html>");
    // Frames of a page load, and so are decided, before the page has loaded.
    writeFile(outside + "/sneak.html",
              "<html><head><title>Sneak</title></head><body>"
              "<iframe src='js-call:sneak()'></iframe>"
              "<iframe src='wv-call:Wexholt.Platform.WebView.hide'></iframe></body></html>");
}

}  // namespace

// Created on the heap and never deleted here, because gtest deletes environments registered with
// it. The function-local static lets the namespace-scope registration and every later call share
// one instance.
WebKitEnvironment& WebKitEnvironment::get() {
    // Owned by the test framework once registered.
    static WebKitEnvironment* environment = new WebKitEnvironment();
    return *environment;
}

// Everything lives under one mkdtemp root, so TearDown can remove it with a single call. Bundle
// and app-data paths, the bus and the display are all set before the first WebView, because the
// toolkit starts when that view is made. A failed ASSERT returns from SetUp early, leaving the
// later steps undone.
void WebKitEnvironment::SetUp() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/webkit-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_root = pattern;
    m_bundle = m_root + "/bundle";
    m_outside = m_root + "/outside";
    m_appData = m_root + "/appdata";
    for (const std::string& folder : {m_bundle + "/data", m_outside, m_appData, m_root + "/bus"})
        std::filesystem::create_directories(folder);
    writePages(m_bundle + "/data", m_outside);
    io::detail::setBundlePath(m_bundle);
    io::detail::setAppdataPath(m_appData);

    // The toolkit's settings schemas and the type database stay the
    // system's; only the URL handlers are the test's.
    const char* handlers = std::getenv("XDG_DATA_DIRS");
    // The usual system data folders are appended after whatever XDG_DATA_DIRS already lists, so
    // the earlier entries keep precedence. The system schemas stay findable even when the variable
    // was unset or empty.
    const std::string dataDirs =
        std::string(handlers ? handlers : "") + ":/usr/local/share:/usr/share";
    setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
    // Unsetting WAYLAND_DISPLAY leaves the toolkit only the X display set below. NO_AT_BRIDGE
    // keeps it from reaching for an accessibility bus, and the proxy exclusions keep requests to
    // the local test server direct.
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const std::string address = startBus(m_root + "/bus");
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const std::string display = startXServer();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.c_str(), 1);

    // The first view starts the toolkit on that display.
    lang::Ptr<pf::WebView> first = new pf::WebView(0, 0, 1, 1);
    // Fails the binary's setup with the implementation's stated reason when the view cannot use
    // the display. The view itself is released when SetUp returns, but the started toolkit stays.
    ASSERT_TRUE(first->impl().available()) << pf::WebViewImpl::unavailableReason();
}

// Only files are removed here; Xvfb and dbus-daemon get their death signal, set in spawnTied, when
// the process exits.
void WebKitEnvironment::TearDown() {
    // The server and the bus end with the process.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

// Replaces the whole file each call, so tests reset a setting by writing the file again.
void WebKitEnvironment::writeAppData(const std::string& name, const std::string& text) const {
    writeFile(m_appData + "/" + name, text);
}

// done() is checked before each pump, so an already-true condition returns at once, and false is
// returned only when done() is still false after the deadline. The 1 ms sleep happens only when
// the main context has nothing pending, which avoids a busy spin without delaying queued events.
bool waitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_pending(nullptr))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pf::WebViewHost::pump();
    }
    return true;
}

}  // namespace pftest
