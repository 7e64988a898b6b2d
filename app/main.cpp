// tivra: creates the eight windows in their fixed order (the main panel's
// creation is the start-up sequence) and runs until the main panel is closed,
// by the user or by the end of the session (a signal, a logout).
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>

#include "app/AppContext.h"
#include "app/PromptLog.h"
#include "app/QtTranslation.h"
#include "app/ui/DemoHooks.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/QtPrompts.h"
#include "app/ui/ShutdownRequests.h"
#include "app/ui/TForm1.h"
#include "link/QtSerialPort.h"
#include "trend/ui/ChartPrinter.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Only the main panel's closing ends the program; other windows hide.
    app.setQuitOnLastWindowClosed(false);
    if (!installQtRussian(app))
        std::fputs("tivra: нет перевода Qt qtbase_ru.qm, надписи Qt остаются английскими\n", stderr);

    SystemClock clock;
    QtPrompts boxes;
    std::unique_ptr<PromptLog> promptLog;
    if (qEnvironmentVariableIsSet(PromptLogVariable))
        promptLog = std::make_unique<PromptLog>(qEnvironmentVariable(PromptLogVariable));
    Prompts &prompts = promptLog ? static_cast<Prompts &>(*promptLog) : boxes;
    QtSerialPort port(QDir::currentPath());

    // TIVRA_PRINT_PDF=<file.pdf> prints the chart to that file (for scripts).
    std::unique_ptr<ChartPrinter> printer;
    if (qEnvironmentVariableIsSet("TIVRA_PRINT_PDF"))
        printer = std::make_unique<PdfFilePrinter>(qEnvironmentVariable("TIVRA_PRINT_PDF"));
    else
        printer = std::make_unique<DefaultPrinter>();

    AppContext ctx(clock, prompts, port);
    ProgramWindows windows(ctx, *printer);
    if (windows.startupResult() == StartupResult::NoDeviceTypes)
        return 0;

    // Boxes go over the window the user acted in, else over the panel.
    boxes.setMainWindow(windows.Form1.get());
    ShutdownRequests shutdown(*windows.Form1);
    windows.Form1->show();
    applyDemoHooks(windows);
    return app.exec();
}
