/*
 * Implements the changes to the shown range. zoom, pan and dragBy each compute a new range and
 * pass it through hold, which stores it as the user's view only when it is finite, ordered and
 * differs from what is shown. release brings back the home range. dragBy works from the range
 * saved by beginDrag, which must come first.
 */
#include "trend/TimeView.h"

#include <cmath>

bool TimeView::hold(TimeRange r)
{
    if (!(std::isfinite(r.lower) && std::isfinite(r.upper) && r.lower <= r.upper))
        return false;
    if (r == shown())
        return false;
    m_user = r;
    return true;
}

bool TimeView::release()
{
    if (!m_user)
        return false;
    m_user.reset();
    return true;
}

bool TimeView::zoom(double at, double factor)
{
    const TimeRange r = shown();
    const double span = r.span();
    if (!(span > 0) || !(factor > 0) || !std::isfinite(at))
        return false;
    const double want = std::clamp(span * factor, MinSpan, MaxSpan);
    // A view already past a limit is not pushed further past it.
    if ((factor < 1 && want >= span) || (factor > 1 && want <= span))
        return false;
    // Example: range 0..1, at 0.25, factor 0.5 gives f 0.5 and range 0.125..0.625, so at keeps its
    // place a quarter of the way along.
    const double f = want / span;
    return hold({at - (at - r.lower) * f, at + (r.upper - at) * f});
}

bool TimeView::pan(double days)
{
    if (days == 0 || !std::isfinite(days))
        return false;
    const TimeRange r = shown();
    return hold({r.lower + days, r.upper + days});
}

bool TimeView::dragBy(double days)
{
    if (!std::isfinite(days))
        return false;
    // Each call uses the total drag from the range saved at beginDrag, so steps do not add up
    // twice.
    return hold({m_dragFrom.lower + days, m_dragFrom.upper + days});
}
