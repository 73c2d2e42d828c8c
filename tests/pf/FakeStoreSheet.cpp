/*
 * Sheets that log every request in their journal and keep the latest completions until the test
 * answers or closes them. FakeStoreSheets points StoreSheet's factory at such sheets and keeps
 * each one.
 */
#include "FakeStoreSheet.h"

namespace pf {

void FakeStoreSheet::loadProduct(uint64_t productId, Loaded loaded) {
    journal.push_back("load " + std::to_string(productId));
    m_loaded = std::move(loaded);
}

void FakeStoreSheet::present(std::function<void()> finished) {
    journal.push_back("present");
    m_finished = std::move(finished);
}

void FakeStoreSheet::dismiss() {
    journal.push_back("dismiss");
}

void FakeStoreSheet::answer(bool found, const std::string* error) {
    // Moved out and cleared before the call, so it runs at most once and a completion that loads
    // again keeps its new one.
    Loaded loaded = std::move(m_loaded);
    m_loaded = nullptr;
    if (loaded) loaded(found, error);
}

void FakeStoreSheet::close() {
    std::function<void()> finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished) finished();
}

FakeStoreSheets::FakeStoreSheets() {
    StoreSheet::setFactory([this] {
        made.push_back(new FakeStoreSheet);
        return lang::Ptr<StoreSheet>(made.back());
    });
}

FakeStoreSheets::~FakeStoreSheets() {
    StoreSheet::setFactory(nullptr);
}

}  // namespace pf
