/*
 * Reads the device-type file into the fixed-capacity DeviceTypeTable, and separately encodes and
 * decodes the same layout to and from RawDeviceType vectors. On the table path, LoadDeviceTypes
 * opens the file, ReadDeviceTypes walks the announced types, and readType fills each entry field
 * by field. That path stops at the first cut or oversized type. The raw path reads an in-memory
 * view through RawReader, keeps every text whole and rejects trailing bytes. DeviceTypeFileProblem
 * turns a table read's status into a message for the user.
 */
#include "devices/DeviceTypeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cerrno>

#include "devices/FileError.h"
#include "devices/Seams.h"

namespace {

// Low byte first; fewer than two bytes gives false and leaves v unchanged.
bool readU16(QIODevice &file, uint16_t &v)
{
    unsigned char b[2];
    if (file.read(reinterpret_cast<char *>(b), 2) != 2)
        return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
}

// The text is read whole even when the field is shorter, so the device position always lands on
// the next field.
template <int N>
bool readField(QIODevice &file, std::string &scratch, ShortString<N> &field)
{
    const bool whole = ReadTypeString(file, scratch);
    field = scratch;   // keeps the first N bytes
    return whole;
}

enum class TypeRead { Ok, Truncated, OverCapacity };

TypeRead readType(QIODevice &file, Ttip &t)
{
    std::string s;
    if (!ReadTypeString(file, t.TypeName))
        return TypeRead::Truncated;
    if (!readU16(file, t.ValueCount) || !readU16(file, t.ParamCount) || !readU16(file, t.ShortTextCount)
        || !readU16(file, t.ChannelCount))
        return TypeRead::Truncated;
    // ValueCount 0 is refused too: a poll reply and a configuration block need
    // at least one value.
    if (t.ValueCount < 1 || t.ValueCount > MaxValues || t.ChannelCount > MaxValues || t.ParamCount > MaxParams
        || t.ShortTextCount > MaxShortTexts)
        return TypeRead::OverCapacity;
    // The loops follow the file layout, 1-based like the table's arrays; each value has 15 row
    // texts, so 8 values mean 120 texts.
    for (int p = 1; p <= t.ParamCount; ++p) {
        if (!readField(file, s, t.ParamCaptions[p]) || !readField(file, s, t.ParamTypes[p])
            || !readField(file, s, t.ParamDefaults[p]))
            return TypeRead::Truncated;
    }
    for (int v = 1; v <= t.ValueCount; ++v) {
        for (int r = 1; r <= 15; ++r) {
            if (!readField(file, s, t.ChannelTexts[r][v]))
                return TypeRead::Truncated;
        }
    }
    for (int i = 1; i <= t.ShortTextCount; ++i) {
        if (!readField(file, s, t.ShortTexts[i]))
            return TypeRead::Truncated;
    }
    // LongTextCount follows the short texts in the file, so it can only be checked after all of
    // them are read.
    if (!readU16(file, t.LongTextCount))
        return TypeRead::Truncated;
    if (t.LongTextCount > MaxLongTexts)
        return TypeRead::OverCapacity;
    for (int i = 1; i <= t.LongTextCount; ++i) {
        if (!readField(file, s, t.LongTexts[i]))
            return TypeRead::Truncated;
    }
    return TypeRead::Ok;
}

} // namespace

bool ReadTypeString(QIODevice &file, std::string &text)
{
    // A zero length is a whole empty text; on a short read the string shrinks to the bytes that
    // came, and a failed read (-1) leaves it empty.
    text.clear();
    uint16_t n = 0;
    if (!readU16(file, n))
        return false;
    if (n == 0)
        return true;
    text.resize(n);
    const qint64 got = file.read(text.data(), n);
    text.resize(got > 0 ? size_t(got) : 0);
    return got == n;
}

DeviceTypeLoadStatus ReadDeviceTypes(QIODevice &file, DeviceTypeTable &table)
{
    DeviceTypeLoadStatus st;
    table.TypeCount = 0;
    uint16_t count = 0;
    if (!readU16(file, count)) {
        st.truncated = true;
        return st;
    }
    st.announcedTypes = count;
    // The count is capped, not refused: with 120 announced, types 1..100 are read and the rest of
    // the file is never looked at.
    st.tooManyTypes = count > MaxDeviceTypes;
    const int n = count > MaxDeviceTypes ? MaxDeviceTypes : count;
    for (int t = 1; t <= n; ++t) {
        Ttip &entry = table[t];
        // Starting from a default Ttip keeps nothing from an earlier load in fields this type does
        // not fill.
        entry = Ttip{};
        const TypeRead r = readType(file, entry);
        if (r != TypeRead::Ok) {
            entry = Ttip{};   // nothing half-read stays in the table
            st.truncated = r == TypeRead::Truncated;
            st.overCapacity = r == TypeRead::OverCapacity;
            break;
        }
        // Advanced only after a whole type, so it always equals the index of the last complete
        // type.
        table.TypeCount = uint16_t(t);
    }
    return st;
}

bool LoadDeviceTypes(DeviceTypeTable &table, const QString &dir, const QString &TypeFileName, Prompts &prompts,
                     QString *ioError, DeviceTypeLoadStatus *status)
{
    table.TypeCount = 0;
    DeviceTypeLoadStatus st;
    const QString path = QDir(dir).filePath(TypeFileName);
    if (!QFileInfo::exists(path)) {
        st.fileMissing = true;
        if (status)
            *status = st;
        prompts.message(QStringLiteral("В текущем каталоге не найден файл типов устройств ") + TypeFileName);
        return true;
    }
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        if (ioError)
            *ioError = FileErrorText(FileAction::Read, file, errno);
        if (status)
            *status = st;
        return false;
    }
    errno = 0;
    st = ReadDeviceTypes(file, table);
    // Taken right after the reads, before any further call can overwrite it.
    const int code = errno;
    if (status)
        *status = st;
    // A read error means failure even when some types were kept; the table and *status still hold
    // what was read.
    if (file.error() != QFileDevice::NoError) {
        if (ioError)
            *ioError = FileErrorText(FileAction::Read, file, code);
        return false;
    }
    return true;
}

// ---- raw form ----

namespace {

// Only the low 16 bits of v are written, so larger sizes would wrap.
void putU16(std::string &out, size_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void putText(std::string &out, const std::string &s)
{
    putU16(out, s.size());
    out += s;
}

struct RawReader {
    std::string_view b;
    size_t pos = 0;
    std::string what;

    bool u16(uint16_t &v, const char *name)
    {
        // pos never passes b.size(), so the subtraction cannot wrap.
        if (b.size() - pos < 2) {
            what = std::string("the file ends inside ") + name;
            return false;
        }
        v = uint16_t(uint8_t(b[pos]) | (uint8_t(b[pos + 1]) << 8));
        pos += 2;
        return true;
    }
    bool text(std::string &s, const char *name)
    {
        const size_t start = pos;
        uint16_t n = 0;
        if (!u16(n, name))
            return false;
        if (b.size() - pos < n) {
            what = std::string("the file ends inside ") + name + " (" + std::to_string(n) + " bytes announced)";
            // Rewinding makes the reported offset point at the cut text's length field.
            pos = start;
            return false;
        }
        s.assign(b.substr(pos, n));
        pos += n;
        return true;
    }
};

} // namespace

std::string EncodeTypeFile(const std::vector<RawDeviceType> &types)
{
    std::string out;
    putU16(out, types.size());
    for (const RawDeviceType &t : types) {
        putText(out, t.name);
        putU16(out, t.values.size());
        putU16(out, t.params.size());
        putU16(out, t.shortTexts.size());
        putU16(out, t.channelCount);
        for (const auto &p : t.params) {
            putText(out, p.caption);
            putText(out, p.type);
            putText(out, p.defaultText);
        }
        for (const auto &v : t.values)
            for (const std::string &row : v)
                putText(out, row);
        for (const std::string &s : t.shortTexts)
            putText(out, s);
        putU16(out, t.longTexts.size());
        for (const std::string &s : t.longTexts)
            putText(out, s);
    }
    return out;
}

bool DecodeTypeFile(std::string_view bytes, std::vector<RawDeviceType> &types, std::string *error,
                    size_t *errorOffset)
{
    types.clear();
    RawReader r{bytes, 0, {}};
    // The message reads like "type 3: the file ends inside a value text", and the offset is where
    // the reader stopped.
    auto fail = [&](const std::string &where) {
        if (error)
            *error = where + ": " + r.what;
        if (errorOffset)
            *errorOffset = r.pos;
        return false;
    };
    uint16_t count = 0;
    if (!r.u16(count, "the type count"))
        return fail("file");
    // Unlike ReadDeviceTypes, no count is checked against the table's capacities, so a decoded
    // file may hold types the table would refuse.
    for (int t = 1; t <= count; ++t) {
        const std::string where = "type " + std::to_string(t);
        RawDeviceType d;
        uint16_t vc = 0, pc = 0, sc = 0, lc = 0;
        if (!r.text(d.name, "the model name") || !r.u16(vc, "the value count") || !r.u16(pc, "the parameter count")
            || !r.u16(sc, "the short-text count") || !r.u16(d.channelCount, "the shown-channel count"))
            return fail(where);
        // Items are added as they arrive: a count of 65535 in a short file
        // costs nothing.
        for (int p = 0; p < pc; ++p) {
            RawDeviceType::Param par;
            if (!r.text(par.caption, "a parameter caption") || !r.text(par.type, "a parameter type")
                || !r.text(par.defaultText, "a parameter default"))
                return fail(where);
            d.params.push_back(std::move(par));
        }
        for (int v = 0; v < vc; ++v) {
            // Each value takes exactly 15 texts in row order, stored at row - 1.
            std::array<std::string, 15> rows;
            for (std::string &row : rows)
                if (!r.text(row, "a value text"))
                    return fail(where);
            d.values.push_back(std::move(rows));
        }
        std::string s;
        for (int k = 0; k < sc; ++k) {
            if (!r.text(s, "a short text"))
                return fail(where);
            // s is reused: push_back stores a copy, and the next r.text overwrites s.
            d.shortTexts.push_back(s);
        }
        if (!r.u16(lc, "the long-text count"))
            return fail(where);
        for (int k = 0; k < lc; ++k) {
            if (!r.text(s, "a long text"))
                return fail(where);
            d.longTexts.push_back(s);
        }
        types.push_back(std::move(d));
    }
    // With 3 extra bytes the error is "file: 3 bytes after the last type", at the offset where
    // they begin.
    if (r.pos != bytes.size()) {
        r.what = std::to_string(bytes.size() - r.pos) + " bytes after the last type";
        return fail("file");
    }
    return true;
}

QString DeviceTypeFileProblem(const DeviceTypeLoadStatus &status, const QString &TypeFileName,
                              int typesLoaded)
{
    if (status.fileMissing)
        return {};
    // Checked first: a type that failed at index t leaves t - 1 types, always fewer than 100, so
    // the cap note would not apply.
    if (status.truncated || status.overCapacity)
        return QStringLiteral("Файл типов устройств %1 поврежден: загружено типов %2 из %3")
            .arg(TypeFileName)
            .arg(typesLoaded)
            .arg(status.announcedTypes);
    if (status.tooManyTypes)
        return QStringLiteral("Файл типов устройств %1 содержит %2 типов: загружены первые %3")
            .arg(TypeFileName)
            .arg(status.announcedTypes)
            .arg(typesLoaded);
    return {};
}
