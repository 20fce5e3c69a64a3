// The operator's dialogs on the screen: message boxes, the port selection and the one-line input.
#pragma once

#include "core/Dialogs.h"

class QWidget;

namespace varnis
{

// Carries out the Dialogs calls with Qt's standard dialogs; each call blocks until the operator
// answers.
class QtDialogs : public Dialogs
{
public:
    // owner may be null and is only kept as the dialogs' parent, never deleted here.
    explicit QtDialogs(QWidget *owner = nullptr);

    // Same as the five-argument form with Ok as the default result.
    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                         MsgIcon icon) override;
    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon,
                         MsgResult defaultButton) override;
    std::optional<QString> openFileName(const QString &caption, const QString &folder,
                                        const QString &filter) override;
    std::optional<QString> saveFileName(const QString &caption, const QString &proposedPath,
                                        const QString &filter, const QString &defaultSuffix,
                                        bool promptOverwrite) override;
    std::optional<QString> saveFileName(const QString &caption, const QString &proposedPath,
                                        const QString &filter, const QString &defaultSuffix,
                                        const SaveDialogLabels &labels, bool promptOverwrite) override;
    // nullopt when the operator cancels or the list is empty.
    std::optional<int> choosePort(const QList<int> &existingPorts) override;
    // Returns initial when the operator cancels.
    QString inputQuery(const QString &caption, const QString &prompt, const QString &initial) override;

private:
    QWidget *m_owner;
};

} // namespace varnis
