/*
 * Tests lang::SharedLibrary, which opens a named feature's list of libraries and resolves symbols
 * across all of them. It records only its first failure, as a message that names the feature.
 */
#include <lang/SharedLibrary.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SharedLibraryTest, FunctionsResolveFromEveryLibraryOpened) {
    lang::SharedLibrary library("maths", {"libc.so.6", "libm.so.6"});
    double (*cosine)(double) = nullptr;
    library.resolve(cosine, "cos");
    ASSERT_TRUE(library.ok()) << library.error();
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibraryTest, TheFirstFailureIsKeptAndNamesTheFeature) {
    lang::SharedLibrary missing("Sound", {"libm.so.6", "libkb-nothing.so.9"});
    EXPECT_EQ(missing.symbol("cos"), nullptr);
    EXPECT_EQ(missing.error().rfind("Sound cannot be loaded: ", 0), 0u) << missing.error();
    EXPECT_NE(missing.error().find("libkb-nothing.so.9"), std::string::npos);

    lang::SharedLibrary maths("maths", {"libm.so.6"});
    // Only the first missing symbol is reported: the later failure for also_missing leaves error()
    // unchanged.
    EXPECT_EQ(maths.symbol("kb_no_such_function"), nullptr);
    EXPECT_EQ(maths.symbol("also_missing"), nullptr);
    EXPECT_FALSE(maths.ok());
    EXPECT_EQ(maths.error(), "maths's libraries have no kb_no_such_function");
}

}  // namespace
