#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <functional>
#include <string>

namespace pf {

// What pf::Store needs of the platform's store sheet. Calls and answers
// happen on the main thread.
class StoreSheet : public lang::Object {
public:
    // found false: the store has no such product; an error text: it could not
    // be asked.
    using Loaded = std::function<void(bool found, const std::string* error)>;

    // Runs once the product was looked up.
    virtual void loadProduct(uint64_t productId, Loaded loaded) = 0;
    // Modally over the game, animated; `finished` runs when the player is done
    // with it, while it is still shown.
    virtual void present(std::function<void()> finished) = 0;
    virtual void dismiss() = 0;

    // Whether create() makes sheets; Linux has none.
    static bool available();
    // A new sheet; null where the platform has none.
    static lang::Ptr<StoreSheet> create();
    // Makes the sheets of create(); empty puts the platform's back. For
    // tests: the program never sets one.
    static void setFactory(std::function<lang::Ptr<StoreSheet>()> factory);
};

}  // namespace pf
