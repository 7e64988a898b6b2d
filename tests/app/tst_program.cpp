// The tivra program itself, run in a folder of its own: without a device-type
// file it ends at once, with one it writes Tivrac.cfg when its panel is closed
// and the next run comes back to the same state; ended by a signal, it saves
// as when its panel is closed.
#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "devices/ConfigFile.h"
#include "tests/support/Doubles.h"
#include "tests/support/Program.h"
#include "trend/TableFile.h"

namespace {
struct Run {
    int exitCode = -1;
    QStringList prompts;
};

// Runs tivra in dir with the message boxes written to a log. closeAfter >= 0:
// the panel is pictured and closed through its window after that many seconds.
Run runTivra(const QString &dir, double closeAfter, const QString &show = QString())
{
    Run r;
    QProcess p;
    startTivra(p, dir, show, closeAfter);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.prompts = promptLines(dir);
    return r;
}

void putI32(QByteArray &b, int at, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(uint32_t(v) >> (8 * k));
}
}

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noTypeFile();
    void closeWritesAndRestartRestores();
    void closingPanelEndsWithOtherWindowsOpen();
    void signalSavesAsClosing_data();
    void signalSavesAsClosing();
};

void TestProgram::initTestCase()
{
    QVERIFY2(QFile::exists(binaryPath("tivra")), "build the tivra target first");
    QVERIFY2(QFile::exists(binaryPath("Vexor.tp")), "build the vexor_tp target first");
}

void TestProgram::noTypeFile()
{
    QTemporaryDir dir;
    const Run r = runTivra(dir.path(), 30);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.prompts, QStringList{"message: В текущем каталоге не найден файл типов устройств Vexor.tp"});
    QVERIFY(!QFile::exists(dir.filePath("Tivrac.cfg")));
    QVERIFY(!QFile::exists(dir.filePath("panel.png")));   // no panel was shown
}

void TestProgram::closeWritesAndRestartRestores()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")));
    Run r = runTivra(dir.path(), 0.3);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFile::exists(dir.filePath("panel.png")));
    QByteArray first = readFile(dir.filePath("Tivrac.cfg"));
    QCOMPARE(first.size(), ConfigFileSize);
    // The box's line, then the cause with the device (the machine has no COM2).
    QCOMPARE(r.prompts.size(), 2);
    QCOMPARE(r.prompts[0], "message: Порт COM2 занят или не существует");
    QVERIFY2(r.prompts[1].startsWith("Порт COM2 (/dev/ttyS1) "), qPrintable(r.prompts[1]));

    // A user's setup: type 3, COM4 at 115200, the panel and the graph window
    // elsewhere, and marks in the channel set's reserved bytes.
    QByteArray setup = first;
    putI32(setup, 0, 200);
    putI32(setup, 4, 120);
    putI32(setup, 8, 150);
    putI32(setup, 12, 90);
    putI32(setup, 16, 420);
    putI32(setup, 20, 600);
    putI32(setup, 24, 4);
    putI32(setup, 28, 3);
    putI32(setup, 73, 3);
    for (int k = 0; k < 730; ++k)
        setup[ConfigChannelSetOffset + 826 + k] = char(k * 13 + 5);
    setup[ConfigChannelSetOffset + 295] = char(0x77);
    {
        QFile f(dir.filePath("Tivrac.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(setup), qint64(setup.size()));
    }

    r = runTivra(dir.path(), 0.3);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.prompts.size(), 2);
    QCOMPARE(r.prompts[0], "message: Порт COM4 занят или не существует");
    QVERIFY2(r.prompts[1].startsWith("Порт COM4 (/dev/ttyS3) "), qPrintable(r.prompts[1]));
    const QByteArray second = readFile(dir.filePath("Tivrac.cfg"));
    QCOMPARE(second.size(), ConfigFileSize);
    // Everything read came back: places, port, graph settings, type, channel set.
    QCOMPARE(second.toHex(), setup.toHex());
}

// The windows other than the panel hide when closed; they must not keep the
// program running once the panel is closed. Several runs: a refused quit
// did not show every time.
void TestProgram::closingPanelEndsWithOtherWindowsOpen()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")));
    for (int run = 0; run < 4; ++run) {
        const Run r = runTivra(dir.path(), 1, "graph,viewer");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(dir.filePath("Tivrac.cfg")).size(), qsizetype(ConfigFileSize));
    }
}

void TestProgram::signalSavesAsClosing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);   // logout, shutdown, kill
    QTest::newRow("SIGHUP") << int(SIGHUP);     // the terminal closed
    QTest::newRow("SIGINT") << int(SIGINT);     // Ctrl+C
}

// A run that records (the graph window open) against the simulator on COM2 at a
// fresh setup's speed, ended by a signal: the trend and the setup are written
// whole, as closing the panel writes them, and the program ends normally.
void TestProgram::signalSavesAsClosing()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")));
    QProcess sim;
    sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    sim.start(binaryPath("tivra-sim"), {"--types", dir.filePath("Vexor.tp"), "--link", dir.path(), "--com", "2",
                                        "--baud", "19200"});
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    const auto stopSim = qScopeGuard([&sim] {
        sim.terminate();
        if (!sim.waitForFinished(5000)) {
            sim.kill();
            sim.waitForFinished();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath("COM2")).isSymLink(), 10000);

    QProcess p;
    QProcessEnvironment stats;
    stats.insert("TIVRA_LINK_STATS", "1");
    startTivra(p, dir.path(), "graph", -1, stats);
    QVERIFY(p.waitForStarted(10000));
    // Wait until the trend holds samples: "link: ... records=<n>" once a second.
    QByteArray err;
    int recorded = 0;
    const QRegularExpression records("records=(\\d+)\n");
    const auto recordedOrEnded = [&] {
        err += p.readAllStandardError();
        for (const QRegularExpressionMatch &m : records.globalMatch(QString::fromLatin1(err)))
            recorded = m.captured(1).toInt();
        return recorded >= 2 || p.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(recordedOrEnded(), 60000);
    QVERIFY2(recorded >= 2, err.constData());

    QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(promptLines(dir.path()), QStringList());

    QCOMPARE(readFile(dir.filePath("Tivrac.cfg")).size(), qsizetype(ConfigFileSize));
    QList<QByteArray> lines = readFile(dir.filePath(LiveTableName())).split('\n');
    QVERIFY(lines.takeLast().isEmpty());   // the last line ends with CR LF too
    QVERIFY2(lines.size() >= recorded, qPrintable(QString("%1 lines, %2 records seen").arg(lines.size()).arg(recorded)));
    const int year = QDate::currentDate().year();
    for (const QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        TableLineParts parts;
        QVERIFY2(ParseTableLine(line.chopped(1), year, parts) == LineKind::Record, line.constData());
        QVERIFY2(parts.valueCount > 0, line.constData());
    }

    // Nothing else is left beside them: no temporary file.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.removeAll(QStringLiteral("prompts.log"));
    names.sort();
    const QStringList expected{QStringLiteral("COM2"), QStringLiteral("Tivrac.cfg"), QStringLiteral("Vexor.tp"),
                               LiveTableName()};
    QCOMPARE(names, expected);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
