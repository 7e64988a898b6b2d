// "Прием архива" through the program's windows, with the engine ticked by the
// test over the instrument model in process: the warning, the emptied trend
// and table file, the reception window's gauges and status line, the viewer's
// list, and the graph opening at the end.
#include <QtTest>

#include <QCheckBox>
#include <QListView>
#include <QStatusBar>

#include "app/ui/TForm1.h"
#include "archive/ArchiveDownload.h"
#include "archive/ui/TFparh.h"
#include "archive/ui/TFprosm.h"
#include "link/LinkEngine.h"
#include "link/Protocol.h"
#include "trend/TableFile.h"
#include "tests/app/ModelProgram.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "tests/trend/TrendTestSupport.h"
#include "trend/ui/TFGR.h"

namespace {
// The program over the model of device type 1, in a start folder of its own.
struct Program : ModelProgram<RecordingPrompts> {
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            port.tick();
            w.engine->LinkTick();
        }
    }
    QCheckBox *recording() { return control<QCheckBox>(*w.FGR, "CheckBox4"); }
    // One recorder sample: the engine ticked until a poll reply came, then
    // the recorder run at a clock moved past the sample interval.
    bool sample()
    {
        ctx.link.NewSample = 0;
        for (int i = 0; i < 60 && !ctx.link.NewSample; ++i)
            tick();
        const int before = ctx.trend.count();
        clock.t = clock.t.addSecs(60);
        w.Form1->Timer2Timer();
        return ctx.trend.count() == before + 1;
    }
};

} // namespace

class TestArchiveWindows : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<StartDirectory>();
        QVERIFY(dir->addTypeFile());
    }
    void cleanup() { dir.reset(); }

    void downloadOpensGraph()
    {
        Program p;
        QVERIFY(p.ctx.link.PortOpen);
        p.inst.setArchiveRecords(25);
        writeFile(dir->file("График.txt"), "old table\r\n");
        p.recording()->setChecked(true);
        p.port.line().faults.damageRecords = {12};

        control<QAction>(*p.w.FGR, "N6")->trigger();
        QCOMPARE(p.prompts.warnings, QStringList{"Файл График.txt будет удален"});
        QVERIFY(!QFile::exists(dir->file("График.txt")));
        QVERIFY(!p.recording()->isChecked());
        QVERIFY(p.w.Fparh->isVisible());
        QVERIFY(p.w.Fprosm->isVisible());
        QCOMPARE(p.w.Fprosm->windowTitle(), QString("Таблица: График.txt"));
        QCOMPARE(p.ctx.files.TableFileName, QString("График.txt"));
        QVERIFY(!p.w.FGR->isVisible());

        for (int i = 0; i < 400 && p.w.Fparh->statusText() != "OK!"; ++i)
            p.tick();
        QCOMPARE(p.w.Fparh->statusText(), QString("OK!"));
        QCOMPARE(p.w.Fparh->receivedGauge(), 100);
        QCOMPARE(p.w.Fparh->errorGauge(), 1);
        QCOMPARE(p.ctx.trend.count(), 25);
        QCOMPARE(p.w.Fprosm->list()->model()->rowCount(), 25);
        QCOMPARE(p.w.Fprosm->list()->model()->index(19, 0).data().toString(),
                 QString::fromLatin1(p.ctx.trend.keptLine(20).toByteArray()));
        QVERIFY(p.w.Fprosm->list()->model()->index(19, 0).data().toString().endsWith("   20"));
        QVERIFY(p.w.FGR->isVisible());   // the finish opens the graph
    }

    // The box closed: nothing changes, nothing is asked for.
    void warningClosed()
    {
        Program p;
        writeFile(dir->file("График.txt"), "old table\r\n");
        p.prompts.warnOkAnswer = false;
        const int before = p.ctx.trend.count();
        control<QAction>(*p.w.FGR, "N6")->trigger();
        QVERIFY(QFile::exists(dir->file("График.txt")));
        QCOMPARE(p.ctx.trend.count(), before);
        QCOMPARE(p.ctx.link.RequestedCommand, uint8_t(0));
        QVERIFY(!p.w.Fparh->isVisible());
    }

    // Without the link the start goes on: the request waits for the link.
    void linkNotOpen()
    {
        Program p;
        p.ctx.link.PortOpen = 0;
        p.tick();
        control<QAction>(*p.w.FGR, "N6")->trigger();
        QCOMPARE(p.w.Fparh->statusText(), QString("Соединение не установлено"));
        QCOMPARE(p.ctx.link.RequestedCommand, uint8_t(0x40));
        p.tick(30);
        QVERIFY(p.port.written().isEmpty());
    }

    // Samples recorded, then "Автонастройка" reads a configuration with other
    // decimals: the viewer's lines are made again once in the new format, its
    // header follows, "Сохранить как" writes what "График.txt" holds, and the
    // next sample adds its own line without making the others again.
    void readConfigurationRemakesViewerLines()
    {
        Program p;
        QVERIFY(p.inst.setParam(1, "3"));   // channel 1 in millivolts: 0 decimals
        p.recording()->setChecked(true);
        for (int k = 0; k < 3; ++k)
            QVERIFY(p.sample());
        const int decimalsBefore = p.ctx.inst.channels().Decimals[1];
        QCOMPARE(decimalsBefore, 2);
        const QByteArray firstBefore = p.ctx.trend.keptLine(1).toByteArray();
        LogListener changes;
        p.ctx.trend.addListener(&changes);

        p.ctx.link.request(CmdReadConfig);
        for (int i = 0; i < 60 && !p.ctx.inst.ConfigRead; ++i)
            p.tick();
        QCOMPARE(int(p.ctx.inst.ConfigRead), 1);
        QCOMPARE(int(p.ctx.inst.channels().Decimals[1]), 0);
        QCOMPARE(changes.log, QStringList{"lines"});
        const TChannelSet &cs = p.ctx.inst.channels();
        const int n = p.ctx.inst.ChannelCount;
        QVERIFY(p.ctx.trend.keptLine(1).toByteArray() != firstBefore);
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(p.ctx.trend.keptLine(r).toByteArray(), TableLine(p.ctx.trend, r, cs, n));
        QVERIFY(p.w.Fprosm->headerText().contains(QStringLiteral("E,мВ")));

        p.prompts.fileAnswer = dir->file("saved.txt");
        control<QAction>(*p.w.FGR, "N3")->trigger();
        QVERIFY(wrtekgr(p.ctx.trend, p.ctx.inst, dir->path(), p.prompts));
        QCOMPARE(readFile(dir->file("saved.txt")), readFile(dir->file("График.txt")));

        changes.log.clear();
        QVERIFY(p.sample());
        QCOMPARE(changes.log, QStringList{"append 4 1"});
        QCOMPARE(p.ctx.trend.keptLine(4).toByteArray(), TableLine(p.ctx.trend, 4, cs, n));
        p.ctx.trend.removeListener(&changes);
    }

private:
    std::unique_ptr<StartDirectory> dir;
};

QTEST_MAIN(TestArchiveWindows)
#include "tst_archivewindows.moc"
