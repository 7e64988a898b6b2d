// Fixed-point texts: FormatFixed's short integer path gives byte for byte the
// text of the general conversion, for every kind of double and every count of
// decimals, and under the Russian locale (the suite runs in it). The short
// path's 128-bit arithmetic is plain C++ on every compiler, checked here.
#include <QtTest>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "devices/NumberText.h"
#include "devices/Wide.h"

namespace {

std::string general(double v, int decimals)
{
    std::string s(FixedTextRoom(decimals), '\0');
    s.resize(FormatFixedGeneral(s.data(), s.size(), v, decimals));
    return s;
}

QByteArray hex(double v) { return "0x" + QByteArray::number(std::bit_cast<uint64_t>(v), 16); }

// Doubles where a fixed-point text can go wrong, each with both neighbours.
std::vector<double> awkwardValues()
{
    std::mt19937_64 rng(20261213);
    std::vector<double> base;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {0.0, 1.0, 0.5, 9.5, 99.5, 999.5, 0.125, 0.0625, 5e-324, 2.2250738585072014e-308,
                     std::numeric_limits<double>::max(), double(std::numeric_limits<float>::max()),
                     9007199254740992.0, 4503599627370495.5, 9223372036854775808.0, 18446744073709551616.0,
                     1e19, 1e20, inf, nan})
        base.insert(base.end(), {v, -v});
    for (int i = 0; i < 3000; ++i) {
        const uint64_t r = rng();
        // Any bit pattern: subnormals, huge values, infinities and NaNs with payloads.
        base.push_back(std::bit_cast<double>(rng()));
        // A float as the instrument sends it, widened.
        base.push_back(double(std::bit_cast<float>(uint32_t(r >> 32))));
        // Exact binary fractions n / 2^j: ties at j - 1 decimals.
        const double n = double(int64_t(rng() >> (11 + r % 53)));
        base.push_back(std::ldexp(r & 1 ? -n : n, -int(r >> 8 & 63)));
        // Halfway between two decimals of d digits, as read from a text:
        // one ulp or less away from a tie, on either side.
        const int d = int((r >> 16) % 32);
        char text[64];
        const auto t = std::to_chars(text, std::end(text), rng() >> (r >> 24 & 63));
        const std::string dec = std::string(text, t.ptr) + "5e-" + std::to_string(d + 1);
        double h = 0;
        std::from_chars(dec.data(), dec.data() + dec.size(), h);
        base.push_back(h);
    }
    // About 2^64 units of the last digit, where the short path hands over.
    for (int d = 0; d <= 30; ++d)
        for (double f : {0.9999999, 1.0, 1.0000001})
            base.push_back(f * 18446744073709551616.0 / std::pow(10.0, d));
    std::vector<double> all;
    for (double v : base)
        all.insert(all.end(), {std::nextafter(v, -inf), v, std::nextafter(v, inf)});
    return all;
}

} // namespace

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void fixed_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero") << 0.0 << 0 << QByteArray("0");
        QTest::newRow("negative zero keeps its sign") << -0.0 << 2 << QByteArray("-0.00");
        QTest::newRow("negative rounds to zero") << -0.004 << 2 << QByteArray("-0.00");
        QTest::newRow("negative count as none") << 2.5 << -3 << QByteArray("3");
        QTest::newRow("tie away from zero, not to even") << -0.125 << 2 << QByteArray("-0.13");
        QTest::newRow("tie carried into a new digit") << -99.5 << 0 << QByteArray("-100");
        QTest::newRow("tie half a unit below 2^52") << 4503599627370495.5 << 0 << QByteArray("4503599627370496");
        QTest::newRow("just below a tie") << 2.675 << 2 << QByteArray("2.67");
        QTest::newRow("leading zeros after the point") << 0.00012 << 6 << QByteArray("0.000120");
        QTest::newRow("the binary digits show") << 0.1 << 27 << QByteArray("0.100000000000000005551115123");
        QTest::newRow("smallest subnormal") << -5e-324 << 3 << QByteArray("-0.000");
        QTest::newRow("largest double below 2^64") << 18446744073709549568.0 << 0
                                                   << QByteArray("18446744073709549568");
        QTest::newRow("2^64") << 18446744073709551616.0 << 1 << QByteArray("18446744073709551616.0");
        QTest::newRow("largest float") << double(std::numeric_limits<float>::max()) << 1
                                       << QByteArray("340282346638528859811704183484516925440.0");
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << 2 << QByteArray("-inf");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << QByteArray("nan");
    }
    void fixed()
    {
        QFETCH(double, v);
        QFETCH(int, decimals);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(FixedText(v, decimals)), text);
        QCOMPARE(QByteArray::fromStdString(general(v, decimals)), text);
    }

    // Every awkward value at every count of decimals the short path takes and
    // a few past it: the same text as the general conversion.
    void sameAsGeneralConversion()
    {
        const std::vector<double> values = awkwardValues();
        std::vector<int> counts;
        for (int d = 0; d <= 30; ++d) counts.push_back(d);
        counts.push_back(255);
        for (int d : counts)
            for (double v : values) {
                const std::string want = general(v, d);
                const std::string got = FixedText(v, d);
                if (got != want)
                    QFAIL(qPrintable(hex(v) + " with " + QByteArray::number(d) + " decimals: \""
                                     + QByteArray::fromStdString(got) + "\", not \""
                                     + QByteArray::fromStdString(want) + "\""));
            }
    }

    // The 64 x 64-bit product in two halves, at the carries between them.
    void wideProduct_data()
    {
        QTest::addColumn<quint64>("a");
        QTest::addColumn<quint64>("b");
        QTest::addColumn<quint64>("hi");
        QTest::addColumn<quint64>("lo");
        const quint64 max = std::numeric_limits<quint64>::max();
        QTest::newRow("zero") << max << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("one") << max << quint64(1) << quint64(0) << max;
        QTest::newRow("largest") << max << max << (max - 1) << quint64(1);
        QTest::newRow("32-bit halves") << quint64(0xffffffff) << quint64(0xffffffff) << quint64(0)
                                       << quint64(0xfffffffe00000001);
        QTest::newRow("carry into hi") << (quint64(1) << 63) << quint64(2) << quint64(1) << quint64(0);
        QTest::newRow("2^32 squared") << (quint64(1) << 32) << (quint64(1) << 32) << quint64(1) << quint64(0);
        QTest::newRow("middle carry") << max << quint64(0x100000001) << quint64(0x100000000)
                                      << quint64(0xfffffffeffffffff);
        QTest::newRow("mantissa by 5^27") << quint64(0x1fffffffffffff) << quint64(7450580596923828125)
                                          << quint64(0xcecb8f27f4200) << quint64(0x8c3a386c05eff863);
        QTest::newRow("mixed") << quint64(0x123456789abcdef0) << quint64(0x0fedcba987654321)
                               << quint64(0x121fa00ad77d742) << quint64(0x2236d88fe5618cf0);
    }
    void wideProduct()
    {
        QFETCH(quint64, a);
        QFETCH(quint64, b);
        QFETCH(quint64, hi);
        QFETCH(quint64, lo);
        const Wide ab = WideProduct(a, b);
        QCOMPARE(ab.hi, hi);
        QCOMPARE(ab.lo, lo);
        const Wide ba = WideProduct(b, a);
        QCOMPARE(ba.hi, hi);
        QCOMPARE(ba.lo, lo);
    }

    // Shifts across the halves' border and past the width, the bit test and
    // the increment's carry.
    void wideShifts_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<quint64>("rightHi");
        QTest::addColumn<quint64>("rightLo");
        QTest::addColumn<quint64>("leftHi");
        QTest::addColumn<quint64>("leftLo");
        // x = 0x8000000000000001_0000000000000003
        QTest::newRow("0") << 0 << quint64(0x8000000000000001) << quint64(3) << quint64(0x8000000000000001)
                           << quint64(3);
        QTest::newRow("1") << 1 << quint64(0x4000000000000000) << quint64(0x8000000000000001)
                           << quint64(2) << quint64(6);
        QTest::newRow("63") << 63 << quint64(1) << quint64(2) << quint64(0x8000000000000001)
                            << quint64(0x8000000000000000);
        QTest::newRow("64") << 64 << quint64(0) << quint64(0x8000000000000001) << quint64(3) << quint64(0);
        QTest::newRow("65") << 65 << quint64(0) << quint64(0x4000000000000000) << quint64(6) << quint64(0);
        QTest::newRow("127") << 127 << quint64(0) << quint64(1) << quint64(0x8000000000000000) << quint64(0);
        QTest::newRow("128") << 128 << quint64(0) << quint64(0) << quint64(0) << quint64(0);
    }
    void wideShifts()
    {
        QFETCH(int, n);
        QFETCH(quint64, rightHi);
        QFETCH(quint64, rightLo);
        QFETCH(quint64, leftHi);
        QFETCH(quint64, leftLo);
        const Wide x{0x8000000000000001, 3};
        QCOMPARE(WideShiftRight(x, n), (Wide{rightHi, rightLo}));
        QCOMPARE(WideShiftLeft(x, n), (Wide{leftHi, leftLo}));
        QCOMPARE(WideBit(x, n), (rightLo & 1) != 0);
    }
    void wideIncrement()
    {
        const quint64 max = std::numeric_limits<quint64>::max();
        QCOMPARE(WideIncrement(Wide{5, 7}), (Wide{5, 8}));
        QCOMPARE(WideIncrement(Wide{5, max}), (Wide{6, 0}));
        QCOMPARE(WideIncrement(Wide{max, max}), (Wide{0, 0}));
    }

    // The short path answers where it should (so the comparisons above go
    // through it) and leaves the rest to the general conversion.
    void shortPath_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("taken");
        QTest::newRow("value") << 12.345 << 2 << true;
        QTest::newRow("tie") << -0.125 << 2 << true;
        QTest::newRow("whole") << 9007199254740992.0 << 0 << true;
        QTest::newRow("largest below 2^64") << 18446744073709549568.0 << 0 << true;
        QTest::newRow("2^64") << 18446744073709551616.0 << 0 << false;
        QTest::newRow("2^64 in units") << 1844674407370955.25 << 4 << false;
        QTest::newRow("tiny, most decimals") << 5e-324 << 27 << true;
        QTest::newRow("one decimal too many") << 0.5 << 28 << false;
        QTest::newRow("negative decimals") << 0.5 << -1 << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << false;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0 << false;
    }
    void shortPath()
    {
        QFETCH(double, v);
        QFETCH(int, decimals);
        QFETCH(bool, taken);
        char buf[FixedTextRoom(30)];
        const std::size_t n = FormatFixedShort(buf, sizeof buf, v, decimals);
        QCOMPARE(n != 0, taken);
        if (taken)
            QCOMPARE(std::string(buf, n), general(v, decimals));
    }

    // A buffer one byte too small gives 0 and leaves no partial text counted.
    void bufferTooSmall_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("decimals");
        QTest::newRow("short") << -12.345 << 2;
        QTest::newRow("leading zeros") << 0.00012 << 6;
        QTest::newRow("tie") << 99.5 << 0;
        QTest::newRow("huge") << 1e30 << 3;
    }
    void bufferTooSmall()
    {
        QFETCH(double, v);
        QFETCH(int, decimals);
        const std::string want = general(v, decimals);
        std::vector<char> buf(want.size());
        QCOMPARE(FormatFixed(buf.data(), buf.size(), v, decimals), want.size());
        QCOMPARE(std::string(buf.data(), buf.size()), want);
        QCOMPARE(FormatFixed(buf.data(), buf.size() - 1, v, decimals), std::size_t(0));
    }
};

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
