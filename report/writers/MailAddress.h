// E-mail addresses as the operator types them: "a@example.org", "Name <a@example.org>", several of them
// separated by "," or ";". Checked before anything reaches a mail server, so that no text can add a
// command or a header of its own.
#pragma once

#include <QList>
#include <QString>

namespace varnis
{

struct MailAddress {
    QString Name;       // the display name, may be empty
    QByteArray Address; // local@domain, ASCII (a domain with other letters in its ACE form)
};

struct MailAddressList {
    QList<MailAddress> Addresses;
    QString Error; // why the text was refused, naming the address; empty when every address is sound
};

// Parses a list; an empty text gives no address and no error. The error says in plain words which entry
// is wrong: a control character (a line break, say) anywhere, or an entry that is not an address.
MailAddressList ParseMailAddresses(const QString &text);

// The addresses alone, separated by ", ": for the operator's texts.
QString AddressesText(const QList<MailAddress> &addresses);

} // namespace varnis
