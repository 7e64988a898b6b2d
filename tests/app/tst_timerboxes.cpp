// Boxes that the timers and the reply steps raise, on the program's windows
// over the instrument model: a table that cannot be written, cf.bin that
// cannot be written, a graph range the chart refuses. With the real boxes and
// the real timers, a box the user leaves unanswered stops neither polling nor
// recording, and a reason that stands in a box opens no second one, whoever
// meets it. With recorded boxes and the timers ticked by the test, minutes on
// a clock the test moves: one box per failure and reason.
#include <QtTest>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "app/ui/QtPrompts.h"
#include "app/ui/TForm1.h"
#include "devices/ChannelSet.h"
#include "link/LinkEngine.h"
#include "link/ui/TFpodkl.h"
#include "tests/app/ModelProgram.h"
#include "tests/support/Controls.h"
#include "tests/support/Doubles.h"
#include "tests/support/FullDisk.h"
#include "trend/ui/TFGR.h"

namespace {
// Recorded boxes; each told box stands for `standTicks` ticks of the program,
// then the user closes it.
class StandingPrompts : public RecordingPrompts {
public:
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override
    {
        (kind == BoxKind::Error ? errors : messages) << text;
        for (const Box &b : standing)
            if (b.text == text)
                ++sameTextStanding;
        standing.append({text, closed, standTicks});
    }
    // One tick of the program has passed.
    void age()
    {
        for (qsizetype k = standing.size(); k-- > 0;)
            if (--standing[k].ticksLeft <= 0) {
                const std::function<void()> closed = standing.takeAt(k).closed;
                if (closed)
                    closed();
            }
    }
    struct Box {
        QString text;
        std::function<void()> closed;
        int ticksLeft;
    };
    QList<Box> standing;
    int standTicks = 20;
    int sameTextStanding = 0;   // boxes opened while one of the same text stood
};

// The program's timers as the test's ticks.
template <class P>
struct Program : ModelProgram<P> {
    using ModelProgram<P>::w;
    using ModelProgram<P>::clock;
    using ModelProgram<P>::port;

    // 100 ms of the instrument and the clock: the sim and the clock move, the
    // link engine ticks.
    void linkTick()
    {
        clock.t = clock.t.addMSecs(100);
        port.tick();
        w.engine->LinkTick();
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

// Both timers ticked by the test; the boxes recorded and standing a while.
struct TickedProgram : Program<StandingPrompts> {
    int ticks = 0;

    // 100 ms: the link engine's tick, the recorder's run, the events queued
    // meanwhile (a queued box among them), then the user's boxes age.
    void tick()
    {
        ++ticks;
        linkTick();
        w.Form1->Timer2Timer();
        QCoreApplication::processEvents();
        prompts.age();
    }
    // Ticks until the clock has moved by `seconds` from now.
    void run(int seconds)
    {
        const QDateTime until = clock.t.addSecs(seconds);
        while (clock.t < until)
            tick();
    }
};

// The real boxes and the real timers, ten times as fast: each run of the
// link's timer is 100 ms of the instrument and the clock.
struct LiveProgram : Program<QtPrompts> {
    LiveProgram()
    {
        prompts.setMainWindow(w.Form1.get());
        w.Form1->show();
        w.Form1->linkTick = [this] { linkTick(); };
        for (QTimer *t : {w.Form1->Timer1, w.Form1->Timer2}) {
            t->setInterval(10);
            t->start();
        }
    }
};

QList<QMessageBox *> standingBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

// Looks at the boxes every few milliseconds, in any event loop (a box's own
// loop too): how many stood at most, the records added while a box stood,
// and `firstBox` run once when the first box is seen. A box that still stands
// `limitMs` after it was first seen is closed, so that a program that waits
// for the box inside a timer ends the test instead of hanging it.
class BoxWatch {
public:
    BoxWatch(const TrendBuffer &trend, int limitMs) : trend(trend), limitMs(limitMs)
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { look(); });
        poll.start(5);
    }
    std::function<void()> firstBox;
    int mostStanding = 0;
    QStringList texts;
    bool forced = false;
    int recordsWhileStanding() const { return seen ? lastCount - firstCount : 0; }

private:
    void look()
    {
        const QList<QMessageBox *> boxes = standingBoxes();
        mostStanding = std::max(mostStanding, int(boxes.size()));
        if (boxes.isEmpty())
            return;
        for (const QMessageBox *b : boxes)
            if (!texts.contains(b->text()))
                texts << b->text();
        if (!seen) {
            seen = true;
            firstCount = trend.count();
            since.start();
            if (firstBox)
                firstBox();
        }
        lastCount = trend.count();
        if (since.elapsed() > limitMs) {
            forced = true;
            for (QMessageBox *b : boxes)
                b->done(0);
        }
    }
    const TrendBuffer &trend;
    int limitMs;
    QTimer poll;
    QElapsedTimer since;
    bool seen = false;
    int firstCount = 0;
    int lastCount = 0;
};

// A folder in the file's place: neither the program nor root can write it.
bool blockFile(const StartDirectory &dir, const QString &name) { return QDir(dir.path()).mkdir(name); }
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

    // The box of an autosave that fails (raised in the recorder's run) or of
    // cf.bin that cannot be written ("Автонастройка", raised in the reply
    // step of the link's run), left unanswered across many sample intervals:
    // meanwhile the instrument is polled and a record is added every second.
    void boxLeftStandingRecordingGoesOn_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("autosave") << "График.txt";
        QTest::newRow("cf.bin") << "cf.bin";
    }
    void boxLeftStandingRecordingGoesOn()
    {
        QFETCH(QString, blocked);
        LiveProgram p;
        p.record();
        QVERIFY(blockFile(*dir, blocked));
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.trend.count() >= 2, 10000);
        BoxWatch watch(p.ctx.trend, 8000);
        if (blocked == "cf.bin")
            control<QPushButton>(*p.w.Fpodkl, "BitBtn2")->click();   // "Автонастройка"
        else
            p.ctx.trend.AutosaveTime = 1;   // due at the recorder's next run

        QTRY_VERIFY_WITH_TIMEOUT(watch.recordsWhileStanding() >= 10, 20000);
        QVERIFY(!watch.forced);
        const QList<QMessageBox *> boxes = standingBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->icon(), QMessageBox::Critical);
        QCOMPARE(watch.mostStanding, 1);
        QVERIFY(p.ctx.link.LinkOpen);

        // Answered, the box goes; recording has not waited for it.
        boxes.first()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(standingBoxes().isEmpty());
        const int after = p.ctx.trend.count();
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.trend.count() >= after + 2, 10000);
    }

    // Neither cf.bin nor the table can be written: "Автонастройка" opens the
    // cf.bin box; left standing, the autosaves that fail again and again open
    // one box of their own, and a second "Автонастройка" none: never two boxes
    // of one text, whichever timer or reply step raised them.
    void oneBoxForOneReason()
    {
        LiveProgram p;
        p.record();
        QVERIFY(blockFile(*dir, "cf.bin"));
        QVERIFY(blockFile(*dir, "График.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.trend.count() >= 2, 10000);
        BoxWatch watch(p.ctx.trend, 8000);
        int autosaves = 0;
        watch.firstBox = [&] { p.ctx.trend.AutosaveTime = 1; };
        // A failed autosave is tried again a period later: here at once,
        // again and again while the box stands.
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, [&] {
            if (watch.recordsWhileStanding() > 0 && p.ctx.trend.AutosaveTime > 1) {
                ++autosaves;
                p.ctx.trend.AutosaveTime = 1;
            }
        });
        again.start(50);
        QPushButton *autoconfig = control<QPushButton>(*p.w.Fpodkl, "BitBtn2");   // "Автонастройка"
        autoconfig->click();

        QTRY_VERIFY_WITH_TIMEOUT(autosaves >= 3 || watch.forced, 20000);
        const quint32 good = p.ctx.link.PollsGood;
        autoconfig->click();
        // The block read again (polls follow it) and its copy refused again.
        QTRY_VERIFY_WITH_TIMEOUT(p.ctx.link.PollsGood > good + 1 || watch.forced, 20000);
        QVERIFY(!watch.forced);
        QCOMPARE(watch.texts.size(), 2);
        QVERIFY2(watch.texts.filter("cf.bin").size() == 1, qPrintable(watch.texts.join('\n')));
        QVERIFY2(watch.texts.filter("График.txt").size() == 1, qPrintable(watch.texts.join('\n')));
        QCOMPARE(watch.mostStanding, 2);
        QCOMPARE(standingBoxes().size(), 2);
        QVERIFY(QFileInfo(dir->file("График.txt")).isDir());
    }

    // "График.txt" cannot be written for minutes: one box per failure and
    // reason, never two of one text at once; recording goes on; a write that
    // succeeds ends the failure, so the next one is told again.
    void unwritableTable()
    {
        TickedProgram p;
        p.record();
        const QString table = dir->file("График.txt");

        QVERIFY(blockFile(*dir, "График.txt"));
        p.run(4 * 60);
        QVERIFY(p.ctx.link.LinkOpen);
        QCOMPARE(p.prompts.errors.size(), 1);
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
        QVERIFY(blockFile(*dir, "График.txt"));
        p.run(3 * 60);
        QCOMPARE(p.prompts.errors.size(), 3);
        QCOMPARE(p.prompts.errors.at(2), p.prompts.errors.at(0));
        QCOMPARE(p.prompts.sameTextStanding, 0);
        QVERIFY(p.ticks >= 10 * 60 * 10);
    }

    // A channel's graph range set upside down while recording: the chart
    // refuses it at every sample; one box, however long it stands. Mended,
    // the curve goes on; broken again, one more box.
    void invalidRangeWhileRecording()
    {
        TickedProgram p;
        p.prompts.standTicks = 600;   // a minute unanswered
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
        QVERIFY(p.ctx.trend.count() - before > 100);

        cs.GraphMin[1] = min;
        cs.GraphMax[1] = max;
        p.run(10);
        cs.GraphMin[1] = 50;
        cs.GraphMax[1] = 10;
        p.run(60);
        QCOMPARE(p.prompts.errors.size(), 2);
        QCOMPARE(p.prompts.sameTextStanding, 0);
    }

private:
    std::unique_ptr<StartDirectory> dir;
};

QTEST_MAIN(TestTimerBoxes)
#include "tst_timerboxes.moc"
