// Development tool: starts VarnisRM against an in-process simulated instrument whose port this user may not
// open (a terminal of another user, mode 0600), chooses ReConnect and saves a picture of the window with
// the message that tells why and what to do.
// Usage: varnisrm-permission-screenshot FILE.png [--device-rule] [--window=WINDOW.png]
// --device-rule: as on a PC where the package has installed its device rule; --window: a picture of the
// window alone as well, once the message is closed.
#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"
#include "readout/HistoryUnit.h"
#include "readout/Unit_MainProg.h"
#include "sim/Simulator.h"
#include "tests/support/MessageBoxPicture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RefusedPort.h"
#include "ui/VarnisApplication.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    varnis::VarnisApplication app(argc, argv);
    app.applyIcebergClassico();
    varnis::VarnisApplication::setApplicationName(QStringLiteral("VarnisRM"));
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("permission-varnisrm.png");

    varnis::test::ProgramFolder folder(QStringLiteral("VarnisRM"));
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
    varnis::sim::SimConfig config;
    config.model = "KR7702";
    varnis::sim::Simulator &instrument = folder.attachInstrument(config, 0, "FT232R KR7702", "VS000001");
    varnis::test::RefusedPort refusal(varnis::test::Refusal::Permission, instrument.slavePath(),
                                      varnis::ComPort::deviceForComNumber(1));
    if (!refusal.isValid()) {
        std::fprintf(stderr, "cannot take the port's permission away\n");
        return 1;
    }

    varnis::readout::TForm1Options options;
    options.programPath = folder.programPath();
    varnis::readout::TForm1 form(options);
    // The start-up's message is closed unpictured; the one of ReConnect shows over the window.
    varnis::test::MessageBoxPicture picture(form, out, 1);
    form.FormCreate();
    varnis::readout::THForm history(form.dialogs(), form.exceptionDisplay());
    form.show();
    varnis::WaitMs(300);
    form.N6Click();
    if (!window.isEmpty() && !form.grab().save(window))
        return 1;
    form.close();
    return picture.saved() ? 0 : 1;
}
