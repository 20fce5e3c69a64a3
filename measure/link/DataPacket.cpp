// DataPacket and the dispatcher: framer matching, delivery on the owning thread, time-outs, re-arming.
#include "measure/link/ComPortImpl.h"

#include <QDebug>
#include <QPointer>

namespace varnis
{

namespace
{

// Bytes handled per dispatch before the event loop gets a turn again.
constexpr int kDispatchBatch = 4096;

bool endsWith(const QByteArray &data, const QByteArray &tail)
{
    if (tail.isEmpty() || data.size() < tail.size())
        return false;
    const qsizetype offset = data.size() - tail.size();
    for (qsizetype i = 0; i < tail.size(); ++i) {
        if (!sameChar(data.at(offset + i), tail.at(i), true))
            return false;
    }
    return true;
}

} // namespace

DataPacket::DataPacket(ComPort *port, QByteArray startString, QByteArray endString, int timeoutTicks,
                       bool autoEnable, bool enabled)
    : QObject(port), s(std::make_unique<State>())
{
    Q_ASSERT(port && !startString.isEmpty() && !endString.isEmpty());
    s->port = port;
    s->startString = std::move(startString);
    s->endString = std::move(endString);
    s->timeOut = timeoutTicks;
    s->autoEnable = autoEnable;
    s->enabled = enabled;
    port->d->packets.append(this);
}

DataPacket::~DataPacket()
{
    s->port->d->packets.removeOne(this);
}

QByteArray DataPacket::startString() const
{
    return s->startString;
}

QByteArray DataPacket::endString() const
{
    return s->endString;
}

int DataPacket::timeOut() const
{
    return s->timeOut;
}

bool DataPacket::autoEnable() const
{
    return s->autoEnable;
}

void DataPacket::setEnabled(bool on)
{
    if (on == s->enabled)
        return;
    s->enabled = on;
    s->dropPartial();
}

bool DataPacket::isEnabled() const
{
    return s->enabled;
}

void ComPort::Impl::postDispatch()
{
    {
        std::lock_guard lock(queueMutex);
        if (dispatchPending || !hasQueuedLocked())
            return;
        dispatchPending = true;
    }
    QMetaObject::invokeMethod(
        q, [this] { dispatch(); }, Qt::QueuedConnection);
}

void ComPort::Impl::dispatch()
{
    {
        std::lock_guard lock(queueMutex);
        dispatchPending = false;
    }
    // A running handler holds all reception; its end asks for the next dispatch.
    if (inHandler)
        return;
    for (int n = 0; n < kDispatchBatch; ++n) {
        char c;
        {
            std::lock_guard lock(queueMutex);
            if (holdCount > 0 || !popLocked(c))
                return; // a wait posts a dispatch when it ends
        }
        QByteArray text;
        if (DataPacket *packet = feed(c, text)) {
            deliver(packet, text);
            return;
        }
    }
    postDispatch();
}

DataPacket *ComPort::Impl::feed(char c, QByteArray &text)
{
    for (DataPacket *packet : std::as_const(packets)) {
        DataPacket::State &st = *packet->s;
        if (!st.collecting)
            continue;
        // The collecting framer alone sees the bytes and looks only for its end string.
        st.data.append(c);
        if (!endsWith(st.data, st.endString))
            return nullptr;
        text = st.data.left(st.data.size() - st.endString.size());
        return packet;
    }
    for (DataPacket *packet : std::as_const(packets)) {
        DataPacket::State &st = *packet->s;
        if (!st.enabled)
            continue;
        st.window.append(c);
        if (st.window.size() > st.startString.size())
            st.window.remove(0, 1);
        if (!endsWith(st.window, st.startString) || st.window.size() != st.startString.size())
            continue;
        // First complete start string in the fixed order takes the capture.
        for (DataPacket *other : std::as_const(packets))
            other->s->window.clear();
        st.collecting = true;
        st.data.clear();
        st.startTick = currentTick();
        if (!timeoutTimer.isActive())
            timeoutTimer.start();
        return nullptr;
    }
    return nullptr;
}

void ComPort::Impl::deliver(DataPacket *packet, const QByteArray &text)
{
    DataPacket::State &st = *packet->s;
    st.enabled = false;
    st.dropPartial();
    // The bytes up to the packet's end are gone: no other framer keeps a partial start match.
    for (DataPacket *other : std::as_const(packets))
        other->s->window.clear();

    QPointer<DataPacket> alive(packet);
    std::exception_ptr error;
    inHandler = true;
    try {
        if (packet->OnStringPacket)
            packet->OnStringPacket(text);
    } catch (...) {
        error = std::current_exception();
    }
    inHandler = false;
    if (alive && alive->s->autoEnable)
        alive->setEnabled(true);
    postDispatch();

    // Reported only now that the handler has unwound, so the caller may close the port here.
    if (error) {
        if (exceptionHandler) {
            exceptionHandler(error);
        } else {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                qWarning("Unhandled error in a packet handler: %s", e.what());
            } catch (...) {
                qWarning("Unhandled error in a packet handler");
            }
        }
    }
}

void ComPort::Impl::checkTimeouts()
{
    if (inHandler)
        return;
    {
        std::lock_guard lock(queueMutex);
        if (holdCount > 0)
            return;
    }
    const qint64 now = currentTick();
    bool anyCollecting = false;
    for (DataPacket *packet : std::as_const(packets)) {
        DataPacket::State &st = *packet->s;
        if (!st.collecting)
            continue;
        if (now - st.startTick > st.timeOut) {
            // Silently: no time-out handler, and no re-arming.
            st.enabled = false;
            st.dropPartial();
        } else {
            anyCollecting = true;
        }
    }
    if (!anyCollecting)
        timeoutTimer.stop();
}

void ComPort::Impl::dropPartialPackets()
{
    for (DataPacket *packet : std::as_const(packets))
        packet->s->dropPartial();
}

} // namespace varnis
