#pragma once
// Building the channel set from a device type, and the text-to-number
// conversions used for the type's texts and the dialogs' edits.
#include <QString>
#include <cstdint>
#include <string_view>

struct Instrument;

// The channel set ChannelSets[1] from DeviceTypes[CurrentType]: sets
// ValueCount and ChannelCount, Title (first 14 bytes of the model name), the
// 15 row texts of values 1..ValueCount and the parameter texts 1..ParamCount
// (first 10 bytes of each default). Values, entries above the counts, padding
// and reserved bytes are left as they were. A row text that is not wholly a
// number stores 0. Returns false (and changes nothing) when CurrentType is not
// an index of the table (1..100).
bool rdkont(Instrument &inst);

// Text to integer: leading spaces, an optional "+" or "-", then decimal digits
// or hexadecimal digits after "$" or "0x"/"0X" (up to 8 hex digits, taken as
// the 32-bit pattern). Independent of the locale.
// *errorPos: 0 when the whole text is a number, otherwise the 1-based position
// of the first character that does not fit (length + 1 when the text ends too
// soon, e.g. empty). The result is 0 whenever *errorPos is not 0.
// The value of one hexadecimal digit, -1 for any other character.
int HexDigit(char c);

int32_t ParseInt(std::string_view text, int *errorPos = nullptr);
int32_t ParseInt(const QString &text, int *errorPos = nullptr);

// Text to real: leading spaces, optional sign, digits with an optional "."
// decimal point (digits on at least one side), an optional exponent "E"/"e"
// with optional sign and digits. Rounded to single precision. A value beyond
// the single range is an error at the first digit. "," is not a decimal point.
// *errorPos as for ParseInt; the result is 0 whenever *errorPos is not 0.
float ParseReal(std::string_view text, int *errorPos = nullptr);
float ParseReal(const QString &text, int *errorPos = nullptr);
