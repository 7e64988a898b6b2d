// The start-up sequence apart from the window: the height allowance, the daily
// file name, the cleared state, and what ends or stops the sequence.
#include <QtTest>

#include "app/AppContext.h"
#include "app/ScreenPlace.h"
#include "app/Startup.h"
#include "devices/Settings.h"
#include "tests/support/Doubles.h"

namespace {
// A context whose clock and message boxes the test holds, and start-up steps
// that count the panel's placing and layouts.
struct Rig {
    explicit Rig(const QDateTime &now = QDateTime::currentDateTime()) : clock(now)
    {
        steps.placePanel = [this] { ++placed; };
        steps.nastr = [this] { ++laidOut; };
    }
    StartupResult start(int panelOuterHeight = 228) { return StartUp(ctx, panelOuterHeight, steps); }

    FixedClock clock;
    RecordingPrompts prompts;
    NoSerialPort port;
    AppContext ctx{clock, prompts, port};
    StartupSteps steps;
    int placed = 0, laidOut = 0;
};
}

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
    void placeOnScreens_data();
    void placeOnScreens();
    void graphPlaceFromFile_data();
    void graphPlaceFromFile();
    void designedFrameRoundTrip();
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
    Rig r(QDateTime(today, QTime(23, 59, 59)));
    r.start();
    QCOMPARE(r.ctx.files.DailyFileName, name);
}

void TestStartup::clearsStateAndLoadsTypes()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    Rig r(QDateTime(QDate(2025, 6, 15), QTime(8, 5)));
    r.ctx.inst.ConfigRead = 1;
    r.ctx.link.PortOpen = 1;
    r.ctx.link.NewSample = 1;
    r.ctx.link.PendingCommand = 0x80;
    r.ctx.link.RequestedCommand = 0x40;
    r.ctx.trend.NextSampleTime = 5;
    r.ctx.trend.AutosaveTime = 6;
    r.ctx.files.TableFileName = "other.txt";

    QCOMPARE(r.start(231), StartupResult::Ready);
    QCOMPARE(int(r.ctx.HeightAllowance), 3);
    QCOMPARE(int(r.ctx.inst.ConfigRead), 0);
    QCOMPARE(int(r.ctx.link.NewSample), 0);
    QCOMPARE(int(r.ctx.link.PendingCommand), 0);
    QCOMPARE(int(r.ctx.link.RequestedCommand), 0);
    QCOMPARE(r.ctx.trend.NextSampleTime, 0.0);
    QCOMPARE(r.ctx.trend.AutosaveTime, 0.0);
    QCOMPARE(r.ctx.files.TableFileName, QString("График.txt"));
    QCOMPARE(r.ctx.files.TypeFileName, QString("Vexor.tp"));
    QCOMPARE(QDir(r.ctx.files.StartDir), QDir(dir.path()));
    QVERIFY(r.ctx.inst.DeviceTypes.TypeCount > 0);
    // No Tivrac.cfg: defaults, type 1; the place stays the design's.
    QCOMPARE(r.ctx.inst.CurrentType, 1);
    QCOMPARE(r.placed, 0);
    QCOMPARE(r.laidOut, 1);
    // Step 8 ran: no port object here, so the port message and PortOpen 0.
    QCOMPARE(int(r.ctx.link.PortOpen), 0);
    QCOMPARE(r.prompts.messages, QStringList{"Порт COM2 занят или не существует"});
    QVERIFY(r.prompts.errors.isEmpty());
    QVERIFY(!QFile::exists(dir.file("Tivrac.cfg")));
}

void TestStartup::noTypeFileEndsWithOneMessage()
{
    StartDirectory dir;
    Rig r;
    QCOMPARE(r.start(), StartupResult::NoDeviceTypes);
    QCOMPARE(r.prompts.messages, QStringList{"В текущем каталоге не найден файл типов устройств Vexor.tp"});
    QVERIFY(r.prompts.errors.isEmpty());
    QCOMPARE(r.laidOut, 0);
    QVERIFY(!ConfigMaySave(StartupResult::NoDeviceTypes));
}

void TestStartup::typeFileWithoutTypesEndsSilently()
{
    StartDirectory dir;
    QFile f(dir.file("Vexor.tp"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2, '\0'));   // TypeCount 0
    f.close();
    Rig r;
    QCOMPARE(r.start(), StartupResult::NoDeviceTypes);
    QVERIFY(r.prompts.messages.isEmpty());
    QVERIFY(r.prompts.errors.isEmpty());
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
    Rig r;
    QCOMPARE(int(r.start()), result);
    // Without a port the start-up goes on to its busy-port message; only the
    // type file's message is looked at here.
    const QStringList about = r.prompts.messages.filter(QStringLiteral("Файл типов"));
    QCOMPARE(about, message.isEmpty() ? QStringList() : QStringList{message});
}

// A device-type file that exists but cannot be read (here a folder of that
// name): the error box, and the remaining steps are skipped.
void TestStartup::unreadableTypeFileStopsSequence()
{
    StartDirectory dir;
    QVERIFY(QDir(dir.path()).mkdir("Vexor.tp"));
    Rig r;
    QCOMPARE(r.start(), StartupResult::TypeFileError);
    QCOMPARE(r.prompts.errors.size(), 1);
    QVERIFY(!r.prompts.errors.first().isEmpty());
    QVERIFY(r.prompts.messages.isEmpty());
    QCOMPARE(r.laidOut, 0);
    QVERIFY(!ConfigMaySave(StartupResult::TypeFileError));
}

void TestStartup::unreadableConfigStopsBeforePort()
{
    StartDirectory dir;
    QVERIFY(dir.addTypeFile());
    QVERIFY(QDir(dir.path()).mkdir("Tivrac.cfg"));
    Rig r;
    QCOMPARE(r.start(), StartupResult::ConfigError);
    QCOMPARE(r.prompts.errors.size(), 1);
    // rcom was not reached: no port message.
    QVERIFY(r.prompts.messages.isEmpty());
    QCOMPARE(r.laidOut, 0);
    QVERIFY(!ConfigMaySave(StartupResult::ConfigError));
}

// Two screens side by side, the second lower and smaller, the primary with a
// 30-pixel panel at its top; the design place counts from the primary's area.
// A window is never larger than the screen it opens on: a side beyond it
// takes the screen's extent, a side that fits keeps its place.
void TestStartup::placeOnScreens_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("on the primary") << QRect(100, 60, 500, 300) << QRect(100, 60, 500, 300);
    QTest::newRow("on the second") << QRect(2000, 300, 500, 300) << QRect(2000, 300, 500, 300);
    QTest::newRow("across both") << QRect(1700, 400, 500, 300) << QRect(1700, 400, 500, 300);
    QTest::newRow("left border off the screen") << QRect(-4, 60, 500, 300) << QRect(-4, 60, 500, 300);
    QTest::newRow("most of it off the left") << QRect(-460, 60, 500, 300) << QRect(-460, 60, 500, 300);
    QTest::newRow("title only 39 pixels on") << QRect(-461, 60, 500, 300) << QRect(QPoint(34, 79), QSize(500, 300));
    QTest::newRow("title 10 pixels below the top panel") << QRect(100, 17, 500, 300) << QRect(100, 17, 500, 300);
    QTest::newRow("title 9 pixels below the top panel") << QRect(100, 16, 500, 300)
                                                        << QRect(QPoint(34, 79), QSize(500, 300));
    QTest::newRow("above every screen") << QRect(100, -200, 500, 300) << QRect(QPoint(34, 79), QSize(500, 300));
    QTest::newRow("in the gap below the second's top") << QRect(2000, 100, 500, 300)
                                                       << QRect(QPoint(34, 79), QSize(500, 300));
    QTest::newRow("a screen unplugged") << QRect(5000, 300, 715, 481) << QRect(QPoint(34, 79), QSize(715, 481));
    QTest::newRow("16-bit wrap, 65532") << QRect(65532, 60, 500, 300) << QRect(QPoint(34, 79), QSize(500, 300));
    QTest::newRow("as large as the primary") << QRect(0, 30, 1920, 1050) << QRect(0, 30, 1920, 1050);
    QTest::newRow("larger than the primary") << QRect(10, 40, 4000, 3000) << QRect(0, 30, 1920, 1050);
    QTest::newRow("20000 wide, 15000 high") << QRect(100, 60, 20000, 15000) << QRect(0, 30, 1920, 1050);
    QTest::newRow("too wide only") << QRect(100, 60, 2500, 300) << QRect(0, 60, 1920, 300);
    QTest::newRow("too high only") << QRect(100, 60, 500, 1051) << QRect(100, 30, 500, 1050);
    QTest::newRow("too high for the second, on it") << QRect(2000, 300, 500, 1100) << QRect(2000, 200, 500, 1024);
    QTest::newRow("too wide for the second, on it") << QRect(2500, 300, 1500, 500) << QRect(1920, 300, 1280, 500);
    QTest::newRow("on no screen, 65535 x 65535") << QRect(40000, 40000, 65535, 65535) << QRect(0, 30, 1920, 1050);
    QTest::newRow("on no screen, too high") << QRect(5000, 300, 715, 2000) << QRect(34, 30, 715, 1050);
}

void TestStartup::placeOnScreens()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, placed);
    const QRect primary(0, 30, 1920, 1050);
    const QList<QRect> screens{primary, QRect(1920, 200, 1280, 1024)};
    const QRect design(34, 49, 715, 481);
    QCOMPARE(PlaceOnScreens(saved, screens, primary, design), placed);
    // No screen to place it on: the designed place and size.
    QCOMPARE(PlaceOnScreens(saved, {}, QRect(), design), design);
}

// The graph window's four numbers as Tivrac.cfg gives them back (16 bits
// without sign) on one 1280 x 1024 screen.
void TestStartup::graphPlaceFromFile_data()
{
    QTest::addColumn<QList<int>>("saved");   // left, top, height, width: the file's order
    QTest::addColumn<QRect>("placed");
    QTest::newRow("a user's place") << QList<int>{121, 287, 530, 760} << QRect(121, 287, 760, 530);
    QTest::newRow("left -4") << QList<int>{65532, 287, 530, 760} << QRect(-4, 287, 760, 530);
    QTest::newRow("nothing saved") << QList<int>{0, 0, 0, 0} << GraphDesignPlace;
    QTest::newRow("no width") << QList<int>{121, 287, 530, 0} << GraphDesignPlace;
    QTest::newRow("15000 high, 20000 wide") << QList<int>{121, 287, 15000, 20000} << QRect(0, 0, 1280, 1024);
    QTest::newRow("65535 x 65535") << QList<int>{65535, 65535, 65535, 65535} << QRect(0, 0, 1280, 1024);
    QTest::newRow("wider than the screen") << QList<int>{121, 287, 530, 1281} << QRect(0, 287, 1280, 530);
}

void TestStartup::graphPlaceFromFile()
{
    QFETCH(QList<int>, saved);
    QFETCH(QRect, placed);
    Settings s;
    s.GraphLeft = uint16_t(saved[0]);
    s.GraphTop = uint16_t(saved[1]);
    s.GraphHeight = uint16_t(saved[2]);
    s.GraphWidth = uint16_t(saved[3]);
    const QRect screen(0, 0, 1280, 1024);
    QCOMPARE(GraphPlaceOnScreens(s, {screen}, screen), placed);
}

// Outer and client places of the designed frame undo each other, and a
// place read back as 16 bits without sign is signed again.
void TestStartup::designedFrameRoundTrip()
{
    const QRect outer(-4, 49, 715, 481);
    QCOMPARE(ClientOfOuter(outer), QRect(0, 72, 707, 454));
    QCOMPARE(OuterOfClient(ClientOfOuter(outer)), outer);
    QCOMPARE(SignedPlace(uint16_t(-4)), -4);
    QCOMPARE(SignedPlace(65532), -4);
    QCOMPARE(SignedPlace(32767), 32767);
    QCOMPARE(SignedPlace(49), 49);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
