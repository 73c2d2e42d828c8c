/*
 * Opens a product page in the platform's store sheet and reports its life to one StoreListener
 * held in a process-wide delegate. showProductInStore records the listener, creates a sheet and
 * asks it to load the product number taken from a store link or a plain id. loaded then either
 * presents the sheet and announces it, or reports failure. Before the failure or hidden callback
 * runs, the listener is cleared, and a second call made before the first ends replaces the
 * listener.
 */
#include <pf/common/Store.h>
#include <pf/common/StoreListener.h>
#include <pf/common/StoreSheet.h>

#include <lang/log.h>

#include <charconv>
#include <cstdint>

namespace pf {

namespace {

// The listener of the sheet being opened or shown, one for the process.
struct StoreDelegate {
    StoreListener* listener = nullptr;
    // The sheet while it is shown: the presentation holds it.
    lang::Ptr<StoreSheet> presented;
};

StoreDelegate& delegate() {
    static StoreDelegate instance;
    return instance;
}

// Leading decimal digits; 0 without any, and for a number no id can be.
uint64_t productNumber(const std::string& id) {
    uint64_t number = 0;
    const std::from_chars_result result = std::from_chars(id.data(), id.data() + id.size(), number);
    // For example "123abc" gives 123 and "abc" gives 0; digits past 64 bits also give 0, since
    // from_chars then reports a range error.
    return result.ec == std::errc() ? number : 0;
}

void loaded(const lang::Ptr<StoreSheet>& sheet, bool found, const std::string* error) {
    StoreDelegate& store = delegate();
    // Both not-found and an error end in onOpeningTheStoreFailed below, but only not-found is
    // logged.
    if (!found)
        lang::log::log("Store", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "Product not found in the Store");
    if (found && !error) {
        store.presented = sheet;
        // The dismiss callback takes the sheet out of the delegate before dismissing it, and
        // clears the listener before calling it, so a listener that opens the store again from
        // onStoreModalUIWasHidden starts from an empty delegate.
        sheet->present([] {
            StoreDelegate& shown = delegate();
            lang::Ptr<StoreSheet> closing = shown.presented;
            shown.presented.reset();
            if (closing) closing->dismiss();
            StoreListener* listener = shown.listener;
            shown.listener = nullptr;
            if (listener) listener->onStoreModalUIWasHidden();
        });
        if (store.listener) store.listener->onStoreModalUIWillBeShown();
        return;
    }
    StoreListener* listener = store.listener;
    store.listener = nullptr;
    if (listener) listener->onOpeningTheStoreFailed();
}

}  // namespace

const char* const Store::STORE_LINK_PREFIX = "http://itunes.apple.com/";

bool Store::isSupported() {
    return StoreSheet::available();
}

void Store::showProductInStore(const std::string& product, StoreListener* listener) {
    Impl::showProductInStore(product, listener);
}

void Store::Impl::showProductInStore(const std::string& product, StoreListener* listener) {
    StoreDelegate& store = delegate();
    store.listener = listener;
    lang::Ptr<StoreSheet> sheet = StoreSheet::create();
    if (!sheet) {
        // No sheet on this platform: the listener hears it at once.
        store.listener = nullptr;
        if (listener) listener->onOpeningTheStoreFailed();
        return;
    }
    // The completion holds the sheet until it has run.
    sheet->loadProduct(productNumber(extractTunesId(product)),
                       [sheet](bool found, const std::string* error) mutable {
                           // Moving the sheet out of the capture ends the capture's own reference
                           // before loaded runs, leaving presented as the holder of a shown sheet.
                           lang::Ptr<StoreSheet> held = sheet;
                           sheet.reset();
                           loaded(held, found, error);
                       });
}

std::string Store::Impl::extractTunesId(const std::string& text) {
    const std::string prefix = STORE_LINK_PREFIX;
    // Text no longer than the prefix, or not starting with it, is taken as the id itself.
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return text;
    const size_t marker = text.find("/id");
    // An "/id" at the very end leaves no id, so the whole link goes on, and productNumber turns it
    // into 0 because it starts with a letter.
    if (marker == std::string::npos || marker + 3 >= text.size()) return text;
    const size_t start = marker + 3;
    // The id ends at the query string when there is one: "/id123?mt=8" gives "123".
    const size_t end = text.find('?', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace pf
