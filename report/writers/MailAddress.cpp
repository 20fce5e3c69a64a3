// Parsing of addresses: the plain forms an operator writes, no comments, no quoted local parts.
#include "report/writers/MailAddress.h"

#include <QUrl>

namespace varnis
{

namespace
{

// Counts C0 controls, DEL, every character of category Other_Control (which takes in the C1 range)
// and the Unicode line and paragraph separators; ParseMailAddresses refuses a text holding any of
// them.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

// The entry as the operator can read it in a message: control characters written as escapes.
QString shown(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The local part: dot-separated atoms of the letters, digits and signs RFC 5322 allows unquoted.
bool isLocalPart(const QString &local)
{
    static const QString signs = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    // Keeps the 64-character limit and refuses a leading, trailing or doubled dot, so "a..b" and
    // ".a" both fail.
    if (local.isEmpty() || local.size() > 64 || local.startsWith(QLatin1Char('.')) ||
        local.endsWith(QLatin1Char('.')) || local.contains(QLatin1String("..")))
        return false;
    for (QChar c : local) {
        const bool ascii = c.unicode() < 0x80;
        // isLetterOrNumber alone would also pass letters such as "é", so the ASCII test must hold
        // as well.
        if (!ascii || !(c.isLetterOrNumber() || c == QLatin1Char('.') || signs.contains(c)))
            return false;
    }
    return true;
}

// A host name; letters beyond ASCII are taken in their ACE form. Empty when it is not one.
QByteArray domainName(const QString &domain)
{
    const QByteArray ace = QUrl::toAce(domain);
    // An empty result covers input that toAce cannot convert; 253 is the limit for the whole name.
    if (ace.isEmpty() || ace.size() > 253)
        return {};
    for (const QByteArray &label : ace.split('.')) {
        // A trailing dot ("example.org.") leaves an empty last label and is refused here.
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return {};
        for (char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
                return {};
        }
    }
    return ace;
}

QByteArray addrSpec(const QString &text)
{
    // The last '@' is taken, but isLocalPart rejects '@', so "a@b@c" fails; at <= 0 covers both a
    // missing '@' (-1) and an empty local part (0).
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || !isLocalPart(text.left(at)))
        return {};
    const QByteArray domain = domainName(text.mid(at + 1));
    if (domain.isEmpty())
        return {};
    // toLatin1 loses nothing here: isLocalPart let only ASCII through.
    return text.left(at).toLatin1() + '@' + domain;
}

// The entries between separators that stand outside quotes and angle brackets.
QStringList entries(const QString &text)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool angle = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a backslash and the character after it are taken as a pair, so an escaped
        // quote neither ends the quoted part nor lets a separator split it.
        if (quoted && c == QLatin1Char('\\') && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        // A quote inside angle brackets does not toggle quoting, and brackets inside quotes are
        // plain text.
        if (c == QLatin1Char('"') && !angle)
            quoted = !quoted;
        else if (c == QLatin1Char('<') && !quoted)
            angle = true;
        else if (c == QLatin1Char('>') && !quoted)
            angle = false;
        if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted && !angle) {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // A trailing separator yields an empty last entry, which the caller skips.
    out << current;
    return out;
}

// A display name as typed: the quotes around it and its escapes taken away.
bool displayName(const QString &text, QString &name)
{
    name = text.trimmed();
    // For the quoted form, "\"A \\\"B\\\"\"" gives A "B"; an unescaped quote inside it refuses the
    // name.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        const QString inner = name.mid(1, name.size() - 2);
        name.clear();
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // A lone backslash at the end fails the bound check and is kept as an ordinary
            // character.
            if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
                ++i;
            else if (inner[i] == QLatin1Char('"'))
                return false;
            name += inner[i];
        }
        return true;
    }
    return !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('<')) &&
           !name.contains(QLatin1Char('>'));
}

} // namespace

MailAddressList ParseMailAddresses(const QString &text)
{
    MailAddressList list;
    for (const QString &raw : entries(text)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        // Checked before parsing so that the message can show the escapes through shown().
        for (QChar c : entry) {
            if (isControl(c)) {
                list.Error = QStringLiteral("the address \"%1\" holds a line break or another control "
                                            "character.")
                                 .arg(shown(entry));
                return list;
            }
        }
        MailAddress address;
        const qsizetype open = entry.indexOf(QLatin1Char('<'));
        if (open >= 0) {
            if (entry.back() != QLatin1Char('>') || entry.indexOf(QLatin1Char('<'), open + 1) >= 0 ||
                !displayName(entry.left(open), address.Name))
                address.Address.clear();
            else
                address.Address = addrSpec(entry.mid(open + 1, entry.size() - open - 2).trimmed());
        } else {
            address.Address = addrSpec(entry);
        }
        if (address.Address.isEmpty()) {
            list.Error = QStringLiteral("\"%1\" is not an e-mail address.").arg(entry);
            return list;
        }
        list.Addresses << address;
    }
    // Control characters outside every entry (a separator followed by a line break, say) are refused too.
    for (QChar c : text) {
        if (isControl(c) && list.Error.isEmpty()) {
            list.Error = QStringLiteral("the address \"%1\" holds a line break or another control character.")
                             .arg(shown(text));
            list.Addresses.clear();
        }
    }
    return list;
}

QString AddressesText(const QList<MailAddress> &addresses)
{
    QStringList out;
    for (const MailAddress &a : addresses)
        out << QString::fromLatin1(a.Address);
    return out.join(QLatin1String(", "));
}

} // namespace varnis
