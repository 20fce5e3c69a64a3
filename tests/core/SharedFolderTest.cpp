// What the programs make in a folder that a group shares: writable by the group whatever the umask's group
// bits, as the folder's default ACL says where it has one, and a saved file keeps its group.
#include "CoreTestSupport.h"

#include "core/DataFolder.h"
#include "core/SafeFile.h"
#include "core/SharedFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <grp.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace varnis::test
{
namespace
{

// The process's umask for one test; core tests start no threads that could make files meanwhile.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_old;
};

mode_t modeOf(const QString &file)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

gid_t groupOf(const QString &file)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// The kernel's form of an ACL in the extended attribute: a version, then (tag, permissions, id) entries.
QByteArray aclAttribute(const std::vector<std::pair<uint16_t, uint16_t>> &entries)
{
    QByteArray bytes;
    const auto put = [&bytes](const auto value) {
        bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    put(uint32_t(2));
    for (const auto &[tag, permissions] : entries) {
        put(tag);
        put(permissions);
        put(uint32_t(0xFFFFFFFF));
    }
    return bytes;
}

std::string octal(mode_t mode)
{
    return QString::number(mode, 8).toStdString();
}

struct ModeCase {
    const char *name;
    mode_t folderMode; // of the folder the files are made in
    mode_t umask;
    mode_t file;   // a new file's mode
    mode_t folder; // a new folder's mode
};

std::ostream &operator<<(std::ostream &os, const ModeCase &c)
{
    return os << c.name;
}

class SharedFolderModes : public TempFolderTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(SharedFolderModes, NewFilesAndFoldersOfEveryKind)
{
    const ModeCase &c = GetParam();
    const QString shared = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folderMode), 0);
    ASSERT_EQ(modeOf(shared), c.folderMode);
    const Umask mask(c.umask);

    WriteFileAtomically(shared + "/Varnis2.INI", QByteArray("[General]\r\n"));
    WriteFileAtomicallyWithNamedTemporary(shared + "/named.csv",
                                          [](const ContentSink &sink) { sink("x", 1); });
    const QString dated =
        WriteNewFileAtomically(shared + "/dated.csv", [](const ContentSink &sink) { sink("x", 1); });
    ASSERT_EQ(MakeSharedFolders(shared + "/base/deeper"), 0);
    DataFolder data;
    data.AppDataPath = shared + "/lab";
    data.HistoryDir = shared + "/lab/History";
    PrepareDataFolder(data);
    ASSERT_TRUE(data.Problem.isEmpty()) << data.Problem.toStdString();

    for (const QString &file : {shared + "/Varnis2.INI", shared + "/named.csv", dated})
        EXPECT_EQ(octal(modeOf(file)), octal(c.file)) << file.toStdString();
    for (const QString &folder :
         {shared + "/base", shared + "/base/deeper", shared + "/lab", shared + "/lab/History"})
        EXPECT_EQ(octal(modeOf(folder)), octal(c.folder)) << folder.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolderModes,
                         ::testing::Values(ModeCase{"Private", 0755, 022, 0644, 0755},
                                           ModeCase{"SharedWithDebiansUmask", 02775, 022, 0664, 02775},
                                           ModeCase{"SharedWithAStrictUmask", 02775, 077, 0660, 02770},
                                           ModeCase{"SharedWithoutOthers", 02770, 027, 0660, 02770},
                                           ModeCase{"GroupWritableWithoutSetGroupId", 0775, 022, 0664, 0775}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) {
                             return std::string(info.param.name);
                         });

class SharedFolderTest : public TempFolderTest
{
};

TEST_F(SharedFolderTest, ADefaultAclGivesThePermissionsNotTheUmask)
{
    const QString shared = path(QStringLiteral("acl"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    // user::rwx, group::rwx, other::r-x for everything made in the folder.
    const QByteArray acl = aclAttribute({{0x01, 7}, {0x04, 7}, {0x20, 5}});
    if (::setxattr(QFile::encodeName(shared).constData(), "system.posix_acl_default", acl.constData(),
                   size_t(acl.size()), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no ACL: " << std::strerror(errno);
    }
    const Umask mask(077); // a default ACL leaves the umask out

    WriteFileAtomically(shared + "/Varnis2.INI", QByteArray("[General]\r\n"));
    WriteFileAtomicallyWithNamedTemporary(shared + "/named.csv",
                                          [](const ContentSink &sink) { sink("x", 1); });
    const QString dated =
        WriteNewFileAtomically(shared + "/dated.csv", [](const ContentSink &sink) { sink("x", 1); });
    ASSERT_EQ(MakeSharedFolders(shared + "/base"), 0);

    for (const QString &file : {shared + "/Varnis2.INI", shared + "/named.csv", dated})
        EXPECT_EQ(octal(modeOf(file)), octal(0664)) << file.toStdString();
    EXPECT_EQ(octal(modeOf(shared + "/base")), octal(0775));
}

// A save replaces the file with a new one: it keeps the old file's group and permissions, where the saver
// may set the group (root, or a member of the group).
TEST_F(SharedFolderTest, ASavedFileKeepsItsGroup)
{
    gid_t other = gid_t(-1);
    if (::geteuid() == 0) {
        other = 4242;
    } else {
        std::vector<gid_t> groups(size_t(::getgroups(0, nullptr)) + 1);
        groups.resize(size_t(::getgroups(int(groups.size()), groups.data())));
        for (const gid_t g : groups)
            if (g != ::getegid())
                other = g;
    }
    if (other == gid_t(-1))
        GTEST_SKIP() << "this user is in no second group to give a file";
    const QString file = path(QStringLiteral("Varnis2.INI"));
    writeBytes(file, "old");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);

    for (const auto &save :
         {+[](const QString &f) { WriteFileAtomically(f, QByteArray("new")); },
          +[](const QString &f) {
              WriteFileAtomicallyWithNamedTemporary(f, [](const ContentSink &sink) { sink("new", 3); });
          }}) {
        save(file);
        EXPECT_EQ(readBytes(file), "new");
        EXPECT_EQ(groupOf(file), other);
        EXPECT_EQ(octal(modeOf(file)), octal(0660));
    }
}

} // namespace
} // namespace varnis::test
