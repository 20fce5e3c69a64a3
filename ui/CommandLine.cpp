// The command line of both programs, read before the application object exists.
#include "ui/CommandLine.h"

#include "core/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace varnis
{

namespace
{

// Qt's own options, which the application object takes out of the arguments; given with one dash or two.
constexpr std::array<std::string_view, 16> QtValueOptions = {"platform",
                                                             "platformpluginpath",
                                                             "platformtheme",
                                                             "plugin",
                                                             "qwindowgeometry",
                                                             "geometry",
                                                             "qwindowtitle",
                                                             "title",
                                                             "qwindowicon",
                                                             "icon",
                                                             "session",
                                                             "display",
                                                             "name",
                                                             "visual",
                                                             "style",
                                                             "stylesheet"};
// Options that Qt also takes as "-style=fusion".
constexpr std::array<std::string_view, 3> QtInlineValueOptions = {"style", "stylesheet", "qmljsdebugger"};
constexpr std::array<std::string_view, 6> QtFlags = {"reverse", "widgetcount", "sync",
                                                     "nograb",  "dograb",      "testability"};

// True for an optional leading sign followed by one or more digits, so "-3" and "+12" count as
// numbers while "-", "+" and "3a" do not; each char goes through unsigned char because
// std::isdigit is undefined for negative values other than EOF.
bool isDecimalInteger(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Exact, case-sensitive match of the name against each entry, so "Style" or "style=x" is not found
// here.
bool contains(const auto &list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

// Example with takesPort: "Usage: <name> [OPTION]... [PORT]", the summary, a blank line, then the
// PORT lines before the help and version lines.
std::string UsageText(const ProgramInfo &program)
{
    std::string text = "Usage: " + program.name + " [OPTION]...";
    if (program.takesPort)
        text += " [PORT]";
    text += "\n" + program.summary + "\n\n";
    if (program.takesPort)
        text += "  PORT           COM port number of the instrument (COM n is /dev/ttyUSB<n-1>), used in\n"
                "                 place of the FTDI lookup while the settings ask for automatic detection\n";
    text += "  -h, --help     print this help and exit\n"
            "      --version  print the version and exit\n"
            "\n"
            "Qt's standard options (-platform, -style, -display, ...) are accepted as well.\n";
    return text;
}

// An empty path takes the running program from /proc/self/exe, so the folder shown is the one the
// program itself would locate; the text is returned in the local 8-bit encoding for the terminal.
std::string DataFolderText(const std::string &programPath)
{
    // What QCoreApplication::applicationFilePath() gives the running program, without an application.
    const QString program = programPath.empty()
                                ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                                : QFile::decodeName(QByteArray::fromStdString(programPath));
    const DataFolder folder = LocateDataFolder(program);
    QString text = QStringLiteral("Data folder:   %1\n").arg(QDir::toNativeSeparators(folder.AppDataPath));
    // An empty InstallLog means no install.log chose the folder, so the line says it is the user's
    // own.
    text += folder.InstallLog.isEmpty()
                ? QStringLiteral("               (the user's own; no install.log names another)\n")
                : QStringLiteral("               (AppDataPath in %1)\n").arg(folder.InstallLog);
    text += QStringLiteral("Settings file: %1\n").arg(QDir::toNativeSeparators(folder.IniPath));
    return text.toLocal8Bit().toStdString();
}

// Arguments are read left to right and the first one that decides the exit wins: "--help --bogus"
// prints help and returns 0, while "--bogus --help" returns 2.
std::optional<int> HandleCommandLine(int argc, const char *const *argv, const ProgramInfo &program,
                                     std::ostream &out, std::ostream &err)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            out << UsageText(program) << '\n' << DataFolderText(program.programPath);
            return 0;
        }
        if (arg == "--version") {
            out << program.name << ' ' << program.version << '\n';
            return 0;
        }
        // Skips plain arguments, a lone "-", and signed numbers such as "-3", which would
        // otherwise be taken for options.
        if (arg.size() < 2 || arg.front() != '-' || isDecimalInteger(arg))
            continue; // the port number, or an argument the program does not read
        // One or two dashes are stripped, so "-style" and "--style" give the same name; "---x"
        // leaves "-x", which is unknown.
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        if (contains(QtValueOptions, name)) {
            // The next argument is taken as the value whatever it looks like; at the end of argv
            // this only moves i past argc and the loop ends.
            ++i; // its value
            continue;
        }
        // Inline options are matched on the part before '=': "-style=fusion" gives "style", and
        // without '=' find returns npos so the whole name is compared.
        if (contains(QtFlags, name) || contains(QtInlineValueOptions, name.substr(0, name.find('='))))
            continue;
        err << program.name << ": unknown option '" << arg << "'\n\n" << UsageText(program);
        return 2;
    }
    // Nothing ended the scan, so the program starts with argv unchanged.
    return std::nullopt;
}

} // namespace varnis
