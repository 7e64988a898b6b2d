#pragma once
// The little JSON tivra-cli writes: strings escaped, numbers written as the
// program writes them elsewhere (a '.' point whatever the locale), a value
// that JSON has no number for (NaN, an infinity) as null.
#include <QByteArray>
#include <QString>

// "text" with ", \ and the control characters escaped; UTF-8.
void AppendJsonString(QByteArray &out, const QString &text);
// v with `decimals` digits after the point; null for NaN and infinities.
void AppendJsonFixed(QByteArray &out, double v, int decimals);
// A single-precision value in its shortest exact text; null for NaN and infinities.
void AppendJsonFloat(QByteArray &out, float v);
