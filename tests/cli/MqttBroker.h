#pragma once
// A real mosquitto broker on 127.0.0.1 for the MQTT tests, and a subscriber of
// libmosquitto that records what arrives. TIVRA_MOSQUITTO names the broker's
// program (the build finds it).
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QString>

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

// mosquitto on 127.0.0.1:port with a configuration of its own: the listener
// and its user, then `settings` (by default, anonymous clients welcome).
class Broker {
public:
    Broker(const QString &dir, quint16 port, const QByteArray &settings)
        : m_config(dir + QStringLiteral("/mosquitto.conf")), m_port(port)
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
    bool ready() const { return running() && accepts(m_port); }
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
    // A broker that holds its connections but answers nothing.
    void pause() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    QString m_config;
    quint16 m_port;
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
