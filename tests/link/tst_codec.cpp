// Frames and checksums: CRC-8, the inverted sum, request layouts, ParseReply
// and CheckAck.
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "tests/link/LinkTestKit.h"
#include "link/Protocol.h"

// Registers the byte vector with Qt's meta-type system, so the data-driven tests can hold whole
// frames in QTest columns and read them back with QFETCH.
Q_DECLARE_METATYPE(Bytes)

namespace {
// Turns space-separated hex pairs into bytes: "A1 02 00 30 D7" gives five bytes. A token that
// isn't hex becomes 0, because toUInt returns 0 when it fails.
Bytes hex(const char *s)
{
    Bytes b;
    for (const QString &h : QString::fromLatin1(s).split(' ', Qt::SkipEmptyParts))
        b.push_back(uint8_t(h.toUInt(nullptr, 16)));
    return b;
}

// The entries of a libFuzzer dictionary: name="bytes" with \xNN, \\ and \" escapes.
QList<std::pair<QByteArray, Bytes>> readDictionary(const QString &path)
{
    // A file that can't be opened gives an empty list. lineDictionary then fails on its size check
    // instead of passing with nothing tested.
    QList<std::pair<QByteArray, Bytes>> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // When there is no `="`, or it is the first thing on the line, eq is -1 or 0. The decode
        // loop below then never runs, and the whole line becomes the name with empty bytes.
        const qsizetype eq = line.indexOf("=\"");
        Bytes b;
        // Stops one short of the end so the closing quote is not taken as data.
        for (qsizetype i = eq + 2; eq > 0 && i < line.size() - 1; ++i) {
            if (line[i] != '\\') {
                b.push_back(uint8_t(line[i]));
            } else if (line[i + 1] == 'x') {
                b.push_back(uint8_t(line.mid(i + 2, 2).toUInt(nullptr, 16)));
                // Skips 'x' and the two hex digits; the loop's ++i then moves past the last digit.
                // So `\x41` yields 0x41 and consumes four characters.
                i += 3;
            } else {
                // For `\\` and `\"`, keeps the character after the backslash.
                b.push_back(uint8_t(line[++i]));
            }
        }
        entries.append({eq > 0 ? line.left(eq) : line, b});
    }
    return entries;
}

// Puts the bytes at the start of the receive buffer and sets RxCount, as though the port had just
// delivered them. ParseReply then sees exactly this frame.
void load(LinkState &link, const Bytes &b)
{
    std::copy(b.begin(), b.end(), link.LinkBuffer.begin());
    link.RxCount = int(b.size());
}
} // namespace

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    // The whole-buffer Crc8 and the byte-at-a-time Crc8Update, started from a zero register, must
    // reach the same value on the usual check string.
    void crcCheckValue()
    {
        const char *digits = "123456789";
        QCOMPARE(Crc8(reinterpret_cast<const uint8_t *>(digits), 9), uint8_t(0xA1));
        uint8_t reg = 0;
        for (int i = 0; i < 9; ++i)
            Crc8Update(reg, uint8_t(digits[i]));
        QCOMPARE(reg, uint8_t(0xA1));
    }

    // Against an independent implementation on random blocks.
    void crcAgainstCrcmod()
    {
        // Debian's interpreter carries python3-crcmod; a python3 earlier on
        // PATH (a private installation) may not.
        QProcess py;
        const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        py.start(python, {"-c",
                             "import sys, crcmod.predefined\n"
                             "f = crcmod.predefined.mkCrcFun('crc-8-maxim')\n"
                             "for line in sys.stdin:\n"
                             "    print(f(bytes.fromhex(line.strip())))\n"});
        // With no interpreter at all the test is skipped, not failed.
        if (!py.waitForStarted())
            QSKIP("python3 not available");
        auto *rng = QRandomGenerator::global();
        std::vector<Bytes> blocks;
        QByteArray input;
        // 300 random blocks of 1 to 199 bytes (the upper bound is excluded). Each block is sent as
        // one hex line, and Python prints one decimal CRC per line.
        for (int i = 0; i < 300; ++i) {
            Bytes b(size_t(rng->bounded(1, 200)));
            for (auto &v : b)
                v = uint8_t(rng->bounded(256));
            input += QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())).toHex() + "\n";
            blocks.push_back(b);
        }
        py.write(input);
        py.closeWriteChannel();
        QVERIFY(py.waitForFinished(30000));
        const QByteArray err = py.readAllStandardError();
        // Only a missing crcmod module turns into a skip; other Python errors fall through and
        // fail in the comparisons below.
        if (err.contains("ModuleNotFoundError"))
            QSKIP("python3-crcmod not installed");
        const QList<QByteArray> lines = py.readAllStandardOutput().split('\n');
        // At least 300 pieces, because the final newline leaves an empty piece after split.
        QVERIFY(lines.size() >= 300);
        for (int i = 0; i < 300; ++i) {
            const Bytes &b = blocks[size_t(i)];
            uint8_t reg = 0;
            for (uint8_t v : b)
                Crc8Update(reg, v);
            QCOMPARE(int(reg), lines[i].toInt());
            QCOMPARE(int(Crc8(b.data(), b.size())), lines[i].toInt());
        }
    }

    void invertedSum()
    {
        // An empty block sums to 0, so its inverted sum is 0xFFFF.
        QCOMPARE(InvertedSum(nullptr, 0), uint16_t(0xFFFF));
        const Bytes b{0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0x40};
        // Only four bytes are nonzero: 0x80 + 0x3F + 0x20 + 0x40 = 0x11F, and ~0x011F = 0xFEE0.
        // The poll reply in parseExamples carries this same sum as E0 FE.
        QCOMPARE(InvertedSum(b.data(), b.size()), uint16_t(0xFEE0));
        // 153000 mod 65536 = 21928 (0x55A8), so the expected value is 0xAA57.
        Bytes big(600, 0xFF);   // wraps modulo 65536: 600 * 255 = 153000
        QCOMPARE(InvertedSum(big.data(), big.size()), uint16_t(~uint16_t(153000 % 65536)));
    }

    void requests_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Bytes>("frame");
        // A request is A1, a little-endian length, the command, its payload and a CRC. Here the
        // length 3 counts command, payload and CRC. The payload 09 is the expected reply body: one
        // status byte plus four bytes for each of two values.
        QTest::newRow("poll two values") << 0x80 << hex("A1 03 00 80 09 C5");
        QTest::newRow("identify") << 0x30 << hex("A1 02 00 30 D7");
        Bytes clock = hex("A1 02 00 90");
        // The clock request's CRC is computed here rather than written out, so this row checks
        // only the header layout.
        clock.push_back(Crc8(clock.data(), clock.size()));
        QTest::newRow("read clock") << 0x90 << clock;
    }
    void requests()
    {
        QFETCH(int, code);
        QFETCH(Bytes, frame);
        Rig r;
        r.link.InstrumentAddress = 1;
        // BuildRequest writes the frame into LinkBuffer and returns its length; only those bytes
        // are compared.
        const int n = r.engine.BuildRequest(uint8_t(code));
        QCOMPARE(Bytes(r.link.LinkBuffer.begin(), r.link.LinkBuffer.begin() + n), frame);
    }

    // The payload-bearing requests: lengths, payloads, sums and a valid CRC.
    void payloadRequests()
    {
        Rig r;
        r.link.InstrumentAddress = 1;
        Ttip &t = r.inst.DeviceTypes[1];
        t.ValueCount = 4;
        t.ParamCount = 12;
        for (int p = 1; p <= 10; ++p)
            t.ParamTypes[p] = "BYTE";
        t.ParamTypes[11] = "REAL";
        t.ParamTypes[12] = "REAL";
        // Must run before BuildRequest(0x10/0x20), because both take the block length from
        // ConfigLength().
        r.engine.ComputeConfigSize();
        QCOMPARE(r.link.ConfigLength(), 213);
        const uint8_t *b = r.link.LinkBuffer.data();

        int n = r.engine.BuildRequest(0x10);
        // The read-configuration payload is the block length, 213 = 0x00D5, little-endian.
        QCOMPARE(Bytes(b, b + n - 1), hex("A1 04 00 10 D5 00"));
        // A frame that ends in its own CRC checks to 0, which confirms the last byte without
        // recomputing it.
        QCOMPARE(Crc8(b, size_t(n)), uint8_t(0));

        for (int k = 0; k < 213; ++k)
            r.inst.ConfigBlock[size_t(k)] = uint8_t(k * 7);
        // A marker just past the block: the expected frame length of 213 + 9 shows that it is left
        // out.
        r.inst.ConfigBlock[213] = 0x55;   // beyond the block length: not sent
        n = r.engine.BuildRequest(0x20);
        QCOMPARE(n, 213 + 9);
        // Layout: length at 1–2 (213 + 6 = command, block length, block, sum, CRC), block length
        // at 4–5, block at 6–218, sum at 219–220, CRC at 221.
        QCOMPARE(int(b[1] | b[2] << 8), 213 + 6);
        QCOMPARE(int(b[4] | b[5] << 8), 213);
        QVERIFY(std::equal(b + 6, b + 6 + 213, r.inst.ConfigBlock.begin()));
        const uint16_t sum = InvertedSum(r.inst.ConfigBlock.data(), 213);   // block only, not the length
        QCOMPARE(int(b[219] | b[220] << 8), int(sum));
        QCOMPARE(Crc8(b, size_t(n)), uint8_t(0));

        // The archive and clock payloads are the archive code's; the frame around
        // them, with the archive's odd length field, is the engine's.
        QCOMPARE(r.engine.BuildRequest(0x40), 0);   // nothing registered: no request
        // The registered payload function fills the bytes after the command and returns how many
        // it wrote; the engine adds header, length and CRC around them.
        r.engine.commands[CmdReadArchive].payload = [](LinkEngine &, uint8_t *p) {
            p[0] = 0x34;
            p[1] = 0x12;
            return 2;
        };
        n = r.engine.BuildRequest(0x40);
        QCOMPARE(Bytes(b, b + n - 1), hex("A1 03 00 40 34 12"));   // length field 3, not 4
        QCOMPARE(Crc8(b, size_t(n)), uint8_t(0));

        // The delete request needs no registration: its payload is the fixed DeleteArchivePattern.
        n = r.engine.BuildRequest(0x50);
        Bytes del = hex("A1 07 00 50");
        del.insert(del.end(), DeleteArchivePattern.begin(), DeleteArchivePattern.end());
        QCOMPARE(Bytes(b, b + n - 1), del);
        QCOMPARE(Crc8(b, size_t(n)), uint8_t(0));

        r.engine.commands[CmdSetClock].payload = [](LinkEngine &, uint8_t *p) {
            const uint8_t clock[] = {1, 2, 3, 250, 0xFF, 0xFE};
            std::copy(std::begin(clock), std::end(clock), p);
            return 6;
        };
        n = r.engine.BuildRequest(0xA0);
        QCOMPARE(Bytes(b, b + n - 1), hex("A1 08 00 A0 01 02 03 FA FF FE"));
        QCOMPARE(Crc8(b, size_t(n)), uint8_t(0));

        // The poll payload follows the value count as 4·n + 1, so 8 values give 33, matching
        // pollReply's status byte plus four bytes per float.
        r.inst.ValueCount = 8;
        n = r.engine.BuildRequest(0x80);
        QCOMPARE(int(b[4]), 33);
    }

    void computeConfigSize()
    {
        Rig r;
        Ttip &t = r.inst.DeviceTypes[1];
        t.ParamCount = 4;
        t.ParamTypes[1] = "BYTE";
        t.ParamTypes[2] = "REAL";
        t.ParamTypes[3] = "INTEGER";
        // Type names match case-sensitively, so "byte" adds nothing to ConfigParamSize.
        t.ParamTypes[4] = "byte";   // exact match only: no bytes
        r.engine.ComputeConfigSize();
        QCOMPARE(r.link.ConfigBaseSize, 106);
        QCOMPARE(r.link.ConfigParamSize, 6);
        QCOMPARE(r.link.ConfigLength(), 112);
        // A type with more than 8 values is limited to 8.
        t.ValueCount = 200;
        r.engine.ComputeConfigSize();
        QCOMPARE(r.inst.ValueCount, 8);
    }

    void parseExamples_data()
    {
        QTest::addColumn<Bytes>("frame");
        QTest::addColumn<int>("command");
        // Body: status 00, then 1.0f (00 00 80 3F) and 2.5f (00 00 20 40) little-endian, then the
        // inverted sum E0 FE and the CRC.
        QTest::newRow("poll 1.0 2.5") << hex("AA 09 00 80 00 00 00 80 3F 00 00 20 40 E0 FE CA") << 0x80;
        // A one-byte body of 00 sums to 0, so its inverted sum is FF FF. The row is parsed with a
        // poll pending, which shows that ParseReply takes whatever command the reply names.
        QTest::newRow("write ack") << hex("AA 01 00 20 00 FF FF 00") << 0x20;
    }
    void parseExamples()
    {
        QFETCH(Bytes, frame);
        QFETCH(int, command);
        Rig r;
        r.link.PendingCommand = 0x80;
        load(r.link, frame);
        QCOMPARE(r.engine.ParseReply(), ReplyGood);
        QCOMPARE(int(r.link.ReplyCommand), command);
        // FrameLength is the body alone: 16 bytes minus the 7 of header and trailer gives 9.
        QCOMPARE(r.link.FrameLength, int(frame.size()) - 7);
        // The parsed frame is taken out of the buffer.
        QCOMPARE(r.link.RxCount, 0);
        QCOMPARE(int(r.link.FrameValid), 1);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("Связь есть"));
        QCOMPARE(r.view.status[StatusParh], QStringLiteral("Связь есть"));

        // Any single damaged byte after the start byte: corrupt, or (length
        // bytes) never complete; the buffer is kept and the lines emptied.
        for (size_t i = 1; i < frame.size(); ++i) {
            // Flips the lowest bit, the highest bit and all bits of each byte in turn.
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                Bytes bad = frame;
                bad[i] ^= flip;
                Rig d;
                d.view.status[StatusPodkl] = "x";
                load(d.link, bad);
                const ReplyOutcome o = d.engine.ParseReply();
                QVERIFY2(o != ReplyGood, qPrintable(QString("byte %1 ^ %2").arg(i).arg(flip)));
                QCOMPARE(d.link.RxCount, int(bad.size()));
                QCOMPARE(int(d.link.FrameValid), 0);
                // A damaged length byte may make the frame look longer, so it never completes
                // (ReplyNone). Only from the command byte on is the outcome sure to be
                // ReplyCorrupt, with the status line cleared.
                if (i >= 3) {
                    QCOMPARE(o, ReplyCorrupt);
                    QCOMPARE(d.view.status[StatusPodkl], QString());
                }
            }
        }
    }

    // A good frame says "Связь есть" only while a poll is awaited; other
    // commands' replies leave both lines as they were.
    void linkTextOnlyForPoll_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("text");
        QTest::newRow("poll") << 0x80 << "Связь есть";
        QTest::newRow("identify") << 0x30 << "before";
        QTest::newRow("read configuration") << 0x10 << "before";
        QTest::newRow("write acknowledgement") << 0x20 << "before";
        QTest::newRow("clock") << 0x90 << "before";
        QTest::newRow("nothing awaited") << 0x00 << "before";
    }
    void linkTextOnlyForPoll()
    {
        QFETCH(int, pending);
        QFETCH(QString, text);
        Rig r;
        r.view.status[StatusPodkl] = "before";
        r.view.status[StatusParh] = "before";
        r.link.PendingCommand = uint8_t(pending);
        // With nothing pending, a good poll reply is sent anyway. The text still stays "before",
        // so it is the awaited command that decides, not the reply's command.
        load(r.link, replyFrame(uint8_t(pending ? pending : 0x80), {0x00, 0x01}));
        QCOMPARE(r.engine.ParseReply(), ReplyGood);
        QCOMPARE(r.view.status[StatusPodkl], text);
        QCOMPARE(r.view.status[StatusParh], text);
    }

    void parseCases()
    {
        const Bytes good = hex("AA 09 00 80 00 00 00 80 3F 00 00 20 40 E0 FE CA");
        Rig r;
        // Noise before the start byte is skipped.
        Bytes noisy = hex("00 13 77");
        noisy.insert(noisy.end(), good.begin(), good.end());
        load(r.link, noisy);
        QCOMPARE(r.engine.ParseReply(), ReplyGood);
        // FrameStart is the index of AA after the three noise bytes.
        QCOMPARE(r.link.FrameStart, 3);
        // A stray AA before the frame: every parse fails.
        Bytes stray = hex("AA 05");
        stray.insert(stray.end(), good.begin(), good.end());
        load(r.link, stray);
        QVERIFY(r.engine.ParseReply() != ReplyGood);
        QCOMPARE(r.link.RxCount, int(stray.size()));
        // AA inside the data of a good frame does not matter; trailing bytes go with it.
        Bytes withAA = pollReply(0, {0.0f, 0.0f});
        // The body holds AA bytes, and the two bytes after the frame are dropped with it: RxCount
        // ends at 0.
        const Bytes inner = replyFrame(0x80, {0xAA, 0xAA, 0x01});
        Bytes withTail = inner;
        withTail.push_back(0x42);
        withTail.push_back(0xAA);
        load(r.link, withTail);
        QCOMPARE(r.engine.ParseReply(), ReplyGood);
        QCOMPARE(r.link.RxCount, 0);
        // Incomplete: none, nothing changed.
        load(r.link, Bytes(good.begin(), good.end() - 1));
        r.view.status[StatusPodkl] = "kept";
        QCOMPARE(r.engine.ParseReply(), ReplyNone);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("kept"));
        // Only the start byte and part of the header at the very end of a full buffer.
        r.link.LinkBuffer.fill(0);
        r.link.LinkBuffer[LinkBufferSize - 2] = 0xAA;
        r.link.LinkBuffer[LinkBufferSize - 1] = 0xFF;
        r.link.RxCount = LinkBufferSize;
        QCOMPARE(r.engine.ParseReply(), ReplyNone);
        // Correct CRC over a wrong sum: corrupt.
        Bytes wrongSum = good;
        // Byte 13 is the low byte of the sum (4 header bytes + 9 body bytes). Because the CRC is
        // recomputed, only the sum check can reject this frame.
        wrongSum[13] ^= 0x01;
        wrongSum.back() = Crc8(wrongSum.data(), wrongSum.size() - 1);
        load(r.link, wrongSum);
        QCOMPARE(r.engine.ParseReply(), ReplyCorrupt);
        // No start byte at all.
        load(r.link, hex("01 02 03"));
        QCOMPARE(r.engine.ParseReply(), ReplyNone);
    }

    // The fuzzers' dictionary of the line holds what its names say: reply
    // headers that the codec reads as such, whole replies it takes as good,
    // records whose sum holds.
    void lineDictionary()
    {
        // A missing or nearly empty dictionary fails on the size check.
        const auto entries = readDictionary(QStringLiteral(TIVRA_SOURCE_DIR "/fuzz/line.dict"));
        QVERIFY(entries.size() > 20);
        const QList<uint8_t> codes{0x10, 0x20, 0x30, 0x40, 0x50, 0x80, 0x90, 0xA0};
        for (const auto &[name, b] : entries) {
            const QByteArray what = name + " = " + QByteArray::number(qsizetype(b.size())) + " bytes";
            QVERIFY2(!b.empty(), what.constData());
            const FrameScan scan = FindReply(b.data(), int(b.size()));
            if (name == "start") {
                QVERIFY2(b == Bytes{ReplyStart}, what.constData());
            } else if (name.startsWith("cmd_")) {
                QVERIFY2(b.size() == 1 && codes.contains(b[0]) && name.mid(4).toUInt(nullptr, 16) == b[0], what.constData());
            } else if (name.startsWith("hdr_")) {
                // A header is start, two length bytes and command. FindReply recognises it at
                // offset 0 and reads the command, but waits for the rest.
                QVERIFY2(b.size() == 4 && scan.outcome == ReplyNone && scan.start == 0, what.constData());
                QVERIFY2(scan.command == name.mid(4, 2).toUInt(nullptr, 16), what.constData());
            } else if (name.startsWith("ack_") || name.startsWith("poll_") || name.startsWith("clock")
                       || name.startsWith("archive_") || name.startsWith("identify_")) {
                // A whole reply fills its entry exactly: body length + 7 equals the entry size,
                // with nothing trailing.
                QVERIFY2(scan.outcome == ReplyGood && scan.start == 0 && scan.length + 7 == int(b.size()), what.constData());
                QVERIFY2(codes.contains(scan.command), what.constData());
            } else if (name == "end_marker") {
                QVERIFY2((b == Bytes{0x02, 0xFD}), what.constData());
            } else if (name == "no_archive") {
                QVERIFY2((b == Bytes{0x00, 0xFF}), what.constData());
            } else if (name.startsWith("record_n")) {
                // A record_nN entry has 4·N + 8 bytes and ends in the inverted sum of bytes 2 to
                // size − 3. For N = 1 that is 12 bytes, with the sum over bytes 2–9.
                const int n = name.mid(8).toInt();
                const uint16_t sum = InvertedSum(b.data() + 2, b.size() - 4);
                QVERIFY2(int(b.size()) == 4 * n + 8 && b[b.size() - 2] == (sum & 0xFF) && b.back() == (sum >> 8), what.constData());
            } else if (!name.startsWith("model_")) {
                QFAIL(("an entry of no known kind: " + what).constData());
            }
        }
    }

    void checkAck_data()
    {
        QTest::addColumn<Bytes>("reply");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("podkl");
        QTest::addColumn<QString>("narh");
        QTest::addColumn<bool>("ended");
        QTest::newRow("ok") << replyFrame(0x20, {0x00}) << 0x20 << "1-OK!" << "1-OK!" << true;
        QTest::newRow("error status") << replyFrame(0x50, {0x03}) << 0x50 << "1-Ошибка!" << "1-Ошибка!" << true;
        // The reply names 0x30 = 48 while 0xA0 is awaited. The mismatch is shown as CMD<>48 and
        // the wait goes on.
        QTest::newRow("other command") << replyFrame(0x30, {0x00}) << 0xA0 << "CMD<>48" << "" << false;
        Bytes bad = replyFrame(0x20, {0x00});
        bad[4] ^= 1;
        QTest::newRow("damaged") << bad << 0x20 << "CRC" << "" << false;
        // Seven bytes, one short of a full acknowledgement: nothing is shown and the wait goes on.
        QTest::newRow("short") << Bytes{0xAA, 0x01, 0x00, 0x20, 0x00, 0xFF, 0xFF} << 0x20 << "" << "" << false;
    }
    void checkAck()
    {
        QFETCH(Bytes, reply);
        QFETCH(int, pending);
        QFETCH(QString, podkl);
        QFETCH(QString, narh);
        QFETCH(bool, ended);
        Rig r;
        r.link.InstrumentAddress = 1;
        r.link.PendingCommand = uint8_t(pending);
        // RequestedCommand is nonzero only for the 0xA0 row, whose acknowledgement doesn't end, so
        // that row shows a pending request is left alone.
        r.link.RequestedCommand = uint8_t(pending == 0xA0 ? 0xA0 : 0);
        // A nonzero start value, so the reset to 0 on a finished acknowledgement can be seen.
        r.link.SilenceTicks = 7;
        load(r.link, reply);
        r.engine.CheckAck(uint8_t(pending));
        QCOMPARE(r.view.status[StatusPodkl], podkl);
        QCOMPARE(r.view.status[StatusNarh], narh);
        // Failure texts such as CMD<>48 and CRC go to the archive line as well.
        if (!podkl.isEmpty() && podkl != "1-OK!" && podkl != "1-Ошибка!")
            QCOMPARE(r.view.status[StatusParh], podkl);
        QCOMPARE(int(r.link.PendingCommand), ended ? 0 : pending);
        if (ended) {
            QCOMPARE(int(r.link.RequestedCommand), 0);
            QCOMPARE(r.link.SilenceTicks, 0);
            QCOMPARE(r.view.status[StatusParh], podkl);
        }
    }
};

// Runs without widgets: only the engine, the fake port and the recording view are used.
QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
