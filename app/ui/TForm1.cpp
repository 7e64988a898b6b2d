#include "app/ui/TForm1.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFont>
#include <QMenu>
#include <QTimer>

#include "app/AppContext.h"
#include "forms/WindowFrame.h"
#include "app/ui/WindowPlaces.h"
#include "devices/ConfigFile.h"
#include "devices/Cp1251.h"
#include "link/Rcom.h"
#include "trend/Recorder.h"
#include "trend/TableFile.h"
#include "ui_TForm1.h"

static_assert(DesignedPanelOuterHeight - DesignedPanelClientHeight == DesignedWindowFrame.height());

namespace {
constexpr int PanelClientWidth = 145;

// "MS Sans Serif" is a Windows font; elsewhere a sans serif of similar width.
void substitutePanelFont()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("DejaVu Sans")});
}
}

TForm1::TForm1(AppContext &ctx, QWidget *parent)
    : QWidget(parent), ui(new Ui::TForm1), ctx(ctx), autosaveFailure(ctx.timerBoxes)
{
    substitutePanelFont();
    ui->setupUi(this);
    // Fixed dialog border: a title and a close button, no resizing, no minimize or maximize.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(PanelClientWidth, DesignedPanelClientHeight);
    placePanel(*this, PanelDesignPlace);
    setAutoFillBackground(true);
    buttonFace = palette().color(QPalette::Window);
    windowColour = ui->Edit1->palette().color(QPalette::Base);

    for (int i = 1; i <= 8; ++i) {
        QFont f = label(i)->font();
        f.setFamily(QStringLiteral("MS Sans Serif"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(13);
        f.setBold(true);
        label(i)->setFont(f);
        // The panel's own menu, also over the value fields.
        edit(i)->setContextMenuPolicy(Qt::NoContextMenu);
    }

    PopupMenu1 = new QMenu(this);
    ui->N3->setSeparator(true);
    PopupMenu1->addAction(ui->N1);
    PopupMenu1->addAction(ui->N2);
    PopupMenu1->addAction(ui->N3);
    PopupMenu1->addAction(ui->N4);
    connect(ui->N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(ui->N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(ui->N4, &QAction::triggered, this, &TForm1::N4Click);

    Timer1 = new QTimer(this);
    Timer2 = new QTimer(this);
    Timer1->setInterval(100);
    Timer2->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    FormCreate();
    if (started != StartupResult::NoDeviceTypes) {
        Timer1->start();
        Timer2->start();
    }
}

TForm1::~TForm1() { delete ui; }

int TForm1::frameHeight() const { return windowFrame(*this).height(); }

int TForm1::outerHeight() const { return height() + creationFrameHeight; }

void TForm1::FormCreate()
{
    creationFrameHeight = frameHeight();
    StartupSteps steps;
    steps.placePanel = [this] { placePanel(*this, QPoint(ctx.settings.PanelLeft, ctx.settings.PanelTop)); };
    steps.nastr = [this] { nastr(); };
    started = StartUp(ctx, height() + creationFrameHeight, steps);
}

bool TForm1::FormClose()
{
    // A configuration that was never read whole (an I/O error at start-up) is
    // not written over the file it came from.
    // Samples taken since the last autosave are not lost: the live table is
    // written when it has changes (the configuration's fate does not matter here).
    SaveTrendAtExit(ctx.trend, ctx.inst, ctx.files.TableFileName, ctx.files.StartDir, ctx.prompts);
    if (!ConfigMaySave(started))
        return true;
    const ConfigWindowPlace place = windowPlaceAtExit(*this, graphWindow);
    QString ioError;
    if (!SaveConfig(ctx.inst, ctx.settings, place, ctx.files.StartDir, &ioError)) {
        ctx.prompts.error(ioError);
        return false;
    }
    return true;
}

void TForm1::saveForSession()
{
    // Boxes as the timers' are: the session waits for no user, and the
    // timers go on.
    SaveTrendAtExit(ctx.trend, ctx.inst, ctx.files.TableFileName, ctx.files.StartDir, ctx.timerBoxes);
    if (!ConfigMaySave(started))
        return;
    QString ioError;
    if (!SaveConfig(ctx.inst, ctx.settings, windowPlaceAtExit(*this, graphWindow), ctx.files.StartDir, &ioError))
        ctx.timerBoxes.error(ioError);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    Timer2->stop();
    FormClose();
    event->accept();
    // exit, not quit: quit asks every window to close first, and the windows
    // that hide on close refuse it, so the program would go on running.
    QCoreApplication::exit(0);
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->exec(event->globalPos());
}

QLabel *TForm1::label(int i) const
{
    QLabel *const labels[8] = {ui->Label1, ui->Label2, ui->Label3, ui->Label4,
                               ui->Label5, ui->Label6, ui->Label7, ui->Label8};
    return i >= 1 && i <= 8 ? labels[i - 1] : nullptr;
}

QLineEdit *TForm1::edit(int i) const
{
    QLineEdit *const edits[8] = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4,
                                 ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8};
    return i >= 1 && i <= 8 ? edits[i - 1] : nullptr;
}

void TForm1::nastr()
{
    auto &inst = ctx.inst;
    // A type index outside the table (no type found by detection) reads as a
    // type without channels.
    inst.takeCountsFromType();

    for (int i = 1; i <= 8; ++i) {
        label(i)->setVisible(true);
        edit(i)->setVisible(true);
    }
    const TChannelSet &cs = inst.channels();
    showCaption();
    label(1)->setText(Cp1251ToQString(cs.ShortNames[1].view()));
    edit(1)->clear();
    for (int i = 2; i <= 8; ++i) {
        if (inst.ChannelCount == i - 1) {
            label(i)->setVisible(false);
            edit(i)->setVisible(false);
            break;
        }
        label(i)->setText(Cp1251ToQString(cs.ShortNames[i].view()));
        edit(i)->clear();
    }
    // No channel, or more than the panel holds: only pair 1 stays. With
    // exactly 8 channels every pair is shown.
    if (inst.ChannelCount < 1 || inst.ChannelCount > 8) {
        label(2)->setVisible(false);
        edit(2)->setVisible(false);
    }
    // Without channels (a detected model not in the type file) pair 1 stays
    // shown: the panel keeps the height of one line, not a bare title bar.
    const int lines = inst.ChannelCount < 1 ? 1 : inst.ChannelCount;
    const int outer = ctx.HeightAllowance + 24 * lines + 40;
    setFixedSize(PanelClientWidth, qMax(0, outer - creationFrameHeight));
    emit laidOut();
}

void TForm1::setCaptionNotice(const QString &notice)
{
    captionNotice = notice;
    showCaption();
}

void TForm1::showCaption()
{
    const QString title = Cp1251ToQString(ctx.inst.channels().Title.view());
    setWindowTitle(captionNotice.isEmpty() ? title : captionNotice + QStringLiteral(" — ") + title);
}

void TForm1::rcom()
{
    ::rcom(ctx.link, ctx.port, ctx.prompts, ctx.settings.PortNumber, ctx.settings.BaudIndex);
}

void TForm1::N1Click() { emit graphRequested(); }

void TForm1::N2Click() { emit settingsRequested(); }

void TForm1::N4Click() { emit connectionRequested(); }

void TForm1::setGraphWindow(RecorderWindow *r, const QWidget *window)
{
    recorder = r;
    graphWindow = window;
}

void TForm1::Timer1Timer()
{
    if (linkTick)
        linkTick();
}

void TForm1::Timer2Timer()
{
    // The settings are the graph window's controls; without the window (a test
    // building the panel alone) nothing is recorded.
    if (!recorder)
        return;
    // A failing autosave is told once per failure and reason, not at each try.
    ::Timer2Timer(ctx.trend, ctx.link, ctx.inst, recorder->recorderControls(), ctx.clock, recorder, [this] {
        return autosaveFailure.run(
            [this](Prompts &p) { return wrtekgr(ctx.trend, ctx.inst, ctx.files.StartDir, p); });
    });
}

void TForm1::setAlarmColour(bool alarm)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, alarm ? QColor(Qt::red) : buttonFace);
    setPalette(p);
}

void TForm1::setValueColour(int i, bool red)
{
    QLineEdit *e = edit(i);
    if (!e)
        return;
    QPalette p = e->palette();
    p.setColor(QPalette::Base, red ? QColor(Qt::red) : windowColour);
    e->setPalette(p);
}
