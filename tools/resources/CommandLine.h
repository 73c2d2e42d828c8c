#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace reswriter {

// The writers' command line: --help, switches, options with a value, then
// the description and the output file.
class CommandLine {
public:
    // help is printed for --help with "{program}" replaced.
    CommandLine(int argc, const char* const* argv, const char* help, std::set<std::string> switches,
                std::set<std::string> options);

    bool has(const std::string& name) const;
    const std::string& value(const std::string& option) const;
    const std::string& input() const { return m_files[0]; }
    const std::string& output() const { return m_files[1]; }

    // --help, or a wrong command line (status 2), or the work: its failure is
    // reported on err with status 1.
    int run(std::ostream& out, std::ostream& err, const std::function<void()>& work) const;

private:
    std::string m_program;
    std::string m_help;
    std::string m_error;
    bool m_wantsHelp;
    std::set<std::string> m_switches;
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_files;
};

}  // namespace reswriter
