// SendCommand's handshake against a scripted instrument, its one-at-a-time rule, and WaitMs.
#include "LinkFixture.h"

#include "measure/link/CommandChannel.h"
#include "measure/link/Framers.h"
#include "support/Wait.h"

#include <QTimer>

namespace varnis::test
{
namespace
{

class CommandTest : public LinkTest
{
protected:
    CommandTest() { allowHeldUpHost(channel); }

    // Declared in this class, so it is built after LinkTest's port and peer.
    CommandChannel channel{port};
};

TEST(CommandConfig, HandshakeWaitsAreThirtyAndOneHundredTicks)
{
    ComPort port;
    CommandChannel channel(port);
    // Defaults on a port that was never opened: 30 ticks for the prompt, 100 for the echo.
    EXPECT_EQ(channel.promptTicks(), 30);
    EXPECT_EQ(channel.echoTicks(), 100);
}

TEST_F(CommandTest, CommandGoesOutWithPromptEchoesAndLineEnd)
{
    // Succeeding with an upper-case echo shows that the echo comparison ignores case.
    for (PtyPeer::Echo echo : {PtyPeer::Echo::Normal, PtyPeer::Echo::UpperCase}) {
        SCOPED_TRACE(int(echo));
        peer.clearReceived();
        peer.setEcho(echo);
        EXPECT_TRUE(channel.SendCommand("go 12"));
        EXPECT_FALSE(channel.busy());
        EXPECT_TRUE(peer.waitForReceived([](const QByteArray &r) { return r == "\rgo 12\r"; }));
        EXPECT_EQ(peer.commands(), QList<QByteArray>{"go 12"});
    }
}

TEST_F(CommandTest, BytesBeforeThePromptNeverReachAFramer)
{
    const MainFramers framers = createMainFramers(port);
    Deliveries tr;
    tr.attach(framers.DataTR);
    // These bytes come before the prompt and are used up by the prompt wait, so DataTR sees only
    // the answer to ga.
    peer.setBeforePrompt("1.5 ]\r[ 21.0 1.1 ]\r");
    peer.setResponder(
        [](const QByteArray &line) { return line == "ga" ? QByteArray("[ 23.5 1.234 ]\r") : QByteArray(); });
    EXPECT_TRUE(channel.SendCommand("ga"));
    ASSERT_TRUE(pumpUntil([&] { return !tr.texts.isEmpty(); }));
    // A short extra pump shows that no second packet follows.
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(tr.texts, QList<QByteArray>{"23.5 1.234"});
}

TEST_F(CommandTest, MissingPromptSendsOnlyTheLineEnd)
{
    // Two ticks for each wait keep the failing handshake short.
    channel.setTimeouts(2, 2);
    peer.setPrompt(false);
    EXPECT_FALSE(channel.SendCommand("ga"));
    EXPECT_FALSE(channel.busy());
    // Without a prompt only the opening CR went out; the command itself never did.
    EXPECT_EQ(sentSoFar(), QByteArray("\r"));
}

TEST_F(CommandTest, MissingEchoStopsTheCommandAtOnce)
{
    // The prompt and the first echo do come; the missing echo costs its whole real wait.
    channel.setTimeouts(PatientTicks, CommandChannel::kEchoTicks);
    peer.setDroppedEcho(1);
    EXPECT_FALSE(channel.SendCommand("ga"));
    // g was echoed; a was sent but not echoed, so the closing CR never follows.
    EXPECT_EQ(sentSoFar(), QByteArray("\rga"));
}

TEST_F(CommandTest, CommandFromInsideAHandshakeWaitIsRefused)
{
    channel.setTimeouts(2, 2);
    peer.setPrompt(false); // keeps the first command waiting, so the timer fires inside its wait
    int nested = -1;
    bool busyInside = false;
    // The zero timer runs in the event handling of the first command's prompt wait.
    QTimer::singleShot(0, [&] {
        busyInside = channel.busy();
        nested = channel.SendCommand("km") ? 1 : 0;
    });
    // The outer command fails as well, because its prompt never comes.
    EXPECT_FALSE(channel.SendCommand("st"));
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(sentSoFar(), QByteArray("\r")); // the refused command sent nothing
}

TEST_F(CommandTest, CommandsOfSeveralThreadsNeverInterleave)
{
    constexpr int kRounds = 40;
    const QList<QByteArray> worker1 = {"ht 1", "ht 0", "st"};
    const QList<QByteArray> worker2 = {"sc 40", "di 1"};
    std::atomic<int> failures{0};
    auto sendAll = [&](const QList<QByteArray> &commands) {
        for (int i = 0; i < kRounds; ++i) {
            for (const QByteArray &command : commands) {
                if (!channel.SendCommand(command))
                    ++failures;
            }
        }
    };
    std::thread a([&] { sendAll(worker1); });
    std::thread b([&] { sendAll(worker2); });
    sendAll({"km", "ga"}); // the GUI thread, handling events while it waits its turn
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);

    // The line must read as whole handshakes, one after the other: CR, command, CR.
    const QByteArray line = sentSoFar();
    QMap<QByteArray, int> counts;
    qsizetype pos = 0;
    // Each handshake is CR, command, CR, so \rht 1\r\rsc 40\r parses as ht 1 and then sc 40; pos
    // always lands on the CR that opens the next handshake.
    while (pos < line.size()) {
        ASSERT_EQ(line.at(pos), '\r') << "at " << pos << " in " << line.toStdString();
        const qsizetype end = line.indexOf('\r', pos + 1);
        ASSERT_GT(end, pos) << "unterminated command at " << pos;
        ++counts[line.mid(pos + 1, end - pos - 1)];
        pos = end + 1;
    }
    for (const QByteArray &command : worker1 + worker2 + QList<QByteArray>{"km", "ga"})
        EXPECT_EQ(counts.value(command), kRounds) << command.toStdString();
    // Seven distinct commands, each exactly 40 times: any interleaving would have produced a
    // broken or extra key.
    EXPECT_EQ(counts.size(), 7);
}

TEST(WaitMsTest, WaitsTheGivenTimeOnTheSteadyClockHandlingEvents)
{
    for (int ms : {200, 2000}) {
        SCOPED_TRACE(ms);
        bool timerRan = false;
        QTimer::singleShot(10, [&] { timerRan = true; });
        const auto start = std::chrono::steady_clock::now();
        // Passing means the elapsed steady-clock time is at least ms, and the 10 ms timer ran
        // during the wait.
        WaitMs(ms);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(ms));
        EXPECT_LT(elapsed, std::chrono::milliseconds(ms) + std::chrono::seconds(20));
        EXPECT_TRUE(timerRan);
    }
}

TEST(WaitMsTest, ZeroOrLessStillHandlesPendingEvents)
{
    for (int ms : {0, -5}) {
        bool ran = false;
        // Queued before the call, so it can only run if WaitMs handles events even for 0 and -5.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
        WaitMs(ms);
        EXPECT_TRUE(ran) << ms;
    }
}

TEST_F(CommandTest, PacketsAreDeliveredInsideWaitMs)
{
    DataPacket reply(&port, "[ ", " ]", 2184, true, true);
    Deliveries got;
    got.attach(&reply);
    peer.send("[ 1 2 ]");
    peer.waitForReceived([](const QByteArray &) { return true; });
    // Up to 100 waits of 50 ms, about five seconds, for the packet to arrive through WaitMs's
    // event handling.
    for (int i = 0; i < 100 && got.texts.isEmpty(); ++i)
        WaitMs(50);
    EXPECT_EQ(got.texts, QList<QByteArray>{"1 2"});
}

} // namespace
} // namespace varnis::test
