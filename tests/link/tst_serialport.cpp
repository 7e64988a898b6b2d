// The real serial port on pseudo-terminals made here and linked as COM1 in a
// folder of the test's own: a device that goes away makes the port failed and
// closed, and it is opened again only through its COM1 entry, never through
// the system's /dev/ttyS0 that COM1 stands for without one. Any error of the
// open port but a timeout means the device is lost; a peer that stops reading
// does not: the port refuses requests beyond its queue and goes on. Once
// open, DTR and RTS are up, which the test sees through modem lines it lends
// the pseudo-terminal.
#include <cerrno>
#include <cstdarg>
#include <optional>

#include <QSerialPort>
#include <QtTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include "link/QtSerialPort.h"
#include "link/Rcom.h"
#include "tests/link/LinkTestKit.h"
#include "tests/support/StaleLock.h"

namespace {
// The modem lines of a serial port's driver, which a pseudo-terminal lacks.
// While `emulated`, this program's own ioctl() and tcsetattr() below (they
// stand in for the C library's, QSerialPort included) answer the requests for
// them (TIOCM*), and line settings lower RTS as Windows does for a port set
// to no flow control. Everything else goes on to the system.
struct ModemLines {
    bool emulated = false;
    int bits = 0;
    QStringList calls;   // "settings", "DTR on", "RTS on", ... in order
};
ModemLines modem;

void modemRequest(unsigned long request, int *bits)
{
    const auto name = [](int b) {
        return QString(b & TIOCM_DTR ? "DTR" : "") + (b & TIOCM_RTS ? "RTS" : "");
    };
    switch (request) {
    case TIOCMGET:
        *bits = modem.bits;
        break;
    case TIOCMBIS:
        modem.bits |= *bits;
        modem.calls << name(*bits) + " on";
        break;
    case TIOCMBIC:
        modem.bits &= ~*bits;
        modem.calls << name(*bits) + " off";
        break;
    default:   // TIOCMSET
        modem.bits = *bits;
        modem.calls << name(*bits) + " set";
        break;
    }
}
} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (modem.emulated
        && (request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET)) {
        modemRequest(request, static_cast<int *>(arg));
        return 0;
    }
    return int(::syscall(SYS_ioctl, fd, request, arg));
}

extern "C" int tcsetattr(int fd, int actions, const termios *t) __THROW
{
    using Real = int (*)(int, int, const termios *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    if (modem.emulated) {
        modem.bits &= ~TIOCM_RTS;
        modem.calls << "settings";
    }
    return real(fd, actions, t);
}

namespace {
// The instrument's end of a pseudo-terminal, its other end linked as `link`.
struct Pty {
    int master = -1;
    QString link;

    bool open(const QString &linkPath)
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        link = linkPath;
        return ::symlink(ptsname(master), QFile::encodeName(link).constData()) == 0;
    }
    // As the simulator stops: the link removed, the master closed.
    void close()
    {
        QFile::remove(link);
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    ~Pty() { close(); }

    bool send(const QByteArray &b) { return ::write(master, b.constData(), size_t(b.size())) == b.size(); }
    // What reached the master within a bounded wait.
    QByteArray receive(int n)
    {
        QByteArray got;
        QDeadlineTimer deadline(5000);
        while (got.size() < n && !deadline.hasExpired()) {
            pollfd pf{master, POLLIN, 0};
            if (::poll(&pf, 1, 50) > 0) {
                char buf[64];
                const ssize_t k = ::read(master, buf, sizeof buf);
                if (k > 0)
                    got.append(buf, int(k));
            }
        }
        return got;
    }
    // Everything that reaches the master until it has `n` bytes or nothing more
    // comes for `quietMs`; the port's queue goes out from the event loop meanwhile.
    QByteArray drain(qsizetype n, int quietMs = 2000)
    {
        QByteArray got;
        QElapsedTimer quiet;
        quiet.start();
        while (got.size() < n && quiet.elapsed() < quietMs) {
            QCoreApplication::processEvents();
            pollfd pf{master, POLLIN, 0};
            if (::poll(&pf, 1, 10) > 0) {
                char buf[65536];
                const ssize_t k = ::read(master, buf, sizeof buf);
                if (k > 0) {
                    got.append(buf, qsizetype(k));
                    quiet.restart();
                }
            }
        }
        return got;
    }
    // Fills the line towards the master, which does not read, through a raw
    // descriptor of the device's own until it takes no more; returns the bytes written.
    QByteArray fill()
    {
        QByteArray sent;
        const int fd = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return sent;
        termios t;
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
        // The kernel moves some of it on to the master's side a moment later:
        // full is when a write is still refused after a pause.
        for (int i = 0, refused = 0; refused < 2; ++i) {
            char chunk[1000];
            for (int k = 0; k < 1000; ++k)
                chunk[k] = char(i * 13 + k);
            const ssize_t k = ::write(fd, chunk, sizeof chunk);
            if (k > 0) {
                sent.append(chunk, qsizetype(k));
                refused = 0;
            } else {
                ++refused;
                QThread::msleep(100);
            }
        }
        ::close(fd);
        return sent;
    }
};

const uint8_t *bytes(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

// A request-sized frame whose bytes tell it apart from its neighbours.
QByteArray frame(int size, int seed)
{
    QByteArray f(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        f[i] = char(seed * 31 + i);
    return f;
}

// Bytes through the port both ways: the port's write reaches the master, the
// master's bytes are read from the port (bounded waits).
bool exchange(QtSerialPort &port, Pty &pty, const QByteArray &out, const QByteArray &in)
{
    if (port.write(reinterpret_cast<const uint8_t *>(out.constData()), int(out.size())) != out.size())
        return false;
    if (pty.receive(int(out.size())) != out || !pty.send(in))
        return false;
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (got.size() < in.size() && !deadline.hasExpired()) {
        if (port.bytesQueued() > 0) {
            uint8_t buf[64];
            const int k = port.read(buf, sizeof buf);
            got.append(reinterpret_cast<const char *>(buf), k);
        } else {
            QTest::qWait(10);
        }
    }
    return got == in;
}
} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void deviceGoneAndBack()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString entry = dir.filePath("COM1");
        Pty first;
        QVERIFY(first.open(entry));

        QtSerialPort port(dir.path());
        QString error;
        QVERIFY2(port.open("COM1", 19200, &error), qPrintable(error));
        QVERIFY(!port.failed());
        QVERIFY(exchange(port, first, "\xA1\x03", "\xAA\x01\x02"));

        // The other end closes: reads fail from now on.
        first.close();
        QTRY_VERIFY_WITH_TIMEOUT((port.bytesQueued(), port.failed()), 10000);
        QVERIFY(!port.isOpen());
        QCOMPARE(port.bytesQueued(), -1);
        uint8_t b[4];
        QCOMPARE(port.read(b, 4), 0);
        QCOMPARE(port.write(b, 4), -1);

        // While COM1 is gone the port is not reopened at all, whatever /dev/ttyS0 is.
        QVERIFY(!port.reopen("COM1", 19200));
        QVERIFY(!port.isOpen());

        // A new device under the same entry: reopened, and bytes flow again.
        Pty second;
        QVERIFY(second.open(entry));
        QVERIFY(port.reopen("COM1", 19200));
        QVERIFY(port.isOpen());
        QVERIFY(!port.failed());
        QVERIFY(exchange(port, second, "\xA1\x05", "\xAA\x07"));
        port.close();
        QVERIFY(!port.failed());
    }

    // A port that does not open says why on a line of its own under the
    // program's message, naming the device: each cause in its own words.
    void openProblems_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("first");   // the message's first line
        QTest::addColumn<QString>("cause");   // %1 the device, %2 its lock file, %3 the lock's process
        const QString busy = QStringLiteral("Порт COM1 занят или не существует");
        QTest::newRow("missing") << "missing" << busy << "Порт COM1 (%1) не существует";
        QTest::newRow("no serial port") << "null" << QStringLiteral("ERROR %1: GetCommState").arg(ENOTTY)
                                        << "Устройство COM1 (%1) — не последовательный порт";
        QTest::newRow("held by a running program") << "held" << busy
                                                   << "Порт COM1 (%1) занят: его держит процесс %3 (файл блокировки %2)";
        QTest::newRow("lock of a program that died") << "stale" << busy
                                                     << "Порт COM1 (%1) заблокирован файлом %2 завершившегося процесса %3; "
                                                        "удалить этот файл не удалось";
        if (::geteuid() != 0)   // permission bits stop no root
            QTest::newRow("no access") << "denied" << busy
                                       << "Нет доступа к порту COM1 (%1): нужно право чтения и записи устройства "
                                          "(в Debian — членство в группе dialout)";
    }
    void openProblems()
    {
        QFETCH(QString, situation);
        QFETCH(QString, first);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pty pty;
        QVERIFY(pty.open(dir.filePath("COM1")));
        QString device = QString::fromLatin1(ptsname(pty.master));
        QSerialPort holder;
        std::optional<StaleLock> stale;
        qint64 pid = 0;
        if (situation == "missing") {
            pty.close();
            device = dir.filePath("gone");
            QVERIFY(QFile::link(device, dir.filePath("COM1")));
        } else if (situation == "null") {
            QFile::remove(dir.filePath("COM1"));
            device = "/dev/null";
            QVERIFY(QFile::link(device, dir.filePath("COM1")));
        } else if (situation == "held") {
            holder.setPortName(device);
            QVERIFY(holder.open(QIODevice::ReadWrite));
            pid = QCoreApplication::applicationPid();
        } else if (situation == "stale") {
            stale.emplace(device);
            QVERIFY2(stale->made(), "cannot write a lock file in /var/lock");
            pid = stale->pid;
        } else {
            QCOMPARE(::chmod(ptsname(pty.master), 0), 0);
        }

        QtSerialPort port(dir.path());
        QString error;
        QVERIFY(!port.open("COM1", 9600, &error));
        const QString said = QString(cause).replace("%1", device).replace("%2", PortLockPath(device)).replace("%3", QString::number(pid));
        QCOMPARE(port.problem(), said);
        QCOMPARE(error, first + '\n' + said);

        if (situation == "stale") {
            // Once the lock may be removed (the same user's, as a service's own
            // after it was killed) the port opens and the lock is its own.
            stale->release();
            QVERIFY2(port.open("COM1", 9600, &error), qPrintable(error));
            QVERIFY(port.problem().isEmpty());
            QFile lock(PortLockPath(device));
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QCOMPARE(lock.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
        }
    }

    // An open port has DTR and RTS up, raised after the last line setting
    // (which on Windows lowers RTS); a device without modem lines refuses
    // them, and the port opens all the same.
    void modemLinesRaised_data()
    {
        QTest::addColumn<bool>("emulated");
        QTest::newRow("serial port") << true;
        QTest::newRow("pseudo-terminal") << false;
    }
    void modemLinesRaised()
    {
        QFETCH(bool, emulated);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pty pty;
        QVERIFY(pty.open(dir.filePath("COM1")));
        modem = ModemLines{emulated, 0, {}};
        QtSerialPort port(dir.path());
        QString error;
        const bool opened = port.open("COM1", 9600, &error);
        const ModemLines seen = modem;
        modem = ModemLines{};
        QVERIFY2(opened, qPrintable(error));
        QVERIFY(!port.failed());
        if (emulated) {
            QCOMPARE(seen.bits, TIOCM_DTR | TIOCM_RTS);
            const qsizetype settled = seen.calls.lastIndexOf("settings");
            QVERIFY2(settled >= 0, qPrintable(seen.calls.join(", ")));
            QVERIFY2(seen.calls.indexOf("DTR on", settled) > settled, qPrintable(seen.calls.join(", ")));
            QVERIFY2(seen.calls.indexOf("RTS on", settled) > settled, qPrintable(seen.calls.join(", ")));
        }
        QVERIFY(exchange(port, pty, "\xA1\x03", "\xAA\x01\x02"));
        QVERIFY(!port.failed());
    }

    // What QSerialPort reports on the open port, with the system's error code
    // it was raised with: an unplugged adapter shows on Windows as a
    // permission or unknown error of a completed read, on Unix as a resource
    // or read error. A timeout (waitForReadyRead(0) raises one every tick on
    // Unix) and a write that would block leave the device in place.
    void errorMeansLost_data()
    {
        QTest::addColumn<QSerialPort::SerialPortError>("error");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<bool>("lost");
        const QMetaEnum errors = QMetaEnum::fromType<QSerialPort::SerialPortError>();
        for (int i = 0; i < errors.keyCount(); ++i) {
            const auto e = QSerialPort::SerialPortError(errors.value(i));
            if (e != QSerialPort::NoError)
                QTest::newRow(errors.key(i)) << e << EIO << (e != QSerialPort::TimeoutError);
        }
        QTest::newRow("ResourceError, would block") << QSerialPort::ResourceError << EAGAIN << false;
    }
    void errorMeansLost()
    {
        QFETCH(QSerialPort::SerialPortError, error);
        QFETCH(int, systemError);
        QFETCH(bool, lost);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pty pty;
        QVERIFY(pty.open(dir.filePath("COM1")));
        QtSerialPort port(dir.path());
        QString message;
        QVERIFY2(port.open("COM1", 9600, &message), qPrintable(message));

        errno = systemError;
        emit port.port->errorOccurred(error);
        QCOMPARE(port.failed(), lost);
        QCOMPARE(port.isOpen(), !lost);
        if (lost) {
            // Closed once QSerialPort is back in the event loop, and opened anew.
            QTRY_VERIFY(!port.port->isOpen());
            QCOMPARE(port.bytesQueued(), -1);
            QCOMPARE(port.write(bytes("\xA1"), 1), -1);
            QVERIFY(port.reopen("COM1", 9600));
            QVERIFY(!port.failed());
        }
        QVERIFY(exchange(port, pty, "\xA1\x03", "\xAA\x01\x02"));
    }

    // The master never reads: the line fills, then the port's queue. Requests
    // beyond the queue are refused whole (0), none is taken in part or lost,
    // and the port stays open; once the master reads, all that was taken
    // arrives in order and new requests go out again.
    void stalledPeer()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pty pty;
        QVERIFY(pty.open(dir.filePath("COM1")));
        QtSerialPort port(dir.path());
        QString error;
        QVERIFY2(port.open("COM1", 115200, &error), qPrintable(error));

        int errors = 0;   // the full line is not written to, so nothing fails
        QObject::connect(port.port.get(), &QSerialPort::errorOccurred, port.port.get(),
                         [&errors](QSerialPort::SerialPortError e) {
                             errors += e != QSerialPort::NoError && e != QSerialPort::TimeoutError;
                         });

        const int sizes[] = {7, 521, 9, 200, 64};
        QByteArray taken;
        int refused = 0;
        for (int i = 0; refused < 300; ++i) {
            QVERIFY2(taken.size() < 64 * 1024 * 1024, "the line never filled");
            const QByteArray f = frame(sizes[i % 5], i);
            const int n = port.write(bytes(f), int(f.size()));
            if (n == f.size()) {
                taken += f;
            } else {
                QCOMPARE(n, 0);
                ++refused;
            }
            QVERIFY(port.port->bytesToWrite() <= QtSerialPort::WriteQueueLimit);
            QCOMPARE(port.bytesQueued(), 0);   // as the engine asks every tick
            if (refused > 0 && i % 10 == 0)
                QTest::qWait(1);
            else
                QCoreApplication::processEvents();
            QVERIFY(!port.failed());
            QVERIFY(port.isOpen());
        }

        const QByteArray got = pty.drain(taken.size());
        QCOMPARE(got.size(), taken.size());
        QVERIFY(got == taken);
        QVERIFY(!port.failed());
        const QByteArray last = frame(521, 7);
        QCOMPARE(port.write(bytes(last), int(last.size())), int(last.size()));
        QVERIFY(pty.receive(int(last.size())) == last);
        QVERIFY(!port.failed());
        QCOMPARE(errors, 0);
    }

    // The engine over the real port, its line full and the instrument's end not
    // reading: polls are queued or refused, the port is never given up, and
    // once the line drains the polls that were queued go out behind its bytes.
    void engineOnStalledLine()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pty pty;
        QVERIFY(pty.open(dir.filePath("COM1")));
        const QByteArray old = pty.fill();
        QVERIFY(!old.isEmpty());

        QtSerialPort port(dir.path());
        LinkState link;
        Instrument inst;
        setTypes(inst, {cp("МЛ7415")});
        RecordingView view;
        RecordingPrompts prompts;
        LinkEngine engine(link, inst, view, port, prompts);
        QVERIFY(rcom(link, port, prompts, 1, 2));
        for (int tick = 0; tick < 60; ++tick) {
            engine.LinkTick();
            QTest::qWait(5);
            QCOMPARE(int(link.PortLost), 0);
        }
        QCOMPARE(int(link.PortOpen), 1);
        QVERIFY(port.isOpen());
        QVERIFY(view.portNotice.isEmpty());
        QVERIFY(!view.podklHistory.filter(PortLostNotice("COM1")).size());
        QVERIFY(view.podklHistory.contains(QStringLiteral("1-Опрос датчиков")));

        const QByteArray poll("\xA1\x03\x00\x80\x09\xC5", 6);
        const QByteArray got = pty.drain(old.size() + 5 * poll.size());
        QVERIFY(got.startsWith(old));
        QCOMPARE(got.mid(old.size()), poll.repeated(5));
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
