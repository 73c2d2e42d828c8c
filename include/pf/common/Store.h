#pragma once

#include <string>

namespace pf {

class StoreListener;

// The platform's in-app store sheet, opened over the game for one product.
class Store {
public:
    class Impl {
    public:
        static void showProductInStore(const std::string& product, StoreListener* listener);
        // The numeric product id of a store link; other text unchanged.
        static std::string extractTunesId(const std::string& text);
    };

    // Whether the platform has the sheet; Linux has none.
    static bool isSupported();
    // The product as its numeric id or inside a store link. The outcome reaches
    // the listener, at once when the sheet cannot be opened. A second call
    // while one loads takes its listener's place.
    static void showProductInStore(const std::string& product, StoreListener* listener);

    // The web address the store's links start with: "http://", the host, "/".
    static const char* const STORE_LINK_PREFIX;
};

}  // namespace pf
