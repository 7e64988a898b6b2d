// ParseReply and LinkTick on full (10000-byte) and noisy buffers. A tick has
// 100 ms; these show what fraction of it the link takes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <random>

#include "devices/Instrument.h"
#include "link/Codec.h"
#include "link/LinkEngine.h"
#include "link/LinkView.h"
#include "link/SerialPort.h"

namespace {
using NullView = NullLinkView;

class LoopPort : public SerialPort {
public:
    std::vector<uint8_t> chunk;
    bool open(const QString &, int, QString *) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    int bytesQueued() override { return int(chunk.size()); }
    int read(uint8_t *dst, int max) override
    {
        const int n = std::min<int>(max, int(chunk.size()));
        std::memcpy(dst, chunk.data(), size_t(n));
        return n;
    }
    int write(const uint8_t *, int count) override { return count; }
};

std::vector<uint8_t> pollFrame()
{
    std::vector<uint8_t> body(33, 0);
    for (int i = 0; i < 8; ++i) {
        const float v = 1.5f * float(i);
        std::memcpy(body.data() + 1 + 4 * i, &v, 4);
    }
    std::vector<uint8_t> f(4 + body.size() + 3);
    f[0] = 0xAA;
    f[1] = 33;
    f[3] = 0x80;
    std::copy(body.begin(), body.end(), f.begin() + 4);
    const uint16_t s = InvertedSum(body.data(), body.size());
    f[37] = uint8_t(s);
    f[38] = uint8_t(s >> 8);
    f[39] = Crc8(f.data(), 39);
    return f;
}

struct Setup {
    LinkState link;
    Instrument inst;
    NullView view;
    LoopPort port;
    SilentPrompts prompts;
    LinkEngine engine{link, inst, view, port, prompts};
    Setup()
    {
        inst.DeviceTypes.TypeCount = 1;
        inst.DeviceTypes[1].ValueCount = 8;
        inst.DeviceTypes[1].ChannelCount = 8;
        inst.CurrentType = 1;
        engine.ComputeConfigSize();
    }
};

// A good poll reply after 10000 - 40 bytes of noise without a start byte.
void BM_ParseReply_NoiseThenFrame(benchmark::State &st)
{
    Setup s;
    const auto f = pollFrame();
    std::vector<uint8_t> buf(LinkBufferSize - f.size(), 0x55);
    buf.insert(buf.end(), f.begin(), f.end());
    for (auto _ : st) {
        std::memcpy(s.link.LinkBuffer.data(), buf.data(), buf.size());
        s.link.RxCount = LinkBufferSize;
        benchmark::DoNotOptimize(s.engine.ParseReply());
    }
}
BENCHMARK(BM_ParseReply_NoiseThenFrame);

// A start byte at 0 whose length covers the whole buffer: the CRC runs over
// almost 10000 bytes and fails.
void BM_ParseReply_FullCorrupt(benchmark::State &st)
{
    Setup s;
    std::mt19937 rng(1);
    for (auto &b : s.link.LinkBuffer)
        b = uint8_t(rng());
    s.link.LinkBuffer[0] = 0xAA;
    s.link.LinkBuffer[1] = uint8_t((LinkBufferSize - 7) & 0xFF);
    s.link.LinkBuffer[2] = uint8_t((LinkBufferSize - 7) >> 8);
    for (auto _ : st) {
        s.link.RxCount = LinkBufferSize;
        benchmark::DoNotOptimize(s.engine.ParseReply());
    }
}
BENCHMARK(BM_ParseReply_FullCorrupt);

// One tick awaiting a poll reply, on a full buffer of random noise with a
// stray start byte near its end and 1000 more noisy bytes queued.
void BM_LinkTick_FullNoisy(benchmark::State &st)
{
    Setup s;
    LoopPort &port = s.port;
    s.link.PortOpen = 1;
    std::mt19937 rng(2);
    port.chunk.resize(1000);
    for (auto &b : port.chunk)
        b = uint8_t(rng() | 1);   // never 0xAA
    std::vector<uint8_t> full(LinkBufferSize);
    for (auto &b : full)
        b = uint8_t(rng() % 0xA0);
    full[LinkBufferSize - 20] = 0xAA;
    full[LinkBufferSize - 19] = 0x21;
    for (auto _ : st) {
        std::memcpy(s.link.LinkBuffer.data(), full.data(), full.size());
        s.link.RxCount = LinkBufferSize - 1000;
        s.link.PendingCommand = 0x80;
        s.engine.LinkTick();
    }
}
BENCHMARK(BM_LinkTick_FullNoisy);

// A whole poll exchange: the reply arrives in one tick and is accepted.
void BM_LinkTick_PollReply(benchmark::State &st)
{
    Setup s;
    LoopPort &port = s.port;
    s.link.PortOpen = 1;
    port.chunk = pollFrame();
    for (auto _ : st) {
        s.link.RxCount = 0;
        s.link.PendingCommand = 0x80;
        s.engine.LinkTick();
    }
}
BENCHMARK(BM_LinkTick_PollReply);
} // namespace

BENCHMARK_MAIN();
