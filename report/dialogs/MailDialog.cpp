// Layout of the e-mail dialog: the message above, the account below, OK enabled once the addresses and
// the server are filled in.
#include "report/dialogs/MailDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace varnis
{

namespace
{

// A label wraps only between words, and a word longer than a line widens it: a long address, typed without
// a blank, would widen the dialog past the screen's edge. Such a run may break after any character (a
// zero-width space between them); shorter words wrap as words.
QString wrappableAnywhere(const QString &text)
{
    // A run of up to 24 non-blank characters is copied as it is. A 25-character address gets a
    // zero-width space after each of its first 24 characters.
    constexpr int LongRun = 24;
    QString out;
    qsizetype runStart = 0;
    // The loop goes one past the end so that the last run, which no blank closes, is flushed when
    // i equals text.size(). An empty text gives one empty run and comes back empty.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QString run = text.mid(runStart, i - runStart);
        if (run.size() <= LongRun) {
            out += run;
        } else {
            for (qsizetype k = 0; k < run.size(); ++k) {
                out += run[k];
                // No break is put after the run's last character, since the next blank or the
                // text's end already allows one. None goes between a high surrogate and its low
                // half either, so a character outside the basic plane is never split.
                if (k + 1 < run.size() && !run[k].isHighSurrogate())
                    out += QChar(0x200B);
            }
        }
        // The blank itself is kept as it was, so a newline in the text still ends the line.
        if (i < text.size())
            out += text[i];
        // runStart steps over the blank; two blanks in a row give an empty run, which adds
        // nothing.
        runStart = i + 1;
    }
    return out;
}

} // namespace

MailDialog::MailDialog(const MailRequest &initial, QWidget *parent)
    : QDialog(parent), m_address(new QLineEdit(initial.To)), m_subject(new QLineEdit(initial.Subject)),
      m_text(new QPlainTextEdit(initial.Text)), m_format(new QComboBox),
      m_server(new QLineEdit(initial.Account.Server)), m_port(new QSpinBox),
      m_user(new QLineEdit(initial.Account.User)), m_password(new QLineEdit),
      m_from(new QLineEdit(initial.Account.From)),
      m_useTls(new QCheckBox(QStringLiteral("Use TLS when the server offers it (a login always needs TLS)")))
{
    setWindowTitle(QStringLiteral("Send email"));
    // Each item carries the format's enum value as its data, and request() turns that value back
    // into a ReportFormat.
    for (ReportFormat f : {ReportFormat::ExcelApp, ReportFormat::Excel97, ReportFormat::Pdf,
                           ReportFormat::Html, ReportFormat::Rtf})
        m_format->addItem(ReportFormatName(f), int(f));
    m_format->setCurrentIndex(m_format->findData(int(initial.Format)));
    // The range is set before the value because QSpinBox clamps to its range, which is 0 to 99 by
    // default. If the order were reversed, a port of 587 would become 99.
    m_port->setRange(1, 65535);
    m_port->setValue(initial.Account.Port);
    // The password field starts empty whatever initial holds, and what is typed there is masked.
    m_password->setEchoMode(QLineEdit::Password);
    m_useTls->setChecked(initial.Account.UseTlsWhenOffered);

    auto *message = new QGroupBox(QStringLiteral("Message"));
    auto *messageForm = new QFormLayout(message);
    messageForm->addRow(QStringLiteral("Address"), m_address);
    messageForm->addRow(QStringLiteral("Subject"), m_subject);
    messageForm->addRow(QStringLiteral("Text"), m_text);
    messageForm->addRow(QStringLiteral("Attachment format"), m_format);

    auto *account = new QGroupBox(QStringLiteral("SMTP account"));
    auto *accountForm = new QFormLayout(account);
    accountForm->addRow(QStringLiteral("From address"), m_from);
    accountForm->addRow(QStringLiteral("Server"), m_server);
    accountForm->addRow(QStringLiteral("Port"), m_port);
    accountForm->addRow(QStringLiteral("User"), m_user);
    accountForm->addRow(QStringLiteral("Password"), m_password);
    accountForm->addRow(QString(), m_useTls);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // m_ok is kept so that updateOk can switch Send on and off.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("Send"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_problem = new QLabel;
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(account);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    // Tab goes on from every field, the text included, through the account to Send and Cancel.
    m_text->setTabChangesFocus(true);
    QWidget *order[] = {m_address,  m_subject, m_text, m_format,
                        m_from,     m_server,  m_port, m_user,
                        m_password, m_useTls,  m_ok,   buttons->button(QDialogButtonBox::Cancel)};
    // Each setTabOrder call links one pair, so chaining neighbours gives the whole order from
    // Address to Cancel.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Only these three fields decide Send, so only their edits re-run updateOk. The call that
    // follows sets the starting state from initial.
    for (QLineEdit *e : {m_address, m_from, m_server})
        connect(e, &QLineEdit::textChanged, this, &MailDialog::updateOk);
    updateOk();
}

QString MailDialog::problem() const
{
    // With either address blank there is nothing to check yet. The empty result keeps the red line
    // hidden, while updateOk still keeps Send off.
    if (m_address->text().trimmed().isEmpty() || m_from->text().trimmed().isEmpty())
        return QString();
    // Only From and To are filled in, because these are the addresses MailAddressProblem is asked
    // to judge.
    SmtpAccount account;
    account.From = m_from->text();
    MailMessage message;
    message.To = m_address->text();
    const QString problem = MailAddressProblem(account, message);
    // The first letter is raised so the text reads as a sentence, e.g. "invalid address" becomes
    // "Invalid address".
    return problem.isEmpty() ? problem : problem.left(1).toUpper() + problem.mid(1);
}

void MailDialog::updateOk()
{
    const QString why = problem();
    // An address of a thousand characters is told by its start and end, so the line fits on any screen.
    constexpr qsizetype ShownLength = 600;
    // A 1000-character problem becomes its first 300 characters, an ellipsis and its last 300,
    // which is 601 in all. Text of 600 characters or fewer passes unchanged.
    const QString shown = why.size() <= ShownLength
                              ? why
                              : why.left(ShownLength / 2) + QChar(0x2026) + why.right(ShownLength / 2);
    m_problem->setText(wrappableAnywhere(shown));
    m_problem->setVisible(!why.isEmpty());
    // Send is on only when there is no problem and the To address, the From address and the server
    // all hold more than blanks.
    m_ok->setEnabled(why.isEmpty() && !m_address->text().trimmed().isEmpty() &&
                     !m_from->text().trimmed().isEmpty() && !m_server->text().trimmed().isEmpty());
}

MailRequest MailDialog::request() const
{
    MailRequest r;
    // Addresses and server are trimmed as in the checks. Subject, user and password are passed as
    // typed, so a blank inside a password survives.
    r.To = m_address->text().trimmed();
    r.Subject = m_subject->text();
    r.Text = m_text->toPlainText();
    r.Format = ReportFormat(m_format->currentData().toInt());
    r.Account.Server = m_server->text().trimmed();
    r.Account.Port = m_port->value();
    r.Account.User = m_user->text();
    r.Account.Password = m_password->text();
    r.Account.From = m_from->text().trimmed();
    r.Account.UseTlsWhenOffered = m_useTls->isChecked();
    return r;
}

} // namespace varnis
