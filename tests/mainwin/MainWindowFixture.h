// Set-up of the main window tests: a private program folder with install.log, a data folder, a device and
// sysfs root for the simulated instrument, scripted dialogs, and the window itself.
#pragma once

#include "mainwin/Form1Unit.h"
#include "measure/link/CommandChannel.h"
#include "measure/sequence/DeviceLink.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "sim/Simulator.h"
#include "support/FakeView.h"
#include "support/Files.h"
#include "support/ProgramFolderTest.h"
#include "support/Wait.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QGraphicsTextItem>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnis::test
{

// Scripted dialogs, with answers for the one-line input too.
class ScriptedDialogs : public FakeDialogs
{
public:
    std::deque<QString> inputs; // texts the operator "enters"; empty: Cancel
    QStringList prompts;
    QList<MsgResult> defaults; // default button of each message box that named one

    using FakeDialogs::messageBox;
    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon,
                         MsgResult defaultButton) override
    {
        defaults.append(defaultButton);
        return messageBox(text, caption, buttons, icon);
    }

    QString inputQuery(const QString &caption, const QString &prompt, const QString &initial) override
    {
        prompts.append(caption + QLatin1Char('|') + prompt + QLatin1Char('|') + initial);
        if (inputs.empty())
            return initial;
        QString t = inputs.front();
        inputs.pop_front();
        return t;
    }

    // File dialogs: the next scripted name, or Cancel when none is left.
    std::deque<QString> saveNames, openNames;
    QStringList fileDialogs; // caption of each file dialog shown
    std::optional<QString> saveFileName(const QString &caption, const QString &, const QString &,
                                        const QString &, bool) override
    {
        return nextName(caption, saveNames);
    }
    std::optional<QString> openFileName(const QString &caption, const QString &, const QString &) override
    {
        return nextName(caption, openNames);
    }

private:
    std::optional<QString> nextName(const QString &caption, std::deque<QString> &names)
    {
        fileDialogs.append(caption);
        if (names.empty())
            return std::nullopt;
        QString n = names.front();
        names.pop_front();
        return n;
    }
};

class MainWindowTest : public ProgramFolderTest
{
protected:
    MainWindowTest() : ProgramFolderTest(QStringLiteral("Varnis2")) {}

    void TearDown() override
    {
        m_form.reset();
        m_sim.reset();
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        varnis::test::writeFileBytes(path, bytes);
    }
    static QByteArray readFile(const QString &path) { return varnis::test::readFileBytes(path); }

    // A simulated instrument named as FTDI device ttyUSB0 (COM1) with the serial number VS000042.
    sim::Simulator &attachInstrument(sim::SimConfig config = {})
    {
        m_sim = std::make_unique<sim::Simulator>(config);
        sim::addFixtureDevice(m_root.path().toStdString(), 0, m_sim->slavePath(), "FT232R " + config.model,
                              "VS000042");
        return *m_sim;
    }

    // Creates the window and runs its creation handler, recording the splash texts.
    TForm1 &start(QStringList extraArguments = {})
    {
        TForm1Options options;
        options.programPath = programPath();
        options.arguments = QStringList{programPath()} + extraArguments;
        options.dialogs = &dialogs;
        options.splashHoldMs = 50;
        options.foundWaitMs = foundWaitMs;
        m_form = std::make_unique<TForm1>(options);
        QObject::connect(m_form.get(), &TForm1::splashTextShown,
                         [this](const QString &text) { splashTexts.append(text); });
        allowHeldUpHost(m_form->station().channel);
        m_form->station().link().setReconnectWaitMs(50);
        m_form->station().sequence().setCommandPauseMs(20);
        m_form->FormCreate();
        m_form->createHistoryWindow();
        return *m_form;
    }

    TForm1 &form() { return *m_form; }
    Station &station() { return m_form->station(); }

    // Lets posted layout requests and resize events run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The texts the chart shows: axis titles and axis numbers (its own items, drawn once laid out).
    QStringList chartTexts()
    {
        QStringList texts;
        for (QGraphicsItem *item : m_form->Chart1->scene()->items())
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                texts.append(text->toPlainText());
        return texts;
    }

    bool splashExists() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form_Dlg"))
                return true;
        return false;
    }

    ScriptedDialogs dialogs;
    QStringList splashTexts;
    int foundWaitMs = 100;

private:
    std::unique_ptr<sim::Simulator> m_sim; // declared before the window: the port closes before its peer
    std::unique_ptr<TForm1> m_form;
};

} // namespace varnis::test
