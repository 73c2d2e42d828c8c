// A 1 MB body from a local server fetched through HttpRequest and through a
// bare libcurl easy handle, in turns. The ratio is the client's overhead.

#include <net/HttpRequest.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Only reported beside the measured ratio as a counter; nothing here compares the two or fails on
// it.
const double TARGET_RATIO = 1.2;

double millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// libcurl write callback: it appends each piece to the string passed as CURLOPT_WRITEDATA and
// returns the full byte count, since any other return makes libcurl abort the transfer.
size_t append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void HttpRequestAgainstBareCurl(benchmark::State& state) {
    // 1 << 20 is 1,048,576 bytes; the handler captures it by reference, so it must outlive the
    // server thread.
    const std::string body(1 << 20, 'b');
    httplib::Server server;
    server.Get("/body", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.set_tcp_nodelay(true);
    // The client keeps its connection: stop() waits this long for it.
    server.set_keep_alive_timeout(1);
    // Port is chosen by the system and returned here, then the server listens on its own thread so
    // the fetches below can run on this one.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/body";

    // One easy handle serves every iteration, so libcurl can reuse its connection as the
    // kept-alive client does.
    CURL* easy = curl_easy_init();
    std::string received;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);

    double request = 0;
    double bare = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const net::HttpResponse response = net::HttpRequest().get(url);
        const Clock::time_point t1 = Clock::now();
        // The callback appends, so the string is emptied before each transfer or its size check
        // would fail.
        received.clear();
        const CURLcode result = curl_easy_perform(easy);
        const Clock::time_point t2 = Clock::now();
        if (response.body.size() != body.size() || result != CURLE_OK ||
            received.size() != body.size()) {
            state.SkipWithError("a transfer failed");
            break;
        }
        request += millis(t0, t1);
        bare += millis(t1, t2);
    }
    curl_easy_cleanup(easy);
    server.stop();
    thread.join();

    // Ratio of totals equals the ratio of the means: 110 ms against 100 ms gives 1.1.
    const double runs = static_cast<double>(state.iterations());
    state.counters["request_ms"] = request / runs;
    state.counters["curl_ms"] = bare / runs;
    state.counters["ratio"] = request / bare;
    state.counters["target_ratio"] = TARGET_RATIO;
}

BENCHMARK(HttpRequestAgainstBareCurl)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
