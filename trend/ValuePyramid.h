#pragma once
// The lowest and highest value of any run of a curve's points, with the first
// points holding them, at a cost of the logarithm of the run's length: the
// values are summed up in blocks of 16 points, blocks of 16 such blocks, and
// so on up to blocks of 16^5 points.
//
// Values that are not numbers are passed over (a run of only such values has
// neither). Of equal values the one at the lower index wins, as a walk from
// the run's first point with strict comparisons finds it.
//
// Blocks are aligned to sequence numbers: a point's index when the pyramid was
// built, less the points dropped from the front since (its index today is
// its sequence number less the points dropped). Points are added at the end
// and dropped from the front; anything else makes it stale (rebuilt by the
// caller).
#include <array>
#include <cmath>
#include <deque>
#include <limits>

class ValuePyramid {
public:
    struct Span {
        double min = std::numeric_limits<double>::quiet_NaN();
        double max = std::numeric_limits<double>::quiet_NaN();
        long long minAt = -1;   // -1: no number in the run
        long long maxAt = -1;
        bool empty() const { return minAt < 0; }
        // One more value v at index (or sequence number) at, in any order.
        void take(double v, long long at)
        {
            if (std::isnan(v))
                return;
            if (minAt < 0 || v < min || (v == min && at < minAt)) {
                min = v;
                minAt = at;
            }
            if (maxAt < 0 || v > max || (v == max && at < maxAt)) {
                max = v;
                maxAt = at;
            }
        }
        // Another span, its places moved by shift.
        void take(const Span &o, long long shift)
        {
            if (o.empty())
                return;
            if (minAt < 0 || o.min < min || (o.min == min && o.minAt + shift < minAt)) {
                min = o.min;
                minAt = o.minAt + shift;
            }
            if (maxAt < 0 || o.max > max || (o.max == max && o.maxAt + shift < maxAt)) {
                max = o.max;
                maxAt = o.maxAt + shift;
            }
        }
    };

    bool valid() const { return m_valid; }
    void invalidate();

    // Built over the values of points [0, count); P has a member value.
    template <class P> void build(const P *points, long long count);
    // A point added after the last.
    void append(double value);
    // The first point dropped.
    void dropFirst();

    // The run of points [first, end), as indices of today's points (those the
    // pyramid was kept up to date with); places in the result are indices too.
    template <class P> Span span(const P *points, long long first, long long end) const;

private:
    static constexpr int Bits = 4;     // 16 blocks of a level make one of the next
    static constexpr int Levels = 5;   // blocks of 16^1 .. 16^5 points
    struct Level {
        std::deque<Span> blocks;       // places in sequence numbers
        long long base = 0;            // block number of the front one
    };
    std::array<Level, Levels> m_levels;
    long long m_end = 0;       // sequence number after the last point
    long long m_dropped = 0;   // points dropped from the front since the build
    bool m_valid = false;
};

template <class P> void ValuePyramid::build(const P *points, long long count)
{
    m_end = count;
    m_dropped = 0;
    m_valid = true;
    // The first level from the points, each next one from the one below.
    Level &first = m_levels[0];
    first.blocks.assign(size_t((count + 15) >> Bits), Span{});
    first.base = 0;
    for (long long i = 0; i < count; ++i)
        first.blocks[size_t(i >> Bits)].take(points[i].value, i);
    for (int k = 1; k < Levels; ++k) {
        const std::deque<Span> &below = m_levels[size_t(k - 1)].blocks;
        Level &level = m_levels[size_t(k)];
        level.blocks.assign((below.size() + 15) >> Bits, Span{});
        level.base = 0;
        for (size_t b = 0; b < below.size(); ++b)
            level.blocks[b >> Bits].take(below[b], 0);
    }
}

template <class P> ValuePyramid::Span ValuePyramid::span(const P *points, long long first, long long end) const
{
    Span s;
    // Sequence numbers, then block numbers level by level: the ends that are
    // not whole blocks of the next level are taken at this one.
    long long lo = first + m_dropped;
    long long hi = end + m_dropped;
    auto point = [&](long long seq) { s.take(points[seq - m_dropped].value, seq); };
    while (lo < hi && (lo & 15))
        point(lo++);
    while (lo < hi && (hi & 15))
        point(--hi);
    for (int k = 0; k < Levels && lo < hi; ++k) {
        lo >>= Bits;
        hi >>= Bits;
        const Level &level = m_levels[size_t(k)];
        auto block = [&](long long b) { s.take(level.blocks[size_t(b - level.base)], 0); };
        if (k == Levels - 1) {
            while (lo < hi)
                block(lo++);
            break;
        }
        while (lo < hi && (lo & 15))
            block(lo++);
        while (lo < hi && (hi & 15))
            block(--hi);
    }
    // Places back to indices of today's points.
    if (!s.empty()) {
        s.minAt -= m_dropped;
        s.maxAt -= m_dropped;
    }
    return s;
}
