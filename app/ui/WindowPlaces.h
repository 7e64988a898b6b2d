#pragma once
// Window places kept in Tivrac.cfg. Left and top are the outer (frame) place,
// height and width the graph window's outer size (title bar and borders
// included), so that a place written at exit comes back unchanged on the next
// start.
#include <QRect>

#include "devices/ConfigFile.h"
#include "devices/Settings.h"

class QWidget;

// The graph window's designed place and size, taken when Tivrac.cfg gave it
// no size (width or height 0; all four are 0 without the file). A saved place
// on no screen takes the designed place and keeps its size.
constexpr QRect GraphDesignPlace(34, 49, 715, 481);

// Creation of the archive viewer: maximized when bit 7 of GraphFlags is set,
// otherwise GraphLeft, GraphTop, GraphHeight and GraphWidth (unsigned 16-bit).
void placeGraphWindow(QWidget &graph, const Settings &settings);

// What SaveConfig writes for the two windows at exit.
ConfigWindowPlace windowPlaceAtExit(const QWidget &panel, const QWidget *graph);
