#pragma once

#include <string>
#include <vector>

namespace pf {

class WebViewListener;

// The JavaScript that makes the dotted namespace object name (each part only
// where it is undefined), sets its version and gives it one function per name,
// each sending "wv-call:" and its own dotted name through callWebViewFunction.
std::string assembleInjectionCode(const std::string& name,
                                  const std::vector<std::string>& functions, int version);

// The parts of a web view that need no platform.
namespace bridge {

extern const char* const NATIVE_CALL_SCHEME;  // "js-call:"
extern const char* const VIEW_CALL_SCHEME;    // "wv-call:"
extern const char* const NAMESPACE;           // "Wexholt.Platform.WebView"

// The scripts every finished load gets, in this order.
std::string nativeCallScript();
std::string viewCallScript();

// Code wrapped so that it runs from the page's event loop.
std::string asyncWrapper(const std::string& code);

// Decodes each "%" with two hexadecimal digits; any other "%" stays as it
// is, so a literal one in a message is kept.
std::string unescape(const std::string& text);

// folder/name.extension: one ".", a "/" before the name, and a relative
// folder. Anything else gives false.
struct LocalPath {
    std::string folder;
    std::string name;
    std::string extension;
};
bool splitLocalPath(const std::string& path, LocalPath* out);

enum class Navigation { LOAD, CANCEL, OPEN_OUTSIDE, SHOW, HIDE };

// What a view does with a navigation to url; navigationType 0 is a clicked
// link. Bridge messages are always cancelled, and reach the listener (or
// show and hide the view) only when the page may use the bridge. Clicked
// links ask the listener; everything else loads.
Navigation decideNavigation(const std::string& url, int navigationType, WebViewListener* listener,
                            bool bridgeAllowed);

// "scheme://host[:port]" in lower case without a default port; empty for a
// URL with no host.
std::string originOf(const std::string& url);
// Origins separated by blanks or commas, each normalised as originOf does.
std::vector<std::string> parseOrigins(const std::string& text);
// Whether a page may use the bridge: a file inside the bundle root, or a page
// of one of the allowed origins.
bool mayUseBridge(const std::string& pageUrl, const std::string& bundleRoot,
                  const std::vector<std::string>& allowedOrigins);

}  // namespace bridge
}  // namespace pf
