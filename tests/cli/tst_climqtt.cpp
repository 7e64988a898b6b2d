// tivra-cli values publishing to a real mosquitto broker: the built program
// against tivra-sim on a pseudo-terminal and a broker on 127.0.0.1 started
// here, watched by a subscriber of libmosquitto.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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

// The retained status a new subscriber is handed.
QByteArray retainedStatus(quint16 port)
{
    Subscriber s(port, StatusTopic);
    if (!s.ok() || !QTest::qWaitFor([&] { return !s.messages().isEmpty(); }, 5000))
        return "<none>";
    const Message m = s.messages().constFirst();
    return m.retained ? m.payload : "live " + m.payload;
}

struct Setup {
    QTemporaryDir brokerDir;
    quint16 port = freePort();
    Broker broker{brokerDir.path(), port, {}};
    bool start()
    {
        broker.start();
        return QTest::qWaitFor([&] { return broker.ready(); }, 10000);
    }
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
        b.broker.stop();
        QTest::qWait(4000);
        b.broker.start();
        QVERIFY(QTest::qWaitFor([&] { return b.broker.ready(); }, 10000));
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
};

QTEST_GUILESS_MAIN(TestCliMqtt)
#include "tst_climqtt.moc"
