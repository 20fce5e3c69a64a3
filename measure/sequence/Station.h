// The measuring station's state and instrument link, owned by the main window and driven by its handlers.
//
// Holds what the main window's unit keeps for the whole run: the port with its framers and timers, the
// settings, the device state, the cooler record, the results and the sample tables. DeviceLink (device
// search, identification, connector polling, disconnected state) and MeasurementSequence (Measure to
// results) act on it; the window reaches the operator through MeasurementView.
#pragma once

#include "core/HistoryRecord.h"
#include "core/StationTypes.h"
#include "measure/calc/SampleTables.h"
#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"
#include "measure/link/Framers.h"
#include "measure/sequence/MeasurementView.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace varnis
{

class DeviceLink;
class MeasurementSequence;

// Where the instrument link stands: a search found the instrument or not, or an unexpected error put the
// station into the disconnected state, which only Reconnect leaves.
enum class LinkState { NotSearched, Connected, NotFound, Disconnected };

class Station : public QObject
{
    Q_OBJECT
public:
    explicit Station(MeasurementView &view, QObject *parent = nullptr);
    ~Station() override;

    MeasurementView &view;
    HistorySink *history = nullptr; // set once the history window exists

    ComPort *comPort;    // the component ComPort
    MainFramers framers; // DataID, DataTR, DataUUA, DataKM
    CommandChannel channel;
    QTimer *SF_GO;  // 500 ms, single shot: configuration and start of the "+" series
    QTimer *GO;     // 1000 ms, single shot: start of the "-" series
    QTimer *KM;     // 500 ms: connector query
    QTimer *Timer1; // 1500 ms: arms KM while idle

    MeasurementSettings settings;
    DeviceState device;
    CoolerParams cooler;
    bool CorrectionsPossible = false;
    MeasurementResults results;
    bool ResultsValid = false;
    LinkState linkState = LinkState::NotSearched;
    std::unique_ptr<SampleTables> tables;

    DeviceLink &link();
    MeasurementSequence &sequence();

    // Every unexpected error of a handler ends here: the disconnected state, no message.
    void handleException(std::exception_ptr error);

private:
    std::unique_ptr<DeviceLink> m_link;
    std::unique_ptr<MeasurementSequence> m_sequence;
};

} // namespace varnis
