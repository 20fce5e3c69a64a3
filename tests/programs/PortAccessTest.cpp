// Either program without an instrument it can use: the start-up splash goes and the status pane keeps what
// the search met, without a message for a port that is simply not there; a port that the search finds but
// the system refuses (no permission, busy, gone) is told with the port, the system's reason and, for a
// refused permission, what to do, in the status pane and a message box, while the splash keeps its
// "DEVICE NOT FOUND". One table over both programs.
#include "ProgramWindow.h"

#include "support/Files.h"
#include "support/RefusedPort.h"

namespace varnis::test
{
namespace
{

const QString Advice = QStringLiteral(
    "add the user to the group 'dialout' and log in again, or install the package's device rule");

QString devLink()
{
    return ComPort::deviceForComNumber(1);
}

struct NotFoundCase {
    const WindowProgram *program;
    const char *name;
    bool portQuestion; // no automatic detection and no port configured: the operator is asked, and cancels
};

using NotFound = ProgramWindowTest<NotFoundCase>;

TEST_P(NotFound, NotFoundWithoutAMessageTheSplashGoesAndTheStatusPaneKeepsTheReason)
{
    ProgramWindow &w = window();
    if (GetParam().portQuestion)
        writeFileBytes(w.iniPath(), "[General]\r\nAutoDetect=0\r\n");
    w.start();

    EXPECT_EQ(w.splashTexts().last(), QStringLiteral("DEVICE NOT FOUND"));
    EXPECT_FALSE(w.splashExists());
    EXPECT_EQ(w.statusPane(), QString::fromLatin1(program().statusPaneWhenNotFound));
    EXPECT_FALSE(w.measureEnabled());
    EXPECT_TRUE(w.shownMessages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NotFound,
                         ::testing::Values(NotFoundCase{&Varnis2, "NoInstrument", false},
                                           NotFoundCase{&VarnisRM, "NoInstrument", false},
                                           NotFoundCase{&VarnisRM, "PortQuestionCancelled", true}),
                         programCaseName<NotFoundCase>);

struct RefusalCase {
    const WindowProgram *program;
    Refusal kind;
    const char *name;
};

using PortRefused = ProgramWindowTest<RefusalCase>;

TEST_P(PortRefused, ReasonReachesTheStatusPaneAndAMessageBox)
{
    ProgramWindow &w = window();
    sim::Simulator &sim = w.attachInstrument();
    RefusedPort refusal(GetParam().kind, sim.slavePath(), devLink());
    ASSERT_TRUE(refusal.isValid());

    w.start();

    const QString summary = QStringLiteral("Cannot open COM1 (%1): %2").arg(devLink(), refusal.reason());
    EXPECT_EQ(w.splashTexts(),
              (QStringList{QString::fromLatin1(program().searchSplash), QStringLiteral("DEVICE NOT FOUND")}));
    EXPECT_FALSE(w.splashExists());
    EXPECT_EQ(w.statusPane(), summary);
    ASSERT_EQ(w.shownMessages().size(), 1);
    const ShownMessage &box = w.shownMessages().first();
    EXPECT_TRUE(box.text.startsWith(summary)) << box.text.toStdString();
    EXPECT_EQ(box.text.contains(Advice), GetParam().kind == Refusal::Permission) << box.text.toStdString();
    EXPECT_EQ(box.icon, MsgIcon::Stop);
    EXPECT_FALSE(w.measureEnabled());
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(w.exceptionTexts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PortRefused,
                         ::testing::Values(RefusalCase{&Varnis2, Refusal::Permission, "Permission"},
                                           RefusalCase{&Varnis2, Refusal::Busy, "Busy"},
                                           RefusalCase{&Varnis2, Refusal::Gone, "Gone"},
                                           RefusalCase{&VarnisRM, Refusal::Permission, "Permission"},
                                           RefusalCase{&VarnisRM, Refusal::Busy, "Busy"},
                                           RefusalCase{&VarnisRM, Refusal::Gone, "Gone"}),
                         programCaseName<RefusalCase>);

struct ReconnectCase {
    const WindowProgram *program;
    const char *name;
};

using PortRefusedReconnect = ProgramWindowTest<ReconnectCase>;

TEST_P(PortRefusedReconnect, ReconnectTellsTheReasonAgainAfterItsSplashAndClearsItOnceTheInstrumentAnswers)
{
    ProgramWindow &w = window();
    sim::Simulator &sim = w.attachInstrument();
    RefusedPort refusal(Refusal::Permission, sim.slavePath(), devLink());
    ASSERT_TRUE(refusal.isValid());
    w.start();
    ASSERT_EQ(w.shownMessages().size(), 1);

    w.splashTexts().clear();
    w.reconnect();
    EXPECT_EQ(w.splashTexts(), (QStringList{QString::fromLatin1(program().searchSplash),
                                            QString::fromLatin1(program().reconnectNotFound)}));
    ASSERT_EQ(w.shownMessages().size(), 2);
    EXPECT_TRUE(w.shownMessages().last().text.contains(Advice));
    EXPECT_TRUE(w.statusPane().startsWith(QStringLiteral("Cannot open COM1")))
        << w.statusPane().toStdString();

    refusal.allow();
    w.reconnect();
    EXPECT_TRUE(w.measureEnabled());
    EXPECT_EQ(w.shownMessages().size(), 2);
    // Varnis2 shows the identification apart and clears the reason; VarnisRM shows it in the status pane.
    if (&program() == &Varnis2)
        EXPECT_EQ(w.statusPane(), QString());
    ASSERT_TRUE(waitUntil([&] { return w.identity() == QLatin1String(program().identity); }))
        << w.identity().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PortRefusedReconnect,
                         ::testing::Values(ReconnectCase{&Varnis2, nullptr},
                                           ReconnectCase{&VarnisRM, nullptr}),
                         programCaseName<ReconnectCase>);

} // namespace
} // namespace varnis::test
