// Varnis2 entry: the command line, the application object, the visual style, the main window and the
// message loop.
#include "VersionInfo.h"
#include "mainwin/Form1Unit.h"
#include "mainwin/TerminationSignals.h"
#include "ui/CommandLine.h"
#include "ui/VarnisApplication.h"

#include <iostream>
#include <memory>

int main(int argc, char **argv)
{
    // --help and --version answer before the application object, which needs a display.
    const varnis::ProgramInfo program{"Varnis2",
                                      "Measuring station for thermoelectric coolers (transient method).",
                                      varnis::version::FileVersion, true};
    if (const std::optional<int> status =
            varnis::HandleCommandLine(argc, argv, program, std::cout, std::cerr))
        return *status;

    varnis::VarnisApplication app(argc, argv);
    try {
        app.setDesktopEntry(QStringLiteral("org.varnis.Varnis2"));
        app.applyIcebergClassico();
        varnis::VarnisApplication::setApplicationName(QStringLiteral("Varnis 2"));

        // SIGTERM and SIGHUP from here on close the program without asking, once its loop runs.
        varnis::TerminationSignals terminationSignals;
        // The main window owns the history window, which it creates once its own creation has ended,
        // and ends it before itself, ahead of the dialogs the history window uses.
        varnis::TForm1Options options;
        options.arguments = varnis::VarnisApplication::arguments();
        auto form = std::make_unique<varnis::TForm1>(std::move(options));
        form->FormCreate();
        form->createHistoryWindow(); // after the main window's creation has ended
        form->show();
        QObject::connect(&terminationSignals, &varnis::TerminationSignals::received, form.get(),
                         &varnis::TForm1::closeWithoutAsking);
        terminationSignals.start();
        app.exec();
    } catch (...) {
        app.showException(std::current_exception());
    }
    return 0;
}
