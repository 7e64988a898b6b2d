#pragma once
// Samples to an MQTT broker through libmosquitto, on the library's own network
// thread: PREFIX/values (QoS 1, JSON), PREFIX/status retained "online" on every
// connect and "offline" as the last will and on a clean stop.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct mosquitto;

struct MqttOptions {
    QString host;
    int port = 0;          // 0: 8883 with TLS, else 1883
    QString topic;         // the prefix of PREFIX/values and PREFIX/status
    QString username;
    QString passwordFile;  // its first line is the password
    QString tlsCa;         // a CA certificate file; TLS when set
    QString clientId;      // empty: "tivra-cli-<host name>-<pid>"
};

// "HOST[:PORT]", also "[v6addr]:PORT"; port 0 when none is given. False with a
// Russian message for a bad one.
bool ParseMqttAddress(const QString &text, QString &host, int &port, QString *error);

class MqttPublisher {
public:
    // One line for standard error; may be called from libmosquitto's thread.
    using Say = std::function<void(const QString &line)>;

    // Seconds of silence after which the client pings; the broker sends the
    // last will after 1.5 times that without a word from us. libmosquitto's least.
    static constexpr int KeepAliveSeconds = 5;
    // Messages handed to the library and not yet acknowledged by the broker
    // beyond which new samples are dropped.
    static constexpr quint64 MaxPending = 1000;
    // Pauses between connection attempts: doubling until the first connection
    // has begun, then libmosquitto's own (growing as the square of the attempts).
    static constexpr int RetryMinSeconds = 1;
    static constexpr int RetryMaxSeconds = 30;
    // How long stop() waits for the broker to acknowledge "offline".
    static constexpr int StopWaitMs = 2000;

    MqttPublisher(MqttOptions options, Say say);
    ~MqttPublisher();   // stop()
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // Checks the options, reads the password file, starts connecting in the
    // background. False only for bad options or unreadable files, never
    // because the broker is away.
    bool start(QString *error);
    // Never blocks. Call start(), publishValues() and stop() from one thread.
    void publishValues(const QByteArray &json);
    // "offline" (retained) when connected, waited for at most StopWaitMs;
    // then disconnects and ends the network thread.
    void stop();

    quint64 published() const { return m_published; }   // samples handed over for sending
    quint64 dropped() const { return m_dropped; }       // samples not sent
    quint64 pending() const { return m_pending; }       // messages not yet acknowledged
    bool connected() const { return m_connected; }

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    void connectFirst();
    bool fail(QString *error, const QString &text);
    bool publish(const QByteArray &topic, const QByteArray &payload, bool retain);
    void tell(const QString &line) const;
    QString where() const;
    void reportOfflineDrops();

    MqttOptions m_options;
    Say m_say;
    QByteArray m_valuesTopic, m_statusTopic;
    mosquitto *m_mosq = nullptr;
    bool m_looping = false;

    // Whether on_connect may still announce "online": set under m_statusMutex
    // together with the last status published.
    std::mutex m_statusMutex;
    bool m_stopping = false;

    std::thread m_connector;
    std::mutex m_connectMutex;
    std::condition_variable m_connectWake;
    bool m_connectQuit = false;

    std::mutex m_pendingMutex;
    std::condition_variable m_drained;

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_everConnected{false};
    std::atomic<bool> m_toldAway{false};
    std::atomic<bool> m_tlsFailed{false};
    std::atomic<bool> m_backlogFull{false};
    std::atomic<int> m_lastRefusal{0};
    std::atomic<quint64> m_pending{0};
    std::atomic<quint64> m_published{0};
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_droppedOffline{0};   // since last said
    std::atomic<quint64> m_droppedBacklog{0};   // since last said
};
