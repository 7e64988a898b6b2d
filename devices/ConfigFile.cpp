/*
 * Converts between the fixed 2085-byte settings image and the Settings and Instrument objects, and
 * moves that image to and from the configuration file in a given folder. LoadConfig reads at most
 * the image size and passes the bytes to ApplyConfigImage, which decodes fields in file order and
 * stops at the first incomplete one. It then either applies defaults or checks a whole image.
 * BuildConfigImage writes the same fields in the same order, so the reader and the writer must
 * keep one field order.
 */
#include "devices/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "devices/ChannelSetRules.h"
#include "devices/FileError.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"

namespace {

// Indexed 1..6 like SeriesChannel, so element 0 is never read; used both for a cut file and for an
// out-of-range series value in a whole file.
constexpr int32_t DefaultSeries[7] = {0, 0, 0, 0, 1, 1, 1};   // [1..6]

// Leaves the panel and graph places alone, so places read before a cut survive while everything
// else falls back.
void applyDefaults(Settings &s, Instrument &inst)
{
    s.PortNumber = 2;
    s.BaudIndex = 2;
    for (int i = 1; i <= 6; ++i)
        s.SeriesChannel[i] = DefaultSeries[i];
    s.SampleInterval = 5;
    s.MaxRecords = 10000;
    s.GraphCountIndex = 1;
    s.AutosaveMinutes = 10;
    s.GraphFlags = 5;
    inst.CurrentType = 1;
    rdkont(inst);
}

// Field-by-field reader: a field needs all its bytes, otherwise the file has
// ended (the end-of-file test before each field).
struct FieldReader {
    const QByteArray &b;
    qsizetype pos = 0;
    // The loop starts at the highest byte and shifts it up, so bytes 01 00 00 00 give 1; a short
    // tail returns false with v and pos unchanged.
    bool i32(int32_t &v)
    {
        if (b.size() - pos < 4)
            return false;
        uint32_t u = 0;
        for (int k = 3; k >= 0; --k)
            u = (u << 8) | uint8_t(b[pos + k]);
        v = static_cast<int32_t>(u);
        pos += 4;
        return true;
    }
    bool u8(uint8_t &v)
    {
        if (b.size() - pos < 1)
            return false;
        v = uint8_t(b[pos]);
        pos += 1;
        return true;
    }
};

// A value outside the range moves to the nearest bound and is counted: MaxRecords 50000 becomes
// 10000, SampleInterval 0 becomes 1.
int32_t clampTo(int32_t v, int32_t lo, int32_t hi, int &corrected)
{
    if (v < lo) {
        ++corrected;
        return lo;
    }
    if (v > hi) {
        ++corrected;
        return hi;
    }
    return v;
}

// Unlike clampTo, a value outside lo..hi takes def rather than the nearest bound, so PortNumber 12
// becomes 2, not 9.
int32_t orDefault(int32_t v, int32_t lo, int32_t hi, int32_t def, int &corrected)
{
    if (v < lo || v > hi) {
        ++corrected;
        return def;
    }
    return v;
}

void putI32(QByteArray &out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out.append(char((u >> (8 * k)) & 0xFF));
}

} // namespace

ConfigLoadResult ApplyConfigImage(const QByteArray &image, Instrument &inst, Settings &s)
{
    ConfigLoadResult res;
    res.fileFound = true;
    FieldReader r{image};
    // Every return goes through here; the per-type counts are refreshed only when CurrentType is
    // an index the device-type table can hold.
    auto finish = [&](bool whole) {
        if (!whole)
            applyDefaults(s, inst);
        if (OneBased<Ttip, MaxDeviceTypes>::has(inst.CurrentType))
            inst.takeCountsFromType();
        res.restored = whole;
        res.panelPlaceRead = s.PanelPlaceRead;
        return res;
    };

    int32_t left = 0, top = 0;
    if (!r.i32(left))
        return finish(false);
    s.PanelLeft = left;        // each number takes effect as it is read:
    s.PanelPlaceRead = true;   // a file cut after the left still moves the panel
    if (!r.i32(top))
        return finish(false);
    s.PanelTop = top;

    int32_t v = 0;
    uint16_t *graph[4] = {&s.GraphLeft, &s.GraphTop, &s.GraphHeight, &s.GraphWidth};
    // These fields are i32 in the file but uint16_t in Settings, so only the low 16 bits are kept.
    for (uint16_t *g : graph) {
        if (!r.i32(v))
            return finish(false);
        *g = uint16_t(static_cast<uint32_t>(v) & 0xFFFF);   // -4 -> 65532
    }
    // A failed read writes nothing into its field, so that field and every later one are left for
    // applyDefaults.
    int32_t *ints[] = {&s.PortNumber,      &s.BaudIndex,        &s.SeriesChannel[1], &s.SeriesChannel[2],
                       &s.SeriesChannel[3], &s.SeriesChannel[4], &s.SeriesChannel[5], &s.SeriesChannel[6],
                       &s.SampleInterval,  &s.MaxRecords,       &s.GraphCountIndex,  &s.AutosaveMinutes};
    for (int32_t *field : ints) {
        if (!r.i32(*field))
            return finish(false);
    }
    // The one single-byte field, which puts CurrentType at offset 73 and the channel set at 77.
    if (!r.u8(s.GraphFlags))
        return finish(false);
    if (!r.i32(inst.CurrentType))
        return finish(false);

    // The channel set as one block: what arrives is stored even when short.
    const qsizetype got = std::min<qsizetype>(image.size() - r.pos, qsizetype(sizeof(TChannelSet)));
    // Copied as raw memory, so the block's layout must match what BuildConfigImage appends.
    auto *dst = reinterpret_cast<char *>(&inst.channels());
    for (qsizetype k = 0; k < got; ++k)
        dst[k] = image.at(r.pos + k);
    if (got < qsizetype(sizeof(TChannelSet)))
        return finish(false);

    // A whole file: keep what is valid as read, repair only what is not.
    int &fixes = res.fieldsCorrected;
    // A cut image already has its defaults, so only a whole one is checked; each replaced or
    // clamped value adds one to fieldsCorrected.
    s.PortNumber = orDefault(s.PortNumber, 1, 9, 2, fixes);
    s.BaudIndex = orDefault(s.BaudIndex, 0, 3, 2, fixes);
    for (int i = 1; i <= 6; ++i)
        s.SeriesChannel[i] = orDefault(s.SeriesChannel[i], 0, 7, DefaultSeries[i], fixes);
    s.GraphCountIndex = orDefault(s.GraphCountIndex, 0, 3, 1, fixes);
    s.SampleInterval = clampTo(s.SampleInterval, 1, 120, fixes);
    s.MaxRecords = clampTo(s.MaxRecords, 100, 10000, fixes);
    s.AutosaveMinutes = clampTo(s.AutosaveMinutes, 1, 120, fixes);
    // The bound is the number of types actually loaded, so with an empty device-type table every
    // saved type is reset.
    if (inst.CurrentType < 1 || inst.CurrentType > inst.DeviceTypes.TypeCount) {
        // The saved type is not in this device-type file: the channel set
        // belongs to another type, so it is rebuilt from type 1.
        inst.CurrentType = 1;
        rdkont(inst);
        res.currentTypeReset = true;
        ++fixes;
    }
    return finish(true);
}

QByteArray BuildConfigImage(const Instrument &inst, Settings &s, const ConfigWindowPlace &place)
{
    QByteArray out;
    // 18 i32 fields (72 bytes), one flag byte, the type and the 2008-byte channel set add up to
    // ConfigFileSize.
    out.reserve(ConfigFileSize);
    // The places come from place, not from Settings, so the file records where the windows were at
    // exit.
    putI32(out, place.PanelLeft);
    putI32(out, place.PanelTop);
    putI32(out, place.GraphLeft);
    putI32(out, place.GraphTop);
    putI32(out, place.GraphHeight);
    putI32(out, place.GraphWidth);
    putI32(out, s.PortNumber);
    putI32(out, s.BaudIndex);
    for (int i = 1; i <= 6; ++i)
        putI32(out, s.SeriesChannel[i]);
    putI32(out, s.SampleInterval);
    putI32(out, s.MaxRecords);
    putI32(out, s.GraphCountIndex);
    putI32(out, s.AutosaveMinutes);
    // This is why settings is not const: only FlagMaximized changes, in the caller's Settings too.
    if (place.GraphMaximized)
        s.GraphFlags = uint8_t(s.GraphFlags | FlagMaximized);
    else
        s.GraphFlags = uint8_t(s.GraphFlags & ~FlagMaximized);
    out.append(char(s.GraphFlags));
    putI32(out, inst.CurrentType);
    out.append(reinterpret_cast<const char *>(&inst.channels()), qsizetype(sizeof(TChannelSet)));
    return out;
}

bool LoadConfig(Instrument &inst, Settings &settings, const QString &dir, ConfigLoadResult *result, QString *ioError)
{
    const QString path = QDir(dir).filePath(QString::fromLatin1(ConfigFileName));
    ConfigLoadResult res;
    // A missing file is not an error; fileFound stays false to tell the caller nothing was read.
    if (!QFileInfo::exists(path)) {
        applyDefaults(settings, inst);
        if (OneBased<Ttip, MaxDeviceTypes>::has(inst.CurrentType))
            inst.takeCountsFromType();
        if (result)
            *result = res;
        return true;
    }
    QFile file(path);
    // Cleared before each call so the code FileErrorText receives belongs to this open or read.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        if (ioError)
            *ioError = FileErrorText(FileAction::Read, file, errno);
        return false;
    }
    // Nothing past the 2085 bytes is looked at.
    errno = 0;
    const QByteArray image = file.read(ConfigFileSize);
    if (file.error() != QFileDevice::NoError) {
        if (ioError)
            *ioError = FileErrorText(FileAction::Read, file, errno);
        return false;
    }
    // Any length up to ConfigFileSize gets here; zero bytes counts as a file cut before its first
    // field, so the panel is not moved.
    res = ApplyConfigImage(image, inst, settings);
    if (result)
        *result = res;
    return true;
}

bool SaveConfig(const Instrument &inst, Settings &settings, const ConfigWindowPlace &place, const QString &startDir,
                QString *ioError)
{
    // Always StartDir, whatever folder the file dialogs left current.
    const QByteArray image = BuildConfigImage(inst, settings, place);
    return ReplaceFileWhole(QDir(startDir).filePath(QString::fromLatin1(ConfigFileName)), image.constData(),
                            image.size(), ioError);
}
