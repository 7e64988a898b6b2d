#include "link/QtSerialPort.h"

#include <cerrno>

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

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
    const QFileInfo entry(QDir(startDir).filePath(name));
    if (entry.exists() || entry.isSymLink()) {
        // Resolve the link so that QSerialPort gets the device itself.
        const QString target = entry.isSymLink() ? entry.symLinkTarget() : entry.absoluteFilePath();
        return QFileInfo(target).absoluteFilePath();
    }
    bool ok = false;
    const int n = name.mid(3).toInt(&ok);
    return QStringLiteral("/dev/ttyS") + QString::number(ok ? n - 1 : 0);
#endif
}

bool QtSerialPort::open(const QString &name, int baud, QString *error)
{
    close();
    port = std::make_unique<QSerialPort>();
    port->setPortName(devicePath(name, startDir));
    errno = 0;
    if (!port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError e = port->error();
        const unsigned code = lastSystemError();
        port.reset();
        if (error) {
            // Absent, held by another program or not ours to open; anything else
            // is the driver refusing to report its line settings.
            if (e == QSerialPort::DeviceNotFoundError || e == QSerialPort::PermissionError
                || e == QSerialPort::OpenError)
                *error = PortBusyMessage(name);
            else
                *error = CommStateMessage(code, "GetCommState");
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
        if (error)
            *error = CommStateMessage(code, "SetCommState");
        return false;
    }
    return true;
}

void QtSerialPort::close()
{
    if (port) {
        port->close();
        port.reset();
    }
}

bool QtSerialPort::isOpen() const
{
    return port && port->isOpen();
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
    const qint64 n = port->write(reinterpret_cast<const char *>(src), count);
    // Hand as much as the driver takes now; the rest goes out from the event loop.
    port->flush();
    return int(n);
}
