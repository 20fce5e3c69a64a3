// Fixture of the link tests: a scripted instrument on a pseudo-terminal, reached as COM3.
#pragma once

#include "measure/link/ComPort.h"
#include "support/PtyPeer.h"

#include <QCoreApplication>
#include <QList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace varnis::test
{

constexpr int kPeerCom = 3;

// Handles events until the condition holds; false after the (generous) time-out.
inline bool pumpUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Handles events for a while, for checks that something does not happen.
inline void pumpFor(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

// Collects what a framer delivers.
struct Deliveries {
    QList<QByteArray> texts;
    void attach(DataPacket *packet)
    {
        packet->OnStringPacket = [this](const QByteArray &text) { texts.append(text); };
    }
    QByteArray last() const { return texts.isEmpty() ? QByteArray() : texts.constLast(); }
};

class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port.setComNumber(kPeerCom);
        port.open();
    }
    // Everything the program sent up to now, once the peer has read it.
    QByteArray sentSoFar()
    {
        port.PutChar('#');
        EXPECT_TRUE(peer.waitForReceived([](const QByteArray &r) { return r.endsWith('#'); }));
        QByteArray sent = peer.received();
        sent.chop(1);
        return sent;
    }

    DevDir dev;
    PtyPeer peer{dev.path(), kPeerCom};
    ComPort port;
};

} // namespace varnis::test
