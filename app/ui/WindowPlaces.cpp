#include "app/ui/WindowPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "forms/WindowFrame.h"

namespace {
bool onSomeScreen(const QRect &r)
{
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    for (const QScreen *s : screens)
        if (s->virtualGeometry().intersects(r))
            return true;
    return false;
}
}

void placeGraphWindow(QWidget &graph, const Settings &s)
{
    if (s.GraphFlags & FlagMaximized) {
        graph.setWindowState(graph.windowState() | Qt::WindowMaximized);
        return;
    }
    QRect r(int(s.GraphLeft), int(s.GraphTop), int(s.GraphWidth), int(s.GraphHeight));
    // Nothing saved (no file, or one that ended before the size): a window of
    // no size would be of no use, so the designed place and size.
    if (s.GraphWidth == 0 || s.GraphHeight == 0)
        r = GraphDesignPlace;
    // A negative left or top saved at exit comes back as 65532 and the like:
    // such a window would open where no screen shows it, so it keeps its size
    // and takes the designed place instead.
    if (!onSomeScreen(QRect(r.topLeft(), r.size().expandedTo(QSize(1, 1)))))
        r.moveTopLeft(GraphDesignPlace.topLeft());
    graph.move(r.topLeft());
    // The saved size is the outer one: the window's own size leaves the frame.
    graph.resize(r.size() - windowFrame(graph));
}

ConfigWindowPlace windowPlaceAtExit(const QWidget &panel, const QWidget *graph)
{
    ConfigWindowPlace p;
    p.PanelLeft = panel.x();
    p.PanelTop = panel.y();
    if (graph) {
        p.GraphLeft = graph->x();
        p.GraphTop = graph->y();
        // Outer size, also for a window never shown (designed frame), so
        // that a place restored and saved again stays the same.
        const QSize outer = graph->size() + windowFrame(*graph);
        p.GraphHeight = outer.height();
        p.GraphWidth = outer.width();
        p.GraphMaximized = graph->isMaximized();
    }
    return p;
}
