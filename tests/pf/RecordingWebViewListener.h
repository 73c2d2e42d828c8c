#pragma once

#include <pf/common/WebViewListener.h>

#include <functional>
#include <string>
#include <vector>

namespace pftest {

// Writes down every report as a line: "loaded <ok> <title>", "link <url>",
// "js <text>", and the view each came with.
class RecordingWebViewListener : public pf::WebViewListener {
public:
    void onWebViewPageLoaded(bool ok, const std::string& title, pf::WebView& view) override {
        record("loaded " + std::string(ok ? "1 " : "0 ") + title, view);
    }
    int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override {
        record("link " + url, view);
        return linkResult;
    }
    void onWebViewCallFromJavaScript(const std::string& text, pf::WebView& view) override {
        record("js " + text, view);
    }

    // The decision for clicked links.
    int linkResult = LOAD;
    // Runs after each report is written down.
    std::function<void(const std::string&)> then;
    std::vector<std::string> calls;
    std::vector<pf::WebView*> views;

private:
    void record(const std::string& line, pf::WebView& view) {
        calls.push_back(line);
        views.push_back(&view);
        if (then) then(line);
    }
};

}  // namespace pftest
