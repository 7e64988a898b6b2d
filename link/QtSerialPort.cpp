#include "link/QtSerialPort.h"

#include <cerrno>

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#include "link/PortProblem.h"
#include "link/Rcom.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <poll.h>
#endif

namespace {

// A COMn entry in the start directory, also a link whose target is gone.
bool hasEntry(const QString &name, const QString &startDir)
{
    const QFileInfo entry(QDir(startDir).filePath(name));
    return entry.exists() || entry.isSymLink();
}

unsigned lastSystemError()
{
#ifdef Q_OS_WIN
    return unsigned(::GetLastError());
#else
    return unsigned(errno);
#endif
}

} // namespace

QtSerialPort::QtSerialPort(const QString &startDir) : startDir(startDir) {}

QtSerialPort::~QtSerialPort() = default;

QString QtSerialPort::devicePath(const QString &name, const QString &startDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(startDir);
    return name;
#else
    if (hasEntry(name, startDir)) {
        const QFileInfo entry(QDir(startDir).filePath(name));
        // Resolve the link so that QSerialPort gets the device itself.
        const QString target = entry.isSymLink() ? entry.symLinkTarget() : entry.absoluteFilePath();
        return QFileInfo(target).absoluteFilePath();
    }
    // Any other name is a device path, taken as it is.
    if (const std::optional<int> n = PortNumberOf(name))
        return QStringLiteral("/dev/ttyS") + QString::number(*n - 1);
    return name;
#endif
}

bool QtSerialPort::open(const QString &name, int baud, QString *error)
{
    close();
    problemText.clear();
    port = std::make_unique<QSerialPort>();
#ifndef Q_OS_WIN
    throughEntry = hasEntry(name, startDir);
#endif
    const QString device = devicePath(name, startDir);
    port->setPortName(device);
    errno = 0;
    if (!port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError e = port->error();
        const unsigned code = lastSystemError();
        port.reset();   // its lock file goes with it
#ifndef Q_OS_WIN
        problemText = PortProblemText(name, DiagnosePortOpen(device));
#endif
        if (error) {
            // Absent, held by another program or not ours to open; anything else
            // is the driver refusing to report its line settings. The cause, with
            // the device's path, goes on a line of its own.
            if (e == QSerialPort::DeviceNotFoundError || e == QSerialPort::PermissionError
                || e == QSerialPort::OpenError)
                *error = PortBusyMessage(name);
            else
                *error = CommStateMessage(code, "GetCommState");
            if (!problemText.isEmpty())
                *error += QLatin1Char('\n') + problemText;
        }
        return false;
    }
    errno = 0;
    const bool ok = port->setBaudRate(baud) && port->setDataBits(QSerialPort::Data8)
        && port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop)
        && port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const unsigned code = lastSystemError();
        port->close();
        port.reset();
        PortProblem refused;
        refused.kind = PortProblem::Refused;
        refused.device = device;
        problemText = PortProblemText(name, refused, baud);
        if (error)
            *error = CommStateMessage(code, "SetCommState") + QLatin1Char('\n') + problemText;
        return false;
    }
    // DTR and RTS up, after the line settings: converters powered from these
    // lines go dead without them, and setting no flow control lowers RTS on
    // Windows. A device without modem lines (a pseudo-terminal) refuses
    // them; that is no failure of the port.
    port->setDataTerminalReady(true);
    port->setRequestToSend(true);
    port->clearError();
    // The device gone shows as any error of the open port: a resource or read
    // error on Unix (a pseudo-terminal whose other end closed), a permission or
    // unknown error of a completed read on Windows (a USB adapter unplugged).
    // Only a timeout (waitForReadyRead(0) in bytesQueued()) is none; nor is a
    // write the driver would have blocked, which QSerialPort reports as a
    // resource error with errno still EAGAIN: the bytes stay queued.
    QObject::connect(port.get(), &QSerialPort::errorOccurred, port.get(), [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
            return;
#ifndef Q_OS_WIN
        if (e == QSerialPort::ResourceError && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
#endif
        fail();
    });
    return true;
}

bool QtSerialPort::reopen(const QString &name, int baud)
{
#ifndef Q_OS_WIN
    if (throughEntry && !hasEntry(name, startDir))
        return false;
#endif
    return open(name, baud, nullptr);
}

void QtSerialPort::fail()
{
    if (lost)
        return;
    lost = true;
    // A hung-up descriptor stays readable: closed as soon as QSerialPort has
    // returned, so the event loop does not spin on it until the owner closes.
    QSerialPort *p = port.get();
    QMetaObject::invokeMethod(p, [p] { p->close(); }, Qt::QueuedConnection);
}

void QtSerialPort::close()
{
    if (port) {
        QObject::disconnect(port.get(), nullptr, nullptr, nullptr);
        port->close();
        port.reset();
    }
    lost = false;
}

bool QtSerialPort::isOpen() const
{
    return port && port->isOpen() && !lost;
}

int QtSerialPort::bytesQueued()
{
    if (!isOpen())
        return -1;
    // Take in what the driver holds without waiting (no event loop needed).
    if (port->bytesAvailable() == 0)
        port->waitForReadyRead(0);
    const qint64 n = port->bytesAvailable();
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : int(n);
}

int QtSerialPort::read(uint8_t *dst, int max)
{
    if (!isOpen() || max <= 0)
        return 0;
    const qint64 n = port->read(reinterpret_cast<char *>(dst), max);
    return n < 0 ? 0 : int(n);
}

int QtSerialPort::write(const uint8_t *src, int count)
{
    if (!isOpen())
        return -1;
    // A peer that does not read (a stalled pseudo-terminal) leaves the bytes
    // queued; requests beyond the bound are refused whole, not piled up.
    if (count <= 0 || port->bytesToWrite() + count > WriteQueueLimit)
        return 0;
    const qint64 n = port->write(reinterpret_cast<const char *>(src), count);
    if (n < 0)
        return -1;
    // Hand as much as the driver takes now; the rest goes out from the event
    // loop. On Unix only while the descriptor has room: a write into a full
    // one fails with EAGAIN.
#ifdef Q_OS_WIN
    port->flush();
#else
    pollfd pf{int(port->handle()), POLLOUT, 0};
    if (::poll(&pf, 1, 0) > 0 && (pf.revents & POLLOUT))
        port->flush();
#endif
    return int(n);
}
