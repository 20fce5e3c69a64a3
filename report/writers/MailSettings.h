// What the e-mail dialog asks, and the part of it kept in the program's INI between runs. The password is
// never written: it is asked for each time.
#pragma once

#include "report/writers/MailSender.h"
#include "report/writers/ReportExports.h"

namespace varnis
{

class IniFile;

struct MailRequest {
    QString To;
    QString Subject;
    QString Text;
    ReportFormat Format = ReportFormat::Pdf;
    SmtpAccount Account;
};

inline constexpr char MailSection[] = "MailExport";

// Defaults for what the file lacks: port 25, PDF, TLS when offered. Text and Password are left empty.
// The text fields come back exactly as they were saved, whatever their characters.
MailRequest LoadMailSettings(const IniFile &ini);
// Writes everything but the message text and the password; throws IniFileError.
void SaveMailSettings(IniFile &ini, const MailRequest &request);

// Names of the five formats in the dialog, in the menu's order.
QString ReportFormatName(ReportFormat format);

} // namespace varnis
