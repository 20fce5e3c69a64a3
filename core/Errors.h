// Error types of the core: each ends the action that raised it and reaches the caller's handling.
#pragma once

#include <stdexcept>

namespace varnis
{

struct VarnisError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A text that should hold a number does not.
struct ConversionError : VarnisError {
    using VarnisError::VarnisError;
};
// A division by zero, an overflow or an invalid operation in a computation.
struct ArithmeticError : VarnisError {
    using VarnisError::VarnisError;
};
// A file that cannot be read or written; the text names the file and the reason.
struct FileError : VarnisError {
    using VarnisError::VarnisError;
};
// The serial port cannot be opened, or an operation was asked of a closed port.
struct PortError : VarnisError {
    using VarnisError::VarnisError;
};

} // namespace varnis
