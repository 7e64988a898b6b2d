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

struct Settings;

// The designed frame: 4-pixel borders and a title bar that puts the client
// area 23 pixels below the outer top (8 x 27 in all).
constexpr QMargins DesignedFrameMargins(4, 23, 4, 4);

// The graph window's designed place and size, taken when Tivrac.cfg gave it
// no size (width or height 0; all four are 0 without the file).
constexpr QRect GraphDesignPlace(34, 49, 715, 481);
// The main panel's designed place (outer top left).
constexpr QPoint PanelDesignPlace(80, 151);

inline QRect OuterOfClient(const QRect &client) { return client.marginsAdded(DesignedFrameMargins); }
inline QRect ClientOfOuter(const QRect &outer) { return outer.marginsRemoved(DesignedFrameMargins); }

// Where a window saved at `outer` opens, on screens whose available areas
// are `screens`. It stays there when a grip of its title bar (40 x 10 pixels,
// or all of it when smaller) lies on one of them; otherwise (a screen
// unplugged, a place from another desktop, a damaged file) it takes the
// top left of `design`, counted from the top left of the primary screen's
// available area. Either way it is no larger than that screen's area: a width
// or height beyond it becomes the area's, the window then starting at the
// area's edge in that direction. No screens: `design`, place and size.
QRect PlaceOnScreens(const QRect &outer, const QList<QRect> &screens, const QRect &primary, const QRect &design);

// The graph window's outer place from the four numbers Tivrac.cfg kept
// (16 bits each, the left and top signed again), on those screens: the
// designed place and size when no size was saved.
QRect GraphPlaceOnScreens(const Settings &settings, const QList<QRect> &screens, const QRect &primary);

// A left or top read back from Tivrac.cfg as 16 bits without sign: -4 was
// written as ...FFFC and reads 65532; as a place it is -4 again.
inline int SignedPlace(uint16_t v) { return int(int16_t(v)); }
