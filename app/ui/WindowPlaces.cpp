#include "app/ui/WindowPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/ScreenPlace.h"
#include "forms/WindowFrame.h"

static_assert(DesignedFrameMargins.left() + DesignedFrameMargins.right() == DesignedWindowFrame.width()
              && DesignedFrameMargins.top() + DesignedFrameMargins.bottom() == DesignedWindowFrame.height());

namespace {
// The saved outer place where it can be seen, else the designed one on the
// primary screen.
QRect onScreens(const QRect &outer, const QPoint &design)
{
    QList<QRect> areas;
    for (const QScreen *s : QGuiApplication::screens())
        areas.append(s->availableGeometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    return PlaceOnScreens(outer, areas, primary ? primary->availableGeometry() : QRect(), design);
}
}

void placeGraphWindow(QWidget &graph, const Settings &s)
{
    if (s.GraphFlags & FlagMaximized) {
        graph.setWindowState(graph.windowState() | Qt::WindowMaximized);
        return;
    }
    QRect r(SignedPlace(s.GraphLeft), SignedPlace(s.GraphTop), int(s.GraphWidth), int(s.GraphHeight));
    // Nothing saved (no file, or one that ended before the size): a window of
    // no size would be of no use, so the designed place and size.
    if (s.GraphWidth == 0 || s.GraphHeight == 0)
        r = GraphDesignPlace;
    graph.setGeometry(ClientOfOuter(onScreens(r, GraphDesignPlace.topLeft())));
}

void placePanel(QWidget &panel, const QPoint &at)
{
    const QRect outer = OuterOfClient(QRect(QPoint(), panel.size()));
    const QRect r = onScreens(QRect(at, outer.size()), PanelDesignPlace);
    panel.setGeometry(ClientOfOuter(r));
}

ConfigWindowPlace windowPlaceAtExit(const QWidget &panel, const QWidget *graph)
{
    ConfigWindowPlace p;
    const QPoint panelAt = OuterOfClient(panel.geometry()).topLeft();
    p.PanelLeft = panelAt.x();
    p.PanelTop = panelAt.y();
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
