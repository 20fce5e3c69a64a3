// Device search, polling, Reconnect and the disconnected state against the simulated instrument.
#include "DeviceLinkFixture.h"
#include "support/SearchPauseProbe.h"

#include <QDir>
#include <QFile>
#include <ostream>

namespace varnis::test
{
namespace
{

// The first two command lines, once the simulator has read them (SendCommand returns on queuing the CR).
std::vector<std::string> firstTwo(const sim::Simulator &sim)
{
    // The wait's result is ignored. If fewer than two lines arrived, the shorter list makes the
    // caller's comparison fail instead of hanging.
    waitUntil([&] { return sim.commands().size() >= 2; });
    auto c = sim.commands();
    // Trimmed to two, so "km" polls that arrive later cannot change the result.
    c.resize(std::min<size_t>(c.size(), 2));
    return c;
}

TEST_F(DeviceLinkTest, SearchFindsAndIdentifiesTheInstrument)
{
    sim::Simulator &sim = addSim();
    const int com = attach(sim, 3, "FT232R KR7750", "VS000042");
    Station &st = station();

    // attach names the simulator ttyUSB3, and SearchDevice returns that device's COM number. By
    // the numbering in PortSelection, ttyUSB0 is COM1, so this is COM4.
    EXPECT_EQ(link().SearchDevice(), com);

    EXPECT_TRUE(st.comPort->isOpen());
    EXPECT_EQ(st.comPort->comNumber(), com);
    EXPECT_EQ(st.device.DeviceSerial, QStringLiteral("VS000042"));
    // A search sends "st" and then "id".
    EXPECT_EQ(firstTwo(sim), (std::vector<std::string>{"st", "id"}));
    EXPECT_EQ(st.device.FoundPort, -1); // only Reconnect records the port

    // The identification reply comes back through the framer after SearchDevice has returned, so
    // the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !view.deviceId.isEmpty(); }));
    EXPECT_EQ(view.deviceId, QStringLiteral("KR7750-111 s/n VS000042"));
    EXPECT_EQ(st.device.DeviceModel, QStringLiteral("KR7750 "));
    EXPECT_TRUE(st.Timer1->isActive());
}

// Three ways no instrument answers: the adapter's vendor is not FTDI, it gives no prompt, or its
// device node is missing.
enum class Missing { NoFtdiDevice, NoPrompt, NoDeviceNode };
void PrintTo(Missing m, std::ostream *os)
{
    *os << (m == Missing::NoFtdiDevice ? "no FTDI device"
            : m == Missing::NoPrompt   ? "no prompt"
                                       : "no device node");
}

class SearchNotFound : public DeviceLinkTest, public ::testing::WithParamInterface<Missing>
{
};

TEST_P(SearchNotFound, ReturnsMinusOneWithThePortClosed)
{
    sim::Simulator &sim = addSim();
    switch (GetParam()) {
    case Missing::NoFtdiDevice:
        // Vendor "067b" replaces the default "0403", so the adapter does not count as FTDI.
        attach(sim, 0, "USB serial", "X1", "067b");
        break;
    case Missing::NoPrompt:
        attach(sim, 0, "FT232R KR7750", "X1");
        sim.setFault(sim::Fault::NoPrompt);
        // Short waits, so the missing prompt fails quickly instead of taking its real wait.
        station().channel.setTimeouts(4, 4);
        break;
    case Missing::NoDeviceNode:
        attach(sim, 0, "FT232R KR7750", "X1");
        // The sysfs entry stays while the /dev node goes, so the port is listed but cannot be
        // opened.
        ASSERT_TRUE(QFile::remove(m_root.path() + QStringLiteral("/dev/ttyUSB0")));
        break;
    }
    Station &st = station();

    EXPECT_EQ(link().SearchDevice(), -1);

    EXPECT_FALSE(st.comPort->isOpen());
    // In each case the search stops before identification, so no "id" is sent.
    EXPECT_EQ(countOf(sim.commands(), "id"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchNotFound,
                         ::testing::Values(Missing::NoFtdiDevice, Missing::NoPrompt, Missing::NoDeviceNode),
                         [](const auto &info) {
                             return std::string(info.param == Missing::NoFtdiDevice ? "NoFtdiDevice"
                                                : info.param == Missing::NoPrompt   ? "NoPrompt"
                                                                                    : "NoDeviceNode");
                         });

// Two adapters: an FTDI one on COM1 and another on COM5. Each case gives the detection mode, the
// command-line port and the manual port.
struct PortChoice {
    bool autoDetect;
    int cmdLinePort;
    int manualPort;
    bool expectSecond; // the instrument on COM5 answers, not the FTDI one on COM1
};
void PrintTo(const PortChoice &c, std::ostream *os)
{
    *os << "auto " << c.autoDetect << " cmdline " << c.cmdLinePort << " manual " << c.manualPort;
}

class PortSelection : public DeviceLinkTest, public ::testing::WithParamInterface<PortChoice>
{
};

TEST_P(PortSelection, CommandLinePortOverridesOnlyAutomaticDetection)
{
    const PortChoice &c = GetParam();
    sim::Simulator &ftdi = addSim();
    sim::Simulator &other = addSim();
    // k 0 and 4 give COM1 and COM5. The second adapter's vendor "10c4" keeps automatic detection
    // from choosing it.
    ASSERT_EQ(attach(ftdi, 0, "FT232R KR7750", "A1"), 1);
    ASSERT_EQ(attach(other, 4, "Other adapter", "B2", "10c4"), 5);
    Station &st = station();
    st.settings.AutoDetect = c.autoDetect;
    st.device.CmdLinePort = c.cmdLinePort;
    st.settings.ManualComPort = c.manualPort;

    EXPECT_EQ(link().SearchDevice(), c.expectSecond ? 5 : 1);

    const sim::Simulator &answered = c.expectSecond ? other : ftdi;
    const sim::Simulator &idle = c.expectSecond ? ftdi : other;
    EXPECT_EQ(firstTwo(answered), (std::vector<std::string>{"st", "id"}));
    // The port not chosen is never probed and receives no command at all.
    EXPECT_TRUE(idle.commands().empty());
    // The serial number is that of the FTDI device behind the port in use, if any.
    EXPECT_EQ(st.device.DeviceSerial, c.expectSecond ? QString() : QStringLiteral("A1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PortSelection,
                         ::testing::Values(PortChoice{true, 5, 0, true}, PortChoice{true, -1, 5, false},
                                           PortChoice{true, 0, 5, false}, PortChoice{false, 5, 1, false},
                                           PortChoice{false, -1, 5, true}),
                         [](const auto &info) {
                             // Names such as "auto_cmdLine5" or "manual1_noCmdLine".
                             const PortChoice &c = info.param;
                             return (c.autoDetect ? std::string("auto")
                                                  : "manual" + std::to_string(c.manualPort)) +
                                    (c.cmdLinePort < 0 ? std::string("_noCmdLine")
                                                       : "_cmdLine" + std::to_string(c.cmdLinePort));
                         });

// Manual port 0 opens the port dialog. The fake view answers with the scripted COM number.
TEST_F(DeviceLinkTest, ManualPortZeroAsksTheOperator)
{
    sim::Simulator &sim = addSim();
    const int com = attach(sim, 2, "FT232R KR7750", "M3");
    Station &st = station();
    st.settings.AutoDetect = false;
    st.settings.ManualComPort = 0;
    view.dlg.ports.push_back(com);

    EXPECT_EQ(link().SearchDevice(), com);
    EXPECT_TRUE(st.comPort->isOpen());
    EXPECT_EQ(firstTwo(sim), (std::vector<std::string>{"st", "id"}));
}

// With no port scripted, the fake dialog acts as a cancel. Reconnect reports not found, hides the
// splash and leaves measuring disabled.
TEST_F(DeviceLinkTest, ManualPortZeroCancelledIsNotFound)
{
    sim::Simulator &sim = addSim();
    attach(sim, 2, "FT232R KR7750", "M3");
    Station &st = station();
    st.settings.AutoDetect = false;
    st.settings.ManualComPort = 0; // no answer scripted: the operator cancels

    link().Reconnect1Click();

    EXPECT_EQ(st.device.FoundPort, -1);
    EXPECT_EQ(view.splashTexts, (QStringList{"SEARCH DEVICE", "DEVICE NOT FOUND"}));
    EXPECT_FALSE(view.splashShown);
    EXPECT_FALSE(view.mButtonOn);
    EXPECT_FALSE(view.spinEditsOn);
    EXPECT_FALSE(st.comPort->isOpen());
    // The dialog was cancelled before any port was opened, so nothing was sent.
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(DeviceLinkTest, PollingAsksForTheConnectorWhileIdle)
{
    sim::SimConfig config;
    // Connector 0 makes the simulator report the external connector.
    config.connector = 0;
    sim::Simulator &sim = addSim(config);
    attach(sim, 0, "FT232R KR7750", "P1");
    Station &st = station();
    ASSERT_EQ(link().SearchDevice(), 1);
    ASSERT_TRUE(waitUntil([&] { return st.Timer1->isActive(); }));
    const auto started = std::chrono::steady_clock::now();

    // Two "km" queries are awaited, so that their rate can be checked.
    ASSERT_TRUE(waitUntil([&] { return countOf(sim.commands(), "km") >= 2; }));

    const double elapsedS = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // One query per 1.5 s Timer1 tick at most, never one per KM tick.
    EXPECT_LE(countOf(sim.commands(), "km"), static_cast<long>(elapsedS / 1.5) + 1);
    EXPECT_EQ(view.connectorPane, QStringLiteral("External TEC connector"));
    EXPECT_FALSE(st.device.InternalConnector);
    EXPECT_FALSE(view.heaterMenuOn);
    EXPECT_TRUE(st.Timer1->isActive());
}

TEST_F(DeviceLinkTest, NoPollingForKR7702EvenAfterReconnect)
{
    sim::SimConfig config;
    config.model = "KR7702";
    sim::Simulator &sim = addSim(config);
    attach(sim, 0, "FT232R KR7702", "K2");
    Station &st = station();
    st.settings.CheckPolarity = true;

    // No identification yet: the splash names the start-up model.
    link().Reconnect1Click();
    // The splash reads the model followed by " FOUND". The double blank comes from the trailing
    // blank of the model as identification stores it, as in "KR7702  FOUND" below.
    EXPECT_EQ(view.splashTexts, (QStringList{"SEARCH DEVICE", "DEVICE  FOUND"}));
    ASSERT_TRUE(waitUntil([&] { return st.device.IsKR7702; }));

    // The sleep outlasts a Timer1 tick plus KM, so any poll would have gone out.
    WaitMs(2200); // longer than Timer1 + KM
    EXPECT_EQ(countOf(sim.commands(), "km"), 0);
    EXPECT_FALSE(st.Timer1->isActive());
    EXPECT_FALSE(view.heaterMenuOn);
    // A KR7702 identification also switches the polarity check off in the settings.
    EXPECT_FALSE(st.settings.CheckPolarity);
    EXPECT_EQ(view.deviceId, QStringLiteral("KR7702-111 s/n K2"));

    // A second Reconnect knows the model at once.
    view.splashTexts.clear();
    link().Reconnect1Click();
    // The model is already known from the first identification, so the splash names it at once.
    EXPECT_EQ(view.splashTexts, (QStringList{"SEARCH DEVICE", "KR7702  FOUND"}));
    EXPECT_FALSE(st.Timer1->isActive());
    EXPECT_EQ(countOf(sim.commands(), "km"), 0);
}

TEST_F(DeviceLinkTest, ConnectorQueryFallingDueInsideAHandshakeIsSkipped)
{
    sim::Simulator &sim = addSim();
    attach(sim, 0, "FT232R KR7750", "Q1");
    Station &st = station();
    ASSERT_EQ(link().SearchDevice(), 1);
    ASSERT_TRUE(waitUntil([&] { return st.Timer1->isActive(); }));
    st.Timer1->stop();

    // KM falls due while "ga" waits for a prompt that never comes: the query must neither go out in the
    // middle of the handshake nor leave DataKM armed. The prompt's real wait is what KM falls due in.
    st.channel.setTimeouts(CommandChannel::kPromptTicks, CommandChannel::kEchoTicks);
    sim.setFault(sim::Fault::NoPrompt);
    st.KM->start();
    EXPECT_FALSE(st.channel.SendCommand("ga"));
    // KM is no longer running, which shows it fired during the failed handshake without sending or
    // arming anything.
    EXPECT_FALSE(st.KM->isActive()); // it did fall due inside the wait
    EXPECT_FALSE(st.framers.DataKM->isEnabled());

    // A query whose own handshake fails leaves DataKM disarmed too.
    st.channel.setTimeouts(4, 4);
    link().KMTimer();
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
    // Not a single 'k' reached the simulator, so the failed query wrote nothing past the
    // handshake.
    EXPECT_EQ(sim.rawReceived().find('k'), std::string::npos);

    // With the instrument answering again the query goes out and DataKM takes its reply; the handshake has
    // waits again that an answered prompt or echo never misses on a loaded host.
    sim.setFault(sim::Fault::None);
    // The long waits come back before the fault-free query, so a loaded host cannot fail it.
    allowHeldUpHost(st.channel);
    link().KMTimer();
    EXPECT_TRUE(waitUntil([&] { return countOf(sim.commands(), "km") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !view.connectorPane.isEmpty(); }));
    EXPECT_EQ(view.connectorPane, QStringLiteral("Internal TEC connector"));
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
}

// DataKM is armed before the search, as a pending query would leave it.
TEST_F(DeviceLinkTest, SearchDisarmsAPendingConnectorQuery)
{
    // An armed DataKM would take the identification reply, which begins with a blank.
    sim::Simulator &sim = addSim();
    attach(sim, 0, "FT232R KR7750", "R1");
    Station &st = station();
    st.framers.DataKM->setEnabled(true);

    ASSERT_EQ(link().SearchDevice(), 1);
    ASSERT_TRUE(waitUntil([&] { return !view.deviceId.isEmpty(); }));
    EXPECT_EQ(view.deviceId, QStringLiteral("KR7750-111 s/n R1"));
    // The identification went to DataID because the search disarmed DataKM.
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
}

TEST_F(DeviceLinkTest, ErrorInFramerHandlerDisconnectsAndReconnectRecovers)
{
    sim::Simulator &sim = addSim();
    const int com = attach(sim, 1, "FT232R KR7750", "D7");
    Station &st = station();
    ASSERT_EQ(link().SearchDevice(), com);
    ASSERT_TRUE(waitUntil([&] { return !view.deviceId.isEmpty(); }));

    // Record whether the port is still open when the identification handler has returned.
    bool handlerRan = false, openAtHandlerEnd = false;
    // The wrapper records the port state as the original handler leaves. The AtEnd destructor also
    // runs while an exception unwinds, so a throwing handler is still recorded.
    auto original = st.framers.DataID->OnStringPacket;
    st.framers.DataID->OnStringPacket = [&, original](const QByteArray &text) {
        struct AtEnd {
            std::function<void()> f;
            ~AtEnd() { f(); }
        } atEnd{[&] {
            handlerRan = true;
            openAtHandlerEnd = st.comPort->isOpen();
        }};
        original(text);
    };

    sim::SimConfig bad = sim.config();
    // A firmware text that cannot be read, like the BadFirmware cases, makes the identification
    // handler throw.
    bad.firmware = "1.A1";
    sim.setConfig(bad);
    // Timer1 is stopped around the send so no poll mixes into it. Both timers are then started so
    // the test can show the disconnect stops them.
    st.Timer1->stop();
    ASSERT_TRUE(st.channel.SendCommand("id"));
    st.Timer1->start();
    st.KM->start();

    ASSERT_TRUE(waitUntil([&] { return handlerRan && !st.comPort->isOpen(); }));
    // The port was still open when the handler returned, so closing waits until the handler is
    // done.
    EXPECT_TRUE(openAtHandlerEnd);
    EXPECT_EQ(st.device.IdReplyText, QStringLiteral("KR7750 VER 1.A1"));
    EXPECT_EQ(st.device.DeviceModel, QStringLiteral("KR7750"));
    EXPECT_FALSE(st.Timer1->isActive());
    EXPECT_FALSE(st.KM->isActive());
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
    EXPECT_FALSE(view.mButtonOn);
    EXPECT_FALSE(view.spinEditsOn);
    EXPECT_TRUE(view.deviceId.isEmpty());
    EXPECT_TRUE(st.device.DeviceIdText.isEmpty());
    EXPECT_EQ(st.device.FoundPort, -1);
    // 65535 is the COM number the port shows after the disconnect, here and in the next test.
    EXPECT_EQ(st.comPort->comNumber(), 65535);

    // Reconnect is open again (FoundPort -1) and brings the station back.
    sim.setConfig(sim::SimConfig{});
    // The disconnect set FoundPort back to -1, so the Reconnect guard lets the search run.
    link().Reconnect1Click();
    EXPECT_EQ(st.device.FoundPort, com);
    // One blank only: the failed identification left the model as "KR7750", without the trailing
    // blank.
    EXPECT_EQ(view.splashTexts, (QStringList{"SEARCH DEVICE", "KR7750 FOUND"}));
    EXPECT_FALSE(view.splashShown);
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_TRUE(st.comPort->isOpen());
    ASSERT_TRUE(waitUntil([&] { return !view.deviceId.isEmpty(); }));
    EXPECT_EQ(view.deviceId, QStringLiteral("KR7750-111 s/n D7"));
    EXPECT_TRUE(st.Timer1->isActive());
}

TEST_F(DeviceLinkTest, DisconnectedStateOutsideAHandlerClosesAtOnce)
{
    sim::Simulator &sim = addSim();
    attach(sim, 0, "FT232R KR7750", "E1");
    Station &st = station();
    ASSERT_EQ(link().SearchDevice(), 1);
    ASSERT_TRUE(waitUntil([&] { return !view.deviceId.isEmpty(); }));
    st.KM->start();
    st.framers.DataKM->setEnabled(true);
    // FoundPort is set to a real port so the reset to -1 is visible.
    st.device.FoundPort = 1;

    link().AppEventsException(std::make_exception_ptr(std::runtime_error("lost")));

    EXPECT_FALSE(st.comPort->isOpen());
    EXPECT_EQ(st.comPort->comNumber(), 65535);
    EXPECT_EQ(st.device.FoundPort, -1);
    EXPECT_FALSE(st.Timer1->isActive());
    EXPECT_FALSE(st.KM->isActive());
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
    EXPECT_FALSE(view.mButtonOn);
    EXPECT_TRUE(view.deviceId.isEmpty());
    // Nothing else is reset: the model stays known.
    EXPECT_EQ(st.device.DeviceModel, QStringLiteral("KR7750 "));
}

// Measure-button state and FoundPort before Reconnect, and whether a search should happen.
struct GuardCase {
    bool mButton;
    int foundPort;
    bool searches;
};
void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << "MButton " << c.mButton << " FoundPort " << c.foundPort;
}

class ReconnectGuard : public DeviceLinkTest, public ::testing::WithParamInterface<GuardCase>
{
};

TEST_P(ReconnectGuard, SearchesOnlyWhenMeasureIsEnabledOrNothingWasFound)
{
    const GuardCase &c = GetParam();
    sim::Simulator &sim = addSim();
    attach(sim, 0, "FT232R KR7750", "G1");
    Station &st = station();
    view.mButtonOn = c.mButton;
    st.device.FoundPort = c.foundPort;

    link().Reconnect1Click();

    EXPECT_EQ(view.splashTexts.isEmpty(), !c.searches);
    EXPECT_EQ(st.comPort->isOpen(), c.searches);
    EXPECT_EQ(sim.commands().empty(), !c.searches);
    // A search records the port it found, COM1 from ttyUSB0. Without a search, FoundPort keeps its
    // old value.
    EXPECT_EQ(st.device.FoundPort, c.searches ? 1 : c.foundPort);
    EXPECT_EQ(view.mButtonOn, c.searches || c.mButton);
}

// Only measuring disabled with a port already found blocks the search.
INSTANTIATE_TEST_SUITE_P(Cases, ReconnectGuard,
                         ::testing::Values(GuardCase{false, 3, false}, GuardCase{false, -1, true},
                                           GuardCase{true, 3, true}),
                         [](const auto &info) {
                             return std::string(info.param.mButton ? "measureEnabled" : "measureDisabled") +
                                    (info.param.foundPort < 0
                                         ? std::string("_nothingFound")
                                         : "_found" + std::to_string(info.param.foundPort));
                         });

TEST_F(DeviceLinkTest, ReconnectPauseServesTheWindowAndHoldsRepliesBack)
{
    const QString devDir = m_root.path() + QStringLiteral("/dev");
    ASSERT_TRUE(QDir().mkpath(devDir));
    // The peer is the port's other end, and it answers only "id". The station looks for it as
    // manual port 2.
    PtyPeer peer(devDir, 2);
    peer.setResponder([](const QByteArray &line) {
        return line == "id" ? QByteArray(" kr7750 ver 1.11\r") : QByteArray();
    });
    Station &st = station();
    st.settings.AutoDetect = false;
    st.settings.ManualComPort = 2;
    view.mButtonOn = true;

    // An identification reply arrives in the pause; the operator chooses Reconnect again meanwhile.
    SearchPauseProbe probe(
        peer, st.channel, [&] { return link().searching(); }, *st.framers.DataID, " kr6702 ver 1.10\r");
    bool measureOffInPause = false;
    // Runs on the first tick of the search pause. It records whether measuring was disabled then,
    // and asks for Reconnect again.
    probe.atFirstTick = [&] {
        measureOffInPause = !view.mButtonOn;
        link().Reconnect1Click();
    };
    link().Reconnect1Click();
    ASSERT_TRUE(waitUntil([&] { return !probe.deliveries.isEmpty(); }));

    EXPECT_GT(probe.ticksInPause, 0);
    EXPECT_TRUE(measureOffInPause);
    // The reply of the pause reached no framer: the flush of "id" took it. Only the answer to "id" counts.
    ASSERT_EQ(probe.deliveries.size(), 1);
    EXPECT_EQ(probe.deliveries[0].text, QByteArray("7750 ver 1.11"));
    EXPECT_FALSE(probe.deliveries[0].inPause);
    EXPECT_EQ(st.device.DeviceModel, QStringLiteral("KR7750 "));
    // The nested Reconnect started no second search: the peer saw one "st" and one "id".
    EXPECT_EQ(peer.commands(), (QList<QByteArray>{"st", "id"})); // no second search inside the first
    EXPECT_EQ(st.device.FoundPort, 2);
    EXPECT_TRUE(view.mButtonOn);
}

} // namespace
} // namespace varnis::test
