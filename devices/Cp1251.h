#pragma once
// Code page 1251 <-> QString. Texts in records and files are kept as cp1251
// bytes; windows turn them into QString only to show them.
//
// The table covers all 256 bytes one to one: 0x00..0x7F are ASCII, 0x80..0xBF
// the Windows 1251 punctuation and extra Cyrillic letters, 0xC0..0xFF the
// letters А..я (U+0410..U+044F). The one unassigned byte, 0x98, is carried as
// U+0098 so that every byte string survives a round trip.
#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// cp1251 bytes -> text. Never fails.
QString Cp1251ToQString(std::string_view bytes);
inline QString Cp1251ToQString(const QByteArray &bytes)
{
    return Cp1251ToQString(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Text -> cp1251 bytes. A character that code page 1251 cannot hold becomes
// '?'; *badPos (if given) receives the index (0-based, in UTF-16 units) of the
// first such character, or -1 when every character was converted.
std::string QStringToCp1251(const QString &text, int *badPos = nullptr);

// One character: returns false when code page 1251 has no byte for it.
bool UnicodeToCp1251(char32_t u, unsigned char *byte);
char16_t Cp1251ToUnicode(unsigned char byte);
