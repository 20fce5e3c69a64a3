// Makes the device of a simulated instrument refuse the program's open the way a real system does: a
// terminal owned by another user with mode 0600 (an operator outside the group that owns the port), a
// terminal another program holds exclusively (busy), or a device node that has gone. While it lives, the
// calling thread lacks the capabilities by which root would pass, so the refusal reaches a test run as
// root; the program's search must run on this thread.
#pragma once

#include "PermissionsEnforced.h" // beside this file: the screenshot tools include it too

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnis::test
{

enum class Refusal { Permission, Busy, Gone };

class RefusedPort
{
public:
    // `slavePath`: the simulator's terminal; `devLink`: the device name the program opens, a link to it.
    RefusedPort(Refusal kind, std::string slavePath, QString devLink)
        : m_kind(kind), m_slave(std::move(slavePath)), m_link(std::move(devLink))
    {
        switch (m_kind) {
        case Refusal::Permission:
            struct stat st;
            m_ok = ::stat(m_slave.c_str(), &st) == 0;
            m_mode = st.st_mode & 07777;
            m_owner = st.st_uid;
            m_group = st.st_gid;
            m_ok = m_ok && ::chown(m_slave.c_str(), NobodyId, NobodyId) == 0 &&
                   ::chmod(m_slave.c_str(), 0600) == 0;
            m_caps.emplace();
            break;
        case Refusal::Busy:
            m_fd = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            m_ok = m_fd >= 0 && ::ioctl(m_fd, TIOCEXCL) == 0;
            m_caps.emplace(std::initializer_list<int>{CAP_SYS_ADMIN});
            break;
        case Refusal::Gone:
            m_ok = QFile::remove(m_link);
            break;
        }
    }
    ~RefusedPort() { allow(); }
    RefusedPort(const RefusedPort &) = delete;
    RefusedPort &operator=(const RefusedPort &) = delete;

    // Whether the refusal could be set up.
    bool isValid() const { return m_ok; }
    // The errno the program's open meets.
    int error() const
    {
        return m_kind == Refusal::Permission ? EACCES : m_kind == Refusal::Busy ? EBUSY : ENOENT;
    }
    // The reason the program gives: the system's own, but for a port another program holds, which is
    // said as such (the holder here is the test itself, which the program does not name).
    QString reason() const
    {
        if (m_kind == Refusal::Busy)
            return QStringLiteral("in use by another program");
        return QString::fromLocal8Bit(std::strerror(error()));
    }

    // The port is usable again.
    void allow()
    {
        m_caps.reset();
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_kind == Refusal::Permission && m_ok) {
            [[maybe_unused]] const int owned = ::chown(m_slave.c_str(), m_owner, m_group);
            ::chmod(m_slave.c_str(), m_mode);
        }
        if (m_kind == Refusal::Gone && !QFile::exists(m_link))
            QFile::link(QString::fromStdString(m_slave), m_link);
        m_ok = false;
    }

private:
    static constexpr uid_t NobodyId = 65534;
    Refusal m_kind;
    std::string m_slave;
    QString m_link;
    bool m_ok = false;
    mode_t m_mode = 0620;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    int m_fd = -1;
    std::optional<PermissionsEnforced> m_caps;
};

} // namespace varnis::test
