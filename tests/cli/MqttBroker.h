#pragma once
// A real mosquitto broker on 127.0.0.1 for the MQTT tests, over TCP or TLS
// with certificates made here by openssl, and a subscriber of libmosquitto that
// records what arrives. TIVRA_MOSQUITTO names the broker's program (the build
// finds it).
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mosquitto.h>

namespace mqtttest {

// A port nobody listens on (the kernel's choice), free again when returned.
inline quint16 freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    quint16 port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

inline bool accepts(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

inline void dieWithTest(QProcess &p)
{
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A certificate authority and a key and certificate signed by it for the
// subject alternative name `san`, in dir as <name>-ca.crt, <name>.key, <name>.crt.
inline bool makeCertificates(const QString &dir, const QString &name, const QString &san = QStringLiteral("IP:127.0.0.1"))
{
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("openssl %s:\n%s", qPrintable(args.join(u' ')), p.readAll().constData());
            return false;
        }
        return true;
    };
    const QString ext = name + QStringLiteral("-san.cnf");
    QFile extFile(dir + u'/' + ext);
    if (!extFile.open(QIODevice::WriteOnly) || extFile.write("subjectAltName=" + san.toUtf8() + '\n') < 0)
        return false;
    extFile.close();
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
               + QStringList{QStringLiteral("-keyout"), name + QStringLiteral("-ca.key"), QStringLiteral("-out"),
                             name + QStringLiteral("-ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Tivra test CA ") + name})
           && run(QStringList{QStringLiteral("req")} + ecKey
                  + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=Tivra test broker")})
           && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                   QStringLiteral("-CA"), name + QStringLiteral("-ca.crt"), QStringLiteral("-CAkey"),
                   name + QStringLiteral("-ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-extfile"), ext, QStringLiteral("-out"),
                   name + QStringLiteral(".crt")});
}

// Broker settings: the listener speaks TLS only, with <name>'s certificate
// made by makeCertificates() in dir; anonymous clients welcome.
inline QByteArray tlsSettings(const QString &dir, const QString &name)
{
    const auto file = [&](const QString &leaf) { return QFile::encodeName(dir + u'/' + name + leaf); };
    return "allow_anonymous true\ncafile " + file(QStringLiteral("-ca.crt")) + "\ncertfile "
           + file(QStringLiteral(".crt")) + "\nkeyfile " + file(QStringLiteral(".key")) + '\n';
}

// mosquitto on 127.0.0.1:port with a configuration of its own: the listener
// and its user, then `settings` (by default, anonymous clients welcome), then
// a plain listener on plainPort when one is given (the watchers' own beside
// a TLS listener).
class Broker {
public:
    Broker(const QString &dir, quint16 port, const QByteArray &settings, quint16 plainPort = 0)
        : m_config(dir + QStringLiteral("/mosquitto.conf")), m_port(port), m_plainPort(plainPort)
    {
        QFile f(m_config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        // As root mosquitto would become the user "mosquitto", who cannot read the test's folder.
        const passwd *me = ::getpwuid(::getuid());
        f.write(QStringLiteral("listener %1 127.0.0.1\n").arg(port).toUtf8());
        f.write(QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(me ? me->pw_name : "nobody")).toUtf8());
        f.write("persistence false\n");
        f.write(settings.isEmpty() ? QByteArray("allow_anonymous true\n") : settings);
        if (plainPort)
            f.write(QStringLiteral("listener %1 127.0.0.1\n").arg(plainPort).toUtf8());
    }
    ~Broker() { stop(); }

    void start()
    {
        dieWithTest(m_process);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(TIVRA_MOSQUITTO), {QStringLiteral("-c"), m_config});
        m_process.waitForStarted(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool ready() const { return running() && accepts(m_port) && (!m_plainPort || accepts(m_plainPort)); }
    // All it has said so far.
    QByteArray log() { return m_log += m_process.readAll(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // SIGKILL, as the kernel's out-of-memory killer or a power cut ends it:
    // no goodbye to its clients, nothing saved.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // A broker that holds its connections but answers nothing.
    void pause() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    QString m_config;
    quint16 m_port;
    quint16 m_plainPort;
    QProcess m_process;
    QByteArray m_log;
};

struct Message {
    QByteArray topic, payload;
    bool retained = false;
};

// A client of libmosquitto subscribed to a topic filter (QoS 1); subscribes
// again after every reconnect.
class Subscriber {
public:
    Subscriber(quint16 port, const QByteArray &filter, const QByteArray &user = {},
               const QByteArray &password = {})
        : m_filter(filter)
    {
        m_mosq = mosquitto_new(nullptr, true, this);
        if (!user.isEmpty())
            mosquitto_username_pw_set(m_mosq, user.constData(), password.constData());
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *m, void *self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<Subscriber *>(self)->m_filter.constData(), 1);
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<Subscriber *>(self)->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *self, const mosquitto_message *m) {
            auto *s = static_cast<Subscriber *>(self);
            QMutexLocker lock(&s->m_mutex);
            s->m_messages.append({QByteArray(m->topic),
                                  QByteArray(static_cast<const char *>(m->payload), m->payloadlen), m->retain});
        });
        m_ok = mosquitto_connect(m_mosq, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS
               && mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, !m_ok);
        mosquitto_destroy(m_mosq);
    }
    bool ok() const { return m_ok; }
    bool subscribed() const { return m_subscribed; }
    QList<Message> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    QList<QByteArray> payloads(const QByteArray &topic) const
    {
        QList<QByteArray> out;
        for (const Message &m : messages())
            if (m.topic == topic)
                out.append(m.payload);
        return out;
    }

private:
    QByteArray m_filter;
    mosquitto *m_mosq = nullptr;
    bool m_ok = false;
    std::atomic<bool> m_subscribed{false};
    mutable QMutex m_mutex;
    QList<Message> m_messages;
};

} // namespace mqtttest
