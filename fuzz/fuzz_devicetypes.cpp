// The device-type file reader on arbitrary bytes: the table is filled only
// within its capacities, and the raw decoder agrees on what is whole.
#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "devices/ChannelSetRules.h"
#include "devices/DeviceTypeFile.h"
#include "devices/Instrument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Instrument inst;   // 1 MB table, reused
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    ReadDeviceTypes(buf, inst.DeviceTypes);
    if (inst.DeviceTypes.TypeCount > MaxDeviceTypes)
        std::abort();
    for (int t = 1; t <= inst.DeviceTypes.TypeCount; ++t) {
        const Ttip &tp = inst.DeviceTypes[t];
        if (tp.ValueCount < 1 || tp.ValueCount > MaxValues || tp.ChannelCount > MaxValues
            || tp.ParamCount > MaxParams || tp.ShortTextCount > MaxShortTexts || tp.LongTextCount > MaxLongTexts)
            std::abort();
        inst.CurrentType = t;
        rdkont(inst);   // every text through ParseInt / ParseReal
    }
    std::vector<RawDeviceType> raw;
    std::string err;
    size_t at = 0;
    if (DecodeTypeFile(std::string_view(reinterpret_cast<const char *>(data), size), raw, &err, &at)) {
        // A file the raw decoder takes whole re-encodes to the same bytes.
        if (EncodeTypeFile(raw) != std::string_view(reinterpret_cast<const char *>(data), size))
            std::abort();
    } else if (at > size) {
        std::abort();
    }
    return 0;
}
