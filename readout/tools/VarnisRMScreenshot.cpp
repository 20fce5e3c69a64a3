// Development tool: starts VarnisRM against an in-process simulated instrument in a throw-away data folder,
// takes ten readings (or as many as asked for) and saves a picture of the main window beside its history
// window; "end" scrolls the grid to its last row first.
// Usage: varnisrm-screenshot FILE.png [READINGS [end]]
#include "measure/link/CommandChannel.h"
#include "readout/HistoryUnit.h"
#include "readout/StringGrid.h"
#include "readout/Unit_MainProg.h"
#include "sim/Simulator.h"
#include "tests/support/ProgramFolder.h"
#include "ui/SpinEdit.h"
#include "ui/VarnisApplication.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

bool waitForRows(varnis::readout::THForm &history, int rows)
{
    QElapsedTimer clock;
    clock.start();
    while (history.StringGrid->RowCount() < rows) {
        if (clock.elapsed() > 20000)
            return false;
        varnis::WaitMs(20);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    varnis::VarnisApplication app(argc, argv);
    app.applyIcebergClassico();
    varnis::VarnisApplication::setApplicationName(QStringLiteral("VarnisRM"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("readout.png");
    const int readings = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
    const bool scrollToEnd = argc > 3 && std::string(argv[3]) == "end";

    varnis::test::ProgramFolder folder(QStringLiteral("VarnisRM"));
    if (!folder.isValid())
        return 1;

    varnis::sim::SimConfig config;
    config.model = "KR7702";
    config.R = 1.234;
    config.Ta = 23.4;
    varnis::sim::Simulator &instrument = folder.attachInstrument(config, 0, "FT232R KR7702", "VS000001");

    varnis::readout::TForm1Options options;
    options.programPath = folder.programPath();
    varnis::readout::TForm1 form(options);
    form.FormCreate();
    varnis::readout::THForm history(form.dialogs(), form.exceptionDisplay());
    form.show();
    form.N4Click();
    history.move(form.frameGeometry().topRight() + QPoint(10, 0));
    history.CommEdit->setText(QStringLiteral("Module batch 7"));
    varnis::WaitMs(300);

    // Ten readings of a cooler warming a little, the reference temperature raised after the fifth: the
    // grid's row numbers grow to two digits.
    for (int reading = 1; reading <= readings; ++reading) {
        if (reading == 6)
            form.RefTEdit->setValue(25.0);
        form.MButtonClick();
        if (!waitForRows(history, reading + 2)) {
            std::fprintf(stderr, "no reading arrived\n");
            return 1;
        }
        config.Ta += 0.3;
        config.R += 0.004;
        instrument.setConfig(config);
    }
    if (scrollToEnd)
        history.StringGrid->scrollToBottom();
    varnis::WaitMs(300);

    const QPixmap main = form.grab();
    const QPixmap grid = history.grab();
    QPixmap picture(main.width() + 12 + grid.width(), std::max(main.height(), grid.height()));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, main);
    painter.drawPixmap(main.width() + 12, 0, grid);
    painter.end();
    if (!picture.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    history.setSaved(true); // no save question on the way out
    form.close();
    return 0;
}
