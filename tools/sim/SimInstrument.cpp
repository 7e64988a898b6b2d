/*
 * Simulates one instrument on the link. It builds the configuration block from a type description,
 * produces channel values as slow sine waves, keeps a clock that can be set, and keeps an archive
 * whose record count grows with time. handle() decodes each command and returns a frame, a stream
 * of archive records or only a note. Archive reads go through a snapshot of count, period and end
 * time, taken at the header request or the first record request, so a whole download sees one
 * consistent archive. freezeArchive keeps that snapshot until a delete command.
 */
#include "tools/sim/SimInstrument.h"

#include <QStringList>
#include <cmath>
#include <numbers>
#include <charconv>
#include <cstring>
#include <string>

#include "link/Protocol.h"
#include "tools/sim/SimCharset.h"
#include "tools/sim/SimWire.h"

namespace sim {

namespace {
// Numbers in the type's texts: "." as decimal point, optional exponent, leading
// blanks; an unreadable text gives 0.
float realOf(std::string_view s)
{
    const QByteArray b = QByteArray(s.data(), qsizetype(s.size())).trimmed();
    bool ok = false;
    const double d = b.toDouble(&ok);
    return ok ? float(d) : 0.0f;
}

long intOf(std::string_view s)
{
    // Example: "$1F" gives 31, "-0x10" gives -16, and "abc" gives 0.
    QByteArray b = QByteArray(s.data(), qsizetype(s.size())).trimmed();
    bool neg = false;
    if (b.startsWith('-') || b.startsWith('+')) {
        neg = b.startsWith('-');
        b.remove(0, 1);
    }
    bool ok = false;
    long v = 0;
    if (b.startsWith('$'))
        v = b.mid(1).toLong(&ok, 16);
    else if (b.startsWith("0x") || b.startsWith("0X"))
        v = b.mid(2).toLong(&ok, 16);
    else
        v = b.toLong(&ok, 10);
    return ok ? (neg ? -v : v) : 0;
}

int paramSize(std::string_view type)
{
    if (type == "BYTE") return 1;
    if (type == "REAL") return 4;
    if (type == "INTEGER") return 2;
    // Other types get no bytes in the block; the constructor marks them with offset -1, so
    // setParam refuses them.
    return 0;
}

void writeParam(QByteArray &block, int off, std::string_view type, std::string_view text)
{
    QByteArray v;
    if (type == "BYTE")
        v.append(char(intOf(text) & 0xFF));
    else if (type == "INTEGER")
        putU16(v, uint16_t(int16_t(intOf(text))));
    else if (type == "REAL")
        putF32(v, realOf(text));
    // Overwrites in place without changing the block size. An unknown type leaves v empty, so
    // nothing changes. An INTEGER beyond 16 bits wraps, for example 70000 becomes 4464.
    block.replace(off, v.size(), v);
}
} // namespace

SimInstrument::SimInstrument(const Ttip &type) : type_(type)
{
    // Clamped so that the loops below never run past the type's tables.
    type_.ValueCount = uint16_t(std::min<int>(type_.ValueCount, MaxValues));
    type_.ParamCount = uint16_t(std::min<int>(type_.ParamCount, MaxParams));

    // Header: one byte the program does not interpret, then the title.
    block_.append(char(1));
    block_.append(encodeInstrumentText(type_.TypeName, 14));
    // Each value takes 14+5+1+24+1 = 45 bytes. With two values the parameters therefore start at
    // 15+90 = 105.
    for (int v = 1; v <= type_.ValueCount; ++v) {
        block_.append(encodeInstrumentText(type_.ChannelTexts[1][v].view(), 14));
        block_.append(encodeInstrumentText(type_.ChannelTexts[2][v].view(), 5));
        block_.append(char(intOf(type_.ChannelTexts[3][v].view()) & 0xFF));
        for (int row = 4; row <= 9; ++row)
            putF32(block_, realOf(type_.ChannelTexts[row][v].view()));
        block_.append(char(intOf(type_.ChannelTexts[10][v].view()) & 0xFF));
    }
    for (int p = 1; p <= type_.ParamCount; ++p) {
        const std::string_view t = type_.ParamTypes[p].view();
        const int size = paramSize(t);
        // Parameters are packed one after another. Each offset is recorded so that setParam can
        // rewrite the value in place later.
        paramOffset_.push_back(size ? int(block_.size()) : -1);
        if (size) {
            block_.append(QByteArray(size, '\0'));
            writeParam(block_, paramOffset_.back(), t, type_.ParamDefaults[p].view());
        }
    }
    // The base ms is 0, so clockAt measures nowMs from zero. The current second is carried so the
    // minute rolls over when nowMs plus those seconds crosses each 60000.
    setClock(instrumentTimeOf(QDateTime::currentDateTime()), 0, QTime::currentTime().second());
}

bool SimInstrument::builtInModel() const
{
    // МЛ7415, МЛ7426, МЛ7437 in cp1251
    return type_.TypeName == "\xCC\xCB" "7415" || type_.TypeName == "\xCC\xCB" "7426"
        || type_.TypeName == "\xCC\xCB" "7437";
}

bool SimInstrument::setParam(int p, const QString &text)
{
    if (p < 1 || p > type_.ParamCount || paramOffset_[size_t(p - 1)] < 0)
        return false;
    writeParam(block_, paramOffset_[size_t(p - 1)], type_.ParamTypes[p].view(), toCp1251(text));
    return true;
}

int SimInstrument::archivePeriod() const
{
    // The period in minutes is the byte ten past paramBase(). If that byte is zero or lies beyond
    // the block, defaultPeriod_ is used, with a minimum of 1.
    const int at = paramBase() + 10;
    if (at < block_.size() && uint8_t(block_[at]) != 0)
        return uint8_t(block_[at]);
    return std::max(1, defaultPeriod_);
}

float SimInstrument::valueAt(int v, double seconds) const
{
    // A value pinned by setValue overrides the waveform.
    if (v >= 1 && v <= 8 && pinned_[size_t(v - 1)])
        return *pinned_[size_t(v - 1)];
    float lo = realOf(type_.ChannelTexts[13][v].view());
    float hi = realOf(type_.ChannelTexts[14][v].view());
    // A range that is empty, reversed, NaN or infinite falls back to 0..100. Example with 0..100,
    // v = 1, at 0 s: 50 + 40·sin(1) ≈ 83.7.
    if (!(hi > lo) || !std::isfinite(hi - lo)) {
        lo = 0;
        hi = 100;
    }
    // Each channel its own period (53 s, 66 s, ...) and phase, within 10..90 %
    // of the range.
    const double w = 2 * std::numbers::pi / (40.0 + 13.0 * v);
    return float(lo + (hi - lo) * (0.5 + 0.4 * std::sin(w * seconds + v)));
}

void SimInstrument::setValue(int v, float x)
{
    if (v >= 1 && v <= 8)
        pinned_[size_t(v - 1)] = x;
}

void SimInstrument::releaseValues() { pinned_.fill(std::nullopt); }

void SimInstrument::setClock(InstrumentTime t, int64_t nowMs, int secondsIntoMinute)
{
    clockBase_ = t;
    clockSetMs_ = nowMs;
    clockSeconds_ = secondsIntoMinute;
}

InstrumentTime SimInstrument::clockAt(int64_t nowMs) const
{
    const int64_t ms = nowMs - clockSetMs_ + int64_t(clockSeconds_) * 1000;
    // Floors toward minus infinity: -1 ms gives minute -1, and 59999 ms gives minute 0.
    const int64_t mins = ms >= 0 ? ms / 60000 : -((-ms + 59999) / 60000);
    return addMinutes(clockBase_, mins);
}

QByteArray SimInstrument::identifyBody() const
{
    // Two bytes the program does not examine, the title, one more such byte,
    // then the model name in cp1251 ended by a zero byte.
    QByteArray b;
    b.append(char(1));
    b.append(char(0));
    // The title is taken from the block, so a configuration written by the program shows up here.
    b.append(block_.mid(1, 14));
    b.append(char(0));
    b.append(type_.TypeName.data(), qsizetype(type_.TypeName.size()));
    b.append(char(0));
    return b;
}

QByteArray SimInstrument::pollBody(int64_t nowMs) const
{
    QByteArray b;
    // The body is one alarm byte plus 4 bytes per value; CmdPoll compares the size it was asked
    // for against this.
    b.append(char(alarm_ ? 1 : 0));
    for (int v = 1; v <= type_.ValueCount; ++v)
        putF32(b, valueAt(v, nowMs / 1000.0));
    return b;
}

void SimInstrument::setLogPeriod(int64_t periodMs, int64_t fromMs)
{
    // A negative period is stored as 0, which turns off the growth of the record count.
    logPeriodMs_ = std::max<int64_t>(periodMs, 0);
    logFromMs_ = fromMs;
}

int SimInstrument::recordsAt(int64_t nowMs) const
{
    if (snapFrozen_)
        return snapCount_;
    // Adds one record per elapsed log period after fromMs. The total is clamped to 0..65535
    // because the header sends the count as u16.
    const int64_t logged = logPeriodMs_ > 0 && nowMs > logFromMs_ ? (nowMs - logFromMs_) / logPeriodMs_ : 0;
    return int(std::clamp<int64_t>(records_ + logged, 0, 65535));
}

void SimInstrument::snapshotArchive(int64_t nowMs)
{
    snapCount_ = recordsAt(nowMs);
    snapPeriod_ = archivePeriod();
    if (logPeriodMs_ > 0) {
        // The last record at fromMs, then one archive period per record logged.
        const int64_t added = snapCount_ - std::clamp(records_, 0, 65535);
        snapEnd_ = addMinutes(clockAt(logFromMs_), added * snapPeriod_);
        snapNowMs_ = logFromMs_ + added * snapPeriod_ * 60000;
    } else {
        snapEnd_ = clockAt(nowMs);
        snapNowMs_ = nowMs;
    }
    snapTaken_ = true;
}

QByteArray SimInstrument::archiveRecord(int index) const
{
    // 2 bytes of the instrument's own (the low byte of the record's index, so
    // that neighbours differ, and the alarm bit: never 02 FD, the end marker,
    // nor 00 FF, the absent archive), base year, u24 minutes, the values,
    // inverted sum of bytes 2 .. 5 + 4n.
    const int64_t back = int64_t(snapCount_ - index) * snapPeriod_;
    const InstrumentTime t = addMinutes(snapEnd_, -back);
    QByteArray r;
    r.append(char(index & 0xFF));
    r.append(char(alarm_ ? 1 : 0));
    r.append(char(t.year));
    putU24(r, t.minutes);
    // Values are sampled at the moment the record stands for, so neighbouring records follow the
    // same waveform.
    const double seconds = snapNowMs_ / 1000.0 - double(back) * 60.0;
    for (int v = 1; v <= type_.ValueCount; ++v)
        putF32(r, valueAt(v, seconds));
    // The sum covers bytes from the year up to the last value and is appended after them.
    putU16(r, invertedSum(reinterpret_cast<const uint8_t *>(r.constData()) + 2, int(r.size()) - 2));
    return r;
}

namespace {
// Fixed point from the exact decimal expansion of v, rounded half away from zero.
QByteArray fixedText(double v, int decimals)
{
    char buf[512];
    // The precision is large enough to hold every digit of the exact value, so rounding looks at
    // the true first dropped digit. For example, 2.675f is stored just below 2.675 and gives
    // "2.67".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals + 160);
    std::string t(buf, res.ptr);
    const size_t point = t.find('.');
    const bool up = t[point + size_t(decimals) + 1] >= '5';
    // With 0 decimals the cut also drops the point.
    t.resize(decimals ? point + size_t(decimals) + 1 : point);
    // Carry propagation, skipping the point. Example: "-9.96" at 1 decimal truncates to "-9.9",
    // the carry turns both nines to 0, and a '1' is inserted after the sign, giving "-10.0".
    if (up) {
        size_t i = t.size();
        while (i-- > 0) {
            if (t[i] == '.' ) continue;
            if (t[i] == '-') { t.insert(i + 1, 1, '1'); break; }
            if (t[i] == '9') { t[i] = '0'; if (i == 0) t.insert(0, 1, '1'); continue; }
            ++t[i];
            break;
        }
    }
    return QByteArray::fromStdString(t);
}
} // namespace

QByteArray SimInstrument::archiveLine(int index, int shown, const int *decimals) const
{
    const QByteArray r = archiveRecord(index);
    const auto *p = reinterpret_cast<const uint8_t *>(r.constData());
    // Time and values are read back from the record bytes, so the line shows exactly what the
    // record sends.
    const InstrumentTime t{p[2], getU24(p + 3)};
    QByteArray line = textOf(t).toLatin1();
    for (int v = 1; v <= shown && v <= type_.ValueCount; ++v) {
        float f;
        std::memcpy(&f, p + 6 + 4 * (v - 1), 4);
        QByteArray x = fixedText(f, decimals[v - 1]).replace('.', ',');
        // Each value is right-aligned to a width of 6 after one space, with a comma as decimal
        // separator.
        line += ' ' + QByteArray(std::max<int>(0, 6 - int(x.size())), ' ') + x;
    }
    // Every tenth line carries its index.
    if (index % 10 == 0)
        line += "   " + QByteArray::number(index);
    return line;
}

void SimInstrument::freezeArchive(int64_t nowMs)
{
    snapshotArchive(nowMs);
    snapFrozen_ = true;
}

QByteArray SimInstrument::archiveLines() const
{
    int decimals[MaxValues] = {};
    for (int v = 1; v <= type_.ValueCount; ++v)
        decimals[v - 1] = int(intOf(type_.ChannelTexts[3][v].view()) & 0xFF);
    const int shown = std::min<int>(type_.ChannelCount, type_.ValueCount);
    QByteArray text;
    // The listing uses the last snapshot's count, so the snapshot must be taken or frozen first.
    for (int k = 1; k <= snapCount_; ++k)
        text += archiveLine(k, shown, decimals) + "\r\n";
    return text;
}

SimInstrument::Reply SimInstrument::handle(uint8_t cmd, const QByteArray &payload, int64_t nowMs)
{
    const auto *p = reinterpret_cast<const uint8_t *>(payload.constData());
    const int n = int(payload.size());
    Reply r;
    auto frame = [&](const QByteArray &body, const QString &note) {
        r.kind = Reply::Frame;
        r.frame = replyFrame(cmd, body);
        r.note = note;
    };
    switch (cmd) {
    case CmdPoll: {
        // A wrong payload length breaks out to the final note, and no frame is sent.
        if (n != 1)
            break;
        // The requested body size is only compared for the note; the full body is sent either way.
        const int expected = (type_.ValueCount * 4 + 1) & 0xFF;
        frame(pollBody(nowMs), QStringLiteral("poll%1%2").arg(alarm_ ? " alarm" : "",
              p[0] == expected ? QString() : QStringLiteral(" (asked for body %1, have %2)").arg(p[0]).arg(expected)));
        return r;
    }
    case CmdIdentify:
        if (n != 0)
            break;
        frame(identifyBody(), QStringLiteral("identify ") + fromCp1251(type_.TypeName));
        return r;
    case CmdReadConfig: {
        if (n != 2)
            break;
        const int asked = getU16(p);
        frame(block_, QStringLiteral("read configuration, %1 bytes%2").arg(block_.size())
              .arg(asked == block_.size() ? QString() : QStringLiteral(" (asked for %1)").arg(asked)));
        return r;
    }
    case CmdWriteConfig: {
        if (n < 4)
            break;
        const int len = getU16(p);
        uint8_t status = 0;
        QString why;
        // Checks run in order: length, then block sum, then size. The block is replaced only when
        // all three pass, so its size and paramOffset_ stay valid.
        if (n != len + 4) {
            status = 1;
            why = QStringLiteral(" refused: length %1 with %2 payload bytes").arg(len).arg(n);
        } else if (invertedSum(p + 2, len) != getU16(p + 2 + len)) {
            status = 1;
            why = QStringLiteral(" refused: bad block sum");
        } else if (len != block_.size()) {
            status = 1;
            why = QStringLiteral(" refused: %1 bytes, block has %2").arg(len).arg(block_.size());
        } else {
            block_ = payload.mid(2, len);
        }
        frame(QByteArray(1, char(status)), QStringLiteral("write configuration%1").arg(why));
        if (status == 0)
            r.note += QStringLiteral(", archive period %1 min").arg(archivePeriod());
        return r;
    }
    case CmdReadArchive: {
        if (n != 2)
            break;
        const int index = getU16(p);
        if (index == 0) {
            // A header request takes a fresh snapshot unless the archive is frozen.
            if (!snapFrozen_)
                snapshotArchive(nowMs);
            // An absent archive still answers the header: a count of 0 would make
            // the program ask for the header again forever, so it announces one
            // record and answers the record request with 00 FF.
            QByteArray body;
            putU16(body, uint16_t(snapCount_ ? snapCount_ : 1));
            frame(body, snapCount_ ? QStringLiteral("archive header, %1 records every %2 min").arg(snapCount_).arg(snapPeriod_)
                                   : QStringLiteral("archive header, archive absent"));
            return r;
        }
        // A record request without an earlier header request still needs count, period and end
        // time, so it takes the snapshot itself.
        if (!snapTaken_)
            snapshotArchive(nowMs);
        r.kind = Reply::Stream;
        if (snapCount_ == 0) {
            r.tail = QByteArray("\x00\xFF", 2);
            r.note = QStringLiteral("archive record %1: archive absent").arg(index);
        } else if (index > snapCount_) {
            r.tail = QByteArray("\x02\xFD", 2);
            r.note = QStringLiteral("archive record %1: end marker").arg(index);
        } else {
            r.firstRecord = index;
            // Streams every record from the requested index through the last one.
            for (int k = index; k <= snapCount_; ++k)
                r.records.push_back(archiveRecord(k));
            r.note = QStringLiteral("archive records %1..%2").arg(index).arg(snapCount_);
        }
        return r;
    }
    case CmdDeleteArchive: {
        if (n != int(DeleteArchivePattern.size()))
            break;
        const bool match = std::memcmp(p, DeleteArchivePattern.data(), DeleteArchivePattern.size()) == 0;
        // The count is taken before the reset so the note reports what was deleted.
        const int held = recordsAt(nowMs);
        if (match) {
            records_ = 0;
            // Logging restarts from now, and the snapshot is dropped so the next read takes a
            // fresh one. A wrong pattern changes nothing.
            logFromMs_ = nowMs;
            snapTaken_ = false;
            snapFrozen_ = false;
        }
        frame(QByteArray(1, char(match ? 0 : 1)),
              match ? QStringLiteral("delete archive, %1 records").arg(held)
                    : QStringLiteral("delete archive refused: wrong confirmation bytes"));
        return r;
    }
    case CmdReadClock: {
        if (n != 0)
            break;
        const InstrumentTime t = clockAt(nowMs);
        QByteArray body;
        body.append(char(t.year));
        putU24(body, t.minutes);
        frame(body, QStringLiteral("read clock: year %1, minute %2").arg(t.year).arg(t.minutes));
        return r;
    }
    case CmdSetClock: {
        if (n != 6)
            break;
        // The sum covers the four time bytes: the year and the u24 minutes.
        if (invertedSum(p, 4) != getU16(p + 4)) {
            frame(QByteArray(1, char(1)), QStringLiteral("set clock refused: bad sum"));
            return r;
        }
        const InstrumentTime t{p[0], getU24(p + 1)};
        setClock(t, nowMs);
        frame(QByteArray(1, char(0)), QStringLiteral("set clock: year %1, minute %2").arg(t.year).arg(t.minutes));
        return r;
    }
    default:
        // No frame is set; only the note is returned.
        r.note = QStringLiteral("unknown command 0x%1, no reply").arg(cmd, 2, 16, QChar('0'));
        return r;
    }
    r.note = QStringLiteral("command 0x%1 with %2 payload bytes: malformed, no reply").arg(cmd, 2, 16, QChar('0')).arg(n);
    return r;
}

} // namespace sim
