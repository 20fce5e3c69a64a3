// The readout program's main window: creation, settings, layout rules, device search and close.
#include "readout/Unit_MainProg.h"

#include "core/DataFolder.h"
#include "core/Dialogs.h"
#include "core/ErrorText.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/SafeFile.h"
#include "measure/link/CommandChannel.h"
#include "readout/HistoryUnit.h"
#include "readout/ReadoutLink.h"
#include "ui/DialogUnit.h"
#include "ui/Fonts.h"
#include "ui/Guarded.h"
#include "ui/QtDialogs.h"
#include "ui/SpinEdit.h"
#include "ui/VarnisApplication.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

namespace varnis::readout
{

TForm1 *Form1 = nullptr;

namespace
{

constexpr int TopPanelHeight = 25;
constexpr int ValuePanelHeight = 72;
constexpr int GroupWidth = 137;
constexpr int MButtonWidth = 281;
constexpr int MButtonHeight = 41;
constexpr int MButtonTop = 160;

QGroupBox *valueGroup(const char *name, const QString &caption, QLabel *&label, const char *labelName,
                      QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 0, 2, 2);
    label = new QLabel(QStringLiteral("---"), group);
    label->setObjectName(QLatin1String(labelName));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont(QStringLiteral("Times New Roman")));
    layout->addWidget(label);
    return group;
}

} // namespace

TForm1::TForm1(TForm1Options options, QWidget *parent) : QMainWindow(parent), m_options(std::move(options))
{
    Form1 = this; // code reached from the creation handler finds the window through it
    setObjectName(QStringLiteral("Form1"));
    if (m_options.programPath.isEmpty())
        m_options.programPath = QCoreApplication::applicationFilePath();
    if (m_options.dialogs) {
        m_dialogs = m_options.dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    m_showException = m_options.showException;
    if (!m_showException) {
        m_showException = [this](std::exception_ptr error) {
            if (auto *app = qobject_cast<VarnisApplication *>(QCoreApplication::instance()))
                app->showException(error);
            else
                m_dialogs->messageBox(ErrorText(error), QCoreApplication::applicationName(), MsgButtons::Ok,
                                      MsgIcon::Stop);
        };
    }

    m_link = new ReadoutLink(*m_dialogs, this);
    m_link->comPort->setExceptionHandler(m_showException);
    createComponents();
    connectHandlers();
}

TForm1::~TForm1()
{
    destroySplash();
    // The port, its framers and their handlers end before the dialogs and the error display they use.
    delete m_link;
    m_link = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

std::function<void()> TForm1::guarded(std::function<void()> handler)
{
    return Guarded(std::move(handler), [this](std::exception_ptr error) { m_showException(error); });
}

// ---- components ----------------------------------------------------------------------------------------

void TForm1::createComponents()
{
    setWindowTitle(QStringLiteral("Varnis II RM"));
    setFont(pixelFont(QString(), 11));
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    RzLabel2 = new QLabel(QStringLiteral("Reference T, \u00B0\u0421 "), Panel1);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    QFont bold = font();
    bold.setBold(true);
    RzLabel2->setFont(bold);
    RefTEdit = new SpinEdit(Panel1);
    RefTEdit->setObjectName(QStringLiteral("RefTEdit"));
    RefTEdit->setDecimalSeparator(SystemDecimalSep());
    RefTEdit->setRange(0, 100);
    RefTEdit->setIncrement(0.1);
    RefTEdit->setDecimals(1);
    RefTEdit->setValue(20.0);
    const int labelWidth = RzLabel2->sizeHint().width();
    RzLabel2->setGeometry(4, 0, labelWidth, TopPanelHeight);
    RefTEdit->setGeometry(4 + labelWidth, 2, 71, TopPanelHeight - 4);

    PanelMesLabel = new QFrame(client);
    PanelMesLabel->setObjectName(QStringLiteral("PanelMesLabel"));
    Panel1_0 = new QFrame(PanelMesLabel);
    Panel1_0->setObjectName(QStringLiteral("Panel1_0"));
    RzGroupBox3 =
        valueGroup("RzGroupBox3", QStringLiteral("Ambient T, \u00B0\u0421"), LabelT1, "LabelT1", Panel1_0);
    RzGroupBox7 =
        valueGroup("RzGroupBox7", QStringLiteral("Reference T, \u00B0\u0421 "), LabelT2, "LabelT2", Panel1_0);
    Panel1_1 = new QFrame(PanelMesLabel);
    Panel1_1->setObjectName(QStringLiteral("Panel1_1"));
    RzGroupBox4 = valueGroup("RzGroupBox4", QStringLiteral("Resistance, Ohm"), LabelR1, "LabelR1", Panel1_1);
    RzGroupBox6 = valueGroup("RzGroupBox6", QStringLiteral("Resistance`, Ohm"), LabelR2, "LabelR2", Panel1_1);
    RzGroupBox3->resize(GroupWidth, ValuePanelHeight);
    RzGroupBox4->resize(GroupWidth, ValuePanelHeight);

    MButton = new QPushButton(QStringLiteral("Measure"), PanelMesLabel);
    MButton->setObjectName(QStringLiteral("MButton"));
    MButton->setFont(bold);
    MButton->setGeometry(4, MButtonTop, MButtonWidth, MButtonHeight);

    RzStatusBar1 = statusBar();
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setSizeGripEnabled(false);
    // A long reason is shortened in its device path rather than cut at the window's edge or widening the
    // window; its tool tip holds it all.
    RzStatusPane = new StatusPane(RzStatusBar1);
    RzStatusPane->setObjectName(QStringLiteral("RzStatusPane"));
    RzStatusBar1->addWidget(RzStatusPane, 1);

    N1 = menuBar()->addMenu(QStringLiteral("&File"));
    N6 = N1->addAction(QStringLiteral("&ReConnect"));
    N5 = N1->addSeparator();
    N2 = N1->addAction(QStringLiteral("E&xit"));
    N4 = menuBar()->addAction(QStringLiteral("&History"));

    PopupMenu1 = new QMenu(this);
    T20C1 = PopupMenu1->addAction(QStringLiteral("20\u00B0C"));
    T301 = PopupMenu1->addAction(QStringLiteral("30\u00B0\u0421"));
    N3 = PopupMenu1->addSeparator();
    AmbientT1 = PopupMenu1->addAction(QStringLiteral("Ambient T"));
    RefTEdit->setPopupMenu(PopupMenu1);

    for (QWidget *w : {static_cast<QWidget *>(client), static_cast<QWidget *>(RzGroupBox3),
                       static_cast<QWidget *>(RzGroupBox7), static_cast<QWidget *>(RzGroupBox4),
                       static_cast<QWidget *>(RzGroupBox6)})
        w->installEventFilter(this);

    // Client area 290 x 249 below the menu bar, centred on the screen.
    resize(290, 249 + menuBar()->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TForm1::connectHandlers()
{
    connect(MButton, &QPushButton::clicked, this, guarded([this] { MButtonClick(); }));
    connect(RefTEdit, &SpinEdit::changed, this, guarded([this] { RefTEditChange(); }));
    connect(T20C1, &QAction::triggered, this, guarded([this] { T20C1Click(); }));
    connect(T301, &QAction::triggered, this, guarded([this] { T301Click(); }));
    connect(AmbientT1, &QAction::triggered, this, guarded([this] { AmbientT1Click(); }));
    connect(N4, &QAction::triggered, this, guarded([this] { N4Click(); }));
    connect(N6, &QAction::triggered, this, guarded([this] { N6Click(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    m_link->framers.DataID->OnStringPacket = [this](const QByteArray &text) { DataIDStringPacket(text); };
    m_link->framers.DataTR->OnStringPacket = [this](const QByteArray &text) { DataTRStringPacket(text); };
}

// ---- layout --------------------------------------------------------------------------------------------

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == centralWidget()) {
            arrange();
            FormResize();
        } else if (watched == RzGroupBox3) {
            RzGroupBox3Resize();
        } else if (watched == RzGroupBox7) {
            RzGroupBox7Resize();
        } else if (watched == RzGroupBox4) {
            RzGroupBox4Resize();
        } else if (watched == RzGroupBox6) {
            RzGroupBox6Resize();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The panels' alignment: Panel1 on top, PanelMesLabel filling the rest, the two value panels on its top,
// each with its left group at its own width and the right group filling the rest.
void TForm1::arrange()
{
    const QWidget *client = centralWidget();
    const int w = client->width();
    Panel1->setGeometry(0, 0, w, TopPanelHeight);
    PanelMesLabel->setGeometry(0, TopPanelHeight, w, std::max(0, client->height() - TopPanelHeight));
    const int pw = PanelMesLabel->width();
    Panel1_0->setGeometry(0, 0, pw, ValuePanelHeight);
    Panel1_1->setGeometry(0, ValuePanelHeight, pw, ValuePanelHeight);
    for (auto [left, right] : {std::pair{RzGroupBox3, RzGroupBox7}, std::pair{RzGroupBox4, RzGroupBox6}}) {
        left->setGeometry(0, 0, left->width(), ValuePanelHeight);
        right->setGeometry(left->width(), 0, std::max(0, pw - left->width()), ValuePanelHeight);
    }
}

void TForm1::FormResize()
{
    if (!Form1)
        return;
    const int pw = PanelMesLabel->width();
    RzGroupBox3->resize(pw / 2, RzGroupBox3->height());
    RzGroupBox4->resize(pw / 2, RzGroupBox4->height());
    MButton->move(pw / 2 - MButton->width() / 2, MButton->y());
    arrange(); // the right-hand groups fill what the left ones leave
}

void TForm1::labelFontFromGroup(QLabel *label, QGroupBox *group)
{
    if (!Form1)
        return;
    // A negative height is the character height without internal leading: Qt's pixel size.
    const int height = int(std::trunc(-0.45 * group->height()));
    QFont f = label->font();
    f.setPixelSize(std::max(1, -height));
    label->setFont(f);
}

void TForm1::RzGroupBox3Resize()
{
    labelFontFromGroup(LabelT1, RzGroupBox3);
}

void TForm1::RzGroupBox7Resize()
{
    labelFontFromGroup(LabelT2, RzGroupBox7);
}

void TForm1::RzGroupBox4Resize()
{
    labelFontFromGroup(LabelR1, RzGroupBox4);
}

void TForm1::RzGroupBox6Resize()
{
    labelFontFromGroup(LabelR2, RzGroupBox6);
}

// ---- creation ------------------------------------------------------------------------------------------

void TForm1::FormCreate()
{
    try {
        // 1.-3. The data folder, the settings file and the History folder; a folder that cannot be used is
        //       told once, here.
        const DataFolder folder = OpenDataFolder(m_options.programPath);
        AppDataPath = folder.AppDataPath;
        IniPath = folder.IniPath;
        HistoryDir = folder.HistoryDir;
        if (!folder.Problem.isEmpty()) {
            const QString consequences =
                folder.HistoryUsable
                    ? QStringLiteral("The settings cannot be saved there.")
                    : QStringLiteral(
                          "The settings cannot be saved there: save the readings in another folder.");
            m_dialogs->messageBox(DataFolderMessage(folder, consequences),
                                  QCoreApplication::applicationName(), MsgButtons::Ok, MsgIcon::Exclamation);
        }
        // Of saves cut short by a kill; those the file system could not mark are told, not removed.
        const QString leftovers =
            UnmarkedTemporariesMessage(RemoveDeadTemporaries({AppDataPath, HistoryDir}, {IniPath}));
        if (!leftovers.isEmpty())
            m_dialogs->messageBox(leftovers, QCoreApplication::applicationName(), MsgButtons::Ok,
                                  MsgIcon::Information);
        // 4. Settings; the spin edit brings the reference temperature into 0..100 with one decimal.
        {
            const IniFile ini(IniPath);
            settings = LoadReadoutSettings(ini);
        }
        RefTEdit->setValue(settings.TrefValue / 10.0);
        m_link->AutoDetect = settings.AutoDetect;
        m_link->ManualComPort = settings.ManualComPort;
        // 5. No window of this program posts the history table's message, so there is no message hook
        //    to install: every message goes to normal dispatch.
        // 6. The system locale's decimal separator, for the instrument's numbers.
        LocaleFormat = QLocale::system();
        DecimalSep =
            LocaleFormat.decimalPoint().isEmpty() ? QLatin1Char('.') : LocaleFormat.decimalPoint().at(0);
        // 7.-10. The search behind the splash; no wait before or after the found text.
        showSplash(QStringLiteral("SEARCH KR7702"));
        const int port = m_link->SearchDevice();
        m_lastSearchFound = port != -1;
        if (!m_lastSearchFound) {
            setSplashText(QStringLiteral("DEVICE NOT FOUND"));
            MButton->setEnabled(false);
        } else {
            setSplashText(m_link->device.DeviceModel + QStringLiteral("FOUND"));
        }
        // The splash goes at once; what the search found stays in the status pane, where the operator
        // reads why Measure is off.
        destroySplash();
        if (!m_lastSearchFound)
            showSearchFailure(QStringLiteral("DEVICE NOT FOUND"));
    } catch (...) {
        // A splash left standing would cover the screen with no way to close it.
        destroySplash();
        m_showException(std::current_exception());
    }
}

void TForm1::showSplash(const QString &text)
{
    destroySplash();
    m_splash = new TForm_Dlg(text, this);
    m_splash->show();
    emit splashTextShown(text);
}

void TForm1::setSplashText(const QString &text)
{
    if (m_splash)
        m_splash->SLabel->setText(text);
    emit splashTextShown(text);
}

void TForm1::destroySplash()
{
    delete m_splash;
    m_splash = nullptr;
}

// ---- device search and identification ----------------------------------------------------------------

void TForm1::DataIDStringPacket(const QByteArray &text)
{
    m_link->readIdentification(text);
    RzStatusPane->setText(m_link->device.DeviceIdText);
}

void TForm1::showSearchFailure(const QString &notFoundText)
{
    const QString &reason = m_link->openErrorSummary();
    RzStatusPane->setText(reason.isEmpty() ? notFoundText : reason);
    RzStatusPane->setToolTip(m_link->openError());
    if (!m_link->openError().isEmpty())
        m_dialogs->messageBox(m_link->openError(), QCoreApplication::applicationName(), MsgButtons::Ok,
                              MsgIcon::Stop);
}

void TForm1::N6Click()
{
    if (!MButton->isEnabled() && m_lastSearchFound)
        return;
    // The search closes the port; a "ga" whose handshake is still waiting must not lose it under its feet,
    // nor a search in its pause (which serves the menus).
    if (m_link->channel.busy() || m_link->searching())
        return;
    // A close asked for during the search was put off until it ended (closeEvent).
    const auto closeWhenDone = qScopeGuard([this] {
        if (m_closeAfterSearch) {
            m_closeAfterSearch = false;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    });
    showSplash(QStringLiteral("SEARCH KR7702"));
    // Measure cannot be sent while the search's handshakes run: off until the search has decided.
    const bool measureWasEnabled = MButton->isEnabled();
    MButton->setEnabled(false);
    int port = -1;
    try {
        port = m_link->SearchDevice();
    } catch (...) {
        MButton->setEnabled(measureWasEnabled);
        destroySplash();
        throw;
    }
    const bool foundBefore = m_lastSearchFound;
    m_lastSearchFound = port != -1;
    if (!m_lastSearchFound) {
        setSplashText(QStringLiteral("KR7702 NOT FOUND"));
        MButton->setEnabled(false);
    } else {
        setSplashText(QStringLiteral("KR7702 FOUND"));
        MButton->setEnabled(true);
    }
    destroySplash();
    if (m_closeAfterSearch)
        return;
    if (!m_lastSearchFound) {
        showSearchFailure(QStringLiteral("KR7702 NOT FOUND"));
    } else if (!foundBefore) {
        // The reason of the last failure goes; the instrument's identity follows with its reply.
        RzStatusPane->clear();
        RzStatusPane->setToolTip(QString());
    }
}

// ---- close ---------------------------------------------------------------------------------------------

void TForm1::N2Click()
{
    close();
}

bool TForm1::FormClose()
{
    try {
        IniFile ini(IniPath);
        ReadoutSettings toWrite = settings;
        toWrite.TrefValue = TrefValueFor(RefTEdit->value());
        SaveReadoutSettings(ini, toWrite);
    } catch (const std::exception &e) {
        // The settings are lost for this run, but the readings still get their question below.
        m_dialogs->messageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Error."), MsgButtons::Ok,
                              MsgIcon::Stop);
    }

    if (HForm && !HForm->isSaved()) {
        // Cancel is what Escape and the box's close button give: like a save asked for that did not happen,
        // it keeps the program open with its readings. Only "No" discards them.
        const MsgResult answer = m_dialogs->messageBox(QStringLiteral("Save history to the file?"),
                                                       QStringLiteral("Information ..."),
                                                       MsgButtons::YesNoCancel, MsgIcon::Information);
        if (answer == MsgResult::Cancel || (answer == MsgResult::Yes && !HForm->Save1Click()))
            return false;
    }

    // While a handshake still waits the port stays open; it closes with the link once that wait is over.
    if (!m_link->channel.busy())
        m_link->comPort->close();
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The search's pause serves the window, so the close box or Exit can come in the middle of ReConnect.
    // Closing there would leave the search running (its "id" would open the port again) and its splash
    // keeping the program alive without a window: the search is stopped instead, and the close follows as
    // soon as it has ended.
    if (m_link->searching()) {
        m_closeAfterSearch = true;
        m_link->stopSearch();
        event->ignore();
        return;
    }
    bool closing = false;
    try {
        closing = FormClose();
    } catch (...) {
        m_showException(std::current_exception());
        closing = true;
    }
    if (!closing) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace varnis::readout
