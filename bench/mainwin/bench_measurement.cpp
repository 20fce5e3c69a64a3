// Two figures of whole measurements (both polarities, measuring time 2 s, time step 20 ms: 50 packets a
// second) in the main window, shown on the offscreen platform, against the simulated instrument streaming
// in real time:
//   measurement_overhead_pct  wall time from Measure to the results shown, above the sum of the waits the
//                             sequence itself prescribes (its timers and command pauses, the two series, the
//                             pause between the polarities, every handshake at line speed); median of runs;
//   gui_stall_max_ms          the worst lateness of a probe timer on the GUI thread over all runs, the chart
//                             drawing the samples as they come;
//   gui_stall_idle_max_ms     the same probe over 10 s of the idle window, for comparison.
// Each run's parts go to stderr.
#include "BenchStation.h"

#include "mainwin/Form1Unit.h"
#include "measure/link/CommandChannel.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "sim/Simulator.h"
#include "ui/VarnisApplication.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using varnis::bench::handshakeLineMs;

constexpr int Runs = 3;
constexpr int ProbeIntervalMs = 4;
constexpr int RunLimitMs = 120000;
constexpr int IdleProbeMs = 10000;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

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

// A timer on the GUI thread that notes how much later than due each of its ticks came.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_worst = std::max(m_worst, msBetween(m_last, now) - ProbeIntervalMs);
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // The stretch since the last tick counts too.
        return std::max(m_worst, msBetween(m_last, Clock::now()) - ProbeIntervalMs);
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_worst = 0;
};

struct Run {
    double wallMs = 0;
    double prescribedMs = 0;
    double stallMs = 0;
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

std::optional<Run> measureOnce(ProbedForm &form, varnis::sim::Simulator &instrument, StallProbe &probe)
{
    varnis::Station &station = form.station();
    const std::size_t before = instrument.commands().size();
    form.shownAt.reset();

    probe.start();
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
    run.stallMs = probe.stop();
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

} // namespace

int main(int argc, char **argv)
{
    varnis::VarnisApplication app(argc, argv);
    app.applyIcebergClassico();

    QTemporaryDir root;
    if (!root.isValid() || !varnis::bench::layOutProgramFolder(
                               root, "[Parameters]\r\nIcur=40\r\nTmeas=2000\r\nT=20\r\nCheckPolarity=0\r\n"))
        return 1;

    varnis::sim::SimConfig config;
    config.realTime = true;
    config.tau = 0.5;
    config.noise = 0.01;
    varnis::sim::Simulator instrument(config);
    varnis::sim::addFixtureDevice(root.path().toStdString(), 0, instrument.slavePath(), "FT232R KR7750",
                                  "VS000001");
    qputenv("VARNIS_DEV_DIR", (root.path() + QStringLiteral("/dev")).toLocal8Bit());
    qputenv("VARNIS_SYS_DIR", (root.path() + QStringLiteral("/sys")).toLocal8Bit());

    varnis::bench::SilentDialogs dialogs;
    varnis::TForm1Options options;
    options.programPath = root.path() + QStringLiteral("/prog/Varnis2");
    options.arguments = QStringList{options.programPath};
    options.dialogs = &dialogs;
    ProbedForm form(options);
    form.FormCreate();
    form.show();
    if (!form.MButton->isEnabled()) {
        std::fprintf(stderr, "the simulated instrument was not found\n");
        return 1;
    }

    // The same probe over the same time with the window idle (connector polling only): what the machine
    // and the platform alone cost, to read the figure against.
    StallProbe probe;
    varnis::WaitMs(500);
    probe.start();
    varnis::WaitMs(IdleProbeMs);
    const double idleStall = probe.stop();

    std::vector<double> overheads;
    double worstStall = 0;
    for (int r = 0; r < Runs; ++r) {
        varnis::WaitMs(500); // the window settles, the connector polling runs as between real measurements
        const std::optional<Run> run = measureOnce(form, instrument, probe);
        if (!run || dialogs.messages != 0)
            return 1;
        const double overhead = (run->wallMs - run->prescribedMs) / run->prescribedMs * 100.0;
        std::fprintf(stderr,
                     "run %d: %.1f ms from Measure to results, %.1f ms prescribed (%.2f %%), stall %.1f ms\n",
                     r + 1, run->wallMs, run->prescribedMs, overhead, run->stallMs);
        overheads.push_back(overhead);
        worstStall = std::max(worstStall, run->stallMs);
    }
    std::sort(overheads.begin(), overheads.end());
    std::printf("measurement_overhead_pct %.2f %%\n", overheads[overheads.size() / 2]);
    std::printf("gui_stall_max_ms %.1f ms\n", worstStall);
    std::printf("gui_stall_idle_max_ms %.1f ms\n", idleStall);
    return 0;
}
