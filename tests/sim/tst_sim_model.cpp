// The instrument model behind tivra-sim: replies checked byte for byte against
// frames worked out by hand, each fault switch, the request framing and the
// in-memory port's timing.
#include <QtTest>
#include <cmath>

#include "tests/sim/SimTestTypes.h"
#include "tools/sim/SimCharset.h"
#include "tools/sim/SimInstrument.h"
#include "tools/sim/SimLine.h"
#include "tools/sim/SimSerialPort.h"
#include "tools/sim/SimTypeFile.h"
#include "tools/sim/SimWire.h"

using namespace sim;

namespace {
// МЛ7415 in cp1251
const std::string Ml7415 = "\xCC\xCB" "7415";

// Sends one request and collects everything queued over the next ticks.
QByteArray exchange(SimSerialPort &port, const QByteArray &request, int ticks = 1)
{
    // The request is written before the first tick, so that tick can already see it. With the
    // default single tick, each test here expects the whole reply to be collected within it.
    port.write(reinterpret_cast<const uint8_t *>(request.constData()), int(request.size()));
    QByteArray got;
    for (int i = 0; i < ticks; ++i) {
        port.tick();
        // Sized from bytesQueued after every tick, so the read takes exactly what is queued at
        // that moment. A tick with nothing queued appends an empty array and changes nothing.
        QByteArray b(port.bytesQueued(), '\0');
        port.read(reinterpret_cast<uint8_t *>(b.data()), int(b.size()));
        got += b;
    }
    return got;
}

// The tests treat a frame as whole when crc8 over all its bytes, the trailing check byte included,
// comes to 0. The badCrc fault changes only that last byte, which makes this fail.
bool crcGood(const QByteArray &frame) { return crc8(frame) == 0; }
bool sumGood(const QByteArray &f)
{
    // L is the 16-bit little-endian length in bytes 1 and 2. For example, PollTwoReply starts AA
    // 09 00, so L = 9 and the frame must be 16 bytes long.
    const int L = uint8_t(f[1]) | (uint8_t(f[2]) << 8);
    // A size that disagrees with the length field counts as a bad sum, and nothing past the end of
    // the frame is read.
    if (f.size() != L + 7)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(f.constData());
    // The L bytes from offset 4 are summed and compared with the 16-bit value that follows them;
    // the final CRC byte is left out. In PollTwoReply the summed bytes are 4..12 and the sum sits
    // at 13..14.
    return invertedSum(p + 4, L) == getU16(p + 4 + L);
}

// The model gives PollTwoReply for this request once values 1 and 2 are 1.0f and 2.5f, which is
// how the tests set them.
const QByteArray PollTwo = hexBytes("A1 03 00 80 09 C5");
const QByteArray PollTwoReply = hexBytes("AA 09 00 80 00 00 00 80 3F 00 00 20 40 E0 FE CA");
} // namespace

// Each slot builds its own SimInstrument and SimSerialPort, so the only things tests share are the
// constant frames above.
class TestSimModel : public QObject {
    Q_OBJECT
private slots:
    void crcAndSum()
    {
        // The nine-digit check string pins crc8 to one polynomial and one setup; any change to
        // either shows up as a different value here.
        QCOMPARE(crc8(QByteArray("123456789")), uint8_t(0xA1));
        // Sum of nothing is 0, inverted FFFF; bytes are unsigned.
        QCOMPARE(invertedSum(QByteArray()), uint16_t(0xFFFF));
        // FF + FF = 0x1FE, which inverted in 16 bits is 0xFE01. If the bytes were read as signed,
        // they would sum to -2 and give a different result.
        QCOMPARE(invertedSum(hexBytes("FF FF")), uint16_t(~0x1FE & 0xFFFF));
    }

    void repliesByteExact_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // Each row pairs a request with the exact reply. The replies depend on the values, clock
        // and archive set up in repliesByteExact.
        QTest::newRow("poll of two values") << PollTwo << PollTwoReply;
        QTest::newRow("identify") << hexBytes("A1 02 00 30 D7")
            // 01 00, title МЛ7415 as codes (M=24, Л=45, digits 2..11), blanks,
            // 00, model name in cp1251, 00
            << hexBytes("AA 18 00 30 01 00 18 2D 09 06 03 07 01 01 01 01 01 01 01 01 00"
                        " CC CB 37 34 31 35 00 30 FD C7");
        QTest::newRow("read clock") << hexBytes("A1 02 00 90 78") << hexBytes("AA 04 00 90 19 05 A2 03 3C FF A7");
        QTest::newRow("set clock") << hexBytes("A1 08 00 A0 19 05 A2 03 3C FF 21") << hexBytes("AA 01 00 A0 00 FF FF D9");
        // The refused rows differ from the accepted ones only in the request's last bytes. So a
        // changed reply here means the model refused the request rather than ignoring it.
        QTest::newRow("set clock, bad sum") << hexBytes("A1 08 00 A0 19 05 A2 03 3D FF E5")
                                            << hexBytes("AA 01 00 A0 01 FE FF B6");
        QTest::newRow("delete") << hexBytes("A1 07 00 50 55 AA 5A A5 C3 47") << hexBytes("AA 01 00 50 00 FF FF A8");
        QTest::newRow("delete, wrong confirmation") << hexBytes("A1 07 00 50 55 AA 5A A5 C4 C4")
                                                    << hexBytes("AA 01 00 50 01 FE FF C7");
        QTest::newRow("archive header") << hexBytes("A1 03 00 40 00 00 14") << hexBytes("AA 02 00 40 03 00 FC FF 6C");
    }
    void repliesByteExact()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        SimInstrument inst(simTestType(Ml7415, 2));
        inst.setValue(1, 1.0f);
        inst.setValue(2, 2.5f);
        inst.setClock({25, 0x03A205}, 0, 30);   // 15.06.25 08:05:30
        // Three records, so the archive header row announces 3, as archiveStream confirms.
        inst.setArchiveRecords(3);
        SimSerialPort port(inst);
        QVERIFY(port.open("COM2", 9600, nullptr));
        // Compared as spaced hex, so a failing row prints both frames in a readable form.
        QCOMPARE(exchange(port, request).toHex(' '), reply.toHex(' '));
    }

    void pollCarriesAlarmBit()
    {
        SimInstrument inst(simTestType("T", 2));
        inst.setValue(1, 1.0f);
        inst.setValue(2, 2.5f);
        inst.setAlarm(true);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        // Same request and values as PollTwoReply. Setting the alarm changes only the byte after
        // the command, the sum and the CRC.
        QCOMPARE(exchange(port, PollTwo).toHex(' '), hexBytes("AA 09 00 80 01 00 00 80 3F 00 00 20 40 DF FE 2A").toHex(' '));
    }

    void clockRunsAndIsSet()
    {
        SimInstrument inst(simTestType("T", 1));
        inst.setClock({24, 527040 - 1}, 0, 30);   // 31.12.24 23:59:30
        // The third argument of setClock starts the clock 30 s into its minute, so the minute
        // changes exactly 30 000 ms later and not at 29 999.
        QCOMPARE(inst.clockAt(29'999), (InstrumentTime{24, 527040 - 1}));
        QCOMPARE(inst.clockAt(30'000), (InstrumentTime{24, 527040}));   // runs on past the year
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        // The set-clock reply is not checked here; the read that follows shows that the set took
        // effect.
        exchange(port, hexBytes("A1 08 00 A0 19 05 A2 03 3C FF 21"));
        QCOMPARE(exchange(port, hexBytes("A1 02 00 90 78")), hexBytes("AA 04 00 90 19 05 A2 03 3C FF A7"));
        // Time of the set comes from the local clock by the instrument's leap rule.
        QCOMPARE(instrumentTimeOf(QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56))),
                 (InstrumentTime{24, (31 + 28) * 1440 + 754}));
        QCOMPARE(instrumentTimeOf(QDateTime(QDate(2020, 3, 1), QTime(0, 0))), (InstrumentTime{20, 59 * 1440}));
    }

    void configBlockLayout_data()
    {
        QTest::addColumn<int>("values");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("length");
        // Worked through: a 15-byte head plus 45 bytes per value, then 1 byte per BYTE, 4 per REAL
        // and 2 per INTEGER. That gives 15 + 2·45 + 1 + 4 + 2 = 112.
        QTest::newRow("2 values, BYTE REAL INTEGER") << 2 << QStringList{"BYTE", "REAL", "INTEGER"} << 112;
        QTest::newRow("1 value, no parameters") << 1 << QStringList{} << 60;
        // Of these four texts, only BYTE adds a byte: lower-case byte, an empty text and WORD add
        // nothing, so the total is 60 + 1 = 61.
        QTest::newRow("other type texts take no bytes") << 1 << QStringList{"byte", "", "WORD", "BYTE"} << 61;
        // 15 + 4·45 = 195, plus 10 BYTE parameters and 2·4 for the REALs, gives 213.
        QTest::newRow("4 values, 10 BYTE + 2 REAL")
            << 4 << QStringList{"BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "REAL", "REAL"} << 213;
    }
    void configBlockLayout()
    {
        QFETCH(int, values);
        QFETCH(QStringList, params);
        QFETCH(int, length);
        Ttip t = simTestType("T", values);
        // ParamCount follows the list, empty texts included, so every listed entry is at least
        // looked at when the block is built.
        t.ParamCount = uint16_t(params.size());
        for (int p = 1; p <= params.size(); ++p)
            t.ParamTypes[p] = params[p - 1].toStdString();
        SimInstrument inst(t);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        // The expected length goes in after the four fixed request bytes as a 16-bit value,
        // followed by the CRC over everything before it.
        QByteArray req = hexBytes("A1 04 00 10");
        putU16(req, uint16_t(length));
        req.append(char(crc8(req)));
        const QByteArray reply = exchange(port, req);
        // The reply wraps the block in 7 bytes of framing, the same layout sumGood checks.
        QCOMPARE(int(reply.size()), length + 7);
        QCOMPARE(int(getU16(reinterpret_cast<const uint8_t *>(reply.constData()) + 1)), length);
        QVERIFY(crcGood(reply) && sumGood(reply));
    }

    void configBlockContents()
    {
        // Built-in model with 2 values; parameters: 10 BYTE, 1 BYTE (period), 1 REAL.
        Ttip t = simTestType(Ml7415, 2, {"BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "REAL"},
                             {"1", "0", "2", "", "", "", "", "", "", "", "15", "1.5"});
        t.ChannelTexts[1][2] = "\xD2\xE5\xEC\xEF. \xE2\xEE\xE4\xFB";   // "Темп. воды" in cp1251
        t.ChannelTexts[3][2] = "1";
        t.ChannelTexts[4][2] = "-2";
        t.ChannelTexts[10][2] = "200";
        SimInstrument inst(t);
        const QByteArray b = inst.configBlock();
        // Two values: 15 + 2·45 = 105.
        QCOMPARE(inst.paramBase(), 105);
        // Eleven BYTE parameters and one REAL after the base: 105 + 11 + 4 = 120.
        QCOMPARE(b.size(), 105 + 11 + 4);
        // Bytes 1 to 14 are the same title codes that the identify reply in repliesByteExact
        // carries.
        QCOMPARE(b.mid(1, 14), hexBytes("18 2D 09 06 03 07 01 01 01 01 01 01 01 01"));
        // Channel 2 at 60: name (capitals, look-alikes for letters the set lacks), short name,
        // decimals, numbers, byte.
        QCOMPARE(b.mid(60, 14), hexBytes("1F 10 49 2E 3B 01 0D 1A 28 36 01 01 01 01"));   // T E м П . _ B O Д Ы
        // The channel name takes 14 bytes, 60..73, so the short name starts at 74.
        QCOMPARE(b.mid(74, 5), hexBytes("16 04 01 01 01"));      // "K2"
        // Byte 79 holds row 3 of channel 2, set to 1 above.
        QCOMPARE(int(uint8_t(b[79])), 1);
        // Bytes 80 to 103 hold 24 bytes of numbers; the first comes from row 4, which is -2.
        QCOMPARE(b.mid(80, 4), hexBytes("00 00 00 C0"));         // -2.0f
        // Row 10 is stored as a single byte, the last byte before the parameters.
        QCOMPARE(int(uint8_t(b[104])), 200);
        // The defaults 1, 0, 2 fill the first three parameter bytes from ParamBase on.
        QCOMPARE(b.mid(105, 3), hexBytes("01 00 02"));
        QCOMPARE(int(uint8_t(b[115])), 15);                      // ParamBase + 10
        QCOMPARE(b.mid(116, 4), hexBytes("00 00 C0 3F"));        // 1.5f
        QVERIFY(inst.builtInModel());
        // The eleventh parameter's default, 15, is also what archivePeriod reports.
        QCOMPARE(inst.archivePeriod(), 15);
        // setParam numbers parameters from 1 and rewrites the block. With only 12 parameters,
        // number 13 is refused.
        QVERIFY(inst.setParam(1, "3"));
        QCOMPARE(int(uint8_t(inst.configBlock()[105])), 3);
        QVERIFY(!inst.setParam(13, "1"));
    }

    void writeConfigStoresBlock()
    {
        Ttip t = simTestType(Ml7415, 1, {"BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE", "BYTE"});
        SimInstrument inst(t);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        QByteArray block = inst.configBlock();
        // Changing the byte at ParamBase + 10 lets a stored block be told apart from the model's
        // current one.
        block[inst.paramBase() + 10] = char(7);
        // The length field counts every byte after itself, CRC included: command 1 + block length
        // 2 + block + sum 2 + CRC 1 = block + 6. The same rule gives 3 for PollTwo.
        auto writeRequest = [](const QByteArray &blk, int sumDelta) {
            QByteArray r = hexBytes("A1");
            putU16(r, uint16_t(blk.size() + 6));
            r.append(char(0x20));
            putU16(r, uint16_t(blk.size()));
            r.append(blk);
            putU16(r, uint16_t(invertedSum(blk) + sumDelta));
            r.append(char(crc8(r)));
            return r;
        };
        // A sum off by one is refused, and the model keeps its old block.
        QCOMPARE(exchange(port, writeRequest(block, 1)), hexBytes("AA 01 00 20 01 FE FF 6F"));
        QVERIFY(inst.configBlock() != block);
        // With the right sum the block is stored as sent, and the archive period follows the
        // changed byte, 7.
        QCOMPARE(exchange(port, writeRequest(block, 0)), hexBytes("AA 01 00 20 00 FF FF 00"));
        QCOMPARE(inst.configBlock(), block);
        QCOMPARE(inst.archivePeriod(), 7);
        // A block of another length is refused.
        QCOMPARE(exchange(port, writeRequest(block.left(block.size() - 1), 0)), hexBytes("AA 01 00 20 01 FE FF 6F"));
    }

    void archiveStream()
    {
        SimInstrument inst(simTestType("T", 2));
        inst.setClock({25, 1000}, 0);
        inst.setArchiveRecords(3);
        inst.setDefaultPeriod(5);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 00 00 14")), hexBytes("AA 02 00 40 03 00 FC FF 6C"));
        // The stream reply has no frame around it: just the three raw 16-byte records back to
        // back.
        const QByteArray s = exchange(port, hexBytes("A1 03 00 40 01 00 D0"));
        QCOMPARE(s.size(), 3 * 16);
        for (int k = 0; k < 3; ++k) {
            const auto *r = reinterpret_cast<const uint8_t *>(s.constData()) + 16 * k;
            // No record starts with the 02 FD that the stream sends past its end.
            QVERIFY(!(r[0] == 0x02 && r[1] == 0xFD));
            QCOMPARE(int(r[2]), 25);
            // With period 5 and the clock at 1000, records 0, 1 and 2 are at 990, 995 and 1000.
            QCOMPARE(int(getU24(r + 3)), 1000 - 5 * (2 - k));   // the last one at the clock
            // Within each record, the 12 bytes from offset 2 are covered by the 16-bit sum at 14.
            QCOMPARE(invertedSum(r + 2, 12), getU16(r + 14));
        }
        // Asking again from record 3 gives record 3 only; past the end the end marker.
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 03 00 41")), s.right(16));
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 04 00 2F")), hexBytes("02 FD"));
    }

    // Logging every 2 s: each header announces the records logged by then,
    // records keep their bytes from one header to the next, the stream goes
    // up to the last header's count, and a delete starts the count again.
    void loggingArchive()
    {
        SimInstrument inst(simTestType("T", 2));
        inst.setClock({25, 1000}, 0);
        inst.setArchiveRecords(3);
        inst.setDefaultPeriod(5);
        // Logging every 2000 ms, starting at 0.
        inst.setLogPeriod(2000, 0);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        const QByteArray header = hexBytes("A1 03 00 40 00 00 14");
        const QByteArray fromFirst = hexBytes("A1 03 00 40 01 00 D0");
        QCOMPARE(exchange(port, header).mid(4, 2), hexBytes("03 00"));
        const QByteArray three = exchange(port, fromFirst);
        QCOMPARE(three.size(), 3 * 16);
        port.advanceMs(4000);   // 4.2 s: two more logged
        QCOMPARE(exchange(port, header).mid(4, 2), hexBytes("05 00"));
        const QByteArray five = exchange(port, fromFirst);
        QCOMPARE(five.size(), 5 * 16);
        QCOMPARE(five.left(3 * 16), three);
        for (int k = 3; k < 5; ++k) {
            const auto *r = reinterpret_cast<const uint8_t *>(five.constData()) + 16 * k;
            // k = 3 gives 1005 and k = 4 gives 1010, each a period after the one before.
            QCOMPARE(int(getU24(r + 3)), 1000 + 5 * (k - 2));   // one period after the one before
            QCOMPARE(invertedSum(r + 2, 12), getU16(r + 14));
        }
        port.advanceMs(3000);   // a sixth logged, no header asked since
        // The stream stops at the count the last header announced, so the sixth record stays out
        // until a header is asked for again.
        QCOMPARE(exchange(port, fromFirst), five);
        QCOMPARE(exchange(port, hexBytes("A1 07 00 50 55 AA 5A A5 C3 47")), hexBytes("AA 01 00 50 00 FF FF A8"));
        // After a delete, the header announces one record and adds FE FF, the same reply
        // absentArchive gets.
        QCOMPARE(exchange(port, header), hexBytes("AA 02 00 40 01 00 FE FF FA"));   // absent
        port.advanceMs(2000);
        QCOMPARE(exchange(port, header).mid(4, 2), hexBytes("01 00"));
        const QByteArray first = exchange(port, fromFirst);
        QCOMPARE(first.size(), 16);
        QCOMPARE(int(getU24(reinterpret_cast<const uint8_t *>(first.constData()) + 3)), 1005);
    }

    void absentArchive()
    {
        SimInstrument inst(simTestType("T", 2));
        inst.setArchiveRecords(5);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        QCOMPARE(exchange(port, hexBytes("A1 07 00 50 55 AA 5A A5 C3 47")), hexBytes("AA 01 00 50 00 FF FF A8"));
        // The header still announces one record, so the program goes on to ask
        // for it, and the record request gets exactly 00 FF.
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 00 00 14")), hexBytes("AA 02 00 40 01 00 FE FF FA"));
        // Only the two bytes 00 FF come back, with no 16-byte record and no 02 FD end marker.
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 01 00 D0")), hexBytes("00 FF"));
    }

    void requestFraming_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("answered");
        // Bytes before A1 are skipped, and the lone AA among them does not upset the framing.
        QTest::newRow("noise before") << hexBytes("00 13 FF AA") + PollTwo << true;
        // An A1 that starts no good frame must not swallow the real request that follows it.
        QTest::newRow("stray lead byte before") << hexBytes("A1") + PollTwo << true;
        QTest::newRow("bad CRC") << hexBytes("A1 03 00 80 09 C4") << false;
        QTest::newRow("other address") << hexBytes("A2 03 00 80 09 8B") << false;
        // The bytes of the header request, but with a length field that says 4 instead of 3.
        QTest::newRow("archive request with length 4") << hexBytes("A1 04 00 40 00 00 14") << false;
    }
    void requestFraming()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, answered);
        SimInstrument inst(simTestType("T", 2));
        inst.setValue(1, 1.0f);
        inst.setValue(2, 2.5f);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        // Collected over two ticks. A row that is not answered must give nothing at all, not part
        // of a frame.
        QCOMPARE(exchange(port, bytes, 2), answered ? PollTwoReply : QByteArray());
        // A good request afterwards is always answered (no lasting confusion);
        // the half-parsed request goes stale first.
        port.advanceMs(600);
        QCOMPARE(exchange(port, PollTwo), PollTwoReply);
    }

    void requestInPieces()
    {
        SimInstrument inst(simTestType("T", 2));
        inst.setValue(1, 1.0f);
        inst.setValue(2, 2.5f);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        // Two bytes alone get no reply. The model holds them and answers once the rest arrives in
        // the next exchange.
        QCOMPARE(exchange(port, PollTwo.left(2)), QByteArray());
        QCOMPARE(exchange(port, PollTwo.mid(2)), PollTwoReply);
    }

    void faultSwitches_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *f : {"drop", "stray", "badCrc", "badSum", "split", "noise", "silent"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void faultSwitches()
    {
        QFETCH(QString, fault);
        SimInstrument inst(simTestType("T", 2));
        inst.setValue(1, 1.0f);
        inst.setValue(2, 2.5f);
        // A fixed seed, so every fault decision in this test repeats from run to run.
        SimSerialPort port(inst, 7);
        FaultConfig &f = port.line().faults;
        (fault == "drop" ? f.drop : fault == "stray" ? f.stray : fault == "badCrc" ? f.badCrc
         : fault == "badSum" ? f.badSum : fault == "split" ? f.split : f.noise) = fault == "silent" ? 0 : 1.0;
        // For silent, the selected field (noise) was set to 0 rather than 1.0, so only the line's
        // silent flag is at work.
        port.line().silent = fault == "silent";
        port.open("COM1", 9600, nullptr);
        port.write(reinterpret_cast<const uint8_t *>(PollTwo.constData()), int(PollTwo.size()));
        QList<QByteArray> deliveries;
        // Ten ticks give split pieces and late noise time to arrive.
        for (int i = 0; i < 10; ++i) {
            port.tick();
            QByteArray b(port.bytesQueued(), '\0');
            port.read(reinterpret_cast<uint8_t *>(b.data()), int(b.size()));
            if (!b.isEmpty())
                deliveries << b;
        }
        const QByteArray all = deliveries.join();
        if (fault == "drop" || fault == "silent") {
            QVERIFY(all.isEmpty());
        } else if (fault == "stray") {
            // One extra AA ahead of an otherwise intact reply.
            QCOMPARE(all, QByteArray(1, char(0xAA)) + PollTwoReply);
        } else if (fault == "badCrc") {
            QCOMPARE(all.size(), PollTwoReply.size());
            // Only the last byte, the CRC, differs.
            QCOMPARE(all.chopped(1), PollTwoReply.chopped(1));
            QVERIFY(!crcGood(all));
        } else if (fault == "badSum") {
            QCOMPARE(all.size(), PollTwoReply.size());
            QVERIFY(crcGood(all));
            QVERIFY(!sumGood(all));
            // The first 13 bytes, up to the sum, match. The sum is wrong, yet the CRC checks out,
            // so only sumGood catches the fault.
            QCOMPARE(all.left(13), PollTwoReply.left(13));
        } else if (fault == "split") {
            // Pieces 150 ms apart: the reply arrives over several ticks, whole.
            QVERIFY2(deliveries.size() >= 2, qPrintable(QString::number(deliveries.size())));
            QCOMPARE(all, PollTwoReply);
        } else if (fault == "noise") {
            // The intact reply comes in one tick and the noise in a later one: 1 to 4 bytes, none
            // of them AA, the byte every reply starts with.
            QCOMPARE(deliveries.size(), 2);
            QCOMPARE(deliveries[0], PollTwoReply);
            QVERIFY(deliveries[1].size() >= 1 && deliveries[1].size() <= 4);
            QVERIFY(!deliveries[1].contains(char(0xAA)));
        }
    }

    void damagedArchiveRecord()
    {
        SimInstrument inst(simTestType("T", 1));
        inst.setArchiveRecords(4);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        exchange(port, hexBytes("A1 03 00 40 00 00 14"));
        port.line().faults.badSum = 1.0;
        const QByteArray s = exchange(port, hexBytes("A1 03 00 40 01 00 D0"));
        // With one value, records are 12 bytes, so four make 48.
        QCOMPARE(s.size(), 4 * 12);
        for (int k = 0; k < 4; ++k) {
            const auto *r = reinterpret_cast<const uint8_t *>(s.constData()) + 12 * k;
            // At 1.0, every record's sum is wrong: the 8 bytes summed from offset 2 do not match
            // the 16-bit value at 10.
            QVERIFY(invertedSum(r + 2, 8) != getU16(r + 10));
        }
    }

    // Listed faults: one per stream, the first the stream reaches, each once.
    void listedArchiveFaults()
    {
        SimInstrument inst(simTestType("T", 1));
        inst.setArchiveRecords(10);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        exchange(port, hexBytes("A1 03 00 40 00 00 14"));
        // Records are numbered from 1, so record 3 shows up as index 2 in sumsBad and record 8 as
        // index 7.
        port.line().faults.damageRecords = {3, 8};
        port.line().faults.cutRecord = 5;
        auto sumsBad = [](const QByteArray &s) {
            QList<int> bad;
            // Only whole 12-byte records are checked, so the 6-byte tail of a cut record is
            // ignored.
            for (int k = 0; 12 * (k + 1) <= s.size(); ++k) {
                const auto *r = reinterpret_cast<const uint8_t *>(s.constData()) + 12 * k;
                if (invertedSum(r + 2, 8) != getU16(r + 10))
                    bad << k;
            }
            return bad;
        };
        const QByteArray request1 = hexBytes("A1 03 00 40 01 00 D0");
        QByteArray s = exchange(port, request1);          // record 3 damaged, the rest clean
        QCOMPARE(s.size(), 10 * 12);
        QCOMPARE(sumsBad(s), QList<int>{2});
        s = exchange(port, request1);                     // cut inside record 5, then nothing
        // Cut inside record 5: four whole records (48 bytes) and 6 bytes of the fifth. Record 8 is
        // not damaged in this stream because each stream takes only one listed fault.
        QCOMPARE(s.size(), 4 * 12 + 6);
        QCOMPARE(sumsBad(s), QList<int>{});
        s = exchange(port, request1);                     // record 8
        QCOMPARE(s.size(), 10 * 12);
        QCOMPARE(sumsBad(s), QList<int>{7});
        s = exchange(port, request1);                     // all used up
        QCOMPARE(sumsBad(s), QList<int>{});
        // With every listed fault used up, all 10 records are clean and complete.
        QCOMPARE(s.size(), 10 * 12);
    }

    // Any byte from the program stops the stream still going out; what is on
    // the line already stays.
    void byteStopsStream()
    {
        SimInstrument inst(simTestType("T", 1));
        inst.setArchiveRecords(100);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        port.setPaced(true);   // about 1 ms a byte
        exchange(port, hexBytes("A1 03 00 40 00 00 14"));
        const QByteArray first = exchange(port, hexBytes("A1 03 00 40 01 00 D0"));
        // 100 records of 12 bytes make a 1200-byte stream, and when paced, one tick lets only part
        // of it out.
        QVERIFY(first.size() > 50 && first.size() < 200);
        const QByteArray after = exchange(port, QByteArray(1, '\x01'), 20);
        QVERIFY(after.size() < 200);   // the rest of 1200 bytes never comes
        // Only the header and stream requests are counted; the stopping byte is not a request.
        QCOMPARE(port.line().requestCount(), 2);
    }

    // The viewer's line of a record, worked out by hand.
    void archiveLine()
    {
        SimInstrument inst(simTestType("T", 3));
        inst.setClock({24, 59 * 1440 + 754}, 0);   // 29.02.24 12:34
        inst.setArchiveRecords(10);
        // Records one minute apart, so record 9 falls at 12:33 when record 10 is at the clock's
        // 12:34.
        inst.setDefaultPeriod(1);
        inst.setValue(1, 12.5f);
        inst.setValue(2, 0.125f);
        inst.setValue(3, -2.0f);
        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        exchange(port, hexBytes("A1 03 00 40 00 00 14"));
        const int decimals[3] = {2, 2, 0};
        // 12.5 and 0.125 with 2 decimals show as 12,50 and 0,13, with a decimal comma.
        QCOMPARE(inst.archiveLine(10, 3, decimals), QByteArray("29.02.24  12:34  12,50   0,13     -2   10"));
        QCOMPARE(inst.archiveLine(9, 2, decimals), QByteArray("29.02.24  12:33  12,50   0,13"));
        // 525600 is 365 days of minutes. Year 23 plus its 365 days, plus 366 days of 24 less one
        // minute, lands on 31.12.24 23:59.
        QCOMPARE(textOf({23, 525600 + 527040 - 1}), QString("31.12.24  23:59"));
    }

    // A frozen archive: the lines are the type's channel set's (two of three
    // values shown, decimals 2 and 0), and a header asked minutes later, with
    // the waves moved on, announces and sends the same records; a delete ends it.
    void frozenArchiveLines()
    {
        Ttip type = simTestType("T", 3);
        // ChannelCount 2 limits the lines to the first two of the three values.
        type.ChannelCount = 2;
        // Row 3 of channel 2 set to 0 gives that value no decimals.
        type.ChannelTexts[3][2] = "0";
        SimInstrument inst(type);
        inst.setClock({24, 59 * 1440 + 754}, 0);   // 29.02.24 12:34
        inst.setArchiveRecords(12);
        inst.setDefaultPeriod(5);
        inst.freezeArchive(0);
        const QByteArray text = inst.archiveLines();
        const QList<QByteArray> lines = text.split('\n');
        // 12 lines each ending in \r\n, so splitting on \n leaves an empty 13th piece.
        QCOMPARE(lines.size(), 13);
        QVERIFY(lines.last().isEmpty());
        const int decimals[2] = {2, 0};
        const QRegularExpression shape("^29\\.02\\.24  \\d\\d:\\d\\d +\\d+,\\d\\d +\\d+( +\\d+)?\r$");
        for (int k = 1; k <= 12; ++k) {
            QCOMPARE(lines[k - 1], inst.archiveLine(k, 2, decimals) + '\r');
            QVERIFY2(shape.match(QString::fromLatin1(lines[k - 1])).hasMatch(), lines[k - 1].constData());
        }
        // 12 records 5 minutes apart end at 12:34, so the first is 55 minutes earlier, at 11:39.
        QVERIFY(lines[0].startsWith("29.02.24  11:39 "));
        QVERIFY(lines[9].endsWith("   10\r"));
        QVERIFY(lines[11].startsWith("29.02.24  12:34 "));

        SimSerialPort port(inst);
        port.open("COM1", 9600, nullptr);
        // 7 min 17 s later, the waves have moved on, yet the frozen archive must not change.
        port.advanceMs(7 * 60000 + 17000);
        // 0C is the same 12 records as when the archive was frozen.
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 00 00 14")).mid(4, 2), hexBytes("0C 00"));
        // Five ticks let the whole 12-record stream go out before the lines are compared.
        exchange(port, hexBytes("A1 03 00 40 01 00 D0"), 5);
        QCOMPARE(inst.archiveLines(), text);

        exchange(port, hexBytes("A1 07 00 50 55 AA 5A A5 C3 47"));
        QCOMPARE(exchange(port, hexBytes("A1 03 00 40 00 00 14")), hexBytes("AA 02 00 40 01 00 FE FF FA"));
        // The delete also empties the frozen lines.
        QCOMPARE(inst.archiveLines(), QByteArray());
    }

    void sameSeedSameFaults()
    {
        auto run = [](uint32_t seed) {
            SimInstrument inst(simTestType("T", 2));
            inst.setValue(1, 1.0f);
            inst.setValue(2, 2.5f);
            SimSerialPort port(inst, seed);
            FaultConfig &f = port.line().faults;
            // Every random fault at 30 %, so 30 polls hit a mix of them.
            f.drop = f.stray = f.badCrc = f.badSum = f.split = f.noise = 0.3;
            port.open("COM1", 9600, nullptr);
            QByteArray all;
            for (int i = 0; i < 30; ++i) {
                all += exchange(port, PollTwo, 6);
                // The separator keeps a delivery that moves from one poll to the next from
                // comparing equal by accident.
                all += '|';
            }
            return all;
        };
        QCOMPARE(run(42), run(42));
        // A different seed must give a different sequence of faults.
        QVERIFY(run(42) != run(43));
    }

    void delayAndPacing()
    {
        // Two values and BYTE, REAL and INTEGER make a 112-byte configuration block.
        SimInstrument inst(simTestType("T", 2, {"BYTE", "REAL", "INTEGER"}));
        SimSerialPort port(inst);
        port.open("COM1", 4800, nullptr);
        // No delay: queued by the next tick. Three ticks of delay: three ticks later.
        auto ticksUntilReply = [&](const QByteArray &req) {
            port.write(reinterpret_cast<const uint8_t *>(req.constData()), int(req.size()));
            for (int i = 1; i <= 20; ++i) {
                port.tick();
                if (port.bytesQueued() > 0) {
                    QByteArray b(port.bytesQueued(), '\0');
                    port.read(reinterpret_cast<uint8_t *>(b.data()), int(b.size()));
                    return i;
                }
            }
            return -1;
        };
        const QByteArray poll = hexBytes("A1 03 00 80 09 C5");
        QCOMPARE(ticksUntilReply(poll), 1);
        port.setReplyDelayTicks(3);
        // A delay of 3 ticks moves the reply from tick 1 to tick 4.
        QCOMPARE(ticksUntilReply(poll), 4);
        port.setReplyDelayTicks(0);

        // Paced at 4800 baud (about 2.08 ms a byte): the 119-byte configuration
        // reply takes about 250 ms, so it spreads over three ticks.
        port.setPaced(true);
        // 70 00 asks for 0x70 = 112 bytes, the block's length.
        port.write(reinterpret_cast<const uint8_t *>(hexBytes("A1 04 00 10 70 00 88").constData()), 7);
        QList<int> perTick;
        QByteArray got;
        for (int i = 0; i < 5; ++i) {
            port.tick();
            QByteArray b(port.bytesQueued(), '\0');
            port.read(reinterpret_cast<uint8_t *>(b.data()), int(b.size()));
            perTick << int(b.size());
            got += b;
        }
        // 112 bytes of block plus 7 of framing.
        QCOMPARE(got.size(), 119);
        QVERIFY(crcGood(got) && sumGood(got));
        // Part comes in the first tick and bytes still arrive in the third, so the reply spreads
        // over at least three ticks.
        QVERIFY2(perTick[0] > 0 && perTick[0] < 119 && perTick[2] > 0,
                 qPrintable(QString("%1 %2 %3").arg(perTick[0]).arg(perTick[1]).arg(perTick[2])));
    }

    void closedPortHearsNothing()
    {
        SimInstrument inst(simTestType("T", 2));
        SimSerialPort port(inst);
        // The next open fails, and this text comes back as the reason.
        port.setOpenError("No such file or directory");
        QString why;
        QVERIFY(!port.open("COM5", 9600, &why));
        QCOMPARE(why, QString("No such file or directory"));
        // Writing to a port that did not open returns -1.
        QCOMPARE(port.write(reinterpret_cast<const uint8_t *>(PollTwo.constData()), 6), -1);
        port.tick();
        QCOMPARE(port.bytesQueued(), 0);
        // Nothing reached the model's line.
        QCOMPARE(port.line().requestCount(), 0);
    }

    void liveValuesStayInGraphRange()
    {
        Ttip t = simTestType("T", 3);
        // Rows 13 and 14 are the graph range, narrowed to -5..5 for value 2.
        t.ChannelTexts[13][2] = "-5";
        t.ChannelTexts[14][2] = "5";
        t.ChannelTexts[13][3] = "7";   // empty range: 0..100
        t.ChannelTexts[14][3] = "7";
        SimInstrument inst(t);
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        // Each value is sampled over 600 seconds.
        for (int s = 0; s < 600; ++s)
            for (int v = 1; v <= 3; ++v) {
                lo[v - 1] = std::min(lo[v - 1], inst.valueAt(v, s));
                hi[v - 1] = std::max(hi[v - 1], inst.valueAt(v, s));
            }
        QVERIFY(lo[0] >= 0 && hi[0] <= 100 && hi[0] - lo[0] > 50);   // moves, within 0..100
        QVERIFY(lo[1] >= -5 && hi[1] <= 5 && hi[1] - lo[1] > 5);
        QVERIFY(lo[2] >= 0 && hi[2] <= 100);
        // Slow: a second apart differs by little.
        QVERIFY(std::abs(inst.valueAt(1, 10) - inst.valueAt(1, 11)) < 5);
    }

    void typeFile()
    {
        QByteArray file;
        // Two bytes ahead of the two appended types.
        file.append(char(2)).append(char(0));
        appendDeviceType(file, simTestType("A", 1, {"BYTE"}, {"9"}));
        appendDeviceType(file, simTestType(Ml7415, 2));
        std::vector<Ttip> types;
        QString why;
        QVERIFY(parseDeviceTypes(file, types, &why));
        QCOMPARE(int(types.size()), 2);
        // A number finds a type by its position, counted from 1.
        QCOMPARE(findDeviceType(types, "2"), 2);
        QCOMPARE(findDeviceType(types, QString::fromUtf8("МЛ7415")), 2);
        // The cp1251 name is matched exactly, so a lower-case spelling finds nothing.
        QCOMPARE(findDeviceType(types, "мл7415"), 0);
        // A position past the last type gives 0.
        QCOMPARE(findDeviceType(types, "3"), 0);
        QVERIFY(types[0].ParamDefaults[1] == "9");
        // Cut anywhere, the file is refused, never read past its end.
        for (int n = 2; n < file.size(); n += 7)
            QVERIFY(!parseDeviceTypes(file.left(n), types, &why));
    }
};

// These tests use no application object; time moves only through tick and advanceMs.
QTEST_APPLESS_MAIN(TestSimModel)
#include "tst_sim_model.moc"
