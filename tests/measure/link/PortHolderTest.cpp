// Who holds a serial device: another process holding its lock, or only having it open, is named with its
// process id and command name; this process itself never is.
#include "measure/link/PortHolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnis
{
namespace
{

// A fresh pseudo-terminal: no process but this one has its terminal open.
class Terminal
{
public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QFile::decodeName(::ptsname(m_master));
    }
    ~Terminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    const QString &path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};

// A child process that opens the device (and locks it, when asked) and holds it until it is killed.
class Holder
{
public:
    Holder(const QString &device, bool lock)
    {
        const QByteArray path = QFile::encodeName(device);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
            const char ok = fd >= 0 && (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = '0';
        m_ready = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

QString ownCommandName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

TEST(PortHolder, TheLockHolderComesFirstThenOneThatOnlyHasItOpen)
{
    Terminal terminal;
    ASSERT_FALSE(terminal.path().isEmpty());
    EXPECT_FALSE(FindPortHolder(terminal.path()).has_value()) << "this process is never the other one";

    Holder opener(terminal.path(), false); // started first: a walk of the processes meets it first
    ASSERT_TRUE(opener.ready());
    {
        Holder locker(terminal.path(), true);
        ASSERT_TRUE(locker.ready());
        const std::optional<PortHolder> found = FindPortHolder(terminal.path());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->pid, locker.pid());
        EXPECT_EQ(found->name, ownCommandName()); // a forked child keeps its parent's name
    }
    const std::optional<PortHolder> found = FindPortHolder(terminal.path());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, opener.pid());
}

} // namespace
} // namespace varnis
