// The game object as the purchases' listener, over a scripted store and over
// Linux's, which has none.

#include "GameTest.h"

#include "ScriptedStore.h"

#include <pf/common/Commerce.h>

#include <algorithm>

namespace {

const char* const CALLBACK = R"(
purchases = {}
function onPurchase(id, status, err)
    purchases[#purchases + 1] = id .. "," .. status .. "," .. err
end
)";

class PurchasesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        store = new pf::ScriptedStore;
        pf::CommerceStore::setInstance(store);
    }
    void TearDown() override {
        GameTest::TearDown();
        pf::CommerceStore::setInstance(nullptr);
    }

    std::vector<std::string> purchases() {
        std::vector<std::string> list;
        lua::LuaTable table = game->getTable("purchases");
        for (int i = 1; table.isString(i); ++i) list.push_back(table.getString(i));
        return list;
    }

    const std::string& item(int i) const { return GameLua::sm_purchaseItemIds[i]; }

    lang::Ptr<pf::ScriptedStore> store;
};

TEST_F(PurchasesTest, TheServiceGetsTheItemIdsInOrder) {
    start();
    auto line =
        std::find(log.all.begin(), log.all.end(), "registering 21 items with IAP implementation: ");
    ASSERT_GT(std::distance(line, log.all.end()), 21);
    for (int i = 0; i < GameLua::PURCHASE_ITEM_COUNT; ++i) EXPECT_EQ(*(line + 1 + i), item(i));
    const std::string prefix = item(0).substr(0, item(0).rfind('.') + 1);
    EXPECT_EQ(item(0), prefix + "brassbeacon1");
    EXPECT_EQ(item(7), prefix + "sightlancelarge");
    EXPECT_EQ(item(20), prefix + "allinonehuge");
    game->commerce()->listAvailableItems(game);
    ASSERT_EQ(store->journal.size(), 1u);
    EXPECT_EQ(std::count(store->journal[0].begin(), store->journal[0].end(), ' '), 21);
}

// A purchase is finished with the store only once a script's callback has
// it: a game that ends before its script asks (the player never opened the
// shop) leaves it with the store, which hands it to the next game.
TEST_F(PurchasesTest, APurchaseNoScriptReceivedWaitsWithTheStoreForTheNextGame) {
    store->leaveUnfinishedPurchase(item(5), {'r'});
    for (int game = 0; game < 2; ++game) {
        start();
        run(CALLBACK);
        store->run();
        EXPECT_TRUE(store->journal.empty()) << "finished before a script had it, game " << game;
        EXPECT_EQ(number("#purchases"), 0);
        if (game == 0) app.reset();
    }
    EXPECT_TRUE(boolean("iapInitItemPurchase('onPurchase')"));
    // Its callback has it first, then it is finished, then the request goes.
    EXPECT_EQ(purchases(), std::vector<std::string>{item(5) + ",1,0"});
    ASSERT_FALSE(store->journal.empty());
    EXPECT_EQ(store->journal[0], "finish t1");
    app.reset();
    start();
    run(CALLBACK);
    store->run();
    run("iapRestoreItems('onPurchase')");
    EXPECT_TRUE(purchases().empty()) << "handed over twice";
}

// A purchase that completes while the stored callback names no function
// waits for one that does.
TEST_F(PurchasesTest, APurchaseWaitsForACallbackThatIsAFunction) {
    start();
    run(CALLBACK);
    EXPECT_TRUE(boolean("iapBuyItem('" + item(0) + "', 'notYetDefined')"));
    store->run();
    EXPECT_EQ(store->journal, std::vector<std::string>{"payment " + item(0) + " x1"});
    run("function notYetDefined(...) onPurchase(...) end");
    run("iapRestoreItems('notYetDefined')");
    EXPECT_EQ(purchases(), std::vector<std::string>{item(0) + ",1,0"});
    EXPECT_EQ(store->journal,
              (std::vector<std::string>{"payment " + item(0) + " x1", "finish t1", "restore"}));
}

// A callback that fails before it credits the purchase has not taken it: the
// store keeps it, each buy, list and restore call and the next game report it
// again, and it is finished once a callback returns without error, credited
// once.
TEST_F(PurchasesTest, APurchaseWhoseCallbackFailsComesAgainUntilOneTakesIt) {
    const std::string crediting = R"(
reports = {}
function onPurchase(id, status, err)
    reports[#reports + 1] = id .. "," .. status
    if status == 1 and id ~= "" then wallet.coins = wallet.coins + 1 end
end
)";
    const std::string bought = item(3) + ",1";
    const auto finished = [&] {
        return std::count(store->journal.begin(), store->journal.end(), "finish t1");
    };
    start();
    run(crediting);
    EXPECT_TRUE(boolean("iapBuyItem('" + item(3) + "', 'onPurchase')"));
    store->run();
    EXPECT_EQ(store->journal, std::vector<std::string>{"payment " + item(3) + " x1"});
    EXPECT_TRUE(std::any_of(log.all.begin(), log.all.end(), [](const std::string& line) {
        return line.find("The purchase callback onPurchase failed: ") == 0 &&
               line.find("attempt to index") != std::string::npos;
    }));
    // Each request reports it first, and it fails again.
    store->failNextPayment(item(5), 2, "Cancelled");
    for (const std::string& request : {"iapBuyItem('" + item(5) + "', 'onPurchase')",
                                       std::string("iapInitItemPurchase('onPurchase')"),
                                       std::string("iapRestoreItems('onPurchase')")}) {
        SCOPED_TRACE(request);
        run("reports = {}");
        run(request);
        store->run();
        EXPECT_EQ(text("reports[1]"), bought);
        EXPECT_EQ(finished(), 0);
    }
    app.reset();

    start();
    run(crediting + "wallet = { coins = 0 }");
    store->run();
    EXPECT_EQ(finished(), 0) << "finished before a callback took it";
    run("iapRestoreItems('onPurchase')");
    EXPECT_EQ(text("reports[1]"), bought);
    EXPECT_EQ(number("wallet.coins"), 1);
    EXPECT_EQ(finished(), 1);
    EXPECT_EQ(store->journal.back(), "restore");
    store->run();
    EXPECT_EQ(number("wallet.coins"), 1);
    app.reset();

    start();
    run(crediting + "wallet = { coins = 0 }");
    store->run();
    run("iapInitItemPurchase('onPurchase')");
    store->run();
    EXPECT_EQ(number("wallet.coins"), 0) << "handed over twice";
}

TEST_F(PurchasesTest, OutcomesGoToTheStoredCallback) {
    start();
    run(CALLBACK);
    game->setPurchaseCallback("onPurchase");
    EXPECT_TRUE(game->commerce()->buyItemId(item(0), game));
    store->failNextPayment(item(1), 2, "Cancelled");
    game->commerce()->buyItemId(item(1), game);
    store->run();
    EXPECT_EQ(purchases(), (std::vector<std::string>{item(0) + ",1,0", ",2,2"}));
    EXPECT_TRUE(
        log.has("GameLua::paymentFinished(" + item(0) + ",1,0): calling callback: onPurchase"));
}

TEST_F(PurchasesTest, AnswersAfterTheGameEndReachNobody) {
    start();
    game->commerce()->buyItemId(item(0), game);
    app.reset();
    store->run();
    EXPECT_EQ(store->journal, std::vector<std::string>{"payment " + item(0) + " x1"});
}

// Linux's store: the scripts hear at once that nothing can be bought.
class LinuxPurchasesTest : public GameTest {};

TEST_F(LinuxPurchasesTest, RequestsFailAtOnce) {
    start();
    run(CALLBACK);
    game->setPurchaseCallback("onPurchase");
    pf::Commerce* commerce = game->commerce();
    EXPECT_FALSE(commerce->isEnabled());
    EXPECT_FALSE(commerce->buyItemId(GameLua::sm_purchaseItemIds[0], game));
    commerce->listAvailableItems(game);
    commerce->restoreItems(game);
    EXPECT_EQ(text("purchases[1] .. ' ' .. purchases[2] .. ' ' .. purchases[3]"), ",2,4 ,2,6 ,2,6");
    EXPECT_TRUE(log.has("Payment Error: In-App purchase is disabled from the device settings."));
}

}  // namespace
