// Dated history file names.
#include "history/data/HistoryFileName.h"

#include "history/data/HistoryCsv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

// The expected names below all start with this folder and a slash.
const QString Folder = QStringLiteral("/data/History");

// The date separator '.' and the time separator ':' each become '-', so "11.12.2026" and
// "14:05:09" give "11-12-2026 14-05-09". The extension is appended as given: "csv" here, "txt" in
// the second check.
TEST(HistoryFileNameTest, SeparatorsBecomeDashes)
{
    const QDateTime moment(QDate(2026, 12, 11), QTime(14, 5, 9));
    EXPECT_EQ(HistoryFileName(Folder, moment, QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"),
                              QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("csv")),
              QStringLiteral("/data/History/11-12-2026 14-05-09.csv"));
    EXPECT_EQ(HistoryFileName(Folder, moment, QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss"),
                              QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("txt")),
              QStringLiteral("/data/History/11-12-2026 14-05-09.txt"));
}

// Only a time of exactly 00:00:00.000 drops the time part and its blank. With "H" the hour keeps
// no leading zero, so one millisecond later gives "0-00-00".
TEST(HistoryFileNameTest, MidnightHoldsOnlyTheDate)
{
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
    // With "h:mm:ss AP", the passed locale supplies the AM/PM text, so 14:05:09 reads "2:05:09
    // PM". Only '/' and ':' turn into '-', so the blank and "PM" stay in the name.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(HistoryFileName(Folder, QDateTime(QDate(2026, 12, 11), QTime(14, 5, 9)),
                              QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"), QLatin1Char('/'),
                              QLatin1Char(':'), QStringLiteral("csv"), english),
              QStringLiteral("/data/History/12-11-2026 2-05-09 PM.csv"));
}

// Two copies of the program closing at once (as at a logout), each writing its unsaved rows to the dated
// file of the same second: every copy's rows end up in a file of their own.
TEST(DatedHistoryFileTest, TwoProcessesWritingTheSameDatedNameBothKeepTheirRows)
{
    QTemporaryDir dir;
    // The subfolder is not created here. The file count at the end expects the saves to create it.
    const QString folder = dir.path() + QStringLiteral("/History");
    // Each round uses another second in the name, giving 40 separate chances for the two copies to
    // collide.
    constexpr int Rounds = 40;
    const auto name = [&](int round) {
        return folder + QStringLiteral("/12-12-2026 10-00-%1.csv").arg(round);
    };
    // Both rows of a copy carry its letter and the round, e.g. "B 7". The first name read back
    // from a file therefore tells which copy wrote it.
    const auto rowsOf = [](char copy, int round) {
        HistoryRecord row;
        row.Name = QStringLiteral("%1 %2").arg(QLatin1Char(copy)).arg(round);
        return QList<HistoryRecord>{row, row};
    };

    // The pipe serves as a start gate. Each child blocks in read until read returns 0, which
    // happens only once every write end is closed: its own, the other child's and the parent's.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> copies;
    for (char copy : {'A', 'B'}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            while (::read(go[0], &c, 1) > 0) {
            }
            // An exception ends the child with status 1, which the parent checks. _exit skips the
            // exit handlers and static destructors of the forked test process.
            try {
                for (int round = 0; round < Rounds; ++round)
                    SaveDatedHistoryCsv(name(round), rowsOf(copy, round), QLatin1Char('.'),
                                        AnsiCodePage::Windows1252);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        copies.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]); // both start now
    for (pid_t pid : copies) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Exactly two files per round, hidden ones included, means nothing is left over beside each
    // round's plain and " (2)" names.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2 * Rounds);
    for (int round = 0; round < Rounds; ++round) {
        QStringList names;
        // The second name puts " (2)" before the extension, e.g. "12-12-2026 10-00-7 (2).csv".
        for (const QString &file :
             {name(round), name(round).replace(QStringLiteral(".csv"), QStringLiteral(" (2).csv"))}) {
            const QList<HistoryRecord> rows =
                LoadHistoryCsv(file, QLatin1Char('.'), AnsiCodePage::Windows1252);
            ASSERT_EQ(rows.size(), 2) << file.toStdString();
            names.append(rows[0].Name);
        }
        // Which copy gets the plain name depends on timing, so the names are compared sorted.
        names.sort();
        EXPECT_EQ(names, QStringList({QStringLiteral("A %1").arg(round), QStringLiteral("B %1").arg(round)}));
    }
}

} // namespace
} // namespace varnis::test
