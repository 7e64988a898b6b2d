#include "devices/Charset.h"

namespace {

// Code c (1..76) is byte c-1 here, in code page 1251.
constexpr unsigned char charset[76] = {
    0x20,                                                       // 1 blank
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',           // 2..11
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',   // 12..37
    0xC1, 0xC3, 0xC4, 0xC6, 0xC7, 0xC8, 0xC9, 0xCB, 0xCF, 0xD3, 0xD4,
    0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,         // 38..58 Б Г Д Ж З И Й Л П У Ф Ц Ч Ш Щ Ъ Ы Ь Э Ю Я
    '.', ',', '*', '>', '<', '-', '%', '/', '?', ':',           // 59..68
    '<', 'n', '>',                                              // 69..71
    0xB0,                                                       // 72 degree sign
    0xEC,                                                       // 73 Cyrillic small м
    'i', '=', 'p',                                              // 74..76
};

} // namespace

char InstrumentChar(uint8_t code)
{
    if (code == 0)
        return '\0';
    if (code > 76)
        code = 76;
    return char(charset[code - 1]);
}

std::string DecodeInstrumentText(const uint8_t *block, int blockSize, int first, int count)
{
    std::string s;
    if (count <= 0)
        return s;
    s.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const long pos = long(first) + i;
        const uint8_t code = pos >= 0 && pos < blockSize ? block[pos] : 0;
        s.push_back(InstrumentChar(code));
    }
    return s;
}
