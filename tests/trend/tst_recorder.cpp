#include <QtTest>

#include "devices/ChannelSetRules.h"
#include "link/LinkEngine.h"
#include "tests/sim/SimTestTypes.h"
#include "tests/trend/TrendTestSupport.h"
#include "tools/sim/SimSerialPort.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/TableFile.h"

namespace {
const QDateTime Start(QDate(2007, 3, 5), QTime(9, 5, 7));
const double T0 = EncodeDateTime(2007, 3, 5, 9, 5, 7);
double at(int seconds) { return T0 + seconds * SecondDays; }

// One recorder with its state, driven by hand.
struct Rig {
    TrendBuffer tb;
    LinkState link;
    std::unique_ptr<Instrument> inst = makeInstrument(2, {2, 1});
    RecorderControls controls;
    PlainAxis axis;
    int autosaves = 0;
    QList<int> countAtAutosave;
    bool autosaveFails = false;
    std::function<bool()> autosave = [this] {
        ++autosaves;
        countAtAutosave << tb.count();
        return !autosaveFails;
    };
    Rig()
    {
        link.LinkOpen = 1;
        controls.recording = true;
        controls.interval = 5;
        controls.maxRecords = 100;
        controls.autosaveMinutes = 10;
        inst->channels().Values[1] = 1.5f;
        inst->channels().Values[2] = 2.5f;
    }
    unsigned run(double t, bool reply = true)
    {
        if (reply) link.NewSample = 1;
        return RecorderRun(tb, link, *inst, controls, t, &axis, autosave);
    }
    // n records as earlier samples left them, with their list lines.
    void fill(int n, double from)
    {
        const TrendBuffer::LineMaker lineOf = TableLineMaker(tb, inst->channels(), 2);
        for (int i = 0; i < n; ++i) {
            const double v[TrendRows] = {double(i), double(-i), 100, 200, 300, 400, 500, 600};
            tb.appendSample(from + i * SecondDays, v, TrendRows, lineOf, TableLineFormat(inst->channels(), 2));
        }
    }
};

// The recorder behind the program's link engine and the simulated
// instrument, both timers ticking every 100 ms.
struct LiveRig {
    Ttip type = simTestType("\xCC\xCB" "7415", 2);   // МЛ7415
    sim::SimInstrument device{type};
    sim::SimSerialPort port{device};
    LinkState link;
    Instrument inst;
    NullLinkView view;
    RecordingPrompts prompts;
    LinkEngine engine{link, inst, view, port, prompts};
    TrendBuffer tb;
    RecorderControls controls;
    int tick = 0;
    LiveRig()
    {
        inst.DeviceTypes.TypeCount = 1;
        inst.DeviceTypes[1] = type;
        inst.CurrentType = 1;
        rdkont(inst);
        device.setValue(1, 7.25f);
        device.setValue(2, 3.5f);
        port.open("COM2", 9600, nullptr);
        link.PortOpen = 1;
        controls.recording = true;
        controls.interval = 10;
        controls.autosaveMinutes = 120;
    }
    void step()
    {
        port.tick();
        engine.LinkTick();
        ++tick;
        RecorderRun(tb, link, inst, controls, at(tick / 10), nullptr, {});
    }
    void runUntil(const std::function<bool()> &done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) step();
    }
};
} // namespace

class TestRecorder : public QObject {
    Q_OBJECT
private slots:
    void stimCutsToWholeSeconds_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("example") << QDateTime(QDate(2007, 3, 5), QTime(9, 4, 7, 999)) << "05.03.07  09:04:07";
        QTest::newRow("last millisecond of the day") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))
                                                    << "31.12.24  23:59:59";
        QTest::newRow("midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << "01.01.00  00:00:00";
        QTest::newRow("one ms before a second") << QDateTime(QDate(2025, 6, 15), QTime(8, 5, 0, 999))
                                               << "15.06.25  08:05:00";
    }
    void stimCutsToWholeSeconds()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        FixedClock clock;
        clock.t = now;
        QCOMPARE(stim(clock), text);
        QDateTime cut = now;
        cut.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        QCOMPARE(stimValue(clock), ToDateTime(cut));
        QCOMPARE(FromDateTime(stimValue(clock)), cut);
    }

    // The first run only schedules the autosave and takes the first sample
    // at once; the next sample comes exactly when the interval has passed and
    // a fresh reply is there.
    void samplesOnIntervalAndFreshReply()
    {
        Rig g;
        FixedClock clock;
        clock.t = Start.addMSecs(700);
        g.link.NewSample = 1;
        unsigned out = Timer2Timer(g.tb, g.link, *g.inst, g.controls, clock, &g.axis, g.autosave);
        QCOMPARE(out, unsigned(RecorderScheduled | RecorderSampled));
        QCOMPARE(g.autosaves, 0);
        QCOMPARE(g.tb.count(), 1);
        QCOMPARE(g.tb.TrendTime(1), T0);             // cut to the second
        QCOMPARE(g.tb.TrendValues(1, 1), 1.5);
        QCOMPARE(g.link.NewSample, uint8_t(0));

        // Interval passed but no fresh reply: nothing, however long.
        QCOMPARE(g.run(at(60), false), unsigned(RecorderIdle));
        // Fresh reply before the interval: waits.
        g.tb.NextSampleTime = at(5);
        QCOMPARE(g.run(at(4)), unsigned(RecorderIdle));
        QCOMPARE(g.link.NewSample, uint8_t(1));       // the reply waits for the sample
        // Exactly at NextSampleTime, through the clock.
        clock.t = Start.addSecs(5);
        out = Timer2Timer(g.tb, g.link, *g.inst, g.controls, clock, &g.axis, g.autosave);
        QCOMPARE(out, unsigned(RecorderSampled));
        QCOMPARE(g.tb.count(), 2);
        // Interval measured from the sample itself: the delays add up.
        clock.t = Start.addSecs(10).addMSecs(300);
        g.link.NewSample = 1;
        QVERIFY(Timer2Timer(g.tb, g.link, *g.inst, g.controls, clock, &g.axis, g.autosave) & RecorderSampled);
        QCOMPARE(g.tb.NextSampleTime, at(15) + 0.0);
    }

    // The instrument falls silent after a reply the recorder has not yet
    // taken (the interval not yet over): the values polling zeroes are no
    // sample; the next record is the next reply's.
    void silentInstrumentGivesNoSample()
    {
        LiveRig g;
        g.runUntil([&] { return g.tb.count() == 1; });
        QCOMPARE(g.tb.TrendValues(1, 1), 7.25);
        g.runUntil([&] { return g.link.NewSample != 0; });
        QVERIFY(g.tick < 100);   // a reply waiting for the interval's end
        g.port.line().silent = true;
        g.runUntil([&] { return g.tick == 300; });
        QCOMPARE(g.inst.channels().Values[1], 0.0f);   // polling failed meanwhile
        QCOMPARE(g.tb.count(), 1);
        g.port.line().silent = false;
        g.runUntil([&] { return g.tb.count() == 2; });
        QCOMPARE(g.tb.count(), 2);
        QCOMPARE(g.tb.TrendValues(1, 2), 7.25);
        QCOMPARE(g.tb.TrendValues(2, 2), 3.5);
    }

    void offDoesNothing_data()
    {
        QTest::addColumn<bool>("linkOpen");
        QTest::addColumn<bool>("recording");
        QTest::newRow("link closed") << false << true;
        QTest::newRow("recording off") << true << false;
    }
    void offDoesNothing()
    {
        QFETCH(bool, linkOpen);
        QFETCH(bool, recording);
        Rig g;
        g.link.LinkOpen = linkOpen;
        g.controls.recording = recording;
        g.tb.AutosaveTime = at(-10);
        QCOMPARE(g.run(at(0)), unsigned(RecorderIdle));
        QCOMPARE(g.tb.count(), 0);
        QCOMPARE(g.autosaves, 0);
        QCOMPARE(g.tb.AutosaveTime, at(-10));
        QCOMPARE(g.link.NewSample, uint8_t(1));
    }

    // The autosave of a run comes before its sample, and is rescheduled.
    void autosaveBeforeSample()
    {
        Rig g;
        g.fill(3, at(-100));
        g.tb.AutosaveTime = at(0);
        QCOMPARE(g.run(at(0)), unsigned(RecorderAutosaved | RecorderScheduled | RecorderSampled));
        QCOMPARE(g.countAtAutosave, QList<int>{3});
        QCOMPARE(g.tb.count(), 4);
        QCOMPARE(g.tb.AutosaveTime, at(0) + 10.0 / 60 / 24);
        QCOMPARE(g.run(at(300)), unsigned(RecorderSampled));
        QCOMPARE(g.autosaves, 1);
    }

    // A failed autosave is tried again one period later, not at every run;
    // the run still takes its sample.
    void failedAutosaveRetries()
    {
        Rig g;
        g.tb.AutosaveTime = at(0);
        g.autosaveFails = true;
        QCOMPARE(g.run(at(1)), unsigned(RecorderAutosaveFailed | RecorderScheduled | RecorderSampled));
        QCOMPARE(g.tb.AutosaveTime, at(1) + 10.0 / 60 / 24);
        QCOMPARE(g.tb.count(), 1);
        for (int s = 2; s < 600; ++s)
            g.run(at(s));
        QCOMPARE(g.autosaves, 1);
        QCOMPARE(g.run(at(601)), unsigned(RecorderAutosaveFailed | RecorderScheduled | RecorderSampled));
        QCOMPARE(g.autosaves, 2);
        g.autosaveFails = false;
        QCOMPARE(g.run(at(1201)), unsigned(RecorderAutosaved | RecorderScheduled | RecorderSampled));
        QCOMPARE(g.autosaves, 3);
    }

    // A run that comes in while the autosave's error box is open skips the
    // autosave (no second box) but still samples.
    void nestedRunDuringAutosave()
    {
        Rig g;
        g.tb.AutosaveTime = at(0);
        unsigned inner = 0;
        g.autosave = [&] {
            ++g.autosaves;
            inner = g.run(at(2));
            return false;
        };
        QCOMPARE(g.run(at(1)), unsigned(RecorderAutosaveFailed | RecorderScheduled));
        QCOMPARE(inner, unsigned(RecorderSampled));
        QCOMPARE(g.autosaves, 1);
        QVERIFY(!g.tb.AutosaveRunning);
    }

    // At the maximum the oldest record goes; above it too, one per sample.
    void shiftAtMaximum_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maxRecords");
        QTest::addColumn<int>("after");
        QTest::newRow("at the maximum") << 100 << 100 << 100;
        QTest::newRow("above the maximum") << 150 << 100 << 150;
        QTest::newRow("maximum raised") << 100 << 200 << 101;
        QTest::newRow("at capacity") << TrendCapacity << 10000 << TrendCapacity;
        QTest::newRow("capacity below a huge maximum") << TrendCapacity << 1000000 << TrendCapacity;
        QTest::newRow("single record, maximum below") << 1 << 0 << 1;
        QTest::newRow("empty, maximum 0") << 0 << 0 << 1;
    }
    void shiftAtMaximum()
    {
        QFETCH(int, count);
        QFETCH(int, maxRecords);
        QFETCH(int, after);
        Rig g;
        g.controls.maxRecords = maxRecords;
        g.fill(count, at(-count - 1));
        LogListener log;
        g.tb.addListener(&log);
        const double second = count >= 2 ? g.tb.TrendTime(2) : 0;
        QVERIFY(g.run(at(0)) & RecorderSampled);
        QCOMPARE(g.tb.count(), after);
        QCOMPARE(g.tb.TrendTime(after), at(0));
        QCOMPARE(g.tb.TrendValues(1, after), 1.5);
        QCOMPARE(g.tb.TrendValues(2, after), 2.5);
        if (after == count && count >= 2) {
            QCOMPARE(g.tb.TrendTime(1), second);
            QCOMPARE(g.tb.TrendValues(1, 1), 1.0);
            QCOMPARE(g.tb.TrendValues(1, after - 1), double(count - 1));
            // Rows above the channel count carry over as a shift leaves them.
            QCOMPARE(g.tb.TrendValues(3, after), 100.0);
            QCOMPARE(g.tb.TrendValues(8, after), 600.0);
            QCOMPARE(log.log, (QStringList{"drop 1", QString("append %1 1").arg(after)}));
        } else if (after == count + 1) {
            QCOMPARE(log.log, (QStringList{QString("append %1 1").arg(after)}));
        }
    }

    // Rows above the channel count of a new record are not written.
    void higherRowsUntouched()
    {
        Rig g;
        const double v[TrendRows] = {9, 9, 33, 44, 55, 66, 77, 88};
        g.tb.append(at(-50), v, TrendRows);
        g.tb.removeLine(0);   // leaves the slot's old contents behind
        QCOMPARE(g.tb.count(), 0);
        QVERIFY(g.run(at(0)) & RecorderSampled);
        QCOMPARE(g.tb.TrendValues(1, 1), 1.5);
        QCOMPARE(g.tb.TrendValues(3, 1), 33.0);
        QCOMPARE(g.tb.TrendValues(8, 1), 88.0);
    }

    // The axis: the right end moves to 5 minutes past a sample beyond it; the
    // left end follows the oldest record only when full and 5 minutes behind.
    void timeAxis()
    {
        Rig g;
        g.controls.maxRecords = 100;
        g.axis.lo = at(-10000);
        g.axis.hi = at(60);
        g.run(at(0));
        QCOMPARE(g.axis.hi, at(60));                  // not beyond: never lowered
        g.run(at(61));
        QCOMPARE(g.axis.hi, at(61) + FiveMinutes);
        QCOMPARE(g.axis.lo, at(-10000));              // not full
        g.fill(98, at(62));                           // 100 records, oldest at(0)
        g.axis.lo = at(-300);                         // 361 s behind the next oldest
        g.run(at(400));
        QCOMPARE(g.tb.TrendTime(1), at(61));
        QCOMPARE(g.axis.lo, at(61));                  // 361 s behind: follows
        g.run(at(405));
        QCOMPARE(g.axis.lo, at(61));                  // record 1 now at(62): 1 s, stays
    }

    // Clock set back: nothing until it passes NextSampleTime / AutosaveTime again.
    void clockSetBack()
    {
        Rig g;
        g.tb.AutosaveTime = at(600);
        g.run(at(0));
        QCOMPARE(g.tb.count(), 1);
        QCOMPARE(g.run(at(-3600)), unsigned(RecorderIdle));
        QCOMPARE(g.run(at(4)), unsigned(RecorderIdle));
        QCOMPARE(g.run(at(5)), unsigned(RecorderSampled));
        QCOMPARE(g.run(at(600), false), unsigned(RecorderAutosaved | RecorderScheduled));
    }

    // A sample's list line is made when it is recorded. A change of the
    // decimals or of the channel count makes every line again once, in the
    // new format; the samples after it add only their own. The first sample
    // after lines read from a table makes the whole list table lines of the
    // records.
    void sampleLinesAreMadeOnce()
    {
        Rig g;
        const double v[TrendRows] = {1, 2, 0, 0, 0, 0, 0, 0};
        g.tb.append(at(-10), v, TrendRows, "05.03.07  09:04   1,00  2,0   10");   // an archive line
        LogListener log;
        g.tb.addListener(&log);
        QVERIFY(g.run(at(0)) & RecorderSampled);
        QCOMPARE(log.log, (QStringList{"lines", "append 2 1"}));
        QCOMPARE(ViewerLine(g.tb, 0, *g.inst), QByteArray("05.03.07 9:04:57   1,00    2,0"));
        QCOMPARE(ViewerLine(g.tb, 1, *g.inst), QByteArray("05.03.07 9:05:07   1,50    2,5"));

        // Another device type: one channel without decimals. The next sample
        // makes every line again in that format, once.
        g.inst->ChannelCount = 1;
        g.inst->channels().Decimals[1] = 0;
        log.log.clear();
        QVERIFY(g.run(at(5)) & RecorderSampled);
        QCOMPARE(log.log, (QStringList{"lines", "append 3 1"}));
        QCOMPARE(ViewerLine(g.tb, 0, *g.inst), QByteArray("05.03.07 9:04:57      1"));
        QCOMPARE(ViewerLine(g.tb, 1, *g.inst), QByteArray("05.03.07 9:05:07      2"));
        QCOMPARE(ViewerLine(g.tb, 2, *g.inst), QByteArray("05.03.07 9:05:12      2"));

        // Made again before a sample (a configuration read): at once, once.
        g.inst->channels().Decimals[1] = 3;
        log.log.clear();
        QVERIFY(RemakeTableLines(g.tb, *g.inst));
        QVERIFY(!RemakeTableLines(g.tb, *g.inst));
        QCOMPARE(log.log, QStringList{"lines"});
        QCOMPARE(ViewerLine(g.tb, 1, *g.inst), QByteArray("05.03.07 9:05:07  1,500"));

        // At the maximum the oldest record goes with its line; the sample
        // adds only its own.
        g.controls.maxRecords = 3;
        log.log.clear();
        QVERIFY(g.run(at(10)) & RecorderSampled);
        QCOMPARE(log.log, (QStringList{"drop 1", "append 3 1"}));
        QCOMPARE(g.tb.lineCount(), 3);
        QCOMPARE(ViewerLine(g.tb, 0, *g.inst), QByteArray("05.03.07 9:05:07  1,500"));
        QCOMPARE(ViewerLine(g.tb, 2, *g.inst), QByteArray("05.03.07 9:05:17  1,500"));
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(ViewerLine(g.tb, r - 1, *g.inst), TableLine(g.tb, r, g.inst->channels(), 1));
    }

    // Lines read from a table (or an archive's) are never made again by a
    // change of format: they stay as they came until the next sample.
    void keptSourceLinesAreNotRemade()
    {
        Rig g;
        const double v[TrendRows] = {1, 2, 0, 0, 0, 0, 0, 0};
        g.tb.append(at(-10), v, TrendRows, "05.03.07  09:04   1,00  2,0   10");
        g.inst->channels().Decimals[1] = 4;
        QVERIFY(!RemakeTableLines(g.tb, *g.inst));
        QCOMPARE(ViewerLine(g.tb, 0, *g.inst), QByteArray("05.03.07  09:04   1,00  2,0   10"));
    }

    // Long recording at the maximum with deletes in between: every listed
    // line stays the line of its record while the kept text is packed again.
    void sampleLinesFollowTheirRecords()
    {
        Rig g;
        g.controls.interval = 1;
        g.controls.maxRecords = 500;
        g.controls.autosaveMinutes = 100000;
        for (int i = 0; i < 12000; ++i) {
            g.inst->channels().Values[1] = float(i);
            QVERIFY(g.run(at(i)) & RecorderSampled);
            if (i % 1000 == 999)
                QVERIFY(g.tb.removeLine(i % 450));
        }
        QCOMPARE(g.tb.count(), 499);   // 500 less the line deleted last
        for (int r = 1; r <= g.tb.count(); ++r)
            QCOMPARE(ViewerLine(g.tb, r - 1, *g.inst), TableLine(g.tb, r, g.inst->channels(), 2));
        QCOMPARE(ViewerLine(g.tb, 0, *g.inst), QByteArray("05.03.07 12:16:47 11500,00    2,5"));
        QCOMPARE(ViewerLine(g.tb, 498, *g.inst), QByteArray("05.03.07 12:25:06 11999,00    2,5"));
    }
};

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
