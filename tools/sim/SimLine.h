#pragma once
// The instrument's end of the serial line: it picks request frames out of the
// received bytes (its own framing and CRC check), lets the instrument answer,
// injects faults, and schedules the answer's bytes in time, so that a driver (the
// pty loop of tivra-sim, or SimSerialPort's ticks) takes them out when due.
// Time is in microseconds of the driver's clock.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <set>

#include "tools/sim/SimInstrument.h"

namespace sim {

// Rates are probabilities per reply, 0..1.
struct FaultConfig {
    double noise = 0;      // a few random bytes (never AA) shortly after a reply
    double stray = 0;      // one AA before a reply, in the same write
    double badCrc = 0;     // reply CRC damaged
    double badSum = 0;     // reply sum damaged (CRC made to match); per record in the archive stream
    double drop = 0;       // no reply at all
    double split = 0;      // reply cut into 2..4 writes, splitGapMs apart
    int delayMs = 0;       // before every reply
    bool pace = false;     // bytes leave at the line speed: 10 bits per byte
    int baud = 9600;
    int splitGapMs = 150;
    int noiseGapMs = 250;
    // Archive stream, each fault once and at most one of them per stream (the
    // first the stream reaches; the program stops the stream there): these
    // records go out with a damaged sum; the stream stops inside record
    // cutRecord (its first half sent, then silence).
    std::set<int> damageRecords;
    int cutRecord = 0;
};

class SimLine {
public:
    explicit SimLine(SimInstrument &instrument, uint32_t seed = 1);

    SimInstrument &instrument() { return inst_; }
    FaultConfig faults;
    bool silent = false;   // hears requests but answers none
    uint8_t address = 1;   // answers requests whose lead byte is A0 + address
    // One line per request (and per refused frame) when set.
    std::function<void(const QString &)> log;

    void reseed(uint32_t seed) { rng_.seed(seed); }

    // Bytes from the program, arrived at nowUs.
    void receive(const uint8_t *src, int n, int64_t nowUs);
    // Raw bytes to the program, due at dueUs (tests: noise of their own).
    void inject(const QByteArray &bytes, int64_t dueUs);

    // Bytes due by nowUs and not yet taken; they come out in order.
    int available(int64_t nowUs) const;
    int read(uint8_t *dst, int max, int64_t nowUs);
    // When the next byte not yet due falls due; -1 when nothing waits.
    int64_t nextDueUs(int64_t nowUs) const;
    int pendingBytes() const;

    int requestCount() const { return requests_; }
    int refusedFrames() const { return refused_; }

private:
    struct Segment {
        int64_t startUs;
        int64_t byteUs;    // 0: all bytes at startUs; else one byte per byteUs
        QByteArray bytes;
        int taken = 0;
        int dueAt(int64_t nowUs) const;
    };
    void scan(int64_t nowUs);
    void stopSending(int64_t nowUs);
    void answer(uint8_t cmd, const QByteArray &payload, int64_t nowUs);
    void schedule(const QByteArray &bytes, int64_t atUs);
    bool chance(double rate);
    int64_t byteUs() const { return faults.pace && faults.baud > 0 ? 10'000'000 / faults.baud : 0; }

    SimInstrument &inst_;
    std::mt19937 rng_;
    QByteArray rx_;
    int64_t lastRxUs_ = 0;
    std::deque<Segment> out_;
    int requests_ = 0;
    int refused_ = 0;
};

} // namespace sim
