// Device search, identification, connector polling and the disconnected state of the measuring station.
//
// DeviceLink acts on the Station it belongs to: it chooses and opens the port, probes the instrument,
// reads its identification reply into DeviceState, polls the cooler connector while the station is idle
// and puts the station into the disconnected state when an unexpected error reaches it. Everything here
// runs on the GUI thread; window effects go through MeasurementView.
#pragma once

#include <QByteArray>
#include <exception>

namespace varnis
{

class ComPort;
class Station;

class DeviceLink
{
public:
    // How long Reconnect keeps the splash up after the search, and the pause between "st" and "id" (the
    // readout program's search makes the same pause).
    static constexpr int DefaultReconnectWaitMs = 2000;
    static constexpr int IdentifyDelayMs = 500;

    // The pause between "st" and "id" that the instrument needs. The window is served meanwhile (timers,
    // painting), while replies are held back from the framers as in a handshake wait: nothing that
    // arrives during it is handled before "id" has gone out.
    static void IdentifyPause(ComPort &port);

    explicit DeviceLink(Station &station);

    // Chooses the port, opens it and probes it with "st"; on an answer sends "id" and returns the COM
    // number, the port left open. -1 when nothing answered; the port is then closed. An error while
    // probing is not caught here and reaches the caller.
    int SearchDevice();
    // True while a search runs: its pause serves timers and the menus, which must not start a command or
    // another search in the middle of it.
    bool searching() const { return m_searching; }

    // DataID: the identification reply without its leading " kr". Throws ConversionError when the
    // firmware part is not an integer (after IdReplyText and DeviceModel were set).
    void DataIDStringPacket(const QByteArray &text);

    // Connector polling: Timer1 arms KM, KM sends "km", DataKM reads the answer.
    void Timer1Timer();
    void KMTimer();
    void DataKMStringPacket(const QByteArray &text);

    // The disconnected state, entered silently for any unexpected error. Never throws.
    void AppEventsException(std::exception_ptr error);

    // Menu "&Reconnect": a new search behind the splash. Errors of the search reach the caller after
    // the splash was taken down.
    void Reconnect1Click();

    void setReconnectWaitMs(int ms) { m_reconnectWaitMs = ms; }
    int reconnectWaitMs() const { return m_reconnectWaitMs; }

private:
    void closePortDeferred();
    void applyModelConsequences();

    Station &m_station;
    int m_reconnectWaitMs = DefaultReconnectWaitMs;
    // Counts the openings made by the search, so that a deferred close never hits a later connection.
    unsigned m_openGeneration = 0;
    bool m_searching = false;
};

} // namespace varnis
