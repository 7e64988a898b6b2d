/*
 * Tests reading the device-type table: ReadDeviceTypes parses a type file from any QIODevice into
 * a DeviceTypeTable and reports what went wrong in a DeviceTypeLoadStatus, while LoadDeviceTypes
 * opens a named file in a folder and reports a missing file through prompts and an unreadable one
 * through an error text. Most cases build their bytes with typeFile and sampleType and feed them
 * through an in-memory buffer, so no file is needed. The checks cover field order, cutting texts
 * to their field sizes, truncated files, counts over capacity, the 100-type limit, trailing bytes
 * and the Vexor.tp the build produces.
 */
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include "devices/DeviceTypeFile.h"
#include "tests/devices/TypeFileBytes.h"
#include "tests/support/Fixtures.h"

namespace {

// QBuffer needs a modifiable array, hence the copy; the buffer lives until ReadDeviceTypes
// returns, so the status it gives refers only to these bytes.
DeviceTypeLoadStatus readBytes(const QByteArray &bytes, DeviceTypeTable &table)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return ReadDeviceTypes(buf, table);
}

// A file that cannot be opened yields an empty array, which the reader then sees as a file with
// nothing in it.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDeviceTypeFile : public QObject {
    Q_OBJECT
private slots:
    // The fixture's counts differ (values 2, params 3, short texts 4, shown 1,
    // long texts 2), so a reader that takes them in the declared order fails.
    void readsFixtureFieldByField()
    {
        // The table is 1-based: table[1] is the first type in the file.
        DeviceTypeTable table;
        const DeviceTypeLoadStatus st = readBytes(fileBytes(fixturePath("devices/small.tp")), table);
        QVERIFY(!st.truncated && !st.overCapacity && !st.tooManyTypes);
        QCOMPARE(int(table.TypeCount), 2);
        const Ttip &t = table[1];
        QCOMPARE(t.TypeName, cp("Тест-1"));
        QCOMPARE(int(t.ValueCount), 2);
        QCOMPARE(int(t.ParamCount), 3);
        QCOMPARE(int(t.ShortTextCount), 4);
        QCOMPARE(int(t.ChannelCount), 1);
        QCOMPARE(int(t.LongTextCount), 2);
        QVERIFY(t.ParamCaptions[1] == cp("Период архива"));
        QVERIFY(t.ParamTypes[2] == "REAL");
        QVERIFY(t.ParamDefaults[2] == "1.5");
        QVERIFY(t.ParamTypes[3] == "XX");
        QVERIFY(t.ParamDefaults[3] == "");
        QVERIFY(t.ChannelTexts[1][1] == cp("Канал первый"));
        QVERIFY(t.ChannelTexts[15][1] == "1");
        QVERIFY(t.ChannelTexts[2][2] == cp("T,°C"));
        QVERIFY(t.ChannelTexts[1][2] == cp("ТЕМПЕРАТУРА ВОД"));   // 16 characters cut to 15
        QVERIFY(t.ChannelTexts[4][2] == "-10");
        QVERIFY(t.ShortTexts[4] == "s4");
        QVERIFY(t.LongTexts[2] == "long two");
        QCOMPARE(table[2].TypeName, std::string("B"));
        QCOMPARE(int(table[2].ValueCount), 1);
        QVERIFY(table[2].ChannelTexts[1][1] == "X");
    }

    // The type name is kept whole at 300 characters, while a parameter caption is cut to 40, a
    // channel text to 15, a short text to 50 and a long text to 100.
    void textsCutToTheirFieldsNameWhole()
    {
        RawDeviceType t = sampleType("x", 1, 1);
        t.name = std::string(300, 'N');
        t.params[0].caption = std::string(50, 'c');
        t.values[0][0] = std::string(20, 'v');
        t.shortTexts = {std::string(60, 's')};
        t.longTexts = {std::string(120, 'l')};
        DeviceTypeTable table;
        readBytes(typeFile({t}), table);
        QCOMPARE(int(table.TypeCount), 1);
        QCOMPARE(table[1].TypeName.size(), size_t(300));
        QCOMPARE(table[1].ParamCaptions[1].str(), std::string(40, 'c'));
        QCOMPARE(table[1].ChannelTexts[1][1].str(), std::string(15, 'v'));
        QCOMPARE(table[1].ShortTexts[1].str(), std::string(50, 's'));
        QCOMPARE(table[1].LongTexts[1].str(), std::string(100, 'l'));
    }

    // Every cut of a two-type file keeps exactly the types that are whole.
    void truncatedFileKeepsWholeTypes()
    {
        // For each prefix length from 0 up to the whole file: the whole file gives two types, a
        // prefix at least as long as the one-type file gives type A, and anything shorter gives
        // none; every prefix shorter than the file is flagged as truncated.
        const QByteArray one = typeFile({sampleType("A", 3, 2)});
        const QByteArray full = typeFile({sampleType("A", 3, 2), sampleType("B", 2, 1)});
        for (qsizetype len = 0; len <= full.size(); ++len) {
            DeviceTypeTable table;
            const DeviceTypeLoadStatus st = readBytes(full.left(len), table);
            const int expected = len == full.size() ? 2 : (len >= one.size() ? 1 : 0);
            QCOMPARE(int(table.TypeCount), expected);
            QCOMPARE(st.truncated, len < full.size());
            if (expected < 2)
                QVERIFY(table[2].TypeName.empty());   // nothing half-read left behind
        }
    }

    void countsAboveCapacity_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("ValueCount 9") << 0;
        QTest::newRow("ValueCount 0") << 1;
        QTest::newRow("ChannelCount 9") << 2;
        QTest::newRow("ParamCount 31") << 3;
        QTest::newRow("ShortTextCount 33") << 4;
        QTest::newRow("LongTextCount 31") << 5;
    }
    // The type announcing too much and all after it are not loaded; the types
    // before it keep their indices.
    void countsAboveCapacity()
    {
        QFETCH(int, what);
        // The good type, with 8 values and 30 parameters, sits at the limits these rows exceed: 9
        // values or channels, 31 parameters, 33 short texts, 31 long texts, or no values at all.
        RawDeviceType bad = sampleType("bad", 2);
        switch (what) {
        case 0: bad = sampleType("bad", 9); break;
        case 1: bad.values.clear(); break;
        case 2: bad.channelCount = 9; break;
        case 3: bad = sampleType("bad", 2, 31); break;
        case 4: bad.shortTexts.assign(33, "s"); break;
        case 5: bad.longTexts.assign(31, "l"); break;
        }
        DeviceTypeTable table;
        const DeviceTypeLoadStatus st = readBytes(typeFile({sampleType("good", 8, 30), bad, sampleType("after", 1)}), table);
        QVERIFY(st.overCapacity);
        QCOMPARE(int(table.TypeCount), 1);
        QCOMPARE(table[1].TypeName, std::string("good"));
        QCOMPARE(int(table[1].ValueCount), 8);
        QCOMPARE(int(table[1].ParamCount), 30);
        QVERIFY(table[2].TypeName.empty());
    }

    // The announced count is still reported as 101, but only the first hundred types are kept, in
    // file order.
    void moreThanHundredTypesKeepsHundred()
    {
        std::vector<RawDeviceType> types;
        for (int i = 1; i <= 101; ++i)
            types.push_back(sampleType(QString::number(i), 1));
        DeviceTypeTable table;
        const DeviceTypeLoadStatus st = readBytes(typeFile(types), table);
        QVERIFY(st.tooManyTypes);
        QCOMPARE(int(st.announcedTypes), 101);
        QCOMPARE(int(table.TypeCount), 100);
        QCOMPARE(table[100].TypeName, std::string("100"));
    }

    // Trailing bytes after the announced types are neither read nor flagged as a fault.
    void bytesAfterTheLastTypeIgnored()
    {
        DeviceTypeTable table;
        const DeviceTypeLoadStatus st = readBytes(typeFile({sampleType("A", 1)}) + QByteArray(500, '\xFF'), table);
        QCOMPARE(int(table.TypeCount), 1);
        QVERIFY(!st.truncated && !st.overCapacity);
    }

    // TypeCount is set to 7 beforehand to show that a zero-type file resets it rather than leaving
    // the old count; loading succeeds and shows no message.
    void zeroTypesLoadsNothingSilently()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("Vexor.tp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\0\0", 2));
        f.close();
        DeviceTypeTable table;
        table.TypeCount = 7;
        RecordingPrompts prompts;
        QString err;
        QVERIFY(LoadDeviceTypes(table, dir.path(), "Vexor.tp", prompts, &err));
        QCOMPARE(int(table.TypeCount), 0);
        QVERIFY(prompts.messages.isEmpty());
    }

    // A missing file still returns true and sets no error text; it is reported only by one prompt
    // message and the fileMissing flag.
    void missingFileShowsOneMessage()
    {
        QTemporaryDir dir;
        DeviceTypeTable table;
        RecordingPrompts prompts;
        QString err;
        DeviceTypeLoadStatus st;
        QVERIFY(LoadDeviceTypes(table, dir.path(), "Vexor.tp", prompts, &err, &st));
        QVERIFY(st.fileMissing);
        QCOMPARE(int(table.TypeCount), 0);
        QCOMPARE(prompts.messages, QStringList{"В текущем каталоге не найден файл типов устройств Vexor.tp"});
        QVERIFY(err.isEmpty());
    }

    // Unlike a missing file, an unreadable one returns false with an error text and no prompt.
    void unreadableFileIsAnIoError()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Vexor.tp"));   // exists, but cannot be read as a file
        DeviceTypeTable table;
        RecordingPrompts prompts;
        QString err;
        QVERIFY(!LoadDeviceTypes(table, dir.path(), "Vexor.tp", prompts, &err));
        QVERIFY(!err.isEmpty());
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(int(table.TypeCount), 0);
    }

    // The Vexor.tp the build makes from devices/types.
    void builtTypesFile()
    {
        DeviceTypeTable table;
        RecordingPrompts prompts;
        QString err;
        // TIVRA_BINARY_DIR is where the build writes Vexor.tp, so this checks the shipped type
        // data itself.
        QVERIFY(LoadDeviceTypes(table, TIVRA_BINARY_DIR, "Vexor.tp", prompts, &err));
        QVERIFY(prompts.messages.isEmpty());
        QVERIFY(table.TypeCount >= 4);
        QCOMPARE(table[1].TypeName, cp("МЛ7415"));
        QCOMPARE(int(table[1].ValueCount), 4);
        QCOMPARE(int(table[1].ChannelCount), 4);
        // The file must hold at least one type with more values than channels (6 over 4) and one
        // with a single value, shapes other tests rely on.
        bool sixOverFour = false, single = false;
        for (int i = 1; i <= table.TypeCount; ++i) {
            const Ttip &t = table[i];
            sixOverFour |= t.ValueCount == 6 && t.ChannelCount == 4;
            single |= t.ValueCount == 1;
            for (int v = 1; v <= t.ValueCount; ++v)
                QVERIFY(t.ChannelTexts[2][v].length() <= 5);   // the instrument keeps 5
            if (t.TypeName == cp("МЛ7415") || t.TypeName == cp("МЛ7426") || t.TypeName == cp("МЛ7437")) {
                // Parameters 1..11 are single bytes: ParamBase + 10 is the archive period.
                QVERIFY(t.ParamCount > 11);
                for (int p = 1; p <= 11; ++p)
                    QVERIFY(t.ParamTypes[p] == "BYTE");
                QVERIFY(t.ParamTypes[12] == "REAL");
            }
        }
        QVERIFY(sixOverFour);
        QVERIFY(single);
    }
};

QTEST_APPLESS_MAIN(TestDeviceTypeFile)
#include "tst_devicetypefile.moc"
