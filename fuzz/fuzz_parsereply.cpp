// Arbitrary received bytes through ParseReply and CheckAck: no read or write
// outside LinkBuffer whatever the line delivers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/Instrument.h"
#include "link/LinkEngine.h"
#include "link/LinkView.h"

namespace {
using NullView = NullLinkView;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LinkState link;
    static Instrument inst;
    static NullView view;
    static NoSerialPort port;
    static SilentPrompts prompts;
    static LinkEngine engine(link, inst, view, port, prompts);
    // The bytes fill the end of the buffer, so frames run up against its limit.
    const size_t n = size < size_t(LinkBufferSize) ? size : size_t(LinkBufferSize);
    const size_t at = LinkBufferSize - n;
    link.LinkBuffer.fill(0);
    std::memcpy(link.LinkBuffer.data() + at, data, n);
    link.RxCount = LinkBufferSize;
    link.PendingCommand = 0x80;
    engine.ParseReply();
    // And from position 0 with the exact count.
    std::memcpy(link.LinkBuffer.data(), data, n);
    link.RxCount = int(n);
    if (engine.ParseReply() == ReplyGood) {
        if (link.FrameStart + link.FrameLength + 7 > LinkBufferSize)
            __builtin_trap();
    }
    link.RxCount = int(n);
    link.PendingCommand = 0x20;
    engine.CheckAck(0x20);
    return 0;
}
