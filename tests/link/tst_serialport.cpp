// The real serial port on pseudo-terminals made here and linked as COM1 in a
// folder of the test's own: a device that goes away makes the port failed and
// closed, and it is opened again only through its COM1 entry, never through
// the system's /dev/ttyS0 that COM1 stands for without one. Any error of the
// open port but a timeout means the device is lost.
#include <cerrno>

#include <QSerialPort>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "link/QtSerialPort.h"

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
};

const uint8_t *bytes(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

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

    // What QSerialPort reports on the open port, with the system's error code
    // it was raised with: an unplugged adapter shows on Windows as a
    // permission or unknown error of a completed read, on Unix as a resource
    // or read error. A timeout (waitForReadyRead(0) raises one every tick on
    // Unix) leaves the device in place.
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
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
