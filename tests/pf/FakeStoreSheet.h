#pragma once

// A store sheet for the tests: it records what it was asked, and the test
// answers the product look-up and closes the sheet as the player would.

#include <pf/common/StoreSheet.h>

#include <functional>
#include <string>
#include <vector>

namespace pf {

class FakeStoreSheet : public StoreSheet {
public:
    void loadProduct(uint64_t productId, Loaded loaded) override;
    void present(std::function<void()> finished) override;
    void dismiss() override;

    // Runs the look-up's completion.
    void answer(bool found, const std::string* error = nullptr);
    // The player is done with the shown sheet.
    void close();

    // "load <id>", "present", "dismiss", in order.
    std::vector<std::string> journal;

private:
    Loaded m_loaded;
    std::function<void()> m_finished;
};

// Makes the sheets of StoreSheet::create() while it lives and keeps them.
class FakeStoreSheets {
public:
    FakeStoreSheets();
    ~FakeStoreSheets();

    std::vector<lang::Ptr<FakeStoreSheet>> made;
};

}  // namespace pf
