#pragma once

#include <lang/Object.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// One purchasable product as the store described it.
class CommerceItem : public lang::Object {
public:
    enum ItemType : int32_t { ITEM_STORE_PRODUCT = 1 };

    CommerceItem(const std::string& id, ItemType type, const std::string& title,
                 const std::string& description, const std::string& price)
        : id(id), type(type), title(title), description(description), price(price) {}

    std::string id;
    ItemType type;
    // The quantity of the last purchase or restore reported for this product.
    int32_t quantity = 0;
    std::string title;
    std::string description;
    // Display text in the product's currency and locale.
    std::string price;
    // Of the last completed purchase; a restore empties it.
    std::vector<unsigned char> receipt;
};

}  // namespace pf
