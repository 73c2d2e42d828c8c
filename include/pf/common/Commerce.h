#pragma once

#include <pf/common/CommerceItem.h>

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

class CommerceListener;

// In-app purchases: product information from the platform's store, purchases
// and restores of earlier ones, each outcome reported to a listener with a
// status and an error code. Nothing is stored: the item list lives in memory
// and every product-information answer replaces it. Reports arrive on the
// main thread.
class Commerce : public lang::Object {
public:
    enum CommerceError : int32_t {
        ERROR_NONE = 0,
        ERROR_CLIENT_INVALID = 1,
        ERROR_PAYMENT_CANCELLED = 2,
        ERROR_PAYMENT_INVALID = 3,
        ERROR_PAYMENT_NOT_ALLOWED = 4,
        ERROR_NO_ITEMS = 5,
        ERROR_OTHER = 6
    };

    class CommerceImpl;

    // Works with the process's store (CommerceStore::instance()). The listener
    // receives every report until a buy, list or restore names another one:
    // transactions the store delivers at start-up, before any request, reach
    // it too. A completed purchase or restore is finished with the store only
    // once a listener took its report (paymentFinished returned true).
    Commerce(int count, const std::string* productIds, CommerceListener* listener);
    ~Commerce() override;

    // Whether the device allows payments.
    bool isEnabled();
    // Reports arrive by themselves on this platform.
    void checkForCallback() {}
    // True when a payment was queued; false after reporting why not.
    bool buyItemId(const std::string& itemId, CommerceListener* listener);
    // Asks the store about every product id; always true.
    bool listAvailableItems(CommerceListener* listener);
    // Asks the store to deliver earlier purchases again; always true.
    bool restoreItems(CommerceListener* listener);
    // In the store's order; the items' descriptions may be rewritten.
    const std::vector<lang::Ptr<CommerceItem>>& getItems() const;

    // The error code of a store's transaction error code.
    static CommerceError errorFor(int storeCode);

private:
    lang::Ptr<CommerceImpl> m_impl;
};

}  // namespace pf
