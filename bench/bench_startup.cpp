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
// Beside the total, each side's user and system processor time and its minor
// page faults (first touches of fresh memory): user_ratio is the program's
// own work with the table over without it, faults_with and faults_without
// the faults of each side, sys_*_ms the system time per start-up.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>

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

// One start-up's figures: processor time in all, its user and system parts
// (seconds) and the minor page faults; total < 0 when it did not report.
struct Usage {
    double total = -1;
    double user = 0;
    double system = 0;
    double faults = 0;
};

double seconds(const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6; }

// The calling thread's user and system time and minor faults so far.
Usage threadUsage()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    Usage u;
    u.user = seconds(ru.ru_utime);
    u.system = seconds(ru.ru_stime);
    u.faults = double(ru.ru_minflt);
    return u;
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

// One start-up in folder; returns its figures. The windows go after the
// timing (shutting down is not starting).
Usage startUp(const Folder &folder)
{
    QDir::setCurrent(folder.dir.path());
    FixedClock clock;
    SilentPrompts prompts;
    NoSerialPort port;
    PdfFilePrinter printer(folder.dir.filePath(QStringLiteral("chart.pdf")));
    const Usage u0 = threadUsage();
    const double t0 = threadSeconds();
    auto ctx = std::make_unique<AppContext>(clock, prompts, port);
    auto windows = std::make_unique<ProgramWindows>(*ctx, printer);
    windows->Form1->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double t1 = threadSeconds();
    const Usage u1 = threadUsage();
    windows.reset();
    QCoreApplication::processEvents();
    Usage u;
    u.total = t1 - t0;
    u.user = u1.user - u0.user;
    u.system = u1.system - u0.system;
    u.faults = u1.faults - u0.faults;
    return u;
}

// The number after key (e.g. "cpu_seconds=") in the program's report, or -1.
double reported(const QByteArray &err, const char *key)
{
    const qsizetype at = err.indexOf(key);
    if (at < 0)
        return -1;
    QByteArray text = err.mid(at + qsizetype(qstrlen(key)));
    qsizetype end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n')
        ++end;
    text.truncate(end);
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : -1;
}

// The program (the built one unless another is given) started in folder until
// its start-up is done: the figures it reports (total -1 when it did not).
Usage runProgram(const Folder &folder, const QString &program = QStringLiteral(TIVRA_PROGRAM))
{
    QProcess p;
    p.setWorkingDirectory(folder.dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIVRA_EXIT_AFTER_START"), QStringLiteral("1"));
    // Boxes answered into a file (no port COM2 here: one says so).
    env.insert(QStringLiteral("TIVRA_PROMPT_LOG"), folder.dir.filePath(QStringLiteral("prompts.log")));
    p.setProcessEnvironment(env);
    p.start(program, {});
    Usage u;
    if (!p.waitForFinished(60000))
        return u;
    const QByteArray err = p.readAllStandardError();
    u.user = reported(err, "user_seconds=");
    u.system = reported(err, "system_seconds=");
    u.faults = reported(err, "minor_faults=");
    if (u.user >= 0 && u.system >= 0 && u.faults >= 0)
        u.total = reported(err, "cpu_seconds=");
    return u;
}

// Each side's figures summed over the iterations.
struct Sides {
    Usage plain{0, 0, 0, 0};
    Usage table{0, 0, 0, 0};

    static void add(Usage &sum, const Usage &u)
    {
        sum.total += u.total;
        sum.user += u.user;
        sum.system += u.system;
        sum.faults += u.faults;
    }
    void add(const Usage &without, const Usage &with)
    {
        add(plain, without);
        add(table, with);
    }
    void report(benchmark::State &state, const std::string &prefix) const
    {
        const double n = double(state.iterations());
        state.counters[prefix + "without_ms"] = 1e3 * plain.total / n;
        state.counters[prefix + "with_to_without"] = table.total / plain.total;
        state.counters[prefix + "user_ratio"] = plain.user > 0 ? table.user / plain.user : 0;
        state.counters[prefix + "sys_without_ms"] = 1e3 * plain.system / n;
        state.counters[prefix + "sys_with_ms"] = 1e3 * table.system / n;
        state.counters[prefix + "faults_without"] = plain.faults / n;
        state.counters[prefix + "faults_with"] = table.faults / n;
    }
};

// One start-up of a program in a folder, and the prefix of its figures' names.
struct Side {
    std::string prefix;
    std::function<Usage(const Folder &)> run;
};

// Without and with the table, one after the other, for each side in turn in
// each iteration; the last side's start-up with the table is the iteration's
// time.
void sideBySide(benchmark::State &state, const std::vector<Side> &sides)
{
    Folder without(0);
    Folder with(int(state.range(0)));
    for (const Side &side : sides) {
        side.run(without);
        side.run(with);
    }
    std::vector<Sides> sums(sides.size());
    for (auto _ : state) {
        double last = 0;
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const Usage a = sides[k].run(without);
            const Usage b = sides[k].run(with);
            if (a.total < 0 || b.total < 0) {
                state.SkipWithError(sides.size() == 1 ? "the program did not report its start-up"
                                                      : "a program did not report its start-up");
                return;
            }
            sums[k].add(a, b);
            last = b.total;
        }
        state.SetIterationTime(last);
    }
    for (std::size_t k = 0; k < sides.size(); ++k)
        sums[k].report(state, sides[k].prefix);
}

void BM_StartupProgram(benchmark::State &state)
{
    sideBySide(state, {{"", [](const Folder &f) { return runProgram(f); }}});
}
BENCHMARK(BM_StartupProgram)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// TIVRA_STARTUP_BESIDE=<another build's tivra>: the two programs' start-ups
// taken in turn in each iteration (that one's without and with, then the
// built one's), its figures under other_.
void startupBeside(benchmark::State &state, const QString &other)
{
    sideBySide(state, {{"other_", [other](const Folder &f) { return runProgram(f, other); }},
                       {"", [](const Folder &f) { return runProgram(f); }}});
}

void BM_StartupWindows(benchmark::State &state)
{
    sideBySide(state, {{"", startUp}});
}
BENCHMARK(BM_StartupWindows)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString other = qEnvironmentVariable("TIVRA_STARTUP_BESIDE");
    if (!other.isEmpty())
        benchmark::RegisterBenchmark("BM_StartupProgramBeside",
                                     [other](benchmark::State &state) { startupBeside(state, other); })
            ->Arg(100000)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
