// Cooler base files as the cooler list reads them: every ID of both sections, each record parsed; and the
// input itself taken as one record value.
#include "FuzzSupport.h"

#include "core/CoolerBase.h"
#include "core/Errors.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace varnis;

namespace
{

QString scratchFile()
{
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/varnis-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/varnis-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("base.tec"));
}

void parseRecord(const QString &value, bool twoStage)
{
    CoolerParams params;
    try {
        const CoolerRecordStatus status = ParseCoolerRecord(value, twoStage, params);
        // The record must be Absent exactly when the value is NoCoolerRecord, and Missing exactly
        // when it is some other value that contains a '*'; either mismatch aborts with the value
        // shown.
        const bool marked = value != NoCoolerRecord && value.contains(QLatin1Char('*'));
        VARNIS_FUZZ_CHECK((status == CoolerRecordStatus::Absent) == (value == NoCoolerRecord), value);
        VARNIS_FUZZ_CHECK((status == CoolerRecordStatus::Missing) == marked, value);
    } catch (const ConversionError &) {
        // An unreadable field: the record is refused, which is what the callers handle.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 of the first byte picks the code page for both the record and the file; bit 1 picks
    // two-stage parsing, which applies only to the single record value.
    const AnsiCodePage codePage = (data[0] & 1) ? AnsiCodePage::Windows1251 : AnsiCodePage::Windows1252;
    const QByteArray content = fuzz::inputBytes(data + 1, size - 1);

    parseRecord(FromAnsi(content, codePage), (data[0] & 2) != 0);

    const QString path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            std::abort();
    }
    // The same bytes are written to disk and read as an INI file, so one input exercises both the
    // record parser and the section walk.
    const IniFile base(path, codePage);
    // Types 0 and 2 give the single-stage and two-stage sections; the heat-sink type 1 is left
    // out.
    for (int coolerType : {0, 2}) {
        QStringList ids = WithoutDefaultId(CoolerIds(base, CoolerSectionName(coolerType)));
        SortCoolerIds(ids);
        for (const QString &id : ids) {
            CoolerParams params;
            try {
                // Only the absence of crashes is checked here; a ConversionError from an
                // unreadable field is an accepted outcome.
                ReadCoolerRecord(base, coolerType, id, params);
            } catch (const ConversionError &) {
            }
        }
    }
    return 0;
}
