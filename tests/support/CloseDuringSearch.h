// The window's close box or Exit pressed from outside while a program's device search runs: the program
// must end (the search stopped, the splash gone) and leave the instrument's port free. One table over both
// programs (process/CloseDuringSearchTest.cpp).
#pragma once

#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"
#include "support/ProgramFolderTest.h"
#include "support/ProgramProcess.h"
#include "support/Wait.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace varnis::test
{

// A program run as a process of its own.
struct ProcessProgram {
    const char *name;          // the program's file name in its folder, and the first part of the case names
    const char *binary;        // the built program
    const char *reconnectItem; // the menu item that starts a new search
};

struct CloseCase {
    const ProcessProgram *program;
    const char *name;
    const char *after; // the command whose n-th appearance at the instrument starts the moment
    int nth;
    const char *command; // what the operator does then: "close" (the close box) or "choose <item>"
};

class CloseDuringSearch : public ProgramFolderTest, public ::testing::WithParamInterface<CloseCase>
{
protected:
    CloseDuringSearch() : ProgramFolderTest(QString::fromUtf8(GetParam().program->name)) {}

    // Starts the program, chooses its reconnect item once the window is up and, at the moment the case
    // names, does what the case says; then expects the process to end and the port to be free.
    void run(const QString &pluginDir)
    {
        const CloseCase &c = GetParam();
        const QString program = QString::fromUtf8(c.program->binary);
        const QByteArray reconnectItem(c.program->reconnectItem);
        sim::Simulator &sim = m_root.attachInstrument({}, 0, "FT232R KR7702");
        const auto seen = [&sim](const char *command) {
            const std::vector<std::string> commands = sim.commands();
            return int(std::count(commands.begin(), commands.end(), std::string(command)));
        };
        ProgramProcess process(m_root, program, pluginDir);
        ASSERT_TRUE(process.start());
        ASSERT_TRUE(process.waitForLine("shown Form1", WaitLimitMs));
        // Reconnect is ignored while the start-up search still runs: choose it once the splash has gone and
        // the instrument has been asked for its identification.
        ASSERT_TRUE(process.waitForLine("hidden Form_Dlg", WaitLimitMs));
        ASSERT_TRUE(waitUntil([&] { return seen("id") >= 1; }));
        process.send("choose " + reconnectItem.toStdString());
        ASSERT_TRUE(waitUntil([&] { return seen(c.after) >= c.nth; }));
        process.send(c.command);

        ASSERT_TRUE(process.waitForExit(WaitLimitMs)) << "the program stayed without its window";
        EXPECT_TRUE(process.exitedNormally());
        EXPECT_EQ(process.exitCode(), 0);
        // The port is free: the next program that opens it reaches the instrument.
        ComPort port;
        port.setComNumber(1);
        ASSERT_NO_THROW(port.open());
        CommandChannel channel(port);
        allowHeldUpHost(channel);
        EXPECT_TRUE(channel.SendCommand("st"));
    }
};

inline std::string closeCaseName(const ::testing::TestParamInfo<CloseCase> &info)
{
    return std::string(info.param.program->name) + '_' + info.param.name;
}

} // namespace varnis::test
