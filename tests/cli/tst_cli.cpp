// tivra-cli end to end: the built program against a tivra-sim process linked as
// COM2 in a temporary start folder, over the real serial port on a
// pseudo-terminal at 115200 baud.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "devices/ChannelSetRules.h"
#include "devices/Charset.h"
#include "devices/ConfigBlock.h"
#include "devices/Cp1251.h"
#include "devices/DeviceTypeFile.h"
#include "devices/Instrument.h"
#include "tests/cli/SimFolder.h"
#include "tests/sim/SimBlock.h"
#include "tests/support/Doubles.h"
#include "tests/support/StaleLock.h"
#include "trend/TableCsv.h"

namespace {

using Sim = SimFolder;

struct Run {
    int code = -1;
    QByteArray out;
    QString err;
};

Run cli(const QString &folder, const QStringList &args, int waitMs = 90000)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(binaryPath("tivra-cli"), args);
    Run r;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = QStringLiteral("did not end");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// tivra-cli in a mount namespace of its own, with a fresh tmpfs mounted at
// `point` with `options` ("ro", "size=4k"): a read-only or full disk without
// root. Code -2 when this system gives no such namespace to this user.
Run cliOnDisk(const QString &folder, const QString &point, const QString &options, const QStringList &args)
{
    const QString script = QStringLiteral("mount -t tmpfs -o \"$1\" tivra-test \"$2\" || exit 97; shift 2; exec \"$@\"");
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("unshare", QStringList{"--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", options, point,
                                   binaryPath("tivra-cli")} + args);
    Run r;
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    r.code = p.exitStatus() != QProcess::NormalExit ? -1 : p.exitCode() == 97 || p.error() == QProcess::FailedToStart ? -2 : p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList onCom2(const QStringList &args)
{
    return args + QStringList{"--port", "COM2", "--baud", "115200"};
}

QString describe(const Run &r)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(r.code).arg(QString::fromUtf8(r.out), r.err);
}

// The instrument the program makes of type `type` of the built Vexor.tp.
struct TypeInstrument {
    Instrument inst;
    bool load(int type)
    {
        SilentPrompts prompts;
        QString error;
        if (!LoadDeviceTypes(inst.DeviceTypes, QStringLiteral(TIVRA_BINARY_DIR), "Vexor.tp", prompts, &error)
            || inst.DeviceTypes.TypeCount < type)
            return false;
        inst.CurrentType = type;
        return rdkont(inst);
    }
};

QString decoded(const QByteArray &block, int first, int count)
{
    const std::string s = DecodeInstrumentText(reinterpret_cast<const uint8_t *>(block.constData()), int(block.size()), first, count);
    return Cp1251ToQString(s).trimmed();
}

// Lines of a CR LF file, without their ends.
QList<QByteArray> crlfLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Bad arguments: status 2 and one line on standard error, before any port is touched.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << "не указана команда";
        QTest::newRow("unknown command") << QStringList{"poll", "--port", "COM1"} << "неизвестная команда «poll»";
        QTest::newRow("no port") << QStringList{"identify"} << "не указан порт";
        QTest::newRow("speed") << QStringList{"identify", "--port", "COM1", "--baud", "38400"} << "скорость «38400»";
        QTest::newRow("type") << QStringList{"clock", "--port", "COM1", "--type", "0"} << "тип «0»";
        QTest::newRow("timeout") << QStringList{"clock", "--port", "COM1", "--timeout", "0,5"} << "--timeout";
        // Each of these was taken: a timeout whose ticks overflow, one below a
        // tick, an interval that was ignored.
        QTest::newRow("timeout overflows") << QStringList{"clock", "--port", "COM1", "--timeout", "300000000"} << "--timeout: нужно число секунд от 2 до 86400";
        QTest::newRow("timeout 1e10") << QStringList{"clock", "--port", "COM1", "--timeout", "1e10"} << "--timeout";
        QTest::newRow("timeout below a tick") << QStringList{"clock", "--port", "COM1", "--timeout", "0.0001"} << "--timeout";
        QTest::newRow("interval 1e300") << QStringList{"values", "--port", "COM1", "--interval", "1e300"} << "--interval: нужно число секунд от 0 до 86400";
        QTest::newRow("interval nan") << QStringList{"values", "--port", "COM1", "--interval", "nan"} << "--interval";
        QTest::newRow("unknown option") << QStringList{"clock", "--port", "COM1", "--out", "x"} << "out";
        QTest::newRow("archive without file") << QStringList{"archive", "--port", "COM1"} << "--out";
        QTest::newRow("archive format") << QStringList{"archive", "--port", "COM1", "--out", "a", "--format", "xls"} << "table или csv";
        QTest::newRow("values format") << QStringList{"values", "--port", "COM1", "--format", "table"} << "csv или jsonl";
        QTest::newRow("count") << QStringList{"values", "--port", "COM1", "--count", "-1"} << "--count";
        QTest::newRow("topic without broker") << QStringList{"values", "--port", "COM1", "--topic", "a"} << "--mqtt";
        QTest::newRow("broker without topic") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost"} << "--topic";
        QTest::newRow("wildcard topic") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", "a/#"} << "+ и #";
        QTest::newRow("topic /") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", "/"} << "пустой уровень";
        QTest::newRow("topic a//b/") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", "a//b/"} << "пустой уровень";
        QTest::newRow("topic $SYS") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", "$SYS/a"} << "$";
        QTest::newRow("topic 65530 characters") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", QString(65530, 'a')} << "длиннее 256 байт";
        QTest::newRow("topic 129 Cyrillic letters") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", QString(129, QChar(0x0436))} << "длиннее 256 байт";
        QTest::newRow("topic with a line feed") << QStringList{"values", "--port", "COM1", "--mqtt", "localhost", "--topic", "a\nb"} << "управляющие";
        // Help or the version with anything else would end a service as if it had done its work.
        QTest::newRow("help among options") << QStringList{"values", "--port", "COM1", "-h"} << "--help не сочетается с другими параметрами";
        QTest::newRow("help then options") << QStringList{"--help", "values"} << "не сочетается";
        QTest::newRow("version among options") << QStringList{"--version", "--port", "COM1"} << "--version не сочетается";
        QTest::newRow("password without user") << QStringList{"values", "--port", "COM1", "--mqtt", "h", "--topic", "a", "--password-file", "p"} << "--username";
        QTest::newRow("extra word") << QStringList{"clock", "now", "--port", "COM1"} << "лишний параметр «now»";
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const Run r = cli(QDir::tempPath(), args, 10000);
        QVERIFY2(r.code == 2, qPrintable(describe(r)));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.startsWith("tivra-cli: ") && r.err.contains(says), qPrintable(r.err));
        QVERIFY2(r.err.size() < 200, qPrintable(r.err.left(300)));   // nothing long is said back
    }

    // A topic at the limit is taken (it fails at the port, not at its arguments).
    void longestTopic()
    {
        const Run r = cli(QDir::tempPath(), {"values", "--port", "no-such-port", "--types", binaryPath("Vexor.tp"), "--mqtt",
                                             "localhost", "--topic", QString(128, QChar(0x0436))}, 10000);
        QVERIFY2(r.code == 3, qPrintable(describe(r)));
    }

    void version()
    {
        const Run r = cli(QDir::tempPath(), {"--version"}, 10000);
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QCOMPARE(r.out, QByteArray("tivra-cli " TIVRA_VERSION "\n"));
        QVERIFY(r.err.isEmpty());
    }

    // Each command's help names its own options and the shared ones.
    void help_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("options");
        const QStringList shared{"--port", "--baud", "--type", "--types", "--timeout", "--help"};
        QTest::newRow("identify") << "identify" << shared;
        QTest::newRow("values") << "values" << shared + QStringList{"--interval", "--count", "--format", "--mqtt", "--topic", "--username", "--password-file", "--tls-ca"};
        QTest::newRow("archive") << "archive" << shared + QStringList{"--out", "--format", "--clear"};
        QTest::newRow("clock") << "clock" << shared + QStringList{"--set"};
        QTest::newRow("config") << "config" << shared + QStringList{"--out", "--json"};
    }
    void help()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, options);
        const Run r = cli(QDir::tempPath(), {command, "--help"}, 10000);
        QCOMPARE(r.code, 0);
        const QString text = QString::fromUtf8(r.out);
        for (const QString &o : options)
            QVERIFY2(text.contains(o), qPrintable(o + " missing in\n" + text));
        QVERIFY2(!text.contains("--clear") || command == "archive", qPrintable(text));
        const Run general = cli(QDir::tempPath(), {"--help"}, 10000);
        QCOMPARE(general.code, 0);
        QVERIFY(QString::fromUtf8(general.out).contains(command));
    }

    // A port that cannot be opened: status 3 and the cause, naming the device,
    // never a name of the Windows API.
    void portCannotBeOpened_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "no-such-tty" << "Порт %1 не существует";
        QTest::newRow("COMn whose device is gone") << "COM5" << "Порт COM5 (%1) не существует";
        QTest::newRow("no serial port") << "/dev/null" << "Устройство /dev/null — не последовательный порт";
    }
    void portCannotBeOpened()
    {
        QFETCH(QString, port);
        QFETCH(QString, says);
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        QVERIFY(QFile::link(sim.path("gone"), sim.path("COM5")));
        const QString path = port == "COM5" ? sim.path("gone") : port.startsWith('/') ? port : sim.path(port);
        const Run r = cli(sim.dir.path(), {"identify", "--port", port == "COM5" ? port : path}, 20000);
        QVERIFY2(r.code == 3, qPrintable(describe(r)));
        QCOMPARE(r.err, QStringLiteral("tivra-cli: ") + QString(says).replace("%1", path) + '\n');
    }

    // The lock file of a process that died, which this user cannot remove:
    // said with the file and the process, not taken for a busy port.
    void staleLock()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        const QString device = QFileInfo(sim.path("COM2")).symLinkTarget();
        StaleLock lock(device);
        QVERIFY2(lock.made(), "cannot write a lock file in /var/lock");
        const Run r = cli(sim.dir.path(), onCom2({"identify"}), 20000);
        QVERIFY2(r.code == 3, qPrintable(describe(r)));
        QCOMPARE(r.err, QStringLiteral("tivra-cli: Порт COM2 (%1) заблокирован файлом %2 завершившегося процесса %3; "
                                       "удалить этот файл не удалось\n")
                            .arg(device, lock.path)
                            .arg(lock.pid));
        // Once it may be removed, the next run takes the port.
        lock.release();
        const Run again = cli(sim.dir.path(), onCom2({"identify"}));
        QVERIFY2(again.code == 0, qPrintable(describe(again)));
    }

    // A silent instrument: every command gives up with status 4 and says so.
    void noAnswer_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("identify") << QStringList{"identify"};
        QTest::newRow("values") << QStringList{"values", "--type", "1"};
        QTest::newRow("clock") << QStringList{"clock", "--type", "1"};
        QTest::newRow("config") << QStringList{"config", "--type", "1"};
        QTest::newRow("archive") << QStringList{"archive", "--type", "1", "--out", "a.txt"};
    }
    void noAnswer()
    {
        QFETCH(QStringList, args);
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        sim.say("silent on");
        const Run r = cli(sim.dir.path(), onCom2(args) + QStringList{"--timeout", "2"}, 60000);
        QVERIFY2(r.code == 4, qPrintable(describe(r)));
        QVERIFY2(r.err.contains("не отвечает") || r.err.contains("не завершён"), qPrintable(r.err));
        QVERIFY(!QFile::exists(sim.path("a.txt")));
    }

    void identify()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "2"}));
        const Run r = cli(sim.dir.path(), onCom2({"identify"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        TypeInstrument t;
        QVERIFY(t.load(2));
        const QString expected = QStringLiteral("Тип: 2\nМодель: %1\nНазвание: %2\n")
                                     .arg(Cp1251ToQString(t.inst.type().TypeName), decoded(simBlock(2, {}), 1, 14));
        QCOMPARE(QString::fromUtf8(r.out), expected);
    }

    // Three samples as CSV: the trend CSV's header, then rows of the
    // simulator's live values (inside each channel's graph range) in the
    // channels' decimals, a second or more apart.
    void valuesCsv()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        const Run r = cli(sim.dir.path(), onCom2({"values", "--count", "3"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        TypeInstrument t;
        QVERIFY(t.load(1));
        const QList<CsvColumn> columns = TableCsvColumns(t.inst);
        QVERIFY(!columns.isEmpty());
        // Lines on standard output end in LF alone (the CSV file keeps CR LF).
        QVERIFY(r.out.endsWith("\n"));
        QVERIFY(!r.out.contains('\r'));
        const QList<QByteArray> lines = crlfLines(r.out);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0] + "\r\n", CsvHeader(columns));
        QDateTime last;
        for (int k = 1; k <= 3; ++k) {
            const QList<QByteArray> f = lines[k].split(',');
            QCOMPARE(f.size(), columns.size() + 1);
            const QDateTime time = QDateTime::fromString(QString::fromLatin1(f[0]), "yyyy-MM-ddTHH:mm:ss");
            QVERIFY2(time.isValid(), f[0].constData());
            QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 60);
            if (last.isValid())
                QVERIFY(last.secsTo(time) >= 1);
            last = time;
            for (int c = 1; c <= columns.size(); ++c) {
                const QString text = QString::fromLatin1(f[c]);
                const int d = columns[c - 1].decimals;
                const QRegularExpression form(d ? QStringLiteral("^-?\\d+\\.\\d{%1}$").arg(d) : QStringLiteral("^-?\\d+$"));
                QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
                const double v = text.toDouble();
                const TChannelSet &cs = t.inst.channels();
                const double slack = std::pow(10.0, -d);
                QVERIFY2(v >= cs.GraphMin[c] - slack && v <= cs.GraphMax[c] + slack, qPrintable(text));
            }
        }
    }

    // A fraction of a second in the interval counts: 1.5 s apart on average,
    // though each sample is stamped with its whole second (8 intervals: 12 s,
    // and at most a poll period more; 2 s each when it was rounded up).
    void valuesFractionalInterval()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        const Run r = cli(sim.dir.path(), onCom2({"values", "--type", "1", "--count", "9", "--interval", "1.5"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        const QList<QByteArray> lines = crlfLines(r.out);
        QCOMPARE(lines.size(), 10);
        const auto stamp = [&](int k) {
            return QDateTime::fromString(QString::fromLatin1(lines[k].split(',').first()), "yyyy-MM-ddTHH:mm:ss");
        };
        for (int k = 2; k <= 9; ++k)
            QVERIFY2(stamp(k - 1).secsTo(stamp(k)) >= 1, lines[k].constData());
        const qint64 span = stamp(1).secsTo(stamp(9));
        QVERIFY2(span >= 12 && span <= 14, qPrintable(QString::number(span)));
    }

    // A signal while the instrument is still being identified: said, and the
    // run ends as the command ends on a signal (values cleanly, the others failed).
    void signalWhileIdentifying_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("code");
        QTest::newRow("values") << "values" << 0;
        QTest::newRow("clock") << "clock" << 1;
    }
    void signalWhileIdentifying()
    {
        QFETCH(QString, command);
        QFETCH(int, code);
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        sim.say("silent on");
        QProcess p;
        p.setWorkingDirectory(sim.dir.path());
        p.start(binaryPath("tivra-cli"), onCom2({command}));
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains("identify"), 10000);   // the request is out
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == code, qPrintable(err));
        QCOMPARE(err, QStringLiteral("tivra-cli: определение типа: прервано\n"));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // JSON lines: the time with its offset, the alarm bit, each channel's
    // name, value and threshold state; a value pinned far above its
    // threshold reads as outside.
    void valuesJsonLines()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--alarm", "--value", "1=900000"}));
        const Run r = cli(sim.dir.path(), onCom2({"values", "--type", "1", "--count", "2", "--interval", "2", "--format", "jsonl"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        TypeInstrument t;
        QVERIFY(t.load(1));
        const QList<CsvColumn> columns = TableCsvColumns(t.inst);
        const QList<QByteArray> lines = r.out.split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].isEmpty());
        QDateTime last;
        for (int k = 0; k < 2; ++k) {
            QJsonParseError e;
            const QJsonObject o = QJsonDocument::fromJson(lines[k], &e).object();
            QVERIFY2(e.error == QJsonParseError::NoError, lines[k].constData());
            QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)$").match(o["time"].toString()).hasMatch());
            const QDateTime time = QDateTime::fromString(o["time"].toString(), Qt::ISODate);
            if (last.isValid())
                QVERIFY2(last.secsTo(time) >= 2, lines[k].constData());
            last = time;
            QCOMPARE(o["alarm"].toBool(), true);
            const QJsonArray ch = o["channels"].toArray();
            QCOMPARE(ch.size(), columns.size());
            for (int c = 0; c < ch.size(); ++c)
                QCOMPARE(ch[c].toObject()["name"].toString(), columns[c].name);
            QCOMPARE(ch[0].toObject()["value"].toDouble(), 900000.0);
            QCOMPARE(ch[0].toObject()["outside"].toBool(), true);
            // The others by the panel's rule, where rounding cannot tip it.
            const TChannelSet &cs = t.inst.channels();
            for (int c = 2; c <= ch.size(); ++c) {
                const double v = ch[c - 1].toObject()["value"].toDouble();
                const double slack = std::pow(10.0, -columns[c - 1].decimals);
                if (qAbs(v - cs.ThresholdMin[c]) <= slack || qAbs(v - cs.ThresholdMax[c]) <= slack)
                    continue;
                QCOMPARE(ch[c - 1].toObject()["outside"].toBool(), v < cs.ThresholdMin[c] || v > cs.ThresholdMax[c]);
            }
            // The value's text has the channel's decimals.
            const QString one = QStringLiteral("\"value\":900000%1").arg(columns[0].decimals ? "." + QString(columns[0].decimals, '0') : QString());
            QVERIFY2(QString::fromUtf8(lines[k]).contains(one), lines[k].constData());
        }
    }

    // The instrument falls silent after the reply that follows the first
    // sample, until after the next sample's time: the values zeroed meanwhile
    // are no sample; the next line is the next reply's, once it answers again.
    void valuesSilentInstrument()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--value", "1=7.25", "--value", "2=3.5", "--value", "3=1", "--value", "4=2"}));
        QProcess p;
        p.setWorkingDirectory(sim.dir.path());
        p.start(binaryPath("tivra-cli"), onCom2({"values", "--type", "1", "--interval", "10", "--count", "2",
                                                 "--format", "jsonl", "--timeout", "60"}));
        QVERIFY(QTest::qWaitFor([&] { return p.canReadLine(); }, 20000));
        const QByteArray first = p.readLine();
        // The reply after it waits for the interval's end.
        QVERIFY(QTest::qWaitFor([&] { return sim.polls().size() >= 2; }, 5000));
        sim.say("silent on");
        QTest::qWait(14000);
        sim.say("silent off");
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(20000));
        const QByteArray second = p.readAllStandardOutput();
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QVERIFY2(!second.isEmpty() && second.count('\n') == 1, second.constData());
        QDateTime at[2];
        int k = 0;
        for (const QByteArray &line : {first, second}) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            at[k++] = QDateTime::fromString(o["time"].toString(), Qt::ISODate);
            const QJsonArray ch = o["channels"].toArray();
            QCOMPARE(ch.size(), 4);
            const double values[4] = {7.25, 3.5, 1, 2};
            for (int c = 0; c < 4; ++c)
                QVERIFY2(qAbs(ch[c].toObject()["value"].toDouble() - values[c]) < 0.01, line.constData());
        }
        QVERIFY2(at[0].secsTo(at[1]) >= 14, qPrintable(at[0].toString(Qt::ISODate) + " " + at[1].toString(Qt::ISODate)));
    }

    // A --type whose value count is not the instrument's: the first poll
    // reply is refused, naming the type and both counts; nothing printed.
    void valuesWrongType_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("fewer values than the reply") << 5;
        QTest::newRow("more values than the reply") << 3;
    }
    void valuesWrongType()
    {
        QFETCH(int, type);
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        const Run r = cli(sim.dir.path(), onCom2({"values", "--type", QString::number(type), "--count", "1", "--format",
                                                  "jsonl", "--timeout", "5"}));
        QVERIFY2(r.code == 1, qPrintable(describe(r)));
        QVERIFY(r.out.isEmpty());
        TypeInstrument t;
        QVERIFY(t.load(type));
        const QString says = QStringLiteral("тип %1 (%2) не подходит к прибору: значений в ответе на опрос 4, у типа %3")
                                 .arg(type)
                                 .arg(Cp1251ToQString(t.inst.type().TypeName))
                                 .arg(t.inst.type().ValueCount);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }

    // The archive with damaged records, as the table and as CSV: the
    // table is the simulator's own lines byte for byte, the CSV the same
    // records value for value.
    void archiveExact()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--records", "300", "--damage-records", "1,150,151,300", "--archive-lines",
                           sim.path("lines.txt")}));
        const QByteArray expected = readFile(sim.path("lines.txt"));
        QCOMPARE(crlfLines(expected).size(), 300);

        const Run r = cli(sim.dir.path(), onCom2({"archive", "--type", "1", "--out", "archive.txt"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY(readFile(sim.path("archive.txt")) == expected);
        QVERIFY2(QRegularExpression("принято 300 записей за \\d+\\.\\d{3} с, помехи 4;").match(r.err).hasMatch(), qPrintable(r.err));
        QVERIFY2(r.err.contains("принято 50 %"), qPrintable(r.err));   // plain progress lines off a terminal

        const Run c = cli(sim.dir.path(), onCom2({"archive", "--type", "1", "--out", "archive.csv", "--format", "csv"}));
        QVERIFY2(c.code == 0, qPrintable(describe(c)));
        const QList<QByteArray> csv = crlfLines(readFile(sim.path("archive.csv")));
        const QList<QByteArray> table = crlfLines(expected);
        QCOMPARE(csv.size(), table.size() + 1);
        TypeInstrument t;
        QVERIFY(t.load(1));
        QCOMPARE(csv[0] + "\r\n", CsvHeader(TableCsvColumns(t.inst)));
        for (int k = 0; k < table.size(); ++k) {
            // "dd.mm.yy  hh:mm" then values with ','; every tenth line ends in its number.
            QList<QByteArray> words = table[k].simplified().split(' ');
            if ((k + 1) % 10 == 0)
                words.removeLast();
            const QDateTime time = QDateTime::fromString(QString::fromLatin1(words[0] + ' ' + words[1]), "dd.MM.yy hh:mm").addYears(100);
            QByteArray row = time.toString("yyyy-MM-ddTHH:mm:00").toLatin1();
            for (int w = 2; w < words.size(); ++w)
                row += ',' + QByteArray(words[w]).replace(',', '.');
            if (csv[k + 1] != row)
                QFAIL(qPrintable(QStringLiteral("record %1: %2, table %3").arg(k + 1).arg(QString::fromLatin1(csv[k + 1]), QString::fromLatin1(table[k]))));
        }
    }

    // A noisy line whose first header reply comes with a damaged CRC: the
    // header is asked for again and the whole archive arrives.
    void archiveNoisyLine()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--records", "500", "--noise", "0.05", "--bad-crc", "0.05", "--split", "0.1",
                           "--drop", "0.03", "--seed", "3", "--archive-lines", sim.path("lines.txt")}));
        const Run r = cli(sim.dir.path(), onCom2({"archive", "--out", "archive.txt"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY(readFile(sim.path("archive.txt")) == readFile(sim.path("lines.txt")));
        QVERIFY2(r.err.contains("принято 500 записей"), qPrintable(r.err));
        static const QRegularExpression header("^.*archive header.*$", QRegularExpression::MultilineOption);
        const QString log = sim.log();
        const QString first = header.match(log).captured();
        QVERIFY2(first.contains("bad CRC"), qPrintable(log));   // what this seed does to the first header
    }

    // --clear deletes only once the file is whole: a file that cannot be
    // written sends no deletion; a written one does, after the last record.
    void archiveClear()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--records", "40"}));
        const Run failed = cli(sim.dir.path(), onCom2({"archive", "--type", "1", "--out", "no-folder/a.txt", "--clear"}));
        QVERIFY2(failed.code == 1, qPrintable(describe(failed)));
        QVERIFY(!sim.log().contains("delete archive"));

        const Run r = cli(sim.dir.path(), onCom2({"archive", "--type", "1", "--out", "a.txt", "--clear"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QCOMPARE(crlfLines(readFile(sim.path("a.txt"))).size(), 40);
        const QString log = sim.log();
        QVERIFY2(log.lastIndexOf("archive records") < log.indexOf("delete archive"), qPrintable(log));
        QVERIFY2(r.err.contains("архив в приборе удалён"), qPrintable(r.err));

        const Run again = cli(sim.dir.path(), onCom2({"archive", "--type", "1", "--out", "b.txt"}));
        QVERIFY2(again.code == 1, qPrintable(describe(again)));
        QVERIFY2(again.err.contains("нет архива"), qPrintable(again.err));
        QVERIFY(!QFile::exists(sim.path("b.txt")));
    }

    // --clear against an instrument that logs while the records come: the
    // archive is deleted only when the file holds every record it holds then;
    // one that grows at every reading is left, with all it gave in the file.
    void archiveClearWhileLogging_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("logPeriod");
        QTest::addColumn<bool>("deleted");
        // 2000 records paced take more than 4 s: one is logged meanwhile.
        QTest::newRow("logged during the download") << 2000 << "5" << true;
        QTest::newRow("logged faster than it is read") << 50 << "1" << false;
    }
    void archiveClearWhileLogging()
    {
        QFETCH(int, records);
        QFETCH(QString, logPeriod);
        QFETCH(bool, deleted);
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--records", QString::number(records), "--log-period", logPeriod, "--pace"}));
        const Run r = cli(sim.dir.path(), onCom2({"archive", "--type", "1", "--out", "a.txt", "--clear"}));
        const QList<QByteArray> lines = crlfLines(readFile(sim.path("a.txt")));
        const QString log = sim.log();
        static const QRegularExpression headerCount("archive header, (\\d+) records");
        int lastHeader = 0;
        for (auto it = headerCount.globalMatch(log); it.hasNext();)
            lastHeader = it.next().captured(1).toInt();
        QVERIFY2(lines.size() > records, qPrintable(describe(r)));
        QCOMPARE(lines.size(), lastHeader);
        // The records taken later follow on, one archive period (10 min) apart.
        const auto minuteOf = [](const QByteArray &line) {
            return QDateTime(QDate::fromString(QString::fromLatin1(line.left(8)), "dd.MM.yy"),
                             QTime::fromString(QString::fromLatin1(line.mid(10, 5)), "hh:mm"), Qt::UTC);
        };
        for (int k = records - 1; k < lines.size(); ++k)
            QCOMPARE(minuteOf(lines[k - 1]).secsTo(minuteOf(lines[k])), 600);
        if (deleted) {
            QVERIFY2(r.code == 0, qPrintable(describe(r)));
            static const QRegularExpression deletion("delete archive, (\\d+) records");
            const QRegularExpressionMatch m = deletion.match(log);
            QVERIFY2(m.hasMatch(), qPrintable(log));
            QCOMPARE(m.captured(1).toInt(), lines.size());   // nothing deleted unread
            QVERIFY2(r.err.contains(QStringLiteral("прибавилось записей")), qPrintable(r.err));
        } else {
            QVERIFY2(r.code == 1, qPrintable(describe(r)));
            QVERIFY(!log.contains("delete archive"));
            QVERIFY2(r.err.contains(QStringLiteral("архив в приборе не удалён")), qPrintable(r.err));
        }
    }

    // A file that cannot be written is said in Russian with its path and the
    // cause; none is left. The disk rows need a mount namespace (unshare).
    void fileErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("disk");   // tmpfs options for "disk"; empty: none
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        const QStringList archive{"archive", "--type", "1", "--out"};
        QTest::newRow("missing folder") << archive + QStringList{"no-folder/a.txt"} << "" << "no-folder/a.txt"
                                        << "не записан: нет папки %1/no-folder";
        QTest::newRow("a file in the path") << archive + QStringList{"plain/a.txt"} << "" << "plain/a.txt" << "не записан: часть пути не папка";
        QTest::newRow("read-only disk") << archive + QStringList{"disk/a.txt", "--format", "csv"} << "ro" << "disk/a.txt"
                                        << "не записан: файловая система только для чтения";
        QTest::newRow("full disk") << archive + QStringList{"disk/a.txt"} << "size=4k" << "disk/a.txt" << "не записан: нет места на диске";
        QTest::newRow("configuration, read-only disk") << QStringList{"config", "--type", "1", "--out", "disk/block.bin"} << "ro"
                                                       << "disk/block.bin" << "не записан: файловая система только для чтения";
    }
    void fileErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, disk);
        QFETCH(QString, file);
        QFETCH(QString, says);
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--records", "300"}));
        writeFile(sim.path("plain"), "x");
        QVERIFY(QDir(sim.dir.path()).mkdir("disk"));
        const Run r = disk.isEmpty() ? cli(sim.dir.path(), onCom2(args)) : cliOnDisk(sim.dir.path(), sim.path("disk"), disk, onCom2(args));
        if (r.code == -2)
            QSKIP("no user and mount namespace for this user here");
        QVERIFY2(r.code == 1, qPrintable(describe(r)));
        const QString line = QStringLiteral("tivra-cli: Файл %1 ").arg(sim.path(file)) + QString(says).replace("%1", sim.dir.path()) + '\n';
        QVERIFY2(r.err.endsWith(line), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(sim.path(file)));
        QCOMPARE(QDir(sim.path("disk")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // The clock read, set from the computer's and read again.
    void clock()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--clock", "2001-02-03 04:05"}));
        const Run r = cli(sim.dir.path(), onCom2({"clock", "--type", "1"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY2(r.out == "2001-02-03 04:05\n" || r.out == "2001-02-03 04:06\n", r.out.constData());

        // After --set, the computer's time it was set to, on a line of its own.
        const QDateTime before = QDateTime::currentDateTime();
        const Run set = cli(sim.dir.path(), onCom2({"clock", "--type", "1", "--set"}));
        QVERIFY2(set.code == 0, qPrintable(describe(set)));
        QVERIFY(sim.log().contains("set clock: year"));
        const Run after = cli(sim.dir.path(), onCom2({"clock", "--type", "1"}));
        QVERIFY2(after.code == 0, qPrintable(describe(after)));
        const QDateTime end = QDateTime::currentDateTime();
        const QList<QByteArray> setLines = set.out.split('\n');
        QCOMPARE(setLines.size(), 3);
        const QString setTo = QString::fromUtf8(setLines[1]);
        QVERIFY2(setTo.startsWith("Часы установлены: "), qPrintable(setTo));
        const QDateTime sent = QDateTime::fromString(setTo.mid(18), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(sent.isValid() && sent >= before.addMSecs(-before.time().msec()) && sent <= end, qPrintable(setTo));
        for (const QByteArray &shown : {setLines[0], after.out.trimmed()}) {
            const bool near = shown == before.toString("yyyy-MM-dd HH:mm").toLatin1() || shown == end.toString("yyyy-MM-dd HH:mm").toLatin1();
            QVERIFY2(near, shown.constData());
        }
        QVERIFY(!after.out.contains("установлены"));
    }

    // The block read: its bytes to --out exactly as the simulator holds
    // them, decoded to JSON; without --out no file is left behind.
    void config()
    {
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--param", "1=3"}));
        const QByteArray block = simBlock(1, {{1, "3"}});
        QVERIFY(!block.isEmpty());
        const Run r = cli(sim.dir.path(), onCom2({"config", "--type", "1", "--json", "--out", "block.bin"}));
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY(readFile(sim.path("block.bin")) == block);

        TypeInstrument t;
        QVERIFY(t.load(1));
        QJsonParseError e;
        const QJsonObject o = QJsonDocument::fromJson(r.out, &e).object();
        QVERIFY2(e.error == QJsonParseError::NoError, r.out.constData());
        QCOMPARE(o["type"].toInt(), 1);
        QCOMPARE(o["model"].toString(), Cp1251ToQString(t.inst.type().TypeName));
        QCOMPARE(o["title"].toString(), decoded(block, 1, 14));
        const QJsonArray channels = o["channels"].toArray();
        QCOMPARE(channels.size(), int(t.inst.type().ValueCount));
        for (int v = 1; v <= channels.size(); ++v) {
            const QJsonObject ch = channels[v - 1].toObject();
            const int at = 15 + ChannelBlockSize * (v - 1);
            QCOMPARE(ch["number"].toInt(), v);
            QCOMPARE(ch["name"].toString(), decoded(block, at, 14));
            QCOMPARE(ch["short_name"].toString(), decoded(block, at + 14, 5));
            QCOMPARE(ch["decimals"].toInt(), int(uint8_t(block[at + 19])));
            for (int k = 0; k < 6; ++k) {
                float f;
                std::memcpy(&f, block.constData() + at + 20 + 4 * k, 4);
                QCOMPARE(ch["params"].toArray()[k].toDouble(), double(f));
            }
            QCOMPARE(ch["byte"].toInt(), int(uint8_t(block[at + 44])));
        }
        const QJsonArray params = o["parameters"].toArray();
        QCOMPARE(params.size(), int(t.inst.type().ParamCount));
        QCOMPARE(params[0].toObject()["value"].toInt(), 3);
        QCOMPARE(params[0].toObject()["type"].toString(), Cp1251ToQString(t.inst.type().ParamTypes[1].view()));

        const Run text = cli(sim.dir.path(), onCom2({"config", "--type", "1"}));
        QVERIFY2(text.code == 0, qPrintable(describe(text)));
        QVERIFY2(QString::fromUtf8(text.out).contains(QStringLiteral("Параметр 1 ")), text.out.constData());
        QVERIFY(!QFile::exists(sim.path("cf.bin")));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
