// Varnis2 as a process of its own, ended from outside after measurements: killed (SIGKILL, as a crash or a
// power cut leaves it) and asked to end by SIGTERM or SIGHUP (a logout, a shutdown). No row may be lost,
// with the default settings too.
#include "core/Numbers.h"
#include "history/data/HistoryCsv.h"
#include "support/ProgramFolderTest.h"
#include "support/ProgramProcess.h"
#include "support/Wait.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace varnis::test
{
namespace
{

class EndWithoutClosing : public ProgramFolderTest
{
protected:
    EndWithoutClosing() : ProgramFolderTest(QStringLiteral("Varnis2")) {}

    QString historyDir() const { return dataFolder() + QStringLiteral("/History"); }
    QString autoSaveFile() const { return historyDir() + QStringLiteral("/autosave.csv"); }
    QStringList csvFiles() const
    {
        return QDir(historyDir()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    }

    // An instrument with a quick transient and a cooler base; `ini` adds to the settings.
    void prepare(const QByteArray &ini)
    {
        // A model without the connector's polling, which would hold the command channel when Measure is
        // pressed from outside at any moment.
        sim::SimConfig config;
        config.model = "KR7702";
        config.tau = 0.1;
        m_sim = &m_root.attachInstrument(config);
        ASSERT_TRUE(m_root.writeDataFile(
            QStringLiteral("Varnis2.INI"),
            "[ListTECBASE]\r\nNVX_BASE=nvxltd.tec\r\n[Parameters]\r\nTmeas=1000\r\nT=20\r\n" + ini));
        ASSERT_TRUE(
            m_root.writeDataFile(QStringLiteral("base/nvxltd.tec"),
                                 "[1stage]\r\nDefault=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"));
    }

    static std::optional<qsizetype> rowsIn(const QString &file)
    {
        try {
            return LoadHistoryCsv(file, SystemDecimalSep(), SystemAnsiCodePage()).size();
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

    // Presses Measure and waits until the working file holds `rows` rows: it is written after every
    // measurement, so the next press finds the measurement ended.
    void measure(ProgramProcess &process, qsizetype rows)
    {
        ASSERT_TRUE(process.send("click MButton"));
        ASSERT_TRUE(waitUntil([&] { return rowsIn(autoSaveFile()) == rows; }))
            << "rows in the working file: " << rowsIn(autoSaveFile()).value_or(-1)
            << "; commands the instrument received: " << received();
    }

    std::string received() const
    {
        std::string all;
        for (const std::string &command : m_sim->commands())
            all += command + ' ';
        return all;
    }

    sim::Simulator *m_sim = nullptr;

    QString program() const { return QStringLiteral(VARNIS2_PROGRAM); }
    QString pluginDir() const { return QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR); }
};

TEST_F(EndWithoutClosing, AKillWithTheDefaultSettingsLosesNoRow)
{
    prepare({});
    {
        ProgramProcess process(m_root, program(), pluginDir());
        ASSERT_TRUE(process.start());
        ASSERT_TRUE(process.waitForLine("shown Form1", WaitLimitMs));
        ASSERT_NO_FATAL_FAILURE(measure(process, 1));
        ASSERT_NO_FATAL_FAILURE(measure(process, 2));
        ASSERT_TRUE(process.signal(SIGKILL));
        ASSERT_TRUE(process.waitForExit(WaitLimitMs));
    }
    ASSERT_EQ(rowsIn(autoSaveFile()), 2);

    // The next start takes the two rows up: the next measurement's row follows them.
    ProgramProcess next(m_root, program(), pluginDir());
    ASSERT_TRUE(next.start());
    ASSERT_TRUE(next.waitForLine("shown Form1", WaitLimitMs));
    ASSERT_NO_FATAL_FAILURE(measure(next, 3));
}

struct SignalCase {
    const char *name;
    int signal;
    bool autoSave;
    // What the operator does before the signal comes, and the window that it shows: the history window
    // (modal), or the close's question (a message box, without a name); none when null.
    const char *command;
    const char *shown;
};

class EndBySignal : public EndWithoutClosing, public ::testing::WithParamInterface<SignalCase>
{
};

// The close that cannot ask: the program ends by itself, with the rows in Auto Save's dated file when it
// is on, else in the working file for the next start.
TEST_P(EndBySignal, EndsAndKeepsTheRows)
{
    const SignalCase &c = GetParam();
    prepare(c.autoSave ? "[General]\r\nAutoSave=1\r\n" : "");
    ProgramProcess process(m_root, program(), pluginDir());
    ASSERT_TRUE(process.start());
    ASSERT_TRUE(process.waitForLine("shown Form1", WaitLimitMs));
    ASSERT_NO_FATAL_FAILURE(measure(process, 1));
    ASSERT_NO_FATAL_FAILURE(measure(process, 2));
    if (c.command) {
        ASSERT_TRUE(process.send(c.command));
        ASSERT_TRUE(process.waitForLine(c.shown, WaitLimitMs));
    }
    ASSERT_TRUE(process.signal(c.signal));

    ASSERT_TRUE(process.waitForExit(WaitLimitMs)) << "the program did not end";
    EXPECT_EQ(process.endingSignal(), 0);
    EXPECT_TRUE(process.exitedNormally());
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    if (c.autoSave)
        EXPECT_NE(files[0], QStringLiteral("autosave.csv")); // a dated file, the working file gone
    else
        EXPECT_EQ(files[0], QStringLiteral("autosave.csv"));
    EXPECT_EQ(rowsIn(historyDir() + QLatin1Char('/') + files[0]), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndBySignal,
    ::testing::Values(SignalCase{"SigtermAutoSaveOff", SIGTERM, false, nullptr, nullptr},
                      SignalCase{"SighupAutoSaveOff", SIGHUP, false, nullptr, nullptr},
                      SignalCase{"SigtermAutoSaveOn", SIGTERM, true, nullptr, nullptr},
                      SignalCase{"SighupAutoSaveOn", SIGHUP, true, nullptr, nullptr},
                      SignalCase{"SigtermAutoSaveOffHistoryWindowOpen", SIGTERM, false, "choose &History",
                                 "shown frmReport"},
                      SignalCase{"SigtermAutoSaveOnHistoryWindowOpen", SIGTERM, true, "choose &History",
                                 "shown frmReport"},
                      SignalCase{"SigtermWhileTheCloseAsks", SIGTERM, false, "close", "shown "}),
    [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis::test
