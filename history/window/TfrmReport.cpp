// The history window: creation, grid and footer, menus, New, Open, Save, Save As, the old text format and
// the report's preview, print, exports and e-mail.
#include "history/window/TfrmReport.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "history/data/AutoSaveClaim.h"
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryFileName.h"
#include "history/data/HistoryPost.h"
#include "history/data/OldHistoryText.h"
#include "history/window/HistoryGridModel.h"
#include "report/dialogs/ReportActions.h"
#include "report/dialogs/ReportDevices.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <numeric>
#include <sys/stat.h>

namespace varnis
{

namespace
{

const QString General = QStringLiteral("General");
const QString AutoSaveKey = QStringLiteral("AutoSave");
const QString CsvFilter = QStringLiteral("CSV (*.csv)");
// The date value 0 of a row without a date.
const QDate DateZero(1899, 12, 30);

// Widths of the columns as designed; -1: the grid's default width.
constexpr int DesignedWidths[HistoryGridModel::ColumnCount] = {23, 128, 41, 49, -1, -1, -1,
                                                               -1, -1,  -1, -1, -1, 54};
constexpr int DefaultColumnWidth = 64;
constexpr int MinimumColumnWidth = 16;
// The columns after the tick and the name share what the two leave of the viewport.
constexpr int FirstSharingColumn = HistoryGridModel::Name + 1;
constexpr int SharingColumns = HistoryGridModel::ColumnCount - FirstSharingColumn;
// A sample number as stations number them, six characters: its column always shows it whole.
const QString TypicalSampleNumber = QStringLiteral("S00000");

} // namespace

// The footer row under the grid: one text, under the "Name" column wherever the operator has moved it.
class HistoryGridFooter : public QWidget
{
public:
    HistoryGridFooter(QTableView *grid, QWidget *parent) : QWidget(parent), m_grid(grid)
    {
        setFixedHeight(fontMetrics().height() + 6);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { update(); });
        connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { update(); });
        connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { update(); });
    }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const QHeaderView *header = m_grid->horizontalHeader();
        const int x = m_grid->viewport()->x() + header->sectionViewportPosition(HistoryGridModel::Name);
        p.drawText(QRect(x, 0, header->sectionSize(HistoryGridModel::Name), height()),
                   Qt::AlignCenter | Qt::TextDontClip, m_text);
    }

private:
    QTableView *m_grid;
    QString m_text;
};

bool SystemLanguageIsRussian()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::Russian && system.territory() == QLocale::Russia;
}

SaveDialogCaptions SaveDialogShow(bool russian)
{
    const QString fileType = QStringLiteral("history file");
    if (russian)
        return {QStringLiteral("Сохранить как..."), QStringLiteral("Сохранить"), fileType};
    return {QStringLiteral("Save As..."), QStringLiteral("Save"), fileType};
}

TfrmReportContext SystemReportContext()
{
    TfrmReportContext c;
    c.decimalSep = SystemDecimalSep();
    c.groupSep = SystemGroupSep();
    c.codePage = SystemAnsiCodePage();
    c.dateFormat = SystemShortDateFormat();
    c.timeFormat = SystemLongTimeFormat();
    c.russianDialogs = SystemLanguageIsRussian();
    c.locale = QLocale::system();
    return c;
}

TfrmReport::TfrmReport(TfrmReportContext context, QWidget *parent)
    : QDialog(parent), mem(context.codePage), m_context(std::move(context))
{
    Q_ASSERT(m_context.dialogs);
    Q_ASSERT(m_context.reportDevices);
    m_reportActions = std::make_unique<ReportActions>(*m_context.dialogs, *m_context.reportDevices,
                                                      m_context.IniPath, this);
    m_reportActions->setProgressDelayMs(m_context.fileProgressDelayMs);
    if (m_context.decimalSep.isNull())
        m_context.decimalSep = SystemDecimalSep();
    if (m_context.groupSep.isNull())
        m_context.groupSep = SystemGroupSep();
    if (m_context.dateFormat.isEmpty())
        m_context.dateFormat = SystemShortDateFormat();
    if (m_context.timeFormat.isEmpty())
        m_context.timeFormat = SystemLongTimeFormat();
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("History & Reports"));
    // Tahoma 8 pt, or its metric neighbour where it is not installed.
    QFont tahoma;
    tahoma.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    tahoma.setPixelSize(11);
    setFont(tahoma);
    createComponents();
    createMenus();
    resize(816, 433 + MainMenu->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmReport::~TfrmReport()
{
    // The footer, the grid and its model read `mem`, a member that ends before the window's children do:
    // they end first, and nothing of the table reaches the window while it goes.
    disconnect(&mem, nullptr, this, nullptr);
    // Nor do the grid's own last events reach this window's filter while the grid is half gone.
    DBGridEh1->viewport()->removeEventFilter(this);
    DBGridEh1->removeEventFilter(this);
    delete GridFooter;
    delete DBGridEh1;
    delete m_model;
}

void TfrmReport::createComponents()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setFixedHeight(33);
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(6, 4, 6, 4);
    LabelReportDate = new QLabel(QStringLiteral("Report Date"), TopPanel);
    ReportDatePicker = new QDateEdit(TopPanel);
    ReportDatePicker->setObjectName(QStringLiteral("ReportDatePicker"));
    ReportDatePicker->setCalendarPopup(true);
    ReportDatePicker->setDisplayFormat(m_context.dateFormat);
    ReportDatePicker->setMinimumDate(DateZero);
    edComments = new QLineEdit(TopPanel);
    edComments->setObjectName(QStringLiteral("edComments"));
    edComments->setPlaceholderText(QStringLiteral("Enter your comments here"));
    top->addWidget(LabelReportDate);
    top->addWidget(ReportDatePicker);
    top->addWidget(edComments, 1);
    layout->addWidget(TopPanel);

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_model = new HistoryGridModel(mem, m_context.decimalSep, m_context.groupSep, this);
    DBGridEh1->setModel(m_model);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    DBGridEh1->setWordWrap(false);
    QHeaderView *rowHeader = DBGridEh1->verticalHeader();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed); // no per-row measuring, whatever the row count
    rowHeader->setDefaultSectionSize(fontMetrics().height() + 6);
    rowHeader->hide();
    QHeaderView *header = DBGridEh1->horizontalHeader();
    header->setSectionsMovable(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(MinimumColumnWidth);
    // One look for the titles: the view would draw them bold over the columns of the current row.
    header->setHighlightSections(false);
    // The width a cell needs for a text: the item view draws it between margins and a grid line.
    const int textMargins =
        2 * (DBGridEh1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGridEh1) + 1) + 1;
    const int sampleNumberWidth =
        DBGridEh1->fontMetrics().horizontalAdvance(TypicalSampleNumber) + textMargins;
    for (int c = 0; c < HistoryGridModel::ColumnCount; ++c) {
        int width = DesignedWidths[c] > 0 ? DesignedWidths[c] : DefaultColumnWidth;
        const int minimum = c == HistoryGridModel::DeviceNum ? sampleNumberWidth : MinimumColumnWidth;
        width = std::max(width, minimum);
        header->resizeSection(c, width);
        if (c >= FirstSharingColumn) {
            m_columnShares.append(width);
            m_minimumWidths.append(minimum);
        }
    }
    header->setSectionResizeMode(HistoryGridModel::Checked, QHeaderView::Fixed);
    header->setSectionResizeMode(HistoryGridModel::Name, QHeaderView::Fixed);
    // A column the operator resizes keeps its part of the width at the next fit.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int column) {
        if (m_fittingColumns || column < FirstSharingColumn)
            return;
        for (int c = FirstSharingColumn; c < HistoryGridModel::ColumnCount; ++c)
            m_columnShares[c - FirstSharingColumn] = header->sectionSize(c);
    });
    // The viewport changes with the window and with the vertical scroll bar (rows added, loaded or removed).
    DBGridEh1->viewport()->installEventFilter(this);
    DBGridEh1->installEventFilter(this);
    layout->addWidget(DBGridEh1, 1);
    GridFooter = new HistoryGridFooter(DBGridEh1, this);
    GridFooter->setObjectName(QStringLiteral("GridFooter"));
    layout->addWidget(GridFooter);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    Status = new QLabel(StatusBar);
    Status->setObjectName(QStringLiteral("Status"));
    StatusBar->addWidget(Status, 1);
    layout->addWidget(StatusBar);

    connect(DBGridEh1, &QTableView::clicked, this, &TfrmReport::DBGridEh1CellClick);
    connect(&mem, &HistoryTable::reset, this, &TfrmReport::updateFooter);
    connect(&mem, &HistoryTable::rowsAppended, this, &TfrmReport::updateFooter);
    connect(&mem, &HistoryTable::rowsChanged, this, &TfrmReport::updateFooter);
    // The grid's current row and the table's follow each other.
    connect(&mem, &HistoryTable::currentRowChanged, this, [this](int row) {
        if (m_syncingCurrent)
            return;
        m_syncingCurrent = true;
        const int column = std::max(DBGridEh1->currentIndex().column(), 0);
        DBGridEh1->setCurrentIndex(row < 0 ? QModelIndex() : m_model->index(row, column));
        m_syncingCurrent = false;
    });
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_syncingCurrent || !current.isValid())
                    return;
                m_syncingCurrent = true;
                mem.setCurrentRow(current.row());
                m_syncingCurrent = false;
            });
    updateFooter();
}

void TfrmReport::createMenus()
{
    MainMenu = new QMenuBar(this);
    layout()->setMenuBar(MainMenu);
    QStyle *s = style();
    const auto item = [](QMenu *menu, const QString &text, const char *name, const QIcon &icon = {}) {
        QAction *a = menu->addAction(icon, text);
        a->setObjectName(QLatin1String(name));
        return a;
    };

    File1 = MainMenu->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    New1 = item(File1, QStringLiteral("&New"), "New1", s->standardIcon(QStyle::SP_FileIcon));
    New1->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    Reconnect1 =
        item(File1, QStringLiteral("&Open"), "Reconnect1", s->standardIcon(QStyle::SP_DialogOpenButton));
    Reconnect1->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    File1->addSeparator();
    Save2 = item(File1, QStringLiteral("&Save"), "Save2", s->standardIcon(QStyle::SP_DialogSaveButton));
    Save2->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    SaveAs1 = item(File1, QStringLiteral("Save As..."), "SaveAs1");
    miSaveOld = item(File1, QStringLiteral("Save as old format"), "miSaveOld");
    File1->addSeparator();
    Exit1 = item(File1, QStringLiteral("Close"), "Exit1", s->standardIcon(QStyle::SP_DialogCloseButton));
    Exit1->setShortcut(QKeySequence(QStringLiteral("Ctrl+F4")));

    Options1 = MainMenu->addMenu(QStringLiteral("&Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    miAutoSave = item(Options1, QStringLiteral("Auto Save"), "miAutoSave");
    miAutoSave->setCheckable(true);

    History1 = MainMenu->addMenu(QStringLiteral("&Report"));
    History1->setObjectName(QStringLiteral("History1"));
    Preview1 = item(History1, QStringLiteral("Preview"), "Preview1",
                    s->standardIcon(QStyle::SP_FileDialogContentsView));
    Export1 = History1->addMenu(QStringLiteral("Export"));
    Export1->setObjectName(QStringLiteral("Export1"));
    oExcel1 = item(Export1, QStringLiteral("To Excel"), "oExcel1");
    oExcel972000XPfile1 = item(Export1, QStringLiteral("To Excel 97/2000/XP file.."), "oExcel972000XPfile1");
    oPDF1 = item(Export1, QStringLiteral("To PDF"), "oPDF1");
    oHTML1 = item(Export1, QStringLiteral("To HTML"), "oHTML1");
    oRTF1 = item(Export1, QStringLiteral("To RTF"), "oRTF1");
    Export1->addSeparator();
    Sendemail1 = item(Export1, QStringLiteral("Send email..."), "Sendemail1");
    History1->addSeparator();
    Print2 = item(History1, QStringLiteral("Print"), "Print2");

    connect(File1, &QMenu::aboutToShow, this, &TfrmReport::File1Click);
    connect(History1, &QMenu::aboutToShow, this, &TfrmReport::History1Click);
    // The shortcuts of a closed menu follow the same enabling.
    connect(&mem, &HistoryTable::reset, this, &TfrmReport::File1Click);
    connect(&mem, &HistoryTable::reset, this, &TfrmReport::History1Click);
    connect(&mem, &HistoryTable::rowsAppended, this, &TfrmReport::File1Click);
    connect(&mem, &HistoryTable::rowsAppended, this, &TfrmReport::History1Click);
    connect(New1, &QAction::triggered, this, [this] { reportErrors([this] { New1Click(); }); });
    connect(Reconnect1, &QAction::triggered, this, [this] { reportErrors([this] { Reconnect1Click(); }); });
    connect(Save2, &QAction::triggered, this, [this] { reportErrors([this] { Save2Click(); }); });
    connect(SaveAs1, &QAction::triggered, this, [this] { reportErrors([this] { SaveAs1Click(); }); });
    connect(miSaveOld, &QAction::triggered, this, [this] { reportErrors([this] { miSaveOldClick(); }); });
    connect(Exit1, &QAction::triggered, this, &TfrmReport::Exit1Click);
    connect(miAutoSave, &QAction::triggered, this, [this] { miAutoSaveClick(); });
    const auto reportItem = [this](QAction *action, void (TfrmReport::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { reportErrors([&] { (this->*handler)(); }); });
    };
    reportItem(Preview1, &TfrmReport::Preview1Click);
    reportItem(oExcel1, &TfrmReport::oExcel1Click);
    reportItem(oExcel972000XPfile1, &TfrmReport::oExcel972000XPfile1Click);
    reportItem(oPDF1, &TfrmReport::oPDF1Click);
    reportItem(oHTML1, &TfrmReport::oHTML1Click);
    reportItem(oRTF1, &TfrmReport::oRTF1Click);
    reportItem(Sendemail1, &TfrmReport::Sendemail1Click);
    reportItem(Print2, &TfrmReport::Print2Click);
    File1Click();
    History1Click();
}

// ---- creation --------------------------------------------------------------------------------------------

void TfrmReport::FormCreate()
{
    // 1.
    AutoSaveOn = IniFile(m_context.IniPath).readBool(General, AutoSaveKey, false);
    miAutoSave->setChecked(AutoSaveOn);
    // 2.-3.
    ReportDatePicker->setDate(QDate::currentDate());
    m_openFolder = m_context.HistoryDir;
    // 4. The working file: another copy of the program on the same History folder keeps its own.
    m_autoSaveClaim = std::make_unique<AutoSaveClaim>(m_context.HistoryDir);
    AutoSaveFile = m_autoSaveClaim->path();
    tellAutoSaveFile();
    // 5.-6.
    DevID = m_context.deviceIdText ? m_context.deviceIdText() : QString();
    setSaved(true);
    // 7. Rows of a run that ended without closing come back as unsaved.
    if (QFile::exists(AutoSaveFile)) {
        try {
            loadTable(AutoSaveFile); // rows held only by the working file: unsaved
            takeFirstRowValues();
        } catch (const std::exception &e) {
            keepUnreadableAutoSave(QString::fromUtf8(e.what()));
        }
    }
    takeUpLeftWorkingFiles();
}

void TfrmReport::keepUnreadableAutoSave(const QString &reason)
{
    // The next save would write over the rows a failed run left in the file: it goes aside under a dated
    // name first, and when it cannot, this run leaves it alone (no save writes it, the close keeps it).
    const QString stem =
        QStringLiteral("autosave unreadable ") + QFileInfo(HistoryFileName()).completeBaseName();
    QString text;
    try {
        const QString kept = MoveHistoryFileAside(AutoSaveFile, stem);
        text = reason + QStringLiteral("\n\nThe file has been kept as %1.").arg(kept);
    } catch (const std::exception &e) {
        text = reason + QStringLiteral("\n\n%1. The file is kept as it is and nothing is saved to it in this "
                                       "run: keep the history with \"Save As...\".")
                            .arg(QString::fromUtf8(e.what()));
        AutoSaveFile.clear();
    }
    dialogs().messageBox(text, QStringLiteral("Error."), MsgButtons::Ok, MsgIcon::Stop);
}

void TfrmReport::tellAutoSaveFile()
{
    if (m_autoSaveClaim->number() == 1)
        return;
    const QString text =
        m_autoSaveClaim->heldRows()
            ? QStringLiteral("%1 holds the history of a copy of Varnis2 that ended without closing. This "
                             "copy takes it up and saves its history there.")
                  .arg(AutoSaveFile)
            : QStringLiteral("Another copy of Varnis2 is running on this data folder and saves its history "
                             "to %1. This copy saves its history to %2.")
                  .arg(AutoSaveClaim::fileName(m_context.HistoryDir, 1), AutoSaveFile);
    dialogs().messageBox(text, QStringLiteral("History"), MsgButtons::Ok, MsgIcon::Information);
}

void TfrmReport::takeFirstRowValues()
{
    const HistoryRecord *first = mem.rowCount() > 0 ? &mem.rows()[0] : nullptr;
    const QDate date = first ? first->DT : QDate();
    ReportDatePicker->setDate(date.isValid() ? date : DateZero);
    edComments->setText(first ? first->Comments : QString());
    DevID = first ? first->DeviceID : QString();
}

// ---- grid and footer -----------------------------------------------------------------------------------

void TfrmReport::DBGridEh1CellClick(const QModelIndex &index)
{
    // The grid has toggled the tick already; committing it waits until that handling has ended.
    if (HistoryGridModel::fieldName(index.column()) == QLatin1String("Checked"))
        postTickCommit();
}

void TfrmReport::postTickCommit()
{
    QCoreApplication::postEvent(QCoreApplication::instance(), new HistoryPostEvent(&mem));
}

bool TfrmReport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh1->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
    } else if (watched == DBGridEh1 && event->type() == QEvent::KeyPress) {
        // Space on the tick cell toggles it as a click does, and is committed alike: the posted commit runs
        // after the grid's own handling of the key.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Select) &&
            HistoryGridModel::fieldName(DBGridEh1->currentIndex().column()) == QLatin1String("Checked"))
            postTickCommit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmReport::updateFooter()
{
    GridFooter->setText(
        QStringLiteral("selected rows %1 of %2").arg(mem.checkedCount()).arg(mem.namedCount()));
}

QString TfrmReport::footerText() const
{
    return GridFooter->text();
}

void TfrmReport::fitColumns()
{
    // The tick and the name keep their widths; the other columns share the rest of the viewport in the
    // proportions of m_columnShares, to the last pixel, so that no horizontal scroll bar is needed.
    QHeaderView *header = DBGridEh1->horizontalHeader();
    const int available = DBGridEh1->viewport()->width() - header->sectionSize(HistoryGridModel::Checked) -
                          header->sectionSize(HistoryGridModel::Name);
    if (available < std::accumulate(m_minimumWidths.begin(), m_minimumWidths.end(), 0))
        return; // not laid out yet, or too narrow for any fit
    qint64 total = 0;
    for (int share : m_columnShares)
        total += share;
    std::array<int, SharingColumns> widths{};
    std::array<qint64, SharingColumns> remainders{};
    int given = 0;
    for (int i = 0; i < SharingColumns; ++i) {
        const qint64 scaled = qint64(m_columnShares[i]) * available;
        widths[i] = int(scaled / total);
        remainders[i] = scaled % total;
        given += widths[i];
    }
    // The pixels lost to rounding go to the columns that lost the most, then narrow columns are widened
    // to their minimum at the cost of the column with the most to spare.
    std::array<int, SharingColumns> order{};
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return remainders[a] > remainders[b]; });
    for (int k = 0; given < available; k = (k + 1) % SharingColumns, ++given)
        ++widths[order[k]];
    const auto spare = [&](int i) { return widths[i] - m_minimumWidths[i]; };
    for (int i = 0; i < SharingColumns; ++i) {
        while (widths[i] < m_minimumWidths[i]) {
            int donor = 0;
            for (int j = 1; j < SharingColumns; ++j)
                if (spare(j) > spare(donor))
                    donor = j;
            ++widths[i];
            --widths[donor];
        }
    }
    m_fittingColumns = true;
    for (int i = 0; i < SharingColumns; ++i)
        header->resizeSection(FirstSharingColumn + i, widths[i]);
    m_fittingColumns = false;
}

int TfrmReport::gridCurrentRow() const
{
    return mem.currentRow();
}

void TfrmReport::setGridCurrentRow(int row)
{
    mem.setCurrentRow(row);
}

QDate TfrmReport::reportPickerDate() const
{
    return ReportDatePicker->date();
}

QString TfrmReport::commentText() const
{
    return edComments->text();
}

// ---- menus
// -------------------------------------------------------------------------------------------------

void TfrmReport::File1Click()
{
    const bool rows = mem.isOpen() && mem.rowCount() > 0;
    for (QAction *a : {New1, Save2, SaveAs1, miSaveOld})
        a->setEnabled(rows);
    Reconnect1->setEnabled(true);
    Exit1->setEnabled(true);
}

void TfrmReport::History1Click()
{
    const bool rows = mem.isOpen() && mem.rowCount() > 0;
    Preview1->setEnabled(rows);
    Export1->setEnabled(rows);
    Print2->setEnabled(rows);
}

bool TfrmReport::reportErrors(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        dialogs().messageBox(QString::fromUtf8(e.what()), QStringLiteral("Error."), MsgButtons::Ok,
                             MsgIcon::Stop);
        return false;
    }
}

// ---- New, Open, Close, Auto Save --------------------------------------------------------------------------

void TfrmReport::New1Click()
{
    if (!mem.isOpen())
        return;
    // Asked again while a save leaves rows unsaved: rows that came during it, or a Save As onto the working
    // file.
    while (!isSaved()) {
        const MsgResult answer = dialogs().messageBox(
            QStringLiteral("History file has been modified.\nDo you want to save changes to before closing?"),
            QStringLiteral("Save history"), MsgButtons::YesNoCancel, MsgIcon::Exclamation, MsgResult::Cancel);
        if (answer == MsgResult::Cancel)
            return;
        if (answer == MsgResult::No)
            setSaved(true);
        // A save that does not happen keeps the rows: the operator asked for them to be kept.
        else if (!saveBeforeLettingGo())
            return;
    }
    mem.close();
    setSaved(true); // an empty table has nothing to keep
    edComments->clear();
    ReportDatePicker->setDate(QDate::currentDate());
}

bool TfrmReport::saveBeforeLettingGo()
{
    if (AutoSaveOn) {
        WriteDatedFile();
        return true;
    }
    return SaveAs1Click();
}

void TfrmReport::Reconnect1Click()
{
    // Unsaved rows are saved before another file replaces them; without a save, nothing is opened.
    while (!isSaved())
        if (!saveBeforeLettingGo())
            return;
    const std::optional<QString> name =
        dialogs().openFileName(QStringLiteral("Open"), m_openFolder, CsvFilter);
    if (!name)
        return;
    // Rows that came during the save or the dialog are saved too before the file replaces them.
    while (!isSaved())
        if (!saveBeforeLettingGo())
            return;
    // Parsed apart first: a file that fails leaves the table as it was.
    const quint64 loaded = loadTable(*name);
    takeFirstRowValues();
    // The rows are the file's, unless the file is the working file that the close removes.
    if (!isWorkingFile(*name))
        m_savedRevision = loaded;
    Status->setText(*name + QStringLiteral(" (successfully opened)"));
}

void TfrmReport::Exit1Click()
{
    reject();
}

void TfrmReport::miAutoSaveClick()
{
    AutoSaveOn = miAutoSave->isChecked();
    reportErrors([this] { IniFile(m_context.IniPath).writeBool(General, AutoSaveKey, AutoSaveOn); });
}

// ---- saving
// --------------------------------------------------------------------------------------------------

QString TfrmReport::HistoryFileName(const QString &extension) const
{
    return varnis::HistoryFileName(m_context.HistoryDir, QDateTime::currentDateTime(), m_context.dateFormat,
                                   m_context.timeFormat, m_context.DateSep, m_context.TimeSep, extension,
                                   QLocale::system());
}

void TfrmReport::StampRows()
{
    // Without an instrument connected the label is empty: each row keeps the instrument that measured it.
    const QString deviceId = m_context.deviceIdText ? m_context.deviceIdText() : QString();
    mem.stampRows(ReportDatePicker->date(), edComments->text(),
                  deviceId.isEmpty() ? std::nullopt : std::optional(deviceId));
}

void TfrmReport::Save2Click()
{
    if (!mem.isOpen())
        return;
    if (AutoSaveFile.isEmpty())
        throw FileError(
            QStringLiteral("Cannot save %1: it holds a history that could not be loaded nor moved "
                           "aside. Keep the history with \"Save As...\".")
                .arg(m_autoSaveClaim ? m_autoSaveClaim->path()
                                     : m_context.HistoryDir + QStringLiteral("/autosave.csv"))
                .toStdString());
    StampRows();
    writeTable(AutoSaveFile, TableFile::Replace); // the working file: the rows stay unsaved
}

bool TfrmReport::SaveAs1Click()
{
    if (!mem.isOpen())
        return false;
    StampRows();
    QString proposed = HistoryFileName();
    QStringList files;
    for (;;) {
        const std::optional<QString> name = askSaveName(proposed, CsvFilter);
        if (!name)
            return false;
        // A name that was free when the operator chose it is written as a new file only: when another
        // program takes it meanwhile, that file stays and the operator is asked again.
        const QFileInfo chosen(*name);
        const bool replace = chosen.exists() || chosen.isSymLink();
        const TableWritten written = writeTable(*name, replace ? TableFile::Parts : TableFile::NewParts);
        if (written.files.isEmpty()) {
            proposed = *name;
            continue;
        }
        files = written.files;
        // Rows saved onto the working file are not kept: the close removes that file.
        if (!isWorkingFile(files.first()))
            m_savedRevision = written.revision;
        break;
    }
    if (files.size() > 1)
        dialogs().messageBox(QStringLiteral("The history is larger than one file may hold. It has been saved "
                                            "in %1 parts, each of which loads again:\n\n%2")
                                 .arg(files.size())
                                 .arg(files.join(QLatin1Char('\n'))),
                             QStringLiteral("Information."), MsgButtons::Ok, MsgIcon::Information);
    return true;
}

void TfrmReport::miSaveOldClick()
{
    const std::optional<QString> name =
        askSaveName(HistoryFileName(QStringLiteral("txt")), QStringLiteral("TXT (*.txt)"));
    if (!name)
        return;
    mem.post();
    SaveOldHistoryText(*name, mem.rows(), edComments->text(), m_context.decimalSep, m_context.codePage);
}

std::optional<QString> TfrmReport::askSaveName(const QString &proposed, const QString &filter)
{
    const SaveDialogCaptions captions = SaveDialogShow(m_context.russianDialogs);
    // The default extension is "csv" for the old text format too, as the history files have it.
    return dialogs().saveFileName(captions.title, proposed, filter, QStringLiteral("csv"),
                                  SaveDialogLabels{captions.button, captions.fileType});
}

// ---- report ----------------------------------------------------------------------------------------------

HistoryReport TfrmReport::PrepareHistoryReport()
{
    ReportDate = ReportDatePicker->date();
    // A tick the grid still holds in edit counts as shown.
    mem.post();
    // The ticked rows are copied out of the table, so its current row and the grid stay where they are.
    HistoryReport report =
        varnis::PrepareHistoryReport(mem.rows(), ReportDate, edComments->text(), DevID, m_context.locale);
    // The cells print the grid's display texts, in the user's number format.
    report.DecimalSep = m_context.decimalSep;
    report.GroupSep = m_context.groupSep;
    return report;
}

void TfrmReport::Preview1Click()
{
    m_reportActions->preview(PrepareHistoryReport());
}

void TfrmReport::Print2Click()
{
    m_reportActions->print(PrepareHistoryReport());
}

void TfrmReport::exportReport(ReportFormat format)
{
    // The proposed name is HistoryFileName with the export's extension in place of ".csv".
    m_reportActions->exportTo(format, PrepareHistoryReport(), HistoryFileName());
}

void TfrmReport::oExcel1Click()
{
    exportReport(ReportFormat::ExcelApp);
}

void TfrmReport::oExcel972000XPfile1Click()
{
    exportReport(ReportFormat::Excel97);
}

void TfrmReport::oPDF1Click()
{
    exportReport(ReportFormat::Pdf);
}

void TfrmReport::oHTML1Click()
{
    exportReport(ReportFormat::Html);
}

void TfrmReport::oRTF1Click()
{
    exportReport(ReportFormat::Rtf);
}

void TfrmReport::Sendemail1Click()
{
    // The progress box is gone once the server has taken the message: the status bar confirms it.
    if (const std::optional<MailSent> sent =
            m_reportActions->sendEmail(PrepareHistoryReport(), HistoryFileName()))
        Status->setText(QStringLiteral("Report sent by e-mail to %1 at %2 %3")
                            .arg(sent->To, m_context.locale.toString(sent->At.date(), m_context.dateFormat),
                                 m_context.locale.toString(sent->At.time(), m_context.timeFormat)));
}

// ---- HistorySink
// -------------------------------------------------------------------------------------------

QDate TfrmReport::reportDate() const
{
    return ReportDatePicker->date();
}

void TfrmReport::setDeviceId(const QString &id)
{
    DevID = id;
}

void TfrmReport::appendRow(const HistoryRecord &row)
{
    if (m_fileWork == FileWork::Loading)
        m_rowsArrivedWhileLoading.append(row); // the load's rows replace the table's when it ends
    else
        mem.append(row);
}

bool TfrmReport::isSaved() const
{
    // Rows held back by a load are rows no file holds yet.
    return m_rowsArrivedWhileLoading.isEmpty() && m_savedRevision == mem.revision();
}

void TfrmReport::setSaved(bool saved)
{
    if (saved)
        m_savedRevision = mem.revision();
    else
        m_savedRevision.reset();
}

bool TfrmReport::isWorkingFile(const QString &path) const
{
    // By the file itself, so that a link to the working file, or the file a linked working file leads
    // to, counts as the working file.
    if (AutoSaveFile.isEmpty())
        return false;
    struct stat a {
    };
    struct stat b {
    };
    if (::stat(QFile::encodeName(path).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(AutoSaveFile).constData(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool TfrmReport::autoSaveOn() const
{
    return AutoSaveOn;
}

void TfrmReport::save()
{
    if (m_fileWork != FileWork::None) {
        m_saveAgain = true;
        return;
    }
    reportErrors([this] { Save2Click(); });
}

} // namespace varnis
