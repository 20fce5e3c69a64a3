// Varnis2 and VarnisRM on one instrument: the program that opens the port first keeps it, the other says
// that it is in use, by which program and process, in its status pane and a message box, and reaches the
// instrument with its reconnect item once the first has closed. Both real programs, in both orders.
#include "support/ProgramFolderTest.h"
#include "support/ProgramProcess.h"
#include "support/Wait.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace varnis::test
{
namespace
{

struct Program {
    const char *name;
    const char *binary;
    const char *reasonPane; // where the search's failure is told
    const char *idPane;     // where the instrument's identification appears
    const char *reconnect;
};

const Program Varnis2{"Varnis2", VARNIS2_PROGRAM, "RzStatusPane2", "Status_ID_Label", "&Reconnect"};
const Program VarnisRM{"VarnisRM", VARNISRM_PROGRAM, "RzStatusPane", "RzStatusPane", "&ReConnect"};

struct ClaimCase {
    const char *name;
    Program first, second;
};

class PortClaim : public ProgramFolderTest, public ::testing::WithParamInterface<ClaimCase>
{
protected:
    PortClaim() : ProgramFolderTest(QStringLiteral("Varnis2")) {}

    static std::string read(ProgramProcess &program, const std::string &name)
    {
        if (!program.send("read " + name))
            return "<ended>";
        return program.waitForLineStarting("text " + name + " ", WaitLimitMs).value_or("<no answer>");
    }
};

TEST_P(PortClaim, TheSecondProgramNamesTheFirstAndReconnectsOnceItHasClosed)
{
    const ClaimCase &c = GetParam();
    sim::SimConfig kr7702;
    kr7702.model = "KR7702"; // no connector polling: the only commands are the searches'
    sim::Simulator &sim = m_root.attachInstrument(kr7702);
    const auto seen = [&sim](const char *command) {
        const std::vector<std::string> commands = sim.commands();
        return int(std::count(commands.begin(), commands.end(), std::string(command)));
    };
    const QString plugins = QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR);

    ProgramProcess first(m_root, QString::fromUtf8(c.first.binary), plugins);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLine("shown Form1", WaitLimitMs));
    ASSERT_TRUE(waitUntil([&] { return read(first, c.first.idPane).rfind("KR7702", 0) == 0; }));

    ProgramProcess second(m_root, QString::fromUtf8(c.second.binary), plugins);
    ASSERT_TRUE(second.start());
    const std::string inUse = std::string("in use by another program (") + c.first.name + ", process " +
                              std::to_string(first.pid()) + ")";
    const std::optional<std::string> message = second.waitForLineStarting("message ", WaitLimitMs);
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find(inUse), std::string::npos) << *message;
    second.send("dismiss");
    ASSERT_TRUE(second.waitForLine("shown Form1", WaitLimitMs));
    EXPECT_NE(read(second, c.second.reasonPane).find(inUse), std::string::npos);
    // The second program never spoke to the instrument, so the first one's replies stayed its own.
    EXPECT_EQ(seen("st"), 1);
    EXPECT_EQ(seen("id"), 1);

    ASSERT_TRUE(first.send("close"));
    ASSERT_TRUE(first.waitForExit(WaitLimitMs));
    EXPECT_EQ(first.exitCode(), 0);

    ASSERT_TRUE(second.send("choose " + std::string(c.second.reconnect)));
    ASSERT_TRUE(waitUntil([&] { return read(second, c.second.idPane).rfind("KR7702", 0) == 0; }));
    EXPECT_EQ(read(second, c.second.reasonPane).find("in use"), std::string::npos);
    EXPECT_EQ(seen("st"), 2);

    ASSERT_TRUE(second.send("close"));
    ASSERT_TRUE(second.waitForExit(WaitLimitMs));
    EXPECT_EQ(second.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, PortClaim,
                         ::testing::Values(ClaimCase{"Varnis2First", Varnis2, VarnisRM},
                                           ClaimCase{"VarnisRMFirst", VarnisRM, Varnis2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis::test
