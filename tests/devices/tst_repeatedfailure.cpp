// A failure met at every run of a timer: one box per failure and reason, a
// success ending the failure; and the gate every box of a timer goes
// through: one standing box per text.
#include <QtTest>
#include <memory>

#include "devices/BoxGate.h"
#include "devices/RepeatedFailure.h"
#include "tests/support/Doubles.h"

namespace {
// Recording prompts whose error box runs `whileOpen` as its message loop would
// run timers.
class BoxPrompts : public RecordingPrompts {
public:
    void error(const QString &text) override
    {
        RecordingPrompts::error(text);
        if (whileOpen)
            whileOpen();
    }
    std::function<void()> whileOpen;
};

// Recording prompts whose told boxes stand until the test closes them.
class StandingPrompts : public RecordingPrompts {
public:
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override
    {
        (kind == BoxKind::Error ? errors : messages) << text;
        standing << text;
        whenClosed << closed;
    }
    void close(const QString &text)
    {
        const qsizetype k = standing.indexOf(text);
        QVERIFY(k >= 0);
        standing.removeAt(k);
        const std::function<void()> closed = whenClosed.takeAt(k);
        if (closed)
            closed();
    }
    QStringList standing;
    QList<std::function<void()>> whenClosed;
};
}

class TestRepeatedFailure : public QObject {
    Q_OBJECT
private slots:
    // Runs one after another: F<reason> a failure, S a success. The boxes
    // shown are the reasons listed.
    void boxesPerFailure_data()
    {
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("one failure, many runs") << QStringList(200, "FДиск заполнен") << QStringList{"Диск заполнен"};
        QTest::newRow("reason changes")
            << QStringList{"FДиск заполнен", "FДиск заполнен", "FОтказано в доступе", "FОтказано в доступе"}
            << QStringList{"Диск заполнен", "Отказано в доступе"};
        QTest::newRow("reason changes back")
            << QStringList{"FA", "FB", "FA"} << QStringList{"A", "B", "A"};
        QTest::newRow("success ends the failure")
            << QStringList{"FДиск заполнен", "FДиск заполнен", "S", "S", "FДиск заполнен", "FДиск заполнен"}
            << QStringList{"Диск заполнен", "Диск заполнен"};
        QTest::newRow("successes only") << QStringList{"S", "S"} << QStringList{};
        QTest::newRow("no reason: no box") << QStringList{"F", "F", "FДиск заполнен", "F"}
                                           << QStringList{"Диск заполнен"};
    }
    void boxesPerFailure()
    {
        QFETCH(QStringList, runs);
        QFETCH(QStringList, boxes);
        RecordingPrompts prompts;
        RepeatedFailure f(prompts);
        for (const QString &r : runs) {
            if (r == "S") {
                f.succeeded();
                QVERIFY(!f.failing());
                QCOMPARE(f.toldReason(), QString());
            } else {
                f.failed(r.mid(1));
                QVERIFY(f.failing());
            }
        }
        QCOMPARE(prompts.errors, boxes);
    }

    // Boxes of timers and reply steps go through one gate: while a box stands,
    // no second one with its text opens, whoever raises it (the autosave's
    // repeated failure, a reply step's error, a message); other texts open
    // their own. Closed, a text may open again; the gate may go before a box
    // does.
    void oneStandingBoxPerText()
    {
        StandingPrompts prompts;
        auto gate = std::make_unique<BoxGate>(prompts);
        RepeatedFailure autosave(*gate);
        const QString denied = "Отказано в доступе";
        autosave.failed(denied);
        gate->error(denied);                    // cf.bin, the same reason
        gate->message(denied);
        for (int i = 0; i < 20; ++i) {
            autosave.succeeded();
            autosave.failed(denied);           // told again, but it stands
        }
        QCOMPARE(prompts.standing, QStringList{denied});
        QCOMPARE(autosave.toldReason(), denied);
        QVERIFY(gate->standing(denied));

        gate->error("Диск заполнен");
        QCOMPARE(prompts.standing, (QStringList{denied, "Диск заполнен"}));
        QCOMPARE(gate->standingCount(), 2);

        prompts.close(denied);
        QVERIFY(!gate->standing(denied));
        autosave.succeeded();
        autosave.failed(denied);
        QCOMPARE(prompts.errors, (QStringList{denied, "Диск заполнен", denied}));
        QVERIFY(prompts.messages.isEmpty());

        // The user closes a box after the program has let go of the gate.
        gate.reset();
        prompts.close(denied);
        QCOMPARE(prompts.standing, QStringList{"Диск заполнен"});
    }

    // Prompts that wait until the box is closed run events meanwhile (a
    // modal box's loop): a failure met there does not open its text again,
    // so boxes never nest without end; a success there ends the failure, and
    // the next one after the box is told again.
    void noBoxInsideItsOwnBox()
    {
        BoxPrompts prompts;
        BoxGate gate(prompts);
        RepeatedFailure f(gate);
        int nested = 0;
        prompts.whileOpen = [&] {
            for (int i = 0; i < 50; ++i) {
                ++nested;
                f.succeeded();
                f.failed("Диск заполнен");
                gate.error("Диск заполнен");
            }
        };
        f.failed("Диск заполнен");
        QCOMPARE(nested, 50);
        QCOMPARE(prompts.errors, QStringList{"Диск заполнен"});
        QVERIFY(!gate.standing("Диск заполнен"));
        prompts.whileOpen = nullptr;
        f.succeeded();
        f.failed("Диск заполнен");
        QCOMPARE(prompts.errors.size(), 2);
    }

    // Questions and file dialogs want an answer: the gate asks each time.
    void gatePassesQuestions()
    {
        RecordingPrompts prompts;
        prompts.yesAnswer = false;
        prompts.fileAnswer = "0503.txt";
        BoxGate gate(prompts);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!gate.askYesNo("Печатать?"));
            QVERIFY(gate.confirm("Продолжить?"));
            QCOMPARE(gate.saveFileName({}), QString("0503.txt"));
        }
        QCOMPARE(prompts.questions.size(), 2);
        QCOMPARE(prompts.confirms.size(), 2);
        QCOMPARE(prompts.dialogs.size(), 2);
    }

    // run: the attempt's error box is the reason, told once per failure; its
    // other boxes are shown as asked; its result is returned.
    void runHoldsTheAttemptsError()
    {
        RecordingPrompts prompts;
        prompts.confirmAnswer = false;
        RepeatedFailure f(prompts);
        bool ok = false;
        bool answer = true;
        const auto attempt = [&](Prompts &p) {
            answer = p.confirm("Продолжить?");
            if (!ok) {
                p.error("Нет места на устройстве");
                p.error("второе");
            }
            return ok;
        };
        for (int i = 0; i < 30; ++i)
            QVERIFY(!f.run(attempt));
        QCOMPARE(prompts.errors, QStringList{"Нет места на устройстве"});
        QCOMPARE(prompts.confirms.size(), 30);
        QVERIFY(!answer);
        ok = true;
        QVERIFY(f.run(attempt));
        QVERIFY(!f.failing());
        ok = false;
        QVERIFY(!f.run(attempt));
        QCOMPARE(prompts.errors, (QStringList{"Нет места на устройстве", "Нет места на устройстве"}));
    }
};

QTEST_GUILESS_MAIN(TestRepeatedFailure)
#include "tst_repeatedfailure.moc"
