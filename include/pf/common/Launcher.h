#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace pf {

// Hands URLs to the programs the desktop has for them. A URL is only ever
// passed to a program as one argument, never through a shell. URLs come from
// scripts and servers: one without a well-formed scheme, with control
// characters or spaces, or naming a local file is refused.
class Launcher : public lang::Object {
public:
    class LauncherImpl;

    Launcher();
    ~Launcher() override;

    // Asks the program that handles the URL's scheme to open it (the text is
    // UTF-8); true when one was started.
    bool openURL(const std::string& url);
    // Whether an installed program handles the URL's scheme: how a custom
    // scheme tells whether a game is installed. Nothing is started.
    bool canOpenProgram(const std::string& url);

    // The URL's scheme (the text before the first ':', letters, digits, '+',
    // '.' and '-', starting with a letter), in lower case; empty when the URL
    // has none.
    static std::string scheme(const std::string& url);

private:
    lang::Ptr<LauncherImpl> m_impl;
};

}  // namespace pf
