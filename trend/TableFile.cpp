#include "trend/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "devices/Cp1251.h"
#include "devices/FileError.h"
#include "devices/NumberText.h"
#include "trend/DateTime.h"

namespace {

int channelsShown(const Instrument &inst) { return std::clamp(int(inst.ChannelCount), 0, TrendRows); }

char *putTwo(char *p, int v)
{
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// A value field at p, which has room for FixedTextRoom(decimals) bytes (never
// less than the 6 of the field); returns its end.
char *putValueField(char *p, double v, int decimals)
{
    const auto len = std::ptrdiff_t(FormatFixed(p, FixedTextRoom(decimals), v, decimals));
    if (len < 6) {   // right-aligned in 6
        const std::ptrdiff_t pad = 6 - len;
        for (std::ptrdiff_t i = len; i-- > 0;) p[i + pad] = p[i];
        for (std::ptrdiff_t i = 0; i < pad; ++i) p[i] = ' ';
        p += pad;
    }
    // The point stands before the decimals (there is none in "inf" or "nan").
    if (decimals > 0 && len > decimals && p[len - decimals - 1] == '.') p[len - decimals - 1] = ',';
    return p + len;
}

// The longest line: date and time (17), then per channel a blank and a field
// of up to 255 decimals.
constexpr std::size_t LineRoom = 17 + TrendRows * (1 + FixedTextRoom(255));

// The table line of record r at p (LineRoom bytes); returns its end.
char *putTableLine(char *p, const TrendBuffer &trend, int r, const TChannelSet &cs, int channelCount)
{
    const DateTimeParts t = DecodeDateTime(trend.TrendTime(r));
    p = putTwo(p, t.day);
    *p++ = '.';
    p = putTwo(p, t.month);
    *p++ = '.';
    p = putTwo(p, ((t.year % 100) + 100) % 100);
    *p++ = ' ';
    if (t.hour >= 10) *p++ = char('0' + t.hour / 10);
    *p++ = char('0' + t.hour % 10);
    *p++ = ':';
    p = putTwo(p, t.minute);
    *p++ = ':';
    p = putTwo(p, t.second);
    const int n = std::clamp(channelCount, 0, TrendRows);
    for (int c = 1; c <= n; ++c) {
        *p++ = ' ';
        p = putValueField(p, trend.TrendValues(c, r), cs.Decimals[c]);
    }
    return p;
}

} // namespace

void AppendValueField(QByteArray &out, double v, int decimals)
{
    decimals = std::max(decimals, 0);
    const qsizetype at = out.size();
    out.resize(at + qsizetype(FixedTextRoom(decimals)));
    char *const begin = out.data();
    out.resize(putValueField(begin + at, v, decimals) - begin);
}

void AppendTableLine(QByteArray &out, const TrendBuffer &trend, int r, const TChannelSet &cs,
                     int channelCount)
{
    char line[LineRoom];
    out.append(line, putTableLine(line, trend, r, cs, channelCount) - line);
}

QByteArray TableLine(const TrendBuffer &trend, int r, const TChannelSet &cs, int channelCount)
{
    QByteArray line;
    line.reserve(24 + 8 * 8);
    AppendTableLine(line, trend, r, cs, channelCount);
    return line;
}

QByteArray TableLineFormat(const TChannelSet &cs, int channelCount)
{
    const int n = std::clamp(channelCount, 0, TrendRows);
    QByteArray f(1, char(n));
    for (int c = 1; c <= n; ++c) f.append(char(cs.Decimals[c]));
    return f;
}

TrendBuffer::LineMaker TableLineMaker(const TrendBuffer &trend, const TChannelSet &cs, int channelCount)
{
    return [&trend, &cs, channelCount](QByteArray &out, int r) { AppendTableLine(out, trend, r, cs, channelCount); };
}

bool RemakeTableLines(TrendBuffer &trend, const Instrument &inst)
{
    const TChannelSet &cs = inst.channels();
    const int n = channelsShown(inst);
    return trend.remakeLines(TableLineFormat(cs, n), TableLineMaker(trend, cs, n));
}

QByteArray ViewerLine(const TrendBuffer &trend, int j, const Instrument &inst)
{
    if (j < 0) return {};
    if (j < trend.count()) {
        if (trend.hasKeptLines()) return trend.keptLine(j + 1).toByteArray();
        return TableLine(trend, j + 1, inst.channels(), channelsShown(inst));
    }
    if (j == trend.count() && trend.HasExtraLine) return trend.ExtraLine;
    return {};
}

// ---------------------------------------------------------------- writing

QString TablePath(const QString &tableFileName, const QString &startDir)
{
    if (QFileInfo(tableFileName).isAbsolute()) return tableFileName;
    return QDir(startDir).filePath(tableFileName);
}

namespace {

// Writes lines 0..count-1 (appendLine(out, j) appends line j and its CR LF)
// to a temporary file renamed over path.
template <class AppendLine>
bool writeLines(const QString &path, int count, AppendLine appendLine, Prompts &prompts)
{
    QSaveFile file(path);
    // errno is cleared before each call, so that a failure says its own cause
    // (a short write on a full disk sets no error of QSaveFile's own).
    auto fail = [&]() {
        const QString text = FileErrorText(FileAction::Write, file, errno);
        file.cancelWriting();
        prompts.error(text);
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) return fail();
    QByteArray chunk;
    chunk.reserve(1 << 16);
    for (int j = 0; j < count; ++j) {
        appendLine(chunk, j);
        if (chunk.size() >= (1 << 16) - 1024) {
            errno = 0;
            if (file.write(chunk) != chunk.size()) return fail();
            chunk.resize(0);
        }
    }
    errno = 0;
    if (!chunk.isEmpty() && file.write(chunk) != chunk.size()) return fail();
    // The last bytes may still sit in the write buffer, and a flush that fails
    // inside commit() goes unnoticed: the cut file would replace the old one.
    errno = 0;
    if (!file.flush()) return fail();
    errno = 0;
    if (!file.commit()) {
        prompts.error(FileErrorText(FileAction::Write, file, errno));
        return false;
    }
    return true;
}

} // namespace

bool WriteFileLines(const QString &path, int count, const FileLineMaker &appendLine, Prompts &prompts)
{
    return writeLines(path, count, appendLine, prompts);
}

bool WriteTable(const TrendBuffer &trend, const Instrument &inst, const QString &path,
                Prompts &prompts)
{
    const TChannelSet &cs = inst.channels();
    const int n = channelsShown(inst);
    return writeLines(
        path, trend.count(),
        [&](QByteArray &out, int j) {
            char line[LineRoom + 2];
            char *end = putTableLine(line, trend, j + 1, cs, n);
            *end++ = '\r';
            *end++ = '\n';
            out.append(line, end - line);
        },
        prompts);
}

bool SaveViewerList(const TrendBuffer &trend, const Instrument &inst, const QString &path, Prompts &prompts)
{
    return writeLines(
        path, trend.lineCount(),
        [&](QByteArray &out, int j) {
            if (j < trend.count() && trend.hasKeptLines())
                out.append(trend.keptLine(j + 1));
            else
                out.append(ViewerLine(trend, j, inst));
            out.append("\r\n", 2);
        },
        prompts);
}

QString WithTableExtension(const QString &name)
{
    if (name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.')) return name;
    return name + QStringLiteral(".txt");
}

FileDialogRequest TableDialog(const QString &startDir, const QString &dailyFileName)
{
    return {QStringLiteral("Файлы text"), QStringLiteral("*.txt"), startDir, dailyFileName};
}

bool wrtekgr(TrendBuffer &trend, const Instrument &inst, const QString &startDir, Prompts &prompts)
{
    if (!WriteTable(trend, inst, TablePath(LiveTableName(), startDir), prompts)) return false;
    trend.Dirty = false;
    return true;
}

bool SaveTrendAtExit(TrendBuffer &trend, const Instrument &inst, const QString &tableFileName,
                     const QString &startDir, Prompts &prompts)
{
    if (tableFileName != LiveTableName() || !trend.Dirty) return false;
    return wrtekgr(trend, inst, startDir, prompts);
}

// ---------------------------------------------------------------- reading

namespace {

const double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A value field, "," already meaning the decimal point: [sign] digits
// [, digits] [e [sign] digits]. Anything else, or out of range, reads as 0.
double parseField(const char *p, const char *end)
{
    const char *s = p;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    uint64_t mant = 0;
    int digits = 0, fracDigits = 0, sig = 0;
    bool fast = true;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (mant == 0 && *p == '0') continue;
        if (++sig > 15) fast = false;
        else mant = mant * 10 + uint64_t(*p - '0');
    }
    if (p < end && (*p == ',' || *p == '.')) {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fracDigits) {
            if (mant == 0 && *p == '0') continue;
            if (++sig > 15) fast = false;
            else mant = mant * 10 + uint64_t(*p - '0');
        }
    }
    if (digits == 0) return 0;
    if (p == end && fast && fracDigits <= 22) {
        // Both exact: one correctly rounded division.
        const double v = double(mant) / Pow10[fracDigits];
        return neg ? -v : v;
    }
    if (p < end) {
        if (*p != 'e' && *p != 'E') return 0;
        ++p;
        if (p < end && (*p == '-' || *p == '+')) ++p;
        const char *e = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == e || p != end) return 0;
    }
    // Slow path: the general conversion on a copy with '.' and no '+'.
    char buf[128];
    if (end - s >= qsizetype(sizeof buf)) return 0;
    qsizetype n = 0;
    for (const char *q = s; q < end; ++q) {
        if (*q == '+' && q == s) continue;
        buf[n++] = *q == ',' ? '.' : *q;
    }
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf + n) return 0;
    return v;
}

inline bool blank(char c) { return c == ' '; }

// Takes a line apart into time and values. Fields past the eighth are read
// over and dropped.
LineKind parseLine(QByteArrayView line, int currentYear, double &time, double *values, int &count,
                   QByteArray *badText)
{
    const char *b = line.data();
    const char *end = b + line.size();
    const char *p = b;
    while (p < end && blank(*p)) ++p;
    if (p == end) return LineKind::Empty;

    // Date token: from the first character up to the first blank.
    p = b;
    const char *dateEnd = p;
    while (dateEnd < end && !blank(*dateEnd)) ++dateEnd;
    p = dateEnd;
    while (p < end && blank(*p)) ++p;
    const char *timeBegin = p;
    while (p < end && !blank(*p)) ++p;
    const char *timeEnd = p;

    bool ok = dateEnd < end;   // a line without a blank after the date is refused
    if (ok) {
        // date token, one blank, time token, parsed as one text
        char buf[64];
        const qsizetype dl = dateEnd - b, tl = timeEnd - timeBegin;
        if (dl + 1 + tl <= qsizetype(sizeof buf)) {
            std::memcpy(buf, b, size_t(dl));
            buf[dl] = ' ';
            std::memcpy(buf + dl + 1, timeBegin, size_t(tl));
            ok = ParseDateTimeText(QByteArrayView(buf, dl + 1 + tl), currentYear, time);
        } else {
            ok = false;
        }
    }
    if (!ok) {
        if (badText) {
            *badText = QByteArray(b, dateEnd - b);
            badText->append(' ');
            badText->append(timeBegin, timeEnd - timeBegin);
        }
        return LineKind::BadDateTime;
    }

    // Fields: always at least one; stop once at or past the last character.
    const qsizetype last = line.size() - 1;
    int c = 0;
    for (;;) {
        while (p < end && blank(*p)) ++p;
        const char *f = p;
        while (p < end && !blank(*p)) ++p;
        if (c < TrendRows) values[c] = parseField(f, p);
        ++c;
        if (p - b >= last) break;
    }
    count = std::min(c, TrendRows);
    return LineKind::Record;
}

} // namespace

LineKind ParseTableLine(QByteArrayView line, int currentYear, TableLineParts &out)
{
    out = TableLineParts();
    return parseLine(line, currentYear, out.time, out.values, out.valueCount, &out.dateTimeText);
}

QString LineTooLongMessage(qint64 lineNumber)
{
    return QStringLiteral("Строка %1 длиннее %2 байт: таблица прочитана до этой строки")
        .arg(lineNumber)
        .arg(MaxTableLineBytes);
}

TableReadResult ReadTable(TrendBuffer &trend, QIODevice &device, int currentYear, Prompts &prompts)
{
    TableReadResult res;
    res.status = TableReadResult::Read;
    trend.beginLoad(device.isSequential() ? 0 : device.size());

    // The file is read straight into the trend's pool of lines (no copy of
    // its text); pos is where the first line not yet taken begins.
    QByteArray extra;
    bool hasExtra = false;
    qsizetype pos = 0;
    bool eof = false;
    bool stop = false;
    qint64 lineNumber = 0;
    // Each read asks for what the device says is left, within these bounds: a
    // small file is not given a megabyte, and a device that cannot tell (a
    // pipe, a file that reports no size) is still read on.
    constexpr qsizetype Block = 1 << 20;
    constexpr qsizetype LeastRead = TrendBuffer::LoadLeastRoom;

    auto tooLong = [&]() {
        res.status = TableReadResult::LineTooLong;
        res.error = LineTooLongMessage(lineNumber + 1);
        stop = true;
    };
    // The line of len bytes at off in the text read.
    auto takeLine = [&](const char *text, qsizetype off, qsizetype len) {
        if (len > 0 && text[off + len - 1] == '\r') --len;
        const QByteArrayView line(text + off, len);
        if (len > MaxTableLineBytes) {
            tooLong();
            return;
        }
        ++lineNumber;
        const int slot = trend.loadSlot();
        if (slot < 0) {
            res.truncated = true;
            stop = true;
            return;
        }
        double v[TrendRows];
        double t = 0;
        int n = 0;
        QByteArray bad;
        switch (parseLine(line, currentYear, t, v, n, &bad)) {
        case LineKind::Empty:
            return;
        case LineKind::BadDateTime:
            extra = line.toByteArray();
            hasExtra = true;
            res.status = TableReadResult::BadDateTime;
            res.error = InvalidDateTimeMessage(Cp1251ToQString(bad));
            stop = true;
            return;
        case LineKind::Record:
            break;
        }
        trend.time->e[slot] = t;
        for (int c = 0; c < n; ++c) trend.rowData(c + 1)[slot] = v[c];
        trend.commitLoaded(off, len);
    };

    while (!stop) {
        // Lines complete in the text read.
        const QByteArrayView text = trend.loadedText();
        const char *data = text.data();
        const qsizetype size = text.size();
        while (!stop && pos < size) {   // an empty text may have no data pointer at all
            const void *nl = std::memchr(data + pos, '\n', size_t(size - pos));
            if (!nl) break;
            const qsizetype e = static_cast<const char *>(nl) - data;
            takeLine(data, pos, e - pos);
            pos = e + 1;
        }
        if (stop) break;
        if (eof) {
            if (pos < size) takeLine(data, pos, size - pos);   // no CR LF at the end
            break;
        }
        // A line without its end that is already too long (its CR aside) is
        // not read on.
        if (size - pos > MaxTableLineBytes + 1) {
            tooLong();
            break;
        }
        const qsizetype room = qsizetype(std::clamp<qint64>(device.bytesAvailable(), LeastRead, Block));
        errno = 0;
        const qint64 got = device.read(trend.loadRoom(room), room);
        if (got < 0) {
            const int code = errno;
            trend.loadRead(room, 0);
            res.status = TableReadResult::IoError;
            const auto *file = qobject_cast<const QFileDevice *>(&device);
            res.error = file ? FileErrorText(FileAction::Read, *file, code) : device.errorString();
            break;
        }
        trend.loadRead(room, got);
        if (got == 0) eof = true;
    }

    res.records = trend.count();
    trend.finishLoad(extra, hasExtra);
    if (!res.error.isEmpty()) prompts.error(res.error);
    return res;
}

TableReadResult rdtekgr(TrendBuffer &trend, const QString &tableFileName, const QString &startDir,
                        int currentYear, Prompts &prompts)
{
    QFile file(TablePath(tableFileName, startDir));
    if (!file.exists()) {
        trend.beginLoad();
        trend.finishLoad({}, false);
        return {};
    }
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int code = errno;
        trend.beginLoad();
        trend.finishLoad({}, false);
        TableReadResult res;
        res.status = TableReadResult::IoError;
        res.error = FileErrorText(FileAction::Read, file, code);
        prompts.error(res.error);
        return res;
    }
    return ReadTable(trend, file, currentYear, prompts);
}
