// The main window's side of the cooler base: the "TEC Base" and "Cooler type" menus, the cooler list,
// the reading of the selected record into the station's cooler data, the heat sink and the base editor.
//
// The components belong to the main window; this class fills them and handles their events. Its handlers
// throw what they meet (a malformed number in a record, a base that cannot be read); when they run from a
// component's event the error goes to the station's handler of unexpected failures.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <exception>
#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace varnis
{

class Dialogs;
class NumericEdit;
class Station;

// The main window's components this class works on. TECBaseGroup may be null: the menu then gets a
// group of its own.
struct CoolerSelectionParts {
    QComboBox *TECListBox = nullptr; // "Cooler type ID": the keys of the section of the cooler type
    QMenu *TECBase1 = nullptr;       // "TEC Base": one radio item per base
    QActionGroup *TECBaseGroup = nullptr;
    QAction *TECBase2 = nullptr;      // "TEC Base Editor"
    std::array<QAction *, 3> CMode{}; // CMode0, CMode1, CMode2 of "Cooler type" (tags 0, 1, 2)
    QLabel *LabelMode = nullptr;
    QWidget *PanelHeatSink = nullptr; // shown for cooler type 1 only
    QWidget *Coeff1 = nullptr;        // "Joule heating": disabled for two-stage coolers
    NumericEdit *SA = nullptr;        // heat-sink dimensions, thickness and thermal conductivity
    NumericEdit *SB = nullptr;
    NumericEdit *SL = nullptr;
    NumericEdit *KS = nullptr;
    QPushButton *AppHSButton = nullptr; // "Apply"
    QWidget *editorOwner = nullptr;     // the window the base editor is centred on
};

// Where the files are and how numbers are written on this machine.
struct CoolerFiles {
    QString AppDataPath;                 // the data folder; base files live in its "base" folder
    QString IniPath;                     // the program INI with its ListTECBASE section
    QChar DecimalSep = QLatin1Char('.'); // the system locale's decimal separator
};

class CoolerSelection : public QObject
{
    Q_OBJECT
public:
    // Connects the components' events to the handlers below; the base items are connected as
    // BuildBaseMenu creates them.
    CoolerSelection(const CoolerSelectionParts &parts, Station &station, Dialogs &dialogs,
                    CoolerFiles files = {}, QObject *parent = nullptr);

    // The data folder and separator are known only once the main window's creation has read them.
    void setFiles(const CoolerFiles &files) { m_files = files; }
    const CoolerFiles &files() const { return m_files; }

    // Appends one radio item per key of ListTECBASE; the item named DefBase is checked.
    void BuildBaseMenu();
    // Refills the cooler list from the section of CoolerType, selects "Default" and reads its record.
    void FillCoolerList();
    // Reads the record of the list's text into the cooler data and CorrectionsPossible.
    void LoadCoolerRecord();

    void PopupMenuItemsClick(QAction *item);
    void CModeMenuClick(QAction *item);
    void TECListBoxChange();
    void AppHSButtonClick();
    void TECBase2Click();

    // Full path of the selected base file.
    QString baseFilePath() const;

    static const QString MissingParametersText; // "Some parameters are missing.\n No corrections ..."

private:
    std::function<void()> guarded(std::function<void()> handler);
    double shownValue(NumericEdit *edit) const;
    void refreshResults();

    CoolerSelectionParts m_parts;
    Station &m_station;
    Dialogs &m_dialogs;
    CoolerFiles m_files;
    QAction *m_checkedBase = nullptr; // the base item checked before the current click
};

} // namespace varnis
