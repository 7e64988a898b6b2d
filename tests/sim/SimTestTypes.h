#pragma once
// Small device types made in code for the simulator's tests.
#include <QByteArray>
#include <initializer_list>
#include <string>

#include "devices/DeviceTypes.h"

// A type with the given values and parameter types; channel v is named "K<v>",
// shows 2 decimals and has the graph range 0..100.
inline Ttip simTestType(const std::string &name, int values, std::initializer_list<const char *> params = {},
                        std::initializer_list<const char *> defaults = {})
{
    Ttip t;
    t.TypeName = name;
    t.ValueCount = uint16_t(values);
    t.ChannelCount = uint16_t(values);
    int p = 0;
    for (const char *type : params) {
        ++p;
        t.ParamCaptions[p] = "P" + std::to_string(p);
        t.ParamTypes[p] = type;
    }
    t.ParamCount = uint16_t(p);
    p = 0;
    for (const char *d : defaults)
        t.ParamDefaults[++p] = d;
    for (int v = 1; v <= values; ++v) {
        const char *rows[15] = {"", "", "2", "0", "0", "0", "0", "0", "0", "0", "-10", "110", "0", "100", "10"};
        const std::string name1 = "K" + std::to_string(v);
        for (int r = 1; r <= 15; ++r)
            t.ChannelTexts[r][v] = r <= 2 ? name1 : rows[r - 1];
    }
    return t;
}

inline QByteArray hexBytes(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }
