#pragma once
// The trend table: one text line per record, CR LF, no header, code page 1251.
//   05.03.07 9:05:07   7,25  123,4
// date "dd.mm.yy", one blank, time "h:mm:ss", then per channel one blank and the
// value in at least 6 characters with Decimals[c] digits and "," as separator.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "trend/TrendBuffer.h"

class QIODevice;

// The live trend's table file in the start directory.
inline QString LiveTableName() { return QStringLiteral("График.txt"); }

// Appends the table line of record r (without CR LF) to out.
void AppendTableLine(QByteArray &out, const TrendBuffer &trend, int r, const TChannelSet &cs,
                     int channelCount);
QByteArray TableLine(const TrendBuffer &trend, int r, const TChannelSet &cs, int channelCount);
// Makes the table line of record r of `trend` in the form of cs and
// channelCount: what the recorder keeps for the viewer's list.
TrendBuffer::LineMaker TableLineMaker(const TrendBuffer &trend, const TChannelSet &cs, int channelCount);
// What a table line's form depends on besides the record: the channel count
// and each shown channel's decimals (the key the trend keeps its lines by).
QByteArray TableLineFormat(const TChannelSet &cs, int channelCount);
// The viewer's table lines made by the recorder, made again once when the
// channel count or decimals changed since (a read configuration, another
// device type); other lines are left. Returns true when any changed.
bool RemakeTableLines(TrendBuffer &trend, const Instrument &inst);
// One value field: the value with `decimals` digits, "," as the separator,
// right-aligned in at least 6 characters (no leading blank separator).
void AppendValueField(QByteArray &out, double v, int decimals);

// Line j (from 0) of the viewer's list: the kept source line, the extra line
// after a bad table line, or the table line of record j + 1. Empty for j out of
// range.
QByteArray ViewerLine(const TrendBuffer &trend, int j, const Instrument &inst);

// The file a table name refers to: a relative name lies in startDir.
QString TablePath(const QString &tableFileName, const QString &startDir);

// Appends line j (from 0) of a file and its line end to out.
using FileLineMaker = std::function<void(QByteArray &out, int j)>;
// Writes lines 0..count-1 to path through a temporary file renamed over the
// old one: a failed write leaves the old file whole. An I/O error goes to
// prompts->error with the system's text. Returns true when written. The
// table writers and the CSV export go through it.
bool WriteFileLines(const QString &path, int count, const FileLineMaker &appendLine, Prompts &prompts);

// Writes the whole trend to path through a temporary file renamed over the
// old one; a failed write leaves the old file whole. An I/O error goes to
// prompts->error with the system's text. Returns true when written.
bool WriteTable(const TrendBuffer &trend, const Instrument &inst, const QString &path,
                Prompts &prompts);
// "Сохранить как": writes the viewer's list as it stands, every line in list
// order followed by CR LF, through a temporary file renamed over the old one
// (a failed write leaves the old file whole). Errors as WriteTable.
bool SaveViewerList(const TrendBuffer &trend, const Instrument &inst, const QString &path, Prompts &prompts);

// A name chosen in the table dialogs: ".txt" is appended unless its fourth
// character from the end is "." (a three-letter extension is kept).
QString WithTableExtension(const QString &name);
// The table dialogs' request: "Файлы text|*.txt", the start folder, the day's name.
FileDialogRequest TableDialog(const QString &startDir, const QString &dailyFileName);

// Writes the trend to "График.txt" in startDir and clears the dirty flag.
bool wrtekgr(TrendBuffer &trend, const Instrument &inst, const QString &startDir, Prompts &prompts);

// One table line taken apart: the date-time text (date token, one blank, time
// token) and up to eight values. Fields past the eighth are ignored; a field
// that is not a number is 0. Returns false when the line has no date and
// time that parse (dateTimeText then holds what was tried).
struct TableLineParts {
    double time = 0;
    double values[TrendRows] = {};
    int valueCount = 0;
    QByteArray dateTimeText;
};
enum class LineKind { Record, Empty, BadDateTime };
LineKind ParseTableLine(QByteArrayView line, int currentYear, TableLineParts &out);

// A table line longer than this is an error in its file: the writer's longest
// line (eight values of 255 decimals each) is under 5000 bytes, an archive
// line under 200. It bounds what one line may take in memory.
constexpr int MaxTableLineBytes = 65536;
// "Строка N длиннее 65536 байт: ..." for the 1-based line number.
QString LineTooLongMessage(qint64 lineNumber);

struct TableReadResult {
    enum Status { Missing, Read, BadDateTime, IoError, LineTooLong } status = Missing;
    int records = 0;          // records loaded
    bool truncated = false;   // reading stopped at the buffer's capacity
    QString error;            // the message shown, if any
};

// Replaces the trend and the viewer's list with the table read from device.
// Lines that are empty (or blanks only) are skipped. A line whose date and
// time do not parse stops the reading with "'%s' is not a valid date and time"
// (sent to prompts->error); it stays in the list as the extra line. A line
// longer than MaxTableLineBytes stops the reading with LineTooLongMessage
// (the records before it stay; the line itself is not kept). Reading stops
// silently after TrendCapacity records. Clears the dirty flag.
TableReadResult ReadTable(TrendBuffer &trend, QIODevice &device, int currentYear, Prompts &prompts);
// rdtekgr: reads the table named tableFileName (relative to startDir). A
// missing file leaves the buffer and list empty without a message.
TableReadResult rdtekgr(TrendBuffer &trend, const QString &tableFileName, const QString &startDir,
                        int currentYear, Prompts &prompts);

// At program exit: when the table shown is "График.txt" and the trend has
// changes not yet written, write it with wrtekgr. Returns true when written.
bool SaveTrendAtExit(TrendBuffer &trend, const Instrument &inst, const QString &tableFileName,
                     const QString &startDir, Prompts &prompts);
