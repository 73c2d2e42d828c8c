// Script, table and level files through the whole read chain, on files the
// packer made.

#include "../HostileText.h"
#include "ChainSupport.h"
#include "GameTest.h"
#include "Particles.h"

#include <lua/LuaException.h>

#include <algorithm>
#include <filesystem>

namespace {

class LevelFilesTest : public GameTest {
protected:
    // The base set-up runs first and start() after it, so every test body begins on a started game
    // and can call run() at once.
    void SetUp() override {
        GameTest::SetUp();
        start();
    }

    // Index of the first log line equal to line. When none matches, find returns end and the
    // result is log.all.size(), which callers compare against to tell a missing line: a three-line
    // log with no match gives 3.
    size_t lineIndex(const std::string& line) const {
        return static_cast<size_t>(std::find(log.all.begin(), log.all.end(), line) -
                                   log.all.begin());
    }
    // The text of the error line logged after the line naming the file.
    std::string errorAfter(const std::string& line) const {
        // The i + 1 < size test covers both a missing line (i equals the size) and a match on the
        // last line. Either gives an empty string, which then fails the find checks of the
        // callers.
        const size_t i = lineIndex(line);
        return i + 1 < log.all.size() ? log.all[i + 1] : std::string();
    }
};

TEST_F(LevelFilesTest, EachOutcomeOfTheReadChain) {
    // Where the padding check passes the wrong key, the bytes are no archive.
    const bool padded = deciphers(
        testKeys().bundle, std::string(KB_GAMELAYER_BUNDLE) + "/data_iphone/chain/wrong_key.lua");
    // A null error marks the one file expected to load. Every other entry names a piece of the
    // message that must appear on the log line after the "Unable to load" line.
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"good", nullptr},
        {"wrong_key", padded ? "Error opening 7zip file" : "Cannot decipher"},
        {"not_7z", "Error opening 7zip file"},
        {"empty", "holds no Lua text: its archive is empty"},
        {"syntax_error", "Error while compiling Lua"},
        {"runtime_error", "attempt to index"},
        {"missing", "Failed to open"},
    };
    for (const auto& c : cases) {
        // For the entry "wrong_key" this gives "chain/wrong_key.lua", and the log line looked for
        // below is then "Unable to load lua file chain/wrong_key.lua".
        const std::string path = std::string("chain/") + c.file + ".lua";
        // Resetting target on each pass makes the "left as it was" check see this pass's value,
        // not a table left by an earlier good load.
        run("target = 'before'");
        // The log is cleared before the load so that lineIndex finds this file's line and
        // errorAfter reads the error logged right after it, not one from an earlier pass.
        log.all.clear();
        run("loadLuaFile('" + path + "', 'target')");
        const std::string unable = "Unable to load lua file " + path;
        // The good file must fill target with answer 42 and a three-element list, and must log no
        // failure for its path.
        if (!c.error) {
            EXPECT_EQ(number("target.answer"), 42);
            EXPECT_EQ(number("#target.list"), 3);
            EXPECT_FALSE(log.has(unable));
            continue;
        }
        // Reported, named, and the field left as it was.
        EXPECT_EQ(text("target"), "before") << c.file;
        EXPECT_TRUE(log.has(unable)) << c.file;
        const std::string error = errorAfter(unable);
        // The error must hold both the cause and the file's name, so a message about another file
        // does not pass.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
        EXPECT_NE(error.find(c.file), std::string::npos) << c.file << ": " << error;
    }
}

TEST_F(LevelFilesTest, TableFilesAreDataWithoutTheGlobals) {
    // An empty name runs the file in the game table itself.
    run("answer = nil; name = 'game'");
    run("loadLuaFile('chain/good.lua', '')");
    EXPECT_EQ(number("answer"), 42);
    // name was set to 'game' just before, so reading 'good' shows that the file's assignment
    // replaced the existing global instead of going into a table of its own.
    EXPECT_EQ(text("name"), "good");
}

TEST_F(LevelFilesTest, LoadLuaFileToObjectMakesAnObjectTable) {
    run("holder = {}; loadLuaFileToObject('chain/good.lua', holder, 'thing')");
    EXPECT_EQ(number("holder.thing.answer"), 42);
    // The object table links back to the game through gamelua, to itself through this, and to the
    // globals through _G. A failed load then leaves its field nil, and a call with two arguments
    // raises an error that states the count.
    EXPECT_TRUE(boolean("holder.thing.gamelua == this"));
    EXPECT_TRUE(boolean("holder.thing.this == holder.thing"));
    EXPECT_TRUE(boolean("holder.thing._G == _G"));
    run("loadLuaFileToObject('chain/wrong_key.lua', holder, 'other')");
    EXPECT_TRUE(boolean("holder.other == nil"));
    EXPECT_TRUE(log.has("Unable to load lua file chain/wrong_key.lua"));
    EXPECT_NE(error("loadLuaFileToObject('chain/good.lua', holder)")
                  .find("loadLuaFileToObject takes three arguments (path, table, name), not 2"),
              std::string::npos);
}

TEST_F(LevelFilesTest, LoadLevelReadsTheDefinitionsInOrder) {
    createGround();
    // The raised translation limit is set so that the later checks, b2_maxTranslation 2 and its
    // square 4, show that the load put the limit back.
    run("createBox('crate', '', 0, 5, 1, 1, 1, 0.5, 0, true, false, 0); setMaxTranslation(10)");
    run("_G.particles.addParticles('spark', 2, 0, -1, 0, 0, 0, 1, true)");
    run("_G.particles.addParticles('spark', 2, 0, -1, 0, 0, 0, 2, true)");
    run("_G.particles.addParticles('spark', 2, 0, -1, 0, 0, 0, 0, true)");
    run("addToTrajectory(1, 1, 1); startNewTrajectory(); addPuffToTrajectory(2, 1, 1)");
    // These preconditions make sure there is state to clear. The empty lists checked after the
    // load are then the load's doing, not a leftover of an empty start.
    ASSERT_EQ(game->particles()->levelParticles().size(), 2u);
    // The point added to list 0 and the puff added to list 4 must together count two before the
    // load.
    ASSERT_EQ(game->trajectoryPoints(0).size() + game->trajectoryPuffs(4).size(), 2u);
    log.all.clear();
    run("loadLevel('levels/level1')");

    const char* const lines[] = {"Loading materials...",
                                 "Loading damageFactors...",
                                 "Loading targets...",
                                 "Loading levelgoals...",
                                 "Loading scoreobjects...",
                                 "Loading characters...",
                                 "Loading hazard blocks...",
                                 "Loading wood blocks...",
                                 "Loading steel blocks...",
                                 "Loading glass blocks...",
                                 "Loading misc blocks...",
                                 "Loading static blocks...",
                                 "Loading static fragile blocks...",
                                 "Loading decoration blocks...",
                                 "Loading themes...",
                                 "Loading groups...",
                                 "Loading level from file...",
                                 "Removing physics objects..."};
    // Each line must be present, since ASSERT_LT fails when lineIndex returns the size, and at or
    // after the one before it. For example, if "Loading themes..." were logged before "Loading
    // static blocks...", its index would fall below previous.
    size_t previous = 0;
    for (const char* line : lines) {
        const size_t at = lineIndex(line);
        ASSERT_LT(at, log.all.size()) << line;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
    // Definition files that are not there are reported and skipped.
    EXPECT_TRUE(log.has("Unable to load lua file scripts/targets.lua"));
    EXPECT_TRUE(log.has("Unable to load lua file scripts/blocks_stone.lua"));

    // The global blockTable and the game's own field must be the same table, not two copies.
    EXPECT_TRUE(boolean("blockTable == this.blockTable"));
    EXPECT_EQ(number("blockTable.materials.rock.density"), 3);
    EXPECT_EQ(number("blockTable.damageFactors.character.damageMultiplier.wood"), 1.5);
    EXPECT_EQ(number("blockTable.themes.default.skyColor.b"), 30);
    EXPECT_EQ(text("blockTable.groups.towers[2]"), "WOOD_PLANK");
    // Merged definitions carry their index and group; junk is skipped.
    EXPECT_EQ(number("blockTable.blocks.WOOD_PLANK.index"), 2);
    EXPECT_EQ(text("blockTable.blocks.WOOD_PLANK.group"), "wood");
    EXPECT_TRUE(boolean("blockTable.blocks.NOT_A_DEFINITION == nil"));
    // WOOD_BOX is checked against whichever definition won. A width of 1 means the group must be
    // "wood"; any other width means "more_wood".
    const double width = number("blockTable.blocks.WOOD_BOX.width");
    EXPECT_EQ(text("blockTable.blocks.WOOD_BOX.group"), width == 1 ? "wood" : "more_wood");
    // A file's Ground replaces the built-in one.
    EXPECT_EQ(text("blockTable.blocks.Ground.material"), "rock");
    EXPECT_EQ(text("blockTable.blocks.Ground.group"), "static");

    // The level's table lands in loadedObjects while nothing of the old physics remains: no render
    // objects, no z-order entries, no bodies, and the loading flag is off again.
    EXPECT_EQ(text("loadedObjects.filename"), "level1.lua");
    EXPECT_EQ(text("loadedObjects.world.box1.definition"), "WOOD_BOX");
    EXPECT_TRUE(game->renderObjects().empty());
    EXPECT_TRUE(game->zOrderIndex().empty());
    EXPECT_EQ(game->world()->GetBodyCount(), 0);
    EXPECT_EQ(b2_maxTranslation, 2.f);
    EXPECT_EQ(b2_maxTranslationSquared, 4.f);
    EXPECT_FALSE(game->isLevelLoading());
    // The particles of every list and the paths of both groups go too.
    EXPECT_TRUE(game->particles()->gameParticles().empty());
    EXPECT_TRUE(game->particles()->levelParticles().empty());
    EXPECT_TRUE(game->particles()->menuParticles().empty());
    // Every trajectory list up to TRAJECTORY_LISTS is checked, not only the two filled above, so
    // no list may keep entries.
    for (int list = 0; list < GameLua::TRAJECTORY_LISTS; ++list) {
        EXPECT_TRUE(game->trajectoryPoints(list).empty()) << list;
        EXPECT_TRUE(game->trajectoryPuffs(list).empty()) << list;
    }

    // The world goes on: new objects fall and land.
    createGround();
    run("createBox('box', '', 0, 7, 1, 1, 1, 0.5, 0, true, false, 0); setPhysicsEnabled(true)");
    for (int i = 0; i < 60; ++i) frame();
    // The box starts at y 7 and after 60 frames must sit near 9.35, within 0.1. This shows that
    // larger y is downward in this world and that the box comes to rest on the new ground.
    EXPECT_NEAR(body("box")->GetPosition().y, 9.35f, 0.1f);
}

// The first load reads every definition file, and the deletion makes the second load skip
// damagefactors.lua. The markers then show that materials was rebuilt, so its marker is gone,
// while damageFactors kept the earlier table with its marker.
TEST_F(LevelFilesTest, AMissingDefinitionFileKeepsThePreviousTable) {
    const std::string root = ownBundle();
    run("loadLevel('levels/level1')");
    std::filesystem::remove(root + "/data_iphone/scripts/damagefactors.lua");
    run("blockTable.materials.marker = true; blockTable.damageFactors.marker = true");
    run("loadLevel('levels/level1')");
    EXPECT_TRUE(boolean("blockTable.damageFactors.marker"));
    EXPECT_TRUE(boolean("blockTable.materials.marker == nil"));
    EXPECT_TRUE(log.has("Unable to load lua file scripts/damagefactors.lua"));
}

TEST_F(LevelFilesTest, AFailedLevelLoadLeavesThePreviousLevel) {
    run("loadLevel('levels/level1')");
    createGround();
    run("createBox('crate', '', 0, 5, 1, 1, 1, 0.5, 0, true, false, 0)");
    // The entries are a level whose filename differs from its file, one with no filename, a
    // missing file, a file that does not compile, and a path that climbs out of the folder.
    const struct {
        const char* level;
        const char* message;
    } cases[] = {
        {"levels/misnamed",
         "The level file data_iphone/levels/misnamed.lua is named \"level1.lua\" inside, not "
         "\"misnamed.lua\""},
        {"levels/unnamed",
         "The level file data_iphone/levels/unnamed.lua does not set filename: it must be "
         "\"unnamed.lua\""},
        {"levels/missing", "Failed to open"},
        {"chain/syntax_error", "Error while compiling Lua"},
        {"../../escape", "leads outside"},
    };
    for (const auto& c : cases) {
        const std::string message = error(std::string("loadLevel('") + c.level + "')");
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(game->isLevelLoading()) << c.level;
        // After each failure the level1 table, the crate made since, and the translation limit of
        // 2 must all still be there.
        EXPECT_EQ(text("loadedObjects.filename"), "level1.lua") << c.level;
        EXPECT_NE(object("crate"), nullptr) << c.level;
        EXPECT_EQ(b2_maxTranslation, 2.f);
    }
}

// The name a level file gives itself is the file's: quoted as text to read.
TEST_F(LevelFilesTest, TheNameInsideALevelIsShownAsText) {
    const std::string root = ownBundle();
    const std::string source = folder + "/named.lua";
    // The hostile words are each written as the filename of a level, packed, and loaded, and each
    // must show up only as text in the error.
    for (const hostile::Word& word : hostile::words(1 << 20)) {
        SCOPED_TRACE(word.what);
        std::string name;
        // Control bytes, the double quote and the backslash go in as Lua decimal escapes, so the
        // Lua string holds the raw byte. A newline (10), for example, is written as \10.
        for (unsigned char c : word.text)
            name += c < 0x20 || c == '"' || c == '\\' ? "\\" + std::to_string(c)
                                                      : std::string(1, char(c));
        writeText(source, "filename = \"" + name + "\"\n");
        // The packer writes the plain source into the bundle's levels/named.lua with the test
        // keys, and must exit with 0 for the load below to read it.
        ASSERT_EQ(runPacker({"pack", "--key-file", KB_GAMELAYER_KEYS,
                             root + "/data_iphone/levels/named.lua", source}),
                  0);
        const std::string message = error("loadLevel('levels/named')");
        // rfind with start 0 returning 0 is a starts-with test: the message must open with the
        // fixed text before the quoted name.
        EXPECT_EQ(message.rfind("The level file data_iphone/levels/named.lua is named \"", 0), 0u);
        EXPECT_TRUE(hostile::showsOnlyText(message, hostile::told(word)));
    }
}

// Each level of a game that asks for it plays in a new world, made where the
// old one was: a long run of attempts does not split the heap, and the step
// that ran a load from a script finishes on a world that is there.
TEST_F(LevelFilesTest, DeterministicPhysicsMakesEachLevelANewWorldInTheOldOnesMemory) {
    run("setGameParameters({deterministicPhysics = true}); setPhysicsEnabled(true)");
    run("loadLevel('levels/level1')");
    frame();
    // The world pointer is taken after the first deterministic load. Each later load must hand
    // back this same address.
    b2World* const world = game->world();
    // Four boxes are staggered by 0.3 in x and 1.2 in y, so box 2 starts at (0.6, 6.1). After 60
    // frames their positions and angles are put in one string, so two runs compare exactly.
    const auto play = [this] {
        createGround();
        for (int i = 0; i < 4; ++i)
            run("createBox('b" + std::to_string(i) + "', '', " + std::to_string(0.3 * i) + ", " +
                std::to_string(8.5 - 1.2 * i) + ", 1, 1, 1, 0.5, 0, true, false, 0)");
        for (int i = 0; i < 60; ++i) frame();
        std::string at;
        for (int i = 0; i < 4; ++i) {
            const b2Body* box = body("b" + std::to_string(i));
            at += std::to_string(box->GetPosition().x) + "," +
                  std::to_string(box->GetPosition().y) + "," + std::to_string(box->GetAngle()) +
                  " ";
        }
        return at;
    };
    const std::string first = play();
    // The second entry swaps removeBlocks for a one-shot function that restores the original and
    // then loads. The load therefore starts from within a frame, as its label names.
    const struct {
        const char* where;
        const char* load;
    } loads[] = {
        {"between frames", "loadLevel('levels/level1')"},
        {"inside the physics step",
         "local remove = removeBlocks; removeBlocks = function() removeBlocks = remove;"
         "loadLevel('levels/level1') end"},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.where);
        run(load.load);
        frame();
        EXPECT_EQ(text("loadedObjects.filename"), "level1.lua");
        // The world must be the old address, empty of bodies and proxies, with gravity 20 kept,
        // and the replay must match the first run exactly.
        EXPECT_EQ(game->world(), world);
        EXPECT_EQ(game->world()->GetBodyCount(), 0);
        EXPECT_EQ(game->world()->GetProxyCount(), 0);
        EXPECT_EQ(game->world()->GetGravity().y, 20.f);
        EXPECT_EQ(play(), first);
    }
}

TEST_F(LevelFilesTest, NoLevelLoadInsideACollision) {
    run("setLevelLimits(-100, -100, 100, 0); setPhysicsEnabled(true)");
    run("scoreTable = {blocks = {score = 0}}");
    run("createBox('still', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    // hit starts at y 0.95 over still at 0, both 1 high, and is sent down at 50. Both have
    // strength and defence set, and the frame below brings the collision that calls
    // blockCollision.
    run("createBox('hit', '', 0, 0.95, 1, 1, 1, 0, 0, true, false, 0)");
    run("setVelocity('hit', 0, -50)");
    run("objects.world.still.strength = 10; objects.world.still.defence = 2;"
        "objects.world.hit.strength = 10; objects.world.hit.defence = 2");
    run("blockCollision = function() ok, failure = _G.pcall(loadLevel, 'levels/level1') end");
    frame();
    // Asserting that ok is a boolean proves the callback ran. Otherwise ok would be nil, and the
    // check that it is false could pass without any load being tried.
    ASSERT_TRUE(game->isBoolean("ok"));
    EXPECT_FALSE(boolean("ok"));
    EXPECT_NE(text("failure").find("inside a collision callback"), std::string::npos);
    EXPECT_NE(object("still"), nullptr);
    EXPECT_FALSE(game->isLevelLoading());
}

TEST_F(LevelFilesTest, ASavedLevelLoadsBackEqual) {
    const std::string root = ownBundle();
    // The saved table mixes fields that must survive with ones that must be dropped: a camera
    // entry that is not a table, an array field, the material and a respawn that is not a boolean
    // in an object, and a world entry that is not a table.
    run("objects.theme = 'default'; objects.physicsToWorld = 20; objects.counts = {stars = 3};"
        "objects.doNotWaitForMovingObjects = true; objects.joints = {j1 = {type = 0}};"
        "objects.castleCameraData = 'not a table'; objects.ignored = {1};"
        "objects.world = {a = {name = 'a', definition = 'WOOD_BOX', x = 1.5, y = -2, angle = 0.25,"
        "  startNumber = 2, respawn = false, material = 'wood'},"
        "  [7] = {name = 'b', definition = 'Ground', x = 0, y = 10, angle = 0, respawn = 'no'},"
        "  c = 'not an object'}");
    run("saveLevel('levels/saved')");
    const std::string saved = root + "/data_iphone/levels/saved.lua";
    const std::string text = readText(saved);
    EXPECT_NE(text.find("filename = \"saved.lua\""), std::string::npos) << text;
    // The saved text is packed over itself so that loadLevel can read it through the whole chain.
    ASSERT_EQ(runPacker({"pack", "--key-file", KB_GAMELAYER_KEYS, saved, saved}), 0);

    run("loadLevel('levels/saved')");
    // this-> is needed here because the local string text hides the member function of the same
    // name.
    EXPECT_EQ(this->text("loadedObjects.theme"), "default");
    EXPECT_EQ(number("loadedObjects.physicsToWorld"), 20);
    EXPECT_EQ(number("loadedObjects.counts.stars"), 3);
    EXPECT_TRUE(boolean("loadedObjects.doNotWaitForMovingObjects"));
    EXPECT_EQ(number("loadedObjects.joints.j1.type"), 0);
    EXPECT_TRUE(boolean("loadedObjects.castleCameraData == nil"));
    EXPECT_TRUE(boolean("loadedObjects.ignored == nil"));
    EXPECT_EQ(this->text("loadedObjects.world.a.definition"), "WOOD_BOX");
    EXPECT_EQ(number("loadedObjects.world.a.x"), 1.5);
    EXPECT_EQ(number("loadedObjects.world.a.y"), -2);
    EXPECT_EQ(number("loadedObjects.world.a.angle"), 0.25);
    EXPECT_EQ(number("loadedObjects.world.a.startNumber"), 2);
    EXPECT_FALSE(boolean("loadedObjects.world.a.respawn"));
    EXPECT_TRUE(boolean("loadedObjects.world.a.material == nil"));
    // The numeric key 7 survives the round trip, and its respawn of 'no' is dropped, while a's
    // respawn of false is kept.
    EXPECT_EQ(this->text("loadedObjects.world[7].name"), "b");
    EXPECT_TRUE(boolean("loadedObjects.world[7].respawn == nil"));
    EXPECT_TRUE(boolean("loadedObjects.world.c == nil"));
}

TEST_F(LevelFilesTest, SaveLevelFaultsLeaveTheFileAlone) {
    const std::string root = ownBundle();
    const std::string saved = root + "/data_iphone/levels/level1.lua";
    const std::string before = readText(saved);
    // A table that holds itself cannot be written: nothing is.
    run("objects.counts = {}; objects.counts.again = objects.counts");
    EXPECT_FALSE(error("saveLevel('levels/level1')").empty());
    EXPECT_EQ(readText(saved), before);
    // counts is cleared so that the next save fails only because of its path.
    run("objects.counts = nil");
    EXPECT_NE(error("saveLevel('../../../outside')").find("leads outside the folder"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/outside.lua"));
}

TEST_F(LevelFilesTest, FileAndFolderChecks) {
    EXPECT_TRUE(boolean("checkForLuaFile('chain/good.lua')"));
    EXPECT_FALSE(boolean("checkForLuaFile('chain/none.lua')"));
    // A folder is no file: the streams open regular files only.
    EXPECT_FALSE(boolean("checkForLuaFile('chain')"));
    EXPECT_FALSE(boolean("checkForLuaFile('../../../etc/passwd')"));
    EXPECT_FALSE(boolean("checkDirectory('chain')"));
    run("createDirectory('made')");
    // createDirectory must have made nothing in the shared bundle.
    EXPECT_FALSE(std::filesystem::exists(std::string(KB_GAMELAYER_BUNDLE) + "/data_iphone/made"));
}

TEST_F(LevelFilesTest, ClipLimitsFollowTheStartUpAssets) {
    run("res.startAudioOutput()");
    // How many instances of one sound a track takes at once.
    run("function accepted(track) local n = 0; for i = 1, 10 do"
        " if res.playAudio('wood_rolling', 0, true, track) >= 0 then n = n + 1 end end;"
        " res.stopAllAudio(); return n end");
    // Tracks 0, 6 and 7 take all ten; the others stop at their limit, track 3 at three.
    const int expected[] = {10, 4, 6, 3, 5, 5, 10, 10};
    for (int track = 0; track < 8; ++track)
        EXPECT_EQ(number("accepted(" + std::to_string(track) + ")"), expected[track]) << track;
}

// This fixture lacks the start() of LevelFilesTest, so the test can replace the main script before
// it builds the app itself.
class GameLogicTest : public GameTest {};

TEST_F(GameLogicTest, AFailingMainScriptIsReportedToAnalytics) {
    const std::string root = ownBundle();
    // The runtime-error script is copied over gamelogic.lua, so that the start-up's main script
    // fails when it runs.
    std::filesystem::copy_file(root + "/data_iphone/chain/runtime_error.lua",
                               root + "/data_iphone/scripts/gamelogic.lua",
                               std::filesystem::copy_options::overwrite_existing);
    context = new gr::RecordingContext();
    framework::App::Configuration config;
    framework::configure(config, os);
    app = std::make_unique<DallowmereKova>(&os, context.ptr());
    // The start-up goes on without the script; its own calls then fail.
    try {
        app->update(0.f, context.ptr(), 0);
    } catch (const std::exception&) {
    }
    ASSERT_NE(app->game(), nullptr);
    EXPECT_FALSE(app->game()->isCompiled());
    ASSERT_FALSE(log.events.empty());
    // The first analytics event must carry the failure's name and a Reason field that holds the
    // Lua error text.
    EXPECT_EQ(log.names[0], "Loading gamelogic failed");
    EXPECT_NE(log.events[0].find("\"Reason\":\""), std::string::npos) << log.events[0];
    EXPECT_NE(log.events[0].find("attempt to index"), std::string::npos) << log.events[0];
}

}  // namespace
