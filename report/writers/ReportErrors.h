// Errors of the report exports and of the e-mail: the text names the file or the server and the reason.
#pragma once

#include "core/Errors.h"

namespace varnis
{

struct ReportError : VarnisError {
    using VarnisError::VarnisError;
};

// An export stopped by the operator; what it had written is abandoned.
struct ReportCancelled : std::exception {
    const char *what() const noexcept override { return "The export was cancelled."; }
};

struct MailError : VarnisError {
    using VarnisError::VarnisError;
};

} // namespace varnis
