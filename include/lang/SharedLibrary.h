#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace lang {

// Libraries opened at run time for one feature, so that a run that never
// uses the feature never loads them nor what they bring. What is opened stays
// for the process: the libraries' threads and types may outlive their users.
class SharedLibrary {
public:
    // Opens each soname in turn; what names the feature in errors.
    SharedLibrary(const std::string& what, std::initializer_list<const char*> sonames);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of name in the libraries or in what they bring; null, with
    // the reason kept, when it is missing or a library did not open.
    void* symbol(const char* name);
    // Stores symbol(name) in function, with the function's own type.
    template <class Function>
    void resolve(Function& function, const char* name) {
        function = reinterpret_cast<Function>(symbol(name));
    }

    bool ok() const { return m_error.empty(); }
    // The first failure, empty while there is none.
    const std::string& error() const { return m_error; }

private:
    std::string m_what;
    std::vector<void*> m_handles;
    std::string m_error;
};

// A feature's functions, resolved once from its libraries by a function of
// (SharedLibrary&, Functions&); made as a function's static, so that the
// libraries are opened on the first use.
template <class Functions>
class LoadedFunctions {
public:
    template <class Resolve>
    LoadedFunctions(const std::string& what, std::initializer_list<const char*> sonames,
                    Resolve resolve) {
        SharedLibrary library(what, sonames);
        resolve(library, m_functions);
        m_error = library.error();
    }

    // The functions; null, with the reason in why, when one is missing.
    const Functions* get(std::string* why) const {
        if (!m_error.empty() && why) *why = m_error;
        return m_error.empty() ? &m_functions : nullptr;
    }

private:
    Functions m_functions;
    std::string m_error;
};

}  // namespace lang
