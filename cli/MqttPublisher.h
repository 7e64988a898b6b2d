#pragma once
// Samples to an MQTT broker through libmosquitto, on a network thread of ours:
// PREFIX/values (QoS 1, JSON), PREFIX/status retained "online" on every
// connect and "offline" as the last will and on a clean stop.
//
// Each connection is a client of its own: whatever ends one (the broker
// killed, a TLS read error, a refusal) ends its client, and the thread makes
// the next one after a pause, over TLS as over TCP. Messages the broker had
// not acknowledged go with the client, counted as dropped, never sent later.
#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct mosquitto;
struct ssl_ctx_st;

struct MqttOptions {
    QString host;
    int port = 0;          // 0: 8883 with TLS, else 1883
    QString topic;         // the prefix of PREFIX/values and PREFIX/status
    QString username;
    QString passwordFile;  // its first line is the password
    QString tlsCa;         // a CA certificate file; TLS when set
    QString clientId;      // empty: "tivra-cli-<host name>-<pid>"
    // Seconds the broker may refuse the connection (a wrong password, no
    // right to connect) before publishing ends as failed; a broker whose
    // password store or access plug-in comes up late refuses for a while.
    int refusalLimitSeconds = 300;
};

// "HOST[:PORT]", also "[v6addr]:PORT"; port 0 when none is given. False with a
// Russian message for a bad one.
bool ParseMqttAddress(const QString &text, QString &host, int &port, QString *error);

class MqttPublisher {
public:
    // One line for standard error; may be called from the network thread.
    using Say = std::function<void(const QString &line)>;

    // Seconds of silence after which the client pings; the broker sends the
    // last will after 1.5 times that without a word from us. A connection not
    // taken by the broker within it is given up. libmosquitto's least.
    static constexpr int KeepAliveSeconds = 5;
    // Values handed to the library and not yet acknowledged by the broker
    // beyond which new samples are dropped.
    static constexpr quint64 MaxPending = 1000;
    // Pauses between connection attempts: RetryMinSeconds times the square of
    // the failed attempts in a row (1, 4, 9 s ...), at most RetryMaxSeconds.
    static constexpr int RetryMinSeconds = 1;
    static constexpr int RetryMaxSeconds = 30;
    // How long stop() waits for the broker to acknowledge "offline" and the
    // values before it.
    static constexpr int StopWaitMs = 2000;

    MqttPublisher(MqttOptions options, Say say);
    ~MqttPublisher();   // stop()
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // Checks the options, reads the password file and the CA file, starts
    // connecting in the background. False only for bad options or files,
    // never because the broker is away.
    bool start(QString *error);
    // Never blocks. Call start(), publishValues() and stop() from one thread.
    void publishValues(const QByteArray &json);
    // "offline" (retained) when connected, waited for at most StopWaitMs;
    // then disconnects and ends the network thread. Values still not
    // acknowledged count as dropped.
    void stop();

    quint64 published() const { return m_published; }   // values the broker acknowledged
    quint64 dropped() const { return m_dropped; }       // values it never did
    quint64 pending() const { return m_pending; }       // values handed over, awaiting acknowledgement
    bool connected() const { return m_connected; }
    // Publishing has ended for a reason no retry mends (the broker's
    // certificate refused, a client certificate demanded, refusals for longer
    // than the limit); said once.
    bool failed() const { return m_failed; }

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    static int onVerify(int ok, struct x509_store_ctx_st *store);
    bool fail(QString *error, const QString &text);
    bool setUpTls(QString *error);
    mosquitto *newClient(QString *why);
    void run(mosquitto *first);
    void endConnection(mosquitto *client);
    bool afterFailure(bool wasConnected, int rc);
    void problem(const QString &key, const QString &line);
    void giveUp(const QString &why);
    void tell(const QString &line) const;
    QString where() const;
    void reportDrops();

    MqttOptions m_options;
    Say m_say;
    QByteArray m_clientId, m_username, m_valuesTopic, m_statusTopic;
    // Kept for the next connections, each a new client; wiped by stop().
    QByteArray m_password;
    bool m_hasPassword = false;
    ssl_ctx_st *m_tls = nullptr;
    bool m_started = false;
    std::thread m_thread;

    // The client of the connection now, the values it holds unacknowledged
    // (by message id) and the status message in flight: shared by the
    // caller's thread and the network thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    mosquitto *m_client = nullptr;
    QSet<int> m_unacked;
    int m_statusMid = 0;
    bool m_statusAcked = true;
    bool m_stopping = false;
    std::atomic<bool> m_quit{false};

    // The network thread's own: what the connection now has seen.
    bool m_up = false;
    int m_refusal = 0;
    qint64 m_refusingSinceMs = -1;
    QString m_lastProblem;
    std::atomic<int> m_verifyError{0};
    std::atomic<unsigned long> m_tlsError{0};

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_backlogFull{false};
    std::atomic<quint64> m_pending{0};
    std::atomic<quint64> m_published{0};
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_droppedOffline{0};   // since last said
    std::atomic<quint64> m_droppedBacklog{0};   // since last said
    std::atomic<quint64> m_droppedUnacked{0};   // since last said
};
