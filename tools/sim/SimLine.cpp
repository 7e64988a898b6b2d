/*
 * Plays the instrument's side of the serial line. receive cuts short any reply still going out,
 * collects the bytes in rx_, and scan picks checked request frames out of them. answer asks the
 * instrument for the reply, applies the configured faults and hands the bytes to schedule.
 * Scheduled bytes wait in out_ as timed segments, in the order they will leave, and available,
 * read and nextDueUs let the driver take them out as its clock passes their times.
 */
#include "tools/sim/SimLine.h"

#include <algorithm>
#include <cstring>

#include "link/Protocol.h"
#include "tools/sim/SimWire.h"

namespace sim {

namespace {
// A partial request older than this is dropped when new bytes come.
constexpr int64_t StaleRxUs = 500'000;
// Longest request: 0x20 with the largest block (495 bytes) + 9, with room.
constexpr int MaxRequest = 600;

// Shows at most max bytes as upper-case hex pairs split by blanks, with " ..." when the array is
// longer; used for log lines.
QString hex(const QByteArray &b, int max = 24)
{
    QString s = QString::fromLatin1(b.left(max).toHex(' ').toUpper());
    if (b.size() > max)
        s += QStringLiteral(" ...");
    return s;
}
} // namespace

SimLine::SimLine(SimInstrument &instrument, uint32_t seed) : inst_(instrument), rng_(seed) {}

// x is uniform in [0,1), so a rate of 0 never fires and a rate of 1 always does.
bool SimLine::chance(double rate)
{
    // Always draw, so that one switch does not shift the others' sequence.
    const double x = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    return x < rate;
}

// Counts the segment's bytes that are on the line by nowUs: the first at startUs, then one more
// per byteUs, capped at the segment's size. Example: startUs 0, byteUs 1041 and nowUs 2100 give
// 2100/1041 = 2, plus 1, so 3 bytes.
int SimLine::Segment::dueAt(int64_t nowUs) const
{
    if (nowUs < startUs)
        return 0;
    if (byteUs == 0)
        return int(bytes.size());
    const int64_t k = (nowUs - startUs) / byteUs + 1;
    return int(std::min<int64_t>(k, bytes.size()));
}

void SimLine::receive(const uint8_t *src, int n, int64_t nowUs)
{
    if (n <= 0)
        return;
    // Bytes that follow a pause longer than StaleRxUs start afresh, so a broken request does not
    // run into the next one.
    if (!rx_.isEmpty() && nowUs - lastRxUs_ > StaleRxUs)
        rx_.clear();
    lastRxUs_ = nowUs;
    // Cutting the old reply must come before scan, or a reply scheduled now would itself be cut to
    // what is due at this instant, or removed.
    stopSending(nowUs);
    rx_.append(reinterpret_cast<const char *>(src), n);
    scan(nowUs);
}

// Any byte from the program ends what the instrument was still sending: a new
// request, or the one byte the program sends back for a rejected archive record.
void SimLine::stopSending(int64_t nowUs)
{
    // Walks back from the newest segment: segments not yet begun are removed, the first partly
    // sent one keeps only its due bytes, and a fully sent one ends the walk.
    while (!out_.empty()) {
        Segment &s = out_.back();
        const int due = s.dueAt(nowUs);
        if (due >= s.bytes.size())
            break;
        if (due == 0) {
            out_.pop_back();
            continue;
        }
        s.bytes.truncate(due);   // what is on the line already stays
        break;
    }
}

// Reads a frame as lead byte, 16-bit length, command, payload and CRC byte. Each turn of the loop
// either waits for more bytes, drops one byte and looks again, or takes a whole frame and answers
// it, so one chunk may hold several requests.
void SimLine::scan(int64_t nowUs)
{
    const uint8_t lead = uint8_t(RequestLead + address);
    for (;;) {
        const qsizetype at = rx_.indexOf(char(lead));
        if (at < 0) {
            rx_.clear();   // nothing here can start a request
            return;
        }
        rx_.remove(0, at);
        // Four bytes are needed before length and command can be read.
        if (rx_.size() < 4)
            return;
        const auto *p = reinterpret_cast<const uint8_t *>(rx_.constData());
        const int lenField = getU16(p + 1);
        const uint8_t cmd = p[3];
        // The archive request's length field says 3 although 4 bytes follow.
        const int total = 3 + lenField + (cmd == CmdReadArchive ? 1 : 0);
        if (lenField < 2 || total > MaxRequest) {
            rx_.remove(0, 1);   // not a lead byte after all
            continue;
        }
        if (rx_.size() < total)
            return;
        const QByteArray frame = rx_.left(total);
        // The CRC is taken over the whole frame with its own byte included, and a correct frame
        // gives 0.
        if (crc8(frame) != 0) {
            ++refused_;
            if (log)
                log(QStringLiteral("refused frame, bad CRC: %1").arg(hex(frame)));
            rx_.remove(0, 1);
            continue;
        }
        rx_.remove(0, total);
        // The payload leaves out the first four bytes and the CRC: with a length field of 2, total
        // is 5 and the payload is empty.
        answer(cmd, frame.mid(4, total - 5), nowUs);
    }
}

void SimLine::answer(uint8_t cmd, const QByteArray &payload, int64_t nowUs)
{
    // Every request draws all six fault chances, whatever the reply's kind, so one fault's rate
    // does not change which replies the others hit.
    ++requests_;

    SimInstrument::Reply r = inst_.handle(cmd, payload, nowUs / 1000);
    QStringList faultsDone;
    const bool drop = chance(faults.drop);
    const bool stray = chance(faults.stray);
    const bool badCrc = chance(faults.badCrc);
    const bool badSum = chance(faults.badSum);
    const bool split = chance(faults.split);
    const bool noise = chance(faults.noise);

    QByteArray bytes;
    if (r.kind == SimInstrument::Reply::Frame) {
        bytes = r.frame;
        const int n = int(bytes.size());
        // The XOR value is 1..255 and never 0, so the byte always changes; a sum fault and a CRC
        // fault can both hit the same reply.
        if (badSum) {
            // Damage the sum, then make the CRC match, so only the sum is wrong.
            bytes[n - 3] = char(uint8_t(bytes[n - 3]) ^ uint8_t(1 + rng_() % 255));
            bytes[n - 1] = char(crc8(reinterpret_cast<const uint8_t *>(bytes.constData()), n - 1));
            faultsDone << QStringLiteral("bad sum");
        }
        if (badCrc) {
            bytes[n - 1] = char(uint8_t(bytes[n - 1]) ^ uint8_t(1 + rng_() % 255));
            faultsDone << QStringLiteral("bad CRC");
        }
        if (stray) {
            bytes.prepend(char(ReplyStart));
            faultsDone << QStringLiteral("stray AA");
        }
    } else if (r.kind == SimInstrument::Reply::Stream) {
        int damaged = 0;
        int k = r.firstRecord;
        bool listed = false;   // one listed fault per stream
        // rec is a copy, so damage stays out of r.records. A listed cut or damage is used up when
        // it fires, and listed keeps it to one per stream; random sum damage is drawn only for
        // records without listed damage.
        for (QByteArray rec : r.records) {
            const int index = k++;
            if (!listed && index == faults.cutRecord) {
                faults.cutRecord = 0;
                // Half of the record and no tail: the stream stops inside the record, with no end
                // marker.
                bytes.append(rec.left(rec.size() / 2));
                faultsDone << QStringLiteral("cut in record %1").arg(index);
                r.tail.clear();
                break;
            }
            const bool listedDamage = !listed && faults.damageRecords.erase(index);
            listed = listed || listedDamage;
            if (listedDamage || chance(faults.badSum)) {
                const int n = int(rec.size());
                rec[n - 2] = char(uint8_t(rec[n - 2]) ^ uint8_t(1 + rng_() % 255));
                ++damaged;
            }
            bytes.append(rec);
        }
        bytes.append(r.tail);
        if (damaged)
            faultsDone << QStringLiteral("%1 records with bad sum").arg(damaged);
    }

    // drop applies only when something would be sent; a silent line still counts the request.
    if (silent || (drop && !bytes.isEmpty())) {
        if (log)
            log(r.note + (silent ? QStringLiteral(" -> silent") : QStringLiteral(" -> dropped")));
        return;
    }

    int64_t at = nowUs + int64_t(faults.delayMs) * 1000;
    if (!bytes.isEmpty()) {
        if (faults.delayMs)
            faultsDone << QStringLiteral("delay %1 ms").arg(faults.delayMs);
        // Picks 1 to 3 distinct cut points in 1..size-1 and sends the pieces splitGapMs apart,
        // then moves at to the last piece. Example: 10 bytes cut at 3 and 7 go out as 3, 4 and 3
        // bytes at at, at+gap and at+2·gap.
        if (split && bytes.size() >= 2) {
            const int parts = std::min<int>(2 + int(rng_() % 3), int(bytes.size()));
            std::vector<int> cuts;
            while (int(cuts.size()) < parts - 1) {
                const int c = 1 + int(rng_() % uint32_t(bytes.size() - 1));
                if (std::find(cuts.begin(), cuts.end(), c) == cuts.end())
                    cuts.push_back(c);
            }
            std::sort(cuts.begin(), cuts.end());
            cuts.push_back(int(bytes.size()));
            int from = 0;
            for (size_t i = 0; i < cuts.size(); ++i) {
                schedule(bytes.mid(from, cuts[i] - from), at + int64_t(i) * faults.splitGapMs * 1000);
                from = cuts[i];
            }
            at += int64_t(cuts.size() - 1) * faults.splitGapMs * 1000;
            faultsDone << QStringLiteral("split in %1").arg(cuts.size());
        } else {
            schedule(bytes, at);
        }
        if (noise) {
            QByteArray junk;
            // One to four junk bytes, none of them ReplyStart, noiseGapMs after the reply, or its
            // last piece, starts.
            const int k = 1 + int(rng_() % 4);
            while (junk.size() < k) {
                const uint8_t b = uint8_t(rng_());
                if (b != ReplyStart)
                    junk.append(char(b));
            }
            schedule(junk, at + int64_t(faults.noiseGapMs) * 1000);
            faultsDone << QStringLiteral("noise %1").arg(QString::fromLatin1(junk.toHex(' ').toUpper()));
        }
    }
    if (log) {
        QString line = r.note;
        if (!bytes.isEmpty())
            line += QStringLiteral(" -> %1 bytes: %2").arg(bytes.size()).arg(hex(bytes));
        if (!faultsDone.isEmpty())
            line += QStringLiteral(" [%1]").arg(faultsDone.join(QStringLiteral(", ")));
        log(line);
    }
}

// Keeps segments in sending order by pushing the start back. Example: a last segment starting at 0
// with 5 bytes paced at 1041 us ends at 5205, so a paced segment asked for at 3000 starts at 5205.
void SimLine::schedule(const QByteArray &bytes, int64_t atUs)
{
    const int64_t step = byteUs();
    if (!out_.empty()) {
        // Bytes leave in order: not before the last segment starts, and when
        // paced not before its last byte has gone.
        const Segment &last = out_.back();
        const int64_t lastEnd = last.startUs + (last.byteUs ? last.byteUs * last.bytes.size() : 0);
        atUs = std::max(atUs, step ? lastEnd : last.startUs);
    }
    out_.push_back(Segment{atUs, step, bytes, 0});
}

void SimLine::inject(const QByteArray &bytes, int64_t dueUs)
{
    // Empty input adds no segment.
    if (!bytes.isEmpty())
        schedule(bytes, dueUs);
}

// Counts due, untaken bytes segment by segment and stops at the first segment not wholly due,
// because read cannot pass it.
int SimLine::available(int64_t nowUs) const
{
    int n = 0;
    for (const Segment &s : out_) {
        const int due = s.dueAt(nowUs);
        n += due - s.taken;
        if (due < s.bytes.size())
            break;
    }
    return n;
}

// Takes from the front segment up to what is due, removes the segment once it is all taken, and
// stops at a segment still partly waiting.
int SimLine::read(uint8_t *dst, int max, int64_t nowUs)
{
    int n = 0;
    while (n < max && !out_.empty()) {
        Segment &s = out_.front();
        const int due = s.dueAt(nowUs);
        const int k = std::min(due - s.taken, max - n);
        std::memcpy(dst + n, s.bytes.constData() + s.taken, size_t(k));
        s.taken += k;
        n += k;
        if (s.taken < s.bytes.size())
            break;
        out_.pop_front();
    }
    return n;
}

int64_t SimLine::nextDueUs(int64_t nowUs) const
{
    for (const Segment &s : out_) {
        const int due = s.dueAt(nowUs);
        if (due < s.bytes.size())
            return s.byteUs ? s.startUs + int64_t(due) * s.byteUs : s.startUs;
    }
    return -1;
}

int SimLine::pendingBytes() const
{
    int n = 0;
    // Counts all untaken bytes, due or not.
    for (const Segment &s : out_)
        n += int(s.bytes.size()) - s.taken;
    return n;
}

} // namespace sim
