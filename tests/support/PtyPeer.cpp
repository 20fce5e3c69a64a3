// PtyPeer: the scripted instrument's reader thread, echo and prompt rules, and the device folder.
#include "support/PtyPeer.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace varnis::test
{

// Saves any earlier VARNIS_DEV_DIR and points the variable at this object's folder m_dir; the
// destructor restores the old value, or unsets the variable when there was none.
DevDir::DevDir()
{
    if (const char *old = std::getenv("VARNIS_DEV_DIR")) {
        m_previous = old;
        m_hadPrevious = true;
    }
    setenv("VARNIS_DEV_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
}

DevDir::~DevDir()
{
    if (m_hadPrevious)
        setenv("VARNIS_DEV_DIR", m_previous.constData(), 1);
    else
        unsetenv("VARNIS_DEV_DIR");
}

// Opens a pseudo-terminal, keeps its terminal side open, and links devDir/ttyUSB<comNumber-1> to
// it (COM3 becomes ttyUSB2). The reader thread starts last, so a throw from any earlier step
// leaves no thread behind.
PtyPeer::PtyPeer(const QString &devDir, int comNumber)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    const QByteArray slave = ptsname(m_master);
    // Raw from the start, so that the line discipline never echoes or translates anything.
    m_slaveHold = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slaveHold < 0 || tcgetattr(m_slaveHold, &tio) != 0)
        throw std::runtime_error("cannot open the terminal side");
    cfmakeraw(&tio);
    tcsetattr(m_slaveHold, TCSANOW, &tio);
    // The master is made non-blocking so that writeAll() waits with poll() on a full buffer
    // instead of blocking while it holds m_writeMutex.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);

    const QByteArray link = QFile::encodeName(QStringLiteral("%1/ttyUSB%2").arg(devDir).arg(comNumber - 1));
    ::unlink(link.constData());
    if (::symlink(slave.constData(), link.constData()) != 0)
        throw std::runtime_error("cannot link the device");
    // hangUp() writes to this descriptor to wake run() out of its unbounded poll().
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

PtyPeer::~PtyPeer()
{
    hangUp();
}

// Can be called more than once: after the first call the thread is no longer joinable and the
// descriptors are -1. They are closed under m_writeMutex, so a concurrent writeAll() or catchUp()
// sees either an open descriptor or -1.
void PtyPeer::hangUp()
{
    if (m_thread.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    std::lock_guard lock(m_writeMutex);
    for (int *fd : {&m_master, &m_slaveHold, &m_wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// The settings are guarded by m_mutex because answer() reads them on the reader thread.
void PtyPeer::setPrompt(bool on)
{
    std::lock_guard lock(m_mutex);
    m_prompt = on;
}

void PtyPeer::setEcho(Echo echo)
{
    std::lock_guard lock(m_mutex);
    m_echo = echo;
}

void PtyPeer::setDroppedEcho(int index)
{
    std::lock_guard lock(m_mutex);
    m_droppedEcho = index;
}

void PtyPeer::setBeforePrompt(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_beforePrompt = bytes;
}

void PtyPeer::setResponder(std::function<QByteArray(const QByteArray &)> responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

void PtyPeer::send(const QByteArray &bytes)
{
    writeAll(bytes);
}

QByteArray PtyPeer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QByteArray> PtyPeer::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void PtyPeer::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
    m_commands.clear();
}

// The predicate is checked again after every byte handle() records; the result is false when the
// timeout passes first.
bool PtyPeer::waitForReceived(const std::function<bool(const QByteArray &)> &predicate,
                              std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return predicate(m_received); });
}

bool PtyPeer::catchUp(std::chrono::milliseconds timeout) const
{
    // A NUL, which the program never sends, written on the program's side of the terminal travels behind
    // everything the program wrote before it.
    quint64 mark = 0;
    {
        std::lock_guard lock(m_mutex);
        // Marks are numbered: after two earlier calls this one waits for m_marksSeen to reach 3,
        // so a mark from an earlier catchUp() cannot satisfy it.
        mark = ++m_marksSent;
    }
    {
        std::lock_guard lock(m_writeMutex);
        const char nul = '\0';
        if (m_slaveHold < 0)
            return true; // hung up: nothing more arrives
        if (::write(m_slaveHold, &nul, 1) != 1)
            return false;
    }
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_marksSeen >= mark; });
}

// Writes until every byte is out. On EAGAIN or EINTR it waits up to 100 ms for room and tries
// again; any other error, or a closed master, drops the rest without a report.
void PtyPeer::writeAll(const QByteArray &bytes)
{
    std::lock_guard lock(m_writeMutex);
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{m_master, POLLOUT, 0};
            poll(&pfd, 1, 100);
        } else {
            return;
        }
    }
}

void PtyPeer::run()
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Any wake-up ends the thread at once, even when bytes from the program are still waiting.
        if (fds[1].revents != 0)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i)
            handle(buffer[i]);
    }
}

void PtyPeer::handle(char c)
{
    QByteArray reply;
    {
        std::lock_guard lock(m_mutex);
        if (c == '\0') {
            ++m_marksSeen; // a mark of catchUp(), not the program's
        } else {
            m_received.append(c);
            // The reply is only computed under m_mutex; it is written after the lock is released,
            // so the state lock is never held during a blocking write.
            reply = answer(c);
        }
    }
    m_changed.notify_all();
    writeAll(reply);
}

// What the instrument sends back for a byte from the program; called with the state locked.
QByteArray PtyPeer::answer(char c)
{
    QByteArray reply;
    // A carriage return ends the line and is never echoed. An empty line gets the prompt, when it
    // is on. A non-empty line is recorded as a command and goes to the responder.
    if (c == '\r') {
        if (m_line.isEmpty()) {
            if (m_prompt)
                reply = m_beforePrompt + '>';
        } else {
            m_commands.append(m_line);
            if (m_responder)
                reply = m_responder(m_line);
        }
        m_line.clear();
    } else {
        // The byte whose position in the line equals m_droppedEcho gets no echo. With the index
        // set to 2, "ABCD\r" echoes A, B and D.
        const bool dropped = m_line.size() == m_droppedEcho;
        m_line.append(c);
        if (!dropped && m_echo == Echo::Normal)
            reply = QByteArray(1, c);
        else if (!dropped && m_echo == Echo::UpperCase)
            reply = QByteArray(1, c).toUpper();
    }
    return reply;
}

} // namespace varnis::test
