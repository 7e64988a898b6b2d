#pragma once
// Archive download with command 0x40: the header request (index 0) gives the
// record count N, then a request for index k >= 1 brings records k, k+1, ...
// as raw bytes, back to back, without a reply frame. Each record is 4n + 8
// bytes (n = ValueCount):
//   0   2   instrument's own bytes, not examined (02 FD in front: end marker)
//   2   1   base year (two digits)
//   3   3   minutes since 1 January of the base year, u24 LE
//   6   4n  values, f32 LE
//   6+4n 2  inverted 16-bit sum of bytes 2 .. 5+4n, LE
// Exactly 00 FF in the buffer after a record request: no archive.
//
// The request step and the reply step are registered into the engine's entry
// of 0x40; every accepted record becomes one trend record with its viewer line.
#include <cstdint>

#include <QString>

#include "devices/Seams.h"
#include "link/LinkEngine.h"
#include "trend/TrendBuffer.h"

struct ArchiveState {
    uint16_t ArchiveRecordCount = 0;   // 0: header not received yet
    uint16_t ArchiveRecordIndex = 0;   // next record wanted, 1-based
    int32_t ArchiveErrorCount = 0;     // rejected records and silent waits
    int32_t HeaderTicks = 0;           // ticks spent waiting for the header
    int32_t HeaderRequests = 0;        // header requests gone unanswered or damaged
    uint16_t HeaderCount = 0;          // N of the last header taken
    bool Rechecking = false;           // recheck(): the records held are kept
    int32_t Kept = 0;                  // recheck(): records held before it
};

// Errors a download survives; the next one ends it with "Error".
constexpr int ArchiveErrorLimit = 100;
// A header that does not come whole (lost, damaged, another command's reply)
// is asked for again once the line has been silent for 11 ticks, as the
// engine repeats any unanswered request; the 5th request left without a
// header ends the download with address + ArchiveNoHeaderText.
constexpr int ArchiveHeaderRequests = 5;
// Ticks the header phase may last in all (25 s): a line that never falls
// silent gives no chance to ask again.
constexpr int ArchiveHeaderTicks = 250;
inline const QString ArchiveNoHeaderText = QStringLiteral("-Нет ответа");

class ArchiveDownload {
public:
    ArchiveDownload(LinkEngine &engine, TrendBuffer &trend, Clock &clock);
    ArchiveDownload(const ArchiveDownload &) = delete;
    ArchiveDownload &operator=(const ArchiveDownload &) = delete;

    ArchiveState state;

    // Puts the request payload, the sent text and the reply step into the
    // engine's entry of 0x40.
    void registerInto(CommandTable &commands);

    // The counters, the gauges and the viewer's list back to the start.
    void arclear();
    // Index 1, no header, the gauges at 0; the list left as it is.
    void restartCounters();
    // The download's part of the start (after the trend was emptied):
    // arclear, and 0x40 requested.
    void start();
    // After a download that took `kept` records (the instrument goes on
    // logging meanwhile): the header is read again with the records kept.
    // When it announces more, the records kept + 1 .. N are taken after them
    // and the download finishes as usual; otherwise it finishes at once.
    // Either way HeaderCount then holds what the header said.
    void recheck(int kept);

    // Request payload: the record index, 0 for the header.
    int payload(uint8_t *p) const;
    QString sentText() const;
    // Runs on every tick while 0x40 is pending; true when it ends the tick.
    bool reply();

    int recordSize() const;

private:
    bool headerStep();
    bool recordStep();
    void errorStep(bool rejected);
    void finish();
    void end(const QString &text);
    bool takeRecord(const uint8_t *r, int year);
    void showGauges(int nextIndex);

    LinkEngine &engine;
    LinkState &link;
    TrendBuffer &trend;
    Clock &clock;
};
