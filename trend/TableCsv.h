#pragma once
// The trend table as CSV, for spreadsheets and data tools:
//   Время,Давление,"Расход, м3/ч"
//   2007-03-05T09:05:07,7.25,-123.4
// UTF-8 without a byte order mark (Python's csv module would keep a BOM as part
// of the first name), a header row of "Время" and each channel's name, then
// one row per record, oldest first; every row ends in CR LF (RFC 4180).
// The time is the local date and time in ISO 8601 to the second, the table's
// own resolution. A value has "." as the decimal point and its channel's
// decimals, never the process locale's separator; a NaN value is an empty
// field, infinities are "inf" and "-inf". A field holding a comma, a quote, CR
// or LF is put in quotes with its quotes doubled.
//
// The writer takes the records and the columns alone, so any front end that
// holds a trend (the graph window, an archive download) writes the same file.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "devices/ChannelSet.h"
#include "devices/Seams.h"
#include "trend/TrendBuffer.h"

struct Instrument;

// One value column: its header name and the digits after the point. Column k
// (from 1) holds row k of the trend; columns past TrendRows are not written.
struct CsvColumn {
    QString name;
    int decimals = 0;
};

// The table's columns: channels 1..channelCount (at most TrendRows), each
// with its name (ChannelNames) and decimals.
QList<CsvColumn> TableCsvColumns(const TChannelSet &cs, int channelCount);
QList<CsvColumn> TableCsvColumns(const Instrument &inst);

// One field, in quotes when it holds a comma, a quote, CR or LF.
void AppendCsvField(QByteArray &out, QByteArrayView utf8);
// Date-time value t as "yyyy-MM-ddTHH:mm:ss" (milliseconds rounded first, as
// the table does; a value outside the years 1..9999 or NaN is 1899-12-30T00:00:00).
void AppendCsvTime(QByteArray &out, double t);
// The header row, CR LF included.
QByteArray CsvHeader(const QList<CsvColumn> &columns);
// The row of record r (1-based), CR LF included.
void AppendCsvRecord(QByteArray &out, const TrendBuffer &trend, int r, const QList<CsvColumn> &columns);
// The row of time t and values[0 .. count-1] for the first count columns
// (at most TrendRows), CR LF included: a record's row without a trend.
void AppendCsvRow(QByteArray &out, double t, const double *values, int count, const QList<CsvColumn> &columns);

// Writes the header and every record to path through a temporary file renamed
// over the old one (a failed write leaves the old file whole). An I/O error
// goes to prompts->error with the system's text. Returns true when written.
bool WriteTableCsv(const TrendBuffer &trend, const QList<CsvColumn> &columns, const QString &path,
                   Prompts &prompts);

// A name chosen in the CSV dialog: ".csv" is appended unless it already ends
// so (in any case).
QString WithCsvExtension(const QString &name);
// The day's name of the table dialogs with ".csv" for its extension
// ("0503.txt" -> "0503.csv").
QString CsvFileName(const QString &dailyFileName);
// The CSV dialog's request: "Файлы CSV|*.csv", the start folder, the day's name.
FileDialogRequest CsvDialog(const QString &startDir, const QString &dailyFileName);
