#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <set>
#include <string>
#include <vector>

namespace pf {

// What pf::Commerce needs of a platform's store: its payment queue, product
// requests and a modal alert. Every call and every answer happens on the main
// thread; answers may come later, or at once inside the call that asked.

struct StoreError {
    int code = 0;
    // The store's own localised text.
    std::string description;
};

struct StoreProduct {
    std::string identifier;
    std::string title;
    std::string description;
    // A decimal number as text ("0.99"), never a binary float.
    std::string price;
    // The locale the price is shown in ("de_DE"), which names its currency.
    std::string priceLocale;
};

struct StorePayment {
    std::string productIdentifier;
    int quantity = 1;
};

struct StoreTransaction {
    enum State { PURCHASING = 0, PURCHASED = 1, FAILED = 2, RESTORED = 3 };

    // The store's own; finishing names it.
    std::string identifier;
    int state = PURCHASING;
    StorePayment payment;
    // Restored: the payment of the earlier transaction this one stands for.
    StorePayment originalPayment;
    std::vector<unsigned char> receipt;
    // Failed: why.
    StoreError error;
};

// The store's answers. The transaction updates and the restore notices go to
// every observer; a product answer goes to the observer that asked.
class CommerceStoreObserver {
public:
    virtual void updatedTransactions(const std::vector<StoreTransaction>& transactions) = 0;
    // Sent after the restored transactions.
    virtual void restoreCompletedTransactionsFinished() = 0;
    virtual void restoreCompletedTransactionsFailed(const StoreError& error) = 0;
    virtual void productsReceived(const std::vector<StoreProduct>& products,
                                  const std::vector<std::string>& invalidIdentifiers) = 0;
    virtual void productRequestFailed(const StoreError& error) = 0;

protected:
    ~CommerceStoreObserver() = default;
};

class CommerceStore : public lang::Object {
public:
    // Transactions not finished yet are delivered to a new observer again.
    virtual void addObserver(CommerceStoreObserver* observer) = 0;
    // Nothing reaches the observer afterwards, answers to its product
    // requests included.
    virtual void removeObserver(CommerceStoreObserver* observer) = 0;
    virtual bool canMakePayments() = 0;
    virtual void addPayment(const StorePayment& payment) = 0;
    // The store stops delivering the transaction.
    virtual void finishTransaction(const StoreTransaction& transaction) = 0;
    virtual void restoreCompletedTransactions() = 0;
    virtual void requestProducts(const std::set<std::string>& identifiers,
                                 CommerceStoreObserver* requester) = 0;
    // A modal alert with the one button "OK"; the message may be empty.
    virtual void showAlert(const std::string& title, const std::string& message) = 0;

    // The process's store: the platform's unless one was set. On Linux the
    // platform has none: payments are off and every request fails at once.
    static lang::Ptr<CommerceStore> instance();
    // Null puts the platform's back. For tests: the program never sets one.
    static void setInstance(const lang::Ptr<CommerceStore>& store);
};

}  // namespace pf
