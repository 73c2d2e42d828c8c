/*
 * Connects Commerce to the CommerceStore singleton, which this object observes from construction
 * to destruction. Each request first installs its listener and replays held transactions, then
 * asks the store; the store's answers come back through the observer methods as paymentFinished
 * reports. A completed purchase or restore is finished with the store only when the listener takes
 * its report; otherwise it is kept in m_waiting and offered again with the next request. Failed
 * transactions are always finished.
 */
#include "CommerceImpl.h"

#include <lang/log.h>

#include <algorithm>

namespace pf {

namespace {

// The store code for which no alert is shown.
const int STORE_CODE_CANCELLED = 2;

}  // namespace

Commerce::CommerceImpl::CommerceImpl(int count, const std::string* ids, CommerceListener* listener)
    // Kept, so that purchases the store delivers before any request (ones
    // interrupted in an earlier run) reach it when it receives them.
    : m_listener(listener), m_store(CommerceStore::instance()) {
    // ids must point at count strings.
    for (int i = 0; i < count; ++i) m_productIds.insert(ids[i]);
    m_store->addObserver(this);
}

Commerce::CommerceImpl::~CommerceImpl() {
    // The store holds a plain pointer to this.
    m_store->removeObserver(this);
}

bool Commerce::CommerceImpl::isEnabled() {
    return m_store->canMakePayments();
}

bool Commerce::CommerceImpl::buyItem(const std::string& itemId, CommerceListener* listener) {
    // The listener is replaced on every request, also by null, and held transactions are offered
    // to the new one before the store is asked.
    setListener(listener);
    if (itemId.empty()) {
        m_store->showAlert("Payment Error", "No items available.");
        // Failures not tied to an item report an empty item id.
        report(std::string(), CommerceListener::STATUS_FAILED, ERROR_NO_ITEMS);
        return false;
    }
    if (!m_store->canMakePayments()) {
        m_store->showAlert("Payment Error",
                           "In-App purchase is disabled from the device settings.");
        report(std::string(), CommerceListener::STATUS_FAILED, ERROR_PAYMENT_NOT_ALLOWED);
        return false;
    }
    // Not looked up in the ids or the items: the store decides.
    StorePayment payment;
    payment.productIdentifier = itemId;
    payment.quantity = 1;
    // The outcome arrives later through updatedTransactions.
    m_store->addPayment(payment);
    return true;
}

bool Commerce::CommerceImpl::listAvailableItems(CommerceListener* listener) {
    setListener(listener);
    // This object receives the answer through productsReceived or productRequestFailed.
    m_store->requestProducts(m_productIds, this);
    return true;
}

bool Commerce::CommerceImpl::restoreItems(CommerceListener* listener) {
    setListener(listener);
    m_store->restoreCompletedTransactions();
    return true;
}

void Commerce::CommerceImpl::setListener(CommerceListener* listener) {
    m_listener = listener;
    reportWaiting();
}

bool Commerce::CommerceImpl::report(const std::string& itemId,
                                    CommerceListener::PaymentStatus status,
                                    Commerce::CommerceError error) {
    // True only when a listener exists and its paymentFinished returns true; completed uses this
    // to decide whether to finish the transaction.
    return m_listener && m_listener->paymentFinished(itemId, status, error);
}

CommerceItem* Commerce::CommerceImpl::firstItem(const std::string& itemId) {
    // Null before the item list has arrived or when the id is not in it; quantity and receipt are
    // then not stored.
    for (const lang::Ptr<CommerceItem>& item : m_items)
        if (item->id == itemId) return item.ptr();
    return nullptr;
}

bool Commerce::CommerceImpl::notifySuccess(const std::string& itemId, unsigned quantity,
                                           bool purchase,
                                           const std::vector<unsigned char>& receipt) {
    if (CommerceItem* item = firstItem(itemId)) item->quantity = static_cast<int32_t>(quantity);
    setReceipt(itemId, receipt);
    return report(itemId,
                  purchase ? CommerceListener::STATUS_SUCCESS : CommerceListener::STATUS_RESTORED,
                  ERROR_NONE);
}

void Commerce::CommerceImpl::setReceipt(const std::string& itemId,
                                        const std::vector<unsigned char>& receipt) {
    if (CommerceItem* item = firstItem(itemId)) item->receipt = receipt;
}

void Commerce::CommerceImpl::updatedTransactions(
    const std::vector<StoreTransaction>& transactions) {
    for (const StoreTransaction& transaction : transactions) {
        switch (transaction.state) {
            case StoreTransaction::PURCHASED:
            case StoreTransaction::RESTORED:
                completed(transaction);
                break;
            case StoreTransaction::FAILED:
                failed(transaction);
                break;
            // Other states are neither reported nor finished.
            default:
                break;
        }
    }
}

void Commerce::CommerceImpl::completed(const StoreTransaction& transaction) {
    // Held and delivered again by the store: reported once, from here.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [&](const StoreTransaction& held) {
                                       return held.identifier == transaction.identifier;
                                   }),
                    m_waiting.end());
    // A restore reports the original payment's product and quantity, and no receipt; a quantity of
    // 0 or less is reported as 0.
    const bool purchase = transaction.state == StoreTransaction::PURCHASED;
    const StorePayment& payment = purchase ? transaction.payment : transaction.originalPayment;
    const unsigned quantity = payment.quantity > 0 ? static_cast<unsigned>(payment.quantity) : 0;
    if (notifySuccess(payment.productIdentifier, quantity, purchase,
                      purchase ? transaction.receipt : std::vector<unsigned char>())) {
        // Taken: the store must not deliver it again.
        m_store->finishTransaction(transaction);
        return;
    }
    // Finished now, it would be lost: nobody took it (no listener, no
    // callback, or one that failed before it could credit the item). The
    // store keeps it meanwhile.
    lang::log::log("Commerce", __FILE__, __func__, __LINE__, lang::log::INFO,
                   "Transaction %s of %s held: its report was not taken",
                   transaction.identifier.c_str(), payment.productIdentifier.c_str());
    // Replayed by reportWaiting on the next request.
    m_waiting.push_back(transaction);
}

void Commerce::CommerceImpl::reportWaiting() {
    // A report may lead to another request, and so here again.
    std::vector<StoreTransaction> waiting;
    // m_waiting is emptied before the replay: a transaction taken now is not kept, one still
    // untaken is pushed back once by completed, and a nested call sees only what was pushed back.
    waiting.swap(m_waiting);
    for (const StoreTransaction& transaction : waiting) completed(transaction);
}

void Commerce::CommerceImpl::failed(const StoreTransaction& transaction) {
    const int code = transaction.error.code;
    // The alert shows the store's description as its title, with an empty message.
    if (code != STORE_CODE_CANCELLED) m_store->showAlert(transaction.error.description, "");
    report(std::string(), CommerceListener::STATUS_FAILED, Commerce::errorFor(code));
    // Finished whether or not the report was taken, unlike a completion.
    m_store->finishTransaction(transaction);
}

void Commerce::CommerceImpl::restoreCompletedTransactionsFinished() {
    // Sent after the store's individual restored transactions, with an empty item id.
    report(std::string(), CommerceListener::STATUS_SUCCESS, ERROR_NONE);
}

void Commerce::CommerceImpl::restoreCompletedTransactionsFailed(const StoreError& error) {
    // Reported, so that a script waiting for the restore does not wait forever.
    lang::log::log("Commerce", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "Restoring purchases failed (%d): %s", error.code, error.description.c_str());
    report(std::string(), CommerceListener::STATUS_FAILED, ERROR_OTHER);
}

void Commerce::CommerceImpl::productsReceived(const std::vector<StoreProduct>& products,
                                              const std::vector<std::string>& invalidIdentifiers) {
    // Each answer replaces the item list.
    m_items.clear();
    for (const StoreProduct& product : products)
        m_items.push_back(new CommerceItem(product.identifier, CommerceItem::ITEM_STORE_PRODUCT,
                                           product.title, product.description,
                                           priceText(product.price, product.priceLocale)));
    // Any invalid id turns the whole answer into a failure, though the valid products are still
    // listed: ids a and b with b invalid leave item a in the list and report ERROR_NO_ITEMS.
    if (invalidIdentifiers.empty())
        report(std::string(), CommerceListener::STATUS_SUCCESS, ERROR_NONE);
    else
        report(std::string(), CommerceListener::STATUS_FAILED, ERROR_NO_ITEMS);
}

void Commerce::CommerceImpl::productRequestFailed(const StoreError& error) {
    // Reported, so that a script waiting for the item list does not wait
    // forever.
    lang::log::log("Commerce", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "The product request failed (%d): %s", error.code, error.description.c_str());
    report(std::string(), CommerceListener::STATUS_FAILED, ERROR_OTHER);
}

}  // namespace pf
