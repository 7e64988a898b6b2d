#include "trend/TrendBuffer.h"

#include <algorithm>

void TrendBuffer::emptyStorage()
{
    TrendCount = 0;
    head = 0;
    linesKept = true;
    madeByRecorder = true;
    linePool.clear();
    lineSpans.clear();
    lineBase = 0;
    liveBytes = 0;
    HasExtraLine = false;
    ExtraLine.clear();
}

void TrendBuffer::clear()
{
    emptyStorage();
    Dirty = true;
    tell([](TrendListener *l) { l->trendReset(); });
}

bool TrendBuffer::dropKeptLines()
{
    const bool changed = (linesKept && TrendCount > 0) || HasExtraLine;
    linesKept = false;
    madeByRecorder = false;
    linePool.clear();
    lineSpans.clear();
    lineBase = 0;
    liveBytes = 0;
    HasExtraLine = false;
    ExtraLine.clear();
    return changed;
}

void TrendBuffer::keepLine(QByteArrayView text)
{
    lineSpans.push_back({linePool.size(), text.size()});
    linePool.append(text);
    liveBytes += text.size();
}

void TrendBuffer::compactLines()
{
    // Dropped and deleted records leave their lines in the pool; once they
    // take more room than the lines in use, the pool is packed again. Each
    // packing copies at most half of what was added since the last one.
    const size_t live = lineSpans.size() - lineBase;
    const bool spansGrown = lineBase > 4096 && lineBase > live;
    const bool poolGrown = linePool.size() > 65536 && linePool.size() > 2 * liveBytes;
    if (!spansGrown && !poolGrown) return;
    QByteArray pool;
    pool.reserve(liveBytes);
    std::vector<Span> spans;
    spans.reserve(live);
    for (size_t i = lineBase; i < lineSpans.size(); ++i) {
        const Span s = lineSpans[i];
        spans.push_back({pool.size(), s.len});
        pool.append(linePool.constData() + s.off, s.len);
    }
    linePool = std::move(pool);
    lineSpans = std::move(spans);
    lineBase = 0;
}

bool TrendBuffer::append(double t, const double *v, int n, QByteArrayView text)
{
    if (full()) return false;
    const int slot = phys(int(TrendCount) + 1);
    time->e[slot] = t;
    n = std::clamp(n, 0, TrendRows);
    for (int c = 1; c <= n; ++c) (*values)[c].e[slot] = v[c - 1];

    if (linesKept && !text.isNull()) {
        keepLine(text);
        madeByRecorder = false;
    } else if (dropKeptLines()) {
        tell([](TrendListener *l) { l->trendLinesChanged(); });
    }
    ++TrendCount;
    Dirty = true;
    const int first = int(TrendCount);
    tell([first](TrendListener *l) { l->trendAppended(first, 1); });
    return true;
}

void TrendBuffer::makeAllLines(const LineMaker &lineOf, QByteArrayView format)
{
    const int n = int(TrendCount);
    linePool.clear();
    lineSpans.clear();
    lineBase = 0;
    HasExtraLine = false;
    ExtraLine.clear();
    lineSpans.reserve(size_t(n));
    for (int k = 1; k <= n; ++k) {
        const qsizetype off = linePool.size();
        lineOf(linePool, k);
        lineSpans.push_back({off, linePool.size() - off});
    }
    liveBytes = linePool.size();
    linesKept = true;
    madeByRecorder = true;
    madeFormat = format.toByteArray();
}

bool TrendBuffer::appendSample(double t, const double *v, int n, const LineMaker &lineOf, QByteArrayView format)
{
    if (full()) return false;
    const int slot = phys(int(TrendCount) + 1);
    time->e[slot] = t;
    n = std::clamp(n, 0, TrendRows);
    for (int c = 1; c <= n; ++c) (*values)[c].e[slot] = v[c - 1];
    ++TrendCount;

    const int r = int(TrendCount);
    if (recorderLines() && format == madeFormat) {
        const qsizetype off = linePool.size();
        lineOf(linePool, r);
        lineSpans.push_back({off, linePool.size() - off});
        liveBytes += linePool.size() - off;
    } else {
        // The one rebuild: the list becomes table lines of all records.
        const bool changed = r > 1 || HasExtraLine;
        makeAllLines(lineOf, format);
        if (changed) tell([](TrendListener *l) { l->trendLinesChanged(); });
    }
    Dirty = true;
    tell([r](TrendListener *l) { l->trendAppended(r, 1); });
    return true;
}

bool TrendBuffer::remakeLines(QByteArrayView format, const LineMaker &lineOf)
{
    if (!recorderLines() || format == madeFormat) return false;
    makeAllLines(lineOf, format);
    if (TrendCount == 0) return false;
    tell([](TrendListener *l) { l->trendLinesChanged(); });
    return true;
}

void TrendBuffer::dropOldest(int count)
{
    count = std::min(count, int(TrendCount));
    if (count <= 0) return;
    head = (head + count) % TrendCapacity;
    TrendCount -= uint32_t(count);
    if (linesKept) {
        for (int i = 0; i < count && lineBase < lineSpans.size(); ++i) forgetSpan(lineSpans[lineBase++]);
        compactLines();
    }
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
    if (linesKept && lineBase + size_t(k) <= lineSpans.size()) {
        const auto at = lineSpans.begin() + std::ptrdiff_t(lineBase + size_t(k) - 1);
        forgetSpan(*at);
        lineSpans.erase(at);
        compactLines();
    }
    --TrendCount;
    Dirty = true;
    tell([k](TrendListener *l) { l->trendRemoved(k); });
    return true;
}

QByteArrayView TrendBuffer::keptLine(int r) const
{
    if (!linesKept || r < 1 || r > int(TrendCount)) return {};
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

void TrendBuffer::beginLoad(qint64 textBytes)
{
    emptyStorage();
    if (textBytes > 0) {
        // Lines of a table are some tens of bytes. A file far beyond what the
        // buffer can hold (it is cut at TrendCapacity records) gets no more
        // than a full buffer's worth of long lines; the rest grows as it comes.
        // The room asked for past the end (a read that finds nothing) fits too,
        // so that a file read whole is never moved.
        constexpr qint64 MostRoom = qint64(TrendCapacity) * 256;
        linePool.reserve(qsizetype(qMin(textBytes, MostRoom)) + LoadLeastRoom);
        lineSpans.reserve(size_t(qMin<qint64>(textBytes / 16 + 1, TrendCapacity)));
    }
}

char *TrendBuffer::loadRoom(qsizetype room)
{
    const qsizetype had = linePool.size();
    linePool.resize(had + room);
    return linePool.data() + had;
}

void TrendBuffer::loadRead(qsizetype room, qsizetype got)
{
    linePool.resize(linePool.size() - room + qBound<qsizetype>(0, got, room));
}

int TrendBuffer::loadSlot() const
{
    return full() ? -1 : phys(int(TrendCount) + 1);
}

void TrendBuffer::commitLoaded(qsizetype off, qsizetype len)
{
    if (full()) return;
    lineSpans.push_back({off, len});
    liveBytes += len;
    madeByRecorder = false;
    ++TrendCount;
}

void TrendBuffer::finishLoad(QByteArrayView extraLine, bool hasExtra)
{
    // Text after the last line (its line end, blank lines, a line not taken)
    // goes; gaps between lines stay unless they outgrow the lines.
    linePool.resize(lineSpans.empty() ? 0 : lineSpans.back().off + lineSpans.back().len);
    compactLines();
    HasExtraLine = hasExtra;
    ExtraLine = hasExtra ? extraLine.toByteArray() : QByteArray();
    Dirty = false;
    tell([](TrendListener *l) { l->trendReset(); });
}
