/*
 * Runs the tivra-types tool as a separate process through `tool` and checks what it writes and
 * what it reports. Dump then compile reproduces a type file byte for byte, several JSON
 * descriptions join in argument order, and non-ASCII paths reach the tool and its messages intact.
 * A full disk leaves the old output untouched with no leftover file, and compile and dump errors
 * give line:column or byte-offset positions. Output is read back with DecodeTypeFile or compared
 * with readFile, and each test works inside its own QTemporaryDir.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "devices/DeviceTypeFile.h"
#include "tests/devices/TypeFileBytes.h"
#include "tests/support/Doubles.h"
#include "tests/support/FullDisk.h"

namespace {

// One finished run of the tool: its exit code and everything it wrote to standard error.
struct Run {
    int code = -1;
    QString err;
};

// Waits up to 30 seconds. An abnormal exit such as a crash reports -1 instead of its exit code, so
// tests expecting code 1 fail on a crash; standard error is decoded as UTF-8, which the non-ASCII
// name checks rely on.
Run tool(const QStringList &args)
{
    QProcess p;
    p.start(binaryPath("tivra-types"), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestTivraTypes : public QObject {
    Q_OBJECT
private slots:
    // Dump then compile gives the same bytes: the built Vexor.tp, the reader
    // fixture, and texts with quotes, control bytes, 0x98 and cp1251 punctuation.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("tp");
        QTest::newRow("Vexor.tp") << binaryPath("Vexor.tp");
        // An empty path selects the branch that first compiles the odd-texts fixture into the
        // temporary directory and checks its decoded fields.
        QTest::newRow("odd texts") << QString();
    }
    void roundTrip()
    {
        QFETCH(QString, tp);
        QTemporaryDir dir;
        // The fixture's file is built here, so the round trip below also proves that compiling and
        // dumping agree on these texts.
        if (tp.isEmpty()) {
            tp = dir.filePath("odd.tp");
            QCOMPARE(tool({"compile", fixturePath("devices/odd-texts.json"), tp}).code, 0);
            std::vector<RawDeviceType> types;
            const QByteArray b = readFile(tp);
            QVERIFY(DecodeTypeFile(std::string_view(b.constData(), size_t(b.size())), types, nullptr, nullptr));
            QCOMPARE(types.size(), size_t(1));
            // The length 3 is passed so the embedded NUL byte is part of the expected name instead
            // of ending the literal.
            QCOMPARE(types[0].name, cp("Ёё «кавычки» \"q\" \\ №") + std::string("\x98\0\t", 3));
            QCOMPARE(types[0].params[1].defaultText, std::string("1.5"));   // a number keeps its text
            QCOMPARE(types[0].values[0][2], std::string("-1"));
            QCOMPARE(types[0].values[0][10], std::string("1.5E2"));
            QCOMPARE(types[0].longTexts[0], std::string("\x88\x82\x84\x85\x86\x87\x89\x8B\x9B\x91\x92\x93\x94\x95\x96\x97\x99"));
        }
        const QString json = dir.filePath("d.json"), back = dir.filePath("back.tp");
        QCOMPARE(tool({"dump", tp, json}).code, 0);
        QCOMPARE(tool({"compile", json, back}).code, 0);
        // Equal bytes, not just equal decoded types: any difference in padding or field order
        // fails here.
        QCOMPARE(readFile(back), readFile(tp));
    }

    // Several descriptions make one file, types in argument order.
    void compilesSeveralFilesInOrder()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.json"), b = dir.filePath("b.json"), out = dir.filePath("o.tp");
        writeFile(a, R"({"types": [{"name": "A", "channels": 1, "values": [{}]}]})");
        writeFile(b, R"({"types": [{"name": "B", "channels": 1, "values": [{}, {}]}]})");
        // b is given before a, so B coming first shows the order follows the arguments, not the
        // names.
        QCOMPARE(tool({"compile", b, a, out}).code, 0);
        std::vector<RawDeviceType> types;
        const QByteArray bytes = readFile(out);
        QVERIFY(DecodeTypeFile(std::string_view(bytes.constData(), size_t(bytes.size())), types, nullptr, nullptr));
        QCOMPARE(types.size(), size_t(2));
        QCOMPARE(types[0].name, std::string("B"));
        QCOMPARE(types[0].values.size(), size_t(2));
        QCOMPARE(types[1].name, std::string("A"));
    }

    // Names outside ASCII (and outside the ANSI code page of a Russian Windows:
    // Greek) reach the tool as they were given and name the files it writes.
    void nonAsciiFileNames()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("Приборы Ω.json"));
        const QString out = dir.filePath(QStringLiteral("Типы Ω.tp"));
        const QString back = dir.filePath(QStringLiteral("Обратно Ω.json"));
        writeFile(in, R"({"types": [{"name": "A", "channels": 1, "values": [{}]}]})");
        QCOMPARE(tool({"compile", in, out}).code, 0);
        QVERIFY(QFileInfo::exists(out));
        QCOMPARE(tool({"dump", out, back}).code, 0);
        QVERIFY(readFile(back).contains("\"A\""));
        // The missing file's error must carry its Greek and Cyrillic path, showing the name
        // survives into the tool's messages.
        const Run missing = tool({"dump", dir.filePath(QStringLiteral("Нет Ω.tp"))});
        QVERIFY(missing.code != 0);
        QVERIFY2(missing.err.contains(QStringLiteral("Нет Ω.tp")), qPrintable(missing.err));
    }

    // The disk fills up while the file is written: the old file stays whole
    // and the tool says so (the whole file fits in the write buffer, so the
    // failure comes only when it is flushed).
    void fullDiskKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("Vexor.tp");
        const QByteArray old = "old contents";
        writeFile(out, old);
        const QByteArray built = readFile(binaryPath("Vexor.tp"));
        // The built file must exceed the 1000-byte limit set below, or the compile could succeed
        // and the test would prove nothing.
        QVERIFY(built.size() > 1000);
        const QString json = dir.filePath("types.json");
        QCOMPARE(tool({"dump", binaryPath("Vexor.tp"), json}).code, 0);
        Run r;
        {
            // The block ends the limit before the test reads and lists the files, so those reads
            // are not limited.
            FileSizeLimit full{1000};   // inherited by the tool's process
            QVERIFY(full.ok);
            r = tool({"compile", json, out});
        }
        QVERIFY(r.code != 0);
        QVERIFY(r.err.contains(out));
        QCOMPARE(readFile(out), old);
        // Exactly the two files the test made remain, so any temporary the tool wrote was removed
        // after the failure.
        QStringList files = QDir(dir.path()).entryList(QDir::Files);   // no temporary left
        files.sort();
        QCOMPARE(files, QStringList({"Vexor.tp", "types.json"}));
    }

    void compileErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The path of the input file is prefixed to this text, and the tool's standard error must
        // start with the result.
        QTest::addColumn<QString>("expected");   // "line:column: error: ..." start
        QTest::newRow("missing comma") << QByteArray("{\"types\": [\n  {\"name\": \"A\"\n   \"channels\": 1}]}")
                                       << ":3:4: error: expected ',' or '}'";
        // Column 21 is the opening quote of the unclosed text, counting from 1 at the first brace.
        QTest::newRow("unclosed text") << QByteArray("{\"types\": [{\"name\": \"A}]}") << ":1:21: error: the text has no closing quote";
        // Counted in characters the x is at column 28; counted in UTF-8 bytes the three Ж would
        // push it to 31.
        QTest::newRow("column counts characters") << QByteArray("{\"types\": [{\"name\": \"ЖЖЖ\", x}]}")
                                                  << ":1:28: error: expected a key";
        QTest::newRow("unknown key") << QByteArray("{\"types\": [{\"name\": \"A\", \"chanels\": 1, \"values\": [{}]}]}")
                                     << ":1:26: error: unknown key \"chanels\"";
        // Column 51 is the opening bracket of the "values" array, where the count of values is
        // reported.
        QTest::newRow("too many values")
            << QByteArray("{\"types\": [{\"name\": \"A\", \"channels\": 1, \"values\": [{},{},{},{},{},{},{},{},{}]}]}")
            << ":1:51: error: type 1 has 9 values";
        QTest::newRow("no values") << QByteArray("{\"types\": [{\"name\": \"A\", \"channels\": 1, \"values\": []}]}")
                                   << ":1:51: error: type 1 has 0 values";
        // Column 38 is the number 9 itself, after `"channels": `.
        QTest::newRow("channels 9") << QByteArray("{\"types\": [{\"name\": \"A\", \"channels\": 9, \"values\": [{}]}]}")
                                    << ":1:38: error: \"channels\" must be a whole number 0..8";
        QTest::newRow("short name too long")
            << QByteArray("{\"types\": [{\"name\": \"A\", \"channels\": 1,\n \"values\": [{\"short\": \"0123456789ABCDEF\"}]}]}")
            << ":2:23: error: type 1 value 1 \"short\" is 16 characters long, at most 15 fit";
        QTest::newRow("not in cp1251")
            << QByteArray("{\"types\": [{\"name\": \"A\u03C7\", \"channels\": 1, \"values\": [{}]}]}")
            << ":1:21: error: type 1 name: character U+3C7 has no code in code page 1251";
    }
    void compileErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString in = dir.filePath("in.json"), out = dir.filePath("out.tp");
        writeFile(in, json);
        const Run r = tool({"compile", in, out});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(in + expected), qPrintable(r.err));
        // A failed compile leaves no output file behind.
        QVERIFY(!QFile::exists(out));
    }

    // A file whose texts exceed their fields dumps, but does not compile back:
    // the program would keep only the first 15 characters.
    void overlongTextInABinaryIsReported()
    {
        QTemporaryDir dir;
        const QString json = dir.filePath("d.json");
        QCOMPARE(tool({"dump", fixturePath("devices/small.tp"), json}).code, 0);
        const Run r = tool({"compile", json, dir.filePath("o.tp")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("type 1 value 2 \"name\" is 16 characters long, at most 15 fit"), qPrintable(r.err));
    }

    // The model name is kept whole, however long; a channel text is not.
    void modelNameIsWholeChannelTextIsNot()
    {
        QTemporaryDir dir;
        const Run r = tool({"compile", fixturePath("devices/bad-long-text.json"), dir.filePath("o.tp")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(":7:18: error: type 1 value 1 \"name\" is 16 characters long"), qPrintable(r.err));
    }

    void tooManyParamsAndTypes()
    {
        QTemporaryDir dir;
        QByteArray params;
        // 31 empty parameters, one more than the 30 allowed; column 67 is the opening bracket of
        // "params".
        for (int i = 0; i < 31; ++i)
            params += QByteArray(i ? "," : "") + "{}";
        writeFile(dir.filePath("p.json"),
                  "{\"types\": [{\"name\": \"A\", \"channels\": 1, \"values\": [{}], \"params\": [" + params + "]}]}");
        Run r = tool({"compile", dir.filePath("p.json"), dir.filePath("o.tp")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(":1:67: error: type 1 has 31 parameters, at most 30 fit"), qPrintable(r.err));

        QByteArray types;
        for (int i = 0; i < 101; ++i)
            types += QByteArray(i ? ",\n" : "") + "{\"name\": \"T\", \"channels\": 1, \"values\": [{}]}";
        writeFile(dir.filePath("t.json"), "{\"types\": [\n" + types + "]}");
        r = tool({"compile", dir.filePath("t.json"), dir.filePath("o.tp")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(":102:1: error: more than 100 types"), qPrintable(r.err));
    }

    void dumpReportsTheByteOffset()
    {
        QTemporaryDir dir;
        const QByteArray full = readFile(fixturePath("devices/small.tp"));
        // The reported offset 18 lies before the cut at byte 23, so the error points into the
        // file, not at its end.
        writeFile(dir.filePath("cut.tp"), full.left(23));   // inside the first parameter caption
        Run r = tool({"dump", dir.filePath("cut.tp")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("error at byte offset 18: type 1: the file ends inside a parameter caption"),
                 qPrintable(r.err));
        // Three extra bytes after a file that decodes whole must be reported, not ignored.
        writeFile(dir.filePath("long.tp"), full + "xyz");
        r = tool({"dump", dir.filePath("long.tp")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("error at byte offset 292: file: 3 bytes after the last type"), qPrintable(r.err));
    }
};

QTEST_APPLESS_MAIN(TestTivraTypes)
#include "tst_tivratypes.moc"
