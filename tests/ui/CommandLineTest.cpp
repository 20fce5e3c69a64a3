// The command line read before the application object: what ends the program with which status and text,
// and what passes on to the application (the port number, Qt's own options).
#include "ui/CommandLine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace varnis::test
{
namespace
{

const ProgramInfo Station{"Varnis2", "Measuring station.", "9.8.7", true};
const ProgramInfo Readout{"VarnisRM", "Resistance readout.", "9.8.7", false};

struct Case {
    const char *name;
    std::vector<const char *> args; // after the program
    int status;                     // -1: the program runs
    const char *out;                // the start of the standard output ("" when it must stay empty)
    const char *errPart;            // a part of the error output ("" when it must stay empty)
};

class CommandLine : public ::testing::TestWithParam<Case>
{
};

TEST_P(CommandLine, StatusAndText)
{
    const Case &c = GetParam();
    std::vector<const char *> argv{"/usr/bin/Varnis2"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    const std::optional<int> status = HandleCommandLine(int(argv.size()), argv.data(), Station, out, err);
    EXPECT_EQ(status.value_or(-1), c.status);
    EXPECT_TRUE(out.str().starts_with(c.out)) << out.str();
    if (!*c.out) {
        EXPECT_EQ(out.str(), "");
    }
    if (*c.errPart) {
        EXPECT_NE(err.str().find(c.errPart), std::string::npos) << err.str();
    } else {
        EXPECT_EQ(err.str(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        Case{"None", {}, -1, "", ""}, Case{"Port", {"7"}, -1, "", ""},
        Case{"NegativePortIsANumberNotAnOption", {"-3"}, -1, "", ""},
        Case{"PortNameWithLettersGoesToTheProgram", {"COM5"}, -1, "", ""},
        Case{"Help", {"--help"}, 0, "Usage: Varnis2 [OPTION]... [PORT]\nMeasuring station.\n", ""},
        Case{"ShortHelp", {"-h"}, 0, "Usage: Varnis2 [OPTION]... [PORT]\n", ""},
        Case{"VersionAfterThePort", {"7", "--version"}, 0, "Varnis2 9.8.7\n", ""},
        Case{"UnknownLongOption",
             {"--verbose"},
             2,
             "",
             "Varnis2: unknown option '--verbose'\n\nUsage: Varnis2"},
        Case{"UnknownShortOption", {"7", "-x"}, 2, "", "unknown option '-x'"},
        Case{"HelpWithAValue", {"--help=all"}, 2, "", "unknown option '--help=all'"},
        Case{"QtPlatformAndPort", {"-platform", "offscreen", "7"}, -1, "", ""},
        Case{"QtOptionWithTwoDashes", {"--platform", "xcb"}, -1, "", ""},
        Case{"QtStyleInline", {"-style=fusion", "-reverse"}, -1, "", ""},
        Case{"QtOptionsValueIsNotReadAsAnOption", {"-display", "--bad", "-name", "x"}, -1, "", ""},
        Case{"InlineValueOnlyWhereQtTakesOne", {"-platform=offscreen"}, 2, "", "unknown option"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(CommandLineUsage, OnlyTheStationTakesAPort)
{
    EXPECT_NE(UsageText(Station).find("PORT"), std::string::npos);
    EXPECT_EQ(UsageText(Readout).find("PORT"), std::string::npos);
    EXPECT_TRUE(UsageText(Readout).starts_with("Usage: VarnisRM [OPTION]...\nResistance readout.\n"));
}

} // namespace
} // namespace varnis::test
