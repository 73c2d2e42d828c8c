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

    // An empty id for every failure and for list and restore results. True
    // when the listener took the report (a game: its script's callback
    // returned without error). A completed purchase or restore not taken is
    // left unfinished with the store, which hands it back at the next start,
    // and is reported again at the next buy, list or restore call.
    virtual bool paymentFinished(const std::string& itemId, PaymentStatus status,
                                 Commerce::CommerceError error) = 0;
    virtual void initFinished(PaymentProviderStatus status) = 0;
    virtual void getPurchaseHistoryFinished(const std::string& text) = 0;
};

}  // namespace pf
