// A failure met at every run of a timer: one box per failure and reason, none
// nested in another, a success ending the failure.
#include <QtTest>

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

    // Runs that come in while the box is open (its message loop) show no
    // box of their own, whatever their reason; the failure they met is told
    // at the first run after the box was closed.
    void noBoxInsideABox()
    {
        BoxPrompts prompts;
        RepeatedFailure autosave(prompts);
        RepeatedFailure axis(prompts);
        int nested = 0;
        prompts.whileOpen = [&] {
            QVERIFY(RepeatedFailure::boxOpen());
            for (int i = 0; i < 50; ++i) {
                ++nested;
                autosave.failed("Диск заполнен");
                autosave.failed("Отказано в доступе");
                axis.failed("Axis Maximum Value must be >= Minimum");
            }
        };
        autosave.failed("Диск заполнен");
        QCOMPARE(nested, 50);
        QCOMPARE(prompts.errors, QStringList{"Диск заполнен"});
        QVERIFY(!RepeatedFailure::boxOpen());
        QVERIFY(axis.failing());

        prompts.whileOpen = nullptr;
        axis.failed("Axis Maximum Value must be >= Minimum");
        autosave.failed("Отказано в доступе");
        autosave.failed("Отказано в доступе");
        QCOMPARE(prompts.errors, (QStringList{"Диск заполнен", "Axis Maximum Value must be >= Minimum",
                                              "Отказано в доступе"}));
    }

    // A success inside the box's loop ends the failure: the next failure after
    // the box is told again.
    void successWhileBoxOpen()
    {
        BoxPrompts prompts;
        RepeatedFailure f(prompts);
        prompts.whileOpen = [&] {
            f.succeeded();
            f.failed("Диск заполнен");
        };
        f.failed("Диск заполнен");
        prompts.whileOpen = nullptr;
        QCOMPARE(prompts.errors.size(), 1);
        f.failed("Диск заполнен");
        QCOMPARE(prompts.errors.size(), 2);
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
