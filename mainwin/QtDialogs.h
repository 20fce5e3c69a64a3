// The operator's dialogs on the screen: message boxes, the port selection and the one-line input.
#pragma once

#include "core/Dialogs.h"

class QWidget;

namespace varnis {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *owner = nullptr);

    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon) override;
    std::optional<int> choosePort(const QList<int> &existingPorts) override;
    QString inputQuery(const QString &caption, const QString &prompt, const QString &initial) override;

private:
    QWidget *m_owner;
};

} // namespace varnis
