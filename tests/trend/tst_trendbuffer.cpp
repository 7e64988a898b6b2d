/*
 * Tests the trend buffer, a fixed-capacity ring of timed records addressed 1-based from the
 * oldest, and its viewer lines, which are either kept source text or table lines formatted from
 * the records. Helpers append records and read their times back. A LogListener collects the change
 * notifications the buffer sends, and the tests check them alongside the Dirty flag. The last
 * tests read a table file from a temporary directory and check when the exit save rewrites it.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "tests/trend/TrendTestSupport.h"
#include "trend/DateTime.h"
#include "trend/TableFile.h"

namespace {
// Appends one record at time t with channel 1 set to v and channel 2 to v * 10, so checks can tell
// the columns apart and see that they move together; text is the optional source line kept with
// it.
void add(TrendBuffer &tb, double t, double v, QByteArrayView text = {})
{
    const double vals[TrendRows] = {v, v * 10, 0, 0, 0, 0, 0, 0};
    QVERIFY(tb.append(t, vals, TrendRows, text));
}
QList<double> times(const TrendBuffer &tb)
{
    QList<double> out;
    // Records are numbered from 1 (oldest) to count(), not from 0.
    for (int r = 1; r <= tb.count(); ++r) out << tb.TrendTime(r);
    return out;
}
// Name of the live table file; the exit save writes it only when it is also the table shown.
const QString Live = QStringLiteral("График.txt");
} // namespace

class TestTrendBuffer : public QObject {
    Q_OBJECT
private slots:
    // Record r is the r-th oldest whatever the ring has done.
    void ringKeepsOrder()
    {
        TrendBuffer tb;
        // Times run 0 to TrendCapacity - 1, so record r starts with time r - 1.
        for (int i = 0; i < TrendCapacity; ++i) add(tb, i, i);
        QVERIFY(tb.full());
        const double extra[TrendRows] = {};
        QVERIFY(!tb.append(1e9, extra, TrendRows));   // full: nothing stored
        QCOMPARE(tb.count(), TrendCapacity);
        // Each step drops one record and appends one, moving the ring's start. After 2500 steps
        // record 1 has time 2500 and channel 2 at 25000, and record r has channel 1 at 2499 + r.
        for (int i = 0; i < 2500; ++i) {
            tb.dropOldest(1);
            add(tb, TrendCapacity + i, TrendCapacity + i);
        }
        QCOMPARE(tb.count(), TrendCapacity);
        QCOMPARE(tb.TrendTime(1), 2500.0);
        QCOMPARE(tb.TrendValues(2, 1), 25000.0);
        QCOMPARE(tb.TrendTime(TrendCapacity), double(TrendCapacity + 2499));
        // Steps of 997 sample records spread across the ring rather than checking each one.
        for (int r = 1; r <= TrendCapacity; r += 997) QCOMPARE(tb.TrendValues(1, r), double(2499 + r));
        // Dropping every record empties the buffer, and the next append becomes record 1 again.
        tb.dropOldest(TrendCapacity);
        QCOMPARE(tb.count(), 0);
        add(tb, 5, 5);
        QCOMPARE(tb.TrendTime(1), 5.0);
    }

    // The viewer's delete, near either end of a wrapped ring.
    void removeLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QList<double>>("left");
        QTest::newRow("first") << 0 << QList<double>{2, 3, 4, 5, 6};
        QTest::newRow("second") << 1 << QList<double>{1, 3, 4, 5, 6};
        QTest::newRow("middle") << 3 << QList<double>{1, 2, 3, 5, 6};
        QTest::newRow("last") << 5 << QList<double>{1, 2, 3, 4, 5};
        QTest::newRow("beyond moves nothing") << 6 << QList<double>{1, 2, 3, 4, 5, 6};
        QTest::newRow("negative") << -1 << QList<double>{1, 2, 3, 4, 5, 6};
    }
    void removeLine()
    {
        QFETCH(int, line);
        QFETCH(QList<double>, left);
        TrendBuffer tb;
        // Filling TrendCapacity - 3 records and dropping them all leaves the start three slots
        // before the end. Records 1 to 3 then sit at the end of storage and records 4 to 6 at its
        // beginning.
        for (int i = 0; i < TrendCapacity - 3; ++i) add(tb, -1, -1);
        tb.dropOldest(TrendCapacity - 3);   // the ring now wraps within the six records
        for (int i = 1; i <= 6; ++i) add(tb, i, i);
        tb.Dirty = false;
        LogListener log;
        tb.addListener(&log);
        const bool removed = tb.removeLine(line);
        QCOMPARE(removed, left.size() == 5);
        QCOMPARE(tb.Dirty, removed);
        QCOMPARE(times(tb), left);
        // Channel 2 still equals ten times the time, so each record's values shifted together with
        // its time.
        for (int r = 1; r <= tb.count(); ++r) QCOMPARE(tb.TrendValues(2, r), tb.TrendTime(r) * 10);
        QCOMPARE(log.log, removed ? QStringList{QString("remove %1").arg(line + 1)} : QStringList{});
    }

    // Kept source lines follow deletes and drops, and give way to table
    // lines made when asked for at the first appended record that has none.
    void sourceLines()
    {
        auto inst = makeInstrument(1, {1});
        TrendBuffer tb;
        tb.clear();
        add(tb, EncodeDateTime(2025, 1, 1, 0, 1, 0), 1, "A");
        add(tb, EncodeDateTime(2025, 1, 1, 0, 2, 0), 2, "B");
        add(tb, EncodeDateTime(2025, 1, 1, 0, 3, 0), 3, "C");
        QVERIFY(tb.hasKeptLines());
        tb.removeLine(1);
        QCOMPARE(ViewerLine(tb, 0, *inst), QByteArray("A"));
        QCOMPARE(ViewerLine(tb, 1, *inst), QByteArray("C"));
        tb.dropOldest(1);
        QCOMPARE(ViewerLine(tb, 0, *inst), QByteArray("C"));
        LogListener log;
        tb.addListener(&log);
        add(tb, EncodeDateTime(2025, 1, 1, 0, 4, 0), 4);
        QCOMPARE(log.log, (QStringList{"lines", "append 2 1"}));
        QVERIFY(!tb.hasKeptLines());
        QCOMPARE(ViewerLine(tb, 0, *inst), QByteArray("01.01.25 0:03:00    3,0"));
        QCOMPARE(ViewerLine(tb, 1, *inst), QByteArray("01.01.25 0:04:00    4,0"));
        QCOMPARE(ViewerLine(tb, 2, *inst), QByteArray());
    }

    // Deleting the line of a table line that could not be read removes that
    // line only; the last record stays.
    void removeExtraLineKeepsRecords()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(Live), "01.01.25 0:00:01   1,0\r\n01.01.25 0:00:02   2,0\r\nbad line\r\n");
        TrendBuffer tb;
        RecordingPrompts prompts;
        // The unreadable third line becomes a viewer line with no record behind it, so lines
        // outnumber records.
        rdtekgr(tb, Live, dir.path(), 2025, prompts);
        QCOMPARE(tb.count(), 2);
        QCOMPARE(tb.lineCount(), 3);
        LogListener log;
        tb.addListener(&log);
        // Removing it returns false because no record went; Dirty stays unset and only a "lines"
        // change is sent.
        QVERIFY(!tb.removeLine(2));
        QCOMPARE(tb.count(), 2);
        QCOMPARE(tb.lineCount(), 2);
        QVERIFY(!tb.Dirty);
        QCOMPARE(log.log, QStringList{"lines"});
    }

    // The exit save writes "График.txt" exactly when it holds changes not yet
    // written and is the table shown.
    void saveAtExit_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("written");
        QTest::newRow("unchanged") << "none" << Live << false;
        QTest::newRow("sample recorded") << "append" << Live << true;
        QTest::newRow("record deleted") << "delete" << Live << true;
        QTest::newRow("archive received") << "archive" << Live << true;
        QTest::newRow("cleared") << "clear" << Live << true;
        QTest::newRow("saved since") << "append+save" << Live << false;
        QTest::newRow("other table shown") << "append" << "/elsewhere/t.txt" << false;
    }
    void saveAtExit()
    {
        QFETCH(QString, change);
        QFETCH(QString, table);
        QFETCH(bool, written);
        QTemporaryDir dir;
        // Two valid lines, read in as records; as the unchanged row shows, reading alone leaves
        // nothing to save.
        const QByteArray old = "01.01.25 0:00:01   1,0\r\n01.01.25 0:00:02   2,0\r\n";
        writeFile(dir.filePath(Live), old);
        auto inst = makeInstrument(1, {1});
        TrendBuffer tb;
        RecordingPrompts readPrompts;
        rdtekgr(tb, Live, dir.path(), 2025, readPrompts);
        // "append+save" appends and then writes the file, so no change is pending at exit.
        if (change.startsWith("append")) add(tb, EncodeDateTime(2025, 1, 1, 0, 0, 3), 3);
        if (change == "append+save") QVERIFY(wrtekgr(tb, *inst, dir.path(), readPrompts));
        if (change == "delete") tb.removeLine(0);
        if (change == "clear") tb.clear();
        if (change == "archive") {
            tb.clear();
            add(tb, EncodeDateTime(2025, 1, 1, 0, 5, 0), 7, "01.01.25  00:05   7,0");
        }
        const QByteArray before = readFile(dir.filePath(Live));
        RecordingPrompts prompts;
        // The result says whether the file was written, and an unwritten file must keep its bytes.
        QCOMPARE(SaveTrendAtExit(tb, *inst, table, dir.path(), prompts), written);
        QVERIFY(prompts.errors.isEmpty());
        const QByteArray after = readFile(dir.filePath(Live), "<missing>");
        if (!written) {
            QCOMPARE(after, before);
            return;
        }
        QVERIFY(!tb.Dirty);
        // A written file has one line per record, so a cleared buffer leaves it with no lines;
        // otherwise its first line is record 1 in table format.
        QCOMPARE(after.count('\n'), tb.count());
        if (tb.count() > 0) QVERIFY(after.startsWith(TableLine(tb, 1, inst->channels(), 1)));
    }
};

QTEST_GUILESS_MAIN(TestTrendBuffer)
#include "tst_trendbuffer.moc"
