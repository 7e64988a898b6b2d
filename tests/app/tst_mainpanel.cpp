// The main panel: its design, its layout for a device type (nastr), its menu,
// the link view's panel and status side, the windows' wiring, and a close and
// restart round trip.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <cstring>
#include <memory>
#include <qcustomplot.h>

#include "app/AppContext.h"
#include "app/ScreenPlace.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/TForm1.h"
#include "app/ui/WindowPlaces.h"
#include "app/ui/WindowsLinkView.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFormoprog.h"
#include "archive/ui/TFparh.h"
#include "archive/ui/TFprosm.h"
#include "devices/ChannelSetRules.h"
#include "devices/ConfigFile.h"
#include "devices/ConfigBlock.h"
#include "devices/Cp1251.h"
#include "link/Codec.h"
#include "link/LinkEngine.h"
#include "link/Protocol.h"
#include "link/ui/TFpodkl.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/TableFile.h"
#include "trend/ui/TFGR.h"
#include "devices/ui/TFnastgr.h"

namespace {
// One program's worth of state with the panel created in the start folder.
struct Panel {
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 0))};
    RecordingPrompts prompts;
    NoSerialPort port;
    AppContext ctx{clock, prompts, port};
    PdfFilePrinter printer{QDir::current().filePath("chart.pdf")};   // for a graph window of the test's own
    std::unique_ptr<TForm1> form;

    Panel() { form = std::make_unique<TForm1>(ctx); }
    // A type of the built Vexor.tp applied as the connection dialog does it.
    void applyType(int t)
    {
        ctx.inst.CurrentType = t;
        QVERIFY(rdkont(ctx.inst));
        form->nastr();
    }
};

// Pair i shows when neither control is hidden and it lies inside the window.
bool pairShown(const TForm1 &f, int i)
{
    return !f.label(i)->isHidden() && !f.edit(i)->isHidden()
        && f.edit(i)->geometry().bottom() < f.height();
}

// All eight windows as the program makes and wires them.
struct Program {
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 0))};
    RecordingPrompts prompts;
    NoSerialPort port;
    AppContext ctx{clock, prompts, port};
    // Printing goes to a PDF file in the start folder.
    PdfFilePrinter printer{QDir::current().filePath("chart.pdf")};
    ProgramWindows w{ctx, printer};
};

QAction *menuItem(QWidget &window, const char *name) { return control<QAction>(window, name); }

int typeWithChannels(const AppContext &ctx, int n)
{
    for (int t = 1; t <= ctx.inst.DeviceTypes.TypeCount; ++t)
        if (ctx.inst.DeviceTypes[t].ChannelCount == n)
            return t;
    return 0;
}
}

class TestMainPanel : public QObject {
    Q_OBJECT
private slots:
    void design();
    void startsWithTypeOne();
    void nastrLayout_data();
    void nastrLayout();
    void nastrHeightTakesAllowance();
    void nastrKeepsTextsBelowHiddenPair();
    void nastrWithoutChannels();
    void contextMenu();
    void linkViewDrivesPanel();
    void linkViewStatusLines();
    void dialogsAsCreated();
    void graphPlacement_data();
    void graphPlacement();
    void graphPlaceShown();
    void panelPlacement_data();
    void panelPlacement();
    void graphDesignSizeKeptBeforeFraming();
    void graphMaximized();
    void menuOpensWindows();
    void windowsWiring();
    void archiveParamsDialog();
    void timer2RecordsAndExitWritesTrend();
    void closeAndRestart();
    void noSaveAfterUnreadableConfig();
    void damagedConfigBoundedByScreen_data();
    void damagedConfigBoundedByScreen();
};

void TestMainPanel::design()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    TForm1 &f = *p.form;
    QCOMPARE(f.width(), 145);
    QCOMPARE(OuterOfClient(f.geometry()).topLeft(), QPoint(80, 151));
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(f.minimumSize(), f.maximumSize());
    for (int i = 1; i <= 8; ++i) {
        const int top = 8 + 24 * (i - 1);
        QCOMPARE(f.label(i)->geometry().topLeft(), QPoint(16, top));
        QCOMPARE(f.edit(i)->geometry(), QRect(64, top, 73, 21));
        QVERIFY(f.edit(i)->isReadOnly());
        QVERIFY(f.label(i)->font().bold());
        QCOMPARE(f.label(i)->font().pixelSize(), 13);
        const bool navy = i == 1 || i == 2 || i == 5 || i == 6;
        QCOMPARE(f.label(i)->palette().color(QPalette::WindowText),
                 navy ? QColor(0, 0, 128) : QColor(0, 0, 255));
    }
    QCOMPARE(f.Timer1->interval(), 100);
    QCOMPARE(f.Timer2->interval(), 100);
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.Timer2->isActive());
}

void TestMainPanel::startsWithTypeOne()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    QCOMPARE(p.form->startupResult(), StartupResult::Ready);
    const Ttip &type1 = p.ctx.inst.DeviceTypes[1];
    QCOMPARE(p.ctx.inst.CurrentType, 1);
    QCOMPARE(p.ctx.inst.ChannelCount, int(type1.ChannelCount));
    QCOMPARE(p.ctx.inst.ValueCount, int(type1.ValueCount));
    QCOMPARE(p.form->windowTitle(), Cp1251ToQString(std::string_view(type1.TypeName).substr(0, 14)));
    QVERIFY(!p.form->windowTitle().isEmpty());
    for (int i = 1; i <= type1.ChannelCount; ++i) {
        QCOMPARE(p.form->label(i)->text(), Cp1251ToQString(p.ctx.inst.channels().ShortNames[i].view()));
        QVERIFY(!p.form->label(i)->text().isEmpty());
        QVERIFY(p.form->edit(i)->text().isEmpty());
    }
    QCOMPARE(p.ctx.files.DailyFileName, QString("0503.txt"));
}

void TestMainPanel::nastrLayout_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("1 channel") << 1;
    QTest::newRow("2 channels") << 2;
    QTest::newRow("4 channels") << 4;
    QTest::newRow("8 channels") << 8;
}

void TestMainPanel::nastrLayout()
{
    QFETCH(int, channels);
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    const int t = typeWithChannels(p.ctx, channels);
    QVERIFY2(t > 0, "Vexor.tp has no type with that many channels");
    p.applyType(t);
    QCOMPARE(p.ctx.inst.ChannelCount, channels);
    QCOMPARE(p.form->outerHeight(), int(p.ctx.HeightAllowance) + 24 * channels + 40);
    for (int i = 1; i <= 8; ++i)
        QVERIFY2(pairShown(*p.form, i) == (i <= channels), qPrintable(QString("pair %1, window height %2, edit %3").arg(i).arg(p.form->height()).arg(p.form->edit(i)->geometry().bottom())));
    if (channels < 8) {
        QVERIFY(p.form->label(channels + 1)->isHidden());
        QVERIFY(p.form->edit(channels + 1)->isHidden());
    }
    QCOMPARE(p.form->windowTitle(), Cp1251ToQString(p.ctx.inst.channels().Title.view()));
}

void TestMainPanel::nastrHeightTakesAllowance()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    p.ctx.HeightAllowance = 3;
    p.applyType(typeWithChannels(p.ctx, 1));
    QCOMPARE(p.form->outerHeight(), 3 + 64);
    p.ctx.HeightAllowance = 20;
    p.applyType(typeWithChannels(p.ctx, 8));
    QCOMPARE(p.form->outerHeight(), 20 + 232);
}

// Pairs after the hidden one are not touched: they keep their earlier texts.
void TestMainPanel::nastrKeepsTextsBelowHiddenPair()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    p.applyType(typeWithChannels(p.ctx, 8));
    const QString fifth = p.form->label(5)->text();
    p.form->edit(5)->setText("   12.5");
    p.form->edit(1)->setText("    1.0");
    p.applyType(typeWithChannels(p.ctx, 2));
    QCOMPARE(p.form->label(5)->text(), fifth);
    QCOMPARE(p.form->edit(5)->text(), QString("   12.5"));
    QVERIFY(p.form->edit(1)->text().isEmpty());
}

void TestMainPanel::nastrWithoutChannels()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    // A type index outside the table (detection found none) has no channels.
    p.ctx.inst.CurrentType = 0;
    p.form->nastr();
    QCOMPARE(p.ctx.inst.ChannelCount, 0);
    QCOMPARE(p.ctx.inst.ValueCount, 0);
    QVERIFY(p.form->label(2)->isHidden());
    QVERIFY(!p.form->label(1)->isHidden());
    // One line high, as for one channel: the value field stays readable.
    QCOMPARE(p.form->outerHeight(), int(p.ctx.HeightAllowance) + 64);
    QVERIFY(p.form->edit(1)->geometry().bottom() < p.form->height());
}

void TestMainPanel::contextMenu()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    const auto actions = p.form->PopupMenu1->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->text(), QString("График"));
    QCOMPARE(actions[1]->text(), QString("Настройка"));
    QVERIFY(actions[2]->isSeparator());
    // A separator with a text is drawn as a section header showing it.
    QVERIFY(actions[2]->text().isEmpty());
    QCOMPARE(actions[3]->text(), QString("Подключение"));
}

void TestMainPanel::linkViewDrivesPanel()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    TFpodkl podkl(p.ctx.inst, p.ctx.settings, p.ctx.link, p.port, p.prompts);
    TFparh parh;
    TFnarh narh(p.ctx.link, p.ctx.inst, p.prompts);
    WindowsLinkView view(*p.form, podkl, parh, narh);
    const QColor face = p.form->palette().color(QPalette::Window);
    const QColor window = p.form->edit(3)->palette().color(QPalette::Base);
    QVERIFY(face != QColor(Qt::red));

    QVERIFY(!view.panelVisible());
    p.form->show();
    QVERIFY(view.panelVisible());

    view.setPanelAlarm(true);
    QCOMPARE(p.form->palette().color(QPalette::Window), QColor(Qt::red));
    view.setPanelAlarm(false);
    QCOMPARE(p.form->palette().color(QPalette::Window), face);

    view.setValueText(3, "      7.25");
    QCOMPARE(p.form->edit(3)->text(), QString("      7.25"));
    QCOMPARE(view.valueText(3), QString("      7.25"));
    view.setValueColour(3, ValueColour::Red);
    QCOMPARE(p.form->edit(3)->palette().color(QPalette::Base), QColor(Qt::red));
    QCOMPARE(p.form->edit(2)->palette().color(QPalette::Base), window);
    view.setValueColour(3, ValueColour::Window);
    QCOMPARE(p.form->edit(3)->palette().color(QPalette::Base), window);

    // A lost port's notice leads the caption, also across a new layout.
    const QString title = p.form->windowTitle();
    view.setPortNotice("COM2 отключен");
    QCOMPARE(p.form->windowTitle(), "COM2 отключен — " + title);

    // The engine's layout call reaches nastr.
    p.ctx.inst.CurrentType = typeWithChannels(p.ctx, 1);
    QVERIFY(rdkont(p.ctx.inst));
    view.nastr();
    QCOMPARE(p.ctx.inst.ChannelCount, 1);
    QVERIFY(p.form->label(2)->isHidden());
    const QString newTitle = Cp1251ToQString(p.ctx.inst.channels().Title.view());
    QVERIFY(newTitle != title);
    QCOMPARE(p.form->windowTitle(), "COM2 отключен — " + newTitle);
    view.setPortNotice(QString());
    QCOMPARE(p.form->windowTitle(), newTitle);
    view.setTypeIndex(1);
    QCOMPARE(control<QComboBox>(podkl, "ComboBox2")->currentIndex(), 1);
}

void TestMainPanel::linkViewStatusLines()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Panel p;
    TFpodkl podkl(p.ctx.inst, p.ctx.settings, p.ctx.link, p.port, p.prompts);
    TFparh parh;
    TFnarh narh(p.ctx.link, p.ctx.inst, p.prompts);
    WindowsLinkView view(*p.form, podkl, parh, narh);

    view.setStatus(StatusPodkl | StatusParh, "CRC");
    QCOMPARE(podkl.statusText(), QString("CRC"));
    QCOMPARE(parh.statusText(), QString("CRC"));
    QVERIFY(narh.statusText().isEmpty());
    view.setStatus(StatusNarh, "1-Чтение времени");
    QCOMPARE(narh.statusText(), QString("1-Чтение времени"));
    QCOMPARE(podkl.statusText(), QString("CRC"));

    QVERIFY(!view.archiveParamsVisible());
    narh.show();
    QVERIFY(view.archiveParamsVisible());
}

void TestMainPanel::dialogsAsCreated()
{
    LinkState link;
    Instrument inst;
    RecordingPrompts prompts;
    TFparh parh;
    TFnarh narh(link, inst, prompts);
    QCOMPARE(parh.windowTitle(), QString("Прием архива"));
    QCOMPARE(parh.size(), QSize(188, 109));
    QVERIFY(parh.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(narh.windowTitle(), QString("Настройка параметров архива"));
    QCOMPARE(narh.size(), QSize(450, 156));
    auto *clear = control<QPushButton>(narh, "BitBtn3");
    auto *period = control<QSpinBox>(narh, "SpinEdit1");
    auto *clockField = control<QLineEdit>(narh, "Edit1");
    QVERIFY(clear && period && clockField);
    QVERIFY(!control<QPushButton>(narh, "BitBtn2")->isEnabled());
    QVERIFY(control<QPushButton>(narh, "BitBtn1")->isEnabled());
    QCOMPARE(period->minimum(), 1);
    QCOMPARE(period->maximum(), 254);
    QCOMPARE(period->value(), 1);
    QCOMPARE(clear->shortcut(), QKeySequence(Qt::Key_Escape));
    // Esc presses "Clear", also with the clock field focused, and does not
    // close the dialog.
    narh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narh));
    narh.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&narh));
    clockField->setFocus();
    QVERIFY(!clear->isDown());
    QTest::keyClick(clockField, Qt::Key_Escape);
    QVERIFY(clear->isDown());   // the shortcut's animated click has begun
    QVERIFY(narh.isVisible());
}

namespace {
Settings savedGraphPlace(const QRect &r)
{
    Settings s;
    s.GraphFlags = 5;
    s.GraphLeft = uint16_t(r.x());
    s.GraphTop = uint16_t(r.y());
    s.GraphWidth = uint16_t(r.width());
    s.GraphHeight = uint16_t(r.height());
    return s;
}
}

// Places restored at start-up: the saved place is the outer one counted with
// the designed frame of 8 x 27 (borders of 4, the client 23 below the top),
// so the window's own area is placed; at exit the same outer place is
// written. A left or top that went negative comes back as it was; a place on
// no screen (the offscreen screen is 800 x 800) takes the designed one, and
// none is larger than the screen.
void TestMainPanel::graphPlacement_data()
{
    QTest::addColumn<QRect>("saved");   // left, top, width, height as read
    QTest::addColumn<QRect>("placed");  // outer place
    QTest::newRow("saved place") << QRect(100, 60, 500, 300) << QRect(100, 60, 500, 300);
    QTest::newRow("nothing saved") << QRect(0, 0, 0, 0) << GraphDesignPlace;
    QTest::newRow("file ended before the size") << QRect(100, 60, 0, 0) << GraphDesignPlace;
    QTest::newRow("left -4 read as 65532") << QRect(65532, 60, 500, 300) << QRect(-4, 60, 500, 300);
    QTest::newRow("top -10 read as 65526") << QRect(100, 65526, 500, 300) << QRect(100, -10, 500, 300);
    QTest::newRow("off every screen") << QRect(5000, 60, 500, 300) << QRect(34, 49, 500, 300);
    QTest::newRow("far above") << QRect(100, 65000, 500, 300) << QRect(34, 49, 500, 300);
    QTest::newRow("20000 wide, 15000 high") << QRect(100, 60, 20000, 15000) << QRect(0, 0, 800, 800);
}

void TestMainPanel::graphPlacement()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, placed);
    QWidget graph;
    placeGraphWindow(graph, savedGraphPlace(saved));
    QCOMPARE(graph.geometry(), ClientOfOuter(placed));
    QVERIFY(!graph.isMaximized());
    QWidget panel;
    panel.setGeometry(-1, 20, 145, 109);
    const ConfigWindowPlace at = windowPlaceAtExit(panel, &graph);
    QCOMPARE(QRect(at.GraphLeft, at.GraphTop, at.GraphWidth, at.GraphHeight), placed);
    QCOMPARE(QPoint(at.PanelLeft, at.PanelTop), QPoint(-5, -3));
    QVERIFY(!at.GraphMaximized);
}

// Shown, the window keeps the place counted with the designed frame,
// whatever frame the platform reports: placed and written back, the same;
// a size the user gave it is written with the designed frame.
void TestMainPanel::graphPlaceShown()
{
    QWidget graph;
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    placeGraphWindow(graph, savedGraphPlace(QRect(100, 60, 500, 300)));
    QCOMPARE(graph.geometry(), QRect(104, 83, 492, 273));
    QWidget panel;
    ConfigWindowPlace at = windowPlaceAtExit(panel, &graph);
    QCOMPARE(QRect(at.GraphLeft, at.GraphTop, at.GraphWidth, at.GraphHeight), QRect(100, 60, 500, 300));

    graph.resize(640, 400);
    at = windowPlaceAtExit(panel, &graph);
    QCOMPARE(QSize(at.GraphWidth, at.GraphHeight), QSize(648, 427));
}

// The main panel's saved place (outer top left) is checked against the
// screens as the graph window's is.
void TestMainPanel::panelPlacement_data()
{
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("on the screen") << QPoint(300, 200) << QPoint(300, 200);
    QTest::newRow("left border off") << QPoint(-1, 20) << QPoint(-1, 20);
    QTest::newRow("right of the screen") << QPoint(2500, 200) << QPoint(80, 151);
    QTest::newRow("below the screen") << QPoint(300, 5000) << QPoint(80, 151);
    QTest::newRow("above the screen") << QPoint(300, -100) << QPoint(80, 151);
}

void TestMainPanel::panelPlacement()
{
    QFETCH(QPoint, saved);
    QFETCH(QPoint, placed);
    QWidget panel;
    panel.setFixedSize(145, 109);
    placePanel(panel, saved);
    QCOMPARE(panel.geometry(), QRect(placed + QPoint(4, 23), QSize(145, 109)));
    const ConfigWindowPlace at = windowPlaceAtExit(panel, nullptr);
    QCOMPARE(QPoint(at.PanelLeft, at.PanelTop), placed);
}

// The graph window at its designed size, not yet framed, as at its first
// showing on a system that frames windows later: the resize rule counts the
// designed frame too, so it keeps the outer 715 x 481 instead of taking that
// as the window's own size (one frame larger at the next start).
void TestMainPanel::graphDesignSizeKeptBeforeFraming()
{
    Panel p;
    TFGR graph(p.ctx.inst, p.ctx.settings, p.ctx.trend, p.ctx.files, p.clock, p.prompts, p.printer);
    placeGraphWindow(graph, savedGraphPlace(QRect()));
    graph.FormResize();   // what its first resize event runs
    QCOMPARE(graph.size(), QSize(707, 454));
    QCOMPARE(graph.chart()->size(), QSize(715 - 26, 481 - 128));
    QWidget panel;
    const ConfigWindowPlace at = windowPlaceAtExit(panel, &graph);
    QCOMPARE(QSize(at.GraphWidth, at.GraphHeight), QSize(715, 481));
}

void TestMainPanel::graphMaximized()
{
    Settings s;
    s.GraphFlags = 5 | FlagMaximized;
    s.GraphLeft = 65532;
    QWidget graph;
    placeGraphWindow(graph, s);
    QVERIFY(graph.windowState() & Qt::WindowMaximized);
    QVERIFY(windowPlaceAtExit(graph, &graph).GraphMaximized);
}

void TestMainPanel::menuOpensWindows()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    TForm1 &panel = *p.w.Form1;
    TFpodkl &podkl = *p.w.Fpodkl;
    p.ctx.inst.CurrentType = 3;
    QVERIFY(rdkont(p.ctx.inst));
    p.ctx.settings.PortNumber = 5;
    p.ctx.settings.BaudIndex = 3;

    menuItem(panel, "N4")->trigger();
    QVERIFY(podkl.isVisible());
    QVERIFY(!podkl.isModal());
    QCOMPARE(control<QComboBox>(podkl, "ComboBox2")->currentIndex(), 2);
    QCOMPARE(control<QSpinBox>(podkl, "SpinEdit1")->value(), 5);
    QCOMPARE(control<QComboBox>(podkl, "ComboBox1")->currentIndex(), 3);

    menuItem(panel, "N2")->trigger();
    QVERIFY(p.w.Fnastgr->isVisible());
    QVERIFY(!p.w.FGR->isVisible());
    menuItem(panel, "N1")->trigger();
    QVERIFY(p.w.FGR->isVisible());
    // "О программе" in the graph window's menu.
    QVERIFY(!p.w.Formoprog->isVisible());
    menuItem(*p.w.FGR, "N10")->trigger();
    QVERIFY(p.w.Formoprog->isVisible());
}

// "Настройка архива" opens the dialog over a configuration read; its buttons
// place their requests; the clock read by the engine reaches Edit1.
void TestMainPanel::archiveParamsDialog()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    TFnarh &narh = *p.w.Fnarh;
    LinkState &link = p.ctx.link;
    auto click = [&narh](const char *name) { control<QPushButton>(narh, name)->click(); };
    const QString down = QStringLiteral("Соединение не установлено");

    // Link down: a box over the graph window says so (the dialog stays
    // hidden); nothing is requested.
    p.prompts.messages.clear();   // the port's at start
    menuItem(*p.w.FGR, "N7")->trigger();
    QVERIFY(!narh.isVisible());
    QCOMPARE(p.prompts.messages, QStringList{down});
    p.prompts.messages.clear();
    for (const char *button : {"BitBtn2", "BitBtn3"}) {
        narh.setStatusText(QString());
        narh.takeArchivePeriod(15);
        click(button);
        QCOMPARE(narh.statusText(), down);
    }
    QVERIFY(p.prompts.warnings.isEmpty());
    QCOMPARE(int(link.RequestedCommand), 0);
    // "Коррекция" does not look at the link: its request waits for it.
    click("BitBtn1");
    QCOMPARE(int(link.RequestedCommand), int(CmdSetClock));

    link.LinkOpen = 1;
    link.RequestedCommand = 0;
    menuItem(*p.w.FGR, "N7")->trigger();
    QVERIFY(narh.isVisible());
    QCOMPARE(int(link.RequestedCommand), int(CmdReadConfig));
    QCOMPARE(int(link.InstrumentAddress), 1);

    // "Clear": No leaves the request as it was, OK asks for the deletion.
    p.prompts.warnOkNoAnswer = false;
    click("BitBtn3");
    QCOMPARE(p.prompts.warnings.size(), 1);
    QVERIFY(p.prompts.warnings[0].startsWith(QStringLiteral("Удалить архив из прибора ")));
    QCOMPARE(int(link.RequestedCommand), int(CmdReadConfig));
    p.prompts.warnOkNoAnswer = true;
    click("BitBtn3");
    QCOMPARE(int(link.RequestedCommand), int(CmdDeleteArchive));

    // "Передача" on a built-in model whose block was read: the write
    // requested with the period, which enters the block as the write goes out.
    int builtIn = 0;
    for (int t = 1; t <= p.ctx.inst.DeviceTypes.TypeCount && !builtIn; ++t)
        if (IsBuiltInModel(p.ctx.inst.DeviceTypes[t]))
            builtIn = t;
    QVERIFY(builtIn);
    p.ctx.inst.CurrentType = builtIn;
    QVERIFY(rdkont(p.ctx.inst));
    p.ctx.inst.ConfigRead = 1;
    p.ctx.inst.ConfigBlockType = builtIn;
    narh.takeArchivePeriod(1);
    control<QSpinBox>(narh, "SpinEdit1")->setValue(15);
    click("BitBtn2");
    QCOMPARE(int(p.ctx.inst.PeriodToWrite), 15);
    QCOMPARE(int(link.RequestedCommand), int(CmdWriteConfig));
    // Under another type the block may not be written: the status line says why.
    link.RequestedCommand = 0;
    p.ctx.inst.CurrentType = builtIn == 1 ? 2 : 1;
    click("BitBtn2");
    QCOMPARE(narh.statusText(), QStringLiteral("Передача не выполнена: настройка прочитана для другого типа прибора"));
    QCOMPARE(int(link.RequestedCommand), 0);
    p.ctx.inst.CurrentType = builtIn;

    // A clock reply handled by the program's engine shows in Edit1.
    link.PortOpen = 1;
    link.PendingCommand = CmdReadClock;
    link.RequestedCommand = 0;
    const uint8_t body[4] = {25, 0x05, 0xA2, 0x03};
    const uint16_t sum = InvertedSum(body, 4);
    uint8_t frame[11] = {0xAA, 4, 0, 0x90, 25, 0x05, 0xA2, 0x03, uint8_t(sum & 0xFF), uint8_t(sum >> 8), 0};
    frame[10] = Crc8(frame, 10);
    std::memcpy(link.LinkBuffer.data(), frame, sizeof frame);
    link.RxCount = sizeof frame;
    p.w.engine->LinkTick();
    QCOMPARE(control<QLineEdit>(narh, "Edit1")->text(), QStringLiteral("15.06.25  08:05"));
    QCOMPARE(narh.statusText(), QStringLiteral("OK!"));
    QCOMPARE(int(link.PendingCommand), 0);
}

// What one window's handler asks of another reaches it.
void TestMainPanel::windowsWiring()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    TForm1 &panel = *p.w.Form1;
    TFGR &graph = *p.w.FGR;
    // A type picked in the connection dialog lays the panel out for it.
    const int one = typeWithChannels(p.ctx, 1);
    auto *types = control<QComboBox>(*p.w.Fpodkl, "ComboBox2");
    types->setCurrentIndex(one - 1);
    emit types->activated(one - 1);
    QCOMPARE(p.ctx.inst.ChannelCount, 1);
    QVERIFY(panel.label(2)->isHidden());
    QCOMPARE(panel.outerHeight(), int(p.ctx.HeightAllowance) + 64);

    // OK in the settings dialog: the graph's axes take the new ranges.
    const int eight = typeWithChannels(p.ctx, 8);
    types->setCurrentIndex(eight - 1);
    emit types->activated(eight - 1);
    QVERIFY(graph.openFromPanel());
    p.w.Fnastgr->fillAndShow();
    auto *grid = control<QTableWidget>(*p.w.Fnastgr, "StringGrid1");
    grid->item(1, 1)->setText("Давление");
    grid->item(1, 4)->setText("-7");
    grid->item(1, 5)->setText("93");
    QVERIFY(p.w.Fnastgr->BitBtn1Click());
    QCOMPARE(graph.valueAxis(1)->range().lower, -7.0);
    QCOMPARE(graph.valueAxis(1)->range().upper, 93.0);
    QCOMPARE(graph.channelBox(1)->itemText(0), QString("Давление"));

    // A record deleted in the viewer: the curves drawn again without it.
    double v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    p.ctx.trend.append(45000.5, v, 8);
    p.ctx.trend.append(45000.6, v, 8);
    QVERIFY(graph.openFromPanel());
    QCOMPARE(graph.curve(1)->dataCount(), 2);
    QListView *list = p.w.Fprosm->list();
    list->setCurrentIndex(list->model()->index(0, 0));
    p.w.Fprosm->N1Click();
    QCOMPARE(p.ctx.trend.count(), 1);
    QCOMPARE(graph.curve(1)->dataCount(), 1);

    // The panel records through the graph window's settings.
    control<QCheckBox>(graph, "CheckBox4")->setChecked(true);
    p.ctx.link.LinkOpen = 1;
    p.ctx.link.NewSample = 1;
    panel.Timer2Timer();
    QCOMPARE(p.ctx.trend.count(), 2);

    // "Просмотр": the graph opened again over the file, the viewer showing it.
    writeFile(dir.file("t.txt"), "05.03.25 9:00:00 1 2 3\r\n");
    p.prompts.fileAnswer = dir.file("t");
    menuItem(graph, "N4")->trigger();
    QCOMPARE(graph.windowTitle(), "График:  " + dir.file("t.txt"));
    QVERIFY(graph.isVisible());
    QCOMPARE(graph.curve(1)->dataCount(), 1);
    QVERIFY(!control<QCheckBox>(graph, "CheckBox4")->isEnabled());
    TFprosm &viewer = *p.w.Fprosm;
    QCOMPARE(viewer.windowTitle(), "Таблица: " + dir.file("t.txt"));
    QVERIFY(viewer.isVisible());
    const QString shortName = Cp1251ToQString(p.ctx.inst.channels().ShortNames[1].view()).trimmed();
    QVERIFY(viewer.headerText().startsWith("   ДАТА   ВРЕМЯ  ") && viewer.headerText().contains(shortName));

    // "Печать" declined: the graph opened again, combo boxes back.
    p.prompts.yesAnswer = false;
    menuItem(graph, "N9")->trigger();
    QVERIFY(!graph.channelBox(1)->isHidden());
    QCOMPARE(graph.topMarginPercent(), 3);
    QCOMPARE(graph.titleLines(), QStringList({"  ", "  "}));

    // "График.txt": back to the live table, with the samples recorded above.
    viewer.hide();
    menuItem(graph, "txt1")->trigger();
    QCOMPARE(graph.windowTitle(), QString("График:  График.txt"));
    QCOMPARE(viewer.windowTitle(), QString("Таблица: График.txt"));
    QVERIFY(viewer.isVisible());
    QCOMPARE(p.ctx.trend.count(), 2);
    QCOMPARE(graph.curve(1)->dataCount(), 2);
    QVERIFY(p.prompts.errors.isEmpty());
}

void TestMainPanel::timer2RecordsAndExitWritesTrend()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    control<QCheckBox>(*p.w.FGR, "CheckBox4")->setChecked(true);   // "Добавление"
    p.ctx.link.LinkOpen = 1;
    p.ctx.link.NewSample = 1;
    p.ctx.inst.channels().Values[1] = 3.5f;
    p.w.Form1->Timer2Timer();
    QCOMPARE(p.ctx.trend.count(), 1);
    QCOMPARE(p.ctx.trend.TrendValues(1, 1), 3.5);
    QCOMPARE(int(p.ctx.link.NewSample), 0);
    // No autosave came yet: the sample reaches the table when the panel closes.
    QVERIFY(!QFile::exists(dir.file(LiveTableName())));
    QVERIFY(p.w.Form1->FormClose());
    QVERIFY(QFile::exists(dir.file(LiveTableName())));
    QVERIFY(!p.ctx.trend.Dirty);
}

// Close writes Tivrac.cfg (2085 bytes); the next start brings back the type,
// the channel set byte for byte, the port settings and the window places.
void TestMainPanel::closeAndRestart()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    TChannelSet saved;
    {
        Panel p;
        p.applyType(typeWithChannels(p.ctx, 8));
        TChannelSet &cs = p.ctx.inst.channels();
        for (size_t k = 0; k < sizeof cs.Reserved826; ++k)
            cs.Reserved826[k] = uint8_t(k * 7 + 1);
        cs.Reserved1964[43] = 0xA5;
        cs.Padding295 = 0x5A;
        cs.Values[2] = 21.5f;
        p.ctx.settings.PortNumber = 5;
        p.ctx.settings.BaudIndex = 3;
        placePanel(*p.form, QPoint(300, 200));
        TFGR graph(p.ctx.inst, p.ctx.settings, p.ctx.trend, p.ctx.files, p.clock, p.prompts, p.printer);
        p.form->setGraphWindow(&graph, &graph);
        graph.setGeometry(124, 93, 640, 400);
        QVERIFY(p.form->FormClose());
        p.form->setGraphWindow(nullptr, nullptr);
        std::memcpy(&saved, &cs, sizeof saved);
    }
    QCOMPARE(QFileInfo(dir.file("Tivrac.cfg")).size(), qint64(ConfigFileSize));

    Panel q;
    QCOMPARE(q.form->startupResult(), StartupResult::Ready);
    QCOMPARE(q.ctx.inst.CurrentType, typeWithChannels(q.ctx, 8));
    QCOMPARE(q.ctx.inst.ChannelCount, 8);
    QVERIFY(std::memcmp(&q.ctx.inst.channels(), &saved, sizeof saved) == 0);
    QCOMPARE(q.ctx.settings.PortNumber, 5);
    QCOMPARE(q.ctx.settings.BaudIndex, 3);
    QCOMPARE(OuterOfClient(q.form->geometry()).topLeft(), QPoint(300, 200));
    QCOMPARE(q.ctx.settings.GraphLeft, uint16_t(120));
    QCOMPARE(q.ctx.settings.GraphTop, uint16_t(70));
    // Outer size: its own 640 x 400 and the designed frame.
    QCOMPARE(q.ctx.settings.GraphWidth, uint16_t(648));
    QCOMPARE(q.ctx.settings.GraphHeight, uint16_t(427));
    QVERIFY(pairShown(*q.form, 8));
    // The port of the file was tried at start-up.
    QCOMPARE(q.prompts.messages, QStringList{"Порт COM5 занят или не существует"});
}

void TestMainPanel::noSaveAfterUnreadableConfig()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    QVERIFY(QDir(dir.path()).mkdir("Tivrac.cfg"));
    Panel p;
    QCOMPARE(p.form->startupResult(), StartupResult::ConfigError);
    QCOMPARE(p.prompts.errors.size(), 1);
    QVERIFY(p.form->FormClose());
    QVERIFY(QFileInfo(dir.file("Tivrac.cfg")).isDir());
    QCOMPARE(p.prompts.errors.size(), 1);
}

// A damaged Tivrac.cfg of any content starts the program with windows no
// larger than the screen (the offscreen one, 800 x 800), the graph window
// opened too: a whole file whose graph window says 15000 high and 20000
// wide, or random bytes (the place of a maximized window is not used: bit 7
// of the flags is cleared).
void TestMainPanel::damagedConfigBoundedByScreen_data()
{
    QTest::addColumn<QList<int>>("graph");   // offsets 8..20: left, top, height, width; empty: random bytes
    QTest::addColumn<int>("seed");
    QTest::newRow("15000 x 20000") << QList<int>{121, 287, 15000, 20000} << 0;
    QTest::newRow("65535 x 65535 at -1") << QList<int>{-1, -1, 65535, 65535} << 0;
    for (int seed = 1; seed <= 3; ++seed)
        QTest::addRow("5000 random bytes, seed %d", seed) << QList<int>{} << seed;
}

void TestMainPanel::damagedConfigBoundedByScreen()
{
    QFETCH(QList<int>, graph);
    QFETCH(int, seed);
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    QByteArray file;
    if (graph.isEmpty()) {
        QRandomGenerator random{uint32_t(seed)};
        file.resize(5000);
        for (char &c : file)
            c = char(random.bounded(256));
        file[72] = char(file[72] & 0x7F);
    } else {
        {
            Program p;
            QVERIFY(p.w.Form1->FormClose());
        }
        file = readFile(dir.file("Tivrac.cfg"));
        QCOMPARE(file.size(), qsizetype(ConfigFileSize));
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 4; ++b)
                file[8 + 4 * k + b] = char(uint32_t(graph[k]) >> (8 * b));
    }
    writeFile(dir.file("Tivrac.cfg"), file);

    Program p;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize most = screen.size();
    QVERIFY(!p.w.FGR->isMaximized());
    const QRect outer = OuterOfClient(p.w.FGR->geometry());
    QVERIFY2(outer.width() <= most.width() && outer.height() <= most.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(outer.width()).arg(outer.height())));
    QVERIFY(outer.intersects(screen));
    QVERIFY(screen.intersects(OuterOfClient(p.w.Form1->geometry())));

    p.w.Form1->show();
    p.w.Form1->N1Click();
    QVERIFY(p.w.FGR->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(p.w.FGR.get()));
    QVERIFY(p.w.FGR->width() <= most.width() && p.w.FGR->height() <= most.height());
    QVERIFY(p.w.FGR->chart()->width() <= most.width() && p.w.FGR->chart()->height() <= most.height());
}

QTEST_MAIN(TestMainPanel)
#include "tst_mainpanel.moc"
