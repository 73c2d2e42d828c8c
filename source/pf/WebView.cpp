/*
 * Forwards a WebView's calls to its platform implementation and adds loading of a page from the
 * app bundle. loadLocalUrl accepts only a folder/name.extension path. It opens that bundle file,
 * resolves it to a real regular file, and hands the file's text to the implementation together
 * with that file as the page's location. Asynchronous scripts are wrapped so they run on a timer
 * after the current script.
 */
#include <pf/common/WebView.h>
#include <pf/common/WebViewBridge.h>
#include <pf/common/WebViewListener.h>

#include "linux/WebViewImpl_linux.h"

#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <lang/log.h>

#include <sys/stat.h>

#include <cstdlib>

namespace pf {

namespace {

const char* const TAG = "WebView";

}  // namespace

WebView::WebView(int x, int y, int width, int height)
    : pageLoadedCallbackRef(-1),
      linkClickedCallbackRef(-1),
      m_impl(new WebViewImpl(*this, x, y, width, height)) {}

WebView::~WebView() = default;

void WebView::loadUrl(const std::string& url) {
    m_impl->loadUrl(url);
}

void WebView::loadLocalUrl(const std::string& path) {
    bridge::LocalPath local;
    if (!bridge::splitLocalPath(path, &local)) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The local page %s is not loaded: a bundle page is named "
                       "folder/name.extension",
                       path.c_str());
        return;
    }
    std::string file;
    std::string html;
    try {
        io::BundleInputStream in(local.folder + "/" + local.name + "." + local.extension);
        // The page's base is where the file really is, however the root was named.
        char* real = realpath(in.toString().c_str(), nullptr);
        // A bundle file whose path cannot be resolved, or that is not a regular file, leaves the
        // view unchanged and writes no log.
        if (!real) return;
        file = real;
        std::free(real);
        struct stat st;
        if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        io::ByteArrayInputStream bytes(in);
        // A stream without data leaves html empty, and that empty page is still loaded below.
        if (bytes.data()) html.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (const io::IOException&) {
        // The stream's exception has logged the file and the problem.
        return;
    }
    m_impl->loadHtml(html, file);
}

void WebView::reload() {
    m_impl->reload();
}

void WebView::show() {
    m_impl->show();
}

void WebView::hide() {
    m_impl->hide();
}

void WebView::setListener(WebViewListener* listener) {
    if (!listener) return;
    // The listener learns its view here, and the bridge later passes *listener->view to its
    // callbacks; a null listener leaves the current one in place.
    listener->view = this;
    m_impl->setListener(listener);
}

WebViewListener* WebView::getListener() const {
    return m_impl->listener();
}

std::optional<std::string> WebView::executeJavaScript(std::string code) {
    return m_impl->evaluate(code);
}

void WebView::asyncExecuteJavaScript(std::string code) {
    // The code runs inside a function started by setTimeout with 0, so it runs after the current
    // script and no result comes back.
    m_impl->evaluateLater(bridge::asyncWrapper(code));
}

}  // namespace pf
