// The transaction engine, tick by tick: send slots, silence rule, retries,
// give-up, polling and the live values.
#include <cmath>
#include <limits>

#include <QtTest>

#include "tests/link/LinkTestKit.h"
#include "link/Protocol.h"
#include "link/Rcom.h"
#include "link/ValueText.h"

namespace {
// Stand-ins for the archive code's payloads: the header request, fixed clock bytes.
int headerRequest(LinkEngine &, uint8_t *p)
{
    p[0] = p[1] = 0;
    return 2;
}
int clockPayload(LinkEngine &, uint8_t *p)
{
    const uint8_t bytes[] = {25, 0x05, 0xA2, 0x03, 0x3C, 0xFF};
    std::copy(std::begin(bytes), std::end(bytes), p);
    return 6;
}
} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void firstPollOnEleventhTick()
    {
        Rig r;
        QCOMPARE(r.ticks(10), 0);
        QCOMPARE(r.ticks(1), 1);
        QCOMPARE(r.port.written.back(), (Bytes{0xA1, 0x03, 0x00, 0x80, 0x09, 0xC5}));
        QCOMPARE(int(r.link.PendingCommand), 0x80);
        QCOMPARE(int(r.link.PollAddress), 1);
        QCOMPARE(r.link.RetryCount, 1);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Опрос датчиков"));
        QCOMPARE(int(r.link.LinkOpen), 1);
    }

    void portClosedDoesNothing()
    {
        Rig r;
        r.link.PortOpen = 0;
        r.port.feed({0xAA, 0x01});
        QCOMPARE(r.ticks(50), 0);
        QCOMPARE(int(r.link.LinkOpen), 0);
        QCOMPARE(r.link.RxCount, 0);
        QCOMPARE(r.port.incoming.size(), size_t(2));   // nothing read from a closed port
    }

    // A partial reply is dropped on the 4th silent tick; the poll is retried on
    // the 11th silent tick after the last byte.
    void partialReplyDropped()
    {
        Rig r;
        r.ticks(11);
        const Bytes reply = pollReply(0, {1.0f, 2.0f});
        r.port.feed(Bytes(reply.begin(), reply.begin() + 5));
        r.ticks(1);
        QCOMPARE(r.link.RxCount, 5);
        r.ticks(3);
        QCOMPARE(r.link.RxCount, 5);
        r.ticks(1);
        QCOMPARE(r.link.RxCount, 0);
        QCOMPARE(int(r.link.PendingCommand), 0x80);
        QCOMPARE(r.ticks(6), 0);
        QCOMPARE(r.ticks(1), 1);   // 11th silent tick
        QCOMPARE(r.link.RetryCount, 2);
    }

    // A reply split over ticks completes; values, sample flag and texts follow.
    void pollReplyAccepted()
    {
        Rig r;
        r.inst.channels().Decimals[1] = 2;
        r.inst.channels().Decimals[2] = 0;
        r.inst.channels().ThresholdMin[1] = 0;
        r.inst.channels().ThresholdMax[1] = 10;
        r.inst.channels().ThresholdMin[2] = 0;
        r.inst.channels().ThresholdMax[2] = 5;
        r.ticks(11);
        const Bytes reply = pollReply(0, {7.25f, 7.0f});
        r.port.feed(Bytes(reply.begin(), reply.begin() + 7));
        r.ticks(1);
        QCOMPARE(int(r.link.NewSample), 0);
        r.port.feed(Bytes(reply.begin() + 7, reply.end()));
        r.ticks(1);
        QCOMPARE(int(r.link.NewSample), 1);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(r.inst.channels().Values[1], 7.25f);
        QCOMPARE(r.view.texts[1], QStringLiteral("      7.25"));
        QCOMPARE(r.view.texts[2], QStringLiteral("         7"));
        QCOMPARE(r.view.colours[1], ValueColour::Window);
        QCOMPARE(r.view.colours[2], ValueColour::Red);   // 7 > 5
        QCOMPARE(r.view.colours[3], ValueColour::Red);   // beyond ChannelCount
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("Связь есть"));
        // Next poll 11 silent ticks after the reply, new cycle.
        QCOMPARE(r.ticks(10), 0);
        QCOMPARE(r.ticks(1), 1);
        QCOMPARE(r.link.RetryCount, 1);
    }

    // Three unanswered polls: zeroing on the 4th slot, and polling goes on.
    void pollRetriesAndZeroing()
    {
        Rig r;
        for (int i = 1; i <= 8; ++i)
            r.inst.channels().Values[i] = 3.0f;
        r.view.texts[1] = "         3";
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.link.RetryCount, 2);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.link.RetryCount, 3);
        QCOMPARE(r.inst.channels().Values[5], 3.0f);
        QCOMPARE(r.view.texts[1], QStringLiteral("         3"));
        r.view.podklHistory.clear();
        QCOMPARE(r.ticks(11), 1);   // zeroing and a new poll in the same slot
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(r.inst.channels().Values[i], 0.0f);
        QCOMPARE(r.view.texts[1], QString());
        QCOMPARE(r.view.podklHistory, (QStringList{"", "1-Опрос датчиков"}));
        QCOMPARE(r.link.RetryCount, 1);
        QCOMPARE(int(r.link.NewSample), 0);
        // Hidden panel: values zeroed, fields untouched.
        r.view.panel = false;
        r.view.texts[2] = "keep";
        r.ticks(33);
        QCOMPARE(r.view.texts[2], QStringLiteral("keep"));
    }

    // A reply not yet taken by the recorder when polling fails: the zeroed
    // values must not be taken as that reply's sample.
    void failedPollingTakesBackTheSample()
    {
        Rig r;
        r.ticks(11);
        r.port.feed(pollReply(0, {7.25f, 3.5f}));
        r.ticks(1);
        QCOMPARE(int(r.link.NewSample), 1);
        QCOMPARE(r.ticks(33), 3);   // three polls unanswered
        QCOMPARE(int(r.link.NewSample), 1);
        QCOMPARE(r.inst.channels().Values[1], 7.25f);
        QCOMPARE(r.ticks(11), 1);   // zeroing
        QCOMPARE(r.inst.channels().Values[1], 0.0f);
        QCOMPARE(int(r.link.NewSample), 0);
        // The next reply is a sample again.
        r.port.feed(pollReply(0, {1.0f, 2.0f}));
        r.ticks(1);
        QCOMPARE(int(r.link.NewSample), 1);
    }

    // A command requested while a poll is awaited goes out at the next slot;
    // the abandoned poll does not clear the values.
    void commandWhilePollAwaited()
    {
        Rig r;
        r.ticks(11);
        r.inst.channels().Values[1] = 4.0f;
        r.link.request(CmdReadConfig);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdReadConfig));
        QCOMPARE(r.inst.channels().Values[1], 4.0f);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Чтение настройки прибора"));
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-Чтение настройки прибора"));
        QCOMPARE(int(r.link.RequestedCommand), int(CmdReadConfig));   // kept until answered
    }

    void requestedTwiceSentOnce()
    {
        Rig r;
        r.link.request(CmdReadConfig);
        r.link.request(CmdIdentify);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdIdentify));
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Автоопределение"));
    }

    // Identify and archive requests are kept and never counted, so they are
    // sent again at every slot and never given up.
    void keptWithoutLimit_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("droppedBySilence");
        QTest::newRow("identify") << int(CmdIdentify) << true;
        QTest::newRow("archive") << int(CmdReadArchive) << false;
    }
    void keptWithoutLimit()
    {
        QFETCH(int, code);
        QFETCH(bool, droppedBySilence);
        Rig r;
        r.engine.commands[CmdReadArchive].payload = headerRequest;
        r.ticks(11);   // a poll first: RetryCount 1
        r.link.RequestedCommand = uint8_t(code);
        QCOMPARE(r.ticks(11 * 20), 20);
        for (size_t i = 1; i < r.port.written.size(); ++i)
            QCOMPARE(int(r.port.written[i][3]), code);
        QCOMPARE(int(r.link.RequestedCommand), code);
        QCOMPARE(r.link.RetryCount, 1);   // not counted
        QVERIFY(!r.view.podklHistory.contains(QStringLiteral("Повторите действие")));
        // Four silent ticks after a send drop a pending identify, not an archive step.
        r.ticks(3);
        QCOMPARE(int(r.link.PendingCommand), code);
        r.ticks(1);
        QCOMPARE(int(r.link.PendingCommand), droppedBySilence ? 0 : code);
    }

    // A lost acknowledgement of 0x20 or 0x50 stops polling until another
    // command is requested.
    void lostAckStopsPolls_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("write") << int(CmdWriteConfig);
        QTest::newRow("delete") << int(CmdDeleteArchive);
    }
    void lostAckStopsPolls()
    {
        QFETCH(int, code);
        Rig r;
        markBlockRead(r.inst);
        r.link.request(uint8_t(code));
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(int(r.lastCommand()), code);
        QCOMPARE(int(r.link.RequestedCommand), 0);
        QCOMPARE(int(r.link.PendingCommand), code);
        QCOMPARE(r.ticks(200), 0);
        r.link.request(CmdIdentify);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdIdentify));
        // and a late acknowledgement then finds no handler for it
    }

    void ackEndsExchange()
    {
        Rig r;
        r.engine.commands[CmdSetClock].payload = clockPayload;
        r.link.request(CmdSetClock);
        r.ticks(11);
        r.port.feed(replyFrame(CmdSetClock, {0x00}));
        r.ticks(1);
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(int(r.link.RequestedCommand), 0);
        QCOMPARE(r.ticks(10), 0);
        QCOMPARE(r.ticks(1), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
    }

    // A reply that comes after its command was abandoned: the awaited poll
    // reports it as "CMD" and the values stay.
    void lateReplyIsCmd()
    {
        Rig r;
        r.ticks(11);
        r.inst.channels().Values[1] = 9.0f;
        r.port.feed(replyFrame(CmdIdentify, Bytes(20, 0x01)));   // an identify answered late
        r.ticks(1);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("CMD"));
        QCOMPARE(r.view.status[StatusParh], QStringLiteral("CMD"));
        QCOMPARE(r.inst.channels().Values[1], 9.0f);
        QCOMPARE(int(r.link.NewSample), 0);
        QCOMPARE(int(r.link.PendingCommand), int(CmdPoll));
    }

    // After a normal poll a retried command goes out at counts 2..5 and is
    // given up at the 5th slot, with a poll sent in the same slot.
    void giveUpAfterFiveSends()
    {
        Rig r;
        r.ticks(11);   // poll, RetryCount 1
        r.link.request(CmdReadConfig);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(r.ticks(11), 1);
            QCOMPARE(r.lastCommand(), uint8_t(CmdReadConfig));
        }
        QCOMPARE(r.link.RetryCount, 5);
        r.view.podklHistory.clear();
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
        QCOMPARE(int(r.link.RequestedCommand), 0);
        QCOMPARE(r.view.podklHistory.first(), QStringLiteral("Повторите действие"));
        // It stays readable for 3 s: the following poll texts do not replace it.
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("Повторите действие"));
        r.ticks(29);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("Повторите действие"));
        r.ticks(11);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Опрос датчиков"));
    }

    void noiseDelaysSends()
    {
        Rig r;
        for (int i = 0; i < 50; ++i) {
            r.port.feed({0x00});
            QCOMPARE(r.ticks(1), 0);
        }
        QCOMPARE(r.ticks(10), 0);
        QCOMPARE(r.ticks(1), 1);
    }

    // More bytes than the buffer holds: only what fits is read, the rest
    // waits in the driver. A full buffer nothing takes is emptied by the
    // silence rule, and the waiting bytes come in after it.
    void bufferNeverOverflows()
    {
        Rig r;
        r.port.feed(Bytes(LinkBufferSize + 3000, 0x11));
        r.ticks(1);
        QCOMPARE(r.link.RxCount, LinkBufferSize);
        QCOMPARE(r.port.incoming.size(), size_t(3000));
        r.port.feed(Bytes(50, 0x22));
        r.ticks(1);
        QCOMPARE(r.link.RxCount, LinkBufferSize);
        QCOMPARE(r.port.incoming.size(), size_t(3050));
        r.ticks(3);
        QCOMPARE(r.link.RxCount, 0);
        r.ticks(1);
        QCOMPARE(r.link.RxCount, 3050);
        QVERIFY(r.port.incoming.empty());
        QCOMPARE(int(r.link.LinkBuffer[2999]), 0x11);
        QCOMPARE(int(r.link.LinkBuffer[3000]), 0x22);
    }

    void alarmAndNan()
    {
        Rig r;
        TChannelSet &cs = r.inst.channels();
        cs.ThresholdMin[1] = 0;
        cs.ThresholdMax[1] = 10;
        cs.ThresholdMin[2] = 0;
        cs.ThresholdMax[2] = 10;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        r.ticks(11);
        r.view.colours[1] = ValueColour::Red;
        r.port.feed(pollReply(0, {nan, 10.0f}));
        r.ticks(1);
        QCOMPARE(r.view.texts[1], QStringLiteral("       Nan"));
        QCOMPARE(r.view.colours[1], ValueColour::Red);      // Nan keeps its colour
        QCOMPARE(r.view.colours[2], ValueColour::Window);   // equal to the maximum: in range
        QVERIFY(std::isnan(cs.Values[1]));
        QVERIFY(!r.view.alarm);
        // Alarm bit: panel red, field colours untouched.
        r.ticks(11);
        r.port.feed(pollReply(0x01, {50.0f, std::numeric_limits<float>::infinity()}));
        const int colourCalls = r.view.colourCalls;
        r.ticks(1);
        QVERIFY(r.view.alarm);
        QCOMPARE(r.view.colourCalls, colourCalls);
        QCOMPARE(r.view.texts[2], QStringLiteral("      +Inf"));
        // Alarm cleared: recoloured from the thresholds.
        r.ticks(11);
        r.port.feed(pollReply(0x02, {50.0f, std::numeric_limits<float>::infinity()}));
        r.ticks(1);
        QVERIFY(!r.view.alarm);
        QCOMPARE(r.view.colours[1], ValueColour::Red);
        QCOMPARE(r.view.colours[2], ValueColour::Red);
        // A NaN threshold makes the field red.
        cs.ThresholdMin[1] = nan;
        r.ticks(11);
        r.port.feed(pollReply(0, {5.0f, 5.0f}));
        r.ticks(1);
        QCOMPARE(r.view.colours[1], ValueColour::Red);
        QCOMPARE(r.view.colours[2], ValueColour::Window);
    }

    void fewerChannelsThanValues()
    {
        Rig r(3, 1);
        r.view.texts[2] = "old";
        r.ticks(11);
        r.port.feed(pollReply(0, {1.0f, 2.0f, 3.0f}));
        r.ticks(1);
        QCOMPARE(r.inst.channels().Values[3], 3.0f);
        QCOMPARE(r.view.texts[2], QStringLiteral("old"));
        QCOMPARE(r.view.texts[1], QStringLiteral("         1"));
    }

    void hiddenPanelStoresOnly()
    {
        Rig r;
        r.view.panel = false;
        r.ticks(11);
        r.port.feed(pollReply(1, {1.5f, 2.0f}));
        r.ticks(1);
        QCOMPARE(r.inst.channels().Values[1], 1.5f);
        QCOMPARE(int(r.link.NewSample), 1);
        QCOMPARE(r.view.alarmCalls, 0);
        QCOMPARE(r.view.texts[1], QString());
    }

    // A good poll frame whose body lacks the values asked for is not used.
    void shortPollBodyRefused()
    {
        Rig r(8, 8);
        r.ticks(11);
        Bytes b = replyFrame(CmdPoll, {0x00});
        b.resize(40, 0x00);   // enough bytes for the handler to look
        r.port.feed(b);
        r.ticks(1);
        QCOMPARE(int(r.link.NewSample), 0);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("CRC"));
    }

    // While the archive-parameters dialog is shown, a good poll chains a clock
    // reading, unless the operator has requested a command.
    void clockChained()
    {
        Rig r;
        r.view.archiveParams = true;
        r.ticks(11);
        r.port.feed(pollReply(0, {1.0f, 2.0f}));
        r.ticks(1);
        QCOMPARE(int(r.link.RequestedCommand), int(CmdReadClock));
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdReadClock));
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-Чтение времени"));
        QCOMPARE(int(r.link.RequestedCommand), 0);
        // no clock hook and no reply: dropped after 4 silent ticks, then a poll
        r.ticks(4);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(r.ticks(7), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
        // operator command pending: no chaining
        r.link.request(CmdSetClock);
        r.port.feed(pollReply(0, {1.0f, 2.0f}));
        r.ticks(1);
        QCOMPARE(int(r.link.RequestedCommand), int(CmdSetClock));
    }

    // Steps registered into the table from above: called while their command
    // is pending, on every tick, until one accepts its reply.
    void registeredReplyStep()
    {
        Rig r;
        int calls = 0;
        r.engine.commands[CmdReadClock].reply = [&](LinkEngine &e) {
            ++calls;
            if (e.link.RxCount < 11)
                return false;
            e.link.PendingCommand = 0;
            return true;
        };
        r.link.request(CmdReadClock);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(calls, 0);   // sent in this tick, after the reply steps
        r.port.feed(Bytes(10, 0x00));
        r.ticks(1);
        QCOMPARE(calls, 1);
        r.port.feed({0x00});
        r.ticks(1);
        QCOMPARE(calls, 2);
        QCOMPARE(int(r.link.PendingCommand), 0);
        r.ticks(5);
        QCOMPARE(calls, 2);
    }

    // A command whose request payload nobody has registered is never sent:
    // the request is dropped and polling goes on.
    void unregisteredRequestDropped_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("archive") << int(CmdReadArchive);
        QTest::newRow("set clock") << int(CmdSetClock);
    }
    void unregisteredRequestDropped()
    {
        QFETCH(int, code);
        Rig r;
        r.link.request(uint8_t(code));
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
        QCOMPARE(int(r.link.RequestedCommand), 0);
    }

    // The port fails under a live link while its device is away: closed at
    // once, values no longer shown, nothing sent; reopened quietly about once
    // a second with the same name and speed, and polled again once it opens.
    void lostPortReopened()
    {
        Rig r;
        QVERIFY(rcom(r.link, r.port, r.prompts, 2, 2));
        r.ticks(11);
        r.port.feed(pollReply(0, {1.5f, 2.5f}));
        r.ticks(1);
        QCOMPARE(r.view.texts[1], ValueText(1.5f, r.inst.channels().Decimals[1]));
        QCOMPARE(int(r.link.NewSample), 1);   // not yet taken by the recorder

        r.port.broken = true;
        r.port.failOpen = true;
        r.port.feed({0xAA, 0x09});   // what the dead line still held
        const int opensBefore = r.port.opens;
        QCOMPARE(r.ticks(1), 0);
        QVERIFY(!r.port.opened);
        QCOMPARE(int(r.link.PortOpen), 0);
        QCOMPARE(int(r.link.LinkOpen), 0);
        QCOMPARE(int(r.link.PortLost), 1);
        QCOMPARE(r.link.RxCount, 0);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("COM2 отключен, ожидание подключения"));
        QCOMPARE(r.view.status[StatusParh], r.view.status[StatusPodkl]);
        QCOMPARE(r.view.portNotice, QStringLiteral("COM2 отключен"));
        QVERIFY(r.view.texts[1].isEmpty());
        QCOMPARE(r.inst.channels().Values[1], 0.0f);
        QCOMPARE(int(r.link.NewSample), 0);   // the zeroed values are no sample

        // The operator's request waits for the port.
        r.link.request(CmdReadConfig);
        QCOMPARE(r.ticks(50), 0);
        QCOMPARE(r.port.opens - opensBefore, 5);
        QVERIFY(r.prompts.messages.isEmpty());
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("COM2 отключен, ожидание подключения"));

        r.port.failOpen = false;
        r.ticks(10);
        QVERIFY(r.port.opened);
        QCOMPARE(r.port.lastName, QStringLiteral("COM2"));
        QCOMPARE(r.port.lastBaud, 19200);
        QCOMPARE(int(r.link.PortOpen), 1);
        QCOMPARE(int(r.link.PortLost), 0);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("COM2 снова подключен"));
        QVERIFY(r.view.portNotice.isEmpty());
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdReadConfig));
        QCOMPARE(int(r.link.LinkOpen), 1);
        QVERIFY(r.prompts.messages.isEmpty());
    }

    // A port that fails again right after reopening is given up again: one
    // try a second, never a message box.
    void portFailingAgainKeepsQuiet()
    {
        Rig r;
        QVERIFY(rcom(r.link, r.port, r.prompts, 3, 0));
        for (int round = 0; round < 3; ++round) {
            r.port.broken = true;
            r.ticks(1);
            QCOMPARE(int(r.link.PortLost), 1);
            r.ticks(10);
            QVERIFY(r.port.opened);
            QCOMPARE(r.port.lastName, QStringLiteral("COM3"));
            QCOMPARE(r.port.lastBaud, 4800);
        }
        QCOMPARE(r.port.opens, 4);
        QVERIFY(r.prompts.messages.isEmpty());
    }

    // The connection dialog while the port is lost: the lost port's number
    // and speed chosen again (as opening the dialog does) leave the wait
    // alone; another port or speed is the operator's choice, and the wait ends.
    void operatorChoiceWhileLost_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("stillAwaited");
        QTest::newRow("same port and speed") << 2 << 2 << false << QStringList() << true;
        QTest::newRow("another port, absent") << 5 << 2 << false << QStringList{"Порт COM5 занят или не существует"}
                                              << false;
        QTest::newRow("another speed, opens") << 2 << 1 << true << QStringList() << false;
        QTest::newRow("another port, opens") << 4 << 2 << true << QStringList() << false;
    }
    void operatorChoiceWhileLost()
    {
        QFETCH(int, number);
        QFETCH(int, baud);
        QFETCH(bool, opens);
        QFETCH(QStringList, messages);
        QFETCH(bool, stillAwaited);
        Rig r;
        QVERIFY(rcom(r.link, r.port, r.prompts, 2, 2));
        r.port.broken = true;
        r.port.failOpen = true;
        r.ticks(1);
        QCOMPARE(int(r.link.PortLost), 1);

        r.port.failOpen = !opens;
        ChangePort(r.link, r.port, r.prompts, number, baud);
        QCOMPARE(r.prompts.messages, messages);
        QCOMPARE(int(r.link.PortOpen), int(opens));
        QCOMPARE(int(r.link.PortLost), int(stillAwaited));

        // The device comes back: only a port still awaited is reopened by the engine.
        r.port.failOpen = false;
        const int opensBefore = r.port.opens;
        r.ticks(30);
        QCOMPARE(r.port.opens - opensBefore, stillAwaited ? 1 : 0);
        QCOMPARE(bool(r.link.PortOpen), opens || stillAwaited);
        if (r.link.PortOpen)
            QCOMPARE(r.port.lastName, PortName(number));
        QCOMPARE(r.prompts.messages, messages);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
