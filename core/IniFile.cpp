// IniFile: each call parses the file afresh; writes replace the file through a temporary one, so a crash
// never leaves half a file behind.
#include "core/IniFile.h"

#include "core/IniDocument.h"
#include "core/Numbers.h"
#include "core/SafeFile.h"

#include <QFile>

namespace varnis
{

using detail::IniDocument;

namespace
{

// Every write rejects names and values holding these: a CR or LF would end the written line early,
// so the text would read back as a different line.
bool hasLineBreakOrNul(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(u'\0'));
}

// A name with white space at an end would be found only without it.
bool hasOuterSpace(const QString &name)
{
    return detail::IniName(name) != name;
}

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for any other character, which
// parseIniInteger treats as malformed.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// With a "0x" prefix the digits are read as hexadecimal; anything else goes to TryParseInt, which
// takes decimal only, so "-0x10" fails at the 'x'.
std::optional<int> parseIniInteger(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString hex = t.mid(2);
        // At most 8 digits fit in 32 bits, so the accumulation below cannot overflow quint32; "0x"
        // alone or "0x123456789" gives no value.
        if (hex.isEmpty() || hex.size() > 8)
            return std::nullopt;
        quint32 value = 0;
        for (QChar c : hex) {
            const int digit = hexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            // "0x1F": 0*16+1 = 1, then 1*16+15 = 31.
            value = value * 16 + quint32(digit);
        }
        return static_cast<int>(value); // the 32 bits as written: 0xFFFFFFFF is -1
    }
    return TryParseInt(t);
}

} // namespace

IniFile::IniFile(QString fileName, AnsiCodePage codePage)
    : m_fileName(std::move(fileName)), m_codePage(codePage)
{
}

// A file that cannot be opened, a missing one included, reads as empty content, so every read then
// returns its default.
QByteArray IniFile::load() const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray IniFile::loadForWrite() const
{
    if (!QFile::exists(m_fileName))
        return {};
    try {
        // ReadWholeFile's FileError is rethrown with the same message as IniFileError, the type
        // every write names in its contract.
        return ReadWholeFile(m_fileName);
    } catch (const FileError &e) {
        throw IniFileError(e.what());
    }
}

void IniFile::save(const QByteArray &content) const
{
    // Never written in place: where no temporary file can be made beside it, the save fails and the
    // error names the folder, since a write in place that is cut short leaves a truncated file.
    try {
        WriteFileAtomically(m_fileName, content);
    } catch (const FileError &e) {
        throw IniFileError(e.what());
    }
}

bool IniFile::isStorableSectionName(const QString &section) const
{
    // A ']' would end the header early, and a name that the ANSI code page cannot hold would not
    // convert through ToAnsi into bytes that decode back to the same name.
    return !section.isEmpty() && !hasOuterSpace(section) && !hasLineBreakOrNul(section) &&
           !section.contains(QLatin1Char(']')) && IsAnsiRepresentable(section, m_codePage);
}

bool IniFile::isStorableKeyName(const QString &key) const
{
    // '=' would split the name from the value, and a leading '[' or ';' would make the line start
    // like a section header or a comment.
    return !key.isEmpty() && !hasOuterSpace(key) && !hasLineBreakOrNul(key) &&
           !key.contains(QLatin1Char('=')) && !key.startsWith(QLatin1Char('[')) &&
           !key.startsWith(QLatin1Char(';')) && IsAnsiRepresentable(key, m_codePage);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const IniDocument doc(load(), m_codePage);
    const int header = doc.findSection(section);
    // findSection returns the first section of that name, so a key that appears only in a later
    // section of the same name reads as def.
    const int line = header < 0 ? -1 : doc.findKey(header, key);
    return line < 0 ? def : doc.value(line);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    // A missing key yields an empty string, which parses to no value and so gives def; "0x10"
    // gives 16, "12abc" gives def.
    return parseIniInteger(readString(section, key, QString())).value_or(def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // def is mapped to 1 or 0 so that a missing or non-integer value, such as "yes", still yields
    // def; "2" and "-1" are true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    // The one-argument TryParseReal accepts '.' or ',' as the separator, whatever the locale.
    return TryParseReal(readString(section, key, QString())).value_or(def);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A single write is a batch of one, so it reads, edits and replaces the file exactly as a
    // batch does; if writeString throws, commit never runs and the file stays untouched.
    Batch batch(*this);
    batch.writeString(section, key, value);
    batch.commit();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    writeString(section, key, GeneralFloatText(value));
}

// The file is read once, here: a file that exists but cannot be read throws before the batch
// exists.
IniFile::Batch::Batch(IniFile &file)
    : m_file(file), m_doc(std::make_unique<IniDocument>(file.loadForWrite(), file.m_codePage))
{
}

IniFile::Batch::~Batch() = default;

void IniFile::Batch::writeString(const QString &section, const QString &key, const QString &value)
{
    // Every check comes before any change to m_doc, which is why a rejected write leaves the batch
    // as it was.
    if (!m_file.isStorableSectionName(section) || !m_file.isStorableKeyName(key) ||
        hasLineBreakOrNul(value)) {
        throw IniFileError(
            QStringLiteral("Cannot store [%1] %2 in %3").arg(section, key, m_file.m_fileName).toStdString());
    }
    const AnsiCodePage codePage = m_file.m_codePage;
    const QByteArray bytes = ToAnsi(value, codePage);
    // Three cases: no such section appends a new one holding the key; a key found in the first
    // section of that name gets its value replaced; otherwise the key is added to that section.
    const int header = m_doc->findSection(section);
    if (header < 0) {
        m_doc->addSection(ToAnsi(section, codePage), ToAnsi(key, codePage), bytes);
    } else if (const int line = m_doc->findKey(header, key); line >= 0) {
        m_doc->setValue(line, bytes);
    } else {
        m_doc->addKey(header, ToAnsi(key, codePage), bytes);
    }
}

void IniFile::Batch::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::Batch::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::Batch::writeFloat(const QString &section, const QString &key, double value)
{
    writeString(section, key, GeneralFloatText(value));
}

void IniFile::Batch::commit()
{
    // The whole document is saved, even when no write changed it.
    m_file.save(m_doc->content());
}

bool IniFile::sectionExists(const QString &section) const
{
    return IniDocument(load(), m_codePage).findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const IniDocument doc(load(), m_codePage);
    const int header = doc.findSection(section);
    return header >= 0 && doc.findKey(header, key) >= 0;
}

QStringList IniFile::readSections() const
{
    QStringList names;
    // sectionNames can list a name more than once; the first spelling is kept and later ones
    // differing only in case are dropped, so [Main] followed by [MAIN] yields "Main" alone.
    for (const QString &name : IniDocument(load(), m_codePage).sectionNames()) {
        const bool seen = std::any_of(names.cbegin(), names.cend(), [&](const QString &n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!seen)
            names.append(name);
    }
    return names;
}

QStringList IniFile::readSection(const QString &section) const
{
    const IniDocument doc(load(), m_codePage);
    const int header = doc.findSection(section);
    QStringList keys;
    if (header >= 0) {
        // Only the first section of the name is listed, and a key repeated inside it is listed
        // once per line.
        for (int line : doc.keyLines(header))
            keys.append(doc.keyName(line));
    }
    return keys;
}

QStringList IniFile::readSectionValues(const QString &section) const
{
    const IniDocument doc(load(), m_codePage);
    const int header = doc.findSection(section);
    QStringList entries;
    if (header >= 0) {
        // Each entry is rebuilt from the decoded name and the trimmed value, not copied from the
        // line as the file spells it.
        for (int line : doc.keyLines(header))
            entries.append(doc.keyName(line) + QLatin1Char('=') + doc.value(line));
    }
    return entries;
}

void IniFile::eraseSection(const QString &section)
{
    IniDocument doc(loadForWrite(), m_codePage);
    std::vector<int> lines;
    // Unlike the reads, every section of the name is erased; all indexes are gathered before one
    // removeLines call, so no removal shifts the indexes of lines still to be removed.
    for (int header : doc.sectionHeaders(section)) {
        const std::vector<int> part = doc.sectionLines(header);
        lines.insert(lines.end(), part.begin(), part.end());
    }
    // With nothing to remove there is no save, so the file is not rewritten and a missing file is
    // not created.
    if (lines.empty())
        return;
    doc.removeLines(std::move(lines));
    save(doc.content());
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    IniDocument doc(loadForWrite(), m_codePage);
    const int header = doc.findSection(section);
    if (header < 0)
        return;
    std::vector<int> lines;
    for (int line : doc.keyLines(header)) {
        // Comparing against IniName(key) makes " Port " match a key line named "Port"; every line
        // of that key in the first section is removed.
        if (doc.keyName(line).compare(detail::IniName(key), Qt::CaseInsensitive) == 0)
            lines.push_back(line);
    }
    if (lines.empty())
        return;
    doc.removeLines(std::move(lines));
    save(doc.content());
}

} // namespace varnis
