// A recording stand-in for the main window: keeps the state each call leaves and answers dialogs from a
// script.
#pragma once

#include "core/HistoryRecord.h"
#include "measure/sequence/MeasurementView.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

namespace varnis::test
{

// One record per messageBox() call, appended to FakeDialogs::shown in call order, including calls
// whose answer came from the script.
struct ShownMessage {
    QString text, caption;
    MsgButtons buttons;
    MsgIcon icon;
};

// Scripted dialogs: each queue is consumed front first, one entry per call, and once a queue is
// empty every later call gets the fixed default.
class FakeDialogs : public Dialogs
{
public:
    std::deque<MsgResult> answers;        // next answers; Ok/Yes by default
    std::deque<std::optional<int>> ports; // next port choices; nullopt (Cancel) by default
    QList<ShownMessage> shown;

    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        // The box is recorded before the answer is chosen, so `shown` lists scripted and defaulted
        // boxes alike.
        shown.append({text, caption, buttons, icon});
        if (!answers.empty()) {
            MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        // Default answer: Yes for YesNo and YesNoCancel boxes, Ok for every other button set. A
        // scripted answer is returned as it is, even when the box has no such button.
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                  : MsgResult::Ok;
    }
    // The offered ports are ignored; the answer depends only on the `ports` queue.
    std::optional<int> choosePort(const QList<int> &) override
    {
        if (ports.empty())
            return std::nullopt;
        auto p = ports.front();
        ports.pop_front();
        return p;
    }
};

// For fit points the label is left empty.
struct Point {
    double x, y;
    QString label;
};

// Each setter stores its argument in a public field that the test reads back, and each getter
// returns that field, so the code under test sees what it last set.
class FakeView : public MeasurementView
{
public:
    FakeDialogs dlg;
    QString caption = QStringLiteral("Measure");
    bool mButtonOn = true, spinEditsOn = true;
    int currentMax = 80, currentValue = 40;
    QString status, connectorPane, deviceId;
    // Unlike `status`, which holds only the last text, this keeps every status text in call order.
    QStringList statusHistory;
    bool heaterMenuOn = false, checkPolarityChecked = false, lampVisible = false, lampLit = false;
    QString lampHint;
    // Indexed by the `p` argument of addSamplePoint() and addFitPoint(), so only 0 and 1 are
    // usable.
    QList<Point> samples[2], fits[2];
    double axisMin = 0, axisMax = 1.5;
    QString zpm, timepm;
    // Stays -2 until selectCorrectionRadio() is called; the edits likewise stay -1 until
    // setCorrectionEdits().
    int radio = -2;
    double edits[4] = {-1, -1, -1, -1};
    int clearCount = 0, showCount = 0;
    QString cooler = QStringLiteral("Default"), sampleNo;
    // Optional hook so a test can mirror ISpinEdit's change handler into the settings.
    std::function<void(int)> onCurrentValue;

    void setMButtonCaption(const QString &c) override { caption = c; }
    QString mButtonCaption() const override { return caption; }
    void setMButtonEnabled(bool on) override { mButtonOn = on; }
    bool mButtonEnabled() const override { return mButtonOn; }
    void setSpinEditsEnabled(bool on) override { spinEditsOn = on; }
    void setCurrentMaximum(int m) override { currentMax = m; }
    // The value is stored before the hook runs, so a hook that reads `currentValue` sees the new
    // value.
    void setCurrentValue(int v) override
    {
        currentValue = v;
        if (onCurrentValue)
            onCurrentValue(v);
    }
    void setStatusText(const QString &t) override
    {
        status = t;
        statusHistory.append(t);
    }
    void setConnectorPaneText(const QString &t) override { connectorPane = t; }
    void setDeviceIdText(const QString &t) override { deviceId = t; }
    void setHeaterMenuEnabled(bool on) override { heaterMenuOn = on; }
    void setCheckPolarityChecked(bool on) override { checkPolarityChecked = on; }
    void setPolarityLampVisible(bool on) override { lampVisible = on; }
    void setPolarityLamp(bool lit, const QString &hint) override
    {
        lampLit = lit;
        lampHint = hint;
    }
    void addSamplePoint(int p, double x, double y, const QString &label) override
    {
        samples[p].append({x, y, label});
    }
    void addFitPoint(int p, double x, double y) override { fits[p].append({x, y, {}}); }
    void setLeftAxisRange(double mn, double mx) override
    {
        axisMin = mn;
        axisMax = mx;
    }
    void setPartialLabels(const QString &z, const QString &t) override
    {
        zpm = z;
        timepm = t;
    }
    void selectCorrectionRadio(int mode) override { radio = mode; }
    void setCorrectionEdits(double c1, double c2, double c3, double k) override
    {
        edits[0] = c1;
        edits[1] = c2;
        edits[2] = c3;
        edits[3] = k;
    }
    // Empties both plot series and the partial labels but leaves the axis range, lamp, correction
    // fields and status as they were.
    void ClearResults() override
    {
        ++clearCount;
        for (auto &s : samples)
            s.clear();
        for (auto &f : fits)
            f.clear();
        zpm.clear();
        timepm.clear();
    }
    void ShowResults() override { ++showCount; }
    QString coolerName() const override { return cooler; }
    QString sampleNumber() const override { return sampleNo; }
    QStringList splashTexts; // every text the splash showed, in order
    bool splashShown = false;
    // showSplash() and setSplashText() both append, so the first entry is the text the splash
    // opened with. destroySplash() only clears the flag and keeps the texts.
    void showSplash(const QString &t) override
    {
        splashShown = true;
        splashTexts.append(t);
    }
    void setSplashText(const QString &t) override { splashTexts.append(t); }
    void destroySplash() override { splashShown = false; }
    // Always the same member, so answers queued on `dlg` persist from one dialog call to the next.
    Dialogs &dialogs() override { return dlg; }
};

// History rows kept in memory in column order.
class MemoryHistory : public HistorySink
{
public:
    QList<HistoryRecord> rows;
    QString devId;
    // `saved` starts true, and appendRow() sets it false; save() only counts calls and never sets
    // it back.
    bool saved = true, autoSave = false;
    int saveCount = 0, keepCount = 0;
    // reportDate() returns this fixed date, not the clock's, unless a test assigns another.
    QDate date = QDate(2026, 12, 12);
    QDate reportDate() const override { return date; }
    void setDeviceId(const QString &id) override { devId = id; }
    void appendRow(const HistoryRecord &r) override
    {
        rows.append(r);
        saved = false;
    }
    bool autoSaveOn() const override { return autoSave; }
    void save() override { ++saveCount; }
    void keepWorkingFile() override { ++keepCount; }
};

} // namespace varnis::test
