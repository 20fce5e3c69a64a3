// An event handler wrapped so that an error it raises goes to the window's error routine instead of
// escaping into the event loop.
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace varnis
{

// `handler` run under a catch-all that hands the error to `onError`.
template <class OnError> std::function<void()> Guarded(std::function<void()> handler, OnError onError)
{
    return [handler = std::move(handler), onError = std::move(onError)] {
        try {
            handler();
        } catch (...) {
            onError(std::current_exception());
        }
    };
}

} // namespace varnis
