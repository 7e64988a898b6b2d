#include "app/ui/DemoHooks.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "app/AppContext.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/TForm1.h"
#include "archive/ui/TFprosm.h"
#include "trend/ui/TFGR.h"

namespace {
constexpr int Caption = 20;   // drawn caption bar, pixels
constexpr int Border = 1;

// A window as drawn by the program under a caption bar with its title.
void paintFramed(QPainter &p, QWidget &w, QPoint at)
{
    const QPixmap client = w.grab();
    const QRect frame(at, QSize(client.width() + 2 * Border, client.height() + Caption + Border));
    p.fillRect(frame, QColor(64, 64, 64));
    p.fillRect(QRect(at + QPoint(Border, Border), QSize(client.width(), Caption - Border)),
               QColor(0, 0, 128));
    QFont f = w.font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(at + QPoint(Border + 4, Border), QSize(client.width() - 8, Caption - Border)),
               Qt::AlignVCenter | Qt::AlignLeft, w.windowTitle());
    p.drawPixmap(at + QPoint(Border, Caption), client);
}

// Every shown top-level window at its place on the screen, the main panel last
// (on top), on a desktop of the size they need.
QImage desktopPicture(QWidget *panel)
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != panel && !w->inherits("QMenu"))
            shown.append(w);
    shown.append(panel);
    QRect area;
    for (QWidget *w : shown)
        area |= QRect(w->pos(), w->size() + QSize(2 * Border, Caption + Border));
    area |= QRect(0, 0, 1, 1);
    QImage img(area.right() + 9, area.bottom() + 9, QImage::Format_RGB32);
    img.fill(QColor(0, 128, 128));
    QPainter p(&img);
    for (QWidget *w : shown)
        paintFramed(p, *w, w->pos());
    return img;
}
}

void applyDemoHooks(ProgramWindows &w)
{
    TForm1 *panel = w.Form1.get();
    const QStringList show = qEnvironmentVariable("TIVRA_SHOW").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (show.contains(QStringLiteral("graph")))
        panel->N1Click();
    if (show.contains(QStringLiteral("viewer"))) {
        // The viewer beside the graph window and the panel under it, as a
        // user would lay them out, so that no window hides another.
        TFprosm &viewer = *w.Fprosm;
        const TFGR &graph = *w.FGR;
        const int right = graph.x() + graph.width() + 12;
        viewer.move(right, graph.y());
        viewer.showTable(false);
        panel->move(right, viewer.y() + viewer.height() + 36);
    }

    const QString shot = qEnvironmentVariable("TIVRA_SCREENSHOT");
    const int colon = shot.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return;
    const QString file = shot.left(colon);
    bool ok = false;
    const double seconds = shot.mid(colon + 1).toDouble(&ok);
    if (!ok || seconds < 0)
        return;
    // "print": the graph's "Печать" just before the picture, over the trend
    // recorded by then.
    TFGR *graph = show.contains(QStringLiteral("print")) ? w.FGR.get() : nullptr;
    QTimer::singleShot(int(seconds * 1000), panel, [panel, graph, file] {
        if (graph)
            graph->N9Click();
        desktopPicture(panel).save(file, "PNG");
        panel->close();
    });
}
