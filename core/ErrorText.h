// The text an error shows the operator.
#pragma once

#include <QString>
#include <exception>

namespace varnis
{

// The message of a std::exception (in the local 8-bit encoding), "Unknown error." for anything else.
inline QString ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

} // namespace varnis
