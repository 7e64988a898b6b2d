/*
 * Gives the link engine a serial port whose far end is a SimLine, on a clock nowUs_ that only the
 * test controls move. Writes go to the line as received bytes, and reads and bytesQueued take what
 * is due by nowUs_. While the port is closed or has failed, write returns -1 and the other two
 * return 0.
 */
#include "tools/sim/SimSerialPort.h"

#include <cstdint>

namespace sim {

SimSerialPort::SimSerialPort(SimInstrument &instrument, uint32_t seed) : line_(instrument, seed) {}

bool SimSerialPort::open(const QString &name, int baud, QString *error)
{
    name_ = name;
    baud_ = baud;
    failed_ = false;
    // An unplugged adapter reports the busy message and takes precedence over a set error.
    if (!openError_.isEmpty() || unplugged_) {
        if (error)
            *error = unplugged_ ? PortBusyMessage(name) : openError_;
        open_ = false;
        return false;
    }
    // The baud rate also sets the line's pacing speed.
    line_.faults.baud = baud;
    open_ = true;
    return true;
}

void SimSerialPort::close()
{
    open_ = false;
    failed_ = false;
}

void SimSerialPort::setUnplugged(bool unplugged)
{
    unplugged_ = unplugged;
    if (!unplugged)
        return;
    // Only a port that is open at the time fails. Reading an hour ahead makes every byte due
    // within that hour readable, so the loop empties them.
    failed_ = open_;
    uint8_t scratch[256];
    while (line_.read(scratch, sizeof scratch, nowUs_ + 3'600'000'000) > 0) {
    }
}

int SimSerialPort::bytesQueued() { return open_ && !failed_ ? line_.available(nowUs_) : 0; }

int SimSerialPort::read(uint8_t *dst, int max)
{
    return open_ && !failed_ && dst && max > 0 ? line_.read(dst, max, nowUs_) : 0;
}

int SimSerialPort::write(const uint8_t *src, int count)
{
    if (!open_ || failed_)
        return -1;
    if (count <= 0 || !src)
        return 0;
    written_.append(reinterpret_cast<const char *>(src), count);
    // The request's last byte reaches the instrument after its own line time
    // (at least 1 ms), so a reply without delay is queued by the next tick.
    const int64_t byteUs = line_.faults.pace && line_.faults.baud > 0 ? 10'000'000 / line_.faults.baud : 0;
    line_.receive(src, count, nowUs_ + std::max<int64_t>(1000, byteUs * count));
    return count;
}

} // namespace sim
