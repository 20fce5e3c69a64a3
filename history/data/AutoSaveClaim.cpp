// Claims of Auto Save working files: flock on ".autosave.csv.lock", ".autosave (2).csv.lock", ... in the
// History folder. The lock files stay: removing one would let two copies hold locks on two different
// files of one name.
#include "history/data/AutoSaveClaim.h"
#include "core/SharedFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnis
{

namespace
{

// A bound on the numbers tried, far above the copies one folder sees; a lock file is made only for a
// number whose lower ones are all held, so the numbers in use are always the lowest ones.
constexpr int kMaxCopies = 1000;

QString lockFileName(const QString &workingFile)
{
    const QFileInfo info(workingFile);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

} // namespace

QString AutoSaveClaim::fileName(const QString &historyDir, int number)
{
    return historyDir +
           (number == 1 ? QStringLiteral("/autosave.csv") : QStringLiteral("/autosave (%1).csv").arg(number));
}

AutoSaveClaim::AutoSaveClaim(const QString &historyDir)
{
    int freeNumber = 0; // the lowest free number without rows, held until a better one is found
    int freeFd = -1;
    for (int number = 1; number <= kMaxCopies; ++number) {
        const QString working = fileName(historyDir, number);
        const QString lock = lockFileName(working);
        const bool withRows = QFileInfo::exists(working);
        if (freeFd >= 0 && !withRows && !QFileInfo::exists(lock))
            break; // no copy has used this number or any after it
        const QByteArray lockPath = QFile::encodeName(lock);
        // A lock file made here is the group's too in a shared History folder, for the next user's copy.
        int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            ShareNewFile(fd, QFile::encodeName(historyDir), 0666);
        else
            fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (number == 1)
                break; // no lock file can be made: a single copy's autosave.csv, unclaimed
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK || error == EINTR)
                continue; // a running copy's
            break;        // a file system without flock
        }
        if (withRows) {
            if (freeFd >= 0)
                ::close(freeFd);
            m_number = number;
            m_fd = fd;
            m_heldRows = true;
            break;
        }
        if (freeFd < 0) {
            freeNumber = number;
            freeFd = fd;
        } else {
            ::close(fd);
        }
    }
    if (m_fd < 0 && freeFd >= 0) {
        m_number = freeNumber;
        m_fd = freeFd;
    }
    m_path = fileName(historyDir, m_number);
    if (m_fd < 0)
        m_heldRows = QFileInfo::exists(m_path);
    else
        claimLeftFiles(historyDir);
}

void AutoSaveClaim::claimLeftFiles(const QString &historyDir)
{
    // The lower numbers are this copy's or running copies' (the claim takes the lowest free file with
    // rows), so a file that a gone copy left can only come after this copy's.
    for (int number = m_number + 1; number <= kMaxCopies; ++number) {
        const QString working = fileName(historyDir, number);
        const QString lock = lockFileName(working);
        const bool withRows = QFileInfo::exists(working);
        if (!withRows && !QFileInfo::exists(lock))
            break; // no copy has used this number or any after it
        if (!withRows)
            continue;
        const QByteArray lockPath = QFile::encodeName(lock);
        int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // a running copy's
            continue;
        }
        m_leftFiles.push_back({working, fd});
    }
}

QStringList AutoSaveClaim::leftFiles() const
{
    QStringList paths;
    for (const LeftFile &left : m_leftFiles)
        paths.append(left.path);
    return paths;
}

void AutoSaveClaim::releaseLeftFile(const QString &path)
{
    for (auto it = m_leftFiles.begin(); it != m_leftFiles.end(); ++it)
        if (it->path == path) {
            ::close(it->fd);
            m_leftFiles.erase(it);
            return;
        }
}

AutoSaveClaim::~AutoSaveClaim()
{
    for (const LeftFile &left : m_leftFiles)
        ::close(left.fd);
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace varnis
