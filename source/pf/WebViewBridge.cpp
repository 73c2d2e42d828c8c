/*
 * Builds the JavaScript that lets a page talk to the native side, and judges what the page asks
 * for. Page scripts reach native code by loading a throwaway frame whose URL uses one of two
 * private schemes. decideNavigation catches those URLs: it passes js-call messages to the
 * listener, turns wv-call names into show or hide, and lets other navigations load or go to the
 * listener first. mayUseBridge decides whether a page may use these calls: bundle files under the
 * bundle root, or pages whose origin, normalised by originOf, is on the allowed list.
 */
#include <pf/common/Launcher.h>
#include <pf/common/WebView.h>
#include <pf/common/WebViewBridge.h>
#include <pf/common/WebViewListener.h>

#include <lang/Format.h>
#include <lang/string.h>

#include <cstdlib>
#include <cstring>

namespace pf {

// Creates each level of a dotted name only when it is missing, so existing objects and their
// members survive; for name "A.B" and function "f" it guards A and then A.B, sets A.B.version, and
// makes A.B.f call callWebViewFunction('A.B.f').
std::string assembleInjectionCode(const std::string& name,
                                  const std::vector<std::string>& functions, int version) {
    std::string code;
    std::string path;
    for (const std::string& part : lang::string::split(name, ".")) {
        path += path.empty() ? part : "." + part;
        code += lang::Format("if (typeof({0}) == 'undefined') ", path).format();
        code += "{ " + path + " = {}; };\n";
    }
    code += lang::Format("{0}.version = {1};", name, version).format() + "\n";
    for (const std::string& function : functions) {
        code += lang::Format("{0}.{1} = function()", name, function).format();
        code += " { ";
        code += lang::Format("callWebViewFunction('{0}.{1}');", name, function).format();
        code += "};\n";
    }
    return code;
}

namespace bridge {

const char* const NATIVE_CALL_SCHEME = "js-call:";
const char* const VIEW_CALL_SCHEME = "wv-call:";
const char* const NAMESPACE = "Wexholt.Platform.WebView";

namespace {

// A frame that starts loading the URL and goes at once: the view hears of
// the navigation and cancels it.
std::string frameCall(const char* function, const char* parameter, const char* scheme) {
    return std::string("function ") + function + "(" + parameter +
           ") { var iframe = document.createElement('IFRAME'); iframe.setAttribute('src', '" +
           scheme + "' + " + parameter +
           "); document.documentElement.appendChild(iframe); "
           "iframe.parentNode.removeChild(iframe); iframe = null; }\n";
}

// compare stops at the end of the text, so a text shorter than the prefix never matches.
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// -1 marks a character that is not a hexadecimal digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only these schemes have a default port; for any other scheme an explicit port is always kept in
// the origin.
std::string defaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    return std::string();
}

// The canonical form of an existing path, empty when it has none.
std::string realPath(const std::string& path) {
    // realpath with a null buffer allocates the result, which free releases once it is copied.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string result = real;
    std::free(real);
    return result;
}

}  // namespace

std::string nativeCallScript() {
    return frameCall("callNativeFunction", "message", NATIVE_CALL_SCHEME);
}

// Also defines show and hide under the bridge namespace at version 1, whose calls decideNavigation
// turns into SHOW and HIDE.
std::string viewCallScript() {
    return frameCall("callWebViewFunction", "functionName", VIEW_CALL_SCHEME) +
           assembleInjectionCode(NAMESPACE, {"show", "hide"}, 1);
}

// The code becomes a function body, so a return in it ends only that function.
std::string asyncWrapper(const std::string& code) {
    return "function asyncExec() {" + code + "}" + "setTimeout(asyncExec, 0);";
}

// Decodes %XX escapes, and a '%' without two hex digits after it stays as it is: "a%2Fb" gives
// "a/b", while "50%" stays "50%".
std::string unescape(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            result += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

bool splitLocalPath(const std::string& path, LocalPath* out) {
    const std::vector<std::string> parts = lang::string::split(path, ".");
    // Only a path that splits into exactly two parts at '.', with a non-empty extension, is
    // accepted; "pages/index.html" gives folder "pages", name "index" and extension "html".
    if (parts.size() != 2 || parts[1].empty()) return false;
    const std::string& stem = parts[0];
    const size_t slash = stem.rfind('/');
    // Joined under the bundle root: the folder is relative and not empty.
    if (slash == std::string::npos || slash == 0 || stem[0] == '/') return false;
    out->folder = stem.substr(0, slash);
    out->name = stem.substr(slash + 1);
    out->extension = parts[1];
    // A slash right before the dot, as in "pages/.html", leaves no name, and the path is refused.
    return !out->name.empty();
}

// Bridge URLs are always cancelled, so the frame never loads anything. A js-call message reaches
// the listener only when bridgeAllowed, and a wv-call name gives SHOW or HIDE only then too.
Navigation decideNavigation(const std::string& url, int navigationType, WebViewListener* listener,
                            bool bridgeAllowed) {
    const size_t schemeLength = std::strlen(NATIVE_CALL_SCHEME);
    if (startsWith(url, NATIVE_CALL_SCHEME)) {
        if (listener && bridgeAllowed)
            listener->onWebViewCallFromJavaScript(unescape(url.substr(schemeLength)),
                                                  *listener->view);
        return Navigation::CANCEL;
    }
    if (startsWith(url, VIEW_CALL_SCHEME)) {
        if (!bridgeAllowed) return Navigation::CANCEL;
        // The native scheme's length works here because both scheme prefixes are eight characters
        // long.
        const std::string name = url.substr(schemeLength);
        if (name == std::string(NAMESPACE) + ".show") return Navigation::SHOW;
        if (name == std::string(NAMESPACE) + ".hide") return Navigation::HIDE;
        return Navigation::CANCEL;
    }
    // Only navigation type 0 is offered to onWebViewLinkClicked; any other type, or a missing
    // listener, loads.
    if (navigationType == 0 && listener) {
        switch (listener->onWebViewLinkClicked(url, *listener->view)) {
            case WebViewListener::DONT_LOAD:
                return Navigation::CANCEL;
            case WebViewListener::OPEN_OUTSIDE:
                return Navigation::OPEN_OUTSIDE;
            // Any other answer lets the page load.
            default:
                return Navigation::LOAD;
        }
    }
    return Navigation::LOAD;
}

std::string originOf(const std::string& url) {
    const std::string scheme = Launcher::scheme(url);
    // File URLs and text without a valid scheme have no origin.
    if (scheme.empty() || scheme == "file") return std::string();
    const size_t start = scheme.size() + 1;
    // Also refuses forms with no "//" after the colon, such as "mailto:x".
    if (url.compare(start, 2, "//") != 0) return std::string();
    const size_t end = url.find_first_of("/?#", start + 2);
    std::string authority = url.substr(start + 2, end == std::string::npos ? end : end - start - 2);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    std::string host = authority;
    std::string port;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // A colon counts as the port separator only after any closing bracket, so "[::1]" keeps its
    // colons, while "[::1]:8080" splits into host "[::1]" and port "8080".
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::string();
    // A port with anything but digits makes the URL unusable as an origin; an empty port after a
    // colon is simply left off.
    for (char c : port)
        if (c < '0' || c > '9') return std::string();
    std::string origin = scheme + "://" + lang::string::tolower(host);
    if (!port.empty() && port != defaultPort(scheme)) origin += ":" + port;
    return origin;
}

std::vector<std::string> parseOrigins(const std::string& text) {
    std::vector<std::string> origins;
    std::string entry;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
            const std::string origin = originOf(entry);
            if (!origin.empty()) origins.push_back(origin);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return origins;
}

// A file page qualifies only when both it and the bundle root resolve to real paths and the page
// lies strictly below the root; the slash added to the root stops "/app/bundle2/x" from passing
// for the root "/app/bundle".
bool mayUseBridge(const std::string& pageUrl, const std::string& bundleRoot,
                  const std::vector<std::string>& allowedOrigins) {
    if (Launcher::scheme(pageUrl) == "file") {
        std::string rest = pageUrl.substr(std::strlen("file:"));
        if (startsWith(rest, "//localhost/"))
            rest = rest.substr(std::strlen("//localhost"));
        else if (startsWith(rest, "///"))
            rest = rest.substr(2);
        else
            return false;
        // Query and fragment are cut before decoding, so an escaped "%3F" stays part of the file
        // name.
        rest = unescape(rest.substr(0, rest.find_first_of("?#")));
        // A decoded %00 would cut the path short once it is handed to realpath as a C string, so
        // such URLs are refused.
        if (rest.find('\0') != std::string::npos) return false;
        const std::string page = realPath(rest);
        std::string root = realPath(bundleRoot);
        if (page.empty() || root.empty()) return false;
        if (root.back() != '/') root += '/';
        return page.size() > root.size() && page.compare(0, root.size(), root) == 0;
    }
    // Other pages need an exact match of their normalised origin, so allowed entries must be in
    // the form that parseOrigins produces.
    const std::string origin = originOf(pageUrl);
    if (origin.empty()) return false;
    for (const std::string& allowed : allowedOrigins)
        if (allowed == origin) return true;
    return false;
}

}  // namespace bridge
}  // namespace pf
