// Shortening a status text to a pane's width: a path in the middle first, the words around it kept.
#include "ui/StatusPane.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

const QChar Ellipsis(0x2026);

struct ElideCase {
    const char *name;
    const char *text;
    int widthLess;      // the width given: the text's own width less this many pixels
    const char *start;  // what the shown text starts with
    const char *end;    // and ends with
    bool pathShortened; // the ellipsis stands inside the longest path, before the device's name
};

class ElideStatus : public ::testing::TestWithParam<ElideCase>
{
};

TEST_P(ElideStatus, FitsAndKeepsTheWords)
{
    const ElideCase &c = GetParam();
    const QFontMetrics metrics{QFont(QStringLiteral("Liberation Sans"), 9)};
    const QString text = QString::fromUtf8(c.text);
    const int width = metrics.horizontalAdvance(text) - c.widthLess;
    const QString shown = ElideStatusText(text, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.start))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.end))) << shown.toStdString();
    EXPECT_EQ(shown.contains(Ellipsis), c.widthLess > 0) << shown.toStdString();
    if (c.pathShortened) {
        // The cut is inside the path: its first folder and its device name are both still there.
        const qsizetype cut = shown.indexOf(Ellipsis);
        EXPECT_GT(cut, shown.indexOf(QStringLiteral("(/"))) << shown.toStdString();
        EXPECT_LT(cut, shown.indexOf(QStringLiteral("ttyUSB0)"))) << shown.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ElideStatus,
    ::testing::Values(
        ElideCase{"FitsAsItIs", "Cannot open COM1 (/dev/ttyUSB0): Permission denied", 0,
                  "Cannot open COM1 (/dev/ttyUSB0): Permission denied", "Permission denied", false},
        ElideCase{"ThePathShortened",
                  "Cannot open COM1 (/tmp/varnis-test-runtime/fixture-XXXXXX/dev/ttyUSB0): Permission denied",
                  150, "Cannot open COM1 (/tmp/", "/ttyUSB0): Permission denied", true},
        ElideCase{"TheLongerOfTwoPaths",
                  "Cannot move /a/b to /srv/varnis/History/autosave unreadable.csv: Permission denied", 40,
                  "Cannot move /a/b to /s", " unreadable.csv: Permission denied", false},
        ElideCase{"NoPathIsCutAtTheEnd", "DEVICE NOT FOUND because the instrument does not answer at all", 30,
                  "DEVICE NOT FOUND", "…", false},
        ElideCase{"TooNarrowForTheWordsIsCutAtTheEnd",
                  "Cannot open COM1 (/tmp/x/dev/ttyUSB0): Permission denied", 200, "Cannot", "…", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis::test
