// The table as CSV: its bytes, and the file read back by Python's csv module
// and by pandas as other programs read it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#include "tests/support/FullDisk.h"
#include "tests/trend/TrendTestSupport.h"
#include "devices/Cp1251.h"
#include "trend/DateTime.h"
#include "trend/TableCsv.h"
#include "trend/TableFile.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

void addRecord(TrendBuffer &tb, double t, std::initializer_list<double> v)
{
    std::vector<double> vals(v);
    tb.append(t, vals.data(), int(vals.size()));
}

// Debian's interpreter carries python3-pandas; a python3 earlier on PATH (a
// private installation) may not.
QString python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// What a CSV file must hold: the header names and, per row, the time and each
// value's text (a null string: no value).
struct Expected {
    QStringList header;
    QList<QList<QByteArray>> rows;

    QByteArray json() const
    {
        QByteArray out = "{\"header\":" + QJsonDocument(QJsonArray::fromStringList(header)).toJson(QJsonDocument::Compact)
                         + ",\"rows\":[";
        for (qsizetype i = 0; i < rows.size(); ++i) {
            out += i ? ",[" : "[";
            for (qsizetype k = 0; k < rows[i].size(); ++k) {
                if (k) out += ',';
                out += rows[i][k].isNull() ? QByteArray("null") : '"' + rows[i][k] + '"';
            }
            out += ']';
        }
        return out + "]}";
    }
};

// Runs the read-back script on the file; its exit code, with its output in *report.
int runReadBack(const QString &csvPath, const Expected &expected, QString *report)
{
    const QString expectedPath = csvPath + ".expected.json";
    writeFile(expectedPath, expected.json());
    QProcess py;
    py.start(python(), {QStringLiteral(TIVRA_SOURCE_DIR "/tests/trend/csv_readback.py"), csvPath, expectedPath});
    if (!py.waitForStarted()) {
        *report = "python3 did not start: scripts/test installs it";
        return -1;
    }
    if (!py.waitForFinished(120000)) {
        *report = "python3 did not finish";
        return -1;
    }
    *report = QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError());
    if (report->contains("ModuleNotFoundError")) *report += "\npython3-pandas is missing: scripts/test installs it";
    return py.exitStatus() == QProcess::NormalExit ? py.exitCode() : -1;
}

QByteArray twoDigits(int v) { return QByteArray::number(v).rightJustified(2, '0'); }

// The decimal text of k / 10^d by integer arithmetic alone.
QByteArray scaledText(qint64 k, int d)
{
    QByteArray digits = QByteArray::number(k < 0 ? -k : k).rightJustified(d + 1, '0');
    if (d > 0) digits.insert(digits.size() - d, '.');
    return (k < 0 ? "-" : "") + digits;
}

// A table of every kind of field: four channels of 0, 2, 3 and 9 decimals,
// Cyrillic names and one that needs quotes, negative values, halves, NaN,
// infinities, a negative value that rounds to zero.
struct SmallTable {
    TrendBuffer tb;
    std::unique_ptr<Instrument> inst = makeInstrument(4, {0, 2, 3, 9});
    SmallTable()
    {
        TChannelSet &cs = inst->channels();
        cs.ChannelNames[1] = QStringToCp1251("Давление");
        cs.ChannelNames[2] = QStringToCp1251("Расход, \"м3\"");
        cs.ChannelNames[3] = "T";
        cs.ChannelNames[4] = QStringToCp1251("Уровень");
        const double t = EncodeDateTime(2007, 3, 5, 9, 5, 7);
        addRecord(tb, t, {7, 123.456, -0.5, 0.1});
        addRecord(tb, t + SecondDays, {-12.5, NaN, 1234.5678, -7.25});
        addRecord(tb, t + 86400 * SecondDays, {Inf, -0.004, -Inf, 1e-10});
        addRecord(tb, EncodeDateTime(1999, 12, 31, 23, 59, 59), {NaN, NaN, NaN, 123456.123456789});
    }
    // What the file holds, field by field.
    static Expected expected()
    {
        Expected e;
        e.header = QStringList{"Время", "Давление", "Расход, \"м3\"", "T", "Уровень"};
        e.rows = {{"2007-03-05T09:05:07", "7", "123.46", "-0.500", "0.100000000"},
                  {"2007-03-05T09:05:08", "-13", {}, "1234.568", "-7.250000000"},
                  {"2007-03-06T09:05:07", "inf", "-0.00", "-inf", "0.000000000"},
                  {"1999-12-31T23:59:59", {}, {}, {}, "123456.123456789"}};
        return e;
    }
    // The file's bytes.
    static QByteArray text()
    {
        return "\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F,"   // Время
               "\xD0\x94\xD0\xB0\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5,"   // Давление
               "\"\xD0\xA0\xD0\xB0\xD1\x81\xD1\x85\xD0\xBE\xD0\xB4, \"\"\xD0\xBC\x33\"\"\","   // "Расход, ""м3"""
               "T,"
               "\xD0\xA3\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD0\xBD\xD1\x8C\r\n"   // Уровень
               "2007-03-05T09:05:07,7,123.46,-0.500,0.100000000\r\n"
               "2007-03-05T09:05:08,-13,,1234.568,-7.250000000\r\n"
               "2007-03-06T09:05:07,inf,-0.00,-inf,0.000000000\r\n"
               "1999-12-31T23:59:59,,,,123456.123456789\r\n";
    }
};

} // namespace

class TestTableCsv : public QObject {
    Q_OBJECT
private slots:
    // Quotes only where a field needs them, its quotes doubled.
    void fields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Температура" << "Температура";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks kept") << " T 1 " << " T 1 ";
        QTest::newRow("semicolon") << "a;b" << "a;b";
        QTest::newRow("comma") << "Расход, м3/ч" << "\"Расход, м3/ч\"";
        QTest::newRow("quote") << "5\" труба" << "\"5\"\" труба\"";
        QTest::newRow("quotes only") << "\"\"" << "\"\"\"\"\"\"";
        QTest::newRow("CR") << "a\rb" << "\"a\rb\"";
        QTest::newRow("LF") << "a\nb" << "\"a\nb\"";
    }
    void fields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QByteArray out = "x";
        AppendCsvField(out, text.toUtf8());
        QCOMPARE(QString::fromUtf8(out), "x" + field);
    }

    // ISO 8601 local date and time to the second, milliseconds rounded as
    // the table rounds them; what is no date reads as the zero date.
    void times_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << EncodeDateTime(2007, 3, 5, 9, 5, 7) << "2007-03-05T09:05:07";
        QTest::newRow("midnight") << EncodeDateTime(2024, 2, 29, 0, 0, 0) << "2024-02-29T00:00:00";
        QTest::newRow("last second") << EncodeDateTime(1999, 12, 31, 23, 59, 59) << "1999-12-31T23:59:59";
        QTest::newRow("just under a second") << EncodeDateTime(2007, 3, 5, 9, 5, 6) + 0.9999999 * SecondDays
                                             << "2007-03-05T09:05:07";
        QTest::newRow("year 1") << EncodeDateTime(1, 1, 1, 12, 0, 0) << "0001-01-01T12:00:00";
        QTest::newRow("zero date") << 0.0 << "1899-12-30T00:00:00";
        QTest::newRow("NaN") << NaN << "1899-12-30T00:00:00";
        QTest::newRow("far future") << 1e9 << "1899-12-30T00:00:00";
    }
    void times()
    {
        QFETCH(double, t);
        QFETCH(QString, text);
        QByteArray out;
        AppendCsvTime(out, t);
        QCOMPARE(QString::fromLatin1(out), text);
    }

    // The whole file: no byte order mark, the header, one row per record
    // with CR LF, "." whatever the locale (the suite runs in ru_RU.UTF-8),
    // each channel's decimals, NaN as an empty field.
    void writesTheTable()
    {
        QCOMPARE(QLocale().decimalPoint(), QString(","));
        SmallTable table;
        QTemporaryDir dir;
        const QString path = dir.filePath("0503.csv");
        RecordingPrompts prompts;
        QVERIFY(WriteTableCsv(table.tb, TableCsvColumns(*table.inst), path, prompts));
        QCOMPARE(readFile(path), SmallTable::text());
        QVERIFY(prompts.errors.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"0503.csv"});   // no temporary left
    }

    // The columns are the table's channels: ChannelCount of them (never more
    // than the trend's rows), whatever the trend holds beyond.
    void columnsAreTheShownChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("none") << 0 << QByteArray("Время\r\n") << QByteArray("2007-03-05T10:00:00\r\n");
        QTest::newRow("two") << 2 << QByteArray("Время,K1,K2\r\n") << QByteArray("2007-03-05T10:00:00,1.0,2.00\r\n");
        QTest::newRow("eight") << 8 << QByteArray("Время,K1,K2,K3,K4,K5,K6,K7,K8\r\n")
                               << QByteArray("2007-03-05T10:00:00,1.0,2.00,3.000,4,5.0,6.00,7.000,8\r\n");
        QTest::newRow("more than eight") << 12 << QByteArray("Время,K1,K2,K3,K4,K5,K6,K7,K8\r\n")
                                         << QByteArray("2007-03-05T10:00:00,1.0,2.00,3.000,4,5.0,6.00,7.000,8\r\n");
    }
    void columnsAreTheShownChannels()
    {
        QFETCH(int, channels);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, row);
        auto inst = makeInstrument(channels, {1, 2, 3, 0, 1, 2, 3, 0});
        for (int c = 1; c <= 8; ++c) inst->channels().ChannelNames[c] = "K" + std::to_string(c);
        TrendBuffer tb;
        addRecord(tb, EncodeDateTime(2007, 3, 5, 10, 0, 0), {1, 2, 3, 4, 5, 6, 7, 8});
        const QList<CsvColumn> columns = TableCsvColumns(*inst);
        QCOMPARE(columns.size(), std::clamp(channels, 0, 8));
        QCOMPARE(CsvHeader(columns), header);
        QByteArray out;
        AppendCsvRecord(out, tb, 1, columns);
        QCOMPARE(out, row);
    }

    // A full trend whose oldest records were dropped (its storage wrapped
    // round): rows oldest first, one per record.
    void rowsInRecordOrder()
    {
        TrendBuffer tb;
        const double t0 = EncodeDateTime(2025, 1, 1, 0, 0, 0);
        for (int i = 0; i < TrendCapacity; ++i) addRecord(tb, t0 + i * SecondDays, {double(i)});
        tb.dropOldest(3);
        for (int i = TrendCapacity; i < TrendCapacity + 3; ++i) addRecord(tb, t0 + i * SecondDays, {double(i)});
        QTemporaryDir dir;
        RecordingPrompts prompts;
        QVERIFY(WriteTableCsv(tb, {{"v", 0}}, dir.filePath("a.csv"), prompts));
        const QList<QByteArray> lines = readFile(dir.filePath("a.csv")).split('\n');
        QCOMPARE(lines.size(), TrendCapacity + 2);   // header, records, nothing after the last CR LF
        QCOMPARE(lines[1], QByteArray("2025-01-01T00:00:03,3\r"));
        QCOMPARE(lines[TrendCapacity], QByteArray("2025-01-02T03:46:42,100002\r"));
        QCOMPARE(lines.last(), QByteArray());
    }

    // A write that fails (the disk full after the first bytes, or at once)
    // leaves the old file as it was and no temporary; the system's error text
    // goes to the error box once.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("first block") << 0;
        QTest::newRow("later block") << 70000;
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("0503.csv");
        const QByteArray old = "Время,a\r\n2024-01-01T00:00:00,1\r\n";
        writeFile(path, old);
        TrendBuffer tb;
        for (int i = 0; i < 5000; ++i) addRecord(tb, 45000 + i * SecondDays, {1, 2, 3, 4, 5, 6, 7, 8});
        auto inst = makeInstrument(8, {2, 2, 2, 2, 2, 2, 2, 2});
        RecordingPrompts prompts;
        bool ok = true;
        {
            FileSizeLimit full{rlim_t(limit)};
            QVERIFY(full.ok);
            ok = WriteTableCsv(tb, TableCsvColumns(*inst), path, prompts);
        }
        QVERIFY(!ok);
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY(!prompts.errors[0].isEmpty());
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"0503.csv"});
    }

    // A file that cannot be made (its folder is missing): the error, no file.
    void missingFolder()
    {
        QTemporaryDir dir;
        SmallTable table;
        RecordingPrompts prompts;
        QVERIFY(!WriteTableCsv(table.tb, TableCsvColumns(*table.inst), dir.filePath("no/such.csv"), prompts));
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY(!QFile::exists(dir.filePath("no/such.csv")));
    }

    void extension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << "/d/0503" << "/d/0503.csv";
        QTest::newRow("csv kept") << "/d/0503.csv" << "/d/0503.csv";
        QTest::newRow("upper case kept") << "/d/DATA.CSV" << "/d/DATA.CSV";
        QTest::newRow("other extension") << "/d/0503.txt" << "/d/0503.txt.csv";
        QTest::newRow("dot inside") << "/d/a.b" << "/d/a.b.csv";
    }
    void extension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, name);
        QCOMPARE(WithCsvExtension(chosen), name);
    }

    // The dialog proposes the day's name with ".csv" in the start folder.
    void dialog()
    {
        const FileDialogRequest r = CsvDialog("/start", "0503.txt");
        QCOMPARE(r.filterName, QString("Файлы CSV"));
        QCOMPARE(r.pattern, QString("*.csv"));
        QCOMPARE(r.folder, QString("/start"));
        QCOMPARE(r.fileName, QString("0503.csv"));
        QCOMPARE(CsvFileName(""), QString());
    }

    // The file read back by Python's csv module and by pandas.read_csv
    // without options gives every name, time and value: the instrument's
    // kinds of fields, and a full trend of eight channels of 0..7 decimals
    // whose values are k / 10^d, their texts made by integer arithmetic.
    void readBack_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("every kind of field") << false;
        QTest::newRow("full trend") << true;
    }
    void readBack()
    {
        QFETCH(bool, full);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.csv");
        RecordingPrompts prompts;
        Expected e;
        if (!full) {
            SmallTable table;
            QVERIFY(WriteTableCsv(table.tb, TableCsvColumns(*table.inst), path, prompts));
            e = SmallTable::expected();
        } else {
            TrendBuffer tb;
            QList<CsvColumn> columns;
            e.header << "Время";
            for (int c = 1; c <= TrendRows; ++c) {
                columns.append({QString("Канал %1").arg(c), c - 1});
                e.header << columns.last().name;
            }
            const double t0 = EncodeDateTime(2025, 12, 31, 0, 0, 0);
            e.rows.reserve(TrendCapacity);
            for (int i = 0; i < TrendCapacity; ++i) {
                // Three seconds apart from 31.12.2025 00:00:00, into the new year.
                const int s = i * 3, day = s / 86400, sod = s % 86400;
                QList<QByteArray> row{(day == 0 ? QByteArray("2025-12-31T") : "2026-01-0" + QByteArray::number(day) + "T")
                                      + twoDigits(sod / 3600) + ':' + twoDigits(sod / 60 % 60) + ':'
                                      + twoDigits(sod % 60)};
                double v[TrendRows];
                for (int c = 0; c < TrendRows; ++c) {
                    const qint64 k = (qint64(i) * 7919 + c * 104729) % 2000003 - 1000001;
                    v[c] = double(k) / std::pow(10.0, c);
                    row << scaledText(k, c);
                }
                tb.append(t0 + s * SecondDays, v, TrendRows);
                e.rows << row;
            }
            QVERIFY(WriteTableCsv(tb, columns, path, prompts));
        }
        QVERIFY(prompts.errors.isEmpty());
        QString report;
        const int code = runReadBack(path, e, &report);
        QVERIFY2(code == 0, qPrintable(report));
    }

    // The read-back finds a file that differs from what it must hold in one
    // value, one time, one name, a missing value or a missing row.
    void readBackFindsADifference_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("wrong");   // "drop": the row left out
        QTest::newRow("value") << 1 << 3 << QByteArray("1234.567");
        QTest::newRow("value's digits") << 0 << 2 << QByteArray("123.460");
        QTest::newRow("time") << 2 << 0 << QByteArray("2007-03-06T09:05:08");
        QTest::newRow("no value expected") << 0 << 1 << QByteArray();
        QTest::newRow("value expected") << 3 << 1 << QByteArray("0");
        QTest::newRow("name") << -1 << 2 << QByteArray("Расход, м3");
        QTest::newRow("row") << 3 << 0 << QByteArray("drop");
    }
    void readBackFindsADifference()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QByteArray, wrong);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.csv");
        writeFile(path, SmallTable::text());
        // As it is, the file reads back alike (readBack's first row).
        Expected e = SmallTable::expected();
        QString report;
        if (row < 0)
            e.header[column] = QString::fromUtf8(wrong);
        else if (wrong == "drop")
            e.rows.removeAt(row);
        else
            e.rows[row][column] = wrong;
        QCOMPARE(runReadBack(path, e, &report), 1);
        QVERIFY(report.contains("differences"));
    }
};

QTEST_GUILESS_MAIN(TestTableCsv)
#include "tst_tablecsv.moc"
