// What the programs make in a data folder that a group shares (a folder such as root:lab 2775): new
// folders and files are writable by the group whatever the umask's group bits, so that the next user of
// the group can save over them; a folder with a default ACL decides the permissions itself.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace varnis
{

// Whether the folder carries a default ACL (which then gives new files and folders their permissions).
bool HasDefaultAcl(const QByteArray &folder);

// The permission bits that a new file or folder made with `created` (0666 or 0777) in `folder` keeps:
// the umask's choice, with the owner's read and write (and search) bits given to the group as well when
// the folder is writable by its group.
mode_t SharedMode(const QByteArray &folder, mode_t created, mode_t umask);

// The process's umask, read without changing it (saves run on several threads).
mode_t CurrentUmask();

// After the file `fd` was made in `folder` with `created`: gives it the group's bits as above, unless a
// default ACL of the folder has given it its permissions. Failures are ignored: the file stays usable by
// its owner.
void ShareNewFile(int fd, const QByteArray &folder, mode_t created);

// Makes the folder and the folders above it where they are missing, each with the group's bits of the
// folder it is made in (a default ACL left to decide). 0 when the folder exists afterwards, else the
// error of the failure (ENOTDIR when a file is in the way).
int MakeSharedFolders(const QString &path);

} // namespace varnis
