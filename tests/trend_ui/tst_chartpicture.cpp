// The graph window's chart drawn from the per pixel column summary of its
// curves is the picture the chart draws from every point: rendered both ways
// offscreen (as the screen shows it, as exported, as printed; smoothed and
// not) for 1, 2, 4 and 6 curves with markers, after a fill, after recorder
// samples that add and drop points, with the time axis zoomed and panned,
// after a resize, and while samples drain a view held over the oldest
// records.
//
// The tolerance is no pixel at all: the summary hands the chart the very
// points its own thinning picks from every point, and what is drawn another
// way (markers gathered into one picture) sets the very same pixels; any
// differing pixel is a fault.
#include <QtTest>

#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

#include "devices/Cp1251.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"
#include "tests/support/Doubles.h"
#include "tests/trend_ui/Pictures.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/TableFile.h"
#include "trend/ui/ChartCurve.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/ChartView.h"
#include "trend/ui/TFGR.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Channel c at record i, one of six shapes: a sine, noise, a flat line,
// a sine with runs that are not numbers, a sine reaching past the axis, and
// steps.
double shape(int c, int i)
{
    switch (c) {
    case 1: return 80 * std::sin(i / 60.0);
    case 2: return double(int((i * 2654435761u) % 1000u)) / 10.0 - 50;
    case 3: return 25;
    case 4: return (i / 500) % 3 == 1 && i % 7 != 0 ? NaN : 60 * std::cos(i / 90.0);
    case 5: return 150 * std::sin(i / 200.0);
    default: return double(((i / 250) % 5) * 30 - 60);
    }
}

struct Rig {
    QTemporaryDir dir;
    FixedClock clock;
    RecordingPrompts prompts;
    PdfFilePrinter printer{dir.filePath("chart.pdf")};
    Instrument inst;
    Settings settings;
    TrendBuffer trend;
    Files files;
    std::unique_ptr<TFGR> graph;
    double t0 = EncodeDateTime(2007, 3, 5, 0, 0, 0);
    int next = 0;

    Rig(int records, int curveIndex)
    {
        files.StartDir = dir.path();
        files.TableFileName = LiveTableName();
        inst.ChannelCount = 6;
        inst.ValueCount = 6;
        for (int c = 1; c <= 6; ++c) {
            inst.channels().ChannelNames[c] = QStringToCp1251(QStringLiteral("Канал %1").arg(c));
            inst.channels().Decimals[c] = 1;
            inst.channels().GraphMin[c] = -100;
            inst.channels().GraphMax[c] = 100;
            inst.channels().ScaleDivision[c] = 20;
        }
        settings.SeriesChannel = {0, 1, 2, 3, 4, 5};
        settings.SampleInterval = 1;
        settings.MaxRecords = records;
        settings.GraphCountIndex = curveIndex;
        settings.AutosaveMinutes = 120;
        settings.GraphFlags = FlagRecording | FlagTime | FlagSeconds;
        graph = std::make_unique<TFGR>(inst, settings, trend, files, clock, prompts, printer);
        for (int i = 0; i < records; ++i)
            add();
        graph->openFromPanel();
        graph->resize(900, 560);
        QCoreApplication::processEvents();
    }
    // Records a second apart, with an hour's gap after every 3000th.
    double timeOf(int i) const { return t0 + (i + (i / 3000) * 3600) * SecondDays; }
    void add()
    {
        double v[8] = {};
        for (int c = 1; c <= 6; ++c)
            v[c - 1] = shape(c, next);
        trend.append(timeOf(next), v, 8);
        ++next;
    }
    // n recorder samples, each dropping the oldest record (or none, the
    // trend below its maximum).
    void sample(int n, bool drop = true)
    {
        LinkState link;
        link.LinkOpen = 1;
        RecorderControls rc = graph->recorderControls();
        rc.maxRecords = drop ? trend.count() : trend.count() + n;
        trend.AutosaveTime = 1e9;
        for (int k = 0; k < n; ++k) {
            for (int c = 1; c <= 6; ++c)
                inst.channels().Values[c] = float(shape(c, next));
            link.NewSample = 1;
            QVERIFY(RecorderRun(trend, link, inst, rc, timeOf(next), graph.get(), {}) & RecorderSampled);
            ++next;
        }
        QCoreApplication::processEvents();
    }
    ChartCurve *curve(int n) const { return qobject_cast<ChartCurve *>(graph->curve(n)); }
    // Lines and markers smoothed (the chart's default) or not.
    void smooth(bool on)
    {
        for (int n = 1; n <= 6; ++n) {
            curve(n)->setAntialiased(on);
            curve(n)->setAntialiasedScatters(on);
        }
    }
    void summarise(bool on)
    {
        for (int n = 1; n <= 6; ++n)
            curve(n)->setSummarised(on);
    }
    int gatheredDraws() const
    {
        int n = 0;
        for (int c = 1; c <= 6; ++c)
            n += curve(c)->gatheredDraws();
        return n;
    }
    // What the screen shows: the chart drawn into its buffers, as a repaint
    // does, and the buffers put on the widget.
    QImage picture() const
    {
        QCustomPlot *chart = graph->chart();
        chart->replot(QCustomPlot::rpImmediateRefresh);
        return chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The chart drawn for export, straight onto a picture of its own.
    QImage exported() const
    {
        QCustomPlot *chart = graph->chart();
        return chart->toPixmap(chart->width(), chart->height()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The chart's picture from the summary, then from every point: as the
// screen shows it and as exported. On screen the summary is the one kept up
// to date since the last picture; exported, one built afresh. With gathered
// set, the summary's picture on screen (at the screen's scale) must have put
// markers down at once.
void compareBothWays(Rig &rig, const QString &when, bool gathered = false)
{
    for (const bool screen : {true, false}) {
        const int before = rig.gatheredDraws();
        const QImage summarised = screen ? rig.picture() : rig.exported();
        if (screen && gathered)
            QVERIFY2(rig.gatheredDraws() > before,
                     qPrintable(QStringLiteral("%1: markers drawn one by one at scale %2")
                                    .arg(when)
                                    .arg(rig.graph->chart()->devicePixelRatioF())));
        rig.summarise(false);
        const QImage everyPoint = screen ? rig.picture() : rig.exported();
        rig.summarise(true);
        const int differing = differingPixels(summarised, everyPoint);
        if (differing != 0) {
            summarised.save(QDir::temp().filePath("chart-summarised.png"));
            everyPoint.save(QDir::temp().filePath("chart-everypoint.png"));
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1, %2: %3 pixels differ")
                                                .arg(when, screen ? "kept, screen" : "built afresh, exported")
                                                .arg(differing)));
    }
}

// A wheel notch (120: one in) at pos over the chart.
void wheel(QCustomPlot *chart, QPoint pos, int delta)
{
    QWheelEvent e(pos, chart->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &e);
    QCoreApplication::processEvents();
}

// Pixels in the colour of curve 1 (red): the curves were drawn at all.
int redPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == qRgb(255, 0, 0);
    return n;
}

QImage pdfPage(const QString &pdf, const QString &stem)
{
    const QString tool = QStandardPaths::findExecutable("pdftoppm");
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {"-png", "-r", "150", "-singlefile", pdf, stem});
    p.waitForFinished(60000);
    return QImage(stem + ".png");
}

}

class TestChartPicture : public QObject {
    Q_OBJECT
private slots:
    void sameAsEveryPoint_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("curveIndex");
        // 1, 2, 4 and 6 curves; few points (drawn one by one), many (thinned).
        for (int records : {1500, 40000})
            for (int idx = 0; idx <= 3; ++idx)
                QTest::newRow(qPrintable(QStringLiteral("%1 records, curve index %2").arg(records).arg(idx)))
                    << records << idx;
    }
    void sameAsEveryPoint()
    {
        QFETCH(int, records);
        QFETCH(int, curveIndex);
        Rig rig(records, curveIndex);
        // Many points: markers thick enough to be put down at once, at any
        // screen scale that is a whole number of sixteenths (1, 1.25, 1.5, 2;
        // at others, such as 1.1, they are drawn one by one).
        const double scale = rig.graph->chart()->devicePixelRatioF();
        const bool dense = records >= 40000 && std::floor(scale * 16) == scale * 16;
        QVERIFY(redPixels(rig.picture()) > 100);
        compareBothWays(rig, "filled", dense);
        // Samples add a point at the end and drop the oldest; the time axis
        // moves on with them now and then.
        rig.sample(700);
        compareBothWays(rig, "after samples", dense);
        // The time axis zoomed around a point and panned, as the user's wheel
        // and drag move it; then samples while that view is held.
        QCPAxis *time = rig.graph->chart()->xAxis;
        const QCPRange home = time->range();
        const double at = home.lower + 0.37 * home.size();
        time->setRange(at - 0.3 * (at - home.lower), at + 0.3 * (home.upper - at));
        compareBothWays(rig, "zoomed", dense);
        time->setRange(time->range() + 0.21 * time->range().size());
        compareBothWays(rig, "panned", dense);
        rig.sample(300);
        time->setRange(time->range());
        compareBothWays(rig, "samples with the view held", dense);
        time->setRange(home);
        // Another width: other pixel columns.
        rig.graph->resize(1234, 600);
        QCoreApplication::processEvents();
        compareBothWays(rig, "resized", dense);
        // Unsmoothed, the line is drawn another way too (its segments at once).
        rig.smooth(false);
        compareBothWays(rig, "not smoothed", dense);
    }

    // A view the user holds over the oldest records while the recorder drops
    // them, one a sample (and adds one past the view): the columns of that
    // view are kept up to date until nothing of it is left, and the chart
    // goes on. Drawn after every sample, or after many samples at once; the
    // picture is at every step the one a twin chart draws from every point
    // (drawn both ways on one chart, its columns would be built anew), and at
    // the end also the one of columns built afresh.
    void drainedHeldView_data()
    {
        QTest::addColumn<int>("between");   // samples between two pictures
        QTest::newRow("one by one") << 1;
        QTest::newRow("many between two pictures") << 700;
    }
    void drainedHeldView()
    {
        QFETCH(int, between);
        Rig rig(20000, 0);
        Rig twin(20000, 0);
        twin.summarise(false);
        const int home = rig.curve(1)->builds();
        // Thirteen notches in at the plot's left edge: the oldest 2300 or so
        // records (before the first hour's gap), several to a pixel column.
        for (Rig *r : {&rig, &twin}) {
            QCustomPlot *chart = r->graph->chart();
            const QRect plot = chart->axisRect()->rect();
            for (int k = 0; k < 13; ++k)
                wheel(chart, QPoint(plot.left(), plot.center().y()), 120);
            QVERIFY(r->graph->chartView()->held());
        }
        QCPAxis *time = rig.graph->chart()->xAxis;
        const QCPRange view = time->range();
        // Drawn from columns laid out for the view.
        QVERIFY(rig.curve(1)->builds() > home);
        QCOMPARE(twin.graph->chart()->xAxis->range(), view);
        int shown = 0;
        while (rig.trend.TrendTime(shown + 1) <= view.upper)
            ++shown;
        QVERIFY2(shown > 2 * rig.graph->chart()->axisRect()->width() && shown < 3000, qPrintable(QString::number(shown)));
        auto compare = [&](const QString &when) {
            const QImage kept = rig.picture();
            const int differing = differingPixels(kept, twin.picture());
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels differ").arg(when).arg(differing)));
        };
        compare(QStringLiteral("held"));
        const int builds = rig.curve(1)->builds();
        for (int dropped = 0, twinDropped = 0; dropped < shown + 5;) {
            rig.sample(between);
            dropped += between;
            QCOMPARE(time->range(), view);
            if (between > 1 || dropped % 250 == 0 || dropped >= shown - 5) {
                // The twin catches up at once: what it draws between matters not.
                twin.sample(dropped - twinDropped);
                twinDropped = dropped;
                compare(QStringLiteral("%1 dropped").arg(dropped));
            }
        }
        // The kept columns drew every picture while the view thinned its
        // points: no build after the first.
        QCOMPARE(rig.curve(1)->builds(), builds);
        compareBothWays(rig, "drained");
    }

    // Samples (none dropping a record) while the user's view shows other
    // pixel columns, a view of too few records to thin, reached from the
    // program's range in one step; then the program's range, unmoved, back on
    // the axis: its columns took no sample at the other view's pixel edges,
    // the picture is every point's.
    void samplesWhileAnotherViewIsShown()
    {
        Rig rig(40000, 0);
        QCustomPlot *chart = rig.graph->chart();
        const QCPRange home = chart->xAxis->range();
        rig.picture();
        const int builds = rig.curve(1)->builds();
        const QRect plot = chart->axisRect()->rect();
        wheel(chart, plot.center(), 20 * 120);
        rig.sample(200, false);
        // The other view laid out no columns of its own.
        QCOMPARE(rig.curve(1)->builds(), builds);
        QVERIFY(rig.graph->chartView()->release());
        QCOMPARE(chart->xAxis->range(), home);
        compareBothWays(rig, "back");
    }

    // A view of ten seconds thinned (records of one second by the hundred, as
    // a table may hold them) and a record three years later added to its
    // columns: that record lies billions of pixels off the plot, its pixel
    // edge is worked out all the same; the picture is every point's.
    void recordYearsOffAThinnedView()
    {
        QCustomPlot chart;
        chart.resize(600, 400);
        auto *curve = new ChartCurve(chart.xAxis, chart.yAxis);
        curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
        const double t0 = EncodeDateTime(2007, 3, 5, 9, 0, 0);
        QVector<QCPGraphData> points;
        for (int i = 0; i < 4000; ++i)
            points << QCPGraphData(t0 + (i / 400) * SecondDays, std::sin(i * 0.1));
        curve->setPoints(points);
        chart.xAxis->setRange(t0 - SecondDays, t0 + 12 * SecondDays);
        chart.yAxis->setRange(-1.5, 1.5);
        auto picture = [&](bool summarised) {
            curve->setSummarised(summarised);
            return chart.toPixmap(600, 400).toImage().convertToFormat(QImage::Format_RGB32);
        };
        picture(true);
        QCOMPARE(curve->builds(), 1);
        const double later = EncodeDateTime(2010, 3, 5, 9, 0, 0);
        QVERIFY(chart.xAxis->coordToPixel(later) > double(std::numeric_limits<int>::max()));
        curve->appendPoint(later, 0.5);
        const QImage kept = chart.toPixmap(600, 400).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(differingPixels(kept, picture(false)), 0);
    }

    // Repaints with nothing changed read the summary; a sample keeps it up
    // to date (at most a new build when the first column went and moved the
    // pixel edges the chart counts from).
    void repaintsReadTheSummary()
    {
        Rig rig(40000, 3);
        QCustomPlot *chart = rig.graph->chart();
        chart->replot();
        int builds = 0;
        for (int n = 1; n <= 6; ++n) {
            QVERIFY(rig.curve(n)->builds() >= 1);   // drawn from the summary
            builds += rig.curve(n)->builds();
        }
        chart->replot();
        chart->replot();
        int again = 0;
        for (int n = 1; n <= 6; ++n)
            again += rig.curve(n)->builds();
        QCOMPARE(again, builds);
        // 40000 records over about 870 columns: some 46 per column. A hundred
        // samples empty two or three first columns, each a build at most
        // per curve; a walk of every point per repaint would be 600 builds.
        for (int k = 0; k < 100; ++k) {
            rig.sample(1);
            chart->replot();
        }
        int after = 0;
        for (int n = 1; n <= 6; ++n)
            after += rig.curve(n)->builds();
        QVERIFY2(after - again <= 6 * 4, qPrintable(QString::number(after - again)));
    }

    // A zoom or pan step lays the columns out anew from the pyramid of each
    // curve, which the points built once: no step builds it again.
    void movedAxisReadsThePyramid()
    {
        Rig rig(40000, 3);
        QCustomPlot *chart = rig.graph->chart();
        chart->replot();
        auto count = [&](int (ChartCurve::*what)() const) {
            int n = 0;
            for (int c = 1; c <= 6; ++c)
                n += (rig.curve(c)->*what)();
            return n;
        };
        const int pyramids = count(&ChartCurve::pyramidBuilds);
        const int builds = count(&ChartCurve::builds);
        QCOMPARE(pyramids, 6);
        QCPAxis *time = chart->xAxis;
        for (int k = 0; k < 5; ++k) {
            time->scaleRange(0.85, time->range().center());
            chart->replot();
            time->moveRange(0.01 * time->range().size());
            chart->replot();
            rig.sample(1);
            chart->replot();
        }
        QCOMPARE(count(&ChartCurve::pyramidBuilds), pyramids);
        QVERIFY(count(&ChartCurve::builds) >= builds + 6 * 10);
    }

    // "Печать": the chart is laid out at its screen width and the page's
    // proportions, then scaled onto the page; the page drawn from the summary
    // is the one drawn from every point, and the screen's summary is right
    // again after.
    void printedSameAsEveryPoint()
    {
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
            QSKIP("pdftoppm (poppler-utils) is missing: scripts/test installs it");
        Rig rig(40000, 3);
        const QString pdf = rig.dir.filePath("chart.pdf");
        rig.graph->N9Click();
        const QImage summarised = pdfPage(pdf, rig.dir.filePath("summarised"));
        // What the window's graphReopenRequested does in the program.
        QVERIFY(rig.graph->openFromPanel());
        QVERIFY(!summarised.isNull());
        QVERIFY(redPixels(summarised) > 100);
        rig.summarise(false);
        rig.graph->N9Click();
        const QImage everyPoint = pdfPage(pdf, rig.dir.filePath("everypoint"));
        QVERIFY(rig.graph->openFromPanel());
        rig.summarise(true);
        QCOMPARE(differingPixels(summarised, everyPoint), 0);
        compareBothWays(rig, "after printing");
    }
};

QTEST_MAIN(TestChartPicture)
#include "tst_chartpicture.moc"
