#pragma once

// libcurl's functions, from the library loaded with the first request: a run
// that asks nothing of the network never loads libcurl and the many
// libraries it brings. CurlCalls_linux.h routes libcurl's names to them.

#include <curl/curl.h>

#include <string>

#define KB_CURL_FUNCTIONS(F)    \
    F(curl_easy_cleanup)        \
    F(curl_easy_getinfo)        \
    F(curl_easy_init)           \
    F(curl_easy_setopt)         \
    F(curl_easy_strerror)       \
    F(curl_free)                \
    F(curl_global_init)         \
    F(curl_multi_add_handle)    \
    F(curl_multi_cleanup)       \
    F(curl_multi_info_read)     \
    F(curl_multi_init)          \
    F(curl_multi_perform)       \
    F(curl_multi_poll)          \
    F(curl_multi_remove_handle) \
    F(curl_multi_strerror)      \
    F(curl_multi_wakeup)        \
    F(curl_share_cleanup)       \
    F(curl_share_init)          \
    F(curl_share_setopt)        \
    F(curl_slist_append)        \
    F(curl_slist_free_all)      \
    F(curl_url)                 \
    F(curl_url_cleanup)         \
    F(curl_url_get)             \
    F(curl_url_set)

namespace net {

struct CurlLibrary {
#define KB_MEMBER(name) decltype(&::name) name = nullptr;
    KB_CURL_FUNCTIONS(KB_MEMBER)
#undef KB_MEMBER

    // The library, loaded on the first call; null, with the reason in why,
    // when it or one of its functions is missing.
    static const CurlLibrary* get(std::string* why = nullptr);
};

}  // namespace net
