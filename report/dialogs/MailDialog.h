// The "Send email..." dialog: recipient, subject, text, the attached report's format and the sender's
// SMTP account. The password field starts empty every time.
#pragma once

#include "report/writers/MailSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace varnis
{

class MailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MailDialog(const MailRequest &initial, QWidget *parent = nullptr);

    MailRequest request() const;

    QLineEdit *address() const { return m_address; }
    QLineEdit *subject() const { return m_subject; }
    QPlainTextEdit *text() const { return m_text; }
    QComboBox *format() const { return m_format; }
    QLineEdit *server() const { return m_server; }
    QSpinBox *port() const { return m_port; }
    QLineEdit *user() const { return m_user; }
    QLineEdit *password() const { return m_password; }
    QLineEdit *from() const { return m_from; }
    QCheckBox *useTls() const { return m_useTls; }
    // Why Send is off: an address that cannot be used, named; empty when the addresses are sound.
    QString problem() const;

private:
    void updateOk();

    QLineEdit *m_address;
    QLineEdit *m_subject;
    QPlainTextEdit *m_text;
    QComboBox *m_format;
    QLineEdit *m_server;
    QSpinBox *m_port;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_from;
    QCheckBox *m_useTls;
    class QPushButton *m_ok = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace varnis
