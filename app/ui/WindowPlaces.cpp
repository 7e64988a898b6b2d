/*
 * Places the main panel and the graph window on this desktop's screens, and reads their places
 * back at exit. Each function collects the screens' available areas, lets the ScreenPlace helpers
 * choose an outer rectangle, and converts between outer and client rectangles with the designed
 * frame, so geometry is only ever set and read by client area.
 */
#include "app/ui/WindowPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "forms/WindowFrame.h"

// The conversions here use the designed margins, and TForm1 uses the designed frame's size; both
// must describe the same frame.
static_assert(DesignedFrameMargins.left() + DesignedFrameMargins.right() == DesignedWindowFrame.width()
              && DesignedFrameMargins.top() + DesignedFrameMargins.bottom() == DesignedWindowFrame.height());

namespace {
// The available areas of this desktop's screens and of its primary screen.
struct Screens {
    QList<QRect> areas;
    QRect primary;
};

Screens screens()
{
    Screens s;
    for (const QScreen *screen : QGuiApplication::screens())
        s.areas.append(screen->availableGeometry());
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        s.primary = primary->availableGeometry();
    return s;
}
}

void placeGraphWindow(QWidget &graph, const Settings &s)
{
    // A maximized graph window takes no stored place; its geometry is left to the window system.
    if (s.GraphFlags & FlagMaximized) {
        graph.setWindowState(graph.windowState() | Qt::WindowMaximized);
        return;
    }
    const Screens on = screens();
    graph.setGeometry(ClientOfOuter(GraphPlaceOnScreens(s, on.areas, on.primary)));
}

void placePanel(QWidget &panel, const QPoint &at)
{
    // The panel's outer size is its client size plus the designed frame, and the fallback place
    // keeps that size.
    const QRect outer = OuterOfClient(QRect(QPoint(), panel.size()));
    const Screens on = screens();
    const QRect r =
        PlaceOnScreens(QRect(at, outer.size()), on.areas, on.primary, QRect(PanelDesignPlace, outer.size()));
    panel.setGeometry(ClientOfOuter(r));
}

ConfigWindowPlace windowPlaceAtExit(const QWidget &panel, const QWidget *graph)
{
    ConfigWindowPlace p;
    const QPoint panelAt = OuterOfClient(panel.geometry()).topLeft();
    p.PanelLeft = panelAt.x();
    p.PanelTop = panelAt.y();
    // Without a graph window only the panel's place is filled in.
    if (graph) {
        const QRect outer = OuterOfClient(graph->geometry());
        p.GraphLeft = outer.left();
        p.GraphTop = outer.top();
        p.GraphHeight = outer.height();
        p.GraphWidth = outer.width();
        p.GraphMaximized = graph->isMaximized();
    }
    return p;
}
