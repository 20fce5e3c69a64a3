// INI file with the semantics of the Windows private-profile functions, read and written key by key or
// in batches of keys.
#pragma once

#include "core/AnsiText.h"
#include "core/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace varnis
{

namespace detail
{
class IniDocument;
}

// A key that cannot be written; the message names the file, or its folder when no temporary file can be
// made there. A file error like any other, so the handlers of file failures see it too.
struct IniFileError : FileError {
    using FileError::FileError;
};

// Section and key names match without regard to case; the first section and key of a name win.
// Every read looks at the file as it is on disk, and every write goes to disk at once: only the line
// of the written key changes (a new key goes after the last entry of its section, a new section to the
// end of the file), every other byte stays as it was. A missing file reads as empty and is created by
// the first write. Each write replaces the whole file atomically (core/SafeFile.h), so a crash leaves
// the old file or the new one. Text is 8-bit in the ANSI code page.
class IniFile
{
public:
    class Batch;

    explicit IniFile(QString fileName, AnsiCodePage codePage = SystemAnsiCodePage());

    const QString &fileName() const { return m_fileName; }
    AnsiCodePage codePage() const { return m_codePage; }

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
    // The content a write starts from; a file that exists but cannot be read throws IniFileError, since
    // saving without its content would drop every other key.
    QByteArray loadForWrite() const;
    void save(const QByteArray &content) const;

    QString m_fileName;
    AnsiCodePage m_codePage;
};

// Several writes that reach the disk as one replacement of the file, so that a crash never leaves some
// of them written and others not. The file is read when the batch begins; each write changes that text
// in memory exactly as the write of the same name of IniFile changes the file, and commit() replaces the
// file once (also when nothing changed). Nothing reaches the file before commit().
class IniFile::Batch
{
public:
    explicit Batch(IniFile &file);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Each throws IniFileError when the file cannot hold the names or value; the batch stays as it was.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeFloat(const QString &section, const QString &key, double value);

    // Throws IniFileError when the file cannot be written; it then stays as it was.
    void commit();

private:
    IniFile &m_file;
    std::unique_ptr<detail::IniDocument> m_doc;
};

} // namespace varnis
