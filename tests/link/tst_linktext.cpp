// Value texts, the instrument character set and type detection with the
// connection dialog.
#include <cmath>
#include <limits>

#include <QComboBox>
#include <QSpinBox>
#include <QtTest>

#include "tests/link/LinkTestKit.h"
#include "devices/Settings.h"
#include "devices/Charset.h"
#include "link/Protocol.h"
#include "link/Rcom.h"
#include "link/ValueText.h"
#include "link/ui/TFpodkl.h"
#include "tests/support/Doubles.h"

namespace {

// Identify reply body: 2 bytes, 14 title codes, 1 byte, the model name, zero.
Bytes identifyBody(const Bytes &titleCodes, const std::string &model)
{
    // The body starts as 16 bytes of code 1 (two header bytes plus 14 title slots), so title slots
    // past the codes given stay code 1, which decodes as a blank. More than 14 codes are cut by
    // the min. The model then starts at offset 17. For "Z9" the body is 16 + 1 + 2 + 1 = 20 bytes,
    // with the closing zero at index 19.
    Bytes body(16, 1);
    body[0] = 0x07;
    body[1] = 0x09;
    std::copy_n(titleCodes.begin(), std::min<size_t>(titleCodes.size(), 14), body.begin() + 2);
    body.push_back(0x33);
    body.insert(body.end(), model.begin(), model.end());
    body.push_back(0);
    return body;
}
} // namespace

class TestLinkText : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are right-aligned in 10 characters, and a longer text is not cut. Values
    // up to just below 1e36 print every digit of the float in fixed form. Larger magnitudes switch
    // to mantissa-and-exponent form.
    void valueText_data()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("d");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 7.25f << 2 << "      7.25";
        QTest::newRow("no decimals") << 7.0f << 0 << "         7";
        QTest::newRow("negative") << -1.5f << 3 << "    -1.500";
        // 7.25f is exact, so this is a true tie at one decimal, and it goes up to 7.3, away from
        // zero.
        QTest::newRow("rounds half away") << 7.25f << 1 << "       7.3";
        QTest::newRow("rounds negative") << -2.5f << 0 << "        -3";
        QTest::newRow("rounds to carry") << 9.99f << 1 << "      10.0";
        // A negative value that rounds to zero loses its minus sign, the same as -0.0 in the next
        // row.
        QTest::newRow("negative rounding to zero") << -0.001f << 2 << "      0.00";
        QTest::newRow("negative zero") << -0.0f << 1 << "       0.0";
        // 123456789 has no exact float; the nearest is 123456792. The 13 characters overflow the
        // width of 10 unpadded.
        QTest::newRow("wider than the field") << 123456789.0f << 3 << "123456792.000";
        // NaN and the infinities get fixed words regardless of the decimals asked for. Infinity
        // always carries an explicit sign.
        QTest::newRow("nan") << nan << 2 << "       Nan";
        QTest::newRow("+inf") << inf << 2 << "      +Inf";
        QTest::newRow("-inf") << -inf << 0 << "      -Inf";
        QTest::newRow("below 1e36 fixed") << 1e35f << 0 << "100000004091847875962975319375216640";
        // The float nearest 1e36 lies just below it.
        QTest::newRow("nearest float to 1e36") << 1e36f << 0 << "999999961690316245365415600208216064";
        QTest::newRow("above 1e36 exponent") << 2e36f << 2 << "  2.00E+36";
        QTest::newRow("max exponent") << -3.4028235e38f << 0 << "    -3E+38";
        // 0.1f is 0.10000000149..., but the expected text has zeros after the ninth significant
        // digit. Only 9 significant digits come from the value, and the rest of the requested
        // decimals are padding.
        QTest::newRow("many decimals padded") << 0.1f << 12 << "0.100000001000";
        QTest::newRow("tiny value") << 1e-20f << 3 << "     0.000";
    }
    void valueText()
    {
        QFETCH(float, x);
        QFETCH(int, d);
        QFETCH(QString, text);
        QCOMPARE(ValueText(x, d), text);
    }

    void valueTextHugeDecimals()
    {
        // "0." plus 255 decimals gives 257 characters. The value contributes 9 significant digits
        // ("0.333333343") and the tail is zeros.
        const QString s = ValueText(1.0f / 3.0f, 255);
        QCOMPARE(s.size(), 257);
        QVERIFY(s.startsWith("0.333333343"));
        QVERIFY(s.endsWith("000"));
    }

    void charset_data()
    {
        // Each code is decoded to a character and compared through Cp1251ToQString. Codes 77 and
        // 255 decode the same as 76, and code 0 is kept as a zero character rather than ending the
        // text.
        QTest::addColumn<Bytes>("codes");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << Bytes{2, 3, 4} << "012";
        QTest::newRow("letters") << Bytes{12, 38, 73} << "AБм";
        QTest::newRow("blanks") << Bytes(14, 1) << QString(14, ' ');
        QTest::newRow("above 76") << Bytes{77, 255, 76} << "ppp";
        QTest::newRow("signs") << Bytes{59, 64, 68, 69, 70, 71, 72, 75} << ".-:<n>°=";
        QTest::newRow("last capital and i") << Bytes{58, 74} << "Яi";
        QTest::newRow("zero kept") << Bytes{2, 0, 3} << QString("0") + QChar(0) + "1";
    }
    void charset()
    {
        QFETCH(Bytes, codes);
        QFETCH(QString, text);
        // The block is zero-filled and the codes sit at offset 100, so the test also proves the
        // offset is honoured. The result length must equal the count asked for.
        std::array<uint8_t, 512> block{};
        std::copy(codes.begin(), codes.end(), block.begin() + 100);
        const std::string s = DecodeInstrumentText(block, 100, int(codes.size()));
        QCOMPARE(int(s.size()), int(codes.size()));
        QCOMPARE(Cp1251ToQString(s), text);
        // Past the end of the block reads as code 0, never outside.
        QCOMPARE(DecodeInstrumentText(block, 510, 4), std::string(4, '\0'));
    }

    // current is the expected CurrentType. Matching is exact, case-sensitive and on the whole
    // name, and a failed match yields typeCount + 1 (3 gives 4, 100 gives 101). The status suffix
    // is the model, plus " ERROR" when unmatched.
    void identify_data()
    {
        QTest::addColumn<std::string>("model");
        QTest::addColumn<int>("typeCount");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("second type") << cp("МЛ7426") << 3 << 2 << "МЛ7426";
        QTest::newRow("letter case differs") << cp("мл7426") << 3 << 4 << "мл7426 ERROR";
        QTest::newRow("no match") << cp("Z9") << 3 << 4 << "Z9 ERROR";
        QTest::newRow("prefix only") << cp("МЛ74") << 3 << 4 << "МЛ74 ERROR";
        QTest::newRow("no match, 100 types") << cp("Z9") << 100 << 101 << "Z9 ERROR";
    }
    void identify()
    {
        QFETCH(std::string, model);
        QFETCH(int, typeCount);
        QFETCH(int, current);
        QFETCH(QString, suffix);
        Rig r;
        // The three named types come first, so a match on the second gives 2. Extra types "T3",
        // "T4" and so on pad the list to typeCount.
        std::vector<std::string> names{cp("МЛ7415"), cp("МЛ7426"), cp("МЛ7437")};
        while (int(names.size()) < typeCount)
            names.push_back("T" + std::to_string(names.size()));
        setTypes(r.inst, names);
        // Filling the block with 0xEE makes any byte the reply does not write detectable, as
        // checked below.
        r.inst.ConfigBlock.fill(0xEE);
        r.link.RequestedCommand = CmdIdentify;
        // After 11 ticks the status line shows the autodetect text, and only then is the reply
        // fed, to be handled on the next tick.
        r.ticks(11);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("1-Автоопределение"));
        // Title "PH-1" and blanks; the model
        r.port.feed(replyFrame(CmdIdentify, identifyBody({27, 19, 64, 3}, model)));
        bool doneWhenTold = false;
        // The message callback captures the state at the moment the box appears. A true value
        // means the exchange had already finished and the panel had been set up once. With no box
        // it stays false, hence the comparison with current > typeCount.
        r.prompts.onMessage = [&] {
            doneWhenTold = r.link.PendingCommand == 0 && r.link.RequestedCommand == 0 && r.view.nastrCalls == 1;
        };
        r.ticks(1);
        QCOMPARE(doneWhenTold, current > typeCount);
        QCOMPARE(r.inst.CurrentType, current);
        // The 14 decoded title characters (four codes then ten blanks), a space, then the suffix.
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("PH-1          ") + " " + suffix);
        QCOMPARE(r.view.typeIndex, current - 1);
        QCOMPARE(r.view.nastrCalls, 1);
        QCOMPARE(int(r.link.PendingCommand), 0);
        QCOMPARE(int(r.link.RequestedCommand), 0);
        // ConfigBlock[2] holding the first title code shows the body is copied from block offset
        // 0. Index 17 + n + 1 is the first byte past a body of 18 + n bytes.
        QCOMPARE(int(r.inst.ConfigBlock[2]), 27);
        QCOMPARE(int(r.inst.ConfigBlock[17 + model.size() + 1]), 0xEE);   // beyond the body: kept
        QCOMPARE(int(r.inst.ConfigRead), 0);
        // A model no type has is named in a box, once, after the exchange.
        if (current > typeCount)
            QCOMPARE(r.prompts.messages,
                     QStringList{QStringLiteral("В файле типов устройств не найден тип прибора ")
                                 + Cp1251ToQString(model)});
        else
            QVERIFY(r.prompts.messages.isEmpty());
        // An unmatched type leaves no values, no channels and an empty channel title. The matched
        // types carry 2 values.
        if (current > typeCount) {
            QCOMPARE(r.inst.ValueCount, 0);
            QCOMPARE(r.inst.ChannelCount, 0);
            QCOMPARE(r.inst.channels().Title.length(), 0);
        } else {
            QCOMPARE(r.inst.ValueCount, 2);
        }
    }

    // The cases share one rig and run in order. The first two leave the identify request pending,
    // so they and the third need no new request; only the fourth, after the long reply has
    // completed, must ask again.
    void identifyEdges()
    {
        Rig r;
        // another command: "CMD", the wait goes on
        r.link.RequestedCommand = CmdIdentify;
        r.ticks(11);
        r.port.feed(pollReply(0, {1.0f, 2.0f}));
        r.ticks(1);
        QCOMPARE(r.view.status[StatusPodkl], QStringLiteral("CMD"));
        QCOMPARE(int(r.link.PendingCommand), int(CmdIdentify));
        // a damaged reply shows nothing more than the emptied line
        r.ticks(11);
        Bytes bad = replyFrame(CmdIdentify, identifyBody({2}, cp("МЛ7415")));
        // Flipping one bit of byte 10 turns the frame into a damaged one. The status line is
        // emptied and the panel is not set up.
        bad[10] ^= 0x40;
        r.port.feed(bad);
        r.ticks(1);
        QCOMPARE(r.view.status[StatusPodkl], QString());
        QCOMPARE(r.view.nastrCalls, 0);
        // a body longer than the block is cut to 512 bytes
        r.ticks(11);
        Bytes body = identifyBody({2}, cp("МЛ7415"));
        // Padding to 700 bytes of 0x5A makes the body exceed the 512-byte block. The last block
        // byte reads 0x5A, and the model still matches the first type.
        body.resize(700, 0x5A);
        r.port.feed(replyFrame(CmdIdentify, body));
        r.ticks(1);
        QCOMPARE(r.inst.CurrentType, 1);
        QCOMPARE(int(r.inst.ConfigBlock[511]), 0x5A);
        // a body too short for a model: empty model, no match
        r.link.RequestedCommand = CmdIdentify;
        r.ticks(11);
        r.port.feed(replyFrame(CmdIdentify, Bytes{1, 2, 3}));
        r.ticks(1);
        QCOMPARE(r.inst.CurrentType, 2);
        QVERIFY(r.view.status[StatusPodkl].endsWith(" ERROR"));
    }

    // The arguments after prompts are the port number and the speed index. 3 and 3 open COM3 at
    // 115200, the same speed the dialog lists at index 3.
    void rcomMessages()
    {
        LinkState link;
        FakePort port;
        RecordingPrompts prompts;
        bool portOpenWhenShown = true;
        // The callback records whether the port was still marked open when a message box appeared.
        // The check below requires it to be closed first.
        prompts.onMessage = [&] { portOpenWhenShown = link.PortOpen; };
        link.PortOpen = 1;
        QVERIFY(rcom(link, port, prompts, 3, 3));
        QCOMPARE(port.lastName, QStringLiteral("COM3"));
        QCOMPARE(port.lastBaud, 115200);
        QCOMPARE(int(link.PortOpen), 1);
        port.failOpen = true;
        port.openError = CommStateMessage(0x10057, "SetCommState");
        QVERIFY(!rcom(link, port, prompts, 4, 0));
        QCOMPARE(prompts.messages.last(), QStringLiteral("ERROR 87: SetCommState"));
        QVERIFY(!portOpenWhenShown);
        port.openError = PortBusyMessage("COM4");
        rcom(link, port, prompts, 4, 0);
        QCOMPARE(prompts.messages.last(), QStringLiteral("Порт COM4 занят или не существует"));
        QCOMPARE(CommStateMessage(5, "GetCommState"), QStringLiteral("ERROR 5: GetCommState"));
        // out of range numbers from a damaged file: refused with the port message
        port.failOpen = false;
        // Even with opening allowed, port 12 and speed index 7 are refused before any open, with
        // the port message, and PortOpen stays 0.
        QVERIFY(!rcom(link, port, prompts, 12, 1));
        QCOMPARE(prompts.messages.last(), QStringLiteral("Порт COM12 занят или не существует"));
        QVERIFY(!rcom(link, port, prompts, 2, 7));
        QCOMPARE(int(link.PortOpen), 0);
    }

    void dialog()
    {
        Instrument inst;
        Settings settings;
        LinkState link;
        setTypes(inst, {cp("МЛ7415"), cp("МЛ7426")}, 2, 2);
        FakePort port;
        RecordingPrompts prompts;
        // Speed index 2 is 19200 and index 0 is 4800 in the dialog's list; the checks below open
        // the port at those speeds.
        settings.PortNumber = 2;
        settings.BaudIndex = 2;
        TFpodkl f(inst, settings, link, port, prompts);
        QSignalSpy typeChosen(&f, &TFpodkl::typeChosen);
        auto *types = f.findChild<QComboBox *>("ComboBox2");
        auto *speeds = f.findChild<QComboBox *>("ComboBox1");
        QVERIFY(types && speeds);
        QCOMPARE(f.windowTitle(), QStringLiteral("Подключение"));
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->itemText(1), QStringLiteral("МЛ7426"));
        QCOMPARE(speeds->itemText(3), QStringLiteral("115200"));
        // What N4Click does: only the spin box fires, and only on a changed value.
        f.setTypeIndex(1);
        f.setBaudIndex(2);
        QCOMPARE(port.lastName, QString());
        QCOMPARE(inst.CurrentType, 1);
        f.setPortNumber(2);
        QCOMPARE(port.lastName, QStringLiteral("COM2"));
        QCOMPARE(port.lastBaud, 19200);
        QCOMPARE(int(link.PortOpen), 1);
        port.lastName.clear();
        f.setPortNumber(2);
        QCOMPARE(port.lastName, QString());
        // The speed list's handler: close, store, reopen, also for the same item.
        speeds->setCurrentIndex(0);
        f.ComboBox1Change();
        QCOMPARE(port.lastBaud, 4800);
        QCOMPARE(settings.BaudIndex, 0);
        port.lastBaud = 0;
        emit speeds->activated(0);   // the operator picks the same item again
        QCOMPARE(port.lastBaud, 4800);
        QCOMPARE(int(link.PortOpen), 1);
        QVERIFY(prompts.messages.isEmpty());   // reopening is silent
        // Picking a type rebuilds the channel set and asks for the panel's layout.
        QCOMPARE(typeChosen.count(), 0);
        // Only activated runs the type handler. CurrentType becomes the item index plus one, and
        // typeChosen is emitted once.
        types->setCurrentIndex(1);
        emit types->activated(1);
        QCOMPARE(inst.CurrentType, 2);
        QCOMPARE(typeChosen.count(), 1);
        // Buttons.
        link.LinkOpen = 0;
        // With the link closed, the second button only reports on the status line. The first
        // button asks for identify regardless; with the link open, the second asks for the
        // configuration from address 1.
        f.BitBtn2Click();
        QCOMPARE(f.statusText(), QStringLiteral("Соединение не установлено"));
        QCOMPARE(int(link.RequestedCommand), 0);
        f.BitBtn1Click();
        QCOMPARE(int(link.RequestedCommand), int(CmdIdentify));
        link.LinkOpen = 1;
        f.BitBtn2Click();
        QCOMPARE(int(link.RequestedCommand), int(CmdReadConfig));
        QCOMPARE(int(link.InstrumentAddress), 1);
        // An out-of-range type index selects nothing; a zero character ends the line.
        f.setTypeIndex(2);
        QCOMPARE(types->currentIndex(), -1);
        f.setStatusText(QString("AB") + QChar(0) + "CD");
        QCOMPARE(f.statusText(), QStringLiteral("AB"));
    }
};

// QTEST_MAIN creates the application object the dialog's widgets need, then runs every private
// slot as a test.
QTEST_MAIN(TestLinkText)
#include "tst_linktext.moc"
