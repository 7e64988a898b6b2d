// The archive download (0x40) against the instrument model in process, tick by
// tick: the request bytes, whole downloads through line faults compared record
// by record with the model's archive, and the ways a download ends.
#include <QtTest>

#include "archive/ArchiveDownload.h"
#include "link/LinkEngine.h"
#include "link/Protocol.h"
#include "tests/sim/SimTestTypes.h"
#include "tests/support/Doubles.h"
#include "tools/sim/SimSerialPort.h"
#include "tools/sim/SimWire.h"
#include "trend/DateTime.h"

using namespace sim;

namespace {

class ArchiveView : public NullLinkView {
public:
    QStringList parh;   // every text of the reception window's status line
    int percent = -1;
    int errors = -1;
    int finished = 0;
    void setStatus(int lines, const QString &text) override
    {
        if (lines & StatusParh)
            parh << text;
    }
    void setArchiveGauges(int p, int e) override
    {
        percent = p;
        errors = e;
    }
    void archiveFinished() override { ++finished; }
    QString last() const { return parh.isEmpty() ? QString() : parh.last(); }
};

// Instrument with `values` values of which `shown` are shown, decimals 2, 1,
// 0, 3, 2, 2, 2, 2.
struct Rig {
    Ttip simType;
    SimInstrument inst{simType};
    SimSerialPort port{inst, 7};
    LinkState link;
    Instrument prog;
    ArchiveView view;
    RecordingPrompts prompts;
    FixedClock clock;
    TrendBuffer trend;
    LinkEngine engine{link, prog, view, port, prompts};
    ArchiveDownload archive{engine, trend, clock};
    int decimals[8] = {2, 1, 0, 3, 2, 2, 2, 2};

    Rig(int records, int values = 6, int shown = 4) : simType(simTestType("\xCC\xCB" "7437", values))
    {
        prog.DeviceTypes.TypeCount = 1;
        prog.DeviceTypes[1] = simType;
        prog.CurrentType = 1;
        prog.ValueCount = values;
        prog.ChannelCount = shown;
        for (int v = 1; v <= 8; ++v)
            prog.channels().Decimals[v] = uint8_t(decimals[v - 1]);
        inst.setArchiveRecords(records);
        inst.setDefaultPeriod(7);
        inst.setClock(InstrumentTime{26, 200000}, 0);
        archive.registerInto(engine.commands);
        port.open("COM2", 9600, nullptr);
        link.PortOpen = 1;
        archive.start();
    }
    void tick()
    {
        port.tick();
        engine.LinkTick();
    }
    // Ticks until the download ends (nothing pending or requested for 0x40).
    int runDownload(int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            tick();
            if (link.PendingCommand != CmdReadArchive && link.RequestedCommand != CmdReadArchive)
                return i;
        }
        return -1;
    }
    // The header taken and the request for record 1 sent, with the model
    // kept quiet from then on: the test injects the record stream itself.
    void quietAfterFirstRequest()
    {
        while (archive.state.ArchiveRecordCount == 0)
            tick();
        port.line().silent = true;
        for (int i = 0; i < 12; ++i)
            tick();
    }
    // The model's records first .. last, back to back.
    QByteArray records(int first, int last) const
    {
        QByteArray stream;
        for (int k = first; k <= last; ++k)
            stream += inst.archiveRecord(k);
        return stream;
    }
    // What the engine wrote: its 0x40 requests' indices, other requests, and
    // the single bytes between them.
    struct Written {
        QList<int> archiveIndex;
        int otherRequests = 0;
        QByteArray singles;
    };
    Written written() const
    {
        Written w;
        const QByteArray &b = port.written();
        const auto *p = reinterpret_cast<const uint8_t *>(b.constData());
        for (qsizetype i = 0; i < b.size();) {
            // A request: the lead byte, its length, and a CRC-8 over the whole
            // frame that comes out 0 (a single byte sent back may be A1 too).
            qsizetype size = 0;
            if (p[i] == 0xA1 && i + 3 < b.size()) {
                size = 3 + (uint8_t(p[i + 3]) == CmdReadArchive ? 4 : getU16(p + i + 1));
                if (i + size > b.size() || Crc8(p + i, size_t(size)) != 0)
                    size = 0;
            }
            if (size == 0) {
                w.singles.append(b[i++]);
            } else if (p[i + 3] == CmdReadArchive) {
                w.archiveIndex << getU16(p + i + 4);
                i += size;
            } else {
                ++w.otherRequests;
                i += size;
            }
        }
        return w;
    }
    // Trend and lines against the model's archive, record by record.
    void compareWithModel(int n, int values, int shown)
    {
        QCOMPARE(trend.count(), n);
        QCOMPARE(trend.lineCount(), n);
        for (int k = 1; k <= n; ++k) {
            const QByteArray expected = inst.archiveLine(k, shown, decimals);
            const QByteArray line = trend.keptLine(k).toByteArray();
            if (line != expected)
                QFAIL(qPrintable(QString("record %1: \"%2\", model \"%3\"").arg(k).arg(line, expected)));
            const QByteArray rec = inst.archiveRecord(k);
            const auto *p = reinterpret_cast<const uint8_t *>(rec.constData());
            const QString text = textOf(InstrumentTime{p[2], getU24(p + 3)});
            const double t = EncodeDateTime(2000 + text.mid(6, 2).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt(),
                                            text.mid(10, 2).toInt(), text.mid(13, 2).toInt(), 0);
            if (trend.TrendTime(k) != t)
                QFAIL(qPrintable(QString("record %1: time %2, model %3").arg(k).arg(trend.TrendTime(k)).arg(t)));
            for (int v = 1; v <= values; ++v) {
                float f;
                std::memcpy(&f, p + 6 + 4 * (v - 1), 4);
                if (trend.TrendValues(v, k) != double(f))
                    QFAIL(qPrintable(QString("record %1 value %2: %3, model %4").arg(k).arg(v).arg(trend.TrendValues(v, k)).arg(f)));
            }
        }
    }
};

} // namespace

class TestArchiveDownload : public QObject {
    Q_OBJECT
private slots:
    void requestBytesAndTexts()
    {
        Rig r(3);
        while (r.port.written().isEmpty())
            r.tick();
        const QByteArray header = hexBytes("A1 03 00 40 00 00 14");
        QCOMPARE(r.port.written(), header);
        QCOMPARE(requestFrame(1, CmdReadArchive, QByteArray(2, '\0')), header);
        QCOMPARE(r.view.last(), QString("1-Чтение архива"));
        r.port.clearWritten();
        while (r.port.written().isEmpty())
            r.tick();
        QCOMPARE(r.archive.state.ArchiveRecordCount, uint16_t(3));
        QVERIFY(r.view.parh.contains("1-Прием 3 записей"));
        const QByteArray first = hexBytes("A1 03 00 40 01 00 D0");
        QCOMPARE(r.port.written(), first);
        QCOMPARE(requestFrame(1, CmdReadArchive, hexBytes("01 00")), first);
        QCOMPARE(r.view.last(), QString("1-Чтение 1"));
        QVERIFY(r.runDownload(100) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.view.finished, 1);
        QCOMPARE(r.view.percent, 100);
        r.compareWithModel(3, 6, 4);
    }

    // 10000 records of 6 values (4 shown) at the line speed: several records
    // in each tick, records split between ticks. Damaged sums and a record cut
    // short each cost one error and a repeated request; the list and the trend
    // still hold every record once, in order.
    void wholeArchive_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("faults");
        QTest::addColumn<double>("split");
        QTest::newRow("9600, clean") << 9600 << false << 0.0;
        QTest::newRow("9600, 40 damaged sums and a cut record") << 9600 << true << 0.0;
        QTest::newRow("19200, faults, replies in pieces") << 19200 << true << 1.0;
    }
    void wholeArchive()
    {
        QFETCH(int, baud);
        QFETCH(bool, faults);
        QFETCH(double, split);
        const int n = 10000;
        Rig r(n);
        FaultConfig &f = r.port.line().faults;
        f.pace = true;
        f.baud = baud;
        f.split = split;
        int damaged = 0;
        if (faults) {
            for (int k = 7; k <= n; k += 250, ++damaged)
                f.damageRecords.insert(k);
            f.damageRecords.insert(n);   // the last one too
            ++damaged;
            f.cutRecord = 5003;
        }
        QVERIFY(r.runDownload(200000) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.view.finished, 1);
        QCOMPARE(r.view.percent, 100);
        const int errors = faults ? damaged + 1 : 0;
        QCOMPARE(r.archive.state.ArchiveErrorCount, errors);
        QCOMPARE(r.view.errors, errors);
        QVERIFY(f.damageRecords.empty());
        r.compareWithModel(n, 6, 4);

        // One byte went back per damaged record: the record's first byte (the
        // low byte of its index, from the model). Each error asked again from
        // the record it hit.
        const Rig::Written w = r.written();
        QByteArray backBytes;
        if (faults) {
            for (int k = 7; k <= n; k += 250)
                backBytes.append(char(k & 0xFF));
            backBytes.append(char(n & 0xFF));
        }
        QCOMPARE(w.singles, backBytes);
        QCOMPARE(w.otherRequests, 0);   // no polls while downloading
        QList<int> expected{0, 1};
        if (faults) {
            for (int k = 7; k < 5003; k += 250)
                expected << k;
            expected << 5003;
            for (int k = 5007; k <= n; k += 250)
                expected << k;
            expected << n;
        }
        QCOMPARE(w.archiveIndex, expected);
    }

    // The model's stream stops after record 5, then the end marker comes: the
    // download ends with five records. Pinned values show the line form.
    void endMarkerAndLineForm()
    {
        Rig r(30);
        r.inst.setValue(1, 12.5f);
        r.inst.setValue(2, -3.25f);
        r.inst.setValue(3, 99.5f);
        r.inst.setValue(4, 1234.5678f);
        r.inst.setValue(5, 7.0f);
        r.quietAfterFirstRequest();
        r.port.inject(r.records(1, 12) + QByteArray("\x02\xFD", 2));
        r.tick();
        QCOMPARE(r.trend.count(), 12);
        QCOMPARE(r.view.finished, 0);
        r.tick();
        QCOMPARE(r.view.finished, 1);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.link.PendingCommand, uint8_t(0));
        QCOMPARE(r.link.RequestedCommand, uint8_t(0));
        r.compareWithModel(12, 6, 4);
        // Fields of 6: 2, 1, 0 and 3 decimals; values 5 and 6 only in the trend.
        const QByteArray line = r.trend.keptLine(10).toByteArray();
        QCOMPARE(line.mid(15), QByteArray("  12,50   -3,3    100 1234,568   10"));
        QCOMPARE(r.trend.TrendValues(5, 10), 7.0);
        QCOMPARE(r.trend.keptLine(9).toByteArray().size(), 15 + 4 * 7 + 2);
    }

    // Records 1 to 5 in one tick, the third damaged: two records taken, one
    // error, and the byte sent back is the third record's own first byte, not
    // the tick's first. The request then asks for record 3 again.
    void rejectedRecordMidTick()
    {
        Rig r(5);
        r.quietAfterFirstRequest();
        QByteArray stream;
        for (int k = 1; k <= 5; ++k) {
            QByteArray rec = r.inst.archiveRecord(k);
            if (k == 3)
                rec[rec.size() - 1] = char(rec[rec.size() - 1] ^ 0x40);
            stream += rec;
        }
        QCOMPARE(uint8_t(stream[0]), uint8_t(1));
        QCOMPARE(uint8_t(stream[2 * r.archive.recordSize()]), uint8_t(3));
        r.port.clearWritten();
        r.port.inject(stream);
        r.tick();
        QCOMPARE(r.trend.count(), 2);
        QCOMPARE(r.archive.state.ArchiveErrorCount, 1);
        QCOMPARE(r.view.errors, 1);
        QCOMPARE(r.written().singles, QByteArray(1, '\x03'));
        r.port.line().silent = false;
        QVERIFY(r.runDownload(200) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.written().archiveIndex, QList<int>{3});
        r.compareWithModel(5, 6, 4);
    }

    // Gauge "Принято" in the middle of a download: the share of records taken,
    // rounded.
    void receivedGaugeMidway()
    {
        Rig r(8);
        r.quietAfterFirstRequest();
        r.port.inject(r.records(1, 3));
        r.tick();
        QCOMPARE(r.trend.count(), 3);
        QCOMPARE(r.view.percent, 50);   // record 4 of 8 is next: round(100 * 4 / 8)
        QCOMPARE(r.view.last(), QString("1-Прием 3"));
    }

    // 1000 records delivered at once, far more than the link buffer holds (as
    // a USB adapter's buffer or a stalled user interface delivers them): the
    // rest waits in the driver, and every record is taken without an error.
    void burstBeyondTheBuffer()
    {
        Rig r(1000);
        r.quietAfterFirstRequest();
        const QByteArray stream = r.records(1, 1000);
        QVERIFY(stream.size() > 3 * LinkBufferSize);
        r.port.inject(stream);
        QVERIFY(r.runDownload(100) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.archive.state.ArchiveErrorCount, 0);
        QCOMPARE(r.written().archiveIndex, (QList<int>{0, 1}));
        r.compareWithModel(1000, 6, 4);
    }

    // A download of 65535 records, the most a header can announce: the index
    // wraps after the last record, yet the gauge ends at 100 % with "OK!".
    void fullestArchive()
    {
        Rig r(65535, 2, 2);
        QVERIFY(r.runDownload(20000) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.view.percent, 100);
        QCOMPARE(r.view.finished, 1);
        QCOMPARE(r.trend.count(), 65535);
        QCOMPARE(r.trend.keptLine(65535).toByteArray(), r.inst.archiveLine(65535, 2, r.decimals));
    }

    // "00 FF" after some records: the records taken stay in the trend and in
    // the list, and the download ends as an absent archive.
    void absentAfterSomeRecords()
    {
        Rig r(20);
        r.quietAfterFirstRequest();
        r.port.inject(r.records(1, 3));
        r.tick();
        QCOMPARE(r.trend.count(), 3);
        r.port.inject(QByteArray("\x00\xFF", 2));
        r.tick();
        QCOMPARE(r.view.last(), QString("1-Архив отсутствует"));
        QCOMPARE(r.link.PendingCommand, uint8_t(0));
        QCOMPARE(r.link.RequestedCommand, uint8_t(0));
        QCOMPARE(r.view.finished, 0);
        QCOMPARE(r.view.percent, 0);
        r.compareWithModel(3, 6, 4);
    }

    // "Прием архива" again while records are still awaited: the new download
    // starts clean with its header request and fetches the whole archive.
    void startAgainMidDownload()
    {
        Rig r(40);
        r.port.line().faults.pace = true;
        for (int i = 0; i < 5000 && r.trend.count() < 10; ++i)
            r.tick();
        QVERIFY(r.trend.count() >= 10 && r.trend.count() < 40);
        QCOMPARE(r.link.PendingCommand, uint8_t(CmdReadArchive));
        r.trend.clear();   // the menu command empties the trend first
        r.archive.start();
        r.port.clearWritten();
        QVERIFY(r.runDownload(5000) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.written().archiveIndex.first(), 0);   // the header asked for anew
        r.compareWithModel(40, 6, 4);
    }

    void tooManyErrors()
    {
        Rig r(20);
        while (r.archive.state.ArchiveRecordCount == 0)
            r.tick();
        r.port.line().faults.badSum = 1;   // every record damaged from now on
        QVERIFY(r.runDownload(20000) > 0);
        QCOMPARE(r.view.last(), QString("Error"));
        QCOMPARE(r.archive.state.ArchiveErrorCount, 101);
        QCOMPARE(r.view.errors, 101);
        QCOMPARE(r.trend.count(), 0);
        for (int i = 0; i < 100; ++i)
            r.tick();
        const Rig::Written w = r.written();
        QCOMPARE(w.archiveIndex.size(), 1 + 101);   // the header, then record 1 asked 101 times
        QCOMPARE(w.archiveIndex.count(1), 101);
        QCOMPARE(w.singles.size(), 101);
        QVERIFY(w.otherRequests > 0);   // polling goes on
    }

    // The adapter is pulled out mid-download and put back: the download goes
    // on from the record it was at, and every record arrives once.
    void lostPortMidDownload()
    {
        Rig r(300);
        r.link.OpenPortNumber = 2;
        r.link.OpenBaudIndex = 1;
        r.port.line().faults.pace = true;
        for (int i = 0; i < 5000 && r.archive.state.ArchiveRecordIndex < 100; ++i)
            r.tick();
        QVERIFY(r.archive.state.ArchiveRecordIndex >= 100);
        QVERIFY(r.trend.count() < 300);
        r.port.setUnplugged(true);
        for (int i = 0; i < 35; ++i)
            r.tick();
        QCOMPARE(int(r.link.PortLost), 1);
        QCOMPARE(r.view.last(), QString("COM2 отключен, ожидание подключения"));
        r.port.setUnplugged(false);
        QVERIFY(r.runDownload(20000) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.port.openedName(), QString("COM2"));
        QCOMPARE(r.port.openedBaud(), 9600);
        r.compareWithModel(300, 6, 4);
    }

    // A header lost or damaged on the line is asked for again once the line
    // has been silent for 11 ticks; the download then goes on as usual.
    void headerAskedAgain_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("extraRequests");
        QTest::newRow("damaged CRC") << "crc" << 1;
        QTest::newRow("another command's reply") << "cmd" << 1;
        QTest::newRow("cut short") << "cut" << 1;
        QTest::newRow("unanswered") << "none" << 1;
        QTest::newRow("four lost in a row") << "none4" << 4;
    }
    void headerAskedAgain()
    {
        QFETCH(QString, first);
        QFETCH(int, extraRequests);
        Rig r(20);
        r.port.line().silent = true;
        const int silentRequests = first == "none4" ? 4 : 1;
        for (int i = 0; i < 100 && r.written().archiveIndex.size() < silentRequests; ++i)
            r.tick();
        QCOMPARE(r.written().archiveIndex.size(), silentRequests);
        QByteArray header = replyFrame(CmdReadArchive, QByteArray("\x14\x00", 2));
        if (first == "crc")
            header[header.size() - 1] = char(header[header.size() - 1] ^ 0x01);
        if (first == "cmd")
            header = replyFrame(CmdReadClock, QByteArray("\x14\x00\x00\x00", 4));
        if (first == "cut")
            header.chop(3);
        if (!first.startsWith("none"))
            r.port.inject(header);
        r.tick();
        r.port.line().silent = false;
        QVERIFY(r.runDownload(500) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QList<int> expected(1 + extraRequests, 0);
        expected << 1;
        QCOMPARE(r.written().archiveIndex, expected);
        QCOMPARE(r.written().otherRequests, 0);   // no poll while the header is awaited
        r.compareWithModel(20, 6, 4);
    }

    // The instrument logs a record a second, also during the download: the
    // header read again announces more, and the records logged since are
    // taken after those held, numbered on, without asking for the old ones.
    void recheckTakesRecordsLogged()
    {
        Rig r(48);
        r.inst.setLogPeriod(1000, 0);
        QVERIFY(r.runDownload(500) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        const int kept = r.trend.count();
        QCOMPARE(int(r.archive.state.HeaderCount), kept);
        r.archive.recheck(kept);
        QVERIFY(r.runDownload(500) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.view.finished, 2);
        const int n = r.archive.state.HeaderCount;
        QVERIFY2(n > kept && kept + 1 <= 50 && n >= 50, qPrintable(QString("%1 then %2").arg(kept).arg(n)));
        QVERIFY(r.view.parh.contains(QString("1-Прием %1 записей").arg(n)));
        r.compareWithModel(n, 6, 4);   // record 50's line ends in its number
        QCOMPARE(r.written().archiveIndex, (QList<int>{0, 1, 0, kept + 1}));
    }

    // A header read again that announces no more records than are held
    // (none logged, or fewer: the archive changed) finishes at once, takes
    // nothing and leaves the records held as they are.
    void recheckWithoutNewRecords_data()
    {
        QTest::addColumn<int>("now");
        QTest::newRow("as many") << 40;
        QTest::newRow("fewer") << 30;
    }
    void recheckWithoutNewRecords()
    {
        QFETCH(int, now);
        Rig r(40);
        QVERIFY(r.runDownload(500) > 0);
        QCOMPARE(r.trend.count(), 40);
        r.inst.setArchiveRecords(now);
        r.archive.recheck(40);
        QVERIFY(r.runDownload(500) > 0);
        QCOMPARE(r.view.last(), QString("OK!"));
        QCOMPARE(r.view.finished, 2);
        QCOMPARE(int(r.archive.state.HeaderCount), now);
        QCOMPARE(r.written().archiveIndex, (QList<int>{0, 1, 0}));
        QCOMPARE(r.trend.count(), 40);
        QCOMPARE(r.trend.lineCount(), 40);
    }

    // The ways a download ends without the archive.
    void endsWithoutArchive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("archiveRequests");
        QTest::newRow("absent archive") << "absent" << "1-Архив отсутствует" << 2;
        QTest::newRow("header with 0 records") << "zero" << "1-Архив отсутствует" << 1;
        // The header is asked for again after each 11 silent ticks, without
        // polls in between, until the 5th request has gone unanswered.
        QTest::newRow("header never comes") << "silent" << "1-Нет ответа" << ArchiveHeaderRequests;
        QTest::newRow("only damaged headers") << "damaged" << "1-Нет ответа" << ArchiveHeaderRequests;
    }
    void endsWithoutArchive()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, archiveRequests);
        Rig r(kind == "absent" ? 0 : 50);
        if (kind == "silent" || kind == "zero")
            r.port.line().silent = true;
        if (kind == "damaged")
            r.port.line().faults.badCrc = 1;
        if (kind == "zero") {
            for (int i = 0; i < 12; ++i)
                r.tick();
            r.port.inject(replyFrame(CmdReadArchive, QByteArray(2, '\0')));
        }
        const int ticks = r.runDownload(1000);
        QVERIFY(ticks > 0);
        if (kind == "silent")
            QCOMPARE(ticks, 11 * (ArchiveHeaderRequests + 1));   // the first request, then one each 11 silent ticks
        QCOMPARE(r.view.last(), text);
        QCOMPARE(r.view.finished, 0);
        QCOMPARE(r.trend.count(), 0);
        QCOMPARE(r.link.PendingCommand, uint8_t(0));
        for (int i = 0; i < 50; ++i)
            r.tick();
        const Rig::Written w = r.written();
        QCOMPARE(w.archiveIndex.size(), archiveRequests);
        QVERIFY(w.otherRequests > 0);   // polls again
    }
};

QTEST_GUILESS_MAIN(TestArchiveDownload)
#include "tst_archivedownload.moc"
