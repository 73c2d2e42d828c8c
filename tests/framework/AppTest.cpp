/*
 * Tests the App base class through BareApp, a subclass that draws nothing and counts touchCancel
 * calls. It covers key names and key flags, the touch list, activation, the one-instance registry,
 * path joining, quit and the Configuration defaults. The instance test expects no App to be alive
 * when it starts and leaves none behind. The path test builds the fakes log, shell, frame driver
 * and OS in that order, each taking the one before.
 */
#include "Fakes.h"

#include <gtest/gtest.h>

#include <string>

using framework::App;
using framework::TouchEvent;

namespace {

class BareApp : public App {
public:
    // The os pointer defaults to nullptr, so most tests run App without an OS interface; only the
    // path test passes one.
    explicit BareApp(framework::OSInterface* os = nullptr) : App(os) {}
    void update(float, gr::Context*, int) override {}
    int cancels = 0;
    // Counts each call, then runs App's own touchCancel so the base behaviour still happens; the
    // activation test reads the count.
    void touchCancel() override {
        ++cancels;
        App::touchCancel();
    }
};

// Sets only the id and position; any other field of TouchEvent keeps its default.
TouchEvent touch(std::int64_t id, int x, int y) {
    TouchEvent t;
    t.id = id;
    t.x = x;
    t.y = y;
    return t;
}

// Writes each touch as "id:x,y " with a trailing space, in list order. For example, touch 7 at
// (1,1) followed by touch 8 at (2,2) gives "7:1,1 8:2,2 ".
std::string ids(const App& app) {
    std::string text;
    for (const TouchEvent& t : app.touches())
        text += std::to_string(t.id) + ":" + std::to_string(t.x) + "," + std::to_string(t.y) + " ";
    return text;
}

TEST(App, KeyNames) {
    const std::string names =
        "NONE A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
        "PAGEDOWN PAGEUP HOME END INSERT DELETE RETURN SHIFT CONTROL TAB SPACE BACKSPACE PAUSE "
        "ESCAPE F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 LEFT RIGHT UP DOWN LBUTTON MBUTTON RBUTTON "
        "0 1 2 3 4 5 6 7 8 9 MULTIPLY ADD SUBTRACT DIVIDE LEFTSOFT RIGHTSOFT MIDDLE ASTERISK HASH "
        "CLEAR EDIT SEND VOLUME_UP VOLUME_DOWN KEY_GAMING_A KEY_GAMING_B KEY_BACK KEY_MENU KEY_ALT "
        "DASH KEY_ZOOM";
    std::string joined, table;
    // Keys 0 to 90 are the 91 names above. Both toString and the s_keysz table must give them, in
    // the same order.
    for (int key = 0; key < 91; ++key) {
        joined += std::string(key ? " " : "") + App::toString(App::KeyType(key));
        table += std::string(key ? " " : "") + framework::s_keysz[key];
    }
    EXPECT_EQ(joined, names);
    EXPECT_EQ(table, names);
    // Pins two enum values so any renumbering is caught: the mouse buttons begin at 57 and zoom is
    // the last key, at 90.
    EXPECT_EQ(App::KEY_LBUTTON, 57);
    EXPECT_EQ(App::KEY_ZOOM, 90);
    // One past the last key and a negative key both map to "UNKNOWN" rather than reading outside
    // the table.
    EXPECT_STREQ(App::toString(App::KeyType(91)), "UNKNOWN");
    EXPECT_STREQ(App::toString(App::KeyType(-1)), "UNKNOWN");
}

TEST(App, KeyFlagsOutsideTheRangeAreIgnored) {
    BareApp app;
    // setKeyDown stores the last valid key but ignores 91 and -1, which then read as up.
    app.setKeyDown(App::KEY_ZOOM, true);
    app.setKeyDown(App::KeyType(91), true);
    app.setKeyDown(App::KeyType(-1), true);
    EXPECT_TRUE(app.isKeyDown(App::KEY_ZOOM));
    EXPECT_FALSE(app.isKeyDown(App::KeyType(91)));
    EXPECT_FALSE(app.isKeyDown(App::KeyType(-1)));
    EXPECT_FALSE(app.isKeyDown(App::KEY_NONE));
}

TEST(App, TouchListKeepsBeginOrderAndMatchesById) {
    BareApp app;
    app.touchBegan(touch(7, 1, 1));
    app.touchBegan(touch(8, 2, 2));
    // Began appends even when the id is already listed, so the list can hold two entries for one
    // id. Moved and ended with an unknown id change nothing.
    app.touchBegan(touch(7, 3, 3));  // a duplicate id
    app.touchMoved(touch(9, 0, 0));  // unknown: nothing
    app.touchEnded(touch(9, 0, 0));
    EXPECT_EQ(ids(app), "7:1,1 8:2,2 7:3,3 ");
    // A move updates only the first entry with the id; the later duplicate keeps its position.
    app.touchMoved(touch(7, 5, 6));  // the first entry only
    EXPECT_EQ(ids(app), "7:5,6 8:2,2 7:3,3 ");
    // An end removes every entry with the id, duplicates included.
    app.touchEnded(touch(7, 0, 0));  // every entry
    EXPECT_EQ(ids(app), "8:2,2 ");
}

TEST(App, ActivateClearsKeysAndTouchesEitherWay) {
    // Both activate(true) and activate(false) call touchCancel exactly once and clear every key
    // flag and every touch.
    for (bool active : {true, false}) {
        BareApp app;
        for (int key = 0; key < 91; ++key) app.setKeyDown(App::KeyType(key), true);
        app.touchBegan(touch(1, 1, 1));
        app.activate(active);
        EXPECT_EQ(app.cancels, 1);
        EXPECT_TRUE(app.touches().empty());
        for (int key = 0; key < 91; ++key) EXPECT_FALSE(app.isKeyDown(App::KeyType(key))) << key;
    }
}

// Creating any App registers it as the single instance, and deleteApp deletes and unregisters it.
// A stack instance unregisters when it is destroyed, so initialized() is false again at the end.
TEST(App, OneInstanceAtATime) {
    EXPECT_FALSE(App::initialized());
    // The pointer is not kept: deleteApp below deletes the registered instance.
    new BareApp;
    EXPECT_TRUE(App::initialized());
    App::deleteApp();
    EXPECT_EQ(App::get(), nullptr);
    App::deleteApp();  // none: nothing
    {
        BareApp local;
        EXPECT_EQ(App::get(), &local);
    }
    EXPECT_FALSE(App::initialized());
}

TEST(App, PathJoinsDefaultDataPathDataFolderAndName) {
    struct Case {
        const char* defaultPath;
        const char* dataPath;
        const char* name;
        const char* expected;
    };
    // The default path, the data path and the name are joined. Backslashes become slashes, a
    // leading slash on the name and a trailing slash on the data path do not double, and "./" is
    // dropped. For example, "/opt/game", "data/" and "images\\a.png" give
    // "/opt/game/data/images/a.png".
    const Case cases[] = {
        {"", "", "a.lua", "a.lua"},
        {"", "data", "/levels/1.lua", "data/levels/1.lua"},
        {"/opt/game", "data/", "images\\a.png", "/opt/game/data/images/a.png"},
        {"/opt/game", "", "./b.png", "/opt/game/b.png"},
    };
    // Each fake takes the one before it, so they are built in this order. They outlive every app
    // made in the loop.
    fakes::Log log;
    fakes::Shell shell(log);
    framework::FrameDriver driver(shell);
    fakes::OS os(log, driver);
    for (const Case& c : cases) {
        os.defaultDataPath = c.defaultPath;
        // A new app for each case, created after defaultDataPath is set on the OS.
        BareApp app(&os);
        app.setDataPath(c.dataPath);
        EXPECT_EQ(app.path(c.name), c.expected)
            << c.defaultPath << " " << c.dataPath << " " << c.name;
    }
}

// quit only records the request and the exit code; nothing ends, and the test goes on using the
// app.
TEST(App, QuitOnlyRecords) {
    BareApp app;
    EXPECT_FALSE(app.quitRequested());
    app.quit(3);
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(app.exitCode(), 3);
}

// The defaults are 16-bit colour, 60 frames a second, full screen with a cursor, no depth or
// stencil buffer, orientation 0, a size of 0 by 0, and empty orientation and renderer lists.
TEST(App, ConfigurationDefaults) {
    const App::Configuration c;
    EXPECT_EQ(c.bits, 16);
    EXPECT_EQ(c.framerate, 60);
    EXPECT_TRUE(c.fullscreen);
    EXPECT_TRUE(c.showCursor);
    EXPECT_FALSE(c.depthbuffer);
    EXPECT_FALSE(c.stencilbuffer);
    EXPECT_EQ(int(c.orientation), 0);
    EXPECT_TRUE(c.autoOrientations.empty());
    EXPECT_TRUE(c.renderer.empty());
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.height, 0);
}

}  // namespace
