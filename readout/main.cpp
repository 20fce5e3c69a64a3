// VarnisRM entry: the application object, the visual style, the main window, the history window and the
// message loop. An error that escapes is shown by the application object; the program returns 0.
#include "readout/HistoryUnit.h"
#include "readout/Unit_MainProg.h"
#include "ui/VarnisApplication.h"

int main(int argc, char **argv)
{
    varnis::VarnisApplication app(argc, argv);
    try {
        app.applyIcebergClassico();
        varnis::VarnisApplication::setApplicationName(QStringLiteral("VarnisRM"));

        // The window pointer Form1 is set by the constructor, before the creation handler runs.
        varnis::readout::TForm1 form;
        form.FormCreate();
        // Created after the main window: it takes the main window's History folder. It starts hidden, and
        // it ends before the main window, whose dialogs and error display it holds.
        varnis::readout::THForm history(form.dialogs(), form.exceptionDisplay());
        form.show();
        app.exec();
    } catch (...) {
        app.showException(std::current_exception());
    }
    return 0;
}
