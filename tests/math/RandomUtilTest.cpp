#include <math/RandomUtil.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

uint32_t word(double v) {
    return static_cast<uint32_t>(v * 4294967296.0);
}

// Values pinned from an independent transcription of the generator; the whole
// sequence lives in one process, so this test owns it.
TEST(RandomUtilTest, DeterministicSequence) {
    const double first = math::RandomUtil::random();
    EXPECT_EQ(word(first), 0x6D16D313u);
    EXPECT_DOUBLE_EQ(first, 0.42612952436320484);
    EXPECT_EQ(word(math::RandomUtil::random()), 0xD8B1BA7Bu);
    EXPECT_DOUBLE_EQ(math::RandomUtil::random(), 0.6211437596939504);
    double v = 0;
    for (int n = 4; n <= 4096; ++n) {
        v = math::RandomUtil::random();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
    EXPECT_EQ(word(v), 0x944955CAu);
    // Call 4097 comes back to slot 0, now refreshed.
    EXPECT_EQ(word(math::RandomUtil::random()), 0x6F6DDA68u);
}

}  // namespace
