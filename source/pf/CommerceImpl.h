#pragma once

#include <pf/common/Commerce.h>
#include <pf/common/CommerceListener.h>
#include <pf/common/CommerceStore.h>

#include <set>
#include <string>
#include <vector>

namespace pf {

// The store-neutral side of the purchases: the item list, the mapping of the
// store's answers to reports, and the order the store's callbacks keep.
class Commerce::CommerceImpl : public lang::Object, public CommerceStoreObserver {
public:
    CommerceImpl(int count, const std::string* ids, CommerceListener* listener);
    ~CommerceImpl() override;

    bool isEnabled();
    bool buyItem(const std::string& itemId, CommerceListener* listener);
    bool listAvailableItems(CommerceListener* listener);
    bool restoreItems(CommerceListener* listener);
    const std::vector<lang::Ptr<CommerceItem>>& items() const { return m_items; }

    // One completed (purchase true) or restored transaction; true when the
    // listener took the report.
    bool notifySuccess(const std::string& itemId, unsigned quantity, bool purchase,
                       const std::vector<unsigned char>& receipt);
    void setReceipt(const std::string& itemId, const std::vector<unsigned char>& receipt);

    void updatedTransactions(const std::vector<StoreTransaction>& transactions) override;
    void restoreCompletedTransactionsFinished() override;
    void restoreCompletedTransactionsFailed(const StoreError& error) override;
    void productsReceived(const std::vector<StoreProduct>& products,
                          const std::vector<std::string>& invalidIdentifiers) override;
    void productRequestFailed(const StoreError& error) override;

private:
    void setListener(CommerceListener* listener);
    bool report(const std::string& itemId, CommerceListener::PaymentStatus status,
                Commerce::CommerceError error);
    void completed(const StoreTransaction& transaction);
    // Reports the held transactions that the listener now receives.
    void reportWaiting();
    void failed(const StoreTransaction& transaction);
    CommerceItem* firstItem(const std::string& itemId);

    std::set<std::string> m_productIds;
    CommerceListener* m_listener;
    lang::Ptr<CommerceStore> m_store;
    std::vector<lang::Ptr<CommerceItem>> m_items;
    // Completed and restored transactions whose report nobody took yet,
    // unfinished.
    std::vector<StoreTransaction> m_waiting;
};

// The display text of a decimal price in the locale's currency; the decimal
// text itself when it cannot be formatted.
std::string priceText(const std::string& decimal, const std::string& locale);

}  // namespace pf
