/*
 * Runs a command against the instrument without windows. open loads the device types, opens the
 * named serial port, fills the link state and takes a type, either the one given or one found by
 * identify. run drives the link engine from a precise timer inside a local event loop, one
 * LinkTick per tick, and asks the caller's step after each tick whether to go on. SIGINT, SIGTERM
 * and SIGHUP only set gStop, which run checks before each tick. The trend buffer and archive
 * download are built on first use and live as long as the session.
 */
#include "CliSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "archive/ArchiveDownload.h"
#include "archive/ArchiveParams.h"
#include "devices/ChannelSetRules.h"
#include "devices/Cp1251.h"
#include "devices/DeviceTypeFile.h"
#include "link/Protocol.h"
#include "link/Rcom.h"
#include "trend/TrendBuffer.h"

namespace {

// The handler's write goes to a volatile sig_atomic_t so the timer loop sees it; gStop is never
// cleared, so once set, every later run ends Interrupted on its first tick.
volatile std::sig_atomic_t gStop = 0;

// The handler only sets the flag; the stopping itself happens in run.
void onStop(int) { gStop = 1; }

// The device-type file: --types, else Vexor.tp here, else the one installed
// beside the program (TIVRA_TYPES_FROM_BIN: the data folder seen from the
// program's folder).
QString typeFilePath(const QString &given)
{
    if (!given.isEmpty())
        return QFileInfo(given).absoluteFilePath();
    const QString here = QDir::current().filePath(QStringLiteral("Vexor.tp"));
    if (QFileInfo::exists(here))
        return here;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TIVRA_TYPES_FROM_BIN "/Vexor.tp"));
}

} // namespace

void SayError(const QString &text)
{
    const QByteArray line = QStringLiteral("tivra-cli: %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void CliView::setPortNotice(const QString &notice)
{
    if (notice.isEmpty())
        SayError(QStringLiteral("порт %1 снова подключен").arg(portName));
    else
        SayError(QStringLiteral("порт %1 отключен, ожидание подключения").arg(portName));
}

CliPort::CliPort(const QString &name) : name(name), port(QDir::currentPath()) {}

int CliPort::read(uint8_t *dst, int max)
{
    const int n = port.read(dst, max);
    received += n;
    return n;
}

CliSession::CliSession(const CliOptions &options)
    : options(options), port(options.port), engine(link, inst, view, port, prompts)
{
    // TIVRA_TICK_MS: a shorter tick for benchmarks, which run an hour's
    // polling in minutes; every count of ticks stays as it is.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TIVRA_TICK_MS", &ok);
    // A value outside 1..100, or none at all, keeps the 100 ms tick.
    if (ok && ms >= 1 && ms <= 100)
        tickMs = ms;
    view.portName = options.port;
    RegisterClockCommands(engine, clock);
    // A signal ends the command in progress at the next tick (run()).
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
#ifdef SIGHUP
    std::signal(SIGHUP, onStop);
#endif
}

CliSession::~CliSession() = default;

TrendBuffer &CliSession::trend()
{
    if (!trendBuffer)
        trendBuffer = std::make_unique<TrendBuffer>();
    return *trendBuffer;
}

ArchiveDownload &CliSession::archive()
{
    if (!download) {
        // The download fills the trend buffer, so trend is made first; its commands go into the
        // engine's table before any run can request them.
        download = std::make_unique<ArchiveDownload>(engine, trend(), clock);
        download->registerInto(engine.commands);
    }
    return *download;
}

// Rounded to the nearest tick: the default 10 s at 100 ms gives 100.5, truncated to 100 ticks, and
// 2.5 s at a 30 ms tick gives 83.83, so 83 ticks.
int CliSession::timeoutTicks() const { return int(options.timeout * 1000 / tickMs + 0.5); }

int CliSession::open()
{
    const QString types = typeFilePath(options.types);
    if (!QFileInfo::exists(types)) {
        SayError(QStringLiteral("не найден файл типов устройств %1").arg(QDir::toNativeSeparators(types)));
        return ExitFailed;
    }
    QString ioError;
    DeviceTypeLoadStatus status;
    const QFileInfo typeFile(types);
    if (!LoadDeviceTypes(inst.DeviceTypes, typeFile.absolutePath(), typeFile.fileName(), prompts, &ioError, &status)) {
        SayError(ioError);   // names the file
        return ExitFailed;
    }
    // A damaged file is reported, but it ends the run only when no type survives.
    const QString damage = DeviceTypeFileProblem(status, typeFile.fileName(), inst.DeviceTypes.TypeCount);
    if (!damage.isEmpty())
        SayError(damage);
    if (inst.DeviceTypes.TypeCount == 0) {
        SayError(QStringLiteral("в файле %1 нет типов устройств").arg(QDir::toNativeSeparators(types)));
        return ExitFailed;
    }
    // A type number above the file's count is the user's mistake, hence the usage status; type 0
    // never trips this.
    if (options.type > inst.DeviceTypes.TypeCount) {
        SayError(QStringLiteral("тип %1: в файле %2 типов %3").arg(options.type).arg(typeFile.fileName()).arg(inst.DeviceTypes.TypeCount));
        return ExitUsage;
    }

    QString error;
    if (!port.open(options.port, options.baud, &error)) {
        // The cause alone, naming the device; the program's box line is for the windows.
        const QString problem = port.problem();
        // The port's own problem comes first, then the open error, and the busy message only when
        // neither says anything.
        SayError(!problem.isEmpty() ? problem : error.isEmpty() ? PortBusyMessage(options.port) : error);
        return ExitPort;
    }
    link.PortOpen = 1;
    // The engine reopens a lost port by its COMn number: 0 for a device path.
    link.OpenPortNumber = PortNumberOf(options.port).value_or(0);
    link.OpenBaudIndex = BaudIndexOf(options.baud);

    // The identify command always asks the instrument, even with --type given, as does any command
    // when --type is auto.
    if (options.type > 0 && options.command != CliCommand::Identify) {
        inst.CurrentType = options.type;
        rdkont(inst);
        return ExitOk;
    }
    return identify();
}

int CliSession::identify()
{
    // Completion shows as a change in the view's count, which setTypeIndex raises, so a reply
    // taken earlier is not mistaken for this one.
    const int before = view.identified;
    int ticks = 0;
    link.RequestedCommand = CmdIdentify;
    const RunEnd end = run([&] {
        if (view.identified != before)
            return Step::Done;
        // With 100 timeout ticks, the step answers NoAnswer on the 101st tick without a reply.
        return ++ticks > timeoutTicks() ? Step::NoAnswer : Step::Go;
    });
    if (end == RunEnd::Interrupted) {
        stoppedOpening = true;
        SayError(QStringLiteral("определение типа: прервано"));
        // As the command itself ends on a signal: values stops cleanly, the others fail.
        return options.command == CliCommand::Values ? ExitOk : ExitFailed;
    }
    if (end == RunEnd::NoAnswer) {
        SayError(QStringLiteral("прибор не отвечает на запрос типа"));
        return ExitNoAnswer;
    }
    // An unknown model was said by the engine's box.
    return inst.CurrentType >= 1 && inst.CurrentType <= inst.DeviceTypes.TypeCount ? ExitOk : ExitFailed;
}

QString CliSession::identifiedTitle() const
{
    return Cp1251ToQString(IdentifiedTitle(inst)).trimmed();
}

CliSession::RunEnd CliSession::run(const std::function<Step()> &step)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    RunEnd end = RunEnd::Done;
    bool over = false;
    // over stops the handler from acting on a timeout already queued when the timer was stopped,
    // so no LinkTick runs after the loop was told to quit.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (over)
            return;
        // The flag is checked before ticking, so after a signal the engine gets no further tick
        // and step is not called.
        if (gStop) {
            end = RunEnd::Interrupted;
        } else {
            engine.LinkTick();
            switch (step()) {
            case Step::Go: return;
            case Step::Done: end = RunEnd::Done; break;
            case Step::Failed: end = RunEnd::Failed; break;
            case Step::NoAnswer: end = RunEnd::NoAnswer; break;
            }
        }
        over = true;
        timer.stop();
        loop.quit();
    });
    timer.start(tickMs);
    // exec blocks until the handler quits it; the first tick comes tickMs after start, not at
    // once.
    loop.exec();
    return end;
}
