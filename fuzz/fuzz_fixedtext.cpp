// Any double at any count of decimals: FormatFixed's short path writes the
// text of the general conversion, byte for byte. Input: 8 bytes of the value
// (little-endian), 1 byte of decimals.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devices/NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9) return 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    const int decimals = data[8];
    static char a[FixedTextRoom(255)], b[FixedTextRoom(255)];
    const std::size_t n = FormatFixed(a, sizeof a, v, decimals);
    const std::size_t m = FormatFixedGeneral(b, sizeof b, v, decimals);
    if (n != m || std::memcmp(a, b, n) != 0) std::abort();
    return 0;
}
