// The lines of an INI file as bytes, classified for lookups; edits touch only the lines they concern.
#pragma once

#include "core/AnsiText.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace varnis::detail
{

// The one rule for section and key names, in the file and in lookups alike: a name is its text without
// white space at either end (blanks, tabs, no-break spaces, vertical tabs, form feeds, ...).
QString IniName(const QString &text);

class IniDocument
{
public:
    IniDocument(const QByteArray &content, AnsiCodePage codePage);

    QByteArray content() const;

    // Index of the header line of the first section of that name, or -1.
    int findSection(const QString &section) const;
    // Line indexes of the key lines of the section that starts at header, in file order.
    std::vector<int> keyLines(int header) const;
    // Line index of the first line of that key in the section, or -1.
    int findKey(int header, const QString &key) const;

    QString keyName(int line) const;
    QString value(int line) const;

    // Replaces the value of an existing key line, keeping the text before it.
    void setValue(int line, const QByteArray &value);
    // Appends key=value after the section's last non-blank line.
    void addKey(int header, const QByteArray &key, const QByteArray &value);
    // Appends a new section holding one key at the end of the file.
    void addSection(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    void removeLines(std::vector<int> lines);
    // Header lines of every section of that name.
    std::vector<int> sectionHeaders(const QString &section) const;
    // The header and every line up to the next header.
    std::vector<int> sectionLines(int header) const;
    std::vector<QString> sectionNames() const;

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        QByteArray text; // without its line end
        QByteArray eol;  // "\r\n", "\n" or empty for a last line without one
        Kind kind = Kind::Other;
        QString name;             // section or key name, decoded, as IniName gives it
        qsizetype valueStart = 0; // key lines: where the value begins in text
    };

    static void classify(Line &line, AnsiCodePage codePage);
    QByteArray lineEnd() const;
    void insertLine(int at, const QByteArray &text);

    std::vector<Line> m_lines;
    AnsiCodePage m_codePage;
};

} // namespace varnis::detail
