// The game class: building the game on the first frame, zoom, keys, the
// resolution switch, drawing and its end.

#include "ChainSupport.h"
#include "GameTest.h"

#include "encrypt.h"

#include "FakeGameCenterServices.h"

#include <lang/Exception.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

namespace {

using Kova = DallowmereKova;

std::vector<std::string> luaList(const lua::LuaTable& table) {
    std::vector<std::string> items;
    for (int i = 1; table.isString(i); ++i) items.push_back(table.getString(i));
    return items;
}

class KovaTest : public GameTest {};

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
    EXPECT_EQ(game->getBGColor(), 0xFF007Fu);
    frame();
    EXPECT_EQ(context->clears().back().argb, 0xFFFF007Fu);
}

TEST_F(KovaTest, InitializeRunsInOrder) {
    start();
    const std::vector<std::string> expected = {"loadLocale TEXTS_BASIC en_EN", "useLocale en_EN",
                                               "setMasterVolume", "appStarted"};
    EXPECT_EQ(services.calls, expected);
    EXPECT_EQ(log.names,
              (std::vector<std::string>{"session", "Device Info", "Unique Device Info"}));
    EXPECT_EQ(log.events[0],
              "{\"event\":\"Device Info\",\"parameters\":{\"Hardware Model\":\"test-model\","
              "\"OS Version\":\"1.2\"}}");
    lua::LuaTable calls = game->getTable("calls");
    EXPECT_EQ(luaList(calls), (std::vector<std::string>{"updateValues", "updateDailyActiveEvent",
                                                        "createStartUpAssets"}));

    EXPECT_EQ(text("imagePath"), "images");
    EXPECT_EQ(text("scriptPath"), "scripts");
    EXPECT_EQ(text("deviceModel"), "iphone");
    EXPECT_FALSE(boolean("isLiteVersion"));
    EXPECT_FALSE(boolean("gameCenterSupported"));
    EXPECT_EQ(text("iosHardwareModel"), "test-model");
    EXPECT_EQ(text("uniqueDeviceId"), "ID0123");
    EXPECT_TRUE(boolean("settings.uniqueDeviceInfoCollected"));
    EXPECT_EQ(number("starTable.level1[2]"), 2000);
    EXPECT_EQ(number("particleTable.smoke.count"), 12);
    // A table file that is missing is reported and left out.
    EXPECT_TRUE(boolean("leaderboards == nil"));
    EXPECT_FALSE(boolean("keyPressed.A"));
    EXPECT_FALSE(boolean("keyHold.KEY_ZOOM"));
    EXPECT_EQ(number("multitouchZoom.zoomCoolingTime"), -1);
    EXPECT_EQ(context->shaderPath(), "data_iphone/shaders/");
    EXPECT_TRUE(log.has("Unable to load lua file scripts/gamecenter/iphone/leaderboards.lua"));
}

TEST_F(KovaTest, GameCenterWhenAvailable) {
    pf::FakeGameCenterServices network;
    start();
    EXPECT_TRUE(boolean("gameCenterSupported"));
    EXPECT_EQ(network.journal, std::vector<std::string>{"authenticate"});
    app.reset();
}

TEST_F(KovaTest, SmoothWheelZoomEasesOut) {
    start();
    frame();
    app->mouseWheel(1);
    EXPECT_TRUE(boolean("cursor.wheelTriggered"));
    EXPECT_EQ(number("cursor.wheel"), 1);
    frame(0.25f);
    EXPECT_NEAR(app->worldScale(), 1.175f, 1e-5f);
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
        app->setKeyDown(c.held, true);
        app->mouseWheel(c.delta);
        app->setKeyDown(c.held, false);
        EXPECT_NEAR(app->worldScale(), c.expected, 1e-5f) << c.scale << " " << c.held;
    }
}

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
    app->touchBegan({3, 100, 150});
    frame();
    app->touchMoved({3, 100, 125});
    frame();
    EXPECT_FLOAT_EQ(app->worldScale(), 80.f);
}

TEST_F(KovaTest, FourTouchesCancelTheTouches) {
    start();
    for (int i = 0; i < 4; ++i) app->touchBegan({i, i * 10, 0});
    frame();
    EXPECT_TRUE(app->touches().empty());
    EXPECT_EQ(number("touchcount"), 0);
}

TEST_F(KovaTest, ExportedKeysHoldForOneFrame) {
    start();
    app->keyDown(framework::App::KEY_BACK);
    app->keyUp(framework::App::KEY_MENU);
    app->keyDown(framework::App::KEY_A);
    app->setKeyDown(framework::App::KEY_LBUTTON, true);
    frame();
    EXPECT_TRUE(boolean("keyPressed.KEY_BACK"));
    EXPECT_TRUE(boolean("keyReleased.KEY_MENU"));
    EXPECT_TRUE(boolean("keyHold.LBUTTON"));
    EXPECT_FALSE(boolean("keyPressed.A"));
    frame();
    EXPECT_FALSE(boolean("keyPressed.KEY_BACK"));
    EXPECT_FALSE(boolean("keyReleased.KEY_MENU"));
    EXPECT_TRUE(boolean("keyHold.LBUTTON"));
}

TEST_F(KovaTest, VolumeKeysClampAndSave) {
    start();
    services.setMasterVolume(0.95f);
    app->keyDown(framework::App::KEY_VOLUME_UP);
    frame();
    EXPECT_FLOAT_EQ(services.getMasterVolume(), 1.f);
    EXPECT_FLOAT_EQ(number("settings.volume"), 1.f);

    services.setMasterVolume(0.05f);
    app->keyDown(framework::App::KEY_VOLUME_DOWN);
    frame();
    EXPECT_FLOAT_EQ(services.getMasterVolume(), 0.f);
    EXPECT_FLOAT_EQ(number("settings.volume"), 0.f);
}

TEST_F(KovaTest, ResolutionSwitchReturnsToFullSize) {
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
    run("deviceModel = 'iphone4'; changeResolution = true; wantedResolution = 'HALF'");
    frame();
    run("changeResolution = true; wantedResolution = 'FULL'");
    frame();
    EXPECT_EQ(context->width(), 480);
    EXPECT_EQ(context->height(), 320);
}

TEST_F(KovaTest, ActivationReachesTheScript) {
    start();
    app->activate(false);
    app->activate(true);
    lua::LuaTable calls = game->getTable("calls");
    std::vector<std::string> list = luaList(calls);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[list.size() - 2], "gamePaused");
    EXPECT_EQ(list.back(), "gameResumed");
}

TEST_F(KovaTest, AudioFollowsTheSettingsSwitch) {
    services.audioOutput = true;
    start();
    run("settings.audioEnabled = false");
    app->activateAudio(true);
    EXPECT_EQ(services.audioStarts, 0);
    run("settings.audioEnabled = true");
    app->activateAudio(true);
    EXPECT_EQ(services.audioStarts, 1);
    // While active, every frame starts the output again.
    frame();
    EXPECT_EQ(services.audioStarts, 2);
}

TEST_F(KovaTest, EndSavesBiDataAndSettingsEnciphered) {
    start();
    run("bi_data.sessions = 3");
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
    EXPECT_EQ(log.names, (std::vector<std::string>{"session", "Device Info"}));
}

TEST_F(KovaTest, MouseMoveBeforeTheGameDoesNothing) {
    framework::App::Configuration config;
    framework::configure(config, os);
    context = new gr::RecordingContext();
    Kova kova(&os, context.ptr(), &services);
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
            DallowmereKova kova(&os, context.ptr(), &services);
        } catch (const lang::Exception& e) {
            return e.what();
        }
        return std::string();
    }
};

TEST_F(KeyFileTest, ABadKeyFileStopsTheStart) {
    const std::string keys = folder + "/keys.txt";
    const std::string good = readText(KB_GAMELAYER_KEYS);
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
        EXPECT_EQ(message.find(bundleLine.substr(7, 16)), std::string::npos) << message;
    }
    std::filesystem::remove(keys);
    EXPECT_NE(startError().find("Cannot read the key file: Failed to open " + keys),
              std::string::npos);
}

TEST_F(KeyFileTest, AKeyFileThatIsAFifoStopsTheStartAtOnce) {
    const std::string fifo = folder + "/keys.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DallowmereKova::setKeyFile(fifo);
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

TEST_F(KeyFileTest, TheConfiguredKeyFileLiesInTheBundle) {
    DallowmereKova::setKeyFile("");
    const std::string root = ownBundle();
    EXPECT_NE(startError().find("keys.txt"), std::string::npos);
    std::filesystem::copy_file(KB_GAMELAYER_KEYS, root + "/keys.txt");
    EXPECT_EQ(startError(), "");
}

TEST_F(KeyFileTest, TheAnalyticsKeyIsUsedButNeverShown) {
    const std::string keys = folder + "/keys.txt";
    writeText(keys, readText(KB_GAMELAYER_KEYS) + "analytics=QWERTYUIOP0123456789\n");
    DallowmereKova::setKeyFile(keys);
    start();
    app.reset();
    EXPECT_EQ(log.names.at(0), "session");
    for (const std::string& line : log.all)
        EXPECT_EQ(line.find("QWERTYUIOP0123456789"), std::string::npos) << line;
    // A well-formed key draws no warning.
    EXPECT_FALSE(log.has("The analytics key is not 20 upper-case letters and digits"));
}

}  // namespace
