// Tivrac.cfg of any length and content: loading never reads or writes outside
// the records, leaves the settings in their ranges, and the graph window it
// places lies on the screens, no larger than the screen it opens on.
#include <cstdint>
#include <cstdlib>

#include "app/ScreenPlace.h"

#include "devices/ConfigFile.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Instrument *inst = [] {
        auto *i = new Instrument;
        for (int t = 1; t <= 3; ++t) {
            Ttip &tp = i->DeviceTypes[t];
            tp.TypeName = "T" + std::to_string(t);
            tp.ValueCount = uint16_t(t * 2);
            tp.ChannelCount = uint16_t(t);
            tp.ParamCount = 2;
            for (int v = 1; v <= tp.ValueCount; ++v)
                tp.ChannelTexts[3][v] = "2";
        }
        i->DeviceTypes.TypeCount = 3;
        return i;
    }();
    Settings s;
    const QByteArray image(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConfigLoadResult r = ApplyConfigImage(image, *inst, s);
    if (inst->CurrentType < 1 || inst->CurrentType > 3 || s.PortNumber < 1 || s.PortNumber > 9 || s.BaudIndex < 0
        || s.BaudIndex > 3 || s.GraphCountIndex < 0 || s.GraphCountIndex > 3 || s.MaxRecords < 100
        || s.MaxRecords > 10000)
        std::abort();
    for (int i = 1; i <= 6; ++i)
        if (s.SeriesChannel[i] < 0 || s.SeriesChannel[i] > 7)
            std::abort();
    if (r.restored != (size >= size_t(ConfigFileSize)))
        std::abort();
    // A desktop of two screens side by side, the second smaller and lower.
    const QRect primary(0, 30, 1920, 1050), second(1920, 200, 1280, 1024);
    const QRect graph = GraphPlaceOnScreens(s, {primary, second}, primary);
    const QRect title(graph.topLeft(), QSize(graph.width(), DesignedFrameMargins.top()));
    bool onAScreen = false;
    for (const QRect &screen : {primary, second})
        onAScreen = onAScreen
            || (title.intersects(screen) && graph.width() <= screen.width() && graph.height() <= screen.height());
    if (!onAScreen)
        std::abort();
    const QByteArray again = BuildConfigImage(*inst, s, {});
    if (again.size() != ConfigFileSize)
        std::abort();
    return 0;
}
