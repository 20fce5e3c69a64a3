// The cooler base editor: its rows of numeric edits, loading a record into them and writing them back.
#include "mainwin/Addtype.h"

#include "core/CoolerBase.h"
#include "core/CoolerEditorRecord.h"
#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/SharedFolder.h"
#include "mainwin/NumericEdit.h"
#include "ui/Guarded.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace varnis
{

// Shown by TypeAddBtnClick in an exclamation box when IsStorableCoolerId rejects the ID text;
// nothing is written and the ID box takes the focus.
const QString TTypeForm::InvalidIdText = QStringLiteral(
    "Invalid cooler ID.\nAn ID must not be empty, begin or end with a blank, begin with \"[\" or "
    "\";\", or hold \"=\" or a character that the base file cannot store.");

namespace
{

const QString InfoCaption = QStringLiteral("Information ...");
// Applies only to what the operator types into the ID box; texts the program puts there with
// setEditText or from the list do not pass the validator.
constexpr int MaxIdChars = 22;

// What the operator may type into an edit: digits, at most one decimal separator, a limited length.
// Texts set by the program are not checked, so a stored field shows as it stands.
class TypedText : public QValidator
{
public:
    // The anchored pattern must match the whole input: "[0-9]*" accepts "12" but rejects "12a",
    // even though "12" alone matches inside it.
    TypedText(const QString &pattern, int maxChars, QObject *parent)
        : QValidator(parent), m_pattern(QRegularExpression::anchoredPattern(pattern)), m_maxChars(maxChars)
    {
    }

    // Returns Invalid, never Intermediate, so a keystroke that breaks the length or the pattern is
    // refused outright. With maxChars 5, "12.34" passes and a sixth character is refused; maxChars
    // 0 sets no length limit. An empty text matches "[0-9]*" and is accepted.
    State validate(QString &input, int &) const override
    {
        if (m_maxChars > 0 && input.size() > m_maxChars)
            return Invalid;
        return m_pattern.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    QRegularExpression m_pattern;
    int m_maxChars;
};

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

} // namespace

// buildComponents must come first, because FormCreate reads the ID box and the radio buttons it
// creates.
TTypeForm::TTypeForm(const CoolerEditorSetup &setup, QWidget *owner) : QDialog(owner), m_setup(setup)
{
    setWindowTitle(QStringLiteral("Add TE Cooler"));
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    buildComponents();
    FormCreate();
}

TTypeForm::~TTypeForm() = default;

// Creates one edit and registers it in m_limits for finishInput. A maximum of 0 means no upper
// limit; maxChars 0 means no length limit and a double width.
NumericEdit *TTypeForm::numeric(const char *name, const QString &pattern, double maximum, int maxChars,
                                bool wholeNumbers)
{
    auto *edit = new NumericEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayPattern(pattern);
    edit->setDecimalSeparator(m_setup.decimalSep);
    edit->setRange(0, maximum > 0 ? maximum : std::numeric_limits<double>::max());
    // A stored field beyond the range (a base written elsewhere) must survive the focus passing by.
    edit->setRangeForTypedTextOnly(true);
    // The separator is escaped because a raw "." would match any character; with "." the decimal
    // pattern accepts "12", "12." and "1.5" but not "1.2.3".
    const QString digits = wholeNumbers ? QStringLiteral("[0-9]*")
                                        : QStringLiteral("[0-9]*(%1[0-9]*)?")
                                              .arg(QRegularExpression::escape(QString(m_setup.decimalSep)));
    edit->setValidator(new TypedText(digits, maxChars, edit));
    edit->setFixedWidth(maxChars > 0 ? 48 : 96);
    edit->setValue(0);
    m_limits.append({edit, maximum});
    return edit;
}

void TTypeForm::buildComponents()
{
    auto *outer = new QVBoxLayout(this);

    auto *cooler = new QGroupBox(QStringLiteral("Cooler"), this);
    auto *cg = new QGridLayout(cooler);
    ID = new QComboBox(cooler);
    ID->setObjectName(QStringLiteral("ID"));
    ID->setEditable(true);
    ID->setInsertPolicy(QComboBox::NoInsert);
    ID->setCompleter(nullptr); // each typed character loads the record of exactly that text
    ID->setValidator(new TypedText(QStringLiteral(".*"), MaxIdChars, ID));
    RadioButton1 = new QRadioButton(QStringLiteral("Single stage"), cooler);
    RadioButton2 = new QRadioButton(QStringLiteral("Two stage"), cooler);
    // Single stage is the starting type. The toggled handlers are not connected yet, so this check
    // runs no switchCoolerType, and the two-stage widgets are hidden by hand below.
    RadioButton1->setChecked(true);

    A = numeric("A", EditorLengthPattern, 99, 5);
    B = numeric("B", EditorLengthPattern, 99, 5);
    A1 = numeric("A1", EditorLengthPattern, 99, 5);
    B1 = numeric("B1", EditorLengthPattern, 99, 5);
    H = numeric("H", EditorLengthPattern, 0, 0);
    // Whole numbers without a grouping character: the record takes the text, and a grouping
    // character would read back as a decimal separator.
    C = numeric("C", QStringLiteral("0"), 0, 0, true);
    // The stage counts have no upper limit but take at most five typed characters.
    TEC = numeric("TEC", EditorStageCountPattern, 0, 5);
    TEH = numeric("TEH", EditorStageCountPattern, 0, 5);
    E = numeric("E", EditorLengthPattern, 99, 5);
    F = numeric("F", EditorLengthPattern, 99, 5);
    D = numeric("D", EditorLengthPattern, 99, 5);
    TR = numeric("TR", EditorMaterialPattern, 0, 0);
    TC = numeric("TC", EditorMaterialPattern, 0, 0);
    L = numeric("L", EditorLengthPattern, 1000, 5);
    T = numeric("T", EditorSectionPattern, 99, 5);
    // The first load starts from the shown texts, so this 50 is the L that IDChange hands to
    // ParseEditorRecord.
    L->setValue(50);

    // Lays out two edits with a label between them; the trailing stretch keeps them at the left of
    // their cell.
    auto pair = [this](QWidget *first, const QString &between, QWidget *second) {
        auto *box = new QHBoxLayout;
        box->addWidget(first);
        box->addWidget(new QLabel(between, this));
        box->addWidget(second);
        box->addStretch(1);
        return box;
    };
    auto single = [](QWidget *edit) {
        auto *box = new QHBoxLayout;
        box->addWidget(edit);
        box->addStretch(1);
        return box;
    };

    int row = 0;
    cg->addWidget(rowLabel(QStringLiteral("Cooler ID"), cooler), row, 0);
    cg->addWidget(ID, row++, 1);
    auto *types = new QHBoxLayout;
    types->addWidget(RadioButton1);
    types->addWidget(RadioButton2);
    types->addStretch(1);
    cg->addWidget(rowLabel(QStringLiteral("Cooler type"), cooler), row, 0);
    cg->addLayout(types, row++, 1);
    cg->addWidget(rowLabel(QStringLiteral("Cold size dimensions (mm x mm)"), cooler), row, 0);
    cg->addLayout(pair(A, QStringLiteral("x"), B), row++, 1);
    cg->addWidget(rowLabel(QStringLiteral("Hot size dimensions (mm x mm)"), cooler), row, 0);
    cg->addLayout(pair(A1, QStringLiteral("x"), B1), row++, 1);
    cg->addWidget(rowLabel(QStringLiteral("Ceramics thickness (mm)"), cooler), row, 0);
    cg->addLayout(single(H), row++, 1);

    // One row, two faces: the single-stage count or the two-stage pair, never both.
    LabelPellets = rowLabel(QStringLiteral("Pellets number"), cooler);
    LabelStagePellets = rowLabel(QStringLiteral("Pellets number of 1-/2- stage"), cooler);
    LabelSlash = new QLabel(QStringLiteral("/"), cooler);
    auto *labels = new QHBoxLayout;
    labels->addWidget(LabelPellets);
    labels->addWidget(LabelStagePellets);
    // C and the two-stage trio TEC, "/" and TEH share one cell; switchCoolerType shows one set and
    // hides the other.
    auto *counts = new QHBoxLayout;
    counts->addWidget(C);
    counts->addWidget(TEC);
    counts->addWidget(LabelSlash);
    counts->addWidget(TEH);
    counts->addStretch(1);
    cg->addLayout(labels, row, 0);
    cg->addLayout(counts, row++, 1);

    cg->addWidget(rowLabel(QStringLiteral("TE pellets cross-section (mm x mm)"), cooler), row, 0);
    cg->addLayout(pair(E, QStringLiteral("x"), F), row++, 1);
    cg->addWidget(rowLabel(QStringLiteral("TE pellets height (mm)"), cooler), row, 0);
    cg->addLayout(single(D), row++, 1);
    outer->addWidget(cooler);

    auto *wire = new QGroupBox(QStringLiteral("Per a Wire"), this);
    auto *wg = new QGridLayout(wire);
    row = 0;
    wg->addWidget(rowLabel(QStringLiteral("Electrical resistivity [xE-8 Ohm x m]"), wire), row, 0);
    wg->addLayout(single(TR), row++, 1);
    wg->addWidget(rowLabel(QStringLiteral("Thermal Conductivity [W/mK]"), wire), row, 0);
    wg->addLayout(single(TC), row++, 1);
    wg->addWidget(rowLabel(QStringLiteral("Length (mm)"), wire), row, 0);
    wg->addLayout(single(L), row++, 1);
    wg->addWidget(rowLabel(QStringLiteral("Cross-section [mm^2]"), wire), row, 0);
    wg->addLayout(single(T), row++, 1);
    outer->addWidget(wire);

    RzButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    RzButton1 = new QPushButton(QStringLiteral("Delete"), this);
    TypeAddBtn = new QPushButton(QStringLiteral("Add/Modify"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {RzButton2, RzButton1, TypeAddBtn}) {
        b->setAutoDefault(false); // a button with the focus does not take Enter over from "Add/Modify"
        buttons->addWidget(b);
    }
    // Enter writes the record, from whichever field; Escape cancels, as in the other dialogs.
    TypeAddBtn->setDefault(true);
    outer->addLayout(buttons);

    // Matches the checked "Single stage" button; from here on switchCoolerType keeps the two sets
    // in step.
    for (QWidget *w : {static_cast<QWidget *>(LabelStagePellets), static_cast<QWidget *>(TEC),
                       static_cast<QWidget *>(LabelSlash), static_cast<QWidget *>(TEH)})
        w->setVisible(false);

    // Every change of the edit text reloads a record, so code that sets the text itself blocks
    // ID's signals and then calls IDChange once on its own.
    connect(ID, &QComboBox::editTextChanged, this, guarded([this] { IDChange(); }));
    // toggled fires for the button being cleared as well as for the one being checked; acting only
    // on the checked one runs switchCoolerType once per switch.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { RadioButton1Click(); })();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { RadioButton2Click(); })();
    });
    // Each handler run from an event is wrapped by guarded, whose error callback passes a failure
    // on to m_setup.onError.
    connect(TypeAddBtn, &QPushButton::clicked, this, guarded([this] { TypeAddBtnClick(); }));
    connect(RzButton1, &QPushButton::clicked, this, guarded([this] { RzButton1Click(); }));
    connect(RzButton2, &QPushButton::clicked, this, guarded([this] { RzButton2Click(); }));
}

std::function<void()> TTypeForm::guarded(std::function<void()> handler)
{
    // With no onError set, the callback does nothing with the error.
    return Guarded(std::move(handler), [this](std::exception_ptr error) {
        if (m_setup.onError)
            m_setup.onError(error);
    });
}

bool TTypeForm::twoStage() const
{
    return RadioButton2->isChecked();
}

QString TTypeForm::currentSection() const
{
    return EditorSectionName(twoStage());
}

// The list is taken by value so it can be sorted here. Clearing the box erases its text, so the
// text is read first and put back after no entry is selected. ID's signals stay blocked
// throughout, so IDChange does not run.
void TTypeForm::fillIdList(QStringList ids)
{
    SortCoolerIds(ids);
    const QSignalBlocker blocker(ID);
    const QString text = ID->currentText();
    ID->clear();
    ID->addItems(ids);
    ID->setCurrentIndex(-1);
    ID->setEditText(text);
}

// Opens the base for the dialog's life, lists the section's IDs without the default one, shows
// "New" with signals blocked and loads once. An ID with no key is parsed from EmptyEditorRecord of
// the current type.
void TTypeForm::FormCreate()
{
    BaseIni = std::make_unique<IniFile>(m_setup.baseFilePath);
    fillIdList(WithoutDefaultId(CoolerIds(*BaseIni, currentSection())));
    {
        const QSignalBlocker blocker(ID);
        ID->setEditText(QStringLiteral("New"));
    }
    IDChange();
}

void TTypeForm::FormClose()
{
    BaseIni.reset();
}

// accept, reject and Escape all end here, so the base is released on every way of closing.
void TTypeForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// TR, T and TC are passed as the numbers the edits hold; every other field goes as the text it
// shows.
EditorRecordTexts TTypeForm::shownTexts()
{
    EditorRecordTexts t;
    t.A = A->text();
    t.B = B->text();
    t.A1 = A1->text();
    t.B1 = B1->text();
    t.H = H->text();
    t.C = C->text();
    t.TEC = TEC->text();
    t.TEH = TEH->text();
    t.E = E->text();
    t.F = F->text();
    t.D = D->text();
    t.TR = TR->value();
    t.L = L->text();
    t.T = T->value();
    t.TC = TC->value();
    return t;
}

void TTypeForm::showTexts(const EditorRecordTexts &t, bool wholeRecord)
{
    // Setting a text marks the edit as not typed into, so only what the load brought is set.
    const auto put = [wholeRecord](NumericEdit *edit, const QString &text) {
        // A whole record sets every edit even when its text is unchanged. A partial one leaves an
        // equal text alone, so an edit typed into keeps its modified mark.
        if (wholeRecord || edit->text() != text)
            edit->setText(text);
    };
    const auto putValue = [this, &put](NumericEdit *edit, double value) {
        // The number goes through the edit's own display pattern and separator, so it is compared
        // with the shown text as the edit would write it.
        put(edit, FormatFloatPattern(edit->displayPattern(), value, m_setup.decimalSep));
    };
    put(A, t.A);
    put(B, t.B);
    put(A1, t.A1);
    put(B1, t.B1);
    put(H, t.H);
    put(C, t.C);
    put(TEC, t.TEC);
    put(TEH, t.TEH);
    put(E, t.E);
    put(F, t.F);
    put(D, t.D);
    putValue(TR, t.TR);
    put(L, t.L);
    putValue(T, t.T);
    putValue(TC, t.TC);
}

void TTypeForm::IDChange()
{
    const QString id = ID->currentText();
    // An empty text or a closed base loads nothing; the edits keep what they show.
    if (id.isEmpty() || !BaseIni)
        return;
    const bool two = twoStage();
    // A missing key yields EmptyEditorRecord of the type, so an unknown ID such as "New" is parsed
    // like a stored record.
    const QString value = BaseIni->readString(currentSection(), id, EmptyEditorRecord(two));
    EditorRecordTexts texts = shownTexts();
    // Parsing fills a copy of the shown texts. If it throws, the fields read so far are shown and
    // the error goes on to the caller or to guarded.
    try {
        ParseEditorRecord(value, two, m_setup.decimalSep, texts);
    } catch (...) {
        showTexts(texts, false); // the fields read before the failing one are shown
        throw;
    }
    showTexts(texts, true);
}

// Only edits typed into since the last load are touched: a value below 0 is raised to 0, a value
// above a set maximum is cut to it, and the result is written back. With maximum 99, a typed 150
// becomes 99.
void TTypeForm::finishInput()
{
    for (const Limit &limit : std::as_const(m_limits)) {
        if (!limit.edit->isModified())
            continue;
        double v = std::max(limit.edit->value(), 0.0);
        if (limit.maximum > 0)
            v = std::min(v, limit.maximum);
        limit.edit->setValue(v);
    }
}

void TTypeForm::TypeAddBtnClick()
{
    // Runs first so that the zero check and the write both see the clamped, reformatted texts.
    finishInput();
    // Every shown number must differ from 0; hidden edits (the other stage's counts) are skipped.
    for (NumericEdit *edit : {A1, B1, E, F, D, H, TEC, TEH, C, A, B, TR, L, T, TC}) {
        if (edit->isVisibleTo(this) && edit->text() == QLatin1String("0")) {
            edit->setFocus();
            QApplication::beep();
            return;
        }
    }
    const QString id = ID->currentText();
    // The ID is checked against the open base before any folder or key is written.
    if (!IsStorableCoolerId(*BaseIni, id)) {
        m_setup.dialogs->messageBox(InvalidIdText, InfoCaption, MsgButtons::Ok, MsgIcon::Exclamation);
        ID->setFocus();
        return;
    }
    // A fresh data folder has no base folder yet: the first record makes it.
    MakeSharedFolders(QFileInfo(BaseIni->fileName()).absolutePath());
    // A failed write has already been reported by written; the edits and the list stay as they
    // are.
    if (!written([&] { WriteCoolerRecord(*BaseIni, twoStage(), id, shownTexts(), m_setup.decimalSep); }))
        return;
    m_setup.dialogs->messageBox(QStringLiteral("Completed!"), InfoCaption, MsgButtons::Ok,
                                MsgIcon::Information);
    // Unlike on opening or a type switch, this refill keeps the default ID in the list. The ID
    // text stays and no record is reloaded.
    fillIdList(CoolerIds(*BaseIni, currentSection()));
}

// Only IniFileError is caught and reported in a stop box, with its message read as UTF-8; any
// other exception passes on to the caller.
bool TTypeForm::written(const std::function<void()> &write)
{
    try {
        write();
        return true;
    } catch (const IniFileError &e) {
        m_setup.dialogs->messageBox(QString::fromUtf8(e.what()), QStringLiteral("Error."), MsgButtons::Ok,
                                    MsgIcon::Stop);
        return false;
    }
}

void TTypeForm::RzButton1Click()
{
    // Any answer but Yes leaves the base untouched.
    if (m_setup.dialogs->messageBox(QStringLiteral("Delete cooler inforamation!"), InfoCaption,
                                    MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        return;
    // Removes the key of the ID text, as it stands, from the current section.
    if (!written([&] { BaseIni->deleteKey(currentSection(), ID->currentText()); }))
        return;
    m_setup.dialogs->messageBox(QStringLiteral("Deleted."), InfoCaption, MsgButtons::Ok,
                                MsgIcon::Information);
    fillIdList(CoolerIds(*BaseIni, currentSection()));
    {
        // With the section emptied there is no first entry: the editor starts over as on opening.
        const QSignalBlocker blocker(ID);
        // Index 0 is the first ID of the sorted list.
        if (ID->count() > 0)
            ID->setCurrentIndex(0);
        else
            ID->setEditText(QStringLiteral("New"));
    }
    // One explicit load for the text chosen under the blocker.
    IDChange();
}

void TTypeForm::RzButton2Click()
{
    // reject goes through done, which closes the base.
    reject();
}

void TTypeForm::RadioButton1Click()
{
    switchCoolerType();
}

void TTypeForm::RadioButton2Click()
{
    switchCoolerType();
}

// Both radio handlers land here after the check has moved, so twoStage already names the new type.
// The edits hidden here are skipped by the zero check. The list is refilled from the new section
// and "New" is loaded.
void TTypeForm::switchCoolerType()
{
    const bool two = twoStage();
    LabelPellets->setVisible(!two);
    C->setVisible(!two);
    LabelStagePellets->setVisible(two);
    TEC->setVisible(two);
    LabelSlash->setVisible(two);
    TEH->setVisible(two);
    fillIdList(WithoutDefaultId(CoolerIds(*BaseIni, currentSection())));
    {
        const QSignalBlocker blocker(ID);
        ID->setEditText(QStringLiteral("New"));
    }
    IDChange();
}

} // namespace varnis
