// tivra: creates the eight windows in their fixed order (the main panel's
// creation is the start-up sequence) and runs until the main panel is closed.
#include <QApplication>
#include <QDir>
#include <memory>

#include "app/AppContext.h"
#include "app/PromptLog.h"
#include "app/ui/DemoHooks.h"
#include "app/ui/QtPrompts.h"
#include "app/ui/TForm1.h"
#include "app/ui/WindowsLinkView.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFormoprog.h"
#include "archive/ui/TFparh.h"
#include "archive/ui/TFprosm.h"
#include "devices/ui/TFnastgr.h"
#include "link/LinkEngine.h"
#include "link/QtSerialPort.h"
#include "link/ui/TFpodkl.h"
#include "trend/ui/TFGR.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Only the main panel's closing ends the program; other windows hide.
    app.setQuitOnLastWindowClosed(false);

    AppContext ctx;
    SystemClock clock;
    ctx.clock = &clock;
    QtPrompts boxes;
    std::unique_ptr<PromptLog> promptLog;
    if (qEnvironmentVariableIsSet(PromptLogVariable))
        promptLog = std::make_unique<PromptLog>(qEnvironmentVariable(PromptLogVariable));
    ctx.prompts = promptLog ? static_cast<Prompts *>(promptLog.get()) : &boxes;
    QtSerialPort port(QDir::currentPath());
    ctx.port = &port;
    WindowsLinkView view(ctx);
    LinkEngine engine(ctx.link, ctx.inst, view, &port);

    // 1. Form1: its creation runs the start-up sequence.
    TForm1 form1(ctx);
    ctx.Form1 = &form1;
    if (form1.startupResult() == StartupResult::NoDeviceTypes)
        return 0;
    form1.linkTick = [&engine] { engine.LinkTick(); };

    // 2..8, in this order.
    TFpodkl fpodkl(ctx);
    ctx.Fpodkl = &fpodkl;
    TFnastgr fnastgr(ctx);
    ctx.Fnastgr = &fnastgr;
    TFGR fgr(ctx);
    ctx.FGR = &fgr;
    TFparh fparh(ctx);
    ctx.Fparh = &fparh;
    TFnarh fnarh(ctx);
    ctx.Fnarh = &fnarh;
    TFormoprog formoprog(ctx);
    ctx.Formoprog = &formoprog;
    TFprosm fprosm(ctx);   // places the graph window, loads the trend table
    ctx.Fprosm = &fprosm;

    form1.show();
    applyDemoHooks(ctx);
    // The windows are destroyed before the engine and the port they refer to.
    return app.exec();
}
