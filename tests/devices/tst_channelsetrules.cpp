/*
 * Tests ParseInt, ParseReal and rdkont, which copies the current type of an Instrument's table
 * into its channel set. The parsers run on tables of texts, each row giving the expected value and
 * error position: 0 on success, otherwise a 1-based position. setType fills the table with texts
 * that encode row and value, so each field of the channel set shows which row it came from. The
 * rdkont tests then check the converted fields, the bytes it must leave alone, and how it refuses
 * bad indices.
 */
#include <QtTest>
#include <cmath>
#include <cstring>

#include "devices/ChannelSetRules.h"
#include "devices/Instrument.h"
#include "tests/devices/TypeFileBytes.h"
#include "tests/support/Locale.h"

namespace {

// One type in the table, texts given per row for value 1.
void setType(Instrument &inst, int index, const std::string &name, int values, int params)
{
    // The entry is reset first so texts from an earlier call for the same index do not remain.
    Ttip &t = inst.DeviceTypes[index];
    t = Ttip{};
    t.TypeName = name;
    t.ValueCount = uint16_t(values);
    t.ChannelCount = uint16_t(values);
    t.ParamCount = uint16_t(params);
    // ChannelTexts[r][v] becomes r*10 + v, so row 4 of value 1 reads "41".
    for (int v = 1; v <= values; ++v)
        for (int r = 1; r <= 15; ++r)
            t.ChannelTexts[r][v] = std::to_string(r * 10 + v);
    for (int p = 1; p <= params; ++p)
        t.ParamDefaults[p] = "d" + std::to_string(p);
    // TypeCount only grows, so setting index 2 after index 1 leaves a count of 2.
    if (inst.DeviceTypes.TypeCount < index)
        inst.DeviceTypes.TypeCount = uint16_t(index);
}

} // namespace

class TestChannelSetRules : public QObject {
    Q_OBJECT
private slots:
    void parseInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("errorPos");
        QTest::newRow("plain") << "3" << 3 << 0;
        QTest::newRow("negative") << "-1" << -1 << 0;
        QTest::newRow("plus and blanks") << "   +42" << 42 << 0;
        QTest::newRow("dollar hex") << "$1F" << 31 << 0;
        QTest::newRow("0x hex") << "0xff" << 255 << 0;
        QTest::newRow("0X hex negative") << "-0X10" << -16 << 0;
        // A hex text gives a 32-bit pattern, so $FFFFFFFF reads as -1 rather than as an overflow.
        QTest::newRow("hex bit pattern") << "$FFFFFFFF" << -1 << 0;
        QTest::newRow("int min") << "-2147483648" << int(INT32_MIN) << 0;
        QTest::newRow("int max") << "2147483647" << INT32_MAX << 0;
        // On failure the value is 0 and err points at the tenth character, the digit that takes
        // the value past INT32_MAX.
        QTest::newRow("overflow") << "2147483648" << 0 << 10;
        QTest::newRow("hex too long") << "$123456789" << 0 << 10;
        QTest::newRow("empty") << "" << 0 << 1;
        // With only blanks the position is one past the end, 3 for two blanks.
        QTest::newRow("blanks only") << "  " << 0 << 3;
        QTest::newRow("sign only") << "-" << 0 << 2;
        // Trailing blanks are not skipped: the blank at position 3 is the fault.
        QTest::newRow("trailing blank") << "12 " << 0 << 3;
        QTest::newRow("decimal point") << "1.5" << 0 << 2;
        QTest::newRow("bad hex digit") << "$1G" << 0 << 3;
        QTest::newRow("letters") << "abc" << 0 << 1;
        QTest::newRow("cyrillic") << "1Д" << 0 << 2;
    }
    void parseInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(int, errorPos);
        // err starts at -7, which no row expects, so a call that left err unwritten fails every
        // row.
        int err = -7;
        QCOMPARE(ParseInt(text, &err), value);
        QCOMPARE(err, errorPos);
        // The byte form gives the same.
        err = -7;
        // cp gives CP1251 bytes, so the Cyrillic letter is a single non-ASCII byte that must stop
        // the parse at position 2 in that form too.
        QCOMPARE(ParseInt(std::string_view(cp(text)), &err), value);
        QCOMPARE(err, errorPos);
    }

    void parseReal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("errorPos");
        QTest::newRow("exponent") << "1.5E2" << 150.0f << 0;
        QTest::newRow("negative") << "-20" << -20.0f << 0;
        QTest::newRow("blanks, plus, small e") << "  +2.5e-1" << 0.25f << 0;
        QTest::newRow("point first") << ".5" << 0.5f << 0;
        QTest::newRow("point last") << "7." << 7.0f << 0;
        // 0.1 must match the literal 0.1f, one rounding of the decimal straight to single
        // precision.
        QTest::newRow("single rounding") << "0.1" << 0.1f << 0;
        // Just above the midpoint of 1 and the next single: a detour through a
        // double lands on the midpoint and rounds down to 1.
        QTest::newRow("nearest single, rounded once") << "1.00000005960464477539062501" << std::nextafter(1.0f, 2.0f) << 0;
        // Exactly the midpoint: the tie goes to the even neighbour, 1.
        QTest::newRow("single midpoint to even") << "1.000000059604644775390625" << 1.0f << 0;
        QTest::newRow("single subnormal") << "1e-40" << 1e-40f << 0;
        // 1e-50 lies below the smallest subnormal single and reads as 0 with no error, as does
        // 1e-400.
        QTest::newRow("below the single range") << "1e-50" << 0.0f << 0;
        QTest::newRow("tiny is zero") << "1e-400" << 0.0f << 0;
        QTest::newRow("comma") << "2,5" << 0.0f << 2;
        QTest::newRow("empty") << "" << 0.0f << 1;
        QTest::newRow("point only") << "." << 0.0f << 2;
        QTest::newRow("exponent without digits") << "1e" << 0.0f << 3;
        QTest::newRow("exponent sign only") << "1e+" << 0.0f << 4;
        // Too large for a single: the error points at position 1, as for the inf and nan words.
        QTest::newRow("beyond single") << "1e39" << 0.0f << 1;
        QTest::newRow("inf word") << "inf" << 0.0f << 1;
        QTest::newRow("nan word") << "nan" << 0.0f << 1;
        QTest::newRow("hex is not real") << "0x10" << 0.0f << 2;
        QTest::newRow("trailing text") << "12.5 C" << 0.0f << 5;
    }
    void parseReal()
    {
        QFETCH(QString, text);
        QFETCH(float, value);
        QFETCH(int, errorPos);
        int err = -7;
        const float got = ParseReal(text, &err);
        QCOMPARE(err, errorPos);
        // QCOMPARE on floats allows a small relative difference, so memcmp checks the exact bits,
        // the sign of zero included.
        QCOMPARE(std::memcmp(&got, &value, sizeof got), 0);   // exact single-precision bits
    }

    // A locale with a decimal comma changes nothing.
    void conversionsIgnoreTheLocale()
    {
        LocaleRestorer restore;
        USE_RUSSIAN_LOCALE();
        int err = -1;
        QCOMPARE(ParseReal(QStringLiteral("1.25"), &err), 1.25f);
        QCOMPARE(err, 0);
        // The comma is still rejected at position 2 even though this locale uses it as the decimal
        // separator.
        ParseReal(QStringLiteral("1,25"), &err);
        QCOMPARE(err, 2);
    }

    void rdkontFillsFromTheType()
    {
        Instrument inst;
        setType(inst, 1, "A", 1, 0);
        setType(inst, 2, cp("МЛ7415 исполнение 2"), 2, 3);
        Ttip &t = inst.DeviceTypes[2];
        // ChannelCount below ValueCount, so both counts must be taken from the type separately.
        t.ChannelCount = 1;
        t.ChannelTexts[1][1] = cp("ПАРАМЕТР pH");
        t.ChannelTexts[2][1] = "pH";
        // Row 3 sets Decimals; -1 keeps only its low 8 bits and reads as 255.
        t.ChannelTexts[3][1] = "-1";        // low 8 bits
        t.ChannelTexts[10][1] = "$1FF";     // low 8 bits
        t.ChannelTexts[11][1] = "1.5E2";
        t.ChannelTexts[12][1] = "-20";
        t.ChannelTexts[13][1] = "2,5";      // not a number: 0
        t.ChannelTexts[14][1] = "";         // empty: 0
        t.ParamDefaults[2] = "123456789012345";
        inst.CurrentType = 2;
        // GraphMin is preset so its 0 below shows the unparsable row 13 was written, not skipped.
        inst.channels().GraphMin[1] = 99;
        QVERIFY(rdkont(inst));
        const TChannelSet &c = inst.channels();
        QCOMPARE(inst.ValueCount, 2);
        QCOMPARE(inst.ChannelCount, 1);
        // Title keeps the first 14 bytes of the CP1251 type name.
        QVERIFY(c.Title == cp("МЛ7415 исполне"));   // first 14
        QVERIFY(c.ChannelNames[1] == cp("ПАРАМЕТР pH"));
        QVERIFY(c.LongNames[1] == cp("ПАРАМЕТР pH"));
        QVERIFY(c.ShortNames[1] == "pH");
        QCOMPARE(int(c.Decimals[1]), 255);
        QCOMPARE(int(c.InstrByte[1]), 0xFF);
        // Rows 4 to 9 give InstrParam1 to InstrParam6; untouched rows keep setType's texts, 41 and
        // 91 for value 1.
        QCOMPARE(c.InstrParam1[1], 41.0f);
        QCOMPARE(c.InstrParam6[1], 91.0f);
        QCOMPARE(c.ThresholdMin[1], 150.0f);
        QCOMPARE(c.ThresholdMax[1], -20.0f);
        QCOMPARE(c.GraphMin[1], 0.0f);
        QCOMPARE(c.GraphMax[1], 0.0f);
        // ScaleDivision comes from row 15 for both values, 151 and 152, although the type has only
        // one channel.
        QCOMPARE(c.ScaleDivision[1], 151.0f);
        QCOMPARE(c.ScaleDivision[2], 152.0f);
        QVERIFY(c.ParamTexts[1] == "d1");
        // A parameter text keeps the first 10 bytes of the default.
        QVERIFY(c.ParamTexts[2] == "1234567890");   // first 10
        QVERIFY(c.ParamTexts[3] == "d3");
    }

    // Values, entries above the counts, padding and reserved bytes keep what they held.
    void rdkontLeavesTheRestUntouched()
    {
        Instrument inst;
        setType(inst, 1, "two", 2, 1);
        TChannelSet &c = inst.channels();
        // Every byte is set to 0xA5 first, so any write rdkont makes shows against the copy.
        std::memset(&c, 0xA5, sizeof c);
        TChannelSet before = c;
        inst.CurrentType = 1;
        QVERIFY(rdkont(inst));
        const auto *a = reinterpret_cast<const uint8_t *>(&before);
        const auto *b = reinterpret_cast<const uint8_t *>(&c);
        auto same = [&](size_t off, size_t len) { return std::memcmp(a + off, b + off, len) == 0; };
        QVERIFY(same(0, 32));                                        // Values
        // Name entries 3 to 8, in 15-byte slots, lie past the type's two values.
        QVERIFY(same(offsetof(TChannelSet, ChannelNames) + 2 * 15, 6 * 15));
        QVERIFY(same(offsetof(TChannelSet, ShortNames) + 2 * 15, 6 * 15));
        QVERIFY(same(offsetof(TChannelSet, Decimals) + 2, 6));
        QVERIFY(same(offsetof(TChannelSet, Padding295), 1));
        // Float fields keep entries 3 to 8: 8 bytes in, 24 bytes long.
        QVERIFY(same(offsetof(TChannelSet, InstrParam3) + 8, 24));
        QVERIFY(same(offsetof(TChannelSet, InstrByte) + 2, 6));
        // Parameter texts 2 to 30, in 11-byte slots, lie past the type's single parameter.
        QVERIFY(same(offsetof(TChannelSet, ParamTexts) + 11, 29 * 11));
        QVERIFY(same(offsetof(TChannelSet, Reserved826), 730));
        QVERIFY(same(offsetof(TChannelSet, LongNames) + 2 * 31, 6 * 31));
        QVERIFY(same(offsetof(TChannelSet, ThresholdMin) + 8, 24));
        QVERIFY(same(offsetof(TChannelSet, ScaleDivision) + 8, 24));
        QVERIFY(same(offsetof(TChannelSet, Reserved1964), 44));
        // Counter-check: value 2's ScaleDivision did change, so the comparisons do catch writes.
        QVERIFY(!same(offsetof(TChannelSet, ScaleDivision) + 4, 4));   // value 2 was written
    }

    void rdkontRefusesAnIndexOutsideTheTable()
    {
        Instrument inst;
        setType(inst, 1, "A", 1, 0);
        // 0 and -1 fall below the first entry, and 101 lies above the indices rdkont accepts.
        for (int bad : {0, -1, 101}) {
            inst.CurrentType = bad;
            // ValueCount is preset to 5 and Title starts empty, so the checks below show a refused
            // call writes neither.
            inst.ValueCount = 5;
            QVERIFY(!rdkont(inst));
            QCOMPARE(inst.ValueCount, 5);
            QCOMPARE(inst.channels().Title.len, uint8_t(0));
        }
    }
};

QTEST_APPLESS_MAIN(TestChannelSetRules)
#include "tst_channelsetrules.moc"
