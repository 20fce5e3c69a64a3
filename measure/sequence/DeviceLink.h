// Device search, identification, connector polling and the disconnected state of the measuring station.
//
// DeviceLink acts on the Station it belongs to: it chooses and opens the port, probes the instrument,
// reads its identification reply into DeviceState, polls the cooler connector while the station is idle
// and puts the station into the disconnected state when an unexpected error reaches it. Everything here
// runs on the GUI thread; window effects go through MeasurementView.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace varnis
{

class ComPort;
class Station;

class DeviceLink
{
public:
    // How long Reconnect keeps the splash up after the search.
    static constexpr int DefaultReconnectWaitMs = 2000;

    explicit DeviceLink(Station &station);

    // Chooses the port, opens it and probes it with "st"; on an answer sends "id" and returns the COM
    // number, the port left open. -1 when nothing answered or the search was stopped; the port is then
    // closed. An error while probing is not caught here and reaches the caller.
    int SearchDevice();
    // True while a search runs: its pause serves timers and the menus, which must not start a command or
    // another search in the middle of it.
    bool searching() const { return m_searching; }
    // True while a search or Reconnect's splash after it runs: the window's close waits for its end.
    bool busy() const { return m_searching || m_reconnecting; }
    // Ends a running search at its next step (the port closed, -1) and Reconnect's splash at once; the
    // program is closing. Nothing when none runs.
    void stopSearch();

    // The system's refusal of the port that the last search chose (no permission, busy, gone), with what
    // to do about it; empty when that search opened its port or chose none.
    const QString &openError() const { return m_openError; }
    // After a search that found nothing: the status pane keeps "DEVICE NOT FOUND", or, when the port could
    // not be opened, the reason, with the whole text in a message box. The next search that finds the
    // instrument clears the pane.
    void ReportOpenError();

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
    // the splash was taken down. A Reconnect chosen while one runs (its search or its splash) does nothing,
    // and Measure stays off until the splash is gone.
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
    bool m_reconnecting = false;
    bool m_stopRequested = false;
    QString m_openError, m_openErrorSummary;
    bool m_statusShowsOpenError = false;
};

} // namespace varnis
