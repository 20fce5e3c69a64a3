// Message boxes, port selection and input through Qt's standard dialogs.
#include "mainwin/QtDialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace varnis {

// With a null owner, the boxes and input dialogs have no parent and open as top-level windows.
QtDialogs::QtDialogs(QWidget *owner)
    : m_owner(owner)
{
}

MsgResult QtDialogs::messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    }
    // exec() runs the box modally and returns only once the operator has answered or closed it.
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: return buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OkCancel ? MsgResult::Cancel
           : buttons == MsgButtons::YesNo ? MsgResult::No
                                          : MsgResult::Ok;
    }
}

std::optional<int> QtDialogs::choosePort(const QList<int> &existingPorts)
{
    // Each port number becomes a "COMn" entry, so the list index matches the index in
    // existingPorts: for ports {3, 7}, choosing "COM7" gives index 1 and returns 7.
    QStringList names;
    for (int port : existingPorts)
        names.append(QStringLiteral("COM%1").arg(port));
    // The placeholder keeps the list from being empty, but choosing it fails the size check below
    // and returns no port.
    if (names.isEmpty())
        names.append(QStringLiteral("(no port)"));
    bool ok = false;
    // The list cannot be edited and starts on its first entry, so only offered names can come
    // back.
    const QString chosen = QInputDialog::getItem(m_owner, QStringLiteral("Select port"), QStringLiteral("Port:"),
                                                 names, 0, false, &ok);
    // Cancelling the dialog gives no port.
    if (!ok)
        return std::nullopt;
    const int index = names.indexOf(chosen);
    if (index < 0 || index >= existingPorts.size())
        return std::nullopt;
    return existingPorts.at(index);
}

QString QtDialogs::inputQuery(const QString &caption, const QString &prompt, const QString &initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_owner, caption, prompt, QLineEdit::Normal, initial, &ok);
    // When the operator cancels, the initial text is returned, so a caller cannot tell a cancel
    // from an unchanged acceptance.
    return ok ? text : initial;
}

} // namespace varnis
