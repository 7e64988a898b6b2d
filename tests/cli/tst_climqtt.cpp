// tivra-cli values publishing to a real mosquitto broker: the built program
// against tivra-sim on a pseudo-terminal and a broker on 127.0.0.1 started
// here (over TCP or TLS), watched by a subscriber of libmosquitto.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

#include "tests/cli/MqttBroker.h"
#include "tests/cli/SimFolder.h"
#include "tests/support/Doubles.h"

using namespace mqtttest;

namespace {

const QByteArray Prefix = "цех-2/pH";
const QByteArray ValuesTopic = Prefix + "/values";
const QByteArray StatusTopic = Prefix + "/status";

// The simulator, ended with the test if the test dies.
struct Sim : SimFolder {
    Sim() { dieWithTest(proc); }
};

// tivra-cli values to the broker; its messages go to cli.log in the folder.
struct Tool {
    QProcess proc;
    QString log;
    void start(const Sim &sim, quint16 port, const QStringList &extra = {})
    {
        log = sim.dir.filePath("cli.log");
        dieWithTest(proc);
        proc.setWorkingDirectory(sim.dir.path());
        proc.setStandardErrorFile(log);
        proc.start(binaryPath("tivra-cli"), QStringList{"values", "--port", "COM2", "--baud", "115200", "--type", "1",
                                                        "--mqtt", QStringLiteral("127.0.0.1:%1").arg(port), "--topic",
                                                        QString::fromUtf8(Prefix)} + extra);
    }
    QString said() const { return QString::fromUtf8(readFile(log)); }
    ~Tool()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
};

// The retained status a new subscriber on port is handed.
QByteArray retainedStatus(quint16 port)
{
    Subscriber s(port, StatusTopic);
    if (!s.ok() || !QTest::qWaitFor([&] { return !s.messages().isEmpty(); }, 5000))
        return "<none>";
    const Message m = s.messages().constFirst();
    return m.retained ? m.payload : "live " + m.payload;
}

// The broker; with TLS its certificates are made first, and the watchers
// subscribe on a plain listener beside the TLS one.
struct Setup {
    QTemporaryDir brokerDir;
    quint16 port = freePort();
    quint16 watchPort = port;
    std::unique_ptr<Broker> broker;
    explicit Setup(bool tls = false)
    {
        QByteArray settings;
        if (tls && makeCertificates(brokerDir.path(), "broker") && makeCertificates(brokerDir.path(), "other")) {
            settings = tlsSettings(brokerDir.path(), "broker");
            while (watchPort == port)
                watchPort = freePort();
        }
        broker = std::make_unique<Broker>(brokerDir.path(), port, settings, watchPort == port ? 0 : watchPort);
    }
    bool start()
    {
        broker->start();
        return QTest::qWaitFor([&] { return broker->ready(); }, 10000);
    }
    // The CA certificate of "broker" (the broker's) or "other".
    QString ca(const char *name) const { return brokerDir.filePath(QString::fromLatin1(name) + "-ca.crt"); }
};

} // namespace

class TestCliMqtt : public QObject {
    Q_OBJECT
private slots:
    // Three samples as JSON with the simulator's values, "online" while the
    // tool runs and "offline" once it has ended; nothing on standard output.
    void valuesArrive()
    {
        Setup b;
        QVERIFY(b.start());
        Sim sim;
        QVERIFY(sim.start({"--type", "1", "--value", "1=7.25", "--alarm"}));
        Subscriber sub(b.port, Prefix + "/#");
        QVERIFY(QTest::qWaitFor([&] { return sub.subscribed(); }, 5000));
        Tool tool;
        tool.start(sim, b.port, {"--count", "3"});
        QVERIFY(tool.proc.waitForFinished(60000));
        QVERIFY2(tool.proc.exitCode() == 0, qPrintable(tool.said()));
        QVERIFY(tool.proc.readAllStandardOutput().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return sub.payloads(ValuesTopic).size() == 3; }, 10000));
        for (const QByteArray &p : sub.payloads(ValuesTopic)) {
            const QJsonObject o = QJsonDocument::fromJson(p).object();
            QVERIFY2(!o.isEmpty(), p.constData());
            QCOMPARE(o["alarm"].toBool(), true);
            QCOMPARE(o["channels"].toArray()[0].toObject()["value"].toDouble(), 7.25);
        }
        QVERIFY(QTest::qWaitFor([&] { return sub.payloads(StatusTopic) == QList<QByteArray>{"online", "offline"}; }, 5000));
        QCOMPARE(retainedStatus(b.port), QByteArray("offline"));
    }

    // Killed outright, the tool leaves its last will: the retained status
    // turns "offline".
    void lastWillWhenKilled()
    {
        Setup b;
        QVERIFY(b.start());
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        Subscriber sub(b.port, ValuesTopic);
        QVERIFY(QTest::qWaitFor([&] { return sub.subscribed(); }, 5000));
        Tool tool;
        tool.start(sim, b.port);
        QVERIFY2(QTest::qWaitFor([&] { return !sub.payloads(ValuesTopic).isEmpty(); }, 20000), qPrintable(tool.said()));
        QCOMPARE(retainedStatus(b.port), QByteArray("online"));
        tool.proc.kill();
        QVERIFY(tool.proc.waitForFinished(5000));
        QVERIFY(QTest::qWaitFor([&] { return retainedStatus(b.port) == "offline"; }, 20000));
    }

    // The broker stopped for a few seconds and started again: the tool
    // reconnects by itself and publishing resumes, while the polls went on
    // at their pace all the time; SIGTERM then ends it cleanly.
    void brokerRestarted()
    {
        Setup b;
        QVERIFY(b.start());
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        Tool tool;
        tool.start(sim, b.port);
        {
            Subscriber sub(b.port, ValuesTopic);
            QVERIFY2(QTest::qWaitFor([&] { return sub.payloads(ValuesTopic).size() >= 2; }, 20000), qPrintable(tool.said()));
        }
        b.broker->stop();
        QTest::qWait(4000);
        b.broker->start();
        QVERIFY(QTest::qWaitFor([&] { return b.broker->ready(); }, 10000));
        Subscriber sub(b.port, ValuesTopic);
        QVERIFY2(QTest::qWaitFor([&] { return sub.payloads(ValuesTopic).size() >= 2; }, 45000), qPrintable(tool.said()));
        QCOMPARE(retainedStatus(b.port), QByteArray("online"));
        QVERIFY2(tool.said().contains("пропущен"), qPrintable(tool.said()));   // the samples of the outage, counted

        const QList<double> polls = sim.polls();
        QVERIFY2(polls.size() >= 6, qPrintable(QString::number(polls.size())));
        double widest = 0;
        for (int k = 1; k < polls.size(); ++k)
            widest = std::max(widest, polls[k] - polls[k - 1]);
        QVERIFY2(widest < 1.6, qPrintable(QStringLiteral("a gap of %1 s between polls").arg(widest)));

        tool.proc.terminate();
        QVERIFY(tool.proc.waitForFinished(10000));
        QCOMPARE(tool.proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.proc.exitCode(), 0);
        QCOMPARE(retainedStatus(b.port), QByteArray("offline"));
    }

    // Over TLS, the broker killed with SIGKILL (a TLS read error at the tool's
    // end) and started again: the tool reconnects by itself and publishing
    // resumes; it runs on, and SIGTERM ends it cleanly.
    void tlsBrokerKilled()
    {
        Setup b(true);
        QVERIFY(b.start());
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        Tool tool;
        tool.start(sim, b.port, {"--tls-ca", b.ca("broker")});
        {
            Subscriber sub(b.watchPort, ValuesTopic);
            QVERIFY2(QTest::qWaitFor([&] { return sub.payloads(ValuesTopic).size() >= 2; }, 20000), qPrintable(tool.said()));
        }
        b.broker->kill();
        QTest::qWait(2000);
        QVERIFY(b.start());
        Subscriber sub(b.watchPort, ValuesTopic);
        QVERIFY2(QTest::qWaitFor([&] { return sub.payloads(ValuesTopic).size() >= 2; }, 45000), qPrintable(tool.said()));
        QCOMPARE(retainedStatus(b.watchPort), QByteArray("online"));
        QVERIFY2(tool.said().contains(QStringLiteral("MQTT: соединение с 127.0.0.1:%1 потеряно").arg(b.port)),
                 qPrintable(tool.said()));

        QCOMPARE(tool.proc.state(), QProcess::Running);
        tool.proc.terminate();
        QVERIFY(tool.proc.waitForFinished(10000));
        QCOMPARE(tool.proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.proc.exitCode(), 0);
        QCOMPARE(retainedStatus(b.watchPort), QByteArray("offline"));
    }

    // A broker that cannot be used ends the tool by itself, with a line that
    // says why and an exit status of its own (a file that is no certificate is
    // a bad argument).
    void brokerUnusable_data()
    {
        QTest::addColumn<bool>("tls");          // a TLS broker runs; else none listens
        QTest::addColumn<QString>("ca");        // --tls-ca: "other" (another authority's), "text", or none
        QTest::addColumn<QString>("count");     // --count, if any
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");      // %1: the broker's port

        QTest::newRow("certificate of another authority")
            << true << "other" << "" << 5
            << "MQTT: сертификат брокера 127.0.0.1:%1 не принят: он не подписан центром сертификации";
        QTest::newRow("CA file that is no certificate")
            << true << "text" << "" << 2 << "нет сертификата центра сертификации";
        QTest::newRow("--count, nothing delivered")
            << false << "" << "3" << 5 << "MQTT: брокер не подтвердил ни одного отсчёта";
    }

    void brokerUnusable()
    {
        QFETCH(bool, tls);
        QFETCH(QString, ca);
        QFETCH(QString, count);
        QFETCH(int, code);
        QFETCH(QString, line);

        Setup b(tls);
        if (tls)
            QVERIFY(b.start());
        Sim sim;
        QVERIFY(sim.start({"--type", "1"}));
        QStringList extra;
        if (ca == "other") {
            extra << "--tls-ca" << b.ca("other");
        } else if (ca == "text") {
            QFile text(sim.path("ca.pem"));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("не сертификат\n");
            extra << "--tls-ca" << text.fileName();
        }
        if (!count.isEmpty())
            extra << "--count" << count;
        Tool tool;
        tool.start(sim, b.port, extra);
        QVERIFY2(tool.proc.waitForFinished(30000), qPrintable(tool.said()));
        QCOMPARE(tool.proc.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.proc.exitCode() == code, qPrintable(QString::number(tool.proc.exitCode()) + u'\n' + tool.said()));
        QVERIFY2(tool.said().contains(line.arg(b.port)), qPrintable(tool.said()));
    }
};

QTEST_GUILESS_MAIN(TestCliMqtt)
#include "tst_climqtt.moc"
