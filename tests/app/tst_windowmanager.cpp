// The program on a desktop with a window manager: tivra runs under Xvfb with
// openbox, which frames its windows with a title bar and borders of its own.
// The places written to Tivrac.cfg come back to the pixel run after run, the
// windows stand on the screen where the file says, a place off every screen
// opens on the screen, and no window opens larger than the screen.
#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

#include "app/ScreenPlace.h"
#include "devices/ConfigFile.h"
#include "tests/support/Doubles.h"
#include "tests/support/Program.h"

namespace {
constexpr QSize ScreenSize(1280, 1024);

// The places Tivrac.cfg holds: the panel's outer top left and the graph
// window's outer place.
struct Places {
    QPoint panel;
    QRect graph;
    bool operator==(const Places &o) const { return panel == o.panel && graph == o.graph; }
};

char *toString(const Places &p)
{
    return qstrdup(QStringLiteral("panel %1,%2 graph %3,%4 %5x%6")
                       .arg(p.panel.x())
                       .arg(p.panel.y())
                       .arg(p.graph.x())
                       .arg(p.graph.y())
                       .arg(p.graph.width())
                       .arg(p.graph.height())
                       .toLatin1());
}

int32_t getI32(const QByteArray &b, int at)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= uint32_t(uint8_t(b[at + k])) << (8 * k);
    return int32_t(v);
}

void putI32(QByteArray &b, int at, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(uint32_t(v) >> (8 * k));
}

Places readPlaces(const QString &dir)
{
    const QByteArray b = readFile(dir + "/Tivrac.cfg");
    if (b.size() != ConfigFileSize)
        return {};
    // File order: panel left, top; graph left, top, height, width.
    return {QPoint(getI32(b, 0), getI32(b, 4)), QRect(getI32(b, 8), getI32(b, 12), getI32(b, 20), getI32(b, 16))};
}

void writePlaces(const QString &dir, const Places &p)
{
    QByteArray b = readFile(dir + "/Tivrac.cfg");
    QCOMPARE(b.size(), qsizetype(ConfigFileSize));
    putI32(b, 0, p.panel.x());
    putI32(b, 4, p.panel.y());
    putI32(b, 8, p.graph.x());
    putI32(b, 12, p.graph.y());
    putI32(b, 16, p.graph.height());
    putI32(b, 20, p.graph.width());
    writeFile(dir + "/Tivrac.cfg", b);
}

// A process of the test, ended with it.
void startChild(QProcess &p, const QString &program, const QStringList &args, const QString &display = {})
{
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
    }
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start(program, args);
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

// What an X tool prints on this display.
QString xOutput(const QString &display, const QString &tool, const QStringList &args)
{
    QProcess p;
    startChild(p, tool, args, display);
    if (!p.waitForFinished(10000)) {
        stop(p);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "+35", "-4" or "+-4" (xwininfo's forms) as a number.
int coordinate(const QString &s)
{
    return s.startsWith('-') ? -s.mid(1).toInt() : s.mid(1).toInt();
}

// The client areas of tivra's framed windows, by title, as the X server has
// them: `xwininfo -tree` lists each client under its frame with its size, its
// place in the frame and its absolute place. A window still a child of the
// root (not yet framed: both places the same) is left out.
QMap<QString, QRect> clientAreas(const QString &display)
{
    QMap<QString, QRect> areas;
    // "<title>": ("tivra" "tivra")  <w>x<h><x in frame><y in frame>  <x><y>
    const QString number = QStringLiteral("([+-]-?\\d+)");
    const QRegularExpression line(QStringLiteral("\"([^\"]*)\": \\(\"tivra\" \"tivra\"\\)\\s+(\\d+)x(\\d+)") + number
                                  + number + QStringLiteral("\\s+") + number + number);
    const QString tree = xOutput(display, "xwininfo", {"-root", "-tree"});
    for (const QRegularExpressionMatch &m : line.globalMatch(tree)) {
        const QPoint inFrame(coordinate(m.captured(4)), coordinate(m.captured(5)));
        const QPoint at(coordinate(m.captured(6)), coordinate(m.captured(7)));
        if (inFrame != at)
            areas.insert(m.captured(1), QRect(at, QSize(m.captured(2).toInt(), m.captured(3).toInt())));
    }
    return areas;
}
}

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void placesComeBackToThePixel();
    void damagedSizeBoundedByTheScreen();

private:
    // One run of tivra with the graph window open; the windows' client areas
    // seen while it runs; the panel closed through its window at the end.
    struct Seen {
        QRect panel;
        QRect graph;
    };
    void runTivra(const QString &dir, Seen &seen);

    QProcess xvfb;
    QProcess wm;
    QString display;
};

void TestWindowManager::initTestCase()
{
    QVERIFY2(QFile::exists(binaryPath("tivra")), "build the tivra target first");
    for (const char *tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: scripts/deps.sh installs it").arg(tool)));
    // A display number of its own: Xvfb picks a free one and writes it.
    startChild(xvfb, "Xvfb",
               {"-displayfd", "1", "-screen", "0",
                QStringLiteral("%1x%2x24").arg(ScreenSize.width()).arg(ScreenSize.height()), "-nolisten", "tcp"});
    QVERIFY(xvfb.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() == QProcess::NotRunning, 20000);
    const QByteArray number = xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), xvfb.readAllStandardError().constData());
    display = QStringLiteral(":") + QString::fromLatin1(number);

    startChild(wm, "openbox", {"--sm-disable"}, display);
    QVERIFY(wm.waitForStarted(10000));
    // The window manager is up once it has named itself on the root window.
    QTRY_VERIFY_WITH_TIMEOUT(xOutput(display, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"),
                             20000);
}

void TestWindowManager::cleanupTestCase()
{
    stop(wm);
    stop(xvfb);
}

void TestWindowManager::runTivra(const QString &dir, Seen &seen)
{
    seen = {};
    QProcess p;
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    startTivra(p, dir, "graph", 6, env);
    QVERIFY(p.waitForStarted(10000));
    // Both windows mapped and framed, then a moment for the window manager to
    // settle them.
    const auto shown = [&] {
        const QMap<QString, QRect> areas = clientAreas(display);
        for (auto it = areas.begin(); it != areas.end(); ++it) {
            if (it.key().startsWith(QStringLiteral("График:")))
                seen.graph = it.value();
            else if (it.value().width() == 145)
                seen.panel = it.value();
        }
        return (!seen.graph.isNull() && !seen.panel.isNull()) || p.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
    QTest::qWait(500);
    seen = {};
    shown();
    const bool ended = p.waitForFinished(60000);
    stop(p);
    QVERIFY2(ended, "tivra did not end after closing its panel");
    QCOMPARE(p.exitCode(), 0);
}

void TestWindowManager::placesComeBackToThePixel()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")));

    // First run, no Tivrac.cfg: the designed places.
    const QPoint toClient(DesignedFrameMargins.left(), DesignedFrameMargins.top());
    Seen seen;
    runTivra(dir.path(), seen);
    if (QTest::currentTestFailed())
        return;
    const Places designed{QPoint(80, 151), QRect(34, 49, 715, 481)};
    QCOMPARE(readPlaces(dir.path()), designed);
    QCOMPARE(seen.graph, ClientOfOuter(designed.graph));
    QCOMPARE(seen.panel.topLeft(), designed.panel + toClient);

    // A user's places: several runs, each writes back what it read, and the
    // windows stand where the file says.
    const Places user{QPoint(903, 611), QRect(121, 287, 760, 530)};
    writePlaces(dir.path(), user);
    for (int run = 0; run < 3; ++run) {
        runTivra(dir.path(), seen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readPlaces(dir.path()), user);
        QCOMPARE(seen.graph, ClientOfOuter(user.graph));
        QCOMPARE(seen.panel.topLeft(), user.panel + toClient);
    }

    // Places off every screen (a screen unplugged): the designed places on the
    // screen, the graph window keeping its size.
    writePlaces(dir.path(), {QPoint(3000, 2200), QRect(2000, 1500, 760, 530)});
    runTivra(dir.path(), seen);
    if (QTest::currentTestFailed())
        return;
    const Places back{QPoint(80, 151), QRect(34, 49, 760, 530)};
    QCOMPARE(readPlaces(dir.path()), back);
    QCOMPARE(seen.graph, ClientOfOuter(back.graph));
    QVERIFY(QRect(QPoint(), ScreenSize).contains(seen.panel));
}

// A damaged Tivrac.cfg whose graph window is 20000 wide and 15000 high: the
// window opens no larger than the screen, and that size is written back.
void TestWindowManager::damagedSizeBoundedByTheScreen()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")));
    Seen seen;
    runTivra(dir.path(), seen);
    if (QTest::currentTestFailed())
        return;
    writePlaces(dir.path(), {QPoint(903, 611), QRect(121, 287, 20000, 15000)});
    runTivra(dir.path(), seen);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!seen.graph.isNull());
    QVERIFY(seen.graph.width() <= ScreenSize.width() && seen.graph.height() <= ScreenSize.height());
    QVERIFY(seen.graph.intersects(QRect(QPoint(), ScreenSize)));
    const QRect written = readPlaces(dir.path()).graph;
    QVERIFY(written.width() <= ScreenSize.width() && written.height() <= ScreenSize.height());
    QVERIFY(written.width() >= 715 && written.height() >= 481);
}

QTEST_GUILESS_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
