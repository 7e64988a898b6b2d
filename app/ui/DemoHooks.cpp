#include "app/ui/DemoHooks.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <qcustomplot.h>

#include "app/AppContext.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/TForm1.h"
#include "archive/ArchiveDownload.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFparh.h"
#include "archive/ui/TFprosm.h"
#include "link/LinkState.h"
#include "link/Protocol.h"
#include "link/ui/TFpodkl.h"
#include "trend/TrendBuffer.h"
#include "trend/ui/TFGR.h"

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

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

// The pointer put over the graph's chart, two thirds across its plot, so that
// the readout shows the record there. The window system's pointer goes there
// too; the move is also sent at once, for the picture that follows.
void pointAtChart(TFGR &graph)
{
    if (!graph.isVisible())
        return;
    QCustomPlot *chart = graph.chart();
    const QRect plot = chart->axisRect()->rect();
    const QPointF at(plot.left() + plot.width() * 2.0 / 3.0, plot.top() + plot.height() * 0.6);
    QCursor::setPos(chart->mapToGlobal(at.toPoint()));
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
}

// One entry of a list in the connection dialog picked as a user picks it, so
// that the dialog's own handler runs.
void pickInList(TFpodkl &connection, const char *list, const char *variable, bool byNumber)
{
    const QString want = qEnvironmentVariable(variable);
    if (want.isEmpty())
        return;
    auto *box = connection.findChild<QComboBox *>(QLatin1String(list));
    int index = -1;
    if (box)
        index = byNumber ? want.toInt() - 1 : box->findText(want);
    if (!box || index < 0 || index >= box->count()) {
        std::fprintf(stderr, "%s: no entry %s\n", variable, qPrintable(want));
        return;
    }
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The link commands of TIVRA_SHOW, one after another in their order, each once
// the link is up and idle and at least a second after the previous one; the
// end of an archive download is reported on stderr and, with
// TIVRA_EXIT_AFTER_ARCHIVE set, closes the main panel.
class LinkCommands {
public:
    LinkCommands(ProgramWindows &w, QStringList items) : w(w), items(std::move(items)) {}

    void step()
    {
        LinkState &link = w.ctx.link;
        const bool downloading =
            link.RequestedCommand == CmdReadArchive || link.PendingCommand == CmdReadArchive;
        if (archiveStarted && !downloading) {
            archiveStarted = false;
            reportArchive();
            if (!qEnvironmentVariableIsEmpty("TIVRA_EXIT_AFTER_ARCHIVE")) {
                w.Form1->close();
                return;
            }
        }
        if (items.isEmpty() || downloading || !link.LinkOpen || link.RequestedCommand != 0 ||
            link.PendingCommand != 0 || (sinceLast.isValid() && sinceLast.elapsed() < 1000))
            return;
        run(items.takeFirst());
        sinceLast.start();
    }

private:
    void run(const QString &item)
    {
        if (item == QLatin1String("autoconfig")) {
            // "Подключение" on the panel, then "Автонастройка".
            w.Fpodkl->openFromPanel();
            place(*w.Fpodkl);
            if (auto *b = w.Fpodkl->findChild<QPushButton *>(QStringLiteral("BitBtn2")))
                b->click();
        } else if (item == QLatin1String("archive")) {
            if (auto *a = w.FGR->findChild<QAction *>(QStringLiteral("N6"))) {
                archiveClock.start();
                a->trigger();
                archiveStarted = w.ctx.link.RequestedCommand == CmdReadArchive;
                place(*w.Fparh);
            }
        } else if (item == QLatin1String("archiveparams")) {
            if (auto *a = w.FGR->findChild<QAction *>(QStringLiteral("N7"))) {
                a->trigger();
                place(*w.Fnarh);
            }
        }
    }

    // The dialogs side by side under the graph window, so that none hides
    // another in the picture.
    void place(QWidget &dialog)
    {
        if (!dialog.isVisible())
            return;
        const TFGR &graph = *w.FGR;
        if (nextX < 0)
            nextX = graph.x();
        dialog.move(nextX, graph.y() + graph.height() + 36);
        nextX += dialog.width() + 12;
    }

    void reportArchive()
    {
        const ArchiveState &s = w.archive->state;
        // QString::number formats without the locale.
        const QString line = QStringLiteral("archive: %1 records=%2 taken=%3 errors=%4 record_size=%5 seconds=%6\n")
                                 .arg(w.Fparh->statusText())
                                 .arg(s.ArchiveRecordCount)
                                 .arg(w.ctx.trend.count())
                                 .arg(s.ArchiveErrorCount)
                                 .arg(w.archive->recordSize())
                                 .arg(QString::number(archiveClock.nsecsElapsed() / 1e9, 'f', 3));
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }

    ProgramWindows &w;
    QStringList items;
    QElapsedTimer sinceLast;
    QElapsedTimer archiveClock;
    bool archiveStarted = false;
    int nextX = -1;
};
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
    // "rewrite": the graph window closed and opened again over and over, each
    // close writing График.txt; the crash-safety test kills the program while
    // it writes.
    if (show.contains(QStringLiteral("rewrite"))) {
        auto *timer = new QTimer(panel);
        timer->setInterval(0);
        TFGR *graph = w.FGR.get();
        QObject::connect(timer, &QTimer::timeout, panel, [panel, graph] {
            if (graph->isVisible())
                graph->close();
            else
                panel->N1Click();
        });
        timer->start();
    }
    // TIVRA_LINK_STATS=<seconds>: a line on stderr that often with the polls
    // sent and the good replies taken so far, and the trend's records.
    const int statsEvery = qEnvironmentVariableIntValue("TIVRA_LINK_STATS");
    if (statsEvery > 0) {
        auto *timer = new QTimer(panel);
        timer->setInterval(statsEvery * 1000);
        const LinkState &link = w.ctx.link;
        const TrendBuffer &trend = w.ctx.trend;
        QObject::connect(timer, &QTimer::timeout, panel, [&link, &trend] {
            std::fprintf(stderr, "link: polls=%u good=%u records=%d\n", link.PollsSent, link.PollsGood,
                         trend.count());
            std::fflush(stderr);
        });
        timer->start();
    }
    // TIVRA_EXIT_AFTER_START: once the start-up's events are handled, the
    // processor time the process used since it began goes to stderr (where
    // the system tells them: its user and system parts, seconds, and the
    // minor page faults) and the program ends without saving anything
    // (bench/startup).
    if (!qEnvironmentVariableIsEmpty("TIVRA_EXIT_AFTER_START"))
        QTimer::singleShot(0, panel, [panel] {
            QTimer::singleShot(0, panel, [] {
#ifndef Q_OS_WIN
                timespec ts{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
                std::fprintf(stderr, "startup: cpu_seconds=%lld.%06ld\n", (long long)ts.tv_sec, ts.tv_nsec / 1000);
                rusage ru{};
                if (getrusage(RUSAGE_SELF, &ru) == 0)
                    std::fprintf(stderr, "startup: user_seconds=%lld.%06ld system_seconds=%lld.%06ld minor_faults=%ld\n",
                                 (long long)ru.ru_utime.tv_sec, (long)ru.ru_utime.tv_usec,
                                 (long long)ru.ru_stime.tv_sec, (long)ru.ru_stime.tv_usec, ru.ru_minflt);
#endif
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        });
    // TIVRA_TYPE=<n>: the device type; TIVRA_BAUD=<speed>: the line speed.
    pickInList(*w.Fpodkl, "ComboBox2", "TIVRA_TYPE", true);
    pickInList(*w.Fpodkl, "ComboBox1", "TIVRA_BAUD", false);
    QStringList commands;
    for (const QString &item : show)
        if (item == QLatin1String("autoconfig") || item == QLatin1String("archive") ||
            item == QLatin1String("archiveparams"))
            commands.append(item);
    if (!commands.isEmpty()) {
        auto runner = std::make_shared<LinkCommands>(w, commands);
        auto *timer = new QTimer(panel);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, panel, [runner] { runner->step(); });
        timer->start();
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
    // recorded by then; "readout": then the pointer over the chart.
    TFGR *graph = show.contains(QStringLiteral("print")) ? w.FGR.get() : nullptr;
    TFGR *readout = show.contains(QStringLiteral("readout")) ? w.FGR.get() : nullptr;
    QTimer::singleShot(int(seconds * 1000), panel, [panel, graph, readout, file] {
        if (graph)
            graph->N9Click();
        if (readout)
            pointAtChart(*readout);
        desktopPicture(panel).save(file, "PNG");
        panel->close();
    });
}
