// WriteFileAtomically: the target is replaced whole or left whole, with a clear error naming what failed.
#include "CoreTestSupport.h"
#include "support/PermissionsEnforced.h"
#include "support/SaveInOtherProcess.h"

#include "core/Errors.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

// Runs `work` in a child process and hands back the text it returns (empty for success). Only the child
// sees what `work` changes of the process, such as its mount namespace.
class ChildProcess
{
public:
    // With a pipe `go`, the child waits until the parent closes its write end, so that several children
    // can be started together.
    explicit ChildProcess(const std::function<std::string()> &work, const int *go = nullptr)
    {
        // The pipe carries the child's text to the parent; if it cannot be made, m_pid stays -1
        // and result() reports that no process ran.
        int out[2];
        if (::pipe(out) != 0)
            return;
        // A failed fork returns -1, which result() also reports as no process.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(out[0]);
            if (go) {
                ::close(go[1]);
                char c;
                while (::read(go[0], &c, 1) > 0) {
                }
            }
            std::string result;
            // An exception from work becomes text, so the parent reads it as a fault instead of
            // seeing the child die.
            try {
                result = work();
            } catch (const std::exception &e) {
                result = std::string("unexpected error: ") + e.what();
            }
            const char *data = result.data();
            size_t left = result.size();
            // write may take fewer bytes than asked, so each pass goes on from where the last one
            // stopped; an error ends the loop and the parent gets a shortened text.
            while (left > 0) {
                const ssize_t n = ::write(out[1], data, left);
                if (n <= 0)
                    break;
                data += n;
                left -= size_t(n);
            }
            ::_exit(0);
        }
        ::close(out[1]);
        // The parent keeps only the read end, so its reads reach end of file once the child has
        // exited.
        m_out = out[0];
    }

    // What the child returned; "child failed" when it could not run or did not end normally.
    std::string result()
    {
        // After the first call m_pid is 0, so a second call returns this text instead of reading a
        // closed descriptor again.
        if (m_pid <= 0)
            return "child failed: no process";
        std::string text;
        char buffer[4096];
        ssize_t n;
        // All output is read before waitpid, so a child writing more than the pipe holds is never
        // left blocked while the parent waits for it.
        while ((n = ::read(m_out, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        ::close(m_out);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        // The child exits with 0 once it has written, so a signal or another status means it died
        // earlier; the text that did arrive is shown with the failure.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "child failed: " + text;
        return text;
    }

    // A child whose result was never asked for is still drained and reaped here, so neither the
    // process nor the descriptor outlives the object.
    ~ChildProcess()
    {
        if (m_pid > 0)
            (void)result();
    }
    // A copy would read and reap the same child a second time.
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

private:
    // -1 until a fork succeeds, 0 once result() has reaped the child.
    pid_t m_pid = -1;
    int m_out = -1;
};

class SafeFileTest : public TempFolderTest
{
protected:
    QString file() const { return path(QStringLiteral("history.csv")); }

    // The folder's entries other than the target: a temporary file left behind shows here.
    QStringList strayFiles() const
    {
        // Hidden entries are listed so that a temporary whose name begins with a dot still shows
        // as a leftover.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("history.csv"));
        return names;
    }

    // Gives the message of a FileError thrown by action, or empty when nothing is thrown; any
    // other exception passes on to the test.
    static std::string errorOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const FileError &e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(SafeFileTest, CreatesAndReplacesTheWholeContent)
{
    // The first content is longer than the second, so a save that wrote over the old file in place
    // would leave its tail behind and fail the second check.
    WriteFileAtomically(file(), "first content, longer than the second\r\n");
    EXPECT_EQ(readBytes(file()), "first content, longer than the second\r\n");
    WriteFileAtomically(file(), "second\r\n");
    EXPECT_EQ(readBytes(file()), "second\r\n");
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
}

TEST_F(SafeFileTest, KeepsThePermissionsOfTheFileItReplaces)
{
    writeBytes(file(), "old");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file(), perms));
    WriteFileAtomically(file(), "new");
    // ReadUser and WriteUser describe the current user rather than the file's mode bits, so they
    // are masked out before the comparison with the bits that were set.
    EXPECT_EQ(QFileInfo(file()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), perms);
}

// A new file gets the usual permissions under the process's umask, and the umask itself is never changed,
// not even for a moment: saves also run on worker threads.
TEST_F(SafeFileTest, ANewFileTakesTheUmaskAndLeavesItAsItWas)
{
    struct Case {
        mode_t mask;
        mode_t expected;
    };
    // The mask in force before the test is kept, so it can be put back after the loop.
    const mode_t before = ::umask(022);
    // A new file gets 0666 minus the mask: with 027, 0666 & ~027 gives 0640.
    for (const Case c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}, Case{002, 0664}}) {
        ::umask(c.mask);
        // Removing the file makes each save create a new one, instead of keeping the permissions
        // of the last case.
        QFile::remove(file());
        WriteFileAtomically(file(), "new");
        struct stat st {
        };
        ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
        // Only the permission bits are compared, leaving out the file type.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << std::oct << c.mask;
        // umask returns the mask it replaces, so getting c.mask back proves the save left the mask
        // as it was set.
        EXPECT_EQ(::umask(c.mask), c.mask);
    }
    ::umask(before);
}

TEST_F(SafeFileTest, NamedTemporaryPathCreatesAndReplacesTheWholeContentWithThePermissions)
{
    // The path of a file system without unnamed temporary files.
    const auto save = [&](const QByteArray &content) {
        // The content arrives in two pieces, five bytes and then the rest, so the sink must append
        // each piece to the one before.
        WriteFileAtomicallyWithNamedTemporary(file(), [&](const ContentSink &sink) {
            sink(content.constData(), 5);
            sink(content.constData() + 5, content.size() - 5);
        });
    };
    save("first content, longer than the second\r\n");
    EXPECT_EQ(readBytes(file()), "first content, longer than the second\r\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file(), perms));
    save("second\r\n");
    EXPECT_EQ(readBytes(file()), "second\r\n");
    EXPECT_EQ(QFileInfo(file()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), perms);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
}

TEST_F(SafeFileTest, AKillDuringTheWriteLeavesTheOldFileWholeAndNothingBesideIt)
{
    writeBytes(file(), "old content");
    SaveInOtherProcess save(file(), QByteArray(100000, 'n'), SaveInOtherProcess::Temporary::Unnamed);
    ASSERT_TRUE(save.started());
    EXPECT_EQ(save.temporary(), QString()); // the temporary has no name while it is written
    // The old content, with no entry beside it, shows that the unnamed temporary went away with
    // the killed process.
    save.kill();
    EXPECT_EQ(readBytes(file()), "old content");
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
}

// Who sweeps the leftovers of a killed save: the next save into the folder, or the start of a program.
struct SweepCase {
    const char *name;
    // Run on the test folder after the killed save, to clear what it left.
    std::function<void(const QString &folder)> sweep;
};

class SafeFileSweep : public SafeFileTest, public ::testing::WithParamInterface<SweepCase>
{
};

TEST_P(SafeFileSweep, RemovesTheTemporaryOfAKilledSaveButNotALiveOne)
{
    writeBytes(file(), "old content");
    QString dead;
    {
        SaveInOtherProcess killed(file(), QByteArray(100000, 'k'));
        ASSERT_TRUE(killed.started());
        dead = killed.temporary();
        killed.kill();
    }
    // The dead temporary must first be shown to exist, or its absence after the sweep would prove
    // nothing.
    ASSERT_FALSE(dead.isEmpty());
    ASSERT_TRUE(QFile::exists(path(dead)));
    // Another program's save of the same file and of another one, both still writing.
    SaveInOtherProcess sameFile(file(), "from the live save\r\n");
    SaveInOtherProcess otherFile(path(QStringLiteral("other.csv")), "other\r\n");
    ASSERT_TRUE(sameFile.started() && otherFile.started());

    // Only the live saves of sameFile and otherFile stand between the sweep and the folder's
    // temporaries.
    GetParam().sweep(m_dir.path());

    EXPECT_FALSE(QFile::exists(path(dead)));
    EXPECT_TRUE(QFile::exists(path(sameFile.temporary()))) << sameFile.temporary().toStdString();
    EXPECT_TRUE(QFile::exists(path(otherFile.temporary()))) << otherFile.temporary().toStdString();
    // Both live saves still complete, with the expected content, so their temporaries were left
    // intact by the sweep.
    EXPECT_TRUE(sameFile.finish());
    EXPECT_TRUE(otherFile.finish());
    EXPECT_EQ(readBytes(file()), "from the live save\r\n");
    EXPECT_EQ(readBytes(path(QStringLiteral("other.csv"))), "other\r\n");
    // history.csv is left out by strayFiles, so other.csv is the only entry expected.
    EXPECT_EQ(strayFiles(), QStringList{QStringLiteral("other.csv")});
}

INSTANTIATE_TEST_SUITE_P(
    Sweepers, SafeFileSweep,
    ::testing::Values(SweepCase{"NextSaveIntoTheFolder",
                                [](const QString &folder) {
                                    WriteFileAtomically(folder + QStringLiteral("/report.pdf"), "pdf");
                                    // The report is removed again, so that only what the sweep did
                                    // is left for the checks.
                                    QFile::remove(folder + QStringLiteral("/report.pdf"));
                                }},
                      SweepCase{"NextDatedFile",
                                [](const QString &folder) {
                                    const QString name =
                                        WriteNewFileAtomically(folder + QStringLiteral("/dated.csv"),
                                                               [](const ContentSink &sink) { sink("d", 1); });
                                    // WriteNewFileAtomically returns the name it actually wrote
                                    // under, which is the one to remove.
                                    QFile::remove(name);
                                }},
                      SweepCase{"StartOfAProgram",
                                [](const QString &folder) { RemoveDeadTemporaries({folder}); }}),
    [](const ::testing::TestParamInfo<SweepCase> &info) { return std::string(info.param.name); });

TEST_F(SafeFileTest, FilesOfTheUserAreNeverTakenForTemporariesWhateverTheirName)
{
    // Names a user gives to drafts and backups, and the temporaries' names of earlier versions, which
    // carry nothing that tells them from a user's file.
    const QStringList users{QStringLiteral("report.pdf~draft1"),       QStringLiteral("mydata.csv~draft1"),
                            QStringLiteral("batch4.txt~backup"),       QStringLiteral("data~2024.backup"),
                            QStringLiteral("thesis~1.draft1"),         QStringLiteral("Varnis2.INI~backup"),
                            QStringLiteral("autosave.csv~backup"),     QStringLiteral("history.csv~a1B2c3"),
                            QStringLiteral("history.csv~4242.a1B2c3"), QStringLiteral(".hidden~4242.a1B2c3")};
    for (const QString &name : users)
        writeBytes(path(name), "the user's " + name.toUtf8());
    // A leftover of a killed save that the user renamed to keep it: it carries the mark of a temporary,
    // but the name is the user's.
    {
        SaveInOtherProcess killed(path(QStringLiteral("notes.txt")), "kept half\r\n");
        ASSERT_TRUE(killed.started());
        killed.kill();
        // The renamed leftover still holds its mark, but its new name is one the user chose.
        ASSERT_TRUE(QFile::rename(path(killed.temporary()), path(QStringLiteral("notes.txt~kept"))));
        // And a file of the user's that has a temporary's name, without the mark.
        QString lookAlike = killed.temporary();
        // The last six characters change, so the name keeps a temporary's shape but belongs to a
        // different file, one without the mark.
        lookAlike.replace(lookAlike.size() - 6, 6, QStringLiteral("Zz9Yy8"));
        writeBytes(path(lookAlike), "the user's look-alike");
    }
    // What strays before the saves is the reference: saves and sweeps together must leave exactly
    // these entries.
    const QStringList before = strayFiles();

    // Every target is saved once, so each of these saves gets its chance to sweep the folder.
    for (const char *target : {"report.pdf", "mydata.csv", "batch4.txt", "data", "thesis", "Varnis2.INI",
                               "autosave.csv", "history.csv", ".hidden", "notes.txt"})
        WriteFileAtomically(path(QString::fromLatin1(target)), "saved");
    (void)WriteNewFileAtomically(path(QStringLiteral("report.pdf")),
                                 [](const ContentSink &s) { s("new", 3); });
    // The start-of-program sweep runs as well, also given history.csv.
    RemoveDeadTemporaries({m_dir.path()}, {path(QStringLiteral("history.csv"))});

    QStringList after = strayFiles();
    for (const char *saved : {"report.pdf", "report (2).pdf", "mydata.csv", "batch4.txt", "data", "thesis",
                              "Varnis2.INI", "autosave.csv", ".hidden", "notes.txt"})
        after.removeAll(QString::fromLatin1(saved));
    EXPECT_EQ(after, before);
    for (const QString &name : users)
        EXPECT_EQ(readBytes(path(name)), "the user's " + name.toUtf8());
}

TEST_F(SafeFileTest, ASweepReachesTheFolderThatALinkedFileIsSavedIn)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere")));
    const QString link = path(QStringLiteral("data/autosave.csv"));
    ASSERT_EQ(::symlink("../elsewhere/autosave.csv", QFile::encodeName(link).constData()), 0);
    QString dead;
    {
        SaveInOtherProcess killed(link, "half");
        ASSERT_TRUE(killed.started());
        dead = path(QStringLiteral("elsewhere/") + killed.temporary());
        killed.kill();
    }
    ASSERT_TRUE(QFile::exists(dead));
    // The sweep is given data and the link, not elsewhere, and still has to reach the leftover in
    // elsewhere.
    RemoveDeadTemporaries({path(QStringLiteral("data"))}, {link});
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// A new file under a name that may be taken: numbered names in turn, never a replacement.
struct NewFileCase {
    const char *name;
    QStringList existing; // "name>target" makes a symbolic link
    const char *asked;
    const char *written;
};

class SafeFileNew : public SafeFileTest, public ::testing::WithParamInterface<NewFileCase>
{
};

TEST_P(SafeFileNew, TakesTheFirstFreeNumberedName)
{
    const NewFileCase &c = GetParam();
    for (const QString &entry : c.existing) {
        // "name>target" makes a symbolic link named name that holds target; any other entry is a
        // plain file that holds its own name.
        const QStringList parts = entry.split(QLatin1Char('>'));
        if (parts.size() == 2)
            ASSERT_EQ(::symlink(QFile::encodeName(parts[1]).constData(),
                                QFile::encodeName(path(parts[0])).constData()),
                      0);
        else
            writeBytes(path(entry), "existing " + entry.toUtf8());
    }
    const QString written =
        WriteNewFileAtomically(path(QString::fromUtf8(c.asked)), [](const ContentSink &sink) {
            sink("new ", 4);
            sink("rows", 4);
        });
    EXPECT_EQ(written, path(QString::fromUtf8(c.written)));
    EXPECT_EQ(readBytes(written), "new rows");
    for (const QString &entry : c.existing) {
        const QStringList parts = entry.split(QLatin1Char('>'));
        if (parts.size() == 2)
            EXPECT_TRUE(QFileInfo(path(parts[0])).isSymLink()) << parts[0].toStdString();
        else
            EXPECT_EQ(readBytes(path(entry)), "existing " + entry.toUtf8());
    }
    // The dangling link leads to elsewhere.csv; had the save followed it, this file would now
    // exist.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("elsewhere.csv"))));
    // Only the new file may be added to the existing entries.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
              c.existing.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeFileNew,
    ::testing::Values(
        NewFileCase{"Free", {}, "12-12-2026 10-00-00.csv", "12-12-2026 10-00-00.csv"},
        NewFileCase{"Taken",
                    {QStringLiteral("12-12-2026 10-00-00.csv")},
                    "12-12-2026 10-00-00.csv",
                    "12-12-2026 10-00-00 (2).csv"},
        NewFileCase{"TwoTaken", {QStringLiteral("a.csv"), QStringLiteral("a (2).csv")}, "a.csv", "a (3).csv"},
        NewFileCase{
            "GapIsFilled", {QStringLiteral("a.csv"), QStringLiteral("a (3).csv")}, "a.csv", "a (2).csv"},
        // A link is an existing name too, also when it leads nowhere: it is not written through.
        NewFileCase{
            "DanglingLinkIsNotWrittenThrough", {QStringLiteral("a.csv>elsewhere.csv")}, "a.csv", "a (2).csv"},
        NewFileCase{"NoExtension", {QStringLiteral("notes")}, "notes", "notes (2)"}),
    [](const ::testing::TestParamInfo<NewFileCase> &info) { return std::string(info.param.name); });

TEST_F(SafeFileTest, NewFileInAFolderWithoutWriteAccessNamesTheFolder)
{
    // The folder keeps read and search access but loses write access, so no temporary can be made
    // in it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    std::string error;
    {
        PermissionsEnforced asUser;
        error =
            errorOf([&] { (void)WriteNewFileAtomically(file(), [](const ContentSink &s) { s("x", 1); }); });
    }
    // Write access is given back before any assertion can end the test, so the folder is never
    // left read-only.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The message names the file being saved and the folder that refused, then gives the system's
    // text for EACCES.
    EXPECT_EQ(error, "Cannot save " + file().toStdString() +
                         ": no temporary file can be made in the folder " + m_dir.path().toStdString() +
                         ": " + std::strerror(EACCES));
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(SafeFileTest, AnExceptionOfTheWriterAbandonsTheSaveOnEveryPath)
{
    writeBytes(file(), "old content");
    // The writer hands over four bytes before it throws, so the failure comes when the temporary
    // already holds part of the content.
    const ContentWriter failing = [](const ContentSink &sink) {
        sink("half", 4);
        throw std::runtime_error("the rows could not be formed");
    };
    // The same failing writer goes through the unnamed temporary, the named temporary and the
    // new-file path in turn.
    for (const auto &save :
         std::vector<std::function<void()>>{[&] { WriteFileAtomically(file(), failing); },
                                            [&] { WriteFileAtomicallyWithNamedTemporary(file(), failing); },
                                            [&] { (void)WriteNewFileAtomically(file(), failing); }}) {
        EXPECT_THROW(save(), std::runtime_error);
        EXPECT_EQ(readBytes(file()), "old content");
        EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
    }
}

TEST_F(SafeFileTest, RemovingASavedFileThroughALinkKeepsTheLink)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere")));
    writeBytes(path(QStringLiteral("elsewhere/autosave.csv")), "rows");
    ASSERT_EQ(::symlink("elsewhere/autosave.csv", QFile::encodeName(file()).constData()), 0);
    // The file at the end of the link is removed, and the link itself stays.
    RemoveSavedFile(file());
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("elsewhere/autosave.csv"))));
    // Once the link leads nowhere, or the name does not exist at all, removal raises no error.
    RemoveSavedFile(file()); // nothing left to remove: no error
    RemoveSavedFile(path(QStringLiteral("absent.csv")));
}

// What one writer of the two-process test puts in its n-th save: its mark and number, then a body whose
// length changes with n, so that a mix or a cut of two saves cannot pass as a whole one.
QByteArray SaveContent(char writer, int n)
{
    QByteArray text = "writer " + QByteArray(1, writer) + " save " + QByteArray::number(n) + "\r\n";
    // The body is (n * 97) % 6000 + 1 bytes: 1 for n = 0, 98 for n = 1, and 15 for n = 62, since
    // 6014 % 6000 is 14.
    text += QByteArray((n * 97) % 6000 + 1, writer);
    return text + "\r\nend\r\n";
}

// Empty when `content` is exactly one save of one writer.
std::string WholeSaveFault(const QByteArray &content)
{
    // The head is the first line up to its CR, split on blanks: "writer A save 12" gives exactly
    // four parts.
    const QList<QByteArray> head = content.left(content.indexOf('\r')).split(' ');
    if (head.size() == 4 && head[0] == "writer" && head[1].size() == 1 && head[2] == "save") {
        bool ok = false;
        const int n = head[3].toInt(&ok);
        // The whole save is rebuilt from the writer and number found in the head and compared byte
        // for byte, so a cut or a mix of two saves fails.
        if (ok && content == SaveContent(head[1].at(0), n))
            return {};
    }
    // Only the first 40 bytes are shown, along with the full size.
    return "not one whole save: " + content.left(40).toStdString() + "... (" +
           std::to_string(content.size()) + " bytes)";
}

TEST_F(SafeFileTest, TwoProcessesSavingOneFileBothSucceedEveryTime)
{
    // Two programs on one data folder, each saving autosave.csv: no save may remove the other's
    // temporary file, and a reader sees one save whole at every moment.
    const QString target = path(QStringLiteral("autosave.csv"));
    const auto writer = [&](char mark) {
        // Each child saves 300 times and reads the file back at once after every save; only the
        // first torn read is kept.
        return [target, mark]() -> std::string {
            std::string faults;
            int failed = 0;
            for (int n = 0; n < 300; ++n) {
                try {
                    WriteFileAtomically(target, SaveContent(mark, n));
                    const std::string fault = WholeSaveFault(ReadWholeFile(target));
                    if (!fault.empty() && faults.empty())
                        faults = "after save " + std::to_string(n) + ": " + fault;
                } catch (const FileError &e) {
                    // Failed saves are counted, and the first one's message is kept.
                    if (failed++ == 0)
                        faults += std::string(" first failed save: ") + e.what();
                }
            }
            return failed ? std::to_string(failed) + " saves failed;" + faults : faults;
        };
    };
    // Both children wait on this pipe, so their saves overlap from the first one on.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::string resultA, resultB;
    {
        ChildProcess a(writer('A'), go);
        ChildProcess b(writer('B'), go);
        ::close(go[0]);
        ::close(go[1]); // both start now
        // Each result blocks until its child has finished all 300 saves.
        resultA = a.result();
        resultB = b.result();
    }
    EXPECT_EQ(resultA, "");
    EXPECT_EQ(resultB, "");
    EXPECT_EQ(WholeSaveFault(readBytes(target)), "");
    QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    // With both children done, only the target may remain: any temporary left behind would be
    // listed here.
    EXPECT_EQ(left, QStringList{QStringLiteral("autosave.csv")});
}

struct LinkCase {
    const char *name;
    // Links made in the test folder, in order: where each one is, and what it holds ("@" stands for the
    // test folder, for an absolute link).
    std::vector<std::pair<const char *, const char *>> links;
    const char *saved;  // the path the save is given
    const char *target; // the file that must receive the content
    bool targetExists;
};

class SafeFileLinks : public SafeFileTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(SafeFileLinks, SaveThroughALinkWritesItsTargetAndKeepsTheLink)
{
    const LinkCase &c = GetParam();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("conf/real")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("data")));
    if (c.targetExists)
        writeBytes(path(QString::fromLatin1(c.target)), "[General]\r\nold=1\r\n");
    std::vector<std::pair<QString, QByteArray>> links;
    for (const auto &[where, what] : c.links) {
        QByteArray text(what);
        // "@" becomes the test folder's encoded path, which makes the link absolute.
        text.replace("@", QFile::encodeName(m_dir.path()));
        const QString link = path(QString::fromLatin1(where));
        ASSERT_EQ(::symlink(text.constData(), QFile::encodeName(link).constData()), 0) << where;
        // The exact text of each link is kept, to check later that the save did not rewrite it.
        links.emplace_back(link, text);
    }

    WriteFileAtomically(path(QString::fromLatin1(c.saved)), "[General]\r\nnew=1\r\n");

    EXPECT_EQ(readBytes(path(QString::fromLatin1(c.target))), "[General]\r\nnew=1\r\n");
    for (const auto &[link, text] : links) {
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        char held[4096] = {};
        // readlink returns the length it filled and adds no terminator, so the bytes are taken by
        // that length.
        EXPECT_EQ(QByteArray(held, int(::readlink(QFile::encodeName(link).constData(), held, sizeof held))),
                  text);
    }
    // No temporary file is left beside the link or beside the target.
    for (const char *folder : {"data", "conf", "conf/real"}) {
        const QStringList names =
            QDir(path(QString::fromLatin1(folder))).entryList(QDir::Files | QDir::Hidden);
        // Any name holding "~" counts as a leftover here.
        EXPECT_TRUE(names.filter(QStringLiteral("~")).isEmpty())
            << folder << ": " << names.join(',').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, SafeFileLinks,
    ::testing::Values(LinkCase{"RelativeToAnotherFolder",
                               {{"data/Varnis2.INI", "../conf/real/Varnis2.INI"}},
                               "data/Varnis2.INI",
                               "conf/real/Varnis2.INI",
                               true},
                      LinkCase{"Absolute",
                               {{"data/Varnis2.INI", "@/conf/real/Varnis2.INI"}},
                               "data/Varnis2.INI",
                               "conf/real/Varnis2.INI",
                               true},
                      // Each relative link is taken from its own folder, not from the first link's.
                      LinkCase{"Chain",
                               {{"conf/current.INI", "real/Varnis2.INI"},
                                {"data/Varnis2.INI", "../conf/current.INI"}},
                               "data/Varnis2.INI",
                               "conf/real/Varnis2.INI",
                               true},
                      LinkCase{"DanglingCreatesTheFileItNames",
                               {{"data/Varnis2.INI", "../conf/real/Varnis2.INI"}},
                               "data/Varnis2.INI",
                               "conf/real/Varnis2.INI",
                               false}),
    [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST_F(SafeFileTest, LinkLoopIsAnErrorAndNothingIsReplaced)
{
    // The two links point at each other, so resolving either one never ends.
    ASSERT_EQ(::symlink("b.INI", QFile::encodeName(path(QStringLiteral("a.INI"))).constData()), 0);
    ASSERT_EQ(::symlink("a.INI", QFile::encodeName(path(QStringLiteral("b.INI"))).constData()), 0);
    const std::string error = errorOf([&] { WriteFileAtomically(path(QStringLiteral("a.INI")), "new"); });
    // The loop is reported as ELOOP in a "Cannot write" message, and both links stay in place.
    EXPECT_EQ(error,
              "Cannot write " + path(QStringLiteral("a.INI")).toStdString() + ": " + std::strerror(ELOOP));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a.INI"))).isSymLink());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("b.INI"))).isSymLink());
}

TEST_F(SafeFileTest, ReadOnlyFileIsLeftAsItWasAndNamed)
{
    writeBytes(file(), "old");
    // The owner can read the file but not write it.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    const std::string error = errorOf([&] { WriteFileAtomically(file(), "new"); });
    EXPECT_NE(error.find("history.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(readBytes(file()), "old");
}

struct ReadOnlyMountCase {
    const char *name;
    bool fileExists;
    const char *error; // "%f" stands for the file, "%d" for the folder
};

class SafeFileReadOnlyMount : public SafeFileTest, public ::testing::WithParamInterface<ReadOnlyMountCase>
{
};

TEST_P(SafeFileReadOnlyMount, ErrorNamesTheFileSystemAsTheCause)
{
    // A writable file (0644) on a file system mounted read-only: the folder is bound read-only onto itself
    // in a child's private mount namespace, so only the child sees the mount.
    if (GetParam().fileExists)
        writeBytes(file(), "old");
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const QString target = file();
    ChildProcess child([folder, target]() -> std::string {
        // The child gets its own mount namespace and makes "/" private, so the bind mount does not
        // reach the parent; the folder is then bound onto itself and remounted read-only, which
        // needs privileges and may fail.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("no mount: ") + std::strerror(errno);
        try {
            WriteFileAtomically(target, "new");
        } catch (const FileError &e) {
            return e.what();
        }
        return "saved";
    });
    const std::string error = child.result();
    // Without permission to mount, the test is skipped, not failed.
    if (error.rfind("no mount: ", 0) == 0)
        GTEST_SKIP() << "a read-only mount cannot be made here: " << error;
    QString expected = QString::fromLatin1(GetParam().error);
    // "%f" and "%d" become the file and the folder.
    expected.replace(QStringLiteral("%f"), target).replace(QStringLiteral("%d"), m_dir.path());
    EXPECT_EQ(error, expected.toStdString());
    EXPECT_EQ(readBytes(file()), GetParam().fileExists ? "old" : "");
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileReadOnlyMount,
    ::testing::Values(
        ReadOnlyMountCase{"WritableFile", true, "Cannot write %f: Read-only file system"},
        ReadOnlyMountCase{
            "NewFile", false,
            "Cannot save %f: no temporary file can be made in the folder %d: Read-only file system"}),
    [](const ::testing::TestParamInfo<ReadOnlyMountCase> &info) { return std::string(info.param.name); });

TEST_F(SafeFileTest, FolderWithoutWriteAccessNamesTheFolderAndKeepsTheOldFile)
{
    writeBytes(file(), "old content");
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    std::string error;
    {
        PermissionsEnforced asUser;
        error = errorOf([&] { WriteFileAtomically(file(), "new"); });
    }
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only the part of the message that names the folder is checked, because the system's text
    // follows it.
    EXPECT_NE(error.find("no temporary file can be made in the folder " + m_dir.path().toStdString()),
              std::string::npos)
        << error;
    EXPECT_EQ(readBytes(file()), "old content");
}

TEST_F(SafeFileTest, FullDiskDuringTheWriteKeepsTheOldFileWhole)
{
    writeBytes(file(), "old content");
    // A file size limit makes write() fail part-way, as a full disk does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // 4096 bytes is below the 10000 to be written, so the write stops part-way.
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const std::string error = errorOf([&] { WriteFileAtomically(file(), QByteArray(10000, 'x')); });
    // The limit and the handler are put back before any assertion can end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(error.find("Cannot write " + file().toStdString()), std::string::npos) << error;
    EXPECT_EQ(readBytes(file()), "old content");
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
}

TEST_F(SafeFileTest, MissingFileReadIsAnErrorNamingIt)
{
    const std::string error = errorOf([&] { (void)ReadWholeFile(path(QStringLiteral("absent.csv"))); });
    EXPECT_NE(error.find("absent.csv"), std::string::npos) << error;
}

// A save handed over in pieces: written whole when the writer ends, abandoned when it throws part-way, with
// its exception passed on, the old file whole and no temporary left.
TEST_F(SafeFileTest, AWriterInPiecesThatThrowsMidwayKeepsTheOldFile)
{
    // Three pieces of 300000 bytes must arrive in order as one file.
    const QByteArray piece(300000, 'n');
    WriteFileAtomically(file(), [&](const ContentSink &sink) {
        for (int i = 0; i < 3; ++i)
            sink(piece.constData(), piece.size());
    });
    EXPECT_EQ(readBytes(file()), piece.repeated(3));

    writeBytes(file(), "old content");
    // A type of the test's own lets EXPECT_THROW show that the writer's exception is passed on
    // unchanged, not replaced by another one.
    struct Stop : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(WriteFileAtomically(file(),
                                     [&](const ContentSink &sink) {
                                         sink(piece.constData(), piece.size());
                                         sink(piece.constData(), piece.size());
                                         // Two pieces have already been handed over when the
                                         // writer throws, so the temporary holds 600000 bytes at
                                         // that point.
                                         throw Stop("the writer gave up");
                                     }),
                 Stop);
    EXPECT_EQ(readBytes(file()), "old content");
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(',').toStdString();
}

} // namespace
} // namespace varnis::test
