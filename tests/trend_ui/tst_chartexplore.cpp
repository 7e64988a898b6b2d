// The graph window's chart explored with the mouse and the keyboard, offscreen,
// through real wheel, mouse and key events: the time axis zoomed around the
// pointer (also down to seconds over a gap of years), panned by a drag, a
// held view left alone by the recorder, the program's range back by a double
// click or Home; the readout of the record nearest to the pointer.
#include <QtTest>

#include <QAction>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

#include "devices/Cp1251.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "tests/trend_ui/PdfText.h"
#include "tests/trend_ui/Pictures.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/TableFile.h"
#include "trend/ui/ChartCurve.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/ChartReadout.h"
#include "trend/ui/ChartView.h"
#include "trend/ui/TFGR.h"

Q_DECLARE_METATYPE(ChartReadout::Line)

namespace {

const double T0 = EncodeDateTime(2007, 3, 5, 9, 0, 0);

struct State {
    Instrument inst;
    Settings settings;
    TrendBuffer trend;
    Files files;
};

// Twenty records 5 s apart from 09:00:00.
QVector<double> twentyRecords()
{
    QVector<double> times;
    for (int i = 0; i < 20; ++i)
        times << T0 + i * 5 * SecondDays;
    return times;
}

// A three-channel instrument, two curves (channel 1 on the left axis, channel
// 2 on the right), labels with date, time and seconds; records at the times
// given, channel 1 at i * 0.5 (one decimal), channel 2 at i (two decimals).
// The window shown and drawn.
struct Rig {
    QTemporaryDir dir;
    FixedClock clock;
    RecordingPrompts prompts;
    PdfFilePrinter printer{dir.filePath("chart.pdf")};
    State ctx;
    std::unique_ptr<TFGR> graph;
    QCustomPlot *chart = nullptr;
    int replots = 0;

    explicit Rig(const QVector<double> &times = twentyRecords())
    {
        ctx.files.StartDir = dir.path();
        ctx.files.TableFileName = LiveTableName();
        ctx.inst.ChannelCount = 3;
        ctx.inst.ValueCount = 3;
        TChannelSet &cs = ctx.inst.channels();
        for (int c = 1; c <= 8; ++c) {
            cs.ChannelNames[c] = QStringToCp1251(QStringLiteral("Канал %1").arg(c));
            cs.Decimals[c] = uint8_t(c);
            cs.GraphMin[c] = -10;
            cs.GraphMax[c] = 100;
            cs.ScaleDivision[c] = 10;
        }
        Settings &s = ctx.settings;
        s.SeriesChannel = {0, 0, 0, 1, 1, 1};
        s.SampleInterval = 5;
        s.MaxRecords = 10000;
        s.GraphCountIndex = 1;
        s.AutosaveMinutes = 10;
        s.GraphFlags = FlagRecording | FlagDate | FlagTime | FlagSeconds;
        for (int i = 0; i < times.size(); ++i) {
            const double v[8] = {i * 0.5, i * 1.0, 0, 0, 0, 0, 0, 0};
            ctx.trend.append(times[i], v, 8);
        }
        graph = std::make_unique<TFGR>(ctx.inst, ctx.settings, ctx.trend, ctx.files, clock, prompts, printer);
        chart = graph->chart();
        QVERIFY(graph->openFromPanel());
        QVERIFY(QTest::qWaitForWindowExposed(graph.get()));
        QCoreApplication::processEvents();
        QObject::connect(chart, &QCustomPlot::afterReplot, chart, [this] { ++replots; });
    }

    QRect plot() const { return chart->axisRect()->rect(); }
    double timeAt(double x) const { return chart->xAxis->pixelToCoord(x); }
    QPoint at(double time, double share = 0.5) const
    {
        return QPoint(int(std::lround(chart->xAxis->coordToPixel(time))), plot().top() + int(plot().height() * share));
    }
    QCPRange range() const { return chart->xAxis->range(); }

    void wheel(QPoint pos, int delta)
    {
        QWheelEvent e(pos, chart->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &e);
        QCoreApplication::processEvents();
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(chart, (from + to) / 2);
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }
    // n recorder samples 5 s apart after the last record, channel c at c * 10 + i.
    void record(int n)
    {
        LinkState link;
        link.LinkOpen = 1;
        const RecorderControls rc = graph->recorderControls();
        QVERIFY(rc.recording);
        const double from = ctx.trend.TrendTime(ctx.trend.count());
        for (int i = 0; i < n; ++i) {
            for (int c = 1; c <= 8; ++c)
                ctx.inst.channels().Values[c] = float(c * 10 + i);
            link.NewSample = 1;
            QVERIFY(RecorderRun(ctx.trend, link, ctx.inst, rc, from + (i + 1) * 5 * SecondDays, graph.get(), {})
                    & RecorderSampled);
        }
        QCoreApplication::processEvents();
    }
    // The chart as the screen shows it, the curves drawn from their column
    // summaries or from every point.
    QImage picture(bool summarised)
    {
        for (int n = 1; n <= 6; ++n)
            qobject_cast<ChartCurve *>(graph->curve(n))->setSummarised(summarised);
        chart->replot(QCustomPlot::rpImmediateRefresh);
        return chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    double homeMin() const { return T0; }
    double homeMax() const { return ctx.trend.TrendTime(ctx.trend.count()) + FiveMinutes; }
};

bool near(double a, double b) { return std::fabs(a - b) < 1e-3 * SecondDays; }
}

class ChartExploreTest : public QObject {
    Q_OBJECT
private slots:
    void wheelZoomsAroundThePointer_data()
    {
        QTest::addColumn<double>("share");   // of the plot's width, where the pointer is
        QTest::addColumn<int>("delta");      // eighths of a degree
        QTest::addColumn<double>("factor");  // of the span
        QTest::newRow("one notch in, a third across") << 1.0 / 3 << 120 << 0.8;
        QTest::newRow("two notches in, at the left") << 0.0 << 240 << 0.64;
        QTest::newRow("one notch out, near the right") << 0.9 << -120 << 1.25;
    }
    void wheelZoomsAroundThePointer()
    {
        QFETCH(double, share);
        QFETCH(int, delta);
        QFETCH(double, factor);
        Rig rig;
        const QCPRange left = rig.chart->yAxis->range(), right = rig.chart->yAxis2->range();
        const QCPRange before = rig.range();
        QCOMPARE(before.lower, rig.homeMin());
        const QPoint p(rig.plot().left() + int(rig.plot().width() * share), rig.plot().center().y());
        const double under = rig.timeAt(p.x());
        rig.wheel(p, delta);
        QVERIFY(rig.graph->chartView()->held());
        QVERIFY(std::fabs(rig.range().size() - before.size() * factor) < 1e-9);
        // The time under the pointer stays under it.
        QVERIFY(near(rig.timeAt(p.x()), under));
        // Only the time axis moved.
        QCOMPARE(rig.chart->yAxis->range(), left);
        QCOMPARE(rig.chart->yAxis2->range(), right);
        // One replot for the step.
        QCOMPARE(rig.replots, 1);
    }

    void dragPansTheTimeAxis()
    {
        Rig rig;
        const QCPRange left = rig.chart->yAxis->range(), right = rig.chart->yAxis2->range();
        const QCPRange before = rig.range();
        const QPoint from = rig.plot().center();
        const QPoint to = from + QPoint(120, 30);
        const double grabbed = rig.timeAt(from.x());
        rig.drag(from, to);
        QVERIFY(rig.graph->chartView()->held());
        // The time grabbed moved with the pointer; the span is the same.
        QVERIFY(near(rig.timeAt(to.x()), grabbed));
        QVERIFY(rig.range().lower < before.lower);
        QVERIFY(std::fabs(rig.range().size() - before.size()) < 1e-9);
        QCOMPARE(rig.chart->yAxis->range(), left);
        QCOMPARE(rig.chart->yAxis2->range(), right);
        // A click without a move holds no view of its own.
        Rig still;
        QTest::mouseClick(still.chart, Qt::LeftButton, {}, still.plot().center());
        QVERIFY(!still.graph->chartView()->held());
        QCOMPARE(still.range(), QCPRange(still.homeMin(), still.homeMax()));
    }

    // Records of a clock set wrong and of the same clock set right, three
    // years apart, and the wheel over the gap between them notch by notch
    // down to the narrowest view (10 s): the records nearest to the view lie
    // more pixels away than an int holds. The picture is every point's at
    // each notch, samples coming in meanwhile leave the view, and Home shows
    // all again.
    void zoomOverAGapOfYears()
    {
        const double later = EncodeDateTime(2010, 3, 5, 9, 0, 0);
        QVector<double> times;
        for (int i = 0; i < 1500; ++i)
            times << T0 + i * SecondDays;
        for (int i = 0; i < 1500; ++i)
            times << later + i * SecondDays;
        Rig rig(times);
        auto compare = [&rig](const QString &when) {
            const QImage summarised = rig.picture(true);
            const QImage everyPoint = rig.picture(false);
            rig.picture(true);
            const int differing = differingPixels(summarised, everyPoint);
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels differ").arg(when).arg(differing)));
        };
        // Both stretches, a pixel column each: thinned.
        compare(QStringLiteral("all"));
        const QCPRange home = rig.range();
        const QPoint centre = rig.plot().center();
        int notches = 0;
        for (QCPRange before; notches < 200 && rig.range() != before; ++notches) {
            before = rig.range();
            rig.wheel(centre, 120);
            compare(QStringLiteral("notch %1").arg(notches + 1));
        }
        QVERIFY2(notches > 60 && notches < 200, qPrintable(QString::number(notches)));
        QVERIFY(std::fabs(rig.range().size() - TimeView::MinSpan) < 1e-6 * TimeView::MinSpan);
        QVERIFY(rig.range().lower > T0 + 1500 * SecondDays && rig.range().upper < later);
        // 10 s across the plot: the records on either side lie billions of
        // pixels off it.
        QVERIFY(rig.chart->xAxis->coordToPixel(later) > double(std::numeric_limits<int>::max()));
        QVERIFY(rig.chart->xAxis->coordToPixel(T0) < double(std::numeric_limits<int>::min()));
        const QCPRange mine = rig.range();
        rig.record(5);
        QCOMPARE(rig.range(), mine);
        compare(QStringLiteral("after samples"));
        QTest::keyClick(rig.chart, Qt::Key_Home);
        QCoreApplication::processEvents();
        QCOMPARE(rig.range(), home);
        compare(QStringLiteral("home"));
    }

    // While the user holds a view, samples do not move it; the double click
    // returns to the program's range, moved by the samples meanwhile.
    void aSampleLeavesTheUsersView_data()
    {
        QTest::addColumn<QString>("back");
        QTest::newRow("double click") << "double click";
        QTest::newRow("Home") << "Home";
    }
    void aSampleLeavesTheUsersView()
    {
        QFETCH(QString, back);
        // The same samples on a graph the user leaves alone: the range the
        // program gives them.
        Rig alone;
        alone.record(70);
        Rig rig;
        rig.wheel(rig.plot().center(), 120);
        const QCPRange mine = rig.range();
        // 70 samples, 350 s: past the end of the program's range (09:06:35).
        rig.record(70);
        QVERIFY(alone.range().upper > T0 + 395 * SecondDays);
        QCOMPARE(rig.range(), mine);
        QCOMPARE(rig.graph->minimum(), alone.range().lower);
        QCOMPARE(rig.graph->maximum(), alone.range().upper);
        if (back == QLatin1String("Home")) {
            QTest::keyClick(rig.chart, Qt::Key_Home);
        } else {
            QTest::mouseDClick(rig.chart, Qt::LeftButton, {}, rig.plot().center());
        }
        QCoreApplication::processEvents();
        QVERIFY(!rig.graph->chartView()->held());
        QCOMPARE(rig.range(), alone.range());
        // Following again, as the graph left alone does.
        alone.record(61);
        rig.record(61);
        QVERIFY(rig.range().upper > mine.upper);
        QCOMPARE(rig.range(), alone.range());
    }

    // Re-opening the graph and "Очистить" start from the program's range.
    void commandsStartFromTheProgramsRange_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("re-opening") << "open";
        QTest::newRow("Очистить") << "N2";
    }
    void commandsStartFromTheProgramsRange()
    {
        QFETCH(QString, command);
        Rig rig;
        rig.drag(rig.plot().center(), rig.plot().center() + QPoint(-200, 0));
        QVERIFY(rig.graph->chartView()->held());
        if (command == QLatin1String("open")) {
            QVERIFY(rig.graph->openFromPanel());
            QCOMPARE(rig.range(), QCPRange(rig.homeMin(), rig.homeMax()));
        } else {
            rig.graph->N2Click();
            const double now = EncodeDateTime(2007, 3, 5, 9, 4, 7);
            QCOMPARE(rig.range(), QCPRange(now, now + FiveMinutes));
        }
        QVERIFY(!rig.graph->chartView()->held());
        QCOMPARE(rig.graph->timeAxisStep(), MinuteDays);
    }

    // The printed chart is the view shown, without the readout.
    void printingPrintsTheView()
    {
        Rig rig;
        // One plot width later: 09:06:35 to 09:13:10, labelled on whole minutes;
        // samples up to 09:07:25 come into it.
        const QRect plot = rig.plot();
        rig.drag(QPoint(plot.right(), plot.center().y()), QPoint(plot.left(), plot.center().y()));
        rig.record(70);
        QTest::mouseMove(rig.chart, QPoint(plot.left() + 5, plot.center().y()));
        QVERIFY(rig.graph->readout()->reading().has_value());
        rig.prompts.yesAnswer = true;
        rig.graph->N9Click();
        const QString text = pdfText(rig.dir.filePath("chart.pdf"));
        QVERIFY2(text.contains(QStringLiteral("05.03 09:10:00")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("05.03 09:02:00")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Канал 1:")), qPrintable(text));
    }

    void readoutShowsTheNearestRecord_data()
    {
        QTest::addColumn<double>("pointer");   // seconds after 09:00:00
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("on record 6") << 25.0 << "05.03 09:00:25" << "Канал 1: 2.5" << "Канал 2: 5.00";
        QTest::newRow("nearer record 6") << 27.0 << "05.03 09:00:25" << "Канал 1: 2.5" << "Канал 2: 5.00";
        QTest::newRow("nearer record 7") << 28.0 << "05.03 09:00:30" << "Канал 1: 3.0" << "Канал 2: 6.00";
        QTest::newRow("the first") << 0.0 << "05.03 09:00:00" << "Канал 1: 0.0" << "Канал 2: 0.00";
        QTest::newRow("past the last") << 200.0 << "05.03 09:01:35" << "Канал 1: 9.5" << "Канал 2: 19.00";
    }
    void readoutShowsTheNearestRecord()
    {
        QFETCH(double, pointer);
        QFETCH(QString, time);
        QFETCH(QString, left);
        QFETCH(QString, right);
        Rig rig;
        // In a view of the user's: zoomed in a notch from the first record.
        rig.wheel(rig.at(T0), 120);
        rig.replots = 0;
        ChartReadout *readout = rig.graph->readout();
        QVERIFY(!readout->reading());
        const QPoint p = rig.at(T0 + pointer * SecondDays, 0.7);
        QVERIFY(rig.plot().contains(p));
        const QImage without = rig.chart->grab().toImage();
        QTest::mouseMove(rig.chart, p);
        const std::optional<ChartReadout::Reading> r = readout->reading();
        QVERIFY(r.has_value());
        QCOMPARE(r->timeText, time);
        const QVector<ChartReadout::Line> values{{left, QColor(255, 0, 0)}, {right, QColor(0, 128, 0)}};
        QCOMPARE(r->values, values);

        // Drawn on the overlay layer alone: the line on screen, no replot of
        // the curves.
        QCoreApplication::processEvents();
        QCOMPARE(rig.replots, 0);
        const int lineX = int(std::lround(rig.chart->xAxis->coordToPixel(r->time)));
        const int y = rig.plot().bottom() - 2;
        QCOMPARE(rig.chart->grab().toImage().pixelColor(lineX, y), QColor(64, 64, 64));

        // Gone when the pointer leaves the chart (onto the window's controls).
        QTest::mouseMove(rig.graph.get(), rig.graph->rect().bottomLeft() + QPoint(5, -5));
        QCoreApplication::processEvents();
        QVERIFY(!readout->reading());
        QVERIFY(!readout->visible());
        QCOMPARE(rig.replots, 0);
        QCOMPARE(rig.chart->grab().toImage(), without);
    }

    // Off the plot (on the axis labels), the readout is gone; a sample while
    // it is shown redraws it with the new records.
    void readoutOffThePlotAndOnASample()
    {
        Rig rig;
        ChartReadout *readout = rig.graph->readout();
        const QRect plot = rig.plot();
        // The right end of the program's range: 5 minutes after the last record.
        QTest::mouseMove(rig.chart, QPoint(plot.right() - 1, plot.center().y()));
        QCOMPARE(readout->reading()->timeText, QStringLiteral("05.03 09:01:35"));
        QTest::mouseMove(rig.chart, QPoint(plot.center().x(), plot.bottom() + 5));
        QVERIFY(!readout->reading());
        QTest::mouseMove(rig.chart, QPoint(plot.right() - 1, plot.center().y()));
        rig.record(30);
        // The newest record is nearer to the pointer now.
        const std::optional<ChartReadout::Reading> r = readout->reading();
        QVERIFY(r.has_value());
        QVERIFY(r->time > T0 + 95 * SecondDays);
        QCOMPARE(r->values.size(), 2);
        QVERIFY(r->values[0].text.startsWith(QStringLiteral("Канал 1: ")));
    }

    void shortcutsOfTheFileMenu_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Сохранить как") << "N3" << "Сохранить как" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("Просмотр") << "N4" << "Просмотр" << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("Печать") << "N9" << "Печать" << QKeySequence(Qt::CTRL | Qt::Key_P);
    }
    void shortcutsOfTheFileMenu()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QKeySequence, keys);
        Rig rig;
        auto *a = control<QAction>(*rig.graph, action.toLatin1().constData());
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), keys);
        // The keys reach the command from the window: its file dialog or question.
        QSignalSpy triggered(a, &QAction::triggered);
        rig.prompts.yesAnswer = false;
        rig.graph->activateWindow();
        QTest::keySequence(rig.graph.get(), keys);
        QCOMPARE(triggered.count(), 1);
    }
};

QTEST_MAIN(ChartExploreTest)
#include "tst_chartexplore.moc"
