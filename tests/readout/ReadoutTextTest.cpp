// The readout history's text file and printed lines, and the settings' reference temperature, without
// windows.
#include "readout/ReadoutHistoryText.h"
#include "readout/ReadoutSettings.h"

#include <gtest/gtest.h>

namespace varnis::readout
{
namespace
{

const QStringList Header{"No", "T, C", "R, Ohm", "Tr, C", "Rr, Ohm"};

TEST(ReadoutHistoryText, OneBytePerCharacterWithQuestionMarks)
{
    ReadoutGridText grid;
    // U+00FF is the last character kept; U+0100, a Cyrillic letter and one beyond 16 bits become one "?".
    grid.comment = QStringLiteral("\u00FF\u0100\u0416") + QString::fromUcs4(U"\U0001F600");
    grid.rows = {Header, {"1", "23.4", "1.23", "20.0", "1.21"}};
    EXPECT_EQ(ReadoutHistoryText(grid), QByteArray("Comments: \xFF???\r\n"
                                                   "No\tT, C\tR, Ohm\tTr, C\tRr, Ohm\t\r\n"
                                                   "1\t23.4\t1.23\t20.0\t1.21\t\r\n"));
}

TEST(ReadoutHistoryText, EmptyCellsAreEmptyFields)
{
    ReadoutGridText grid;
    grid.rows = {QStringList(5, QString()), {"1", "", "1.23", "", "1.21"}};
    EXPECT_EQ(ReadoutHistoryText(grid), QByteArray("\t\t\t\t\t\r\n1\t\t1.23\t\t1.21\t\r\n"));
}

TEST(ReadoutPrintLines, HeaderGetsOneBlankAndRowsArePaddedToTheirWidths)
{
    ReadoutGridText grid;
    grid.comment = QStringLiteral("abc");
    grid.rows = {Header,
                 {"1", "23.4", "1.23", "20.0", "1.21"},
                 // Cells as long as their width or longer are kept whole and get no blank.
                 {"123456", "-123456.5", "1234567890.12", "20.0", "1.21"}};
    EXPECT_EQ(ReadoutPrintLines(grid), (QStringList{"Comments: abc", "No T, C R, Ohm Tr, C Rr, Ohm ",
                                                    "1     23.4     1.23     20.0     1.21      ",
                                                    "123456-123456.51234567890.1220.0     1.21      "}));
}

TEST(ReadoutPrintLines, NoCommentNoCommentLine)
{
    ReadoutGridText grid;
    grid.rows = {QStringList(5, QString())};
    EXPECT_EQ(ReadoutPrintLines(grid), QStringList{"     "});
}

struct TrefCase {
    double refT;
    int tenths;
};

class TrefValueForTest : public ::testing::TestWithParam<TrefCase>
{
};

TEST_P(TrefValueForTest, TenthsAsShownCutNotRounded)
{
    EXPECT_EQ(TrefValueFor(GetParam().refT), GetParam().tenths);
}

// 20.3 * 10 is 202.99999999999997 in binary floating point; the shown 20.3 still gives 203.
INSTANTIATE_TEST_SUITE_P(Values, TrefValueForTest,
                         ::testing::Values(TrefCase{20.0, 200}, TrefCase{25.5, 255}, TrefCase{20.3, 203},
                                           TrefCase{0.1, 1}, TrefCase{100.0, 1000}, TrefCase{0.0, 0},
                                           TrefCase{20.39, 203}),
                         [](const ::testing::TestParamInfo<TrefCase> &info) {
                             return "Tenths" + std::to_string(info.param.tenths) + "_" +
                                    std::to_string(info.index);
                         });

} // namespace
} // namespace varnis::readout
