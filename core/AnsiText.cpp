// Code page tables built once from iconv; bytes iconv leaves undefined map to U+0080..U+00FF like Windows
// does.
#include "core/AnsiText.h"

#include <QHash>
#include <QLocale>
#include <array>
#include <iconv.h>

namespace varnis
{

namespace
{

// toUnicode is indexed by byte. fromUnicode holds only bytes 0x80..0xFF, because the callers
// handle ASCII themselves.
struct CodePageTable {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;
};

CodePageTable buildTable(const char *iconvName)
{
    CodePageTable table;
    for (int b = 0; b < 256; ++b)
        table.toUnicode[b] = char16_t(b); // Latin-1 unless iconv knows better
    iconv_t cd = iconv_open("UTF-16LE", iconvName);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        for (int b = 0x80; b < 256; ++b) {
            char in = char(b);
            unsigned char out[4] = {};
            char *inPtr = &in;
            char *outPtr = reinterpret_cast<char *>(out);
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
            // Resets the conversion state before each byte, so a failed byte leaves nothing behind
            // for the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // A byte is accepted only if it converts to exactly one UTF-16 unit. A byte iconv
            // rejects, say 0x9D, keeps U+009D from the Latin-1 default.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && sizeof out - outLeft == 2)
                table.toUnicode[b] = char16_t(out[0] | (out[1] << 8));
        }
        iconv_close(cd);
    }
    // Where two bytes give the same character, insert keeps the later byte.
    for (int b = 0x80; b < 256; ++b)
        table.fromUnicode.insert(table.toUnicode[b], static_cast<unsigned char>(b));
    return table;
}

const CodePageTable &tableFor(AnsiCodePage codePage)
{
    // Both tables are built on the first call of any converter and reused afterwards.
    static const CodePageTable cp1252 = buildTable("CP1252");
    static const CodePageTable cp1251 = buildTable("CP1251");
    // Every value but Windows1251 gets the 1252 table.
    return codePage == AnsiCodePage::Windows1251 ? cp1251 : cp1252;
}

} // namespace

AnsiCodePage SystemAnsiCodePage()
{
    return QLocale::system().language() == QLocale::Russian ? AnsiCodePage::Windows1251
                                                            : AnsiCodePage::Windows1252;
}

QString FromAnsi(QByteArrayView bytes, AnsiCodePage codePage)
{
    const CodePageTable &table = tableFor(codePage);
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are taken as they are, without the table.
        text.append(QChar(b < 0x80 ? char16_t(b) : table.toUnicode[b]));
    }
    return text;
}

QByteArray ToAnsi(QStringView text, AnsiCodePage codePage)
{
    const CodePageTable &table = tableFor(codePage);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            bytes.append(char(u));
            continue;
        }
        // The high surrogate is looked up, never found, and gives a single "?".
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one "?" for the whole character
        const auto it = table.fromUnicode.constFind(u);
        bytes.append(it != table.fromUnicode.constEnd() ? char(*it) : '?');
    }
    return bytes;
}

bool IsAnsiRepresentable(QStringView text, AnsiCodePage codePage)
{
    const CodePageTable &table = tableFor(codePage);
    for (QChar c : text) {
        // Each UTF-16 unit is checked, so any surrogate makes the text unrepresentable.
        if (c.unicode() >= 0x80 && !table.fromUnicode.contains(c.unicode()))
            return false;
    }
    return true;
}

} // namespace varnis
