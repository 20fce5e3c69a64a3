// Port opening, line settings, closed-port errors, the consuming wait and hang-ups over a pseudo-terminal.
#include "LinkFixture.h"

#include "core/Dialogs.h"
#include "core/Errors.h"
#include "measure/link/CommandChannel.h"
#include "support/Wait.h"

#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

// Answers every port question with its fixed answer, and records the offered list and how many
// times it was asked; message boxes always return Ok.
class PortChoice : public Dialogs
{
public:
    explicit PortChoice(std::optional<int> answer) : m_answer(answer) {}
    MsgResult messageBox(const QString &, const QString &, MsgButtons, MsgIcon) override
    {
        return MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &existingPorts) override
    {
        offered = existingPorts;
        ++asked;
        // std::nullopt stands for a cancelled choice, after which open() raises PortError.
        return m_answer;
    }
    QList<int> offered;
    int asked = 0;

private:
    std::optional<int> m_answer;
};

TEST(ComPortNames, ComNumberMapsToTtyUsbInTheDeviceFolder)
{
    DevDir dev;
    // COM n names ttyUSB(n-1) in the DevDir folder, so COM12 is ttyUSB11; 65535 gives no name at
    // all.
    EXPECT_EQ(ComPort::deviceForComNumber(1), dev.path() + "/ttyUSB0");
    EXPECT_EQ(ComPort::deviceForComNumber(12), dev.path() + "/ttyUSB11");
    EXPECT_TRUE(ComPort::deviceForComNumber(65535).isEmpty());
    PtyPeer a(dev.path(), 2);
    PtyPeer b(dev.path(), 50);
    PtyPeer beyond(dev.path(), 51);
    // The peer at COM51 exists but is not listed, so existingPorts gives only 2 and 50, in
    // ascending order.
    EXPECT_EQ(ComPort::existingPorts(), (QList<int>{2, 50}));
}

TEST(ComPortOpen, PortsThatCannotBeOpenedRaisePortError)
{
    DevDir dev;
    PtyPeer peer(dev.path(), kPeerCom);
    // Only COM3 has a peer here: 65535 and -1 have no device name, COM7 has no node, and 0 has no
    // port prompt set, so each open fails and the port stays closed.
    for (int n : {65535, -1, 7, 0}) {
        SCOPED_TRACE(n);
        ComPort port;
        port.setComNumber(n);
        EXPECT_THROW(port.open(), PortError);
        EXPECT_FALSE(port.isOpen());
    }
    ComPort port;
    // -1 is stored as 65535, the number that has no device name.
    port.setComNumber(-1);
    EXPECT_EQ(port.comNumber(), 65535);
}

// COM0 hands existingPorts to the prompt: a cancel raises PortError after one question, and an
// answer of COM3 opens that port and becomes the port's number.
TEST(ComPortOpen, PortZeroAsksTheOperator)
{
    DevDir dev;
    PtyPeer peer(dev.path(), kPeerCom);
    ComPort port;
    port.setComNumber(0);

    PortChoice cancel(std::nullopt);
    port.setPortPrompt(&cancel);
    EXPECT_THROW(port.open(), PortError);
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_EQ(cancel.offered, QList<int>{kPeerCom});
    EXPECT_FALSE(port.isOpen());

    PortChoice ok(kPeerCom);
    port.setPortPrompt(&ok);
    port.open();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.comNumber(), kPeerCom);
}

TEST_F(LinkTest, LineIsRaw57600EightNoneOneWithoutFlowControl)
{
    // The node is reopened only to read the settings open() gave it in SetUp; O_NOCTTY keeps the
    // pty from becoming the controlling terminal.
    const int fd =
        ::open(QFile::encodeName(ComPort::deviceForComNumber(kPeerCom)).constData(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    ::close(fd);
    // Expected: 57600 baud both ways, 8N1, no flow control, no CR/NL translation, no canonical
    // mode, echo or signals, and no output processing.
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B57600));
    EXPECT_EQ(cfgetispeed(&tio), speed_t(B57600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// Every call on a closed port throws PortError, and a failed SendCommand leaves the channel free
// and puts nothing on the line.
TEST_F(LinkTest, OperationsOnAClosedPortRaisePortError)
{
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(port.PutChar('x'), PortError);
    EXPECT_THROW(port.FlushInBuffer(), PortError);
    EXPECT_THROW(port.FlushOutBuffer(), PortError);
    EXPECT_THROW(port.WaitForString(">", 1), PortError);
    CommandChannel channel(port);
    EXPECT_THROW(channel.SendCommand("st"), PortError);
    EXPECT_FALSE(channel.busy());
    EXPECT_TRUE(peer.received().isEmpty());
}

TEST_F(LinkTest, AutoOpenOpensOnFirstUse)
{
    port.close();
    port.setAutoOpen(true);
    CommandChannel channel(port);
    allowHeldUpHost(channel);
    EXPECT_TRUE(channel.SendCommand("ga"));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(sentSoFar(), QByteArray("\rga\r"));
}

TEST_F(LinkTest, WaitConsumesWhatItExaminesAndHoldsFramersBack)
{
    // The arguments are start string, end string, time-out, auto-enable and enabled, in the order
    // FramerConfig checks them.
    DataPacket packet(&port, "<", ">", 2184, true, true);
    Deliveries got;
    got.attach(&packet);
    peer.send("<a>xxY<b>");
    // Case-insensitive; the packet before the awaited byte is consumed with it.
    EXPECT_TRUE(port.WaitForString("y", 100));
    ASSERT_TRUE(pumpUntil([&] { return !got.texts.isEmpty(); }));
    // The wait examined everything up to Y, so only the packet after Y reaches the framer.
    EXPECT_EQ(got.texts, QList<QByteArray>{"b"});
}

TEST_F(LinkTest, WaitRestartsOnMismatchCountingTheByteAsFirstCharacter)
{
    peer.send("abxaab");
    EXPECT_TRUE(port.WaitForString("ab", 100));
    // After the first wait takes ab, this one sees xaab: the second a breaks the match but is
    // counted again as a first character, so b completes it; dropping that a would leave b
    // unmatched.
    EXPECT_TRUE(port.WaitForString("AB", 100));
}

TEST_F(LinkTest, WaitOnAnotherThreadSeesBytesThatArriveLater)
{
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = port.WaitForString("z", 100, true, true) ? 1 : 0; });
    peer.send("abc");
    peer.send("Z");
    waiter.join();
    EXPECT_EQ(result, 1);
}

TEST_F(LinkTest, WaitFailsAfterItsTicks)
{
    peer.send("abc");
    // With one tick and no '>' in abc, the wait returns false.
    EXPECT_FALSE(port.WaitForString(">", 1));
}

TEST_F(LinkTest, HangUpOfThePeerNeitherCrashesNorHangs)
{
    auto packets = QList<QByteArray>();
    DataPacket packet(&port, "[ ", " ]", 2184, true, true);
    packet.OnStringPacket = [&](const QByteArray &t) { packets.append(t); };
    peer.send("[ 1 2 ]");
    ASSERT_TRUE(pumpUntil([&] { return !packets.isEmpty(); }));
    peer.hangUp();
    pumpFor(std::chrono::milliseconds(50));

    // The wait gives up without running into its ticks; writes may fail with PortError.
    EXPECT_FALSE(port.WaitForString(">", 2184));
    CommandChannel channel(port);
    try {
        // Either outcome of the write is accepted; only a crash, a hang or a busy channel fails
        // the test.
        EXPECT_FALSE(channel.SendCommand("st"));
    } catch (const PortError &) {
    }
    EXPECT_FALSE(channel.busy());
    port.close();
    EXPECT_FALSE(port.isOpen());
    try {
        port.open();
    } catch (const PortError &) {
    }
    // The packet from before the hang-up stays the only one delivered.
    EXPECT_EQ(packets, QList<QByteArray>{"1 2"});
}

} // namespace
} // namespace varnis::test
