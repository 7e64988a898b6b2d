#pragma once
// Helpers for the link tests: a scripted serial port, a view that records what
// the engine shows, reply frame builders and a small instrument.
#include <deque>
#include <map>
#include <vector>

#include <QStringList>

#include "devices/Cp1251.h"
#include "devices/Instrument.h"
#include "link/Codec.h"
#include "link/LinkEngine.h"
#include "link/LinkState.h"
#include "link/LinkView.h"
#include "link/SerialPort.h"
#include "tests/support/Doubles.h"

using Bytes = std::vector<uint8_t>;

// Bytes the "instrument" has sent wait in `incoming`; each request written is
// kept in `written`. `broken` is an open port whose device went away.
class FakePort : public SerialPort {
public:
    bool opened = false;
    bool broken = false;
    int opens = 0;   // calls of open(), also the failed ones
    bool failOpen = false;
    QString openError;
    QString lastName;
    int lastBaud = 0;
    std::deque<uint8_t> incoming;
    std::vector<Bytes> written;

    bool open(const QString &name, int baud, QString *error) override
    {
        ++opens;
        lastName = name;
        lastBaud = baud;
        broken = false;
        if (failOpen) {
            if (error)
                *error = openError;
            return false;
        }
        opened = true;
        return true;
    }
    void close() override
    {
        opened = false;
        broken = false;
    }
    bool isOpen() const override { return opened; }
    bool failed() const override { return broken; }
    int bytesQueued() override { return int(incoming.size()); }
    int read(uint8_t *dst, int max) override
    {
        int n = 0;
        while (n < max && !incoming.empty()) {
            dst[n++] = incoming.front();
            incoming.pop_front();
        }
        return n;
    }
    int write(const uint8_t *src, int count) override
    {
        written.emplace_back(src, src + count);
        return count;
    }
    void feed(const Bytes &b) { incoming.insert(incoming.end(), b.begin(), b.end()); }
};

class RecordingView : public LinkView {
public:
    std::map<int, QString> status;   // last text per line bit
    QStringList podklHistory;
    bool panel = true;
    bool archiveParams = false;
    int alarmCalls = 0;
    bool alarm = false;
    QString texts[9];
    ValueColour colours[9] = {};
    int colourCalls = 0;
    int typeIndex = -100;
    int nastrCalls = 0;

    void setStatus(int lines, const QString &text) override
    {
        for (int bit : {StatusPodkl, StatusParh, StatusNarh})
            if (lines & bit)
                status[bit] = text;
        if (lines & StatusPodkl)
            podklHistory << text;
    }
    bool panelVisible() const override { return panel; }
    void setPanelAlarm(bool a) override
    {
        ++alarmCalls;
        alarm = a;
    }
    void setValueText(int i, const QString &text) override { texts[i] = text; }
    void setValueColour(int i, ValueColour c) override
    {
        ++colourCalls;
        colours[i] = c;
    }
    QString valueText(int i) const override { return texts[i]; }
    QString portNotice;
    void setPortNotice(const QString &notice) override { portNotice = notice; }
    bool archiveParamsVisible() const override { return archiveParams; }
    int archivePeriod = -1;   // what the dialog's period field took; -1 nothing
    void showArchivePeriod(int minutes) override { archivePeriod = minutes; }
    QStringList clockTexts;   // what Edit1 of the archive-parameters dialog took, in order
    void showClock(const QString &text) override { clockTexts << text; }
    void setTypeIndex(int i) override { typeIndex = i; }
    void nastr() override { ++nastrCalls; }
};

// A reply frame: AA, L, command, body, inverted sum, CRC-8.
inline Bytes replyFrame(uint8_t cmd, const Bytes &body)
{
    Bytes f(body.size() + 7);
    f[0] = 0xAA;
    f[1] = uint8_t(body.size() & 0xFF);
    f[2] = uint8_t(body.size() >> 8);
    f[3] = cmd;
    std::copy(body.begin(), body.end(), f.begin() + 4);
    const uint16_t sum = InvertedSum(body.data(), body.size());
    f[body.size() + 4] = uint8_t(sum & 0xFF);
    f[body.size() + 5] = uint8_t(sum >> 8);
    f[body.size() + 6] = Crc8(f.data(), f.size() - 1);
    return f;
}

inline Bytes pollReply(uint8_t statusByte, std::initializer_list<float> values)
{
    Bytes body{statusByte};
    for (float v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        body.insert(body.end(), b, b + 4);
    }
    return replyFrame(0x80, body);
}

inline std::string cp(const char *utf8) { return QStringToCp1251(QString::fromUtf8(utf8)); }

// An instrument with the given type names; every type has 2 values and 2 channels.
inline void setTypes(Instrument &inst, const std::vector<std::string> &names, int values = 2, int channels = 2)
{
    inst.DeviceTypes.TypeCount = uint16_t(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        Ttip &t = inst.DeviceTypes[int(i) + 1];
        t.TypeName = names[i];
        t.ValueCount = uint16_t(values);
        t.ChannelCount = uint16_t(channels);
    }
    inst.CurrentType = 1;
    inst.ValueCount = values;
    inst.ChannelCount = channels;
}

// ConfigBlock as if read with 0x10 under the current type: it may be written back.
inline void markBlockRead(Instrument &inst)
{
    inst.ConfigRead = 1;
    inst.ConfigBlockType = inst.CurrentType;
}

// The link, an instrument of one type and the engine over a fake port and view.
struct Rig {
    LinkState link;
    Instrument inst;
    FakePort port;
    RecordingView view;
    RecordingPrompts prompts;
    LinkEngine engine{link, inst, view, port, prompts};

    explicit Rig(int values = 2, int channels = 2)
    {
        setTypes(inst, {cp("МЛ7415")}, values, channels);
        port.opened = true;
        link.PortOpen = 1;
    }
    // Runs n ticks; returns the number of requests written meanwhile.
    int ticks(int n)
    {
        const size_t before = port.written.size();
        for (int i = 0; i < n; ++i)
            engine.LinkTick();
        return int(port.written.size() - before);
    }
    uint8_t lastCommand() const { return port.written.empty() ? 0 : port.written.back()[3]; }
};
