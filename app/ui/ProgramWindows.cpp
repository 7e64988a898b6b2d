#include "app/ui/ProgramWindows.h"

#include <QTimer>

#include "app/AppContext.h"
#include "app/ui/TForm1.h"
#include "app/ui/WindowPlaces.h"
#include "app/ui/WindowsLinkView.h"
#include "archive/ArchiveParams.h"
#include "archive/ArchiveDownload.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFormoprog.h"
#include "archive/ui/TFparh.h"
#include "archive/ui/TFprosm.h"
#include "devices/ui/TFnastgr.h"
#include "link/LinkEngine.h"
#include "link/ui/TFpodkl.h"
#include "trend/ui/TFGR.h"

namespace {
void bringUp(QWidget &w)
{
    w.show();
    w.raise();
    w.activateWindow();
}
}

ProgramWindows::ProgramWindows(AppContext &c, ChartPrinter &printer) : ctx(c)
{
    // 1. Form1: its creation runs the start-up sequence.
    Form1 = std::make_unique<TForm1>(ctx);
    if (Form1->startupResult() == StartupResult::NoDeviceTypes)
        return;
    // 2..8, in this order.
    Fpodkl = std::make_unique<TFpodkl>(ctx.inst, ctx.settings, ctx.link, ctx.port, ctx.prompts);
    Fnastgr = std::make_unique<TFnastgr>(ctx.inst);
    // The graph window's boxes come from the recorder's samples too (a range
    // the chart refuses), so they go through the timers' gate; its questions
    // and file dialogs pass through it as they are.
    FGR = std::make_unique<TFGR>(ctx.inst, ctx.settings, ctx.trend, ctx.files, ctx.clock, ctx.timerBoxes, printer);
    Fparh = std::make_unique<TFparh>();
    Fnarh = std::make_unique<TFnarh>(ctx.link, ctx.inst, ctx.prompts);
    Formoprog = std::make_unique<TFormoprog>();
    // The viewer's creation places the graph window, then loads the table.
    placeGraphWindow(*FGR, ctx.settings);
    Fprosm = std::make_unique<TFprosm>(ctx.inst, ctx.trend, ctx.files, ctx.clock, ctx.prompts);

    view = std::make_unique<WindowsLinkView>(*Form1, *Fpodkl, *Fparh, *Fnarh);
    // The engine's boxes are raised by reply steps inside the link's tick.
    engine = std::make_unique<LinkEngine>(ctx.link, ctx.inst, *view, ctx.port, ctx.timerBoxes);
    RegisterClockCommands(*engine, ctx.clock);
    archive = std::make_unique<ArchiveDownload>(*engine, ctx.trend, ctx.clock);
    archive->registerInto(engine->commands);
    wire();
}

ProgramWindows::~ProgramWindows()
{
    // The timers stop before anything they call goes away.
    if (Form1) {
        Form1->Timer1->stop();
        Form1->Timer2->stop();
        Form1->linkTick = nullptr;
        Form1->setGraphWindow(nullptr, nullptr);
    }
    Fprosm.reset();
    Formoprog.reset();
    Fnarh.reset();
    Fparh.reset();
    FGR.reset();
    Fnastgr.reset();
    Fpodkl.reset();
    archive.reset();
    engine.reset();
    view.reset();
    Form1.reset();
}

StartupResult ProgramWindows::startupResult() const { return Form1->startupResult(); }

void ProgramWindows::wire()
{
    TForm1 *panel = Form1.get();
    TFGR *graph = FGR.get();
    LinkEngine *link = engine.get();

    panel->linkTick = [link] { link->LinkTick(); };
    panel->setGraphWindow(graph, graph);

    // The panel's menu.
    QObject::connect(panel, &TForm1::graphRequested, graph, [graph] { graph->openFromPanel(); });
    QObject::connect(panel, &TForm1::settingsRequested, Fnastgr.get(), &TFnastgr::fillAndShow);
    QObject::connect(panel, &TForm1::connectionRequested, Fpodkl.get(), &TFpodkl::openFromPanel);

    // A type picked in the connection dialog lays the panel out anew.
    QObject::connect(Fpodkl.get(), &TFpodkl::typeChosen, panel, &TForm1::nastr);
    // A new layout (a type chosen or found, a configuration read) may bring
    // other decimals and short names: the viewer's lines and header follow.
    QObject::connect(panel, &TForm1::laidOut, Fprosm.get(), &TFprosm::channelsChanged);
    // New ranges from the settings dialog reach the graph's axes and curves.
    QObject::connect(Fnastgr.get(), &TFnastgr::stored, graph, [graph] {
        graph->dform();
        graph->Combo();
    });
    // "О программе".
    QObject::connect(graph, &TFGR::aboutRequested, Formoprog.get(), [about = Formoprog.get()] { bringUp(*about); });
    // A record deleted in the viewer: the graph drawn again.
    QObject::connect(Fprosm.get(), &TFprosm::recordRemoved, graph, [graph] {
        graph->clearCurves();
        graph->openFromPanel();
    });
    // The graph's file commands and printing: the graph opened again as the
    // panel's "График" does, and the viewer showing the table.
    QObject::connect(graph, &TFGR::graphReopenRequested, panel, &TForm1::N1Click);
    QObject::connect(graph, &TFGR::tableViewRequested, Fprosm.get(), &TFprosm::showTable);
    // "Настройка архива": the archive-parameters dialog reads the block and opens.
    QObject::connect(graph, &TFGR::archiveParamsRequested, Fnarh.get(), &TFnarh::openFromGraph);
    // "Прием архива": the download asked for, the reception window and the
    // viewer (caption, header, emptied list) shown.
    QObject::connect(graph, &TFGR::archiveDownloadRequested, Fparh.get(),
                     [this, reception = Fparh.get(), viewer = Fprosm.get()] {
                         if (!ctx.link.LinkOpen)
                             reception->setStatusText(QStringLiteral("Соединение не установлено"));
                         archive->start();
                         reception->show();
                         viewer->showTable(false);
                     });
}
