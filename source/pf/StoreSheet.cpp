/*
 * Makes store sheets through a factory set by setFactory when there is one, otherwise through the
 * platform; with a factory set, available reports true without asking the platform.
 */
#include <pf/common/StoreSheet.h>

namespace pf {

// The platform's sheet, in the platform's file.
bool platformHasSheet();
lang::Ptr<StoreSheet> platformSheet();

namespace {

std::function<lang::Ptr<StoreSheet>()>& factory() {
    static std::function<lang::Ptr<StoreSheet>()> instance;
    return instance;
}

}  // namespace

bool StoreSheet::available() {
    return factory() ? true : platformHasSheet();
}

lang::Ptr<StoreSheet> StoreSheet::create() {
    return factory() ? factory()() : platformSheet();
}

void StoreSheet::setFactory(std::function<lang::Ptr<StoreSheet>()> makeSheet) {
    factory() = std::move(makeSheet);
}

}  // namespace pf
