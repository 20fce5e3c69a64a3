// The old history text format, byte for byte.
#include "history/data/OldHistoryText.h"

#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

const QByteArray HeaderLine =
    "No \t Chk\tID\tI, mA\tTa, C\tTo, C\tCorr\tR, Ohm\tZ, 1000/K\tDTmax, K\tTime Const, sec\r\n";

HistoryRecord exampleRow()
{
    HistoryRecord r;
    r.Checked = false; // "Chk" reads "(null)" whatever the tick
    r.Name = QStringLiteral("M12");
    r.Im = 50;
    r.T = 24.8;
    r.RefT = 27;
    r.Corr = 1.00513;
    r.R = 9.99; // not written: the reduced resistance is
    r.RefR = 2.0712;
    r.Z = 0.812;
    r.dTmax = 68.2;
    r.Time = 9.87;
    return r;
}

TEST(OldHistoryTextTest, ExampleByteForByte)
{
    EXPECT_EQ(WriteOldHistoryText({exampleRow()}, QStringLiteral("batch 4"), QLatin1Char('.'),
                                  AnsiCodePage::Windows1252),
              "Comment: batch 4\r\n" + HeaderLine +
                  "1 \t (null)\tM12\t50\t24.8\t27.0\t1.00510\t2.07\t0.81\t68.20\t9.87\r\n");
}

TEST(OldHistoryTextTest, EmptyCommentStartsWithTheHeaderFixedFormsUseTheSeparator)
{
    HistoryRecord r = exampleRow();
    r.RefT = -5;
    r.RefR = 1234.5;
    r.Im = 123;
    r.Time = 12.345;
    r.Z = std::nullopt;
    EXPECT_EQ(WriteOldHistoryText({r}, QString(), QLatin1Char(','), AnsiCodePage::Windows1252),
              HeaderLine + "1 \t (null)\tM12\t1,2E2\t24,8\t-5,0\t1,00510\t1,23E03\t\t68,20\t12,30\r\n");
}

TEST(OldHistoryTextTest, RowsNumberedFromOneInTableOrder)
{
    QList<HistoryRecord> rows;
    for (int i = 0; i < 10; ++i) {
        HistoryRecord r = exampleRow();
        r.Name = QStringLiteral("C%1").arg(i);
        rows.append(r);
    }
    const QList<QByteArray> lines =
        WriteOldHistoryText(rows, QString(), QLatin1Char('.'), AnsiCodePage::Windows1252).split('\n');
    ASSERT_EQ(lines.size(), 12); // header, ten rows, and nothing after the last CR LF
    EXPECT_TRUE(lines[11].isEmpty());
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(
            lines[i].startsWith(QByteArray::number(i) + " \t (null)\tC" + QByteArray::number(i - 1) + "\t"))
            << lines[i].constData();
        EXPECT_TRUE(lines[i].endsWith("\r"));
    }
}

} // namespace
} // namespace varnis::test
