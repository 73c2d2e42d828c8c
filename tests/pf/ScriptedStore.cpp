/*
 * Implements the scripted store: calls the real store answers later instead append a closure to
 * m_due, and run() executes them in order, so a test decides exactly when observers hear back.
 * Purchases, restores and left purchases make transactions numbered t1, t2 and so on from one
 * counter and keep them in m_unfinished until finishTransaction removes them; addObserver replays
 * any that remain. The fail setters arm a one-shot failure that the next matching call consumes.
 * journal records each request for the test to check.
 */
#include "ScriptedStore.h"

#include <algorithm>

namespace pf {

void ScriptedStore::addObserver(CommerceStoreObserver* observer) {
    m_observers.push_back(observer);
    // A new observer's arrival queues every unfinished transaction as one batch, copied now;
    // deliver sends it to each observer still registered when run() reaches it.
    if (m_unfinished.empty()) return;
    const std::vector<StoreTransaction> waiting = m_unfinished;
    m_due.push_back([this, waiting] { deliver(waiting); });
}

void ScriptedStore::removeObserver(CommerceStoreObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

StoreTransaction ScriptedStore::transaction(const std::string& id, int state) {
    StoreTransaction t;
    // One counter for all transactions of this store, so identifiers run t1, t2, t3 in order of
    // creation across purchases, restores and left purchases.
    t.identifier = "t" + std::to_string(++m_lastTransaction);
    t.state = state;
    t.payment.productIdentifier = id;
    t.payment.quantity = 1;
    return t;
}

void ScriptedStore::deliver(const std::vector<StoreTransaction>& transactions) {
    // Iterates a copy and rechecks membership, so an observer removed by an earlier observer's
    // callback in the same delivery is skipped, and one added during it is not called.
    const std::vector<CommerceStoreObserver*> observers = m_observers;
    for (CommerceStoreObserver* observer : observers)
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            observer->updatedTransactions(transactions);
}

void ScriptedStore::addPayment(const StorePayment& payment) {
    journal.push_back("payment " + payment.productIdentifier + " x" +
                      std::to_string(payment.quantity));
    StoreTransaction purchasing =
        transaction(payment.productIdentifier, StoreTransaction::PURCHASING);
    // outcome starts as a copy of purchasing, so both notices carry the same identifier; only the
    // outcome is kept as unfinished.
    StoreTransaction outcome = purchasing;
    const auto failure = m_paymentFailures.find(payment.productIdentifier);
    // An armed failure for this product is used once and erased, and the product is not added to
    // the account, so a restore will not return it.
    if (failure != m_paymentFailures.end()) {
        outcome.state = StoreTransaction::FAILED;
        outcome.error = failure->second;
        m_paymentFailures.erase(failure);
    } else {
        outcome.state = StoreTransaction::PURCHASED;
        const std::string receipt = "receipt-" + payment.productIdentifier;
        outcome.receipt.assign(receipt.begin(), receipt.end());
        account.push_back(payment.productIdentifier);
    }
    m_unfinished.push_back(outcome);
    // The platform announces the purchase first, then its outcome.
    m_due.push_back([this, purchasing] { deliver({purchasing}); });
    m_due.push_back([this, outcome] { deliver({outcome}); });
}

void ScriptedStore::finishTransaction(const StoreTransaction& transaction) {
    journal.push_back("finish " + transaction.identifier);
    m_unfinished.erase(std::remove_if(m_unfinished.begin(), m_unfinished.end(),
                                      [&](const StoreTransaction& t) {
                                          return t.identifier == transaction.identifier;
                                      }),
                       m_unfinished.end());
}

void ScriptedStore::restoreCompletedTransactions() {
    journal.push_back("restore");
    // One-shot: cleared here, so the restore after it succeeds. This closure does not recheck
    // membership, so every observer in the copy is told, even one removed during the loop.
    if (m_failRestore) {
        m_failRestore = false;
        const StoreError error = m_restoreError;
        m_due.push_back([this, error] {
            const std::vector<CommerceStoreObserver*> observers = m_observers;
            for (CommerceStoreObserver* observer : observers)
                observer->restoreCompletedTransactionsFailed(error);
        });
        return;
    }
    std::vector<StoreTransaction> restored;
    // Each product in the account, duplicates included, gets a fresh RESTORED transaction whose
    // originalPayment equals its payment. These join m_unfinished too, so unless finished they
    // reach a later observer again. With an empty account an empty batch is still delivered, then
    // the finished notice.
    for (const std::string& id : account) {
        StoreTransaction t = transaction(id, StoreTransaction::RESTORED);
        t.originalPayment = t.payment;
        m_unfinished.push_back(t);
        restored.push_back(t);
    }
    m_due.push_back([this, restored] { deliver(restored); });
    // The notice comes after the restored transactions.
    m_due.push_back([this] {
        const std::vector<CommerceStoreObserver*> observers = m_observers;
        for (CommerceStoreObserver* observer : observers)
            observer->restoreCompletedTransactionsFinished();
    });
}

void ScriptedStore::requestProducts(const std::set<std::string>& identifiers,
                                    CommerceStoreObserver* requester) {
    std::string line = "request";
    for (const std::string& id : identifiers) line += " " + id;
    journal.push_back(line);
    // Both the failure and the answer go only to the requester, and only if it is still an
    // observer when run() reaches them; a requester that removed itself hears nothing.
    if (m_failProducts) {
        m_failProducts = false;
        const StoreError error = m_productsError;
        m_due.push_back([this, requester, error] {
            if (std::find(m_observers.begin(), m_observers.end(), requester) != m_observers.end())
                requester->productRequestFailed(error);
        });
        return;
    }
    std::vector<StoreProduct> products;
    std::vector<std::string> invalid;
    // Missing identifiers are reported in the set's sorted order; found products come back in
    // catalogue order. For example, catalogue b, a with request {a, b, c} gives products b, a and
    // invalid c.
    for (const std::string& id : identifiers) {
        auto known = std::find_if(m_products.begin(), m_products.end(),
                                  [&](const StoreProduct& p) { return p.identifier == id; });
        if (known == m_products.end()) invalid.push_back(id);
    }
    for (const StoreProduct& product : m_products)
        if (identifiers.count(product.identifier)) products.push_back(product);
    m_due.push_back([this, requester, products, invalid] {
        if (std::find(m_observers.begin(), m_observers.end(), requester) != m_observers.end())
            requester->productsReceived(products, invalid);
    });
}

void ScriptedStore::showAlert(const std::string& title, const std::string& message) {
    journal.push_back("alert " + title + "|" + message);
}

void ScriptedStore::run() {
    // Closures may queue more closures, and the loop runs until the queue is empty. Each one is
    // taken off the queue before it runs, so pushes it makes do not disturb it, and one run()
    // covers a purchase's two notices and whatever observers do in reply.
    while (!m_due.empty()) {
        std::function<void()> next = std::move(m_due.front());
        m_due.pop_front();
        next();
    }
}

void ScriptedStore::addProduct(const std::string& id, const std::string& title,
                               const std::string& price, const std::string& locale) {
    StoreProduct product;
    product.identifier = id;
    product.title = title;
    product.description = title + " description";
    product.price = price;
    product.priceLocale = locale;
    m_products.push_back(product);
}

void ScriptedStore::failNextProductRequest(int code, const std::string& text) {
    m_failProducts = true;
    m_productsError.code = code;
    m_productsError.description = text;
}

void ScriptedStore::failNextRestore(int code, const std::string& text) {
    m_failRestore = true;
    m_restoreError.code = code;
    m_restoreError.description = text;
}

void ScriptedStore::failNextPayment(const std::string& id, int code, const std::string& text) {
    StoreError error;
    error.code = code;
    error.description = text;
    // Keyed by product: a second call for the same product replaces the first error, and only one
    // payment fails.
    m_paymentFailures[id] = error;
}

void ScriptedStore::leaveUnfinishedPurchase(const std::string& id,
                                            const std::vector<unsigned char>& receipt) {
    // Queues nothing: it is seen only when an observer is added later, and since it joins the
    // account a restore also returns it.
    StoreTransaction t = transaction(id, StoreTransaction::PURCHASED);
    t.receipt = receipt;
    m_unfinished.push_back(t);
    account.push_back(id);
}

}  // namespace pf
