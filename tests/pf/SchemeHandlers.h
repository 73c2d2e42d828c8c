#pragma once

#include <string>
#include <vector>

namespace pftest {

// Programs declared to the desktop as the handlers of URL schemes, the way an
// installed program declares itself, in a data folder of the test process's
// own: XDG_DATA_HOME, XDG_DATA_DIRS and XDG_CONFIG_HOME point there, so no
// handler of the machine is seen. Each handler writes the arguments it is
// started with into a file of its scheme. The desktop library reads the
// folders once per process: install before anything asks for a handler. The
// first install of a process decides the schemes.
class SchemeHandlers {
public:
    static SchemeHandlers& install(const std::vector<std::string>& schemes);

    // The arguments the scheme's handler was last started with, one a line;
    // empty when it has not been started within about ten seconds.
    std::string waitForArguments(const std::string& scheme) const;
    // Forgets that the scheme's handler was started.
    void reset(const std::string& scheme) const;

private:
    ~SchemeHandlers();
    explicit SchemeHandlers(const std::vector<std::string>& schemes);
    std::string markerOf(const std::string& scheme) const;

    std::string m_folder;
};

}  // namespace pftest
