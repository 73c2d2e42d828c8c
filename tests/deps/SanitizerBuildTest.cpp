// The sanitizer build stops at a float-to-integer cast out of range, which
// GCC's -fsanitize=undefined leaves out.
#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool SANITIZED = true;
#else
const bool SANITIZED = false;
#endif
#else
const bool SANITIZED = false;
#endif

int truncated(double value) {
    volatile double v = value;
    return static_cast<int>(v);
}

TEST(SanitizerBuild, AFloatCastOutOfRangeStopsTheRun) {
    if (!SANITIZED) GTEST_SKIP() << "not a sanitizer build";
    EXPECT_EQ(truncated(-2.5), -2);
    EXPECT_DEATH(truncated(1e300), "outside the range of representable values of type 'int'");
}

}  // namespace
