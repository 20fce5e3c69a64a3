// The main window and the windows and services it owns end in reverse order of use, as the program ends
// them: run under AddressSanitizer, a touch of anything already gone fails the test.
#include "MainWindowFixture.h"

#include "history/data/HistoryPost.h"
#include "history/window/HistoryGridModel.h"
#include "history/window/TfrmReport.h"
#include "report/dialogs/ReportDevices.h"
#include "ui/QtDialogs.h"

namespace varnis::test
{
namespace
{

class WindowLifetime : public MainWindowTest
{
};

TEST_F(WindowLifetime, HistoryWindowEndsWhileItsDialogsAndDevicesExist)
{
    attachInstrument();
    // As the program has it: the window's own dialogs and report devices, the history window created
    // after the main window's creation.
    TForm1Options options;
    options.programPath = programPath();
    options.arguments = {programPath()};
    options.splashHoldMs = 0;
    auto form = std::make_unique<TForm1>(options);
    form->FormCreate();
    form->createHistoryWindow();
    form->show();
    TfrmReport &history = *form->historyWindow();
    history.appendRow(HistoryRecord{}); // unsaved
    history.show();
    settle();

    // A tick whose commit is still queued when the windows go.
    history.mem.edit(0).Checked = false;
    history.DBGridEh1CellClick(history.gridModel().index(0, HistoryGridModel::Checked));

    // What the history window holds, looked at as it ends (its destroy path is where it would use them).
    Dialogs *dialogs = history.context().dialogs;
    ReportDevices *devices = history.context().reportDevices;
    bool heldAlive = false;
    QObject::connect(&history, &QObject::destroyed, [&] {
        heldAlive = dynamic_cast<QtDialogs *>(dialogs) && dynamic_cast<QtReportDevices *>(devices);
    });

    form.reset();
    EXPECT_TRUE(heldAlive);
    // The queued commit finds neither its table nor a hook.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace varnis::test
