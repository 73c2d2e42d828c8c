#pragma once

#include <string>
#include <vector>

namespace net {

// The cookies among curl's cookie list (lines of the Netscape cookie file, as
// CURLINFO_COOKIELIST gives them: every cookie of the store) that apply to
// url at time now (seconds since 1970): domain, path and secure flag match,
// not expired. Each becomes a response cookie line (see HttpResponse).
std::vector<std::string> cookieLinesFor(const std::vector<std::string>& curlLines,
                                        const std::string& url, long long now);

}  // namespace net
