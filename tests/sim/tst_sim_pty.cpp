// tivra-sim on a pseudo-terminal: it links the pty as COMn, answers a poll
// written to the link, switches its alarm on SIGUSR1 and on a stdin command,
// and removes the link when stopped.
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "tests/sim/SimTestTypes.h"
#include "tests/support/Doubles.h"
#include "tools/sim/SimTypeFile.h"

namespace {
// Reads until n bytes came or the bounded wait ran out.
QByteArray readReply(int fd, int n, int waitMs = 5000)
{
    // Loops until n bytes arrive or the deadline passes, so it can return fewer bytes than asked
    // on timeout; one read takes up to 256 bytes and may overshoot n.
    QByteArray got;
    QDeadlineTimer deadline(waitMs);
    while (got.size() < n && !deadline.hasExpired()) {
        pollfd pf{fd, POLLIN, 0};
        // The wait is clamped to at least 1 ms so poll never gets 0, which would return at once
        // and turn the loop into a busy spin.
        if (::poll(&pf, 1, int(std::max<qint64>(1, deadline.remainingTime()))) > 0) {
            char buf[256];
            const ssize_t k = ::read(fd, buf, sizeof buf);
            if (k > 0)
                got.append(buf, k);
        }
    }
    return got;
}

// The request and its two expected replies: the same poll is answered with PollTwoReply while the
// alarm is off and with PollTwoAlarm while it is on.
const QByteArray PollTwo = hexBytes("A1 03 00 80 09 C5");
const QByteArray PollTwoReply = hexBytes("AA 09 00 80 00 00 00 80 3F 00 00 20 40 E0 FE CA");
const QByteArray PollTwoAlarm = hexBytes("AA 09 00 80 01 00 00 80 3F 00 00 20 40 DF FE 2A");
} // namespace

// A device-type file of one two-value type "T2" in dir.
QString writeTypeFile(const QTemporaryDir &dir)
{
    QByteArray file("\x01\x00", 2);
    sim::appendDeviceType(file, simTestType("T2", 2));
    const QString path = dir.filePath("types.tp");
    writeFile(path, file);
    return path;
}

class TestSimPty : public QObject {
    Q_OBJECT
private slots:
    void pollOverThePty()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString types = writeTypeFile(dir);

        QProcess simProc;
        simProc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With --com 4 the simulator is expected to place its pty link in dir under the name COM4.
        simProc.start(binaryPath("tivra-sim"),
                      {"--types", types, "--type", "T2", "--link", dir.path(), "--com", "4",
                       "--value", "1=1", "--value", "2=2.5", "--verbose"});
        QVERIFY2(simProc.waitForStarted(5000), qPrintable(simProc.errorString()));
        const QString link = dir.filePath("COM4");
        // Link creation is asynchronous, so the test waits up to 10 s for the symlink to appear.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);

        // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK
        // lets readReply rely on poll instead of a blocking read.
        const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo and newline translation, which would otherwise alter or echo the
        // binary frames.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);

        // A short write yields a sentinel that can never equal a reply, so the comparison fails
        // visibly.
        auto ask = [&](const QByteArray &req, int n) {
            if (::write(fd, req.constData(), size_t(req.size())) != req.size())
                return QByteArray("write failed");
            return readReply(fd, n);
        };
        QCOMPARE(ask(PollTwo, 16).toHex(' '), PollTwoReply.toHex(' '));

        ::kill(pid_t(simProc.processId()), SIGUSR1);
        QByteArray r;
        // The signal is handled asynchronously, so the poll is repeated until the alarm reply
        // shows up.
        QTRY_VERIFY_WITH_TIMEOUT((r = ask(PollTwo, 16)) == PollTwoAlarm, 5000);
        // The same switch can also be made through a command line on the simulator's stdin.
        simProc.write("alarm off\n");
        QTRY_VERIFY_WITH_TIMEOUT((r = ask(PollTwo, 16)) == PollTwoReply, 5000);

        ::close(fd);
        simProc.terminate();
        QVERIFY(simProc.waitForFinished(5000));
        QCOMPARE(simProc.exitCode(), 0);
        // A clean stop must exit with code 0 and remove the link.
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // --archive-lines: the whole archive as the viewer's lines, written before
    // the link appears.
    void archiveLinesFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString types = writeTypeFile(dir);

        QProcess simProc;
        simProc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simProc.start(binaryPath("tivra-sim"),
                      {"--types", types, "--link", dir.path(), "--records", "25", "--period", "3",
                       "--clock", "2024-02-29 12:34", "--value", "1=1", "--value", "2=-2.5",
                       "--archive-lines", dir.filePath("lines.txt")});
        QVERIFY2(simProc.waitForStarted(5000), qPrintable(simProc.errorString()));
        // Stops the simulator even when a QVERIFY returns early.
        auto stopSim = qScopeGuard([&] {
            simProc.terminate();
            simProc.waitForFinished(5000);
        });
        // The lines file is written before the link appears, so once COM2 exists it can be read.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath("COM2")).isSymLink(), 10000);

        QFile lf(dir.filePath("lines.txt"));
        QVERIFY(lf.open(QIODevice::ReadOnly));
        QByteArray expected;
        for (int k = 1; k <= 25; ++k) {
            // One record every 3 minutes, ending at the clock time: k=25 gives 754 min, i.e.
            // 12:34, and k=1 gives 754-72=682, i.e. 11:22.
            const int minutes = 12 * 60 + 34 - 3 * (25 - k);
            expected += QByteArray("29.02.24  ") + QByteArray::number(minutes / 60).rightJustified(2, '0') + ':'
                      + QByteArray::number(minutes % 60).rightJustified(2, '0') + "   1,00  -2,50"
                      + (k % 10 == 0 ? "   " + QByteArray::number(k) : QByteArray()) + "\r\n";
        }
        // The bytes must match exactly, including comma decimals, CRLF endings and the index on
        // every tenth line.
        QCOMPARE(lf.readAll(), expected);
    }

    void refusesBadArguments()
    {
        QProcess simProc;
        // A missing types file must make the simulator exit with code 2 and name the file on
        // stderr.
        simProc.start(binaryPath("tivra-sim"), {"--types", "/nonexistent/Vexor.tp", "--link", "."});
        QVERIFY(simProc.waitForFinished(5000));
        QCOMPARE(simProc.exitCode(), 2);
        QVERIFY(simProc.readAllStandardError().contains("Vexor.tp"));
    }
};

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_sim_pty.moc"
