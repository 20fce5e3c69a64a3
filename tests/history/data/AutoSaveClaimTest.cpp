// Copies of the program on one History folder, each in a process of its own: every copy keeps its rows
// in a working file of its own, and no row is lost whatever the order of measurements, closes and kills.
#include "history/data/AutoSaveClaim.h"
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryFileName.h"

#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace varnis::test
{
namespace
{

constexpr QChar Separator = QLatin1Char('.');
constexpr AnsiCodePage CodePage = AnsiCodePage::Windows1252;

// One copy of the program in a child process, with Auto Save on. At its start it claims its working file
// and takes up the rows found there and in the working files that copies which are gone left after it
// (kept in its own file before theirs go, as the history window does); then it follows the parent's
// commands, one line each: "measure <name>" appends a row and saves the rows to the working file, "close"
// ends as a close does (unsaved rows go to the dated file of the moment, then the working file is
// removed). Every command is answered with a line.
class Copy
{
public:
    explicit Copy(const QString &historyDir)
    {
        int commands[2];
        int replies[2];
        if (::pipe(commands) != 0 || ::pipe(replies) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(commands[1]);
            ::close(replies[0]);
            run(historyDir, commands[0], replies[1]);
            ::_exit(0);
        }
        ::close(commands[0]);
        ::close(replies[1]);
        m_commands = commands[1];
        m_replies = replies[0];
        const QStringList start = readLine().split(QLatin1Char('|'));
        if (start.size() == 2) {
            workingFile = start[0];
            takenUp = start[1].toInt();
        }
    }
    ~Copy() { kill(); }
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;

    QString workingFile; // empty when the copy failed to start
    int takenUp = 0;     // rows found in the working file at the start

    QString command(const QByteArray &line)
    {
        const QByteArray text = line + '\n';
        if (::write(m_commands, text.constData(), size_t(text.size())) != text.size())
            return QStringLiteral("copy is gone");
        return readLine();
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_commands);
        ::close(m_replies);
        m_pid = 0;
    }

    // The close answers and ends.
    QString close()
    {
        const QString answer = command("close");
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_commands);
        ::close(m_replies);
        m_pid = 0;
        return answer;
    }

private:
    static QByteArray readLineFrom(int fd)
    {
        QByteArray line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    QString readLine() { return QString::fromUtf8(readLineFrom(m_replies)); }

    static void reply(int fd, const QString &text)
    {
        const QByteArray line = text.toUtf8() + '\n';
        (void)!::write(fd, line.constData(), size_t(line.size()));
    }

    static void run(const QString &historyDir, int commands, int replies)
    {
        try {
            AutoSaveClaim claim(historyDir);
            QList<HistoryRecord> rows;
            if (QFile::exists(claim.path()))
                rows = LoadHistoryCsv(claim.path(), Separator, CodePage);
            const QStringList left = claim.leftFiles();
            for (const QString &file : left)
                rows += LoadHistoryCsv(file, Separator, CodePage);
            if (!left.isEmpty())
                SaveHistoryCsv(claim.path(), rows, Separator, CodePage);
            for (const QString &file : left) {
                RemoveSavedFile(file);
                claim.releaseLeftFile(file);
            }
            bool saved = rows.isEmpty();
            reply(replies, claim.path() + QLatin1Char('|') + QString::number(rows.size()));
            for (;;) {
                const QByteArray line = readLineFrom(commands);
                if (line.startsWith("measure ")) {
                    HistoryRecord row;
                    row.Name = QString::fromUtf8(line.mid(8));
                    rows.append(row);
                    saved = false;
                    SaveHistoryCsv(claim.path(), rows, Separator, CodePage);
                    reply(replies, QStringLiteral("saved"));
                } else if (line == "close") {
                    if (!saved) // two copies closing together take the same dated name
                        SaveDatedHistoryCsv(historyDir + QStringLiteral("/12-12-2026 10-00-00.csv"), rows,
                                            Separator, CodePage);
                    RemoveSavedFile(claim.path());
                    reply(replies, QStringLiteral("closed"));
                    return;
                } else {
                    return; // the parent has gone
                }
            }
        } catch (const std::exception &e) {
            reply(replies, QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        }
    }

    pid_t m_pid = -1;
    int m_commands = -1;
    int m_replies = -1;
};

struct CopiesCase {
    const char *name;
    // "start A", "start A takes up 2" (rows found in its working file), "measure A a1", "close A", "kill A"
    std::vector<const char *> steps;
};

class TwoCopiesOnOneFolder : public ::testing::TestWithParam<CopiesCase>
{
};

TEST_P(TwoCopiesOnOneFolder, NoRowOfEitherCopyIsLost)
{
    QTemporaryDir root;
    const QString historyDir = root.path() + QStringLiteral("/History");
    ASSERT_TRUE(QDir().mkpath(historyDir));
    std::map<QString, std::unique_ptr<Copy>> copies;
    QStringList measured;
    for (const char *step : GetParam().steps) {
        SCOPED_TRACE(step);
        const QStringList words = QString::fromLatin1(step).split(QLatin1Char(' '));
        const QString &copy = words[1];
        if (words[0] == QLatin1String("start")) {
            copies[copy] = std::make_unique<Copy>(historyDir);
            ASSERT_FALSE(copies[copy]->workingFile.isEmpty());
            EXPECT_EQ(copies[copy]->takenUp, words.size() == 5 ? words[4].toInt() : 0);
            // Running copies never share a working file.
            for (const auto &[other, running] : copies) {
                if (other != copy && running)
                    EXPECT_NE(running->workingFile, copies[copy]->workingFile) << other.toStdString();
            }
        } else if (words[0] == QLatin1String("measure")) {
            EXPECT_EQ(copies[copy]->command("measure " + words[2].toUtf8()), QStringLiteral("saved"));
            measured.append(words[2]);
        } else if (words[0] == QLatin1String("close")) {
            EXPECT_EQ(copies[copy]->close(), QStringLiteral("closed"));
            copies[copy].reset();
        } else {
            copies[copy]->kill();
            copies[copy].reset();
        }
    }
    copies.clear(); // the copies still running are killed

    // Every row measured is in a file of the History folder.
    QStringList kept;
    for (const QString &file : QDir(historyDir).entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        for (const HistoryRecord &row :
             LoadHistoryCsv(historyDir + QLatin1Char('/') + file, Separator, CodePage))
            kept.append(row.Name);
    }
    for (const QString &name : measured)
        EXPECT_TRUE(kept.contains(name))
            << name.toStdString() << " is lost; kept: " << kept.join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TwoCopiesOnOneFolder,
    ::testing::Values(
        CopiesCase{"SavesInTurn",
                   {"start A", "start B", "measure A a1", "measure B b1", "measure A a2", "measure B b2",
                    "measure A a3", "measure B b3"}},
        CopiesCase{"FirstClosesThenSecondIsKilled",
                   {"start A", "start B", "measure A a1", "measure B b1", "close A", "measure B b2", "kill B",
                    "start C takes up 2", "measure C c1", "close C"}},
        CopiesCase{"SecondClosesThenFirstIsKilled",
                   {"start A", "start B", "measure A a1", "measure B b1", "close B", "measure A a2", "kill A",
                    "start C takes up 2", "close C"}},
        CopiesCase{"FirstWithoutRowsClosesWhileTheSecondMeasures",
                   {"start A", "start B", "measure B b1", "close A", "measure B b2", "kill B",
                    "start C takes up 2"}},
        CopiesCase{"BothKilledThenOneStarts",
                   {"start A", "start B", "measure A a1", "measure B b1", "measure B b2", "kill A", "kill B",
                    "start C takes up 3", "close C"}},
        CopiesCase{"BothKilledThenTwoStartAndCloseTogether",
                   {"start A", "start B", "measure A a1", "measure B b1", "kill A", "kill B",
                    "start C takes up 2", "start D", "close C", "close D"}},
        CopiesCase{"ThreeKilledTheSecondOneFirst",
                   {"start A", "start B", "start C", "measure A a1", "measure B b1", "measure C c1", "kill B",
                    "start D takes up 1", "kill A", "kill C", "kill D", "start E takes up 3", "close E"}},
        CopiesCase{"TheFirstRestartsWhileTheSecondRuns",
                   {"start A", "start B", "measure A a1", "measure B b1", "kill A", "start C takes up 1",
                    "measure C c1", "measure B b2", "close B", "close C"}}),
    [](const ::testing::TestParamInfo<CopiesCase> &info) { return std::string(info.param.name); });

TEST(AutoSaveClaimTest, ClaimsGoToTheLowestFreeNumbersAndComeBackWhenReleased)
{
    QTemporaryDir root;
    auto first = std::make_unique<AutoSaveClaim>(root.path());
    auto second = std::make_unique<AutoSaveClaim>(root.path());
    auto third = std::make_unique<AutoSaveClaim>(root.path());
    EXPECT_EQ(first->path(), root.path() + QStringLiteral("/autosave.csv"));
    EXPECT_EQ(second->path(), root.path() + QStringLiteral("/autosave (2).csv"));
    EXPECT_EQ(third->path(), root.path() + QStringLiteral("/autosave (3).csv"));
    EXPECT_TRUE(first->isClaimed() && second->isClaimed() && third->isClaimed());
    second.reset();
    const AutoSaveClaim again(root.path());
    EXPECT_EQ(again.number(), 2);
    EXPECT_FALSE(again.heldRows());
}

TEST(AutoSaveClaimTest, AWorkingFileWithRowsIsTakenBeforeAFreeOneWithout)
{
    QTemporaryDir root;
    {
        const AutoSaveClaim first(root.path());
        const AutoSaveClaim second(root.path());
        QFile file(second.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // its rows; then both copies end without closing
    }
    const AutoSaveClaim next(root.path());
    EXPECT_EQ(next.number(), 2);
    EXPECT_TRUE(next.heldRows());
}

TEST(AutoSaveClaimTest, AFolderWithoutLocksGivesTheSingleCopysFile)
{
    // No lock file can be made where the History folder does not exist.
    const AutoSaveClaim claim(QStringLiteral("/nonexistent/History"));
    EXPECT_FALSE(claim.isClaimed());
    EXPECT_EQ(claim.number(), 1);
    EXPECT_EQ(claim.path(), QStringLiteral("/nonexistent/History/autosave.csv"));
}

} // namespace
} // namespace varnis::test
