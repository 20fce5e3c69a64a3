// The command line of both programs, read before the application object exists: --help and --version
// answer without a display, an unknown option is refused, and everything else goes on to the program.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace varnis
{

struct ProgramInfo {
    std::string name;          // as installed on PATH
    std::string summary;       // one line under the usage
    std::string version;       // printed by --version
    bool takesPort = false;    // Varnis2: an optional COM port number
    std::string programPath{}; // the program file, for the data folder --help names; empty: the running one
};

// The end of --help: the data folder and the settings file that a start of the program would use, and
// the install.log that names the folder, so that a setting can be checked without a display.
std::string DataFolderText(const std::string &programPath);

// The help text (usage, options) of the program.
std::string UsageText(const ProgramInfo &program);

// Reads argv before any QApplication is made. Returns the exit status when the program must end here
// (--help: the usage and DataFolderText on out, 0; --version: text on out, 0; an unknown option: the usage on
// err, 2); nullopt to run. Qt's own options (-platform, -style, ...) and any argument that is not an option
// pass on to the application.
std::optional<int> HandleCommandLine(int argc, const char *const *argv, const ProgramInfo &program,
                                     std::ostream &out, std::ostream &err);

} // namespace varnis
