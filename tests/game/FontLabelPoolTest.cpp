/*
 * Tests the label cache keyed by font name, size, colour, text and style. Keys come from
 * LabelPool::makeText, and a lookup must still compare the text, so two texts whose keys collide
 * never share an image. The pool keeps a byte budget, evicts the oldest labels first, and lists
 * its entries newest first in order(). The pool is one shared instance, so each test clears it
 * before and after it runs.
 */
#include <game/LabelPool.h>

#include "RecordingContext.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Four bytes per pixel, which is how the pool's totals count: an 8 x 4 label adds 8 * 4 * 4 = 128.
const gr::SurfaceFormat RGBA(gr::SurfaceFormat::SURFACE_A8B8G8R8);

// The recording context makes images without a GPU, so the labels have real sizes but draw
// nothing.
class LabelPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = new gr::RecordingContext();
        pool().clear();
    }
    void TearDown() override { pool().clear(); }

    static LabelPool& pool() { return LabelPool::instance(); }

    // A label of width x height pixels, 4 bytes each.
    LabelPool::Label* label(int width, int height) {
        return new LabelPool::Label(context->createImage(width, height, 0, RGBA, 0));
    }
    // Font "F", size 12, colour -1 and style 0 are fixed, so in these tests only the text changes
    // the key.
    void add(const std::string& text, LabelPool::Label* made) {
        pool().addLabel("F", 12, -1, text, 0, made);
    }
    LabelPool::Label* get(const std::string& text) { return pool().getLabel("F", 12, -1, text, 0); }

    lang::Ptr<gr::RecordingContext> context;
};

// "Aa" and "B@" share one key, which is the collision the next test relies on; the last check
// shows that the colour is part of the key.
TEST_F(LabelPoolTest, KeysAreTheWrappingHashOfNameTextSizeColourAndStyle) {
    struct Case {
        const char* name;
        const char* text;
        int size, colour, style;
        uint32_t key;
    } cases[] = {
        {"", "", 0, 0, 0, 177573u * 33 * 33},
        {"DejaVuSans", "Score: 100", 20, -1, 0, 2675517427u},
        {"F", "Aa", 12, 0, 0, 2952117593u},
        {"F", "B@", 12, 0, 0, 2952117593u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelPool::makeText(c.name, c.size, c.colour, c.text, c.style).key, c.key)
            << c.name << " " << c.text;
    EXPECT_NE(LabelPool::makeText("F", 12, 0xFF0000FF, "A", 0).key,
              LabelPool::makeText("F", 12, 0xFF00FF00, "A", 0).key);
}

TEST_F(LabelPoolTest, TextsWhoseKeysCollideNeverShareAnImage) {
    lang::Ptr<LabelPool::Label> first = label(4, 4), second = label(8, 4);
    add("Aa", first.ptr());
    EXPECT_EQ(get("Aa"), first.ptr());
    // A matching key is not enough: the stored text must match too.
    EXPECT_EQ(get("B@"), nullptr);

    // Adding under the same key replaces the first label rather than adding a second entry, so
    // only the 8 x 4 label's 128 bytes are counted.
    add("B@", second.ptr());
    EXPECT_EQ(get("B@"), second.ptr());
    EXPECT_EQ(get("Aa"), nullptr);
    EXPECT_EQ(pool().size(), 1);
    EXPECT_EQ(pool().total(), 8 * 4 * 4);
    EXPECT_EQ(pool().order().size(), 1u);
}

TEST_F(LabelPoolTest, EvictsInOrderOfCreationAndAHitDoesNotRefresh) {
    // 2 MiB each: two fit into the 5 MiB budget, three do not.
    const int w = 1024, h = 512, bytes = w * h * 4;
    lang::Ptr<LabelPool::Label> a = label(w, h), b = label(w, h), c = label(w, h), d = label(w, h);
    add("a", a.ptr());
    add("b", b.ptr());
    add("c", c.ptr());
    // "a" was the oldest, so adding "c" evicted it, leaving 4 MiB.
    EXPECT_EQ(get("a"), nullptr);
    EXPECT_EQ(get("b"), b.ptr());
    EXPECT_EQ(pool().total(), 2 * bytes);

    // The hit on "b" did not move it, so "b" is still the oldest and goes before "c" does.
    add("d", d.ptr());
    EXPECT_EQ(get("b"), nullptr);
    EXPECT_EQ(get("c"), c.ptr());
    EXPECT_EQ(get("d"), d.ptr());
    ASSERT_EQ(pool().order().size(), 2u);
    // order() lists the newest entry first.
    EXPECT_EQ(pool().order()[0].key, LabelPool::makeText("F", 12, -1, "d", 0).key);
    EXPECT_EQ(pool().order()[1].key, LabelPool::makeText("F", 12, -1, "c", 0).key);
    EXPECT_EQ(pool().total(), 2 * bytes);
}

TEST_F(LabelPoolTest, ALabelLargerThanTheBudgetIsNotKeptAndEvictsNothing) {
    // 1200 * 1100 * 4 = 5,280,000 bytes, more than the whole budget; the 10 x 10 label counts 400.
    lang::Ptr<LabelPool::Label> small = label(10, 10), huge = label(1200, 1100);
    add("small", small.ptr());
    add("huge", huge.ptr());
    EXPECT_EQ(get("huge"), nullptr);
    EXPECT_EQ(get("small"), small.ptr());
    EXPECT_EQ(pool().total(), 400);
}

TEST_F(LabelPoolTest, AnEmptyLabelIsKeptWithoutBytes) {
    // A label with no image still gets cached, with width 0 and no bytes.
    lang::Ptr<LabelPool::Label> empty = new LabelPool::Label(nullptr);
    add("\xC3", empty.ptr());
    EXPECT_EQ(get("\xC3"), empty.ptr());
    EXPECT_EQ(pool().total(), 0);
    EXPECT_EQ(empty->width, 0);
}

TEST_F(LabelPoolTest, ClearEmptiesEverything) {
    add("a", label(2, 2));
    add("b", label(3, 3));
    pool().clear();
    EXPECT_EQ(pool().size(), 0);
    EXPECT_EQ(pool().total(), 0);
    EXPECT_TRUE(pool().order().empty());
    EXPECT_EQ(get("a"), nullptr);
}

}  // namespace
}  // namespace game
