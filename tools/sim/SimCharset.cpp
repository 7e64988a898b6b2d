/*
 * Converts cp1251 text into the instrument's 76-code display set, and converts between QString and
 * cp1251. instrumentCode first looks the byte up in a reverse table built at compile time from
 * CharsetBytes. On a miss it folds small letters to capitals and Cyrillic capitals to their Latin
 * look-alikes, then tries the table again, and falls back to the '?' code. encodeInstrumentText
 * applies this byte by byte into a fixed-width field. The two cp1251 functions cover only ASCII,
 * the Cyrillic letters and the degree sign.
 */
#include "tools/sim/SimCharset.h"

#include <array>

namespace sim {

namespace {
// cp1251 byte of codes 1..76 (index 0 is code 1).
constexpr uint8_t CharsetBytes[76] = {
    0x20,
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    0xC1, 0xC3, 0xC4, 0xC6, 0xC7, 0xC8, 0xC9, 0xCB, 0xCF, 0xD3, 0xD4,
    0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    '.', ',', '*', '>', '<', '-', '%', '/', '?', ':',
    '<', 'n', '>',
    0xB0, 0xEC, 'i', '=', 'p',
};
// Fallback code returned when a byte still has no entry after folding; it is the '?' the header
// promises.
constexpr uint8_t QuestionCode = 67;

constexpr std::array<uint8_t, 256> makeReverse()
{
    std::array<uint8_t, 256> r{};
    // Zero in the table means "no code", which is why codes start at 1. Walking downward means a
    // byte listed twice keeps whichever code is written last, the lower one.
    for (int c = 76; c >= 1; --c)   // the lower code wins for '<' and '>'
        r[CharsetBytes[c - 1]] = uint8_t(c);
    return r;
}
constexpr auto Reverse = makeReverse();

uint8_t lookAlike(uint8_t b)
{
    switch (b) {
    case 0xC0: return 'A';   // А
    case 0xC2: return 'B';   // В
    case 0xC5: case 0xA8: return 'E';   // Е Ё
    case 0xCA: return 'K';   // К
    case 0xCC: return 'M';   // М
    case 0xCD: return 'H';   // Н
    case 0xCE: return 'O';   // О
    case 0xD0: return 'P';   // Р
    case 0xD1: return 'C';   // С
    case 0xD2: return 'T';   // Т
    case 0xD5: return 'X';   // Х
    default: return b;
    }
}
} // namespace

uint8_t instrumentCode(uint8_t b)
{
    // A direct hit comes first, so small letters that exist in the set keep their own code instead
    // of being folded to capitals.
    if (Reverse[b])
        return Reverse[b];
    // Example: 'a' misses the first lookup, becomes 'A' here and is then found. Cyrillic small
    // letters move down 0x20 onto their capitals, and ё goes to Ё.
    uint8_t u = b;
    if (u >= 'a' && u <= 'z')
        u = uint8_t(u - 0x20);
    else if (u >= 0xE0)          // а..я
        u = uint8_t(u - 0x20);
    else if (u == 0xB8)          // ё
        u = 0xA8;
    u = lookAlike(u);
    // A byte that still has no entry after folding and look-alike mapping gets the '?' code.
    return Reverse[u] ? Reverse[u] : QuestionCode;
}

QByteArray encodeInstrumentText(std::string_view s, int count)
{
    // Prefilled with code 1 (blank), so short text is padded and longer text is cut at count.
    QByteArray out(count, char(1));
    for (int i = 0; i < count && i < int(s.size()); ++i)
        out[i] = char(instrumentCode(uint8_t(s[size_t(i)])));
    return out;
}

} // namespace sim

namespace sim {

std::string toCp1251(const QString &s)
{
    std::string out;
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        // U+0410..U+044F map linearly onto 0xC0..0xFF, so 'А' gives 0xC0 and 'я' gives 0xFF.
        if (u < 0x80) out += char(u);
        else if (u >= 0x410 && u <= 0x44F) out += char(0xC0 + (u - 0x410));
        else if (u == 0x401) out += char(0xA8);
        else if (u == 0x451) out += char(0xB8);
        else if (u == 0xB0) out += char(0xB0);
        else out += '?';
    }
    return out;
}

QString fromCp1251(std::string_view s)
{
    QString out;
    for (char c : s) {
        const uint8_t b = uint8_t(c);
        // Bytes 0x80..0xBF other than the three handled below become '?'.
        if (b < 0x80) out += QChar(b);
        else if (b >= 0xC0) out += QChar(char16_t(0x410 + (b - 0xC0)));
        else if (b == 0xA8) out += QChar(char16_t(0x401));
        else if (b == 0xB8) out += QChar(char16_t(0x451));
        else if (b == 0xB0) out += QChar(char16_t(0xB0));
        else out += QChar('?');
    }
    return out;
}

} // namespace sim
