// Creates the framers of both programs on their port, in their matching order.
#include "measure/link/Framers.h"

namespace varnis
{

namespace
{

DataPacket *makeFramer(ComPort &port, const char *name, const char *start, const char *end, int ticks,
                       bool autoEnable, bool enabled)
{
    auto *packet = new DataPacket(&port, start, end, ticks, autoEnable, enabled);
    packet->setObjectName(QString::fromLatin1(name));
    return packet;
}

} // namespace

MainFramers createMainFramers(ComPort &port)
{
    MainFramers f{};
    f.DataID = makeFramer(port, "DataID", " kr", "\r", kReplyTimeoutTicks, true, true);
    f.DataTR = makeFramer(port, "DataTR", "[ ", " ]", kReplyTimeoutTicks, true, true);
    f.DataUUA = makeFramer(port, "DataUUA", "{ ", " }", kSampleTimeoutTicks, true, true);
    // Not re-armed: the connector query enables it for exactly one reply.
    f.DataKM = makeFramer(port, "DataKM", " ", "\r", kReplyTimeoutTicks, false, false);
    return f;
}

ReadoutFramers createReadoutFramers(ComPort &port)
{
    ReadoutFramers f{};
    f.DataID = makeFramer(port, "DataID", "kr", "\r", kReplyTimeoutTicks, true, true);
    f.DataTR = makeFramer(port, "DataTR", "[ ", " ]", kReplyTimeoutTicks, true, true);
    return f;
}

} // namespace varnis
