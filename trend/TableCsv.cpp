/*
 * Turns trend records into CSV text built in fixed stack buffers sized for the worst case and then
 * appended to a QByteArray. TableCsvColumns takes names and decimals from the channel set, and
 * every row writer caps its columns at TrendRows so those buffers stay large enough. WriteTableCsv
 * builds the header once, then hands WriteFileLines one line index per record plus one for the
 * header, filled by the same row writers.
 */
#include "trend/TableCsv.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "devices/Cp1251.h"
#include "devices/Instrument.h"
#include "devices/NumberText.h"
#include "trend/DateTime.h"
#include "trend/TableFile.h"

namespace {

// Fills the field from its last digit backwards, so a short value gets leading zeros (month 3 in
// two digits is "03") and digits beyond the width are dropped.
char *putDigits(char *p, int v, int digits)
{
    for (int i = digits - 1; i >= 0; --i, v /= 10) p[i] = char('0' + v % 10);
    return p + digits;
}

// "yyyy-MM-ddTHH:mm:ss": 19 bytes.
constexpr std::size_t TimeRoom = 19;

// Writes exactly TimeRoom bytes with no terminator; callers take the length from the returned end.
char *putTime(char *p, double t)
{
    const DateTimeParts d = DecodeDateTime(t);
    p = putDigits(p, d.year, 4);
    *p++ = '-';
    p = putDigits(p, d.month, 2);
    *p++ = '-';
    p = putDigits(p, d.day, 2);
    *p++ = 'T';
    p = putDigits(p, d.hour, 2);
    *p++ = ':';
    p = putDigits(p, d.minute, 2);
    *p++ = ':';
    return putDigits(p, d.second, 2);
}

// A row: the time, then per column a comma and a value of up to 255
// decimals, then CR LF.
constexpr std::size_t RowRoom = TimeRoom + TrendRows * (1 + FixedTextRoom(255)) + 2;

// The cap at TrendRows is what keeps every row within RowRoom.
int columnsWritten(const QList<CsvColumn> &columns) { return int(std::min<qsizetype>(columns.size(), TrendRows)); }

bool needsQuotes(QByteArrayView s)
{
    for (const char c : s)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

} // namespace

QList<CsvColumn> TableCsvColumns(const TChannelSet &cs, int channelCount)
{
    QList<CsvColumn> columns;
    const int n = std::clamp(channelCount, 0, TrendRows);
    columns.reserve(n);
    for (int c = 1; c <= n; ++c) columns.append({Cp1251ToQString(cs.ChannelNames[c].view()), int(cs.Decimals[c])});
    return columns;
}

QList<CsvColumn> TableCsvColumns(const Instrument &inst) { return TableCsvColumns(inst.channels(), inst.ChannelCount); }

void AppendCsvField(QByteArray &out, QByteArrayView utf8)
{
    if (!needsQuotes(utf8)) {
        out.append(utf8);
        return;
    }
    out.append('"');
    for (const char c : utf8) {
        // Each quote is doubled inside the quotes: a"b becomes "a""b".
        if (c == '"') out.append('"');
        out.append(c);
    }
    out.append('"');
}

void AppendCsvTime(QByteArray &out, double t)
{
    char text[TimeRoom];
    out.append(text, putTime(text, t) - text);
}

QByteArray CsvHeader(const QList<CsvColumn> &columns)
{
    // The time column's header comes first, unquoted, ahead of one field per channel name.
    QByteArray out = QStringLiteral("Время").toUtf8();
    const int n = columnsWritten(columns);
    for (int k = 0; k < n; ++k) {
        out.append(',');
        AppendCsvField(out, columns[k].name.toUtf8());
    }
    out.append("\r\n", 2);
    return out;
}

void AppendCsvRecord(QByteArray &out, const TrendBuffer &trend, int r, const QList<CsvColumn> &columns)
{
    double v[TrendRows];
    const int n = columnsWritten(columns);
    // Column k comes from trend row k + 1, since rows start at 1.
    for (int k = 0; k < n; ++k) v[k] = trend.TrendValues(k + 1, r);
    AppendCsvRow(out, trend.TrendTime(r), v, n, columns);
}

void AppendCsvRow(QByteArray &out, double t, const double *values, int count, const QList<CsvColumn> &columns)
{
    char row[RowRoom];
    char *p = putTime(row, t);
    // Values beyond the columns are ignored, and a column beyond count gets no field at all, not
    // an empty one.
    const int n = std::clamp(count, 0, columnsWritten(columns));
    for (int k = 0; k < n; ++k) {
        *p++ = ',';
        const double v = values[k];
        // The comma is already written, so skipping leaves an empty field.
        if (std::isnan(v)) continue;   // no value: an empty field
        // The clamp to 255 keeps each field within the FixedTextRoom(255) that RowRoom allows per
        // column.
        const int decimals = std::clamp(columns[k].decimals, 0, 255);
        p += FormatFixed(p, FixedTextRoom(decimals), v, decimals);
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(row, p - row);
}

bool WriteTableCsv(const TrendBuffer &trend, const QList<CsvColumn> &columns, const QString &path,
                   Prompts &prompts)
{
    const QByteArray header = CsvHeader(columns);
    return WriteFileLines(
        path, trend.count() + 1,
        [&](QByteArray &out, int j) {
            if (j == 0)
                out.append(header);
            else
                AppendCsvRecord(out, trend, j, columns);
        },
        prompts);
}

QString WithCsvExtension(const QString &name)
{
    // The test ignores case, so "day.CSV" is kept as it is.
    if (name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return name;
    return name + QStringLiteral(".csv");
}

QString CsvFileName(const QString &dailyFileName)
{
    // An empty daily name gives an empty suggestion; only the last extension is replaced, so
    // "a.b.txt" becomes "a.b.csv".
    if (dailyFileName.isEmpty()) return {};
    return QFileInfo(dailyFileName).completeBaseName() + QStringLiteral(".csv");
}

FileDialogRequest CsvDialog(const QString &startDir, const QString &dailyFileName)
{
    return {QStringLiteral("Файлы CSV"), QStringLiteral("*.csv"), startDir, CsvFileName(dailyFileName)};
}
