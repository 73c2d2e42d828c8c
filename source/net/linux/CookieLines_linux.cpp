/*
 * Picks, from the cookie-file lines curl reports for its whole store, those that a given URL may
 * use at a given time, and rewrites each as a line for the response. The URL is parsed once with
 * curl's URL parser into a lowercase scheme and host and a path. Each line is then split into its
 * seven fields and kept only if domain, path, secure flag and expiry all pass.
 */
#include "CookieLines_linux.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CurlCalls_linux.h"

namespace net {

namespace {

struct Target {
    std::string scheme;
    std::string host;
    std::string path;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool parseUrl(const std::string& url, Target& target) {
    // The curl names below call through the loaded library, so nothing is parsed when it is
    // missing.
    if (!CurlLibrary::get()) return false;
    std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    const auto part = [&](CURLUPart which, std::string& out) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, 0) != CURLUE_OK) return false;
        out = text;
        curl_free(text);
        return true;
    };
    if (!part(CURLUPART_SCHEME, target.scheme) || !part(CURLUPART_HOST, target.host)) return false;
    // A URL without a path, such as one naming only a host, is matched as "/".
    if (!part(CURLUPART_PATH, target.path) || target.path.empty()) target.path = "/";
    // Lowercased so that the host compares with the lowercased cookie domain and the scheme with
    // "https".
    target.scheme = lower(target.scheme);
    target.host = lower(target.host);
    return true;
}

// Splits at tabs into exactly seven fields; the value may hold anything else.
bool splitFields(const std::string& line, std::string (&fields)[7]) {
    size_t start = 0;
    // Only six tabs are searched for, so a tab inside the value stays part of fields[6]; a line
    // with fewer than six tabs is rejected.
    for (int i = 0; i < 6; ++i) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos) return false;
        fields[i] = line.substr(start, tab - start);
        start = tab + 1;
    }
    fields[6] = line.substr(start);
    return true;
}

bool domainMatches(const std::string& host, std::string domain, bool tailMatch) {
    domain = lower(domain);
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    if (host == domain) return true;
    return tailMatch && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// "/a" covers "/a" and "/a/b", never "/ab".
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    // cookiePath is never empty here: the caller puts "/" in its place.
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    // For request "/ab" and cookie "/a" the prefix matches but character 2 is 'b', so it fails;
    // for "/a/b" it is '/', so it passes.
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

}  // namespace

std::vector<std::string> cookieLinesFor(const std::vector<std::string>& curlLines,
                                        const std::string& url, long long now) {
    std::vector<std::string> lines;
    Target target;
    if (!parseUrl(url, target)) return lines;
    static const std::string httpOnly = "#HttpOnly_";
    for (const std::string& line : curlLines) {
        std::string fields[7];
        if (!splitFields(line, fields)) continue;
        std::string& domain = fields[0];
        // curl marks HttpOnly cookies by this prefix on the domain; it is removed so the domain
        // compares as a plain name.
        if (domain.compare(0, httpOnly.size(), httpOnly) == 0) domain.erase(0, httpOnly.size());
        const bool secure = fields[3] == "TRUE";
        const std::string& path = fields[2].empty() ? "/" : fields[2];
        // curl writes 0 for a cookie that ends with the session.
        const long long expiry = std::strtoll(fields[4].c_str(), nullptr, 10);
        if (!domainMatches(target.host, domain, fields[1] == "TRUE")) continue;
        if (!pathMatches(target.path, path)) continue;
        if (secure && target.scheme != "https") continue;
        // An expiry equal to now already counts as expired; 0 never expires here, and that
        // includes a field strtoll could not read.
        if (expiry != 0 && expiry <= now) continue;
        char expires[32] = "";
        // Session cookies leave the expiry field of the output line empty.
        if (expiry != 0) std::snprintf(expires, sizeof(expires), "%.0f", double(expiry));
        lines.push_back(domain + "\tTRUE\t" + path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" +
                        expires + "\t" + fields[5] + "\t" + fields[6]);
    }
    return lines;
}

}  // namespace net
