// History files: the written form byte for byte, and the lenient reader over a table of files.
#include "history/data/HistoryCsv.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "support/Files.h"
#include "support/PermissionsEnforced.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>

namespace varnis::test
{
namespace
{

// The code page for every read and write here; the AnsiWithoutBom case reads a file without a BOM
// through it.
constexpr AnsiCodePage Cp1252 = AnsiCodePage::Windows1252;
const QChar Comma = QLatin1Char(',');
const QChar Dot = QLatin1Char('.');
// The standard header is sixteen column names joined by ';' and ended with CR LF. Every written
// file begins with it, and the reader takes its names as the columns of the lines below.
const QByteArray Header =
    "CHECKED;NAME;T;R;REFT;REFR;TIME;DTMAX;Z;IM;CORR;POLARITY;DT;COMMENTS;DEVICEID;DEVICENUM\r\n";

// Builds a row with every field set. RefR repeats R, and T, RefT and Im are fixed, so only the
// arguments differ between rows.
HistoryRecord exampleRow(bool checked, double r, double time, double dTmax, double z, double corr,
                         const char *polarity, const char *num)
{
    HistoryRecord row;
    row.Checked = checked;
    row.Name = QStringLiteral("M12");
    row.T = 27;
    row.R = r;
    row.RefT = 27;
    row.RefR = r;
    row.Time = time;
    row.dTmax = dTmax;
    row.Z = z;
    row.Im = 50;
    row.Corr = corr;
    row.Polarity = QString::fromLatin1(polarity);
    row.DT = QDate(2026, 12, 11);
    row.Comments = QStringLiteral("batch 4");
    row.DeviceID = QStringLiteral("KR7702-111 s/n A1B2");
    row.DeviceNum = QString::fromLatin1(num);
    return row;
}

QList<HistoryRecord> exampleRows()
{
    // The second row's whole dTmax and Corr (68 and 1) show that whole numbers are written without
    // a fraction.
    return {exampleRow(true, 2.0512, 9.87, 68.2, 0.812, 1.00513, "OK", "7"),
            exampleRow(false, 2.0498, 9.91, 68, 0.809, 1, "no check", "8")};
}

TEST(HistoryCsvWrite, ExampleLinesByteForByte)
{
    // Checked is written as 1 or 0, a comma stands in each decimal number and the date is written
    // as yyyy-MM-dd. Every line, the header's too, ends with CR LF.
    EXPECT_EQ(WriteHistoryCsv(exampleRows(), Comma, Cp1252),
              Header + "1;M12;27;2,0512;27;2,0512;9,87;68,2;0,812;50;1,00513;OK;2026-12-11;batch "
                       "4;KR7702-111 s/n A1B2;7\r\n"
                       "0;M12;27;2,0498;27;2,0498;9,91;68;0,809;50;1;no check;2026-12-11;batch 4;KR7702-111 "
                       "s/n A1B2;8\r\n");
}

TEST(HistoryCsvWrite, EmptyValuesNonFiniteNumbersAndExponentForms)
{
    // Name, Polarity, DT and the texts stay unset, so they are written as empty fields. Im = 0 is
    // written as 0, unlike an unset number.
    HistoryRecord row;
    row.Checked = false;
    row.T = std::numeric_limits<double>::infinity();
    row.R = -std::numeric_limits<double>::infinity();
    row.RefT = std::numeric_limits<double>::quiet_NaN();
    row.RefR = 5e-5;
    row.Time = 1.5e15;
    row.dTmax = 0.0001;
    row.Z = 999999999999999.0;
    row.Im = 0;
    row.Corr = 1.0 / 3.0;
    // Non-finite values become INF, -INF and NAN. 5e-5 and 1.5e15 take the exponent form with a
    // capital E, while 0.0001 and the fifteen nines stay plain. 1/3 keeps fifteen significant
    // digits.
    EXPECT_EQ(WriteHistoryCsv({row}, Dot, Cp1252),
              Header + "0;;INF;-INF;NAN;5E-5;1.5E15;0.0001;999999999999999;0;0.333333333333333;;;;;\r\n");
}

TEST(HistoryCsvWrite, QuotesTextsThatHoldSeparatorsQuotesOrLineBreaks)
{
    HistoryRecord row;
    row.Name = QStringLiteral("a\"b");
    row.Comments = QStringLiteral("batch 4; shelf 2");
    row.DeviceID = QStringLiteral("x\r\ny");
    row.DeviceNum = QStringLiteral("back\\slash");
    row.T = 1.5;
    // Checked was left unset and is written as 1. Quotes are doubled inside a quoted field, and a
    // backslash is no reason to quote. The unset numbers R to Im are written as empty fields.
    EXPECT_EQ(WriteHistoryCsv({row}, Dot, Cp1252),
              Header + "1;\"a\"\"b\";1.5;;;;;;;;;;;\"batch 4; shelf 2\";\"x\r\ny\";back\\slash\r\n");
    // A ";" as decimal separator would split the number: numbers are quoted then.
    EXPECT_TRUE(WriteHistoryCsv({row}, QLatin1Char(';'), Cp1252).contains(";\"1;5\";"));
}

TEST(HistoryCsvWrite, TextsRoundTripThroughTheReader)
{
    for (const QString &comment : {QStringLiteral("batch 4; shelf 2"), QStringLiteral("the \"new\" batch"),
                                   QStringLiteral("\"quoted\""), QStringLiteral("two\r\nlines")}) {
        // The DeviceNum check shows that the fields after a quoted comment still fall into their
        // own columns.
        HistoryRecord row = exampleRow(true, 2.0512, 9.87, 68.2, 0.812, 1.00513, "OK", "7");
        row.Comments = comment;
        const QList<HistoryRecord> back =
            ReadHistoryCsv(WriteHistoryCsv({row}, Comma, Cp1252), Comma, Cp1252);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0].Comments, comment);
        EXPECT_EQ(back[0].DeviceNum, QStringLiteral("7"));
    }
}

// A file reads back the same where it was written and where the other separator is the user's.
TEST(HistoryCsvWrite, NumbersAndDatesRoundTrip)
{
    const QList<HistoryRecord> rows = exampleRows();
    for (const auto &[written, read] :
         {std::pair{Comma, Comma}, std::pair{Dot, Dot}, std::pair{Comma, Dot}, std::pair{Dot, Comma}}) {
        SCOPED_TRACE(QStringLiteral("written with %1, read with %2").arg(written).arg(read).toStdString());
        const QList<HistoryRecord> back =
            ReadHistoryCsv(WriteHistoryCsv(rows, written, Cp1252), read, Cp1252);
        ASSERT_EQ(back.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(back[i].T, rows[i].T);
            EXPECT_EQ(back[i].dTmax, rows[i].dTmax);
            EXPECT_EQ(back[i].Checked, rows[i].Checked);
            EXPECT_EQ(back[i].R, rows[i].R);
            EXPECT_EQ(back[i].Corr, rows[i].Corr);
            EXPECT_EQ(back[i].DT, rows[i].DT);
            EXPECT_EQ(back[i].Polarity, rows[i].Polarity);
            EXPECT_EQ(back[i].DeviceNum, rows[i].DeviceNum);
        }
    }
}

TEST(HistoryCsvWrite, RowsOfAReorderedFileAreWrittenUnderTheStandardHeader)
{
    // Header names are matched whatever their case and order. Columns the header lacks are written
    // empty, and the row comes out in the standard header's order.
    const QByteArray file = "devicenum;Polarity;t;CHECKED\r\n9;BAD;24,5;0\r\n";
    const QByteArray written = WriteHistoryCsv(ReadHistoryCsv(file, Comma, Cp1252), Comma, Cp1252);
    EXPECT_EQ(written, Header + "0;;24,5;;;;;;;;;BAD;;;;9\r\n");
}

// ---- the reader, case by case ----------------------------------------------------------------------

struct ReaderCase {
    const char *name;
    QByteArray bytes;
    QChar decimalSep;
    std::function<void(const QList<HistoryRecord> &)> check; // null: the load must fail
};

std::ostream &operator<<(std::ostream &os, const ReaderCase &c)
{
    return os << c.name;
}

QByteArray line(int length, char fill)
{
    // Builds one data line of length characters: "M1;" then length − 3 fill bytes. line(16382,
    // 'a') gives a second field of 16379 characters, which is cut to 255 as Comments.
    return QByteArray("M1;") + QByteArray(length - 3, fill);
}

QByteArray fields(int count)
{
    // Builds a line of count fields: "M1" then count − 1 fields of "x". For example, fields(3) is
    // "M1;x;x".
    QByteArray l = "M1";
    for (int i = 1; i < count; ++i)
        l += ";x";
    return l;
}

// A line of this many characters, each two bytes in UTF-8.
QByteArray utf8Line(int length)
{
    QByteArray l;
    for (int i = 0; i < length; ++i)
        l += "\xC3\xA9";
    return l;
}

// Every case is run on the whole bytes and in pieces of one and of three bytes, as the suite below
// combines them.
const ReaderCase readerCases[] = {
    {"LowerCaseReorderedHeader", "name;checked;t;dt\r\nM1;1;27.5;2026-12-11\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         ASSERT_EQ(rows.size(), 1);
         EXPECT_EQ(rows[0].Name, QStringLiteral("M1"));
         EXPECT_TRUE(rows[0].Checked);
         EXPECT_EQ(rows[0].T, 27.5);
         EXPECT_EQ(rows[0].DT, QDate(2026, 12, 11));
         EXPECT_EQ(rows[0].R, std::nullopt); // a column the header lacks reads empty
         EXPECT_EQ(rows[0].Polarity, QString());
     }},
    {"HeaderNamesTakenUpToAColon", "NAME:String;T:Float\r\nM1;2\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         ASSERT_EQ(rows.size(), 1);
         // The header names are taken up to the colon, so "T:Float" is the T column and "2" reads
         // as 2.
         EXPECT_EQ(rows[0].T, 2.0);
     }},
    {"ExtraColumnFails", Header.chopped(2) + ";EXTRA\r\n", Dot, nullptr},
    {"HeaderEndingInSemicolonFails", "NAME;T;\r\nM1;1\r\n", Dot, nullptr},
    // The files hold no digit grouping: a lone "," is the decimal separator of a comma locale.
    {"CommaUnderDotReadsRight", "T;R;REFT\r\n24,8;-1,25E-3;5,\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // Under Dot a lone comma still reads as the decimal separator: "-1,25E-3" gives -0.00125
         // and "5," gives 5.
         EXPECT_EQ(rows[0].T, 24.8);
         EXPECT_EQ(rows[0].R, -0.00125);
         EXPECT_EQ(rows[0].RefT, 5.0);
     }},
    // Anything that would join the digits on either side into another number fails the load.
    {"LetterBetweenDigitsFails", "T;R\r\n1;2.05x12\r\n", Dot, nullptr},
    {"CommaBesideTheDotFails", "T\r\n1,234.5\r\n", Dot, nullptr},
    {"DotBesideTheCommaFails", "T\r\n1.234,5\r\n", Comma, nullptr},
    {"TwoCommasUnderDotFail", "T\r\n1,234,5\r\n", Dot, nullptr},
    {"BlanksAndTextAroundTheNumberAreDropped", "T;R;REFT\r\n 24.5 ;~27,5 C;1 234,5\r\n", Comma,
     [](const QList<HistoryRecord> &rows) {
         // Under Comma, the blanks around " 24.5 " go and "~27,5 C" loses its leading '~' and
         // trailing " C". The blank inside "1 234,5" is dropped, giving 1234.5.
         EXPECT_EQ(rows[0].T, 24.5);
         EXPECT_EQ(rows[0].R, 27.5);
         EXPECT_EQ(rows[0].RefT, 1234.5);
     }},
    {"DotUnderCommaReadsRight", "T;R\r\n27.5;-0.5E-3\r\n", Comma,
     [](const QList<HistoryRecord> &rows) {
         // Under Comma a lone dot is read as the decimal separator too, in the exponent form as
         // well.
         EXPECT_EQ(rows[0].T, 27.5);
         EXPECT_EQ(rows[0].R, -0.0005);
     }},
    {"NonFiniteTexts", "T;R;REFT;REFR;TIME\r\nINF;NAN;-INF;12 mA;abc\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // INF and NAN read as no value, while -INF reads as 0 and "abc" as no value.
         EXPECT_EQ(rows[0].T, std::nullopt);
         EXPECT_EQ(rows[0].R, std::nullopt);
         EXPECT_EQ(rows[0].RefT, 0.0);
         EXPECT_EQ(rows[0].RefR, 12.0); // letters and blanks are dropped first
         EXPECT_EQ(rows[0].Time, std::nullopt);
     }},
    {"TrailingSeparatorOrMinusGetsAZero", "T;R\r\n5,;-\r\n", Comma,
     [](const QList<HistoryRecord> &rows) {
         // Under Comma, "5," reads as 5 and a lone "-" reads as 0.
         EXPECT_EQ(rows[0].T, 5.0);
         EXPECT_EQ(rows[0].R, 0.0);
     }},
    {"Utf8WithBom", "\xEF\xBB\xBFNAME;COMMENTS\r\nM1;caf\xC3\xA9\r\n", Dot,
     [](const QList<HistoryRecord> &rows) { EXPECT_EQ(rows[0].Comments, QStringLiteral("caf\u00e9")); }},
    {"AnsiWithoutBom", "NAME;COMMENTS\r\nM1;caf\xE9\r\n", Dot,
     [](const QList<HistoryRecord> &rows) { EXPECT_EQ(rows[0].Comments, QStringLiteral("caf\u00e9")); }},
    {"CarriageReturnOnly", "NAME;T\rM1;1\rM2;2\r", Dot,
     [](const QList<HistoryRecord> &rows) {
         // A lone CR ends a line, the last one too, so the file holds two rows.
         ASSERT_EQ(rows.size(), 2);
         EXPECT_EQ(rows[1].Name, QStringLiteral("M2"));
         EXPECT_EQ(rows[1].T, 2.0);
     }},
    {"LineFeedOnlyAndEmptyLines", "NAME;T\n\nM1;1\n\n\nM2;2", Dot,
     [](const QList<HistoryRecord> &rows) {
         // Empty lines give no rows, and the last line needs no line end.
         ASSERT_EQ(rows.size(), 2);
         EXPECT_EQ(rows[0].Name, QStringLiteral("M1"));
         EXPECT_EQ(rows[1].T, 2.0);
     }},
    {"QuotedLineBreakBelongsToTheField", "NAME;COMMENTS;T\r\nM1;\"first\r\nsecond\";3\r\nM2;;4\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         ASSERT_EQ(rows.size(), 2);
         // The CR LF inside the quotes stays in the field and does not end the row; T after it is
         // still 3.
         EXPECT_EQ(rows[0].Comments, QStringLiteral("first\r\nsecond"));
         EXPECT_EQ(rows[0].T, 3.0);
         EXPECT_EQ(rows[1].Name, QStringLiteral("M2"));
     }},
    {"MissingFieldsReadEmpty", "NAME;T;R\r\nM1;1;2\r\nM2\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         ASSERT_EQ(rows.size(), 2);
         EXPECT_EQ(rows[0].R, 2.0);
         // The line "M2" has one field. T and R, which it lacks, read as no value rather than
         // making the load fail.
         EXPECT_EQ(rows[1].T, std::nullopt);
         EXPECT_EQ(rows[1].R, std::nullopt);
     }},
    {"CheckedForms", "CHECKED;NAME\r\n;a\r\n-1;b\r\n0;c\r\nyes;d\r\n 2 ;e\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // Among these forms, "-1" and " 2 " count as ticked, while "0" and "yes" do not.
         ASSERT_EQ(rows.size(), 5);
         EXPECT_FALSE(rows[0].Checked); // no value counts as not ticked
         EXPECT_TRUE(rows[1].Checked);
         EXPECT_FALSE(rows[2].Checked);
         EXPECT_FALSE(rows[3].Checked);
         EXPECT_TRUE(rows[4].Checked);
     }},
    {"DateForms",
     "DT\r\n2026/12/11\r\n2026-02-30\r\n2026-13-01\r\n1899-12-30\r\n26-12-11\r\n2026-1-11\r\n2028-02-29\r\n",
     Dot,
     [](const QList<HistoryRecord> &rows) {
         // Only the first and last lines give a date, and "/" may stand for "-". An impossible day
         // or month, a two-digit year, a one-digit month and 1899-12-30 read as no date.
         // 2028-02-29 is a leap day and reads.
         ASSERT_EQ(rows.size(), 7);
         EXPECT_EQ(rows[0].DT, QDate(2026, 12, 11));
         for (int i = 1; i <= 5; ++i)
             EXPECT_FALSE(rows[i].DT.isValid()) << i;
         EXPECT_EQ(rows[6].DT, QDate(2028, 2, 29));
     }},
    {"TextsCutToTheirColumns", "NAME;POLARITY\r\n123456789012345678901234;no check!\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // Name is cut to 20 characters and Polarity to 8, so "no check!" becomes "no check".
         EXPECT_EQ(rows[0].Name, QStringLiteral("12345678901234567890"));
         EXPECT_EQ(rows[0].Polarity, QStringLiteral("no check"));
     }},
    {"OneHundredTwentyFields", "NAME" + QByteArray(";COMMENTS").repeated(119) + "\r\n" + fields(120) + "\r\n",
     Dot, [](const QList<HistoryRecord> &rows) { EXPECT_EQ(rows[0].Name, QStringLiteral("M1")); }},
    {"OneHundredTwentyOneFieldsFail", "NAME\r\n" + fields(121) + "\r\n", Dot, nullptr},
    {"DataLineBelowTheLimit", "NAME;COMMENTS\r\n" + line(16382, 'a') + "\r\n", Dot,
     [](const QList<HistoryRecord> &rows) { EXPECT_EQ(rows[0].Comments.size(), 255); }},
    {"DataLineAtTheLimitFails", "NAME;COMMENTS\r\n" + line(16383, 'a') + "\r\n", Dot, nullptr},
    {"HeaderAtTheLimit", "NAME;COMMENTS:" + QByteArray(16383 - 14, 'x') + "\r\nM1;c\r\n", Dot,
     [](const QList<HistoryRecord> &rows) { EXPECT_EQ(rows[0].Comments, QStringLiteral("c")); }},
    {"HeaderPastTheLimitFails", "NAME;COMMENTS:" + QByteArray(16384 - 14, 'x') + "\r\nM1;c\r\n", Dot,
     nullptr},
    {"Utf8LineLengthCountsCharactersNotBytes",
     "\xEF\xBB\xBFNAME;COMMENTS\r\nM1;" + utf8Line(16382 - 3) + "\r\nM2;x\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // The data line is 16382 characters but 32761 bytes, and it is still read, so the line
         // limit counts decoded characters. The case below, at 16383 characters, fails.
         ASSERT_EQ(rows.size(), 2);
         EXPECT_EQ(rows[0].Comments, QString(255, QChar(0xE9)));
     }},
    {"Utf8LineAtTheLimitFails", "\xEF\xBB\xBFNAME;COMMENTS\r\nM1;" + utf8Line(16383 - 3) + "\r\n", Dot,
     nullptr},
    {"BomStartingALaterLineIsACharacterOfIt", "\xEF\xBB\xBFNAME;T\r\nM1;1\r\n\xEF\xBB\xBFM2;2\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // Only a BOM at the very start marks the file as UTF-8; the one starting the third line
         // is read as a character of M2's name.
         ASSERT_EQ(rows.size(), 2);
         EXPECT_EQ(rows[1].Name, QStringLiteral("?M2")); // U+FEFF has no place in the code page
         EXPECT_EQ(rows[1].T, 2.0);
     }},
    {"RepeatedTextsReadAsWrittenInEveryRow",
     "NAME;COMMENTS;DEVICENUM\r\nM1;batch;1\r\nM2;batch;2\r\nM1;other;3\r\nM1;batch;4\r\n", Dot,
     [](const QList<HistoryRecord> &rows) {
         // Texts repeated across rows, in any order, read back as written in each row.
         ASSERT_EQ(rows.size(), 4);
         const char *names[] = {"M1", "M2", "M1", "M1"};
         const char *comments[] = {"batch", "batch", "other", "batch"};
         for (int i = 0; i < 4; ++i) {
             EXPECT_EQ(rows[i].Name, QLatin1String(names[i])) << i;
             EXPECT_EQ(rows[i].Comments, QLatin1String(comments[i])) << i;
             EXPECT_EQ(rows[i].DeviceNum, QString::number(i + 1)) << i;
         }
     }},
    {"EmptyFileHasNoRows", "", Dot, [](const QList<HistoryRecord> &rows) { EXPECT_TRUE(rows.isEmpty()); }},
    {"HeaderOnlyHasNoRows", Header, Dot,
     [](const QList<HistoryRecord> &rows) { EXPECT_TRUE(rows.isEmpty()); }},
};

// Every case is read from the bytes whole and from a device in pieces of one and of three bytes, so that
// piece ends fall inside CR LF pairs, quotes, the BOM and UTF-8 characters.
class HistoryCsvRead : public ::testing::TestWithParam<std::tuple<ReaderCase, int>>
{
};

TEST_P(HistoryCsvRead, Reads)
{
    const ReaderCase &c = std::get<0>(GetParam());
    // Chunk 0 reads the whole byte array; 1 or 3 reads the same bytes from the QBuffer in pieces
    // of that size.
    const int chunk = std::get<1>(GetParam());
    QByteArray bytes = c.bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Both ways of reading go through one lambda, so the same throw or no-throw check applies to
    // each.
    const auto read = [&] {
        return chunk == 0 ? ReadHistoryCsv(c.bytes, c.decimalSep, Cp1252)
                          : ReadHistoryCsv(buffer, c.decimalSep, Cp1252, chunk);
    };
    // A case without a check must throw HistoryFormatError, whether read whole or in pieces.
    if (!c.check) {
        EXPECT_THROW(read(), HistoryFormatError);
        return;
    }
    QList<HistoryRecord> rows;
    ASSERT_NO_THROW(rows = read());
    c.check(rows);
}

// Each case runs three times. The test names join the case name with _Whole, _Pieces1 or _Pieces3.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryCsvRead,
                         ::testing::Combine(::testing::ValuesIn(readerCases), ::testing::Values(0, 1, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<ReaderCase, int>> &info) {
                             const int chunk = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (chunk == 0 ? std::string("_Whole") : "_Pieces" + std::to_string(chunk));
                         });

TEST(HistoryCsvFiles, SaveCreatesFoldersAndLoadNamesTheFileOfARefusedFormat)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/History/sub/h.csv");
    // The folders History/sub do not exist yet; the save makes them.
    SaveHistoryCsv(path, exampleRows(), Comma, Cp1252);
    EXPECT_EQ(LoadHistoryCsv(path, Comma, Cp1252).size(), 2);

    const QString bad = dir.path() + QStringLiteral("/bad.csv");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // WHAT is no known column, so the load fails with a FileError that names both the file and the
    // column.
    f.write("NAME;WHAT\r\n");
    f.close();
    try {
        LoadHistoryCsv(bad, Comma, Cp1252);
        FAIL() << "loaded";
    } catch (const FileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(bad)) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("WHAT"))) << e.what();
    }
    // A missing file also fails with FileError.
    EXPECT_THROW(LoadHistoryCsv(dir.path() + QStringLiteral("/missing.csv"), Comma, Cp1252), FileError);
}

TEST(HistoryCsvFiles, ANumberThatWouldReadWrongNamesItsLineAndField)
{
    const QByteArray file = Header + "1;M1;27;2,0512;27;2,0512;9,87;68,2;0,812;50;1;OK;;;;7\r\n" +
                            "1;M1;27;2,05x12;27;2,0512;9,87;68,2;0,812;50;1;OK;;;;8\r\n";
    try {
        ReadHistoryCsv(file, Dot, Cp1252);
        FAIL() << "loaded";
    } catch (const HistoryFormatError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("line 3, field R: \"2,05x12\" is not a number"));
    }
}

// Returns the FileError's message, or "(loaded)" when the load succeeds, so a failed expectation
// prints what happened.
QString loadError(const QString &path)
{
    try {
        LoadHistoryCsv(path, Comma, Cp1252);
    } catch (const FileError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(loaded)");
}

TEST(HistoryCsvFiles, FileOverTheSizeLimitIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    // Sparse files of zero bytes: read, they would be one line that is far too long.
    const QString over = dir.path() + QStringLiteral("/over.csv");
    const QString at = dir.path() + QStringLiteral("/at.csv");
    for (const auto &[path, size] :
         {std::pair{over, HistoryCsvMaxFileSize + 1}, std::pair{at, HistoryCsvMaxFileSize}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    // The file over the limit is refused by its size alone. The message holds its path, the limit
    // and the file's own size.
    const QString refused = loadError(over);
    EXPECT_TRUE(refused.contains(over)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("256 MB"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QString::number(HistoryCsvMaxFileSize + 1))) << refused.toStdString();
    // The file at the limit passes the size check and is read, failing only on its content, so the
    // size limit is inclusive.
    const QString read = loadError(at);
    EXPECT_TRUE(read.contains(QStringLiteral("line 1 is too long"))) << read.toStdString();
}

TEST(HistoryCsvFiles, MoreRowsThanTheLimitAreRefusedBeforeTheyAreBuilt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/rows.csv");
    QByteArray bytes = "T\n";
    // One header line and HistoryCsvMaxRows + 1 lines of "1": a single row over the limit.
    bytes += QByteArray("1\n").repeated(HistoryCsvMaxRows + 1);
    test::writeFileBytes(path, bytes);
    const QString refused = loadError(path);
    EXPECT_TRUE(refused.contains(path)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("more than 4000000 rows"))) << refused.toStdString();
}

TEST(HistoryCsvFiles, ALargeFileReadInPiecesEqualsTheWholeRead)
{
    // Rows long and many enough that lines and quoted line breaks straddle the pieces of a file read.
    QList<HistoryRecord> rows;
    for (int i = 0; i < 3000; ++i) {
        // Every third row is unticked and R grows by 0.25 per row, so rows differ in several
        // columns.
        HistoryRecord r = exampleRow(i % 3 != 0, 2 + i / 4.0, 9.87, 68.2, 0.812, 1.00513, "OK", "7");
        // Each comment holds ';', CR LF and quotes, so it is written quoted and its line breaks
        // can fall at piece ends.
        r.Comments = QStringLiteral("batch %1;\r\nshelf \"%2\"").arg(i % 7).arg(i);
        r.DeviceNum = QString::number(i);
        rows.append(r);
    }
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/h.csv");
    SaveHistoryCsv(path, rows, Comma, Cp1252);
    ASSERT_GT(QFileInfo(path).size(), HistoryCsvChunkSize / 4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the open file in 4093-byte pieces, then compares the result with LoadHistoryCsv on the
    // same path.
    const QList<HistoryRecord> pieces = ReadHistoryCsv(file, Comma, Cp1252, 4093);
    const QList<HistoryRecord> loaded = LoadHistoryCsv(path, Comma, Cp1252);
    ASSERT_EQ(pieces.size(), rows.size());
    ASSERT_EQ(loaded.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(pieces[i].Comments, rows[i].Comments) << i;
        EXPECT_EQ(pieces[i].DeviceNum, rows[i].DeviceNum) << i;
        EXPECT_EQ(pieces[i].R, rows[i].R) << i;
        EXPECT_EQ(pieces[i].Checked, rows[i].Checked) << i;
        EXPECT_EQ(loaded[i].Comments, rows[i].Comments) << i;
        EXPECT_EQ(loaded[i].DeviceNum, rows[i].DeviceNum) << i;
    }
}

// The writer's limits are the reader's: whatever it writes, the program loads again.
TEST(HistoryCsvFiles, TheWriterKeepsToTheReadersLimits)
{
    // The defaults of HistoryCsvLimits are the constants the reader is checked against above.
    const HistoryCsvLimits production;
    EXPECT_EQ(production.maxFileSize, HistoryCsvMaxFileSize);
    EXPECT_EQ(production.maxRows, HistoryCsvMaxRows);

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/h.csv");
    const QList<HistoryRecord> rows = exampleRows();
    const qint64 size = WriteHistoryCsv(rows, Comma, Cp1252).size();
    // One size limit is exactly the written size and one has room to spare. Under each, the rows
    // are saved and load again under the same limits.
    for (const HistoryCsvLimits &limits : {HistoryCsvLimits{size, 2}, HistoryCsvLimits{size + 1000, 2}}) {
        SaveHistoryCsv(path, rows, Comma, Cp1252, limits);
        EXPECT_EQ(LoadHistoryCsv(path, Comma, Cp1252, limits).size(), 2);
    }
    // A history of many pieces: exactly at the limit it is written whole, a byte less is refused.
    QList<HistoryRecord> many;
    for (int i = 0; i < 30000; ++i)
        many.append(exampleRow(i % 2, 2 + i / 7.0, 9.87, 68.2, 0.812, 1.00513, "OK", "7"));
    const QByteArray whole = WriteHistoryCsv(many, Comma, Cp1252);
    // With the size limit equal to the whole text's size, the saved file is byte for byte what
    // WriteHistoryCsv gives.
    SaveHistoryCsv(path, many, Comma, Cp1252, {whole.size(), 30000});
    EXPECT_EQ(test::readFileBytes(path), whole);
    // One byte less throws HistoryTooLargeError, and the file from the previous save is left as it
    // was.
    EXPECT_THROW(SaveHistoryCsv(path, many, Comma, Cp1252, {whole.size() - 1, 30000}), HistoryTooLargeError);
    EXPECT_EQ(test::readFileBytes(path), whole);
}

// A save that would pass a limit leaves the old file whole and no temporary beside it; the message names
// the file and the limit.
TEST(HistoryCsvFiles, ASaveThatWouldPassALimitIsRefusedAndTheOldFileStays)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/autosave.csv");
    QList<HistoryRecord> rows = exampleRows();
    // size is what the two rows take before the device IDs grow.
    const qint64 size = WriteHistoryCsv(rows, Comma, Cp1252).size();
    SaveHistoryCsv(path, rows.mid(0, 1), Comma, Cp1252);
    const QByteArray old = test::readFileBytes(path);
    // A longer device ID stamped on every row makes the same rows one byte too many.
    for (HistoryRecord &r : rows)
        r.DeviceID += QLatin1Char('X');
    const struct {
        HistoryCsvLimits limits;
        const char *said;
    } cases[] = {{{size + 1, 2}, "larger than the"}, {{size + 100, 1}, "holds 2 rows, more than the 1"}};
    for (const auto &c : cases) {
        try {
            SaveHistoryCsv(path, rows, Comma, Cp1252, c.limits);
            ADD_FAILURE() << "saved under " << c.said;
        } catch (const HistoryTooLargeError &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(path)) << e.what();
            EXPECT_TRUE(text.contains(QLatin1String(c.said))) << e.what();
        }
        // After each refusal the file still holds the one earlier row, and no temporary file sits
        // beside it.
        EXPECT_EQ(test::readFileBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("autosave.csv")});
    }
    try {
        // The size message gives the limit in bytes, here size + 1.
        SaveHistoryCsv(path, rows, Comma, Cp1252, {size + 1, 2});
    } catch (const HistoryTooLargeError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("%1 bytes").arg(size + 1)))
            << e.what();
    }
}

// A history too large for one file is saved in parts that each keep to the limits and load again, in order,
// beside the chosen file; a part's name that is taken is left alone.
TEST(HistoryCsvFiles, AHistoryTooLargeForOneFileIsSavedInPartsThatEachLoad)
{
    QList<HistoryRecord> rows;
    for (int i = 0; i < 12000; ++i) {
        rows.append(exampleRow(i % 2, 2 + i / 7.0, 9.87, 68.2, 0.812, 1.00513, "OK", "7"));
        // Each row's DeviceNum is its index, so the order of the parts can be checked.
        rows.back().DeviceNum = QString::number(i);
    }
    const qint64 whole = WriteHistoryCsv(rows, Comma, Cp1252).size();
    struct Case {
        const char *name;
        HistoryCsvLimits limits;
        int parts;
    };
    // OneFile's limits equal the whole history. BySize allows a third of the bytes plus 1000,
    // giving three parts. ByRows allows 5000 rows, so 12000 rows give parts of 5000, 5000 and
    // 2000.
    for (const Case &c : {Case{"OneFile", {whole, 12000}, 1}, Case{"BySize", {whole / 3 + 1000, 12000}, 3},
                          Case{"ByRows", {whole, 5000}, 3}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/h.csv");
        const QString taken = dir.path() + QStringLiteral("/h part 2.csv");
        // A file already holds the second part's name. So that part goes to "h part 2 (2).csv",
        // and the third part still goes to "h part 3.csv".
        test::writeFileBytes(taken, "the user's own");
        const QStringList files = SaveHistoryCsvParts(path, rows, Comma, Cp1252, c.limits);
        ASSERT_EQ(files.size(), c.parts);
        EXPECT_EQ(files[0], path);
        if (c.parts > 1) {
            EXPECT_EQ(files[1], dir.path() + QStringLiteral("/h part 2 (2).csv"));
            EXPECT_EQ(files[2], dir.path() + QStringLiteral("/h part 3.csv"));
        }
        EXPECT_EQ(test::readFileBytes(taken), "the user's own");
        QList<HistoryRecord> back;
        for (const QString &file : files) {
            // Each part keeps to the size limit and loads under the same limits; joined in order,
            // the parts give back every row.
            EXPECT_LE(QFileInfo(file).size(), c.limits.maxFileSize) << file.toStdString();
            back += LoadHistoryCsv(file, Comma, Cp1252, c.limits);
        }
        ASSERT_EQ(back.size(), rows.size());
        // Every 997th row and the last one are compared.
        for (qsizetype i = 0; i < rows.size(); i += 997)
            EXPECT_EQ(back[i].DeviceNum, rows[i].DeviceNum) << i;
        EXPECT_EQ(back.back().DeviceNum, rows.back().DeviceNum);
    }
}

// The numbers' own fast form is the general number text, byte for byte, for every kind of value.
TEST(HistoryCsvWrite, NumbersAreWrittenInTheGeneralNumberText)
{
    // Values near where the plain form gives way to the exponent form (0.0001 against 9.9999e-5,
    // 1e15 against 999999999999999). There is also a signed zero, and values whose shortest form
    // has 16 or 17 digits, such as 0.1 + 0.2.
    QList<double> values = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            27.0,
                            2.0512,
                            0.812,
                            1.00513,
                            50,
                            0.0001,
                            0.00012,
                            9.9999e-5,
                            5e-5,
                            1e14,
                            1e15,
                            1.5e15,
                            999999999999999.0,
                            1234.5,
                            -68.2,
                            0.1 + 0.2,
                            1.0 / 3,
                            2.0 / 3,
                            298.15,
                            1e-300,
                            1e300,
                            123456789012345.6,
                            12345678901234.56,
                            0.000123456789012345678,
                            0.9999999999999999,
                            9.999999999999999e-5,
                            99999999999999.99,
                            0.30000000000000004,
                            -2.0000000000000004};
    quint64 x = 88172645463325252ULL; // a fixed sequence of arbitrary doubles
    for (int i = 0; i < 2000; ++i) {
        // One xorshift step with shifts 13, 7 and 17; its bits are then taken as a double, which
        // may be finite, infinite or NaN.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double v;
        std::memcpy(&v, &x, sizeof v);
        // Only finite bit patterns are kept. Beside each, a decimal value is built: x % 100000000
        // = 12345 with x % 12 = 3 gives 12.345.
        if (std::isfinite(v))
            values.append(v);
        values.append(double(x % 100000000) / std::pow(10.0, double(x % 12)));
    }
    for (QChar sep : {Comma, Dot, QChar(QLatin1Char(';'))}) {
        for (double v : values) {
            HistoryRecord row;
            row.T = v;
            // With ';' as the decimal separator the number is quoted, as in the quoting test
            // above.
            const QString quote = sep == QLatin1Char(';') ? QStringLiteral("\"") : QString();
            const QByteArray expected =
                Header + "1;;" + (quote + GeneralFloatText(v, sep) + quote).toLatin1() + ";;;;;;;;;;;;;\r\n";
            ASSERT_EQ(WriteHistoryCsv({row}, sep, Cp1252), expected) << v;
        }
    }
}

TEST(HistoryCsvFiles, MovingAsideNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/autosave.csv");
    const QString taken = dir.path() + QStringLiteral("/aside.csv");
    test::writeFileBytes(taken, "earlier");
    test::writeFileBytes(source, "first");
    // aside.csv is taken, so the move goes to "aside (2).csv" and the next one to "aside (3).csv";
    // no existing file is replaced.
    EXPECT_EQ(MoveHistoryFileAside(source, QStringLiteral("aside")),
              dir.path() + QStringLiteral("/aside (2).csv"));
    test::writeFileBytes(source, "second");
    EXPECT_EQ(MoveHistoryFileAside(source, QStringLiteral("aside")),
              dir.path() + QStringLiteral("/aside (3).csv"));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(test::readFileBytes(taken), "earlier");
    EXPECT_EQ(test::readFileBytes(dir.path() + QStringLiteral("/aside (2).csv")), "first");
    EXPECT_EQ(test::readFileBytes(dir.path() + QStringLiteral("/aside (3).csv")), "second");

    test::writeFileBytes(source, "third");
    // A free name is used as it is.
    EXPECT_EQ(MoveHistoryFileAside(source, QStringLiteral("free")), dir.path() + QStringLiteral("/free.csv"));
    EXPECT_EQ(test::readFileBytes(dir.path() + QStringLiteral("/free.csv")), "third");
}

TEST(HistoryCsvFiles, AFileThatCannotBeMovedStaysAndTheErrorNamesIt)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/History");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/autosave.csv");
    test::writeFileBytes(source, "kept");
    // Without write permission on the folder, the move cannot take the file out of it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QString error;
    {
        PermissionsEnforced asUser;
        try {
            MoveHistoryFileAside(source, QStringLiteral("aside"));
        } catch (const FileError &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // Write permission is restored so the temporary folder can be removed with its file when the
    // test ends.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(error.contains(source)) << error.toStdString();
    EXPECT_EQ(test::readFileBytes(source), "kept");
    // The file stays under its name, and no other file was made beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("autosave.csv")});
}

} // namespace
} // namespace varnis::test
