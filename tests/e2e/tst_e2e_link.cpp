// End to end: the program's windows (offscreen) with the real QSerialPort on a
// pseudo-terminal, against a tivra-sim process linked as COM2 in the start
// directory. Real time: the engine's own 100 ms timer runs, so every wait is a
// bounded QTRY_ on what the windows show.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QListView>
#include <QAction>
#include <QSpinBox>
#include <QStatusBar>
#include <QCheckBox>
#include <csignal>
#include <ctime>

#include "app/AppContext.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/TForm1.h"
#include "archive/ui/TFnarh.h"
#include "archive/ui/TFparh.h"
#include "archive/ui/TFprosm.h"
#include "link/QtSerialPort.h"
#include "devices/Cp1251.h"
#include "link/ui/TFpodkl.h"
#include "tests/sim/SimBlock.h"
#include "tests/support/Doubles.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/TFGR.h"

namespace {
// The program as app/main.cpp builds it, in the current directory.
struct Program {
    SystemClock clock;
    RecordingPrompts prompts;
    QtSerialPort port{QDir::currentPath()};
    AppContext ctx{clock, prompts, port};
    // Printing goes to a PDF file in the start folder.
    PdfFilePrinter printer{QDir::current().filePath("chart.pdf")};
    ProgramWindows w{ctx, printer};
    TForm1 *form1 = w.Form1.get();
    TFpodkl *fpodkl = w.Fpodkl.get();

    Program() { form1->show(); }
    QString shown() const { return (prompts.messages + prompts.errors).join('\n'); }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool panelRed(const TForm1 &f) { return f.palette().color(QPalette::Window) == QColor(Qt::red); }

// A start directory with Vexor.tp, made current, and tivra-sim at 115200 baud
// linked there as COM2; the directory is left and the simulator stopped at the end.
struct SimRun {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    QProcess proc;
    QStringList simArgs;
    QString error;

    bool start(const QStringList &args)
    {
        if (!dir.isValid() || !QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp"))) {
            error = "no start directory";
            return false;
        }
        QDir::setCurrent(dir.path());
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simArgs = QStringList{"--types", "Vexor.tp", "--link", dir.path(), "--com", "2", "--baud", "115200"} + args;
        return run();
    }
    // Starts the simulator (again) with the same options on the same link.
    bool run()
    {
        proc.start(binaryPath("tivra-sim"), simArgs);
        if (!proc.waitForStarted(5000)) {
            error = proc.errorString();
            return false;
        }
        return true;
    }
    // Stops it as SIGTERM does: its pty closes and the link goes.
    bool stop()
    {
        proc.terminate();
        return proc.waitForFinished(10000) && !linked();
    }
    bool linked() const { return QFileInfo(dir.filePath("COM2")).isSymLink(); }
    ~SimRun()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(5000))
                proc.kill();
        }
        QDir::setCurrent(previous);
    }
};

} // namespace

class TestE2ELink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(binaryPath("tivra-sim")), "build the tivra-sim target first");
        QVERIFY2(QFile::exists(binaryPath("Vexor.tp")), "build the vexor_tp target first");
    }

    void liveValuesAlarmIdentifyAndSilence()
    {
        // The simulator is type 2 (МЛ7426: six values, four shown, decimals
        // 2, 1, 2, 1); the program starts without Tivrac.cfg on type 1, COM2.
        SimRun sim;
        QVERIFY2(sim.start({"--type", "2", "--baud", "19200", "--value", "1=7.25", "--value", "2=21.5", "--verbose"}),
                 qPrintable(sim.error));
        QProcess &simProc = sim.proc;
        const QTemporaryDir &dir = sim.dir;
        QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), 10000);

        Program p;
        QCOMPARE(p.ctx.inst.CurrentType, 1);
        QVERIFY2(p.ctx.link.PortOpen, qPrintable(p.shown()));

        // "Определить тип": the simulator's model name selects type 2.
        auto *identify = p.fpodkl->findChild<QPushButton *>("BitBtn1");
        QVERIFY(identify);
        QCOMPARE(identify->text(), QString("Определить тип"));
        identify->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.ctx.inst.CurrentType, 2, 15000);
        QCOMPARE(p.fpodkl->findChild<QComboBox *>("ComboBox2")->currentIndex(), 1);
        QVERIFY2(p.fpodkl->statusText().endsWith(" МЛ7426"), qPrintable(p.fpodkl->statusText()));
        // The title comes in the instrument's character set: М, which the set
        // lacks, is sent as the Latin M.
        QVERIFY2(p.fpodkl->statusText().startsWith("MЛ7426"), qPrintable(p.fpodkl->statusText()));

        // "Автонастройка": the simulator's configuration block becomes the
        // channel set and cf.bin; МЛ7426's first parameter (electrode 1) is
        // "1", so the first label is "pH".
        auto *autoConfig = p.fpodkl->findChild<QPushButton *>("BitBtn2");
        QVERIFY(autoConfig);
        QCOMPARE(autoConfig->text(), QString("Автонастройка"));
        autoConfig->click();
        QTRY_COMPARE_WITH_TIMEOUT(int(p.ctx.inst.ConfigRead), 1, 15000);
        QCOMPARE(p.fpodkl->statusText(), QString("1-OK!"));
        QCOMPARE(p.form1->label(1)->text(), QString("pH"));
        QVERIFY(QFileInfo(dir.filePath("cf.bin")).size() > 0);
        QVERIFY2(p.prompts.errors.isEmpty(), qPrintable(p.shown()));

        // Live values with the channel's decimals, right-aligned to 10.
        QTRY_COMPARE_WITH_TIMEOUT(p.form1->edit(1)->text(), QString("      7.25"), 15000);
        QCOMPARE(p.form1->edit(2)->text(), QString("      21.5"));
        const QRegularExpression twoDecimals("^ *-?\\d+\\.\\d\\d$");
        QVERIFY2(twoDecimals.match(p.form1->edit(3)->text()).hasMatch(), qPrintable(p.form1->edit(3)->text()));
        QVERIFY(!panelRed(*p.form1));

        // The alarm bit turns the panel red, and clearing it turns it back.
        ::kill(pid_t(simProc.processId()), SIGUSR1);
        QTRY_VERIFY_WITH_TIMEOUT(panelRed(*p.form1), 10000);
        ::kill(pid_t(simProc.processId()), SIGUSR1);
        QTRY_VERIFY_WITH_TIMEOUT(!panelRed(*p.form1), 10000);

        // The simulator stops answering: after three unanswered polls the value
        // fields are emptied.
        simProc.write("silent on\n");
        QTRY_VERIFY_WITH_TIMEOUT(p.form1->edit(1)->text().isEmpty(), 20000);
        QVERIFY(p.form1->edit(2)->text().isEmpty());
        // And it comes back when the simulator answers again.
        simProc.write("silent off\n");
        QTRY_COMPARE_WITH_TIMEOUT(p.form1->edit(1)->text(), QString("      7.25"), 15000);
    }

    // "Прием архива" from a simulator that damages two records and cuts a
    // third short: every record arrives once, the graph opens.
    void archiveDownload()
    {
        SimRun sim;
        QVERIFY2(sim.start({"--type", "1", "--pace", "--records", "200", "--damage-records", "50,120",
                            "--cut-record", "170"}),
                 qPrintable(sim.error));
        QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), 10000);

        Program p;
        QVERIFY2(p.ctx.link.PortOpen, qPrintable(p.shown()));
        p.w.FGR->findChild<QAction *>("N6")->trigger();
        QCOMPARE(p.prompts.warnings, QStringList{"Файл График.txt будет удален"});
        QVERIFY(p.w.Fparh->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(p.w.Fparh->statusText(), QString("OK!"), 30000);
        QCOMPARE(p.ctx.trend.count(), 200);
        QCOMPARE(p.w.Fparh->receivedGauge(), 100);
        QCOMPARE(p.w.Fparh->errorGauge(), 3);
        QCOMPARE(p.w.Fprosm->list()->model()->rowCount(), 200);
        for (int k = 2; k <= 200; ++k)
            QVERIFY(p.ctx.trend.TrendTime(k) > p.ctx.trend.TrendTime(k - 1));   // no gap, no duplicate
        QVERIFY(p.w.Fprosm->list()->model()->index(169, 0).data().toString().endsWith("   170"));
        QVERIFY(p.w.FGR->isVisible());
    }

    // "Прием архива" of 1000 records, the first, the last and two neighbours
    // damaged once: the viewer's lines are the simulator's, line for line.
    void archiveDownloadIsExact()
    {
        SimRun sim;
        QVERIFY2(sim.start({"--type", "1", "--records", "1000", "--damage-records", "1,500,501,1000",
                            "--archive-lines", sim.dir.filePath("archive.txt")}),
                 qPrintable(sim.error));
        QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), 10000);
        QList<QByteArray> expected = readFile(sim.dir.filePath("archive.txt")).split('\n');
        QCOMPARE(expected.size(), 1001);
        QVERIFY(expected.takeLast().isEmpty());
        for (QByteArray &line : expected) {
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
        }

        Program p;
        QVERIFY2(p.ctx.link.PortOpen, qPrintable(p.shown()));
        p.w.FGR->findChild<QAction *>("N6")->trigger();
        QCOMPARE(p.prompts.warnings, QStringList{"Файл График.txt будет удален"});
        QTRY_COMPARE_WITH_TIMEOUT(p.w.Fparh->statusText(), QString("OK!"), 60000);
        QCOMPARE(p.ctx.trend.count(), 1000);
        QCOMPARE(p.w.Fparh->errorGauge(), 4);
        const QAbstractItemModel *list = p.w.Fprosm->list()->model();
        QCOMPARE(list->rowCount(), 1000);
        for (int k = 1; k <= 1000; ++k) {
            const QString shown = list->index(k - 1, 0).data().toString();
            if (p.ctx.trend.keptLine(k).toByteArray() != expected[k - 1] || shown != Cp1251ToQString(expected[k - 1]))
                QFAIL(qPrintable(QString("record %1: \"%2\", simulator \"%3\"").arg(k).arg(shown, expected[k - 1])));
        }
        QVERIFY(p.w.FGR->isVisible());
        QVERIFY2(p.prompts.errors.isEmpty(), qPrintable(p.shown()));
    }

    // "Автонастройка" on МЛ7415 with electrode "3": the first pair of the
    // panel becomes millivolts without decimals, and cf.bin is the
    // simulator's block.
    void autoConfigMillivolts()
    {
        SimRun sim;
        QVERIFY2(sim.start({"--type", "1", "--param", "1=3", "--value", "1=-412.6"}), qPrintable(sim.error));
        QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), 10000);
        const QByteArray block = simBlock(1, {{1, "3"}});
        QVERIFY(!block.isEmpty());

        Program p;
        QVERIFY2(p.ctx.link.PortOpen, qPrintable(p.shown()));
        // Type 1's own channel set first: pH with 2 decimals.
        QCOMPARE(p.form1->label(1)->text(), QString("pH"));
        QTRY_COMPARE_WITH_TIMEOUT(p.form1->edit(1)->text(), QString("   -412.60"), 15000);

        p.fpodkl->findChild<QPushButton *>("BitBtn2")->click();
        QTRY_COMPARE_WITH_TIMEOUT(int(p.ctx.inst.ConfigRead), 1, 15000);
        QCOMPARE(p.fpodkl->statusText(), QString("1-OK!"));
        QCOMPARE(p.form1->label(1)->text(), QString("E,мВ"));
        QTRY_COMPARE_WITH_TIMEOUT(p.form1->edit(1)->text(), QString("      -413"), 15000);
        QCOMPARE(readFile("cf.bin").toHex(' '), block.toHex(' '));
        QVERIFY2(p.prompts.errors.isEmpty(), qPrintable(p.shown()));
    }

    // "Передача" with period 15 from "Настройка архива": a fresh read gives
    // the simulator's block with only the period byte changed.
    void archivePeriodReachesSimulator()
    {
        SimRun sim;
        QVERIFY2(sim.start({"--type", "1"}), qPrintable(sim.error));
        QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), 10000);
        QByteArray block = simBlock(1, {});
        const int periodAt = 15 + 45 * 4 + 10;
        QVERIFY(block.size() > periodAt);
        QVERIFY(uint8_t(block[periodAt]) != 15);

        Program p;
        QVERIFY2(p.ctx.link.PortOpen, qPrintable(p.shown()));
        // The link is up once a poll has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.link.LinkOpen, 15000);
        p.w.FGR->findChild<QAction *>("N7")->trigger();
        QVERIFY(p.w.Fnarh->isVisible());
        auto *send = p.w.Fnarh->findChild<QPushButton *>("BitBtn2");
        QVERIFY(send);
        QCOMPARE(send->text(), QString("Передача"));
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 15000);
        QCOMPARE(readFile("cf.bin").toHex(' '), block.toHex(' '));
        auto *period = p.w.Fnarh->findChild<QSpinBox *>("SpinEdit1");
        QCOMPARE(period->value(), int(uint8_t(block[periodAt])));

        period->setValue(15);
        send->click();
        p.w.Fnarh->setStatusText(QString());   // the write is sent at a later tick
        QTRY_COMPARE_WITH_TIMEOUT(p.w.Fnarh->statusText(), QString("1-OK!"), 15000);

        block[periodAt] = char(15);
        p.fpodkl->findChild<QPushButton *>("BitBtn2")->click();
        QTRY_COMPARE_WITH_TIMEOUT(readFile("cf.bin").toHex(' '), block.toHex(' '), 15000);
        QVERIFY2(p.prompts.errors.isEmpty(), qPrintable(p.shown()));
    }

    // The simulator stops under the running program and starts again on the
    // same COM2: the port is reported lost on the panel and in the connection
    // dialog, the program idles meanwhile, and values and recording come back
    // by themselves, without a message box.
    void simulatorStoppedAndStartedAgain()
    {
        SimRun sim;
        QVERIFY2(sim.start({"--type", "1", "--value", "1=7.25"}), qPrintable(sim.error));
        QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), 10000);

        Program p;
        QVERIFY2(p.ctx.link.PortOpen, qPrintable(p.shown()));
        const QString title = p.form1->windowTitle();
        QVERIFY(!title.isEmpty());
        // Recording every second, as the graph window's controls set it.
        QVERIFY(p.w.FGR->openFromPanel());
        p.w.FGR->findChild<QSpinBox *>("SpinEdit1")->setValue(1);
        QVERIFY(p.w.FGR->findChild<QCheckBox *>("CheckBox4")->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(p.form1->edit(1)->text(), QString("      7.25"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.trend.count() >= 2, 15000);

        QVERIFY(sim.stop());
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.link.PortLost, 10000);
        QCOMPARE(p.form1->windowTitle(), "COM2 отключен — " + title);
        QVERIFY(p.form1->edit(1)->text().isEmpty());
        // The connection dialog opened from the panel meanwhile says why.
        p.form1->N4Click();
        QVERIFY(p.fpodkl->isVisible());
        QCOMPARE(p.fpodkl->statusText(), QString("COM2 отключен, ожидание подключения"));
        const int kept = p.ctx.trend.count();

        // A sanity bound on the CPU the program takes meanwhile: far above
        // idling, far below a core spinning on the dead line.
        const double before = processCpuSeconds();
        QTest::qWait(3000);
        const double used = processCpuSeconds() - before;
        qInfo("CPU while the port was lost: %.3f s in 3 s", used);
        QVERIFY2(used < 0.5, qPrintable(QString("%1 s of CPU in 3 s").arg(used)));
        QVERIFY(p.ctx.link.PortLost);
        QCOMPARE(p.ctx.trend.count(), kept);   // no points for the gap

        QVERIFY2(sim.run(), qPrintable(sim.error));
        QTRY_COMPARE_WITH_TIMEOUT(p.form1->edit(1)->text(), QString("      7.25"), 20000);
        QCOMPARE(p.form1->windowTitle(), title);
        QVERIFY(!p.ctx.link.PortLost);
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.trend.count() >= kept + 2, 15000);
        QVERIFY2(p.prompts.messages.isEmpty() && p.prompts.errors.isEmpty(), qPrintable(p.shown()));
    }
};

QTEST_MAIN(TestE2ELink)
#include "tst_e2e_link.moc"
