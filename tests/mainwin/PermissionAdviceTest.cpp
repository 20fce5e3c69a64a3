// What the operator is told to do when the system refuses the instrument's port for want of permission:
// with the package's device rule in force, a new plug-in and the administrator; without it, the group
// 'dialout' or the rule. And the status pane keeps "DEVICE NOT FOUND" once the splash has gone.
#include "MainWindowFixture.h"
#include "support/RefusedPort.h"

#include <QLabel>
#include <QPushButton>

namespace varnis::test
{
namespace
{

struct AdviceCase {
    const char *name;
    const char *ruleFile; // made below the system root with a rule in it; "" for none
    const char *advice;
    const char *notAdvice;
};

class PermissionAdvice : public MainWindowTest, public ::testing::WithParamInterface<AdviceCase>
{
};

TEST_P(PermissionAdvice, FitsWhatIsInstalled)
{
    const AdviceCase &c = GetParam();
    if (*c.ruleFile) {
        ASSERT_TRUE(QDir().mkpath(m_root.systemRoot() + QStringLiteral("/usr/lib/udev/rules.d")));
        writeFile(m_root.systemRoot() + QLatin1String(c.ruleFile),
                  "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", TAG+=\"uaccess\"\n");
    }
    sim::Simulator &sim = attachInstrument();
    RefusedPort refusal(Refusal::Permission, sim.slavePath(), ComPort::deviceForComNumber(1));
    ASSERT_TRUE(refusal.isValid());

    TForm1 &f = start();

    ASSERT_EQ(dialogs.shown.size(), 1);
    const QString text = dialogs.shown.first().text;
    EXPECT_TRUE(text.contains(QLatin1String(c.advice))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(c.notAdvice))) << text.toStdString();
    EXPECT_TRUE(f.RzStatusPane2->text().startsWith(QStringLiteral("Cannot open COM1 (")));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PermissionAdvice,
    ::testing::Values(
        AdviceCase{
            "WithoutTheRule", "",
            "add the user to the group 'dialout' and log in again, or install the package's device rule",
            "unplug"},
        AdviceCase{
            "WithThePackagesRule", "/usr/lib/udev/rules.d/60-varnis.rules",
            "The package's device rule is installed: unplug the converter and plug it in again, so that "
            "the rule gives this user access. If the port still cannot be opened, ask the administrator "
            "to add you to the group 'dialout' (an operator cannot add themselves), then log in again.",
            "install the package's device rule"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, TheStatusPaneKeepsDeviceNotFoundUntilAReconnectFindsTheInstrument)
{
    TForm1 &f = start();
    EXPECT_EQ(splashTexts.last(), QStringLiteral("DEVICE NOT FOUND"));
    EXPECT_FALSE(splashExists());
    EXPECT_EQ(f.RzStatusPane2->text(), QStringLiteral("DEVICE NOT FOUND"));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    f.Reconnect1Click(); // still nothing there
    EXPECT_EQ(f.RzStatusPane2->text(), QStringLiteral("DEVICE NOT FOUND"));

    attachInstrument();
    f.Reconnect1Click();
    EXPECT_TRUE(f.MButton->isEnabled());
    EXPECT_EQ(f.RzStatusPane2->text(), QString());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
} // namespace varnis::test
