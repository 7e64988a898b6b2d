// tivra-cli's MQTT publisher against a real mosquitto started on 127.0.0.1 on
// a free port, watched by a subscriber of libmosquitto: the samples in order,
// the retained status, the last will of a killed publisher, a broker that goes
// away, is killed, comes late, asks for a password, shows a certificate, or
// stops answering.
#include <QtTest>

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mosquitto.h>

#include "cli/MqttPublisher.h"
#include "tests/cli/MqttBroker.h"

using namespace mqtttest;

namespace {
// Path of mosquitto_passwd, fixed at build time; initTestCase checks that it exists and is
// executable, and startBrokerWithUser runs it to hash the users file.
const QString PasswdProgram = QStringLiteral(TIVRA_MOSQUITTO_PASSWD);
const QString Localhost = QStringLiteral("127.0.0.1");
// A prefix with non-ASCII characters, so topics are exercised as UTF-8; the values and status
// topics below are this prefix with "/values" and "/status" appended.
const QString Prefix = QStringLiteral("цех-2/vexor");
const QByteArray ValuesTopic = Prefix.toUtf8() + "/values";
const QByteArray StatusTopic = Prefix.toUtf8() + "/status";
const QString User = QStringLiteral("tivra");
// A password with non-ASCII letters, a space and punctuation; passwordFile checks that none of it
// ever shows up in what the publisher says.
const QByteArray Password = "Кедр-7 sPx!q";
// Long enough for libmosquitto's growing pauses between attempts (0, 1, 4, 9 s).
constexpr int ReconnectWaitMs = 40000;

// The retained status a new subscriber is handed ("<none>" when none comes),
// prefixed "live " when it came without the retain flag.
QByteArray retainedStatus(quint16 port, const QByteArray &user = {}, const QByteArray &password = {})
{
    // Credentials are passed on only when given; brokers from startBrokerWithUser refuse anonymous
    // clients, so their status must be read with User and Password.
    Subscriber s(port, StatusTopic, user, password);
    if (!s.ok())
        return "<no connection>";
    if (!QTest::qWaitFor([&] { return !s.messages().isEmpty(); }, 5000))
        return "<none>";
    // Only the first message counts: a retained status is delivered right after subscribing, and
    // the retain flag tells a stored value from one published live.
    const Message m = s.messages().constFirst();
    return m.retained ? m.payload : "live " + m.payload;
}

// What a publisher says, from whichever thread.
class Said {
public:
    // The returned lambda captures this, so the Said must outlive the publisher that holds the
    // sink; each test declares Said before its publisher, so the publisher is destroyed first.
    MqttPublisher::Say sink()
    {
        // Each call appends one line under the mutex, because the publisher may call it from its
        // network thread while the test thread reads.
        return [this](const QString &line) {
            QMutexLocker lock(&m_mutex);
            m_lines.append(line);
        };
    }
    // Returns a copy taken under the lock, so callers can iterate while the publisher keeps
    // appending.
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // A substring match on any line; several tests wrap it in QTRY because a line can be said a
    // little after the state it reports.
    bool has(const QString &part) const
    {
        for (const QString &l : lines())
            if (l.contains(part))
                return true;
        return false;
    }
    // Lines joined by newlines, used for failure messages and for counting how often a phrase was
    // said.
    QByteArray text() const { return lines().join(u'\n').toUtf8(); }

private:
    // Mutable so the const readers can lock it.
    mutable QMutex m_mutex;
    QStringList m_lines;
};

MqttOptions localOptions(quint16 port)
{
    MqttOptions o;
    o.host = Localhost;
    o.port = port;
    o.topic = Prefix;
    return o;
}

// Builds a distinct JSON sample for index i: the seconds field is i % 60, zero-padded to two
// digits, and the first value is i * 1.5 with one decimal. For example, i = 3 gives ":03.000" and
// 4.5, and i = 63 gives ":03.000" again but 94.5, so payloads stay unique past 60.
QByteArray sample(int i)
{
    return QStringLiteral("{\"time\":\"2026-03-01T10:00:%1.000\",\"values\":[%2,-0.25],\"unit\":\"°C\"}")
        .arg(i % 60, 2, 10, QChar(u'0'))
        .arg(i * 1.5, 0, 'f', 1)
        .toUtf8();
}

// The test program run as a child: a publisher connected to the broker until
// killed; "connected" on standard output once it is.
int holdPublisher(int argc, char **argv)
{
    // Runs as a child of this same binary (see main); argv[2] is the broker's port as decimal
    // text.
    QCoreApplication app(argc, argv);
    // Lines go to stderr so the parent can check afterwards that stop's disconnect line was never
    // printed.
    MqttPublisher publisher(localOptions(quint16(QByteArray(argv[2]).toUInt())),
                            [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });
    QString error;
    // A failed start ends the child with code 1, and the parent's wait then sees it NotRunning.
    if (!publisher.start(&error))
        return 1;
    // Checks every 20 ms until connected, prints "connected" once, then stops polling; the flush
    // is needed because stdout to a pipe is fully buffered.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (publisher.connected()) {
            std::fputs("connected\n", stdout);
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    // The event loop runs until the parent kills the process; nothing here ever stops the
    // publisher.
    return app.exec();
}
}

class TestMqttPublisher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void parseAddress_data();
    void parseAddress();
    void badOptions_data();
    void badOptions();
    void samplesArriveInOrder();
    void statusRetainedOnlineThenOffline();
    void lastWillWhenKilled();
    void reconnectsAfterBrokerRestart();
    void brokerKilled_data();
    void brokerKilled();
    void brokerAbsentAtStart();
    void passwordFile_data();
    void passwordFile();
    void refusedLongerThanLimit();
    void tls_data();
    void tls();
    void tlsDefaultPort();
    void backlogIsBounded();
    void stopIsBoundedWhenBrokerHangs();

private:
    // Starts the broker of this test and waits until it accepts connections.
    bool startBroker(const QByteArray &settings = {}, quint16 plainPort = 0);
    // The same for a broker that lets in User with Password only.
    bool startBrokerWithUser();

    // Created fresh in init and deleted in cleanup, so each test function and each data row gets
    // an empty folder for the broker's configuration, certificates and files.
    QTemporaryDir *dir = nullptr;
    // A new free port for each test and data row; a restarted broker listens on the same one.
    quint16 port = 0;
    // Made on the first startBroker call and reused afterwards, so stopping and starting again
    // keeps the same folder, port and settings; cleanup deletes it.
    Broker *broker = nullptr;
};

void TestMqttPublisher::initTestCase()
{
    // Every test needs a real mosquitto, so the whole run stops here when it is missing.
    QVERIFY2(QFileInfo(QStringLiteral(TIVRA_MOSQUITTO)).isExecutable(), "mosquitto is missing: run scripts/deps.sh");
    QVERIFY2(QFileInfo(PasswdProgram).isExecutable(), "mosquitto_passwd is missing: run scripts/deps.sh");
}

void TestMqttPublisher::init()
{
    // init runs before every test function and every data row.
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    port = freePort();
    QVERIFY(port != 0);
}

void TestMqttPublisher::cleanup()
{
    // The broker's log is printed only for a failed test, and before the broker is deleted, since
    // deletion discards it.
    if (broker && QTest::currentTestFailed())
        qWarning("mosquitto said:\n%s", broker->log().constData());
    delete broker;
    broker = nullptr;
    delete dir;
    dir = nullptr;
}

bool TestMqttPublisher::startBroker(const QByteArray &settings, quint16 plainPort)
{
    // Only the first call takes settings and plainPort; later calls restart the existing broker
    // and ignore their arguments.
    if (!broker)
        broker = new Broker(dir->path(), port, settings, plainPort);
    broker->start();
    // Stops waiting as soon as the broker process exits, so a configuration mosquitto rejects
    // fails fast instead of after 10 s; then success requires ready().
    return QTest::qWaitFor([&] { return broker->ready() || !broker->running(); }, 10000) && broker->ready();
}

bool TestMqttPublisher::startBrokerWithUser()
{
    // The broker's users: a plain "user:password" file that mosquitto_passwd
    // hashes in place (no password on its command line).
    const QString users = dir->filePath(QStringLiteral("users"));
    QFile f(users);
    // Writes "user:password" in clear text; the next step replaces it with a hash.
    if (!f.open(QIODevice::WriteOnly) || f.write(User.toUtf8() + ':' + Password + '\n') < 0)
        return false;
    f.close();
    // mosquitto_passwd -U rewrites the file in place with hashed passwords; the broker then
    // refuses anonymous clients and checks this file. encodeName gives the path in the local 8-bit
    // encoding.
    return QProcess::execute(PasswdProgram, {QStringLiteral("-U"), users}) == 0
           && startBroker("allow_anonymous false\npassword_file " + QFile::encodeName(users) + '\n');
}

void TestMqttPublisher::parseAddress_data()
{
    // The host and port columns are checked only for rows where ok is true; port 0 stands for an
    // address given without a port.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("name") << "broker.local" << true << "broker.local" << 0;
    QTest::newRow("name and port") << "broker.local:1884" << true << "broker.local" << 1884;
    QTest::newRow("IPv4 and port") << "192.168.0.5:8883" << true << "192.168.0.5" << 8883;
    QTest::newRow("highest port") << "h:65535" << true << "h" << 65535;
    // IPv6 must be bracketed and comes back without brackets; the next row shows a zone suffix
    // kept as written.
    QTest::newRow("IPv6 and port") << "[::1]:1883" << true << "::1" << 1883;
    QTest::newRow("IPv6 alone") << "[fe80::1%eth0]" << true << "fe80::1%eth0" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("port only") << ":1883" << false << "" << 0;
    QTest::newRow("empty port") << "host:" << false << "" << 0;
    QTest::newRow("port 0") << "host:0" << false << "" << 0;
    QTest::newRow("port too big") << "host:65536" << false << "" << 0;
    QTest::newRow("port with sign") << "host:+1883" << false << "" << 0;
    QTest::newRow("port not a number") << "host:mqtt" << false << "" << 0;
    // Without brackets an IPv6 address is rejected, since its colons cannot be told apart from a
    // port separator.
    QTest::newRow("bare IPv6") << "::1" << false << "" << 0;
    QTest::newRow("bare IPv6 and port") << "fe80::1:1883" << false << "" << 0;
    QTest::newRow("unclosed bracket") << "[::1:1883" << false << "" << 0;
    QTest::newRow("empty brackets") << "[]:1883" << false << "" << 0;
    QTest::newRow("name in brackets") << "[broker]:1883" << false << "" << 0;
    QTest::newRow("junk after bracket") << "[::1]1883" << false << "" << 0;
    QTest::newRow("space in name") << "bro ker:1883" << false << "" << 0;
}

void TestMqttPublisher::parseAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);

    // Sentinels that show a rejected address leaves both outputs as they were.
    QString gotHost = QStringLiteral("untouched");
    int gotPort = -1;
    QString error;
    QCOMPARE(ParseMqttAddress(text, gotHost, gotPort, &error), ok);
    if (ok) {
        QCOMPARE(gotHost, host);
        QCOMPARE(gotPort, port);
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(gotHost, QStringLiteral("untouched"));
        // Each rejection message starts with a fixed phrase that quotes the text as given.
        QVERIFY2(error.startsWith(QStringLiteral("Неверный адрес брокера MQTT «%1»").arg(text)), qPrintable(error));
    }
}

void TestMqttPublisher::badOptions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // A null content means no file is written. QByteArray("") is empty but not null, so the "CA
    // file empty" row does write a zero-byte file.
    QTest::addColumn<QByteArray>("content");   // of the file named by value, when not null

    QTest::newRow("no host") << "host" << "" << "не указан узел" << QByteArray();
    QTest::newRow("no topic") << "topic" << "" << "не указан префикс" << QByteArray();
    QTest::newRow("wildcard +") << "topic" << "цех/+" << "недопустимый префикс" << QByteArray();
    QTest::newRow("wildcard #") << "topic" << "#" << "недопустимый префикс" << QByteArray();
    QTest::newRow("reserved $") << "topic" << "$SYS" << "зарезервированы" << QByteArray();
    QTest::newRow("port too big") << "port" << "70000" << "порт" << QByteArray();
    // password.txt always exists (badOptions writes it), so this row fails only because no
    // username is given.
    QTest::newRow("password without user") << "passwordFile" << "password.txt" << "без имени пользователя" << QByteArray();
    // absent.txt is never created, so the check for a missing file is the one that fails.
    QTest::newRow("password file missing") << "username+passwordFile" << "absent.txt" << "файл не найден" << QByteArray();
    QTest::newRow("CA file missing") << "tlsCa" << "absent.pem" << "сертификат «" << QByteArray();
    QTest::newRow("CA file of text") << "tlsCa" << "ca.pem" << "нет сертификата центра сертификации"
                                     << QByteArray("Кедр-7\n");
    // PEM markers around a body that does not parse as a certificate, so the check must read the
    // contents and not just look for the markers.
    QTest::newRow("CA file of a certificate's frame") << "tlsCa" << "ca.pem" << "нет сертификата центра сертификации"
                                                      << QByteArray("-----BEGIN CERTIFICATE-----\nTUlJQg==\n"
                                                                    "-----END CERTIFICATE-----\n");
    QTest::newRow("CA file empty") << "tlsCa" << "ca.pem" << "нет сертификата центра сертификации" << QByteArray("");
}

void TestMqttPublisher::badOptions()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QByteArray, content);

    // The file is written under value's name; the path for the option is built the same way below.
    if (!content.isNull()) {
        QFile f(dir->filePath(value));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Written for every row, so only the field under test is wrong in each case.
    QFile present(dir->filePath(QStringLiteral("password.txt")));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.write(Password + '\n');
    present.close();
    MqttOptions o = localOptions(port);
    const QString path = dir->filePath(value);
    if (field == QLatin1String("host")) {
        o.host = value;
    } else if (field == QLatin1String("topic")) {
        o.topic = value;
    } else if (field == QLatin1String("port")) {
        o.port = value.toInt();
    } else if (field == QLatin1String("passwordFile")) {
        o.passwordFile = path;
    } else if (field == QLatin1String("username+passwordFile")) {
        o.username = User;
        o.passwordFile = path;
    } else {
        // A field name not listed above fails the row here instead of passing silently.
        QCOMPARE(field, QStringLiteral("tlsCa"));
        o.tlsCa = path;
    }

    Said said;
    MqttPublisher publisher(o, said.sink());
    QString error;
    QVERIFY(!publisher.start(&error));
    QVERIFY2(error.startsWith(QStringLiteral("MQTT: ")) && error.contains(message), qPrintable(error));
    // Nothing said means start rejected the options before any connection was tried.
    QVERIFY2(said.lines().isEmpty(), said.text());   // no connection was tried
    QVERIFY(!publisher.connected());
    // A publisher whose start failed still takes samples and counts each one as dropped.
    publisher.publishValues(sample(1));
    QCOMPARE(publisher.dropped(), quint64(1));
}

void TestMqttPublisher::samplesArriveInOrder()
{
    QVERIFY(startBroker());
    // Subscribes to the whole prefix before the publisher starts, so no message is missed; QTRY
    // waits for the broker's subscription acknowledgement.
    Subscriber watcher(port, Prefix.toUtf8() + "/#");
    QVERIFY(watcher.ok());
    QTRY_VERIFY(watcher.subscribed());

    Said said;
    MqttPublisher publisher(localOptions(port), said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
    // The "connection established" line names the exact host and port.
    QVERIFY2(said.has(QStringLiteral("MQTT: соединение с 127.0.0.1:%1 установлено").arg(port)), said.text());

    QList<QByteArray> sent;
    // 300 samples are published back to back, faster than they are acknowledged, so order is
    // checked under load.
    for (int i = 0; i < 300; ++i) {
        sent.append(sample(i));
        publisher.publishValues(sent.constLast());
    }
    QTRY_COMPARE_WITH_TIMEOUT(watcher.payloads(ValuesTopic).size(), sent.size(), 10000);
    // An exact list comparison: same count, same order, no duplicates.
    QCOMPARE(watcher.payloads(ValuesTopic), sent);
    for (const Message &m : watcher.messages())
        if (m.topic == ValuesTopic)
            QVERIFY(!m.retained);
    // published() counts acknowledgements, which arrive asynchronously after delivery, hence QTRY;
    // afterwards nothing may be dropped or still pending.
    QTRY_COMPARE(publisher.published(), quint64(sent.size()));   // acknowledged, one by one
    QCOMPARE(publisher.dropped(), quint64(0));
    QCOMPARE(publisher.pending(), quint64(0));
    // Only the values went there: nothing retained for a late subscriber.
    Subscriber late(port, ValuesTopic);
    QTRY_VERIFY(late.subscribed());
    // Waits 300 ms for a message that must never come: a retained value would be handed to the
    // late subscriber at once.
    QVERIFY(!QTest::qWaitFor([&] { return !late.messages().isEmpty(); }, 300));
}

void TestMqttPublisher::statusRetainedOnlineThenOffline()
{
    QVERIFY(startBroker());
    Said said;
    MqttPublisher publisher(localOptions(port), said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
    // Once connected, "online" is stored on the broker as the retained status.
    QCOMPARE(retainedStatus(port), QByteArray("online"));

    publisher.stop();
    QVERIFY(!publisher.connected());
    // Read right after stop returns, so "offline" has reached the broker by then.
    QCOMPARE(retainedStatus(port), QByteArray("offline"));
    // The disconnect line is the last one said, and no "not acknowledged" line appears, because
    // the broker answered everything.
    QVERIFY2(said.lines().constLast() == QStringLiteral("MQTT: отключено от 127.0.0.1:%1").arg(port), said.text());
    QVERIFY2(!said.has(QStringLiteral("не подтвердил")), said.text());
    // After stop, publishing does not crash; the sample is only counted as dropped.
    publisher.publishValues(sample(1));   // after stop: dropped, no crash
    QCOMPARE(publisher.dropped(), quint64(1));
}

void TestMqttPublisher::lastWillWhenKilled()
{
    QVERIFY(startBroker());
    QProcess child;
    dieWithTest(child);
    // Starts this same binary in --hold mode, so the publisher runs in a process that can be
    // killed with SIGKILL.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), QString::number(port)});
    QByteArray out;
    // Reads stdout on every try and keeps it across tries; the wait also ends if the child exits,
    // and the next check then tells which case happened.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("connected")
                                 || child.state() == QProcess::NotRunning,
                             10000);
    QCOMPARE(child.state(), QProcess::Running);
    QCOMPARE(retainedStatus(port), QByteArray("online"));

    Subscriber watcher(port, StatusTopic);
    QVERIFY(watcher.ok());
    // This watcher first gets the retained "online", so a later "offline" can be seen arriving as
    // a second message.
    QTRY_COMPARE(watcher.payloads(StatusTopic), QList<QByteArray>{"online"});
    child.kill();   // SIGKILL: no stop(), no DISCONNECT
    QVERIFY(child.waitForFinished(5000));
    // The broker sees the socket closed at once; a vanished network would take 1.5 keep-alives.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.payloads(StatusTopic), (QList<QByteArray>{"online", "offline"}),
                              3 * MqttPublisher::KeepAliveSeconds * 1000);
    QCOMPARE(retainedStatus(port), QByteArray("offline"));
    // The child never printed the disconnect line, so the "offline" came from the last will and
    // not from stop.
    QVERIFY(!child.readAllStandardError().contains("отключено"));
}

void TestMqttPublisher::reconnectsAfterBrokerRestart()
{
    QVERIFY(startBroker());
    Said said;
    MqttPublisher publisher(localOptions(port), said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);

    broker->stop();
    // The publisher notices the stopped broker by itself, and says the connection was lost.
    QTRY_VERIFY_WITH_TIMEOUT(!publisher.connected(), 10000);
    QVERIFY2(said.has(QStringLiteral("MQTT: соединение с 127.0.0.1:%1 потеряно").arg(port)), said.text());
    // Samples while the broker is away go nowhere and hold nothing up (a
    // publisher that waited for the broker would take seconds here).
    QElapsedTimer clock;
    clock.start();
    // With no connection each sample is dropped at once; under one second for five shows that
    // publishValues does not wait for the broker.
    for (int i = 0; i < 5; ++i)
        publisher.publishValues(sample(i));
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(publisher.dropped(), quint64(5));
    QCOMPARE(publisher.published(), quint64(0));

    // Restarts the same Broker object on the same port; the publisher must find it again through
    // its own retries.
    QVERIFY(startBroker());
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), ReconnectWaitMs);
    // After reconnecting, the publisher reports the five samples dropped during the outage, in a
    // single line.
    QTRY_VERIFY2(said.has(QStringLiteral("MQTT: пропущено 5 отсчётов, пока брокер был недоступен")), said.text());
    // A fresh subscriber sees "online" again, so the status was republished on the new connection.
    QCOMPARE(retainedStatus(port), QByteArray("online"));   // said again on the new connection

    // Subscribes only after reconnecting, so only the three new samples can arrive; the dropped
    // count stays at the five from the outage.
    Subscriber watcher(port, ValuesTopic);
    QTRY_VERIFY(watcher.subscribed());
    const QList<QByteArray> after{sample(10), sample(11), sample(12)};
    for (const QByteArray &s : after)
        publisher.publishValues(s);
    QTRY_COMPARE(watcher.payloads(ValuesTopic), after);
    QCOMPARE(publisher.dropped(), quint64(5));
    QTRY_COMPARE(publisher.pending(), quint64(0));
}

void TestMqttPublisher::brokerKilled_data()
{
    QTest::addColumn<bool>("tls");
    // Number of samples left unacknowledged when the broker dies; 0 tests a broker killed at rest.
    QTest::addColumn<int>("held");   // values the broker holds unacknowledged when killed

    // Killed at rest, it leaves a closed connection (over TLS: a TLS read error).
    QTest::newRow("TCP") << false << 0;
    QTest::newRow("TLS") << true << 0;
    // Stopped first, it leaves values in its socket, reset at the kill.
    QTest::newRow("TCP, values held") << false << 3;
    QTest::newRow("TLS, values held") << true << 3;
}

// SIGKILL, then a restart: the publisher reconnects by itself, over TLS as
// over TCP; values the broker had not acknowledged count as dropped, not
// published, and never arrive late.
void TestMqttPublisher::brokerKilled()
{
    QFETCH(bool, tls);
    QFETCH(int, held);

    MqttOptions o = localOptions(port);
    QByteArray settings;
    // Watchers use this port. Over TCP it is the publisher's own; over TLS a second, plain
    // listener is opened on a different free port, picked by the loop below.
    quint16 watch = port;   // where the watchers subscribe: beside a TLS listener, a plain one
    if (tls) {
        QVERIFY(makeCertificates(dir->path(), QStringLiteral("broker")));
        settings = tlsSettings(dir->path(), QStringLiteral("broker"));
        o.tlsCa = dir->filePath(QStringLiteral("broker-ca.crt"));
        do
            watch = freePort();
        while (watch == port);
    }
    // plainPort 0 means no extra listener.
    QVERIFY(startBroker(settings, tls ? watch : 0));
    Said said;
    MqttPublisher publisher(o, said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
    {
        Subscriber watcher(watch, ValuesTopic);
        QTRY_VERIFY(watcher.subscribed());
        // Two samples delivered and acknowledged before the kill set the baseline: published() is
        // 2.
        publisher.publishValues(sample(0));
        publisher.publishValues(sample(1));
        QTRY_COMPARE(watcher.payloads(ValuesTopic), (QList<QByteArray>{sample(0), sample(1)}));
        QTRY_COMPARE(publisher.published(), quint64(2));
    }

    if (held > 0) {
        // A paused broker keeps the socket open but answers nothing, so each of the next held
        // samples stays pending.
        broker->pause();   // the next values reach its socket and are never acknowledged
        for (int i = 0; i < held; ++i)
            publisher.publishValues(sample(2 + i));
        QCOMPARE(publisher.pending(), quint64(held));
    }
    // Over TLS the kill shows up at the publisher as a TLS read error; it must still be treated as
    // a lost connection and retried.
    broker->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!publisher.connected(), 10000);
    // Said by the network thread just after it marks the connection gone.
    QTRY_VERIFY2(said.has(QStringLiteral("MQTT: соединение с 127.0.0.1:%1 потеряно").arg(port)), said.text());
    // The loss moves every pending sample into dropped: published stays at 2, dropped equals held,
    // and pending is back to 0.
    QCOMPARE(publisher.published(), quint64(2));
    QCOMPARE(publisher.dropped(), quint64(held));
    QCOMPARE(publisher.pending(), quint64(0));
    if (held > 0)
        QTRY_VERIFY2(said.has(QStringLiteral("MQTT: пропущено 3 отсчёта: брокер не подтвердил их получение")), said.text());
    else
        QVERIFY2(!said.has(QStringLiteral("пропущен")), said.text());

    // Past the first retry (1 s after the loss), before the next (4 s later):
    // the watcher is there before the publisher comes back.
    QTest::qWait(2000);
    // Same Broker object and port; the watcher subscribes before the publisher's next retry, so
    // the first samples after reconnecting are seen.
    QVERIFY(startBroker(settings, tls ? watch : 0));
    Subscriber watcher(watch, ValuesTopic);
    QTRY_VERIFY(watcher.subscribed());
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), ReconnectWaitMs);
    QCOMPARE(retainedStatus(watch), QByteArray("online"));   // said again on the new connection
    publisher.publishValues(sample(5));
    publisher.publishValues(sample(6));
    // Exactly sample(5) and sample(6) arrive; the held samples 2 to 4 never show up late.
    QTRY_COMPARE(watcher.payloads(ValuesTopic), (QList<QByteArray>{sample(5), sample(6)}));
    // Four acknowledged in all: two before the kill and two after.
    QTRY_COMPARE(publisher.published(), quint64(4));
    publisher.stop();
    // Every sample is accounted for once, either published or dropped: 4 + held in total.
    QCOMPARE(publisher.published() + publisher.dropped(), quint64(4 + held));
    // A lost connection is not a failure; failed() is kept for errors that end publishing.
    QVERIFY(!publisher.failed());
}

void TestMqttPublisher::brokerAbsentAtStart()
{
    Said said;
    MqttPublisher publisher(localOptions(port), said.sink());
    QString error;
    // start succeeds without a broker; the connection is retried in the background.
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QVERIFY(!publisher.connected());
    publisher.publishValues(sample(0));
    // Before the first connection, samples are dropped at once.
    QCOMPARE(publisher.dropped(), quint64(1));
    QTRY_VERIFY2(said.has(QStringLiteral("MQTT: брокер 127.0.0.1:%1 пока недоступен; повторяю подключение").arg(port)),
                 said.text());

    // The broker appears late on the port the publisher keeps retrying.
    QVERIFY(startBroker());
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), ReconnectWaitMs);
    // The singular wording for a single dropped sample.
    QTRY_VERIFY2(said.has(QStringLiteral("MQTT: пропущен 1 отсчёт, пока брокер был недоступен")), said.text());
    Subscriber watcher(port, ValuesTopic);
    QTRY_VERIFY(watcher.subscribed());
    publisher.publishValues(sample(1));
    QTRY_COMPARE(watcher.payloads(ValuesTopic), QList<QByteArray>{sample(1)});
    QCOMPARE(retainedStatus(port), QByteArray("online"));
}

void TestMqttPublisher::passwordFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");

    // Only the first line of the file is the password; a trailing LF or CR LF is removed, and
    // other lines are ignored.
    QTest::newRow("one line") << Password << true;
    QTest::newRow("line feed") << Password + "\n" << true;
    QTest::newRow("CR LF") << Password + "\r\n" << true;
    QTest::newRow("more lines") << Password + "\nsomething else\n" << true;
    QTest::newRow("wrong") << QByteArray("Кедр-8 wrong\n") << false;
    // A trailing space is kept as part of the password, so this row is refused.
    QTest::newRow("wrong by a space") << Password + " \n" << false;
}

void TestMqttPublisher::passwordFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);

    QVERIFY(startBrokerWithUser());
    // A non-ASCII file name, so the path must be handled beyond ASCII.
    const QString file = dir->filePath(QStringLiteral("пароль.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    Said said;
    MqttOptions o = localOptions(port);
    o.username = User;
    o.passwordFile = file;
    MqttPublisher publisher(o, said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
        // Read with credentials, because this broker refuses anonymous subscribers.
        QCOMPARE(retainedStatus(port, User.toUtf8(), Password), QByteArray("online"));
    } else {
        // start still succeeds; the refusal only comes in the broker's reply.
        QTRY_VERIFY_WITH_TIMEOUT(said.has(QStringLiteral("отказал в соединении")), 10000);
        QVERIFY(!publisher.connected());
        // Refused again on every retry, said once.
        QTRY_VERIFY_WITH_TIMEOUT(broker->log().count("not authorised") >= 2, ReconnectWaitMs);
        QCOMPARE(said.text().count("отказал"), qsizetype(1));
    }
    publisher.stop();
    // Whatever was said, the password is not in it.
    const QByteArray text = said.text();
    QVERIFY2(!said.lines().isEmpty(), "nothing said");
    QVERIFY2(!text.contains(Password), text);
    // trimmed() drops the line ending, so the wrong rows' passwords are matched as written in the
    // file.
    QVERIFY2(!text.contains(content.trimmed()), text);
    // The beginning shared by the right and the wrong password must not appear either, so no part
    // of a password leaks.
    QVERIFY2(!text.contains("Кедр"), text);
}

// A password refused again and again: asked again until the refusals have
// lasted the limit, then publishing ends, said once.
void TestMqttPublisher::refusedLongerThanLimit()
{
    QVERIFY(startBrokerWithUser());
    const QString file = dir->filePath(QStringLiteral("пароль.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Кедр-8 wrong\n");
    }
    Said said;
    MqttOptions o = localOptions(port);
    o.username = User;
    o.passwordFile = file;
    // Refusals lasting longer than 2 s end publishing, instead of retrying forever.
    o.refusalLimitSeconds = 2;
    MqttPublisher publisher(o, said.sink());
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    // failed() turns true no earlier than the limit, after at least two refused attempts.
    QTRY_VERIFY_WITH_TIMEOUT(publisher.failed(), 30000);
    QVERIFY2(clock.elapsed() >= 2000, QByteArray::number(clock.elapsed()));
    QVERIFY(broker->log().count("not authorised") >= 2);
    // The final line names the broker and the limit in seconds and ends with the phrase that says
    // publishing has stopped.
    QVERIFY2(said.has(QStringLiteral("MQTT: брокер 127.0.0.1:%1 отказывает в соединении дольше 2 с: ").arg(port)), said.text());
    QVERIFY2(said.lines().constLast().endsWith(QStringLiteral("; публикация прекращена")), said.text());
    QCOMPARE(said.text().count("отказал в соединении"), qsizetype(1));
    QVERIFY(!publisher.connected());
    // After the failure, samples are still accepted and counted as dropped.
    publisher.publishValues(sample(0));
    QCOMPARE(publisher.dropped(), quint64(1));
}

void TestMqttPublisher::tls_data()
{
    // san sets the names in the broker's certificate (as for makeCertificates); authority picks
    // which "<name>-ca.crt" the publisher trusts.
    QTest::addColumn<QString>("san");           // whom the broker's certificate names
    QTest::addColumn<QString>("authority");     // whose CA the publisher trusts
    QTest::addColumn<bool>("clientCertificate");   // whether the broker demands one
    // For a refused row, %1 is filled with the port and %2 with the CA path; an empty failure
    // means the connection must succeed.
    QTest::addColumn<QString>("failure");       // %1 the broker's port, %2 the CA file; empty: taken

    const QString refused = QStringLiteral("сертификат брокера 127.0.0.1:%1 не принят: ");
    QTest::newRow("the broker's authority") << "IP:127.0.0.1" << "broker" << false << "";
    QTest::newRow("the address among names") << "DNS:broker.example,IP:127.0.0.1" << "broker" << false << "";
    QTest::newRow("another authority") << "IP:127.0.0.1" << "other" << false
                                       << refused + "он не подписан центром сертификации из «%2»";
    // A DNS name alone does not match a connection made by IP address, just as a different IP does
    // not.
    QTest::newRow("another host name") << "DNS:broker.example" << "broker" << false
                                       << refused + "он выдан не для узла «127.0.0.1»";
    QTest::newRow("another address") << "IP:127.0.0.2" << "broker" << false
                                     << refused + "он выдан не для узла «127.0.0.1»";
    QTest::newRow("a client certificate demanded")
        << "IP:127.0.0.1" << "broker" << true
        << "брокер 127.0.0.1:%1 требует сертификат клиента, а tivra-cli его не предъявляет";
}

void TestMqttPublisher::tls()
{
    QFETCH(QString, san);
    QFETCH(QString, authority);
    QFETCH(bool, clientCertificate);
    QFETCH(QString, failure);

    // Two independent authorities; only "broker" signed the broker's certificate.
    QVERIFY(makeCertificates(dir->path(), QStringLiteral("broker"), san));
    QVERIFY(makeCertificates(dir->path(), QStringLiteral("other")));
    // The "require_certificate true" line is added only for the row where the broker demands a
    // client certificate.
    QVERIFY(startBroker(tlsSettings(dir->path(), QStringLiteral("broker"))
                        + (clientCertificate ? "require_certificate true\n" : "")));

    Said said;
    MqttOptions o = localOptions(port);
    // The CA file name comes from the authority column, e.g. "other-ca.crt".
    o.tlsCa = dir->filePath(authority + QStringLiteral("-ca.crt"));
    MqttPublisher publisher(o, said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    if (failure.isEmpty()) {
        // The listener speaks TLS only: connected means the broker's certificate was checked and taken.
        QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
        QVERIFY2(said.has(QStringLiteral("MQTT: соединение с 127.0.0.1:%1 установлено").arg(port)), said.text());
        QVERIFY(!publisher.failed());
        return;
    }
    // Refused in the handshake: publishing ends, said once, with the reason.
    QTRY_VERIFY_WITH_TIMEOUT(publisher.failed(), 10000);
    // The exact reason, then the phrase that says publishing has stopped, both in one line.
    const QString line = QStringLiteral("MQTT: ") + failure.arg(port).arg(o.tlsCa) + QStringLiteral("; публикация прекращена");
    QVERIFY2(said.lines().contains(line), qPrintable(line + u'\n' + QString::fromUtf8(said.text())));
    // Said once: a refused handshake is not retried.
    QCOMPARE(said.text().count("публикация прекращена"), qsizetype(1));
    QVERIFY(!publisher.connected());
    // Not tried again: nothing more reaches the broker past the first pause.
    const qsizetype seen = broker->log().count("from 127.0.0.1");
    QVERIFY(seen > 0);
    // Waits past the shortest retry pause plus half a second; an unchanged count shows that no
    // further attempt was made.
    QTest::qWait(MqttPublisher::RetryMinSeconds * 1000 + 500);
    QCOMPARE(broker->log().count("from 127.0.0.1"), seen);
}

// Without a port: 1883, or 8883 with TLS (nobody need listen there).
void TestMqttPublisher::tlsDefaultPort()
{
    QVERIFY(makeCertificates(dir->path(), QStringLiteral("broker")));
    Said said;
    // Port 0 here means none was given, so the publisher chooses the default for plain or TLS.
    MqttOptions o = localOptions(0);
    MqttPublisher plain(o, said.sink());
    // The same options with a CA file added; a CA file alone switches to TLS and its default port.
    o.tlsCa = dir->filePath(QStringLiteral("broker-ca.crt"));
    MqttPublisher secure(o, said.sink());
    QString error;
    // Both start, although no broker listens on either default port: only the "connecting to"
    // lines are checked.
    QVERIFY2(plain.start(&error), qPrintable(error));
    QVERIFY2(secure.start(&error), qPrintable(error));
    QVERIFY2(said.has(QStringLiteral("MQTT: подключение к 127.0.0.1:1883")), said.text());
    QVERIFY2(said.has(QStringLiteral("MQTT: подключение к 127.0.0.1:8883")), said.text());
}

void TestMqttPublisher::backlogIsBounded()
{
    QVERIFY(startBroker());
    Subscriber watcher(port, ValuesTopic);
    QTRY_VERIFY(watcher.subscribed());
    Said said;
    MqttPublisher publisher(localOptions(port), said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
    // Starts with nothing pending, so the count below comes only from the samples sent while the
    // broker is paused.
    QTRY_COMPARE(publisher.pending(), quint64(0));

    // Stopped, the broker keeps the connection open and acknowledges nothing:
    // the first MaxPending samples wait, the rest are dropped at once.
    broker->pause();
    const int extra = 10;
    QList<QByteArray> sent;
    // Sends MaxPending + 10 samples: the first MaxPending wait for acknowledgement, and each one
    // beyond them is dropped at once.
    for (int i = 0; i < int(MqttPublisher::MaxPending) + extra; ++i) {
        sent.append(sample(i));
        publisher.publishValues(sent.constLast());
    }
    QCOMPARE(publisher.published(), quint64(0));   // none acknowledged yet
    QCOMPARE(publisher.dropped(), quint64(extra));
    QCOMPARE(publisher.pending(), MqttPublisher::MaxPending);
    // The publisher says once that the broker is not keeping up with acknowledgements.
    QVERIFY2(said.has(QStringLiteral("MQTT: брокер не успевает подтверждать сообщения")), said.text());
    broker->resume();

    // Only the first MaxPending samples are expected, in order, once the broker resumes; the 10
    // dropped never arrive.
    sent.resize(MqttPublisher::MaxPending);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.payloads(ValuesTopic).size(), sent.size(), 20000);
    QCOMPARE(watcher.payloads(ValuesTopic), sent);
    QTRY_COMPARE(publisher.pending(), quint64(0));
    QCOMPARE(publisher.published(), MqttPublisher::MaxPending);
    // Once the backlog clears, a summary reports the 10 samples dropped while acknowledgements
    // lagged.
    QTRY_VERIFY2(said.has(QStringLiteral("MQTT: пропущено 10 отсчётов, пока брокер не успевал их подтверждать")),
                 said.text());
    // A sample with an index never used before (its value is 7500.0) is delivered normally, and
    // the drop count does not grow.
    publisher.publishValues(sample(5000));
    QTRY_COMPARE(watcher.payloads(ValuesTopic).size(), sent.size() + 1);
    QCOMPARE(watcher.payloads(ValuesTopic).constLast(), sample(5000));
    QCOMPARE(publisher.dropped(), quint64(extra));
}

void TestMqttPublisher::stopIsBoundedWhenBrokerHangs()
{
    QVERIFY(startBroker());
    Said said;
    MqttPublisher publisher(localOptions(port), said.sink());
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
    // Begins with nothing pending, so exactly the three samples below wait.
    QTRY_COMPARE(publisher.pending(), quint64(0));

    broker->pause();
    for (int i = 0; i < 3; ++i)
        publisher.publishValues(sample(i));
    QElapsedTimer clock;
    clock.start();
    // stop waits for the "offline" acknowledgement only up to StopWaitMs; 3 s of slack are allowed
    // for the rest of the shutdown.
    publisher.stop();   // "offline" and the three values are never acknowledged
    QVERIFY2(clock.elapsed() < MqttPublisher::StopWaitMs + 3000, QByteArray::number(clock.elapsed()));
    // The timeout line gives the wait as 2 s, and the three unacknowledged samples are reported as
    // dropped.
    QVERIFY2(said.has(QStringLiteral("MQTT: брокер не подтвердил «offline» за 2 с")), said.text());
    QVERIFY2(said.has(QStringLiteral("MQTT: пропущено 3 отсчёта: брокер не подтвердил их получение")), said.text());
    QCOMPARE(publisher.published(), quint64(0));
    QCOMPARE(publisher.dropped(), quint64(3));
    // Resumed so the broker can process what was buffered; the retained status is "offline" either
    // way.
    broker->resume();
    // Sent before the wait ended, or the last will: "offline" either way.
    QCOMPARE(retainedStatus(port), QByteArray("offline"));
}

int main(int argc, char **argv)
{
    // Exactly "--hold <port>" runs the child publisher for lastWillWhenKilled instead of the
    // tests.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return holdPublisher(argc, argv);
    QCoreApplication app(argc, argv);
    TestMqttPublisher test;
    // Records this source file's path, which QtTest uses to find test data next to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mqttpublisher.moc"
