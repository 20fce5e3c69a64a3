// Framers over a pseudo-terminal: configured values, matching order, delivery, time-out, handler errors.
#include "LinkFixture.h"

#include "core/Errors.h"
#include "measure/link/Framers.h"

#include <QEventLoop>
#include <random>

namespace varnis::test
{
namespace
{

// One row per framer, with fields in the order of the DataPacket constructor after its port.
struct ExpectedFramer {
    const char *name;
    QByteArray start;
    QByteArray end;
    int timeOut;
    bool autoEnable;
    bool enabled;
};

void expectFramers(const ComPort &port, const QList<ExpectedFramer> &expected)
{
    // An ASSERT in this helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(port.packets().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const DataPacket *p = port.packets().at(i);
        const ExpectedFramer &e = expected.at(i);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p->objectName(), QString::fromLatin1(e.name));
        EXPECT_EQ(p->startString(), e.start);
        EXPECT_EQ(p->endString(), e.end);
        EXPECT_EQ(p->timeOut(), e.timeOut);
        EXPECT_EQ(p->autoEnable(), e.autoEnable);
        EXPECT_EQ(p->isEnabled(), e.enabled);
        // Each framer is a Qt child of its port.
        EXPECT_EQ(p->parent(), &port);
    }
}

// Registration order is matching order: on a byte that completes two start strings, the earlier
// framer wins. DataKM starts disabled and without auto-enable, so it delivers only after
// setEnabled(true), and once per arming.
TEST(FramerConfig, MainProgramFramersInTheirOrder)
{
    ComPort port;
    const MainFramers f = createMainFramers(port);
    expectFramers(port, {{"DataID", " kr", "\r", 2184, true, true},
                         {"DataTR", "[ ", " ]", 2184, true, true},
                         {"DataUUA", "{ ", " }", 700, true, true},
                         {"DataKM", " ", "\r", 2184, false, false}});
    EXPECT_EQ(port.packets(), (QList<DataPacket *>{f.DataID, f.DataTR, f.DataUUA, f.DataKM}));
}

TEST(FramerConfig, ReadoutProgramFramersInTheirOrder)
{
    ComPort port;
    const ReadoutFramers f = createReadoutFramers(port);
    // The readout DataID start string has no leading blank, unlike the main program's " kr".
    expectFramers(port, {{"DataID", "kr", "\r", 2184, true, true}, {"DataTR", "[ ", " ]", 2184, true, true}});
    EXPECT_EQ(port.packets(), (QList<DataPacket *>{f.DataID, f.DataTR}));
}

class MainFramerTest : public LinkTest
{
protected:
    void SetUp() override
    {
        // The base opens the port first; the framers are then registered on it, and each gets its
        // own collector.
        LinkTest::SetUp();
        framers = createMainFramers(port);
        id.attach(framers.DataID);
        tr.attach(framers.DataTR);
        uua.attach(framers.DataUUA);
        km.attach(framers.DataKM);
    }
    MainFramers framers{};
    Deliveries id, tr, uua, km;
};

TEST_F(MainFramerTest, SamplePacketHoldingItsStartStringIsDeliveredWhole)
{
    // Capture starts at the first "{ ". The second "{ " inside it is kept as text, and capture
    // ends at " }", which gives "12 0 1.5 { 2.25".
    peer.send("noise { 12 0 1.5");
    peer.send(" { 2.25 }");
    ASSERT_TRUE(pumpUntil([&] { return !uua.texts.isEmpty(); }));
    EXPECT_EQ(uua.texts, QList<QByteArray>{"12 0 1.5 { 2.25"});
    // Auto-enable re-arms the framer after delivery.
    EXPECT_TRUE(framers.DataUUA->isEnabled());
    EXPECT_TRUE(tr.texts.isEmpty() && id.texts.isEmpty());
}

TEST_F(MainFramerTest, IdentificationGoesToAnEnabledConnectorFramer)
{
    framers.DataKM->setEnabled(true);
    // DataKM's single-blank start completes on the first byte, before DataID's " kr" can, so
    // DataKM captures up to the CR.
    peer.send(" KR7702 VER 1.11\r");
    ASSERT_TRUE(pumpUntil([&] { return !km.texts.isEmpty(); }));
    EXPECT_EQ(km.texts, QList<QByteArray>{"KR7702 VER 1.11"});
    EXPECT_FALSE(framers.DataKM->isEnabled()); // not re-armed

    peer.send(" KR7702 VER 1.11\r");
    ASSERT_TRUE(pumpUntil([&] { return !id.texts.isEmpty(); }));
    // Now DataID matches " KR" against " kr" regardless of case, and delivers what follows it.
    EXPECT_EQ(id.texts, QList<QByteArray>{"7702 VER 1.11"});
    EXPECT_EQ(km.texts.size(), 1);
}

TEST_F(MainFramerTest, EarlierFramersWinOverTheConnectorFramerOnTheSameBlank)
{
    framers.DataKM->setEnabled(true);
    // The blank of "[ " also completes DataKM's start, but DataTR comes earlier and wins; blanks
    // inside a capture start nothing, so km stays empty and enabled.
    peer.send("[ 23.5 1.234 ]{ 40 0 0.5 0.25 }");
    ASSERT_TRUE(pumpUntil([&] { return !uua.texts.isEmpty(); }));
    EXPECT_EQ(tr.texts, QList<QByteArray>{"23.5 1.234"});
    EXPECT_EQ(uua.texts, QList<QByteArray>{"40 0 0.5 0.25"});
    EXPECT_TRUE(km.texts.isEmpty());
    EXPECT_TRUE(framers.DataKM->isEnabled());

    // Outside any capture, the blank finally reaches DataKM.
    peer.send(" 0\r");
    ASSERT_TRUE(pumpUntil([&] { return !km.texts.isEmpty(); }));
    EXPECT_EQ(km.texts, QList<QByteArray>{"0"});
}

TEST_F(MainFramerTest, GarbageNeitherCrashesNorStopsLaterPackets)
{
    framers.DataKM->setEnabled(true);
    DataPacket sentinel(&port, "<", ">", 2184, true, true);
    Deliveries done;
    done.attach(&sentinel);
    // A fixed seed makes the 64 KiB of garbage the same on every run.
    std::mt19937 random(7702);
    QByteArray garbage;
    for (int i = 0; i < 64 * 1024; ++i)
        garbage.append(char(random() % 256));
    peer.send(garbage);
    // Ends whatever capture the garbage left open, then marks the end.
    peer.send("\r ] } >\r<end>");
    ASSERT_TRUE(pumpUntil([&] { return done.last() == "end"; }));
    peer.send("[ 7 8 ]");
    ASSERT_TRUE(pumpUntil([&] { return tr.last() == "7 8"; }));
}

TEST_F(LinkTest, TimedOutFramerStaysDisabledUntilEnabledAgain)
{
    // A time-out of 2 with auto-enable set; the sentinel shows when later bytes have been framed.
    DataPacket reply(&port, "[ ", " ]", 2, true, true);
    DataPacket sentinel(&port, "<", ">", 2184, true, true);
    Deliveries got, done;
    got.attach(&reply);
    done.attach(&sentinel);

    peer.send("[ 12");
    // The time-out disables the framer mid-packet, and auto-enable does not bring it back.
    ASSERT_TRUE(pumpUntil([&] { return !reply.isEnabled(); }));
    peer.send(" ]");
    // Both the rest of the timed-out packet and a whole new one are ignored while the framer is
    // disabled.
    peer.send("[ 1 2 ]<a>");
    ASSERT_TRUE(pumpUntil([&] { return !done.texts.isEmpty(); }));
    EXPECT_TRUE(got.texts.isEmpty());

    reply.setEnabled(true);
    peer.send("[ 5 6 ]");
    ASSERT_TRUE(pumpUntil([&] { return !got.texts.isEmpty(); }));
    EXPECT_EQ(got.texts, QList<QByteArray>{"5 6"}); // the timed-out part is gone
}

TEST_F(LinkTest, HandlerErrorReachesTheExceptionHandlerAfterUnwinding)
{
    DataPacket reply(&port, "[ ", " ]", 2184, true, true);
    bool unwound = false;
    struct Unwind {
        bool &flag;
        ~Unwind() { flag = true; }
    };
    QList<QByteArray> texts;
    reply.OnStringPacket = [&](const QByteArray &text) {
        // The guard's destructor marks the handler's stack as unwound before the error is
        // reported.
        Unwind guard{unwound};
        texts.append(text);
        if (text == "bad")
            throw ConversionError("'bad' is not a number");
    };
    int reported = 0;
    // Reported once, after the handler has unwound and outside packet handling; the rethrow checks
    // type and message.
    port.setExceptionHandler([&](std::exception_ptr error) {
        ++reported;
        EXPECT_TRUE(unwound);
        EXPECT_FALSE(port.inPacketHandler());
        try {
            std::rethrow_exception(error);
        } catch (const ConversionError &e) {
            EXPECT_STREQ(e.what(), "'bad' is not a number");
        } catch (...) {
            ADD_FAILURE() << "wrong error type";
        }
    });
    peer.send("[ bad ][ 1 2 ]");
    ASSERT_TRUE(pumpUntil([&] { return texts.size() == 2; }));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(texts.last(), "1 2"); // re-armed after the failing handler
}

TEST_F(LinkTest, NoDeliveryWhileAHandlerRunsANestedEventLoop)
{
    DataPacket reply(&port, "[ ", " ]", 2184, true, true);
    QList<QByteArray> texts;
    int depth = 0;
    int deepest = 0;
    reply.OnStringPacket = [&](const QByteArray &text) {
        // depth counts the handlers open at once; deepest stays 1 only if no delivery happens
        // inside the handler's nested loop.
        deepest = std::max(deepest, ++depth);
        texts.append(text);
        EXPECT_TRUE(port.inPacketHandler());
        if (text == "first") {
            // Like a message box: the event loop runs while the handler is still open.
            peer.send("[ second ]");
            // The second packet arrives during this pump but is delivered only after the handler
            // returns.
            pumpFor(std::chrono::milliseconds(100));
        }
        --depth;
    };
    peer.send("[ first ]");
    ASSERT_TRUE(pumpUntil([&] { return texts.size() == 2; }));
    EXPECT_EQ(texts, (QList<QByteArray>{"first", "second"}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(LinkTest, ClosingInsideAHandlerDoesNotDeadlock)
{
    DataPacket reply(&port, "[ ", " ]", 2184, true, true);
    QList<QByteArray> texts;
    reply.OnStringPacket = [&](const QByteArray &text) {
        texts.append(text);
        port.close();
    };
    peer.send("[ 1 ][ 2 ]");
    ASSERT_TRUE(pumpUntil([&] { return !texts.isEmpty(); }));
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(port.isOpen());
    // Closing ends delivery, so the second packet is never delivered, yet the framer was re-armed.
    EXPECT_EQ(texts, QList<QByteArray>{"1"});
    EXPECT_TRUE(reply.isEnabled());
}

TEST_F(LinkTest, ClosingDropsAPartlyCollectedPacket)
{
    DataPacket reply(&port, "[ ", " ]", 2184, true, true);
    DataPacket idle(&port, "<", ">", 2184, true, false);
    Deliveries got;
    got.attach(&reply);
    peer.send("[ 1");
    pumpFor(std::chrono::milliseconds(100)); // lets the framer start collecting
    // The close discards the partly collected packet. After reopening, " 2 ]" has no start string,
    // so 3 is the first delivery.
    port.close();
    port.open();
    peer.send(" 2 ][ 3 ]");
    ASSERT_TRUE(pumpUntil([&] { return !got.texts.isEmpty(); }));
    EXPECT_EQ(got.texts.first(), "3");
    // A framer created disabled stays disabled across close and open, even with auto-enable set.
    EXPECT_FALSE(idle.isEnabled());
}

} // namespace
} // namespace varnis::test
