// World queries by box and by ray, and point conversions.

#include "GameTest.h"

#include <algorithm>

namespace {

class QueriesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
        createGround();
        run(R"(
            half = {{x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0.5, y = 0.5}}
            three = {materials = {m = {density = 1, friction = 0, restitution = 0}},
                     shapes = {half = half},
                     fixtures = {{shape = "half", material = "m"}, {shape = "half", material = "m"},
                                 {shape = "half", material = "m"}}}
            createBlock({name = 'block', sprite = '', block = three, x = 0, y = 5, w = 1, h = 1})
            createBox('a', '', 4, 5, 1, 1, 1, 0, 0, true, false, 0)
            createBox('b', '', 8, 5, 1, 1, 1, 0, 0, true, false, 0)
        )");
    }

    // The names the query gave, sorted: the reporting order is the tree's.
    std::vector<std::string> names(const std::string& query) {
        // The query's result goes into the global found so that it can be read back as a Lua
        // table.
        run("found = " + query);
        lua::LuaTable found = game->getTable("found");
        std::vector<std::string> result;
        // Reads string entries from index 1 up to the first one that is not a string. The size
        // check below then fails the test if the table held gaps or other values after that point.
        for (int i = 1; found.isString(i); ++i) result.push_back(found.getString(i));
        EXPECT_EQ(static_cast<int>(result.size()), found.size()) << query;
        // Sorting makes the comparison independent of the order in which the tree reports its
        // objects.
        std::sort(result.begin(), result.end());
        return result;
    }
};

using Names = std::vector<std::string>;

TEST_F(QueriesTest, BoxQueries) {
    // Once per fixture, static bodies included.
    EXPECT_EQ(names("getIntersectingObjects({x = 0, y = 5, left = -0.2, right = 0.2, down = -0.2,"
                    "up = 0.2})"),
              (Names{"block", "block", "block"}));
    // A thin box at y = 10.5 reports only the ground, so box queries include static bodies.
    EXPECT_EQ(names("getIntersectingObjects({x = 0, y = 10.5, left = -1, right = 1, down = -0.1,"
                    "up = 0.1})"),
              (Names{"ground"}));
    // The box spans x from -1 to 9 and y from 4 to 6. It covers block (-0.5 to 0.5), a (3.5 to
    // 4.5) and b (7.5 to 8.5), and block is listed once for each of its three fixtures.
    EXPECT_EQ(names("getIntersectingObjects({x = 4, y = 5, left = -5, right = 5, down = -1,"
                    "up = 1})"),
              (Names{"a", "b", "block", "block", "block"}));
    // Half a unit beside a block is outside it.
    EXPECT_EQ(names("getIntersectingObjects({x = 5, y = 5, left = 0, right = 1, down = -1, up = "
                    "1})"),
              Names{});
    // A query that finds nothing still returns an empty table, not nil.
    EXPECT_TRUE(
        boolean("_G.type(getIntersectingObjects({x = 50, y = 50, left = -1, right = 1,"
                "down = -1, up = 1})) == 'table'"));
}

TEST_F(QueriesTest, RayQueries) {
    // Every object along the ray, not only the first; the ground is static.
    EXPECT_EQ(names("getRayCastedObjects({x1 = 2, y1 = 5, x2 = 10, y2 = 5})"), (Names{"a", "b"}));
    // This vertical ray passes y = 10.5, where the box query found the ground, yet it reports
    // nothing because ray queries leave static bodies out.
    EXPECT_EQ(names("getRayCastedObjects({x1 = 2, y1 = 9, x2 = 2, y2 = 12})"), Names{});
    // A ray of zero length is rejected, not treated as a point query.
    EXPECT_NE(error("getRayCastedObjects({x1 = 2, y1 = 5, x2 = 2, y2 = 5})")
                  .find("getRayCastedObjects: the ray from (2, 5) ends where it starts"),
              std::string::npos);
    // 0/0 yields NaN in Lua, and 1/0 below yields infinity. Each is refused, with the argument
    // named in the message.
    EXPECT_NE(error("getRayCastedObjects({x1 = 0/0, y1 = 5, x2 = 2, y2 = 5})")
                  .find("getRayCastedObjects: x1 must be a finite number"),
              std::string::npos);
    EXPECT_NE(error("getIntersectingObjects({x = 0, y = 0, left = 1/0, right = 1, down = 0, up = "
                    "0})")
                  .find("getIntersectingObjects: left must be a finite number"),
              std::string::npos);
}

TEST_F(QueriesTest, PointConversions) {
    run("createBox('turned', '', 2, 3, 1, 1, 1, 0, 0, true, false, 0);"
        "setRotation('turned', _G.math.pi / 2)");
    // After a quarter turn about (2, 3), local (1, 0) points along world +y and lands at (2, 4).
    // getLocalPoint maps (2, 4) back to (1, 0).
    run("wx, wy = getWorldPoint('turned', 1, 0); lx, ly = getLocalPoint('turned', 2, 4)");
    EXPECT_NEAR(number("wx"), 2, 1e-5);
    EXPECT_NEAR(number("wy"), 4, 1e-5);
    EXPECT_NEAR(number("lx"), 1, 1e-5);
    EXPECT_NEAR(number("ly"), 0, 1e-5);
    // An unknown object name raises a Lua error instead of returning numbers.
    EXPECT_NE(error("getWorldPoint('nobody', 1, 0)").find("getWorldPoint: there is no object"),
              std::string::npos);
}

}  // namespace
