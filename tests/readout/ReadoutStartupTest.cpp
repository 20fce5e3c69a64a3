// Start-up, data folder, settings file, layout, device search and Reconnect of the readout program against
// simulated instruments over real pseudo-terminals.
#include "ReadoutWindowFixture.h"

#include "support/PermissionsEnforced.h"
#include "support/WhenModal.h"
#include "ui/SpinEdit.h"

#include <QAction>
#include <QGroupBox>
#include <QInputDialog>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/file.h>

namespace varnis::test
{
namespace
{

TEST_F(ReadoutWindowTest, ComponentsCarryTheirExactTexts)
{
    // start() builds the window with the scripted dialogs and runs its creation handler. No
    // instrument is attached, so these texts are the ones present whether or not a device is
    // found.
    start();
    const QString degEs = QStringLiteral("\u00B0\u0421"); // degree sign, Cyrillic capital Es
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Varnis II RM"));
    EXPECT_EQ(form().RzLabel2->text(), QStringLiteral("Reference T, ") + degEs + QLatin1Char(' '));
    EXPECT_EQ(form().RzGroupBox3->title(), QStringLiteral("Ambient T, ") + degEs);
    EXPECT_EQ(form().RzGroupBox7->title(), QStringLiteral("Reference T, ") + degEs + QLatin1Char(' '));
    EXPECT_EQ(form().RzGroupBox4->title(), QStringLiteral("Resistance, Ohm"));
    EXPECT_EQ(form().RzGroupBox6->title(), QStringLiteral("Resistance\u0060, Ohm"));
    EXPECT_EQ(form().T20C1->text(), QStringLiteral("20\u00B0C")); // Latin C here
    EXPECT_EQ(form().T301->text(), QStringLiteral("30") + degEs);
    EXPECT_EQ(form().AmbientT1->text(), QStringLiteral("Ambient T"));
    EXPECT_TRUE(form().N3->isSeparator());
    EXPECT_EQ(form().N1->title(), QStringLiteral("&File"));
    // The whole action list is compared, so an added or reordered File entry fails here. The
    // separator N3 checked above is not in it.
    EXPECT_EQ(form().N1->actions(), (QList<QAction *>{form().N6, form().N5, form().N2}));
    EXPECT_EQ(form().N6->text(), QStringLiteral("&ReConnect"));
    EXPECT_EQ(form().N2->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(form().N4->text(), QStringLiteral("&History"));
    EXPECT_EQ(form().MButton->text(), QStringLiteral("Measure"));
    EXPECT_TRUE(form().MButton->font().bold());
    // Each of the four value labels shows "---" until a reading arrives.
    for (QLabel *l : {form().LabelT1, form().LabelT2, form().LabelR1, form().LabelR2})
        EXPECT_EQ(l->text(), QStringLiteral("---"));
    form().show();
    // Widget sizes are only final once the shown window is laid out, so the width is awaited
    // rather than read at once.
    ASSERT_TRUE(waitUntil([&] { return form().centralWidget()->width() == 290; }));
    EXPECT_EQ(form().centralWidget()->height() + form().statusBar()->height(), 249);
    EXPECT_EQ(history().windowTitle(), QStringLiteral("History"));
    EXPECT_FALSE(history().isVisible());
    EXPECT_TRUE(history().isSaved());
    // Before any reading the grid has two rows, and row 0, the header row, is still empty.
    EXPECT_EQ(grid().RowCount(), 2);
    EXPECT_EQ(row(0), QStringList(5, QString())); // the header is written only when first shown
}

TEST_F(ReadoutWindowTest, WideningKeepsLeftGroupsAtHalfAndMeasureCentred)
{
    start();
    form().show();
    // PanelMesLabel is zero wide until the first layout, and every check in the loop is measured
    // against its width.
    ASSERT_TRUE(waitUntil([&] { return form().PanelMesLabel->width() > 0; }));
    // 72 high groups draw their values 32 pixels high: trunc(-0.45 * 72).
    EXPECT_EQ(form().LabelT1->font().pixelSize(), 32);
    EXPECT_EQ(form().LabelR2->font().pixelSize(), 32);
    // Each width is set and awaited, then pending events run so the groups are laid out for the
    // new panel. For a panel 291 wide the left groups get 145, and RzGroupBox7 sits at x 145 with
    // width 146.
    for (int width : {290, 451, 600}) {
        form().resize(width, form().height());
        ASSERT_TRUE(waitUntil([&] { return form().width() == width; }));
        QCoreApplication::processEvents();
        const int pw = form().PanelMesLabel->width();
        SCOPED_TRACE(pw);
        EXPECT_EQ(form().RzGroupBox3->width(), pw / 2);
        EXPECT_EQ(form().RzGroupBox4->width(), pw / 2);
        EXPECT_EQ(form().RzGroupBox7->x(), pw / 2);
        EXPECT_EQ(form().RzGroupBox7->width(), pw - pw / 2);
        // Measure is centred on the panel with integer halves: for a panel 290 wide, x is 145 -
        // 140 = 5. Its y and size stay the same at every width.
        EXPECT_EQ(form().MButton->x(), pw / 2 - 281 / 2);
        EXPECT_EQ(form().MButton->y(), 160);
        EXPECT_EQ(form().MButton->size(), QSize(281, 41));
    }
}

TEST_F(ReadoutWindowTest, FoundInstrumentSplashAndIdentityInTheStatusPane)
{
    // The simulator here has its default configuration, and its identity is awaited in the status
    // pane below.
    attachInstrument();
    start();
    // The reply of "id" is handled only after the creation, so the splash still names "DEVICE ".
    EXPECT_EQ(splashTexts, (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("DEVICE FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(form().MButton->isEnabled());
    // The pane is still empty when start() returns. It fills only once the identification reply is
    // handled, which the wait below covers.
    EXPECT_TRUE(form().RzStatusPane->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        return form().RzStatusPane->text() == QStringLiteral("KR7750-111 s/n VS000042");
    })) << form().RzStatusPane->text().toStdString();
    // The stored model string ends in a blank, unlike the pane's text.
    EXPECT_EQ(form().link().device.DeviceModel, QStringLiteral("KR7750 "));
    EXPECT_FALSE(form().link().device.IsKR7702);
    // errors collects what the exception display would show, so staying empty means the
    // identification was parsed.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ReadoutWindowTest, NotFoundThenReconnectFindsTheInstrumentAndEnablesMeasure)
{
    // No instrument is attached, so the start-up search fails.
    start();
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("DEVICE NOT FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_FALSE(form().MButton->isEnabled());
    // Without an instrument, Reference T, History and ReConnect stay usable; only Measure is
    // disabled.
    EXPECT_TRUE(form().RefTEdit->isEnabled());
    EXPECT_TRUE(form().N4->isEnabled());
    EXPECT_TRUE(form().N6->isEnabled());
    EXPECT_FALSE(form().link().comPort->isOpen());

    splashTexts.clear();
    // Reconnect's result line names KR7702, where the start-up search says DEVICE.
    form().N6Click(); // still nothing there
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("KR7702 NOT FOUND")}));
    EXPECT_FALSE(form().MButton->isEnabled());

    // The instrument appears only after start, so the next Reconnect has to search again and find
    // it.
    attachInstrument(exampleCooler());
    splashTexts.clear();
    form().N6Click();
    EXPECT_EQ(splashTexts, (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("KR7702 FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(form().MButton->isEnabled());
    ASSERT_TRUE(
        waitUntil([&] { return form().RzStatusPane->text() == QStringLiteral("KR7702-111 s/n VS000042"); }));
    EXPECT_TRUE(form().link().device.IsKR7702);
    // measure() waits for the reply's new grid row, so the label is final when checked; 23.4 is
    // exampleCooler's Ta.
    measure(); // and Measure now reads the instrument
    EXPECT_EQ(form().LabelT1->text(), QStringLiteral("23.4"));
}

// Without automatic detection and without a configured port the search asks for one; the splash must not
// cover that question.
TEST_F(ReadoutWindowTest, PortQuestionOfTheSearchIsNotCoveredByTheSplash)
{
    // Index 1 makes the device ttyUSB1, which is COM2, and its product text names no model code.
    attachInstrument(exampleCooler(), 1, "FT232R USB UART"); // COM2
    // AutoDetect=0 with ManualComPort=0 leaves no port to use, so the search has to ask for one.
    writeFileBytes(iniPath(), "[General]\r\nAutoDetect=0\r\nManualComPort=0\r\n");
    bool asked = false, questionShown = false, splashShownMeanwhile = true;
    QStringList offered;
    // While the question is open, the handler records its title, visibility, offered items and
    // whether a splash is visible. It then answers COM2.
    WhenModal<QInputDialog> answer([&](QInputDialog &question) {
        asked = question.windowTitle() == QStringLiteral("Select port");
        questionShown = question.isVisible();
        // This starts true, so a handler that never runs fails the check as well.
        splashShownMeanwhile = splashExists(true);
        offered = question.comboBoxItems();
        question.setTextValue(QStringLiteral("COM2"));
        question.accept();
    });
    // start(true) uses the on-screen dialogs, so the question is a real QInputDialog.
    start(true);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(questionShown);
    EXPECT_FALSE(splashShownMeanwhile);
    // Only COM2, the one attached device, is offered.
    EXPECT_EQ(offered, QStringList{QStringLiteral("COM2")});
    EXPECT_EQ(splashTexts, (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("DEVICE FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_EQ(form().link().comPort->comNumber(), 2);
    EXPECT_TRUE(form().MButton->isEnabled());
    measure();
    // LabelR1 shows exampleCooler's 1.234 Ohm as 1.23.
    EXPECT_EQ(form().LabelR1->text(), QStringLiteral("1.23"));
}

TEST_F(ReadoutWindowTest, InstrumentThatGivesNoPromptIsNotFoundAndItsPortClosed)
{
    // NoPrompt makes the instrument give no prompt, so its handshake never completes.
    attachInstrument(exampleCooler()).setFault(sim::Fault::NoPrompt);
    // Without patientHandshake, allowHeldUpHost is skipped and the real handshake waits run out.
    patientHandshake = false;
    start();
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("DEVICE NOT FOUND")}));
    EXPECT_FALSE(form().MButton->isEnabled());
    EXPECT_FALSE(form().link().comPort->isOpen());
    // A silent instrument is a plain not-found, not an exception.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ReadoutWindowTest, UnreadableIdentificationIsShownAndTheProgramGoesOn)
{
    sim::SimConfig c = exampleCooler();
    c.firmware = "x.yz"; // no integer where the firmware number belongs
    attachInstrument(c);
    start();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    // The message quotes the firmware text as XYZ, upper-cased and without its dot.
    EXPECT_EQ(errors, QStringList{QStringLiteral("'XYZ' is not a valid integer value")});
    // After the failed parse the pane stays empty, yet the port stays open and Measure still
    // reads.
    EXPECT_TRUE(form().RzStatusPane->text().isEmpty());
    EXPECT_TRUE(form().MButton->isEnabled());
    EXPECT_TRUE(form().link().comPort->isOpen());
    measure();
    EXPECT_EQ(form().LabelR1->text(), QStringLiteral("1.23"));
}

// Which simulated instrument the search probes, for a list of FTDI devices in sysfs order.
struct ProbeCase {
    // Name given to the instantiated test.
    const char *name;
    std::vector<std::string> products; // one per device ttyUSB0, ttyUSB1, ...
    int probed;                        // index of the device that gets "st" and "id"
};

// Each instance attaches one simulator per product in sysfs order and checks which one received
// the probe.
class ReadoutSearch : public ReadoutWindowTest, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(ReadoutSearch, ProbesTheDeviceTheModelCodesChoose)
{
    const ProbeCase &c = GetParam();
    // The pointers are indexed like products; the fixture owns the simulators.
    std::vector<sim::Simulator *> sims;
    for (std::size_t k = 0; k < c.products.size(); ++k)
        sims.push_back(&attachInstrument({}, int(k), c.products[k]));
    start();
    EXPECT_TRUE(form().MButton->isEnabled());
    // The COM number is the device index plus one, so ttyUSB1 is COM2.
    EXPECT_EQ(form().link().comPort->comNumber(), c.probed + 1);
    const std::vector<std::string> probe{"st", "id"};
    // The instrument takes a command once its line end has arrived, a moment after it was sent.
    EXPECT_TRUE(waitUntil([&] { return sims[c.probed]->commands() == probe; }));
    // Every simulator that was not probed must have received no command at all.
    for (std::size_t k = 0; k < sims.size(); ++k) {
        if (int(k) != c.probed) {
            EXPECT_TRUE(sims[k]->commands().empty()) << k;
        }
    }
}

// KR7702 is chosen over a generic UART, and KR7750 in first place is chosen. KR7755 is passed over
// for KR7702, and next to only a generic UART the KR7755 at index 1 is probed.
INSTANTIATE_TEST_SUITE_P(
    Devices, ReadoutSearch,
    ::testing::Values(ProbeCase{"KR7702Found", {"FT232R USB UART", "FT232R KR7702"}, 1},
                      ProbeCase{"KR7750Found", {"FT232R KR7750", "FT232R USB UART"}, 0},
                      ProbeCase{"KR7755NotRecognised", {"FT232R KR7755", "FT232R KR7702"}, 1},
                      ProbeCase{"KR7755LastIsProbed", {"FT232R USB UART", "FT232R KR7755"}, 1}),
    [](const ::testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

// install.log names a folder the user may not write in: told once at start; the readings are still saved
// elsewhere at the close.
TEST_F(ReadoutWindowTest, AnUnusableDataFolderIsToldOnceAtStartAndTheReadingsCanStillBeKept)
{
    attachInstrument(exampleCooler());
    // Read and execute for the owner only: the folder can be listed but nothing can be created in
    // it.
    ASSERT_TRUE(QFile::setPermissions(dataFolder(), QFile::ReadOwner | QFile::ExeOwner));
    const QString elsewhere = m_root.path() + QStringLiteral("/kept.txt");
    // The first save dialog answers with this path, outside the data folder.
    dialogs.saveNames.push_back(elsewhere);
    bool closed = false;
    {
        // Start, measure and close all run while asUser exists.
        PermissionsEnforced asUser;
        start();
        ASSERT_EQ(dialogs.shown.size(), 1);
        // The message names the folder, the system's text for EACCES and the file where the folder
        // is configured.
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("The data folder ") + dataFolder() + QStringLiteral(" cannot be written: ") +
                      QString::fromLocal8Bit(std::strerror(EACCES)) +
                      QStringLiteral(".\nThe folder is set by AppDataPath in ") + programFolder() +
                      QStringLiteral("/install.log.\n\nThe settings cannot be saved there: save the "
                                     "readings in another folder."));
        EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
        measure();
        // Measuring adds no dialog, so the warning stays the only one.
        EXPECT_EQ(dialogs.shown.size(), 1);
        closed = form().FormClose();
    }
    // Write permission is given back once the scope has ended.
    QFile::setPermissions(dataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(closed);
    ASSERT_EQ(dialogs.shown.size(), 3); // the settings that could not be saved, then "Save history?"
    EXPECT_TRUE(dialogs.shown[1].text.contains(iniPath())) << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(dialogs.shown[2].text, QStringLiteral("Save history to the file?"));
    // The history was saved to the chosen path and holds the 23.4 reading.
    EXPECT_TRUE(readFileBytes(elsewhere).contains("23.4")) << readFileBytes(elsewhere).toStdString();
}

TEST_F(ReadoutWindowTest, NoSettingsFileStartsAt20AndTheCloseWritesAllFiveKeys)
{
    // No settings file exists before this start.
    start();
    EXPECT_EQ(form().RefTEdit->value(), 20.0);
    EXPECT_EQ(form().RefTEdit->text(), QStringLiteral("20.0"));
    ASSERT_TRUE(form().FormClose());
    // TrefValue is stored in tenths, so 20.0 becomes 200. All five keys follow in this order, each
    // ending in CRLF.
    EXPECT_EQ(readFileBytes(iniPath()),
              QByteArray("[General]\r\nTrefValue=200\r\nComPortScanMax=8\r\nAutoDetect=1\r\n"
                         "ManualComPort=0\r\nBaudRateComPort=57600\r\n"));
}

struct TrefCase {
    // Name given to the instantiated test.
    const char *name;
    // Text written as TrefValue before the start.
    QByteArray stored;
    // Value the Reference T edit is expected to hold.
    double shown;
    // TrefValue text expected in the file after the close.
    const char *written;
};

class ReadoutTref : public ReadoutWindowTest, public ::testing::WithParamInterface<TrefCase>
{
};

TEST_P(ReadoutTref, ReadBroughtIntoRangeAndWrittenBackTruncated)
{
    // Only TrefValue is written, so every other key takes its default.
    writeFileBytes(iniPath(), "[General]\r\nTrefValue=" + GetParam().stored + "\r\n");
    start();
    EXPECT_DOUBLE_EQ(form().RefTEdit->value(), GetParam().shown);
    ASSERT_TRUE(form().FormClose());
    EXPECT_TRUE(readFileBytes(iniPath()).startsWith(QByteArray("[General]\r\nTrefValue=") +
                                                    GetParam().written + "\r\n"))
        << readFileBytes(iniPath()).toStdString();
}

// 2000 is brought down to 100.0 and written as 1000, and -50 comes up to 0. 0xD7 is 215 and 0XCB
// is 203, so they show 21.5 and 20.3. "20,5" is unreadable, so the default 20.0 is shown and 200
// written.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadoutTref,
    ::testing::Values(TrefCase{"Tenths", "215", 21.5, "215"}, TrefCase{"AboveRange", "2000", 100.0, "1000"},
                      TrefCase{"BelowRange", "-50", 0.0, "0"}, TrefCase{"Hexadecimal", "0xD7", 21.5, "215"},
                      TrefCase{"UpperCaseHex", "0XCB", 20.3, "203"},
                      TrefCase{"NotANumber", "20,5", 20.0, "200"}),
    [](const ::testing::TestParamInfo<TrefCase> &info) { return std::string(info.param.name); });

TEST_F(ReadoutWindowTest, PortSettingsAreCarriedThroughAsRead)
{
    // Hexadecimal values; manual port 2 names the instrument on ttyUSB1, which the lookup would not choose.
    attachInstrument({}, 0, "FT232R USB UART");
    // A second device on ttyUSB1, which is COM2.
    sim::Simulator &second = attachInstrument({}, 1, "FT232R USB UART");
    // 0x10 is 16 and 0x2580 is 9600; AutoDetect 0x0 turns detection off.
    writeFileBytes(iniPath(), "[General]\r\nTrefValue=255\r\nComPortScanMax=0x10\r\nAutoDetect=0x0\r\n"
                              "ManualComPort=0X2\r\nBaudRateComPort=0x2580\r\n");
    start();
    // ManualComPort 2 opens COM2, the second simulator.
    EXPECT_EQ(form().link().comPort->comNumber(), 2);
    EXPECT_TRUE(waitUntil([&] { return second.commands() == std::vector<std::string>{"st", "id"}; }));
    EXPECT_TRUE(form().MButton->isEnabled());
    ASSERT_TRUE(form().FormClose());
    // Each value is written back in decimal, and TrefValue 255 keeps its tenths.
    EXPECT_EQ(readFileBytes(iniPath()),
              QByteArray("[General]\r\nTrefValue=255\r\nComPortScanMax=16\r\nAutoDetect=0\r\n"
                         "ManualComPort=2\r\nBaudRateComPort=9600\r\n"));
}

} // namespace
} // namespace varnis::test
