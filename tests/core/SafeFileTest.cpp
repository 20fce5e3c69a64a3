// WriteFileAtomically: the target is replaced whole or left whole, with a clear error naming what failed.
#include "CoreTestSupport.h"
#include "support/PermissionsEnforced.h"

#include "core/Errors.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace varnis::test
{
namespace
{

class SafeFileTest : public TempFolderTest
{
protected:
    QString file() const { return path(QStringLiteral("history.csv")); }

    // The folder's entries other than the target: a temporary file left behind shows here.
    QStringList strayFiles() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("history.csv"));
        return names;
    }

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
    EXPECT_EQ(QFileInfo(file()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), perms);
}

TEST_F(SafeFileTest, RemovesTemporariesOfAnInterruptedSaveButNotOtherFiles)
{
    writeBytes(path(QStringLiteral("history.csv~a1B2c3")), "half a file");
    writeBytes(path(QStringLiteral("history.csv~toolong")), "not ours");
    writeBytes(path(QStringLiteral("other.csv~a1B2c3")), "another file's");
    WriteFileAtomically(file(), "new");
    EXPECT_EQ(strayFiles(),
              (QStringList{QStringLiteral("history.csv~toolong"), QStringLiteral("other.csv~a1B2c3")}));
}

TEST_F(SafeFileTest, ReadOnlyFileIsLeftAsItWasAndNamed)
{
    writeBytes(file(), "old");
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    const std::string error = errorOf([&] { WriteFileAtomically(file(), "new"); });
    EXPECT_NE(error.find("history.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(readBytes(file()), "old");
}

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
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const std::string error = errorOf([&] { WriteFileAtomically(file(), QByteArray(10000, 'x')); });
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

} // namespace
} // namespace varnis::test
