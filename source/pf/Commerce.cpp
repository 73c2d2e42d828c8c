/*
 * Forwards Commerce's instance calls to the CommerceImpl it creates from the product ids and
 * listener.
 */
#include "CommerceImpl.h"

namespace pf {

Commerce::Commerce(int count, const std::string* productIds, CommerceListener* listener)
    : m_impl(new CommerceImpl(count, productIds, listener)) {}

Commerce::~Commerce() = default;

bool Commerce::isEnabled() {
    return m_impl->isEnabled();
}

bool Commerce::buyItemId(const std::string& itemId, CommerceListener* listener) {
    return m_impl->buyItem(itemId, listener);
}

bool Commerce::listAvailableItems(CommerceListener* listener) {
    return m_impl->listAvailableItems(listener);
}

bool Commerce::restoreItems(CommerceListener* listener) {
    return m_impl->restoreItems(listener);
}

const std::vector<lang::Ptr<CommerceItem>>& Commerce::getItems() const {
    return m_impl->items();
}

Commerce::CommerceError Commerce::errorFor(int storeCode) {
    // Store codes 1 to 4 become the CommerceError of the same value; any other, such as 0 or 5,
    // becomes ERROR_OTHER.
    return storeCode >= 1 && storeCode <= 4 ? static_cast<CommerceError>(storeCode) : ERROR_OTHER;
}

}  // namespace pf
