// The archive-parameters commands without the dialog: the clock read and
// correction frames, the 0x90 reply step, the clock reads that follow the
// polls only while the dialog is visible, "Передача" and "Clear" — against a
// scripted port and against the simulator's instrument in-process.
#include <QtTest>

#include "archive/ArchiveParams.h"
#include "archive/InstrumentTime.h"
#include "devices/ConfigBlock.h"
#include "link/Protocol.h"
#include "tests/devices/ConfigBlockBytes.h"
#include "tests/link/LinkTestKit.h"
#include "tests/sim/SimTestTypes.h"
#include "tools/sim/SimSerialPort.h"

namespace {
const QDateTime June15{QDate(2025, 6, 15), QTime(8, 5, 42)};

// The engine of the link tests with the clock commands registered, as the
// program does.
struct ClockRig : Rig {
    FixedClock clock{June15};
    ClockRig() { RegisterClockCommands(engine, clock); }
    // Ticks until the requested command has gone out; returns its frame.
    Bytes send(uint8_t code)
    {
        link.request(code);
        ticks(11);
        return port.written.empty() ? Bytes() : port.written.back();
    }
};

// The whole frame holds together: its CRC-8 over all bytes is 0, and its
// length field counts the bytes after it.
void checkRequestFrame(const Bytes &f)
{
    QVERIFY(f.size() >= 5);
    QCOMPARE(f[0], uint8_t(0xA1));
    QCOMPARE(int(f[1] | f[2] << 8), int(f.size()) - 3);
    QCOMPARE(Crc8(f.data(), f.size()), uint8_t(0));
}

// A built-in model with ten BYTE parameters: the period byte at ParamBase + 10
// is the 11th parameter, REAL after it.
Ttip builtInSimType()
{
    return simTestType("\xCC\xCB" "7426", 4,   // МЛ7426
                       {"BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE",
                        "REAL"});
}

// The program's engine against the simulator's instrument, tick by tick, in
// a folder of its own (a configuration read writes cf.bin).
struct SimRig {
    StartDirectory dir;
    Ttip simType;
    sim::SimInstrument instrument{simType};
    sim::SimSerialPort port{instrument, 3};
    LinkState link;
    Instrument prog;
    RecordingView view;
    RecordingPrompts prompts;
    FixedClock clock{June15};
    LinkEngine engine{link, prog, view, port, prompts};

    explicit SimRig(const Ttip &type = builtInSimType()) : simType(type)
    {
        prog.DeviceTypes.TypeCount = 1;
        prog.DeviceTypes[1] = simType;
        prog.CurrentType = 1;
        prog.takeCountsFromType();
        RegisterClockCommands(engine, clock);
        port.open("COM2", 9600, nullptr);
        link.PortOpen = 1;
    }
    void run(int n)
    {
        for (int i = 0; i < n; ++i) {
            port.tick();
            engine.LinkTick();
        }
    }
    // Requests sent with this command code so far (the written frames lie back to back).
    int sent(uint8_t code) const
    {
        int n = 0;
        const QByteArray &w = port.written();
        for (qsizetype i = 0; i + 3 < w.size(); i += 3 + (uint8_t(w[i + 1]) | uint8_t(w[i + 2]) << 8))
            n += uint8_t(w[i + 3]) == code;
        return n;
    }
};
} // namespace

class TestArchiveParams : public QObject {
    Q_OBJECT
private slots:
    // The two clock requests as the engine writes them.
    void clockRequests()
    {
        ClockRig r;
        const Bytes read = r.send(CmdReadClock);
        QCOMPARE(read, (Bytes{0xA1, 0x02, 0x00, 0x90, 0x78}));
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-Чтение времени"));
        QCOMPARE(int(r.link.RequestedCommand), 0);

        // 15 June 2025 08:05 (seconds dropped): year 25, minute 0x03A205.
        const Bytes set = r.send(CmdSetClock);
        QCOMPARE(set, (Bytes{0xA1, 0x08, 0x00, 0xA0, 0x19, 0x05, 0xA2, 0x03, 0x3C, 0xFF, 0x21}));
        checkRequestFrame(set);
        QCOMPARE(InvertedSum(set.data() + 4, 4), uint16_t(set[8] | set[9] << 8));
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-Коррекция времени"));
        QCOMPARE(int(r.link.RequestedCommand), int(CmdSetClock));   // kept: resent until acknowledged
    }

    // Each resend takes the clock anew; the acknowledgement ends the resends.
    void correctionTakesAFreshClockAtEachSend()
    {
        ClockRig r;
        r.link.RetryCount = 1;   // after a normal poll
        QList<int> minutes;
        const Bytes first = r.send(CmdSetClock);
        minutes << (first[5] | first[6] << 8 | first[7] << 16);
        for (int k = 1; k <= 3; ++k) {
            r.clock.t = r.clock.t.addSecs(60 * k);
            QCOMPARE(r.ticks(11), 1);
            const Bytes f = r.port.written.back();
            checkRequestFrame(f);
            QCOMPARE(f[3], uint8_t(CmdSetClock));
            minutes << (f[5] | f[6] << 8 | f[7] << 16);
        }
        const int june15 = clockval(June15).minutes();
        QCOMPARE(minutes, (QList<int>{june15, june15 + 1, june15 + 3, june15 + 6}));

        r.port.feed(replyFrame(CmdSetClock, {0}));
        r.ticks(1);
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        QCOMPARE(int(r.link.RequestedCommand), 0);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
    }

    void clockReply_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QString>("clock");    // shown in Edit1; empty: nothing shown
        QTest::addColumn<QString>("narh");     // the dialog's status line
        QTest::addColumn<QString>("others");   // the connection and reception lines
        QTest::addColumn<int>("pending");
        const Bytes good = replyFrame(CmdReadClock, {25, 0x05, 0xA2, 0x03});
        Bytes damaged = good;
        damaged[6] ^= 0x01;
        Bytes shortBody = replyFrame(CmdReadClock, {25, 0x05, 0xA2});
        shortBody.push_back(0);   // 11 bytes in the buffer, the frame only 10
        const QString sent = QStringLiteral("1-Чтение времени");
        QTest::newRow("good") << good << "15.06.25  08:05" << "OK!" << QString() << 0;
        QTest::newRow("damaged") << damaged << QString() << sent << "CRC" << int(CmdReadClock);
        QTest::newRow("other command") << replyFrame(CmdSetClock, {25, 0x05, 0xA2, 0x03}) << QString() << sent << "CMD"
                                       << int(CmdReadClock);
        QTest::newRow("body without the time") << shortBody << QString() << sent << "CRC" << int(CmdReadClock);
        // Not all 11 bytes yet: the step waits.
        QTest::newRow("incomplete") << Bytes(good.begin(), good.end() - 1) << QString() << sent << QString()
                                    << int(CmdReadClock);
    }
    void clockReply()
    {
        QFETCH(Bytes, bytes);
        QFETCH(QString, clock);
        QFETCH(QString, narh);
        QFETCH(QString, others);
        QFETCH(int, pending);
        ClockRig r;
        r.send(CmdReadClock);
        r.port.feed(bytes);
        r.ticks(1);
        QCOMPARE(r.view.clockTexts, clock.isEmpty() ? QStringList() : QStringList{clock});
        QCOMPARE(r.view.status[StatusNarh], narh);
        QCOMPARE(r.view.status[StatusPodkl], others);
        QCOMPARE(r.view.status[StatusParh], others);
        QCOMPARE(int(r.link.PendingCommand), pending);
        // A wait that goes on is dropped after 4 silent ticks, without a text.
        r.ticks(4);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(r.view.status[StatusNarh], narh);
    }

    // Against the simulator: no clock reads while the dialog is hidden; while
    // it is visible a clock read follows every poll and its time is shown.
    void clockFollowsThePollsWhileVisible()
    {
        SimRig r;
        r.run(120);
        const int hiddenPolls = r.sent(CmdPoll);
        QVERIFY(hiddenPolls >= 8);
        QCOMPARE(r.sent(CmdReadClock), 0);
        QVERIFY(r.view.clockTexts.isEmpty());

        // 08:05:40 now: the minute turns during the next 24 s.
        r.instrument.setClock(sim::InstrumentTime{25, uint32_t(clockval(June15).minutes())}, r.port.nowMs(), 40);
        r.view.archiveParams = true;
        r.run(240);
        const int polls = r.sent(CmdPoll) - hiddenPolls;
        const int reads = r.sent(CmdReadClock);
        QVERIFY(polls >= 8);
        QVERIFY2(reads == polls || reads == polls - 1, qPrintable(QString("%1 polls, %2 reads").arg(polls).arg(reads)));
        QCOMPARE(r.view.clockTexts.size(), reads);
        QCOMPARE(r.view.clockTexts.first(), QStringLiteral("15.06.25  08:05"));
        QCOMPARE(r.view.clockTexts.last(), QStringLiteral("15.06.25  08:06"));
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("OK!"));

        // Hidden again: the reads stop.
        r.view.archiveParams = false;
        r.run(24);   // a read chained by the last poll may still go out
        const int readsAtHiding = r.sent(CmdReadClock);
        r.run(240);
        QCOMPARE(r.sent(CmdReadClock), readsAtHiding);
        QVERIFY(r.sent(CmdPoll) - hiddenPolls > polls + 8);
    }

    // "Коррекция" sets the simulator's clock; the next read shows it.
    void correctionReachesTheInstrument()
    {
        SimRig r;
        r.instrument.setClock(sim::InstrumentTime{20, 0}, r.port.nowMs());
        r.view.archiveParams = true;
        r.link.request(CmdSetClock);
        r.run(30);
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        QCOMPARE(r.sent(CmdSetClock), 1);
        r.run(60);
        QVERIFY(!r.view.clockTexts.isEmpty());
        QCOMPARE(r.view.clockTexts.last(), QStringLiteral("15.06.25  08:05"));
    }

    // "Передача" with the block read from the simulator: the period in block
    // byte ParamBase + 10 (205 with four values) reaches the instrument's block.
    void periodReachesTheInstrument()
    {
        SimRig r;
        QCOMPARE(ArchivePeriodOffset(r.prog.ValueCount), 205);
        r.link.request(CmdReadConfig);
        r.run(30);
        QCOMPARE(int(r.prog.ConfigRead), 1);
        QCOMPARE(r.view.archivePeriod, int(uint8_t(r.instrument.configBlock()[205])));
        QVERIFY(r.instrument.archivePeriod() != 15);

        const QByteArray asRead = r.instrument.configBlock();
        const uint8_t readPeriod = r.prog.ConfigBlock[205];
        QCOMPARE(SendArchivePeriod(r.link, r.prog, 15), ArchiveAction::Requested);
        // The kept block changes as the write goes out, not before.
        QCOMPARE(r.prog.ConfigBlock[205], readPeriod);
        r.run(30);
        QCOMPARE(r.sent(CmdWriteConfig), 1);
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        QCOMPARE(int(r.prog.ConfigBlock[205]), 15);
        QCOMPARE(r.instrument.archivePeriod(), 15);
        // The instrument holds the block as read with only the period byte patched.
        QByteArray expected = asRead;
        expected[205] = char(15);
        QCOMPARE(r.instrument.configBlock(), expected);
    }

    // Blocks that may not be written, and a down link: nothing is sent, the
    // kept block stays as it is, and a refusal says why.
    void periodRefused_data()
    {
        QTest::addColumn<int>("linkOpen");
        QTest::addColumn<int>("configRead");
        QTest::addColumn<int>("blockType");   // the type the block was read under; 0: identify reply since
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("reason");
        const QString notRead = QStringLiteral("Передача не выполнена: сначала прочитайте настройку прибора");
        QTest::newRow("link down") << 0 << 1 << 1 << int(ArchiveAction::LinkDown) << QString();
        QTest::newRow("never read") << 1 << 0 << 0 << int(ArchiveAction::Refused) << notRead;
        QTest::newRow("identify reply since") << 1 << 1 << 0 << int(ArchiveAction::Refused) << notRead;
        QTest::newRow("read under another type")
            << 1 << 1 << 2 << int(ArchiveAction::Refused)
            << QStringLiteral("Передача не выполнена: настройка прочитана для другого типа прибора");
    }
    void periodRefused()
    {
        QFETCH(int, linkOpen);
        QFETCH(int, configRead);
        QFETCH(int, blockType);
        QFETCH(int, action);
        QFETCH(QString, reason);
        Rig r(4, 4);
        r.link.LinkOpen = uint8_t(linkOpen);
        r.link.PortOpen = uint8_t(linkOpen);
        r.inst.ConfigRead = uint8_t(configRead);
        r.inst.ConfigBlockType = blockType;
        r.inst.ConfigBlock.fill(0x33);
        const auto before = r.inst.ConfigBlock;
        QCOMPARE(int(SendArchivePeriod(r.link, r.inst, 15)), action);
        QCOMPARE(ConfigWriteRefusal(r.inst), reason);
        QCOMPARE(int(r.link.RequestedCommand), 0);
        r.ticks(40);
        for (const Bytes &f : r.port.written)
            QVERIFY(f[3] != CmdWriteConfig);
        QVERIFY(r.inst.ConfigBlock == before);
    }

    // A refused "Передача" under another built-in type leaves no trace: back
    // on the type the block was read under, the write carries the block as
    // read with only the new period in it.
    void refusedPeriodLeavesNoTrace()
    {
        ClockRig r;
        r.inst.DeviceTypes.TypeCount = 2;
        r.inst.DeviceTypes[1] = blockTestType(cp("МЛ7415"));   // 4 values: period byte 205
        Ttip two = blockTestType(cp("МЛ7426"));
        two.ValueCount = two.ChannelCount = 2;
        r.inst.DeviceTypes[2] = two;
        r.inst.CurrentType = 1;
        r.inst.takeCountsFromType();
        Bytes asRead(BlockTestLength, 0);
        for (size_t k = 0; k < asRead.size(); ++k)
            asRead[k] = uint8_t(k * 7 + 1);
        std::copy(asRead.begin(), asRead.end(), r.inst.ConfigBlock.begin());
        markBlockRead(r.inst);
        r.link.LinkOpen = 1;

        r.inst.CurrentType = 2;   // 2 values: its period byte would be 115
        QCOMPARE(SendArchivePeriod(r.link, r.inst, 99), ArchiveAction::Refused);
        QVERIFY(std::equal(asRead.begin(), asRead.end(), r.inst.ConfigBlock.begin()));

        r.inst.CurrentType = 1;
        QCOMPARE(SendArchivePeriod(r.link, r.inst, 20), ArchiveAction::Requested);
        r.port.written.clear();
        QCOMPARE(r.ticks(11), 1);
        const Bytes w = r.port.written.back();
        QCOMPARE(w[3], uint8_t(CmdWriteConfig));
        Bytes expected = asRead;
        expected[205] = 20;
        QCOMPARE(Bytes(w.begin() + 6, w.begin() + 6 + BlockTestLength), expected);
        QCOMPARE(int(w[6 + 115]), int(asRead[115]));
    }

    // Another type than the three models: the block is written back as read.
    void periodOfOtherTypeNotStored()
    {
        Rig r(4, 4);
        setTypes(r.inst, {"OTHER"}, 4, 4);
        markBlockRead(r.inst);
        r.link.LinkOpen = 1;
        r.inst.ConfigBlock[205] = 7;
        QCOMPARE(SendArchivePeriod(r.link, r.inst, 15), ArchiveAction::Requested);
        QCOMPARE(int(r.link.RequestedCommand), int(CmdWriteConfig));
        r.ticks(11);
        QCOMPARE(r.lastCommand(), uint8_t(CmdWriteConfig));
        QCOMPARE(int(r.inst.ConfigBlock[205]), 7);
    }

    void deleteQuestion_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::newRow("short") << "Вексор" << "Удалить архив из прибора Вексор ?";
        QTest::newRow("14 characters") << "ABCDEFGHIJKLMN" << "Удалить архив из прибора ABCDEFGHIJKLMN ?";
        QTest::newRow("longer, cut to 39") << "ABCDEFGHIJKLMNOPQ" << "Удалить архив из прибора ABCDEFGHIJKLMN ?";
    }
    void deleteQuestion()
    {
        QFETCH(QString, title);
        QFETCH(QString, question);
        QCOMPARE(DeleteArchiveQuestion(title), question);
    }

    // "Clear": No sends nothing; OK sends the delete request, which the
    // simulator takes and acknowledges.
    void clearArchive_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("No") << false;
        QTest::newRow("OK") << true;
    }
    void clearArchive()
    {
        QFETCH(bool, ok);
        SimRig r;
        r.prog.channels().Title = cp("Вексор");
        r.instrument.setArchiveRecords(50);
        r.run(13);   // a poll answered
        r.prompts.warnOkNoAnswer = ok;
        r.link.InstrumentAddress = 0;
        const qsizetype before = r.port.written().size();
        QCOMPARE(ClearArchive(r.link, r.prog, r.prompts), ok ? ArchiveAction::Requested : ArchiveAction::NotSent);
        QCOMPARE(r.prompts.warnings, QStringList{"Удалить архив из прибора Вексор ?"});
        QCOMPARE(int(r.link.InstrumentAddress), 1);
        r.run(15);
        QCOMPARE(r.sent(CmdDeleteArchive), ok ? 1 : 0);
        QCOMPARE(r.instrument.archiveRecords(), ok ? 0 : 50);
        if (ok) {
            QByteArray frame = r.port.written().mid(before, 10);
            QByteArray expected("\xA1\x07\x00\x50", 4);
            expected.append(reinterpret_cast<const char *>(DeleteArchivePattern.data()), 5);
            QCOMPARE(frame.left(9), expected);
            QCOMPARE(Crc8(reinterpret_cast<const uint8_t *>(frame.constData()), 10), uint8_t(0));
            QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        }
    }

    void clearWithLinkDownAsksNothing()
    {
        LinkState link;
        Instrument inst;
        RecordingPrompts prompts;
        QCOMPARE(ClearArchive(link, inst, prompts), ArchiveAction::LinkDown);
        QVERIFY(prompts.warnings.isEmpty());
        QCOMPARE(int(link.RequestedCommand), 0);
    }
};

QTEST_GUILESS_MAIN(TestArchiveParams)
#include "tst_archiveparams.moc"
