// The About box, its build stamp, and the device-search splash window.
#include "mainwin/AboutUnit.h"
#include "ui/DialogUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace varnis::test {
namespace {

TEST(BuildStamp, MonthDayPaddedWithABlankYearAndTime)
{
    const struct {
        QDateTime when;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3)), "Mar  5 2025 09:07:03"},
        {QDateTime(QDate(2024, 12, 15), QTime(23, 59, 59)), "Dec 15 2024 23:59:59"},
        {QDateTime(QDate(2026, 1, 31), QTime(0, 0, 0)), "Jan 31 2026 00:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatBuildStamp(c.when), QLatin1String(c.text));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                    .match(BuildStamp())
                    .hasMatch())
        << BuildStamp().toStdString();
}

TEST(AboutBox, TextsFromTheVersionStringsOnEveryPaint)
{
    TAboutBox box(QString(), QStringLiteral("notes"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.size(), QSize(253, 213));
    for (int paint = 0; paint < 2; ++paint) {
        box.grab(); // paints
        EXPECT_EQ(box.Version->text(), QStringLiteral("Version : "));
        EXPECT_EQ(box.lbDate->text(), BuildStamp());
        EXPECT_EQ(box.lblComments->text(), QStringLiteral("notes"));
    }
    EXPECT_FALSE(box.lblComments->isVisibleTo(&box));
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Varnis II"));
    EXPECT_TRUE(box.OKButton->isDefault());

    TAboutBox versioned(QStringLiteral("2.0.0"), QString());
    versioned.grab();
    EXPECT_EQ(versioned.Version->text(), QStringLiteral("Version : 2.0.0"));
}

TEST(AboutBox, OkClosesWithResultOk)
{
    TAboutBox box(QStringLiteral("2.0.0"), QString());
    box.show();
    box.OKButton->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST(Splash, NoTitleNoButtonsOnTopOneLabel)
{
    TForm_Dlg splash(QStringLiteral("SEARCH DEVICE"));
    EXPECT_TRUE(splash.windowTitle().isEmpty());
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    for (Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowTitleHint})
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    EXPECT_EQ(splash.size(), QSize(262, 105));
    EXPECT_EQ(splash.SLabel->geometry(), QRect(0, 0, 262, 105));
    EXPECT_EQ(splash.SLabel->text(), QStringLiteral("SEARCH DEVICE"));
    EXPECT_EQ(splash.SLabel->alignment(), Qt::AlignCenter);
    EXPECT_EQ(splash.SLabel->font().pixelSize(), 27);
    EXPECT_FALSE(splash.SLabel->font().bold());
}

} // namespace
} // namespace varnis::test
