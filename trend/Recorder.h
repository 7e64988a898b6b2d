#pragma once
// The trend recorder: one run of the main form's Timer2 (every 100 ms).
#include <functional>

#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "link/LinkState.h"
#include "trend/TrendBuffer.h"

// The graph window's controls the recorder reads; the window fills it.
struct RecorderControls {
    bool recording = false;    // CheckBox4 "Добавление"
    int interval = 5;          // SpinEdit1, seconds
    int maxRecords = 1000;     // SpinEdit2
    int autosaveMinutes = 10;  // SpinEdit3
};

// The graph's time axis (date-time values). The window implements it over its
// chart; setting keeps the order that never leaves the minimum above the maximum.
class TimeAxis {
public:
    virtual ~TimeAxis() = default;
    virtual double minimum() const = 0;
    virtual double maximum() const = 0;
    virtual void setMinimum(double v) = 0;
    virtual void setMaximum(double v) = 0;
};

// The window the recorder works with: its settings controls and its time axis.
class RecorderWindow : public TimeAxis {
public:
    virtual RecorderControls recorderControls() const = 0;
};

// What a run did.
enum RecorderOutcome : unsigned {
    RecorderIdle = 0,
    RecorderAutosaved = 1,        // the table was written
    RecorderScheduled = 2,        // AutosaveTime was (re)set
    RecorderAutosaveFailed = 4,   // the write failed; tried again one period later
    RecorderSampled = 8,          // a record was added
};

// One run at time t (a date-time value with whole seconds). autosave writes
// the table (wrtekgr) and returns false on failure; it may be empty. axis may
// be null (no graph window).
unsigned RecorderRun(TrendBuffer &trend, LinkState &link, const Instrument &inst,
                     const RecorderControls &controls, double t, TimeAxis *axis,
                     const std::function<bool()> &autosave);

// Timer2Timer: one run at the time of the clock, read through stim.
unsigned Timer2Timer(TrendBuffer &trend, LinkState &link, const Instrument &inst,
                     const RecorderControls &controls, const Clock &clock, TimeAxis *axis,
                     const std::function<bool()> &autosave);
