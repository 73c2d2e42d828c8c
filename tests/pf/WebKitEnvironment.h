#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pftest {

// What the web-view tests of a process share: an X server and a session bus
// of their own, which end with the process; handlers for "kbweb" URLs; a
// bundle of pages and an app-data folder; and the toolkit started on that
// display. Registered for every test of the binary.
class WebKitEnvironment : public ::testing::Environment {
public:
    static WebKitEnvironment& get();

    void SetUp() override;
    void TearDown() override;

    // Pages written into <bundle>/data.
    const std::string& bundle() const { return m_bundle; }
    // Writes a file of the app-data folder.
    void writeAppData(const std::string& name, const std::string& text) const;
    // A folder outside the bundle.
    const std::string& outside() const { return m_outside; }

private:
    std::string m_root;
    std::string m_bundle;
    std::string m_outside;
    std::string m_appData;
};

// Runs the main context (as the shell does each frame) until done() holds;
// false when it has not after the given time.
bool waitFor(const std::function<bool()>& done, int seconds = 60);

}  // namespace pftest
