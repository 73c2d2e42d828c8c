// The dynamic asset handler: requirement sets made current and not current,
// the use count of each asset file, and what the resources hold after each
// step. Its files are images/<profile>/<name>.dat of the test bundle.

#include "DrawingSupport.h"
#include "DynamicHandler.h"

#include <game/LuaResources.h>
#include <io/PathName.h>

#include <map>
#include <set>
#include <string>

namespace {

class DynamicHandlerTest : public DrawingTest {
protected:
    // SetUp must run in this order: the handler must exist before its selector is set, and the
    // selector must be in place before addreq. The folder of each file is chosen when requirements
    // are added, so addreq already uses the selector, as the images/hi/e.dat check shows.
    void SetUp() override {
        DrawingTest::SetUp();
        run("createDynamicHandler('assets')");
        run("assets.setselector(function(name) if name == 'e' then return 'hi' end "
            "return 'lo' end)");
        // 'b.dat' in menu and 'b' in game name the same file, images/lo/b.dat. That is why b's
        // count reaches 2 when both sets are current, and why the handler holds five assets rather
        // than six.
        run("assets.addreq({menu = {sheets = {'a', 'b.dat'}},"
            "  game = {sheets = {'b', 'c'}, compos = {'pairs'}}, extra = {sheets = {'e'}}})");
    }

    game::Resources& resources() { return app->resources()->getResources(); }

    // The counts by asset name (the file name without folder or extension).
    std::map<std::string, int> counts() {
        // Keys are basenames, so the profile folder drops out of the key. Values are the reference
        // counts, which stay in the map at zero for assets the handler has already seen.
        std::map<std::string, int> result;
        for (const auto& asset : game->dynamicHandler()->currentAssets())
            result[io::PathName(asset.first).basename()] = asset.second.ref;
        return result;
    }

    // Reports what the resource manager really holds, whatever the counts say. A sheet is found by
    // its own name.
    std::set<std::string> loaded() {
        std::set<std::string> result;
        for (const char* sheet : {"a", "b", "c", "e"})
            if (resources().getSpriteSheet(sheet)) result.insert(sheet);
        // The pairs composite file is detected through one sprite it provides, pair_c.
        if (resources().getCompoSprite("pair_c")) result.insert("pairs");
        return result;
    }
};

// Each step runs on the state left by the steps before it, so reordering or removing a step
// changes the expected values of every later step. After release, a count of 0 unloads at once.
// After delayrelease, the asset stays loaded until the next load. After queueload, counts rise at
// once but only menu's already loaded a and b are present, with c, e and pairs (3) waiting.
TEST_F(DynamicHandlerTest, CountsFollowTheCurrentSets) {
    const struct {
        const char* call;
        std::map<std::string, int> counts;
        std::set<std::string> loaded;
        // The number of load jobs the resource manager still has pending after the call.
        int queued;
    } steps[] = {
        {"assets.load('menu')", {{"a", 1}, {"b", 1}}, {"a", "b"}, 0},
        {"assets.load({'game'})",
         {{"a", 1}, {"b", 2}, {"c", 1}, {"pairs", 1}},
         {"a", "b", "c", "pairs"},
         0},
        // Shared by the two sets, b stays.
        {"assets.release('menu')",
         {{"a", 0}, {"b", 1}, {"c", 1}, {"pairs", 1}},
         {"b", "c", "pairs"},
         0},
        {"assets.delayrelease('game')",
         {{"a", 0}, {"b", 0}, {"c", 0}, {"pairs", 0}},
         {"b", "c", "pairs"},
         0},
        // The delayed ones go while the next set loads.
        {"assets.load('menu')", {{"a", 1}, {"b", 1}, {"c", 0}, {"pairs", 0}}, {"a", "b"}, 0},
        {"assets.queueload({'game', 'extra', 'menu'})",
         {{"a", 1}, {"b", 2}, {"c", 1}, {"e", 1}, {"pairs", 1}},
         {"a", "b"},
         3},
        {"loaded = assets.loadqueued(2)",
         {{"a", 1}, {"b", 2}, {"c", 1}, {"e", 1}, {"pairs", 1}},
         {"a", "b", "c", "pairs"},
         1},
        {"loaded = assets.loadqueued()",
         {{"a", 1}, {"b", 2}, {"c", 1}, {"e", 1}, {"pairs", 1}},
         {"a", "b", "c", "e", "pairs"},
         0},
        {"assets.release({'game', 'extra', 'nothing'})",
         {{"a", 1}, {"b", 1}, {"c", 0}, {"e", 0}, {"pairs", 0}},
         {"a", "b"},
         0},
        // Everything the handler ever loaded comes back, whatever its count.
        {"assets.reload()",
         {{"a", 1}, {"b", 1}, {"c", 0}, {"e", 0}, {"pairs", 0}},
         {"a", "b", "c", "e", "pairs"},
         0},
    };
    for (const auto& step : steps) {
        run(step.call);
        EXPECT_EQ(counts(), step.counts) << step.call;
        EXPECT_EQ(loaded(), step.loaded) << step.call;
        // loadqueued(2) runs c and pairs and leaves e, so 1 is still queued. A later loadqueued()
        // with no argument empties the queue.
        EXPECT_EQ(resources().queueSize(), step.queued) << step.call;
    }
    // loadqueued returns what it ran: two, then the one left.
    EXPECT_EQ(number("loaded"), 1);
    // 'nothing' is not a defined set, so release logs it and still releases game and extra.
    EXPECT_TRUE(log.has("Asset requirements missing for nothing"));
    // A name that ends in .dat gets no second one, and the selector picks
    // the folder.
    const auto& assets = game->dynamicHandler()->currentAssets();
    // b is counted once, under the lo folder the selector gave it.
    EXPECT_EQ(assets.count("images/lo/b.dat"), 1u);
    EXPECT_EQ(assets.count("images/hi/e.dat"), 1u);
    // The five assets are a, b, c, e and pairs; released ones stay in the map with count 0.
    EXPECT_EQ(assets.size(), 5u);

    // Clears the log so the next checks can only match what printloaded wrote.
    log.all.clear();
    run("assets.printloaded()");
    EXPECT_TRUE(log.has("Currently loaded:"));
    // After the last release only menu remains current, so it is the set listed.
    EXPECT_TRUE(log.has("  menu"));
}

// Loads pairs through two sets and the sheet c through one, then drops only the sheet. The
// composite must still draw its two quads with a texture.
TEST_F(DynamicHandlerTest, ACompositeOutlivesTheSheetItsSpritesCameFrom) {
    run("assets.addreq({withSheet = {sheets = {'c'}, compos = {'pairs'}},"
        "  compoOnly = {compos = {'pairs'}}})");
    // Releasing withSheet drops c to zero, so c unloads, while compoOnly keeps pairs at one.
    run("assets.load({'withSheet', 'compoOnly'}); assets.release('withSheet')");
    EXPECT_EQ(resources().getSpriteSheet("c"), nullptr);
    ASSERT_NE(resources().getCompoSprite("pair_c"), nullptr);
    run("setRenderState(0, 0); drawCompoSprite('pair_c', 100, 100)");
    const std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0].texture, nullptr);
}

TEST_F(DynamicHandlerTest, MistakesAreTheScriptsErrors) {
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"createDynamicHandler('other')", "Dynamic asset handler already initialized"},
        {"assets.addreq()", "addreq takes one table of requirement sets, not 0 arguments"},
        {"assets.addreq({}, {})", "not 2 arguments"},
        {"assets.addreq({clash = {compos = {'a'}}})",
         "sheet type mismatch: images/lo/a.dat is listed as a sprite sheet and as a composite"},
        {"assets.setselector(5)", "Excepted type FUNCTION"},
        {"assets.load(5)", "load takes a set id or a table of set ids"},
        {"assets.setselector(function(name) return {} end); assets.addreq({x = {sheets = {'q'}}})",
         "for \"q\", not a folder name"},
    };
    // gtest evaluates the streamed message only on failure, so the call runs a second time just to
    // print its text.
    for (const auto& c : cases)
        EXPECT_NE(error(c.call).find(c.error), std::string::npos)
            << c.call << ": " << error(c.call);
    // Nothing of the refused requirements was kept.
    log.all.clear();
    // Neither set was stored, because clash failed the type check and x failed the folder check.
    run("assets.load({'clash', 'x'})");
    EXPECT_TRUE(log.has("Asset requirements missing for clash"));
    EXPECT_TRUE(log.has("Asset requirements missing for x"));
    // A key that is not a text is reported and skipped.
    log.all.clear();
    // Resets the selector, since the previous case left one that returns a table.
    run("assets.setselector(function(name) return 'lo' end)");
    // The first entry has key 1, not a string; it is logged and skipped, while named is still
    // added.
    run("assets.addreq({{sheets = {'d'}}, named = {sheets = {'d'}}})");
    EXPECT_TRUE(log.has("Invalid requirement id in dynamic asset profile, should be a string"));
    run("assets.load('named')");
    EXPECT_NE(resources().getSpriteSheet("d"), nullptr);
}

// print is already a field, so the handler is refused and none is created.
TEST_F(GameTest, TheHandlerTakesANameThatIsNotInUse) {
    start();
    EXPECT_NE(error("createDynamicHandler('print')").find("\"print\" is already a field"),
              std::string::npos);
    EXPECT_EQ(game->dynamicHandler(), nullptr);
    run("createDynamicHandler('assets')");
    // The handler is reachable both by its bare name and as this.assets.
    EXPECT_TRUE(boolean("assets == this.assets and _G.type(assets.load) == 'function'"));
}

}  // namespace
