/*
 * Reads and writes the binary device-type table. parseDeviceTypes walks a byte buffer with a
 * bounds-checked little-endian cursor and fails the whole parse at the first read past the end.
 * loadDeviceTypes passes it a whole file, and findDeviceType picks one entry by number or name.
 * appendDeviceType emits the same layout in the same order. Parsing reads every field the file
 * declares, even beyond the table capacities, so the stream stays aligned, but it keeps only what
 * fits; appending writes the kept counts, so a parsed then appended type can be shorter than its
 * source.
 */
#include "tools/sim/SimTypeFile.h"

#include <QFile>

#include "tools/sim/SimCharset.h"

namespace sim {

namespace {
// Cursor over the buffer. Once a read would pass the end, ok stays false and every later read
// returns 0 or an empty text without moving pos, so a caller can read several fields and check ok
// once.
struct Reader {
    // Held by reference: the buffer must outlive the Reader.
    const QByteArray &d;
    qsizetype pos = 0;
    bool ok = true;

    // Little-endian: the bytes 34 12 give 0x1234.
    uint16_t u16()
    {
        if (!ok || pos + 2 > d.size()) {
            ok = false;
            return 0;
        }
        const auto *p = reinterpret_cast<const uint8_t *>(d.constData()) + pos;
        pos += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    std::string text()
    {
        const uint16_t n = u16();
        // A length that runs past the end fails the parse instead of yielding a shortened text.
        if (!ok || pos + n > d.size()) {
            ok = false;
            return {};
        }
        std::string s(d.constData() + pos, n);
        pos += n;
        return s;
    }
};

// Writes the same u16 length plus raw bytes that Reader::text reads back.
void putText(QByteArray &f, std::string_view s)
{
    f.append(char(s.size() & 0xFF));
    f.append(char((s.size() >> 8) & 0xFF));
    f.append(s.data(), qsizetype(s.size()));
}
// Only the low 16 bits of v are written, low byte first.
void putU16(QByteArray &f, int v)
{
    f.append(char(v & 0xFF));
    f.append(char((v >> 8) & 0xFF));
}
} // namespace

bool parseDeviceTypes(const QByteArray &data, std::vector<Ttip> &out, QString *error)
{
    // Cleared on entry and again on failure, so the caller never sees a partial list.
    out.clear();
    Reader r{data};
    const int count = r.u16();
    // Types are counted from 1; the loop stops as soon as a read has failed.
    for (int t = 1; t <= count && r.ok; ++t) {
        Ttip tp;
        tp.TypeName = r.text();
        const int values = r.u16();
        const int params = r.u16();
        const int shorts = r.u16();
        const int shown = r.u16();
        // The counts are clamped for storage, but the loops below run to the declared counts so
        // that every text in the file is consumed. For example, two parameters more than MaxParams
        // are still read, and then dropped.
        tp.ValueCount = uint16_t(std::min(values, MaxValues));
        tp.ParamCount = uint16_t(std::min(params, MaxParams));
        tp.ShortTextCount = uint16_t(std::min(shorts, MaxShortTexts));
        // The shown-channel count is clamped to MaxValues, not to the type's own value count.
        tp.ChannelCount = uint16_t(std::min(shown, MaxValues));
        for (int p = 1; p <= params && r.ok; ++p) {
            const std::string cap = r.text(), type = r.text(), def = r.text();
            // Parameter slots are used from 1 up to MaxParams; slot 0 stays empty.
            if (p <= MaxParams) {
                tp.ParamCaptions[p] = cap;
                tp.ParamTypes[p] = type;
                tp.ParamDefaults[p] = def;
            }
        }
        // The file is value-major (all 15 row texts of value 1, then of value 2), while the table
        // is indexed [row][value].
        for (int v = 1; v <= values && r.ok; ++v)
            for (int row = 1; row <= 15 && r.ok; ++row) {
                const std::string s = r.text();
                if (v <= MaxValues)
                    tp.ChannelTexts[row][v] = s;
            }
        for (int i = 1; i <= shorts && r.ok; ++i) {
            const std::string s = r.text();
            if (i <= MaxShortTexts)
                tp.ShortTexts[i] = s;
        }
        // The long-text count sits after the short texts, not with the other counts.
        const int longs = r.u16();
        tp.LongTextCount = uint16_t(std::min(longs, MaxLongTexts));
        for (int i = 1; i <= longs && r.ok; ++i) {
            const std::string s = r.text();
            if (i <= MaxLongTexts)
                tp.LongTexts[i] = s;
        }
        // Types past MaxDeviceTypes are still parsed, so a truncated file is caught, but they are
        // not kept.
        if (r.ok && t <= MaxDeviceTypes)
            out.push_back(std::move(tp));
    }
    if (!r.ok) {
        if (error)
            *error = QStringLiteral("device-type file ends early (type %1)").arg(out.size() + 1);
        out.clear();
        return false;
    }
    return true;
}

bool loadDeviceTypes(const QString &path, std::vector<Ttip> &out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // An open failure is reported as "path: reason"; otherwise the parser sets any error.
    return parseDeviceTypes(f.readAll(), out, error);
}

int findDeviceType(const std::vector<Ttip> &types, const QString &sel)
{
    bool isNumber = false;
    // Text that parses as a number is only ever taken as a number, never matched as a name. For
    // example, with three types "2" gives 2, while "0" and "9" give 0.
    const int n = sel.toInt(&isNumber);
    if (isNumber)
        return n >= 1 && n <= int(types.size()) ? n : 0;
    // Names are compared in cp1251 bytes, exactly; the first match wins and is returned 1-based.
    const std::string name = toCp1251(sel);
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].TypeName == name)
            return int(i) + 1;
    return 0;
}

void appendDeviceType(QByteArray &f, const Ttip &t)
{
    putText(f, t.TypeName);
    putU16(f, t.ValueCount);
    putU16(f, t.ParamCount);
    putU16(f, t.ShortTextCount);
    putU16(f, t.ChannelCount);
    // Fields follow the order parseDeviceTypes reads: parameter triples, 15 rows per value, short
    // texts, then the long-text count and long texts.
    for (int p = 1; p <= t.ParamCount; ++p) {
        putText(f, t.ParamCaptions[p].view());
        putText(f, t.ParamTypes[p].view());
        putText(f, t.ParamDefaults[p].view());
    }
    for (int v = 1; v <= t.ValueCount; ++v)
        for (int row = 1; row <= 15; ++row)
            putText(f, t.ChannelTexts[row][v].view());
    for (int i = 1; i <= t.ShortTextCount; ++i)
        putText(f, t.ShortTexts[i].view());
    putU16(f, t.LongTextCount);
    for (int i = 1; i <= t.LongTextCount; ++i)
        putText(f, t.LongTexts[i].view());
}

} // namespace sim
