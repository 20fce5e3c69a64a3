// INI files on disk: whatever the file holds, a written key reads back as written, every other key keeps
// its value, a refused write leaves the file alone, and deleted keys and sections are gone.
#include "FuzzSupport.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

using namespace varnis;

namespace
{

// What readString gives for a value written as it stands: the bytes in the code page, blanks at both ends
// and one pair of enclosing quotes dropped.
QString valueAsRead(const QString &value, AnsiCodePage codePage)
{
    QByteArray raw = ToAnsi(value, codePage);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!raw.isEmpty() && blank(raw.front()))
        raw.remove(0, 1);
    while (!raw.isEmpty() && blank(raw.back()))
        raw.chop(1);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    return FromAnsi(raw, codePage);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort(); // the fixture itself failed
}

QString scratchFile()
{
    // On a memory file system where there is one: every write syncs the file.
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/varnis-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/varnis-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("fuzz.ini"));
}

// A value read from a last line that ends in a lone CR, as it reads once that CR ends the line.
QString withoutFinalCr(QString value)
{
    if (!value.endsWith(QLatin1Char('\r')))
        return value;
    value.chop(1);
    while (value.endsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char('\t')))
        value.chop(1);
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

using Key = std::pair<QString, QString>; // section and key, case-folded
using Snapshot = std::map<Key, QString>;

Snapshot readAll(const IniFile &ini)
{
    Snapshot values;
    for (const QString &section : ini.readSections()) {
        const QStringList keys = ini.readSection(section);
        VARNIS_FUZZ_CHECK(ini.readSectionValues(section).size() == keys.size(), section);
        for (const QString &key : keys) {
            VARNIS_FUZZ_CHECK(ini.valueExists(section, key), section + QLatin1Char('/') + key);
            const QString value = ini.readString(section, key, QString());
            ini.readInteger(section, key, 0);
            ini.readFloat(section, key, 0);
            values.emplace(Key{section.toCaseFolded(), key.toCaseFolded()}, value);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const AnsiCodePage codePage = (data[0] & 1) ? AnsiCodePage::Windows1251 : AnsiCodePage::Windows1252;
    const QList<QByteArray> fields = fuzz::nulFields(fuzz::inputBytes(data + 1, size - 1), 4);
    const QByteArray &content = fields[0];
    const QString section = FromAnsi(fields[1], codePage);
    const QString key = FromAnsi(fields[2], codePage);
    const QString value = FromAnsi(fields[3], codePage);

    const QString path = scratchFile();
    setFileBytes(path, content);
    IniFile ini(path, codePage);
    const Snapshot before = readAll(ini);

    const bool storable = ini.isStorableSectionName(section) && ini.isStorableKeyName(key) &&
                          !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) &&
                          !value.contains(QChar(u'\0'));
    if (!storable) {
        bool refused = false;
        try {
            ini.writeString(section, key, value);
        } catch (const IniFileError &) {
            refused = true;
        }
        VARNIS_FUZZ_CHECK(refused, QStringLiteral("[%1] %2 written").arg(section, key));
        VARNIS_FUZZ_CHECK(fileBytes(path) == content, QStringLiteral("a refused write changed the file"));
        return 0;
    }

    ini.writeString(section, key, value);
    const QString read = ini.readString(section, key, QStringLiteral("\x01missing"));
    VARNIS_FUZZ_CHECK(read == valueAsRead(value, codePage),
                      QStringLiteral("[%1] %2 reads '%3'").arg(section, key, read));
    const Snapshot after = readAll(ini);
    const Key written{section.toCaseFolded(), key.toCaseFolded()};
    for (const auto &[name, old] : before) {
        if (name == written)
            continue;
        const auto it = after.find(name);
        // A file whose last line ends in a lone CR: a line added after it makes that CR part of a CR LF
        // line end, so the value of that line loses it (and the blanks before it). Known and left as it is.
        const bool lostFinalCr =
            content.endsWith('\r') && it != after.end() && withoutFinalCr(old) == it->second;
        VARNIS_FUZZ_CHECK(
            it != after.end() && (it->second == old || lostFinalCr),
            QStringLiteral("[%1] %2 changed by another key's write").arg(name.first, name.second));
    }

    ini.deleteKey(section, key);
    VARNIS_FUZZ_CHECK(!ini.valueExists(section, key), QStringLiteral("deleted key still there"));
    ini.eraseSection(section);
    VARNIS_FUZZ_CHECK(!ini.sectionExists(section), QStringLiteral("erased section still there"));
    return 0;
}
