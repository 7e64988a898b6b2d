#pragma once
// The serial port as the link engine sees it. The real one wraps QSerialPort;
// tests use an in-memory port wired to the simulator's instrument model.
#include <cstdint>
#include <QString>

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens the named port ("COM1".."COM9") at the given speed, 8N1, no flow
    // control, DTR and RTS raised. On failure returns false and fills *error with the message to
    // show: one of PortBusyMessage / CommStateMessage below, and where the port
    // can tell, a second line with the cause naming the device (PortProblem.h).
    virtual bool open(const QString &name, int baud, QString *error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Bytes queued by the driver; -1 when the driver cannot tell.
    virtual int bytesQueued() = 0;
    // Reads up to max queued bytes without blocking; returns the count read.
    virtual int read(uint8_t *dst, int max) = 0;
    // Queues the whole request for sending without blocking; returns count.
    // Returns 0, taking nothing, while the port holds too many bytes not yet
    // sent (a peer that does not read): that is no failure. -1 when the port
    // is not open.
    virtual int write(const uint8_t *src, int count) = 0;
    // True once the open port has failed (its device went away: any error
    // the system reports on it but a timeout or a full output): it no longer
    // carries bytes and must be closed and opened anew. open() and close()
    // clear it.
    virtual bool failed() const { return false; }
    // Opens again, silently, the port that failed: the same name and speed.
    // A port may refuse what open() would take, so as not to land on another
    // device than the one that was lost.
    virtual bool reopen(const QString &name, int baud) { return open(name, baud, nullptr); }
};

// A port that never opens: for benchmarks, fuzzing and tests that need no line.
class NoSerialPort : public SerialPort {
public:
    bool open(const QString &, int, QString *) override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    int bytesQueued() override { return 0; }
    int read(uint8_t *, int) override { return 0; }
    int write(const uint8_t *, int) override { return -1; }
};

// The three failure messages of opening a port. code is the low 16 bits of the
// system's error code, in decimal.
inline QString PortBusyMessage(const QString &name)
{
    return QStringLiteral("Порт ") + name + QStringLiteral(" занят или не существует");
}
inline QString CommStateMessage(unsigned code, const char *call)   // "GetCommState", "SetCommState"
{
    return QStringLiteral("ERROR ") + QString::number(code & 0xFFFFu) + QStringLiteral(": ") + QLatin1String(call);
}
