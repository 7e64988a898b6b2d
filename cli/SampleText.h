#pragma once
// One sample of `tivra-cli values` as a line of text: CSV (the trend's CSV
// row: local time to the second, then each channel in its decimals) or a JSON
// object with the time and its UTC offset, the instrument's alarm bit and per
// channel its name, value and whether it lies outside its thresholds.
#include <QByteArray>
#include <QDateTime>
#include <QList>

#include "trend/TableCsv.h"

struct TChannelSet;

struct Sample {
    QDateTime time;                 // local, whole seconds
    bool alarm = false;             // the poll reply's alarm bit
    int channels = 0;               // 0 .. 8
    double values[8] = {};
    bool outside[8] = {};           // below "ПОРmin" or above "ПОРmax", as the panel turns it red
};

// The values and threshold states of channels 1..channelCount of cs.
Sample TakeSample(const QDateTime &time, bool alarm, const TChannelSet &cs, int channelCount);

// The CSV row, ending in LF as every line on standard output (the CSV file
// export keeps CR LF); the header is the trend CSV's, through LfLine.
QByteArray SampleCsvRow(const Sample &s, const QList<CsvColumn> &columns);
// A line of a file that ends in CR LF, ending in LF alone.
QByteArray LfLine(QByteArray line);
// {"time":"2026-12-14T12:30:05+03:00","alarm":false,"channels":[{"name":"pH","value":7.25,"outside":false},...]}
// without a line end.
QByteArray SampleJson(const Sample &s, const QList<CsvColumn> &columns);
