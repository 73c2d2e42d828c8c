/*
 * Parses a writer's command line into switches, option values and files, then runs the given work.
 * It maps help, a parse error and an exception to exit statuses 0, 2 and 1. Parsing stops at the
 * first error, so help counts only when it comes before that error.
 */
#include "CommandLine.h"

#include <exception>
#include <ostream>

namespace reswriter {

CommandLine::CommandLine(int argc, const char* const* argv, const char* help,
                         std::set<std::string> switches, std::set<std::string> options)
    : m_program(argc > 0 ? argv[0] : "writer"), m_help(help), m_wantsHelp(false) {
    const size_t slash = m_program.rfind('/');
    if (slash != std::string::npos) m_program = m_program.substr(slash + 1);
    // 9 is the length of "{program}"; each occurrence becomes the program's base name.
    for (size_t at; (at = m_help.find("{program}")) != std::string::npos;)
        m_help.replace(at, 9, m_program);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            m_wantsHelp = true;
        } else if (switches.count(arg)) {
            m_switches.insert(arg);
        } else if (options.count(arg)) {
            if (i + 1 >= argc) {
                m_error = arg + " needs a value";
                return;
            }
            // The next argument is the value, even when it starts with '-'.
            m_values[arg] = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            m_error = "unknown option " + arg;
            return;
        } else {
            m_files.push_back(arg);
        }
    }
    // Exactly two files are needed unless help was asked for.
    if (m_error.empty() && !m_wantsHelp && m_files.size() != 2)
        m_error = "expected a description and an output file";
}

bool CommandLine::has(const std::string& name) const {
    return m_switches.count(name) || m_values.count(name);
}

const std::string& CommandLine::value(const std::string& option) const {
    // at throws std::out_of_range for an option that was not given; check with has first.
    return m_values.at(option);
}

int CommandLine::run(std::ostream& out, std::ostream& err,
                     const std::function<void()>& work) const {
    if (m_wantsHelp) {
        out << m_help;
        return 0;
    }
    if (!m_error.empty()) {
        err << m_program << ": " << m_error << "\n" << m_program << " --help tells more.\n";
        return 2;
    }
    try {
        work();
    } catch (const std::exception& e) {
        err << m_program << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace reswriter
