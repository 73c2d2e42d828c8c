/*
 * SetUp makes a unique directory under /tmp with mkdtemp, creates bundle, appdata and the bundle's
 * data and images folders in it, and points io::detail's bundle and app-data paths there. TearDown
 * sets both back to "." before deleting the whole tree.
 */
#pragma once

// Each test gets fresh bundle and app-data roots in a folder of its own.

#include <io/detail.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

class RootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/io_test_XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created name; on failure
        // ASSERT ends SetUp early.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_bundle = m_dir + "/bundle";
        m_appdata = m_dir + "/appdata";
        // Parents come first in this list, because each mkdir creates only one level.
        for (const std::string& folder :
             {m_bundle, m_appdata, m_bundle + "/data", m_bundle + "/images"})
            mkdir(folder.c_str(), 0700);
        io::detail::setBundlePath(m_bundle);
        io::detail::setAppdataPath(m_appdata);
    }
    void TearDown() override {
        io::detail::setBundlePath(".");
        io::detail::setAppdataPath(".");
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string m_dir, m_bundle, m_appdata;
};
