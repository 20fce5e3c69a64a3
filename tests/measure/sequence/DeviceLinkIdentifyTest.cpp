// Identification and connector replies handed straight to their handlers, and the polling timers.
#include "DeviceLinkFixture.h"

#include "core/Errors.h"

#include <ostream>
#include <thread>

namespace varnis::test
{
namespace
{

// One identification reply, as handed to DataIDStringPacket, and the device state and window it
// should leave. In these cases the firmware number is the digits joined: "1.11" gives 111, "1.9"
// gives 19, "2.05" gives 205. Only 110 and 19 come out as old firmware, and only those two leave
// the pane at ".".
struct IdCase {
    const char *reply; // text after " kr" up to CR
    const char *serial;
    const char *model;
    int firmware;
    bool oldFirmware;
    const char *idText;
    const char *pane;
    bool kr7702; // heater menu off, polarity check off, no polling
};
// Lets gtest print a failing case by its reply instead of dumping the struct's bytes.
void PrintTo(const IdCase &c, std::ostream *os)
{
    *os << "reply " << c.reply;
}

class Identification : public DeviceLinkTest, public ::testing::WithParamInterface<IdCase>
{
};

// Sets up what a KR7702 identification must switch off, then calls the reply handler directly,
// with no port or simulator involved.
TEST_P(Identification, ReplySetsDeviceState)
{
    const IdCase &c = GetParam();
    Station &st = station();
    // The serial is set beforehand because the id text gets " s/n <serial>" only when the serial
    // is non-empty: "KR7702-111 s/n FT1234" against "KR6702-110".
    st.device.DeviceSerial = QString::fromLatin1(c.serial);
    st.settings.CheckPolarity = true;
    view.checkPolarityChecked = true;
    // A non-empty pane text, so that the expected "" or "." proves the handler wrote the pane.
    view.connectorPane = QStringLiteral("Internal TEC connector");

    link().DataIDStringPacket(c.reply);

    EXPECT_EQ(st.device.DeviceModel, QString::fromLatin1(c.model));
    EXPECT_EQ(st.device.FirmwareNumber, c.firmware);
    EXPECT_EQ(st.device.OldFirmware, c.oldFirmware);
    EXPECT_EQ(st.device.DeviceIdText, QString::fromLatin1(c.idText));
    EXPECT_EQ(view.deviceId, QString::fromLatin1(c.idText));
    EXPECT_EQ(view.connectorPane, QString::fromLatin1(c.pane));
    EXPECT_EQ(st.device.IsKR7702, c.kr7702);
    EXPECT_EQ(view.heaterMenuOn, !c.kr7702);
    EXPECT_EQ(st.settings.CheckPolarity, !c.kr7702);
    EXPECT_EQ(view.checkPolarityChecked, !c.kr7702);
    // Timer1 polling is running afterwards for every model in the table except KR7702.
    EXPECT_EQ(st.Timer1->isActive(), !c.kr7702);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Identification,
    ::testing::Values(IdCase{"7702 VER 1.11", "FT1234", "KR7702 ", 111, false, "KR7702-111 s/n FT1234", "",
                             true},
                      IdCase{"6702 VER 1.10", "", "KR6702 ", 110, true, "KR6702-110", ".", false},
                      IdCase{"6702 VER 1.11", "", "KR6702 ", 111, false, "KR6702-111", "", false},
                      IdCase{"6702 VER 1.9", "", "KR6702 ", 19, true, "KR6702-19", ".", false},
                      // Without "VER" the three characters after the model code are the number.
                      IdCase{"7750 123abc", "S9", "KR7750 ", 123, false, "KR7750-123 s/n S9", "", false},
                      // Lower case from the instrument is upper-cased before the tests.
                      IdCase{"7755 ver 2.05", "", "KR7755 ", 205, false, "KR7755-205", "", false}),
    [](const auto &info) {
        // Names such as "KR7702_firmware111". Model plus firmware is unique across the six cases,
        // so no two generated names clash.
        return std::string(info.param.model).substr(0, 6) + "_firmware" + std::to_string(info.param.firmware);
    });

// Polling that is already running must be stopped by a KR7702 identification, not merely left
// unstarted.
TEST_F(DeviceLinkTest, IdentificationOfKR7702StopsPollingStartedBeforeIt)
{
    // A search behind the name of an earlier model can have switched polling on.
    Station &st = station();
    st.Timer1->start();
    st.KM->start();
    st.framers.DataKM->setEnabled(true);

    link().DataIDStringPacket("7702 VER 1.11");

    EXPECT_FALSE(st.Timer1->isActive());
    EXPECT_FALSE(st.KM->isActive());
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
}

// A reply whose firmware part cannot be read. The expected IdReplyText is the reply upper-cased
// with "KR" in front.
struct BadCase {
    const char *reply;
    const char *replyText; // IdReplyText left behind
};
void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << "reply " << c.reply;
}

class BadFirmware : public DeviceLinkTest, public ::testing::WithParamInterface<BadCase>
{
};

// Every field is preset as a previous identification would leave it. Only IdReplyText and
// DeviceModel may change before ConversionError is thrown.
TEST_P(BadFirmware, StopsAfterModelWithAnError)
{
    const BadCase &c = GetParam();
    Station &st = station();
    st.device.DeviceSerial = QStringLiteral("S1");
    st.device.FirmwareNumber = 42;
    st.device.OldFirmware = true;
    st.device.DeviceIdText = QStringLiteral("KR6702-42");
    view.deviceId = st.device.DeviceIdText;
    view.connectorPane = QStringLiteral(".");
    view.heaterMenuOn = false;

    EXPECT_THROW(link().DataIDStringPacket(c.reply), ConversionError);

    EXPECT_EQ(st.device.IdReplyText, QString::fromLatin1(c.replyText));
    // "KR7750" with no trailing blank shows the handler stopped after setting the model and before
    // the step that completes it.
    EXPECT_EQ(st.device.DeviceModel, QStringLiteral("KR7750")); // no blank appended yet
    EXPECT_EQ(st.device.FirmwareNumber, 42);
    EXPECT_TRUE(st.device.OldFirmware);
    EXPECT_EQ(st.device.DeviceIdText, QStringLiteral("KR6702-42"));
    EXPECT_EQ(view.deviceId, QStringLiteral("KR6702-42"));
    EXPECT_EQ(view.connectorPane, QStringLiteral("."));
    EXPECT_FALSE(view.heaterMenuOn);
    EXPECT_FALSE(st.device.IsKR7702);
    EXPECT_FALSE(st.Timer1->isActive());
}

// Cases: a letter in the number, "VER" with no number, no "VER" and nothing after, and a
// hex-looking number. "0x1" coming back as "0X1" shows the upper-casing happens before the parse.
INSTANTIATE_TEST_SUITE_P(Replies, BadFirmware,
                         ::testing::Values(BadCase{"7750 VER 1.A1", "KR7750 VER 1.A1"},
                                           BadCase{"7750 VER", "KR7750 VER"}, BadCase{"7750", "KR7750"},
                                           BadCase{"7750 VER 0x1", "KR7750 VER 0X1"}),
                         [](const auto &info) {
                             // The reply spelt out: "." as p.
                             std::string name = "reply_";
                             // "7750 VER 1.A1" becomes "reply_7750_VER_1pA1". Letters and digits
                             // stay, the dot becomes p, blanks become underscores.
                             for (char c : std::string(info.param.reply))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c
                                         : c == '.'                                  ? 'p'
                                                                                     : '_';
                             return name;
                         });

// A connector query reply, the polarity-check setting, and the expected connector and lamp.
struct ConnectorCase {
    const char *reply;
    bool checkPolarity;
    bool internal;
    bool lamp;
};
void PrintTo(const ConnectorCase &c, std::ostream *os)
{
    *os << "reply " << c.reply << " check " << c.checkPolarity;
}

class ConnectorReply : public DeviceLinkTest, public ::testing::WithParamInterface<ConnectorCase>
{
};

TEST_P(ConnectorReply, SetsConnectorHeaterMenuAndLamp)
{
    const ConnectorCase &c = GetParam();
    Station &st = station();
    st.settings.CheckPolarity = c.checkPolarity;
    // Each preset is the opposite of the expected result, so every expectation below proves a
    // change.
    st.device.InternalConnector = !c.internal;
    view.heaterMenuOn = !c.internal;
    view.lampVisible = !c.lamp;
    st.framers.DataKM->setEnabled(true);
    st.KM->start();

    link().DataKMStringPacket(c.reply);

    EXPECT_EQ(st.device.InternalConnector, c.internal);
    EXPECT_EQ(view.heaterMenuOn, c.internal);
    // The lamp shows only for the internal connector with the polarity check on. The two "1" cases
    // differ only in that setting.
    EXPECT_EQ(view.lampVisible, c.lamp);
    EXPECT_EQ(view.connectorPane, c.internal ? QStringLiteral("Internal TEC connector")
                                             : QStringLiteral("External TEC connector"));
    // One reply per query: the handler disarms DataKM and stops KM.
    EXPECT_FALSE(st.framers.DataKM->isEnabled()); // one reply per query
    EXPECT_FALSE(st.KM->isActive());
}

// "0" and "2" mean external and "1" internal. Text that is not an integer, including empty text
// and a number too large for an int, is taken as internal.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConnectorReply,
    ::testing::Values(ConnectorCase{"0", true, false, false}, ConnectorCase{"1", true, true, true},
                      ConnectorCase{"1", false, true, false}, ConnectorCase{"2", true, false, false},
                      // Not an integer: taken as the internal connector.
                      ConnectorCase{"x1", true, true, true}, ConnectorCase{"", true, true, true},
                      ConnectorCase{"99999999999", true, true, true}),
    [](const auto &info) {
        // The empty reply is spelt "empty" so its name still says which case it is, e.g.
        // "reply_empty" next to "reply_1_noPolarityCheck".
        const std::string reply = info.param.reply;
        return "reply_" + (reply.empty() ? std::string("empty") : reply) +
               (info.param.checkPolarity ? "" : "_noPolarityCheck");
    });

// The 50 ms sleep lets KM's remaining time fall below its full interval. If the Timer1 tick
// restarted KM, the remaining time would rise back and the LE check would fail.
TEST_F(DeviceLinkTest, Timer1TickKeepsAnArmedQueryOnItsSchedule)
{
    Station &st = station();
    st.KM->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int before = st.KM->remainingTime();

    link().Timer1Timer();

    EXPECT_TRUE(st.KM->isActive());
    EXPECT_LE(st.KM->remainingTime(), before);
}

// A fresh station has never searched, so its port is closed. The due query gives up, stops KM and
// leaves DataKM disarmed.
TEST_F(DeviceLinkTest, ConnectorQueryOnClosedPortSendsNothing)
{
    Station &st = station();
    st.KM->start();

    link().KMTimer();

    EXPECT_FALSE(st.KM->isActive());
    EXPECT_FALSE(st.framers.DataKM->isEnabled());
}

// A separate station, built outside the fixture's station(), is not given the 200 ms wait and so
// shows the default.
TEST_F(DeviceLinkTest, ReconnectWaitsTwoSecondsUnlessTold)
{
    FakeView other;
    Station st(other);
    EXPECT_EQ(st.link().reconnectWaitMs(), 2000);
}

} // namespace
} // namespace varnis::test
