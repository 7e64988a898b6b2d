// tivra-sim: the instrument on a pseudo-terminal (or a serial device), for the
// demo, the end-to-end tests and trying the program without the hardware.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "tools/sim/SimCharset.h"
#include "tools/sim/SimLine.h"
#include "tools/sim/SimTypeFile.h"

using namespace sim;

namespace {

// Set by a stop signal or the "quit" command; the main loop ends when it is nonzero.
volatile sig_atomic_t gQuit = 0;
// The handler only counts; the loop compares each counter with the last value it saw. So two
// signals that arrive between two checks flip the switch once.
volatile sig_atomic_t gToggleAlarm = 0;
volatile sig_atomic_t gToggleSilent = 0;

void onSignal(int s)
{
    // Any other signal this handler is installed for (INT, TERM, HUP) asks the loop to stop.
    if (s == SIGUSR1)
        gToggleAlarm = gToggleAlarm + 1;
    else if (s == SIGUSR2)
        gToggleSilent = gToggleSilent + 1;
    else
        gQuit = 1;
}

int64_t monotonicUs()
{
    using namespace std::chrono;
    // The steady clock is not moved by changes to the wall clock; every time passed to the line is
    // measured from t0.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void err(const QString &s) { std::fprintf(stderr, "tivra-sim: %s\n", qPrintable(s)); }

// 0 for an unlisted speed makes makeRaw keep the device's current speed, while --baud still sets
// the pacing rate.
speed_t speedOf(int baud)
{
    switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

bool makeRaw(int fd, int baud)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    // Raw mode with VMIN and VTIME at 0 makes reads return at once with whatever is waiting;
    // CLOCAL makes the port ignore modem status lines.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (speed_t sp = speedOf(baud)) {
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
    }
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

const char *Help = R"(
Answers as the instrument of one device type: sensor poll (0x80), identify
(0x30), configuration read/write (0x10/0x20), archive (0x40), archive delete
(0x50), clock read/set (0x90/0xA0).

Live values are slow sine waves inside each channel's graph range (rows 13
and 14 of the type's channel texts). The archive holds --records records, one
per period (block byte ParamBase+10, parameter 11 of the built-in models, when
the block has it and it is not 0; else --period), the last one at the
instrument's clock when the header is asked for (at start with
--archive-lines, which keeps that archive for every download). With
--log-period the last one is at the clock at start, and one more record is
logged every s seconds, one archive period after the one before, also during a
download: each header announces the records logged by then, and a record
request sends up to the count of the last header. A deleted or empty archive
announces one record in its header and answers the record request with 00 FF.
Any byte from the program (a new request, or the one byte sent back for a
rejected archive record) cuts off what is still left of the reply.

While it runs:
  kill -USR1 <pid>      toggles the alarm bit of the poll replies
  kill -USR2 <pid>      toggles silence (requests heard, none answered)
  lines on stdin:       alarm on|off|toggle, silent on|off|toggle,
                        value <v> <x> (pin value v), release (unpin all), quit
  SIGINT, SIGTERM, SIGHUP or "quit" end it and remove the link.

Fault rates are probabilities per reply (0..1); --seed makes them repeatable.
Example: tivra-sim --types Vexor.tp --type 1 --link demo --com 2 --verbose
)";

// Pairs an option name with the FaultConfig field its rate goes into.
struct Switch {
    QString name;
    double *rate;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tivra-sim"));
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Tivra instrument simulator.") + QString::fromLatin1(Help));
    cl.addHelpOption();
    const QCommandLineOption oTypes("types", "Device-type file (default Vexor.tp).", "file", "Vexor.tp");
    const QCommandLineOption oType("type", "Type number from 1, or the model name (default 1).", "n|name", "1");
    const QCommandLineOption oLink("link", "Make a pseudo-terminal and link it as <dir>/COM<n>; the link is removed at exit.", "dir");
    const QCommandLineOption oCom("com", "The n of COM<n> for --link (default 2).", "n", "2");
    const QCommandLineOption oDevice("device", "Answer on this serial device instead of a pseudo-terminal.", "path");
    const QCommandLineOption oBaud("baud", "Line speed for --device and for --pace (default 9600).", "baud", "9600");
    const QCommandLineOption oRecords("records", "Archive records (default 100; 0: no archive).", "n", "100");
    const QCommandLineOption oPeriod("period", "Minutes between archive records when the block has no period byte (default 1).", "min", "1");
    const QCommandLineOption oLogPeriod("log-period",
        "Log one more archive record every s seconds of the run, also during a download (default 0: none).", "s", "0");
    const QCommandLineOption oParam("param", "Set parameter p of the configuration block, e.g. 1=3 (repeatable).", "p=value");
    const QCommandLineOption oClock("clock", "Instrument clock at start, \"yyyy-MM-dd hh:mm\" (default: local time).", "time");
    const QCommandLineOption oAlarm("alarm", "Start with the alarm bit set.");
    const QCommandLineOption oValue("value", "Pin value v to x, e.g. 2=7.25 (repeatable).", "v=x");
    const QCommandLineOption oSeed("seed", "Seed of the fault generator (default 1).", "n", "1");
    const QCommandLineOption oNoise("noise", "Rate of noise bytes (never AA) shortly after a reply.", "rate", "0");
    const QCommandLineOption oStray("stray", "Rate of a stray AA before a reply.", "rate", "0");
    const QCommandLineOption oBadCrc("bad-crc", "Rate of replies with a damaged CRC.", "rate", "0");
    const QCommandLineOption oBadSum("bad-sum", "Rate of replies (and archive records) with a damaged sum.", "rate", "0");
    const QCommandLineOption oDrop("drop", "Rate of requests left unanswered.", "rate", "0");
    const QCommandLineOption oSplit("split", "Rate of replies written in 2..4 pieces, 150 ms apart.", "rate", "0");
    const QCommandLineOption oDelay("delay", "Delay before every reply.", "ms", "0");
    const QCommandLineOption oDamage("damage-records", "Archive records sent once with a damaged sum, e.g. 5,17,300.", "list");
    const QCommandLineOption oCut("cut-record", "Archive record inside which the stream stops once, then silence.", "k", "0");
    const QCommandLineOption oPace("pace", "Send at the line speed (10 bits per byte) instead of at once.");
    const QCommandLineOption oVerbose("verbose", "One line per request on stderr.");
    const QCommandLineOption oArchiveLines("archive-lines",
        "Fix the archive at start and write the viewer's line of each record to this file "
        "(CR LF, code page 1251; the type's own channels and decimals).", "file");
    for (const auto &o : {oTypes, oType, oLink, oCom, oDevice, oBaud, oRecords, oPeriod, oLogPeriod, oParam, oClock, oAlarm,
                          oValue, oSeed, oNoise, oStray, oBadCrc, oBadSum, oDrop, oSplit, oDelay, oDamage, oCut, oPace, oVerbose, oArchiveLines})
        cl.addOption(o);
    // process() prints the help and exits on --help, and rejects unknown options.
    cl.process(app);

    std::vector<Ttip> types;
    QString why;
    // Exit code 2 is used for bad input or options, 1 when a system resource (file, pty, link)
    // fails.
    if (!loadDeviceTypes(cl.value(oTypes), types, &why)) {
        err(why);
        return 2;
    }
    const int typeIndex = findDeviceType(types, cl.value(oType));
    if (typeIndex == 0) {
        err(QStringLiteral("no type %1 in %2 (%3 types)").arg(cl.value(oType), cl.value(oTypes)).arg(types.size()));
        return 2;
    }
    SimInstrument inst(types[size_t(typeIndex - 1)]);
    if (types[size_t(typeIndex - 1)].ValueCount > MaxValues)
        err(QStringLiteral("the type has more than 8 values; answering with 8"));

    // Errors are collected in ok instead of returning at once, so every bad option is reported
    // before the exit below.
    bool ok = true;
    // Returns the parsed value even when it is out of range; ok being false stops the program
    // before that value is used.
    auto number = [&](const QCommandLineOption &o, double lo, double hi) {
        bool good = false;
        const double v = cl.value(o).toDouble(&good);
        if (!good || v < lo || v > hi) {
            err(QStringLiteral("--%1 wants a number from %2 to %3").arg(o.names().first()).arg(lo).arg(hi));
            ok = false;
        }
        return v;
    };
    inst.setArchiveRecords(int(number(oRecords, 0, 65535)));
    inst.setDefaultPeriod(int(number(oPeriod, 1, 255)));
    // Model time 0 is the start (the line's clock below counts from there).
    const double logSeconds = number(oLogPeriod, 0, 86400);
    // The log period goes in as milliseconds of model time, counted from model time 0.
    inst.setLogPeriod(std::llround(logSeconds * 1000), 0);
    if (logSeconds > 0 && cl.isSet(oArchiveLines)) {
        err(QStringLiteral("--log-period and --archive-lines exclude each other: the lines are of a fixed archive"));
        ok = false;
    }
    for (const QString &pv : cl.values(oParam)) {
        // eq < 1 rejects both a missing '=' and an empty parameter number such as "=3"; setParam
        // decides whether the parameter exists and has bytes.
        const int eq = int(pv.indexOf('='));
        if (eq < 1 || !inst.setParam(pv.left(eq).toInt(), pv.mid(eq + 1))) {
            err(QStringLiteral("--param %1: no such parameter with bytes in this type").arg(pv));
            ok = false;
        }
    }
    for (const QString &vx : cl.values(oValue)) {
        const int eq = int(vx.indexOf('='));
        bool g1 = false, g2 = false;
        const int v = eq > 0 ? vx.left(eq).toInt(&g1) : 0;
        const float x = eq > 0 ? vx.mid(eq + 1).toFloat(&g2) : 0;
        // Both halves must parse, and v must lie in 1..8, before the value is pinned.
        if (!g1 || !g2 || v < 1 || v > 8) {
            err(QStringLiteral("--value %1: want v=x with v 1..8").arg(vx));
            ok = false;
        } else {
            inst.setValue(v, x);
        }
    }
    if (cl.isSet(oClock)) {
        const QDateTime t = QDateTime::fromString(cl.value(oClock), QStringLiteral("yyyy-MM-dd hh:mm"));
        if (!t.isValid()) {
            err(QStringLiteral("--clock wants \"yyyy-MM-dd hh:mm\""));
            ok = false;
        } else {
            inst.setClock(instrumentTimeOf(t), 0);
        }
    }
    inst.setAlarm(cl.isSet(oAlarm));
    // The archive is fixed and written only when every option was good, so a bad run writes no
    // file.
    if (ok && cl.isSet(oArchiveLines)) {
        // The archive a download will get, whenever it comes.
        inst.freezeArchive(0);
        QFile out(cl.value(oArchiveLines));
        const QByteArray text = inst.archiveLines();
        // The write length and the flush are both checked, so a full disk is reported instead of
        // leaving a short file.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() || !out.flush()) {
            err(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
            return 1;
        }
    }

    SimLine line(inst, uint32_t(cl.value(oSeed).toULong()));
    FaultConfig &f = line.faults;
    // Each rate must be a probability from 0 to 1.
    for (const Switch &s : {Switch{"noise", &f.noise}, Switch{"stray", &f.stray}, Switch{"bad-crc", &f.badCrc},
                            Switch{"bad-sum", &f.badSum}, Switch{"drop", &f.drop}, Switch{"split", &f.split}}) {
        bool good = false;
        *s.rate = cl.value(s.name).toDouble(&good);
        if (!good || *s.rate < 0 || *s.rate > 1) {
            err(QStringLiteral("--%1 wants a rate from 0 to 1").arg(s.name));
            ok = false;
        }
    }
    f.delayMs = int(number(oDelay, 0, 600000));
    f.baud = int(number(oBaud, 50, 4000000));
    f.pace = cl.isSet(oPace);
    f.cutRecord = int(number(oCut, 0, 65535));
    // An invalid entry is also inserted, but ok being false ends the program before the line is
    // used.
    for (const QString &k : cl.value(oDamage).split(',', Qt::SkipEmptyParts)) {
        bool good = false;
        const int index = k.trimmed().toInt(&good);
        if (!good || index < 1 || index > 65535) {
            err(QStringLiteral("--damage-records wants record numbers 1..65535, e.g. 5,17,300"));
            ok = false;
        }
        f.damageRecords.insert(index);
    }
    // Exactly one of the two line kinds must be given.
    if (cl.isSet(oLink) == cl.isSet(oDevice)) {
        err(QStringLiteral("give one of --link <dir> or --device <path>"));
        ok = false;
    }
    // Range-checked even with --device, where it is not used.
    const int com = int(number(oCom, 1, 9));
    if (!ok)
        return 2;

    // Model time 0 for the line, the log stamps and the received bytes.
    const int64_t t0 = monotonicUs();
    if (cl.isSet(oVerbose))
        line.log = [t0](const QString &s) {
            // Seconds since the start with 3 decimals, '.' whatever the locale.
            char secs[32];
            // to_chars writes '.' as the decimal point in any locale; the precision is 3 decimals.
            const auto r = std::to_chars(secs, secs + sizeof secs, double(monotonicUs() - t0) / 1e6,
                                         std::chars_format::fixed, 3);
            std::fprintf(stderr, "[%9.*s] %s\n", int(r.ptr - secs), secs, qPrintable(s));
        };

    // Handlers first: a stop that comes as soon as the link exists still removes it.
    struct sigaction sa{};
    // sa_flags stays 0, so a signal interrupts poll with EINTR and the loop sees the new flags at
    // once.
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaction(s, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed peer comes back as an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // The line: a pseudo-terminal linked as COMn, or a serial device.
    int fd = -1, slave = -1;
    QString linkPath, ptyName;
    if (cl.isSet(oLink)) {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        // All three steps must succeed before the slave name from ptsname can be used.
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
            err(QStringLiteral("no pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        ptyName = QString::fromLocal8Bit(ptsname(fd));
        // Our own slave stays open: the master keeps working while the program
        // has the port closed, and the slave starts raw (no echo, no line editing).
        slave = open(ptsname(fd), O_RDWR | O_NOCTTY);
        // The slave is made raw at the given speed; a failure here ends the run before any link
        // exists.
        if (slave < 0 || !makeRaw(slave, f.baud)) {
            err(QStringLiteral("cannot set up %1: %2").arg(ptyName, QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        linkPath = QDir(cl.value(oLink)).absoluteFilePath(QStringLiteral("COM%1").arg(com));
        const QFileInfo old(linkPath);
        // Only an old symlink is replaced; a regular file of that name is never removed.
        if (old.isSymLink())
            QFile::remove(linkPath);
        else if (old.exists()) {
            err(QStringLiteral("%1 exists and is not a link; left alone").arg(linkPath));
            return 1;
        }
        // The link points at the slave's path, which the program then opens as its COM port.
        if (symlink(ptsname(fd), QFile::encodeName(linkPath).constData()) != 0) {
            err(QStringLiteral("cannot link %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
    } else {
        ptyName = cl.value(oDevice);
        // O_NOCTTY keeps the device from becoming the simulator's controlling terminal.
        fd = open(QFile::encodeName(ptyName).constData(), O_RDWR | O_NOCTTY);
        if (fd < 0 || !makeRaw(fd, f.baud)) {
            err(QStringLiteral("cannot open %1: %2").arg(ptyName, QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
    }
    // Non-blocking, so neither read nor write can stall the loop; a short write leaves the rest in
    // outPending.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    // One line on stdout with the type, the port and the pid, flushed at once so a script can read
    // it and send signals.
    std::printf("tivra-sim: %s on %s (%s), pid %d\n", qPrintable(fromCp1251(inst.type().TypeName)),
                qPrintable(linkPath.isEmpty() ? ptyName : linkPath), qPrintable(ptyName), int(getpid()));
    std::fflush(stdout);

    auto setAlarm = [&](bool on) {
        inst.setAlarm(on);
        if (line.log)
            line.log(on ? QStringLiteral("alarm on") : QStringLiteral("alarm off"));
    };
    auto setSilent = [&](bool on) {
        line.silent = on;
        if (line.log)
            line.log(on ? QStringLiteral("silent") : QStringLiteral("answering"));
    };
    // "alarm" or "silent" without "on" or "off" (or with any other word) toggles. For "value", the
    // numbers are passed as converted, 0 when not numeric.
    auto command = [&](const QString &text) {
        const QStringList w = text.simplified().split(' ', Qt::SkipEmptyParts);
        if (w.isEmpty())
            return;
        const QString a = w.value(1);
        if (w[0] == "alarm" || w[0] == "silent") {
            const bool cur = w[0] == "alarm" ? inst.alarm() : line.silent;
            const bool on = a == "on" ? true : a == "off" ? false : !cur;
            w[0] == "alarm" ? setAlarm(on) : setSilent(on);
        } else if (w[0] == "value" && w.size() == 3) {
            inst.setValue(w[1].toInt(), w[2].toFloat());
        } else if (w[0] == "release") {
            inst.releaseValues();
        } else if (w[0] == "quit") {
            gQuit = 1;
        } else {
            err(QStringLiteral("unknown command: %1").arg(text));
        }
    };

    bool stdinOpen = true;
    QByteArray stdinLine;
    QByteArray outPending;   // taken from the line, not yet accepted by the fd
    // The last counter values acted on; they are compared with the signal counters.
    int alarmSeen = 0, silentSeen = 0;
    uint8_t buf[4096];
    // Run both before the line is read and after input arrives, so a toggle takes effect before
    // the next request is handled.
    auto applySignals = [&] {
        if (gToggleAlarm != alarmSeen) {
            alarmSeen = gToggleAlarm;
            setAlarm(!inst.alarm());
        }
        if (gToggleSilent != silentSeen) {
            silentSeen = gToggleSilent;
            setSilent(!line.silent);
        }
    };
    while (!gQuit) {
        applySignals();
        // Read on every pass, so due output is measured on the model clock.
        int64_t now = monotonicUs() - t0;
        // Send what is due; each wake-up is one write, so split replies and
        // paced bytes leave in separate writes.
        if (outPending.isEmpty()) {
            // New bytes are taken from the line only once the previous chunk is fully written, so
            // output order is kept.
            const int n = line.read(buf, int(sizeof buf), now);
            outPending = QByteArray(reinterpret_cast<const char *>(buf), n);
        }
        if (!outPending.isEmpty()) {
            const ssize_t w = ::write(fd, outPending.constData(), size_t(outPending.size()));
            // A negative result (the fd is full) keeps everything pending for the next pass.
            if (w > 0)
                outPending.remove(0, w);
        }
        // The 100 ms cap keeps signals and stdin commands responsive. A pending write retries
        // after 5 ms; otherwise the wait ends when the line is next due, rounded up. For example,
        // 1500 µs ahead gives 2 ms.
        int timeoutMs = 100;
        const int64_t next = line.nextDueUs(now);
        if (!outPending.isEmpty())
            timeoutMs = 5;
        else if (next >= 0)
            timeoutMs = int(std::clamp<int64_t>((next - now + 999) / 1000, 0, 100));
        pollfd pf[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Passing a count of 1 drops stdin from the poll once it has closed.
        const int r = ::poll(pf, stdinOpen ? 2 : 1, timeoutMs);
        if (r < 0 && errno != EINTR) {
            err(QStringLiteral("poll: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        // A timeout or an EINTR goes back to the top, where the flags and due output are checked.
        if (r <= 0)
            continue;
        if (stdinOpen && (pf[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // End of file or a read error on stdin ends commands only.
            if (n <= 0) {
                stdinOpen = false;   // no more commands; signals still work
            } else {
                stdinLine.append(reinterpret_cast<const char *>(buf), n);
                qsizetype nl;
                // Each complete line is run as one command; a partial line waits for the rest.
                while ((nl = stdinLine.indexOf('\n')) >= 0) {
                    command(QString::fromLocal8Bit(stdinLine.left(nl)));
                    stdinLine.remove(0, nl + 1);
                }
            }
        }
        // Switches first, so a request that comes with them is answered under them.
        applySignals();
        if (pf[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // A fresh timestamp is used because poll may have waited since now was taken.
            if (n > 0)
                line.receive(buf, int(n), monotonicUs() - t0);
        } else if (pf[0].revents & (POLLHUP | POLLERR)) {
            // A device that went away; a pty keeps our own slave open.
            if (slave < 0) {
                err(QStringLiteral("%1 hung up").arg(ptyName));
                break;
            }
            // The short sleep keeps a hung-up master from making the loop spin.
            usleep(20000);
        }
    }

    if (!linkPath.isEmpty()) {
        // Remove the link only if it is still ours.
        const QFileInfo fi(linkPath);
        // Removed only if it still points at this pty, so a link since replaced by someone else
        // stays.
        if (fi.isSymLink() && fi.symLinkTarget() == ptyName)
            QFile::remove(linkPath);
    }
    if (slave >= 0)
        ::close(slave);
    ::close(fd);
    return 0;
}
