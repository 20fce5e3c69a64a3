// Set-up of the history window tests: a private data folder, scripted dialogs with file dialogs, fixed
// separators and formats, and the window itself.
#pragma once

#include "history/data/HistoryPost.h"
#include "history/window/HistoryGridModel.h"
#include "history/window/TfrmReport.h"
#include "report/PrintQString.h"
#include "report/dialogs/ReportDevices.h"
#include "report/writers/ReportLayout.h"
#include "support/FakeView.h"
#include "support/Files.h"

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace varnis::test
{

// Holds the arguments of one file dialog call so tests can check them afterwards; open calls put
// their folder in `path` and leave `suffix` and `labels` empty.
struct FileDialogCall {
    QString caption, path, filter, suffix;
    SaveDialogLabels labels;
};

// Message boxes as FakeDialogs answers them, and file dialogs answered from a script (empty: Cancel).
class FileDialogs : public FakeDialogs
{
public:
    // Scripted answers, used front first: each dialog call takes one entry, a nullopt entry
    // answers Cancel, and an empty queue also answers Cancel, so tests push names before they
    // trigger the action that asks.
    std::deque<std::optional<QString>> saveNames, openNames;
    // One entry per dialog call, in call order, kept even when the answer is Cancel.
    QList<FileDialogCall> saveCalls, openCalls;
    QList<MsgResult> defaults; // default button of each message box that named one

    using FakeDialogs::messageBox;
    // Records the default button, then hands over to the four-argument overload from FakeDialogs,
    // which gives the scripted answer and records the message; the using-declaration above keeps
    // that overload visible, since this override would otherwise hide it.
    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon,
                         MsgResult defaultButton) override
    {
        defaults.append(defaultButton);
        return messageBox(text, caption, buttons, icon);
    }
    // Both save overloads take from the same `saveNames` queue, so answers are used in call order
    // whichever overload the window calls; this one records empty labels.
    std::optional<QString> saveFileName(const QString &caption, const QString &proposedPath,
                                        const QString &filter, const QString &defaultSuffix, bool) override
    {
        saveCalls.append({caption, proposedPath, filter, defaultSuffix, {}});
        return next(saveNames);
    }
    std::optional<QString> saveFileName(const QString &caption, const QString &proposedPath,
                                        const QString &filter, const QString &defaultSuffix,
                                        const SaveDialogLabels &labels, bool) override
    {
        saveCalls.append({caption, proposedPath, filter, defaultSuffix, labels});
        return next(saveNames);
    }
    // The folder goes into the record's `path` field.
    std::optional<QString> openFileName(const QString &caption, const QString &folder,
                                        const QString &filter) override
    {
        openCalls.append({caption, folder, filter, {}, {}});
        return next(openNames);
    }

private:
    // Removes and returns the front entry; an empty queue yields nullopt, so a dialog the test did
    // not script is cancelled instead of failing.
    static std::optional<QString> next(std::deque<std::optional<QString>> &names)
    {
        if (names.empty())
            return std::nullopt;
        auto n = names.front();
        names.pop_front();
        return n;
    }
};

// The report's desktop without a screen: the preview and the printer paint into PDF files.
class FakeReportDevices : public ReportDevices
{
public:
    QString previewFile, printerFile; // empty printer file: the print dialog is cancelled
    QStringList opened;
    int mailAsked = 0;
    std::optional<MailRequest> mailAnswer; // what the e-mail dialog is answered with (none: Cancel)

    // Renders the report into `previewFile` as a PDF before returning; the callback is never
    // called.
    void showPreview(QWidget *, const HistoryReport &report, const std::function<void()> &) override
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(previewFile);
        RenderReport(printer, report);
    }
    // A null printer is how the window learns the print dialog was cancelled; otherwise the
    // printer writes a PDF to `printerFile`.
    std::unique_ptr<QPrinter> choosePrinter(QWidget *) override
    {
        if (printerFile.isEmpty())
            return nullptr;
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printerFile);
        return printer;
    }
    // Counts the calls and returns the scripted answer whatever request is passed in.
    std::optional<MailRequest> askMail(QWidget *, const MailRequest &) override
    {
        ++mailAsked;
        return mailAnswer;
    }
    // Records the path and reports success without opening anything.
    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
};

// Takes the posted WM_HISTORYPOST off the application as the main window's hook does, recording each table
// it carries; with `commit`, it posts the table's pending edit as the hook does.
class HistoryPostHook : public QObject
{
public:
    // The filter is on the whole application only while this object lives, so its scope in a test
    // sets the span in which posts are intercepted.
    explicit HistoryPostHook(bool commit) : m_commit(commit) { qApp->installEventFilter(this); }
    ~HistoryPostHook() override { qApp->removeEventFilter(this); }
    QList<HistoryTable *> tables;

protected:
    // Every other event passes on (false). A history post is consumed (true), so it never reaches
    // its receiver; its table is recorded even when null, and it is posted only with `m_commit`
    // set and an edit pending.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != HistoryPostEventType())
            return false;
        // A reference dynamic_cast throws std::bad_cast if an event carries the post type but is
        // not a HistoryPostEvent.
        HistoryTable *table = dynamic_cast<HistoryPostEvent &>(*e).table();
        tables.append(table);
        if (m_commit && table && table->isEditing())
            table->post();
        return true;
    }

private:
    bool m_commit;
};

// Lets the grid finish its delayed layouts: scroll bars, column widths, header geometry.
inline void settleGrid()
{
    // Several passes are needed because handling one batch of events can queue more, such as a
    // layout that triggers a column refit; ten is a fixed count, not a loop until idle.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Every field but the name, tick, R and polarity is fixed; RefR follows `r`, and `measure`
// replaces DT with the window's report date.
inline HistoryRecord historyRow(const QString &name, bool checked = true, double r = 2.0512,
                                const QString &polarity = QStringLiteral("OK"))
{
    HistoryRecord row;
    row.Checked = checked;
    row.Name = name;
    row.T = 24.8;
    row.R = r;
    row.RefT = 27;
    row.RefR = r;
    row.Time = 9.87;
    row.dTmax = 68.2;
    row.Z = 0.812;
    row.Im = 50;
    row.Corr = 1.00513;
    row.Polarity = polarity;
    row.DT = QDate(2026, 12, 11);
    row.DeviceNum = QStringLiteral("7");
    return row;
}

class HistoryWindowTest : public ::testing::Test
{
protected:
    // A failing ASSERT here stops the test before its body runs, so no test runs without its
    // History folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("History")));
    }

    QString historyDir() const { return m_root.path() + QStringLiteral("/History"); }
    QString iniPath() const { return m_root.path() + QStringLiteral("/Varnis2.INI"); }
    QString autoSaveFile() const { return historyDir() + QStringLiteral("/autosave.csv"); }

    // Built anew on each `create()` from the fixture's current fields, so a test changes
    // `russian`, `codePage` or `progressDelayMs` before it creates the window. The device ID
    // lambda reads `deviceIdLabel` each time it is called, so a window already created sees later
    // changes to the label.
    TfrmReportContext context()
    {
        TfrmReportContext c;
        c.IniPath = iniPath();
        c.HistoryDir = historyDir();
        c.deviceIdText = [this] { return deviceIdLabel; };
        c.DateSep = QLatin1Char('.');
        c.TimeSep = QLatin1Char(':');
        c.dialogs = &dialogs;
        c.reportDevices = &reportDevices;
        c.locale = locale;
        c.decimalSep = QLatin1Char(',');
        c.groupSep = QLatin1Char(' ');
        c.codePage = codePage;
        c.dateFormat = QStringLiteral("dd.MM.yyyy");
        c.timeFormat = QStringLiteral("H:mm:ss");
        c.russianDialogs = russian;
        c.fileProgressDelayMs = progressDelayMs;
        c.fileLimits = fileLimits;
        c.beforeFileWrite = beforeFileWrite;
        return c;
    }

    TfrmReport &create()
    {
        // The previous window is destroyed before the next is built; two windows on the folder at
        // once count as a second copy of the program (see the second-copy test).
        m_window.reset();
        m_window = std::make_unique<TfrmReport>(context());
        // Loading the auto-save file and reading the INI happen here, not in the constructor, so
        // the test must call both.
        m_window->FormCreate();
        return *m_window;
    }
    // Dereferences without a check: valid only after `create()`.
    TfrmReport &window() { return *m_window; }

    // Appends rows as finished measurements do.
    void measure(const QList<HistoryRecord> &rows)
    {
        // Each row is handled as one finished measurement: the device ID is set again, the row
        // gets the picker's date, and an auto-save follows only while Auto Save is on.
        for (const HistoryRecord &r : rows) {
            window().setDeviceId(deviceIdLabel);
            HistoryRecord row = r;
            row.DT = window().reportDate();
            window().appendRow(row);
            if (window().autoSaveOn())
                window().save();
        }
    }

    // File names only, sorted by name, so tests can compare whole lists.
    QStringList historyFiles() const { return QDir(historyDir()).entryList(QDir::Files, QDir::Name); }

    FileDialogs dialogs;
    FakeReportDevices reportDevices;
    QLocale locale{QLocale::English, QLocale::UnitedKingdom}; // the main window's: short date dd/MM/yyyy
    AnsiCodePage codePage = AnsiCodePage::Windows1252;
    QString deviceIdLabel = QStringLiteral("KR7702-111 s/n A1B2");
    bool russian = false;
    int progressDelayMs = 500;
    HistoryCsvLimits fileLimits;
    std::function<void(const QString &)> beforeFileWrite;
    QTemporaryDir m_root;

private:
    // Declared last, so it is destroyed first, while `dialogs`, `reportDevices` and the temporary
    // folder its context points at still exist.
    std::unique_ptr<TfrmReport> m_window;
};

} // namespace varnis::test
