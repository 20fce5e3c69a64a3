// Bytes from the instrument line, through the port's reader, the four framers and their handlers, with a
// station in the middle of a measurement series. The far side is a scripted instrument on a real
// pseudo-terminal that answers the handshakes; the input goes out on its line as replies would.
//
// Input: a flags byte (bit 0: DataTR armed, bit 1: DataKM armed, bit 2: DataID armed), then line bytes.
#include "FuzzSupport.h"

#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "support/FakeView.h"
#include "support/PtyPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace varnis;

namespace
{

struct Rig {
    int argc = 1;
    char arg0[16] = "fuzz_link";
    char *argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    test::DevDir devDir;
    test::PtyPeer peer{devDir.path(), 1};
    int lineSide = -1; // the terminal side, to see how much of the input the reader has not taken yet
    test::FakeView view;
    std::unique_ptr<Station> station;

    Rig()
    {
        const QByteArray link = QFile::encodeName(devDir.path() + QStringLiteral("/ttyUSB0"));
        lineSide = ::open(link.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        station = std::make_unique<Station>(view);
        station->sequence().setCommandPauseMs(0);
        view.onCurrentValue = [this](int v) { station->settings.Icur = v; };
        station->settings.Tmeas = 100000; // the longest series the tables hold
        station->settings.Tstep = 20;
        station->settings.CorrMode = 2;
    }

    MeasurementSequence &seq() { return station->sequence(); }

    bool seriesRunning()
    {
        const SequenceState s = seq().state();
        return s == SequenceState::AcquirePlus || s == SequenceState::AcquireMinus ||
               s == SequenceState::PolarityCheck;
    }

    // Connected and inside a "+" series, as after Measure and an accepted Ta/R reply.
    void prepare()
    {
        // A close the disconnected state deferred to the event queue goes first; the disconnected state
        // may leave the sequence inside its series, so the port is reopened whatever the state.
        QCoreApplication::processEvents();
        reopen();
        for (int attempt = 0; attempt < 3 && !seriesRunning(); ++attempt) {
            // Guarded as the station guards its timers: an error ends in the disconnected state.
            try {
                if (seq().state() == SequenceState::Idle)
                    seq().MButtonClick();
                seq().DataTRStringPacket("25.0 1.5");
                station->SF_GO->stop();
                seq().SF_GOTimer();
            } catch (...) {
                station->handleException(std::current_exception());
            }
            QCoreApplication::processEvents();
            reopen();
        }
    }

    void reopen()
    {
        if (station->comPort->isOpen())
            return;
        station->comPort->setComNumber(1);
        station->comPort->open();
        view.setMButtonEnabled(true);
    }

    int unread() const
    {
        int n = 0;
        return ioctl(lineSide, FIONREAD, &n) == 0 ? n : 0;
    }

    // Until the reader has taken every byte and the dispatches it posted have run.
    void drain()
    {
        using namespace std::chrono;
        const auto end = steady_clock::now() + seconds(5);
        // A handler's error closes the port (the disconnected state): what is left is not read any more.
        while (unread() > 0 && station->comPort->isOpen() && steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(microseconds(100));
        }
        for (int pass = 0; pass < 3; ++pass) {
            std::this_thread::sleep_for(microseconds(300));
            QCoreApplication::processEvents();
        }
    }

    // Timers would start handshakes later, outside this input; records of the fake window only grow.
    void settle()
    {
        for (QTimer *timer : {station->SF_GO, station->GO, station->KM, station->Timer1})
            timer->stop();
        if (!station->comPort->isOpen())
            tcflush(lineSide, TCIFLUSH); // the rest of this input is not the next one's start

        view.dlg.shown.clear();
        view.samples[0].clear();
        view.samples[1].clear();
        view.statusHistory.clear();
        peer.clearReceived();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Rig *rig = new Rig; // lives for the whole run: the reader thread and the line stay up
    if (size == 0)
        return 0;
    rig->prepare();
    const MainFramers &framers = rig->station->framers;
    framers.DataTR->setEnabled(data[0] & 1);
    framers.DataKM->setEnabled(data[0] & 2);
    framers.DataID->setEnabled(data[0] & 4);
    framers.DataUUA->setEnabled(true);

    rig->peer.send(fuzz::inputBytes(data + 1, size - 1));
    rig->drain();
    rig->settle();
    return 0;
}
