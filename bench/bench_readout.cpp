// What the value readout costs a recorder sample: one sample with one repaint
// of the graph window, the pointer over the chart with its readout shown
// against the pointer away, at 100000 records. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <cmath>
#include <memory>
#include <qcustomplot.h>

#include "GraphBench.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/ChartReadout.h"
#include "trend/ui/TFGR.h"

namespace {

// Six curves over a full trend of slow sines, recording on; every sample
// drops the oldest record.
struct Rig {
    FixedClock clock;
    SilentPrompts prompts;
    PdfFilePrinter printer{QDir::temp().filePath("bench_readout.pdf")};   // never printed to
    Instrument inst;
    Settings settings;
    TrendBuffer trend;
    Files files;
    std::unique_ptr<TFGR> graph;
    LinkState link;
    RecorderControls controls;
    double t = 0;

    explicit Rig(int records)
    {
        SetUpSixCurves(inst, settings, files);
        const double t0 = EncodeDateTime(2007, 3, 5, 0, 0, 0);
        t = t0 + records * SecondDays;
        graph = std::make_unique<TFGR>(inst, settings, trend, files, clock, prompts, printer);
        for (int i = 0; i < records; ++i) {
            double v[8];
            for (int c = 0; c < 8; ++c)
                v[c] = 70 * std::sin(2 * M_PI * (1.5 + 0.5 * c) * i / records);
            trend.append(t0 + i * SecondDays, v, 8);
        }
        graph->openFromPanel();
        QCoreApplication::processEvents();
        link.LinkOpen = 1;
        controls = graph->recorderControls();
        controls.maxRecords = records;
        controls.autosaveMinutes = 120;
        trend.AutosaveTime = 1e9;
        sample();
        QCoreApplication::processEvents();
    }

    void sample()
    {
        link.NewSample = 1;
        inst.channels().Values[1] = float(std::fmod(t * 1e4, 100.0));
        t += SecondDays;
        RecorderRun(trend, link, inst, controls, t, graph.get(), {});
    }

    // The pointer moved over the middle of the plot, as the window system
    // sends it.
    void pointerOverChart()
    {
        QCustomPlot *chart = graph->chart();
        const QPointF at = chart->axisRect()->rect().center();
        QMouseEvent e(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &e);
        QCoreApplication::processEvents();
    }
};

// One sample and the views brought up to date after it (one repaint of the
// chart), the readout shown (1) or not (0).
void BM_ReadoutSampleWithRepaint(benchmark::State &state)
{
    Rig rig(int(state.range(0)));
    const bool shown = state.range(1) != 0;
    if (shown)
        rig.pointerOverChart();
    if (rig.graph->readout()->reading().has_value() != shown) {
        state.SkipWithError("the readout is not as asked");
        return;
    }
    int replots = 0;
    QCustomPlot *chart = rig.graph->chart();
    QObject::connect(chart, &QCustomPlot::afterReplot, chart, [&replots] { ++replots; });
    for (auto _ : state) {
        rig.sample();
        QCoreApplication::processEvents();
    }
    state.counters["replots_per_sample"] = double(replots) / double(state.iterations());
}
BENCHMARK(BM_ReadoutSampleWithRepaint)
    ->ArgNames({"records", "readout"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
