#include "app/ScreenPlace.h"

#include <algorithm>

#include "devices/Settings.h"

namespace {
constexpr int GripWidth = 40;
constexpr int GripHeight = 10;

bool titleOnScreen(const QRect &outer, const QRect &screen)
{
    const QRect title(outer.left(), outer.top(), outer.width(), DesignedFrameMargins.top());
    const QRect on = title.intersected(screen);
    return on.width() >= std::min(GripWidth, title.width()) && on.height() >= std::min(GripHeight, title.height())
        && !on.isEmpty();
}

// No larger than the screen's area; a side that fits keeps its place.
QRect boundedBy(QRect r, const QRect &screen)
{
    if (r.width() > screen.width())
        r = QRect(screen.left(), r.top(), screen.width(), r.height());
    if (r.height() > screen.height())
        r = QRect(r.left(), screen.top(), r.width(), screen.height());
    return r;
}
}

QRect PlaceOnScreens(const QRect &outer, const QList<QRect> &screens, const QRect &primary, const QRect &design)
{
    if (screens.isEmpty())
        return design;
    for (const QRect &s : screens)
        if (titleOnScreen(outer, s))
            return boundedBy(outer, s);
    return boundedBy(QRect(primary.topLeft() + design.topLeft(), outer.size()), primary);
}

QRect GraphPlaceOnScreens(const Settings &s, const QList<QRect> &screens, const QRect &primary)
{
    QRect r(SignedPlace(s.GraphLeft), SignedPlace(s.GraphTop), int(s.GraphWidth), int(s.GraphHeight));
    // Nothing saved (no file, or one that ended before the size): a window of
    // no size would be of no use, so the designed place and size.
    if (s.GraphWidth == 0 || s.GraphHeight == 0)
        r = GraphDesignPlace;
    return PlaceOnScreens(r, screens, primary, GraphDesignPlace);
}
