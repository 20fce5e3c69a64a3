// Modal questions to the operator, behind one interface so that tests answer them without a screen.
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace varnis
{

enum class MsgIcon { None, Stop, Exclamation, Question, Information };
enum class MsgButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class MsgResult { Ok, Yes, No, Cancel };

// Texts of a save dialog beyond its title: the confirm button and the label of the file-type box.
struct SaveDialogLabels {
    QString acceptButton;
    QString fileType;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // Port-selection dialog: the existing ports among COM1..COM50; nullopt on Cancel.
    virtual std::optional<int> choosePort(const QList<int> &existingPorts) = 0;
    // A message box whose default button (the one Enter presses) is given; fakes may ignore it.
    virtual MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                                 MsgIcon icon, MsgResult defaultButton)
    {
        (void)defaultButton;
        return messageBox(text, caption, buttons, icon);
    }
    // File dialogs; nullopt on Cancel. `filter` is in Qt's form ("CSV files (*.csv)"). The save dialog adds
    // `defaultSuffix` to a name typed without one and, when `promptOverwrite`, asks before replacing a file.
    virtual std::optional<QString> openFileName(const QString &caption, const QString &folder,
                                                const QString &filter)
    {
        (void)caption;
        (void)folder;
        (void)filter;
        return std::nullopt;
    }
    virtual std::optional<QString> saveFileName(const QString &caption, const QString &proposedPath,
                                                const QString &filter, const QString &defaultSuffix,
                                                bool promptOverwrite = true)
    {
        (void)caption;
        (void)proposedPath;
        (void)filter;
        (void)defaultSuffix;
        (void)promptOverwrite;
        return std::nullopt;
    }
    // The save dialog with its own button and file-type texts; fakes that do not care get the call above.
    virtual std::optional<QString> saveFileName(const QString &caption, const QString &proposedPath,
                                                const QString &filter, const QString &defaultSuffix,
                                                const SaveDialogLabels &labels, bool promptOverwrite = true)
    {
        (void)labels;
        return saveFileName(caption, proposedPath, filter, defaultSuffix, promptOverwrite);
    }
    // One-line input with OK and Cancel; returns the text entered, or the initial text on Cancel.
    virtual QString inputQuery(const QString &caption, const QString &prompt, const QString &initial)
    {
        (void)caption;
        (void)prompt;
        return initial;
    }
};

} // namespace varnis
