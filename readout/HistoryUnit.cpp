// The history window: grid, comment, New, Save and Print.
#include "readout/HistoryUnit.h"

#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/SafeFile.h"
#include "readout/PrintLines.h"
#include "readout/PrintTarget.h"
#include "readout/StringGrid.h"
#include "readout/Unit_MainProg.h"
#include "ui/Fonts.h"
#include "ui/Guarded.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

namespace varnis::readout
{

// Points at the live history window. The constructor sets it, and the destructor clears it only
// while it still points at this window, so destroying an older window leaves a newer one's pointer
// in place.
THForm *HForm = nullptr;

const QStringList THForm::HistoryHeader = {QStringLiteral("No"), QStringLiteral("T, C"),
                                           QStringLiteral("R, Ohm"), QStringLiteral("Tr, C"),
                                           QStringLiteral("Rr, Ohm")};
// New writes this set and the History command writes the first one. The two lists differ only in
// the text of the fifth column.
const QStringList THForm::NewHeader = {QStringLiteral("No"), QStringLiteral("T, C"), QStringLiteral("R, Ohm"),
                                       QStringLiteral("Tr, C"), QStringLiteral("Rr Ohm")};

namespace
{
const QString SaveQuestion = QStringLiteral("Save history to the file?");
const QString InformationCaption = QStringLiteral("Information ...");

// The folder itself, or the nearest of its parents that exists as a folder.
QString NearestExistingFolder(const QString &folder)
{
    // Walks upward one level at a time until a folder exists. For example, a missing
    // "C:/Data/History" under an existing "C:/Data" gives "C:/Data".
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        // At the top of the path the parent equals the path itself. Without this stop the loop
        // would never end, and the returned path may then not be a folder.
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}
} // namespace

THForm::THForm(Dialogs &dialogs, std::function<void(std::exception_ptr)> showException,
               PrintTarget *printTarget, QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_showException(std::move(showException)),
      m_printTarget(printTarget)
{
    HForm = this;
    setObjectName(QStringLiteral("HForm"));
    setWindowTitle(QStringLiteral("History"));
    setFont(pixelFont(QString(), 11));
    // Closing the main window ends the program, also while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Without an injected target the window owns a dialog-based one. Either way m_printTarget is
    // never null afterwards, which Print1Click relies on.
    if (!m_printTarget) {
        m_ownPrintTarget = std::make_unique<DialogPrintTarget>();
        m_printTarget = m_ownPrintTarget.get();
    }

    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *panelLayout = new QVBoxLayout(RzPanel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(0);

    RzGroupBox1 = new QGroupBox(QStringLiteral("Comments:"), RzPanel1);
    RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
    auto *groupLayout = new QVBoxLayout(RzGroupBox1);
    groupLayout->setContentsMargins(4, 2, 4, 4);
    CommEdit = new QLineEdit(RzGroupBox1);
    CommEdit->setObjectName(QStringLiteral("CommEdit"));
    groupLayout->addWidget(CommEdit);
    panelLayout->addWidget(RzGroupBox1);

    // Five columns, matching both header lists and every loop over c < 5.
    StringGrid = new TStringGrid(5, 2, RzPanel1);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    const int widths[5] = {10, 53, 53, 56, 55};
    for (int c = 0; c < 5; ++c)
        StringGrid->setColumnWidth(c, widths[c]);
    panelLayout->addWidget(StringGrid, 1);
    setCentralWidget(RzPanel1);

    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    New1 = File1->addAction(QStringLiteral("&New"));
    Save1 = File1->addAction(QStringLiteral("&Save"));
    Print1 = File1->addAction(QStringLiteral("&Print"));
    connect(New1, &QAction::triggered, this, guarded([this] { New1Click(); }));
    connect(Save1, &QAction::triggered, this, guarded([this] { Save1Click(); }));
    connect(Print1, &QAction::triggered, this, guarded([this] { Print1Click(); }));

    // The menu bar's height is added so that the area below it keeps 312 by 322.
    resize(312, 322 + menuBar()->sizeHint().height());
    move(333, 171);
    // Without a main window the save folder stays empty.
    if (Form1)
        SaveDialogFolder = Form1->HistoryDir;
    FormCreate();
}

THForm::~THForm()
{
    if (HForm == this)
        HForm = nullptr;
}

std::function<void()> THForm::guarded(std::function<void()> handler)
{
    return Guarded(std::move(handler), [this](std::exception_ptr error) {
        // An escaping error is passed on only when a display function was given.
        if (m_showException)
            m_showException(error);
    });
}

void THForm::FormCreate()
{
    Saved = true;
}

void THForm::writeHeader(const QStringList &header)
{
    // QStringList::value gives an empty string past the end, so a shorter header list leaves the
    // remaining cells blank.
    for (int c = 0; c < 5; ++c)
        StringGrid->setCell(c, 0, header.value(c));
}

ReadoutGridText THForm::gridText() const
{
    ReadoutGridText grid;
    grid.comment = CommEdit->text();
    // Row 0, the header, is included and the last grid row is left out. With a row count of 5 that
    // is rows 0 to 3; with 2, as New leaves it, only the header.
    for (int r = 0; r <= StringGrid->RowCount() - 2; ++r) {
        QStringList row;
        for (int c = 0; c < 5; ++c)
            row.append(StringGrid->Cells(c, r));
        grid.rows.append(row);
    }
    return grid;
}

void THForm::New1Click()
{
    // Nothing is unsaved, so New leaves the grid exactly as it is.
    if (Saved)
        return;
    switch (m_dialogs.messageBox(SaveQuestion, InformationCaption, MsgButtons::YesNoCancel,
                                 MsgIcon::Information)) {
    case MsgResult::Yes:
        // Even a successful save keeps the rows; only No clears them.
        Save1Click(); // the rows stay either way
        break;
    case MsgResult::No:
        // Shrinks the grid to a header and one empty row, which counts as saved although nothing
        // was written.
        StringGrid->setRowCount(2);
        writeHeader(NewHeader);
        for (int c = 0; c < 5; ++c)
            StringGrid->setCell(c, 1, QString());
        Saved = true;
        break;
    // Cancel, or any other answer, changes nothing.
    default:
        break;
    }
}

bool THForm::Save1Click()
{
    // A History folder that could not be made is no place to open in: its nearest existing parent is. The
    // trailing separator makes the dialog open in the folder rather than propose it as a name in its parent.
    QString folder = NearestExistingFolder(SaveDialogFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const std::optional<QString> fileName = m_dialogs.saveFileName(
        QString(), folder, QStringLiteral("History text file (*.txt)"), QStringLiteral("txt"), false);
    if (!fileName)
        return false;
    try {
        // Only FileError is reported here. Other exceptions leave Save1Click and reach the guarded
        // wrapper of the menu action.
        SaveHistoryText(*fileName);
    } catch (const FileError &e) {
        // The rows stay unsaved, so a later New or close asks again.
        m_dialogs.messageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Error."), MsgButtons::Ok,
                             MsgIcon::Stop);
        return false;
    }
    return true;
}

void THForm::SaveHistoryText(const QString &fileName)
{
    // An empty name fails before anything touches the disk.
    if (fileName.isEmpty())
        throw FileError("Cannot create a file without a name.");
    WriteFileAtomically(fileName, ReadoutHistoryText(gridText()));
    // Set only after the write returned, so a throwing write leaves Saved unchanged.
    Saved = true;
}

void THForm::Print1Click()
{
    QPrinter *printer = m_printTarget->choosePrinter(this);
    // A null printer means the operator cancelled the choice.
    if (!printer)
        return;
    const int horizontalDpi = printer->logicalDpiX();
    const int verticalDpi = printer->logicalDpiY();
    QPainter canvas;
    if (!canvas.begin(printer)) {
        // When printing to a file, the message names the file; otherwise it names the printer.
        const QString target =
            printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
        m_dialogs.messageBox(QStringLiteral("Cannot start printing on %1.").arg(target),
                             QStringLiteral("Error."), MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    // The font is sized from the vertical resolution so 12 points stay 12 points on paper.
    const PrintFont font = PrinterTextFont(12, verticalDpi, *printer);
    const QStringList lines = ReadoutPrintLines(gridText());
    // The margin on each axis is what CmToDevicePixels returns for 1 at the printer's resolution.
    const QPoint margin = CmToDevicePixels(horizontalDpi, verticalDpi, 1, 1);
    PrintLines(canvas, *printer, margin.x(), margin.y(), font, lines);
    canvas.end();
}

} // namespace varnis::readout
