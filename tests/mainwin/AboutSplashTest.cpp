// The About box, its build stamp, and the device-search splash window.
#include "mainwin/AboutUnit.h"
#include "support/ChildProcess.h"
#include "ui/DialogUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

// FormatBuildStamp gives a three-letter month, the day padded with a blank to two places, a
// four-digit year and a zero-padded 24-hour time; March 5 at 9:07:03 becomes "Mar  5 2025
// 09:07:03", with two blanks after the month.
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
    // The compiled-in stamp carries the build's own time, so only its shape is checked; "[
    // 0-9][0-9]" admits the blank before a one-digit day, and the stamp is printed when the match
    // fails.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
            .match(BuildStamp())
            .hasMatch())
        << BuildStamp().toStdString();
}

// The stamp header as the build writes it, at a time fixed through SOURCE_DATE_EPOCH.
class BuildStampScript : public ::testing::Test
{
protected:
    // The header sits in the fixture's temporary directory, so each test writes its own copy and
    // it goes away with the fixture.
    QString header() const { return m_dir.filePath(QStringLiteral("BuildStamp.h")); }
    void run(qint64 epoch)
    {
        // The script takes its time from SOURCE_DATE_EPOCH, and TZ sets the child's time zone to
        // UTC to match the UTC times expected below on any machine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::number(epoch));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        const QString source = QStringLiteral(VARNIS_SOURCE_DIR);
        // The -D definitions come before -P, since CMake applies only definitions given ahead of
        // the script in script mode.
        ChildProcess cmake(QStringLiteral(VARNIS_CMAKE_COMMAND),
                           {QStringLiteral("-DTEMPLATE=") + source + QStringLiteral("/core/BuildStamp.h.in"),
                            QStringLiteral("-DOUTPUT=") + header(), QStringLiteral("-P"),
                            source + QStringLiteral("/cmake/BuildStamp.cmake")},
                           env);
        // A failing ASSERT returns from run only, so the test goes on with whatever header is
        // there; the wait is capped at 60000 ms.
        ASSERT_TRUE(cmake.finish(60000));
        ASSERT_EQ(cmake.status(), 0) << cmake.standardError().toStdString();
    }
    // Gives the quoted text after "BuildStamp = ", or an empty array when the file cannot be
    // opened or holds no such line.
    QByteArray stamp() const
    {
        QFile f(header());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("BuildStamp = \"([^\"]*)\""))
                                              .match(QString::fromUtf8(f.readAll()));
        return m.captured(1).toLatin1();
    }
    QDateTime modified() const { return QFileInfo(header()).lastModified(); }

    QTemporaryDir m_dir;
};

TEST_F(BuildStampScript, EachRunTakesItsOwnTimeAndLeavesAnUnchangedStampAlone)
{
    run(1764997200); // 2025-12-06 05:00:00 UTC
    EXPECT_EQ(stamp(), "2025-12-06 05:00:00");
    // Parsing the script's text and formatting it again ties the two formats together: 2025-12-06
    // 05:00:00 comes out as "Dec  6 2025 05:00:00".
    const QDateTime when =
        QDateTime::fromString(QString::fromLatin1(stamp()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(FormatBuildStamp(when), QStringLiteral("Dec  6 2025 05:00:00"));

    // The same time again: the header is not rewritten, so nothing that includes it is rebuilt.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(header());
        // setFileTime needs the file open; setting the time a day back makes any rewrite show up
        // as a later time.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    run(1764997200);
    // An unchanged time shows that the run with the same epoch left the header alone.
    EXPECT_EQ(modified(), old);

    // A later build gets the later time.
    run(1767225599); // 2025-12-31 23:59:59 UTC
    EXPECT_EQ(stamp(), "2025-12-31 23:59:59");
    EXPECT_GT(modified(), old);
}

TEST(AboutBox, TextsFromTheVersionStringsOnEveryPaint)
{
    TAboutBox box(QString(), QStringLiteral("notes"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.size(), QSize(253, 213));
    // Checking after two paints shows that painting again neither drops nor repeats the version
    // prefix or the notes.
    for (int paint = 0; paint < 2; ++paint) {
        box.grab(); // paints
        EXPECT_EQ(box.Version->text(), QStringLiteral("Version : "));
        EXPECT_EQ(box.lbDate->text(), BuildStamp());
        EXPECT_EQ(box.lblComments->text(), QStringLiteral("notes"));
    }
    // The notes are on the label, but the label stays hidden inside the box.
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

// The splash stays above other windows with no title bar or window button, and its single label
// fills the whole 262 by 105 window with centred text in an unbold 27-pixel font.
TEST(Splash, NoTitleNoButtonsOnTopOneLabel)
{
    TForm_Dlg splash(QStringLiteral("SEARCH DEVICE"));
    EXPECT_TRUE(splash.windowTitle().isEmpty());
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    // Each decoration hint must be unset; the hint that fails is printed.
    for (Qt::WindowType hint :
         {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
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
