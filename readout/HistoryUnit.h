// The readout program's history window THForm: the readings of the run in a grid, with a comment, saved as
// a text file and printed.
#pragma once

#include "readout/ReadoutHistoryText.h"

#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLineEdit;
class QMenu;

namespace varnis
{
class Dialogs;
}

namespace varnis::readout
{

class PrintTarget;
class TStringGrid;
class THForm;

extern THForm *HForm;

class THForm : public QMainWindow
{
    Q_OBJECT
public:
    // Reads the main window's HistoryDir as the save dialog's folder, so the main window exists first.
    // `showException` is the standard display of an error that escapes a handler; `printTarget` null: the
    // print dialog on the screen.
    THForm(Dialogs &dialogs, std::function<void(std::exception_ptr)> showException,
           PrintTarget *printTarget = nullptr, QWidget *parent = nullptr);
    ~THForm() override;

    // Header texts: the main window's History command writes the first set, New the second.
    static const QStringList HistoryHeader;
    static const QStringList NewHeader;

    QFrame *RzPanel1;
    QGroupBox *RzGroupBox1;
    QLineEdit *CommEdit;
    TStringGrid *StringGrid;
    QMenu *File1;
    QAction *New1;
    QAction *Save1;
    QAction *Print1;
    QString SaveDialogFolder; // SaveDialog1's initial folder

    // False while the grid holds readings that were not saved; the main window clears it for each new
    // reading and asks at its close.
    bool isSaved() const { return Saved; }
    void setSaved(bool saved) { Saved = saved; }

    void FormCreate();
    void New1Click();
    // Shows the save dialog and writes the file. True when the file was written; a cancelled dialog
    // gives false, and a file that cannot be written is reported ("Error.") and gives false too.
    bool Save1Click();
    // Writes the history text to the file; throws FileError naming the file when it cannot be written.
    void SaveHistoryText(const QString &fileName);
    void Print1Click();

    void writeHeader(const QStringList &header);
    // The comment and rows 0 to row count - 2.
    ReadoutGridText gridText() const;

private:
    std::function<void()> guarded(std::function<void()> handler);

    bool Saved = true;
    Dialogs &m_dialogs; // the main window's: this window ends first
    std::function<void(std::exception_ptr)> m_showException;
    PrintTarget *m_printTarget;
    std::unique_ptr<PrintTarget> m_ownPrintTarget;
};

} // namespace varnis::readout
