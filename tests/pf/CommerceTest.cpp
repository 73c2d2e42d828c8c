/*
 * Drives pf::Commerce against a ScriptedStore installed as the process's CommerceStore. The
 * store's answers are delivered when a test calls store->run(). RecordingListener writes its
 * reports into the store's journal. That puts store actions (payment, request, restore, alert,
 * finish) and the reports in one ordered list, which take() drains. Each fixture test gets a new
 * store in SetUp, and TearDown drops the Commerce before clearing the instance.
 */
#include "ScriptedStore.h"

#include <pf/common/Commerce.h>
#include <pf/common/CommerceListener.h>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace {

// Writes each report into the store's journal, so that the order of reports,
// alerts and finished transactions shows in one list.
class RecordingListener : public pf::CommerceListener {
public:
    // The journal belongs to the caller, and the listener only appends to it.
    explicit RecordingListener(std::vector<std::string>* journal) : m_journal(journal) {}

    // A line is "report id,status,error", with " not taken" added when taking is off. The return
    // value tells Commerce whether the report was taken. An untaken purchase is held, not
    // finished, as PurchasesAreFinishedOnlyOnceTaken shows.
    bool paymentFinished(const std::string& itemId, PaymentStatus status,
                         pf::Commerce::CommerceError error) override {
        m_journal->push_back("report " + itemId + "," + std::to_string(status) + "," +
                             std::to_string(error) + (taking ? "" : " not taken"));
        return taking;
    }
    void initFinished(PaymentProviderStatus) override {}
    void getPurchaseHistoryFinished(const std::string&) override {}

    // Whether the reports are taken (a game: its callback returns without
    // error).
    bool taking = true;

private:
    std::vector<std::string>* m_journal;
};

// The four ids given to each Commerce. A product request names all of them, in this order.
const std::string IDS[] = {"app.a", "app.b", "app.c", "app.d"};

class CommerceTest : public ::testing::Test {
protected:
    // The instance is set before make() builds a Commerce. The recorder writes into this store's
    // journal, so listener reports and store actions share one list.
    void SetUp() override {
        store = new pf::ScriptedStore;
        pf::CommerceStore::setInstance(store);
        recorder = std::make_unique<RecordingListener>(&store->journal);
    }
    void TearDown() override {
        // The Commerce is dropped while its store is still the instance.
        commerce.reset();
        pf::CommerceStore::setInstance(nullptr);
    }

    void make(pf::CommerceListener* constructorListener) {
        // The constructor's listener receives purchases that were waiting in the store at start,
        // or none of them when it is nullptr.
        commerce = new pf::Commerce(4, IDS, constructorListener);
    }
    // The journal so far, which starts again empty.
    std::vector<std::string> take() {
        std::vector<std::string> lines;
        // Swapping leaves the store's journal empty for the next step.
        lines.swap(store->journal);
        return lines;
    }

    lang::Ptr<pf::ScriptedStore> store;
    std::unique_ptr<RecordingListener> recorder;
    lang::Ptr<pf::Commerce> commerce;
};

// The store's code maps to an error: codes 1 to 4 keep their number, while 0, 5, -1 and 99 become
// 6. Only code 2, a cancellation, shows no alert. Each failure is reported with an empty id and
// status 2.
TEST_F(CommerceTest, FailedPaymentsMapTheStoreCodeAndAlertUnlessCancelled) {
    const struct {
        int code;
        int error;
        bool alert;
    } cases[] = {{0, 6, true}, {1, 1, true}, {2, 2, false}, {3, 3, true},
                 {4, 4, true}, {5, 6, true}, {-1, 6, true}, {99, 6, true}};
    make(recorder.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        store->failNextPayment("app.a", c.code, "Store text " + std::to_string(c.code));
        EXPECT_TRUE(commerce->buyItemId("app.a", recorder.get()));
        store->run();
        std::vector<std::string> expected = {"payment app.a x1"};
        // An alert line is "alert title|message". Here the store's text is the title and the
        // message is empty.
        if (c.alert) expected.push_back("alert Store text " + std::to_string(c.code) + "|");
        expected.push_back("report ,2," + std::to_string(c.error));
        // Finished last, after the report.
        const std::vector<std::string> lines = take();
        // One more line than expected: the finish of the failed transaction.
        ASSERT_EQ(lines.size(), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
        EXPECT_EQ(lines.back().rfind("finish ", 0), 0u);
    }
}

// Items follow the order the store answered, c, a, b, not the order of IDS. app.d gets no answer,
// so the request reports error 5, yet the three answers still become the item list.
TEST_F(CommerceTest, ProductAnswersReplaceTheItemList) {
    store->addProduct("app.c", "Third", "2.99");
    store->addProduct("app.a", "First", "0.99");
    store->addProduct("app.b", "Second", "1.99");
    make(nullptr);
    EXPECT_TRUE(commerce->listAvailableItems(recorder.get()));
    store->run();
    EXPECT_EQ(take(), (std::vector<std::string>{"request app.a app.b app.c app.d", "report ,2,5"}));
    const auto& items = commerce->getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->id, "app.c");
    EXPECT_EQ(items[1]->id, "app.a");
    EXPECT_EQ(items[2]->id, "app.b");
    EXPECT_EQ(items[1]->title, "First");
    EXPECT_EQ(items[1]->description, "First description");
    EXPECT_EQ(items[1]->price, "$0.99");
    EXPECT_EQ(items[1]->type, pf::CommerceItem::ITEM_STORE_PRODUCT);
    EXPECT_EQ(items[1]->quantity, 0);

    // Once all four ids are answered, the report is success, and the new answer replaces the old
    // list entirely.
    store->clearProducts();
    for (const std::string& id : IDS) store->addProduct(id, "New " + id, "5");
    commerce->listAvailableItems(recorder.get());
    store->run();
    EXPECT_EQ(take().back(), "report ,1,0");
    ASSERT_EQ(commerce->getItems().size(), 4u);
    EXPECT_EQ(commerce->getItems()[0]->title, "New app.a");
}

TEST_F(CommerceTest, PurchaseThenRestoreOfTheSameProduct) {
    store->addProduct("app.b", "Second", "1.99");
    make(recorder.get());
    commerce->listAvailableItems(recorder.get());
    store->run();
    take();

    // The purchase is reported with status 1 and then finished as t1. The store numbers its
    // transactions.
    EXPECT_TRUE(commerce->buyItemId("app.b", recorder.get()));
    store->run();
    // The purchasing notice reports nothing; the purchase is reported, then
    // finished.
    EXPECT_EQ(take(),
              (std::vector<std::string>{"payment app.b x1", "report app.b,1,0", "finish t1"}));
    const lang::Ptr<pf::CommerceItem> item = commerce->getItems()[0];
    EXPECT_EQ(item->quantity, 1);
    // The receipt is held as bytes, which are compared here as text.
    EXPECT_EQ(std::string(item->receipt.begin(), item->receipt.end()), "receipt-app.b");

    // The restored transaction is reported with status 3 and finished. Then "restore finished" is
    // reported with an empty id.
    EXPECT_TRUE(commerce->restoreItems(recorder.get()));
    store->run();
    // "Restore finished" comes after the restored transactions.
    EXPECT_EQ(take(), (std::vector<std::string>{"restore", "report app.b,3,0", "finish t2",
                                                "report ,1,0"}));
    // After the restore the item's receipt is empty, while its quantity stays 1.
    EXPECT_TRUE(item->receipt.empty());
    EXPECT_EQ(item->quantity, 1);
}

// A purchase of an id that is not in the list is still reported and finished, but no item changes.
TEST_F(CommerceTest, PurchaseOfAnUnlistedProductTouchesNoItem) {
    store->addProduct("app.a", "First", "0.99");
    make(nullptr);
    commerce->listAvailableItems(recorder.get());
    store->run();
    take();
    commerce->buyItemId("app.zzz", recorder.get());
    store->run();
    EXPECT_EQ(take(),
              (std::vector<std::string>{"payment app.zzz x1", "report app.zzz,1,0", "finish t1"}));
    EXPECT_EQ(commerce->getItems()[0]->quantity, 0);
    EXPECT_TRUE(commerce->getItems()[0]->receipt.empty());
}

// With payments off, isEnabled() is false. Both refusals are alerted and reported at once, without
// a call to the store.
TEST_F(CommerceTest, BuyingWithoutAnIdOrWithPaymentsOff) {
    make(nullptr);
    store->paymentsAllowed = false;
    EXPECT_FALSE(commerce->isEnabled());
    // An empty id wins over payments being off.
    EXPECT_FALSE(commerce->buyItemId("", recorder.get()));
    EXPECT_EQ(take(),
              (std::vector<std::string>{"alert Payment Error|No items available.", "report ,2,5"}));
    // Payments off gives error 4. The empty id above gave error 5.
    EXPECT_FALSE(commerce->buyItemId("app.a", recorder.get()));
    EXPECT_EQ(take(),
              (std::vector<std::string>{
                  "alert Payment Error|In-App purchase is disabled from the device settings.",
                  "report ,2,4"}));
    // Nothing was queued with the store, so running it adds nothing.
    store->run();
    EXPECT_TRUE(take().empty());
}

// Both failures arrive in run(), in the order the calls were made, each as error 6.
TEST_F(CommerceTest, FailedRequestsAreReported) {
    make(nullptr);
    store->failNextProductRequest(-1001, "The network is down");
    commerce->listAvailableItems(recorder.get());
    store->failNextRestore(0, "Cannot connect");
    commerce->restoreItems(recorder.get());
    store->run();
    EXPECT_EQ(take(), (std::vector<std::string>{"request app.a app.b app.c app.d", "restore",
                                                "report ,2,6", "report ,2,6"}));
}

// A purchase left unfinished in the store reaches the constructor's listener on the first run.
TEST_F(CommerceTest, PurchasesWaitingAtStartReachTheConstructorsListener) {
    store->leaveUnfinishedPurchase("app.d", {'r'});
    make(recorder.get());
    store->run();
    EXPECT_EQ(take(), (std::vector<std::string>{"report app.d,1,0", "finish t1"}));
}

// With no listener at start, the purchase is neither reported nor finished, so it stays with the
// store.
TEST_F(CommerceTest, PurchasesNobodyReceivesStayWithTheStore) {
    store->leaveUnfinishedPurchase("app.d", {'r'});
    make(nullptr);
    store->run();
    EXPECT_TRUE(take().empty());
    commerce.reset();
    // The next start receives it.
    make(recorder.get());
    store->run();
    EXPECT_EQ(take(), (std::vector<std::string>{"report app.d,1,0", "finish t1"}));
}

// A listener that does not take them (a game whose script has no callback,
// or one that fails) leaves purchases and restores with the store, each
// reported again at every buy, list or restore call until one is taken;
// failures are finished at once, since nothing is lost.
TEST_F(CommerceTest, PurchasesAreFinishedOnlyOnceTaken) {
    // From here the recorder refuses every report, so purchases and restores stay unfinished.
    store->leaveUnfinishedPurchase("app.d", {'r'});
    recorder->taking = false;
    make(recorder.get());
    store->run();
    EXPECT_EQ(take(), std::vector<std::string>{"report app.d,1,0 not taken"});
    commerce->buyItemId("app.a", recorder.get());
    store->failNextPayment("app.b", 2, "Cancelled");
    commerce->buyItemId("app.b", recorder.get());
    commerce->restoreItems(recorder.get());
    store->run();
    // app.d is reported again before each buy, and once more before the restore. The cancelled
    // app.b is finished at once as t3, since a failure loses nothing. The restore then brings
    // app.d and app.a with status 3, and "restore finished" is reported last.
    EXPECT_EQ(take(), (std::vector<std::string>{
                          "report app.d,1,0 not taken", "payment app.a x1",
                          "report app.d,1,0 not taken", "payment app.b x1",
                          "report app.d,1,0 not taken", "restore", "report app.a,1,0 not taken",
                          "report ,2,2 not taken", "finish t3", "report app.d,3,0 not taken",
                          "report app.a,3,0 not taken", "report ,1,0 not taken"}));

    recorder->taking = true;
    // The held reports are delivered during the call itself, before the request line and before
    // any run().
    commerce->listAvailableItems(recorder.get());
    // Each held one once, in the order the store delivered them, reported
    // before it is finished; then the request.
    EXPECT_EQ(take(), (std::vector<std::string>{"report app.d,1,0", "finish t1", "report app.a,1,0",
                                                "finish t2", "report app.d,3,0", "finish t4",
                                                "report app.a,3,0", "finish t5",
                                                "request app.a app.b app.c app.d"}));
    store->run();
    take();
    commerce.reset();
    // Everything held was taken and finished, so a new Commerce receives nothing.
    make(recorder.get());
    store->run();
    EXPECT_TRUE(take().empty()) << "nothing left with the store";
}

// The buy names other, but the later list call names recorder, and the purchase report goes to
// recorder.
TEST_F(CommerceTest, TheLatestRequestsListenerReceives) {
    std::vector<std::string> otherJournal;
    RecordingListener other(&otherJournal);
    make(recorder.get());
    commerce->buyItemId("app.a", &other);
    commerce->listAvailableItems(recorder.get());
    store->run();
    EXPECT_TRUE(otherJournal.empty());
    EXPECT_EQ(take(),
              (std::vector<std::string>{"payment app.a x1", "request app.a app.b app.c app.d",
                                        "report app.a,1,0", "finish t1", "report ,2,5"}));
}

// The Commerce is gone before the answers arrive, so only the store's own actions appear, and no
// report.
TEST_F(CommerceTest, NothingReachesADestroyedService) {
    make(recorder.get());
    commerce->buyItemId("app.a", recorder.get());
    commerce->listAvailableItems(recorder.get());
    commerce.reset();
    store->run();
    EXPECT_EQ(take(),
              (std::vector<std::string>{"payment app.a x1", "request app.a app.b app.c app.d"}));
}

// The price is formatted in the product's currency and locale. de_DE uses a comma, a no-break
// space and the euro sign. The value is rounded as a decimal, so 2.675 gives 2.68. A price that is
// not a number is shown as given.
TEST_F(CommerceTest, PricesInTheProductsCurrencyAndLocale) {
    const struct {
        const char* price;
        const char* locale;
        const char* text;
    } cases[] = {
        {"0.99", "en_US", "$0.99"},
        {"1234.5", "en_US", "$1,234.50"},
        {"0.99", "de_DE", "0,99\u00a0\u20ac"},
        {"1234.5", "de_DE", "1.234,50\u00a0\u20ac"},
        // Rounded as decimals: as a binary float 2.675 is 2.67499...
        {"2.675", "en_US", "$2.68"},
        // Not a number: shown as the store gave it.
        {"n/a", "en_US", "n/a"},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        // Gives the ids app.p0, app.p1 and so on, one for each case.
        ids.push_back("app.p" + std::to_string(ids.size()));
        store->addProduct(ids.back(), "", c.price, c.locale);
    }
    // The constructor takes a count and a pointer to that many ids.
    commerce = new pf::Commerce(static_cast<int>(ids.size()), ids.data(), nullptr);
    commerce->listAvailableItems(recorder.get());
    store->run();
    ASSERT_EQ(commerce->getItems().size(), ids.size());
    // The items come back in the same order as the ids, so they line up with the cases.
    for (size_t k = 0; k < ids.size(); ++k)
        EXPECT_EQ(commerce->getItems()[k]->price, cases[k].text)
            << cases[k].price << " " << cases[k].locale;
}

// Without a store set, the process has Linux's: no payments, and every
// request fails at once.
TEST(UnavailableStoreTest, EveryRequestFailsAtOnce) {
    std::vector<std::string> journal;
    RecordingListener listener(&journal);
    // Without a fixture, no ScriptedStore is installed.
    lang::Ptr<pf::Commerce> commerce = new pf::Commerce(4, IDS, &listener);
    EXPECT_FALSE(commerce->isEnabled());
    EXPECT_FALSE(commerce->buyItemId("app.a", &listener));
    EXPECT_TRUE(commerce->listAvailableItems(&listener));
    EXPECT_TRUE(commerce->restoreItems(&listener));
    // Buying is refused (false, error 4). Listing and restoring are accepted (true) but report
    // error 6 at once, with no run().
    EXPECT_EQ(journal, (std::vector<std::string>{"report ,2,4", "report ,2,6", "report ,2,6"}));
    EXPECT_TRUE(commerce->getItems().empty());
}

}  // namespace
