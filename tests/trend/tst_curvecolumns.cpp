// The per pixel column summary of a curve: columns as the chart's sampling
// forms them, and kept equal to a fresh build while points are added at the
// end and dropped from the front; the pyramid of lowest and highest values
// that builds them without walking every point gives what a walk gives.
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "trend/CurveColumns.h"
#include "trend/ValuePyramid.h"

namespace {

struct Pt {
    double key;
    double value;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Pixels one key unit wide, starting at whole keys.
const CurveColumns::StartOf wholeKeys = [](double key) { return std::floor(key); };

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The columns of c as indices of today's points, for comparing.
struct Flat {
    long long first;
    int count;
    double start, min, max;
    long long minAt, maxAt;
};
std::vector<Flat> flat(const CurveColumns &c)
{
    std::vector<Flat> out;
    for (const CurveColumns::Column &col : c.columns())
        out.push_back({c.indexOf(col.first), col.count, col.start, col.min, col.max, c.indexOf(col.minAt),
                       c.indexOf(col.maxAt)});
    return out;
}

QString differences(const std::vector<Flat> &a, const std::vector<Flat> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 columns, expected %2").arg(a.size()).arg(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const Flat &x = a[i];
        const Flat &y = b[i];
        if (x.first != y.first || x.count != y.count || x.start != y.start || !same(x.min, y.min)
            || !same(x.max, y.max) || x.minAt != y.minAt || x.maxAt != y.maxAt)
            return QStringLiteral("column %1: first %2/%3 count %4/%5 min %6@%7/%8@%9 max %10@%11/%12@%13")
                .arg(i).arg(x.first).arg(y.first).arg(x.count).arg(y.count)
                .arg(x.min).arg(x.minAt).arg(y.min).arg(y.minAt).arg(x.max).arg(x.maxAt).arg(y.max).arg(y.maxAt);
    }
    return {};
}

}

class TestCurveColumns : public QObject {
    Q_OBJECT
private slots:
    // A column per pixel that holds points; lowest and highest are the first
    // points holding them; a value that is not a number never wins, except as
    // the first value, which then stays both.
    void columnsOfAFixture_data()
    {
        QTest::addColumn<QVector<double>>("keys");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<QVector<int>>("counts");
        QTest::addColumn<QVector<double>>("mins");
        QTest::addColumn<QVector<int>>("minAt");
        QTest::addColumn<QVector<double>>("maxs");
        QTest::addColumn<QVector<int>>("maxAt");
        QTest::newRow("columns with gaps")
            << QVector<double>{0.1, 0.5, 0.9, 1.2, 3.4, 3.5} << QVector<double>{5, 2, 9, 4, 1, 1}
            << QVector<int>{3, 1, 2} << QVector<double>{2, 4, 1} << QVector<int>{1, 3, 4}
            << QVector<double>{9, 4, 1} << QVector<int>{2, 3, 4};
        QTest::newRow("ties keep the first")
            << QVector<double>{0, 0.2, 0.4, 0.6} << QVector<double>{3, 1, 7, 1} << QVector<int>{4}
            << QVector<double>{1} << QVector<int>{1} << QVector<double>{7} << QVector<int>{2};
        QTest::newRow("not a number inside")
            << QVector<double>{0, 0.2, 0.4, 0.6} << QVector<double>{1, NaN, 0, 3} << QVector<int>{4}
            << QVector<double>{0} << QVector<int>{2} << QVector<double>{3} << QVector<int>{3};
        QTest::newRow("not a number first")
            << QVector<double>{0, 0.2, 0.4} << QVector<double>{NaN, 1, 2} << QVector<int>{3}
            << QVector<double>{NaN} << QVector<int>{0} << QVector<double>{NaN} << QVector<int>{0};
        QTest::newRow("equal keys")
            << QVector<double>{2, 2, 2, 5} << QVector<double>{1, 2, 0, 4} << QVector<int>{3, 1}
            << QVector<double>{0, 4} << QVector<int>{2, 3} << QVector<double>{2, 4} << QVector<int>{1, 3};
    }
    void columnsOfAFixture()
    {
        QFETCH(QVector<double>, keys);
        QFETCH(QVector<double>, values);
        QFETCH(QVector<int>, counts);
        QFETCH(QVector<double>, mins);
        QFETCH(QVector<int>, minAt);
        QFETCH(QVector<double>, maxs);
        QFETCH(QVector<int>, maxAt);
        std::vector<Pt> pts;
        for (int i = 0; i < keys.size(); ++i)
            pts.push_back({keys[i], values[i]});
        CurveColumns c;
        c.build(pts.data(), 0, pts.size(), 1.0, wholeKeys);
        QVERIFY(c.valid());
        QCOMPARE(int(c.columns().size()), counts.size());
        long long first = 0;
        for (int i = 0; i < counts.size(); ++i) {
            const CurveColumns::Column &col = c.columns()[i];
            QCOMPARE(col.first, first);
            QCOMPARE(col.start, std::floor(keys[int(first)]));
            QCOMPARE(col.count, counts[i]);
            QVERIFY2(same(col.min, mins[i]), qPrintable(QString::number(col.min)));
            QVERIFY2(same(col.max, maxs[i]), qPrintable(QString::number(col.max)));
            QCOMPARE(col.minAt, minAt[i]);
            QCOMPARE(col.maxAt, maxAt[i]);
            first += counts[i];
        }
    }

    // A column belongs to the pixel edge its first point starts at: with a
    // pixel wider than the edges' spacing, dropping that point moves the
    // edge, and the summary says it is stale instead of keeping a column the
    // chart would form otherwise.
    void droppingTheEdgePointMakesItStale()
    {
        std::deque<Pt> pts{{0.1, 1}, {1.2, 2}, {1.4, 3}, {2.0, 4}};
        CurveColumns c;
        std::vector<Pt> v(pts.begin(), pts.end());
        c.build(v.data(), 0, v.size(), 1.5, wholeKeys);
        QCOMPARE(int(c.columns().size()), 2);   // {0.1, 1.2, 1.4} {2.0}
        v.erase(v.begin());
        c.dropFirst(v.data(), wholeKeys);
        QVERIFY(!c.valid());
    }

    // Columns over the oldest points of a longer curve (a view held over
    // them) while the oldest points go: each drop takes a point off the first
    // column, the columns stay a fresh build's over what is left of them, and
    // once their last point went they are stale, whatever goes after.
    void drainedPastTheirEnd()
    {
        std::vector<Pt> pts;
        for (int i = 0; i < 12; ++i)
            pts.push_back({i * 0.5, double((i * 7) % 5)});
        CurveColumns kept;
        kept.build(pts.data(), 0, 5, 1.0, wholeKeys);   // {0, 0.5} {1, 1.5} {2}
        QCOMPARE(int(kept.columns().size()), 3);
        for (int drop = 1; drop <= 8; ++drop) {
            pts.erase(pts.begin());
            kept.dropFirst(pts.data(), wholeKeys);
            if (drop >= 5) {
                QVERIFY2(!kept.valid(), qPrintable(QStringLiteral("drop %1").arg(drop)));
                continue;
            }
            QVERIFY(kept.valid());
            QCOMPARE(kept.beginIndex(), 0LL);
            QCOMPARE(kept.endIndex(), 5LL - drop);
            CurveColumns fresh;
            fresh.build(pts.data(), 0, 5 - drop, 1.0, wholeKeys);
            const QString diff = differences(flat(kept), flat(fresh));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("drop %1: %2").arg(drop).arg(diff)));
        }
    }

    // Random curves: points added (runs of one key, gaps, values that are not
    // numbers) and dropped from the front, the columns built from a point
    // inside the curve or from its first, to its end or over its oldest
    // points only (a view held over them: points added later are not theirs,
    // and drops drain them); after every step the kept columns equal a fresh
    // build over the same points.
    void keptEqualToAFreshBuild_data()
    {
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("held");   // points the columns cover, 0: to the end
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u}) {
            for (int begin : {0, 7})
                QTest::newRow(qPrintable(QStringLiteral("seed %1 from %2").arg(seed).arg(begin))) << begin << 0 << seed;
            QTest::newRow(qPrintable(QStringLiteral("seed %1, the oldest 12").arg(seed))) << 0 << 12 << seed;
        }
    }
    void keptEqualToAFreshBuild()
    {
        QFETCH(int, begin);
        QFETCH(int, held);
        QFETCH(quint32, seed);
        QRandomGenerator rnd(seed);
        std::vector<Pt> pts;
        double key = 0;
        auto next = [&] {
            const int r = int(rnd.bounded(10));
            key += r == 0 ? 0.0 : r < 8 ? rnd.bounded(0.4) : rnd.bounded(3.0);
            const double v = rnd.bounded(5) == 0 ? NaN : double(rnd.bounded(20));
            return Pt{key, v};
        };
        for (int i = 0; i < 40; ++i)
            pts.push_back(next());
        auto end = [&] { return held > 0 ? std::min<long long>(held, pts.size()) : (long long)pts.size(); };
        CurveColumns kept;
        kept.build(pts.data(), begin, end(), 1.0, wholeKeys);
        int builds = 1;
        for (int step = 0; step < 400; ++step) {
            const bool add = pts.size() < 10 || rnd.bounded(3) != 0;
            // The last point the columns hold is the only one whose drop may
            // make them stale (whole-key edges never move).
            const bool last = kept.beginIndex() == 0 && kept.endIndex() == 1;
            if (add) {
                const bool theirs = kept.endIndex() == (long long)pts.size();
                pts.push_back(next());
                if (theirs)
                    kept.append(pts.back().key, pts.back().value, wholeKeys);
            } else {
                pts.erase(pts.begin());
                kept.dropFirst(pts.data(), wholeKeys);
            }
            if (!kept.valid()) {
                QVERIFY2(!add && last, qPrintable(QStringLiteral("step %1: stale").arg(step)));
                kept.build(pts.data(), 0, end(), 1.0, wholeKeys);
                ++builds;
                continue;
            }
            // Points dropped from before the columns' start only move their
            // indices down.
            const long long from = kept.beginIndex();
            if (held == 0)
                QCOMPARE(kept.endIndex(), (long long)pts.size());
            CurveColumns fresh;
            fresh.build(pts.data(), from, kept.endIndex(), 1.0, wholeKeys);
            const QString diff = differences(flat(kept), flat(fresh));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(diff)));
        }
        // Columns over the whole curve are never stale; held ones were
        // drained (and built again) more than once.
        if (held == 0)
            QCOMPARE(builds, 1);
        else
            QVERIFY2(builds > 2, qPrintable(QString::number(builds)));
    }

    // The chart thins markers at two points a pixel or more, counting the
    // span in whole pixels; far more pixels than an int holds (a view of
    // seconds between records years apart) thin nothing.
    void thinnedAtTwoPointsAPixel_data()
    {
        QTest::addColumn<long long>("count");
        QTest::addColumn<double>("span");
        QTest::addColumn<bool>("thinned");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("two a whole pixel") << 22LL << 10.7 << true;
        QTest::newRow("one fewer") << 21LL << 10.7 << false;
        QTest::newRow("two on one pixel") << 2LL << 0.0 << true;
        QTest::newRow("one point") << 1LL << 0.0 << false;
        QTest::newRow("an int's worth when doubled") << 100000LL << 1.5e9 << false;
        QTest::newRow("no int holds it") << 2LL << 6.5e9 << false;
        QTest::newRow("infinite") << 2LL << inf << false;
        QTest::newRow("not a number") << 2LL << NaN << false;
    }
    void thinnedAtTwoPointsAPixel()
    {
        QFETCH(long long, count);
        QFETCH(double, span);
        QFETCH(bool, thinned);
        QCOMPARE(CurveColumns::markersThinned(count, span), thinned);
    }

    // A marker about every four pixels of a column's height, rounded half
    // up; a stride no int holds (a flat column's) is every point.
    void markerStrides_data()
    {
        QTest::addColumn<long long>("count");
        QTest::addColumn<double>("span");
        QTest::addColumn<long long>("stride");
        QTest::newRow("ten") << 40LL << 16.0 << 10LL;
        QTest::newRow("a half up") << 10LL << 16.0 << 3LL;
        QTest::newRow("below one") << 3LL << 100.0 << 1LL;
        QTest::newRow("2^30") << 65536LL << std::ldexp(1.0, -12) << (1LL << 30);
        QTest::newRow("2^31, past an int") << 65536LL << std::ldexp(1.0, -13) << 1LL;
        QTest::newRow("a hair's height") << 100000LL << 1e-300 << 1LL;
        QTest::newRow("flat") << 50LL << 0.0 << 1LL;
        QTest::newRow("not a number") << 50LL << NaN << 1LL;
    }
    void markerStrides()
    {
        QFETCH(long long, count);
        QFETCH(double, span);
        QFETCH(long long, stride);
        QCOMPARE(CurveColumns::markerStride(count, span), stride);
    }

    // Any run of points: the pyramid's lowest and highest, and the first
    // points holding them, are a walk's (values that are not numbers passed
    // over, ties to the first, equal values of either zero's sign), also
    // after points were added and the oldest dropped past block edges.
    void pyramidSpansAreAWalks_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("count");
        for (quint32 seed : {1u, 2u})
            for (int count : {1, 17, 300, 5000})
                QTest::newRow(qPrintable(QStringLiteral("seed %1, %2 points").arg(seed).arg(count))) << seed << count;
    }
    void pyramidSpansAreAWalks()
    {
        QFETCH(quint32, seed);
        QFETCH(int, count);
        QRandomGenerator rnd(seed);
        auto value = [&] {
            const int r = int(rnd.bounded(12));
            return r == 0 ? NaN : r == 1 ? -0.0 : double(rnd.bounded(9)) - 4;
        };
        std::vector<Pt> pts;
        for (int i = 0; i < count; ++i)
            pts.push_back({double(i), value()});
        ValuePyramid pyramid;
        pyramid.build(pts.data(), pts.size());
        auto check = [&](const char *when) {
            const long long n = pts.size();
            for (int k = 0; k < 200; ++k) {
                const long long a = n == 0 ? 0 : rnd.bounded(quint32(n));
                const long long b = a + rnd.bounded(quint32(n - a + 1));
                const ValuePyramid::Span got = pyramid.span(pts.data(), a, b);
                ValuePyramid::Span walk;
                for (long long i = a; i < b; ++i)
                    if (!std::isnan(pts[size_t(i)].value) && (walk.empty() || pts[size_t(i)].value < walk.min)) {
                        walk.min = pts[size_t(i)].value;
                        walk.minAt = i;
                    }
                for (long long i = a; i < b; ++i)
                    if (!std::isnan(pts[size_t(i)].value) && (walk.maxAt < 0 || pts[size_t(i)].value > walk.max)) {
                        walk.max = pts[size_t(i)].value;
                        walk.maxAt = i;
                    }
                QVERIFY2(got.minAt == walk.minAt && got.maxAt == walk.maxAt && same(got.min, walk.min)
                             && same(got.max, walk.max) && std::signbit(got.min) == std::signbit(walk.min),
                         qPrintable(QStringLiteral("%1, [%2, %3): min %4@%5/%6@%7 max %8@%9/%10@%11")
                                        .arg(when).arg(a).arg(b).arg(got.min).arg(got.minAt).arg(walk.min)
                                        .arg(walk.minAt).arg(got.max).arg(got.maxAt).arg(walk.max).arg(walk.maxAt)));
            }
        };
        check("built");
        // Dropping past 16^2 points crosses edges of two levels of blocks.
        for (int step = 0; step < 600; ++step) {
            if (pts.empty() || rnd.bounded(2) == 0) {
                pts.push_back({pts.empty() ? 0.0 : pts.back().key + 1, value()});
                pyramid.append(pts.back().value);
            } else {
                pts.erase(pts.begin());
                pyramid.dropFirst();
            }
            if (step % 50 == 0)
                check("kept");
        }
        check("kept");
    }

    // Columns laid out by searching the keys and summed up by the pyramid are
    // the columns of a walk over every point: runs of one key, gaps, values
    // that are not numbers (also first in a column), and pixels of other
    // widths; from the first point or one inside, to the end or before it;
    // also after the pyramid was kept while points came and went.
    void builtFromThePyramidAsByAWalk_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("eps");
        for (quint32 seed : {1u, 2u, 3u})
            for (double eps : {0.5, 1.0, 2.5, 40.0})
                QTest::newRow(qPrintable(QStringLiteral("seed %1, pixel %2").arg(seed).arg(eps))) << seed << eps;
    }
    void builtFromThePyramidAsByAWalk()
    {
        QFETCH(quint32, seed);
        QFETCH(double, eps);
        QRandomGenerator rnd(seed);
        const CurveColumns::StartOf edges = [eps](double key) { return std::floor(key / eps) * eps; };
        std::vector<Pt> pts;
        double key = 0;
        auto next = [&] {
            const int r = int(rnd.bounded(10));
            // Dense stretches (many points a pixel) and sparse ones.
            key += r == 0 ? 0.0 : r < 8 ? rnd.bounded(r < 4 ? 0.05 : 0.4) : rnd.bounded(3.0);
            return Pt{key, rnd.bounded(6) == 0 ? NaN : double(rnd.bounded(20))};
        };
        for (int i = 0; i < 3000; ++i)
            pts.push_back(next());
        ValuePyramid pyramid;
        pyramid.build(pts.data(), pts.size());
        auto compare = [&](const char *when) {
            const long long n = pts.size();
            for (const auto &[from, to] : {std::pair<long long, long long>{0, n}, {n / 3, n}, {17, n - 40}, {n / 2, n / 2 + 5}}) {
                CurveColumns walked;
                walked.build(pts.data(), from, to, eps, edges);
                CurveColumns searched;
                searched.build(pts.data(), pyramid, from, to, eps, edges);
                QCOMPARE(searched.endIndex(), to);
                const QString diff = differences(flat(searched), flat(walked));
                QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1, [%2, %3): %4").arg(when).arg(from).arg(to).arg(diff)));
            }
        };
        compare("built");
        for (int i = 0; i < 500; ++i) {
            pts.erase(pts.begin());
            pyramid.dropFirst();
            pts.push_back(next());
            pyramid.append(pts.back().value);
        }
        compare("kept");
    }
};

QTEST_GUILESS_MAIN(TestCurveColumns)
#include "tst_curvecolumns.moc"
