// Errors of the report exports and of the e-mail: the text names the file or the server and the reason.
#pragma once

#include "core/Errors.h"

namespace varnis
{

struct ReportError : VarnisError {
    using VarnisError::VarnisError;
};

struct MailError : VarnisError {
    using VarnisError::VarnisError;
};

} // namespace varnis
