// The instrument's identification reply, read the same way by both programs.
#pragma once

#include "core/StationTypes.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnis
{

// A decimal integer as the instrument writes it: optional leading blanks, an optional sign, digits.
std::optional<int> ReadInstrumentInteger(const QString &text);

// Reads the reply text after its "kr" (or " kr") into the device state: IdReplyText, DeviceModel,
// FirmwareNumber, OldFirmware and DeviceIdText (with " s/n " and DeviceSerial when a serial is known),
// then appends the blank to DeviceModel. Throws ConversionError when the firmware part is not an integer,
// after IdReplyText and DeviceModel were set.
void ReadIdentification(DeviceState &device, const QByteArray &text);

} // namespace varnis
