// The game object's table: its natives, their strict arguments and the small
// natives of the application.

#include "GameTest.h"

#include <lang/log.h>

#include <string>

namespace {

// Every test here starts the game first, so natives are already registered.
class GameLuaTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
    }
};

TEST_F(GameLuaTest, NativesAreFunctionsOfTheTable) {
    // Each name is looked up unqualified, as a script sees it, while the type function is reached
    // as _G.type.
    const char* natives[] = {"requestExit",
                             "print",
                             "setBGColor",
                             "captureMouse",
                             "isMouseCaptured",
                             "setFullScreenMode",
                             "setResolution",
                             "setRetinaResolution",
                             "isInFullScreenMode",
                             "setIsMultitouchMouseWheelSimulationEnabled",
                             "doesMouseClickSetsTouchCount",
                             "enableSmoothZooming",
                             "createBox",
                             "createBlock",
                             "createCircle",
                             "createPolygon",
                             "createJoint",
                             "createJoints",
                             "destroyJoint",
                             "destroyAllJoints",
                             "setJointParameters",
                             "clearVertices",
                             "addVertex",
                             "applyImpulse",
                             "applyForce",
                             "setPosition",
                             "setRotation",
                             "setVelocity",
                             "setAngularVelocity",
                             "getAngularVelocity",
                             "getVelocity",
                             "getLinearVelocity",
                             "setPhysicsSimulationScale",
                             "setPhysicsEnabled",
                             "isPhysicsEnabled",
                             "setTopLeft",
                             "setMaxWorldScale",
                             "removeObject",
                             "setEditing",
                             "setWorldScale",
                             "removeJointsFromObject",
                             "setSprite",
                             "setMaterial",
                             "setTexture",
                             "setSleeping",
                             "throwException",
                             "setObjectParameter",
                             "setStatic",
                             "setCollisionEnabled",
                             "setLevelLimits",
                             "goToTaskSwitcherLua",
                             "setGameOn",
                             "getAngle",
                             "getIntersectingObjects",
                             "getRayCastedObjects",
                             "checkJointLimits",
                             "getWorldPoint",
                             "getLocalPoint",
                             "printGlobals",
                             "setGameParameters",
                             "setMaxTranslation",
                             "loadLevel",
                             "saveLevel",
                             "saveLuaFile",
                             "createDirectory",
                             "checkDirectory",
                             "checkForLuaFile",
                             "loadLuaFileToObject",
                             "loadLuaFile"};
    for (const char* native : natives)
        EXPECT_TRUE(boolean(std::string("_G.type(") + native + ") == 'function'")) << native;
}

// No coercion is done: the text '1' is not a number, nil is not a boolean, and a number is neither
// a boolean nor a text.
TEST_F(GameLuaTest, ArgumentsAreStrictlyTyped) {
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"createBox('b', '', '1', 2, 1, 1, 1, 0, 0, true, false, 0)", "Excepted type NUMBER"},
        {"createBox('b', '', 1, 2, 1, 1, 1, 0, 0, nil, false, 0)", "Excepted type BOOLEAN"},
        {"setPhysicsEnabled(1)", "Excepted type BOOLEAN"},
        {"removeObject(3)", "Excepted type STRING"},
        {"getWorldPoint('b', 1)", "Excepted type NUMBER"},
        {"createBlock('b')", "Excepted type TABLE"},
    };
    for (const Case& c : cases)
        EXPECT_NE(error(c.call).find(c.expected), std::string::npos) << c.call;
    // None of the refused calls left a render object behind.
    EXPECT_TRUE(game->renderObjects().empty());
}

TEST_F(GameLuaTest, ApplicationNatives) {
    // setGameOn(true) turns off the system's sleep permission.
    run("setFullScreenMode(true); captureMouse(true); setGameOn(true)");
    EXPECT_TRUE(os.fullscreen);
    EXPECT_TRUE(os.captured);
    EXPECT_FALSE(os.sleepAllowed);
    EXPECT_TRUE(boolean("isInFullScreenMode() and isMouseCaptured()"));
    EXPECT_FALSE(boolean("doesMouseClickSetsTouchCount()"));
    // Both values are truncated: 100.9 becomes 100 and 50.2 becomes 50.
    run("setResolution(100.9, 50.2)");
    EXPECT_EQ(os.resolutions.back(), std::make_pair(100, 50));

    run("setTopLeft(3, 4); setPhysicsSimulationScale(2); setMaxWorldScale(5)");
    EXPECT_EQ(game->topLeftX(), 3.f);
    EXPECT_EQ(game->physicsSimulationScale(), 2.f);

    // The same scale on both sides: the zoom level does not move.
    run("setWorldScale(2)");
    EXPECT_EQ(app->worldScale(), 2.f);
    EXPECT_EQ(app->prevWorldScale(), 2.f);
    // One frame at equal current and previous scale leaves zoomLevel unset or 0.
    frame();
    EXPECT_EQ(number("zoomLevel or 0"), 0);

    run("requestExit()");
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(GameLuaTest, ThrowExceptionEndsTheScriptCall) {
    // pcall returns false whatever the argument, and the code after the throw never runs.
    EXPECT_TRUE(boolean("not _G.pcall(throwException, 'ignored')"));
    run("ok = _G.pcall(function() throwException('x'); after = true end)");
    EXPECT_TRUE(boolean("after == nil"));
}

TEST_F(GameLuaTest, SetGameParametersTakesOnlyABoolean) {
    // Only a real boolean changes the flag; the number 1 is ignored.
    run("setGameParameters({deterministicPhysics = 1})");
    EXPECT_FALSE(game->deterministicPhysics());
    run("setGameParameters({deterministicPhysics = true})");
    EXPECT_TRUE(game->deterministicPhysics());
    // A non-table argument leaves the earlier true in place.
    run("setGameParameters(5)");
    EXPECT_TRUE(game->deterministicPhysics());
}

// Collects each log message and its priority. It registers in the constructor and unregisters in
// the destructor, so only lines logged during its lifetime are kept.
class Lines : public lang::log::Listener {
public:
    Lines() { lang::log::addListener(this); }
    ~Lines() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        lines.push_back(event.message);
        priorities.push_back(event.priority);
    }
    std::vector<std::string> lines;
    std::vector<int> priorities;
};

TEST_F(GameLuaTest, PrintGlobalsListsNoFunctions) {
    run("aNumber = 5; aTable = {}; aFlag = true; aFunction = function() end");
    // Created after the globals are set, so only printGlobals' own output is collected.
    Lines log;
    run("printGlobals()");
    auto has = [&](const std::string& line) {
        return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
    };
    EXPECT_TRUE(has("Name: aNumber"));
    EXPECT_TRUE(has("Name: aTable"));
    EXPECT_TRUE(has("Name: aFlag"));
    EXPECT_FALSE(has("Name: aFunction"));
    // Natives are functions too, so createBox is not listed.
    EXPECT_FALSE(has("Name: createBox"));
    EXPECT_TRUE(has("Number: 0.000000"));

    log.lines.clear();
    // The text is logged as it stands, not used as a format string.
    run("print('%s %d')");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "%s %d");
}

// What a script tells the player of a problem it plays on through.
TEST_F(GameLuaTest, WarnLogsTheTextAsAWarning) {
    Lines log;
    run("warn('%s of 100%')");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "%s of 100%");
    // warn logs at WARNING priority and also leaves format signs untouched.
    EXPECT_EQ(log.priorities[0], lang::log::WARNING);
}

TEST_F(GameLuaTest, ScriptsHaveWebViews) {
    // Both the constructor and the external-browser constant, as the text '2', are exposed to
    // scripts.
    EXPECT_TRUE(
        boolean("_G.type(_G.WebView.new) == 'function' and "
                "_G.WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER == '2'"));
}

}  // namespace
