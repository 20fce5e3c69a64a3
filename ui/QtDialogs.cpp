// Message boxes, port selection and input through Qt's standard dialogs.
#include "ui/QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace varnis
{

// The owner becomes the parent of every dialog opened here and may be null.
QtDialogs::QtDialogs(QWidget *owner) : m_owner(owner) {}

// The default Ok sets no default button, so the message box chooses its own.
MsgResult QtDialogs::messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon)
{
    return messageBox(text, caption, buttons, icon, MsgResult::Ok);
}

MsgResult QtDialogs::messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon,
                                MsgResult defaultButton)
{
    // A modal box on the stack; exec blocks until the operator answers.
    QMessageBox box(m_owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    }
    // Only Yes, No and Cancel set a default button; Ok leaves the choice to the message box.
    switch (defaultButton) {
    case MsgResult::Yes:
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MsgResult::No:
        box.setDefaultButton(QMessageBox::No);
        break;
    case MsgResult::Cancel:
        box.setDefaultButton(QMessageBox::Cancel);
        break;
    case MsgResult::Ok:
        break;
    }
    // The Yes, No and Cancel buttons map straight to their results.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    default:
        return buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OkCancel ? MsgResult::Cancel
               : buttons == MsgButtons::YesNo                                        ? MsgResult::No
                                                                                     : MsgResult::Ok;
    }
}

// Names are built in the order of existingPorts, so a name's index maps back to its port; with no
// ports the single "(no port)" entry has index 0, which fails the size check below and gives
// nullopt.
std::optional<int> QtDialogs::choosePort(const QList<int> &existingPorts)
{
    QStringList names;
    for (int port : existingPorts)
        names.append(QStringLiteral("COM%1").arg(port));
    if (names.isEmpty())
        names.append(QStringLiteral("(no port)"));
    bool ok = false;
    // Not editable and starting at the first entry; ok is false when the operator cancels.
    const QString chosen = QInputDialog::getItem(m_owner, QStringLiteral("Select port"),
                                                 QStringLiteral("Port:"), names, 0, false, &ok);
    if (!ok)
        return std::nullopt;
    // indexOf finds the first equal name; a duplicated port gives the same number either way.
    const int index = names.indexOf(chosen);
    if (index < 0 || index >= existingPorts.size())
        return std::nullopt;
    return existingPorts.at(index);
}

// Cancelling returns the initial text, so the caller cannot tell a cancel from an unchanged
// accept.
QString QtDialogs::inputQuery(const QString &caption, const QString &prompt, const QString &initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_owner, caption, prompt, QLineEdit::Normal, initial, &ok);
    return ok ? text : initial;
}

// An empty name means the dialog was cancelled.
std::optional<QString> QtDialogs::openFileName(const QString &caption, const QString &folder,
                                               const QString &filter)
{
    const QString name = QFileDialog::getOpenFileName(m_owner, caption, folder, filter);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Default labels are empty, so this form never forces Qt's own dialog.
std::optional<QString> QtDialogs::saveFileName(const QString &caption, const QString &proposedPath,
                                               const QString &filter, const QString &defaultSuffix,
                                               bool promptOverwrite)
{
    return saveFileName(caption, proposedPath, filter, defaultSuffix, SaveDialogLabels{}, promptOverwrite);
}

std::optional<QString> QtDialogs::saveFileName(const QString &caption, const QString &proposedPath,
                                               const QString &filter, const QString &defaultSuffix,
                                               const SaveDialogLabels &labels, bool promptOverwrite)
{
    QFileDialog dialog(m_owner, caption, proposedPath, filter);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is added when the typed name has none.
    dialog.setDefaultSuffix(defaultSuffix);
    // promptOverwrite false turns off the overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !promptOverwrite);
    if (!labels.acceptButton.isEmpty() || !labels.fileType.isEmpty()) {
        // A desktop's own dialog ignores label texts; Qt's dialog shows them, in its details view.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        if (!labels.acceptButton.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, labels.acceptButton);
        if (!labels.fileType.isEmpty())
            dialog.setLabelText(QFileDialog::FileType, labels.fileType);
    }
    // A proposed folder is where the dialog opens, not a name to offer: accepting it unchanged would save a
    // file named after the folder beside it.
    if (!proposedPath.isEmpty() && !QFileInfo(proposedPath).isDir())
        dialog.selectFile(proposedPath);
    // Rejecting the dialog or selecting nothing gives nullopt; otherwise the first selected file
    // is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace varnis
