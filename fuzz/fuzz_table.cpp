// A table file of any content: reading never stores beyond the trend's rows or
// records, list lines and records stay in step, and every stored line shows.
#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "trend/TableFile.h"
#include "trend/TrendBuffer.h"

namespace {
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TrendBuffer *trend = new TrendBuffer;
    static Instrument *inst = [] {
        auto *i = new Instrument;
        i->ChannelCount = 8;
        i->ValueCount = 8;
        for (int c = 1; c <= 8; ++c)
            i->channels().Decimals[c] = uint8_t(c * 37);   // up to 255 digits
        return i;
    }();
    SilentPrompts prompts;

    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const TableReadResult r = ReadTable(*trend, device, 2026, prompts);
    if (trend->TrendCount > uint32_t(TrendCapacity) || r.records != int(trend->TrendCount))
        std::abort();

    // Every list line is made from the buffer without reading past it.
    for (int j = 0; j < int(trend->TrendCount) + 2; ++j)
        (void)ViewerLine(*trend, j, *inst);
    for (int r2 = 1; r2 <= int(trend->TrendCount); ++r2)
        (void)TableLine(*trend, r2, inst->channels(), inst->ChannelCount);
    return 0;
}
