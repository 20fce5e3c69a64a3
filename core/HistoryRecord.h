// One measurement row of the history, its 16 stored columns in file order.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace varnis
{

// A number or date read empty or unreadable from a file is an empty value (nullopt, a null date).
struct HistoryRecord {
    bool Checked = true;
    QString Name;                // cooler ID, at most 20 characters
    std::optional<double> T;     // ambient temperature, degC
    std::optional<double> R;     // Ohm
    std::optional<double> RefT;  // degC
    std::optional<double> RefR;  // Ohm at RefT
    std::optional<double> Time;  // tau, s
    std::optional<double> dTmax; // K
    std::optional<double> Z;     // 1000/K
    std::optional<double> Im;    // mA
    std::optional<double> Corr;  // correction factor k
    QString Polarity;            // "no check", "OK" or "BAD"
    QDate DT;
    QString Comments;
    QString DeviceID;
    QString DeviceNum;
};

// Where finished measurements go. The history window implements it; tests keep rows in memory.
class HistorySink
{
public:
    virtual ~HistorySink() = default;
    virtual QDate reportDate() const = 0;                 // date of the history window's date picker
    virtual void setDeviceId(const QString &id) = 0;      // DevID
    virtual void appendRow(const HistoryRecord &row) = 0; // appends, posts and clears Saved
    virtual bool autoSaveOn() const = 0;
    virtual void save() = 0; // the Save command (autosave.csv)
    // With Auto Save off: the rows as they are into the working file, so that a run that ends without
    // closing (a kill, a crash, a power cut) leaves them for the next start.
    virtual void keepWorkingFile() = 0;
};

} // namespace varnis
