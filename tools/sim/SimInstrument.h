#pragma once
// The instrument: what it answers to each of the eight commands, given one
// device type. No framing of requests and no faults here (see SimLine); this
// class takes a checked request's command and payload and gives the reply.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/DeviceTypes.h"
#include "tools/sim/SimTime.h"

namespace sim {

class SimInstrument {
public:
    explicit SimInstrument(const Ttip &type);

    const Ttip &type() const { return type_; }
    int valueCount() const { return type_.ValueCount; }

    // --- live values: slow sine waves inside each channel's graph range
    // (GraphMin..GraphMax, rows 13 and 14 of the type's channel texts; 0..100
    // when the range is empty). setValue pins a value instead.
    float valueAt(int v, double seconds) const;
    void setValue(int v, float x);
    void releaseValues();
    void setAlarm(bool on) { alarm_ = on; }
    bool alarm() const { return alarm_; }

    // --- clock, running with model time (milliseconds)
    void setClock(InstrumentTime t, int64_t nowMs, int secondsIntoMinute = 0);
    InstrumentTime clockAt(int64_t nowMs) const;

    // --- configuration block
    const QByteArray &configBlock() const { return block_; }
    int configLength() const { return int(block_.size()); }
    int paramBase() const { return 15 + 45 * type_.ValueCount; }
    // Parameter p (1-based) from text, in its type's encoding; false when the
    // type has no such parameter or it takes no bytes.
    bool setParam(int p, const QString &text);
    bool builtInModel() const;

    // --- archive: records ending at the clock, one per period. 0 records, or a
    // delete, makes it absent.
    void setArchiveRecords(int n) { records_ = n; }
    int archiveRecords() const { return records_; }
    // Minutes between records: the period byte of the block (block byte
    // ParamBase + 10) when the block has one and it is not 0, else this value.
    void setDefaultPeriod(int minutes) { defaultPeriod_ = minutes; }
    int archivePeriod() const;
    // Logging: from fromMs of model time on, one more record every periodMs
    // (0: none), also while a download runs. A header announces what was
    // logged by then. The records logged follow the last record at fromMs one
    // archive period apart, whatever periodMs is, so each record keeps its
    // time and values from one header to the next. A delete starts the count
    // again from the moment of the delete.
    void setLogPeriod(int64_t periodMs, int64_t fromMs);
    // Records the archive holds at nowMs.
    int recordsAt(int64_t nowMs) const;

    struct Reply {
        enum Kind { None, Frame, Stream } kind = None;
        QByteArray frame;                  // Frame: one reply frame
        std::vector<QByteArray> records;   // Stream: raw records, back to back
        int firstRecord = 0;               // Stream: index of records[0]
        QByteArray tail;                   // Stream: bytes after the records (end marker)
        QString note;                      // one line for the log
    };
    Reply handle(uint8_t command, const QByteArray &payload, int64_t nowMs);

    // One archive record (index 1..N of the snapshot taken by the header).
    QByteArray archiveRecord(int index) const;
    // The line the program's viewer shows for that record: "dd.mm.yy  hh:mm",
    // then for each of the first `shown` values a blank and the value in 6
    // characters with decimals[v-1] digits and ',' (halves away from zero),
    // and on every tenth record three blanks and its number.
    QByteArray archiveLine(int index, int shown, const int *decimals) const;
    // Takes the snapshot now and keeps it: later headers announce the same
    // records (until a delete), whenever the download comes.
    void freezeArchive(int64_t nowMs);
    // The lines of all records of the snapshot, each ended by CR LF, as the
    // viewer shows them with the type's own channel set: its ChannelCount
    // values with the decimals of its channel texts' row 3.
    QByteArray archiveLines() const;

private:
    QByteArray identifyBody() const;
    QByteArray pollBody(int64_t nowMs) const;
    void snapshotArchive(int64_t nowMs);

    Ttip type_;
    QByteArray block_;
    std::vector<int> paramOffset_;         // [p-1]: offset of parameter p, -1 if no bytes
    std::array<std::optional<float>, 8> pinned_{};
    bool alarm_ = false;
    InstrumentTime clockBase_{};
    int64_t clockSetMs_ = 0;
    int clockSeconds_ = 0;
    int records_ = 100;
    int defaultPeriod_ = 1;
    // Archive as announced by the last header: count, last record's time, period.
    int snapCount_ = 0;
    InstrumentTime snapEnd_{};
    int snapPeriod_ = 1;
    int64_t snapNowMs_ = 0;
    int64_t logPeriodMs_ = 0;
    int64_t logFromMs_ = 0;
    bool snapTaken_ = false;
    bool snapFrozen_ = false;
};

} // namespace sim
