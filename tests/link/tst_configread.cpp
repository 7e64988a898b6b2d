// The configuration block through the engine: the 0x10 exchange and what it
// shows, replies that are not usable, a cf.bin that cannot be written, which
// block a 0x20 may send, and no reply whatever its bytes reaching outside the
// buffers.
#include <QRandomGenerator>
#include <QtTest>

#include "devices/ConfigBlock.h"
#include "link/Protocol.h"
#include "tests/devices/ConfigBlockBytes.h"
#include "tests/link/LinkTestKit.h"

namespace {
// The engine over the 213-byte type, named as a built-in model, in a folder of its own.
struct ConfigRig : Rig {
    StartDirectory dir;
    ConfigRig(const std::string &name = cp("МЛ7415"))
    {
        const Ttip t = blockTestType(name);
        blockTestInstrument(inst, t);
        inst.DeviceTypes.TypeCount = 2;
        inst.DeviceTypes[2] = blockTestType("OTHER");
    }
    // Requests a read and ticks until it has been sent.
    void sendRead()
    {
        link.request(CmdReadConfig);
        ticks(11);
    }
};

// The copy of a block read, kept in memory; it may refuse.
class MemoryCopy : public ConfigCopy {
public:
    Bytes bytes;
    int replaced = 0;
    bool refuse = false;
    bool replace(const uint8_t *b, int n, QString &error) override
    {
        if (refuse) {
            error = QStringLiteral("Нет места на диске");
            return false;
        }
        bytes.assign(b, b + n);
        ++replaced;
        return true;
    }
};

Bytes periodBlock(uint8_t period)
{
    Bytes b = blockTestBytes({3, 1, 1}, 1.5f, 0);
    b[205] = period;
    return b;
}
} // namespace

class TestConfigRead : public QObject {
    Q_OBJECT
private slots:
    // "Автонастройка": the 7-byte request, a reply split over ticks, then
    // "-OK!", the period to the dialog, the panel laid out, the exchange ended.
    void readThroughTheEngine()
    {
        ConfigRig r;
        r.sendRead();
        const Bytes req = r.port.written.back();
        QCOMPARE(Bytes(req.begin(), req.end() - 1), (Bytes{0xA1, 0x04, 0x00, 0x10, 0xD5, 0x00}));
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Чтение настройки прибора"));
        const Bytes reply = replyFrame(CmdReadConfig, periodBlock(15));
        r.port.feed(Bytes(reply.begin(), reply.begin() + 100));
        r.ticks(1);
        QCOMPARE(r.view.nastrCalls, 0);
        QCOMPARE(int(r.link.PendingCommand), int(CmdReadConfig));
        r.port.feed(Bytes(reply.begin() + 100, reply.end()));
        r.ticks(1);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-OK!"));
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        QCOMPARE(r.view.archivePeriod, 15);
        QCOMPARE(r.view.nastrCalls, 1);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(int(r.link.RequestedCommand), 0);
        QCOMPARE(int(r.inst.ConfigRead), 1);
        QCOMPARE(r.inst.channels().ShortNames[1].str(), std::string("E,\xEC\xC2"));
        QCOMPARE(readFile(r.dir.file("cf.bin")).size(), BlockTestLength);
        QVERIFY(r.prompts.errors.isEmpty());
        // Polling resumes.
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
    }

    void otherTypeLeavesThePeriod()
    {
        ConfigRig r("OTHER");
        r.sendRead();
        r.port.feed(replyFrame(CmdReadConfig, periodBlock(15)));
        r.ticks(1);
        QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-OK!"));
        QCOMPARE(r.view.archivePeriod, -1);
    }

    // Damaged, another command's, or a good frame with a short body: "CRC" or
    // "CMD" on the connection and reception lines, nothing adopted, the read
    // kept for the engine to send again.
    void unusableReply_data()
    {
        QTest::addColumn<Bytes>("reply");
        QTest::addColumn<QString>("text");
        Bytes damaged = replyFrame(CmdReadConfig, periodBlock(15));
        damaged[50] ^= 0x10;
        QTest::newRow("damaged") << damaged << "CRC";
        QTest::newRow("other command") << replyFrame(CmdIdentify, periodBlock(15)) << "CMD";
        // A good frame one byte short of the block, with bytes behind it so
        // that the step looks.
        Bytes shortBody = replyFrame(CmdReadConfig, Bytes(BlockTestLength - 1, 0x02));
        shortBody.insert(shortBody.end(), 5, 0x00);
        QTest::newRow("short body") << shortBody << "CRC";
    }
    void unusableReply()
    {
        QFETCH(Bytes, reply);
        QFETCH(QString, text);
        ConfigRig r;
        r.inst.ConfigBlock.fill(0x42);
        r.sendRead();
        r.port.feed(reply);
        r.ticks(1);
        QCOMPARE(r.view.status[StatusPodkl], text);
        QCOMPARE(r.view.status[StatusParh], text);
        QCOMPARE(int(r.link.PendingCommand), int(CmdReadConfig));
        QCOMPARE(int(r.link.RequestedCommand), int(CmdReadConfig));
        QCOMPARE(int(r.inst.ConfigRead), 0);
        QCOMPARE(r.inst.channels().Title.str(), std::string("old title"));
        QCOMPARE(int(r.inst.ConfigBlock[0]), 0x42);
        QVERIFY(!QFile::exists(r.dir.file("cf.bin")));
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdReadConfig));
    }

    // cf.bin cannot be replaced: one error box with the system's text, the
    // read ends there, the channel set and the kept block stay, and polling
    // goes on. After a good read under type 1, a failed read under type 2
    // leaves type 1's block writable under type 1, and only that block.
    void cfBinNotWritable_data()
    {
        QTest::addColumn<bool>("readBefore");
        QTest::newRow("never read") << false;
        QTest::newRow("read under type 1, then type 2's read fails") << true;
    }
    void cfBinNotWritable()
    {
        QFETCH(bool, readBefore);
        ConfigRig r;
        const Bytes typeOne = periodBlock(15);
        if (readBefore) {
            r.sendRead();
            r.port.feed(replyFrame(CmdReadConfig, typeOne));
            r.ticks(1);
            QCOMPARE(int(r.inst.ConfigRead), 1);
            r.inst.CurrentType = 2;
        }
        const auto blockBefore = r.inst.ConfigBlock;
        const std::string titleBefore = r.inst.channels().Title.str();
        const int nastrBefore = r.view.nastrCalls;
        QFile::remove(r.dir.file("cf.bin"));
        QVERIFY(QDir(r.dir.path()).mkdir("cf.bin"));
        r.sendRead();
        Bytes typeTwo = periodBlock(33);
        std::fill(typeTwo.begin() + 1, typeTwo.begin() + 15, uint8_t(0x20));
        r.port.feed(replyFrame(CmdReadConfig, typeTwo));
        r.ticks(1);
        QCOMPARE(r.prompts.errors.size(), 1);
        QVERIFY(!r.prompts.errors.first().isEmpty());
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Чтение настройки прибора"));
        QCOMPARE(r.view.nastrCalls, nastrBefore);
        QCOMPARE(r.view.archivePeriod, readBefore ? 15 : -1);
        QCOMPARE(r.inst.channels().Title.str(), titleBefore);
        QVERIFY(r.inst.ConfigBlock == blockBefore);
        QCOMPARE(int(r.inst.ConfigRead), readBefore ? 1 : 0);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(int(r.link.RequestedCommand), 0);
        QCOMPARE(r.ticks(11), 1);
        QCOMPARE(r.lastCommand(), uint8_t(CmdPoll));
        QCOMPARE(r.prompts.errors.size(), 1);

        // "Передача" under type 2 sends nothing; under type 1 it sends what
        // was read under type 1, never type 2's body.
        QVERIFY(!ConfigMayWrite(r.inst));
        r.inst.CurrentType = 1;
        QCOMPARE(ConfigMayWrite(r.inst), readBefore);
        r.link.request(CmdWriteConfig);
        r.port.written.clear();
        QCOMPARE(r.ticks(11), 1);
        const Bytes &w = r.port.written.back();
        QCOMPARE(w[3], readBefore ? uint8_t(CmdWriteConfig) : uint8_t(CmdPoll));
        if (readBefore)
            QCOMPARE(Bytes(w.begin() + 6, w.begin() + 6 + BlockTestLength), typeOne);
    }

    // The block's copy goes where the engine is told, cf.bin not touched; a
    // copy refused ends the read as a cf.bin that cannot be written does.
    void copyElsewhere_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("kept") << false;
        QTest::newRow("refused") << true;
    }
    void copyElsewhere()
    {
        QFETCH(bool, refuse);
        ConfigRig r;
        MemoryCopy copy;
        copy.refuse = refuse;
        r.engine.configCopy = &copy;
        r.sendRead();
        Bytes reply = periodBlock(15);
        reply.push_back(0x77);   // a body longer than the block: only the block is kept
        r.port.feed(replyFrame(CmdReadConfig, reply));
        r.ticks(1);
        QVERIFY(!QFile::exists(r.dir.file("cf.bin")));
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(int(r.inst.ConfigRead), refuse ? 0 : 1);
        if (refuse) {
            QCOMPARE(copy.replaced, 0);
            QCOMPARE(r.prompts.errors, QStringList{QStringLiteral("Нет места на диске")});
            QCOMPARE(r.view.nastrCalls, 0);
        } else {
            QCOMPARE(copy.replaced, 1);
            QCOMPARE(copy.bytes, periodBlock(15));
            QVERIFY(r.prompts.errors.isEmpty());
            QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-OK!"));
        }
    }

    // 0x20 sends only a block read with 0x10 under the current type and not
    // overwritten by an identify reply since; anything else is dropped unsent.
    void writeBack_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("sent");
        QTest::newRow("never read") << "" << false;
        QTest::newRow("read") << "read" << true;
        QTest::newRow("read, type changed") << "read,type2" << false;
        QTest::newRow("read, type changed and back") << "read,type2,type1" << true;
        QTest::newRow("read, identified") << "read,identify" << false;
        QTest::newRow("read, identified, read again") << "read,identify,read" << true;
    }
    void writeBack()
    {
        QFETCH(QString, story);
        QFETCH(bool, sent);
        ConfigRig r;
        Bytes identify{0x07, 0x09};
        identify.resize(17, 0x01);
        const std::string model = cp("МЛ7415");
        identify.insert(identify.end(), model.begin(), model.end());
        identify.push_back(0);
        for (const QString &step : story.split(',', Qt::SkipEmptyParts)) {
            if (step == "read") {
                r.sendRead();
                r.port.feed(replyFrame(CmdReadConfig, periodBlock(15)));
                r.ticks(1);
                QCOMPARE(int(r.inst.ConfigRead), 1);
            } else if (step == "identify") {
                r.link.request(CmdIdentify);
                r.ticks(11);
                r.port.feed(replyFrame(CmdIdentify, identify));
                r.ticks(1);
                QCOMPARE(r.inst.CurrentType, 1);
                QCOMPARE(int(r.inst.ConfigBlock[0]), 0x07);
            } else {
                r.inst.CurrentType = step == "type2" ? 2 : 1;
            }
        }
        // "Передача" with period 20.
        r.inst.ConfigBlock[205] = 20;
        r.link.request(CmdWriteConfig);
        r.port.written.clear();
        QCOMPARE(r.ticks(11), 1);
        const Bytes &w = r.port.written.back();
        QCOMPARE(w[3], sent ? uint8_t(CmdWriteConfig) : uint8_t(CmdPoll));
        QCOMPARE(int(r.link.RequestedCommand), 0);
        if (sent) {
            QCOMPARE(w.size(), size_t(BlockTestLength + 9));
            Bytes expected = periodBlock(20);
            QVERIFY(std::equal(expected.begin(), expected.end(), w.begin() + 6));
            QCOMPARE(r.view.status[StatusNarh], QStringLiteral("1-Запись конфигурации"));
        }
    }

    // Replies of every length and content while 0x10 is pending, for types of
    // 0 to 8 values with random parameters: nothing written beyond the block's
    // length in ConfigBlock, nor to channels and parameters the type does not
    // have, and RxCount within the buffer.
    void anyReplyStaysInside()
    {
        ConfigRig r;
        QRandomGenerator rng(8);
        const char *types[] = {"BYTE", "REAL", "INTEGER", "TEXT"};
        for (int round = 0; round < 400; ++round) {
            Ttip &t = r.inst.DeviceTypes[1];
            t.TypeName = round % 2 ? cp("МЛ7437") : "X";
            t.ValueCount = uint16_t(rng.bounded(9));
            t.ParamCount = uint16_t(rng.bounded(31));
            for (int p = 1; p <= t.ParamCount; ++p)
                t.ParamTypes[p] = types[rng.bounded(4)];
            r.engine.ComputeConfigSize();
            const int length = r.link.ConfigLength();
            QVERIFY(length <= ConfigBlockSize);
            r.inst.ConfigBlock.fill(0xC3);
            TChannelSet &cs = r.inst.channels();
            for (int v = 1; v <= 8; ++v)
                cs.ChannelNames[v] = "keep";
            for (int p = 1; p <= 30; ++p)
                cs.ParamTexts[p] = "keep";

            // A frame with a body of any length (also beyond the block and
            // the buffer's reach), often damaged, behind some noise.
            Bytes body(size_t(rng.bounded(1200)));
            for (auto &b : body)
                b = uint8_t(rng.generate());
            Bytes bytes(size_t(rng.bounded(4)), 0x00);
            const Bytes frame = replyFrame(round % 5 ? CmdReadConfig : CmdPoll, body);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
            if (round % 3 == 0)
                bytes[size_t(rng.bounded(int(bytes.size())))] ^= 0x5A;
            r.link.PendingCommand = CmdReadConfig;
            r.link.RequestedCommand = CmdReadConfig;
            r.link.RxCount = 0;
            r.port.incoming.clear();
            r.port.feed(bytes);
            r.ticks(1);
            QVERIFY(r.link.RxCount >= 0 && r.link.RxCount <= LinkBufferSize);
            QVERIFY2(std::all_of(r.inst.ConfigBlock.begin() + length, r.inst.ConfigBlock.end(),
                                 [](uint8_t b) { return b == 0xC3; }),
                     qPrintable(QString("round %1").arg(round)));
            for (int v = r.inst.ValueCount + 1; v <= 8; ++v)
                if (v != 1 && v != 3)   // the built-in rule sets these whatever the count
                    QCOMPARE(cs.ChannelNames[v].str(), std::string("keep"));
            for (int p = t.ParamCount + 1; p <= 30; ++p)
                QCOMPARE(cs.ParamTexts[p].str(), std::string("keep"));
            if (int(body.size()) < length)
                QCOMPARE(int(r.link.PendingCommand), int(CmdReadConfig));
        }
    }
};

QTEST_GUILESS_MAIN(TestConfigRead)
#include "tst_configread.moc"
