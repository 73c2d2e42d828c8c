#include <pf/common/StoreSheet.h>

namespace pf {

// Linux has no in-app store sheet.
bool platformHasSheet() {
    return false;
}

lang::Ptr<StoreSheet> platformSheet() {
    return nullptr;
}

}  // namespace pf
