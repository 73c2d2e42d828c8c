#pragma once

#include <curl/curl.h>

namespace net {

// The process-wide curl state, made on first use and kept until the process
// ends (a detached thread may still be in a transfer at exit): libcurl's
// global set-up and one share handle holding the cookie store, the DNS cache
// and the TLS sessions, locked for use by several threads at once. Null when
// curl could not be set up.
CURLSH* curlShare();

// The calling thread's multi handle, which runs its transfers one at a time.
// Its connection cache lets the thread's next request reuse a connection; it
// goes with the thread. Null when it cannot be made.
CURLM* curlThreadMulti();

}  // namespace net
