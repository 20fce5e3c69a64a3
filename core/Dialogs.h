// Modal questions to the operator, behind one interface so that tests answer them without a screen.
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace varnis {

enum class MsgIcon { None, Stop, Exclamation, Question, Information };
enum class MsgButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class MsgResult { Ok, Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // Port-selection dialog: the existing ports among COM1..COM50; nullopt on Cancel.
    virtual std::optional<int> choosePort(const QList<int> &existingPorts) = 0;
    // One-line input with OK and Cancel; returns the text entered, or the initial text on Cancel.
    virtual QString inputQuery(const QString &caption, const QString &prompt, const QString &initial)
    {
        (void)caption;
        (void)prompt;
        return initial;
    }
};

} // namespace varnis
