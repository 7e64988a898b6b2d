#include "cli/MqttPublisher.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include <mosquitto.h>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace {
// MQTT strings (user name, password, topic) are at most this many bytes.
constexpr qsizetype MaxMqttString = 65535;

void initLibrary()
{
    static const int once = [] { return mosquitto_lib_init(); }();
    Q_UNUSED(once);
}

void wipe(QByteArray &bytes)
{
    volatile char *p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

// The first line of the file (without "\n" or "\r\n"), NUL-terminated in
// buffer; read unbuffered so that no copy of it is left behind in Qt's buffers.
bool readFirstLine(const QString &path, QByteArray &buffer, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *why = QFile::exists(path) ? QStringLiteral("нет прав на чтение") : QStringLiteral("файл не найден");
        return false;
    }
    buffer = QByteArray(MaxMqttString + 2, '\0');
    qsizetype size = 0;
    while (size < buffer.size()) {
        const qint64 n = file.read(buffer.data() + size, buffer.size() - size);
        if (n < 0) {
            *why = QStringLiteral("ошибка чтения");
            return false;
        }
        if (n == 0)
            break;
        const bool newline = std::memchr(buffer.constData() + size, '\n', size_t(n)) != nullptr;
        size += qsizetype(n);
        if (newline)
            break;
    }
    const char *end = static_cast<const char *>(std::memchr(buffer.constData(), '\n', size_t(size)));
    qsizetype length = end ? end - buffer.constData() : size;
    if (length > 0 && buffer.at(length - 1) == '\r')
        --length;
    if (length > MaxMqttString) {
        *why = QStringLiteral("пароль длиннее %1 байт").arg(MaxMqttString);
        return false;
    }
    std::memset(buffer.data() + length, 0, size_t(buffer.size() - length));
    return true;
}

QString refusal(int rc)
{
    switch (rc) {
    case 1: return QStringLiteral("версия протокола не поддерживается");
    case 2: return QStringLiteral("идентификатор клиента отвергнут");
    case 3: return QStringLiteral("служба недоступна");
    case 4: return QStringLiteral("неверное имя пользователя или пароль");
    case 5: return QStringLiteral("нет права на подключение");
    default: return QStringLiteral("код %1").arg(rc);
    }
}

// "пропущен 1 отсчёт", "пропущено 3 отсчёта", "пропущено 5 отсчётов".
QString skipped(quint64 n)
{
    const quint64 last = n % 10, lastTwo = n % 100;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("пропущен %1 отсчёт").arg(n);
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("пропущено %1 отсчёта").arg(n);
    return QStringLiteral("пропущено %1 отсчётов").arg(n);
}

const QString Retrying = QStringLiteral("повторяю подключение с паузами от %1 до %2 с")
                             .arg(MqttPublisher::RetryMinSeconds)
                             .arg(MqttPublisher::RetryMaxSeconds);
}

bool ParseMqttAddress(const QString &text, QString &host, int &port, QString *error)
{
    const auto bad = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Неверный адрес брокера MQTT «%1»: %2").arg(text, why);
        return false;
    };
    QString h, p;
    bool hasPort = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return bad(QStringLiteral("нет закрывающей скобки «]»"));
        h = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return bad(QStringLiteral("после «]» ожидается «:ПОРТ»"));
            p = rest.mid(1);
            hasPort = true;
        }
        static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f.]*:[0-9A-Fa-f:.]*(%[A-Za-z0-9._-]+)?$"));
        if (!v6.match(h).hasMatch())
            return bad(QStringLiteral("в квадратных скобках ожидается адрес IPv6"));
    } else {
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0 && text.indexOf(u':', colon + 1) >= 0)
            return bad(QStringLiteral("адрес IPv6 пишется в квадратных скобках, например [::1]:1883"));
        h = colon < 0 ? text : text.left(colon);
        if (colon >= 0) {
            p = text.mid(colon + 1);
            hasPort = true;
        }
        if (h.isEmpty())
            return bad(QStringLiteral("не указан узел"));
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]+$"));
        if (!name.match(h).hasMatch())
            return bad(QStringLiteral("в имени узла допустимы латинские буквы, цифры, «.», «-» и «_»"));
    }
    int number = 0;
    if (hasPort) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(p).hasMatch() || (number = p.toInt()) < 1 || number > 65535)
            return bad(QStringLiteral("порт — число от 1 до 65535"));
    }
    host = h;
    port = number;
    return true;
}

MqttPublisher::MqttPublisher(MqttOptions options, Say say)
    : m_options(std::move(options)), m_say(std::move(say))
{
}

MqttPublisher::~MqttPublisher()
{
    stop();
}

bool MqttPublisher::fail(QString *error, const QString &text)
{
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    if (error)
        *error = text;
    return false;
}

void MqttPublisher::tell(const QString &line) const
{
    if (m_say)
        m_say(line);
}

QString MqttPublisher::where() const
{
    const QString host = m_options.host.contains(u':') ? u'[' + m_options.host + u']' : m_options.host;
    return host + u':' + QString::number(m_options.port);
}

bool MqttPublisher::start(QString *error)
{
    if (m_mosq)
        return fail(error, QStringLiteral("MQTT: публикация уже запущена"));
    initLibrary();
    m_stopping = false;

    static const QRegularExpression space(QStringLiteral("[\\s\\x00-\\x1f]"));
    if (m_options.host.isEmpty() || m_options.host.contains(space))
        return fail(error, QStringLiteral("MQTT: не указан узел брокера"));
    if (m_options.port < 0 || m_options.port > 65535)
        return fail(error, QStringLiteral("MQTT: порт — число от 1 до 65535"));
    if (m_options.port == 0)
        m_options.port = m_options.tlsCa.isEmpty() ? 1883 : 8883;

    if (m_options.topic.isEmpty())
        return fail(error, QStringLiteral("MQTT: не указан префикс тем (--topic)"));
    if (m_options.topic.startsWith(u'$'))
        return fail(error, QStringLiteral("MQTT: темы, начинающиеся с «$», зарезервированы брокером"));
    m_valuesTopic = (m_options.topic + QStringLiteral("/values")).toUtf8();
    m_statusTopic = (m_options.topic + QStringLiteral("/status")).toUtf8();
    if (mosquitto_pub_topic_check(m_valuesTopic.constData()) != MOSQ_ERR_SUCCESS
        || m_valuesTopic.contains('\0'))
        return fail(error, QStringLiteral("MQTT: недопустимый префикс тем «%1» (знаки «+» и «#» в нём запрещены)")
                               .arg(m_options.topic));

    if (!m_options.passwordFile.isEmpty() && m_options.username.isEmpty())
        return fail(error, QStringLiteral("MQTT: файл пароля задан без имени пользователя (--username)"));

    QString clientId = m_options.clientId;
    if (clientId.isEmpty()) {
        const QString machine = QSysInfo::machineHostName();
        clientId = machine.isEmpty()
                       ? QStringLiteral("tivra-cli-%1").arg(QCoreApplication::applicationPid())
                       : QStringLiteral("tivra-cli-%1-%2").arg(machine).arg(QCoreApplication::applicationPid());
    }
    m_mosq = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!m_mosq)
        return fail(error, QStringLiteral("MQTT: недопустимый идентификатор клиента «%1»").arg(clientId));

    if (!m_options.username.isEmpty()) {
        QByteArray password;
        if (!m_options.passwordFile.isEmpty()) {
            QString why;
            const bool read = readFirstLine(m_options.passwordFile, password, &why);
            if (!read) {
                wipe(password);
                return fail(error, QStringLiteral("MQTT: не удаётся прочитать файл пароля «%1»: %2")
                                       .arg(m_options.passwordFile, why));
            }
        }
        // libmosquitto keeps its own copy for reconnecting; ours goes at once.
        const int rc = mosquitto_username_pw_set(m_mosq, m_options.username.toUtf8().constData(),
                                                 password.isNull() ? nullptr : password.constData());
        wipe(password);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(error, QStringLiteral("MQTT: недопустимое имя пользователя или пароль (не UTF-8 или слишком длинные)"));
    }

    if (!m_options.tlsCa.isEmpty()) {
        QFile ca(m_options.tlsCa);
        if (!ca.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("MQTT: не удаётся прочитать сертификат «%1»").arg(m_options.tlsCa));
        ca.close();
        if (mosquitto_tls_set(m_mosq, QFile::encodeName(m_options.tlsCa).constData(), nullptr, nullptr, nullptr,
                              nullptr)
            != MOSQ_ERR_SUCCESS)
            return fail(error, QStringLiteral("MQTT: не удаётся включить TLS с сертификатом «%1»").arg(m_options.tlsCa));
    }

    static const char offline[] = "offline";
    if (mosquitto_will_set(m_mosq, m_statusTopic.constData(), int(sizeof offline - 1), offline, 1, true)
        != MOSQ_ERR_SUCCESS)
        return fail(error, QStringLiteral("MQTT: не удаётся задать последнее сообщение «offline»"));
    mosquitto_reconnect_delay_set(m_mosq, RetryMinSeconds, RetryMaxSeconds, true);
    mosquitto_connect_callback_set(m_mosq, onConnect);
    mosquitto_disconnect_callback_set(m_mosq, onDisconnect);
    mosquitto_publish_callback_set(m_mosq, onPublish);
    mosquitto_log_callback_set(m_mosq, onLog);

    tell(QStringLiteral("MQTT: подключение к %1").arg(where()));
#ifndef _WIN32
    // The threads inherit this thread's signal mask: with SIGPIPE blocked
    // there, a write to a socket the broker closed (TLS writes without
    // MSG_NOSIGNAL) returns an error instead of ending the program.
    sigset_t pipe, saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
#endif
    // The network thread first, so that every packet is written there, then
    // the first connection from a thread of ours (name look-up included).
    const int loop = mosquitto_loop_start(m_mosq);
    if (loop == MOSQ_ERR_SUCCESS) {
        m_connectQuit = false;
        m_connector = std::thread([this] { connectFirst(); });
    }
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
    if (loop != MOSQ_ERR_SUCCESS)
        return fail(error, QStringLiteral("MQTT: не удаётся начать подключение к %1").arg(where()));
    m_looping = true;
    return true;
}

// libmosquitto's network thread waits until a connection has begun, and
// retries only those that began: one that fails at once (name not found, no
// route) is retried here, with pauses doubling from 1 to 30 s.
void MqttPublisher::connectFirst()
{
    const QByteArray host = m_options.host.toUtf8();
    int pause = RetryMinSeconds;
    for (;;) {
        const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_options.port, KeepAliveSeconds);
        if (rc == MOSQ_ERR_SUCCESS)
            return;
        if (rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI) {
            tell(QStringLiteral("MQTT: не удаётся подключиться к %1 (код libmosquitto %2)").arg(where()).arg(rc));
            return;
        }
        if (!m_toldAway.exchange(true))
            tell(rc == MOSQ_ERR_EAI ? QStringLiteral("MQTT: узел «%1» не найден; %2").arg(m_options.host, Retrying)
                                    : QStringLiteral("MQTT: брокер %1 пока недоступен; %2").arg(where(), Retrying));
        std::unique_lock<std::mutex> lock(m_connectMutex);
        if (m_connectWake.wait_for(lock, std::chrono::seconds(pause), [this] { return m_connectQuit; }))
            return;
        pause = std::min(pause * 2, RetryMaxSeconds);
    }
}

bool MqttPublisher::publish(const QByteArray &topic, const QByteArray &payload, bool retain)
{
    if (payload.size() > INT_MAX)
        return false;
    ++m_pending;
    if (mosquitto_publish(m_mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1, retain)
        != MOSQ_ERR_SUCCESS) {
        --m_pending;
        return false;
    }
    return true;
}

void MqttPublisher::publishValues(const QByteArray &json)
{
    if (!m_mosq || !m_connected) {
        ++m_dropped;
        ++m_droppedOffline;
        return;
    }
    if (m_pending >= MaxPending) {
        ++m_dropped;
        ++m_droppedBacklog;
        if (!m_backlogFull.exchange(true))
            tell(QStringLiteral("MQTT: брокер не успевает подтверждать сообщения (ждут подтверждения %1), "
                                 "новые отсчёты пропускаются")
                      .arg(MaxPending));
        return;
    }
    if (!publish(m_valuesTopic, json, false)) {
        ++m_dropped;
        ++m_droppedOffline;
        return;
    }
    ++m_published;
}

void MqttPublisher::reportOfflineDrops()
{
    if (const quint64 n = m_droppedOffline.exchange(0))
        tell(QStringLiteral("MQTT: %1, пока брокер был недоступен").arg(skipped(n)));
}

void MqttPublisher::stop()
{
    if (!m_mosq)
        return;
    {
        std::lock_guard<std::mutex> lock(m_connectMutex);
        m_connectQuit = true;
    }
    m_connectWake.notify_all();
    if (m_connector.joinable())
        m_connector.join();
    bool offlineSent = false;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_stopping = true;
        if (m_connected)
            offlineSent = publish(m_statusTopic, QByteArrayLiteral("offline"), true);
    }
    bool acknowledged = false;
    if (offlineSent) {
        std::unique_lock<std::mutex> lock(m_pendingMutex);
        acknowledged = m_drained.wait_for(lock, std::chrono::milliseconds(StopWaitMs), [this] { return m_pending == 0; });
        if (!acknowledged)
            tell(QStringLiteral("MQTT: брокер не подтвердил «offline» за %1 с").arg(StopWaitMs / 1000));
    }
    mosquitto_disconnect(m_mosq);
    if (m_looping)   // a thread still connecting or waiting to retry is cancelled
        mosquitto_loop_stop(m_mosq, !acknowledged);
    m_looping = false;
    m_connected = false;
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    reportOfflineDrops();
    if (const quint64 n = m_droppedBacklog.exchange(0))
        tell(QStringLiteral("MQTT: %1, пока брокер не успевал их подтверждать").arg(skipped(n)));
    if (offlineSent)
        tell(QStringLiteral("MQTT: отключено от %1").arg(where()));
}

void MqttPublisher::onConnect(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<MqttPublisher *>(self);
    if (rc != 0) {
        // Said once per reason; the retries go on quietly.
        if (p->m_lastRefusal.exchange(rc) != rc)
            p->tell(QStringLiteral("MQTT: брокер %1 отказал в соединении: %2; %3").arg(p->where(), refusal(rc), Retrying));
        return;
    }
    p->m_lastRefusal = 0;
    p->m_everConnected = true;
    {
        std::lock_guard<std::mutex> lock(p->m_statusMutex);
        if (p->m_stopping)
            return;
        p->publish(p->m_statusTopic, QByteArrayLiteral("online"), true);
        p->m_connected = true;
    }
    p->tell(QStringLiteral("MQTT: соединение с %1 установлено").arg(p->where()));
    p->reportOfflineDrops();
}

void MqttPublisher::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<MqttPublisher *>(self);
    const bool was = p->m_connected.exchange(false);
    if (rc == 0)
        return;
    if (was)
        p->tell(QStringLiteral("MQTT: соединение с %1 потеряно; %2").arg(p->where(), Retrying));
    else if (!p->m_everConnected && p->m_lastRefusal == 0 && !p->m_toldAway.exchange(true))
        p->tell(QStringLiteral("MQTT: брокер %1 пока недоступен; %2").arg(p->where(), Retrying));
}

void MqttPublisher::onLog(mosquitto *, void *self, int, const char *text)
{
    // A failed TLS handshake or TLS error ends libmosquitto's network thread
    // with no other callback: said once, with OpenSSL's words.
    static const char tlsError[] = "OpenSSL Error";
    if (std::strncmp(text, tlsError, sizeof tlsError - 1) != 0)
        return;
    auto *p = static_cast<MqttPublisher *>(self);
    if (!p->m_tlsFailed.exchange(true))
        p->tell(QStringLiteral("MQTT: TLS-соединение с %1 не установлено (%2); подключение прекращено")
                    .arg(p->where(), QString::fromUtf8(text)));
}

void MqttPublisher::onPublish(mosquitto *, void *self, int)
{
    auto *p = static_cast<MqttPublisher *>(self);
    const quint64 left = --p->m_pending;
    if (left == 0) {
        std::lock_guard<std::mutex> lock(p->m_pendingMutex);
        p->m_drained.notify_all();
    }
    if (left <= MaxPending / 2 && p->m_backlogFull.exchange(false)) {
        if (const quint64 n = p->m_droppedBacklog.exchange(0))
            p->tell(QStringLiteral("MQTT: %1, пока брокер не успевал их подтверждать").arg(skipped(n)));
    }
}
