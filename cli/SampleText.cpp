/*
 * Builds a Sample from a polled channel set and renders it as a CSV row ending in LF or as a
 * one-line JSON object. Both renderings print no more channels than the sample holds or the column
 * list names, so a shorter column list drops the trailing channels.
 */
#include "SampleText.h"

#include <algorithm>

#include "JsonText.h"
#include "devices/ChannelSet.h"
#include "trend/DateTime.h"

Sample TakeSample(const QDateTime &time, bool alarm, const TChannelSet &cs, int channelCount)
{
    Sample s;
    s.time = time;
    s.alarm = alarm;
    s.channels = std::clamp(channelCount, 0, 8);
    for (int c = 1; c <= s.channels; ++c) {
        const float v = cs.Values[c];
        s.values[c - 1] = v;
        // Written as !(v >= min) so that a NaN value, which fails every comparison, counts as
        // outside.
        s.outside[c - 1] = !(v >= cs.ThresholdMin[c]) || v > cs.ThresholdMax[c];
    }
    return s;
}

QByteArray SampleCsvRow(const Sample &s, const QList<CsvColumn> &columns)
{
    QByteArray out;
    AppendCsvRow(out, ToDateTime(s.time), s.values, int(std::min<qsizetype>(s.channels, columns.size())), columns);
    return LfLine(out);
}

QByteArray LfLine(QByteArray line)
{
    if (line.endsWith("\r\n"))
        line.remove(line.size() - 2, 1);
    return line;
}

QByteArray SampleJson(const Sample &s, const QList<CsvColumn> &columns)
{
    QByteArray out("{\"time\":");
    // Converting to its own offset gives a time whose ISO text carries the offset, as in +03:00.
    const QDateTime withOffset = s.time.toOffsetFromUtc(s.time.offsetFromUtc());
    AppendJsonString(out, withOffset.toString(Qt::ISODate));
    out.append(s.alarm ? ",\"alarm\":true,\"channels\":[" : ",\"alarm\":false,\"channels\":[");
    const int n = int(std::min<qsizetype>(s.channels, columns.size()));
    for (int k = 0; k < n; ++k) {
        if (k)
            out.append(',');
        out.append("{\"name\":");
        AppendJsonString(out, columns[k].name);
        out.append(",\"value\":");
        AppendJsonFixed(out, s.values[k], columns[k].decimals);
        out.append(s.outside[k] ? ",\"outside\":true}" : ",\"outside\":false}");
    }
    out.append("]}");
    return out;
}
