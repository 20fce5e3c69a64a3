// Development tool: starts the main window against an in-process simulated instrument in a throw-away
// data folder, runs one measurement and saves a picture of the window; with a second file, runs twenty
// more and saves a picture of the history window too, its grid long enough to scroll.
// Usage: varnis2-screenshot FILE.png [HISTORY.png] [--heat-sink] [--about ABOUT.png]
// --heat-sink selects the single stage cooler with heat sink, which shows the heat-sink bar; --about also
// saves a picture of the About box. The system locale (LANG, LC_ALL) gives the number formats.
#include "history/window/TfrmReport.h"
#include "mainwin/AboutUnit.h"
#include "mainwin/Form1Unit.h"
#include "measure/link/CommandChannel.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "sim/Simulator.h"
#include "tests/support/ProgramFolder.h"
#include "ui/VarnisApplication.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    varnis::VarnisApplication app(argc, argv);
    app.applyIcebergClassico();
    varnis::VarnisApplication::setApplicationName(QStringLiteral("Varnis 2"));
    QStringList files;
    QString aboutOut;
    bool heatSink = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--heat-sink"))
            heatSink = true;
        else if (args[i] == QLatin1String("--about") && i + 1 < args.size())
            aboutOut = args[++i];
        else
            files.append(args[i]);
    }
    const QString out = files.value(0, QStringLiteral("main-window.png"));

    varnis::test::ProgramFolder folder(QStringLiteral("Varnis2"));
    if (!folder.isValid())
        return 1;
    folder.writeDataFile(
        QStringLiteral("Varnis2.INI"),
        "[General]\r\nDefBase=NVX_BASE\r\nCorrMode=0\r\nCoolerType=" + QByteArray(heatSink ? "1" : "0") +
            "\r\n[ListTECBASE]\r\nNVX_BASE=nvxltd.tec\r\n"
            "[Parameters]\r\nIcur=40\r\nTmeas=6000\r\nT=20\r\nRefT=2500\r\n");
    folder.writeDataFile(QStringLiteral("base/nvxltd.tec"),
                         "[1stage]\r\nDefault=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
                         "1MC06-127-15=15 15 15 15 0.7 254 0.6 0.6 1.5 1.7E-5 40 0.2 0.39\r\n");

    varnis::sim::SimConfig config;
    config.tau = 1.0;
    config.Z = 2.62;
    config.R = 2.15;
    config.Ta = 23.4;
    config.noise = 0.01;
    varnis::sim::Simulator &instrument = folder.attachInstrument(config, 0, "FT232R KR7750", "VS000001");

    varnis::TForm1Options options;
    options.programPath = folder.programPath();
    options.arguments = QStringList{options.programPath};
    varnis::TForm1 form(options);
    form.FormCreate();
    form.createHistoryWindow();
    form.show();
    form.TECListBox->setCurrentText(QStringLiteral("1MC06-127-15"));
    form.edNumber->setText(QStringLiteral("12"));
    varnis::WaitMs(300);
    varnis::Station &station = form.station();
    varnis::TfrmReport &history = *form.historyWindow();
    const auto measure = [&] {
        const int rows = history.mem.rowCount();
        form.MButton->click();
        QElapsedTimer clock;
        clock.start();
        while (
            !(station.sequence().state() == varnis::SequenceState::Idle && history.mem.rowCount() > rows)) {
            if (clock.elapsed() > 120000)
                return false;
            varnis::WaitMs(20);
        }
        return true;
    };
    const auto save = [](QWidget &window, const QString &file) {
        if (window.grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
            return true;
        }
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    };

    if (!measure()) {
        std::fprintf(stderr, "the measurement did not end\n");
        return 1;
    }
    form.flushChart();
    varnis::WaitMs(500);
    if (!save(form, out))
        return 1;
    if (!aboutOut.isEmpty()) {
        varnis::TAboutBox about(form.FileVersionText, form.VersionComments);
        about.show();
        varnis::WaitMs(300);
        if (!save(about, aboutOut))
            return 1;
    }
    if (files.size() < 2)
        return 0;

    // A batch of further samples, enough for the grid to scroll: coolers that differ a little from one
    // another, every fourth of the other type; then the history with two rows unticked.
    for (int sample = 13; sample <= 32; ++sample) {
        varnis::sim::SimConfig next = config;
        next.R = config.R + 0.03 * std::sin(sample * 1.7);
        next.Z = config.Z + 0.08 * std::cos(sample * 2.3);
        next.tau = config.tau + 0.05 * std::sin(sample * 0.9);
        next.Ta = config.Ta + 0.02 * (sample - 13);
        instrument.setConfig(next);
        form.TECListBox->setCurrentText(sample % 4 == 2 ? QStringLiteral("Default")
                                                        : QStringLiteral("1MC06-127-15"));
        form.edNumber->setText(QString::number(sample));
        if (!measure())
            return 1;
    }
    history.edComments->setText(QStringLiteral("batch 4, shelf 2"));
    for (int row : {1, 9}) {
        history.mem.edit(row).Checked = false;
        history.mem.post();
    }
    history.show();
    varnis::WaitMs(500);
    return save(history, files[1]) ? 0 : 1;
}
