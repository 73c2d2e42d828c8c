/*
 * Chooses the store object the commerce code talks to: a store set through setInstance wins, and
 * otherwise the platform store is made once, on the first call that finds none set.
 */
#include <pf/common/CommerceStore.h>

namespace pf {

// The platform's store, in the platform's file.
lang::Ptr<CommerceStore> platformStore();

namespace {

lang::Ptr<CommerceStore>& setStore() {
    static lang::Ptr<CommerceStore> store;
    return store;
}

}  // namespace

lang::Ptr<CommerceStore> CommerceStore::instance() {
    if (setStore()) return setStore();
    static lang::Ptr<CommerceStore> platform = platformStore();
    return platform;
}

// An empty pointer brings back the platform store on the next instance call.
void CommerceStore::setInstance(const lang::Ptr<CommerceStore>& store) {
    setStore() = store;
}

}  // namespace pf
