// INI line classification as the private-profile functions read files: trimmed names, first match wins.
#include "core/IniDocument.h"

#include <algorithm>

namespace varnis::detail
{

namespace
{

// Only space and tab count as blanks here; a no-break space or any other white space stays part of
// a name or value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

// Stored names are already trimmed by classify, so only the wanted name is trimmed here; the
// comparison ignores case, so "Cooler" finds a section written "[cooler]".
bool sameName(const QString &stored, const QString &wanted)
{
    return stored.compare(IniName(wanted), Qt::CaseInsensitive) == 0;
}

} // namespace

QString IniName(const QString &text)
{
    return text.trimmed();
}

// Lines are split at '\n' and a "\r" before it moves into eol, so content() gives back the same
// bytes; for "a\r\nb" the lines are "a" with "\r\n" and "b" with an empty eol.
IniDocument::IniDocument(const QByteArray &content, AnsiCodePage codePage) : m_codePage(codePage)
{
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype nl = content.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.text = content.mid(pos);
            pos = content.size();
        } else {
            line.text = content.mid(pos, nl - pos);
            line.eol = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            pos = nl + 1;
        }
        classify(line, m_codePage);
        m_lines.push_back(std::move(line));
    }
}

void IniDocument::classify(Line &line, AnsiCodePage codePage)
{
    // Blanks are trimmed only to choose the kind; a key's name and value start are found in the
    // untrimmed text.
    const QByteArray trimmed = trimBlanks(line.text);
    if (trimmed.isEmpty()) {
        line.kind = Kind::Blank;
    } else if (trimmed.front() == '[') {
        line.kind = Kind::Section;
        // A header without ']' takes the rest of the line as its name: "[abc" names "abc".
        qsizetype close = trimmed.indexOf(']');
        if (close < 0)
            close = trimmed.size();
        line.name = IniName(FromAnsi(trimmed.mid(1, close - 1), codePage));
    } else if (trimmed.front() == ';') {
        line.kind = Kind::Comment;
    } else if (const qsizetype eq = line.text.indexOf('='); eq >= 0) {
        line.kind = Kind::Key;
        line.name = IniName(FromAnsi(line.text.left(eq), codePage));
        qsizetype start = eq + 1;
        while (start < line.text.size() && isBlank(line.text[start]))
            ++start;
        // valueStart lies past the blanks after '=', so a rewritten value keeps "key = " as it was
        // written.
        line.valueStart = start;
    } else {
        line.kind = Kind::Other;
    }
}

QByteArray IniDocument::content() const
{
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.text + line.eol;
    return out;
}

// The first matching header wins, as readers see it; sectionHeaders gives every duplicate so that
// callers can reach them all.
int IniDocument::findSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section))
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> IniDocument::sectionHeaders(const QString &section) const
{
    std::vector<int> headers;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section))
            headers.push_back(static_cast<int>(i));
    }
    return headers;
}

std::vector<QString> IniDocument::sectionNames() const
{
    std::vector<QString> names;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Section)
            names.push_back(line.name);
    }
    return names;
}

std::vector<int> IniDocument::sectionLines(int header) const
{
    // The header itself comes first, and the body runs up to the next header or the end of the
    // file.
    std::vector<int> lines{header};
    for (size_t i = header + 1; i < m_lines.size() && m_lines[i].kind != Kind::Section; ++i)
        lines.push_back(static_cast<int>(i));
    return lines;
}

std::vector<int> IniDocument::keyLines(int header) const
{
    std::vector<int> keys;
    for (int i : sectionLines(header)) {
        if (m_lines[i].kind == Kind::Key)
            keys.push_back(i);
    }
    return keys;
}

// Only keys of this one header's body are searched, the first match winning; a key of the same
// name under a duplicate header is not found.
int IniDocument::findKey(int header, const QString &key) const
{
    for (int i : keyLines(header)) {
        if (sameName(m_lines[i].name, key))
            return i;
    }
    return -1;
}

QString IniDocument::keyName(int line) const
{
    return m_lines[line].name;
}

QString IniDocument::value(int line) const
{
    QByteArray raw = trimBlanks(m_lines[line].text.mid(m_lines[line].valueStart));
    // Like the private-profile functions: one pair of enclosing quotes is dropped.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    return FromAnsi(raw, m_codePage);
}

void IniDocument::setValue(int line, const QByteArray &value)
{
    Line &l = m_lines[line];
    // The line keeps its kind and name; everything after valueStart is replaced.
    l.text = l.text.left(l.valueStart) + value;
}

QByteArray IniDocument::lineEnd() const
{
    for (const Line &line : m_lines) {
        if (!line.eol.isEmpty())
            return line.eol;
    }
    // An empty file, or one whose only line has no line end, gets CRLF.
    return QByteArrayLiteral("\r\n");
}

void IniDocument::insertLine(int at, const QByteArray &text)
{
    const QByteArray eol = lineEnd();
    // Without this, a new line after a last line that has no line end would join it: "a" then "b"
    // gives "a\r\nb\r\n".
    if (at > 0 && m_lines[at - 1].eol.isEmpty())
        m_lines[at - 1].eol = eol;
    Line line;
    line.text = text;
    line.eol = eol;
    classify(line, m_codePage);
    m_lines.insert(m_lines.begin() + at, std::move(line));
}

void IniDocument::addKey(int header, const QByteArray &key, const QByteArray &value)
{
    // The key goes after the section's last non-blank line, so blank lines before the next header
    // stay below it.
    int last = header;
    for (int i : sectionLines(header)) {
        if (m_lines[i].kind != Kind::Blank)
            last = i;
    }
    insertLine(last + 1, key + '=' + value);
}

void IniDocument::addSection(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    // Appended at the end without looking for an existing section of that name.
    insertLine(static_cast<int>(m_lines.size()), '[' + section + ']');
    insertLine(static_cast<int>(m_lines.size()), key + '=' + value);
}

void IniDocument::removeLines(std::vector<int> lines)
{
    // Sorted and made unique, then erased from the back, so each index still points at its own
    // line and a duplicate cannot remove a second one.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        m_lines.erase(m_lines.begin() + *it);
}

} // namespace varnis::detail
