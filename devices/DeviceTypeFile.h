#pragma once
// The device-type file (Vexor.tp): read once at start-up into DeviceTypeTable.
//
// File layout (all integers u16 little-endian; a text is a u16 length n and n
// cp1251 bytes):
//   TypeCount, then per type: model name, ValueCount, ParamCount,
//   ShortTextCount, ChannelCount, ParamCount x (caption, type, default),
//   ValueCount x 15 row texts, ShortTextCount texts, LongTextCount, and
//   LongTextCount texts.
//
// Damaged files: the table keeps only types read whole and within its
// capacities. Reading stops at the first type that is cut short by the end of
// the file or that announces a count the table cannot hold (ValueCount 0 or
// above 8, ChannelCount, ParamCount, ShortTextCount or LongTextCount above
// their capacities); the types before it stay, with their file indices. Types
// after the 100th and bytes after the last type are ignored.
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "devices/DeviceTypes.h"

class QIODevice;
class Prompts;

// How a reading went, for tests and for a caller that wants to tell the user.
struct DeviceTypeLoadStatus {
    bool fileMissing = false;
    bool truncated = false;        // the file ended inside type TypeCount + 1
    bool overCapacity = false;     // type TypeCount + 1 announced a count the table cannot hold
    bool tooManyTypes = false;     // the file announced more than 100 types
    uint16_t announcedTypes = 0;   // the type count as the file states it
};

// What to tell the user about a damaged device-type file: empty when the file
// was read whole. The types before the damage stay loaded.
QString DeviceTypeFileProblem(const DeviceTypeLoadStatus &status, const QString &TypeFileName,
                              int typesLoaded);

// Reads one text (u16 length, then the bytes as they are). Returns false when
// the device ended before the whole text arrived (text then holds what came).
bool ReadTypeString(QIODevice &file, std::string &text);

// Fills the table from an open device (the whole file from its start).
// table.TypeCount tells how many types were kept.
DeviceTypeLoadStatus ReadDeviceTypes(QIODevice &file, DeviceTypeTable &table);

// The start-up step: reads dir/TypeFileName. A missing file shows
// "В текущем каталоге не найден файл типов устройств " + TypeFileName through
// prompts.message and leaves TypeCount 0 (returns true). A file that exists but
// cannot be opened or read returns false with the system's text in *ioError;
// the caller shows it and skips the rest of the start-up.
bool LoadDeviceTypes(DeviceTypeTable &table, const QString &dir, const QString &TypeFileName,
                     Prompts &prompts, QString *ioError, DeviceTypeLoadStatus *status = nullptr);

// ---- The file as written, text for text (tools and tests) ----

// One type exactly as stored: texts uncut, counts from the vectors except the
// shown-channel count.
struct RawDeviceType {
    std::string name;
    uint16_t channelCount = 0;
    struct Param {
        std::string caption, type, defaultText;
    };
    std::vector<Param> params;
    std::vector<std::array<std::string, 15>> values;   // [v][row - 1]
    std::vector<std::string> shortTexts;
    std::vector<std::string> longTexts;
};

// Bytes of a device-type file holding these types. Counts and text lengths
// must fit u16 (the caller checks the table's capacities).
std::string EncodeTypeFile(const std::vector<RawDeviceType> &types);

// Reads a whole file text for text without cutting anything. Returns false
// with a message and the byte offset when the bytes end early or hold bytes
// after the last type.
bool DecodeTypeFile(std::string_view bytes, std::vector<RawDeviceType> &types, std::string *error,
                    size_t *errorOffset);
