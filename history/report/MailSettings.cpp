// The e-mail dialog's settings in the program's INI file.
#include "history/report/MailSettings.h"

#include "core/IniFile.h"

namespace varnis
{

namespace
{

// Built once from MailSection when the program starts, and shared by load and save.
const QString Section = QString::fromLatin1(MailSection);

} // namespace

// Keys missing from the file give the defaults below. The password is neither read here nor
// written by SaveMailSettings.
MailRequest LoadMailSettings(const IniFile &ini)
{
    MailRequest r;
    r.To = ini.readString(Section, QStringLiteral("Address"), QString());
    r.Subject = ini.readString(Section, QStringLiteral("Subject"), QString());
    const int format = ini.readInteger(Section, QStringLiteral("Format"), int(ReportFormat::Pdf));
    // Relies on ExcelApp and Rtf being the two ends of the enum. An out-of-range number such as 99
    // leaves the Format that MailRequest starts with.
    if (format >= int(ReportFormat::ExcelApp) && format <= int(ReportFormat::Rtf))
        r.Format = ReportFormat(format);
    r.Account.Server = ini.readString(Section, QStringLiteral("Server"), QString());
    const int port = ini.readInteger(Section, QStringLiteral("Port"), 25);
    // A port of 0 or 70000 falls back to 25, the same as a missing key.
    r.Account.Port = port > 0 && port < 65536 ? port : 25;
    r.Account.User = ini.readString(Section, QStringLiteral("User"), QString());
    r.Account.From = ini.readString(Section, QStringLiteral("From"), QString());
    r.Account.UseTlsWhenOffered = ini.readBool(Section, QStringLiteral("UseTLS"), true);
    return r;
}

void SaveMailSettings(IniFile &ini, const MailRequest &request)
{
    // One replacement of the file: a failure or a kill in between cannot leave half an account written.
    IniFile::Batch batch(ini);
    batch.writeString(Section, QStringLiteral("Address"), request.To);
    batch.writeString(Section, QStringLiteral("Subject"), request.Subject);
    batch.writeInteger(Section, QStringLiteral("Format"), int(request.Format));
    batch.writeString(Section, QStringLiteral("Server"), request.Account.Server);
    batch.writeInteger(Section, QStringLiteral("Port"), request.Account.Port);
    batch.writeString(Section, QStringLiteral("User"), request.Account.User);
    batch.writeString(Section, QStringLiteral("From"), request.Account.From);
    batch.writeBool(Section, QStringLiteral("UseTLS"), request.Account.UseTlsWhenOffered);
    batch.commit();
}

// Display names for the format choices. A value outside the enum, which a cast from an int can
// produce, gives an empty text.
QString ReportFormatName(ReportFormat format)
{
    switch (format) {
    case ReportFormat::ExcelApp:
        return QStringLiteral("Excel");
    case ReportFormat::Excel97:
        return QStringLiteral("Excel 97/2000/XP");
    case ReportFormat::Pdf:
        return QStringLiteral("PDF");
    case ReportFormat::Html:
        return QStringLiteral("HTML");
    case ReportFormat::Rtf:
        return QStringLiteral("RTF");
    }
    return QString();
}

} // namespace varnis
