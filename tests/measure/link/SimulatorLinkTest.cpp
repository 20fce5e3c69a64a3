// The link against the simulated instrument: handshake faults and framed replies end to end.
#include "LinkFixture.h"
#include "core/Errors.h"
#include "measure/link/CommandChannel.h"
#include "measure/link/Framers.h"
#include "sim/Simulator.h"
#include "support/Wait.h"

#include <QTemporaryDir>
#include <cstdlib>

namespace varnis::test
{
namespace
{

class SimulatorLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        com = sim::addFixtureDevice(root.path().toStdString(), 0, instrument.slavePath(), "FT232R KR7750",
                                    "VS1");
        setenv("VARNIS_DEV_DIR", (root.path() + "/dev").toLocal8Bit().constData(), 1);
        port.setComNumber(com);
        port.open();
        allowHeldUpHost(channel);
        tr.attach(framers.DataTR);
        id.attach(framers.DataID);
    }
    void TearDown() override { unsetenv("VARNIS_DEV_DIR"); }

    // Every byte the simulator has read, once it has read the marker sent after them.
    std::string receivedSoFar()
    {
        port.PutChar('#');
        EXPECT_TRUE(pumpUntil([&] { return instrument.rawReceived().ends_with('#'); }));
        std::string raw = instrument.rawReceived();
        raw.pop_back();
        return raw;
    }

    QTemporaryDir root;
    sim::Simulator instrument;
    int com = 0;
    ComPort port;
    MainFramers framers = createMainFramers(port);
    CommandChannel channel{port};
    Deliveries tr, id;
};

TEST_F(SimulatorLinkTest, ReplyToGaReachesDataTR)
{
    ASSERT_TRUE(channel.SendCommand("ga"));
    ASSERT_TRUE(pumpUntil([&] { return !tr.texts.isEmpty(); }));
    EXPECT_EQ(tr.last(), "25.00 1.5000");
}

TEST_F(SimulatorLinkTest, UpperCaseEchoesAnswerLowerCaseCommands)
{
    instrument.setFault(sim::Fault::UpperCaseEcho);
    ASSERT_TRUE(channel.SendCommand("id"));
    ASSERT_TRUE(pumpUntil([&] { return !id.texts.isEmpty(); }));
    EXPECT_EQ(id.last(), "7750 VER 1.11");
}

TEST_F(SimulatorLinkTest, NoPromptSendsOnlyOneCarriageReturn)
{
    instrument.setFault(sim::Fault::NoPrompt);
    channel.setTimeouts(2, CommandChannel::kEchoTicks); // no prompt comes: a short wait for it is safe
    EXPECT_FALSE(channel.SendCommand("ga"));
    EXPECT_EQ(receivedSoFar(), "\r");
}

// The prompt and the first echo do come; the missing echo costs its whole real wait.
TEST_F(SimulatorLinkTest, MissingEchoOfSecondCharacterEndsWithoutClosingCarriageReturn)
{
    instrument.setFault(sim::Fault::NoEcho, 1);
    channel.setTimeouts(PatientTicks, CommandChannel::kEchoTicks);
    EXPECT_FALSE(channel.SendCommand("ga"));
    EXPECT_EQ(receivedSoFar(), "\rga");
}

TEST_F(SimulatorLinkTest, GarbageAroundRepliesIsIgnored)
{
    instrument.setFault(sim::Fault::Garbage);
    ASSERT_TRUE(channel.SendCommand("ga"));
    // A reply still arriving when the next command starts would be consumed by its handshake.
    ASSERT_TRUE(pumpUntil([&] { return !tr.texts.isEmpty(); }));
    ASSERT_TRUE(channel.SendCommand("id"));
    ASSERT_TRUE(pumpUntil([&] { return !id.texts.isEmpty(); }));
    EXPECT_EQ(tr.last(), "25.00 1.5000");
    EXPECT_EQ(id.last(), "7750 VER 1.11");
}

TEST_F(SimulatorLinkTest, ReplyWithoutEndStringTimesOutAndDisablesDataTR)
{
    instrument.setFault(sim::Fault::NoReplyEnd);
    DataPacket shortTr(&port, "[ ", " ]", 2, true, true); // the mechanism with a short time-out
    framers.DataTR->setEnabled(false);
    Deliveries got;
    got.attach(&shortTr);
    ASSERT_TRUE(channel.SendCommand("ga"));
    EXPECT_TRUE(pumpUntil([&] { return !shortTr.isEnabled(); }));
    EXPECT_TRUE(got.texts.isEmpty());
}

TEST_F(SimulatorLinkTest, HangUpEndsCommandsWithoutCrashOrHang)
{
    instrument.hangUp();
    bool ok = true;
    try {
        ok = channel.SendCommand("ga");
    } catch (const PortError &) {
        ok = false;
    }
    EXPECT_FALSE(ok);
}

} // namespace
} // namespace varnis::test
