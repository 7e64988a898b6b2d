// The tivra program itself, run in a folder of its own: without a device-type
// file it ends at once, with one it writes Tivrac.cfg when its panel is closed
// and the next run comes back to the same state.
#include <QtTest>

#include <QProcess>

#include "devices/ConfigFile.h"
#include "tests/support/Doubles.h"
#include "tests/support/Program.h"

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
    QCOMPARE(r.prompts, QStringList{"message: Порт COM2 занят или не существует"});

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
    QCOMPARE(r.prompts, QStringList{"message: Порт COM4 занят или не существует"});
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

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
