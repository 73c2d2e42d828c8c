#pragma once

namespace pf {

// Learns what became of a store sheet that was asked for.
class StoreListener {
public:
    virtual void onOpeningTheStoreFailed() = 0;
    virtual void onStoreModalUIWillBeShown() = 0;
    virtual void onStoreModalUIWasHidden() = 0;

protected:
    ~StoreListener() = default;
};

}  // namespace pf
