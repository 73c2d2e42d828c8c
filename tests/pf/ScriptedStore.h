#pragma once

// A store for the tests that answers the way the platform's does, a turn
// later: run() delivers what is due, in the platform's order. It keeps an
// account of the products bought, so that a restore gives them back, and a
// journal of what it was asked and what it showed.

#include <pf/common/CommerceStore.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pf {

class ScriptedStore : public CommerceStore {
public:
    void addObserver(CommerceStoreObserver* observer) override;
    void removeObserver(CommerceStoreObserver* observer) override;
    bool canMakePayments() override { return paymentsAllowed; }
    void addPayment(const StorePayment& payment) override;
    void finishTransaction(const StoreTransaction& transaction) override;
    void restoreCompletedTransactions() override;
    void requestProducts(const std::set<std::string>& identifiers,
                         CommerceStoreObserver* requester) override;
    void showAlert(const std::string& title, const std::string& message) override;

    // Delivers everything due, including what the deliveries made due.
    void run();

    // A product of the catalogue, listed in the order of the calls.
    void addProduct(const std::string& id, const std::string& title, const std::string& price,
                    const std::string& locale = "en_US");
    void clearProducts() { m_products.clear(); }
    // The next product request fails in transport.
    void failNextProductRequest(int code, const std::string& text);
    // The next restore fails.
    void failNextRestore(int code, const std::string& text);
    // The next payment of the product fails with the store's error code.
    void failNextPayment(const std::string& id, int code, const std::string& text);
    // A purchase that completed while nobody listened (a crash, a quit): it
    // waits in the queue and reaches the next observer.
    void leaveUnfinishedPurchase(const std::string& id, const std::vector<unsigned char>& receipt);

    bool paymentsAllowed = true;
    // "payment <id> x<n>", "finish <transaction>", "alert <title>|<message>",
    // "request <ids>", "restore", in order. Tests may add their own lines.
    std::vector<std::string> journal;
    // The products bought, in order; a completed purchase's receipt is
    // "receipt-" and the product id.
    std::vector<std::string> account;

private:
    StoreTransaction transaction(const std::string& id, int state);
    void deliver(const std::vector<StoreTransaction>& transactions);

    std::vector<CommerceStoreObserver*> m_observers;
    std::vector<StoreProduct> m_products;
    std::deque<std::function<void()>> m_due;
    // In the order the store made them.
    std::vector<StoreTransaction> m_unfinished;
    std::map<std::string, StoreError> m_paymentFailures;
    bool m_failProducts = false;
    StoreError m_productsError;
    bool m_failRestore = false;
    StoreError m_restoreError;
    int m_lastTransaction = 0;
};

}  // namespace pf
