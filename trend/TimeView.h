#pragma once
// The graph's time axis as the user explores it: the program's own range (set
// when the graph opens, moved by the recorder) and, while the user holds one,
// a view of their own over it. While a view is held the program's range moves
// alone; leaving the view shows the program's range as it is by then.
// Times are date-time values (days).
#include <algorithm>
#include <optional>

struct TimeRange {
    double lower = 0;
    double upper = 0;
    double span() const { return upper - lower; }
    bool operator==(const TimeRange &) const = default;
};

class TimeView {
public:
    // Narrowest and widest view a zoom gives: 10 seconds, 100 years.
    static constexpr double MinSpan = 10.0 / 86400;
    static constexpr double MaxSpan = 36525;

    // What the axis shows: the user's view while held, else the program's range.
    TimeRange shown() const { return m_user ? *m_user : m_home; }
    TimeRange home() const { return m_home; }
    bool held() const { return m_user.has_value(); }

    // The program's own range; it is shown unless the user holds a view.
    void setHome(TimeRange r) { m_home = r; }
    // The program's range, shown from now on: a held view is given up.
    void reset(TimeRange r)
    {
        m_home = r;
        m_user.reset();
    }
    // Back to the program's range (double click, Home). False when no view
    // was held.
    bool release();

    // Zooms by `factor` (below 1 in, above 1 out) with the time `at` staying
    // where it is on the axis; the span stays within MinSpan..MaxSpan. False
    // when the shown range does not change.
    bool zoom(double at, double factor);
    // The shown range moved by `days` (positive: later times come into view).
    bool pan(double days);
    // A drag: the range shown when it began, moved by `days` in all.
    void beginDrag() { m_dragFrom = shown(); }
    bool dragBy(double days);

private:
    bool hold(TimeRange r);

    TimeRange m_home;
    std::optional<TimeRange> m_user;
    TimeRange m_dragFrom;
};

// Of the elements [begin, end) sorted by key, the one whose key is nearest to
// x: of two equally near the earlier, of equal keys the first. end when the
// range is empty or x is not a number.
template <class It, class KeyOf>
It nearestByKey(It begin, It end, double x, KeyOf keyOf)
{
    if (begin == end || x != x)
        return end;
    auto below = [&keyOf](const auto &e, double k) { return keyOf(e) < k; };
    It after = std::lower_bound(begin, end, x, below);
    if (after == begin)
        return after;
    It before = after - 1;
    if (after != end && keyOf(*after) - x < x - keyOf(*before))
        return after;
    // The first of the elements with the key of `before`.
    return std::lower_bound(begin, after, keyOf(*before), below);
}
