// The program's link engine against the instrument model in-process, tick by
// tick, through SimSerialPort: polls and identification get through clean and
// through each kind of line fault.
#include <QtTest>

#include "link/LinkEngine.h"
#include "tests/sim/SimTestTypes.h"
#include "tests/support/Doubles.h"
#include "tools/sim/SimSerialPort.h"

using namespace sim;

namespace {
class QuietView : public LinkView {
public:
    QString status;
    QString texts[9];
    bool alarm = false;
    void setStatus(int lines, const QString &text) override
    {
        if (lines & StatusPodkl)
            status = text;
    }
    bool panelVisible() const override { return true; }
    void setPanelAlarm(bool a) override { alarm = a; }
    void setValueText(int i, const QString &text) override { texts[i] = text; }
    void setValueColour(int, ValueColour) override {}
    QString valueText(int i) const override { return texts[i]; }
    bool archiveParamsVisible() const override { return false; }
    int period = -1;
    void showArchivePeriod(int minutes) override { period = minutes; }
    void setTypeIndex(int) override {}
    void nastr() override {}
};

struct Rig {
    Ttip simType;
    SimInstrument inst{simType};
    SimSerialPort port{inst, 5};
    LinkState link;
    Instrument prog;
    QuietView view;
    RecordingPrompts prompts;
    LinkEngine engine{link, prog, view, port, prompts};

    explicit Rig(const Ttip &type = simTestType("\xCC\xCB" "7426", 3))   // МЛ7426
        : simType(type)
    {
        prog.DeviceTypes.TypeCount = 2;
        prog.DeviceTypes[1] = simTestType("OTHER", 2);
        prog.DeviceTypes[2] = simType;
        prog.CurrentType = 2;
        prog.ValueCount = 3;
        prog.ChannelCount = 3;
        for (int v = 1; v <= 3; ++v)
            prog.channels().Decimals[v] = 2;
        inst.setValue(1, 7.25f);
        inst.setValue(2, -1.5f);
        inst.setValue(3, 100.0f);
        port.open("COM2", 9600, nullptr);
        link.PortOpen = 1;
    }
    // Runs n ticks and counts the good poll replies among them.
    int run(int n)
    {
        int good = 0;
        for (int i = 0; i < n; ++i) {
            port.tick();
            link.NewSample = 0;
            engine.LinkTick();
            good += link.NewSample;
        }
        return good;
    }
};
} // namespace

class TestSimEngine : public QObject {
    Q_OBJECT
private slots:
    void pollsThroughFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("least");   // good polls in 600 ticks
        QTest::addColumn<int>("most");
        // Clean: the reply comes by the next tick, the next poll 11 silent ticks
        // later: one every 12 ticks. Paced at 4800 the 20-byte reply still fits in
        // a tick; three ticks of delay make it one every 15.
        QTest::newRow("clean") << "" << 50 << 50;
        QTest::newRow("paced 4800") << "pace" << 50 << 50;
        QTest::newRow("delay 3 ticks") << "delay" << 40 << 40;
        // Pieces 150 ms apart and noise 250 ms after the reply hold the silence
        // count back, so polls come less often, but every one gets through.
        QTest::newRow("split") << "split" << 36 << 49;
        QTest::newRow("noise") << "noise" << 36 << 49;
        QTest::newRow("stray AA, 30 %") << "stray" << 25 << 45;
        QTest::newRow("bad CRC, 30 %") << "badCrc" << 25 << 45;
        QTest::newRow("bad sum, 30 %") << "badSum" << 25 << 45;
        QTest::newRow("dropped, 30 %") << "drop" << 25 << 45;
    }
    void pollsThroughFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, least);
        QFETCH(int, most);
        Rig r;
        FaultConfig &f = r.port.line().faults;
        if (fault == "split") f.split = 1;
        if (fault == "noise") f.noise = 1;
        if (fault == "pace") { f.pace = true; f.baud = 4800; }
        if (fault == "delay") r.port.setReplyDelayTicks(3);
        if (fault == "stray") f.stray = 0.3;
        if (fault == "badCrc") f.badCrc = 0.3;
        if (fault == "badSum") f.badSum = 0.3;
        if (fault == "drop") f.drop = 0.3;
        const int good = r.run(600);
        QVERIFY2(good >= least && good <= most, qPrintable(QString("%1 good polls").arg(good)));
        QCOMPARE(r.prog.channels().Values[1], 7.25f);
        QCOMPARE(r.prog.channels().Values[2], -1.5f);
        QCOMPARE(r.view.texts[1], QString("      7.25"));
        QCOMPARE(r.view.texts[2], QString("     -1.50"));
    }

    void alarmReachesThePanel()
    {
        Rig r;
        r.run(30);
        QVERIFY(!r.view.alarm);
        r.inst.setAlarm(true);
        r.run(15);
        QVERIFY(r.view.alarm);
    }

    // "Автонастройка" against the instrument model: its block becomes the
    // channel set, cf.bin and the archive period, through clean and split replies.
    void configurationFromTheInstrument_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("clean") << false;
        QTest::newRow("split") << true;
    }
    void configurationFromTheInstrument()
    {
        QFETCH(bool, split);
        StartDirectory dir;
        // Eleven "BYTE" (electrode of channel 1 "3": millivolts; of channel 3
        // "1": pH; the period 12 at ParamBase + 10), a "REAL", an "INTEGER".
        Rig r(simTestType("\xCC\xCB" "7426", 3,
                          {"BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE",
                           "REAL", "INTEGER"},
                          {"3", "1", "1", "0", "0", "0", "0", "0", "0", "0", "12", "1.5", "-1"}));
        r.port.line().faults.split = split ? 1 : 0;
        r.run(30);
        r.link.request(0x10);
        for (int i = 0; i < 60 && !r.prog.ConfigRead; ++i)
            r.run(1);
        QCOMPARE(int(r.prog.ConfigRead), 1);
        QCOMPARE(r.view.status, QStringLiteral("1-OK!"));
        QCOMPARE(readFile(dir.file("cf.bin")), r.inst.configBlock());
        QCOMPARE(r.view.period, 12);
        const TChannelSet &cs = r.prog.channels();
        QVERIFY2(cs.Title.view().starts_with("M\xCB" "7426"), cs.Title.str().c_str());   // Latin M: not in the set
        QVERIFY2(cs.ShortNames[2].view().starts_with("K2"), cs.ShortNames[2].str().c_str());
        QCOMPARE(cs.ShortNames[1].str(), std::string("E,\xEC\xC2"));
        QCOMPARE(cs.ShortNames[3].str(), std::string("pH2"));
        QCOMPARE(cs.ParamTexts[11].str(), std::string("12"));
        QCOMPARE(cs.ParamTexts[12].str(), std::string("    1.5000"));
        QCOMPARE(cs.ParamTexts[13].str(), std::string("-1"));
        // Polls go on afterwards.
        QVERIFY(r.run(40) >= 2);
    }

    void identifySelectsTheType()
    {
        Rig r;
        r.prog.CurrentType = 1;
        r.prog.ValueCount = 2;
        r.prog.ChannelCount = 2;
        r.link.request(0x30);
        r.run(15);
        QCOMPARE(r.prog.CurrentType, 2);
        QVERIFY2(r.view.status.endsWith(" \xD0\x9C\xD0\x9B" "7426"), qPrintable(r.view.status));
    }
};

QTEST_APPLESS_MAIN(TestSimEngine)
#include "tst_sim_engine.moc"
