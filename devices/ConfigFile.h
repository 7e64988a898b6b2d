#pragma once
// Tivrac.cfg: the program's settings and the whole channel set, 2085 bytes,
// little-endian, no header:
//    0 i32 panel left        4 i32 panel top
//    8 i32 graph left       12 i32 graph top   16 i32 graph height  20 i32 graph width
//   24 i32 PortNumber       28 i32 BaudIndex
//   32 i32 SeriesChannel[1..6]
//   56 i32 SampleInterval   60 i32 MaxRecords  64 i32 GraphCountIndex  68 i32 AutosaveMinutes
//   72 u8  GraphFlags       73 i32 CurrentType 77 TChannelSet (2008 bytes)
#include <QByteArray>
#include <QString>
#include <cstdint>

struct Instrument;
struct Settings;

constexpr int ConfigFileSize = 2085;
constexpr int ConfigChannelSetOffset = 77;
inline const char ConfigFileName[] = "Tivrac.cfg";

// What LoadConfig did. The caller moves the panel when
// settings.PanelPlaceRead is set, then runs nastr.
struct ConfigLoadResult {
    bool fileFound = false;
    bool restored = false;        // the whole file was read; false: defaults applied
    bool panelPlaceRead = false;  // same as settings.PanelPlaceRead
    // Values of a whole file that were out of range and replaced (see ApplyConfigImage).
    bool currentTypeReset = false;
    int fieldsCorrected = 0;
};

// The place of the windows at exit, as the windows report them.
struct ConfigWindowPlace {
    int32_t PanelLeft = 0, PanelTop = 0;
    int32_t GraphLeft = 0, GraphTop = 0, GraphHeight = 0, GraphWidth = 0;
    bool GraphMaximized = false;
};

// Reads the image field by field (a field only partly present counts as the
// end of the file). A short image applies the defaults (PortNumber 2,
// BaudIndex 2, SeriesChannel 0,0,0,1,1,1, SampleInterval 5, MaxRecords 10000,
// GraphCountIndex 1, AutosaveMinutes 10, GraphFlags 5, CurrentType 1) and
// rdkont; the panel and graph places read before the end stay. Bytes of a short
// channel set that did arrive stay where rdkont does not write.
// A whole image is checked: CurrentType outside 1..TypeCount becomes 1 with the
// channel set rebuilt by rdkont; PortNumber outside 1..9, BaudIndex outside
// 0..3, SeriesChannel outside 0..7 and GraphCountIndex outside 0..3 take their
// defaults; SampleInterval, MaxRecords and AutosaveMinutes are clamped to
// 1..120, 100..10000 and 1..120. Bytes beyond 2085 are ignored.
// Always ends with ValueCount and ChannelCount of the current type.
ConfigLoadResult ApplyConfigImage(const QByteArray &image, Instrument &inst, Settings &settings);

// The 2085 bytes SaveConfig writes. Sets bit 7 of settings.GraphFlags from
// place.GraphMaximized (the other bits kept).
QByteArray BuildConfigImage(const Instrument &inst, Settings &settings, const ConfigWindowPlace &place);

// Start-up: dir/Tivrac.cfg (dir is StartDir). A missing file gives the defaults.
// Returns false with the system's text in *ioError when the file exists but
// cannot be opened or read; nothing is changed then.
bool LoadConfig(Instrument &inst, Settings &settings, const QString &dir, ConfigLoadResult *result,
                QString *ioError);

// Exit: writes StartDir/Tivrac.cfg through a temporary file and a rename, so
// an error never leaves a cut file. Returns false with the error text.
bool SaveConfig(const Instrument &inst, Settings &settings, const ConfigWindowPlace &place,
                const QString &startDir, QString *ioError);
