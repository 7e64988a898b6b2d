#include "trend/Recorder.h"

#include <algorithm>

#include "trend/DateTime.h"
#include "trend/TableFile.h"

namespace {
// All times here are whole seconds; a millisecond of slack keeps "t equals
// NextSampleTime" true when the sum t + I/86400 lands an ulp above it.
constexpr double Slack = 0.001 * SecondDays;
}

unsigned RecorderRun(TrendBuffer &trend, LinkState &link, const Instrument &inst,
                     const RecorderControls &controls, double t, TimeAxis *axis,
                     const std::function<bool()> &autosave)
{
    if (link.LinkOpen == 0 || !controls.recording) return RecorderIdle;
    unsigned out = RecorderIdle;

    // Autosave comes before the sample: the file never holds this run's sample.
    // A run let in by the error box of a failing autosave skips this step.
    if (t + Slack >= trend.AutosaveTime && !trend.AutosaveRunning) {
        if (trend.AutosaveTime != 0) {
            bool ok = true;
            if (autosave) {
                trend.AutosaveRunning = true;
                ok = autosave();
                trend.AutosaveRunning = false;
            }
            // A failed write is tried again one period later, not at every
            // tick; the samples go on into the buffer meanwhile.
            out |= ok ? RecorderAutosaved : RecorderAutosaveFailed;
        }
        trend.AutosaveTime = t + MinutesToDays(controls.autosaveMinutes);
        out |= RecorderScheduled;
    }

    if (t + Slack >= trend.NextSampleTime && link.NewSample != 0) {
        link.NewSample = 0;
        const int n = std::clamp(int(inst.ChannelCount), 0, TrendRows);
        double v[TrendRows];
        for (int c = 1; c <= n; ++c) v[c - 1] = double(inst.channels().Values[c]);

        // The sample's list line is made once, with the decimals of now.
        const TChannelSet &cs = inst.channels();
        const TrendBuffer::LineMaker lineOf = TableLineMaker(trend, cs, n);
        const QByteArray format = TableLineFormat(cs, n);
        const int count = trend.count();
        if (count == 0 || (count < controls.maxRecords && !trend.full())) {
            trend.appendSample(t, v, n, lineOf, format);
        } else {
            // Full (or above the maximum): the oldest record goes. Rows above
            // the channel count carry over from the newest record, as a shift
            // of every record down by one leaves them.
            for (int c = n + 1; c <= TrendRows; ++c) v[c - 1] = trend.TrendValues(c, count);
            trend.dropOldest(1);
            if (axis && count >= 2 && trend.TrendTime(1) - axis->minimum() > FiveMinutes)
                axis->setMinimum(trend.TrendTime(1));
            trend.appendSample(t, v, TrendRows, lineOf, format);
        }
        trend.NextSampleTime = t + SecondsToDays(controls.interval);
        if (axis && t > axis->maximum()) axis->setMaximum(t + FiveMinutes);
        out |= RecorderSampled;
    }
    return out;
}

unsigned Timer2Timer(TrendBuffer &trend, LinkState &link, const Instrument &inst,
                     const RecorderControls &controls, const Clock &clock, TimeAxis *axis,
                     const std::function<bool()> &autosave)
{
    if (link.LinkOpen == 0 || !controls.recording) return RecorderIdle;
    return RecorderRun(trend, link, inst, controls, stimValue(clock), axis, autosave);
}
