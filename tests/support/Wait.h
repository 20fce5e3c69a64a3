// Waiting in tests: handle events until a condition holds, under a generous bound that is never a speed
// figure.
#pragma once

#include "measure/link/CommandChannel.h"

#include <chrono>
#include <functional>

namespace varnis::test
{

constexpr int WaitLimitMs = 20000;

// Handles events until `done` holds or the limit has passed; returns whether it holds.
inline bool waitUntil(const std::function<bool()> &done, int limitMs = WaitLimitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        WaitMs(5);
    }
    return true;
}

// The real prompt wait (30 ticks, 1.65 s) can run out on a loaded host before a prompt that has already
// arrived is read: the test process was held up, not the instrument. A test that does not test the waits
// themselves gives its handshakes these, which only an instrument that does not answer reaches.
constexpr int PatientTicks = 200; // 11 s, below WaitLimitMs

inline void allowHeldUpHost(CommandChannel &channel)
{
    channel.setTimeouts(PatientTicks, PatientTicks);
}

} // namespace varnis::test
