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

} // namespace varnis::test
