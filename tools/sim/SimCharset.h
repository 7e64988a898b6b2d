#pragma once
// The instrument keeps its texts (title, channel names, short names) in its own
// 76-character display set; the simulator encodes cp1251 texts into it.
#include <QByteArray>
#include <cstdint>
#include <string_view>

namespace sim {

// Code (1..76) of one cp1251 byte. Characters the set lacks take a look-alike:
// the Cyrillic capitals А В Е К М Н О Р С Т Х Ё become the Latin ones, small
// letters other than n, i, p and м become capitals; anything else becomes '?'.
uint8_t instrumentCode(uint8_t cp1251);

// count codes for the text, cut or padded with blanks (code 1).
QByteArray encodeInstrumentText(std::string_view cp1251, int count);

} // namespace sim

#include <QString>
#include <string>

namespace sim {
// cp1251 <-> QString for the Cyrillic letters, ASCII and the degree sign; other
// characters become '?'. Enough for type names typed on a command line and logs.
std::string toCp1251(const QString &s);
QString fromCp1251(std::string_view s);
} // namespace sim
