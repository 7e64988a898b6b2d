#pragma once
// The real serial port on QSerialPort. "COM1".."COM9" are the system's ports
// on Windows; elsewhere "COMn" is the entry of that name in the start directory
// when one exists (a symlink such as COM3 -> /dev/ttyUSB0, opened by its
// target's path), otherwise /dev/ttyS(n-1). Any other name is a device path.
#include <memory>

#include <QString>

#include "link/SerialPort.h"

class QSerialPort;

class QtSerialPort : public SerialPort {
public:
    explicit QtSerialPort(const QString &startDir);
    ~QtSerialPort() override;

    bool open(const QString &name, int baud, QString *error) override;
    void close() override;
    bool isOpen() const override;
    int bytesQueued() override;
    int read(uint8_t *dst, int max) override;
    int write(const uint8_t *src, int count) override;
    bool failed() const override { return lost; }
    // Refuses a port that was opened through a COMn entry of the start
    // directory while that entry is gone: /dev/ttyS(n-1) is another device.
    bool reopen(const QString &name, int baud) override;

    // Why the last open() failed, in a line naming the device path (see
    // PortProblem.h); empty after one that succeeded. On Windows empty.
    QString problem() const { return problemText; }

    // The device path "COMn" stands for on this system.
    static QString devicePath(const QString &name, const QString &startDir);

    // Bytes of requests the port holds at most while the driver cannot take
    // them: the largest request (521 bytes) several times over.
    static constexpr int WriteQueueLimit = 4096;

private:
    friend class TestSerialPort;   // raises the open QSerialPort's errors itself

    void fail();

    QString startDir;
    QString problemText;
    std::unique_ptr<QSerialPort> port;
    bool lost = false;
    bool throughEntry = false;   // the last open() went through a COMn entry
};
