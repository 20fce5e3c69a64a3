// The identification reply: model code, firmware number and the device ID text.
#include "measure/sequence/Identification.h"

#include "core/Errors.h"

namespace varnis
{

// Skips leading blanks, then accepts only a sign in first place and digits after it, with at least
// one digit: "  -12" gives -12, while "-", "1 2" and "" give nothing.
std::optional<int> ReadInstrumentInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    const QString number = text.mid(i);
    qsizetype digits = 0;
    for (qsizetype k = 0; k < number.size(); ++k) {
        const QChar c = number.at(k);
        if (k == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-')))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    // The characters are already checked, so toInt fails here only for a value outside the int
    // range.
    const int value = number.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void ReadIdentification(DeviceState &device, const QByteArray &text)
{
    device.IdReplyText = QString::fromLatin1(QByteArray("KR" + text).toUpper());
    device.DeviceModel = device.IdReplyText.left(6);

    // Worked example: text "6702 ver 1.10" gives "KR6702 VER 1.10", model "KR6702" and rest "VER
    // 1.10"; the blank cut leaves "1.10", the dot removal "110".
    QString rest = device.IdReplyText.mid(7); // past the model code and its blank
    if (rest.contains(QLatin1String("VER"))) {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            rest = rest.mid(blank + 1);
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            rest.remove(dot, 1);
    }
    // Only three characters are read, so "1105" yields firmware 110.
    const QString firmware = rest.left(3);
    const std::optional<int> number = ReadInstrumentInteger(firmware);
    if (!number)
        throw ConversionError(
            QStringLiteral("'%1' is not a valid integer value").arg(firmware).toStdString());
    device.FirmwareNumber = *number;

    device.OldFirmware = device.DeviceModel.contains(QLatin1String("KR6702")) && device.FirmwareNumber <= 110;

    device.DeviceIdText = device.DeviceModel + QLatin1Char('-') + QString::number(device.FirmwareNumber);
    if (!device.DeviceSerial.isEmpty())
        device.DeviceIdText += QLatin1String(" s/n ") + device.DeviceSerial;
    // Appended after DeviceIdText is built, so the ID text carries no blank after the model.
    device.DeviceModel += QLatin1Char(' ');
}

} // namespace varnis
