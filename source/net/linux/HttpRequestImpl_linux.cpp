/*
 * Runs one HTTP or HTTPS request through libcurl on the calling thread. perform builds a Transfer,
 * lets configure set the easy handle's options, attaches it to the thread's multi handle and lets
 * run drive it. Meanwhile addHeader and addBody fill the HttpResponse as data arrives. On success
 * perform reads back the status, the final URL and the cookies that apply to it. Every failure
 * travels as a text, which executeRequestSynchronously throws as HttpRequestException, and
 * executeRequest then hands the finished response to the optional callbacks.
 */
#include "HttpRequestImpl_linux.h"

#include "CookieLines_linux.h"
#include "CurlState_linux.h"

#include <net/HttpRequestException.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "CurlCalls_linux.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// Failure texts that perform and run return; executeRequestSynchronously throws them unchanged.
const char* const CANNOT_CONNECT = "Unable to create a URL Connection";
const char* const NO_ERROR_TEXT = "An error occured";
const char* const CANCELLED = "Request cancelled";
// A redirect loop ends instead of running on without a pause.
const long MAX_REDIRECTS = 20;

// Free through the loaded library's functions, so the handle and the header list are released on
// every return path of their owner.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// One transfer: what its options point to and what its callbacks fill in.
struct Transfer {
    // Borrowed from the Easy in perform; curl gets this Transfer's address as callback data, so it
    // must outlive the transfer.
    CURL* easy = nullptr;
    HttpResponse* response = nullptr;
    size_t maxBodySize = 0;
    // Kept here because curl uses the list given as CURLOPT_HTTPHEADER until the transfer ends.
    List headerList;
    std::string cookieHeader;
    char errorBuffer[CURL_ERROR_SIZE] = "";
    // Set by the blank line that ends a header block; lines after it are trailers.
    bool headersDone = false;
    // Refreshed by every callback; run measures idleness from it.
    Clock::time_point lastActivity;
    // Set when a callback stopped the transfer.
    std::string failure;
};

std::string effectiveUrl(CURL* easy) {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : "";
}

// Strips spaces, tabs, CR and LF from both ends: " a b\r\n" becomes "a b".
std::string trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

size_t addHeader(Transfer& transfer, const char* data, size_t n) {
    transfer.lastActivity = Clock::now();
    std::vector<std::string>& lines = transfer.response->headers;
    const std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // Each response of a redirect chain starts anew.
        lines.clear();
        transfer.response->body.clear();
        transfer.headersDone = false;
    } else if (trimmed(line).empty()) {
        transfer.headersDone = true;
    } else if (transfer.headersDone) {
        // The trailer of a chunked body: no header field of the response.
    } else if (line[0] == ' ' || line[0] == '\t') {
        // A folded line joins the previous field with one space: "X:a" followed by "\tb\r\n"
        // becomes "X:a b".
        if (!lines.empty()) lines.back() += " " + trimmed(line);
    } else {
        const size_t colon = line.find(':');
        // Stored as "Name:value" with the value trimmed, so "Content-Type:  text/html\r\n" becomes
        // "Content-Type:text/html"; a line without a colon is dropped.
        if (colon != std::string::npos)
            lines.push_back(line.substr(0, colon) + ":" + trimmed(line.substr(colon + 1)));
    }
    // Every byte is reported as taken; a smaller count would make curl stop the transfer.
    return n;
}

std::string tooLarge(const Transfer& transfer) {
    return "The response of " + effectiveUrl(transfer.easy) + " is larger than " +
           std::to_string(transfer.maxBodySize) + " bytes";
}

size_t addBody(Transfer& transfer, const char* data, size_t n) {
    transfer.lastActivity = Clock::now();
    std::string& body = transfer.response->body;
    // Only at the start of each response, since addHeader clears the body for each one of a
    // redirect chain: a declared length above the limit fails before any byte is kept, and a known
    // length is reserved; curl gives -1 when the length is unknown.
    if (body.empty()) {
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && static_cast<unsigned long long>(length) > transfer.maxBodySize) {
            transfer.failure = tooLarge(transfer);
            // Returning fewer bytes than given stops the transfer, and run then returns the
            // failure set here instead of curl's text.
            return 0;
        }
        if (length > 0) body.reserve(static_cast<size_t>(length));
    }
    // Written as a subtraction so it cannot overflow, as body.size() never exceeds maxBodySize;
    // with a limit of 10 and 8 bytes held, a chunk of 3 fails since 3 > 2.
    if (n > transfer.maxBodySize - body.size()) {
        transfer.failure = tooLarge(transfer);
        return 0;
    }
    body.append(data, n);
    return n;
}

// Nothing may be thrown through curl's frames.
template <size_t (*add)(Transfer&, const char*, size_t)>
size_t callback(char* data, size_t size, size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    try {
        // size * count is the chunk's byte count.
        return add(transfer, data, size * count);
    } catch (const std::exception& e) {
        transfer.failure = e.what();
        return 0;
    }
}

std::string timedOut(double idleMs, const HttpResponse& response) {
    return "Operation timed out after " + std::to_string(std::lround(idleMs)) +
           " milliseconds with " + std::to_string(response.body.size()) + " bytes received";
}

// CURLINFO_COOKIELIST gives every cookie of the shared store, not only this transfer's, so they
// are filtered for url at the current wall-clock second; if the call fails, no cookies are
// returned.
std::vector<std::string> cookieLines(CURL* easy, const std::string& url) {
    curl_slist* list = nullptr;
    std::vector<std::string> all;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK)
        for (curl_slist* item = list; item; item = item->next) all.push_back(item->data);
    curl_slist_free_all(list);
    return cookieLinesFor(all, url, static_cast<long long>(std::time(nullptr)));
}

// Sets every option of the transfer; false when one cannot be set.
bool configure(Transfer& transfer, const HttpRequest::Impl& request, const std::string& url,
               const std::string& body, bool isGet) {
    for (const auto& header : request.headers) {
        const std::string line = header.first + ": " + header.second;
        // curl_slist_append returns the list's first node, a new one when the list was empty;
        // release() before reset() keeps reset from freeing nodes still in the list, and on
        // failure the list built so far stays owned by headerList.
        curl_slist* head = curl_slist_append(transfer.headerList.get(), line.c_str());
        if (!head) return false;
        transfer.headerList.release();
        transfer.headerList.reset(head);
    }
    for (const auto& cookie : request.cookies) {
        if (!transfer.cookieHeader.empty()) transfer.cookieHeader += "; ";
        // Joined in name order, as "a=1; b=2".
        transfer.cookieHeader += cookie.first + "=" + cookie.second;
    }
    CURL* easy = transfer.easy;
    bool ok = true;
    // After the first failure the remaining options are skipped and ok stays false; auto passes
    // each value with its own type to the variadic setopt, hence the L on long values.
    const auto set = [&](CURLoption option, auto value) {
        if (ok) ok = curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_SHARE, curlShare());
    // An empty cookie file switches the cookie engine on.
    set(CURLOPT_COOKIEFILE, "");
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Requests run on any thread: no signals for DNS time-outs.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    set(CURLOPT_HEADERFUNCTION, callback<addHeader>);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, callback<addBody>);
    set(CURLOPT_WRITEDATA, &transfer);
    // Both are set only when there is something to send.
    if (transfer.headerList) set(CURLOPT_HTTPHEADER, transfer.headerList.get());
    if (!transfer.cookieHeader.empty()) set(CURLOPT_COOKIE, transfer.cookieHeader.c_str());
    // The size is set explicitly so a body with NUL bytes is sent whole; curl reads body.data()
    // during the transfer, so body must stay alive until run ends.
    if (!isGet) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_POSTFIELDS, body.data());
    }
    return ok;
}

// Drives the transfer to its end on this thread; returns why it failed, or
// nothing. The time-out counts from the last bytes received, so a slow but
// live download goes on.
std::string run(CURLM* multi, Transfer& transfer, double timeoutMs, const HttpCancel* cancel) {
    transfer.lastActivity = Clock::now();
    for (;;) {
        int running = 0;
        // running drops to 0 once the single attached transfer has ended, however it ended.
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) return curl_multi_strerror(code);
        if (!running) break;
        // Checked between polls; the wake function set by perform cuts a poll short so a cancel is
        // seen at once.
        if (cancel && cancel->isCancelled()) return CANCELLED;
        const double idle =
            std::chrono::duration<double, std::milli>(Clock::now() - transfer.lastActivity).count();
        // With the default 60000 ms, a transfer that received nothing for 61 seconds fails here.
        if (idle >= timeoutMs) return timedOut(idle, *transfer.response);
        // Waits only until the time-out could strike, rounded up and capped at 60 s: a timeout of
        // 5000 and idle of 1200.4 give 3800 ms.
        const int wait = static_cast<int>(std::min(std::ceil(timeoutMs - idle), 60000.0));
        code = curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        if (code != CURLM_OK) return curl_multi_strerror(code);
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    if (result == CURLE_OK) return std::string();
    // A callback's own reason is preferred to curl's generic write error.
    if (!transfer.failure.empty()) return transfer.failure;
    const std::string text = trimmed(transfer.errorBuffer);
    // curl's error buffer, when it holds text, is more specific than the code's text.
    return text.empty() ? curl_easy_strerror(result) : text;
}

}  // namespace

HttpRequest::Impl::~Impl() = default;

HttpResponse HttpRequest::Impl::executeRequest(const std::string& url, const std::string& body,
                                               bool isGet) {
    HttpResponse response = executeRequestSynchronously(url, body, isGet);
    // Runs after the whole transfer, not as lines arrive; a throw from the transfer skips every
    // callback.
    if (headerCallback) {
        for (const std::string& line : response.headers)
            if (headerCallback(line.data(), line.size()) != line.size()) break;
        response.headers.clear();
    }
    if (progressCallback) {
        const double received = static_cast<double>(response.body.size());
        const double sent = static_cast<double>(body.size());
        // Called once with totals equal to the current amounts, so a GET reports 0 sent.
        progressCallback(received, received, sent, sent);
    }
    if (dataCallback) {
        // The callback's return value is ignored.
        dataCallback(response.body.data(), response.body.size());
        response.body.clear();
    }
    return response;
}

HttpResponse HttpRequest::Impl::executeRequestSynchronously(const std::string& url,
                                                            const std::string& body, bool isGet) {
    HttpResponse response;
    response.url = url;
    std::string failure = perform(url, body, isGet, response);
    // A transfer that ended without an HTTP status counts as a failure.
    if (failure.empty() && response.statusCode == 0) failure = NO_ERROR_TEXT;
    if (!failure.empty()) {
        response.statusCode = 0;
        // The text may quote a URL: an argument, never the pattern.
        throw HttpRequestException(lang::Format("{0}", failure));
    }
    return response;
}

std::string HttpRequest::Impl::perform(const std::string& url, const std::string& body, bool isGet,
                                       HttpResponse& response) const {
    Transfer transfer;
    CURLM* multi = curlThreadMulti();
    // No easy handle is made when the thread has no multi handle, which is the case when curl
    // could not be set up.
    Easy easy(multi ? curl_easy_init() : nullptr);
    transfer.easy = easy.get();
    transfer.response = &response;
    transfer.maxBodySize = maxBodySize;
    if (!easy || !configure(transfer, *this, url, body, isGet) ||
        curl_multi_add_handle(multi, easy.get()) != CURLM_OK)
        return CANNOT_CONNECT;

    // Undone in reverse order: the cancel switch forgets the multi handle
    // before the easy handle leaves it.
    struct Attached {
        CURLM* multi;
        CURL* easy;
        // The Easy, declared earlier, is destroyed after this, so the handle leaves the multi
        // before curl_easy_cleanup.
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } attached{multi, easy.get()};
    struct Wake {
        HttpCancel* cancel;
        CURLM* multi;
        bool set() {
            CURLM* handle = multi;
            // The lambda holds the multi pointer itself, not the Wake object; without a cancel
            // there is nothing to register.
            return !cancel || cancel->setWake(handle, [handle] { curl_multi_wakeup(handle); });
        }
        ~Wake() {
            if (cancel) cancel->clearWake(multi);
        }
    } wake{cancel.get(), multi};
    // A false from setWake ends the request before any transfer.
    if (!wake.set()) return CANCELLED;

    // A timeout of 0 or less uses DEFAULT_TIMEOUT.
    const std::string failure =
        run(multi, transfer, timeout > 0 ? timeout : DEFAULT_TIMEOUT, cancel.get());
    if (!failure.empty()) return failure;
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    response.url = effectiveUrl(easy.get());
    // Cookies are chosen for the final URL after redirects.
    response.cookies = cookieLines(easy.get(), response.url);
    return std::string();
}

}  // namespace net
