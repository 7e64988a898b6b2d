// Instrument time: the two-digit texts, decoding with the instrument's leap
// rule, encoding the computer's clock, and the round trip over a century.
#include <cstring>

#include <QtTest>

#include "archive/InstrumentTime.h"
#include "tools/sim/SimTime.h"

class TestInstrumentTime : public QObject {
    Q_OBJECT
private slots:
    void dig2Texts_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("5") << 5 << "05";
        QTest::newRow("12") << 12 << "12";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("123: first two digits") << 123 << "12";
        QTest::newRow("65535") << 65535 << "65";
    }
    void dig2Texts()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(dig2(uint16_t(n)), text);
    }

    void decode_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("start of 24") << 24 << 0 << "01.01.24  00:00";
        QTest::newRow("15 June 25 08:05") << 25 << (31 + 28 + 31 + 30 + 31 + 14) * 1440 + 485 << "15.06.25  08:05";
        QTest::newRow("24 leap: 29 Feb") << 24 << 59 * 1440 << "29.02.24  00:00";
        QTest::newRow("20 not leap: 1 Mar") << 20 << 59 * 1440 << "01.03.20  00:00";
        QTest::newRow("30 not leap") << 30 << 59 * 1440 << "01.03.30  00:00";
        QTest::newRow("whole 23 is 1 Jan 24") << 23 << 525600 << "01.01.24  00:00";
        QTest::newRow("whole 24 is 1 Jan 25") << 24 << 527040 << "01.01.25  00:00";
        QTest::newRow("last minute of 24") << 24 << 527040 - 1 << "31.12.24  23:59";
        QTest::newRow("two years from 23") << 23 << 525600 + 527040 << "01.01.25  00:00";
        QTest::newRow("a minute less") << 23 << 525600 + 527040 - 1 << "31.12.24  23:59";
        // Past 99 the year goes on modulo 100: 99, 00, 01 ...
        QTest::newRow("99 into 00") << 99 << 525600 << "01.01.00  00:00";
        QTest::newRow("from 99, 2 years on") << 99 << 525600 * 2 << "01.01.01  00:00";
        // The largest count from 99: 31 years and some days on, in 30.
        QTest::newRow("largest count from 99") << 99 << 16777215 << "26.11.30  20:15";
        QTest::newRow("largest count from 0") << 0 << 16777215 << "26.11.31  20:15";
    }
    void decode()
    {
        QFETCH(int, year);
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(mintotext(uint8_t(year), minutes), text);
    }

    void encode_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("year");
        QTest::addColumn<QByteArray>("minuteBytes");
        QTest::newRow("29 Feb 2024 12:34:56") << QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56)) << 24
                                              << QByteArray("\xD2\x4E\x01", 3);
        QTest::newRow("15 June 2025 08:05") << QDateTime(QDate(2025, 6, 15), QTime(8, 5)) << 25
                                            << QByteArray("\x05\xA2\x03", 3);
        QTest::newRow("1 Jan 2000 00:00:59") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 59)) << 0
                                             << QByteArray("\x00\x00\x00", 3);
        // 31 Dec of a leap year: the last day's minutes, below 527040.
        QTest::newRow("31 Dec 2024 23:59") << QDateTime(QDate(2024, 12, 31), QTime(23, 59)) << 24
                                           << QByteArray("\xBF\x0A\x08", 3);
    }
    void encode()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, year);
        QFETCH(QByteArray, minuteBytes);
        const ClockValue v = clockval(now);
        QCOMPARE(int(v.ClockYear), year);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.ClockMinutes.data()), 3), minuteBytes);
    }

    // The calendar's 29 February 2020 is a day the instrument does not have:
    // it is sent as the instrument's 1 March, and read back as such.
    void calendarLeapDayTheInstrumentLacks()
    {
        const ClockValue v = clockval(QDateTime(QDate(2020, 2, 29), QTime(10, 0)));
        QCOMPARE(mintotext(v.ClockYear, v.minutes()), QStringLiteral("01.03.20  10:00"));
    }

    // Every day of the instrument's years 00..99 at every minute of the day
    // decodes to itself; the simulator's own encoding agrees on each day.
    void roundTripEveryMinuteOfACentury()
    {
        char got[15];
        char want[40];   // room for any int the format could take
        for (int yy = 0; yy <= 99; ++yy) {
            for (int mo = 1; mo <= 12; ++mo) {
                for (int d = 1; d <= InstrumentMonthDays(yy, mo); ++d) {
                    std::snprintf(want, sizeof want, "%02d.%02d.%02d  ", d, mo, yy);
                    for (int t = 0; t < MinutesPerDay; ++t) {
                        const ClockValue v = ClockValueOf(2000 + yy, mo, d, t / 60, t % 60);
                        want[10] = char('0' + t / 600);
                        want[11] = char('0' + t / 60 % 10);
                        want[12] = ':';
                        want[13] = char('0' + t % 60 / 10);
                        want[14] = char('0' + t % 10);
                        MinToText(got, v.ClockYear, v.minutes());
                        if (std::memcmp(got, want, 15) != 0)
                            QFAIL(qPrintable(QString("%1 gave %2").arg(QLatin1String(want, 15), QLatin1String(got, 15))));
                    }
                    const QDateTime noon(QDate(2000 + yy, mo, d), QTime(12, 0));
                    const ClockValue v = clockval(noon);
                    QCOMPARE(sim::instrumentTimeOf(noon), (sim::InstrumentTime{v.ClockYear, uint32_t(v.minutes())}));
                }
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestInstrumentTime)
#include "tst_instrumenttime.moc"
