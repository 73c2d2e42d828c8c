// The game object as the purchases' listener: each outcome goes to the Lua
// function whose name the last purchase native stored.

#include "GameLua.h"

#include <lang/Debug.h>
#include <lang/log.h>
#include <lua/LuaState.h>
#include <pf/common/Commerce.h>

#include <exception>

#ifndef KB_APP_IDENTIFIER
#error "KB_APP_IDENTIFIER: the application's reverse-domain identifier is a setting of the build"
#endif

// KB_APP_IDENTIFIER is joined to each suffix by literal concatenation at compile time, so
// "com.example.game" gives "com.example.game.boomfallsmall". This order is the one given to
// Commerce.
const std::string GameLua::sm_purchaseItemIds[PURCHASE_ITEM_COUNT] = {
    KB_APP_IDENTIFIER ".brassbeacon1",     KB_APP_IDENTIFIER ".quickmotesmall",
    KB_APP_IDENTIFIER ".quickmotemedium",  KB_APP_IDENTIFIER ".quickmotelarge",
    KB_APP_IDENTIFIER ".quickmotehuge",    KB_APP_IDENTIFIER ".sightlancesmall",
    KB_APP_IDENTIFIER ".sightlancemedium", KB_APP_IDENTIFIER ".sightlancelarge",
    KB_APP_IDENTIFIER ".sightlancehuge",   KB_APP_IDENTIFIER ".dazzleringsmall",
    KB_APP_IDENTIFIER ".dazzleringmedium", KB_APP_IDENTIFIER ".dazzleringlarge",
    KB_APP_IDENTIFIER ".dazzleringhuge",   KB_APP_IDENTIFIER ".boomfallsmall",
    KB_APP_IDENTIFIER ".boomfallmedium",   KB_APP_IDENTIFIER ".boomfalllarge",
    KB_APP_IDENTIFIER ".boomfallhuge",     KB_APP_IDENTIFIER ".allinonesmall",
    KB_APP_IDENTIFIER ".allinonemedium",   KB_APP_IDENTIFIER ".allinonelarge",
    KB_APP_IDENTIFIER ".allinonehuge"};

void GameLua::createCommerce() {
    lang::Debug::printf("registering %d items with IAP implementation: \n", PURCHASE_ITEM_COUNT);
    for (const std::string& id : sm_purchaseItemIds) lang::Debug::printf("%s\n", id.c_str());
    // Commerce receives the count and the id array, with the game object as its listener.
    m_commerce = new pf::Commerce(PURCHASE_ITEM_COUNT, sm_purchaseItemIds, this);
}

// There is a single slot: each buy, init or restore call overwrites it, so a result that arrives
// after a newer call goes to the newer function.
void GameLua::setPurchaseCallback(const std::string& name) {
    m_purchaseCallback = name;
}

bool GameLua::paymentFinished(const std::string& itemId, PaymentStatus status,
                              pf::Commerce::CommerceError error) {
    // Without a callback the method returns false, just as it does when the callback fails.
    if (m_purchaseCallback.empty()) return false;
    lang::Debug::printf("GameLua::paymentFinished(%s,%d,%d): calling callback: %s\n",
                        itemId.c_str(), static_cast<int>(status), static_cast<int>(error),
                        m_purchaseCallback.c_str());
    // The store's callbacks run outside any script: an error ends here, and
    // the purchase is not taken, so that it comes again.
    try {
        call(m_purchaseCallback.c_str(), itemId, static_cast<int>(status), static_cast<int>(error));
    } catch (const std::exception& e) {
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The purchase callback %s failed: %s", m_purchaseCallback.c_str(), e.what());
        return false;
    }
    return true;
}

void GameLua::initFinished(PaymentProviderStatus status) {
    lang::Debug::printf("GameLua::initFinished(%d)\n", static_cast<int>(status));
    // A script is called only for a status whose value is 1, and only when it defines
    // inAppPurchasingBecameAvailable.
    if (static_cast<int>(status) == 1 && !isNil("inAppPurchasingBecameAvailable"))
        call("inAppPurchasingBecameAvailable");
}

// Natives of purchases.

bool GameLua::iapBuyItem(std::string itemId, std::string callback) {
    setPurchaseCallback(callback);
    lang::Debug::printf("GameLua::buyItem(%s): callback: %s\n", itemId.c_str(), callback.c_str());
    // The result of buyItemId is returned to the script unchanged.
    return m_commerce->buyItemId(itemId, this);
}

bool GameLua::iapInitItemPurchase(std::string callback) {
    setPurchaseCallback(callback);
    lang::Debug::printf("GameLua::initItemPurchase(): callback: %s\n", callback.c_str());
    return m_commerce->listAvailableItems(this);
}

int GameLua::iapGetItemCount() {
    return static_cast<int>(m_commerce->getItems().size());
}

lua::LuaTable GameLua::iapGetItemAt(int index) {
    lua::LuaTable table(getState());
    const auto& items = m_commerce->getItems();
    // A negative index from a script reads nothing, as one past the end does.
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return table;
    const pf::CommerceItem& item = *items[static_cast<size_t>(index)];
    table.setString("id", item.id);
    table.setString("name", item.title);
    table.setString("description", item.description);
    table.setString("price", item.price);
    // The type and quantity are stored as floats, which are what setNumber takes.
    table.setNumber("type", static_cast<float>(item.type));
    table.setNumber("quantity", static_cast<float>(item.quantity));
    return table;
}

void GameLua::iapSetItemDescription(int index, std::string description) {
    const auto& items = m_commerce->getItems();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
    // The stored item itself is changed, so later iapGetItemAt calls return the new description.
    items[static_cast<size_t>(index)]->description = description;
}

void GameLua::iapRestoreItems(std::string callback) {
    setPurchaseCallback(callback);
    m_commerce->restoreItems(this);
}

bool GameLua::iapIsAllowed() {
    return m_commerce->isEnabled();
}
