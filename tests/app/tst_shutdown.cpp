// The ends of the program that do not come through the panel: the desktop
// session's end and the signals a logout or a terminal sends close the panel
// as a user does (timers stopped, the trend and Tivrac.cfg written); the
// session manager's query before that end only saves. The real program ended
// by a signal is in tst_program.
#include <QtTest>

#include <QCheckBox>
#include <QSessionManager>
#include <QTimer>
#include <csignal>

#include "app/AppContext.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/ShutdownRequests.h"
#include "app/ui/TForm1.h"
#include "devices/ConfigFile.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "trend/TableFile.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/TFGR.h"

namespace {
// All eight windows as the program makes them, the panel shown, one sample
// recorded and not yet saved.
struct Program {
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 0))};
    RecordingPrompts prompts;
    NoSerialPort port;
    AppContext ctx{clock, prompts, port};
    PdfFilePrinter printer{QDir::current().filePath("chart.pdf")};
    ProgramWindows w{ctx, printer};

    Program()
    {
        w.Form1->show();
        control<QCheckBox>(*w.FGR, "CheckBox4")->setChecked(true);   // "Добавление"
        ctx.link.LinkOpen = 1;
        ctx.link.NewSample = 1;
        w.Form1->Timer2Timer();
    }
};
}

class TestShutdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endsAsClosingThePanel_data();
    void endsAsClosingThePanel();
    void queryOfASessionThatGoesOn();
    void ignoredSignalStaysIgnored();
};

void TestShutdown::initTestCase()
{
    // Whatever started the tests: the signals at their default action, as
    // when the program is started from the desktop.
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        ::signal(s, SIG_DFL);
}

void TestShutdown::endsAsClosingThePanel_data()
{
    QTest::addColumn<int>("signal");   // 0: the session's end as `end` says
    QTest::addColumn<QString>("end");
    // X11: the session manager's "die" reaches the application as a Quit event.
    QTest::newRow("session end, X11") << 0 << "Quit";
    // Windows: the session ends with aboutToQuit, the process ended right after.
    QTest::newRow("session end, Windows") << 0 << "aboutToQuit";
    QTest::newRow("SIGTERM") << int(SIGTERM) << "";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "";
    QTest::newRow("SIGINT") << int(SIGINT) << "";
}

void TestShutdown::endsAsClosingThePanel()
{
    QFETCH(int, signal);
    QFETCH(QString, end);
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    QCOMPARE(p.ctx.trend.count(), 1);
    QVERIFY(p.w.Form1->Timer1->isActive() && p.w.Form1->Timer2->isActive());
    ShutdownRequests shutdown(*p.w.Form1);
    if (end == "Quit") {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(!p.w.Form1->isVisible());
    } else if (end == "aboutToQuit") {
        // Written before the slot returns: nothing runs after it.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
        QVERIFY(!p.w.Form1->isVisible());
    } else {
        QCOMPARE(::raise(signal), 0);
        QVERIFY(p.w.Form1->isVisible());   // the handler only asks
        QTRY_VERIFY_WITH_TIMEOUT(!p.w.Form1->isVisible(), 10000);
    }
    QVERIFY(!p.w.Form1->Timer1->isActive() && !p.w.Form1->Timer2->isActive());
    QCOMPARE(readFile(dir.file("Tivrac.cfg")).size(), qsizetype(ConfigFileSize));
    QVERIFY(readFile(dir.file(LiveTableName())).startsWith("05.03.25 10:00:00"));
    QVERIFY(p.prompts.errors.isEmpty());
}

// The session manager asks to save: on Windows before a logout or shutdown
// that another program may still cancel, on X11 at every checkpoint too.
// The trend and Tivrac.cfg are written at once; then nothing more comes (the
// query was cancelled, the session goes on) and the program goes on
// recording; the next query writes what was recorded since.
void TestShutdown::queryOfASessionThatGoesOn()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    ShutdownRequests shutdown(*p.w.Form1);
    auto *manager = qApp->findChild<QSessionManager *>();
    QVERIFY(manager);
    emit qApp->commitDataRequest(*manager);
    QCOMPARE(readFile(dir.file("Tivrac.cfg")).size(), qsizetype(ConfigFileSize));
    QCOMPARE(readFile(dir.file(LiveTableName())).count('\n'), 1);

    QTest::qWait(300);
    QVERIFY(p.w.Form1->isVisible());
    QVERIFY(p.w.Form1->Timer1->isActive() && p.w.Form1->Timer2->isActive());
    p.clock.t = p.clock.t.addSecs(10);
    p.ctx.link.LinkOpen = 1;   // a reply, as the constructor's sample had
    p.ctx.link.NewSample = 1;
    p.w.Form1->Timer2Timer();
    QCOMPARE(p.ctx.trend.count(), 2);

    emit qApp->commitDataRequest(*manager);
    const QByteArray table = readFile(dir.file(LiveTableName()));
    QCOMPARE(table.count('\n'), 2);
    QVERIFY(table.contains("05.03.25 10:00:10"));
    QVERIFY(p.w.Form1->isVisible());
    QVERIFY(p.prompts.errors.isEmpty());
}

// Started under nohup (or as a shell's background job) the program keeps the
// signal ignored: a closed terminal does not end it.
void TestShutdown::ignoredSignalStaysIgnored()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Program p;
    struct sigaction ignore = {}, former = {};
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGHUP, &ignore, &former), 0);
    {
        ShutdownRequests shutdown(*p.w.Form1);
        QCOMPARE(::raise(SIGHUP), 0);
        QTest::qWait(300);
        QVERIFY(p.w.Form1->isVisible());
        QVERIFY(!QFile::exists(dir.file("Tivrac.cfg")));
    }
    ::sigaction(SIGHUP, &former, nullptr);
}

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
