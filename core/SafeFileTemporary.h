// The parts that the replacing save, the new-file save and the sweep share: the temporaries' names and
// mark, the temporary file of one save, and the following of symbolic links.
//
// The temporary is an unnamed file (O_TMPFILE) while it is written: a kill then leaves nothing behind.
// It gets a name only for the instant between its link into the folder and its rename over the target,
// or for the whole save on a file system without unnamed files. That name is ".<name>.varnis-save-XXXXXX"
// and the file carries the extended attribute "user.varnis.save" = "temporary" from before it has a
// name; a sweep takes only files with both, so a user's file is never taken for a leftover whatever its
// name. Several processes may save into one folder at once (two copies of Varnis2, or Varnis2 and
// VarnisRM, on one data folder): a writer holds an flock on its temporary until it has been renamed, and
// a temporary whose lock can be taken without waiting has no live writer.
#pragma once

#include "core/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace varnis::safefile
{

constexpr char kTempTag[] = ".varnis-save-";
constexpr size_t kTempTagLength = sizeof kTempTag - 1;
constexpr int kTempRandom = 6;
// Room for the target's name in a temporary's name within NAME_MAX: less the dot, the tag and the random
// part; a longer name is cut (the name only tells a reader which file it was).
constexpr int kTempNameRoom = NAME_MAX - 1 - int(kTempTagLength) - kTempRandom;
constexpr char kMarkName[] = "user.varnis.save";
constexpr char kMarkValue[] = "temporary";
constexpr size_t kMarkLength = sizeof kMarkValue - 1;
constexpr int kMaxLinkHops = 40;   // as the kernel's own limit for a path lookup
constexpr int kNameAttempts = 100; // free names tried for a temporary, and numbered names of a new file

[[noreturn]] void fail(const QString &what, int error);

QByteArray folderOf(const QByteArray &file);
QByteArray nameOf(const QByteArray &file);

// The file a save of `path` replaces: `path` itself, or the end of its chain of symbolic links, which
// need not exist yet (a dangling link is saved to the file it names). A relative link is taken from the
// link's own folder.
QByteArray resolveLinks(const QByteArray &path, const QString &shownPath);

// Unnamed files can be linked into their folder through /proc (linkat with AT_EMPTY_PATH needs a
// privilege that a user lacks); without /proc every temporary is named from the start.
bool canLinkUnnamedFiles();

// Removes from `folder` the temporaries of saves whose writer is gone (in SafeFileSweep.cpp); those that
// carry no mark are added to `unmarked` when it is given.
void removeDeadTemporaries(const QByteArray &folder, QList<UnmarkedTemporary> *unmarked = nullptr);

// The calls whose support differs between file systems, in one place so that a test can stand for a file
// system that lacks them by the errors it gives (FAT through FUSE: no unnamed files, no hard links, no
// no-replace rename). Each returns what the system call does, with errno set.
struct FileSystemCalls {
    int (*openUnnamed)(const char *folder);                   // open with O_TMPFILE
    int (*renameNoReplace)(const char *from, const char *to); // renameat2 with RENAME_NOREPLACE
    int (*link)(const char *from, const char *to);
};
FileSystemCalls &fileSystemCalls();

// A temporary file of one save, locked by this process. Abandoned (its name unlinked, its descriptor
// closed) when it goes out of scope before `commit`.
class Temporary
{
public:
    Temporary(const QByteArray &folder, const QByteArray &targetName, bool unnamed);
    ~Temporary();
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return m_fd; }
    int creationError() const { return m_error; } // when fd() is -1
    gid_t ownerGroup() const;
    bool isNamed() const { return !m_name.isEmpty(); }
    const QByteArray &name() const { return m_name; }

    // Gives an unnamed temporary a free name of the temporaries' form; false with errno set when it fails.
    bool link();

    // Links an unnamed temporary under `name`; fails with EEXIST when the name is taken.
    bool linkTo(const QByteArray &name) const;

    // The temporary has become the saved file: its mark goes, and its name is no longer removed.
    void commit();

private:
    QByteArray randomName() const;
    void lock();
    void mark();

    QByteArray m_folder;
    QByteArray m_stem;
    QByteArray m_name;
    int m_fd = -1;
    int m_error = 0;
};

void syncFolder(const QByteArray &folder);

// Writes the content into a new temporary beside `target` and flushes it to disk. The temporary takes
// the group and permissions of the file it replaces (`replaced`, its stat), or those of a new file in the
// folder (SharedFolder.h) when there is none. The temporary is abandoned when anything fails, and the
// error or the writer's exception goes on.
void writeTemporary(Temporary &temp, const QByteArray &folder, const struct stat *replaced,
                    const QString &shown, const ContentWriter &write);

} // namespace varnis::safefile
