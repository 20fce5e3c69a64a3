// Dated history file names.
#include "history/HistoryFileName.h"

#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

// Every expected name below begins with this folder and a slash.
const QString Folder = QStringLiteral("/data/History");

TEST(HistoryFileNameTest, SeparatorsBecomeDashes)
{
    const QDateTime moment(QDate(2026, 12, 11), QTime(14, 5, 9));
    // The date's '.' and the time's ':' both turn into '-', with a blank between date and time:
    // 11.12.2026 and 14:05:09 give "11-12-2026 14-05-09". Only the extension passed last changes
    // between the two calls.
    EXPECT_EQ(HistoryFileName(Folder, moment, QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"),
                              QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("csv")),
              QStringLiteral("/data/History/11-12-2026 14-05-09.csv"));
    EXPECT_EQ(HistoryFileName(Folder, moment, QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"),
                              QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("txt")),
              QStringLiteral("/data/History/11-12-2026 14-05-09.txt"));
}

TEST(HistoryFileNameTest, MidnightHoldsOnlyTheDate)
{
    // At exactly 00:00:00.000 the time part is left out. The next call shows that "H" writes the
    // hour with no leading zero, as "0-00-00".
    EXPECT_EQ(HistoryFileName(Folder, QDateTime(QDate(2026, 12, 11), QTime(0, 0)),
                              QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"), QLatin1Char('.'),
                              QLatin1Char(':'), QStringLiteral("csv")),
              QStringLiteral("/data/History/11-12-2026.csv"));
    // One millisecond later is no longer midnight.
    EXPECT_EQ(HistoryFileName(Folder, QDateTime(QDate(2026, 12, 11), QTime(0, 0, 0, 1)),
                              QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"), QLatin1Char('.'),
                              QLatin1Char(':'), QStringLiteral("csv")),
              QStringLiteral("/data/History/11-12-2026 0-00-00.csv"));
}

TEST(HistoryFileNameTest, OtherCharactersOfTheTextStay)
{
    // The locale is passed as a last argument, which the calls above leave out.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // With the English locale "AP" gives "PM". Only the '/' and ':' passed as separators become
    // '-', so the blank before "PM" stays.
    EXPECT_EQ(HistoryFileName(Folder, QDateTime(QDate(2026, 12, 11), QTime(14, 5, 9)),
                              QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"), QLatin1Char('/'),
                              QLatin1Char(':'), QStringLiteral("csv"), english),
              QStringLiteral("/data/History/12-11-2026 2-05-09 PM.csv"));
}

} // namespace
} // namespace varnis::test
