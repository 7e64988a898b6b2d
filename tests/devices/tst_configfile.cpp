/*
 * Tests the Tivrac.cfg settings file: ApplyConfigImage decodes a byte image into Settings and the
 * Instrument, BuildConfigImage encodes them again, and LoadConfig and SaveConfig read and write
 * that image in a given start folder. The image holds eighteen 32-bit little-endian fields at
 * offsets 0..71, a flag byte at 72, the current type at 73 and the 2008-byte channel set from 77,
 * ConfigFileSize bytes in all. Each test builds its own two-type table with twoTypes before
 * applying an image, because the current type and the rebuilt channel set are checked against that
 * table. The cases cover whole, short and long files, out-of-range fields, unknown types, and
 * saves that succeed or fail.
 */
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "devices/ChannelSetRules.h"
#include "devices/ConfigFile.h"
#include "devices/Instrument.h"
#include "devices/Settings.h"
#include "tests/devices/TypeFileBytes.h"
#include "tests/support/Doubles.h"
#include "tests/support/FullDisk.h"

namespace {

// Two types: 1 with 2 values, 2 with 3 values.
void twoTypes(Instrument &inst)
{
    // Type i gets i + 1 values and channels, so type 1 has 2 and type 2 has 3; text row 1 becomes
    // the channel names that checkDefaults and currentTypeOutsideTheTypes look for ("type1").
    for (int i = 1; i <= 2; ++i) {
        Ttip &t = inst.DeviceTypes[i];
        t.TypeName = "T" + std::to_string(i);
        t.ValueCount = uint16_t(i + 1);
        t.ChannelCount = uint16_t(i + 1);
        for (int v = 1; v <= t.ValueCount; ++v) {
            t.ChannelTexts[1][v] = "type" + std::to_string(i);
            t.ChannelTexts[11][v] = std::to_string(i);
        }
    }
    inst.DeviceTypes.TypeCount = 2;
}

// Writes low byte first, the order the file uses; for example -4 becomes FC FF FF FF.
void putI32(QByteArray &b, int off, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[off + k] = char((uint32_t(v) >> (8 * k)) & 0xFF);
}

// A whole file: type 2, every channel-set byte patterned, settings in range.
QByteArray wholeImage()
{
    // Fields by offset: panel left and top at 0 and 4, the graph place at 8..20 (-4, 20, 500,
    // 700), port 24, baud 28, series channels 32..52, interval 56, records 60, graph count 64 and
    // autosave 68; outOfRangeValues relies on these offsets.
    QByteArray b(ConfigFileSize, '\0');
    const int32_t fields[] = {-1, 300, -4, 20, 500, 700, 5, 3, 1, 2, 3, 4, 5, 6, 30, 5000, 2, 60};
    for (int i = 0; i < 18; ++i)
        putI32(b, 4 * i, fields[i]);
    b[72] = char(0x70 | FlagDate | FlagRecording);   // bits 4..6 are not used but kept
    putI32(b, 73, 2);
    // The channel set gets a pattern with no zero runs, so every byte copied or left out can be
    // seen; byte 826, for instance, holds (826 * 7 + 3) & 0xFF = 153.
    for (int k = 0; k < 2008; ++k)
        b[77 + k] = char((k * 7 + 3) & 0xFF);
    return b;
}

// What an unrestored load must leave: the settings' defaults, type 1 selected and the channel set
// built from that type.
void checkDefaults(const Settings &s, const Instrument &inst)
{
    QCOMPARE(s.PortNumber, 2);
    QCOMPARE(s.BaudIndex, 2);
    const int series[] = {0, 0, 0, 1, 1, 1};
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(s.SeriesChannel[i], series[i - 1]);
    QCOMPARE(s.SampleInterval, 5);
    QCOMPARE(s.MaxRecords, 10000);
    QCOMPARE(s.GraphCountIndex, 1);
    QCOMPARE(s.AutosaveMinutes, 10);
    QCOMPARE(int(s.GraphFlags), 5);
    QCOMPARE(inst.CurrentType, 1);
    QCOMPARE(inst.ValueCount, 2);
    QVERIFY(inst.channels().Title == "T1");
    QVERIFY(inst.channels().ChannelNames[1] == "type1");
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    // GraphLeft is held as an unsigned 16-bit number, so the stored -4 reads back as 65532, while
    // the panel fields keep their sign.
    void wholeFileRestoresEverything()
    {
        Instrument inst;
        twoTypes(inst);
        Settings s;
        const QByteArray image = wholeImage();
        const ConfigLoadResult r = ApplyConfigImage(image, inst, s);
        QVERIFY(r.restored);
        QVERIFY(r.panelPlaceRead);
        QCOMPARE(r.fieldsCorrected, 0);
        QCOMPARE(s.PanelLeft, -1);
        QCOMPARE(s.PanelTop, 300);
        QCOMPARE(int(s.GraphLeft), 65532);   // -4 as an unsigned 16-bit number
        QCOMPARE(int(s.GraphWidth), 700);
        QCOMPARE(s.PortNumber, 5);
        QCOMPARE(s.SeriesChannel[6], 6);
        QCOMPARE(s.MaxRecords, 5000);
        QCOMPARE(int(s.GraphFlags), 0x79);
        QCOMPARE(inst.CurrentType, 2);
        QCOMPARE(inst.ValueCount, 3);
        QCOMPARE(std::memcmp(&inst.channels(), image.constData() + 77, 2008), 0);   // reserved bytes too
    }

    // Load, then save with the same places: the same 2085 bytes, padding and
    // reserved areas included.
    void loadThenSaveGivesTheSameBytes()
    {
        // The place passed to SaveConfig repeats the graph place stored in the image and is not
        // maximized; since bit 7 of the stored flag byte 0x79 is clear, the saved flag byte must
        // come out unchanged.
        QTemporaryDir dir;
        const QByteArray image = wholeImage();
        writeFile(dir.filePath("Tivrac.cfg"), image);
        Instrument inst;
        twoTypes(inst);
        Settings s;
        ConfigLoadResult r;
        QString err;
        QVERIFY(LoadConfig(inst, s, dir.path(), &r, &err));
        QVERIFY(r.restored);
        ConfigWindowPlace place{s.PanelLeft, s.PanelTop, -4, 20, 500, 700, false};
        QVERIFY(SaveConfig(inst, s, place, dir.path(), &err));
        QCOMPARE(readFile(dir.filePath("Tivrac.cfg")), image);
    }

    // Every length below the full size is refused as a whole restore; each row cuts just past a
    // field boundary, and a field counts as read only when all four of its bytes arrived.
    void shortFiles_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("panelRead");
        QTest::newRow("0 bytes") << 0 << false;
        QTest::newRow("panel left only") << 4 << true;
        QTest::newRow("panel top cut") << 6 << true;
        QTest::newRow("graph place") << 24 << true;
        QTest::newRow("up to CurrentType") << 77 << true;
        QTest::newRow("channel set one byte short") << 2084 << true;
    }
    void shortFiles()
    {
        QFETCH(int, length);
        QFETCH(bool, panelRead);
        Instrument inst;
        twoTypes(inst);
        Settings s;
        const QByteArray image = wholeImage().left(length);
        const ConfigLoadResult r = ApplyConfigImage(image, inst, s);
        QVERIFY(!r.restored);
        QCOMPARE(r.panelPlaceRead, panelRead);
        QCOMPARE(s.PanelPlaceRead, panelRead);
        QCOMPARE(s.PanelLeft, length >= 4 ? -1 : 80);   // read numbers stay in effect
        // Length 6 holds panel left but only half of panel top, so the top stays 151 while
        // panelPlaceRead is already true.
        QCOMPARE(s.PanelTop, length >= 8 ? 300 : 151);   // an unread top keeps the design's
        QCOMPARE(int(s.GraphLeft), length >= 12 ? 65532 : 0);
        QCOMPARE(int(s.GraphWidth), length >= 24 ? 700 : 0);
        checkDefaults(s, inst);
        if (length == 2084) {
            // Bytes that did arrive stay where rdkont does not write.
            const auto *c = reinterpret_cast<const uint8_t *>(&inst.channels());
            QCOMPARE(int(c[826]), (826 * 7 + 3) & 0xFF);
            QCOMPARE(int(c[2006]), (2006 * 7 + 3) & 0xFF);
            // Byte 2007 of the channel set sits at file offset 2084, the one byte a 2084-byte file
            // lacks, so it reads as zero.
            QCOMPARE(int(c[2007]), 0);
        }
    }

    // A missing file is not an error: LoadConfig returns true and reports the file as not found.
    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        Instrument inst;
        twoTypes(inst);
        Settings s;
        ConfigLoadResult r;
        QString err;
        QVERIFY(LoadConfig(inst, s, dir.path(), &r, &err));
        QVERIFY(!r.fileFound && !r.restored && !r.panelPlaceRead);
        checkDefaults(s, inst);
    }

    // Bytes past ConfigFileSize are ignored, so the file still counts as restored.
    void longerFileReadsItsFirst2085Bytes()
    {
        Instrument inst;
        twoTypes(inst);
        Settings s;
        const ConfigLoadResult r = ApplyConfigImage(wholeImage() + QByteArray(100, 'x'), inst, s);
        QVERIFY(r.restored);
        QCOMPARE(inst.CurrentType, 2);
    }

    // Port must be 1..9 and baud 0..3, otherwise the default 2 replaces them; a series channel
    // outside its range takes its default from checkDefaults' table; interval and autosave are
    // clamped to 1..120 and records to 100..10000; graph count 4 becomes 1.
    void outOfRangeValues_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("restored");
        QTest::newRow("port 0") << 24 << 0 << 2;
        QTest::newRow("port 10") << 24 << 10 << 2;
        QTest::newRow("port 9") << 24 << 9 << 9;
        QTest::newRow("baud -1") << 28 << -1 << 2;
        QTest::newRow("baud 4") << 28 << 4 << 2;
        QTest::newRow("baud 0") << 28 << 0 << 0;
        QTest::newRow("series 1 is 8") << 32 << 8 << 0;
        QTest::newRow("series 6 is -1") << 52 << -1 << 1;
        QTest::newRow("series 7 kept") << 52 << 7 << 7;
        QTest::newRow("interval 0") << 56 << 0 << 1;
        QTest::newRow("interval 500") << 56 << 500 << 120;
        QTest::newRow("records 10") << 60 << 10 << 100;
        QTest::newRow("records 1e6") << 60 << 1000000 << 10000;
        QTest::newRow("graph count 4") << 64 << 4 << 1;
        QTest::newRow("graph count 3") << 64 << 3 << 3;
        QTest::newRow("autosave 0") << 68 << 0 << 1;
        QTest::newRow("autosave 121") << 68 << 121 << 120;
    }
    // One bad field is repaired; everything else comes from the file.
    void outOfRangeValues()
    {
        QFETCH(int, offset);
        QFETCH(int, stored);
        QFETCH(int, restored);
        Instrument inst;
        twoTypes(inst);
        Settings s;
        QByteArray image = wholeImage();
        putI32(image, offset, stored);
        const ConfigLoadResult r = ApplyConfigImage(image, inst, s);
        QVERIFY(r.restored);
        // A field stored in range is not counted as corrected, so only rows where stored and
        // restored differ expect 1.
        QCOMPARE(r.fieldsCorrected, stored == restored ? 0 : 1);
        const int32_t *fields[] = {&s.PortNumber,       &s.BaudIndex,         &s.SeriesChannel[1],
                                   &s.SeriesChannel[2], &s.SeriesChannel[3],  &s.SeriesChannel[4],
                                   &s.SeriesChannel[5], &s.SeriesChannel[6],  &s.SampleInterval,
                                   &s.MaxRecords,       &s.GraphCountIndex,   &s.AutosaveMinutes};
        // (offset - 24) / 4 maps the offset to the field list; offset 52, for example, gives index
        // 7, SeriesChannel[6].
        QCOMPARE(*fields[(offset - 24) / 4], restored);
        QCOMPARE(inst.CurrentType, 2);
        QCOMPARE(std::memcmp(&inst.channels(), image.constData() + 77, 2008), 0);
    }

    // A saved type that this device-type file does not have: type 1, channel
    // set rebuilt; reserved bytes and the other settings stay as read.
    void currentTypeOutsideTheTypes()
    {
        // Every value lies outside 1..TypeCount, here 1..2, including the negative one and one far
        // above any type count.
        for (int bad : {0, 3, -5, 101, 1 << 30}) {
            Instrument inst;
            twoTypes(inst);
            Settings s;
            QByteArray image = wholeImage();
            putI32(image, 73, bad);
            const ConfigLoadResult r = ApplyConfigImage(image, inst, s);
            QVERIFY(r.restored);
            QVERIFY(r.currentTypeReset);
            QCOMPARE(inst.CurrentType, 1);
            QCOMPARE(inst.ValueCount, 2);
            QVERIFY(inst.channels().Title == "T1");
            // Reserved826 covers channel-set bytes 826..1555; the rebuild from type 1 must not
            // overwrite them.
            QCOMPARE(std::memcmp(inst.channels().Reserved826, image.constData() + 77 + 826, 730), 0);
            QCOMPARE(s.PortNumber, 5);
        }
    }

    // A maximized window sets bit 7 of the flag byte on save: 0x75 becomes 0xF5, both in the file
    // and in s.GraphFlags.
    void saveWritesPlacesAndMaximizedBit()
    {
        QTemporaryDir dir;
        Instrument inst;
        twoTypes(inst);
        Settings s;
        s.GraphFlags = 0x75;
        s.PortNumber = 3;
        inst.CurrentType = 2;
        QString err;
        QVERIFY(SaveConfig(inst, s, {-1, 10, -4, 5, 400, 600, true}, dir.path(), &err));
        QByteArray b = readFile(dir.filePath("Tivrac.cfg"));
        QCOMPARE(b.size(), ConfigFileSize);
        auto i32 = [&](int off) {
            int32_t v;
            std::memcpy(&v, b.constData() + off, 4);
            return v;
        };
        QCOMPARE(i32(0), -1);
        QCOMPARE(i32(8), -4);
        QCOMPARE(i32(20), 600);
        QCOMPARE(i32(24), 3);
        QCOMPARE(int(uint8_t(b[72])), 0xF5);
        QCOMPARE(int(s.GraphFlags), 0xF5);
        QCOMPARE(i32(73), 2);

        QVERIFY(SaveConfig(inst, s, {-1, 10, -4, 5, 400, 600, false}, dir.path(), &err));
        b = readFile(dir.filePath("Tivrac.cfg"));
        // After the second save the flag byte is 0x75 again, which also shows s.GraphFlags had its
        // bit 7 cleared in memory.
        QCOMPARE(int(uint8_t(b[72])), 0x75);   // bit 7 cleared, the others kept

        Settings next;
        Instrument again;
        twoTypes(again);
        // Reloading the saved image checks that the negative graph left and panel left survive the
        // round trip.
        ApplyConfigImage(b, again, next);
        QCOMPARE(int(next.GraphLeft), 65532);
        QCOMPARE(next.PanelLeft, -1);
    }

    // The start folder, whatever folder is current; a start folder that does
    // not exist is an error.
    void saveGoesToStartDir()
    {
        // The current directory is moved elsewhere and put back before the checks, so the file can
        // only be found if SaveConfig used the path it was given.
        QTemporaryDir start, elsewhere;
        const QString old = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        Instrument inst;
        twoTypes(inst);
        Settings s;
        QString err;
        QVERIFY(SaveConfig(inst, s, {}, start.path(), &err));
        QDir::setCurrent(old);
        QVERIFY(QFile::exists(start.filePath("Tivrac.cfg")));
        QVERIFY(!QFile::exists(elsewhere.filePath("Tivrac.cfg")));

        // A save into a folder that does not exist fails with a message and leaves the file
        // written by the first save at its full size.
        QVERIFY(!SaveConfig(inst, s, {}, start.filePath("no/such/folder"), &err));
        QVERIFY(!err.isEmpty());
        QCOMPARE(readFile(start.filePath("Tivrac.cfg")).size(), ConfigFileSize);
    }

    // A save that fails half-way (the disk full after 1000 bytes) is reported
    // and leaves the Tivrac.cfg already in the start folder byte for byte as
    // it was, with no temporary file beside it. The file size limit stops
    // the write for root as for any user.
    void failedSaveLeavesTheOldFileWhole()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir start;
        const QString path = start.filePath("Tivrac.cfg");
        const QByteArray old = wholeImage();
        writeFile(path, old);
        Instrument inst;
        twoTypes(inst);
        Settings s;
        s.PortNumber = 7;
        const ConfigWindowPlace place{10, 20, 30, 40, 500, 700, false};
        // The new image must differ from the old one within the first 1000 bytes; otherwise a
        // partial overwrite could not be told from an untouched file.
        QVERIFY(BuildConfigImage(inst, s, place).left(1000) != old.left(1000));

        QString err;
        bool saved = true;
        {
            // The limit holds only inside this block, so the reads that follow are not cut.
            FileSizeLimit full(1000);
            QVERIFY(full.ok);
            saved = SaveConfig(inst, s, place, start.path(), &err);
        }

        QVERIFY(!saved);
        // The message names the file's full path and the size-limit cause.
        QCOMPARE(err, QStringLiteral("Файл %1 не записан: превышен наибольший размер файла").arg(path));
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(start.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Tivrac.cfg"});
#else
        QSKIP("needs a file size limit");
#endif
    }

    // A folder named Tivrac.cfg exists but cannot be read, so LoadConfig returns false with a
    // message naming the path, unlike a missing file.
    void unreadableFileIsAnIoError()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Tivrac.cfg"));
        Instrument inst;
        twoTypes(inst);
        Settings s;
        ConfigLoadResult r;
        QString err;
        QVERIFY(!LoadConfig(inst, s, dir.path(), &r, &err));
        QCOMPARE(err, QStringLiteral("Файл %1 не прочитан: на этом месте папка").arg(dir.filePath("Tivrac.cfg")));
    }
};

QTEST_APPLESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
