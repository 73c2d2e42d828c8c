// The game class: building the game on the first frame, zoom, keys, the
// resolution switch, drawing and its end.

#include "ChainSupport.h"
#include "GameTest.h"

#include "encrypt.h"

#include "FakeGameCenterServices.h"

#include <lang/Exception.h>
#include <pf/common/DeviceID.h>
#include <pf/common/DeviceInfo.h>
#include <pf/linux/UserDefaults.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

namespace {

using Kova = DallowmereKova;

// Reads entries 1, 2, 3 and so on, stopping at the first index that does not hold a string. For
// example, {"a", "b", nil, "c"} gives {"a", "b"}, and an empty table gives an empty list.
std::vector<std::string> luaList(const lua::LuaTable& table) {
    std::vector<std::string> items;
    for (int i = 1; table.isString(i); ++i) items.push_back(table.getString(i));
    return items;
}

// Adds nothing of its own. start, frame, run, number, text, boolean, context, app, game, log and
// os all come from GameTest.
class KovaTest : public GameTest {};

// Calling start() alone draws nothing and runs no script update. The first frame(0.02) clears once
// to opaque white, presents once and gives the script's update a dt of 0.02.
TEST_F(KovaTest, FirstUpdateOnlyBuildsTheGame) {
    start();
    EXPECT_TRUE(context->clears().empty());
    EXPECT_EQ(context->presents(), 0);
    EXPECT_EQ(number("updates"), 0);

    frame(0.02f);
    ASSERT_EQ(context->clears().size(), 1u);
    EXPECT_EQ(context->clears()[0].argb, 0xFFFFFFFFu);
    EXPECT_EQ(context->presents(), 1);
    EXPECT_EQ(number("updates"), 1);
    EXPECT_FLOAT_EQ(number("lastDt"), 0.02f);

    // The script's colour is drawn opaque.
    run("setBGColor(300, -5, 127.9)");
    // Each channel is clamped and truncated: 300 becomes 0xFF, -5 becomes 0x00 and 127.9 becomes
    // 0x7F, giving 0xFF007F. The clear on the next frame adds the 0xFF alpha.
    EXPECT_EQ(game->getBGColor(), 0xFF007Fu);
    frame();
    EXPECT_EQ(context->clears().back().argb, 0xFFFF007Fu);
}

TEST_F(KovaTest, InitializeRunsInOrder) {
    start();
    // The start-up assets made the output; without a saved volume it plays
    // at full volume.
    ASSERT_NE(output(), nullptr);
    EXPECT_EQ(output()->getMasterVolume(), 1.f);
    // The basic texts the start-up assets made are loaded in English.
    EXPECT_EQ(text("res.getLocale()"), "en_EN");
    EXPECT_EQ(text("res.getString('TEXTS_BASIC', 'MENU_PLAY')"), "Play");
    // The rating prompt counted the launch.
    EXPECT_TRUE(log.has("GameAppirater::appStarted"));
    pf::UserDefaults::standard().synchronize();
    EXPECT_EQ(pf::UserDefaults::standard().getNumber("ratingPromptUses"), 1.);
    EXPECT_EQ(log.names,
              (std::vector<std::string>{"session", "Device Info", "Unique Device Info"}));
    const pf::DeviceInfo device;
    EXPECT_EQ(log.events[0], "{\"event\":\"Device Info\",\"parameters\":{\"Hardware Model\":\"" +
                                 device.getModel() + "\",\"OS Version\":\"" +
                                 device.getOSVersion() + "\"}}");
    // The script appends the name of each hook that initialization called, so this list checks the
    // order of the calls as well as which ones were made.
    lua::LuaTable calls = game->getTable("calls");
    EXPECT_EQ(luaList(calls), (std::vector<std::string>{"updateValues", "updateDailyActiveEvent",
                                                        "createStartUpAssets"}));

    EXPECT_EQ(text("imagePath"), "images");
    EXPECT_EQ(text("scriptPath"), "scripts");
    EXPECT_EQ(text("deviceModel"), "iphone");
    EXPECT_FALSE(boolean("isLiteVersion"));
    EXPECT_FALSE(boolean("gameCenterSupported"));
    EXPECT_EQ(text("iosHardwareModel"), device.getModel());
    EXPECT_EQ(text("iosVersion"), device.getOSVersion());
    EXPECT_EQ(text("uniqueDeviceId"), pf::DeviceID().getDeviceIDHash());
    EXPECT_TRUE(boolean("settings.uniqueDeviceInfoCollected"));
    EXPECT_EQ(number("starTable.level1[2]"), 2000);
    EXPECT_EQ(number("particleTable.smoke.count"), 12);
    // A table file that is missing is reported and left out.
    EXPECT_TRUE(boolean("leaderboards == nil"));
    EXPECT_FALSE(boolean("keyPressed.A"));
    EXPECT_FALSE(boolean("keyHold.KEY_ZOOM"));
    EXPECT_EQ(number("multitouchZoom.zoomCoolingTime"), -1);
    // The shader folder name carries the same model, iphone, that deviceModel reports.
    EXPECT_EQ(context->shaderPath(), "data_iphone/shaders/");
    EXPECT_TRUE(log.has("Unable to load lua file scripts/gamecenter/iphone/leaderboards.lua"));
}

TEST_F(KovaTest, GameCenterWhenAvailable) {
    // The fake service must exist before start() so that the game finds Game Center available and
    // authenticates once.
    pf::FakeGameCenterServices network;
    start();
    EXPECT_TRUE(boolean("gameCenterSupported"));
    EXPECT_EQ(network.journal, std::vector<std::string>{"authenticate"});
    // Ends the game while the fake service is still alive, because the service is destroyed at the
    // end of the test.
    app.reset();
}

TEST_F(KovaTest, SmoothWheelZoomEasesOut) {
    start();
    frame();
    // One wheel step upward from scale 1 aims at 1.2. The smooth zoom eases toward that target:
    // 1.175 after 0.25 s, then 1.2 after 0.5 s, where it stays.
    app->mouseWheel(1);
    EXPECT_TRUE(boolean("cursor.wheelTriggered"));
    EXPECT_EQ(number("cursor.wheel"), 1);
    frame(0.25f);
    EXPECT_NEAR(app->worldScale(), 1.175f, 1e-5f);
    // The wheel trigger lasts only through the frame that consumed it.
    EXPECT_FALSE(boolean("cursor.wheelTriggered"));
    frame(0.25f);
    EXPECT_FLOAT_EQ(app->worldScale(), 1.2f);
    frame(0.25f);
    EXPECT_FLOAT_EQ(app->worldScale(), 1.2f);
    // The scripts see half the change of scale while it differs from the last
    // wheel step's.
    EXPECT_GT(number("zoomLevel"), 0);
}

TEST_F(KovaTest, SteppedWheelZoom) {
    start();
    run("enableSmoothZooming(false)");
    // Each row gives the scale set before the step, the modifier held during the wheel event, the
    // wheel delta and the expected scale. The last two rows check the upper and lower ends, 100
    // and 0.01.
    struct Case {
        float scale;
        framework::App::KeyType held;
        int delta;
        float expected;
    } cases[] = {
        {0.5f, framework::App::KEY_NONE, 1, 0.6f},    {0.5f, framework::App::KEY_SHIFT, 1, 0.505f},
        {0.5f, framework::App::KEY_CONTROL, 1, 0.5f}, {2.f, framework::App::KEY_NONE, -1, 1.8f},
        {99.9f, framework::App::KEY_NONE, 1, 100.f},  {0.05f, framework::App::KEY_NONE, -1, 0.01f},
    };
    for (const Case& c : cases) {
        run("setWorldScale(" + std::to_string(c.scale) + ")");
        // The modifier is held only around the wheel event so that it cannot carry into the next
        // row.
        app->setKeyDown(c.held, true);
        app->mouseWheel(c.delta);
        app->setKeyDown(c.held, false);
        EXPECT_NEAR(app->worldScale(), c.expected, 1e-5f) << c.scale << " " << c.held;
    }
}

// A pinch scales by the ratio of the current touch distance to the distance at its start. Touch 2
// moves from 100 to 200 away from touch 1, so the scale doubles from 80 to 160. This goes beyond
// the wheel's 100 limit.
TEST_F(KovaTest, PinchScalesWithoutClamp) {
    start();
    run("setWorldScale(80)");
    app->touchBegan({1, 100, 100});
    app->touchBegan({2, 200, 100});
    frame();
    EXPECT_FLOAT_EQ(app->worldScale(), 80.f);
    app->touchMoved({2, 300, 100});
    frame();
    EXPECT_FLOAT_EQ(app->worldScale(), 160.f);
    EXPECT_EQ(number("touchcount"), 2);
    EXPECT_EQ(number("touches['2'].x"), 300);

    // A new pinch starts from the distance and scale it finds.
    app->touchEnded({2, 300, 100});
    frame();
    // Touch 3 begins 50 away from touch 1 at scale 160. Moving it to 25 away halves the distance,
    // so the scale goes from 160 to 80.
    app->touchBegan({3, 100, 150});
    frame();
    app->touchMoved({3, 100, 125});
    frame();
    EXPECT_FLOAT_EQ(app->worldScale(), 80.f);
}

TEST_F(KovaTest, FourTouchesCancelTheTouches) {
    start();
    // Four touches at once clear every touch, both in the app and in the script's touchcount.
    for (int i = 0; i < 4; ++i) app->touchBegan({i, i * 10, 0});
    frame();
    EXPECT_TRUE(app->touches().empty());
    EXPECT_EQ(number("touchcount"), 0);
}

TEST_F(KovaTest, ExportedKeysHoldForOneFrame) {
    start();
    // keyDown and keyUp set one-frame pressed and released flags under KEY_ names. setKeyDown sets
    // a held state that shows under LBUTTON. KEY_A does not appear as keyPressed.A.
    app->keyDown(framework::App::KEY_BACK);
    app->keyUp(framework::App::KEY_MENU);
    app->keyDown(framework::App::KEY_A);
    app->setKeyDown(framework::App::KEY_LBUTTON, true);
    frame();
    EXPECT_TRUE(boolean("keyPressed.KEY_BACK"));
    EXPECT_TRUE(boolean("keyReleased.KEY_MENU"));
    EXPECT_TRUE(boolean("keyHold.LBUTTON"));
    EXPECT_FALSE(boolean("keyPressed.A"));
    // On the second frame the pressed and released flags are gone, but the hold stays until
    // setKeyDown clears it.
    frame();
    EXPECT_FALSE(boolean("keyPressed.KEY_BACK"));
    EXPECT_FALSE(boolean("keyReleased.KEY_MENU"));
    EXPECT_TRUE(boolean("keyHold.LBUTTON"));
}

TEST_F(KovaTest, VolumeKeysReachTheOutput) {
    start();
    // Each key moves the volume by 0.1 and is clamped to 0..1, so 0.95 goes up to 1 and 0.05 goes
    // down to 0. settings.volume follows the output.
    const struct {
        float before;
        framework::App::KeyType key;
        float after;
    } cases[] = {
        {0.95f, framework::App::KEY_VOLUME_UP, 1.f},
        {0.05f, framework::App::KEY_VOLUME_DOWN, 0.f},
        {0.5f, framework::App::KEY_VOLUME_UP, 0.6f},
        {0.5f, framework::App::KEY_VOLUME_DOWN, 0.4f},
        // An output never started nor set plays at full volume.
        {-1.f, framework::App::KEY_VOLUME_DOWN, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        if (c.before < 0)
            run("res.createAudioOutput(2, 16, 44100)");
        else
            output()->setMasterVolume(c.before);
        app->keyDown(c.key);
        frame();
        EXPECT_FLOAT_EQ(output()->getMasterVolume(), c.after);
        EXPECT_FLOAT_EQ(number("settings.volume"), c.after);
    }
    // The keys' second names do the same.
    run("keyPressed.ADD = true");
    frame();
    // The last case left the volume at 0.9, so one step through ADD brings it to 1.
    EXPECT_FLOAT_EQ(output()->getMasterVolume(), 1.f);
}

TEST_F(KovaTest, TheSavedVolumeIsTheOutputsAtStart) {
    start();
    run("settings.volume = 0.3");
    // Ending the game saves settings.volume, and the next start sets the new output's volume from
    // it.
    app.reset();
    start();
    EXPECT_FLOAT_EQ(output()->getMasterVolume(), 0.3f);
}

TEST_F(KovaTest, ResolutionSwitchReturnsToFullSize) {
    // A 640x960 screen is reported as iphone4. Each request applies one resolution change and
    // clears changeResolution, and os.resolutions records the sizes in order.
    start(640, 960);
    EXPECT_EQ(text("deviceModel"), "iphone4");
    for (const char* wanted : {"HALF", "FULL", "HALF", "FULL"}) {
        run(std::string("changeResolution = true; wantedResolution = '") + wanted + "'");
        frame();
        EXPECT_FALSE(boolean("changeResolution"));
    }
    EXPECT_EQ(os.resolutions,
              (std::vector<std::pair<int, int>>{{320, 480}, {640, 960}, {320, 480}, {640, 960}}));

    run("setRetinaResolution(false)");
    EXPECT_EQ(number("screenWidth"), 320);
    run("setRetinaResolution(true)");
    EXPECT_EQ(number("screenWidth"), 640);
    EXPECT_EQ(number("screenHeight"), 960);
}

TEST_F(KovaTest, LandscapeSwitchKeepsTheSurfaceShape) {
    start(320, 480, gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT);
    // Starting at 320x480 in landscape and going to half size and back leaves the surface 480 wide
    // and 320 high.
    run("deviceModel = 'iphone4'; changeResolution = true; wantedResolution = 'HALF'");
    frame();
    run("changeResolution = true; wantedResolution = 'FULL'");
    frame();
    EXPECT_EQ(context->width(), 480);
    EXPECT_EQ(context->height(), 320);
}

TEST_F(KovaTest, ActivationReachesTheScript) {
    start();
    // Deactivating and then reactivating calls gamePaused and then gameResumed, so they are the
    // last two entries in the calls list.
    app->activate(false);
    app->activate(true);
    lua::LuaTable calls = game->getTable("calls");
    std::vector<std::string> list = luaList(calls);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[list.size() - 2], "gamePaused");
    EXPECT_EQ(list.back(), "gameResumed");
}

TEST_F(KovaTest, AudioFollowsTheSettingsSwitch) {
    start();
    // A stopped output plays nothing: the play is refused.
    const auto running = [this] {
        const bool playing = number("res.playAudio('wood_rolling', 0)") >= 0;
        run("res.stopAllAudio()");
        return playing;
    };
    EXPECT_FALSE(running());
    run("settings.audioEnabled = false");
    app->activateAudio(true);
    // Activation does not start the output while settings.audioEnabled is false.
    EXPECT_FALSE(running());
    run("settings.audioEnabled = true");
    app->activateAudio(true);
    EXPECT_TRUE(running());
    app->activateAudio(false);
    EXPECT_FALSE(running());
    frame();
    // Once audio is deactivated, a frame does not start it again.
    EXPECT_FALSE(running());
    // While active, every frame starts the output again.
    app->activateAudio(true);
    run("res.stopAudioOutput()");
    EXPECT_FALSE(running());
    frame();
    EXPECT_TRUE(running());
    // An input is started and stopped with the output.
    run("res.createAudioInput(1, 16, 8000)");
    app->activateAudio(false);
    app->activateAudio(true);
    EXPECT_TRUE(running());
}

TEST_F(KovaTest, EndSavesBiDataAndSettingsEnciphered) {
    start();
    run("bi_data.sessions = 3");
    // Ending the game writes bi_data.lua and settings.lua enciphered with the save key.
    // highscores.lua is not written in this run.
    app.reset();
    const CipherKeys keys = testKeys();
    std::vector<unsigned char> plain;
    ASSERT_TRUE(decrypt(keys.save, readBytes(appData() + "/bi_data.lua"), plain));
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("sessions = 3"), std::string::npos);
    ASSERT_TRUE(decrypt(keys.save, readBytes(appData() + "/settings.lua"), plain));
    EXPECT_NE(std::string(plain.begin(), plain.end()).find("uniqueDeviceInfoCollected = true"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(appData() + "/highscores.lua"));

    // The next start reads them back: the unique device information is sent once.
    log.names.clear();
    start();
    EXPECT_EQ(number("bi_data.sessions"), 3);
    // "Unique Device Info" is not sent again because the saved settings already have
    // uniqueDeviceInfoCollected set to true.
    EXPECT_EQ(log.names, (std::vector<std::string>{"session", "Device Info"}));
}

TEST_F(KovaTest, MouseMoveBeforeTheGameDoesNothing) {
    framework::App::Configuration config;
    framework::configure(config, os);
    context = new gr::RecordingContext();
    // Built directly rather than through start(), so no frame has yet built the game.
    Kova kova(&os, context.ptr());
    // This move comes before the first update and reaches no game. After update builds the game,
    // the same move sets cursor x to 3.
    kova.mouseMove(3, 4);
    kova.update(0.f, context.ptr(), 0);
    kova.mouseMove(3, 4);
    EXPECT_EQ(kova.game()->cursor().getNumber("x"), 3);
}

}  // namespace

namespace {

class KeyFileTest : public GameTest {
protected:
    // The error of making the game, empty when it starts.
    std::string startError() {
        context = new gr::RecordingContext();
        framework::App::Configuration config;
        framework::configure(config, os);
        try {
            DallowmereKova kova(&os, context.ptr());
        } catch (const lang::Exception& e) {
            return e.what();
        }
        return std::string();
    }
};

TEST_F(KeyFileTest, ABadKeyFileStopsTheStart) {
    const std::string keys = folder + "/keys.txt";
    const std::string good = readText(KB_GAMELAYER_KEYS);
    // bundleLine is "bundle=" plus 64 hex digits (7 + 64 characters). saveLine is "save=" plus 64
    // digits (5 + 64).
    const std::string bundleLine = good.substr(good.find("bundle="), 7 + 64);
    const std::string saveLine = good.substr(good.find("save="), 5 + 64);
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {bundleLine + "\n" + saveLine + "\n", nullptr},
        {bundleLine + "0\n" + saveLine + "\n",
         "line 1: the bundle key must be 64 hexadecimal digits (32 bytes), not 65 characters"},
        {bundleLine + "\n", "has no save key"},
    };
    // The key file path is set once, and each case rewrites the file before starting again.
    DallowmereKova::setKeyFile(keys);
    for (const auto& c : cases) {
        writeText(keys, c.text);
        const std::string message = startError();
        if (!c.message) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find("Cannot read the key file: Key file " + keys), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The error must never contain the key, checked here through its first 16 digits.
        EXPECT_EQ(message.find(bundleLine.substr(7, 16)), std::string::npos) << message;
    }
    std::filesystem::remove(keys);
    // Once the file is removed, the start fails when opening it.
    EXPECT_NE(startError().find("Cannot read the key file: Failed to open " + keys),
              std::string::npos);
}

TEST_F(KeyFileTest, AKeyFileThatIsAFifoStopsTheStartAtOnce) {
    const std::string fifo = folder + "/keys.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DallowmereKova::setKeyFile(fifo);
    // Opening a FIFO to read waits for a writer, so the start runs on another thread with a 30 s
    // limit. This lets the test fail instead of hanging.
    auto result = std::async(std::launch::async, [this] { return startError(); });
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A writer that comes and goes lets a waiting open return.
        ::close(::open(fifo.c_str(), O_WRONLY));
        ADD_FAILURE() << "the start waited for a writer on the FIFO";
    }
    const std::string message = result.get();
    EXPECT_NE(message.find("Key file " + fifo + " is not a regular file"), std::string::npos)
        << message;
}

// Without --key-file the data's key comes from the bundle and the saves' key
// from the user's key file, made on the first start and kept after.
TEST_F(KeyFileTest, TheDataKeyLiesInTheBundleAndTheSaveKeyIsTheUsers) {
    // An empty path selects the default keys: the bundle's keys.txt and the user's file under the
    // configuration folder.
    DallowmereKova::setKeyFile("");
    const std::string root = ownBundle();
    // Without keys.txt in the bundle, the start fails and the message names keys.txt.
    EXPECT_NE(startError().find("keys.txt"), std::string::npos);
    std::filesystem::copy_file(KB_GAMELAYER_KEYS, root + "/keys.txt");
    const std::string user = config() + "/dallowmere/keys.txt";
    EXPECT_FALSE(std::filesystem::exists(user));
    start();
    const CipherKeys bundleKeys = CipherKeys::readFile(KB_GAMELAYER_KEYS);
    const std::vector<unsigned char> save = app->cipherKeys().save;
    EXPECT_EQ(app->cipherKeys().bundle, bundleKeys.bundle);
    // The first start makes a new user save key that differs from the bundle file's key, and the
    // user's file holds that key.
    EXPECT_NE(save, bundleKeys.save);
    EXPECT_EQ(save, CipherKeys::readFile(user, true).save);
    app.reset();
    start();
    // A second start reads the same save key back instead of making a new one.
    EXPECT_EQ(app->cipherKeys().save, save);
}

TEST_F(KeyFileTest, TheAnalyticsKeyIsUsedButNeverShown) {
    const std::string keys = folder + "/keys.txt";
    // Appends an analytics key of 20 upper-case letters and digits to a valid key file.
    writeText(keys, readText(KB_GAMELAYER_KEYS) + "analytics=QWERTYUIOP0123456789\n");
    DallowmereKova::setKeyFile(keys);
    start();
    app.reset();
    // The session event is still the first thing sent.
    EXPECT_EQ(log.names.at(0), "session");
    for (const std::string& line : log.all)
        EXPECT_EQ(line.find("QWERTYUIOP0123456789"), std::string::npos) << line;
    // A well-formed key draws no warning.
    EXPECT_FALSE(log.has("The analytics key is not 20 upper-case letters and digits"));
}

}  // namespace
