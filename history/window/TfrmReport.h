// The history window TfrmReport ("History & Reports"): the history table `mem` with its grid, the report
// date and comment, New, Open, Save, Save As, the old text format and the "Auto Save" option.
//
// The window is thin: the rows, their files and names live in the history library. It reaches the main
// window only through the context it is given (settings file, History folder, device ID label), and it is
// the HistorySink that finished measurements are appended to, whether or not it is shown.
// A file that cannot be written or read ends the action with a message box; nothing in memory changes.
#pragma once

#include "core/AnsiText.h"
#include "core/Dialogs.h"
#include "core/HistoryRecord.h"
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryTable.h"
#include "report/writers/HistoryReport.h"
#include "report/writers/ReportExports.h"

#include <QDialog>
#include <QLocale>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTableView;

namespace varnis
{

class AutoSaveClaim;
class HistoryGridModel;
class HistoryGridFooter;
class ReportActions;
class ReportDevices;

// What the window takes from the main window and the system.
struct TfrmReportContext {
    QString IniPath;
    QString HistoryDir;
    std::function<QString()> deviceIdText; // caption of the main window's device ID label
    QChar DateSep = QLatin1Char('/');
    QChar TimeSep = QLatin1Char(':');
    Dialogs *dialogs = nullptr;
    ReportDevices *reportDevices = nullptr; // preview, printer, e-mail dialog, opening exported files
    QLocale locale = QLocale::system();     // the main window's locale: the report's short date
    // The user's number format, code page and date-time formats; tests set their own.
    QChar decimalSep;
    QChar groupSep;
    AnsiCodePage codePage = SystemAnsiCodePage();
    QString dateFormat;
    QString timeFormat;
    bool russianDialogs = false;
    // A load or save that lasts longer than this shows its progress (0: at once).
    int fileProgressDelayMs = 500;
    // The limits of the history files (tests lower them).
    HistoryCsvLimits fileLimits;
    // Called on the worker thread before a file is written, with its name (tests hold the save there).
    std::function<void(const QString &path)> beforeFileWrite;
};

// The system's values for the fields of the context that come from it.
TfrmReportContext SystemReportContext();

// True when the system's default language is Russian (Russia): the save dialog is captioned in Russian.
bool SystemLanguageIsRussian();
// Title, confirm button and file-type label of the save dialog.
struct SaveDialogCaptions {
    QString title, button, fileType;
};
SaveDialogCaptions SaveDialogShow(bool russian);

class TfrmReport : public QDialog, public HistorySink
{
    Q_OBJECT
public:
    explicit TfrmReport(TfrmReportContext context, QWidget *parent = nullptr);
    ~TfrmReport() override;

    // ---- members -----------------------------------------------------------------------------------------
    QDate ReportDate; // report date of the last report preparation; null ("0") at construction
    QString DevID;    // instrument ID for new rows and the report
    bool AutoSaveOn = false;
    // This copy's working file: autosave.csv, or "autosave (2).csv", ... while another copy of the program
    // works on the same History folder. Empty when the file found at start could be neither loaded nor
    // moved aside.
    QString AutoSaveFile;
    // Whether the working file is written after each measurement while Auto Save is off (not when the
    // History folder cannot be used: the start has told that once).
    bool KeepWorkingFile = true;

    HistoryTable mem;

    // ---- components
    // ----------------------------------------------------------------------------------------
    QWidget *TopPanel;
    QLabel *LabelReportDate;
    QDateEdit *ReportDatePicker;
    QLineEdit *edComments;
    QTableView *DBGridEh1;
    HistoryGridFooter *GridFooter;
    QStatusBar *StatusBar;
    QLabel *Status;
    QMenuBar *MainMenu;
    QMenu *File1;
    QAction *New1, *Reconnect1, *Save2, *SaveAs1, *miSaveOld, *Exit1;
    QMenu *Options1;
    QAction *miAutoSave;
    QMenu *History1; // "&Report"
    QAction *Preview1, *Print2;
    QMenu *Export1;
    QAction *oExcel1, *oExcel972000XPfile1, *oPDF1, *oHTML1, *oRTF1, *Sendemail1;

    // ---- handlers ----------------------------------------------------------------------------------------
    void FormCreate();
    void File1Click();
    void History1Click();
    void New1Click();
    void Reconnect1Click();
    void Save2Click();
    // Returns whether a file was written (false when the table is closed or the dialog was cancelled).
    bool SaveAs1Click();
    void miSaveOldClick();
    void Exit1Click();
    void miAutoSaveClick();
    void DBGridEh1CellClick(const QModelIndex &index);
    void StampRows();
    // The dated name of the moment in the History folder, with this extension ("csv", "txt", "pdf", ...).
    QString HistoryFileName(const QString &extension = QStringLiteral("csv")) const;
    // Writes every row, unstamped, to the dated file (New, Open and the close query with Auto Save on), with
    // its progress shown as a save shows it; a dated file that exists already is never replaced: the rows go
    // to "<name> (2).csv", and so on. Returns the file written.
    QString WriteDatedFile();
    // Writes every row as it is, unstamped, to this copy's working file, for the next start to take up;
    // the status pane keeps its text (the operator saved nothing). Throws when the file cannot be written.
    void WriteWorkingFile();
    // ---- "&Report": each item prepares the report afresh from the table as it is now
    HistoryReport PrepareHistoryReport();
    void Preview1Click();
    void Print2Click();
    void oExcel1Click();
    void oExcel972000XPfile1Click();
    void oPDF1Click();
    void oHTML1Click();
    void oRTF1Click();
    void Sendemail1Click();
    // Runs an action; a failure is shown in a message box ("Error.") and false is returned.
    bool reportErrors(const std::function<void()> &action);

    // True while the table holds exactly the rows that a save wrote to a file other than the working file
    // (Save As, the dated file), that were opened from such a file, or that the operator chose to let go.
    // A row that comes during or after that save makes it false again.
    bool isSaved() const;
    // true: the rows as they are now may go (the operator's "No", or nothing to keep); false: unsaved.
    void setSaved(bool saved);

    // ---- what the report and the main window read --------------------------------------------------------
    HistoryTable &table() { return mem; }
    QDate reportPickerDate() const;
    QString commentText() const;
    int gridCurrentRow() const;
    void setGridCurrentRow(int row);
    QString footerText() const;
    HistoryGridModel &gridModel() { return *m_model; }
    const TfrmReportContext &context() const { return m_context; }
    // Tests hold a save on its worker thread through this.
    void setBeforeFileWrite(std::function<void(const QString &path)> hook)
    {
        m_context.beforeFileWrite = std::move(hook);
    }

    // ---- HistorySink -------------------------------------------------------------------------------------
    QDate reportDate() const override;
    void setDeviceId(const QString &id) override;
    void appendRow(const HistoryRecord &row) override;
    bool autoSaveOn() const override;
    void save() override;
    void keepWorkingFile() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void createMenus();
    void fitColumns();
    void postTickCommit();
    void updateFooter();
    void takeFirstRowValues();
    // Reports an autosave.csv that cannot be loaded and moves it aside before anything can write it.
    void keepUnreadableAutoSave(const QString &reason);
    // Tells the operator which working file this copy took when it is not autosave.csv, and why.
    void tellAutoSaveFile();
    // Adds the rows of the working files that other copies left when they ended without closing to this
    // copy's, and removes those files once this copy's working file holds their rows.
    void takeUpLeftWorkingFiles();
    // How a table is written: replacing the file; in parts beside it, replacing the chosen file or as new
    // files only; or as a new dated file.
    enum class TableFile { Replace, Parts, NewParts, Dated };
    struct TableWritten {
        QStringList files; // empty when a new file's name was taken meanwhile
        quint64 revision = 0;
    };
    // Writes every row to the file, with its progress shown when it lasts; the status pane names the file,
    // except for a dated file. Returns the files and the table's revision they hold.
    TableWritten writeTable(const QString &path, TableFile how);
    // Reads the file into the table, with its progress shown when it lasts. Returns the table's revision
    // that holds exactly the file's rows (rows that arrived meanwhile follow it).
    quint64 loadTable(const QString &path);
    // Whether the file is this copy's working file, or a link to it: the close removes that file, so rows
    // saved there are no rows kept.
    bool isWorkingFile(const QString &path) const;
    // Saves the rows before New or Open lets them go: Auto Save's dated file, else "Save As...". False
    // when no save happened.
    bool saveBeforeLettingGo();
    // Runs file work on a worker thread. This thread waits for it a moment, then shows a modal progress
    // dialog with `text` and serves its events (the windows paint, measurements go on) until the work ends;
    // the work's exception is thrown on here.
    void runFileWork(const QString &text, const std::function<void(const HistoryCsvProgress &)> &work);
    // Rows and saves that arrived during a load or save.
    void fileWorkEnded();
    // Tells the operator once in a run that the history is near the most a file may hold.
    void warnNearLimit(const QString &path, qint64 bytes, qsizetype rows);
    void exportReport(ReportFormat format);
    std::optional<QString> askSaveName(const QString &proposed, const QString &filter);
    Dialogs &dialogs() { return *m_context.dialogs; }

    // The table's revision that a save wrote to a file other than the working file; none: unsaved.
    std::optional<quint64> m_savedRevision;
    TfrmReportContext m_context;
    HistoryGridModel *m_model = nullptr;
    std::unique_ptr<ReportActions> m_reportActions;
    std::unique_ptr<AutoSaveClaim> m_autoSaveClaim; // held for the whole run
    QString m_openFolder;
    bool m_syncingCurrent = false;
    // Widths of the columns after "Name" that a fit shares the viewport in: as designed, or as the
    // operator last left them.
    QList<int> m_columnShares;
    bool m_fittingColumns = false;
    // Per column after "Name": the narrowest width the fit gives it.
    QList<int> m_minimumWidths;
    // A load or save on its worker thread: what arrives meanwhile waits for its end.
    enum class FileWork { None, Saving, Loading };
    FileWork m_fileWork = FileWork::None;
    QList<HistoryRecord> m_rowsArrivedWhileLoading;
    bool m_saveAgain = false;
    bool m_keepAgain = false;          // a working file write asked for during a load or save
    bool m_workingFileFailing = false; // the last write of the working file failed and was told
    bool m_warnedNearLimit = false;
};

} // namespace varnis
