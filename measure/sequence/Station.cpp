// The station's port, framers, timers and handlers, wired together; unexpected errors go to the disconnected
// state.
#include "measure/sequence/Station.h"

#include "measure/sequence/DeviceLink.h"
#include "measure/sequence/MeasurementSequence.h"

namespace varnis
{

namespace
{

QTimer *makeTimer(QObject *parent, int intervalMs, bool singleShot)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    // Their intervals are part of a measurement's length: a coarse timer may fire 5 % early or late.
    timer->setTimerType(Qt::PreciseTimer);
    return timer; // stopped until a handler starts it
}

} // namespace

Station::Station(MeasurementView &view, QObject *parent)
    : QObject(parent), view(view), comPort(new ComPort(this)), framers(createMainFramers(*comPort)),
      channel(*comPort), SF_GO(makeTimer(this, 500, true)), GO(makeTimer(this, 1000, true)),
      KM(makeTimer(this, 500, false)), Timer1(makeTimer(this, 1500, false)),
      tables(std::make_unique<SampleTables>())
{
    m_link = std::make_unique<DeviceLink>(*this);
    m_sequence = std::make_unique<MeasurementSequence>(*this);

    comPort->setExceptionHandler([this](std::exception_ptr error) { handleException(error); });

    // Every handler runs guarded: an error that leaves it puts the station into the disconnected state.
    const auto guarded = [this](auto handler) {
        return [this, handler] {
            try {
                handler();
            } catch (...) {
                handleException(std::current_exception());
            }
        };
    };
    const auto guardedPacket = [this](auto handler) {
        return [this, handler](const QByteArray &text) {
            try {
                handler(text);
            } catch (...) {
                handleException(std::current_exception());
            }
        };
    };
    framers.DataID->OnStringPacket =
        guardedPacket([this](const QByteArray &t) { link().DataIDStringPacket(t); });
    framers.DataTR->OnStringPacket =
        guardedPacket([this](const QByteArray &t) { sequence().DataTRStringPacket(t); });
    framers.DataUUA->OnStringPacket =
        guardedPacket([this](const QByteArray &t) { sequence().DataUUAStringPacket(t); });
    framers.DataKM->OnStringPacket =
        guardedPacket([this](const QByteArray &t) { link().DataKMStringPacket(t); });

    connect(SF_GO, &QTimer::timeout, this, guarded([this] { sequence().SF_GOTimer(); }));
    connect(GO, &QTimer::timeout, this, guarded([this] { sequence().GOTimer(); }));
    connect(KM, &QTimer::timeout, this, guarded([this] { link().KMTimer(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { link().Timer1Timer(); }));
}

Station::~Station()
{
    // The heater worker sends through the channel and the port; it ends before they go.
    m_sequence.reset();
    m_link.reset();
    for (QTimer *timer : {SF_GO, GO, KM, Timer1})
        timer->stop();
    comPort->close();
}

DeviceLink &Station::link()
{
    return *m_link;
}

MeasurementSequence &Station::sequence()
{
    return *m_sequence;
}

void Station::handleException(std::exception_ptr error)
{
    link().AppEventsException(error);
}

} // namespace varnis
