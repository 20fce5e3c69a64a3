// Either program's main window, created in this process over its own program folder and simulated
// instrument, seen through what both share: the search splash, the status pane where a search's outcome
// stays, Measure, Reconnect and the scripted dialogs. Each program keeps its own fixture (mainwin/,
// readout/); the adapters below run that fixture inside a table case over the program.
#pragma once

#include "mainwin/MainWindowFixture.h"
#include "readout/ReadoutWindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace varnis::test
{

class ProgramWindow
{
public:
    virtual ~ProgramWindow() = default;

    virtual void setUp() = 0;
    virtual void tearDown() = 0;

    // The program's example instrument on ttyUSB0 (COM1).
    virtual sim::Simulator &attachInstrument() = 0;
    // Creates the window and runs its start-up search.
    virtual void start() = 0;
    // The search again, from the program's reconnect item.
    virtual void reconnect() = 0;

    // The program's folders under test: its program folder, data folder (install.log), the user's home.
    virtual const ProgramFolder &root() const = 0;
    QString iniPath() const { return root().iniPath(); }
    QString dataFolder() const { return root().dataFolder(); }
    QString programFolder() const { return root().programFolder(); }

    // The folders and settings file the window took at start.
    virtual QString appDataPath() = 0;
    virtual QString iniPathInUse() = 0;
    virtual QString historyDir() = 0;
    // The window's close, as from its close box; whether it closed.
    virtual bool close() = 0;
    // The status pane in which a search's outcome stays.
    virtual QString statusPane() = 0;
    // Where the identification reply shows once the instrument answers.
    virtual QString identity() = 0;
    virtual bool measureEnabled() = 0;
    virtual bool splashExists() const = 0;
    virtual QStringList &splashTexts() = 0;
    virtual QList<ShownMessage> &shownMessages() = 0;
    // Texts of the standard exception display (VarnisRM's own; Varnis2 has none to record).
    virtual QStringList exceptionTexts() const = 0;
};

// A program under test and what differs between the two where they do the same thing.
struct WindowProgram {
    const char *name; // the first part of the case names
    std::function<std::unique_ptr<ProgramWindow>()> window;
    const char *searchSplash;           // the splash's first text at each search
    const char *reconnectNotFound;      // the splash's last text after a reconnect that found nothing
    const char *statusPaneWhenNotFound; // after a search without instrument nor refusal
    const char *identity;               // the identification of the example instrument
};

// The program's fixture, run as a part of a table case rather than as a test of its own.
template <typename Fixture> class FixtureRun : public Fixture
{
public:
    void TestBody() override {}
    void setUpFixture() { Fixture::SetUp(); }
    void tearDownFixture() { Fixture::TearDown(); }
};

class Varnis2Window final : public ProgramWindow
{
public:
    void setUp() override { m_t.setUpFixture(); }
    void tearDown() override { m_t.tearDownFixture(); }
    sim::Simulator &attachInstrument() override { return m_t.attach(); }
    void start() override { m_t.begin(); }
    void reconnect() override { m_t.window().Reconnect1Click(); }
    const ProgramFolder &root() const override { return m_t.m_root; }
    QString appDataPath() override { return m_t.window().AppDataPath; }
    QString iniPathInUse() override { return m_t.window().IniPath; }
    QString historyDir() override { return m_t.window().HistoryDir; }
    bool close() override { return m_t.window().close(); }
    QString statusPane() override { return m_t.window().RzStatusPane2->text(); }
    QString identity() override { return m_t.window().Status_ID_Label->text(); }
    bool measureEnabled() override { return m_t.window().MButton->isEnabled(); }
    bool splashExists() const override { return m_t.splashShown(); }
    QStringList &splashTexts() override { return m_t.splashTexts; }
    QList<ShownMessage> &shownMessages() override { return m_t.dialogs.shown; }
    QStringList exceptionTexts() const override { return {}; }

private:
    struct Run : FixtureRun<MainWindowTest> {
        sim::Simulator &attach() { return attachInstrument(); }
        void begin() { start(); }
        TForm1 &window() { return form(); }
        bool splashShown() const { return splashExists(); }
        using MainWindowTest::dialogs;
        using MainWindowTest::m_root;
        using MainWindowTest::splashTexts;
    } m_t;
};

class VarnisRMWindow final : public ProgramWindow
{
public:
    void setUp() override { m_t.setUpFixture(); }
    void tearDown() override { m_t.tearDownFixture(); }
    sim::Simulator &attachInstrument() override { return m_t.attach(); }
    void start() override { m_t.begin(); }
    void reconnect() override { m_t.window().N6Click(); }
    const ProgramFolder &root() const override { return m_t.m_root; }
    QString appDataPath() override { return m_t.window().AppDataPath; }
    QString iniPathInUse() override { return m_t.window().IniPath; }
    QString historyDir() override { return m_t.window().HistoryDir; }
    bool close() override { return m_t.window().FormClose(); }
    QString statusPane() override { return m_t.window().RzStatusPane->text(); }
    QString identity() override { return m_t.window().RzStatusPane->text(); }
    bool measureEnabled() override { return m_t.window().MButton->isEnabled(); }
    bool splashExists() const override { return m_t.splashShown(); }
    QStringList &splashTexts() override { return m_t.splashTexts; }
    QList<ShownMessage> &shownMessages() override { return m_t.dialogs.shown; }
    QStringList exceptionTexts() const override { return m_t.errors; }

private:
    struct Run : FixtureRun<ReadoutWindowTest> {
        sim::Simulator &attach() { return attachInstrument(exampleCooler()); }
        void begin() { start(); }
        readout::TForm1 &window() { return form(); }
        bool splashShown() const { return splashExists(); }
        using ReadoutWindowTest::dialogs;
        using ReadoutWindowTest::errors;
        using ReadoutWindowTest::m_root;
        using ReadoutWindowTest::splashTexts;
    } m_t;
};

inline const WindowProgram Varnis2{"Varnis2",          [] { return std::make_unique<Varnis2Window>(); },
                                   "SEARCH DEVICE",    "DEVICE NOT FOUND",
                                   "DEVICE NOT FOUND", "KR7750-111 s/n VS000042"};
inline const WindowProgram VarnisRM{"VarnisRM",         [] { return std::make_unique<VarnisRMWindow>(); },
                                    "SEARCH KR7702",    "KR7702 NOT FOUND",
                                    "DEVICE NOT FOUND", "KR7702-111 s/n VS000042"};

// A table case's fixture: the case's program window, set up and torn down around the case.
template <typename Case> class ProgramWindowTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        m_window = this->GetParam().program->window();
        m_window->setUp();
    }
    void TearDown() override { m_window->tearDown(); }

    const WindowProgram &program() const { return *this->GetParam().program; }
    ProgramWindow &window() { return *m_window; }

private:
    std::unique_ptr<ProgramWindow> m_window;
};

// "<program>_<case>", or the program's name alone for a case without a name of its own.
template <typename Case> std::string programCaseName(const ::testing::TestParamInfo<Case> &info)
{
    const std::string name = info.param.name ? info.param.name : "";
    return std::string(info.param.program->name) + (name.empty() ? "" : '_' + name);
}

} // namespace varnis::test
