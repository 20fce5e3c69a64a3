// Development tool: starts the main window against an in-process simulated instrument whose port this user
// may not open (a terminal of another user, mode 0600), chooses Reconnect and saves a picture of the window
// with the message that tells why and what to do.
// Usage: varnis2-permission-screenshot FILE.png [--device-rule] [--window=WINDOW.png] [--no-instrument]
// --device-rule: as on a PC where the package has installed its device rule; --window: a picture of the
// window alone as well, once the message is closed; --no-instrument: no instrument at all, and only the
// window's picture (its status bar after the start's "DEVICE NOT FOUND").
#include "mainwin/Form1Unit.h"
#include "measure/link/ComPort.h"
#include "measure/sequence/DeviceLink.h"
#include "measure/sequence/Station.h"
#include "sim/Simulator.h"
#include "tests/support/MessageBoxPicture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RefusedPort.h"
#include "ui/VarnisApplication.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    varnis::VarnisApplication app(argc, argv);
    app.applyIcebergClassico();
    varnis::VarnisApplication::setApplicationName(QStringLiteral("Varnis 2"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("permission-varnis2.png");

    varnis::test::ProgramFolder folder(QStringLiteral("Varnis2"));
    if (!folder.isValid())
        return 1;
    bool deviceRule = false, noInstrument = false;
    QString window;
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        deviceRule = deviceRule || arg == "--device-rule";
        noInstrument = noInstrument || arg == "--no-instrument";
        if (arg.startsWith("--window="))
            window = QString::fromLocal8Bit(arg.mid(9));
    }
    if (deviceRule) {
        const QString rules = folder.systemRoot() + QStringLiteral("/usr/lib/udev/rules.d");
        QFile rule(rules + QStringLiteral("/60-varnis.rules"));
        if (!QDir().mkpath(rules) || !rule.open(QIODevice::WriteOnly) ||
            rule.write("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", TAG+=\"uaccess\"\n") <= 0)
            return 1;
    }
    std::optional<varnis::test::RefusedPort> refusal;
    if (!noInstrument) {
        varnis::sim::Simulator &instrument = folder.attachInstrument({}, 0, "FT232R KR7750", "VS000001");
        refusal.emplace(varnis::test::Refusal::Permission, instrument.slavePath(),
                        varnis::ComPort::deviceForComNumber(1));
    }
    if (refusal && !refusal->isValid()) {
        std::fprintf(stderr, "cannot take the port's permission away\n");
        return 1;
    }

    varnis::TForm1Options options;
    options.programPath = folder.programPath();
    options.arguments = QStringList{options.programPath};
    varnis::TForm1 form(options);
    // The start-up's message is closed unpictured; the one of Reconnect shows over the window.
    varnis::test::MessageBoxPicture picture(form, out, 1);
    form.FormCreate();
    form.createHistoryWindow();
    form.show();
    varnis::WaitMs(300);
    if (noInstrument) {
        const bool saved = form.grab().save(window);
        form.close();
        return saved ? 0 : 1;
    }
    form.station().link().setReconnectWaitMs(300);
    form.Reconnect1Click();
    if (!window.isEmpty() && !form.grab().save(window))
        return 1;
    form.close();
    return picture.saved() ? 0 : 1;
}
