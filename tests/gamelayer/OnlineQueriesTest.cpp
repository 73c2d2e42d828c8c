// The online queries against a server on 127.0.0.1: the latest version, the
// main-menu advertisement with its image, the installed games, replies that
// do not read, and a game that goes while its requests are in flight.

#include "../HostileText.h"
#include "GameTest.h"
#include "RecordingContext.h"
#include "SchemeHandlers.h"
#include "TestServer.h"

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <img/ImageWriter.h>
#include <io/ByteArrayOutputStream.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Of the games a server lists, only one with the scheme "bee" is installed.
const pftest::SchemeHandlers& s_installedGames = pftest::SchemeHandlers::install({"bee"});

using Strings = std::vector<std::string>;

// width x height pixels of 32-bit RGBA, each a different colour.
std::vector<uint8_t> pixelsOf(int width, int height) {
    // The size is computed in size_t so that width × height × 4 cannot overflow int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // The byte values repeat only every 256 bytes, so the test detects a swapped channel or a
    // shifted row.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    return pixels;
}

// Encodes the pixels to PNG in memory and returns the bytes as a body the server can send.
std::string pngOf(const std::vector<uint8_t>& pixels, int width, int height) {
    io::ByteArrayOutputStream out;
    img::ImageWriter::writePNG(out, pixels.data(), width, height,
                               gr::SurfaceFormat::SURFACE_A8B8G8R8);
    return std::string(out.data().begin(), out.data().end());
}

class OnlineQueriesTest : public GameTest {
protected:
    // Every route is registered before server.start(). The Lua stubs then replace the game's
    // callbacks and record their arguments in globals that the tests read back.
    void SetUp() override {
        GameTest::SetUp();
        serve("/drm/checklatest.php", "text/plain");
        serve("/ad.json", "application/json");
        serve("/ad.png", "image/png");
        serve("/games.json", "application/json");
        // This route records its target, wakes waitUntilHeld, and then blocks for up to 60 s until
        // release(). wait_for frees the mutex while it waits, so other routes still answer.
        // heldAnswered becomes true only once the handler gets past the wait.
        server.server().Get("/held", [this](const httplib::Request& request, httplib::Response&) {
            std::unique_lock<std::mutex> lock(mutex);
            targets.push_back(request.target);
            held.notify_all();
            held.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
            heldAnswered = true;
        });
        server.start();
        setVersionServer(server.url(""));
        start();
        run(R"(
            adPages = {}
            function openMainMenuAdPage(sprite, link, video, timestamp)
                adPages[#adPages + 1] = {sprite = sprite, link = link, video = video,
                                         timestamp = timestamp}
            end
            function setInstalledApps(names, lifetime, response)
                installed = {names = names, lifetime = lifetime, response = response}
            end
            function setInstalledAppsOffline(names) offline = names end
        )");
    }

    // Releasing first lets a still-blocked held handler return, so shutting the server down does
    // not wait out the 60 s.
    void TearDown() override {
        release();
        GameTest::TearDown();
    }

    // The route answers with what replies holds for it at the time.
    void serve(const std::string& path, const std::string& type) {
        // The body is looked up when each request arrives, so a test can change it between queries
        // with reply(). The lock is needed because handlers run on the server's threads.
        server.server().Get(
            path, [this, path, type](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard<std::mutex> lock(mutex);
                targets.push_back(request.target);
                if (replies.count(path))
                    response.set_content(replies[path], type.c_str());
                else
                    response.status = 404;
            });
    }

    void reply(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        replies[path] = body;
    }

    // What the server was asked for since the last call.
    Strings requests() {
        // Swapping the list out empties it, so each check sees only the requests made since the
        // previous one.
        std::lock_guard<std::mutex> lock(mutex);
        Strings seen;
        seen.swap(targets);
        return seen;
    }

    // Writes appsettings.json into the app data folder with the address as versionServer. The
    // address is inserted as it stands.
    void setVersionServer(const std::string& address) {
        std::ofstream(appData() + "/appsettings.json")
            << "{\"versionServer\": \"" << address << "\"}";
    }

    // Waits for every query to end, then runs the frame that delivers.
    void settle() {
        // The loop polls up to 6000 times at 5 ms, about 30 s in all. The ASSERT then fails the
        // test if any query is still running.
        for (int i = 0; i < 6000 && game->onlineQueries().running() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(game->onlineQueries().running(), 0);
        frame();
    }

    // Counts exact matches over the whole log. Tests compare the count before and after a query to
    // require exactly one new report.
    int logged(const std::string& line) const {
        return static_cast<int>(std::count(log.all.begin(), log.all.end(), line));
    }

    // Waits up to 30 s for the held handler to record "/held". The handler notifies the same
    // condition variable.
    void waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        held.wait_for(lock, std::chrono::seconds(30), [this] {
            return std::find(targets.begin(), targets.end(), "/held") != targets.end();
        });
    }

    // Setting the flag under the lock and notifying wakes the held handler. Calling this twice is
    // harmless.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        held.notify_all();
    }

    // Guards replies, targets, released and heldAnswered, which the test thread and the server
    // threads share.
    std::mutex mutex;
    std::condition_variable held;
    bool released = false;
    bool heldAnswered = false;
    std::map<std::string, std::string> replies;
    Strings targets;
    net::test::TestServer server;
};

TEST_F(OnlineQueriesTest, TheLatestVersion) {
    const struct {
        const char* reply;
        bool delivered;
    } cases[] = {
        // Three pairs and the trailing "&": four parts.
        {"status=1&latest=2.1.0&url=http://127.0.0.1/get?a=b&", true},
        {"status=1&latest=2.1.0&url=http://127.0.0.1/get?a=b", false},
        {"status=1&latest=2.1.0&url=javascript:alert(1)&", false},
        {"<html>Not found</html>", false},
        // Four parts, but no version in them.
        {"&&&", false},
        {"status=1&latest=&url=http://127.0.0.1/get&", false},
        {"status=1&url=http://127.0.0.1/get&&", false},
    };
    // Each case clears version, asks again and settles. It expects exactly one request, and a
    // version only where the reply is delivered.
    for (const auto& c : cases) {
        reply("/drm/checklatest.php", c.reply);
        run("version = nil; requestLatestVersionNumber()");
        settle();
        EXPECT_EQ(requests(), Strings{"/drm/checklatest.php?version=1.0.0&debugVersion=1.1.0"})
            << c.reply;
        EXPECT_EQ(boolean("version ~= nil"), c.delivered) << c.reply;
        if (c.delivered) {
            EXPECT_EQ(text("version.latest"), "2.1.0");
            EXPECT_EQ(text("version.url"), "http://127.0.0.1/get?a=b");
        }
        // A further frame neither clears a delivered version nor delivers a late one.
        frame();
        EXPECT_EQ(boolean("version ~= nil"), c.delivered) << c.reply;
    }

    // The script's version text is data in the query.
    run("gameVersionNumber = '1.2 beta&x=1'; requestLatestVersionNumber()");
    settle();
    // The space, & and = are percent-encoded as %20, %26 and %3D, so the script's text cannot add
    // parameters to the query.
    EXPECT_EQ(requests(),
              Strings{"/drm/checklatest.php?version=1.2%20beta%26x%3D1&debugVersion=1.1.0"});

    // Without an address nothing is asked.
    setVersionServer("file:///etc");
    run("version = nil; requestLatestVersionNumber()");
    settle();
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(boolean("version == nil"));
}

TEST_F(OnlineQueriesTest, TheMainMenuAdvertisement) {
    const std::vector<uint8_t> pixels = pixelsOf(6, 4);
    reply("/ad.png", pngOf(pixels, 6, 4));
    // Builds the JSON fragment for one item whose image points at this server's PNG route.
    const std::string item = R"("item0": {"image": ")" + server.url("/ad.png") + R"(", )";

    // No item: the timestamp is read and no image asked for.
    reply("/ad.json", R"({"timestamp": "t0", "media": {"itemCount": 0}})");
    run("checkMainMenuAd('" + server.url("/ad.json") + "')");
    settle();
    EXPECT_EQ(requests(), Strings{"/ad.json"});
    EXPECT_TRUE(log.has("Native: Got main menu ad timestamp: t0"));
    EXPECT_TRUE(log.has("Native: Ad item count: 0"));
    // With no items, openMainMenuAdPage is never called.
    EXPECT_EQ(number("#adPages"), 0);

    reply("/ad.json", R"({"timestamp": "t1", "media": {"itemCount": 1, )" + item +
                          R"("link": "https://127.0.0.1/offer", "video": "clip"}}})");
    run("checkMainMenuAd('" + server.url("/ad.json") + "')");
    settle();
    // With one item, the image is fetched after the description, and only then is the page opened.
    EXPECT_EQ(requests(), (Strings{"/ad.json", "/ad.png"}));
    ASSERT_EQ(number("#adPages"), 1);
    EXPECT_EQ(text("adPages[1].sprite"), "MAIN_MENU_AD_IMAGE");
    EXPECT_EQ(text("adPages[1].link"), "https://127.0.0.1/offer");
    EXPECT_EQ(text("adPages[1].video"), "clip");
    EXPECT_EQ(text("adPages[1].timestamp"), "t1");
    game::Resources& resources = app->resources()->getResources();
    game::SpriteSheet* sheet = resources.getSpriteSheet("MAIN_MENU_AD_SHEET");
    ASSERT_NE(sheet, nullptr);
    game::Sprite* sprite = resources.getSprite("MAIN_MENU_AD_IMAGE");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getSheet(), sheet);
    // The sprite takes the PNG's 6 × 4 size with its pivot at the centre, (3, 2).
    EXPECT_EQ((std::vector<int>{sprite->getWidth(), sprite->getHeight(), sprite->getPivotX(),
                                sprite->getPivotY()}),
              (std::vector<int>{6, 4, 3, 2}));
    auto* image = static_cast<gr::RecordingImage*>(sheet->getImage());
    // The decoded texture must match the source pixels byte for byte.
    EXPECT_EQ(image->recordingTexture()->pixels(), pixels);
    frame();
    EXPECT_EQ(number("#adPages"), 1);

    // Descriptions that are refused before any image is asked for, and an
    // image too large to show.
    reply("/ad.png", pngOf(pixelsOf(2049, 1), 2049, 1));
    // The cases are text that is not JSON, a description without a timestamp, a javascript link,
    // and a valid description whose 2049-pixel-wide image is fetched and then refused.
    const struct {
        std::string description;
        Strings requested;
    } refused[] = {
        {"<html>", {"/ad.json"}},
        {R"({"media": {"itemCount": 1, )" + item + R"("link": "https://a.b/"}}})", {"/ad.json"}},
        {R"({"timestamp": "t2", "media": {"itemCount": 1, )" + item +
             R"x("link": "javascript:alert(1)"}}})x",
         {"/ad.json"}},
        {R"({"timestamp": "t3", "media": {"itemCount": 1, )" + item +
             R"("link": "https://a.b/"}}})",
         {"/ad.json", "/ad.png"}},
    };
    for (const auto& c : refused) {
        reply("/ad.json", c.description);
        run("checkMainMenuAd('" + server.url("/ad.json") + "')");
        settle();
        EXPECT_EQ(requests(), c.requested) << c.description;
        frame();
        EXPECT_EQ(number("#adPages"), 1) << c.description;
    }
    // After the refusals, the sprite registered by the good ad is still the same object.
    EXPECT_EQ(resources.getSprite("MAIN_MENU_AD_IMAGE"), sprite);
}

// What a server answers reaches the log as text to read.
TEST_F(OnlineQueriesTest, AnAnswerIsLoggedAsText) {
    // cJSON takes control characters for white space.
    reply("/ad.json",
          "{\007\033 \"timestamp\": \"\\u001b]0;PWNED\\u0007\", \"media\": "
          "{\"itemCount\": 0}, \"padding\": \"" +
              std::string(32 * 1024, 'x') + "\"}");
    run("checkMainMenuAd('" + server.url("/ad.json") + "')");
    settle();
    // The escape and bell characters reach the log as \x1b and \x07 escapes.
    EXPECT_TRUE(log.has("Native: Got main menu ad timestamp: \\x1b]0;PWNED\\x07"));
    int lines = 0;
    for (const std::string& line : log.all) {
        if (line.rfind("Native: Got main menu ad", 0) != 0) continue;
        ++lines;
        EXPECT_TRUE(hostile::showsOnlyText(line));
    }
    // Exactly two lines match: the timestamp line and the item-count line.
    EXPECT_EQ(lines, 2);
}

TEST_F(OnlineQueriesTest, TheInstalledGames) {
    const std::string list =
        R"({"ttl": 60, "gameCount": 2, "game_0": {"name": "Ay", "scheme": "ay"},)"
        R"( "game_1": {"name": "Bee", "scheme": "bee"}})";
    reply("/games.json", list);
    run("checkInstalledAppsOnline('" + server.url("/games.json") + "')");
    settle();
    // Only "bee" is installed, so of the two games listed, only Bee is named.
    EXPECT_EQ(text("installed.names"), "Bee");
    EXPECT_EQ(number("installed.lifetime"), 60);
    // The raw reply is handed to the script unchanged, beside the names and the ttl as the
    // lifetime.
    EXPECT_EQ(text("installed.response"), list);

    // A scheme that is not one never reaches the launcher: that game is not
    // installed.
    reply("/games.json", R"({"gameCount": 2, "game_0": {"name": "Ay", "scheme": "bee; rm -rf"},)"
                         R"( "game_1": {"name": "Bee", "scheme": "bee"}})");
    // The first game's scheme begins with "bee" but is not a scheme, so only the second game
    // counts.
    run("installed = nil; checkInstalledAppsOnline('" + server.url("/games.json") + "')");
    settle();
    EXPECT_EQ(text("installed.names"), "Bee");

    // Lists that do not read are reported once, and the frames go on.
    for (const char* bad : {"{not json", R"({"gameCount": 2, "game_0": {"name": "Ay"}})"}) {
        reply("/games.json", bad);
        run("installed = nil; checkInstalledAppsOnline('" + server.url("/games.json") + "')");
        // The count is taken before settle(), so the expectation below demands exactly one new
        // report for this query.
        const int before = logged("Received an invalid game list JSON from the server");
        settle();
        frame();
        EXPECT_TRUE(boolean("installed == nil")) << bad;
        EXPECT_EQ(logged("Received an invalid game list JSON from the server"), before + 1) << bad;
    }
    // An error page is no list. The address is data in the report, never its
    // pattern.
    const std::string missing = server.url("/missing{0}%s.json");
    run("checkInstalledAppsOnline('" + missing + "')");
    settle();
    EXPECT_TRUE(boolean("installed == nil"));
    EXPECT_TRUE(log.has("Failed to load possible installed apps"));
    EXPECT_TRUE(std::any_of(log.all.begin(), log.all.end(), [&](const std::string& line) {
        // Only the status prefix "4" is checked, so any 4xx answer passes.
        return line.find(missing + " answered with the status 4") != std::string::npos;
    }));

    // The offline check parses the list passed to it in the same call, so no settle() is needed.
    run("checkInstalledAppsOffline('" + list + "')");
    EXPECT_EQ(text("offline"), "Bee");
    // A list with a count but no games raises a Lua error whose message contains "Malformed
    // response".
    EXPECT_NE(error("checkInstalledAppsOffline('{\"gameCount\": 1}')").find("Malformed response"),
              std::string::npos);
}

TEST_F(OnlineQueriesTest, TheGameGoesWhileItsRequestsAreInFlight) {
    const net::test::SilentListener silent;
    // The version query and the games query go to the silent listener, and the ad description goes
    // to the held route.
    setVersionServer(silent.url(""));
    run("checkMainMenuAd('" + server.url("/held") + "')");
    run("checkInstalledAppsOnline('" + silent.url("/games.json") + "')");
    run("requestLatestVersionNumber()");
    waitUntilHeld();
    // All three queries must still be running before the game goes.
    EXPECT_EQ(game->onlineQueries().running(), 3);
    // Every request is cancelled and its thread joined, without waiting for
    // an answer; none writes into the game that has gone.
    app.reset();
    // The handler thread may still write heldAnswered, so it is read under the lock.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(heldAnswered);
}

}  // namespace
