#pragma once
// A curve's points summed up per pixel column of the chart, so that a repaint
// costs the number of columns, not the number of points.
//
// The columns follow the chart's own sampling: the first point starts a
// column at the left edge of its pixel (start), and every later point belongs
// to the last column while its key is below start + eps (eps: the key width of
// one pixel), else it starts the next one. Per column the summary keeps its
// first point, count, lowest and highest value with the first point holding
// each, found as the chart finds them: from the first point on, with strict
// comparisons, so a value that is not a number never replaces one (and a
// column that starts with one keeps it as both).
//
// The point type P has members key and value, in an array by index.
// Columns name points by a sequence number: the point's index in the curve
// when the columns were built (its index today is that less the points
// dropped from the front since).
// The columns are kept up to date as points are added at the end and the
// oldest are dropped; anything else makes them stale (rebuilt by the caller).
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "trend/ValuePyramid.h"

class CurveColumns {
public:
    struct Column {
        long long first = 0;   // sequence number of its first point
        int count = 0;
        double start = 0;      // key of its pixel's left edge
        double min = 0;
        double max = 0;
        long long minAt = 0;
        long long maxAt = 0;
        long long end() const { return first + count; }
        // Takes one more value, the point at sequence number at, into the
        // lowest and highest (the first of equal values is kept).
        void take(double v, long long at)
        {
            if (v < min) {
                min = v;
                minAt = at;
            } else if (v > max) {
                max = v;
                maxAt = at;
            }
        }
    };
    // The left edge of the pixel column of a key.
    using StartOf = std::function<double(double key)>;
    // Key and value of the point at an index of the curve.

    bool valid() const { return m_valid; }
    void invalidate();

    // Built over the curve's points [begin, end) (indices), in key order.
    template <class P> void build(const P *points, long long begin, long long end, double eps, const StartOf &startOf);
    // The same columns found by searching the keys for each column's end and
    // summed up by the pyramid (kept over the same points): a cost of the
    // number of columns, not of the points.
    template <class P>
    void build(const P *points, const ValuePyramid &pyramid, long long begin, long long end, double eps,
               const StartOf &startOf);
    // A point added after the curve's last (key not below it).
    void append(double key, double value, const StartOf &startOf);
    // The oldest point of the curve dropped; points (by index, after the drop)
    // re-sum the first column when it held it. Once the drops took the
    // columns' last point, they are stale.
    template <class P> void dropFirst(const P *points, const StartOf &startOf);

    // Where the columns start and end as indices of the curve today, and the
    // index of a sequence number.
    long long beginIndex() const { return m_begin - m_dropped; }
    long long endIndex() const { return m_end - m_dropped; }
    long long indexOf(long long seq) const { return seq - m_dropped; }
    double eps() const { return m_eps; }
    const std::deque<Column> &columns() const { return m_columns; }

    // Whether the chart thins the markers of count points whose first and
    // last lie pixelSpan pixels apart: at two points a pixel or more, the span
    // counted in whole pixels. Any span is counted, also one no int holds
    // (far more pixels than points: not thinned).
    static bool markersThinned(long long count, double pixelSpan)
    {
        return double(count) >= 2 * std::trunc(pixelSpan) + 2;   // not a number: false
    }
    // Of a thinned column of count points whose lowest and highest lie
    // pixelSpan pixels apart, every k-th point gets a marker: about one per
    // four pixels of its height. A stride no int holds (a flat column's is
    // infinite) is 1, every point: what the chart's own sampling, which makes
    // an int of it, comes to on x86-64 (a column that flat has its markers on
    // one pixel row).
    static long long markerStride(long long count, double pixelSpan)
    {
        const double k = std::round(double(count) / (pixelSpan / 4.0));
        return k >= 1 && k <= double(std::numeric_limits<int>::max()) ? (long long)k : 1;
    }

    // Sums up the points [first, end) of one column into c (count, lowest and
    // highest; their places as the indices given).
    template <class P> static void sum(const P *points, long long first, long long end, Column &c);
    // The same read from a pyramid kept over the points (indices of today's
    // points): a cost of the logarithm of the column's length.
    template <class P>
    static void sum(const P *points, const ValuePyramid &pyramid, long long first, long long end, Column &c);

private:
    void reset(long long begin, double eps);
    void add(double key, double value, long long seq, const StartOf &startOf);

    // Lowest and highest of the numbers from a point of the first column to
    // its end, with the first points holding them: dropping its oldest point
    // then costs no walk over the column (the table is made once per column).
    struct Suffix {
        double min, max;
        long long minAt, maxAt;
    };
    std::vector<Suffix> m_suffix;
    long long m_suffixFrom = -1;   // sequence numbers the table covers
    long long m_suffixEnd = -1;

    bool m_valid = false;
    double m_eps = 0;
    long long m_begin = 0;     // sequence number of the first summed point
    long long m_end = 0;       // one past the last
    long long m_dropped = 0;   // points dropped from the curve's front since the build
    std::deque<Column> m_columns;
};

template <class P> void CurveColumns::sum(const P *points, long long first, long long end, Column &c)
{
    c.count = int(end - first);
    c.min = c.max = points[first].value;
    c.minAt = c.maxAt = first;
    for (long long i = first + 1; i < end; ++i)
        c.take(points[i].value, i);
}

template <class P>
void CurveColumns::sum(const P *points, const ValuePyramid &pyramid, long long first, long long end, Column &c)
{
    c.count = int(end - first);
    // From a first value that is not a number the chart keeps it as both.
    if (std::isnan(points[first].value)) {
        c.min = c.max = points[first].value;
        c.minAt = c.maxAt = first;
        return;
    }
    const ValuePyramid::Span s = pyramid.span(points, first, end);
    c.min = s.min;
    c.max = s.max;
    c.minAt = s.minAt;
    c.maxAt = s.maxAt;
}

template <class P>
void CurveColumns::build(const P *points, long long begin, long long end, double eps, const StartOf &startOf)
{
    reset(begin, eps);
    for (long long i = begin; i < end; ++i)
        add(points[i].key, points[i].value, i, startOf);
    m_end = end;
}

template <class P>
void CurveColumns::build(const P *points, const ValuePyramid &pyramid, long long begin, long long end, double eps,
                         const StartOf &startOf)
{
    reset(begin, eps);
    long long guess = 1;   // points in the last column: the next likely holds as many
    for (long long i = begin; i < end;) {
        Column c;
        c.first = i;
        c.start = startOf(points[i].key);
        const double limit = c.start + m_eps;
        // The column's end, the first later point at or past limit, in
        // [lo, hi]: looked for where the last column's length puts it, then
        // by doubling steps from there, then by halving.
        long long lo = i + 1;
        long long hi = end;
        const long long at = i + guess;
        if (at < end && points[at].key < limit) {
            lo = at + 1;
            hi = lo;
            for (long long stride = 1; hi < end && points[hi].key < limit; stride *= 2) {
                lo = hi + 1;
                hi = std::min(lo + stride, end);
            }
        } else if (at < end) {
            hi = at;
            for (long long stride = 1; hi - stride >= lo; stride *= 2) {
                if (points[hi - stride].key < limit) {
                    lo = hi - stride + 1;
                    break;
                }
                hi -= stride;
            }
        }
        while (lo < hi) {
            const long long mid = lo + (hi - lo) / 2;
            if (points[mid].key < limit)
                lo = mid + 1;
            else
                hi = mid;
        }
        sum(points, pyramid, i, lo, c);
        guess = c.count;
        m_columns.push_back(c);
        i = lo;
    }
    m_end = end;
}

template <class P> void CurveColumns::dropFirst(const P *points, const StartOf &startOf)
{
    if (!m_valid)
        return;
    ++m_dropped;
    if (m_begin - m_dropped >= 0)
        return;   // the dropped point lay before the columns: their indices move down
    if (m_columns.empty()) {
        invalidate();   // built over no point: nothing to keep up
        return;
    }
    // The first column loses its first point. The drops may pass the columns'
    // end (a view held over the oldest points): with their last point gone
    // they are stale.
    ++m_begin;
    Column &c = m_columns.front();
    if (c.count == 1) {
        m_columns.pop_front();
        if (m_columns.empty())
            invalidate();
        return;
    }
    // The next point starts the column now; it stays the same column while
    // that point starts at the same pixel edge.
    const long long first = indexOf(m_begin);
    if (startOf(points[first].key) != c.start) {
        invalidate();
        return;
    }
    c.first = m_begin;
    --c.count;
    if (m_columns.size() == 1) {
        // The column still grows at its end: summed up again.
        sum(points, first, first + c.count, c);
        c.minAt += m_dropped;
        c.maxAt += m_dropped;
        return;
    }
    if (m_suffixEnd != c.end() || m_suffixFrom > m_begin) {
        m_suffixFrom = m_begin;
        m_suffixEnd = c.end();
        m_suffix.resize(size_t(c.count));
        Suffix next{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), -1, -1};
        for (long long s = m_suffixEnd - 1; s >= m_suffixFrom; --s) {
            const double v = points[indexOf(s)].value;
            if (!std::isnan(v)) {
                if (!(next.min < v)) {   // also while there is none yet
                    next.min = v;
                    next.minAt = s;
                }
                if (!(next.max > v)) {
                    next.max = v;
                    next.maxAt = s;
                }
            }
            m_suffix[size_t(s - m_suffixFrom)] = next;
        }
    }
    // From a first value that is not a number the chart keeps it as both.
    const double v = points[first].value;
    if (std::isnan(v)) {
        c.min = c.max = v;
        c.minAt = c.maxAt = m_begin;
        return;
    }
    const Suffix &s = m_suffix[size_t(m_begin - m_suffixFrom)];
    c.min = s.min;
    c.max = s.max;
    c.minAt = s.minAt;
    c.maxAt = s.maxAt;
}
