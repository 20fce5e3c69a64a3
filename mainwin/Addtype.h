// The cooler base editor "Add TE Cooler": adds, changes and deletes the records of the selected base.
//
// Every change goes to the base file at once; nothing is written on closing. The edits show the record
// of the last loaded ID text; "Add/Modify" writes what they show, "Delete" removes the key of the ID text.
// A write that fails is told in a message box and changes nothing else: the edits keep their texts.
#pragma once

#include <QDialog>
#include <QList>
#include <exception>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace varnis
{

class Dialogs;
class IniFile;
class NumericEdit;
struct EditorRecordTexts;

struct CoolerEditorSetup {
    QString baseFilePath;                // AppDataPath/base/BaseFile of the main window
    QChar decimalSep = QLatin1Char('.'); // the main window's DecimalSep
    Dialogs *dialogs = nullptr;
    // Where an error of a handler run by a component's event goes (the program's handler of unexpected
    // failures); the handlers called directly throw.
    std::function<void(std::exception_ptr)> onError;
};

class TTypeForm : public QDialog
{
    Q_OBJECT
public:
    // Builds the dialog, then runs FormCreate.
    explicit TTypeForm(const CoolerEditorSetup &setup, QWidget *owner = nullptr);
    ~TTypeForm() override;

    // ---- components --------------------------------------------------------------------------------
    QComboBox *ID;              // "Cooler ID": sorted, editable, up to 22 characters typed
    QRadioButton *RadioButton1; // "Single stage"
    QRadioButton *RadioButton2; // "Two stage"
    NumericEdit *A, *B, *A1, *B1, *H;
    QLabel *LabelPellets; // "Pellets number" (single stage)
    NumericEdit *C;
    QLabel *LabelStagePellets; // "Pellets number of 1-/2- stage" (two stage)
    NumericEdit *TEC;
    QLabel *LabelSlash; // "/"
    NumericEdit *TEH;
    NumericEdit *E, *F, *D;
    NumericEdit *TR;         // resistivity, 1e-8 Ohm*m
    NumericEdit *TC;         // thermal conductivity, W/(m*K)
    NumericEdit *L;          // wire length, mm
    NumericEdit *T;          // wire cross-section, mm^2
    QPushButton *RzButton2;  // "Cancel"
    QPushButton *RzButton1;  // "Delete"
    QPushButton *TypeAddBtn; // "Add/Modify"

    // ---- handlers ----------------------------------------------------------------------------------
    void FormCreate();
    void FormClose();
    void IDChange();
    void TypeAddBtnClick();
    void RzButton1Click();
    void RzButton2Click();
    void RadioButton1Click();
    void RadioButton2Click();

    // The current section: "1stage" or "2stage" by the radio buttons.
    QString currentSection() const;

    static const QString InvalidIdText;

public slots:
    void done(int result) override;

private:
    void buildComponents();
    NumericEdit *numeric(const char *name, const QString &pattern, double maximum, int maxChars,
                         bool wholeNumbers = false);
    std::function<void()> guarded(std::function<void()> handler);
    bool twoStage() const;
    // Refills the ID list; the text of ID stays as it was and no entry is selected.
    void fillIdList(QStringList ids);
    void switchCoolerType();
    // Brings the text of every edit the operator typed into since the last load into its display
    // pattern and range; a loaded text the operator left alone stays as it stands.
    void finishInput();
    EditorRecordTexts shownTexts();
    // Puts a loaded record into the edits. A whole record replaces every text; a partial one (loading
    // failed on the way) only the texts it changed, so the others stay as they were, typed or loaded.
    void showTexts(const EditorRecordTexts &texts, bool wholeRecord);
    // Runs a write of the base; a base that cannot be written is told with the file and the system's
    // reason (false), since it is the operator's to fix and no fault of the program or the instrument.
    bool written(const std::function<void()> &write);

    struct Limit {
        NumericEdit *edit;
        double maximum; // 0: no upper limit
    };

    CoolerEditorSetup m_setup;
    std::unique_ptr<IniFile> BaseIni; // lives from FormCreate to FormClose
    QList<Limit> m_limits;
};

} // namespace varnis
