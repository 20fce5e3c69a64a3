// Real arithmetic that reports a division by zero, an overflow or an invalid operation as ArithmeticError
// instead of carrying an infinity or a not-a-number on.
#pragma once

#include "core/Errors.h"

#include <cmath>

namespace varnis
{

[[noreturn]] inline void failInvalidOperation()
{
    throw ArithmeticError("Invalid floating point operation");
}

template <typename T> T checkedFinite(T x)
{
    if (std::isnan(x))
        failInvalidOperation();
    if (std::isinf(x))
        throw ArithmeticError("Floating point overflow");
    return x;
}

template <typename T> T checkedDiv(T a, T b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            failInvalidOperation();
        throw ArithmeticError("Floating point division by zero");
    }
    return checkedFinite(a / b);
}

template <typename T> T checkedSqrt(T x)
{
    if (std::isnan(x) || x < 0)
        failInvalidOperation();
    return std::sqrt(x);
}

// An underflow to 0 is no failure; only an overflow is.
template <typename T> T checkedExp(T x)
{
    return checkedFinite(std::exp(checkedFinite(x)));
}

template <typename T> T checkedPow(T base, T exponent)
{
    return checkedFinite(std::pow(base, exponent));
}

} // namespace varnis
