// The time axis as the user explores it, without a window: zoom around a
// time, pan, drag, the program's range moving under a held view, and the
// nearest record by key.
#include <QtTest>
#include <limits>
#include <vector>

#include "trend/DateTime.h"
#include "trend/TimeView.h"

Q_DECLARE_METATYPE(TimeRange)

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
}

class TimeViewTest : public QObject {
    Q_OBJECT
private slots:
    void zoomKeepsTheTimeInPlace_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("factor");
        QTest::addColumn<TimeRange>("shown");
        // 100..200 days: in by half, out by two, around its ends and middle.
        QTest::newRow("in at the middle") << 150.0 << 0.5 << TimeRange{125, 175};
        QTest::newRow("in at the left end") << 100.0 << 0.5 << TimeRange{100, 150};
        QTest::newRow("in at a quarter") << 125.0 << 0.5 << TimeRange{112.5, 162.5};
        QTest::newRow("out at the right end") << 200.0 << 2.0 << TimeRange{0, 200};
        QTest::newRow("out at the middle") << 150.0 << 2.0 << TimeRange{50, 250};
    }
    void zoomKeepsTheTimeInPlace()
    {
        QFETCH(double, at);
        QFETCH(double, factor);
        QFETCH(TimeRange, shown);
        TimeView v;
        v.reset({100, 200});
        QVERIFY(v.zoom(at, factor));
        QVERIFY(v.held());
        QCOMPARE(v.shown().lower, shown.lower);
        QCOMPARE(v.shown().upper, shown.upper);
        // The time zoomed around is at the same share of the axis.
        QCOMPARE((at - v.shown().lower) / v.shown().span(), (at - 100) / 100.0);
        // The program's range is kept for the way back.
        QCOMPARE(v.home(), (TimeRange{100, 200}));
    }

    void zoomStopsAtItsLimits()
    {
        TimeView v;
        const double t = EncodeDateTime(2007, 3, 5, 9, 0, 0);
        v.reset({t, t + 20 * SecondDays});
        // In by a tenth: stops at ten seconds, around the same time.
        QVERIFY(v.zoom(t, 0.1));
        QCOMPARE(v.shown().lower, t);
        QVERIFY(qAbs(v.shown().span() - TimeView::MinSpan) < 1e-9);
        // Further in changes nothing.
        const TimeRange narrow = v.shown();
        QVERIFY(!v.zoom(t, 0.5));
        QCOMPARE(v.shown(), narrow);
        // Out as far as it goes: a hundred years.
        v.reset({0, 30000});
        QVERIFY(v.zoom(0, 10));
        QCOMPARE(v.shown().lower, 0.0);
        QCOMPARE(v.shown().upper, TimeView::MaxSpan);
        QVERIFY(!v.zoom(0, 2));
    }

    void zoomRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<TimeRange>("home");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("factor");
        QTest::newRow("a range of no width") << TimeRange{100, 100} << 100.0 << 0.5;
        QTest::newRow("factor 1") << TimeRange{100, 200} << 150.0 << 1.0;
        QTest::newRow("factor 0") << TimeRange{100, 200} << 150.0 << 0.0;
        QTest::newRow("negative factor") << TimeRange{100, 200} << 150.0 << -2.0;
        QTest::newRow("time not a number") << TimeRange{100, 200} << NaN << 0.5;
    }
    void zoomRefusesWhatItCannotDo()
    {
        QFETCH(TimeRange, home);
        QFETCH(double, at);
        QFETCH(double, factor);
        TimeView v;
        v.reset(home);
        QVERIFY(!v.zoom(at, factor));
        QVERIFY(!v.held());
        QCOMPARE(v.shown(), home);
    }

    void panAndDrag()
    {
        TimeView v;
        v.reset({100, 200});
        QVERIFY(!v.pan(0));
        QVERIFY(!v.held());
        QVERIFY(v.pan(-30));
        QCOMPARE(v.shown(), (TimeRange{70, 170}));
        QVERIFY(v.pan(5));
        QCOMPARE(v.shown(), (TimeRange{75, 175}));
        // A drag counts from where it began, whatever its steps in between.
        v.beginDrag();
        QVERIFY(v.dragBy(10));
        QVERIFY(v.dragBy(-4));
        QCOMPARE(v.shown(), (TimeRange{71, 171}));
        QVERIFY(!v.dragBy(NaN));
        QCOMPARE(v.shown(), (TimeRange{71, 171}));
        // A drag of nothing from the program's range holds no view.
        TimeView still;
        still.reset({100, 200});
        still.beginDrag();
        QVERIFY(!still.dragBy(0));
        QVERIFY(!still.held());
    }

    // While the user holds a view, the program's range moves alone; leaving
    // the view shows it as it is by then.
    void theProgramsRangeMovesUnderAHeldView()
    {
        TimeView v;
        v.reset({100, 200});
        QVERIFY(v.zoom(150, 0.5));
        const TimeRange mine = v.shown();
        v.setHome({100, 260});
        v.setHome({130, 260});
        QCOMPARE(v.shown(), mine);
        QCOMPARE(v.home(), (TimeRange{130, 260}));
        QVERIFY(v.release());
        QVERIFY(!v.held());
        QCOMPARE(v.shown(), (TimeRange{130, 260}));
        QVERIFY(!v.release());
        // Without a view the program's range is what is shown.
        v.setHome({140, 270});
        QCOMPARE(v.shown(), (TimeRange{140, 270}));
        // A new range of the program's gives a held view up.
        QVERIFY(v.pan(1));
        v.reset({0, 10});
        QVERIFY(!v.held());
        QCOMPARE(v.shown(), (TimeRange{0, 10}));
    }

    void nearestByKey_data()
    {
        QTest::addColumn<std::vector<double>>("keys");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");   // -1: none
        const std::vector<double> k{10, 20, 20, 20, 30, 40};
        QTest::newRow("empty") << std::vector<double>{} << 5.0 << -1;
        QTest::newRow("one") << std::vector<double>{7} << 100.0 << 0;
        QTest::newRow("before the first") << k << -5.0 << 0;
        QTest::newRow("after the last") << k << 1e9 << 5;
        QTest::newRow("on a key") << k << 30.0 << 4;
        QTest::newRow("nearer the later") << k << 36.0 << 5;
        QTest::newRow("nearer the earlier") << k << 34.0 << 4;
        QTest::newRow("halfway: the earlier") << k << 35.0 << 4;
        QTest::newRow("on equal keys: the first") << k << 20.0 << 1;
        QTest::newRow("after equal keys: their first") << k << 24.0 << 1;
        QTest::newRow("halfway after equal keys: their first") << k << 25.0 << 1;
        QTest::newRow("before equal keys: their first") << k << 16.0 << 1;
        QTest::newRow("not a number") << k << NaN << -1;
    }
    void nearestByKey()
    {
        QFETCH(std::vector<double>, keys);
        QFETCH(double, x);
        QFETCH(int, index);
        const auto it = ::nearestByKey(keys.cbegin(), keys.cend(), x, [](double k) { return k; });
        QCOMPARE(it == keys.cend() ? -1 : int(it - keys.cbegin()), index);
    }
};

QTEST_GUILESS_MAIN(TimeViewTest)
#include "tst_timeview.moc"
