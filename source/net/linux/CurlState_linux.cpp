/*
 * Builds, once per process, libcurl's global set-up and the share handle through which all
 * transfers use one cookie store, DNS cache and TLS session cache, and gives each thread its own
 * multi handle.
 */
#include "CurlState_linux.h"

#include <lang/log.h>

#include <memory>
#include <mutex>

#include "CurlCalls_linux.h"

namespace net {

namespace {

// One mutex per kind of shared data, indexed by curl_lock_data, so that a DNS lookup does not wait
// on the cookie store; the access mode is ignored, so every lock is exclusive.
std::mutex locks[CURL_LOCK_DATA_LAST];

void lock(CURL*, curl_lock_data data, curl_lock_access, void*) {
    locks[data].lock();
}

void unlock(CURL*, curl_lock_data data, void*) {
    locks[data].unlock();
}

CURLSH* makeShare() {
    std::string missing;
    if (!CurlLibrary::get(&missing)) {
        lang::log::log("Http", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "No request can be made: %s", missing.c_str());
        return nullptr;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    CURLSH* share = curl_share_init();
    if (!share) return nullptr;
    // When any option fails, the handle is dropped and null returned; as curlShare keeps its first
    // result, curl then stays unusable for the rest of the run.
    if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        curl_share_cleanup(share);
        return nullptr;
    }
    return share;
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

CURLSH* curlShare() {
    static CURLSH* const share = makeShare();
    return share;
}

CURLM* curlThreadMulti() {
    if (!curlShare()) return nullptr;
    thread_local std::unique_ptr<CURLM, MultiDeleter> multi;
    // A failed curl_multi_init leaves multi null, and the thread's next call tries again.
    if (!multi) multi.reset(curl_multi_init());
    return multi.get();
}

}  // namespace net
