// The configuration block: parameter texts, the built-in models' channel rule,
// adopting a block into the channel set and cf.bin, and which block may be
// written back.
#include <QtTest>

#include "devices/ConfigBlock.h"
#include "devices/Cp1251.h"
#include "tests/devices/ConfigBlockBytes.h"
#include "tests/support/Doubles.h"
#include "tests/support/FullDisk.h"

Q_DECLARE_METATYPE(Bytes)

namespace {
std::string cp(const char *utf8) { return QStringToCp1251(QString::fromUtf8(utf8)); }
const std::string ML7415 = cp("МЛ7415");

Bytes floatBytes(float v)
{
    Bytes b(4);
    putFloat(b, 0, v);
    return b;
}
QByteArray bytesOf(const Bytes &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); }
} // namespace

class TestConfigBlock : public QObject {
    Q_OBJECT
private slots:
    void paramText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("byte C8") << "BYTE" << Bytes{0xC8} << "200";
        QTest::newRow("byte 0") << "BYTE" << Bytes{0x00} << "0";
        QTest::newRow("integer FF FF") << "INTEGER" << Bytes{0xFF, 0xFF} << "-1";
        QTest::newRow("integer lowest") << "INTEGER" << Bytes{0x00, 0x80} << "-32768";
        QTest::newRow("integer highest") << "INTEGER" << Bytes{0xFF, 0x7F} << "32767";
        QTest::newRow("integer low byte first") << "INTEGER" << Bytes{0x34, 0x12} << "4660";
        QTest::newRow("real 1.5") << "REAL" << floatBytes(1.5f) << "    1.5000";
        QTest::newRow("real negative") << "REAL" << floatBytes(-2.25f) << "   -2.2500";
        // 123456.7890625 with four decimals is 11 characters: the last is lost.
        QTest::newRow("real cut to 10") << "REAL" << floatBytes(123456.789f) << "123456.789";
        QTest::newRow("real rounds half away") << "REAL" << floatBytes(0.03125f) << "    0.0313";
        QTest::newRow("real huge") << "REAL" << floatBytes(3e38f) << "3000000005";
        QTest::newRow("real nan") << "REAL" << floatBytes(std::numeric_limits<float>::quiet_NaN()) << "       Nan";
        QTest::newRow("other type") << "byte" << Bytes{0x05} << "";
    }
    void paramText()
    {
        QFETCH(QString, type);
        QFETCH(Bytes, bytes);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ParamText(type.toStdString(), bytes.data())), text);
    }

    // "3" exactly gives the millivolt naming, anything else the pH one. The
    // names have the Cyrillic Е (C5), the short names the Latin E (45).
    void builtInChannelRule_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("shortName");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<float>("p1");
        QTest::addColumn<float>("p3");
        const QByteArray parametr("\xCF\xC0\xD0\xC0\xCC\xC5\xD2\xD0 ");
        const QByteArray mv("\xC5,\xEC\xC2"), mv2("\xC5" "2,\xEC\xC2");
        QTest::newRow("1: 3") << 1 << "3" << parametr + mv << QByteArray("E,\xEC\xC2") << 0 << -2000.0f << 2000.0f;
        QTest::newRow("1: 1") << 1 << "1" << parametr + "pH" << QByteArray("pH") << 2 << -2.0f << 16.0f;
        QTest::newRow("1: 03") << 1 << "03" << parametr + "pH" << QByteArray("pH") << 2 << -2.0f << 16.0f;
        QTest::newRow("1: 3 blank") << 1 << "3 " << parametr + "pH" << QByteArray("pH") << 2 << -2.0f << 16.0f;
        QTest::newRow("1: empty") << 1 << "" << parametr + "pH" << QByteArray("pH") << 2 << -2.0f << 16.0f;
        QTest::newRow("3: 3") << 3 << "3" << parametr + mv2 << QByteArray("E2,\xEC\xC2") << 0 << -2000.0f << 2000.0f;
        QTest::newRow("3: 0") << 3 << "0" << parametr + "pH2" << QByteArray("pH2") << 2 << -2.0f << 16.0f;
    }
    void builtInChannelRule()
    {
        QFETCH(int, channel);
        QFETCH(QString, param);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, shortName);
        QFETCH(int, decimals);
        QFETCH(float, p1);
        QFETCH(float, p3);
        Instrument inst;
        blockTestInstrument(inst, blockTestType(ML7415));
        TChannelSet &cs = inst.channels();
        ApplyBuiltInChannelRule(cs, channel, param.toStdString());
        QCOMPARE(QByteArray::fromStdString(cs.ChannelNames[channel].str()), name);
        QCOMPARE(QByteArray::fromStdString(cs.LongNames[channel].str()), name);
        QCOMPARE(QByteArray::fromStdString(cs.ShortNames[channel].str()), shortName);
        QCOMPARE(int(cs.Decimals[channel]), decimals);
        QCOMPARE(cs.InstrParam1[channel], p1);
        QCOMPARE(cs.InstrParam2[channel], 0.0f);
        QCOMPARE(cs.InstrParam3[channel], p3);
        QCOMPARE(cs.InstrParam4[channel], -7.0f);   // the rest as it was
        QCOMPARE(cs.ThresholdMin[channel], -5.0f);
        QCOMPARE(cs.ChannelNames[2].str(), std::string("old name"));   // only that channel
    }

    // A built-in model's block: Title, the channel blocks, the parameter
    // texts, the channel rule over channels 1 and 3, the period; cf.bin holds
    // exactly the block's bytes, and a longer body gives only those.
    void takeBuiltInBlock()
    {
        StartDirectory dir;
        Instrument inst;
        blockTestInstrument(inst, blockTestType(ML7415));
        const Bytes params{3, 1, 7, 0, 0, 0, 0, 0, 0, 0};
        Bytes body = blockTestBytes(params, 1.5f, -0.25f);
        body[205] = 15;   // the archive period
        body.push_back(0xEE);   // beyond the block
        inst.ConfigBlock[213] = 0x77;

        const ConfigTakeResult r = TakeConfigBlock(inst, body.data(), int(body.size()), BlockTestLength);
        QCOMPARE(int(r.take), int(ConfigTake::Taken));
        QVERIFY(r.builtIn);
        QCOMPARE(r.archivePeriod, 15);
        QVERIFY(std::equal(body.begin(), body.begin() + BlockTestLength, inst.ConfigBlock.begin()));
        QCOMPARE(int(inst.ConfigBlock[213]), 0x77);
        QCOMPARE(readFile(dir.file("cf.bin")), bytesOf(Bytes(body.begin(), body.begin() + BlockTestLength)));
        QCOMPARE(int(inst.ConfigRead), 1);
        QVERIFY(ConfigMayWrite(inst));

        const TChannelSet &cs = inst.channels();
        QCOMPARE(cs.Title.str(), std::string("ABCDEFGHIJKLMN"));
        // Channels 2 and 4 straight from their blocks; LongNames untouched.
        for (int v : {2, 4}) {
            QCOMPARE(cs.ChannelNames[v].str(), std::string(14, char('0' + v - 1)));
            QCOMPARE(cs.ShortNames[v].str(), std::string(5, char('0' + v)));
            QCOMPARE(int(cs.Decimals[v]), v);
            QCOMPARE(cs.InstrParam1[v], float(10 * v + 1));
            QCOMPARE(cs.InstrParam4[v], float(10 * v + 4));
            QCOMPARE(cs.InstrParam6[v], float(10 * v + 6));
            QCOMPARE(int(cs.InstrByte[v]), 100 + v);
            QCOMPARE(cs.LongNames[v].str(), std::string("old long"));
        }
        QCOMPARE(cs.ChannelNames[5].str(), std::string("old name"));   // beyond ValueCount
        QCOMPARE(cs.ParamTexts[1].str(), std::string("3"));
        QCOMPARE(cs.ParamTexts[3].str(), std::string("7"));
        QCOMPARE(cs.ParamTexts[10].str(), std::string("0"));
        QCOMPARE(cs.ParamTexts[11].str(), std::string("    1.5000"));
        QCOMPARE(cs.ParamTexts[12].str(), std::string("   -0.2500"));
        QCOMPARE(cs.ParamTexts[13].str(), std::string("old"));
        // The rule: channel 1 millivolts ("3"), channel 3 pH ("7"); the fields
        // the rule does not set keep the block's values.
        QCOMPARE(cs.ShortNames[1].str(), std::string("E,\xEC\xC2"));
        QCOMPARE(int(cs.Decimals[1]), 0);
        QCOMPARE(cs.InstrParam1[1], -2000.0f);
        QCOMPARE(cs.InstrParam4[1], 14.0f);
        QCOMPARE(cs.ShortNames[3].str(), std::string("pH2"));
        QCOMPARE(int(cs.Decimals[3]), 2);
        QCOMPARE(cs.InstrParam3[3], 16.0f);
        QCOMPARE(cs.InstrByte[3], uint8_t(103));

        // A second read replaces cf.bin with the newer block.
        body[0] = 0x11;
        QCOMPARE(int(TakeConfigBlock(inst, body.data(), BlockTestLength, BlockTestLength).take),
                 int(ConfigTake::Taken));
        QCOMPARE(readFile(dir.file("cf.bin")).at(0), char(0x11));
    }

    // A built-in model with fewer values than channel 3: the rule still sets
    // channels 1 and 3 from parameters 1 and 3, and nothing else beyond its
    // one channel block.
    void ruleSetsChannelThreeOfAOneValueType()
    {
        StartDirectory dir;
        Instrument inst;
        Ttip t = blockTestType(ML7415);
        t.ValueCount = t.ChannelCount = 1;
        blockTestInstrument(inst, t);
        const int length = ParamBase(1) + 10 + 8;
        Bytes body(size_t(length), 0);
        body[size_t(ParamBase(1))] = 3;        // parameter 1: millivolts on channel 1
        body[size_t(ParamBase(1)) + 2] = 5;    // parameter 3: pH on channel 3
        body[size_t(ArchivePeriodOffset(1))] = 9;
        const ConfigTakeResult r = TakeConfigBlock(inst, body.data(), length, length);
        QCOMPARE(int(r.take), int(ConfigTake::Taken));
        QCOMPARE(r.archivePeriod, 9);
        const TChannelSet &cs = inst.channels();
        QCOMPARE(cs.ShortNames[1].str(), std::string("E,\xEC\xC2"));
        QCOMPARE(cs.ShortNames[3].str(), std::string("pH2"));
        QCOMPARE(cs.ChannelNames[3].str(), cp("ПАРАМЕТР pH2"));
        QCOMPARE(cs.LongNames[3].str(), cp("ПАРАМЕТР pH2"));
        QCOMPARE(int(cs.Decimals[3]), 2);
        QCOMPARE(cs.InstrParam1[3], -2.0f);
        QCOMPARE(cs.InstrParam3[3], 16.0f);
        QCOMPARE(cs.InstrParam4[3], -7.0f);   // not in any block: as it was
        QCOMPARE(cs.ChannelNames[2].str(), std::string("old name"));
        QCOMPARE(cs.ShortNames[2].str(), std::string("old"));
    }

    // Another type: no channel rule and no period, whatever its parameters.
    void otherTypeGetsNoRule()
    {
        StartDirectory dir;
        Instrument inst;
        blockTestInstrument(inst, blockTestType(cp("МЛ7415 ")));
        const Bytes body = blockTestBytes({3, 1, 3}, 0, 0);
        const ConfigTakeResult r = TakeConfigBlock(inst, body.data(), int(body.size()), BlockTestLength);
        QCOMPARE(int(r.take), int(ConfigTake::Taken));
        QVERIFY(!r.builtIn);
        QCOMPARE(inst.channels().ShortNames[1].str(), std::string(5, '1'));
        QCOMPARE(inst.channels().ShortNames[3].str(), std::string(5, '3'));
    }

    // A body shorter than the block is refused whole: the earlier block, the
    // channel set and cf.bin stay as they were.
    void shortBodyRefused()
    {
        StartDirectory dir;
        Instrument inst;
        blockTestInstrument(inst, blockTestType(ML7415));
        inst.ConfigBlock.fill(0x42);
        const Bytes body = blockTestBytes({}, 0, 0);
        const ConfigTakeResult r = TakeConfigBlock(inst, body.data(), BlockTestLength - 1, BlockTestLength);
        QCOMPARE(int(r.take), int(ConfigTake::ShortBody));
        QVERIFY(std::all_of(inst.ConfigBlock.begin(), inst.ConfigBlock.end(), [](uint8_t b) { return b == 0x42; }));
        QCOMPARE(inst.channels().Title.str(), std::string("old title"));
        QCOMPARE(int(inst.ConfigRead), 0);
        QVERIFY(!QFile::exists(dir.file("cf.bin")));
    }

    // cf.bin that cannot be replaced, or a disk that fills: the system's text,
    // the channel set as it was, nothing marked as read, an old cf.bin whole.
    void cfBinNotWritable_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("cf.bin is a folder") << false;
        QTest::newRow("disk full") << true;
    }
    void cfBinNotWritable()
    {
        QFETCH(bool, diskFull);
        StartDirectory dir;
        Instrument inst;
        blockTestInstrument(inst, blockTestType(ML7415));
        const QByteArray old(50, 'o');
        if (diskFull)
            writeFile(dir.file("cf.bin"), old);
        else
            QVERIFY(QDir(dir.path()).mkdir("cf.bin"));
        const Bytes body = blockTestBytes({3}, 0, 0);
        ConfigTakeResult r;
        {
#ifdef Q_OS_UNIX
            std::optional<FileSizeLimit> limit;
            if (diskFull) {
                limit.emplace(100);
                QVERIFY(limit->ok);
            }
#else
            if (diskFull)
                QSKIP("needs a file size limit");
#endif
            r = TakeConfigBlock(inst, body.data(), int(body.size()), BlockTestLength);
        }
        QCOMPARE(int(r.take), int(ConfigTake::FileError));
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(inst.channels().Title.str(), std::string("old title"));
        QCOMPARE(inst.channels().ShortNames[1].str(), std::string("old"));
        QCOMPARE(inst.channels().ParamTexts[1].str(), std::string("old"));
        QCOMPARE(int(inst.ConfigRead), 0);
        QVERIFY(!ConfigMayWrite(inst));
        if (diskFull)
            QCOMPARE(readFile(dir.file("cf.bin")), old);
    }

    // Only a block read under the current type may be written back.
    void mayWrite()
    {
        StartDirectory dir;
        Instrument inst;
        blockTestInstrument(inst, blockTestType(ML7415));
        inst.DeviceTypes.TypeCount = 2;
        inst.DeviceTypes[2] = blockTestType("OTHER");
        QVERIFY(!ConfigMayWrite(inst));   // nothing read
        const Bytes body = blockTestBytes({}, 0, 0);
        TakeConfigBlock(inst, body.data(), int(body.size()), BlockTestLength);
        QVERIFY(ConfigMayWrite(inst));
        inst.CurrentType = 2;
        QVERIFY(!ConfigMayWrite(inst));   // read under another type
        inst.CurrentType = 1;
        QVERIFY(ConfigMayWrite(inst));    // the type it was read under again
        inst.ConfigBlockType = 0;         // what an identify reply leaves
        QVERIFY(!ConfigMayWrite(inst));
    }
};

QTEST_GUILESS_MAIN(TestConfigBlock)
#include "tst_configblock.moc"
