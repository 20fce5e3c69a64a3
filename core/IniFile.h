// INI file with the semantics of the Windows private-profile functions, read and written key by key.
#pragma once

#include "core/AnsiText.h"
#include "core/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace varnis
{

// A key that cannot be written; the message names the file.
struct IniFileError : VarnisError {
    using VarnisError::VarnisError;
};

// Section and key names match without regard to case; the first section and key of a name win.
// Every read looks at the file as it is on disk, and every write goes to disk at once: only the line
// of the written key changes (a new key goes after the last entry of its section, a new section to the
// end of the file), every other byte stays as it was. A missing file reads as empty and is created by
// the first write. Text is 8-bit in the ANSI code page.
class IniFile
{
public:
    explicit IniFile(QString fileName, AnsiCodePage codePage = SystemAnsiCodePage());

    const QString &fileName() const { return m_fileName; }

    // The value trimmed of blanks (and of one pair of enclosing quotes); def when the key is missing.
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal after "0x"/"0X"; def when missing or not an integer.
    int readInteger(const QString &section, const QString &key, int def) const;
    // An integer other than 0 is true.
    bool readBool(const QString &section, const QString &key, bool def) const;
    // A real number with "." or "," as the separator; def when missing or malformed.
    double readFloat(const QString &section, const QString &key, double def) const;

    // Each throws IniFileError when the file cannot be written or cannot hold the names or value.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" or "0"
    void writeFloat(const QString &section, const QString &key, double value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSections() const;
    // Key names of the section in file order.
    QStringList readSection(const QString &section) const;
    // "key=value" of each key of the section in file order.
    QStringList readSectionValues(const QString &section) const;
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    // Whether a name could be written as a section or key name and found again by the same name.
    bool isStorableSectionName(const QString &section) const;
    bool isStorableKeyName(const QString &key) const;

private:
    QByteArray load() const;
    void save(const QByteArray &content) const;

    QString m_fileName;
    AnsiCodePage m_codePage;
};

} // namespace varnis
