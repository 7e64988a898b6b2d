#include "app/ScreenPlace.h"

#include <algorithm>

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
}

QRect PlaceOnScreens(const QRect &outer, const QList<QRect> &screens, const QRect &primary, const QPoint &design)
{
    if (screens.isEmpty())
        return outer;
    for (const QRect &s : screens)
        if (titleOnScreen(outer, s))
            return outer;
    return QRect(primary.topLeft() + design, outer.size());
}
