// Number texts under the desktop locale of our users. In ru_RU.UTF-8 the C
// library's decimal point is a comma; the panel's values, the table file and
// its reading must not notice: the same polls give the same bytes under
// C.UTF-8 and ru_RU.UTF-8, and the texts expected in both.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/link/LinkTestKit.h"
#include "devices/ChannelSetRules.h"
#include "link/ValueText.h"
#include "tests/sim/SimTestTypes.h"
#include "tests/support/Locale.h"
#include "tests/trend/TrendTestSupport.h"
#include "tools/sim/SimSerialPort.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/TableFile.h"

namespace {

constexpr int Channels = 4;
const int ChannelDecimals[Channels] = {0, 2, 1, 3};

// Two polls: ties, a value just below a tie, a value the panel shows in
// exponent form and one wider than the panel's field.
const float Polls[2][Channels] = {
    {2.5f, 0.125f, -2.25f, 1e37f},
    {-0.5f, -0.125f, 9.95f /* 9.9499998... */, -123456.789f},
};

struct Outcome {
    QStringList panel;       // the value texts after each poll, channels in order
    QByteArray table;        // "График.txt" as written
    QList<double> readBack;  // the table read again, record by record
};

// The instrument type of both ends: 4 values with the decimals above.
Ttip stationType()
{
    Ttip t = simTestType("\xCC\xCB" "7415", Channels);   // МЛ7415
    for (int v = 1; v <= Channels; ++v)
        t.ChannelTexts[3][v] = std::to_string(ChannelDecimals[v - 1]);   // the decimals row
    return t;
}

// The simulator on an in-memory port, the program's link engine, a recorder
// switched on and the live table in a temporary folder.
struct Station {
    sim::SimInstrument device{stationType()};
    sim::SimSerialPort port{device};
    LinkState link;
    Instrument inst;
    RecordingView view;
    RecordingPrompts prompts;
    LinkEngine engine{link, inst, view, port, prompts};
    TrendBuffer trend;
    FixedClock clock;
    RecorderControls controls;

    Station()
    {
        inst.DeviceTypes.TypeCount = 1;
        inst.DeviceTypes[1] = stationType();
        inst.CurrentType = 1;
        rdkont(inst);   // the channel set from the type's texts
        port.open("COM2", 9600, nullptr);
        link.PortOpen = 1;
        controls.recording = true;
        clock.t = QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7));
    }

    // Engine ticks until a good poll reply came in; false when none did.
    bool poll()
    {
        link.NewSample = 0;
        for (int i = 0; i < 30; ++i) {
            port.tick();
            engine.LinkTick();
            if (link.NewSample)
                return true;
        }
        return false;
    }
};

// Polls, records and writes the table in the locale in force.
Outcome run()
{
    Outcome out;
    QTemporaryDir dir;
    Station s;
    for (const auto &values : Polls) {
        for (int v = 1; v <= Channels; ++v)
            s.device.setValue(v, values[v - 1]);
        if (!s.poll()) {
            out.panel << "no poll reply";
            return out;
        }
        for (int c = 1; c <= Channels; ++c)
            out.panel << s.view.texts[c];
        if (!(Timer2Timer(s.trend, s.link, s.inst, s.controls, s.clock, nullptr, {}) & RecorderSampled))
            out.panel << "not recorded";
        s.clock.t = s.clock.t.addSecs(s.controls.interval);
    }
    RecordingPrompts prompts;
    if (!wrtekgr(s.trend, s.inst, dir.path(), prompts))
        return out;
    QFile f(dir.filePath(LiveTableName()));
    if (f.open(QIODevice::ReadOnly))
        out.table = f.readAll();
    TrendBuffer back;
    rdtekgr(back, LiveTableName(), dir.path(), 2024, prompts);
    for (int r = 1; r <= back.count(); ++r)
        for (int c = 1; c <= Channels; ++c)
            out.readBack << back.TrendValues(c, r);
    return out;
}

} // namespace

class TestLocale : public QObject {
    Q_OBJECT
private slots:
    // The whole road of a value, from the instrument's reply to the table file
    // and back, once in each locale.
    void pollToTableIndependentOfLocale()
    {
        LocaleRestorer restore;
        USE_C_UTF8_LOCALE();
        const Outcome c = run();
        USE_RUSSIAN_LOCALE();
        const Outcome ru = run();

        const QStringList panel{
            "         3", "      0.13", "      -2.3", " 1.000E+37",
            "        -1", "     -0.13", "       9.9", "-123456.789",
        };
        const QByteArray table = "05.03.24 9:05:07      3   0,13   -2,3 9999999933815812510711506376257961984,000\r\n"
                                 "05.03.24 9:05:12     -1  -0,13    9,9 -123456,789\r\n";
        const QList<double> readBack{3, 0.13, -2.3, double(1e37f), -1, -0.13, 9.9, -123456.789};
        QCOMPARE(ru.panel, c.panel);
        QCOMPARE(ru.table, c.table);
        QCOMPARE(ru.readBack, c.readBack);
        QCOMPARE(ru.panel, panel);
        QCOMPARE(ru.table, table);
        QCOMPARE(ru.readBack, readBack);
    }

    void numberTexts_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QByteArray>("field");
        // Ties go away from zero, where the nearest even digit would go down.
        QTest::newRow("2.5 to 0 digits") << 2.5f << 0 << "         3" << QByteArray("     3");
        QTest::newRow("-2.5 to 0 digits") << -2.5f << 0 << "        -3" << QByteArray("    -3");
        QTest::newRow("0.125 to 2 digits") << 0.125f << 2 << "      0.13" << QByteArray("  0,13");
        QTest::newRow("-0.125 to 2 digits") << -0.125f << 2 << "     -0.13" << QByteArray(" -0,13");
        QTest::newRow("tie carried into a new digit") << 999.5f << 0 << "      1000" << QByteArray("  1000");
        // 2.675f is 2.67499995...: no tie.
        QTest::newRow("just below a tie") << 2.675f << 2 << "      2.67" << QByteArray("  2,67");
        // The panel keeps 9 significant digits, the table every digit asked for.
        QTest::newRow("more digits than a float has") << 0.1f << 12 << "0.100000001000"
                                                      << QByteArray("0,100000001490");
        QTest::newRow("negative to zero") << -0.001f << 2 << "      0.00" << QByteArray(" -0,00");
        // From 1e36 on the panel shows the exponent form, the table all the digits.
        QTest::newRow("exponent form") << -1.5e37f << 2 << " -1.50E+37"
                                       << QByteArray("-15000000534549018880181960312738545664,00");
    }
    void numberTexts()
    {
        QFETCH(float, x);
        QFETCH(int, decimals);
        QFETCH(QString, panel);
        QFETCH(QByteArray, field);
        LocaleRestorer restore;
        USE_RUSSIAN_LOCALE();
        QCOMPARE(ValueText(x, decimals), panel);
        QByteArray out = "|";
        AppendValueField(out, x, decimals);
        QCOMPARE(out, "|" + field);
    }
};

QTEST_APPLESS_MAIN(TestLocale)
#include "tst_locale.moc"
