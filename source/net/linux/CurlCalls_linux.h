/*
 * Turns each libcurl function name into a call through the table of pointers that CurlLibrary
 * fills from the loaded library, so code written against curl.h needs no change. For example,
 * curl_free(text) becomes (::net::CurlLibrary::get()->curl_free)(text). Because each member has
 * the type of a pointer to the real function, a name also works as a value, as where
 * curl_url_cleanup is given as a deleter.
 */
#pragma once

// From here on libcurl's names call the functions of the loaded library; only valid once
// CurlLibrary::get() has succeeded. Include last.

#include "CurlLibrary_linux.h"

// curl.h's own wrappers that only count arguments.
#undef curl_easy_getinfo
#undef curl_easy_setopt
#undef curl_share_setopt

#define curl_easy_cleanup (::net::CurlLibrary::get()->curl_easy_cleanup)
#define curl_easy_getinfo (::net::CurlLibrary::get()->curl_easy_getinfo)
#define curl_easy_init (::net::CurlLibrary::get()->curl_easy_init)
// Without the #undef above, redefining these names would clash with curl.h's own macros;
// curl_easy_setopt stays variadic, so each argument passes with its own type, unchecked.
#define curl_easy_setopt (::net::CurlLibrary::get()->curl_easy_setopt)
#define curl_easy_strerror (::net::CurlLibrary::get()->curl_easy_strerror)
#define curl_free (::net::CurlLibrary::get()->curl_free)
#define curl_global_init (::net::CurlLibrary::get()->curl_global_init)
#define curl_multi_add_handle (::net::CurlLibrary::get()->curl_multi_add_handle)
#define curl_multi_cleanup (::net::CurlLibrary::get()->curl_multi_cleanup)
#define curl_multi_info_read (::net::CurlLibrary::get()->curl_multi_info_read)
#define curl_multi_init (::net::CurlLibrary::get()->curl_multi_init)
#define curl_multi_perform (::net::CurlLibrary::get()->curl_multi_perform)
#define curl_multi_poll (::net::CurlLibrary::get()->curl_multi_poll)
#define curl_multi_remove_handle (::net::CurlLibrary::get()->curl_multi_remove_handle)
#define curl_multi_strerror (::net::CurlLibrary::get()->curl_multi_strerror)
#define curl_multi_wakeup (::net::CurlLibrary::get()->curl_multi_wakeup)
#define curl_share_cleanup (::net::CurlLibrary::get()->curl_share_cleanup)
#define curl_share_init (::net::CurlLibrary::get()->curl_share_init)
#define curl_share_setopt (::net::CurlLibrary::get()->curl_share_setopt)
#define curl_slist_append (::net::CurlLibrary::get()->curl_slist_append)
#define curl_slist_free_all (::net::CurlLibrary::get()->curl_slist_free_all)
#define curl_url (::net::CurlLibrary::get()->curl_url)
#define curl_url_cleanup (::net::CurlLibrary::get()->curl_url_cleanup)
#define curl_url_get (::net::CurlLibrary::get()->curl_url_get)
#define curl_url_set (::net::CurlLibrary::get()->curl_url_set)
