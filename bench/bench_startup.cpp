// Start-up of the program, in a folder with the built Vexor.tp and a fresh
// configuration, without a table and with a "График.txt" of 100000 records;
// the two are timed side by side, and a counter gives their ratio.
//  - Program: the built tivra started (offscreen) until its start-up's events
//    are handled, the processor time the process used by then (loading,
//    the application object, the windows);
//  - Windows: what main() does in this process after the application object:
//    the eight windows created in their order (the panel's creation is the
//    start-up sequence, the viewer's reads the table), the panel shown and the
//    events that follow handled.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

#include "app/AppContext.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/TForm1.h"
#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "link/SerialPort.h"
#include "trend/DateTime.h"
#include "trend/TableFile.h"
#include "trend/TrendBuffer.h"
#include "trend/ui/ChartPrinter.h"

namespace {

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2025, 3, 5), QTime(9, 0, 0)); }
};

// A folder as the user starts the program in: Vexor.tp, and "График.txt" of
// records (none: no table).
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int records)
    {
        QFile::copy(QStringLiteral(TIVRA_TYPES_FILE), dir.filePath(QStringLiteral("Vexor.tp")));
        if (records == 0)
            return;
        Instrument inst;
        inst.ChannelCount = inst.ValueCount = 8;
        for (int c = 1; c <= 8; ++c)
            inst.channels().Decimals[c] = uint8_t(c % 4);
        TrendBuffer trend;
        const double t0 = EncodeDateTime(2025, 3, 4, 0, 0, 0);
        for (int i = 0; i < records; ++i) {
            double v[TrendRows];
            for (int c = 0; c < TrendRows; ++c)
                v[c] = (i % 1000) * 0.37 * (c + 1) - 150 * c;
            trend.append(t0 + i * SecondDays, v, TrendRows);
        }
        SilentPrompts quiet;
        wrtekgr(trend, inst, dir.path(), quiet);
    }
};

// One start-up in folder; returns its processor time. The windows go after
// the timing (shutting down is not starting).
double startUp(const Folder &folder)
{
    QDir::setCurrent(folder.dir.path());
    FixedClock clock;
    SilentPrompts prompts;
    NoSerialPort port;
    PdfFilePrinter printer(folder.dir.filePath(QStringLiteral("chart.pdf")));
    const double t0 = threadSeconds();
    auto ctx = std::make_unique<AppContext>(clock, prompts, port);
    auto windows = std::make_unique<ProgramWindows>(*ctx, printer);
    windows->Form1->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double t1 = threadSeconds();
    windows.reset();
    QCoreApplication::processEvents();
    return t1 - t0;
}

// The program started in folder until its start-up is done: the processor
// time it reports (-1 when it did not).
double runProgram(const Folder &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder.dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIVRA_EXIT_AFTER_START"), QStringLiteral("1"));
    // Boxes answered into a file (no port COM2 here: one says so).
    env.insert(QStringLiteral("TIVRA_PROMPT_LOG"), folder.dir.filePath(QStringLiteral("prompts.log")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TIVRA_PROGRAM), {});
    if (!p.waitForFinished(60000))
        return -1;
    const QByteArray err = p.readAllStandardError();
    const qsizetype at = err.indexOf("startup: cpu_seconds=");
    if (at < 0)
        return -1;
    bool ok = false;
    const double s = err.mid(at + 21).split('\n').first().toDouble(&ok);
    return ok ? s : -1;
}

// Without and with the table, one after the other.
void sideBySide(benchmark::State &state, double (*run)(const Folder &))
{
    Folder without(0);
    Folder with(int(state.range(0)));
    run(without);
    run(with);
    double plain = 0;
    double table = 0;
    for (auto _ : state) {
        const double a = run(without);
        const double b = run(with);
        if (a < 0 || b < 0) {
            state.SkipWithError("the program did not report its start-up");
            return;
        }
        plain += a;
        table += b;
        state.SetIterationTime(b);
    }
    state.counters["without_ms"] = 1e3 * plain / double(state.iterations());
    state.counters["with_to_without"] = table / plain;
}
void BM_StartupProgram(benchmark::State &state)
{
    sideBySide(state, runProgram);
}
BENCHMARK(BM_StartupProgram)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_StartupWindows(benchmark::State &state)
{
    sideBySide(state, startUp);
}
BENCHMARK(BM_StartupWindows)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
