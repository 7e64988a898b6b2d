#pragma once
// Window places as Tivrac.cfg keeps them: the outer place (title bar and
// borders included) counted with the designed frame, whatever frame the
// window system really draws. The window's own (client) area is the outer
// place less the designed margins, so a place written at exit comes back to
// the pixel at the next start under any window manager.
#include <cstdint>

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>

// The designed frame: 4-pixel borders and a title bar that puts the client
// area 23 pixels below the outer top (8 x 27 in all).
constexpr QMargins DesignedFrameMargins(4, 23, 4, 4);

inline QRect OuterOfClient(const QRect &client) { return client.marginsAdded(DesignedFrameMargins); }
inline QRect ClientOfOuter(const QRect &outer) { return outer.marginsRemoved(DesignedFrameMargins); }

// Where a window saved at `outer` opens. It stays there when a grip of its
// title bar (40 x 10 pixels, or all of it when smaller) lies on one of the
// screens' available areas; otherwise (a screen unplugged, a place from
// another desktop) it keeps its size and takes `design`, counted from the
// top left of the primary screen's available area. No screens: as saved.
QRect PlaceOnScreens(const QRect &outer, const QList<QRect> &screens, const QRect &primary,
                     const QPoint &design);

// A left or top read back from Tivrac.cfg as 16 bits without sign: -4 was
// written as ...FFFC and reads 65532; as a place it is -4 again.
inline int SignedPlace(uint16_t v) { return int(int16_t(v)); }
