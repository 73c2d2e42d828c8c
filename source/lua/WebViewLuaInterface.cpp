/*
 * Binds web views to a Lua state. The constructor installs a method metatable and a global table
 * holding a constructor and link-result constants, then records itself in the registry so each C
 * function can reach its binding through of(). newView wraps each view in a listener stored in
 * m_views under a counted handle; Lua holds only that handle as a light userdata, and checkHandle
 * maps it back or raises an argument error. The view reports page loads, link clicks and page
 * calls to its listener, which runs the Lua callbacks kept as registry references. A Busy scope
 * marks a report in progress: release, whether from delete or the binding's destructor, leaves
 * freeing the listener to the last Busy to close.
 */
#include <lua/WebViewLuaInterface.h>

#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lang/log.h>
#include <lang/string.h>

#include <lauxlib.h>

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>

namespace lua {

namespace {

const char* const TAG = "WebView Lua";
// Link URLs reach the callback cut to this many bytes.
const size_t MAX_LINK_URL = 150;

// Its address keys the registry entry of the state's binding.
char s_bindingKey;

// The tables a page must never reach: through them it could run programs,
// open files or load code.
const char* const SYSTEM_TABLES[] = {"_G", "os", "io", "package", "debug", "string"};

// Lua's integer conversion, saturated: non-numbers (and NaN) are 0.
int integerOf(lua_State* lua, int index) {
    // lua_tonumber gives 0 for a value that is neither a number nor a numeric string; NaN is
    // caught here because converting it to int is undefined.
    const double n = double(lua_tonumber(lua, index));
    if (std::isnan(n)) return 0;
    // Out-of-range doubles are clamped before the cast, since converting them would be undefined:
    // 1e10 gives INT_MAX. In-range values truncate toward zero, so 3.9 gives 3 and -3.9 gives -3.
    if (n >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (n <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(n);
}

// luaL_checklstring raises a Lua error for a value that is neither a string nor a number. The
// length is kept so that text with embedded NULs survives.
std::string textArgument(lua_State* lua, int index) {
    size_t length = 0;
    const char* text = luaL_checklstring(lua, index, &length);
    return std::string(text, length);
}

// The C library's conversion, in the same way in every locale.
double numberOf(const std::string& text) {
    // The C locale is made on the first call and kept. With it '.' is always the decimal point, so
    // "1.5" reads as 1.5 even where the current locale uses a comma; text that is not a number
    // reads as 0.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, c);
}

void logError(const char* function, int line, const char* text) {
    lang::log::log(TAG, __FILE__, function, line, lang::log::ERROR, "Error: %s", text);
}

// A relative index is made absolute first, because the lookups below push values. The globals
// table is refused, and so is each listed name, whether reached through package.loaded or as a raw
// global, so replacing one of the two does not hide the other.
bool isSystemTable(lua_State* lua, int index) {
    if (index < 0) index = lua_gettop(lua) + index + 1;
    if (lua_rawequal(lua, index, LUA_GLOBALSINDEX)) return true;
    lua_getfield(lua, LUA_REGISTRYINDEX, "_LOADED");
    const int loaded = lua_gettop(lua);
    bool system = false;
    for (const char* name : SYSTEM_TABLES) {
        if (lua_istable(lua, loaded)) {
            lua_getfield(lua, loaded, name);
            system = system || lua_rawequal(lua, index, -1);
            lua_pop(lua, 1);
        }
        lua_pushstring(lua, name);
        lua_rawget(lua, LUA_GLOBALSINDEX);
        system = system || lua_rawequal(lua, index, -1);
        lua_pop(lua, 1);
    }
    // Drops _LOADED and anything left above it, leaving the stack as it was on entry.
    lua_settop(lua, loaded - 1);
    return system;
}

// A view's address comes back with a later view; a count never does, so the
// handle of a deleted view stays refused. Views are made on the main thread.
void* newHandle() {
    // Handles are 1, 2, 3 and so on, carried as light userdata and never reused.
    static uintptr_t s_last = 0;
    return reinterpret_cast<void*>(++s_last);
}

// What a page's call needs inside the protected call.
struct PageCall {
    // Both pointers reach into the caller's stack frame and are valid only during the protected
    // call; refused is set here and read and logged by the caller afterwards.
    const JavaScriptCall* call;
    const std::string* path;
    bool refused;
};

// Walks the allowed path from the globals and calls the function; runs
// protected, so a failing lookup or call is an error of this call alone.
// Only the tables' own fields count: an __index would lead a page to
// whatever it names (os, or the globals behind a module's package.seeall).
int callFromPage(lua_State* lua) {
    // Argument 1 is the PageCall pushed by onWebViewCallFromJavaScript. Clearing the stack leaves
    // only the table being walked.
    PageCall* page = static_cast<PageCall*>(lua_touserdata(lua, 1));
    lua_settop(lua, 0);
    lua_pushvalue(lua, LUA_GLOBALSINDEX);
    // Empty parts are skipped, so "a..b" and ".a.b" walk like "a.b". An empty path stays at the
    // globals and is then refused.
    for (const std::string& part : lang::string::split(*page->path, ".")) {
        if (part.empty()) continue;
        // A non-table partway along drops the call without an error or a log entry.
        if (!lua_istable(lua, -1)) return 0;
        lua_pushlstring(lua, part.data(), part.size());
        // Replacing the parent with the child keeps exactly one value on the stack while walking.
        lua_rawget(lua, -2);
        lua_remove(lua, -2);
    }
    if (!lua_istable(lua, -1)) return 0;
    if (isSystemTable(lua, -1)) {
        page->refused = true;
        return 0;
    }
    const JavaScriptCall& call = *page->call;
    lua_pushlstring(lua, call.functionName.data(), call.functionName.size());
    lua_rawget(lua, -2);
    // A callable table or userdata would run its __call: functions only.
    if (!lua_isfunction(lua, -1))
        return luaL_error(lua,
                          "Refused the page's call of %s: the allowed table %s has no function "
                          "of that name",
                          call.functionName.c_str(), page->path->c_str());
    const int count = int(call.arguments.size());
    // Raises a Lua error, caught by the protected call, when the stack cannot grow by the
    // arguments plus one.
    luaL_checkstack(lua, count + 1, "too many arguments");
    for (int i = 0; i < count; ++i) {
        const std::string& argument = call.arguments[size_t(i)];
        // An argument marked as a number goes through numberOf; text that is not a number arrives
        // as 0.
        if (call.isNumber[size_t(i)])
            lua_pushnumber(lua, lua_Number(numberOf(argument)));
        else
            lua_pushlstring(lua, argument.data(), argument.size());
    }
    // An unprotected call is enough here: its errors unwind to the protected call that runs
    // callFromPage.
    lua_call(lua, count, 0);
    return 0;
}

// Engine exceptions become Lua errors at the boundary; Lua's own errors
// pass as they are.
template <int (*F)(lua_State*)>
int guarded(lua_State* lua) {
    {
        // lua_error runs only after the catch block has ended, so the exception is fully handled
        // before Lua unwinds.
        try {
            return F(lua);
        } catch (const std::exception& e) {
            LuaState::pushErrorText(lua, e);
        }
    }
    // lua_error does not return; the return only satisfies the signature.
    return lua_error(lua);
}

int newView(lua_State* lua) {
    WebViewLuaInterface* binding = WebViewLuaInterface::of(lua);
    // of() is null once the binding's destructor has removed its registry entry.
    if (!binding) return luaL_error(lua, "the web views of this Lua state are gone");
    // Missing arguments read as 0.
    const int x = integerOf(lua, 1), y = integerOf(lua, 2);
    const int width = integerOf(lua, 3), height = integerOf(lua, 4);
    WebViewLuaListener* listener = binding->add(new pf::WebView(x, y, width, height));
    // Setting the metatable of a light userdata sets it for every light userdata in the state;
    // through its __index, handle:show() and the other methods resolve.
    lua_pushlightuserdata(lua, listener->handle);
    luaL_getmetatable(lua, WebViewLuaInterface::s_metaTableName);
    lua_setmetatable(lua, -2);
    return 1;
}

int deleteView(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    // Removed from the map first, so the handle is refused from now on; release may keep the
    // listener alive until a running report ends.
    WebViewLuaInterface::of(lua)->remove(listener->handle);
    listener->release();
    return 0;
}

int show(lua_State* lua) {
    WebViewLuaInterface::checkHandle(lua, 1)->webView->show();
    return 0;
}

int hide(lua_State* lua) {
    WebViewLuaInterface::checkHandle(lua, 1)->webView->hide();
    return 0;
}

int loadPage(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    // A non-string URL raises through textArgument before anything loads.
    listener->webView->loadUrl(textArgument(lua, 2));
    return 0;
}

int loadLocalPage(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    listener->webView->loadLocalUrl(textArgument(lua, 2));
    return 0;
}

int reloadPage(lua_State* lua) {
    WebViewLuaInterface::checkHandle(lua, 1)->webView->reload();
    return 0;
}

int setOnLinkClickedCallback(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    // A non-function at index 2, such as nil, clears the callback.
    listener->setCallback(lua, &listener->webView->linkClickedCallbackRef, 2);
    return 0;
}

int setOnPageLoadedCallback(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    listener->setCallback(lua, &listener->webView->pageLoadedCallbackRef, 2);
    return 0;
}

int allowCallsFromJavaScript(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    // The path is only stored here and checked when a call arrives; an empty string turns page
    // calls off.
    listener->allowedCallTable = textArgument(lua, 2);
    return 0;
}

int executeJavaScript(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    const std::string code = textArgument(lua, 2);
    std::optional<std::string> result;
    {
        // The page's reports arrive while it runs; one may delete the view.
        WebViewLuaListener::Busy busy(listener);
        // Busy keeps the listener alive if a report received during the run deletes the view.
        result = listener->webView->executeJavaScript(code);
    }
    // No result gives an empty string, never nil.
    const std::string text = result ? *result : std::string();
    lua_pushlstring(lua, text.data(), text.size());
    return 1;
}

int asyncExecuteJavaScript(lua_State* lua) {
    WebViewLuaListener* listener = WebViewLuaInterface::checkHandle(lua, 1);
    listener->webView->asyncExecuteJavaScript(textArgument(lua, 2));
    return 0;
}

// Each method runs inside guarded; the constructor copies the list into the metatable.
const luaL_Reg METHODS[] = {
    {"delete", guarded<deleteView>},
    {"show", guarded<show>},
    {"hide", guarded<hide>},
    {"loadPage", guarded<loadPage>},
    {"loadLocalPage", guarded<loadLocalPage>},
    {"reloadPage", guarded<reloadPage>},
    {"setOnLinkClickedCallback", guarded<setOnLinkClickedCallback>},
    {"setOnPageLoadedCallback", guarded<setOnPageLoadedCallback>},
    {"allowCallsFromJavaScript", guarded<allowCallsFromJavaScript>},
    {"executeJavaScript", guarded<executeJavaScript>},
    {"asyncExecuteJavaScript", guarded<asyncExecuteJavaScript>},
};

}  // namespace

// The handle comes from the counter, not from the view's address.
WebViewLuaListener::WebViewLuaListener(pf::WebView* view, LuaState* luaState)
    : webView(view), handle(newHandle()), state(luaState), m_view(view) {}

WebViewLuaListener::~WebViewLuaListener() = default;

WebViewLuaListener::Busy::~Busy() {
    WebViewLuaListener* listener = m_listener;
    // The last Busy to close frees a listener that was released meanwhile.
    if (--listener->m_busy == 0 && listener->m_released) delete listener;
}

void WebViewLuaListener::setCallback(lua_State* lua, int* ref, int index) {
    // The old reference is always dropped first, and -1 means no callback.
    if (*ref != -1) luaL_unref(lua, LUA_REGISTRYINDEX, *ref);
    *ref = -1;
    if (!lua_isfunction(lua, index)) return;
    // luaL_ref pops the copy pushed here and returns its registry reference.
    lua_pushvalue(lua, index);
    *ref = luaL_ref(lua, LUA_REGISTRYINDEX);
}

void WebViewLuaListener::release() {
    // Returns at once on a second call, so delete and the binding's destructor can both reach it.
    if (m_released) return;
    m_released = true;
    lua_State* lua = state->luaState();
    for (int* ref : {&webView->pageLoadedCallbackRef, &webView->linkClickedCallbackRef}) {
        if (*ref != -1) luaL_unref(lua, LUA_REGISTRYINDEX, *ref);
        *ref = -1;
    }
    // Clearing the path stops any later page call at its empty-path check.
    allowedCallTable.clear();
    webView->hide();
    // While a report is running, deletion is left to the closing Busy.
    if (m_busy == 0) delete this;
}

void WebViewLuaListener::onWebViewPageLoaded(bool ok, const std::string& title, pf::WebView&) {
    // Busy comes first, so a callback that deletes the view cannot free this listener mid-report.
    Busy busy(this);
    if (m_released || webView->pageLoadedCallbackRef == -1) return;
    lua_State* lua = state->luaState();
    LuaStackRestore restore(lua);
    if (!lua_checkstack(lua, 5)) return logError(__func__, __LINE__, "Lua stack overflow");
    lua_rawgeti(lua, LUA_REGISTRYINDEX, webView->pageLoadedCallbackRef);
    lua_pushlightuserdata(lua, handle);
    lua_pushboolean(lua, ok);
    LuaState::pushString(lua, title);
    // The callback receives the handle, the load result and the title; its errors are logged and
    // never thrown back into the view.
    try {
        state->call(3, 0);
    } catch (const std::exception& e) {
        logError(__func__, __LINE__, e.what());
    }
}

int WebViewLuaListener::onWebViewLinkClicked(const std::string& url, pf::WebView&) {
    Busy busy(this);
    // Without a callback, after release or on any error, the page loads in the view.
    if (m_released || webView->linkClickedCallbackRef == -1) return LOAD;
    lua_State* lua = state->luaState();
    LuaStackRestore restore(lua);
    if (!lua_checkstack(lua, 4)) {
        logError(__func__, __LINE__, "Lua stack overflow");
        return LOAD;
    }
    lua_rawgeti(lua, LUA_REGISTRYINDEX, webView->linkClickedCallbackRef);
    lua_pushlightuserdata(lua, handle);
    // For example, a 400-byte URL reaches the callback as its first 150 bytes.
    lua_pushlstring(lua, url.data(), std::min(url.size(), MAX_LINK_URL));
    int result = LOAD;
    try {
        state->call(2, 1);
        // integerOf also reads numeric strings, so the string constants set in the constructor
        // convert; nil or non-numeric text reads as 0.
        result = integerOf(lua, -1);
    } catch (const std::exception& e) {
        logError(__func__, __LINE__, e.what());
        return LOAD;
    }
    // A value outside DONT_LOAD to OPEN_OUTSIDE is logged and treated as LOAD.
    if (result < DONT_LOAD || result > OPEN_OUTSIDE) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR, "%s",
                       "Unknown return code from onLinkClicked()");
        return LOAD;
    }
    return result;
}

void WebViewLuaListener::onWebViewCallFromJavaScript(const std::string& text, pf::WebView&) {
    Busy busy(this);
    if (m_released || allowedCallTable.empty()) return;
    const JavaScriptCall call = parseCall(text);
    if (!call.valid) return;
    lua_State* lua = state->luaState();
    LuaStackRestore restore(lua);
    // Two values are pushed: the function and its PageCall.
    if (!lua_checkstack(lua, 3)) return logError(__func__, __LINE__, "Lua stack overflow");
    // A copy: the called function may allow another table meanwhile.
    const std::string path = allowedCallTable;
    PageCall page{&call, &path, false};
    lua_pushcfunction(lua, callFromPage);
    lua_pushlightuserdata(lua, &page);
    // Lookup and call errors come back from the protected call and are logged here.
    try {
        state->call(1, 0);
    } catch (const std::exception& e) {
        logError(__func__, __LINE__, e.what());
        return;
    }
    if (page.refused)
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "Refused the page's call of %s: the allowed table %s is one of the "
                       "interpreter's own (_G, os, io, package, debug, string)",
                       call.functionName.c_str(), path.c_str());
}

// For "f(1, 'a')" the name is "f", "1" is a number and "a" is text. Text without '(', or with '('
// first, is invalid, as is text whose first ')' after '(' is not its last character. "f()" has no
// arguments. Arguments split at every comma, quoted or not; a leading quote makes an argument
// text, and one quote is stripped from each end.
JavaScriptCall WebViewLuaListener::parseCall(const std::string& text) {
    JavaScriptCall call;
    const size_t open = text.find('(');
    if (open == std::string::npos || open == 0) return call;
    const size_t close = text.find(')', open + 1);
    if (close == std::string::npos || close != text.size() - 1) return call;
    call.valid = true;
    call.functionName = text.substr(0, open);
    const std::vector<std::string> parts =
        lang::string::split(text.substr(open + 1, close - open - 1), ",");
    if (parts.size() == 1 && parts[0].empty()) return call;
    for (const std::string& part : parts) {
        std::string argument = lang::string::trim(part);
        bool number = true;
        auto quote = [](char c) { return c == '\'' || c == '"'; };
        if (!argument.empty() && quote(argument.front())) {
            argument.erase(0, 1);
            number = false;
        }
        if (!argument.empty() && quote(argument.back())) argument.pop_back();
        call.arguments.push_back(argument);
        call.isNumber.push_back(number);
    }
    return call;
}

const char* const WebViewLuaInterface::s_tableName = "WebView";
// Lua holds its metatable in the registry under this name.
const char* const WebViewLuaInterface::s_metaTableName = "wexholt.webview";
framework::App* WebViewLuaInterface::s_app = nullptr;
// Points at the binding constructed last, until that binding is destroyed.
WebViewLuaInterface* WebViewLuaInterface::s_instance = nullptr;

WebViewLuaInterface::WebViewLuaInterface(framework::App* app, LuaState* state)
    : LuaObject(state), m_state(state) {
    // s_app is set even where web views are unsupported; then nothing is registered and of() stays
    // null.
    s_app = app;
    if (!pf::WebView::isSupported()) return;
    lua_State* lua = state->luaState();
    LuaStackRestore restore(lua);
    // Once per state: a state made later gets its own.
    if (luaL_newmetatable(lua, s_metaTableName)) {
        // The metatable is its own __index, so handle:method() finds the entries set below.
        lua_pushvalue(lua, -1);
        lua_setfield(lua, -2, "__index");
        for (const luaL_Reg& method : METHODS) {
            lua_pushcfunction(lua, method.func);
            lua_setfield(lua, -2, method.name);
        }
        // An existing global WebView table is extended rather than replaced.
        lua_getglobal(lua, s_tableName);
        if (!lua_istable(lua, -1)) {
            lua_pop(lua, 1);
            lua_newtable(lua);
            lua_pushvalue(lua, -1);
            lua_setglobal(lua, s_tableName);
        }
        lua_pushcfunction(lua, guarded<newView>);
        lua_setfield(lua, -2, "new");
        // The link-result constants are strings; the link handler converts them through integerOf.
        lua_pushstring(lua, "0");
        lua_setfield(lua, -2, "DONT_LOAD_PAGE");
        lua_pushstring(lua, "1");
        lua_setfield(lua, -2, "LOAD_PAGE_INTO_WEBVIEW");
        lua_pushstring(lua, "2");
        lua_setfield(lua, -2, "LOAD_PAGE_INTO_EXTERNAL_BROWSER");
    }
    // Registry key is the address of s_bindingKey, value this binding, read back by of().
    lua_pushlightuserdata(lua, &s_bindingKey);
    lua_pushlightuserdata(lua, this);
    lua_rawset(lua, LUA_REGISTRYINDEX);
    s_instance = this;
}

WebViewLuaInterface::~WebViewLuaInterface() {
    // The views' callbacks live in this state: they go with the binding.
    std::map<const void*, WebViewLuaListener*> views;
    // Emptying m_views first means no handle resolves while the listeners are being released.
    views.swap(m_views);
    for (auto& entry : views) entry.second->release();
    lua_State* lua = m_state->luaState();
    // The entry is cleared only if it still names this binding, since a later one may have taken
    // it.
    if (of(lua) == this) {
        LuaStackRestore restore(lua);
        lua_pushlightuserdata(lua, &s_bindingKey);
        lua_pushnil(lua);
        lua_rawset(lua, LUA_REGISTRYINDEX);
    }
    if (s_instance == this) s_instance = nullptr;
}

WebViewLuaInterface* WebViewLuaInterface::of(lua_State* lua) {
    lua_pushlightuserdata(lua, &s_bindingKey);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    // With no entry the value is nil and lua_touserdata returns null.
    WebViewLuaInterface* binding = static_cast<WebViewLuaInterface*>(lua_touserdata(lua, -1));
    lua_pop(lua, 1);
    return binding;
}

WebViewLuaListener* WebViewLuaInterface::find(lua_State* lua, int index) {
    if (lua_type(lua, index) != LUA_TLIGHTUSERDATA) return nullptr;
    WebViewLuaInterface* binding = of(lua);
    if (!binding) return nullptr;
    // The light userdata's address is the handle key.
    const auto found = binding->m_views.find(lua_touserdata(lua, index));
    return found != binding->m_views.end() ? found->second : nullptr;
}

WebViewLuaListener* WebViewLuaInterface::checkHandle(lua_State* lua, int index) {
    luaL_checkudata(lua, index, s_metaTableName);
    // Every light userdata passes the metatable check: only a living view
    // of this state is a handle.
    if (WebViewLuaListener* listener = find(lua, index)) return listener;
    // luaL_argerror raises a Lua error and does not return.
    luaL_argerror(lua, index, "wexholt.webview expected, got a deleted or unknown view");
    return nullptr;
}

WebViewLuaListener* WebViewLuaInterface::add(pf::WebView* view) {
    lang::Ptr<pf::WebView> held(view);
    // The unique_ptr frees the listener if registering it throws; on success the caller takes the
    // raw pointer, and release frees it later.
    std::unique_ptr<WebViewLuaListener> listener(new WebViewLuaListener(view, m_state));
    view->setListener(listener.get());
    m_views[listener->handle] = listener.get();
    return listener.release();
}

void WebViewLuaInterface::remove(const void* handle) {
    // Only unmaps the handle; the listener is freed through release.
    m_views.erase(handle);
}

}  // namespace lua
