#include <lang/SharedLibrary.h>

#include <dlfcn.h>

namespace lang {

SharedLibrary::SharedLibrary(const std::string& what, std::initializer_list<const char*> sonames)
    : m_what(what) {
    for (const char* soname : sonames) {
        // Local, so that what the feature brings does not join the lookups of
        // every later library the process opens.
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            m_error = m_what + " cannot be loaded: " + (reason ? reason : soname);
            return;
        }
        m_handles.push_back(handle);
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!ok()) return nullptr;
    for (void* handle : m_handles)
        if (void* address = dlsym(handle, name)) return address;
    m_error = m_what + "'s libraries have no " + name;
    return nullptr;
}

}  // namespace lang
