// Set-up of the readout window tests: a private program folder with install.log, a data folder, devices
// and a sysfs root for simulated instruments, scripted dialogs, and the two windows.
#pragma once

#include "readout/HistoryUnit.h"
#include "readout/ReadoutLink.h"
#include "readout/StringGrid.h"
#include "readout/Unit_MainProg.h"
#include "sim/Simulator.h"
#include "support/FakeView.h"
#include "support/Files.h"
#include "support/ProgramFolderTest.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace varnis::test
{

// Scripted dialogs with answers for the save dialog too.
class ReadoutDialogs : public FakeDialogs
{
public:
    std::deque<std::optional<QString>> saveNames; // next chosen files; nullopt (Cancel) when empty
    struct SaveCall {
        QString folder, filter, suffix;
        bool promptOverwrite;
    };
    QList<SaveCall> saveCalls;

    std::optional<QString> saveFileName(const QString &, const QString &proposedPath, const QString &filter,
                                        const QString &defaultSuffix, bool promptOverwrite) override
    {
        saveCalls.append({proposedPath, filter, defaultSuffix, promptOverwrite});
        if (saveNames.empty())
            return std::nullopt;
        auto name = saveNames.front();
        saveNames.pop_front();
        return name;
    }
};

class ReadoutWindowTest : public ProgramFolderTest
{
protected:
    ReadoutWindowTest() : ProgramFolderTest(QStringLiteral("VarnisRM")) {}

    void TearDown() override
    {
        m_history.reset();
        m_form.reset();
        m_sims.clear();
    }

    QString historyDir() const { return dataFolder() + QStringLiteral("/History"); }

    // A simulated instrument named as FTDI device ttyUSB<k> (COM k+1) with the given description.
    sim::Simulator &attachInstrument(sim::SimConfig config = {}, int k = 0, std::string product = {})
    {
        m_sims.push_back(std::make_unique<sim::Simulator>(config));
        if (product.empty())
            product = "FT232R " + config.model;
        sim::addFixtureDevice(m_root.path().toStdString(), k, m_sims.back()->slavePath(), product,
                              "VS000042");
        return *m_sims.back();
    }

    // The reading example: 23.4 degC and 1.234 Ohm.
    static sim::SimConfig exampleCooler()
    {
        sim::SimConfig c;
        c.model = "KR7702";
        c.Ta = 23.4;
        c.R = 1.234;
        return c;
    }

    // Creates the main window and runs its creation handler, then the history window, as the program does.
    // `onScreenDialogs`: the main window asks its questions with the dialogs on the screen, as the program
    // does, instead of the scripted ones.
    readout::TForm1 &start(bool onScreenDialogs = false)
    {
        readout::TForm1Options options;
        options.programPath = programPath();
        options.dialogs = onScreenDialogs ? nullptr : &dialogs;
        options.showException = [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                errors.append(QString::fromLocal8Bit(e.what()));
            }
        };
        m_form = std::make_unique<readout::TForm1>(options);
        QObject::connect(m_form.get(), &readout::TForm1::splashTextShown,
                         [this](const QString &text) { splashTexts.append(text); });
        if (patientHandshake)
            allowHeldUpHost(m_form->link().channel);
        m_form->FormCreate();
        m_history = std::make_unique<readout::THForm>(dialogs, m_form->exceptionDisplay(), printTarget);
        return *m_form;
    }

    readout::TForm1 &form() { return *m_form; }
    readout::THForm &history() { return *m_history; }
    readout::TStringGrid &grid() { return *m_history->StringGrid; }

    // The cells of a grid row.
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells.append(grid().Cells(c, r));
        return cells;
    }

    // Presses Measure and waits for the reply to add its row.
    void measure()
    {
        const int rows = grid().RowCount();
        form().MButtonClick();
        ASSERT_TRUE(waitUntil([&] { return grid().RowCount() == rows + 1; })) << "no reading arrived";
    }

    // Waits until the identification reply has reached the status pane.
    void waitForIdentity()
    {
        ASSERT_TRUE(waitUntil([&] { return !form().RzStatusPane->text().isEmpty(); }));
    }

    bool splashExists(bool visibleOnly = false) const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form_Dlg") && (!visibleOnly || w->isVisible()))
                return true;
        return false;
    }

    ReadoutDialogs dialogs;
    QStringList splashTexts;
    bool patientHandshake = true; // false: the real handshake waits, for a test that waits them out
    QStringList errors;           // texts of the standard exception display
    readout::PrintTarget *printTarget = nullptr;

private:
    std::vector<std::unique_ptr<sim::Simulator>>
        m_sims; // before the windows: the port closes before its peer
    std::unique_ptr<readout::TForm1> m_form;
    std::unique_ptr<readout::THForm> m_history;
};

} // namespace varnis::test
