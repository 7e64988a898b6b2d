// tivra: creates the eight windows in their fixed order (the main panel's
// creation is the start-up sequence) and runs until the main panel is closed.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <memory>

#include "app/AppContext.h"
#include "app/PromptLog.h"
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

namespace {
// The panel as drawn by the program, under a caption bar with its title: on a
// display without a window manager the system draws no frame to picture.
QImage framedPicture(QWidget &w)
{
    const QPixmap client = w.grab();
    const int caption = 20, border = 1;
    QImage img(client.width() + 2 * border, client.height() + caption + border,
               QImage::Format_RGB32);
    img.fill(QColor(64, 64, 64));
    QPainter p(&img);
    p.fillRect(border, border, client.width(), caption - border, QColor(0, 0, 128));
    QFont f = w.font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(border + 4, border, client.width() - 8, caption - border),
               Qt::AlignVCenter | Qt::AlignLeft, w.windowTitle());
    p.drawPixmap(border, caption, client);
    return img;
}

// TIVRA_SCREENSHOT=<file.png>:<seconds>: after that many seconds the main panel
// is saved as a picture and closed through its window (so Tivrac.cfg is
// written as on a user's close). Used by scripts/demo on a machine without a
// display.
void scheduleScreenshot(TForm1 &panel)
{
    const QString spec = qEnvironmentVariable("TIVRA_SCREENSHOT");
    const int colon = spec.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return;
    const QString file = spec.left(colon);
    bool ok = false;
    const double seconds = spec.mid(colon + 1).toDouble(&ok);
    if (!ok || seconds < 0)
        return;
    QTimer::singleShot(int(seconds * 1000), &panel, [&panel, file] {
        framedPicture(panel).save(file, "PNG");
        panel.close();
    });
}
}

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
    scheduleScreenshot(form1);
    // The windows are destroyed before the engine and the port they refer to.
    return app.exec();
}
