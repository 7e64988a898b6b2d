// The real program killed with SIGKILL at random moments while it writes its
// files: "График.txt" (a 100000-record trend, written each time the graph
// window closes, driven in a loop by TIVRA_SHOW=rewrite) and "Tivrac.cfg"
// (written when the panel closes). After every kill each file must be the whole
// version it was — never cut, never empty — no temporary file may be left
// behind, and the next start loads both without a word.
//
// TIVRA_KILLS sets the kills per file (default 12); TIVRA_KILL_SEED repeats a
// run. The counts go to the test's output.
#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "tests/support/Doubles.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Program.h"
#include "trend/DateTime.h"
#include "trend/TableFile.h"
#include "trend/TrendBuffer.h"

namespace {
const QString PortMessage = QStringLiteral("message: Порт COM2 занят или не существует");

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result().toHex() + ' ' + QByteArray::number(f.size());
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}
}

class TestCrashSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWhileWritingTheTable();
    void killedWhileWritingTheSetup();

private:
    // A run to its end; false when it did not end by itself.
    bool runToEnd(const QString &show, double closeAfter);
    // Kills a run after delayMs; true when it was still running then.
    bool killAfter(const QString &show, double closeAfter, int delayMs);
    // The files after a kill: both whole, nothing left beside them, and what
    // the program said was only the missing port.
    void checkFolder(const char *when);

    QTemporaryDir dir;
    QRandomGenerator random;
    QByteArray table, setup;   // digests of the whole versions
    int kills = 0;
};

void TestCrashSafety::initTestCase()
{
    QVERIFY2(QFile::exists(binaryPath("tivra")), "build the tivra target first");
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")));
    // COM2 of a fresh setup points nowhere: the program runs without a line
    // and never touches a real port of this machine.
    QVERIFY(QFile::link(QStringLiteral("absent-device"), dir.filePath("COM2")));

    // A full trend of 8 channels, one record a second.
    TrendBuffer trend;
    const double t0 = EncodeDateTime(2026, 1, 1, 0, 0, 0);
    for (int i = 0; i < TrendCapacity; ++i) {
        double v[TrendRows];
        for (int c = 0; c < TrendRows; ++c)
            v[c] = (i % 977) * 0.25 * (c + 1) - 40 * c;
        trend.append(t0 + i * SecondDays, v, TrendRows);
    }
    Instrument inst;
    inst.ChannelCount = inst.ValueCount = 8;
    SilentPrompts quiet;
    QVERIFY(wrtekgr(trend, inst, dir.path(), quiet));

    // One whole run writes both files as the program writes them; a second
    // must write the same bytes, so that every write after it is one known
    // version.
    QVERIFY(runToEnd(QStringLiteral("graph,rewrite"), 1.5));
    table = digest(dir.filePath(LiveTableName()));
    setup = digest(dir.filePath(QStringLiteral("Tivrac.cfg")));
    QVERIFY(QFileInfo(dir.filePath(LiveTableName())).size() > 4000000);
    QVERIFY(runToEnd(QStringLiteral("graph,rewrite"), 1.5));
    QCOMPARE(digest(dir.filePath(LiveTableName())), table);
    QCOMPARE(digest(dir.filePath(QStringLiteral("Tivrac.cfg"))), setup);
    checkFolder("after two whole runs");

    const quint32 seed = quint32(envInt("TIVRA_KILL_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
    random.seed(seed);
    qInfo("seed %u (TIVRA_KILL_SEED repeats it)", seed);
}

bool TestCrashSafety::runToEnd(const QString &show, double closeAfter)
{
    QProcess p;
    startTivra(p, dir.path(), show, closeAfter);
    if (!p.waitForStarted(10000))
        return false;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TestCrashSafety::killAfter(const QString &show, double closeAfter, int delayMs)
{
    QProcess p;
    startTivra(p, dir.path(), show, closeAfter);
    if (!p.waitForStarted(10000))
        return false;
    if (p.waitForFinished(delayMs))
        return false;   // ended by itself first
    p.kill();   // SIGKILL
    p.waitForFinished(30000);
    ++kills;
    return true;
}

void TestCrashSafety::checkFolder(const char *when)
{
    QCOMPARE(digest(dir.filePath(LiveTableName())), table);
    QCOMPARE(digest(dir.filePath(QStringLiteral("Tivrac.cfg"))), setup);
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.removeAll(QStringLiteral("panel.png"));
    names.removeAll(QStringLiteral("prompts.log"));
    names.sort();
    const QStringList expected{QStringLiteral("COM2"), QStringLiteral("Tivrac.cfg"),
                               QStringLiteral("Vexor.tp"), LiveTableName()};
    QVERIFY2(names == expected, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), names.join(", "))));
    // The port's box: its line, then the cause naming the device.
    const QString cause = QStringLiteral("Порт COM2 (%1) не существует").arg(dir.filePath("absent-device"));
    for (const QString &line : promptLines(dir.path()))
        QVERIFY2(line == PortMessage || line == cause, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), line)));
}

void TestCrashSafety::killedWhileWritingTheTable()
{
    // The graph window closes and opens again without a pause, so after start
    // (about a quarter of a second) the program is nearly always writing.
    const int wanted = envInt("TIVRA_KILLS", 12);
    kills = 0;
    int attempts = 0;
    while (kills < wanted && attempts < 3 * wanted + 10) {
        ++attempts;
        killAfter(QStringLiteral("graph,rewrite"), -1, 200 + int(random.bounded(1300)));
        checkFolder("after a kill while writing the table");
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(kills, wanted);
    // The next start loads them and ends whole.
    QVERIFY(runToEnd(QStringLiteral("graph"), 0.2));
    checkFolder("after the run that follows");
    qInfo("table: %d kills in %d runs, file whole after each", kills, attempts);
}

void TestCrashSafety::killedWhileWritingTheSetup()
{
    // A run that shows the panel and closes it at once writes Tivrac.cfg on
    // its way out; kills fall around the measured length of such a run.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runToEnd(QString(), 0));
    const int length = int(clock.elapsed());
    checkFolder("after a whole run");
    const int wanted = envInt("TIVRA_KILLS", 12);
    kills = 0;
    int attempts = 0, ended = 0;
    while (kills < wanted && attempts < 4 * wanted + 10) {
        ++attempts;
        if (!killAfter(QString(), 0, length / 2 + int(random.bounded(quint32(length / 2 + 1)))))
            ++ended;
        checkFolder("after a kill at the panel's close");
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(kills, wanted);
    QVERIFY(runToEnd(QString(), 0));
    checkFolder("after the run that follows");
    qInfo("setup: %d kills, %d runs ended first (a run: %d ms)", kills, ended, length);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
