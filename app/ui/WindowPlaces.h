#pragma once
// Window places kept in Tivrac.cfg: the outer place of the main panel and of
// the graph window, counted with the designed frame (app/ScreenPlace.h). The
// windows are placed and read by their own (client) area, which the window
// system keeps exactly, so that a place written at exit comes back to the
// pixel at the next start whatever frame the window manager draws.
#include <QRect>

#include "app/ScreenPlace.h"
#include "devices/ConfigFile.h"
#include "devices/Settings.h"

class QWidget;

// Creation of the archive viewer: maximized when bit 7 of GraphFlags is set,
// otherwise GraphLeft, GraphTop, GraphHeight and GraphWidth (16-bit; the
// place read back as signed) as GraphPlaceOnScreens puts them on this
// desktop's screens: a place on no screen takes the designed place (on the
// primary screen), and no size is larger than the screen's.
void placeGraphWindow(QWidget &graph, const Settings &settings);

// The main panel at the outer top left `at`, or at its designed place on the
// primary screen when its title bar would be on no screen.
void placePanel(QWidget &panel, const QPoint &at);

// What SaveConfig writes for the two windows at exit.
ConfigWindowPlace windowPlaceAtExit(const QWidget &panel, const QWidget *graph);
