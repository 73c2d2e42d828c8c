#pragma once

#include <string>
#include <vector>

namespace net {

// What a request received. Plain data: safe to move to another thread.
struct HttpResponse {
    // The status of the last response; 0 means the transfer failed.
    int statusCode = 0;
    std::string body;
    // The absolute URL after redirects.
    std::string url;
    // "Name:value" per header field of the last response, in the order received.
    std::vector<std::string> headers;
    // The cookies that apply to url, one per line: domain, "TRUE", path,
    // "TRUE"/"FALSE" for secure, expiry in seconds since 1970 (empty for a
    // session cookie), name and value, joined by tabs.
    std::vector<std::string> cookies;
};

}  // namespace net
