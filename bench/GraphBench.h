#pragma once
// What the graph window's benchmarks share: a fixed clock, and an instrument
// of six channels ("Канал 1".."Канал 6", two decimals, -100..100) each on a
// curve of its own, recording every second with seconds on the time axis, and
// no table file to be found.
#include <QDateTime>
#include <QString>

#include "devices/Cp1251.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "devices/Settings.h"

class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2007, 3, 5), QTime(9, 0, 0)); }
};

inline void SetUpSixCurves(Instrument &inst, Settings &settings, Files &files)
{
    files.TableFileName = QStringLiteral("График.txt");
    files.StartDir = QStringLiteral("/nonexistent-bench-dir");
    inst.ChannelCount = 6;
    inst.ValueCount = 6;
    for (int c = 1; c <= 6; ++c) {
        inst.channels().ChannelNames[c] = QStringToCp1251(QStringLiteral("Канал %1").arg(c));
        inst.channels().Decimals[c] = 2;
        inst.channels().GraphMin[c] = -100;
        inst.channels().GraphMax[c] = 100;
        inst.channels().ScaleDivision[c] = 10;
    }
    settings.SeriesChannel = {0, 1, 2, 3, 4, 5};
    settings.SampleInterval = 1;
    settings.MaxRecords = 10000;
    settings.GraphCountIndex = 3;
    settings.AutosaveMinutes = 120;
    settings.GraphFlags = FlagRecording | FlagTime | FlagSeconds;
}
