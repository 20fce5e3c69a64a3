// History files as the lenient reader takes them: any bytes are read or refused with a format error, and
// the rows read are written and read back as the same rows, the second writing the same as the first.
#include "FuzzSupport.h"

#include "history/data/HistoryCsv.h"

using namespace varnis;

namespace
{

bool sameTexts(const HistoryRecord &a, const HistoryRecord &b)
{
    return a.Checked == b.Checked && a.Name == b.Name && a.Polarity == b.Polarity && a.DT == b.DT &&
           a.Comments == b.Comments && a.DeviceID == b.DeviceID && a.DeviceNum == b.DeviceNum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QChar sep = (data[0] & 1) ? QLatin1Char(',') : QLatin1Char('.');
    const AnsiCodePage codePage = (data[0] & 2) ? AnsiCodePage::Windows1251 : AnsiCodePage::Windows1252;
    const QByteArray bytes = fuzz::inputBytes(data + 1, size - 1);

    QList<HistoryRecord> rows;
    try {
        rows = ReadHistoryCsv(bytes, sep, codePage);
    } catch (const HistoryFormatError &) {
        return 0; // refused, as the window reports it
    }
    const QByteArray written = WriteHistoryCsv(rows, sep, codePage);
    QList<HistoryRecord> again;
    try {
        again = ReadHistoryCsv(written, sep, codePage);
    } catch (const HistoryFormatError &e) {
        fuzz::fail("the written file reads again",
                   QString::fromLatin1(written) + QLatin1String(" : ") + e.what());
    }
    VARNIS_FUZZ_CHECK(again.size() == rows.size(), QString::fromLatin1(written));
    for (qsizetype i = 0; i < rows.size(); ++i)
        VARNIS_FUZZ_CHECK(sameTexts(rows[i], again[i]),
                          QStringLiteral("row %1 of ").arg(i) + QString::fromLatin1(written));
    const QByteArray rewritten = WriteHistoryCsv(again, sep, codePage);
    VARNIS_FUZZ_CHECK(rewritten == written, QString::fromLatin1(written) + QLatin1String(" then ") +
                                                QString::fromLatin1(rewritten));
    return 0;
}
