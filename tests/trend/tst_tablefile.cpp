/*
 * Tests how a trend becomes a text table and is read back. One part formats a record into a line
 * with TableLine and ViewerLine. Another writes the live file or a chosen file with wrtekgr and
 * SaveViewerList, and another parses lines and whole files with ParseTableLine, ReadTable and
 * rdtekgr. Each test builds a TrendBuffer, an instrument from makeInstrument with per-channel
 * decimals, and a RecordingPrompts that collects error texts. It then checks file bytes, record
 * values, kept lines, the Dirty flag and the messages. The helpers below supply a device that
 * reports no size and a full-capacity trend whose expected lines are built separately through
 * FormatFixedGeneral.
 */
#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

#include "tests/trend/TrendTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FullDisk.h"
#include "devices/NumberText.h"
#include "trend/DateTime.h"
#include "trend/TableFile.h"

namespace {
QByteArray readAll(const QString &path) { return readFile(path, "<missing>"); }
// Copies the braced values into a vector so append gets a contiguous pointer and a count; the
// number of values is the number of channels of that record.
void addRecord(TrendBuffer &tb, double t, std::initializer_list<double> v)
{
    std::vector<double> vals(v);
    tb.append(t, vals.data(), int(vals.size()));
}
// The name wrtekgr writes inside the folder it is given, and the name tests hand to rdtekgr to
// read it back.
const QString Live = QStringLiteral("График.txt");

// A device that does not tell what it holds (a pipe, a file with no size)
// and may hand out a few bytes a read.
class SilentDevice : public QIODevice {
public:
    // perRead caps every single read, whatever the caller asks for; the whole text is held from
    // the start.
    SilentDevice(const QByteArray &data, qint64 perRead) : data(data), perRead(perRead) {}
    // QIODevice::atEnd reports true whenever its buffer is empty and bytesAvailable is 0, so a
    // reader that trusted atEnd would stop here before reading anything.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 0; }

protected:
    // Hands out the smallest of the request, perRead and what is left; for example 20 bytes with
    // perRead 7 come as 7, 7, 6 and then 0 for every later call.
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min({max, perRead, qint64(data.size()) - at});
        std::memcpy(out, data.constData() + at, size_t(n));
        at += n;
        return n;
    }
    // The device is only opened ReadOnly; any write reports failure.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data;
    qint64 perRead;
    // Offset of the next byte to hand out; it only grows.
    qint64 at = 0;
};

// Zero-pads to two digits, for example 5 gives "05"; the hour in the lines below is the one field
// left unpadded.
QByteArray twoDigits(int v) { return QByteArray::number(v).rightJustified(2, '0'); }

// A full trend of every kind of value a table gets, with the lines its table
// must hold: the date and time from the calendar fields, each value by the
// general conversion, ',' for '.', right-aligned in 6.
struct FullTable {
    // Decimals for channels 1 onward, from none to 19; fullTableAsGeneralConversion sets them on
    // the instrument in the same order.
    static constexpr int Decimals[TrendRows] = {0, 1, 2, 3, 4, 5, 9, 19};
    TrendBuffer tb;
    // One expected line per record, without its CR LF.
    QList<QByteArray> lines;
    FullTable()
    {
        // A fixed seed makes the trend and its lines the same on every run, which the hash check
        // in fullTableAsGeneralConversion depends on.
        std::mt19937_64 rng(1359);
        // One text buffer reused for every field; its size is passed to FormatFixedGeneral on each
        // call.
        std::vector<char> text(FixedTextRoom(255));
        // Fills exactly TrendCapacity records, the most a TrendBuffer keeps.
        for (int r = 0; r < TrendCapacity; ++r) {
            // Year 1900 to 2299, and day 1 to 28, so every day exists in every month.
            const int y = 1900 + int(rng() % 400), mo = 1 + int(rng() % 12), d = 1 + int(rng() % 28);
            const int h = int(rng() % 24), mi = int(rng() % 60), s = int(rng() % 60);
            // The writer's layout dd.mm.yy H:MM:SS; for example 5 March 2007 at 09:05:07 gives
            // "05.03.07 9:05:07".
            QByteArray line = twoDigits(d) + '.' + twoDigits(mo) + '.' + twoDigits(y % 100) + ' '
                              + QByteArray::number(h) + ':' + twoDigits(mi) + ':' + twoDigits(s);
            double v[TrendRows];
            for (int c = 0; c < TrendRows; ++c) {
                // One draw chooses the kind of value with x % 5 and supplies that kind's
                // parameters from its other bits.
                const uint64_t x = rng();
                // x >> 8 is below 2^56, so it stays non-negative as int64_t; the modulo gives 0 to
                // 20000000, so i runs from -10000000 to 10000000.
                const int64_t i = int64_t(x >> 8) % 20000001 - 10000000;
                switch (x % 5) {
                case 0:   // a reading of the instrument
                    // The division is done in float by 1, 10, 100 or 1000, so the double carries a
                    // float's rounding; for example 725 / 100 gives 7.25f.
                    v[c] = double(float(i) / float(std::pow(10, x >> 4 & 3)));
                    break;
                case 1:   // any float, NaN and infinities included
                    // The top 32 bits are reinterpreted as a float, so subnormals, -0, NaN and
                    // infinities all occur.
                    v[c] = double(std::bit_cast<float>(uint32_t(x >> 32)));
                    break;
                case 2:   // a binary fraction: ties
                    // An integer scaled by 2^0 down to 2^-15 is an exact binary fraction; 5 * 2^-1
                    // = 2.5 and 1 * 2^-3 = 0.125 fall exactly halfway at some decimal count.
                    v[c] = std::ldexp(double(i % 1000000), -int(x >> 4 & 15));
                    break;
                case 3:   // a value read back from a table
                    // The product reaches about 10^12, still exact in a double, before division by
                    // 10^0 to 10^7.
                    v[c] = double(i * 100003) / std::pow(10, x >> 4 & 7);
                    break;
                default:   // any double from 2^-80 to 2^80
                    // A 53-bit integer, with bit 4 of x choosing the sign, times 2 to a power from
                    // -133 up to 27.
                    v[c] = std::ldexp(double(int64_t(rng() >> 11) * (x & 16 ? -1 : 1)), int((x >> 5) % 161) - 133);
                    break;
                }
                // FormatFixedGeneral returns the length it wrote; the expected field comes from it
                // alone, independently of TableLine.
                const std::size_t n = FormatFixedGeneral(text.data(), text.size(), v[c], Decimals[c]);
                QByteArray field(text.data(), qsizetype(n));
                field.replace('.', ',');
                // rightJustified pads to 6 but never cuts, so a wider field such as "-1234,57"
                // stays whole after its one blank.
                line += ' ' + field.rightJustified(6, ' ');
            }
            // The record's time is encoded from the same calendar fields the expected text was
            // printed from.
            tb.append(EncodeDateTime(y, mo, d, h, mi, s), v, TrendRows);
            lines << line;
        }
    }
};
} // namespace

// Each slot is one test, and each *_data slot supplies the rows for the slot of the same name
// without the suffix.
class TestTableFile : public QObject {
    Q_OBJECT
private slots:
    void tableLine_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("decimals");
        QTest::addColumn<QByteArray>("line");
        // Hours are not padded: 09:05:07 prints as "9:05:07".
        const QDateTime ex(QDate(2007, 3, 5), QTime(9, 5, 7));
        QTest::newRow("example") << ex << QList<double>{7.25, 123.4} << QList<int>{2, 1}
                                 << QByteArray("05.03.07 9:05:07   7,25  123,4");
        QTest::newRow("midnight") << QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0)) << QList<double>{1}
                                  << QList<int>{0} << QByteArray("31.12.24 0:00:00      1");
        // -1234.567 at 2 decimals rounds to "-1234,57", eight characters, wider than 6, so it is
        // printed whole after a single blank.
        QTest::newRow("widened negative") << ex << QList<double>{-1234.567, 5} << QList<int>{2, 2}
                                          << QByteArray("05.03.07 9:05:07 -1234,57   5,00");
        // "-12,50" is exactly six characters, so only the separating blank comes before it.
        QTest::newRow("exactly six") << ex << QList<double>{-12.5} << QList<int>{2}
                                     << QByteArray("05.03.07 9:05:07 -12,50");
        // 99.96 at one decimal carries over to "100,0", five characters padded to six.
        QTest::newRow("rounds") << ex << QList<double>{0.126, 99.96} << QList<int>{2, 1}
                                << QByteArray("05.03.07 9:05:07   0,13  100,0");
        // 0.125 is an exact tie and goes to 0,13, while the double nearest 2.675 lies just below
        // it and gives 2,67.
        QTest::newRow("halves away from zero") << ex << QList<double>{2.5, -2.5, 0.125, -99.5, 2.675}
                                               << QList<int>{0, 0, 2, 0, 2}
                                               << QByteArray("05.03.07 9:05:07      3     -3   0,13   -100   2,67");
        QTest::newRow("no channels") << QDateTime(QDate(1999, 1, 2), QTime(23, 59, 59)) << QList<double>{}
                                     << QList<int>{} << QByteArray("02.01.99 23:59:59");
        QTest::newRow("two o'clock in 2000") << QDateTime(QDate(2000, 2, 29), QTime(14, 0, 9))
                                             << QList<double>{3} << QList<int>{3}
                                             << QByteArray("29.02.00 14:00:09  3,000");
    }
    void tableLine()
    {
        QFETCH(QDateTime, when);
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, decimals);
        QFETCH(QByteArray, line);
        // Decimals is indexed from channel 1, so channel c takes decimals[c - 1].
        auto inst = makeInstrument(int(values.size()));
        for (int c = 1; c <= decimals.size(); ++c) inst->channels().Decimals[c] = uint8_t(decimals[c - 1]);
        TrendBuffer tb;
        std::vector<double> v(values.begin(), values.end());
        tb.append(ToDateTime(when), v.data(), int(v.size()));
        // TableLine takes record number 1 while ViewerLine takes list index 0; both address the
        // first record.
        QCOMPARE(TableLine(tb, 1, inst->channels(), inst->ChannelCount), line);
        QCOMPARE(ViewerLine(tb, 0, *inst), line);   // the recorder's list shows the same text
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        // Three channels with 2, 0 and 3 decimals.
        auto inst = makeInstrument(3, {2, 0, 3});
        TrendBuffer tb;
        const QDateTime base(QDate(2023, 12, 31), QTime(23, 59, 58));
        addRecord(tb, ToDateTime(base), {7.254, 3.6, -0.0004});
        addRecord(tb, ToDateTime(base.addSecs(2)), {-98765.556, 1e6, 12.3456});   // midnight
        // 23:59:58 plus 32467 seconds: 2 seconds reach midnight and the remaining 32465 make
        // 9:01:05 on 1 January 2024.
        addRecord(tb, ToDateTime(base.addSecs(3600 * 9 + 67)), {0, -2.5, 1.0006});
        RecordingPrompts prompts;
        // A successful write also clears Dirty.
        QVERIFY(wrtekgr(tb, *inst, dir.path(), prompts));
        QVERIFY(!tb.Dirty);
        // 3.6 at 0 decimals gives "4", -0.0004 keeps its sign as "-0,000", 1e6 prints whole as
        // seven digits, and -2.5 rounds away from zero to "-3".
        QCOMPARE(readAll(dir.filePath(Live)),
                 QByteArray("31.12.23 23:59:58   7,25      4 -0,000\r\n"
                            "01.01.24 0:00:00 -98765,56 1000000 12,346\r\n"
                            "01.01.24 9:01:05   0,00     -3  1,001\r\n"));

        TrendBuffer back;
        // Two-digit years are read against 2024, so "23" gives 2023 and "24" gives 2024.
        const TableReadResult res = rdtekgr(back, Live, dir.path(), 2024, prompts);
        QCOMPARE(res.status, TableReadResult::Read);
        QCOMPARE(back.count(), 3);
        QVERIFY(prompts.errors.isEmpty());
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(FromDateTime(back.TrendTime(r)), FromDateTime(tb.TrendTime(r)));
            QCOMPARE(back.TrendTime(r), tb.TrendTime(r));   // whole seconds encode identically
            for (int c = 1; c <= 3; ++c) {
                const int d = inst->channels().Decimals[c];
                // What comes back is the written value rounded to the channel's decimals, for
                // example 7.254 at 2 gives 7.25; the 1e-9 margin absorbs the decimal parse.
                const double rounded = std::round(tb.TrendValues(c, r) * std::pow(10, d)) / std::pow(10, d);
                QVERIFY2(std::abs(back.TrendValues(c, r) - rounded) < 1e-9,
                         qPrintable(QString("r%1 c%2: %3").arg(r).arg(c).arg(back.TrendValues(c, r))));
            }
        }
        // The record written at midnight, with its hour printed as "0", reads back as 00:00:00.
        QCOMPARE(FromDateTime(back.TrendTime(2)).time(), QTime(0, 0, 0));
    }

    void emptyTrendWritesEmptyFile()
    {
        QTemporaryDir dir;
        // An older table exists, so the check below shows that an empty trend replaces it instead
        // of leaving it alone.
        writeFile(dir.filePath(Live), "old\r\n");
        auto inst = makeInstrument(2, {1, 1});
        TrendBuffer tb;
        RecordingPrompts prompts;
        QVERIFY(wrtekgr(tb, *inst, dir.path(), prompts));
        QVERIFY(QFile::exists(dir.filePath(Live)));
        // The file still exists, and it is empty.
        QCOMPARE(readAll(dir.filePath(Live)), QByteArray());
    }

    // A failed write leaves the previous table whole and reports the error:
    // a table written in chunks, and one that fits in the write buffer (the
    // disk fills up only when the buffer is flushed at the end).
    // The autosave's "График.txt" and "Сохранить как" over an existing file.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("limit");
        // Each 8-channel line is at least 74 bytes (16 for date and time, 8 fields of 7, CR LF),
        // so 10 records need at least 740 bytes and 2000 at least 148000, both past their limits.
        QTest::newRow("2000 records, 4 KiB left") << false << 2000 << 4096;
        QTest::newRow("10 records, 100 bytes left") << false << 10 << 100;
        QTest::newRow("save as, 2000 records, 4 KiB left") << true << 2000 << 4096;
        QTest::newRow("save as, 10 records, 100 bytes left") << true << 10 << 100;
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(bool, saveAs);
        QFETCH(int, records);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QByteArray old = "01.01.24 0:00:00   1,00\r\n";
        // The save-as rows write to a file of another name in the same folder.
        const QString path = dir.filePath(saveAs ? "0503.txt" : Live);
        writeFile(path, old);
        auto inst = makeInstrument(8, {2, 2, 2, 2, 2, 2, 2, 2});
        TrendBuffer tb;
        for (int i = 0; i < records; ++i) addRecord(tb, 45000 + i * SecondDays, {1, 2, 3, 4, 5, 6, 7, 8});
        RecordingPrompts prompts;

        bool ok = true;
        {
            // The limit lives only inside these braces; the reads and the folder listing below run
            // after it is gone.
            FileSizeLimit full{rlim_t(limit)};
            QVERIFY(full.ok);
            ok = saveAs ? SaveViewerList(tb, *inst, path, prompts) : wrtekgr(tb, *inst, dir.path(), prompts);
        }

        QVERIFY(!ok);
        QVERIFY(tb.Dirty);   // still not written
        QCOMPARE(prompts.errors.size(), 1);
        // Exactly one error, naming the full path of the file that was not written.
        QCOMPARE(prompts.errors[0], QStringLiteral("Файл %1 не записан: превышен наибольший размер файла").arg(path));
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);   // no temporary left behind
    }

    // "Сохранить как" writes the list as it stands: lines read keep their
    // spacing and bytes (the last one had no CR LF), the line that could not
    // be read is there too, each ends in CR LF.
    void saveViewerListWritesTheListedLines()
    {
        QTemporaryDir dir;
        // Four lines: one in archive form, one whose last field holds two non-digit bytes, a blank
        // one, and one with day 32 and no line end.
        writeFile(dir.filePath("t.txt"), "05.03.07  09:06   7,30  123,5   10\r\n"
                                         "05.03.07 9:05:07 1,5 \xC0\xC1\r\n"
                                         "\r\n"
                                         "32.03.07 9:00:00 1");
        TrendBuffer tb;
        RecordingPrompts prompts;
        rdtekgr(tb, "t.txt", dir.path(), 2007, prompts);
        // The blank line is skipped and the day-32 line stops the reading, so two records remain.
        QCOMPARE(tb.count(), 2);
        auto inst = makeInstrument(1, {3});
        // The kept lines are written byte for byte; they are not reformatted with this
        // instrument's 3 decimals, so "7,30" stays as it was read.
        QVERIFY(SaveViewerList(tb, *inst, dir.filePath("out.txt"), prompts));
        QCOMPARE(readAll(dir.filePath("out.txt")), QByteArray("05.03.07  09:06   7,30  123,5   10\r\n"
                                                              "05.03.07 9:05:07 1,5 \xC0\xC1\r\n"
                                                              "32.03.07 9:00:00 1\r\n"));
        QVERIFY(!tb.Dirty);   // the live table is not what was saved

        // An empty list gives an empty file, replacing the old one.
        tb.clear();
        QVERIFY(SaveViewerList(tb, *inst, dir.filePath("out.txt"), prompts));
        QCOMPARE(readAll(dir.filePath("out.txt")), QByteArray());
        // The successful saves add no errors.
        QCOMPARE(prompts.errors.size(), 1);   // the bad date of the read only
    }

    // The name rule of the table dialogs: the fourth character from the end.
    void tableExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("name");
        QTest::newRow("no extension") << "abc" << "abc.txt";
        // The fourth character from the end of "data.csv" is '.', so the name is kept; in "t.gz"
        // it is 't', so ".txt" is appended.
        QTest::newRow("three-letter extension kept") << "data.csv" << "data.csv";
        QTest::newRow("one-letter extension") << "a.b" << "a.b.txt";
        QTest::newRow(".txt kept") << "/home/u/0503.txt" << "/home/u/0503.txt";
        QTest::newRow("two-letter extension") << "/home/u/t.gz" << "/home/u/t.gz.txt";
        QTest::newRow("four-letter extension") << "t.json" << "t.json.txt";
        QTest::newRow("dot in the folder only") << "/home/u.v/abc" << "/home/u.v/abc.txt";
        // Names shorter than four characters always get ".txt".
        QTest::newRow("shorter than four") << "ab" << "ab.txt";
        QTest::newRow("only the extension") << ".txt" << ".txt";
    }
    void tableExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, name);
        QCOMPARE(WithTableExtension(chosen), name);
    }

    // The field rule of the reader.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("example") << QByteArray("05.03.07 9:05:07   7,25  123,4") << QList<double>{7.25, 123.4};
        // Even with nothing after the time, the line yields one value, 0.
        QTest::newRow("no value reads one empty field") << QByteArray("05.03.07 9:05:07") << QList<double>{0};
        QTest::newRow("one trailing blank") << QByteArray("05.03.07 9:05:07 1,5 ") << QList<double>{1.5};
        // A single trailing blank opens no field, but a second one adds an empty field that reads
        // as 0.
        QTest::newRow("two trailing blanks") << QByteArray("05.03.07 9:05:07 1,5  ") << QList<double>{1.5, 0};
        QTest::newRow("time then one blank") << QByteArray("05.03.07 9:05:07 ") << QList<double>{0};
        QTest::newRow("single character field") << QByteArray("05.03.07 9:05:07 1 2") << QList<double>{1, 2};
        QTest::newRow("blanks between date and time") << QByteArray("05.03.07   9:05:07 -3") << QList<double>{-3};
        // A field that is not a whole number reads as 0, including "1,2,3", a lone "-" and "4x".
        QTest::newRow("not a number reads 0") << QByteArray("05.03.07 9:05:07 abc 2,5 1,2,3 - 4x")
                                              << QList<double>{0, 2.5, 0, 0, 0};
        // A dot is accepted as well as a comma, along with an exponent in either case and a
        // leading '+'.
        QTest::newRow("exponent and dot") << QByteArray("05.03.07 9:05:07 1,5e3 -2.25 +7 1E-2")
                                          << QList<double>{1500, -2.25, 7, 0.01};
        // At most eight values are kept from a line.
        QTest::newRow("nine fields keep eight") << QByteArray("05.03.07 9:05:07 1 2 3 4 5 6 7 8 9")
                                                << QList<double>{1, 2, 3, 4, 5, 6, 7, 8};
        // Long digit strings parse to the nearest double on either side of the comma.
        QTest::newRow("long digits") << QByteArray("05.03.07 9:05:07 12345678901234567890,5 0,1234567890123456789")
                                     << QList<double>{12345678901234567890.5, 0.1234567890123456789};
        // An archive line has two blanks before an HH:MM time without seconds, and a third value,
        // the record number.
        QTest::newRow("archive line, tenth record")
            << QByteArray("05.03.07  09:05   7,25  123,4   10") << QList<double>{7.25, 123.4, 10};
        // Leading zeros may be left out in both date and time, and seconds may be absent.
        QTest::newRow("leading zeros optional") << QByteArray("5.3.7 9:5 1") << QList<double>{1};
    }
    void fields()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<double>, values);
        TableLineParts parts;
        // 2007 is the current year against which two-digit years are resolved.
        QCOMPARE(ParseTableLine(line, 2007, parts), LineKind::Record);
        QCOMPARE(parts.valueCount, int(values.size()));
        for (int i = 0; i < values.size(); ++i) QCOMPARE(parts.values[i], values[i]);
    }

    void dateTimes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("currentYear");
        QTest::addColumn<QDateTime>("expected");   // invalid: the line is refused
        // A two-digit year resolves into the span from the current year minus 50 to plus 49: in
        // 2007 that is 1957 to 2056, in 2025 it is 1975 to 2074.
        QTest::newRow("yy 56 in 2007") << QByteArray("01.02.56 1:02:03") << 2007
                                       << QDateTime(QDate(2056, 2, 1), QTime(1, 2, 3));
        QTest::newRow("yy 57 in 2007") << QByteArray("01.02.57 1:02:03") << 2007
                                       << QDateTime(QDate(1957, 2, 1), QTime(1, 2, 3));
        QTest::newRow("yy 00 in 2007") << QByteArray("29.02.00 0:00:00") << 2007
                                       << QDateTime(QDate(2000, 2, 29), QTime(0, 0));
        QTest::newRow("yy 74 in 2025") << QByteArray("01.01.74 0:00") << 2025
                                       << QDateTime(QDate(2074, 1, 1), QTime(0, 0));
        QTest::newRow("yy 75 in 2025") << QByteArray("01.01.75 0:00") << 2025
                                       << QDateTime(QDate(1975, 1, 1), QTime(0, 0));
        // A four-digit year is taken as it stands, outside that span.
        QTest::newRow("four-digit year") << QByteArray("05.03.1907 23:59:59") << 2025
                                         << QDateTime(QDate(1907, 3, 5), QTime(23, 59, 59));
        QTest::newRow("archive time, two blanks") << QByteArray("15.06.25  08:05") << 2025
                                                  << QDateTime(QDate(2025, 6, 15), QTime(8, 5));
        // Refused rows: 2023 is no leap year, hour 24, a '/' separator, an hour without minutes, a
        // date alone, a leading blank, and a day of twelve digits.
        QTest::newRow("29 February of a common year") << QByteArray("29.02.23 1:00:00") << 2025 << QDateTime();
        QTest::newRow("hour 24") << QByteArray("01.01.24 24:00:00") << 2025 << QDateTime();
        QTest::newRow("slash date") << QByteArray("01/01/24 1:00:00") << 2025 << QDateTime();
        QTest::newRow("hours only") << QByteArray("01.01.24 7") << 2025 << QDateTime();
        QTest::newRow("date only") << QByteArray("01.01.24") << 2025 << QDateTime();
        QTest::newRow("leading blank") << QByteArray(" 01.01.24 1:00:00") << 2025 << QDateTime();
        QTest::newRow("digits overflow") << QByteArray("999999999999.1.24 1:00") << 2025 << QDateTime();
    }
    void dateTimes()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, currentYear);
        QFETCH(QDateTime, expected);
        TableLineParts parts;
        const LineKind kind = ParseTableLine(line, currentYear, parts);
        if (!expected.isValid()) {
            QCOMPARE(kind, LineKind::BadDateTime);
            return;
        }
        QCOMPARE(kind, LineKind::Record);
        QCOMPARE(FromDateTime(parts.time), expected);
        // The parsed time must equal the encoding of the expected value exactly, not just display
        // the same.
        QCOMPARE(parts.time, ToDateTime(expected));
    }

    // A table file read whole: lines kept for the viewer, the last line
    // without CR LF, empty lines skipped, archive lines.
    void readFileKeepsLines()
    {
        QTemporaryDir dir;
        // The text holds a full line, an empty CR LF line, an archive line, a line of blanks
        // ending in LF only, and a last line without a line end.
        const QByteArray text = "05.03.07 9:05:07   7,25  123,4\r\n"
                                "\r\n"
                                "05.03.07  09:06   7,30  123,5   10\r\n"
                                "   \n"
                                "06.03.07 0:00:00   1,00    2,0";
        writeFile(dir.filePath("t.txt"), text);
        TrendBuffer tb;
        LogListener log;
        tb.addListener(&log);
        RecordingPrompts prompts;
        const TableReadResult res = rdtekgr(tb, "t.txt", dir.path(), 2007, prompts);
        QCOMPARE(res.status, TableReadResult::Read);
        QCOMPARE(tb.count(), 3);
        // A single "reset" notice covers the whole read, not one per record.
        QCOMPARE(log.log, QStringList{"reset"});
        // A trend fresh from its file has nothing to write back.
        QVERIFY(!tb.Dirty);
        auto inst = makeInstrument(2, {2, 1});
        QCOMPARE(tb.lineCount(), 3);
        // A line that was read is shown as its kept text, so the archive line keeps its two blanks
        // and "09:06".
        QCOMPARE(ViewerLine(tb, 0, *inst), QByteArray("05.03.07 9:05:07   7,25  123,4"));
        QCOMPARE(ViewerLine(tb, 1, *inst), QByteArray("05.03.07  09:06   7,30  123,5   10"));
        QCOMPARE(ViewerLine(tb, 2, *inst), QByteArray("06.03.07 0:00:00   1,00    2,0"));
        // TrendValues takes the channel first: channel 3 of record 2 is the archive line's 10.
        QCOMPARE(tb.TrendValues(3, 2), 10.0);
        QCOMPARE(FromDateTime(tb.TrendTime(3)), QDateTime(QDate(2007, 3, 6), QTime(0, 0)));
        QCOMPARE(tb.TrendValues(2, 3), 2.0);
    }

    // Lines read with much between them (blank lines, more than the lines
    // themselves) and text after the last one: the lines stay whole, and so
    // do they when records are added, dropped and deleted after the reading.
    void linesReadStayWhenTheTrendGoesOn_data()
    {
        QTest::addColumn<int>("blankLines");
        QTest::newRow("few blank lines") << 2;
        // 40000 blank lines of 4 bytes each come to 160000 bytes, far more than the three lines
        // themselves.
        QTest::newRow("blank lines beyond the lines") << 40000;
    }
    void linesReadStayWhenTheTrendGoesOn()
    {
        QFETCH(int, blankLines);
        QByteArray blanks;
        for (int i = 0; i < blankLines; ++i) blanks += "  \r\n";
        const QByteArray text = "05.03.07 9:05:07   7,25\r\n" + blanks + "05.03.07 9:05:08   7,50\r\n" +
                                "05.03.07 9:05:09   7,75\r\n" + blanks;
        QBuffer dev;
        dev.setData(text);
        QVERIFY(dev.open(QIODevice::ReadOnly));
        TrendBuffer tb;
        RecordingPrompts prompts;
        // ReadTable reads from any open QIODevice, not only a named file.
        QCOMPARE(ReadTable(tb, dev, 2007, prompts).status, TableReadResult::Read);
        QCOMPARE(tb.count(), 3);
        QCOMPARE(tb.keptLine(1).toByteArray(), QByteArray("05.03.07 9:05:07   7,25"));
        QCOMPARE(tb.keptLine(3).toByteArray(), QByteArray("05.03.07 9:05:09   7,75"));
        const double v = 8;
        // The text passed to append becomes that record's kept line.
        QVERIFY(tb.append(tb.TrendTime(3) + SecondDays, &v, 1, "archive line"));
        tb.dropOldest();
        // After dropOldest removes the 9:05:07 record, removeLine(1) removes the second listed
        // line, 9:05:09, because it takes a 0-based index as ViewerLine does.
        QVERIFY(tb.removeLine(1));
        QCOMPARE(tb.count(), 2);
        QCOMPARE(tb.keptLine(1).toByteArray(), QByteArray("05.03.07 9:05:08   7,50"));
        QCOMPARE(tb.keptLine(2).toByteArray(), QByteArray("archive line"));
    }

    // A line with a date and time that do not parse stops the reading; the
    // records before it stay, the line is listed but is no record.
    void badDateStopsReading_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("message");
        // Each message quotes the first two blank-separated words of the bad line, its date and
        // time.
        QTest::newRow("bad month") << QByteArray("05.13.07 9:05:07   1,00")
                                   << QString("'05.13.07 9:05:07' is not a valid date and time");
        QTest::newRow("cyrillic header") << QByteArray("\xC4\xC0\xD2\xC0 \xC2\xD0\xC5\xCC\xDF x")
                                         << QString("'ДАТА ВРЕМЯ' is not a valid date and time");
        // With no blank after the date, the quoted text still ends in one.
        QTest::newRow("no blank after the date") << QByteArray("05.03.07")
                                                 << QString("'05.03.07 ' is not a valid date and time");
    }
    void badDateStopsReading()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Two good records, the bad line, and one more record that must never be read.
        writeFile(dir.filePath(Live), "05.03.07 9:05:07   1,00\r\n05.03.07 9:05:12   2,00\r\n" + bad +
                                          "\r\n05.03.07 9:05:17   3,00\r\n");
        TrendBuffer tb;
        RecordingPrompts prompts;
        const TableReadResult res = rdtekgr(tb, Live, dir.path(), 2007, prompts);
        QCOMPARE(res.status, TableReadResult::BadDateTime);
        QCOMPARE(prompts.errors, QStringList{message});
        QCOMPARE(tb.count(), 2);
        QCOMPARE(tb.TrendValues(1, 2), 2.0);
        // The bad line is listed, though it is no record.
        QCOMPARE(tb.lineCount(), 3);
        auto inst = makeInstrument(1, {2});
        QCOMPARE(ViewerLine(tb, 2, *inst), bad);
        QVERIFY(!tb.Dirty);   // nothing to write back: the file is not cut short at exit
        // Nothing is dirty, so saving at exit writes nothing and returns false; the file keeps all
        // four line ends.
        QVERIFY(!SaveTrendAtExit(tb, *inst, Live, dir.path(), prompts));
        QCOMPARE(readAll(dir.filePath(Live)).count('\n'), 4);
    }

    // A line far longer than any the writer makes stops the reading with a
    // message naming it; the records before it stay and nothing of it is
    // kept. A line of the bound itself is still a line.
    void overlongLineStopsReading_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("lineEnd");   // a CR LF after it, and a record behind
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the bound") << MaxTableLineBytes << true << false;
        QTest::newRow("one past, then more lines") << MaxTableLineBytes + 1 << true << true;
        // Three mebibytes with no line end at all.
        QTest::newRow("3 MB without a line break") << (3 << 20) << false << true;
    }
    void overlongLineStopsReading()
    {
        QFETCH(int, length);
        QFETCH(bool, lineEnd);
        QFETCH(bool, refused);
        QByteArray line = "05.03.07 9:05:22";
        // Blanks fill the gap so the line is exactly `length` bytes: 16 for date and time, length
        // - 20 blanks, then the 4 of " 4,5".
        line += QByteArray(length - line.size() - 4, ' ') + " 4,5";
        QByteArray text = "05.03.07 9:05:07   1,00\r\n\r\n05.03.07 9:05:12   2,00\r\n" + line;
        if (lineEnd)
            text += "\r\n05.03.07 9:05:27   3,00\r\n";
        QBuffer dev(&text);
        QVERIFY(dev.open(QIODevice::ReadOnly));
        TrendBuffer tb;
        RecordingPrompts prompts;
        const TableReadResult res = ReadTable(tb, dev, 2007, prompts);
        if (!refused) {
            QCOMPARE(res.status, TableReadResult::Read);
            // At the bound the line is a record, and the record after it is read too.
            QCOMPARE(tb.count(), 4);
            QCOMPARE(tb.TrendValues(1, 3), 4.5);
            QVERIFY(prompts.errors.isEmpty());
            return;
        }
        QCOMPARE(res.status, TableReadResult::LineTooLong);
        QCOMPARE(prompts.errors,
                 QStringList{"Строка 4 длиннее 65536 байт: таблица прочитана до этой строки"});
        QCOMPARE(tb.count(), 2);
        // Unlike a bad date line, the overlong line is not even listed.
        QCOMPARE(tb.lineCount(), 2);
        QCOMPARE(tb.TrendValues(1, 2), 2.0);
        QVERIFY(!tb.Dirty);
        // The rest of a line with no end was not read on.
        QVERIFY(dev.pos() < 2 * (1 << 20));
    }

    // Every line is read whatever the device says it holds: lines across the
    // reads, the last one without its CR LF.
    void deviceThatTellsNothing_data()
    {
        QTest::addColumn<qint64>("perRead");
        // 2^62 leaves each read limited only by what the reader asks for.
        QTest::newRow("whole reads") << (qint64(1) << 62);
        QTest::newRow("7 bytes a read") << qint64(7);
    }
    void deviceThatTellsNothing()
    {
        QFETCH(qint64, perRead);
        QByteArray text;
        constexpr int Lines = 3000;   // some 90 kB: many reads of any size
        // Record r holds r - 1 as its first value, so every line can be checked for its place.
        for (int i = 0; i < Lines; ++i) text += "01.01.24 0:00:00 " + QByteArray::number(i) + "  7,5\r\n";
        // The last line has no CR LF and a negative value.
        text += "02.01.24 0:00:00 -1";
        SilentDevice dev(text, perRead);
        QVERIFY(dev.open(QIODevice::ReadOnly));
        TrendBuffer tb;
        RecordingPrompts prompts;
        const TableReadResult res = ReadTable(tb, dev, 2025, prompts);
        QCOMPARE(res.status, TableReadResult::Read);
        QVERIFY(prompts.errors.isEmpty());
        QCOMPARE(tb.count(), Lines + 1);
        for (int r = 1; r <= Lines; ++r) QCOMPARE(tb.TrendValues(1, r), double(r - 1));
        QCOMPARE(tb.TrendValues(1, Lines + 1), -1.0);
        // The kept line is the text without its CR LF.
        QCOMPARE(tb.keptLine(Lines).toByteArray(), "01.01.24 0:00:00 " + QByteArray::number(Lines - 1) + "  7,5");
    }

    void missingFileGivesEmptyTrend()
    {
        QTemporaryDir dir;
        TrendBuffer tb;
        auto inst = makeInstrument(1, {0});
        // A record already in the trend must be discarded when the file is absent.
        addRecord(tb, 40000, {1});
        RecordingPrompts prompts;
        const TableReadResult res = rdtekgr(tb, Live, dir.path(), 2025, prompts);
        QCOMPARE(res.status, TableReadResult::Missing);
        QCOMPARE(tb.count(), 0);
        QCOMPARE(tb.lineCount(), 0);
        // An absent file is neither an error nor a message.
        QVERIFY(prompts.errors.isEmpty() && prompts.messages.isEmpty());
        // An empty trend is not saved, so no file is created.
        QVERIFY(!SaveTrendAtExit(tb, *inst, Live, dir.path(), prompts));
        QVERIFY(!QFile::exists(dir.filePath(Live)));
    }

    // Reading stops at the buffer's capacity; nothing past it is stored.
    void longFileStopsAtCapacity()
    {
        QByteArray text;
        text.reserve((TrendCapacity + 5) * 20);
        // Each line is "01.01.24 0:00:00 " followed by the index and CR LF, about 20 bytes, the
        // estimate used for reserve.
        for (int i = 0; i < TrendCapacity + 5; ++i) text += "01.01.24 0:00:00 " + QByteArray::number(i) + "\r\n";
        QBuffer dev(&text);
        dev.open(QIODevice::ReadOnly);
        TrendBuffer tb;
        RecordingPrompts prompts;
        const TableReadResult res = ReadTable(tb, dev, 2025, prompts);
        QCOMPARE(res.status, TableReadResult::Read);
        // The status is still Read; only the truncated flag tells that lines were left unread.
        QVERIFY(res.truncated);
        QCOMPARE(tb.count(), TrendCapacity);
        QCOMPARE(tb.lineCount(), TrendCapacity);
        QCOMPARE(tb.TrendValues(1, TrendCapacity), double(TrendCapacity - 1));
        QVERIFY(prompts.errors.isEmpty());
    }

    // A table written with four channels, read while the type has two: all
    // four fields are stored.
    void moreFieldsThanChannels()
    {
        QTemporaryDir dir;
        auto four = makeInstrument(4, {1, 1, 1, 1});
        TrendBuffer tb;
        addRecord(tb, EncodeDateTime(2024, 5, 6, 7, 8, 9), {1, 2, 3, 4});
        RecordingPrompts prompts;
        QVERIFY(wrtekgr(tb, *four, dir.path(), prompts));
        TrendBuffer back;
        // rdtekgr takes no instrument, so the number of fields stored follows the line itself.
        rdtekgr(back, Live, dir.path(), 2025, prompts);
        QVERIFY(prompts.errors.isEmpty());
        QCOMPARE(back.count(), 1);
        for (int c = 1; c <= 4; ++c) QCOMPARE(back.TrendValues(c, 1), double(c));
    }

    // The longest table, line by line as it must read, and byte for byte the
    // table the general conversion alone wrote (its SHA-256).
    void fullTableAsGeneralConversion()
    {
        QTemporaryDir dir;
        FullTable full;
        auto inst = makeInstrument(TrendRows);
        for (int c = 1; c <= TrendRows; ++c) inst->channels().Decimals[c] = uint8_t(FullTable::Decimals[c - 1]);
        RecordingPrompts prompts;
        QVERIFY(wrtekgr(full.tb, *inst, dir.path(), prompts));
        const QByteArray table = readAll(dir.filePath(Live));
        // Every line, the last one included, ends in CR LF.
        const QByteArray expected = full.lines.join("\r\n") + "\r\n";
        if (table != expected) {
            // The first line that differs, with its number.
            qsizetype at = 0;
            while (at < table.size() && at < expected.size() && table[at] == expected[at]) ++at;
            // Steps back to the start of the line holding the first differing byte; if the first
            // line differs, lastIndexOf gives -1 and begin becomes 0.
            const qsizetype begin = table.lastIndexOf('\n', at - 1) + 1;
            const auto lineAt = [begin](const QByteArray &t) { return t.mid(begin, t.indexOf('\r', begin) - begin); };
            // The line number is one more than the count of line ends before that line, so the
            // failure shows one numbered line from each text.
            const QByteArray number = "line " + QByteArray::number(table.left(begin).count('\n') + 1) + ": ";
            QCOMPARE(number + lineAt(table), number + lineAt(expected));
            // Reached when the lines at that point agree, for example when one text is a prefix of
            // the other.
            QCOMPARE(table.size(), expected.size());
        }
        // The hash pins every byte of the written table, beyond the line comparison above.
        QCOMPARE(QCryptographicHash::hash(table, QCryptographicHash::Sha256).toHex(), QByteArray("0fb56ad520ad5eccac399ebf710650cd41c4e3ae3dca035ae98c9022ed400956"));
    }

    void fixtureTable()
    {
        // A table with archive lines, widened fields and a record at midnight.
        TrendBuffer tb;
        RecordingPrompts prompts;
        // fixturePath yields a full path, so the folder argument is left empty.
        const TableReadResult res = rdtekgr(tb, fixturePath("trend/mixed.txt"), QString(), 2025, prompts);
        QCOMPARE(res.status, TableReadResult::Read);
        QVERIFY(prompts.errors.isEmpty());
        QCOMPARE(tb.count(), 12);
        QCOMPARE(tb.TrendValues(1, 1), -1234.56);
        QCOMPARE(FromDateTime(tb.TrendTime(3)), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)));
        QCOMPARE(tb.TrendValues(3, 12), 10.0);   // record number of the tenth archive line
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included at the end; the
// tests run without a GUI application.
QTEST_GUILESS_MAIN(TestTableFile)
#include "tst_tablefile.moc"
