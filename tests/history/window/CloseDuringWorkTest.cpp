// A close request from the window manager that comes while the history's file work or an e-mail runs
// behind its progress window: it is carried out once the work has ended, never dropped; the sending's
// progress window's own close box cancels it as its Cancel does.
#include "HistoryWindowFixture.h"

#include "support/WindowManager.h"

#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace varnis::test
{
namespace
{

QProgressDialog *progressOnScreen()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QProgressDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Takes connections and never answers, as a hung mail server does: a sending lasts until it is cancelled.
class HungServer
{
public:
    HungServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_held.emplace_back(s);
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
};

class CloseDuringWork : public HistoryWindowTest
{
protected:
    void SetUp() override
    {
        HistoryWindowTest::SetUp();
        progressDelayMs = 0; // every save shows its progress
        main.setObjectName(QStringLiteral("Form1"));
        main.show();
    }
    void TearDown() override { main.hide(); }

    // The history window as the main window opens it: modal to the whole program.
    void openHistory()
    {
        window().setWindowModality(Qt::ApplicationModal);
        window().show();
    }

    // Runs `probe` at the first turn of the event loop, which comes while the work runs.
    void whileWorking(std::function<void()> probe)
    {
        QTimer::singleShot(0, qApp, [this, probe = std::move(probe)] {
            progressSeen = progressOnScreen() != nullptr;
            probe();
        });
    }

    void startSending(int port)
    {
        MailRequest request;
        request.To = QStringLiteral("qa@lab.example");
        request.Account.Server = QStringLiteral("127.0.0.1");
        request.Account.Port = port;
        request.Account.From = QStringLiteral("station@lab.example");
        reportDevices.mailAnswer = request;
        window().Sendemail1->trigger();
    }

    static void letQueuedWorkRun()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    WindowManager windowManager; // before any window: it follows which ones a modal window blocks
    QMainWindow main;            // the program's main window
    bool progressSeen = false;
};

TEST_F(CloseDuringWork, TheHistoryWindowClosedDuringASaveClosesWhenTheSaveHasEnded)
{
    create();
    measure({historyRow(QStringLiteral("C1")), historyRow(QStringLiteral("C2"))});
    openHistory();
    bool openDuringSave = false;
    whileWorking([&] {
        windowManager.pressCloseBox(window());
        openDuringSave = window().isVisible();
    });
    window().Save2->trigger();
    letQueuedWorkRun();

    EXPECT_TRUE(progressSeen);
    EXPECT_TRUE(openDuringSave) << "the save runs to its end first";
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(readFileBytes(autoSaveFile()).contains("C2"));
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CloseDuringWork, TheMainWindowClosedDuringTheSaveAfterAMeasurementClosesWhenTheSaveHasEnded)
{
    create();
    window().miAutoSave->trigger(); // each measurement saves the working file
    ASSERT_TRUE(window().autoSaveOn());
    whileWorking([&] { windowManager.pressCloseBox(main); });
    measure({historyRow(QStringLiteral("C1"))}); // the history window is not open
    EXPECT_TRUE(progressSeen);
    letQueuedWorkRun();

    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(readFileBytes(autoSaveFile()).contains("C1"));
}

TEST_F(CloseDuringWork, TheHistoryWindowClosedDuringASendingClosesWhenItHasEnded)
{
    HungServer server;
    create();
    measure({historyRow(QStringLiteral("C1"))});
    openHistory();
    bool openDuringSending = false;
    whileWorking([&] {
        windowManager.pressCloseBox(window());
        letQueuedWorkRun();
        openDuringSending = window().isVisible();
        // The operator then stops the sending with its Cancel.
        if (QProgressDialog *progress = progressOnScreen())
            for (QPushButton *b : progress->findChildren<QPushButton *>())
                b->click();
    });
    startSending(server.port());
    letQueuedWorkRun();

    EXPECT_TRUE(progressSeen);
    EXPECT_TRUE(openDuringSending);
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "a cancelled sending is the operator's choice: nothing told";
}

TEST_F(CloseDuringWork, TheSendingProgressCloseBoxCancelsTheSending)
{
    HungServer server;
    create();
    measure({historyRow(QStringLiteral("C1"))});
    openHistory();
    whileWorking([&] {
        if (QProgressDialog *progress = progressOnScreen())
            windowManager.pressCloseBox(*progress);
    });
    startSending(server.port()); // returns only once the sending has ended

    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(progressOnScreen(), nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
} // namespace varnis::test
