// A big export runs off the window's thread: its progress window shows the rows done of all and is updated
// while the window's event loop runs, and its Cancel leaves no file behind and an older one as it was.
#include "ReportFixture.h"

#include "core/Dialogs.h"
#include "report/dialogs/ReportActions.h"
#include "support/Files.h"
#include "support/WhenShown.h"

#include <QApplication>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace varnis
{
namespace
{

class AnsweringDialogs : public Dialogs
{
public:
    MsgResult messageBox(const QString &text, const QString &, MsgButtons, MsgIcon) override
    {
        messages << text;
        return MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString &, const QString &, const QString &, const QString &,
                                        bool) override
    {
        return answer;
    }
    QStringList messages;
    std::optional<QString> answer;
};

class OpeningDevices : public ReportDevices
{
public:
    void showPreview(QWidget *, const HistoryReport &, const std::function<void()> &) override {}
    std::unique_ptr<QPrinter> choosePrinter(QWidget *) override { return nullptr; }
    std::optional<MailRequest> askMail(QWidget *, const MailRequest &) override { return std::nullopt; }
    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// Handles events until `done` holds, under a bound that is no speed figure.
bool ServeEventsUntil(const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The rows done that the label shows ("<done> of 200,000 rows"), or -1.
qint64 RowsShown(const QString &label)
{
    static const QRegularExpression of(QStringLiteral("([0-9,]+) of 200,000 rows$"));
    const QRegularExpressionMatch m = of.match(label);
    return m.hasMatch() ? m.captured(1).remove(QLatin1Char(',')).toLongLong() : -1;
}

struct Case {
    const char *name;
    ReportFormat format;
};

class ReportProgressTest : public ::testing::TestWithParam<Case>
{
protected:
    static const HistoryReport &bigReport()
    {
        static const HistoryReport report = test::ticked(200000);
        return report;
    }
    QTemporaryDir m_dir;
    AnsweringDialogs m_dialogs;
    OpeningDevices m_devices;
};

TEST_P(ReportProgressTest, ProgressShowsRowsDoneOfAllAndCancelLeavesTheOldFile)
{
    const QString path = m_dir.filePath(QStringLiteral("report") + ReportExtension(GetParam().format));
    test::writeFileBytes(path, "the export of yesterday");
    m_dialogs.answer = path;
    ReportActions actions(m_dialogs, m_devices, m_dir.filePath(QStringLiteral("Varnis2.INI")));
    actions.setProgressDelayMs(0);

    // A timer of the window's thread: it ticks only while that thread's event loop runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);

    QString title, label;
    qint64 firstShown = -1, laterShown = -1;
    int ticksAtFirst = 0;
    bool visible = false;
    test::WhenShown<QProgressDialog> watch([&](QProgressDialog &dialog) {
        title = dialog.windowTitle();
        EXPECT_TRUE(ServeEventsUntil([&] { return RowsShown(dialog.labelText()) > 0; }))
            << dialog.labelText().toStdString();
        firstShown = RowsShown(dialog.labelText());
        ticksAtFirst = ticks;
        // Updated again while the rows are being written, the window's loop running all the while.
        EXPECT_TRUE(ServeEventsUntil(
            [&] { return RowsShown(dialog.labelText()) > firstShown && ticks > ticksAtFirst; }));
        laterShown = RowsShown(dialog.labelText());
        label = dialog.labelText();
        visible = dialog.isVisible();
        auto *cancel = dialog.findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
    });
    EXPECT_FALSE(actions.exportTo(GetParam().format, bigReport(), QStringLiteral("/h/a.csv")));

    EXPECT_EQ(title, QStringLiteral("Report"));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(label.startsWith(QStringLiteral("Exporting report"))) << label.toStdString();
    EXPECT_GT(laterShown, firstShown);
    EXPECT_LT(laterShown, 200000) << "cancelled before the last row";
    // Nothing half written: the old file whole, no temporary beside it, nothing opened, nothing told.
    EXPECT_EQ(test::readFileBytes(path), QByteArray("the export of yesterday"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(path).fileName()});
    EXPECT_TRUE(m_devices.opened.isEmpty());
    EXPECT_TRUE(m_dialogs.messages.isEmpty()) << m_dialogs.messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportProgressTest,
                         ::testing::Values(Case{"Excel97", ReportFormat::Excel97},
                                           Case{"Pdf", ReportFormat::Pdf}, Case{"Html", ReportFormat::Html},
                                           Case{"Rtf", ReportFormat::Rtf}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace varnis
