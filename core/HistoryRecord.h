// One measurement row of the history, its 16 stored columns in file order.
#pragma once

#include <QDate>
#include <QString>

namespace varnis {

struct HistoryRecord {
    bool Checked = true;
    QString Name;     // cooler ID, at most 20 characters
    double T = 0;     // ambient temperature, degC
    double R = 0;     // Ohm
    double RefT = 0;  // degC
    double RefR = 0;  // Ohm at RefT
    double Time = 0;  // tau, s
    double dTmax = 0; // K
    double Z = 0;     // 1000/K
    double Im = 0;    // mA
    double Corr = 0;  // correction factor k
    QString Polarity; // "no check", "OK" or "BAD"
    QDate DT;
    QString Comments;
    QString DeviceID;
    QString DeviceNum;
};

// Where finished measurements go. The history window implements it; tests keep rows in memory.
class HistorySink {
public:
    virtual ~HistorySink() = default;
    virtual QDate reportDate() const = 0;          // date of the history window's date picker
    virtual void setDeviceId(const QString &id) = 0; // DevID
    virtual void appendRow(const HistoryRecord &row) = 0; // appends, posts and clears Saved
    virtual bool autoSaveOn() const = 0;
    virtual void save() = 0;                        // the Save command (autosave.csv)
};

} // namespace varnis
