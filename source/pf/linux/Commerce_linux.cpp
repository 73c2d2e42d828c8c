/*
 * Supplies the platform's commerce store as one that never sells. It refuses payments, ignores
 * payments and finished transactions, and answers product and restore requests with a failure
 * before the call returns. Observers are kept in a list without duplicates, and alerts go to the
 * log.
 */
#include <pf/common/CommerceStore.h>

#include <lang/log.h>

#include <algorithm>
#include <vector>

namespace pf {

namespace {

// Linux has no store: payments are off, and every request fails at once, so
// that no script waits for an answer and nothing is ever granted.
class UnavailableStore : public CommerceStore {
public:
    void addObserver(CommerceStoreObserver* observer) override {
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            m_observers.push_back(observer);
    }

    void removeObserver(CommerceStoreObserver* observer) override {
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                          m_observers.end());
    }

    bool canMakePayments() override { return false; }
    void addPayment(const StorePayment&) override {}
    void finishTransaction(const StoreTransaction&) override {}

    void restoreCompletedTransactions() override {
        // The loop walks a copy, so an observer that removes itself or another from its failure
        // callback does not disturb it.
        const std::vector<CommerceStoreObserver*> observers = m_observers;
        for (CommerceStoreObserver* observer : observers)
            observer->restoreCompletedTransactionsFailed(unavailable());
    }

    void requestProducts(const std::set<std::string>&, CommerceStoreObserver* requester) override {
        // The failure goes only to the requester, never to the registered observers.
        requester->productRequestFailed(unavailable());
    }

    void showAlert(const std::string& title, const std::string& message) override {
        // A title of "Store" with the message "Off" logs "Store: Off"; an empty message logs just
        // "Store".
        lang::log::log("Commerce", __FILE__, __func__, __LINE__, lang::log::WARNING, "%s%s%s",
                       title.c_str(), message.empty() ? "" : ": ", message.c_str());
    }

private:
    static StoreError unavailable() {
        StoreError error;
        error.description = "There is no store on this platform";
        return error;
    }

    std::vector<CommerceStoreObserver*> m_observers;
};

}  // namespace

lang::Ptr<CommerceStore> platformStore() {
    return new UnavailableStore;
}

}  // namespace pf
