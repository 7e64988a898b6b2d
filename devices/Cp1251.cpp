/*
 * Maps single code page 1251 bytes to UTF-16 units and back, with the 64-entry High table serving
 * both directions.
 */
#include "devices/Cp1251.h"

namespace {

// 0x80..0xBF; 0x98 has no character in code page 1251 and is carried as U+0098.
constexpr char16_t High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,   // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,   // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,   // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,   // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,   // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,   // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,   // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,   // B8
};

} // namespace

// Bytes at 0xC0 and above are a straight offset: 0xC0 gives U+0410 and 0xFF gives U+044F.
char16_t Cp1251ToUnicode(unsigned char b)
{
    if (b < 0x80)
        return char16_t(b);
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));   // А..я
    return High[b - 0x80];
}

bool UnicodeToCp1251(char32_t u, unsigned char *byte)
{
    if (u < 0x80) {
        *byte = static_cast<unsigned char>(u);
        return true;
    }
    if (u >= 0x0410 && u <= 0x044F) {
        *byte = static_cast<unsigned char>(0xC0 + (u - 0x0410));
        return true;
    }
    // Linear search; a match at index i gives byte 0x80 + i.
    for (int i = 0; i < 64; ++i) {
        if (High[i] == u) {
            *byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

QString Cp1251ToQString(std::string_view bytes)
{
    QString s;
    // Each byte becomes exactly one UTF-16 unit, so the string is sized to the byte count and
    // filled in place.
    s.resize(qsizetype(bytes.size()));
    QChar *out = s.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = QChar(Cp1251ToUnicode(static_cast<unsigned char>(bytes[i])));
    return s;
}

std::string QStringToCp1251(const QString &text, int *badPos)
{
    std::string out;
    out.reserve(size_t(text.size()));
    if (badPos)
        *badPos = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text.at(i).unicode();
        const qsizetype at = i;
        // A valid pair is joined and consumed as one character; no table entry lies above U+FFFF,
        // so it gives a single '?' and badPos records its high half. A lone surrogate also becomes
        // '?'.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        unsigned char b = '?';
        if (!UnicodeToCp1251(u, &b)) {
            b = '?';
            if (badPos && *badPos < 0)
                *badPos = int(at);
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}
