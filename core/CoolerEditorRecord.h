// The base editor's side of a cooler record: the record text it writes and the edit texts it loads.
#pragma once

#include <QChar>
#include <QLatin1String>
#include <QString>

namespace varnis
{

class IniFile;

// The editor's side of a record: the fields that go between record and edits as texts, taken and
// written as they stand, and the numbers of the three converted ones in the edits' own units.
struct EditorRecordTexts {
    QString A, B, A1, B1, H;
    QString C;        // single stage
    QString TEC, TEH; // two stage
    QString E, F, D;
    double TR = 0; // 1e-8 Ohm*m
    QString L;
    double T = 0;  // mm^2
    double TC = 0; // W/(m*K)
};

// Display patterns of the editor's edits; a typed number is tidied into its edit's pattern.
inline constexpr QLatin1String EditorLengthPattern{"0.##"};            // A, B, A1, B1, H, E, F, D, L
inline constexpr QLatin1String EditorStageCountPattern{"0.####"};      // TEC, TEH
inline constexpr QLatin1String EditorMaterialPattern{"0.###########"}; // TR, TC
inline constexpr QLatin1String EditorSectionPattern{"0.###"};          // T

// d^2 * pi/4 and sqrt(4a/pi): the wire is entered by its cross-section and stored by its diameter.
double WireSectionFromDiameter(double d);
double WireDiameterFromSection(double a);

// "1stage" or "2stage" by the editor's own type choice.
QString EditorSectionName(bool twoStage);

// The record of the edits: 13 fields single stage, 14 two stage, separated by single blanks. The text
// fields go in unchanged (C single stage, TEC and TEH two stage), so a loaded field that the operator
// did not touch is written back byte for byte; Rho (TR * 1e-5) and K (TC * 1e-3) in the general number
// form and the diameter from T with two decimals, all with the given decimal separator.
QString FormatCoolerRecord(const EditorRecordTexts &texts, bool twoStage, QChar decimalSep);

// The value read for an ID that is no key: a record of zeros, 13 or 14 fields.
QString EmptyEditorRecord(bool twoStage);

// Loads a record for the edits: "." and "," become decimalSep and "*" becomes "0"; then the fields go
// into out in record order. A record with fewer fields than the form without K throws ConversionError
// and changes nothing. A field that must be converted and does not throws ConversionError; the fields
// before it are set, the later ones keep what out held.
void ParseEditorRecord(const QString &value, bool twoStage, QChar decimalSep, EditorRecordTexts &out);

// Whether an ID can be stored as a key of the base and found again by the same text: not empty, no
// white space at either end (blank, tab, no-break space, ...), no "=", no line break, not starting with "["
// or ";", and every character in the file's code page.
bool IsStorableCoolerId(const IniFile &base, const QString &id);

// Builds the record and writes it under the ID (replacing an existing value); throws IniFileError when
// the file cannot be written or cannot hold the ID.
void WriteCoolerRecord(IniFile &base, bool twoStage, const QString &id, const EditorRecordTexts &texts,
                       QChar decimalSep);

} // namespace varnis
