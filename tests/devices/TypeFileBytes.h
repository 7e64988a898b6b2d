/*
 * Builds device-type file contents for tests. sampleType fills a RawDeviceType with texts derived
 * from each value's number, and typeFile passes a list of such types through EncodeTypeFile and
 * wraps the bytes in a QByteArray.
 */
#pragma once
// Building device-type files in tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "devices/Cp1251.h"
#include "devices/DeviceTypeFile.h"
#include "devices/Seams.h"
#include "tests/support/Doubles.h"

inline std::string cp(const QString &s) { return QStringToCp1251(s); }

// A plausible type with `values` values and `params` BYTE parameters.
inline RawDeviceType sampleType(const QString &name, int values, int params = 0, int channels = -1)
{
    RawDeviceType t;
    t.name = cp(name);
    // A negative channel count means one channel per value.
    t.channelCount = uint16_t(channels < 0 ? values : channels);
    for (int p = 1; p <= params; ++p)
        t.params.push_back({"P" + std::to_string(p), "BYTE", std::to_string(p)});
    for (int v = 1; v <= values; ++v) {
        std::array<std::string, 15> rows;
        rows[0] = "Name" + std::to_string(v);
        rows[1] = "S" + std::to_string(v);
        rows[2] = std::to_string(v % 4);
        // Rows 4 to 15 hold v*100 + row, so value 2 row 11 reads "211".
        for (int r = 4; r <= 15; ++r)
            rows[size_t(r - 1)] = std::to_string(v * 100 + r);
        t.values.push_back(rows);
    }
    return t;
}

inline QByteArray typeFile(const std::vector<RawDeviceType> &types)
{
    const std::string b = EncodeTypeFile(types);
    return QByteArray(b.data(), qsizetype(b.size()));
}

