// Figures of the main window as the operator feels it, shown on the offscreen platform against the simulated
// instrument streaming in real time (measuring time 2 s, time step 20 ms: 50 packets a second):
//   measurement_overhead_pct  wall time of a whole measurement (both polarities) from Measure to the results
//                             shown, above the sum of the waits the sequence itself prescribes (its timers
//                             and command pauses, the two series, the pause between the polarities, every
//                             handshake at line speed); median of runs;
//   gui_stall_max_ms          the worst lateness of a probe timer on the GUI thread over all measurement
//                             runs, the chart drawing the samples as they come;
//   gui_stall_idle_max_ms     the same probe over 10 s of the idle window, for comparison;
//   gui_stall_program_max_ms  the lateness of the same probe less the part of it during which a control
//                             thread of this process, running the same probe, was late too: the host pauses
//                             whole processes now and then (up to about 100 ms), which no program can help,
//                             so only what is left is the program's own stall;
//   gui_event_cpu_max_ms      the longest thread-CPU time (CLOCK_THREAD_CPUTIME_ID) the GUI thread spent in
//                             one event without letting the event loop run: the events sent from its
//                             handler included, a wait of the handler in the event loop (a handshake)
//                             ending the stretch, the events run inside the wait counted as their own.
// The last two are taken over three windows: a whole measurement, a Reconnect, and a measurement followed by
// the Auto Save of a 1 000-row history; each is the median over the runs of each run's worst, and the figure
// printed is the worst window's. Each run's parts and each window's figures go to stderr.
//   gui_event_cpu_min5_ms[window]  per window, the least of the five runs' longest events, with that event
//                             and its handler: a host that stops the thread now and then lengthens some
//                             runs' worst event, the program's own work is in every run.
#include "BenchStation.h"

#include "bench/history/HistoryBenchRows.h"
#include "history/data/HistoryTable.h"
#include "history/window/TfrmReport.h"
#include "mainwin/Form1Unit.h"
#include "measure/link/CommandChannel.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "sim/Simulator.h"
#include "tests/support/ProgramFolder.h"
#include "ui/VarnisApplication.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDate>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using varnis::bench::handshakeLineMs;

constexpr int Runs = 5;
constexpr int ProbeIntervalMs = 4;
constexpr int RunLimitMs = 120000;
constexpr int IdleProbeMs = 10000;
constexpr int HistoryRows = 1000;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A stretch of time during which a probe was late: from when its tick was due to when it came.
struct Late {
    Clock::time_point due, came;
};

// How much of `late` is not covered by any of `pauses` (sorted, apart from each other).
double uncoveredMs(const Late &late, const std::vector<Late> &pauses)
{
    double covered = 0;
    const auto first = std::lower_bound(pauses.begin(), pauses.end(), late.due,
                                        [](const Late &p, Clock::time_point t) { return p.came < t; });
    for (auto p = first; p != pauses.end() && p->due < late.came; ++p)
        covered += std::max(0.0, msBetween(std::max(late.due, p->due), std::min(late.came, p->came)));
    return msBetween(late.due, late.came) - covered;
}

// The control probe: a bare sleep loop in a thread of its own, with the probe's interval, noting every
// stretch it came late. What the host does to the whole process shows here as well as on the GUI thread.
class ControlProbe
{
public:
    ControlProbe() : m_thread([this] { run(); }) {}
    ~ControlProbe()
    {
        m_stop = true;
        m_thread.join();
    }

    std::vector<Late> pauses() const
    {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

private:
    void run()
    {
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(ProbeIntervalMs);
        while (!m_stop) {
            std::this_thread::sleep_until(due);
            const Clock::time_point now = Clock::now();
            if (now > due) {
                std::lock_guard lock(m_mutex);
                m_pauses.push_back({due, now});
            }
            due = now + std::chrono::milliseconds(ProbeIntervalMs);
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Late> m_pauses;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A timer on the GUI thread that notes each stretch by which one of its ticks came later than due.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(Clock::now()); });
    }
    void start()
    {
        m_late.clear();
        m_last = Clock::now();
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        tick(Clock::now()); // the stretch since the last tick counts too
    }
    // The worst lateness of the last window.
    double worstMs() const
    {
        double worst = 0;
        for (const Late &l : m_late)
            worst = std::max(worst, msBetween(l.due, l.came));
        return worst;
    }
    // The worst lateness of the last window that the control probe was not late for as well.
    double worstProgramMs(const std::vector<Late> &controlPauses) const
    {
        double worst = 0;
        for (const Late &l : m_late)
            worst = std::max(worst, uncoveredMs(l, controlPauses));
        return worst;
    }

private:
    void tick(Clock::time_point now)
    {
        const Clock::time_point due = m_last + std::chrono::milliseconds(ProbeIntervalMs);
        if (now > due)
            m_late.push_back({due, now});
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    std::vector<Late> m_late;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The application object with the thread-CPU time of each event the GUI thread handles, counted in the
// stretches in which the event loop cannot run. An event sent from a handler (a paint inside a repaint) is
// part of the handler's stretch. A handler that waits in the event loop (a handshake, WaitMs) ends its
// stretch there: the events run inside the wait are stretches of their own, and the handler's next stretch
// begins when one of them returns to it. A wait is seen by the event dispatcher waking up or going to sleep
// while events are being handled; it ends the stretch of every event on the stack.
class ProbedApplication : public varnis::VarnisApplication
{
public:
    ProbedApplication(int &argc, char **argv) : VarnisApplication(argc, argv)
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
        if (!dispatcher)
            return;
        const auto waiting = [this] {
            const double now = threadCpuMs();
            for (Frame &f : m_frames) {
                endStretch(f, now);
                f.waits = true;
            }
        };
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, waiting, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, waiting, Qt::DirectConnection);
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return VarnisApplication::notify(receiver, event);
        // Named before it is handled: the receiver may be gone after its event (a deferred delete).
        std::string name = m_recording ? describe(receiver, event->type()) : std::string();
        const double start = threadCpuMs();
        if (!m_frames.empty() && m_frames.back().waits)
            endStretch(m_frames.back(), start); // handed out by the dispatcher inside a wait
        m_frames.push_back({std::move(name), start});
        const bool result = VarnisApplication::notify(receiver, event); // it lets no error escape
        const double end = threadCpuMs();
        endStretch(m_frames.back(), end);
        m_frames.pop_back();
        if (!m_frames.empty() && m_frames.back().waits)
            m_frames.back().stretchStartMs = end; // back in the waiting handler
        return result;
    }

    void startRecording()
    {
        m_worstMs = 0;
        m_recording = true;
    }
    double stopRecording()
    {
        m_recording = false;
        return m_worstMs;
    }
    // The event that took the longest: its type, the receiver's class and name (or its parent's), and the
    // handler of that receiver when it is known.
    const std::string &worstEvent() const { return m_worstEvent; }
    void nameHandler(const QObject *receiver, std::string handler)
    {
        m_handlers[receiver] = std::move(handler);
    }

private:
    struct Frame {
        std::string name;
        double stretchStartMs; // thread-CPU time when its current stretch began; NaN between stretches
        bool waits = false;    // it has waited in the event loop
    };

    void endStretch(Frame &f, double now)
    {
        if (std::isnan(f.stretchStartMs))
            return;
        const double ms = now - f.stretchStartMs;
        f.stretchStartMs = std::numeric_limits<double>::quiet_NaN();
        if (m_recording && ms > m_worstMs) {
            m_worstMs = ms;
            m_worstEvent = f.name;
        }
    }

    std::string describe(QObject *receiver, QEvent::Type type) const
    {
        QString text = QStringLiteral("event %1").arg(int(type));
        for (QObject *o = receiver; o; o = o->parent()) {
            text += (o == receiver ? QStringLiteral(" to ") : QStringLiteral(" in ")) +
                    QLatin1String(o->metaObject()->className());
            if (!o->objectName().isEmpty())
                text += QLatin1Char(' ') + o->objectName();
            if (o != receiver || !o->objectName().isEmpty() || !o->parent())
                break; // a named receiver, or its first parent, is enough to tell it
        }
        const auto handler = m_handlers.find(receiver);
        if (handler != m_handlers.end())
            text += QStringLiteral(": ") + QString::fromStdString(handler->second);
        return text.toStdString();
    }

    std::vector<Frame> m_frames; // the events being handled, outermost first
    bool m_recording = false;
    double m_worstMs = 0;
    std::string m_worstEvent;
    std::map<const QObject *, std::string> m_handlers;
};

// The main window, noting when it shows final results.
class ProbedForm : public varnis::TForm1
{
public:
    using TForm1::TForm1;
    std::optional<Clock::time_point> shownAt;
    QEventLoop *waiting = nullptr;
    void ShowResults() override
    {
        TForm1::ShowResults();
        shownAt = Clock::now();
        if (waiting)
            waiting->quit();
    }
};

// The three probes over one window of the program's work.
struct Probes {
    ProbedApplication &app;
    ControlProbe &control;
    StallProbe stall;

    void start()
    {
        app.startRecording();
        stall.start();
    }
    struct Worst {
        double stallMs, programStallMs, eventCpuMs;
        std::string longestEvent;
    };
    Worst stop()
    {
        stall.stop();
        const double cpu = app.stopRecording();
        return {stall.worstMs(), stall.worstProgramMs(control.pauses()), cpu, app.worstEvent()};
    }
};

struct Run {
    double wallMs = 0;
    double prescribedMs = 0;
    Probes::Worst worst{};
};

// The sum of the waits of one measurement as the sequence prescribes them, from its own parameters and the
// commands it actually sent. In the "-" series the pause after "go" runs while the samples stream.
std::optional<double> prescribedMs(varnis::Station &station, const std::vector<std::string> &sent)
{
    varnis::MeasurementSequence &seq = station.sequence();
    const varnis::MeasurementSettings &s = station.settings;
    const std::vector<std::string> expected = {
        "ga",
        "sf " + std::to_string((s.Tstep - 20) / 20),
        "sc " + std::to_string(s.Icur),
        "di 0",
        "go" + std::to_string(std::min(s.Tmeas / s.Tstep, varnis::MeasurementSequence::LastRow)),
        "di 1",
        "go" + std::to_string(std::min(s.Tmeas / s.Tstep, varnis::MeasurementSequence::LastRow))};
    if (sent != expected)
        return std::nullopt;
    double lineMs = 0;
    for (const std::string &c : sent)
        lineMs += handshakeLineMs(QByteArray::fromStdString(c));
    const double pause = seq.commandPauseMs();
    const double seriesMs =
        double(std::min(s.Tmeas / s.Tstep, varnis::MeasurementSequence::LastRow)) * s.Tstep;
    return lineMs + station.SF_GO->interval() + 3 * pause + seriesMs + double(seq.relaxLengthMs()) +
           station.GO->interval() + pause + std::max(pause, seriesMs);
}

std::optional<Run> measureOnce(ProbedForm &form, varnis::sim::Simulator &instrument, Probes &probes)
{
    varnis::Station &station = form.station();
    const std::size_t before = instrument.commands().size();
    form.shownAt.reset();

    probes.start();
    const Clock::time_point start = Clock::now();
    form.MButton->click();
    if (!form.shownAt) {
        QEventLoop loop;
        form.waiting = &loop;
        QTimer::singleShot(RunLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
        form.waiting = nullptr;
    }
    Run run;
    run.worst = probes.stop();
    if (!form.shownAt) {
        std::fprintf(stderr, "no results shown; status: %s\n", qPrintable(form.RzStatusPane2->text()));
        return std::nullopt;
    }
    run.wallMs = msBetween(start, *form.shownAt);

    const std::vector<std::string> all = instrument.commands();
    const std::vector<std::string> sent(all.begin() + std::ptrdiff_t(before), all.end());
    const std::optional<double> prescribed = prescribedMs(station, sent);
    if (!prescribed) {
        std::fprintf(stderr, "unexpected commands during the measurement:");
        for (const std::string &c : sent)
            std::fprintf(stderr, " \"%s\"", c.c_str());
        std::fprintf(stderr, "\n");
        return std::nullopt;
    }
    run.prescribedMs = *prescribed;
    return run;
}

// Options › Reconnect as the operator chooses it, from the event loop; the window's worst over it.
std::optional<Probes::Worst> reconnectOnce(ProbedForm &form, Probes &probes)
{
    probes.start();
    bool done = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        form.Reconnect1->trigger();
        done = true;
        loop.quit();
    });
    QTimer::singleShot(RunLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    const Probes::Worst worst = probes.stop();
    if (!done || !form.MButton->isEnabled()) {
        std::fprintf(stderr, "the Reconnect did not find the instrument again\n");
        return std::nullopt;
    }
    return worst;
}

// One window's figures over its runs: each the median of the runs' worst, and the least of the runs' longest
// events with what it was.
struct WindowFigures {
    const char *name;
    const char *key; // the window in the printed figure's name
    std::vector<double> programStallMs, eventCpuMs;
    std::vector<std::string> longestEvents;

    void add(const Probes::Worst &w)
    {
        programStallMs.push_back(w.programStallMs);
        eventCpuMs.push_back(w.eventCpuMs);
        longestEvents.push_back(w.longestEvent);
    }
    void report() const
    {
        std::fprintf(stderr, "%s: program stall %.1f ms, event CPU %.1f ms (medians of %zu runs)\n", name,
                     median(programStallMs), median(eventCpuMs), programStallMs.size());
    }
    void printLeastLongestEvent() const
    {
        const auto least = std::min_element(eventCpuMs.begin(), eventCpuMs.end()) - eventCpuMs.begin();
        std::printf("gui_event_cpu_min%zu_ms[%s] %.1f ms (%s)\n", eventCpuMs.size(), key, eventCpuMs[least],
                    longestEvents[std::size_t(least)].c_str());
    }
};

void reportRun(const char *window, int r, const Probes::Worst &w)
{
    std::fprintf(stderr, "%s run %d: stall %.1f ms, program stall %.1f ms, event CPU %.1f ms (%s)\n", window,
                 r + 1, w.stallMs, w.programStallMs, w.eventCpuMs, w.longestEvent.c_str());
}

// The handlers behind the receivers whose events run the program's work while it measures.
void nameHandlers(ProbedApplication &app, ProbedForm &form)
{
    varnis::Station &station = form.station();
    app.nameHandler(station.SF_GO, "MeasurementSequence::SF_GOTimer");
    app.nameHandler(station.GO, "MeasurementSequence::GOTimer");
    app.nameHandler(station.KM, "DeviceLink::KMTimer");
    app.nameHandler(station.Timer1, "DeviceLink::Timer1Timer");
    app.nameHandler(station.comPort, "the port's dispatch to the framers' packet handlers");
    // The window's one timer of its own batches the chart's points.
    const QList<QTimer *> timers = form.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    if (timers.size() == 1)
        app.nameHandler(timers.front(), "TForm1::flushChart");
}

} // namespace

int main(int argc, char **argv)
{
    ProbedApplication app(argc, argv);
    app.applyIcebergClassico();
    ControlProbe control;

    varnis::test::ProgramFolder folder(QStringLiteral("Varnis2"));
    if (!folder.isValid() ||
        !folder.writeDataFile(QStringLiteral("Varnis2.INI"),
                              "[Parameters]\r\nIcur=40\r\nTmeas=2000\r\nT=20\r\nCheckPolarity=0\r\n"))
        return 1;

    varnis::sim::SimConfig config;
    config.realTime = true;
    config.tau = 0.5;
    config.noise = 0.01;
    varnis::sim::Simulator &instrument = folder.attachInstrument(config, 0, "FT232R KR7750", "VS000001");

    varnis::bench::SilentDialogs dialogs;
    varnis::TForm1Options options;
    options.programPath = folder.programPath();
    options.arguments = QStringList{options.programPath};
    options.dialogs = &dialogs;
    ProbedForm form(options);
    form.FormCreate();
    form.show();
    nameHandlers(app, form);
    if (!form.MButton->isEnabled()) {
        std::fprintf(stderr, "the simulated instrument was not found\n");
        return 1;
    }

    // The same probe over the same time with the window idle (connector polling only): what the machine
    // and the platform alone cost, to read the figure against.
    Probes probes{app, control, {}};
    varnis::WaitMs(500);
    probes.start();
    varnis::WaitMs(IdleProbeMs);
    const double idleStall = probes.stop().stallMs;

    // Whole measurements, without a history window as before.
    WindowFigures measurement{"measurement", "measurement", {}, {}, {}};
    std::vector<double> overheads;
    double worstStall = 0;
    for (int r = 0; r < Runs; ++r) {
        varnis::WaitMs(500); // the window settles, the connector polling runs as between real measurements
        const std::optional<Run> run = measureOnce(form, instrument, probes);
        if (!run || dialogs.messages != 0)
            return 1;
        const double overhead = (run->wallMs - run->prescribedMs) / run->prescribedMs * 100.0;
        std::fprintf(stderr,
                     "measurement run %d: %.1f ms from Measure to results, %.1f ms prescribed (%.2f %%)\n",
                     r + 1, run->wallMs, run->prescribedMs, overhead);
        reportRun("measurement", r, run->worst);
        overheads.push_back(overhead);
        worstStall = std::max(worstStall, run->worst.stallMs);
        measurement.add(run->worst);
    }

    WindowFigures reconnect{"reconnect", "reconnect", {}, {}, {}};
    for (int r = 0; r < Runs; ++r) {
        varnis::WaitMs(500);
        const std::optional<Probes::Worst> worst = reconnectOnce(form, probes);
        if (!worst || dialogs.messages != 0)
            return 1;
        reportRun("reconnect", r, *worst);
        reconnect.add(*worst);
    }

    // Auto Save on, and a history of 1 000 rows before each measurement: the row it adds saves them all.
    form.createHistoryWindow();
    varnis::TfrmReport &history = *form.historyWindow();
    history.miAutoSave->setChecked(true);
    history.miAutoSaveClick();
    const QList<varnis::HistoryRecord> rows = varnis::bench::SampleHistoryRows(HistoryRows);
    WindowFigures autoSave{"measurement and Auto Save", "measurement_autosave", {}, {}, {}};
    for (int r = 0; r < Runs; ++r) {
        history.mem.replaceRows(rows);
        history.Status->clear();
        varnis::WaitMs(500);
        const std::optional<Run> run = measureOnce(form, instrument, probes);
        if (!run || dialogs.messages != 0)
            return 1;
        if (history.mem.rowCount() != HistoryRows + 1 ||
            !history.Status->text().endsWith(QStringLiteral("(successfully saved)"))) {
            std::fprintf(stderr, "the Auto Save did not happen; status: %s\n",
                         qPrintable(history.Status->text()));
            return 1;
        }
        reportRun("measurement and Auto Save", r, run->worst);
        autoSave.add(run->worst);
    }

    double programStall = 0;
    double eventCpu = 0;
    for (const WindowFigures *w : {&measurement, &reconnect, &autoSave}) {
        w->report();
        programStall = std::max(programStall, median(w->programStallMs));
        eventCpu = std::max(eventCpu, median(w->eventCpuMs));
    }
    std::printf("measurement_overhead_pct %.2f %%\n", median(overheads));
    std::printf("gui_stall_max_ms %.1f ms\n", worstStall);
    std::printf("gui_stall_idle_max_ms %.1f ms\n", idleStall);
    std::printf("gui_stall_program_max_ms %.1f ms\n", programStall);
    std::printf("gui_event_cpu_max_ms %.1f ms\n", eventCpu);
    for (const WindowFigures *w : {&measurement, &reconnect, &autoSave})
        w->printLeastLongestEvent();
    return 0;
}
