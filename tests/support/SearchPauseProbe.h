// Watches a device search from the GUI thread against a scripted instrument: counts the ticks of a timer
// that fall in the pause between "st" and "id", sends a reply into that pause, and records each framer
// delivery with whether the pause was still running.
#pragma once

#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"
#include "support/PtyPeer.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

namespace varnis::test
{

class SearchPauseProbe
{
public:
    struct Delivery {
        QByteArray text;
        bool inPause;
    };

    // `searching` tells whether the search runs; `intoPause` is sent once, at the first tick inside the
    // pause. The framer's own handler still runs.
    SearchPauseProbe(PtyPeer &peer, const CommandChannel &channel, std::function<bool()> searching,
                     DataPacket &framer, QByteArray intoPause)
        : m_peer(peer), m_channel(channel), m_searching(std::move(searching)),
          m_intoPause(std::move(intoPause))
    {
        auto handler = framer.OnStringPacket;
        framer.OnStringPacket = [this, handler](const QByteArray &text) {
            deliveries.append({text, inPause()});
            if (handler)
                handler(text);
        };
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!inPause())
                return;
            ++ticksInPause;
            if (!m_sent) {
                m_peer.send(m_intoPause);
                m_sent = true;
                if (atFirstTick)
                    atFirstTick();
            }
        });
        m_timer.start();
    }

    // The search runs, no handshake does, and "st" has gone out whole: between "st" and "id".
    bool inPause() const { return m_searching() && !m_channel.busy() && m_peer.received().endsWith("st\r"); }

    int ticksInPause = 0;
    QList<Delivery> deliveries;
    std::function<void()> atFirstTick; // what the operator does in the pause

private:
    PtyPeer &m_peer;
    const CommandChannel &m_channel;
    std::function<bool()> m_searching;
    QByteArray m_intoPause;
    QTimer m_timer;
    bool m_sent = false;
};

} // namespace varnis::test
