// The readout program's device search against a scripted instrument on a pseudo-terminal.
#include "readout/ReadoutLink.h"

#include "core/Dialogs.h"
#include "support/PtyPeer.h"
#include "support/SearchPauseProbe.h"
#include "support/Wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace varnis::readout
{
namespace
{

// Answers every message box with Ok and turns down every port choice, so the search never waits on
// a person.
class NoDialogs : public Dialogs
{
public:
    MsgResult messageBox(const QString &, const QString &, MsgButtons, MsgIcon) override
    {
        return MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
};

// The peer on COM3 answers only "id". The probe hands in its own identification text while the
// search pauses. The checks expect ticks inside that pause and a single delivery: the peer's
// reply, after the pause, and read into the device model.
TEST(ReadoutSearch, PauseBeforeIdServesTheWindowAndHoldsRepliesBack)
{
    QTemporaryDir sys; // no FTDI device: no serial number
    // An empty system folder leaves the search without a serial number.
    qputenv("VARNIS_SYS_DIR", sys.path().toLocal8Bit());
    test::DevDir dev;
    test::PtyPeer peer(dev.path(), 3);
    peer.setResponder(
        [](const QByteArray &line) { return line == "id" ? QByteArray("kr7702 ver 1.11\r") : QByteArray(); });
    NoDialogs dialogs;
    ReadoutLink link(dialogs);
    link.AutoDetect = false;
    link.ManualComPort = 3;
    // Routes DataID's string packets to readIdentification, which fills link.device.
    link.framers.DataID->OnStringPacket = [&](const QByteArray &text) { link.readIdentification(text); };

    test::SearchPauseProbe probe(
        peer, link.channel, [&] { return link.searching(); }, *link.framers.DataID, "kr7750 ver 1.10\r");
    EXPECT_EQ(link.SearchDevice(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return !probe.deliveries.isEmpty(); }));

    EXPECT_GT(probe.ticksInPause, 0);
    ASSERT_EQ(probe.deliveries.size(), 1);
    EXPECT_EQ(probe.deliveries[0].text, QByteArray("7702 ver 1.11"));
    EXPECT_FALSE(probe.deliveries[0].inPause);
    EXPECT_EQ(link.device.DeviceModel, QStringLiteral("KR7702 "));
    // Cleared so later tests do not read this test's empty system folder.
    qunsetenv("VARNIS_SYS_DIR");
}

} // namespace
} // namespace varnis::readout
