// Boxes that a timer would raise again and again, counted on the program's
// windows over the instrument model: a table that cannot be written and a
// graph range the chart refuses, minutes of 100 ms ticks on a clock the test
// moves. A box's message loop is played by the test: while a box is "open" the
// timers go on ticking, as they do under a modal box.
#include <QtTest>

#include <QCheckBox>
#include <QSpinBox>

#include "app/ui/TForm1.h"
#include "devices/ChannelSet.h"
#include "link/LinkEngine.h"
#include "tests/app/ModelProgram.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "tests/support/FullDisk.h"
#include "trend/ui/TFGR.h"

namespace {
// Error boxes recorded; each stays open for `openTicks` ticks of the timers,
// which may open boxes inside it (depth counted). Past a depth of 10 a box
// closes at once, so that a program that nests without end still ends.
class ModalPrompts : public RecordingPrompts {
public:
    void error(const QString &text) override
    {
        RecordingPrompts::error(text);
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (depth <= 10 && whileOpen)
            for (int i = 0; i < openTicks; ++i)
                whileOpen();
        --depth;
    }
    std::function<void()> whileOpen;
    int openTicks = 20;
    int depth = 0;
    int maxDepth = 0;
};

// The program over the model of device type 1, both timers ticked by the test.
struct Program : ModelProgram<ModalPrompts> {
    int ticks = 0;

    Program() { prompts.whileOpen = [this] { tick(); }; }
    // 100 ms: the link engine's tick, the recorder's run, then the events
    // queued meanwhile (a queued box among them).
    void tick()
    {
        ++ticks;
        clock.t = clock.t.addMSecs(100);
        port.tick();
        w.engine->LinkTick();
        w.Form1->Timer2Timer();
        QCoreApplication::processEvents();
    }
    // Ticks until the clock has moved by `seconds` from now; boxes opened
    // meanwhile take their ticks from it.
    void run(int seconds)
    {
        const QDateTime until = clock.t.addSecs(seconds);
        while (clock.t < until)
            tick();
    }
    // The graph open and recording, one sample a second, autosave every minute.
    void record()
    {
        w.Form1->N1Click();
        control<QSpinBox>(*w.FGR, "SpinEdit1")->setValue(1);
        control<QSpinBox>(*w.FGR, "SpinEdit3")->setValue(1);
        control<QCheckBox>(*w.FGR, "CheckBox4")->setChecked(true);
    }
};
} // namespace

class TestTimerBoxes : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<StartDirectory>();
        QVERIFY(dir->addTypeFile());
    }
    void cleanup() { dir.reset(); }

    // "График.txt" cannot be written for minutes: one box per failure and
    // reason, none inside another; recording goes on; a write that succeeds
    // ends the failure, so the next one is told again.
    void unwritableTable()
    {
        Program p;
        p.record();
        const QString table = dir->file("График.txt");

        // A folder in the table's place.
        QVERIFY(QDir(dir->path()).mkdir("График.txt"));
        p.run(4 * 60);
        QVERIFY(p.ctx.link.LinkOpen);
        QCOMPARE(p.prompts.errors.size(), 1);
        QCOMPARE(p.prompts.maxDepth, 1);
        QVERIFY(p.ctx.trend.count() > 100);   // samples kept coming

        // Another reason: a full disk.
        QVERIFY(QDir(dir->path()).rmdir("График.txt"));
        {
            FileSizeLimit full(0);
            QVERIFY(full.ok);
            p.run(3 * 60);
        }
        QCOMPARE(p.prompts.errors.size(), 2);
        QVERIFY(p.prompts.errors.at(1) != p.prompts.errors.at(0));
        QVERIFY(!QFile::exists(table));

        // Written at the next period; no box.
        p.run(90);
        QCOMPARE(p.prompts.errors.size(), 2);
        QVERIFY(QFileInfo(table).size() > 0);

        // Failing again after the success: told again, once.
        QVERIFY(QFile::remove(table));
        QVERIFY(QDir(dir->path()).mkdir("График.txt"));
        p.run(3 * 60);
        QCOMPARE(p.prompts.errors.size(), 3);
        QCOMPARE(p.prompts.errors.at(2), p.prompts.errors.at(0));
        QCOMPARE(p.prompts.maxDepth, 1);
        QVERIFY(p.ticks >= 10 * 60 * 10);
    }

    // A channel's graph range set upside down while recording: the chart
    // refuses it at every sample; one box, not one nested in another at each
    // sample. Mended, the curve goes on; broken again, one more box.
    void invalidRangeWhileRecording()
    {
        Program p;
        p.record();
        QVERIFY(p.w.FGR->isVisible());
        p.run(10);
        QVERIFY(p.prompts.errors.isEmpty());

        TChannelSet &cs = p.ctx.inst.channels();
        const float min = cs.GraphMin[1], max = cs.GraphMax[1];
        cs.GraphMin[1] = 50;
        cs.GraphMax[1] = 10;
        const int before = p.ctx.trend.count();
        p.run(3 * 60);
        QCOMPARE(p.prompts.errors, QStringList{"Axis Maximum Value must be >= Minimum"});
        QCOMPARE(p.prompts.maxDepth, 1);
        QVERIFY(p.ctx.trend.count() - before > 100);

        cs.GraphMin[1] = min;
        cs.GraphMax[1] = max;
        p.run(10);
        cs.GraphMin[1] = 50;
        cs.GraphMax[1] = 10;
        p.run(60);
        QCOMPARE(p.prompts.errors.size(), 2);
        QCOMPARE(p.prompts.maxDepth, 1);
    }

private:
    std::unique_ptr<StartDirectory> dir;
};

QTEST_MAIN(TestTimerBoxes)
#include "tst_timerboxes.moc"
