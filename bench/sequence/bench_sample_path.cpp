// Time to take 5000 sample packets from a pseudo-terminal through the sample framer, the sample handler and
// the chart-point interface of the window (a view that only counts), median of repeats.
#include "measure/link/CommandChannel.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// Each repeat writes this many packets and waits for the same number of rows; the sequence's
// measuring time below is derived from it as 5000 * 20 = 100000 with Tstep 20.
constexpr int Packets = 5000;
constexpr int Repeats = 5;

// Answers every message box with Ok and never chooses a port, so the sequence never waits on a
// user during the run.
class NoDialogs : public varnis::Dialogs
{
public:
    varnis::MsgResult messageBox(const QString &, const QString &, varnis::MsgButtons,
                                 varnis::MsgIcon) override
    {
        return varnis::MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
};

// A window that keeps nothing but the number of sample points it was given.
class CountingView : public varnis::MeasurementView
{
public:
    // Raised by addSamplePoint only; it is reset before each repeat and must equal Packets
    // afterwards, which shows that each packet reached the view.
    long points = 0;
    void setMButtonCaption(const QString &c) override { m_caption = c; }
    QString mButtonCaption() const override { return m_caption; }
    void setMButtonEnabled(bool) override {}
    bool mButtonEnabled() const override { return true; }
    void setSpinEditsEnabled(bool) override {}
    void setCurrentMaximum(int) override {}
    void setCurrentValue(int) override {}
    void setStatusText(const QString &) override {}
    void setConnectorPaneText(const QString &) override {}
    void setDeviceIdText(const QString &) override {}
    void setHeaterMenuEnabled(bool) override {}
    void setCheckPolarityChecked(bool) override {}
    void setPolarityLampVisible(bool) override {}
    void setPolarityLamp(bool, const QString &) override {}
    void addSamplePoint(int, double, double, const QString &) override { ++points; }
    void addFitPoint(int, double, double) override {}
    void setLeftAxisRange(double, double) override {}
    void setPartialLabels(const QString &, const QString &) override {}
    void selectCorrectionRadio(int) override {}
    void setCorrectionEdits(double, double, double, double) override {}
    void ClearResults() override {}
    void ShowResults() override {}
    QString coolerName() const override { return {}; }
    QString sampleNumber() const override { return {}; }
    void showSplash(const QString &) override {}
    void setSplashText(const QString &) override {}
    void destroySplash() override {}
    varnis::Dialogs &dialogs() override { return m_dialogs; }

private:
    QString m_caption = QStringLiteral("Measure");
    NoDialogs m_dialogs;
};

// The instrument's side of the handshake: a prompt for every CR, an echo for every other byte.
void answerHandshakes(int master, const std::atomic<bool> &stop)
{
    while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            const char reply = buffer[i] == '\r' ? '>' : buffer[i];
            if (write(master, &reply, 1) != 1)
                return;
        }
    }
}

// A write that takes only part of the bytes, or fails, is retried after 100 µs until the whole
// stream is written; nothing gives up, so the caller's join waits for every byte.
void writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const std::string slave = ptsname(master);
    // Keeps the slave side open for the whole run. The side is set raw, so CR bytes and packets
    // pass without line editing or character translation.
    const int hold = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(hold, &tio);
    cfmakeraw(&tio);
    tcsetattr(hold, TCSANOW, &tio);
    QTemporaryDir dev;
    // The slave appears as ttyUSB0 inside a temporary folder, whose path goes into VARNIS_DEV_DIR
    // before the port is opened.
    if (symlink(slave.c_str(), (dev.path() + QStringLiteral("/ttyUSB0")).toLocal8Bit().constData()) != 0)
        return 1;
    qputenv("VARNIS_DEV_DIR", dev.path().toLocal8Bit());

    CountingView view;
    varnis::Station station(view);
    varnis::MeasurementSequence &seq = station.sequence();
    // With no pause between commands, the start-up handshake adds no waiting.
    seq.setCommandPauseMs(0);
    station.settings.Tmeas = Packets * 20;
    station.settings.Tstep = 20;
    station.comPort->setComNumber(1);
    station.comPort->open();

    std::atomic<bool> stopAnswering = false;
    std::thread answerer(answerHandshakes, master, std::cref(stopAnswering));
    // Starts a measurement, feeds one temperature packet and runs one timer tick while the thread
    // answers handshakes. The thread is then stopped and the pseudo-terminal is flushed, so
    // leftover echoes and prompts cannot mix into the timed stream.
    seq.MButtonClick();
    seq.DataTRStringPacket("25.0 1.5");
    seq.SF_GOTimer();
    stopAnswering = true;
    answerer.join();
    tcflush(master, TCIOFLUSH);

    std::string stream;
    // Packet k = 1 reads "{ 40 0 60.000100 1.000100 }\r\n", since std::to_string prints six
    // decimals; the values grow by 1e-4 per packet.
    for (int k = 1; k <= Packets; ++k)
        stream += "{ 40 0 " + std::to_string(60 + k * 1e-4) + " " + std::to_string(1 + k * 1e-4) + " }\r\n";

    std::vector<double> times;
    for (int r = 0; r < Repeats; ++r) {
        // One more than arrives, so that the series stays open and no evaluation is timed.
        seq.SampleCount = Packets + 1;
        // Cleared each repeat so that RowCount and points count only this repeat's packets.
        seq.PacketCount = 0;
        seq.RowCount = 0;
        view.points = 0;
        const auto start = std::chrono::steady_clock::now();
        // The bytes go in from another thread while this one processes events; writing everything
        // first could fill the pseudo-terminal's buffer and block.
        std::thread writer(writeAll, master, std::cref(stream));
        const auto limit = start + std::chrono::seconds(120);
        // Ends when every row has arrived or after 120 s; each processEvents call runs for at most
        // 5 ms.
        while (seq.RowCount < Packets && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto end = std::chrono::steady_clock::now();
        writer.join();
        // Both the sequence's row count and the view's point count must reach 5000, or the run
        // fails.
        if (seq.RowCount < Packets || view.points != Packets) {
            std::fprintf(stderr, "only %d of %d packets arrived\n", seq.RowCount, Packets);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 5 repeats the sorted index 2 is the median.
    std::printf("sample_path_5000 %.1f ms\n", times[times.size() / 2]);
    station.comPort->close();
    close(hold);
    close(master);
    return 0;
}
