#pragma once
// The trend: up to 100000 time-stamped records of eight values.
// Times are date-time values: days since 30.12.1899, time of day as fraction.
//
// Storage is a ring over fixed arrays, so that dropping the oldest record is
// O(1): TrendTime(r) and TrendValues(c, r) with r = 1..TrendCount always mean
// "the r-th oldest record". Readers may use the accessors freely; writers go
// through the methods below, which keep the dirty flag and tell the listeners.
//
// The buffer also keeps the text of the viewer's list (code page 1251 bytes).
// List line j (from 0) shows record j + 1. Lines read from a table file or
// made by archive reception are kept as they came; the recorder's first sample
// after them turns the whole list into table lines of the records, and from
// then on each sample adds its own line, made once. The recorder's lines carry
// the format they were made in (channel count and decimals): a change of
// format makes them all again, once (remakeLines, or the next sample).
// After a table line that could not be read the list holds one more line
// (extraLine) that belongs to no record.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/OneBased.h"

constexpr int TrendCapacity = 100000;
constexpr int TrendRows = 8;

// What changed in the buffer. The graph window and the viewer implement it to
// update their curves and list incrementally. Record numbers are 1-based and
// refer to the buffer as it is when the call is made.
class TrendListener {
public:
    virtual ~TrendListener() = default;
    // Everything changed: emptied, or replaced by reading a table.
    virtual void trendReset() = 0;
    // Records first..first+count-1 were added at the end.
    virtual void trendAppended(int first, int count) = 0;
    // The count oldest records were dropped; the rest moved down by count.
    virtual void trendDroppedOldest(int count) = 0;
    // Record r was removed; records above it moved down by one.
    virtual void trendRemoved(int r) = 0;
    // The list lines changed text without records changing: the kept source
    // lines were given up for table lines, or the extra line was removed.
    virtual void trendLinesChanged() = 0;
};

struct TrendBuffer {
    using TimeArray = OneBased<double, TrendCapacity>;
    using ValueRows = OneBased<OneBased<double, TrendCapacity>, TrendRows>;

    // Physical storage; record r lives at slot phys(r).
    std::unique_ptr<TimeArray> time = std::make_unique<TimeArray>();
    std::unique_ptr<ValueRows> values = std::make_unique<ValueRows>();
    uint32_t TrendCount = 0;       // read freely; change only through the methods
    double NextSampleTime = 0;
    double AutosaveTime = 0;

    // Changes not yet written to the table file: set by every writer of the
    // records, cleared by reading the table and by a successful wrtekgr.
    bool Dirty = false;
    // Set while an autosave runs (its error box may let the timer in again).
    bool AutosaveRunning = false;

    TrendBuffer() = default;
    TrendBuffer(const TrendBuffer &) = delete;
    TrendBuffer &operator=(const TrendBuffer &) = delete;

    double &TrendTime(int r) { return time->e[phys(r)]; }
    double TrendTime(int r) const { return time->e[phys(r)]; }
    double &TrendValues(int c, int r) { return (*values)[c].e[phys(r)]; }
    double TrendValues(int c, int r) const { return (*values)[c].e[phys(r)]; }

    int count() const { return int(TrendCount); }
    bool full() const { return TrendCount >= uint32_t(TrendCapacity); }

    // --- writers -------------------------------------------------------
    // Empty the buffer and the list.
    void clear();
    // Add one record at the end: time t, rows 1..n from v (n at most 8); rows
    // above n are left as the slot held them. text, when given, is the list
    // line kept for the record (ignored unless every earlier record has one);
    // without it the list shows table lines made when asked for (ViewerLine).
    // Returns false and stores nothing when the buffer is full.
    bool append(double t, const double *v, int n, QByteArrayView text = {});
    // Appends the table line of record r to out.
    using LineMaker = std::function<void(QByteArray &out, int r)>;
    // The recorder's sample: append as above, with the record's line made by
    // lineOf once, in `format` (an opaque key of what the line depends on).
    // When the list shows lines the recorder did not make, or made in another
    // format, every record's line is made again by lineOf first (and the
    // extra line goes).
    bool appendSample(double t, const double *v, int n, const LineMaker &lineOf, QByteArrayView format);
    // The recorder's lines made again by lineOf when `format` is not the one
    // they were made in; lines the recorder did not make are left. Returns
    // true when the list's text changed.
    bool remakeLines(QByteArrayView format, const LineMaker &lineOf);
    // Drop the count oldest records (at most TrendCount).
    void dropOldest(int count = 1);
    // The viewer's delete: remove list line j (from 0). Removes record j + 1
    // when there is one, or the extra line. Returns true when a record went.
    bool removeLine(int j);

    // --- the viewer's list ------------------------------------------------
    int lineCount() const { return count() + (HasExtraLine ? 1 : 0); }
    // The kept text of record r, when the list shows kept lines.
    bool hasKeptLines() const { return linesKept && count() > 0; }
    QByteArrayView keptLine(int r) const;
    // Every line of the list is a table line the recorder made (or there is none).
    bool recorderLines() const { return linesKept && madeByRecorder && !HasExtraLine; }
    bool HasExtraLine = false;
    QByteArray ExtraLine;

    // --- listeners ---------------------------------------------------------
    void addListener(TrendListener *l);
    void removeListener(TrendListener *l);

    // --- for the table reader: bulk loading without per-record calls -------
    // Starts a load: empties the buffer; records then come through
    // loadSlot/commitLoaded and the listeners hear one trendReset at
    // finishLoad. textBytes, when known (the file's size), makes room for the
    // text at once rather than growing it as it comes.
    void beginLoad(qint64 textBytes = 0);
    // The file's text is read straight into the list's pool, in order:
    // loadRoom gives room bytes after what was read so far (valid until the
    // next call), loadRead says how many of them were read. loadedText is all
    // the text read in this load; a record's line is a piece of it.
    // The reader asks for at least this much room each time.
    static constexpr qsizetype LoadLeastRoom = 4096;
    char *loadRoom(qsizetype room);
    void loadRead(qsizetype room, qsizetype got);
    QByteArrayView loadedText() const { return linePool; }
    // Slot of the next record, or -1 when full. Fill its time and rows
    // (time->e[slot], rowData(c)[slot]), then commitLoaded with its line:
    // len bytes at off in loadedText().
    int loadSlot() const;
    void commitLoaded(qsizetype off, qsizetype len);
    // Ends the load; the text read that is no record's line is let go.
    void finishLoad(QByteArrayView extraLine, bool hasExtra);

    // Slot index (0-based) of record r = 1..TrendCapacity.
    int phys(int r) const
    {
        int i = head + r - 1;
        return i >= TrendCapacity ? i - TrendCapacity : i;
    }
    double *rowData(int c) { return (*values)[c].e; }
    const double *rowData(int c) const { return (*values)[c].e; }

private:
    // No records, no kept lines; flags and listeners untouched.
    void emptyStorage();
    struct Span {
        qsizetype off;
        qsizetype len;
    };
    int head = 0;                       // slot of record 1
    bool linesKept = true;              // lineSpans holds one span per record
    bool madeByRecorder = true;         // ... and the recorder made them all
    QByteArray madeFormat;              // ... in this format
    QByteArray linePool;                // the kept lines, back to back (with gaps)
    std::vector<Span> lineSpans;
    size_t lineBase = 0;                // span of record 1 (oldest dropped ones stay before it)
    qsizetype liveBytes = 0;            // bytes of the pool that records' lines use
    std::vector<TrendListener *> listeners;

    bool dropKeptLines();               // true when the list's text changed
    void keepLine(QByteArrayView text);
    void forgetSpan(const Span &s) { liveBytes -= s.len; }
    void compactLines();                // drops the pool's gaps once they outgrow the lines
    // Every record's line anew, by the recorder, in `format`.
    void makeAllLines(const LineMaker &lineOf, QByteArrayView format);
    template <class F> void tell(F f)
    {
        for (TrendListener *l : listeners) f(l);
    }
};
