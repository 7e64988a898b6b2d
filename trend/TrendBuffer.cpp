#include "trend/TrendBuffer.h"

#include <algorithm>

void TrendBuffer::emptyStorage()
{
    TrendCount = 0;
    head = 0;
    sourceLinesActive = true;
    linePool.clear();
    lineSpans.clear();
    lineBase = 0;
    HasExtraLine = false;
    ExtraLine.clear();
}

void TrendBuffer::clear()
{
    emptyStorage();
    Dirty = true;
    tell([](TrendListener *l) { l->trendReset(); });
}

bool TrendBuffer::dropSourceLines()
{
    const bool changed = (sourceLinesActive && TrendCount > 0) || HasExtraLine;
    sourceLinesActive = false;
    linePool.clear();
    lineSpans.clear();
    lineBase = 0;
    HasExtraLine = false;
    ExtraLine.clear();
    return changed;
}

bool TrendBuffer::append(double t, const double *v, int n, QByteArrayView text)
{
    if (full()) return false;
    const int slot = phys(int(TrendCount) + 1);
    time->e[slot] = t;
    n = std::clamp(n, 0, TrendRows);
    for (int c = 1; c <= n; ++c) (*values)[c].e[slot] = v[c - 1];

    if (sourceLinesActive && !text.isNull()) {
        lineSpans.push_back({linePool.size(), text.size()});
        linePool.append(text);
    } else if (dropSourceLines()) {
        tell([](TrendListener *l) { l->trendLinesChanged(); });
    }
    ++TrendCount;
    Dirty = true;
    const int first = int(TrendCount);
    tell([first](TrendListener *l) { l->trendAppended(first, 1); });
    return true;
}

void TrendBuffer::dropOldest(int count)
{
    count = std::min(count, int(TrendCount));
    if (count <= 0) return;
    head = (head + count) % TrendCapacity;
    TrendCount -= uint32_t(count);
    if (sourceLinesActive) lineBase += size_t(count);
    Dirty = true;
    tell([count](TrendListener *l) { l->trendDroppedOldest(count); });
}

bool TrendBuffer::removeLine(int j)
{
    const int n = int(TrendCount);
    if (j < 0) return false;
    if (j >= n) {
        if (j == n && HasExtraLine) {
            HasExtraLine = false;
            ExtraLine.clear();
            tell([](TrendListener *l) { l->trendLinesChanged(); });
        }
        return false;
    }
    const int k = j + 1;
    auto moveRecord = [this](int from, int to) {
        const int f = phys(from), t = phys(to);
        time->e[t] = time->e[f];
        for (int c = 1; c <= TrendRows; ++c) (*values)[c].e[t] = (*values)[c].e[f];
    };
    if (k - 1 < n - k) {
        // Fewer records before k: move them up one place and start one later.
        for (int r = k - 1; r >= 1; --r) moveRecord(r, r + 1);
        head = phys(2);
    } else {
        for (int r = k + 1; r <= n; ++r) moveRecord(r, r - 1);
    }
    if (sourceLinesActive && lineBase + size_t(k) <= lineSpans.size())
        lineSpans.erase(lineSpans.begin() + std::ptrdiff_t(lineBase + size_t(k) - 1));
    --TrendCount;
    Dirty = true;
    tell([k](TrendListener *l) { l->trendRemoved(k); });
    return true;
}

QByteArrayView TrendBuffer::sourceLine(int r) const
{
    if (!sourceLinesActive || r < 1 || r > int(TrendCount)) return {};
    const size_t i = lineBase + size_t(r) - 1;
    if (i >= lineSpans.size()) return {};
    const Span s = lineSpans[i];
    return QByteArrayView(linePool.constData() + s.off, s.len);
}

void TrendBuffer::addListener(TrendListener *l)
{
    if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back(l);
}

void TrendBuffer::removeListener(TrendListener *l)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

void TrendBuffer::beginLoad()
{
    emptyStorage();
}

int TrendBuffer::loadSlot() const
{
    return full() ? -1 : phys(int(TrendCount) + 1);
}

void TrendBuffer::commitLoaded(QByteArrayView text)
{
    if (full()) return;
    lineSpans.push_back({linePool.size(), text.size()});
    linePool.append(text);
    ++TrendCount;
}

void TrendBuffer::finishLoad(QByteArrayView extraLine, bool hasExtra)
{
    HasExtraLine = hasExtra;
    ExtraLine = hasExtra ? extraLine.toByteArray() : QByteArray();
    Dirty = false;
    tell([](TrendListener *l) { l->trendReset(); });
}
