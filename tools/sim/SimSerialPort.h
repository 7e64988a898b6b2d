#pragma once
// An in-memory serial port wired to the instrument model, for running the
// program's link engine in-process, tick by tick. Time moves only by tick() (one
// engine tick, 100 ms) or advanceMs(): a request written during a tick reaches
// the instrument at once, and its reply is queued for the engine by the next
// tick, or replyDelayTicks ticks later; with pacing the bytes come at the line
// speed (about 1 ms per byte at 9600 baud), so a long reply spans several ticks.
#include <QByteArray>
#include <QString>

#include "link/SerialPort.h"
#include "tools/sim/SimInstrument.h"
#include "tools/sim/SimLine.h"

namespace sim {

class SimSerialPort : public SerialPort {
public:
    explicit SimSerialPort(SimInstrument &instrument, uint32_t seed = 1);

    bool open(const QString &name, int baud, QString *error) override;
    void close() override;
    bool isOpen() const override { return open_; }
    int bytesQueued() override;
    int read(uint8_t *dst, int max) override;
    int write(const uint8_t *src, int count) override;
    bool failed() const override { return failed_; }

    // --- test controls
    void tick(int ticks = 1) { nowUs_ += int64_t(ticks) * 100'000; }
    void advanceMs(int64_t ms) { nowUs_ += ms * 1000; }
    int64_t nowMs() const { return nowUs_ / 1000; }
    void setReplyDelayTicks(int ticks) { line_.faults.delayMs = ticks * 100; }
    void setPaced(bool on) { line_.faults.pace = on; }
    // Non-empty: open() fails with this text.
    void setOpenError(const QString &text) { openError_ = text; }
    // The adapter pulled out: an open port fails, what was on the line is
    // lost, and open() fails until it is plugged in again.
    void setUnplugged(bool unplugged);
    // Bytes queued for the engine by the next read, as if from the line.
    void inject(const QByteArray &bytes) { line_.inject(bytes, nowUs_); }

    SimLine &line() { return line_; }
    SimInstrument &instrument() { return line_.instrument(); }
    // Everything the engine wrote, in order, and the opening it asked for.
    const QByteArray &written() const { return written_; }
    void clearWritten() { written_.clear(); }
    QString openedName() const { return name_; }
    int openedBaud() const { return baud_; }

private:
    SimLine line_;
    int64_t nowUs_ = 0;
    bool open_ = false;
    bool failed_ = false;
    bool unplugged_ = false;
    QString openError_;
    QString name_;
    int baud_ = 0;
    QByteArray written_;
};

} // namespace sim
