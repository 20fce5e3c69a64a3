// Cooler selection: base menu, cooler type, cooler list, record reading, heat sink and the base editor.
#include "mainwin/CoolerSelection.h"

#include "core/CoolerBase.h"
#include "core/DataFolder.h"
#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "mainwin/Addtype.h"
#include "mainwin/NumericEdit.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "ui/Guarded.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

namespace varnis
{

// Shown by LoadCoolerRecord when the record lacks fields; corrections are then switched off.
const QString CoolerSelection::MissingParametersText =
    QStringLiteral("Some parameters are missing.\n No corrections will be applied.");

namespace
{

// Indexed by cooler type, which is the position of the chosen item in CMode: 0, 1 or 2.
const char *const ModeTexts[3] = {"Mode : Single Stage", "Mode : Single Stage + Heat Sinkbreak",
                                  "Mode : Two Stage"};

} // namespace

CoolerSelection::CoolerSelection(const CoolerSelectionParts &parts, Station &station, Dialogs &dialogs,
                                 CoolerFiles files, QObject *parent)
    : QObject(parent), m_parts(parts), m_station(station), m_dialogs(dialogs), m_files(std::move(files))
{
    // With no group from the main window, one is made as a child of this object.
    if (!m_parts.TECBaseGroup)
        m_parts.TECBaseGroup = new QActionGroup(this);
    m_parts.TECBaseGroup->setExclusive(true);

    QComboBox *box = m_parts.TECListBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(15);
    // Every typed character is looked up as it stands; completing it would read another cooler.
    box->setCompleter(nullptr);
    // Each change of the text, typed or picked, reads that record and refreshes the results.
    connect(box, &QComboBox::editTextChanged, this, guarded([this] { TECListBoxChange(); }));

    for (QAction *item : m_parts.CMode) {
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, guarded([this, item] { CModeMenuClick(item); }));
    }
    connect(m_parts.AppHSButton, &QPushButton::clicked, this, guarded([this] { AppHSButtonClick(); }));
    connect(m_parts.TECBase2, &QAction::triggered, this, guarded([this] { TECBase2Click(); }));
}

std::function<void()> CoolerSelection::guarded(std::function<void()> handler)
{
    return Guarded(std::move(handler),
                   [this](std::exception_ptr error) { m_station.handleException(error); });
}

QString CoolerSelection::baseFilePath() const
{
    return CoolerBaseFilePath(m_files.AppDataPath, m_station.settings.BaseFile);
}

void CoolerSelection::BuildBaseMenu()
{
    // Only the first item whose name equals DefBase is checked. With no match none is checked, and
    // m_checkedBase stays null, so the first click on any base is handled.
    const IniFile programIni(m_files.IniPath);
    const QString &defBase = m_station.settings.DefBase;
    bool checked = false; // one radio group: at most one item is checked
    for (const QString &name : BaseNames(programIni)) {
        auto *item = new QAction(name, m_parts.TECBase1);
        item->setCheckable(true);
        item->setData(name); // the caption may gain a mnemonic marker; the key stays as read
        m_parts.TECBaseGroup->addAction(item);
        m_parts.TECBase1->addAction(item);
        if (!checked && name == defBase) {
            item->setChecked(true);
            m_checkedBase = item;
            checked = true;
        }
        connect(item, &QAction::triggered, this, guarded([this, item] { PopupMenuItemsClick(item); }));
    }
}

void CoolerSelection::PopupMenuItemsClick(QAction *item)
{
    // The group has already moved the check when the click arrives, so the earlier one is remembered.
    if (item == m_checkedBase)
        return;
    item->setChecked(true);
    m_checkedBase = item;
    const IniFile programIni(m_files.IniPath);
    MeasurementSettings &s = m_station.settings;
    // The key kept in the item's data, not its caption, names the base and selects its file.
    s.DefBase = item->data().toString();
    s.BaseFile = BaseFileFor(programIni, s.DefBase, MenuDefaultBaseFile);
    FillCoolerList();
}

void CoolerSelection::FillCoolerList()
{
    const IniFile base(baseFilePath());
    QStringList ids = CoolerIds(base, CoolerSectionName(m_station.settings.CoolerType));
    SortCoolerIds(ids);

    QComboBox *box = m_parts.TECListBox;
    {
        // Selecting by program is no change of the box; the record is read explicitly below.
        const QSignalBlocker blocker(box);
        const QString shown = box->currentText();
        box->clear();
        box->addItems(ids);
        // When the list has no default ID the index is -1, and the text shown before the refill is
        // put back.
        const int index = int(IndexOfDefaultId(ids));
        box->setCurrentIndex(index);
        if (index < 0)
            box->setEditText(shown);
    }
    // One explicit read, since the box's signals were blocked while it was filled.
    LoadCoolerRecord();
}

void CoolerSelection::LoadCoolerRecord()
{
    const IniFile base(baseFilePath());
    const QString id = m_parts.TECListBox->currentText();
    switch (ReadCoolerRecord(base, m_station.settings.CoolerType, id, m_station.cooler)) {
    // An absent record leaves the cooler data and CorrectionsPossible as they were.
    case CoolerRecordStatus::Absent:
        return;
    case CoolerRecordStatus::Missing:
        m_dialogs.messageBox(MissingParametersText, QStringLiteral("Information .."), MsgButtons::Ok,
                             MsgIcon::Question);
        m_station.CorrectionsPossible = false;
        return;
    case CoolerRecordStatus::Complete:
        // A complete record allows corrections only if CorrectionsPossibleFor agrees for this ID;
        // otherwise the four correction edits are set to 0.
        m_station.CorrectionsPossible = CorrectionsPossibleFor(id);
        if (!m_station.CorrectionsPossible)
            m_station.view.setCorrectionEdits(0, 0, 0, 0);
        return;
    }
}

void CoolerSelection::CModeMenuClick(QAction *item)
{
    int type = 0;
    // Only CMode[0] and CMode[1] are compared, and anything else gives type 2. CMode[1] gives type
    // 1: the heat sink panel shows, Joule heating stays enabled and the label gains "Heat
    // Sinkbreak".
    while (type < 2 && m_parts.CMode[type] != item)
        ++type;
    item->setChecked(true);
    m_station.settings.CoolerType = type;
    m_parts.PanelHeatSink->setVisible(type == 1);
    m_parts.Coeff1->setEnabled(type != 2);
    m_parts.LabelMode->setText(QLatin1String(ModeTexts[type]));
    FillCoolerList();
    refreshResults();
}

void CoolerSelection::TECListBoxChange()
{
    LoadCoolerRecord();
    refreshResults();
}

double CoolerSelection::shownValue(NumericEdit *edit) const
{
    // The number as the edit's display pattern shows it: "0.##" keeps two decimals of 1.234.
    const double value = edit->value();
    // Only the first ";"-separated section of the pattern formats the magnitude, and the sign is
    // put back afterwards, so a negative section does not change the value. A text that does not
    // parse gives 0.
    const QString positive = FormatFloatPattern(edit->displayPattern().section(QLatin1Char(';'), 0, 0),
                                                std::fabs(value), QLatin1Char('.'), QLatin1Char(','));
    const double shown = TryParseReal(positive, QLatin1Char('.')).value_or(0.0);
    return value < 0 ? -shown : shown;
}

void CoolerSelection::AppHSButtonClick()
{
    // The station takes the heat-sink values as the edits show them, then the results are
    // recomputed.
    CoolerParams &c = m_station.cooler;
    c.SA = shownValue(m_parts.SA);
    c.SB = shownValue(m_parts.SB);
    c.SL = shownValue(m_parts.SL);
    c.KS = shownValue(m_parts.KS);
    refreshResults();
}

void CoolerSelection::TECBase2Click()
{
    // The ID is remembered because the refill after editing replaces the list's text.
    const QString remembered = m_parts.TECListBox->currentText();
    {
        // The editor lives in this block, so its dialog and base file are gone before the list is
        // read again from the file.
        CoolerEditorSetup setup;
        setup.baseFilePath = baseFilePath();
        setup.decimalSep = m_files.DecimalSep;
        setup.dialogs = &m_dialogs;
        setup.onError = [this](std::exception_ptr error) { m_station.handleException(error); };
        TTypeForm editor(setup, m_parts.editorOwner);
        editor.exec();
    }
    FillCoolerList();
    {
        // A cooler deleted in the editor is no entry any more: nothing is selected, and the record
        // read by the refill stays in force.
        QComboBox *box = m_parts.TECListBox;
        const QSignalBlocker blocker(box);
        // MatchFixedString finds the remembered ID regardless of case.
        const int index = box->findText(remembered, Qt::MatchFixedString);
        box->setCurrentIndex(index);
        if (index < 0)
            box->setEditText(QString());
    }
    // The record of the text finally shown is read once more.
    LoadCoolerRecord();
}

void CoolerSelection::refreshResults()
{
    m_station.sequence().RefreshResults();
}

} // namespace varnis
