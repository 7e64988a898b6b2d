// The start-up sequence apart from the window: the height allowance, the daily
// file name, the cleared state, and what ends or stops the sequence.
#include <QtTest>

#include "app/AppContext.h"
#include "app/Startup.h"
#include "tests/app/AppTestKit.h"

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void heightAllowance_data();
    void heightAllowance();
    void dailyFileName_data();
    void dailyFileName();
    void clearsStateAndLoadsTypes();
    void noTypeFileEndsWithOneMessage();
    void typeFileWithoutTypesEndsSilently();
    void damagedTypeFileIsSaid_data();
    void damagedTypeFileIsSaid();
    void unreadableTypeFileStopsSequence();
    void unreadableConfigStopsBeforePort();
};

void TestStartup::heightAllowance_data()
{
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("allowance");
    QTest::newRow("design frame") << 228 << 0;
    QTest::newRow("1 more") << 229 << 1;
    QTest::newRow("3 more") << 231 << 3;
    QTest::newRow("20 more") << 248 << 20;
    QTest::newRow("21 more") << 249 << 0;
    QTest::newRow("one less") << 227 << 0;
    QTest::newRow("no frame") << 201 << 0;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("wraps to 20 in 16 bits") << 228 + 65536 + 20 << 20;
}

void TestStartup::heightAllowance()
{
    QFETCH(int, outer);
    QFETCH(int, allowance);
    QCOMPARE(int(HeightAllowanceFor(outer)), allowance);
}

void TestStartup::dailyFileName_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("name");
    QTest::newRow("5 March") << QDate(2025, 3, 5) << "0503.txt";
    QTest::newRow("13 December") << QDate(2024, 12, 13) << "1312.txt";
    QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << "0101.txt";
    QTest::newRow("31 October 1999") << QDate(1999, 10, 31) << "3110.txt";
}

// Through the whole sequence with the clock seam: step 4 runs before the
// device types are looked for, so an empty folder is enough.
void TestStartup::dailyFileName()
{
    QFETCH(QDate, today);
    QFETCH(QString, name);
    StartDirectory dir;
    AppContext ctx;
    FixedClock clock(QDateTime(today, QTime(23, 59, 59)));
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    StartUp(ctx, 228, {});
    QCOMPARE(ctx.DailyFileName, name);
}

void TestStartup::clearsStateAndLoadsTypes()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    AppContext ctx;
    FixedClock clock(QDateTime(QDate(2025, 6, 15), QTime(8, 5)));
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    ctx.inst.ConfigRead = 1;
    ctx.link.PortOpen = 1;
    ctx.link.NewSample = 1;
    ctx.link.PendingCommand = 0x80;
    ctx.link.RequestedCommand = 0x40;
    ctx.trend.NextSampleTime = 5;
    ctx.trend.AutosaveTime = 6;
    ctx.TableFileName = "other.txt";
    int placed = 0, laidOut = 0;
    StartupSteps steps;
    steps.placePanel = [&] { ++placed; };
    steps.nastr = [&] { ++laidOut; };

    QCOMPARE(StartUp(ctx, 231, steps), StartupResult::Ready);
    QCOMPARE(int(ctx.HeightAllowance), 3);
    QCOMPARE(int(ctx.inst.ConfigRead), 0);
    QCOMPARE(int(ctx.link.NewSample), 0);
    QCOMPARE(int(ctx.link.PendingCommand), 0);
    QCOMPARE(int(ctx.link.RequestedCommand), 0);
    QCOMPARE(ctx.trend.NextSampleTime, 0.0);
    QCOMPARE(ctx.trend.AutosaveTime, 0.0);
    QCOMPARE(ctx.TableFileName, QString("График.txt"));
    QCOMPARE(ctx.TypeFileName, QString("Vexor.tp"));
    QCOMPARE(QDir(ctx.StartDir), QDir(dir.path()));
    QVERIFY(ctx.inst.DeviceTypes.TypeCount > 0);
    // No Tivrac.cfg: defaults, type 1; the place stays the design's.
    QCOMPARE(ctx.inst.CurrentType, 1);
    QCOMPARE(placed, 0);
    QCOMPARE(laidOut, 1);
    // Step 8 ran: no port object here, so the port message and PortOpen 0.
    QCOMPARE(int(ctx.link.PortOpen), 0);
    QCOMPARE(prompts.messages, QStringList{"Порт COM2 занят или не существует"});
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(!QFile::exists(dir.file("Tivrac.cfg")));
}

void TestStartup::noTypeFileEndsWithOneMessage()
{
    StartDirectory dir;
    AppContext ctx;
    SystemClock clock;
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    int laidOut = 0;
    StartupSteps steps;
    steps.nastr = [&] { ++laidOut; };
    QCOMPARE(StartUp(ctx, 228, steps), StartupResult::NoDeviceTypes);
    QCOMPARE(prompts.messages, QStringList{"В текущем каталоге не найден файл типов устройств Vexor.tp"});
    QVERIFY(prompts.errors.isEmpty());
    QCOMPARE(laidOut, 0);
    QVERIFY(!ConfigMaySave(StartupResult::NoDeviceTypes));
}

void TestStartup::typeFileWithoutTypesEndsSilently()
{
    StartDirectory dir;
    QFile f(dir.file("Vexor.tp"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2, '\0'));   // TypeCount 0
    f.close();
    AppContext ctx;
    SystemClock clock;
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    QCOMPARE(StartUp(ctx, 228, {}), StartupResult::NoDeviceTypes);
    QVERIFY(prompts.messages.isEmpty());
    QVERIFY(prompts.errors.isEmpty());
}

// A damaged device-type file: one message naming it; the whole types before
// the damage are used, and without any the program ends.
void TestStartup::damagedTypeFileIsSaid_data()
{
    QTest::addColumn<int>("cut");       // bytes of the built Vexor.tp kept
    QTest::addColumn<QByteArray>("patchedCount");   // replaces the first two bytes
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("ends inside type 1") << 40 << QByteArray() << int(StartupResult::NoDeviceTypes)
                                        << "Файл типов устройств Vexor.tp поврежден: загружено типов 0 из 5";
    QTest::newRow("count one too many") << -1 << QByteArray("\x06\x00", 2) << int(StartupResult::Ready)
                                        << "Файл типов устройств Vexor.tp поврежден: загружено типов 5 из 6";
    QTest::newRow("whole") << -1 << QByteArray() << int(StartupResult::Ready) << QString();
}

void TestStartup::damagedTypeFileIsSaid()
{
    QFETCH(int, cut);
    QFETCH(QByteArray, patchedCount);
    QFETCH(int, result);
    QFETCH(QString, message);
    StartDirectory dir;
    QFile built(binaryPath("Vexor.tp"));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QByteArray bytes = built.readAll();
    QCOMPARE(bytes.left(2), QByteArray("\x05\x00", 2));   // the five sample types
    if (cut >= 0)
        bytes.truncate(cut);
    if (!patchedCount.isEmpty())
        bytes.replace(0, 2, patchedCount);
    QFile f(dir.file("Vexor.tp"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    AppContext ctx;
    SystemClock clock;
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    QCOMPARE(int(StartUp(ctx, 228, {})), result);
    // Without a port the start-up goes on to its busy-port message; only the
    // type file's message is looked at here.
    const QStringList about = prompts.messages.filter(QStringLiteral("Файл типов"));
    QCOMPARE(about, message.isEmpty() ? QStringList() : QStringList{message});
}

// A device-type file that exists but cannot be read (here a folder of that
// name): the error box, and the remaining steps are skipped.
void TestStartup::unreadableTypeFileStopsSequence()
{
    StartDirectory dir;
    QVERIFY(QDir(dir.path()).mkdir("Vexor.tp"));
    AppContext ctx;
    SystemClock clock;
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    int laidOut = 0;
    StartupSteps steps;
    steps.nastr = [&] { ++laidOut; };
    QCOMPARE(StartUp(ctx, 228, steps), StartupResult::TypeFileError);
    QCOMPARE(prompts.errors.size(), 1);
    QVERIFY(!prompts.errors.first().isEmpty());
    QVERIFY(prompts.messages.isEmpty());
    QCOMPARE(laidOut, 0);
    QVERIFY(!ConfigMaySave(StartupResult::TypeFileError));
}

void TestStartup::unreadableConfigStopsBeforePort()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    QVERIFY(QDir(dir.path()).mkdir("Tivrac.cfg"));
    AppContext ctx;
    SystemClock clock;
    RecordingPrompts prompts;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    int laidOut = 0;
    StartupSteps steps;
    steps.nastr = [&] { ++laidOut; };
    QCOMPARE(StartUp(ctx, 228, steps), StartupResult::ConfigError);
    QCOMPARE(prompts.errors.size(), 1);
    // rcom was not reached: no port message.
    QVERIFY(prompts.messages.isEmpty());
    QCOMPARE(laidOut, 0);
    QVERIFY(!ConfigMaySave(StartupResult::ConfigError));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
