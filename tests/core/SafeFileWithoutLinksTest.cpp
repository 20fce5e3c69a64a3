// Saves on a file system without unnamed files, hard links or the no-replace rename (FAT through FUSE, as a
// USB stick may be mounted), stood for by the errors such a file system gives; and the leftovers of saves
// that carry no mark, told rather than removed.
#include "CoreTestSupport.h"

#include "core/SafeFile.h"
#include "core/SafeFileTemporary.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

struct MissingCalls {
    const char *name;
    int renameError; // what the no-replace rename gives
    int linkError;   // what a hard link gives
};

std::ostream &operator<<(std::ostream &os, const MissingCalls &c)
{
    return os << c.name;
}

int g_renameError = 0;
int g_linkError = 0;

class SafeFileWithoutLinks : public TempFolderTest, public ::testing::WithParamInterface<MissingCalls>
{
protected:
    void SetUp() override
    {
        m_saved = safefile::fileSystemCalls();
        g_renameError = GetParam().renameError;
        g_linkError = GetParam().linkError;
        safefile::FileSystemCalls &calls = safefile::fileSystemCalls();
        calls.openUnnamed = [](const char *) {
            errno = EOPNOTSUPP;
            return -1;
        };
        calls.renameNoReplace = [](const char *, const char *) {
            errno = g_renameError;
            return -1;
        };
        calls.link = [](const char *, const char *) {
            errno = g_linkError;
            return -1;
        };
    }
    void TearDown() override { safefile::fileSystemCalls() = m_saved; }

    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

private:
    safefile::FileSystemCalls m_saved{};
};

TEST_P(SafeFileWithoutLinks, NewFilesTakeFreeNamesAndReplaceNothing)
{
    writeBytes(path(QStringLiteral("dated.csv")), "another copy's rows");
    const auto write = [&](const QByteArray &content) {
        return WriteNewFileAtomically(path(QStringLiteral("dated.csv")), [&](const ContentSink &sink) {
            sink(content.constData(), content.size());
        });
    };
    EXPECT_EQ(write("first"), path(QStringLiteral("dated (2).csv")));
    EXPECT_EQ(write("second"), path(QStringLiteral("dated (3).csv")));
    EXPECT_EQ(readBytes(path(QStringLiteral("dated.csv"))), "another copy's rows");
    EXPECT_EQ(readBytes(path(QStringLiteral("dated (2).csv"))), "first");
    EXPECT_EQ(readBytes(path(QStringLiteral("dated (3).csv"))), "second");
    // Neither a temporary nor an empty reservation is left.
    EXPECT_EQ(files(), (QStringList{"dated (2).csv", "dated (3).csv", "dated.csv"}));
}

TEST_P(SafeFileWithoutLinks, ARenameThatReplacesNothingMovesAFileAside)
{
    writeBytes(path(QStringLiteral("autosave.csv")), "unreadable");
    writeBytes(path(QStringLiteral("aside.csv")), "taken");
    const QByteArray from = QFile::encodeName(path(QStringLiteral("autosave.csv")));
    EXPECT_FALSE(RenameWithoutReplacing(from, QFile::encodeName(path(QStringLiteral("aside.csv")))));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(RenameWithoutReplacing(from, QFile::encodeName(path(QStringLiteral("aside (2).csv")))));
    EXPECT_EQ(readBytes(path(QStringLiteral("aside.csv"))), "taken");
    EXPECT_EQ(readBytes(path(QStringLiteral("aside (2).csv"))), "unreadable");
    EXPECT_EQ(files(), (QStringList{"aside (2).csv", "aside.csv"}));
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, SafeFileWithoutLinks,
    ::testing::Values(MissingCalls{"RenameFlagsInvalidLinkNotPermitted", EINVAL, EPERM},
                      MissingCalls{"RenameNotImplementedLinkNotSupported", ENOSYS, EOPNOTSUPP},
                      MissingCalls{"NeitherPermitted", EPERM, EPERM}),
    [](const ::testing::TestParamInfo<MissingCalls> &info) { return std::string(info.param.name); });

class UnmarkedTemporaries : public TempFolderTest
{
};

// A file system without extended attributes keeps no mark on a save's temporary, so a kill leaves one the
// sweep may not take for ours: it is told by name and size instead of piling up unseen.
TEST_F(UnmarkedTemporaries, AreToldByNameAndSizeWhileMarkedOnesGo)
{
    const QString unmarked = path(QStringLiteral(".history.csv.varnis-save-Ab12Cd"));
    writeBytes(unmarked, "12345");
    const QString marked = path(QStringLiteral(".other.csv.varnis-save-Ef34Gh"));
    writeBytes(marked, "half");
    ASSERT_EQ(::setxattr(QFile::encodeName(marked).constData(), "user.varnis.save", "temporary", 9, 0), 0);
    // A save still running on such a file system: its lock is held.
    const QString live = path(QStringLiteral(".autosave.csv.varnis-save-Ij56Kl"));
    writeBytes(live, "being written");
    const int held = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    writeBytes(path(QStringLiteral("report.pdf~draft1")), "the user's");

    const QList<UnmarkedTemporary> told = RemoveDeadTemporaries({m_dir.path()});
    ::close(held);

    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].path, unmarked);
    EXPECT_EQ(told[0].size, 5);
    EXPECT_FALSE(QFile::exists(marked));
    EXPECT_EQ(readBytes(unmarked), "12345");
    EXPECT_TRUE(QFile::exists(live));
    const QString message = UnmarkedTemporariesMessage(told);
    EXPECT_TRUE(message.contains(unmarked + QStringLiteral(" (5 bytes)"))) << message.toStdString();
    EXPECT_EQ(UnmarkedTemporariesMessage({}), QString());
}

} // namespace
} // namespace varnis::test
