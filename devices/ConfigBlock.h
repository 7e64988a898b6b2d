#pragma once
// The instrument's configuration block (read with 0x10, written with 0x20):
// its layout for the current type, the adoption of a block into the channel
// set, and which block may be written back.
//
// Layout, byte offsets from 0:
//   0                   1 byte, not interpreted, written back as read
//   1                   title, 14 instrument character codes
//   15 + 45 * (v - 1)   channel block of value v = 1 .. ValueCount:
//                         0 name (14 codes), 14 short name (5 codes),
//                         19 decimals (u8), 20..43 six f32 (InstrParam1..6),
//                         44 InstrByte (u8)
//   ParamBase           the parameters packed in type order: "BYTE" u8,
//                       "REAL" f32, "INTEGER" i16, any other type no bytes
// Multi-byte numbers are little-endian.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

struct Instrument;
struct TChannelSet;
struct Ttip;

constexpr int ChannelBlockSize = 45;
// The raw copy of the last block read, in the current directory.
inline const QString ConfigCopyFileName = QStringLiteral("cf.bin");

// Where the raw copy of a block read is kept: the program's is cf.bin
// (ConfigCopyFile); a test or a fuzz run may keep it in memory.
class ConfigCopy {
public:
    virtual ~ConfigCopy() = default;
    // Replaces the copy with the n bytes. False, with the system's text in
    // error, when they could not be kept whole.
    virtual bool replace(const uint8_t *bytes, int n, QString &error) = 0;
};
// A file replaced whole through a temporary file.
class ConfigCopyToFile : public ConfigCopy {
public:
    explicit ConfigCopyToFile(QString path) : path(std::move(path)) {}
    bool replace(const uint8_t *bytes, int n, QString &error) override;

private:
    QString path;
};
// cf.bin in the current directory.
ConfigCopy &ConfigCopyFile();

constexpr int ParamBase(int valueCount) { return 15 + ChannelBlockSize * valueCount; }
// The archive period in minutes (built-in models): the byte at ParamBase + 10.
constexpr int ArchivePeriodOffset(int valueCount) { return ParamBase(valueCount) + 10; }

// Bytes of a parameter type in the block: "BYTE" 1, "REAL" 4, "INTEGER" 2,
// anything else (exact, case-sensitive match) 0.
int ParamSize(std::string_view type);

// The built-in models "МЛ7415", "МЛ7426", "МЛ7437" (the whole type name).
bool IsBuiltInModel(const Ttip &type);

// Offset in the block of parameter p's bytes (parameters packed in type
// order after the channel blocks); -1 when its type has no bytes.
int ParamOffset(const Ttip &type, int valueCount, int p);

// ParamTexts of one parameter from its bytes (ParamSize(type) of them):
// "BYTE" 0..255, "INTEGER" signed ("-1" for FF FF), "REAL" with 4 decimals
// right-aligned in 10 characters and cut to 10 ("    1.5000").
std::string ParamText(std::string_view type, const uint8_t *bytes);

// Channel 1 or 3 of a built-in model by its parameter text: exactly "3" is
// the millivolt naming and range, anything else the pH ones.
void ApplyBuiltInChannelRule(TChannelSet &cs, int channel, std::string_view paramText);

enum class ConfigTake {
    Taken,       // block, cf.bin and channel set done
    ShortBody,   // the body holds fewer than ConfigLength bytes: nothing changed
    FileError,   // cf.bin not written: ConfigBlock, the channel set and ConfigRead unchanged
};

struct ConfigTakeResult {
    ConfigTake take = ConfigTake::ShortBody;
    QString error;              // the system's text of a FileError
    bool builtIn = false;       // a built-in model: the period below is meaningful
    int archivePeriod = 0;
};

// The fields of a block of `length` bytes into cs, as far as the block holds
// them: Title, the channel blocks of values 1..valueCount (names, short
// names, decimals, InstrParam1..6, InstrByte) and the ParamTexts of the
// type's parameters. No built-in model's rule is applied.
void DecodeConfigBlock(const Ttip &type, int valueCount, const uint8_t *block, int length, TChannelSet &cs);

// A good 0x10 reply body of bodyLength bytes, for a block of configLength
// bytes under the current type: the first configLength bytes to the copy
// (cf.bin, replaced whole, in the current directory), and once that is written to
// ConfigBlock, then Title, the channel blocks, ParamTexts and the built-in
// channel rule into ChannelSets[1]; ConfigRead := 1 and the block is marked
// as read under the current type. configLength is limited to the block's 512
// bytes.
ConfigTakeResult TakeConfigBlock(Instrument &inst, const uint8_t *body, int bodyLength, int configLength,
                                 ConfigCopy &copy = ConfigCopyFile());

// True when ConfigBlock may be sent with 0x20: it holds a block read with 0x10
// under the current device type, not overwritten by an identify reply since.
bool ConfigMayWrite(const Instrument &inst);
