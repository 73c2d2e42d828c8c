#pragma once

#include <lua/LuaObject.h>

#include <lang/Ptr.h>
#include <pf/common/WebView.h>
#include <pf/common/WebViewListener.h>

#include <lua.h>

#include <map>
#include <string>
#include <vector>

namespace framework {
class App;
}

namespace lua {

class LuaState;

// A page's call name(arg, 'text', ...): arguments in quotation marks are
// strings, the others numbers.
struct JavaScriptCall {
    bool valid = false;
    std::string functionName;
    std::vector<std::string> arguments;
    std::vector<bool> isNumber;
};

// Turns one view's reports into calls of its Lua callbacks, and lets its
// page call the functions of the one Lua table the script allows. It owns
// the view. Deleted inside one of its own reports, it goes (and the view
// with it) once the report has returned.
class WebViewLuaListener : public pf::WebViewListener {
public:
    WebViewLuaListener(pf::WebView* webView, LuaState* state);
    ~WebViewLuaListener() override;
    WebViewLuaListener(const WebViewLuaListener&) = delete;
    WebViewLuaListener& operator=(const WebViewLuaListener&) = delete;

    void onWebViewPageLoaded(bool ok, const std::string& title, pf::WebView& view) override;
    int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override;
    void onWebViewCallFromJavaScript(const std::string& text, pf::WebView& view) override;

    static JavaScriptCall parseCall(const std::string& text);

    // Replaces a callback reference (releasing the old one) with the value
    // at the stack index of the calling thread when it is a function, else
    // with none.
    void setCallback(lua_State* lua, int* ref, int index);
    // Forgets the callbacks and hides the view; the listener and its view go
    // now, or after the report that runs.
    void release();

    // Keeps the listener while native code is inside it.
    class Busy {
    public:
        explicit Busy(WebViewLuaListener* listener) : m_listener(listener) { ++listener->m_busy; }
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        WebViewLuaListener* m_listener;
    };

    pf::WebView* webView;
    // What scripts hold for the view: a light userdata that no other view of
    // the process ever gets.
    void* handle;
    LuaState* state;
    // The dotted path, from the globals, of the table pages may call; empty:
    // none.
    std::string allowedCallTable;

private:
    lang::Ptr<pf::WebView> m_view;
    int m_busy = 0;
    bool m_released = false;
};

// The global table WebView (new and the three decisions of a link callback)
// and the methods of the views' handles, which scripts call with a colon.
// Registered once per Lua state; the binding object is the state's as long
// as it lives, and its views go with it.
class WebViewLuaInterface : public LuaObject {
public:
    static const char* const s_tableName;
    static const char* const s_metaTableName;
    static framework::App* s_app;
    static WebViewLuaInterface* s_instance;

    WebViewLuaInterface(framework::App* app, LuaState* state);
    ~WebViewLuaInterface() override;

    // The binding of the state the Lua thread belongs to; null when it has
    // none (any more).
    static WebViewLuaInterface* of(lua_State* lua);
    // The listener of the handle at the index; null for anything that is not
    // a living view of this state.
    static WebViewLuaListener* find(lua_State* lua, int index);
    // The same, but raises a Lua argument error in place of null.
    static WebViewLuaListener* checkHandle(lua_State* lua, int index);

    WebViewLuaListener* add(pf::WebView* view);
    // Forgets the view of the handle: it is refused from now on.
    void remove(const void* handle);

private:
    LuaState* m_state;
    std::map<const void*, WebViewLuaListener*> m_views;
};

}  // namespace lua
