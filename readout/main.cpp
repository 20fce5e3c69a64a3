// VarnisRM entry: the command line, the application object, the visual style, the main window, the history
// window and the message loop. An error that escapes is shown by the application object; the program
// returns 0.
#include "VersionInfo.h"
#include "readout/HistoryUnit.h"
#include "readout/Unit_MainProg.h"
#include "ui/CommandLine.h"
#include "ui/VarnisApplication.h"

#include <iostream>

int main(int argc, char **argv)
{
    // --help and --version answer before the application object, which needs a display. The program
    // itself reads no argument.
    const varnis::ProgramInfo program{"VarnisRM", "Resistance readout for thermoelectric coolers.",
                                      varnis::version::FileVersion, false};
    if (const std::optional<int> status =
            varnis::HandleCommandLine(argc, argv, program, std::cout, std::cerr))
        return *status;

    varnis::VarnisApplication app(argc, argv);
    try {
        app.setDesktopEntry(QStringLiteral("org.varnis.VarnisRM"));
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
