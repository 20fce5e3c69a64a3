// The e-mail dialog's settings in the program's INI file.
#include "report/writers/MailSettings.h"

#include "core/IniFile.h"

#include <QStringDecoder>

namespace varnis
{

namespace
{

const QString Section = QString::fromLatin1(MailSection);

// Text fields are kept exactly: as they are where the file's code page holds them and they read back
// unchanged (other programs read them as usual), else as UTF-8 in one encoded word, plain ASCII to others.
const QLatin1String EncodedPrefix("=?UTF-8?B?");
const QLatin1String EncodedSuffix("?=");

bool readsBackAsIs(const QString &text, AnsiCodePage codePage)
{
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(u'\0')))
        return false;
    if (text.trimmed() != text) // the reader drops blanks at either end
        return false;
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        return false; // and one pair of enclosing quotes
    if (text.startsWith(EncodedPrefix, Qt::CaseInsensitive))
        return false; // would be taken for an encoded value
    return IsAnsiRepresentable(text, codePage);
}

QString storedForm(const QString &text, AnsiCodePage codePage)
{
    if (readsBackAsIs(text, codePage))
        return text;
    return EncodedPrefix + QString::fromLatin1(text.toUtf8().toBase64()) + EncodedSuffix;
}

QString readText(const IniFile &ini, const QString &key)
{
    const QString stored = ini.readString(Section, key, QString());
    if (!stored.startsWith(EncodedPrefix) || !stored.endsWith(EncodedSuffix) ||
        stored.size() < EncodedPrefix.size() + EncodedSuffix.size())
        return stored;
    const QByteArray base64 =
        stored.mid(EncodedPrefix.size(), stored.size() - EncodedPrefix.size() - EncodedSuffix.size())
            .toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return stored; // written by hand or by another program: taken as it stands
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    return utf8.hasError() ? stored : text;
}

void writeText(IniFile::Batch &batch, AnsiCodePage codePage, const QString &key, const QString &text)
{
    batch.writeString(Section, key, storedForm(text, codePage));
}

} // namespace

MailRequest LoadMailSettings(const IniFile &ini)
{
    MailRequest r;
    r.To = readText(ini, QStringLiteral("Address"));
    r.Subject = readText(ini, QStringLiteral("Subject"));
    const int format = ini.readInteger(Section, QStringLiteral("Format"), int(ReportFormat::Pdf));
    if (format >= int(ReportFormat::ExcelApp) && format <= int(ReportFormat::Rtf))
        r.Format = ReportFormat(format);
    r.Account.Server = readText(ini, QStringLiteral("Server"));
    const int port = ini.readInteger(Section, QStringLiteral("Port"), 25);
    r.Account.Port = port > 0 && port < 65536 ? port : 25;
    r.Account.User = readText(ini, QStringLiteral("User"));
    r.Account.From = readText(ini, QStringLiteral("From"));
    r.Account.UseTlsWhenOffered = ini.readBool(Section, QStringLiteral("UseTLS"), true);
    return r;
}

void SaveMailSettings(IniFile &ini, const MailRequest &request)
{
    // One replacement of the file: a failure or a kill in between cannot leave half an account written.
    IniFile::Batch batch(ini);
    const AnsiCodePage codePage = ini.codePage();
    writeText(batch, codePage, QStringLiteral("Address"), request.To);
    writeText(batch, codePage, QStringLiteral("Subject"), request.Subject);
    batch.writeInteger(Section, QStringLiteral("Format"), int(request.Format));
    writeText(batch, codePage, QStringLiteral("Server"), request.Account.Server);
    batch.writeInteger(Section, QStringLiteral("Port"), request.Account.Port);
    writeText(batch, codePage, QStringLiteral("User"), request.Account.User);
    writeText(batch, codePage, QStringLiteral("From"), request.Account.From);
    batch.writeBool(Section, QStringLiteral("UseTLS"), request.Account.UseTlsWhenOffered);
    batch.commit();
}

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
