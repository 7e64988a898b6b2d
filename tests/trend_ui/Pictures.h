#pragma once
// Pictures of the chart compared pixel by pixel.
#include <QImage>
#include <limits>

// Pixels that differ between two pictures of one 32-bit format; the most an
// int holds when their sizes or formats differ.
inline int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format() || a.depth() != 32)
        return std::numeric_limits<int>::max();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += p[x] != q[x];
    }
    return n;
}
