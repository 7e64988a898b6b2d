/*
 * Runs the panel's start-up steps in order over the shared context. It clears link and trend
 * state, derives the file names, loads the device types and then the configuration, and opens the
 * port. Each failing load shows its error through the prompts and returns early, so the later
 * steps, the port included, are skipped.
 */
#include "app/Startup.h"

#include <QDir>

#include "app/AppContext.h"
#include "devices/ConfigFile.h"
#include "devices/DeviceTypeFile.h"
#include "link/Rcom.h"
#include "trend/TableFile.h"

uint16_t HeightAllowanceFor(int outerHeight)
{
    // The difference wraps in 16 bits: an outer height of 230 gives 2, while 220 gives 65528,
    // which is above 20 and so yields 0.
    const uint16_t extra = uint16_t(outerHeight - DesignedPanelOuterHeight);
    return extra > 20 ? 0 : extra;
}

QString DailyFileNameFor(const QDate &today)
{
    const QString text = today.toString(ShortDateFormat);   // "dd.MM.yy"
    // Characters 0-1 are the day and 3-4 the month, skipping the dot: "13.12.yy" gives "1312.txt".
    return text.mid(0, 2) + text.mid(3, 2) + QStringLiteral(".txt");
}

StartupResult StartUp(AppContext &ctx, int panelOuterHeight, const StartupSteps &steps)
{
    // 1
    ctx.HeightAllowance = HeightAllowanceFor(panelOuterHeight);
    // 2
    ctx.inst.ConfigRead = 0;
    ctx.link.PortOpen = 0;
    ctx.link.NewSample = 0;
    if (ctx.trend.count() != 0)   // a fresh buffer is already empty and clean
        ctx.trend.clear();
    ctx.trend.NextSampleTime = 0;
    ctx.trend.AutosaveTime = 0;
    // 3
    ctx.files.TableFileName = LiveTableName();
    ctx.link.PendingCommand = 0;
    ctx.link.RequestedCommand = 0;
    // 4
    const QDate today = ctx.clock.now().date();
    ctx.files.DailyFileName = DailyFileNameFor(today);
    // 5
    ctx.files.StartDir = QDir::currentPath();
    // 6
    ctx.files.TypeFileName = QStringLiteral("Vexor.tp");
    QString ioError;
    DeviceTypeLoadStatus typeStatus;
    if (!LoadDeviceTypes(ctx.inst.DeviceTypes, ctx.files.StartDir, ctx.files.TypeFileName, ctx.prompts, &ioError,
                         &typeStatus)) {
        ctx.prompts.error(ioError);
        return StartupResult::TypeFileError;
    }
    // A damaged file is said once; the whole types before the damage are used.
    const QString damage = DeviceTypeFileProblem(typeStatus, ctx.files.TypeFileName, ctx.inst.DeviceTypes.TypeCount);
    if (!damage.isEmpty())
        ctx.prompts.message(damage);
    // No types ends start-up here, before the configuration is read.
    if (ctx.inst.DeviceTypes.TypeCount == 0)
        return StartupResult::NoDeviceTypes;
    // 7
    ConfigLoadResult loaded;
    if (!LoadConfig(ctx.inst, ctx.settings, ctx.files.StartDir, &loaded, &ioError)) {
        ctx.prompts.error(ioError);
        return StartupResult::ConfigError;
    }
    // The panel moves only when the configuration held its place; the layout step runs whenever it
    // is supplied.
    if (ctx.settings.PanelPlaceRead && steps.placePanel)
        steps.placePanel();
    if (steps.nastr)
        steps.nastr();
    // 8
    rcom(ctx.link, ctx.port, ctx.prompts, ctx.settings.PortNumber, ctx.settings.BaudIndex);
    return StartupResult::Ready;
}
