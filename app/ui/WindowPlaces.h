#pragma once
// Window places kept in Tivrac.cfg: the outer place of the main panel and of
// the graph window, counted with the designed frame (app/ScreenPlace.h). The
// windows are placed and read by their own (client) area, which the window
// system keeps exactly, so that a place written at exit comes back to the
// pixel at the next start whatever frame the window manager draws.
#include <QRect>

#include "devices/ConfigFile.h"
#include "devices/Settings.h"

class QWidget;

// The graph window's designed place and size, taken when Tivrac.cfg gave it
// no size (width or height 0; all four are 0 without the file). A saved place
// on no screen takes the designed place (on the primary screen) and keeps
// its size.
constexpr QRect GraphDesignPlace(34, 49, 715, 481);
// The main panel's designed place (outer top left).
constexpr QPoint PanelDesignPlace(80, 151);

// Creation of the archive viewer: maximized when bit 7 of GraphFlags is set,
// otherwise GraphLeft, GraphTop, GraphHeight and GraphWidth (16-bit; the
// place read back as signed).
void placeGraphWindow(QWidget &graph, const Settings &settings);

// The main panel at the outer top left `at`, or at its designed place on the
// primary screen when its title bar would be on no screen.
void placePanel(QWidget &panel, const QPoint &at);

// What SaveConfig writes for the two windows at exit.
ConfigWindowPlace windowPlaceAtExit(const QWidget &panel, const QWidget *graph);
