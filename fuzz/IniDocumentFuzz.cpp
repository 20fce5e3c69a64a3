// INI lines as bytes: any content survives parsing byte for byte, every listed name is found again,
// and an added key or section touches no other byte.
#include "FuzzSupport.h"

#include "core/IniDocument.h"

using varnis::AnsiCodePage;
using varnis::detail::IniDocument;

namespace
{

const QByteArray ProbeSection = "fuzz-probe-section";
const QByteArray ProbeKey = "fuzz-probe-key";
const QByteArray ProbeValue = "probe value";

void checkLookups(const IniDocument &doc)
{
    for (const QString &section : doc.sectionNames()) {
        const std::vector<int> headers = doc.sectionHeaders(section);
        VARNIS_FUZZ_CHECK(!headers.empty() && doc.findSection(section) == headers.front(), section);
        for (int header : headers) {
            for (int line : doc.keyLines(header)) {
                const QString key = doc.keyName(line);
                // The first key of a name wins, so the lookup never lands after this line.
                const int found = doc.findKey(header, key);
                VARNIS_FUZZ_CHECK(found >= 0 && found <= line, section + QLatin1Char('/') + key);
            }
        }
    }
}

// The content with the line at `line` taken out equals the content before the insertion (a line end
// added to a last line without one aside).
void checkOnlyLineAdded(IniDocument doc, int line, const QByteArray &before)
{
    doc.removeLines({line});
    const QByteArray after = doc.content();
    const bool same = after == before || after == before + "\n" || after == before + "\r\n";
    VARNIS_FUZZ_CHECK(same, QString::fromLatin1(after.toPercentEncoding()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const AnsiCodePage codePage = (data[0] & 1) ? AnsiCodePage::Windows1251 : AnsiCodePage::Windows1252;
    const QByteArray content = varnis::fuzz::inputBytes(data + 1, size - 1);

    const IniDocument doc(content, codePage);
    VARNIS_FUZZ_CHECK(doc.content() == content, QStringLiteral("content changed by parsing"));
    checkLookups(doc);

    // A key added to the first section is found there (unless a key of its name comes first).
    if (!doc.sectionNames().empty()) {
        IniDocument edited = doc;
        const int header = edited.findSection(doc.sectionNames().front());
        if (header >= 0 && edited.findKey(header, QString::fromLatin1(ProbeKey)) < 0) {
            edited.addKey(header, ProbeKey, ProbeValue);
            const int line = edited.findKey(header, QString::fromLatin1(ProbeKey));
            VARNIS_FUZZ_CHECK(line >= 0 && edited.value(line) == QString::fromLatin1(ProbeValue),
                              QStringLiteral("added key not found"));
            checkOnlyLineAdded(edited, line, content);
        }
    }

    // A new section goes to the end: the old content stays its prefix.
    if (doc.findSection(QString::fromLatin1(ProbeSection)) < 0) {
        IniDocument edited = doc;
        edited.addSection(ProbeSection, ProbeKey, ProbeValue);
        const QByteArray after = edited.content();
        VARNIS_FUZZ_CHECK(after.startsWith(content), QStringLiteral("old content not kept as the prefix"));
        const int header = edited.findSection(QString::fromLatin1(ProbeSection));
        const int line = header < 0 ? -1 : edited.findKey(header, QString::fromLatin1(ProbeKey));
        VARNIS_FUZZ_CHECK(line >= 0 && edited.value(line) == QString::fromLatin1(ProbeValue),
                          QStringLiteral("added section not found"));
        checkLookups(edited);
    }
    return 0;
}
