/*
 * Tests pf::Store's product sheet. One test checks how a store link or a bare id is reduced to its
 * numeric id. Another, without FakeStoreSheets installed, expects isSupported to be false and an
 * immediate failure. The SheetTest fixture installs FakeStoreSheets, whose made list receives each
 * sheet the store creates so the test can answer its load and close it. RecordingListener and
 * StoreLog capture the listener events and the log lines tagged "Store".
 */
#include "FakeStoreSheet.h"

#include <pf/common/Store.h>
#include <pf/common/StoreListener.h>

#include <lang/log.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingListener : public pf::StoreListener {
public:
    void onOpeningTheStoreFailed() override { events.push_back("failed"); }
    void onStoreModalUIWillBeShown() override { events.push_back("shown"); }
    void onStoreModalUIWasHidden() override { events.push_back("hidden"); }

    std::vector<std::string> events;
};

// Registers with the logger for its lifetime and keeps only lines tagged "Store", written as
// "<priority> <message>".
class StoreLog : public lang::log::Listener {
public:
    StoreLog() { lang::log::addListener(this); }
    ~StoreLog() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.tag == "Store")
            lines.push_back(std::string(lang::log::priorityToString(event.priority)) + " " +
                            event.message);
    }
    std::vector<std::string> lines;
};

TEST(StoreTest, ExtractsTheIdOfAStoreLink) {
    const std::string p = pf::Store::STORE_LINK_PREFIX;
    const struct {
        std::string text;
        std::string id;
    } cases[] = {
        {"123456789", "123456789"},
        {p + "app/some-name/id123456789?mt=8", "123456789"},
        {p + "app/some-name/id123456789", "123456789"},
        // Nothing after "/id", another host, the prefix alone, no "/id": whole.
        {p + "app/some-name/id", p + "app/some-name/id"},
        {"http://example.com/app/name/id42?mt=8", "http://example.com/app/name/id42?mt=8"},
        {p, p},
        {p + "app/name", p + "app/name"},
        {"", ""},
    };
    // Each case's text is streamed into the failure message so the failing input shows.
    for (const auto& c : cases) EXPECT_EQ(pf::Store::Impl::extractTunesId(c.text), c.id) << c.text;
}

TEST(StoreTest, LinuxHasNoSheetAndSaysSoAtOnce) {
    EXPECT_FALSE(pf::Store::isSupported());
    RecordingListener listener;
    pf::Store::showProductInStore("123", &listener);
    EXPECT_EQ(listener.events, std::vector<std::string>{"failed"});
    // A null listener is passed as well; the call must simply return.
    pf::Store::showProductInStore("123", nullptr);
}

class SheetTest : public ::testing::Test {
protected:
    // Declared first, so the sheet factory is in place before the listener and log are made and is
    // removed after them, since members are destroyed in reverse order.
    pf::FakeStoreSheets sheets;
    RecordingListener listener;
    StoreLog log;
};

TEST_F(SheetTest, ShownThenClosedOnce) {
    EXPECT_TRUE(pf::Store::isSupported());
    pf::Store::showProductInStore(
        std::string(pf::Store::STORE_LINK_PREFIX) + "app/x/id18446744073709551615?mt=8", &listener);
    ASSERT_EQ(sheets.made.size(), 1u);
    // The test keeps its own reference and empties made, so the counts below are the test's
    // reference plus whatever the store still holds.
    lang::Ptr<pf::FakeStoreSheet> sheet = sheets.made[0];
    sheets.made.clear();
    // Nothing is reported until the sheet answers its load.
    EXPECT_TRUE(listener.events.empty());
    sheet->answer(true);
    EXPECT_EQ(listener.events, std::vector<std::string>{"shown"});
    // The presentation holds the sheet now.
    EXPECT_EQ(sheet->count(), 2);
    sheet->close();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_EQ(sheet->journal,
              (std::vector<std::string>{"load 18446744073709551615", "present", "dismiss"}));
    // A second close and a late answer after dismissal change nothing: no more events, and the
    // store has let go, leaving only the test's reference.
    sheet->close();
    sheet->answer(true);
    EXPECT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(sheet->count(), 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SheetTest, NotFoundIsLoggedAndFails) {
    pf::Store::showProductInStore("id-less text", &listener);
    // Text with no store id is loaded as 0, as the journal shows; a not-found answer fails and
    // logs one warning.
    sheets.made[0]->answer(false);
    EXPECT_EQ(listener.events, std::vector<std::string>{"failed"});
    EXPECT_EQ(log.lines, std::vector<std::string>{"WARNING Product not found in the Store"});
    EXPECT_EQ(sheets.made[0]->journal, std::vector<std::string>{"load 0"});
}

TEST_F(SheetTest, LoadErrorFailsWithoutALogLine) {
    pf::Store::showProductInStore("42", &listener);
    const std::string error = "offline";
    // A load error with found set to true fails the same way but leaves the log empty.
    sheets.made[0]->answer(true, &error);
    EXPECT_EQ(listener.events, std::vector<std::string>{"failed"});
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SheetTest, ASecondOpeningTakesTheFirstLoadsOutcome) {
    RecordingListener second;
    pf::Store::showProductInStore("1", &listener);
    pf::Store::showProductInStore("2", &second);
    // The first sheet's not-found outcome reaches the second opening's listener, and the first
    // listener hears nothing.
    sheets.made[0]->answer(false);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(second.events, std::vector<std::string>{"failed"});
    // Cleared after the failure: the second load's outcome reaches nobody.
    sheets.made[1]->answer(true);
    sheets.made[1]->close();
    EXPECT_EQ(second.events, std::vector<std::string>{"failed"});
}

}  // namespace
