// ComPort: opening a termios device, the reader thread, flushing, writing and the consuming wait.
#include "measure/link/ComPortImpl.h"

#include "measure/link/PortHolder.h"

#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Installation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace varnis
{

namespace
{

constexpr int kNoPort = 65535;
constexpr int kHighestListedPort = 50;
// How long a write may wait for room in a full output queue before the port counts as broken.
constexpr int kWriteStallMs = 1000;

PortError systemError(const QString &what, int err)
{
    return PortError(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))).toStdString());
}

// The device of a port that the search found could not be opened or set up.
PortOpenError openError(const QString &what, int err)
{
    const QString summary = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
    QString text = summary;
    if (err == EACCES || err == EPERM) {
        // Serial devices belong to the group dialout. The package's device rule gives the user at the seat
        // a converter as it is plugged in, so with the rule in place a converter plugged in before (or
        // while udev had not read the rule) is what is left; only an administrator can change groups.
        if (DeviceRuleInstalled())
            text += QStringLiteral(
                ".\n\nThis user may not use the port. The package's device rule is installed: unplug the "
                "converter and plug it in again, so that the rule gives this user access. If the port still "
                "cannot be opened, ask the administrator to add you to the group 'dialout' (an operator "
                "cannot add themselves), then log in again.");
        else
            text += QStringLiteral(
                ".\n\nThis user may not use the port: add the user to the group 'dialout' and log in again, "
                "or install the package's device rule.");
    }
    return PortOpenError(summary.toStdString(), text.toStdString(), err);
}

// The port is held by another program (its lock, or its exclusive mode): named with its process where
// that can be read, so that the operator knows which window to close.
PortOpenError inUseError(int comNumber, const QString &path, int err)
{
    QString summary =
        QStringLiteral("Cannot open COM%1 (%2): in use by another program").arg(comNumber).arg(path);
    if (const std::optional<PortHolder> holder = FindPortHolder(path)) {
        summary += holder->name.isEmpty()
                       ? QStringLiteral(" (process %1)").arg(holder->pid)
                       : QStringLiteral(" (%1, process %2)").arg(holder->name).arg(holder->pid);
    }
    const QString text = summary + QStringLiteral(".\n\nClose that program, then search for the instrument "
                                                  "again with Reconnect.");
    return PortOpenError(summary.toStdString(), text.toStdString(), err);
}

void configureLine(int fd, const QString &path)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        throw openError(QStringLiteral("Cannot set up %1").arg(path), errno);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B57600);
    cfsetospeed(&tio, B57600);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        throw openError(QStringLiteral("Cannot set up %1").arg(path), errno);
    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal has no modem lines; that is no reason to refuse it.
    if (ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        throw openError(QStringLiteral("Cannot raise DTR and RTS on %1").arg(path), errno);
}

} // namespace

qint64 currentTick()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 55;
}

ComPort::Impl::Impl(ComPort *owner) : q(owner)
{
    timeoutTimer.setInterval(55);
    QObject::connect(&timeoutTimer, &QTimer::timeout, q, [this] { checkTimeouts(); });
}

bool ComPort::Impl::popLocked(char &c)
{
    if (!hasQueuedLocked())
        return false;
    c = queue.at(head++);
    if (head == queue.size()) {
        queue.clear();
        head = 0;
    } else if (head >= 4096 && head * 2 >= queue.size()) {
        queue.remove(0, head);
        head = 0;
    }
    return true;
}

void ComPort::Impl::clearQueueLocked()
{
    queue.clear();
    head = 0;
}

void ComPort::Impl::ensureOpen()
{
    if (open)
        return;
    if (!autoOpen)
        throw PortError("The serial port is not open");
    q->open();
}

void ComPort::Impl::readerLoop(int deviceFd, int stopFd)
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{deviceFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        bool gotData = false;
        bool dead = false;
        {
            // Read under the queue lock so that a flush cannot fall between a read and its append.
            std::lock_guard lock(queueMutex);
            for (;;) {
                const ssize_t n = ::read(deviceFd, buffer, sizeof buffer);
                if (n > 0) {
                    queue.append(buffer, n);
                    gotData = true;
                    if (n < ssize_t(sizeof buffer))
                        break;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // With VMIN and VTIME 0 a read of nothing is no hang-up: a flush can empty the queue
                // between poll and read. A real hang-up shows as an error or as POLLHUP below.
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    dead = true;
                break;
            }
            // A hang-up keeps reporting itself; stop rather than spin once nothing more can be read.
            if (!gotData && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
                dead = true;
            if (dead)
                hungUp = true;
        }
        queueCv.notify_all();
        if (gotData)
            postDispatch();
        if (dead)
            return;
    }
    std::lock_guard lock(queueMutex);
    hungUp = true;
    queueCv.notify_all();
}

ComPort::ComPort(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

ComPort::~ComPort()
{
    close();
    // The framers refer to this port's state, which goes before QObject deletes the children.
    while (!d->packets.isEmpty())
        delete d->packets.constFirst();
}

QString ComPort::deviceForComNumber(int comNumber)
{
    if (comNumber <= 0 || comNumber >= kNoPort)
        return {};
    QString dir = qEnvironmentVariable("VARNIS_DEV_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/dev");
    return QStringLiteral("%1/ttyUSB%2").arg(dir).arg(comNumber - 1);
}

QList<int> ComPort::existingPorts()
{
    QList<int> ports;
    for (int n = 1; n <= kHighestListedPort; ++n) {
        if (QFileInfo::exists(deviceForComNumber(n)))
            ports.append(n);
    }
    return ports;
}

void ComPort::setComNumber(int n)
{
    d->comNumber = n < 0 ? kNoPort : n;
}

int ComPort::comNumber() const
{
    return d->comNumber;
}

void ComPort::setAutoOpen(bool on)
{
    d->autoOpen = on;
}

void ComPort::setPortPrompt(Dialogs *dialogs)
{
    d->portPrompt = dialogs;
}

void ComPort::setExceptionHandler(std::function<void(std::exception_ptr)> handler)
{
    d->exceptionHandler = std::move(handler);
}

void ComPort::open()
{
    if (d->open)
        return;
    if (d->comNumber == 0) {
        if (!d->portPrompt)
            throw PortError("No serial port selected");
        const std::optional<int> chosen = d->portPrompt->choosePort(existingPorts());
        if (!chosen)
            throw PortError("No serial port selected");
        d->comNumber = *chosen;
    }
    const QString path = deviceForComNumber(d->comNumber);
    if (path.isEmpty())
        throw PortError(QStringLiteral("COM%1 names no serial port").arg(d->comNumber).toStdString());

    std::lock_guard io(d->ioMutex);
    if (d->open)
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EBUSY)
        throw inUseError(d->comNumber, path, EBUSY); // another program set its exclusive mode
    if (fd < 0)
        throw openError(QStringLiteral("Cannot open COM%1 (%2)").arg(d->comNumber).arg(path), errno);
    // One program at a time: two would take each other's replies. The lock covers root too, whom the
    // exclusive mode lets through; both go with the descriptor, so a program that dies frees the port.
    // A file system without locks (none known for devices) leaves the exclusive mode alone to guard it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        throw inUseError(d->comNumber, path, EWOULDBLOCK);
    }
    // Refuses later opens by other users' programs that take no lock (a terminal program, for one); a
    // device that has no such mode is used all the same.
    ::ioctl(fd, TIOCEXCL);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        if (wakeFd < 0)
            throw openError(QStringLiteral("Cannot open COM%1").arg(d->comNumber), errno);
        configureLine(fd, path);
    } catch (...) {
        ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
        throw;
    }
    {
        std::lock_guard lock(d->queueMutex);
        d->clearQueueLocked();
        d->hungUp = false;
    }
    d->fd = fd;
    d->wakeFd = wakeFd;
    d->reader = std::thread([impl = d.get(), fd, wakeFd] { impl->readerLoop(fd, wakeFd); });
    d->open = true;
}

void ComPort::close()
{
    {
        std::lock_guard io(d->ioMutex);
        if (d->fd < 0)
            return;
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(d->wakeFd, &one, sizeof one);
        d->reader.join();
        // The exclusive mode would outlive this descriptor while another one keeps the terminal open.
        ::ioctl(d->fd, TIOCNXCL);
        ::close(d->fd);
        ::close(d->wakeFd);
        d->fd = -1;
        d->wakeFd = -1;
        std::lock_guard lock(d->queueMutex);
        d->open = false;
        d->clearQueueLocked();
        d->hungUp = false;
    }
    // Waits on other threads see the closed port and give up.
    d->queueCv.notify_all();
    d->dropPartialPackets();
}

bool ComPort::isOpen() const
{
    return d->open;
}

bool ComPort::inPacketHandler() const
{
    return d->inHandler;
}

void ComPort::FlushInBuffer()
{
    d->ensureOpen();
    std::lock_guard io(d->ioMutex);
    if (d->fd < 0)
        throw PortError("The serial port is not open");
    std::lock_guard lock(d->queueMutex);
    // A device that hung up cannot be flushed; there is nothing left to discard in it anyway.
    tcflush(d->fd, TCIFLUSH);
    d->clearQueueLocked();
}

void ComPort::FlushOutBuffer()
{
    // PutChar hands every byte to the device at once, so this layer never holds unsent output. The
    // device's own queue is left alone on purpose: tcflush(TCOFLUSH) can still catch the closing CR of
    // the command sent just before (in the driver, and on a pseudo-terminal even after it reached the
    // far side's buffer), and that command would be lost although SendCommand reported it sent.
    d->ensureOpen();
    std::lock_guard io(d->ioMutex);
    if (d->fd < 0)
        throw PortError("The serial port is not open");
}

void ComPort::PutChar(char c)
{
    d->ensureOpen();
    std::lock_guard io(d->ioMutex);
    if (d->fd < 0)
        throw PortError("The serial port is not open");
    for (;;) {
        const ssize_t n = ::write(d->fd, &c, 1);
        if (n == 1)
            return;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output queue is full: the byte goes as soon as the line has room, within a bound.
            pollfd pfd{d->fd, POLLOUT, 0};
            const int r = poll(&pfd, 1, kWriteStallMs);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
                throw PortError("Cannot write to the serial port: the output does not drain");
            continue;
        }
        throw systemError(QStringLiteral("Cannot write to the serial port"), n < 0 ? errno : EIO);
    }
}

bool ComPort::WaitForString(const QByteArray &text, int ticks, bool yield, bool ignoreCase)
{
    using namespace std::chrono;
    d->ensureOpen();
    const bool onOwner = QCoreApplication::instance() && QThread::currentThread() == thread();
    const qint64 startTick = currentTick();
    const auto deadline = tickStart(startTick + qint64(ticks) + 1);
    // Framer deliveries and time-outs are held back for the life of the wait.
    const DeliveryHold hold(*this);

    qsizetype matched = 0;
    std::unique_lock lock(d->queueMutex);
    for (;;) {
        bool found = text.isEmpty();
        char c;
        while (!found && d->popLocked(c)) {
            if (sameChar(c, text.at(matched), ignoreCase)) {
                found = ++matched == text.size();
            } else {
                matched = sameChar(c, text.at(0), ignoreCase) ? 1 : 0;
                found = matched == text.size();
            }
        }
        const bool expired = currentTick() - startTick > ticks;
        if (found)
            return !expired;
        // A closed or hung-up port brings nothing more; the outcome is already certain.
        if (expired || !d->open || d->hungUp)
            return false;
        const auto bytesOrEnd = [this] { return d->hasQueuedLocked() || d->hungUp || !d->open; };
        if (onOwner && yield) {
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
            // Short bound: events posted to this thread do not wake the condition variable.
            d->queueCv.wait_until(lock, std::min(deadline, steady_clock::now() + milliseconds(2)),
                                  bytesOrEnd);
        } else {
            d->queueCv.wait_until(lock, deadline, bytesOrEnd);
        }
    }
}

void ComPort::Impl::hold()
{
    std::lock_guard lock(queueMutex);
    ++holdCount;
}

void ComPort::Impl::release()
{
    {
        std::lock_guard lock(queueMutex);
        --holdCount;
    }
    // The owning thread goes on with whatever the hold left in the queue.
    postDispatch();
}

ComPort::DeliveryHold::DeliveryHold(ComPort &port) : m_port(port)
{
    m_port.d->hold();
}

ComPort::DeliveryHold::~DeliveryHold()
{
    m_port.d->release();
}

const QList<DataPacket *> &ComPort::packets() const
{
    return d->packets;
}

} // namespace varnis
