// The graph window, the table viewer and the display settings dialog,
// offscreen, over fresh state with a fixed clock and recorded boxes.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include "archive/ui/TFormoprog.h"
#include "archive/ui/TFprosm.h"
#include "archive/ui/TrendListModel.h"
#include "devices/Cp1251.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"
#include "devices/ui/TFnastgr.h"
#include "forms/WindowFrame.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "tests/trend_ui/PdfText.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/TableFile.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/ChartTickers.h"
#include "trend/ui/TFGR.h"

namespace {

// What the graph window, the viewer and the settings dialog share in the program.
struct State {
    Instrument inst;
    Settings settings;
    TrendBuffer trend;
    Files files;
};

// A system without a default printer.
struct NoPrinter : ChartPrinter {
    QPrinter *printer() override { return nullptr; }
    QString name() const override { return QString(); }
};

// A three-channel instrument with the default graph settings.
struct Rig {
    QTemporaryDir dir;
    FixedClock clock;
    RecordingPrompts prompts;
    PdfFilePrinter printer{dir.filePath("chart.pdf")};
    NoPrinter none;
    State ctx;
    std::unique_ptr<TFGR> graph;

    explicit Rig(int channels = 3, bool hasPrinter = true)
    {
        ctx.files.StartDir = dir.path();
        ctx.files.TableFileName = LiveTableName();
        ctx.inst.ChannelCount = channels;
        ctx.inst.ValueCount = channels;
        TChannelSet &cs = ctx.inst.channels();
        for (int c = 1; c <= 8; ++c) {
            cs.ChannelNames[c] = QStringToCp1251(QStringLiteral("Канал %1").arg(c));
            cs.ShortNames[c] = QStringToCp1251(QStringLiteral("K%1").arg(c));
            cs.Decimals[c] = 1;
            cs.GraphMin[c] = float(-10 * c);
            cs.GraphMax[c] = float(100 * c);
            cs.ScaleDivision[c] = float(10 * c);
        }
        Settings &s = ctx.settings;
        s.SeriesChannel = {0, 0, 0, 1, 1, 1};
        s.SampleInterval = 5;
        s.MaxRecords = 10000;
        s.GraphCountIndex = 1;
        s.AutosaveMinutes = 10;
        s.GraphFlags = FlagRecording | FlagTime;
        graph = std::make_unique<TFGR>(ctx.inst, ctx.settings, ctx.trend, ctx.files, clock, prompts,
                                       hasPrinter ? static_cast<ChartPrinter &>(printer) : none);
    }
    QString live() const { return dir.filePath(LiveTableName()); }
    // n recorder samples, 5 s apart from 10:00:05, channel c at the value c * 1.5 + i.
    void record(int n, double from = EncodeDateTime(2007, 3, 5, 10, 0, 0))
    {
        LinkState link;
        link.LinkOpen = 1;
        const RecorderControls rc = graph->recorderControls();
        QVERIFY(rc.recording);
        for (int i = 0; i < n; ++i) {
            for (int c = 1; c <= 8; ++c)
                ctx.inst.channels().Values[c] = float(c * 1.5 + i);
            link.NewSample = 1;
            QVERIFY(RecorderRun(ctx.trend, link, ctx.inst, rc, from + (i + 1) * 5 * SecondDays, graph.get(), {})
                    & RecorderSampled);
        }
    }
    std::unique_ptr<TFprosm> viewer()
    {
        return std::make_unique<TFprosm>(ctx.inst, ctx.trend, ctx.files, clock, prompts);
    }
    // Records at 09:00:00 + i * 5 s with value i*(c) in channel c.
    void addRecords(int n, int from = 0)
    {
        for (int i = from; i < from + n; ++i) {
            double v[8];
            for (int c = 0; c < 8; ++c)
                v[c] = i * (c + 1) * 0.5;
            ctx.trend.append(EncodeDateTime(2007, 3, 5, 9, 0, 0) + i * 5 * SecondDays, v, 8);
        }
    }
};

// Width and height of the first page, in points.
QSizeF pdfPageSize(const QByteArray &pdf)
{
    static const QRegularExpression box(R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+))");
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(), m.captured(4).toDouble() - m.captured(2).toDouble());
}

// The graph window's controls, found by their names.
struct GraphControls {
    explicit GraphControls(const QWidget &w)
        : CheckBox1(control<QCheckBox>(w, "CheckBox1")), CheckBox2(control<QCheckBox>(w, "CheckBox2")),
          CheckBox3(control<QCheckBox>(w, "CheckBox3")), CheckBox4(control<QCheckBox>(w, "CheckBox4")),
          SpinEdit1(control<QSpinBox>(w, "SpinEdit1")), SpinEdit2(control<QSpinBox>(w, "SpinEdit2")),
          ComboBox7(control<QComboBox>(w, "ComboBox7")), N2(control<QAction>(w, "N2"))
    {
    }
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QSpinBox *SpinEdit1, *SpinEdit2;
    QComboBox *ComboBox7;
    QAction *N2;
};

struct LabelProbe : DayTicker {
    using DayTicker::getTickLabel;
};

QVector<QPair<double, double>> points(const QCPGraph *g)
{
    QVector<QPair<double, double>> out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        out.append({it->key, it->value});
    return out;
}


// The dialog's own height when it gets its show event: the size the window
// system is asked to show it with.
struct ShownHeight : QObject {
    int height = -1;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            height = static_cast<QWidget *>(o)->height();
        return false;
    }
};

QVector<QPair<double, double>> expected(const State &ctx, int c)
{
    QVector<QPair<double, double>> out;
    for (int r = 1; r <= ctx.trend.count(); ++r)
        out.append({ctx.trend.TrendTime(r), ctx.trend.TrendValues(c, r)});
    std::stable_sort(out.begin(), out.end(), [](auto a, auto b) { return a.first < b.first; });
    return out;
}

}

class TestTrendWindows : public QObject {
    Q_OBJECT
private slots:
    void dformBuildsTheLabelFormat_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("seconds");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("label");   // of 05.03.2007 09:04:07
        QTest::newRow("all") << true << true << true << "dd.mm hh:mm:ss" << "05.03 09:04:07";
        QTest::newRow("date") << true << false << false << "dd.mm" << "05.03";
        QTest::newRow("time") << false << true << false << " hh:mm" << " 09:04";
        QTest::newRow("time+sec") << false << true << true << " hh:mm:ss" << " 09:04:07";
        QTest::newRow("date+sec") << true << false << true << "dd.mm:ss" << "05.03:07";
        QTest::newRow("none: chart default") << false << false << false << "" << "09:04:07\n05.03.07";
    }
    void dformBuildsTheLabelFormat()
    {
        QFETCH(bool, date);
        QFETCH(bool, time);
        QFETCH(bool, seconds);
        QFETCH(QString, format);
        QFETCH(QString, label);
        Rig rig;
        const GraphControls ui(*rig.graph);
        // From the other state, so each box fires its handler.
        ui.CheckBox1->setChecked(!date);
        ui.CheckBox2->setChecked(!time);
        ui.CheckBox3->setChecked(!seconds);
        ui.CheckBox1->setChecked(date);
        ui.CheckBox2->setChecked(time);
        ui.CheckBox3->setChecked(seconds);
        QCOMPARE(rig.graph->timeFormat(), format);
        // The chart's ticker labels a tick with that format.
        auto *day = static_cast<DayTicker *>(rig.graph->chart()->xAxis->ticker().data());
        LabelProbe probe;
        probe.setFormat(day->format());
        QCOMPARE(probe.getTickLabel(EncodeDateTime(2007, 3, 5, 9, 4, 7), QLocale::c(), 'g', 6), label);
        // The check boxes keep their bits of GraphFlags.
        QCOMPARE(bool(rig.ctx.settings.GraphFlags & FlagDate), date);
        QCOMPARE(bool(rig.ctx.settings.GraphFlags & FlagTime), time);
        QCOMPARE(bool(rig.ctx.settings.GraphFlags & FlagSeconds), seconds);
        QCOMPARE(bool(rig.ctx.settings.GraphFlags & FlagRecording), true);
    }

    void curveCountTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("visible");   // curves/boxes/keys 1..6
        QTest::addColumn<bool>("rightAxis");
        QTest::addColumn<int>("margin");
        QTest::newRow("1") << 0 << "100000" << false << 3;
        QTest::newRow("2") << 1 << "100100" << true << 3;
        QTest::newRow("4") << 2 << "110110" << true << 8;
        QTest::newRow("6") << 3 << "111111" << true << 15;
    }
    void curveCountTable()
    {
        QFETCH(int, index);
        QFETCH(QString, visible);
        QFETCH(bool, rightAxis);
        QFETCH(int, margin);
        Rig rig;
        rig.graph->show();
        control<QComboBox>(*rig.graph, "ComboBox7")->setCurrentIndex(index);
        rig.graph->dform();
        for (int n = 1; n <= 6; ++n) {
            const bool v = visible[n - 1] == QLatin1Char('1');
            QCOMPARE(rig.graph->curve(n)->visible(), v);
            QCOMPARE(rig.graph->channelBox(n)->isVisible(), v);
            QCOMPARE(rig.graph->colourKey(n)->isVisible(), v);
        }
        QCOMPARE(rig.graph->chart()->yAxis2->visible(), rightAxis);
        QCOMPARE(rig.graph->topMarginPercent(), margin);
        QCOMPARE(rig.graph->chart()->axisRect()->margins().top(), rig.graph->chart()->height() * margin / 100);

        // Any other index changes nothing.
        control<QComboBox>(*rig.graph, "ComboBox7")->setCurrentIndex(-1);
        rig.graph->dform();
        QCOMPARE(rig.graph->topMarginPercent(), margin);
        QCOMPARE(rig.graph->chart()->yAxis2->visible(), rightAxis);
    }

    // Each curve: lines and 2 x 2 markers without outline, all in the curve's
    // colour, on the left axis for curves 1-3 and the right one for 4-6.
    void curvesKeepTheirColoursAndMarkers()
    {
        Rig rig;
        const QColor colours[7] = {{}, Qt::red, Qt::yellow, QColor(0, 255, 0), QColor(0, 128, 0), Qt::blue, Qt::magenta};
        for (int n = 1; n <= 6; ++n) {
            QCPGraph *g = rig.graph->curve(n);
            QCOMPARE(g->pen().color(), colours[n]);
            QCOMPARE(g->lineStyle(), QCPGraph::lsLine);
            const QImage dot = g->scatterStyle().pixmap().toImage();
            QCOMPARE(dot.size(), QSize(2, 2));
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    QCOMPARE(dot.pixelColor(x, y), colours[n]);
            QCOMPARE(g->valueAxis(), n <= 3 ? rig.graph->chart()->yAxis : rig.graph->chart()->yAxis2);
        }
    }

    void openingSetsTheTimeAxis()
    {
        Rig rig;
        // Empty buffer: from the moment of opening (whole seconds) to 5 minutes later.
        QVERIFY(rig.graph->openFromPanel());
        const double t0 = EncodeDateTime(2007, 3, 5, 9, 4, 7);
        QCOMPARE(rig.graph->GraphOpenTime, t0);
        QCOMPARE(rig.graph->timeAxisMin(), t0);
        QCOMPARE(rig.graph->timeAxisMax(), t0 + FiveMinutes);
        QCOMPARE(rig.graph->timeAxisStep(), MinuteDays);
        QCOMPARE(rig.ctx.trend.AutosaveTime, t0 + 10.0 / 60 / 24);
        QVERIFY(rig.graph->isVisible());
        QCOMPARE(rig.graph->windowTitle(), QStringLiteral("График:  График.txt"));

        // With records: from the first to 5 minutes after the last.
        rig.addRecords(20);
        QVERIFY(rig.graph->openFromPanel());
        QCOMPARE(rig.graph->timeAxisMin(), rig.ctx.trend.TrendTime(1));
        QCOMPARE(rig.graph->timeAxisMax(), rig.ctx.trend.TrendTime(20) + FiveMinutes);
    }

    void openingPutsTheSavedSettingsIntoEffect()
    {
        Rig rig;
        const GraphControls ui(*rig.graph);
        // Design values until the graph is opened: recording off.
        QCOMPARE(ui.SpinEdit2->value(), 1000);
        QVERIFY(!ui.CheckBox4->isChecked());
        rig.ctx.settings.SampleInterval = 7;
        rig.ctx.settings.MaxRecords = 5000;
        rig.ctx.settings.AutosaveMinutes = 3;
        rig.ctx.settings.GraphCountIndex = 3;
        QVERIFY(rig.graph->openFromPanel());
        QCOMPARE(ui.SpinEdit1->value(), 7);
        QCOMPARE(ui.SpinEdit2->value(), 5000);
        QVERIFY(ui.CheckBox4->isChecked());
        QVERIFY(ui.CheckBox2->isChecked());
        QCOMPARE(ui.ComboBox7->currentIndex(), 3);
        // SpinEdit3 changed by code fired its handler: autosave from now + 3 min.
        QCOMPARE(rig.ctx.trend.AutosaveTime, EncodeDateTime(2007, 3, 5, 9, 4, 7) + 3.0 / 60 / 24);
        // CheckBox2 changing ran dform, which took ComboBox7's new index.
        QCOMPARE(rig.graph->topMarginPercent(), 15);
        const RecorderControls rc = rig.graph->recorderControls();
        QCOMPARE(rc.interval, 7);
        QCOMPARE(rc.maxRecords, 5000);
        QCOMPARE(rc.autosaveMinutes, 3);
        QVERIFY(rc.recording);

        // Another table: recording off and disabled, "Очистить" disabled.
        rig.ctx.files.TableFileName = rig.dir.filePath("0503.txt");
        QVERIFY(rig.graph->openFromPanel());
        QVERIFY(!ui.CheckBox4->isChecked());
        QVERIFY(!ui.CheckBox4->isEnabled());
        QVERIFY(!ui.N2->isEnabled());
        QCOMPARE(rig.ctx.settings.GraphFlags & FlagRecording, 0);
    }

    void formResizeSnapsAndLaysOut_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("got");
        QTest::newRow("too narrow") << QSize(700, 600) << QSize(715, 481);
        QTest::newRow("too low") << QSize(900, 400) << QSize(715, 481);
        QTest::newRow("both") << QSize(300, 200) << QSize(715, 481);
        QTest::newRow("bigger") << QSize(901, 600) << QSize(901, 600);
    }
    void formResizeSnapsAndLaysOut()
    {
        QFETCH(QSize, asked);
        QFETCH(QSize, got);
        Rig rig;
        rig.graph->show();
        // Outer sizes count the designed frame, as Tivrac.cfg does, whatever
        // frame the platform draws.
        const QSize frame = DesignedWindowFrame;
        rig.graph->resize(asked - frame);   // outer size as asked
        QCOMPARE(rig.graph->size() + frame, got);
        const int W = got.width(), H = got.height();
        QCOMPARE(rig.graph->chart()->size(), QSize(W - 26, H - 128));
        for (int n = 4; n <= 6; ++n) {
            QCOMPARE(rig.graph->channelBox(n)->x(), W - 211);
            QCOMPARE(rig.graph->colourKey(n)->x(), W - 251);
        }
        QCOMPARE(control<QWidget>(*rig.graph, "Panel1")->pos(), QPoint((W - 715) / 2 + 8, H - 105));
        QCOMPARE(control<QWidget>(*rig.graph, "Panel1")->width(), 689);
    }

    void comboFillsChannelsAndCurves()
    {
        Rig rig;
        rig.addRecords(30);
        // Curve 3 on channel 3, curve 5 beyond the channels.
        rig.ctx.settings.SeriesChannel = {0, 1, 2, 1, 5, -1};
        QVERIFY(rig.graph->openFromPanel());
        QCOMPARE(rig.graph->channelBox(1)->count(), 3);
        QCOMPARE(rig.graph->channelBox(1)->itemText(2), QStringLiteral("Канал 3"));
        QCOMPARE(points(rig.graph->curve(1)), expected(rig.ctx, 1));
        QCOMPARE(points(rig.graph->curve(3)), expected(rig.ctx, 3));
        QCOMPARE(points(rig.graph->curve(4)), expected(rig.ctx, 2));
        // No valid channel: an empty curve, no selection.
        QCOMPARE(rig.graph->curve(5)->data()->size(), 0);
        QCOMPARE(rig.graph->curve(6)->data()->size(), 0);
        QCOMPARE(rig.graph->channelBox(5)->currentIndex(), -1);
        // Left axis from curve 1's channel, right from curve 4's.
        QCOMPARE(rig.graph->chart()->yAxis->range(), QCPRange(-10, 100));
        QCOMPARE(rig.graph->chart()->yAxis2->range(), QCPRange(-20, 200));
    }

    void emptyChannelListGivesEmptyCurves()
    {
        Rig rig(0);
        rig.addRecords(5);
        QVERIFY(rig.graph->openFromPanel());
        for (int n = 1; n <= 6; ++n) {
            QCOMPARE(rig.graph->channelBox(n)->count(), 0);
            QCOMPARE(rig.graph->curve(n)->data()->size(), 0);
        }
    }

    void userChoosesAChannel()
    {
        Rig rig;
        rig.addRecords(10);
        QVERIFY(rig.graph->openFromPanel());
        // Curve 2 chosen by the user: it scales no axis.
        rig.graph->channelBox(2)->setCurrentIndex(2);
        emit rig.graph->channelBox(2)->activated(2);
        QCOMPARE(rig.ctx.settings.SeriesChannel[2], 2);
        QCOMPARE(points(rig.graph->curve(2)), expected(rig.ctx, 3));
        QCOMPARE(rig.graph->chart()->yAxis->range(), QCPRange(-10, 100));
        // The same index set by code runs nothing.
        rig.graph->channelBox(1)->setCurrentIndex(1);
        QCOMPARE(rig.ctx.settings.SeriesChannel[1], 0);
    }

    void curvesKeepTimeOrder()
    {
        Rig rig;
        // Records out of time order (as a table file may hold them).
        const double base = EncodeDateTime(2007, 3, 5, 9, 0, 0);
        for (double s : {30.0, 10.0, 20.0, 0.0}) {
            double v[8] = {s, s, s, s, s, s, s, s};
            rig.ctx.trend.append(base + s * SecondDays, v, 8);
        }
        QVERIFY(rig.graph->openFromPanel());
        const auto p = points(rig.graph->curve(1));
        QCOMPARE(p.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(p[i].second, i * 10.0);
    }

    // Records of one time (archive lines have no seconds) stay in record
    // order on the curve, after a full fill as after the recorder's samples.
    void equalTimesKeepRecordOrder()
    {
        Rig rig;
        const double base = EncodeDateTime(2007, 3, 5, 9, 0, 0);
        for (int i = 0; i < 100; ++i) {
            double v[8];
            for (double &x : v)
                x = i;
            rig.ctx.trend.append(base + (i * 37 % 7) * MinuteDays, v, 8);
        }
        QVERIFY(rig.graph->openFromPanel());
        QCOMPARE(points(rig.graph->curve(1)), expected(rig.ctx, 1));

        // Samples at times the table already holds, then at the maximum.
        LinkState link;
        link.LinkOpen = 1;
        RecorderControls rc = rig.graph->recorderControls();
        rc.maxRecords = 102;
        for (int i = 0; i < 4; ++i) {
            link.NewSample = 1;
            rig.ctx.inst.channels().Values[1] = float(1000 + i);
            QVERIFY(RecorderRun(rig.ctx.trend, link, rig.ctx.inst, rc, base + (2 + i) * MinuteDays, rig.graph.get(), {})
                    & RecorderSampled);
            QCOMPARE(points(rig.graph->curve(1)), expected(rig.ctx, 1));
        }
    }

    void axisErrorsStopTheOpening_data()
    {
        QTest::addColumn<float>("gmin");
        QTest::addColumn<float>("gmax");
        QTest::addColumn<float>("step");
        QTest::addColumn<QString>("error");
        QTest::newRow("min above 100000") << 200000.f << 300000.f << 1.f << "Axis Minimum Value must be <= Maximum";
        QTest::newRow("max below min") << 50.f << 10.f << 1.f << "Axis Maximum Value must be >= Minimum";
        QTest::newRow("negative step") << 0.f << 10.f << -1.f << "Axis increment must be >= 0";
    }
    void axisErrorsStopTheOpening()
    {
        QFETCH(float, gmin);
        QFETCH(float, gmax);
        QFETCH(float, step);
        QFETCH(QString, error);
        Rig rig;
        rig.addRecords(10);
        TChannelSet &cs = rig.ctx.inst.channels();
        cs.GraphMin[1] = gmin;
        cs.GraphMax[1] = gmax;
        cs.ScaleDivision[1] = step;
        const Settings before = rig.ctx.settings;
        QVERIFY(!rig.graph->openFromPanel());
        QCOMPARE(rig.prompts.errors, QStringList{error});
        QVERIFY(!rig.graph->isVisible());
        // Curve 1 was not refilled; the rest of Combo did not run.
        QCOMPARE(rig.graph->curve(1)->data()->size(), 0);
        QCOMPARE(rig.graph->curve(2)->data()->size(), 0);
        QCOMPARE(control<QSpinBox>(*rig.graph, "SpinEdit2")->value(), 1000);
        QCOMPARE(rig.ctx.settings.MaxRecords, before.MaxRecords);
        QCOMPARE(cs.GraphMin[1], gmin);
    }

    // GRmin = GRmax: the chart takes no range of zero width, so the axis kept
    // the range of the channel shown before. The axis is the value, a hair
    // wide, with one label there: the curve of that value runs flat across
    // the middle, any other value lies off the axis.
    void singleValueRange_data()
    {
        QTest::addColumn<int>("curve");
        QTest::addColumn<float>("value");
        QTest::newRow("left axis, 5") << 1 << 5.f;
        QTest::newRow("left axis, 0") << 1 << 0.f;
        QTest::newRow("right axis, -40") << 4 << -40.f;
    }
    void singleValueRange()
    {
        QFETCH(int, curve);
        QFETCH(float, value);
        Rig rig;
        rig.addRecords(5);
        TChannelSet &cs = rig.ctx.inst.channels();
        cs.GraphMin[1] = 0;
        cs.GraphMax[1] = 100;
        cs.GraphMin[2] = value;
        cs.GraphMax[2] = value;
        rig.ctx.settings.SeriesChannel = {0, 0, 0, 0, 1, 1};
        QVERIFY(rig.graph->openFromPanel());
        QCPAxis *axis = rig.graph->valueAxis(curve);
        QCOMPARE(axis->range(), QCPRange(0, 100));

        rig.graph->channelBox(curve)->setCurrentIndex(1);
        emit rig.graph->channelBox(curve)->activated(1);
        QVERIFY(rig.prompts.errors.isEmpty());
        const QCPRange r = axis->range();
        QVERIFY2(r.contains(value), qPrintable(QStringLiteral("%1 .. %2").arg(r.lower).arg(r.upper)));
        QVERIFY(!r.contains(value - 0.01) && !r.contains(value + 0.01));
        rig.graph->chart()->replot();
        const QCPAxisRect *rect = axis->axisRect();
        QVERIFY(std::abs(axis->coordToPixel(value) - (rect->top() + rect->height() / 2.0)) <= 1);
        QCOMPARE(axis->tickVector(), QVector<double>{value});
        QCOMPARE(points(rig.graph->curve(curve)), expected(rig.ctx, 2));
    }

    void samplesUpdateCurvesIncrementally()
    {
        Rig rig;
        rig.addRecords(50);
        rig.ctx.settings.SeriesChannel = {0, 1, 2, 1, 2, 7};
        rig.ctx.settings.GraphCountIndex = 3;
        QVERIFY(rig.graph->openFromPanel());
        // The recorder with recording on: records added, then the buffer full.
        LinkState link;
        link.LinkOpen = 1;
        RecorderControls rc = rig.graph->recorderControls();
        rc.maxRecords = 60;
        double t = EncodeDateTime(2007, 3, 5, 10, 0, 0);
        for (int i = 0; i < 25; ++i) {
            link.NewSample = 1;
            rig.ctx.inst.channels().Values[1] = float(i);
            rig.ctx.inst.channels().Values[2] = float(-i);
            rig.ctx.inst.channels().Values[3] = float(i * 2);
            t += 5 * SecondDays;
            QVERIFY(RecorderRun(rig.ctx.trend, link, rig.ctx.inst, rc, t, rig.graph.get(), {}) & RecorderSampled);
        }
        QCOMPARE(rig.ctx.trend.count(), 60);
        QCOMPARE(points(rig.graph->curve(1)), expected(rig.ctx, 1));
        QCOMPARE(points(rig.graph->curve(2)), expected(rig.ctx, 2));
        QCOMPARE(points(rig.graph->curve(3)), expected(rig.ctx, 3));
        QCOMPARE(points(rig.graph->curve(5)), expected(rig.ctx, 3));
        QCOMPARE(rig.graph->curve(6)->data()->size(), 0);
        // The time axis followed the samples.
        QVERIFY(rig.graph->timeAxisMax() >= t && rig.graph->timeAxisMax() <= t + FiveMinutes);
        QVERIFY(rig.prompts.errors.isEmpty());

        // An axis error during a sample: boxed after the run, the curves stop;
        // once the range is mended the next sample brings them up to date.
        rig.ctx.inst.channels().GraphMax[1] = -100;
        link.NewSample = 1;
        t += 5 * SecondDays;
        RecorderRun(rig.ctx.trend, link, rig.ctx.inst, rc, t, rig.graph.get(), {});
        QVERIFY(rig.prompts.errors.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(rig.prompts.errors, QStringList{QStringLiteral("Axis Maximum Value must be >= Minimum")});
        QVERIFY(points(rig.graph->curve(1)) != expected(rig.ctx, 1));
        rig.ctx.inst.channels().GraphMax[1] = 100;
        link.NewSample = 1;
        t += 5 * SecondDays;
        RecorderRun(rig.ctx.trend, link, rig.ctx.inst, rc, t, rig.graph.get(), {});
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(points(rig.graph->curve(n)), expected(rig.ctx, rig.graph->channelBox(n)->currentIndex() + 1));
    }

    // A Russian desktop writes 0,5; the chart's labels keep the point.
    void valueAxisLabelsUseThePoint()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        Rig rig;
        TChannelSet &cs = rig.ctx.inst.channels();
        cs.GraphMin[1] = -1.5f;
        cs.GraphMax[1] = 1.5f;
        cs.ScaleDivision[1] = 0.5f;
        QVERIFY(rig.graph->openFromPanel());
        rig.graph->chart()->replot();
        const QVector<QString> labels = rig.graph->chart()->yAxis->tickVectorLabels();
        QVERIFY(labels.contains(QStringLiteral("0.5")));
        QVERIFY(labels.contains(QStringLiteral("-1.5")));
        for (const QString &l : labels)
            QVERIFY2(!l.contains(QLatin1Char(',')), qPrintable(l));
    }

    void settingsDialogSizes_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("gridHeight");
        QTest::addColumn<int>("okTop");
        QTest::newRow("8") << 8 << 233 << 256;
        QTest::newRow("3") << 3 << 104 << 127;
        QTest::newRow("1") << 1 << 52 << 75;
    }
    void settingsDialogSizes()
    {
        QFETCH(int, channels);
        QFETCH(int, gridHeight);
        QFETCH(int, okTop);
        Rig rig(channels);
        TFnastgr dlg(rig.ctx.inst);
        ShownHeight shown;
        dlg.installEventFilter(&shown);
        rig.ctx.inst.channels().ThresholdMin[1] = 1.5f;
        rig.ctx.inst.channels().Decimals[1] = 2;
        dlg.fillAndShow();
        auto *g = control<QTableWidget>(dlg, "StringGrid1");
        QCOMPARE(g->rowCount(), channels + 1);
        QCOMPARE(g->height(), gridHeight);
        QCOMPARE(control<QPushButton>(dlg, "BitBtn1")->y(), okTop);
        // First opening: not framed yet when shown, so the designed 27 pixels
        // of title bar and borders are left out of the outer height.
        QCOMPARE(shown.height, okTop + 60 - 27);
        // The outer height once the window system has framed it.
        QCOMPARE(dlg.frameGeometry().height(), okTop + 60);
        // Opened again: shown with the frame the system reported.
        const int frame = dlg.frameGeometry().height() - dlg.height();
        dlg.hide();
        dlg.fillAndShow();
        QCOMPARE(shown.height, okTop + 60 - frame);
        QCOMPARE(dlg.frameGeometry().height(), okTop + 60);
        QCOMPARE(dlg.cellText(0, 5), QStringLiteral("GRmax"));
        QCOMPARE(dlg.cellText(1, 0), QStringLiteral("1"));
        QCOMPARE(dlg.cellText(1, 1), QStringLiteral("Канал 1"));
        QCOMPARE(dlg.cellText(1, 2), QStringLiteral("1.50"));
        QCOMPARE(dlg.cellText(1, 5), QStringLiteral("100.00"));
    }

    void settingsOkStopsAtTheFirstBadCell()
    {
        Rig rig;
        QVERIFY(rig.graph->openFromPanel());
        TFnastgr dlg(rig.ctx.inst);
        QSignalSpy stored(&dlg, &TFnastgr::stored);
        dlg.fillAndShow();
        auto *g = control<QTableWidget>(dlg, "StringGrid1");
        g->item(1, 1)->setText(QStringLiteral("Давление на входе"));   // 17 characters
        g->item(1, 4)->setText(QStringLiteral("1e3"));
        g->item(1, 5)->setText(QStringLiteral("2000"));
        g->item(2, 1)->setText(QStringLiteral("Второй"));
        g->item(2, 2)->setText(QStringLiteral(" -7.25"));
        g->item(2, 4)->setText(QStringLiteral("3"));
        g->item(2, 5)->setText(QString());                                 // empty GRmax
        g->item(2, 6)->setText(QStringLiteral("99"));
        g->item(3, 1)->setText(QStringLiteral("Третий"));
        QVERIFY(!dlg.BitBtn1Click());
        const TChannelSet &cs = rig.ctx.inst.channels();
        QCOMPARE(Cp1251ToQString(cs.ChannelNames[1].view()), QStringLiteral("Давление на вх"));
        QCOMPARE(cs.GraphMin[1], 1000.f);
        QCOMPARE(cs.GraphMax[1], 2000.f);
        QCOMPARE(Cp1251ToQString(cs.ChannelNames[2].view()), QStringLiteral("Второй"));
        QCOMPARE(cs.ThresholdMin[2], -7.25f);
        QCOMPARE(cs.GraphMin[2], 3.f);
        QCOMPARE(cs.GraphMax[2], 200.f);        // not stored
        QCOMPARE(cs.ScaleDivision[2], 20.f);
        QCOMPARE(Cp1251ToQString(cs.ChannelNames[3].view()), QStringLiteral("Канал 3"));
        QCOMPARE(g->currentRow(), 2);
        QCOMPARE(g->currentColumn(), 5);
        QVERIFY(dlg.isVisible());
        QVERIFY(rig.prompts.errors.isEmpty() && rig.prompts.messages.isEmpty());
        // Nothing stored as a whole: the graph is not asked to follow.
        QCOMPARE(stored.count(), 0);

        // A comma is not a decimal point either.
        g->item(2, 5)->setText(QStringLiteral("1,5"));
        QVERIFY(!dlg.BitBtn1Click());
        QCOMPARE(g->currentColumn(), 5);

        g->item(2, 5)->setText(QStringLiteral("40"));
        QVERIFY(dlg.BitBtn1Click());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(cs.GraphMax[2], 40.f);
        QCOMPARE(cs.ScaleDivision[2], 99.f);
        // Stored: the graph is asked to follow the new names and ranges.
        QCOMPARE(stored.count(), 1);
    }

    // The device type changed between opening and "OK": the grid's rows of
    // the channels now shown are stored. To fewer channels the rows beyond
    // them are left; to more, the channels the grid has no row for keep the
    // new type's values. The dialog closes and the graph lists the new set.
    void settingsOkAfterATypeChange_data()
    {
        QTest::addColumn<int>("channelsAfter");
        QTest::newRow("3 to 2") << 2;
        QTest::newRow("3 to 5") << 5;
    }
    void settingsOkAfterATypeChange()
    {
        QFETCH(int, channelsAfter);
        Rig rig(3);
        QVERIFY(rig.graph->openFromPanel());
        TFnastgr dlg(rig.ctx.inst);
        // The program's wiring: a stored grid reaches the graph window.
        connect(&dlg, &TFnastgr::stored, rig.graph.get(), [&] {
            rig.graph->dform();
            rig.graph->Combo();
        });
        dlg.fillAndShow();
        auto *g = control<QTableWidget>(dlg, "StringGrid1");
        g->item(1, 1)->setText(QStringLiteral("Строка 1"));
        g->item(2, 1)->setText(QStringLiteral("Строка 2"));
        g->item(3, 1)->setText(QStringLiteral("Строка 3"));
        g->item(1, 4)->setText(QStringLiteral("1"));
        g->item(2, 4)->setText(QStringLiteral("2"));
        g->item(3, 4)->setText(QStringLiteral("3"));

        // The new type as rdkont lays it out: its own names and ranges.
        rig.ctx.inst.ChannelCount = channelsAfter;
        rig.ctx.inst.ValueCount = channelsAfter;
        TChannelSet &cs = rig.ctx.inst.channels();
        for (int c = 1; c <= 8; ++c) {
            cs.ChannelNames[c] = QStringToCp1251(QStringLiteral("Новый %1").arg(c));
            cs.GraphMin[c] = -1;
        }
        QVERIFY(dlg.BitBtn1Click());
        QVERIFY(!dlg.isVisible());
        for (int c = 1; c <= 8; ++c) {
            const bool stored = c <= std::min(3, channelsAfter);
            QCOMPARE(Cp1251ToQString(cs.ChannelNames[c].view()),
                     (stored ? QStringLiteral("Строка %1") : QStringLiteral("Новый %1")).arg(c));
            QCOMPARE(cs.GraphMin[c], stored ? float(c) : -1.f);
        }
        QCOMPARE(rig.graph->channelBox(1)->count(), channelsAfter);
        QCOMPARE(rig.graph->channelBox(1)->itemText(channelsAfter - 1),
                 (channelsAfter <= 3 ? QStringLiteral("Строка %1") : QStringLiteral("Новый %1")).arg(channelsAfter));
        QVERIFY(rig.prompts.errors.isEmpty());
    }

    void viewerHeader()
    {
        Rig rig;
        TChannelSet &cs = rig.ctx.inst.channels();
        cs.ShortNames[1] = std::string_view("ab   ");
        cs.ShortNames[2] = std::string_view("Tvozd");
        cs.ShortNames[3] = QStringToCp1251(QStringLiteral("Давлен"));
        rig.ctx.inst.ValueCount = 4;   // the fourth is beyond ChannelCount
        auto viewer = rig.viewer();
        viewer->prosmhead();
        QCOMPARE(viewer->headerText(), QStringLiteral("   ДАТА   ВРЕМЯ     ab  Tvozd  Давлен"));
        QCOMPARE(control<QLabel>(*viewer, "Label1")->font().family(), QStringLiteral("Courier New"));
    }

    void viewerLoadsTheTableAtCreation()
    {
        Rig rig;
        QFile f(rig.dir.filePath(LiveTableName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("05.03.07 9:05:07   7,25  123,4\r\n05.03.07 9:05:12   7,50  124,0\r\n");
        f.close();
        auto viewer = rig.viewer();
        QCOMPARE(rig.ctx.trend.count(), 2);
        QCOMPARE(viewer->model()->lineCount(), 2);
        QCOMPARE(viewer->model()->line(0), QStringLiteral("05.03.07 9:05:07   7,25  123,4"));
        QCOMPARE(rig.ctx.trend.TrendValues(2, 2), 124.0);
    }

    void viewerDeleteKeepsLinesAndRecordsInStep_data()
    {
        QTest::addColumn<int>("line");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 4;
        QTest::newRow("last") << 9;
    }
    void viewerDeleteKeepsLinesAndRecordsInStep()
    {
        QFETCH(int, line);
        Rig rig;
        rig.addRecords(10);
        auto viewer = rig.viewer();   // no table file: starts empty
        QSignalSpy removed(viewer.get(), &TFprosm::recordRemoved);
        rig.addRecords(10);
        QVERIFY(rig.graph->openFromPanel());
        QCOMPARE(viewer->model()->lineCount(), 10);
        const double goneTime = rig.ctx.trend.TrendTime(line + 1);
        rig.ctx.trend.Dirty = false;

        // Nothing selected: nothing happens.
        viewer->N1Click();
        QCOMPARE(rig.ctx.trend.count(), 10);

        viewer->list()->setCurrentIndex(viewer->model()->index(line));
        viewer->N1Click();
        QCOMPARE(rig.ctx.trend.count(), 9);
        QCOMPARE(viewer->model()->lineCount(), 9);
        QVERIFY(rig.ctx.trend.Dirty);
        // Records 0..9 of addRecords: 5 s apart, channel c at i * c / 2, one decimal.
        QStringList lines = {
            "05.03.07 9:00:00    0,0    0,0    0,0", "05.03.07 9:00:05    0,5    1,0    1,5",
            "05.03.07 9:00:10    1,0    2,0    3,0", "05.03.07 9:00:15    1,5    3,0    4,5",
            "05.03.07 9:00:20    2,0    4,0    6,0", "05.03.07 9:00:25    2,5    5,0    7,5",
            "05.03.07 9:00:30    3,0    6,0    9,0", "05.03.07 9:00:35    3,5    7,0   10,5",
            "05.03.07 9:00:40    4,0    8,0   12,0", "05.03.07 9:00:45    4,5    9,0   13,5",
        };
        lines.removeAt(line);
        for (int j = 0; j < 9; ++j) {
            QVERIFY(rig.ctx.trend.TrendTime(j + 1) != goneTime);
            QCOMPARE(viewer->model()->line(j), lines[j]);
        }
        // The graph is asked to draw the trend again.
        QCOMPARE(removed.count(), 1);
    }

    void viewerListFollowsTheRecorder()
    {
        Rig rig;
        auto viewer = rig.viewer();
        QVERIFY(rig.graph->openFromPanel());
        LinkState link;
        link.LinkOpen = 1;
        RecorderControls rc = rig.graph->recorderControls();
        rc.maxRecords = 100;
        double t = EncodeDateTime(2007, 3, 5, 10, 0, 0);
        for (int i = 0; i < 130; ++i) {
            link.NewSample = 1;
            rig.ctx.inst.channels().Values[1] = float(i);
            t += 5 * SecondDays;
            RecorderRun(rig.ctx.trend, link, rig.ctx.inst, rc, t, rig.graph.get(), {});
        }
        QCOMPARE(viewer->model()->lineCount(), 100);
        QCOMPARE(viewer->list()->model()->rowCount(), 100);
        // Samples 30..129 remain (sample i at 10:00:05 + 5 i s, channel 1 at i).
        QCOMPARE(viewer->model()->line(0), QStringLiteral("05.03.07 10:02:35   30,0    0,0    0,0"));
        QCOMPARE(viewer->model()->line(99), QStringLiteral("05.03.07 10:10:50  129,0    0,0    0,0"));
    }

    // The Parts' list is emptied and filled again by every table load and
    // every recorder sample, and loses its line on a delete: no line stays
    // selected (a second "Удалить" does nothing) and the first lines show.
    void viewerSelectionAfterListChanges()
    {
        Rig rig;
        QFile f(rig.dir.filePath(LiveTableName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 60; ++i)
            f.write(QStringLiteral("05.03.07 9:%1:00   %2,00\r\n").arg(i, 2, 10, QLatin1Char('0')).arg(i).toLatin1());
        f.close();
        auto viewer = rig.viewer();
        viewer->show();
        QListView *list = viewer->list();
        QVERIFY(rig.graph->openFromPanel());
        auto selectAndScroll = [&](int row) {
            list->setCurrentIndex(viewer->model()->index(row));
            list->scrollTo(viewer->model()->index(59));
            QVERIFY(list->verticalScrollBar()->value() > 0);
            QCOMPARE(list->selectionModel()->selectedIndexes().size(), 1);
        };
        auto cleared = [&] {
            QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
            QCOMPARE(list->verticalScrollBar()->value(), 0);
        };

        // Delete: the line goes, nothing is left selected.
        selectAndScroll(40);
        viewer->N1Click();
        QCOMPARE(rig.ctx.trend.count(), 59);
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
        viewer->N1Click();
        QCOMPARE(rig.ctx.trend.count(), 59);

        // A recorder sample rebuilds the list.
        selectAndScroll(10);
        LinkState link;
        link.LinkOpen = 1;
        link.NewSample = 1;
        RecorderControls rc = rig.graph->recorderControls();
        QVERIFY(RecorderRun(rig.ctx.trend, link, rig.ctx.inst, rc, EncodeDateTime(2007, 3, 5, 10, 0, 0),
                            rig.graph.get(), {}) & RecorderSampled);
        QCOMPARE(viewer->model()->lineCount(), 60);
        cleared();
        viewer->N1Click();
        QCOMPARE(rig.ctx.trend.count(), 60);

        // A table load fills it again.
        selectAndScroll(20);
        rdtekgr(rig.ctx.trend, LiveTableName(), rig.ctx.files.StartDir, 2007, rig.prompts);
        QCOMPARE(viewer->model()->lineCount(), 60);
        cleared();
    }

    void formCloseWritesTheLiveTable()
    {
        Rig rig;
        rig.addRecords(3);
        rig.graph->show();
        rig.graph->close();
        QVERIFY(!rig.graph->isVisible());
        QFile f(rig.dir.filePath(LiveTableName()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("\r\n"), 3);

        // Another table shown: nothing written.
        QVERIFY(f.remove());
        rig.ctx.files.TableFileName = rig.dir.filePath("x.txt");
        rig.graph->show();
        rig.graph->close();
        QVERIFY(!QFile::exists(rig.dir.filePath(LiveTableName())));
    }

    // "Очистить": after OK the saved live table is deleted and the trend, the
    // curves and the viewer's list are empty, the time axis from now; the
    // recording switch stays. A closed box changes nothing.
    void clearCommand_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("ok");
        QTest::newRow("with График.txt") << true << true;
        QTest::newRow("without График.txt") << false << true;
        QTest::newRow("box closed") << true << false;
    }
    void clearCommand()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, ok);
        Rig rig;
        auto viewer = rig.viewer();
        rig.addRecords(5);
        if (fileExists)
            writeFile(rig.live(), "05.03.07 9:00:00    1,0\r\n");
        QVERIFY(rig.graph->openFromPanel());
        const double before = rig.graph->timeAxisMin();
        rig.clock.t = QDateTime(QDate(2007, 3, 5), QTime(11, 0, 30, 400));
        rig.prompts.warnOkAnswer = ok;
        control<QAction>(*rig.graph, "N2")->trigger();

        QCOMPARE(rig.prompts.warnings, QStringList{"Файл График.txt будет удален"});
        QCOMPARE(QFile::exists(rig.live()), fileExists && !ok);
        const int left = ok ? 0 : 5;
        QCOMPARE(rig.ctx.trend.count(), left);
        QCOMPARE(viewer->model()->lineCount(), left);
        QCOMPARE(rig.graph->curve(1)->dataCount(), left);
        QCOMPARE(rig.graph->curve(4)->dataCount(), left);
        const double t = EncodeDateTime(2007, 3, 5, 11, 0, 30);
        QCOMPARE(rig.graph->timeAxisMin(), ok ? t : before);
        if (ok) {
            QCOMPARE(rig.graph->GraphOpenTime, t);
            QCOMPARE(rig.graph->timeAxisMax(), t + FiveMinutes);
            QCOMPARE(rig.graph->timeAxisStep(), MinuteDays);
        }
        QVERIFY(control<QCheckBox>(*rig.graph, "CheckBox4")->isChecked());
        QVERIFY(rig.prompts.errors.isEmpty());
    }

    // "График.txt" with the live table shown only brings up the viewer: the
    // trend, the curves and the axes stay, the file is not read again.
    void liveTableCommandWhileLive()
    {
        Rig rig;
        rig.addRecords(4);
        writeFile(rig.live(), "05.03.07 9:00:00    1,0\r\n");
        QVERIFY(rig.graph->openFromPanel());
        const auto curve = points(rig.graph->curve(1));
        const double min = rig.graph->timeAxisMin(), max = rig.graph->timeAxisMax();
        QSignalSpy reopen(rig.graph.get(), &TFGR::graphReopenRequested);
        QSignalSpy view(rig.graph.get(), &TFGR::tableViewRequested);
        control<QAction>(*rig.graph, "txt1")->trigger();
        QCOMPARE(rig.ctx.trend.count(), 4);
        QCOMPARE(points(rig.graph->curve(1)), curve);
        QCOMPARE(rig.graph->timeAxisMin(), min);
        QCOMPARE(rig.graph->timeAxisMax(), max);
        QCOMPARE(reopen.count(), 0);
        QCOMPARE(view.count(), 1);
        QCOMPARE(view[0][0].toBool(), true);   // with the focus
    }

    // "Просмотр" reads the chosen table (".txt" appended by the rule) and asks
    // for the graph and the viewer; the graph opened again shows the file's
    // name, recording off, "Добавление" and "Очистить" disabled. A name without
    // a file gives an empty table. "График.txt" reads the live table again;
    // recording stays off until "Добавление" is checked.
    void viewAndBack()
    {
        Rig rig;
        rig.ctx.files.DailyFileName = "0503.txt";
        const QByteArray liveText = "05.03.07 9:00:00    1,0\r\n05.03.07 9:00:05    2,0\r\n";
        writeFile(rig.live(), liveText);
        writeFile(rig.dir.filePath("abc.txt"), "04.03.07 8:00:00  1 2 3\r\n04.03.07 8:01:00  4 5 6\r\n"
                                               "04.03.07  08:02   7,00  8,0  9,0   10");
        auto viewer = rig.viewer();
        QVERIFY(rig.graph->openFromPanel());
        const GraphControls ui(*rig.graph);
        QSignalSpy reopen(rig.graph.get(), &TFGR::graphReopenRequested);
        QSignalSpy view(rig.graph.get(), &TFGR::tableViewRequested);

        rig.prompts.fileAnswer = rig.dir.filePath("abc");
        control<QAction>(*rig.graph, "N4")->trigger();
        QCOMPARE(rig.prompts.dialogs.size(), 1);
        const FileDialogRequest &asked = rig.prompts.dialogs[0];
        QCOMPARE(asked.filterName, QString("Файлы text"));
        QCOMPARE(asked.pattern, QString("*.txt"));
        QCOMPARE(asked.folder, rig.dir.path());
        QCOMPARE(asked.fileName, QString("0503.txt"));
        const QString abc = rig.dir.filePath("abc.txt");
        QCOMPARE(rig.ctx.files.TableFileName, abc);
        QCOMPARE(rig.ctx.trend.count(), 3);
        QCOMPARE(viewer->model()->line(2), QString("04.03.07  08:02   7,00  8,0  9,0   10"));
        QCOMPARE(reopen.count(), 1);
        QCOMPARE(view.count(), 1);
        QCOMPARE(view[0][0].toBool(), false);
        QCOMPARE(readFile(rig.live()), liveText);   // unchanged live trend: not written

        QVERIFY(rig.graph->openFromPanel());
        QCOMPARE(rig.graph->windowTitle(), "График:  " + abc);
        QCOMPARE(rig.graph->curve(1)->dataCount(), 3);
        QVERIFY(!ui.CheckBox4->isChecked());
        QVERIFY(!ui.CheckBox4->isEnabled());
        QVERIFY(!ui.N2->isEnabled());
        ui.N2->trigger();
        QVERIFY(rig.prompts.warnings.isEmpty());
        QCOMPARE(rig.ctx.trend.count(), 3);

        rig.prompts.fileAnswer = rig.dir.filePath("0503.txt");
        control<QAction>(*rig.graph, "N4")->trigger();
        QCOMPARE(rig.ctx.files.TableFileName, rig.dir.filePath("0503.txt"));
        QCOMPARE(rig.ctx.trend.count(), 0);
        QCOMPARE(viewer->model()->lineCount(), 0);

        control<QAction>(*rig.graph, "txt1")->trigger();
        QCOMPARE(rig.ctx.files.TableFileName, LiveTableName());
        QCOMPARE(rig.ctx.trend.count(), 2);
        QCOMPARE(viewer->model()->line(1), QString("05.03.07 9:00:05    2,0"));
        QCOMPARE(reopen.count(), 3);
        QCOMPARE(view.count(), 3);
        QCOMPARE(view[2][0].toBool(), true);
        QVERIFY(rig.graph->openFromPanel());
        QVERIFY(ui.N2->isEnabled());
        QVERIFY(ui.CheckBox4->isEnabled());
        QVERIFY(!ui.CheckBox4->isChecked());
        QVERIFY(rig.prompts.errors.isEmpty());
    }

    // Samples recorded since the last write of "График.txt" are written to it
    // before "Просмотр" replaces the live trend; a cancelled dialog changes
    // nothing. Back with "График.txt", the samples are there.
    void viewKeepsRecordedSamples()
    {
        Rig rig;
        auto viewer = rig.viewer();
        QVERIFY(rig.graph->openFromPanel());
        rig.record(2);
        writeFile(rig.dir.filePath("other.txt"), "04.03.07 8:00:00  1 2 3\r\n");

        control<QAction>(*rig.graph, "N4")->trigger();   // cancelled
        QVERIFY(!QFile::exists(rig.live()));
        QCOMPARE(rig.ctx.files.TableFileName, LiveTableName());
        QCOMPARE(rig.ctx.trend.count(), 2);

        rig.prompts.fileAnswer = rig.dir.filePath("other.txt");
        control<QAction>(*rig.graph, "N4")->trigger();
        const QByteArray recorded = "05.03.07 10:00:05    1,5    3,0    4,5\r\n"
                                    "05.03.07 10:00:10    2,5    4,0    5,5\r\n";
        QCOMPARE(readFile(rig.live()), recorded);
        QCOMPARE(rig.ctx.trend.count(), 1);

        control<QAction>(*rig.graph, "txt1")->trigger();
        QCOMPARE(rig.ctx.trend.count(), 2);
        QCOMPARE(viewer->model()->line(1), QString("05.03.07 10:00:10    2,5    4,0    5,5"));
        QVERIFY(rig.prompts.errors.isEmpty());
    }

    // "Сохранить как" writes the viewer's lines under the chosen name (".txt"
    // rule), as the list shows them: after a change of decimals every line in
    // the new format, as "График.txt" has them. A cancelled dialog writes
    // nothing.
    void saveAsWritesTheListedLines()
    {
        Rig rig(1);
        auto viewer = rig.viewer();
        QVERIFY(rig.graph->openFromPanel());
        rig.record(1);
        rig.ctx.inst.channels().Decimals[1] = 3;
        rig.record(1, EncodeDateTime(2007, 3, 5, 10, 1, 0));
        const QStringList shown{"05.03.07 10:00:05  1,500", "05.03.07 10:01:05  1,500"};
        QCOMPARE(QStringList({viewer->model()->line(0), viewer->model()->line(1)}), shown);

        control<QAction>(*rig.graph, "N3")->trigger();   // cancelled
        QCOMPARE(QDir(rig.dir.path()).entryList({"*.txt"}), QStringList());

        rig.ctx.files.DailyFileName = "0503.txt";
        rig.prompts.fileAnswer = rig.dir.filePath("abc");
        control<QAction>(*rig.graph, "N3")->trigger();
        QCOMPARE(rig.prompts.dialogs.size(), 2);
        QCOMPARE(rig.prompts.dialogs[1].fileName, QString("0503.txt"));
        QCOMPARE(rig.prompts.dialogs[1].folder, rig.dir.path());
        QCOMPARE(readFile(rig.dir.filePath("abc.txt")), QByteArray("05.03.07 10:00:05  1,500\r\n"
                                                                   "05.03.07 10:01:05  1,500\r\n"));
        QVERIFY(wrtekgr(rig.ctx.trend, rig.ctx.inst, rig.dir.path(), rig.prompts));
        QCOMPARE(readFile(rig.dir.filePath("abc.txt")), readFile(rig.live()));
        QVERIFY(rig.prompts.errors.isEmpty());
    }

    // "Экспорт CSV…" stands in "Файл" with Ctrl+E. The key, pressed in the
    // window, asks for a name in the start folder, proposing the day's name
    // with ".csv", and writes the table shown under it: the live trend, then
    // a viewed file (".csv" appended to a bare name). A cancelled dialog
    // writes nothing; a failed write is reported in the error box.
    void exportCsv()
    {
        Rig rig(2);
        rig.ctx.files.DailyFileName = "0503.txt";
        QVERIFY(rig.graph->openFromPanel());
        rig.record(2);
        QAction *csv = control<QAction>(*rig.graph, "CSV1");
        QCOMPARE(csv->text(), QString("Экспорт CSV…"));
        QCOMPARE(csv->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QVERIFY(control<QMenu>(*rig.graph, "N1")->actions().contains(csv));
        rig.graph->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.graph.get()));
        auto pressCtrlE = [&] { QTest::keyClick(rig.graph.get(), Qt::Key_E, Qt::ControlModifier); };

        pressCtrlE();   // cancelled
        QCOMPARE(rig.prompts.dialogs.size(), 1);
        QCOMPARE(QDir(rig.dir.path()).entryList({"*.csv"}), QStringList());

        const FileDialogRequest &asked = rig.prompts.dialogs[0];
        QCOMPARE(asked.filterName, QString("Файлы CSV"));
        QCOMPARE(asked.pattern, QString("*.csv"));
        QCOMPARE(asked.folder, rig.dir.path());
        QCOMPARE(asked.fileName, QString("0503.csv"));
        rig.prompts.fileAnswer = QDir(asked.folder).filePath(asked.fileName);
        pressCtrlE();
        QCOMPARE(rig.prompts.dialogs.size(), 2);
        QCOMPARE(readFile(rig.dir.filePath("0503.csv")), QByteArray("Время,Канал 1,Канал 2\r\n"
                                                                    "2007-03-05T10:00:05,1.5,3.0\r\n"
                                                                    "2007-03-05T10:00:10,2.5,4.0\r\n"));

        writeFile(rig.dir.filePath("abc.txt"), "04.03.07 8:00:00  1 2 3\r\n04.03.07 8:01:00  4,25 -5 6\r\n");
        rig.prompts.fileAnswer = rig.dir.filePath("abc.txt");
        control<QAction>(*rig.graph, "N4")->trigger();
        QVERIFY(rig.graph->openFromPanel());
        rig.graph->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.graph.get()));
        rig.prompts.fileAnswer = rig.dir.filePath("viewed");
        pressCtrlE();
        QCOMPARE(rig.prompts.dialogs.last().fileName, QString("0503.csv"));
        QCOMPARE(readFile(rig.dir.filePath("viewed.csv")), QByteArray("Время,Канал 1,Канал 2\r\n"
                                                                      "2007-03-04T08:00:00,1.0,2.0\r\n"
                                                                      "2007-03-04T08:01:00,4.3,-5.0\r\n"));
        QVERIFY(rig.prompts.errors.isEmpty());

        rig.prompts.fileAnswer = rig.dir.filePath("no/such/folder/x.csv");
        csv->trigger();
        QCOMPARE(rig.prompts.errors.size(), 1);
        QVERIFY(!QFile::exists(rig.prompts.fileAnswer));
    }

    // "Печать": while "Печатать?" is asked the title names the channels, each
    // line just over 450 pixels in the title's font, and the combo boxes and
    // colour keys are hidden. Yes prints the chart on a landscape page and
    // restores the printer's orientation; either way the title goes back to
    // two blank lines and the graph is asked to open again.
    void print_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("curvesIndex");
        QTest::addColumn<QStringList>("names");   // per line: left|right
        QTest::addColumn<bool>("yes");
        const QList<QPair<const char *, bool>> answers{{"printed", true}, {"declined", false}};
        for (const auto &[answer, yes] : answers) {
            auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", what, answer); };
            row("1 curve") << 6 << 0 << QStringList{"Канал 1"} << yes;
            row("2 curves") << 6 << 1 << QStringList{"Канал 1|Канал 4"} << yes;
            row("4 curves") << 6 << 2 << QStringList{"Канал 1|Канал 4", "Канал 2|Канал 5"} << yes;
            row("6 curves") << 6 << 3 << QStringList{"Канал 1|Канал 4", "Канал 2|Канал 5", "Канал 3|Канал 6"} << yes;
            // One channel: ComboBox4 is shown without a channel.
            row("right curve without channel") << 1 << 1 << QStringList{"Канал 1|"} << yes;
        }
    }
    void print()
    {
        QFETCH(int, channels);
        QFETCH(int, curvesIndex);
        QFETCH(QStringList, names);
        QFETCH(bool, yes);
        Rig rig(channels);
        rig.ctx.settings.SeriesChannel = {0, 1, 2, 3, 4, 5};
        rig.ctx.settings.GraphCountIndex = curvesIndex;
        rig.addRecords(30);
        QVERIFY(rig.graph->openFromPanel());
        QVERIFY(!rig.graph->channelBox(curvesIndex == 0 ? 1 : 4)->isHidden());
        QPrinter *printer = rig.printer.printer();
        QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Portrait);

        QStringList title;
        bool hidden = false;
        rig.prompts.yesAnswer = yes;
        rig.prompts.onQuestion = [&] {
            title = rig.graph->titleLines();
            hidden = rig.graph->topMarginPercent() == 5;
            for (int n = 1; n <= 6; ++n)
                hidden = hidden && rig.graph->channelBox(n)->isHidden() && rig.graph->colourKey(n)->isHidden();
        };
        QSignalSpy reopen(rig.graph.get(), &TFGR::graphReopenRequested);
        control<QAction>(*rig.graph, "N9")->trigger();

        QCOMPARE(rig.prompts.questions, QStringList{"Печатать?"});
        QVERIFY(hidden);
        QCOMPARE(title.size(), names.size());
        const QFontMetrics metrics(rig.graph->titleFont());
        for (int i = 0; i < names.size(); ++i) {
            const QString left = names[i].section('|', 0, 0);
            const QString right = names[i].section('|', 1);
            const QString &line = title[i];
            QVERIFY2(line.startsWith(left + ' '), qPrintable(line));
            if (names[i].contains('|'))
                QVERIFY2(line.endsWith("   " + right), qPrintable(line));
            QCOMPARE(line.simplified(), (left + ' ' + right).simplified());
            QVERIFY(metrics.horizontalAdvance(line) > 450);
            QVERIFY(metrics.horizontalAdvance(QString(line).remove(left.size(), 1)) <= 450);
        }
        QVERIFY(rig.prompts.errors.isEmpty());
        QCOMPARE(rig.graph->titleLines(), QStringList({"  ", "  "}));
        QCOMPARE(reopen.count(), 1);
        const QString pdf = rig.dir.filePath("chart.pdf");
        QCOMPARE(QFile::exists(pdf), yes);
        if (!yes)
            return;
        QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Portrait);
        const QSizeF page = pdfPageSize(readFile(pdf));
        QVERIFY2(page.width() > page.height(), qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
        // The title lines as printed, names at either end.
        QStringList printed;
        for (const QString &l : pdfText(pdf).split('\n'))
            if (l.contains("Канал"))
                printed << l.simplified();
        QStringList expected;
        for (const QString &n : names)
            expected << n.split('|').join(' ').simplified();
        QCOMPARE(printed, expected);
    }

    // A print job that fails is reported in an error box; the window keeps the
    // print layout (names in the title, no combo boxes) until it is opened again.
    void printErrorKeepsThePrintLayout_data()
    {
        QTest::addColumn<bool>("hasPrinter");
        QTest::addColumn<QString>("error");
        QTest::newRow("no default printer") << false << "Печать невозможна: в системе нет принтера по умолчанию.";
        QTest::newRow("job refused") << true << "Ошибка печати: принтер \"%1\" не принял задание.";
    }
    void printErrorKeepsThePrintLayout()
    {
        QFETCH(bool, hasPrinter);
        QFETCH(QString, error);
        Rig rig(3, hasPrinter);
        const QString nowhere = rig.dir.filePath("no such folder/chart.pdf");
        rig.printer.printer()->setOutputFileName(nowhere);
        QVERIFY(rig.graph->openFromPanel());
        QSignalSpy reopen(rig.graph.get(), &TFGR::graphReopenRequested);
        control<QAction>(*rig.graph, "N9")->trigger();
        QCOMPARE(rig.prompts.errors, QStringList{error.contains("%1") ? error.arg(nowhere) : error});
        QCOMPARE(reopen.count(), 0);
        QCOMPARE(rig.graph->titleLines().size(), 1);
        QVERIFY(rig.graph->titleLines()[0].startsWith("Канал 1 "));
        QVERIFY(rig.graph->channelBox(1)->isHidden());
        QVERIFY(rig.graph->colourKey(4)->isHidden());
        QCOMPARE(rig.printer.printer()->pageLayout().orientation(), QPageLayout::Portrait);
    }

    void aboutCommandAsksForTheAboutBox()
    {
        Rig rig;
        QSignalSpy about(rig.graph.get(), &TFGR::aboutRequested);
        rig.graph->show();
        control<QAction>(*rig.graph, "N10")->trigger();
        QCOMPARE(about.count(), 1);
    }

    void aboutBoxOkHides()
    {
        TFormoprog about;
        about.show();
        QCOMPARE(about.windowTitle(), QString("О программе"));
        QTest::mouseClick(control<QPushButton>(about, "BitBtn1"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(TestTrendWindows)
#include "tst_trendwindows.moc"
