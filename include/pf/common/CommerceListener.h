#pragma once

#include <pf/common/Commerce.h>

#include <cstdint>
#include <string>

namespace pf {

// Receives the outcomes of pf::Commerce on the main thread.
class CommerceListener {
public:
    enum PaymentStatus : int32_t { STATUS_SUCCESS = 1, STATUS_FAILED = 2, STATUS_RESTORED = 3 };
    // 1: the store became available. This platform's service never sends it.
    enum PaymentProviderStatus : int32_t {};

    virtual ~CommerceListener() {}

    // An empty id for every failure and for list and restore results.
    virtual void paymentFinished(const std::string& itemId, PaymentStatus status,
                                 Commerce::CommerceError error) = 0;
    virtual void initFinished(PaymentProviderStatus status) = 0;
    virtual void getPurchaseHistoryFinished(const std::string& text) = 0;
    // Whether a completed purchase or restore reported now is received (a
    // game: whether a script takes it). Until one is, its transaction is not
    // reported but left with the store, which hands it back at the next start;
    // the next buy, list or restore call reports it.
    virtual bool receivesPayments() { return true; }
};

}  // namespace pf
