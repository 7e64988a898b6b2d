/*
 * Writes JSON fragments into a byte buffer. Strings are escaped byte by byte over their UTF-8
 * form. A finite number is written as fixed-point with a given number of decimals or as a float's
 * to_chars text, and a non-finite one is written as null.
 */
#include "JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "devices/NumberText.h"

void AppendJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (u < 0x20) {
            out.append("\\u00", 4);
            out.append(hex[u >> 4]);
            out.append(hex[u & 15]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

void AppendJsonFixed(QByteArray &out, double v, int decimals)
{
    if (!std::isfinite(v)) {
        out.append("null", 4);
        return;
    }
    // Clamped to 0..255, the same bound the buffer below is sized for, so a negative or huge
    // decimals value cannot exceed it.
    const int d = std::clamp(decimals, 0, 255);
    char buf[FixedTextRoom(255)];
    out.append(buf, qsizetype(FormatFixed(buf, sizeof buf, v, d)));
}

void AppendJsonFloat(QByteArray &out, float v)
{
    if (!std::isfinite(v)) {
        out.append("null", 4);
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}
