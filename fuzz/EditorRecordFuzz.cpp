// The base editor's record: whatever record it loads, the record it writes back loads again into the
// same texts and is written back byte for byte the same.
#include "FuzzSupport.h"

#include "core/AnsiText.h"
#include "core/CoolerEditorRecord.h"
#include "core/Errors.h"

using namespace varnis;

namespace
{

// Only used in failure details; TR, T and TC are printed with 17 significant digits, so two
// doubles that differ in their last bit still show different texts.
QString describe(const EditorRecordTexts &t)
{
    return QStringList{t.A,
                       t.B,
                       t.A1,
                       t.B1,
                       t.H,
                       t.C,
                       t.TEC,
                       t.TEH,
                       t.E,
                       t.F,
                       t.D,
                       QString::number(t.TR, 'g', 17),
                       t.L,
                       QString::number(t.T, 'g', 17),
                       QString::number(t.TC, 'g', 17)}
        .join(QLatin1Char('|'));
}

// Compares the twelve text fields but not TR, T or TC; those numbers are covered by the
// byte-for-byte rewrite check at the end.
bool sameTexts(const EditorRecordTexts &a, const EditorRecordTexts &b)
{
    return a.A == b.A && a.B == b.B && a.A1 == b.A1 && a.B1 == b.B1 && a.H == b.H && a.C == b.C &&
           a.TEC == b.TEC && a.TEH == b.TEH && a.E == b.E && a.F == b.F && a.D == b.D && a.L == b.L;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 chooses a two-stage record and bit 1 a comma rather than a point as decimal separator;
    // the code page is always Windows-1252.
    const bool twoStage = (data[0] & 1) != 0;
    const QChar sep = (data[0] & 2) ? QLatin1Char(',') : QLatin1Char('.');
    const QString value = FromAnsi(fuzz::inputBytes(data + 1, size - 1), AnsiCodePage::Windows1252);

    EditorRecordTexts loaded;
    try {
        ParseEditorRecord(value, twoStage, sep, loaded);
    } catch (const ConversionError &) {
        return 0; // refused as the editor refuses it
    }
    const QString written = FormatCoolerRecord(loaded, twoStage, sep);

    EditorRecordTexts reloaded;
    try {
        // A record the formatter itself produced must load again, so a ConversionError here is a
        // broken property and aborts with both the written and the original text.
        ParseEditorRecord(written, twoStage, sep, reloaded);
    } catch (const ConversionError &e) {
        fuzz::fail("the written record loads again", written + QLatin1String(" <- ") + value);
    }
    VARNIS_FUZZ_CHECK(sameTexts(loaded, reloaded),
                      describe(loaded) + QLatin1String(" vs ") + describe(reloaded));
    // Formatting the reloaded record must reproduce the first output exactly, which makes one load
    // and write cycle reach a fixed point.
    const QString rewritten = FormatCoolerRecord(reloaded, twoStage, sep);
    VARNIS_FUZZ_CHECK(rewritten == written, written + QLatin1String(" then ") + rewritten);
    return 0;
}
