/*
 * Publishes sample JSON to an MQTT broker through libmosquitto from a thread this class owns, with
 * a fresh client for each connection. start() checks the options, reads the password and CA files,
 * and builds the first client on the caller's thread so that its errors come back to the caller;
 * then it launches run(). run() connects and drives mosquitto_loop until the connection ends, then
 * passes it to endConnection() and afterFailure(), and waits a growing pause before the next
 * client. The callbacks onConnect, onPublish, onLog and onVerify record what each attempt saw.
 * m_mutex guards the current client, the unacknowledged message ids and the status message, which
 * publishValues() and stop() share with the network thread through m_wake.
 */
#include "cli/MqttPublisher.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <mosquitto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace {
// MQTT strings (user name, password, topic) are at most this many bytes.
constexpr qsizetype MaxMqttString = 65535;

// The function-local static makes mosquitto_lib_init run once per process, even across repeated
// start() calls; the language guarantees that this initialisation is thread-safe.
void initLibrary()
{
    static const int once = [] { return mosquitto_lib_init(); }();
    Q_UNUSED(once);
}

// Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead stores
// before the buffer is released.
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
    // The two bytes beyond the limit let a maximal line followed by "\r\n" be read whole. Example:
    // 65535 bytes plus "\r\n" fill all 65537 bytes, the '\r' is stripped, and the line is
    // accepted. A 65536-byte line with no newline yields length 65537 and is refused.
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
        // Only the bytes just read are searched, and reading stops at the first chunk holding a
        // newline, so the rest of the file is mostly left unread.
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
    // Zeroes everything after the line: this is the terminating NUL and any following lines read
    // with it, so only the password stays in memory. An empty first line gives an empty password.
    std::memset(buffer.data() + length, 0, size_t(buffer.size() - length));
    return true;
}

QString refusal(int rc)
{
    // Codes 1 to 5 are the MQTT 3.1.1 CONNACK refusals; any other code is shown by its number.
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
    // Russian plural forms follow the last digit and the last two digits. 21 gives "отсчёт". 22
    // gives "отсчёта". 11, 12 and 112 fall into the teen exception and, like 25, get "отсчётов".
    const quint64 last = n % 10, lastTwo = n % 100;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("пропущен %1 отсчёт").arg(n);
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("пропущено %1 отсчёта").arg(n);
    return QStringLiteral("пропущено %1 отсчётов").arg(n);
}

// How long one wait for the socket lasts; a publish or stop() cuts it short.
constexpr int LoopWaitMs = 1000;
// After stop(), how long a connection may take to say DISCONNECT.
constexpr int QuitGraceMs = 1000;

qint64 monotonicMs()
{
    // steady_clock is used so that refusal windows and the stop grace period do not move when the
    // wall clock is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Built once from the retry constants, giving "... от 1 до 30 с".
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
    // Examples: "[fe80::1%eth0]:1883" gives host "fe80::1%eth0" and port 1883; "broker" gives port
    // 0; "broker:" fails on the empty port.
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
        // Checks only the shape: hex digits, dots and at least one colon, with an optional zone
        // after '%'. "::1" passes, while "abc" fails because it has no colon.
        static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f.]*:[0-9A-Fa-f:.]*(%[A-Za-z0-9._-]+)?$"));
        if (!v6.match(h).hasMatch())
            return bad(QStringLiteral("в квадратных скобках ожидается адрес IPv6"));
    } else {
        const qsizetype colon = text.indexOf(u':');
        // A second colon means an unbracketed IPv6 address; it is refused rather than split at its
        // first colon.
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
        // At most five digits keeps toInt from overflowing. "00080" gives 80; "0" and "70000" fall
        // outside 1..65535 and are refused.
        if (!digits.match(p).hasMatch() || (number = p.toInt()) < 1 || number > 65535)
            return bad(QStringLiteral("порт — число от 1 до 65535"));
    }
    // The outputs are written only on success; on failure the caller's host and port are left as
    // they were.
    host = h;
    port = number;
    return true;
}

namespace {
// What a refused certificate says, by OpenSSL's verification result.
QString verifyText(int code, const QString &host, const QString &ca)
{
    // Host and IP mismatches share one text, and the chain-trust failures are all put down to the
    // CA file; any other code is reported by its number.
    switch (code) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("он выдан не для узла «%1»").arg(host);
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("срок его действия истёк");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("срок его действия ещё не начался (верны ли часы компьютера?)");
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QStringLiteral("он не подписан центром сертификации из «%1»").arg(ca);
    default:
        return QStringLiteral("проверка не пройдена (код проверки OpenSSL %1)").arg(code);
    }
}
}

MqttPublisher::MqttPublisher(MqttOptions options, Say say)
    : m_options(std::move(options)), m_say(std::move(say))
{
}

MqttPublisher::~MqttPublisher()
{
    stop();
}

// Releases the TLS context and wipes the password, so a failed start() keeps neither. It always
// returns false so that callers can write return fail(...).
bool MqttPublisher::fail(QString *error, const QString &text)
{
    if (m_tls) {
        SSL_CTX_free(m_tls);
        m_tls = nullptr;
    }
    wipe(m_password);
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
    // A colon marks an IPv6 host, which is bracketed as ParseMqttAddress reads it: "::1" with port
    // 1883 gives "[::1]:1883".
    const QString host = m_options.host.contains(u':') ? u'[' + m_options.host + u']' : m_options.host;
    return host + u':' + QString::number(m_options.port);
}

bool MqttPublisher::start(QString *error)
{
    if (m_started) {   // the running one's files stay as they are
        if (error)
            *error = QStringLiteral("MQTT: публикация уже запущена");
        return false;
    }
    initLibrary();

    // Whitespace and control characters are refused, since the host name is handed to the library
    // as a C string.
    static const QRegularExpression space(QStringLiteral("[\\s\\x00-\\x1f]"));
    if (m_options.host.isEmpty() || m_options.host.contains(space))
        return fail(error, QStringLiteral("MQTT: не указан узел брокера"));
    if (m_options.port < 0 || m_options.port > 65535)
        return fail(error, QStringLiteral("MQTT: порт — число от 1 до 65535"));
    // Example: a CA file given with no port makes 8883; with no CA file it makes 1883.
    if (m_options.port == 0)
        m_options.port = m_options.tlsCa.isEmpty() ? 1883 : 8883;

    if (m_options.topic.isEmpty())
        return fail(error, QStringLiteral("MQTT: не указан префикс тем (--topic)"));
    if (m_options.topic.startsWith(u'$'))
        return fail(error, QStringLiteral("MQTT: темы, начинающиеся с «$», зарезервированы брокером"));
    m_valuesTopic = (m_options.topic + QStringLiteral("/values")).toUtf8();
    m_statusTopic = (m_options.topic + QStringLiteral("/status")).toUtf8();
    // The status topic shares this prefix with a fixed suffix, so checking one is enough. The
    // embedded-NUL test is needed because the library reads the topic as a C string and would stop
    // at a NUL.
    if (mosquitto_pub_topic_check(m_valuesTopic.constData()) != MOSQ_ERR_SUCCESS
        || m_valuesTopic.contains('\0'))
        return fail(error, QStringLiteral("MQTT: недопустимый префикс тем «%1» (знаки «+» и «#» в нём запрещены)")
                               .arg(m_options.topic));

    if (!m_options.passwordFile.isEmpty() && m_options.username.isEmpty())
        return fail(error, QStringLiteral("MQTT: файл пароля задан без имени пользователя (--username)"));

    QString clientId = m_options.clientId;
    if (clientId.isEmpty()) {
        const QString machine = QSysInfo::machineHostName();
        // Example: "tivra-cli-lab1-4321"; when the machine has no host name it is just
        // "tivra-cli-4321".
        clientId = machine.isEmpty()
                       ? QStringLiteral("tivra-cli-%1").arg(QCoreApplication::applicationPid())
                       : QStringLiteral("tivra-cli-%1-%2").arg(machine).arg(QCoreApplication::applicationPid());
    }
    m_clientId = clientId.toUtf8();
    m_username = m_options.username.toUtf8();
    m_hasPassword = !m_options.passwordFile.isEmpty();
    if (m_hasPassword) {
        QString why;
        if (!readFirstLine(m_options.passwordFile, m_password, &why))
            return fail(error, QStringLiteral("MQTT: не удаётся прочитать файл пароля «%1»: %2")
                                   .arg(m_options.passwordFile, why));
    }
    // setUpTls() calls fail() itself, so the context and password are already cleaned up when it
    // returns false.
    if (!m_options.tlsCa.isEmpty() && !setUpTls(error))
        return false;

    // The first client checks what libmosquitto checks (the identifier, the
    // user name and password as UTF-8 and their lengths).
    QString why;
    mosquitto *first = newClient(&why);
    if (!first)
        return fail(error, QStringLiteral("MQTT: ") + why);

    // Per-run state is reset here, so a publisher restarted after stop() does not carry old
    // refusals or a failed flag.
    m_stopping = false;
    m_quit = false;
    m_failed = false;
    m_refusingSinceMs = -1;
    m_lastProblem.clear();
    tell(QStringLiteral("MQTT: подключение к %1").arg(where()));
#ifndef _WIN32
    // The thread inherits this thread's signal mask: with SIGPIPE blocked
    // there, a write to a socket the broker closed (TLS writes without
    // MSG_NOSIGNAL) returns an error instead of ending the program.
    sigset_t pipe, saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
#endif
    // The thread takes ownership of first; run() destroys it, even when stop() comes before it is
    // used.
    m_thread = std::thread([this, first] { run(first); });
#ifndef _WIN32
    // The old mask is restored right after the thread is created, so only the network thread keeps
    // SIGPIPE blocked.
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
    // m_started is set only once the thread exists, so stop() joins only a thread that was
    // started.
    m_started = true;
    return true;
}

// A TLS context of ours for every connection: the CA file loaded into it
// here, so that a file without a certificate is found at once, and OpenSSL's
// checks of the broker's certificate: signed by that CA, for the host named.
bool MqttPublisher::setUpTls(QString *error)
{
    // The file is opened first so that a missing or unreadable file is reported in the program's
    // own words before OpenSSL is involved.
    QFile ca(m_options.tlsCa);
    if (!ca.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("MQTT: не удаётся прочитать сертификат «%1»").arg(m_options.tlsCa));
    ca.close();
    m_tls = SSL_CTX_new(TLS_client_method());
    if (!m_tls)
        return fail(error, QStringLiteral("MQTT: не удаётся включить TLS"));
    SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION);
    if (SSL_CTX_load_verify_locations(m_tls, QFile::encodeName(m_options.tlsCa).constData(), nullptr) != 1) {
        // The error queue is cleared so this failure is not left behind on this thread for later
        // OpenSSL calls.
        ERR_clear_error();
        return fail(error, QStringLiteral("MQTT: в файле «%1» нет сертификата центра сертификации (PEM)").arg(m_options.tlsCa));
    }
    // onVerify records why a chain was refused but passes OpenSSL's verdict through unchanged.
    SSL_CTX_set_verify(m_tls, SSL_VERIFY_PEER, onVerify);
    // Lets onVerify find this publisher from the SSL context of a connection.
    SSL_CTX_set_app_data(m_tls, this);
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(m_tls);
    // An IPv6 address's zone ("%eth0") is no part of the address in the certificate.
    const QByteArray address = m_options.host.section(u'%', 0, 0).toUtf8();
    if (X509_VERIFY_PARAM_set1_ip_asc(param, address.constData()) != 1) {
        ERR_clear_error();
        const QByteArray name = m_options.host.toUtf8();
        if (X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) != 1)
            return fail(error, QStringLiteral("MQTT: не удаётся включить TLS для узла «%1»").arg(m_options.host));
    }
    return true;
}

mosquitto *MqttPublisher::newClient(QString *why)
{
    // Each client starts with a clean session, and this is the userdata handed to every callback.
    mosquitto *m = mosquitto_new(m_clientId.constData(), true, this);
    if (!m) {
        *why = QStringLiteral("недопустимый идентификатор клиента «%1»").arg(QString::fromUtf8(m_clientId));
        return nullptr;
    }
    const auto bad = [&](const QString &text) {
        mosquitto_destroy(m);
        *why = text;
        return nullptr;
    };
    // Published from the caller's thread while this thread runs the loop.
    if (mosquitto_threaded_set(m, true) != MOSQ_ERR_SUCCESS)
        return bad(QStringLiteral("не удаётся создать клиент MQTT"));
    // The password is passed only when a file was given; readFirstLine left it NUL-terminated.
    if (!m_username.isEmpty()
        && mosquitto_username_pw_set(m, m_username.constData(), m_hasPassword ? m_password.constData() : nullptr)
               != MOSQ_ERR_SUCCESS)
        return bad(QStringLiteral("недопустимое имя пользователя или пароль (не UTF-8 или слишком длинные)"));
    // Ours, so that a refused certificate is known by its verification result.
    if (m_tls
        && (mosquitto_void_option(m, MOSQ_OPT_SSL_CTX, m_tls) != MOSQ_ERR_SUCCESS
            || mosquitto_int_option(m, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0) != MOSQ_ERR_SUCCESS))
        return bad(QStringLiteral("не удаётся включить TLS"));
    static const char offline[] = "offline";
    // The will is a retained "offline" at QoS 1; sizeof minus one leaves out the terminating NUL,
    // giving 7 bytes.
    if (mosquitto_will_set(m, m_statusTopic.constData(), int(sizeof offline - 1), offline, 1, true) != MOSQ_ERR_SUCCESS)
        return bad(QStringLiteral("не удаётся задать последнее сообщение «offline»"));
    mosquitto_connect_callback_set(m, onConnect);
    mosquitto_publish_callback_set(m, onPublish);
    mosquitto_log_callback_set(m, onLog);
    return m;
}

// The network thread: one client per connection. libmosquitto's own thread
// (2.0.11) ends for good on the errors it deems fatal, a TLS read error among
// them (the broker killed); this loop goes on after anything but stop() and
// failures no retry mends.
void MqttPublisher::run(mosquitto *client)
{
    const QByteArray host = m_options.host.toUtf8();
    int failures = 0;   // attempts in a row that ended without a connection
    while (!m_quit) {
        QString why;
        // The first pass uses the client start() built; each later pass builds a new one, and
        // failing to build one ends publishing.
        if (!client && !(client = newClient(&why))) {
            giveUp(why);
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_client = client;
        }
        // Per-attempt findings are reset so that afterFailure() judges only this attempt.
        m_up = false;
        m_refusal = 0;
        m_verifyError = 0;
        m_tlsError = 0;
        // Name look-up included: it blocks this thread only.
        int rc = mosquitto_connect_async(client, host.constData(), m_options.port, KeepAliveSeconds);
        qint64 quitBy = -1;
        while (rc == MOSQ_ERR_SUCCESS) {
            if (m_quit) {
                // Connected, the DISCONNECT stop() asked for gets a moment to go out.
                if (!m_connected)
                    break;
                // Once stop() has been asked for while connected, the loop keeps running in 100 ms
                // steps for up to QuitGraceMs so the DISCONNECT can go out.
                if (quitBy < 0)
                    quitBy = monotonicMs() + QuitGraceMs;
                else if (monotonicMs() >= quitBy)
                    break;
            }
            rc = mosquitto_loop(client, quitBy < 0 ? LoopWaitMs : 100, 1);
        }
        // Read before endConnection(), because onConnect set it for this attempt only.
        const bool wasUp = m_up;
        endConnection(client);
        client = nullptr;
        if (m_quit || !afterFailure(wasUp, rc))
            break;
        // After a connection that was up, the count restarts at 1, for a 1 s pause. Otherwise it
        // grows, giving pauses of 1, 4, 9, 16, 25 and then 30 s, since 36 is capped.
        failures = wasUp ? 1 : failures + 1;
        const int pause = std::min(RetryMinSeconds * failures * failures, RetryMaxSeconds);
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate lets stop() end the pause at once through m_wake.
        m_wake.wait_for(lock, std::chrono::seconds(pause), [this] { return m_quit.load(); });
    }
    // Stopped before the first client was used.
    if (client)
        mosquitto_destroy(client);
}

// The connection is over: its client goes, and with it the values it held
// unacknowledged, which the broker may never have had.
void MqttPublisher::endConnection(mosquitto *client)
{
    qsizetype lost = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_client = nullptr;
        m_connected = false;
        // Values still unacknowledged are counted as dropped, both in total and as unacknowledged
        // drops to be reported by reportDrops().
        lost = m_unacked.size();
        m_unacked.clear();
        m_pending = 0;
        m_dropped += quint64(lost);
        m_droppedUnacked += quint64(lost);
    }
    // Wakes stop(), which may be waiting for the "offline" acknowledgement, so it sees that the
    // connection is gone.
    m_wake.notify_all();
    // Destroyed outside the lock so that publishValues() is not held up by teardown.
    mosquitto_destroy(client);
}

// Says what ended the attempt; false when publishing ends here.
bool MqttPublisher::afterFailure(bool wasUp, int rc)
{
    // A refused certificate ends publishing at once, since retrying would meet the same
    // certificate.
    if (const int code = m_verifyError) {
        giveUp(QStringLiteral("сертификат брокера %1 не принят: %2")
                   .arg(where(), verifyText(code, m_options.host, m_options.tlsCa)));
        return false;
    }
    // The broker wants a certificate of ours: tivra-cli has none to give.
    if (const unsigned long tls = m_tlsError; !wasUp && ERR_GET_LIB(tls) == ERR_LIB_SSL
                                              && ERR_GET_REASON(tls) == SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED) {
        giveUp(QStringLiteral("брокер %1 требует сертификат клиента, а tivra-cli его не предъявляет").arg(where()));
        return false;
    }
    // Refused since the first refusal with no connection between, "service
    // unavailable" (3, the broker's own passing state) aside.
    if (m_refusal != 0 && m_refusal != 3) {
        // Example with the default limit of 300: the first refusal starts the window at t=0, and a
        // refusal at t=301 s gives up. A successful connect resets the window in onConnect.
        const qint64 now = monotonicMs();
        if (m_refusingSinceMs < 0)
            m_refusingSinceMs = now;
        else if (now - m_refusingSinceMs >= qint64(m_options.refusalLimitSeconds) * 1000) {
            giveUp(QStringLiteral("брокер %1 отказывает в соединении дольше %2 с: %3")
                       .arg(where())
                       .arg(m_options.refusalLimitSeconds)
                       .arg(refusal(m_refusal)));
            return false;
        }
    }
    // A lost connection is reported every time. Setting "away" keeps the next "unavailable" line
    // from repeating it.
    if (wasUp) {
        tell(QStringLiteral("MQTT: соединение с %1 потеряно; %2").arg(where(), Retrying));
        m_lastProblem = QStringLiteral("away");
        reportDrops();
        return true;
    }
    // The keys let problem() say the same trouble only once. The TLS code is shown as eight
    // upper-case hex digits.
    if (m_refusal != 0)
        problem(QStringLiteral("refused %1").arg(m_refusal),
                QStringLiteral("MQTT: брокер %1 отказал в соединении: %2; %3").arg(where(), refusal(m_refusal), Retrying));
    else if (rc == MOSQ_ERR_EAI)
        problem(QStringLiteral("name"), QStringLiteral("MQTT: узел «%1» не найден; %2").arg(m_options.host, Retrying));
    else if (const unsigned long tls = m_tlsError)
        problem(QStringLiteral("tls %1").arg(tls),
                QStringLiteral("MQTT: TLS-соединение с %1 не установлено (ошибка OpenSSL %2); %3")
                    .arg(where())
                    .arg(QStringLiteral("%1").arg(tls, 8, 16, QChar(u'0')).toUpper())
                    .arg(Retrying));
    else
        problem(QStringLiteral("away"), QStringLiteral("MQTT: брокер %1 пока недоступен; %2").arg(where(), Retrying));
    return true;
}

// A line said once while the same trouble lasts.
void MqttPublisher::problem(const QString &key, const QString &line)
{
    // A repeated key is silent until a different problem or a successful connect clears
    // m_lastProblem.
    if (key == m_lastProblem)
        return;
    m_lastProblem = key;
    tell(line);
}

void MqttPublisher::giveUp(const QString &why)
{
    tell(QStringLiteral("MQTT: %1; публикация прекращена").arg(why));
    // run() leaves its loop after this, so failed() stays true until the next start().
    m_failed = true;
}

void MqttPublisher::publishValues(const QByteArray &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Samples are dropped, not queued, while there is no connection; they are counted for
    // reportDrops().
    if (!m_client || !m_connected) {
        ++m_dropped;
        ++m_droppedOffline;
        return;
    }
    if (quint64(m_unacked.size()) >= MaxPending) {
        ++m_dropped;
        ++m_droppedBacklog;
        // exchange(true) makes the backlog line appear once per episode; onPublish clears the
        // flag.
        if (!m_backlogFull.exchange(true))
            tell(QStringLiteral("MQTT: брокер не успевает подтверждать сообщения (ждут подтверждения %1), "
                                 "новые отсчёты пропускаются")
                      .arg(MaxPending));
        return;
    }
    int mid = 0;
    // mosquitto_publish takes an int length, so a larger payload is dropped rather than truncated.
    if (json.size() > INT_MAX
        || mosquitto_publish(m_client, &mid, m_valuesTopic.constData(), int(json.size()), json.constData(), 1, false)
               != MOSQ_ERR_SUCCESS) {
        ++m_dropped;
        ++m_droppedOffline;
        return;
    }
    // The values are QoS 1 and not retained; the message id is kept until onPublish sees its
    // acknowledgement.
    m_unacked.insert(mid);
    // m_pending mirrors the set's size so that pending() can be read without the lock.
    m_pending = quint64(m_unacked.size());
}

// Drops said since they were last said.
void MqttPublisher::reportDrops()
{
    // exchange(0) reads and resets each counter in one step, so no drop is reported twice.
    if (const quint64 n = m_droppedUnacked.exchange(0))
        tell(QStringLiteral("MQTT: %1: брокер не подтвердил их получение").arg(skipped(n)));
    if (const quint64 n = m_droppedOffline.exchange(0))
        tell(QStringLiteral("MQTT: %1, пока брокер был недоступен").arg(skipped(n)));
}

void MqttPublisher::stop()
{
    // A second call, or the destructor after stop(), returns here.
    if (!m_started)
        return;
    m_started = false;
    bool offlineSent = false;
    bool acknowledged = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Keeps onConnect from publishing "online" after this "offline" if a reconnect happens
        // meanwhile.
        m_stopping = true;
        if (m_client && m_connected) {
            static const char offline[] = "offline";
            offlineSent = mosquitto_publish(m_client, &m_statusMid, m_statusTopic.constData(), int(sizeof offline - 1),
                                            offline, 1, true)
                          == MOSQ_ERR_SUCCESS;
        }
        if (offlineSent) {
            m_statusAcked = false;
            // The wait releases m_mutex so that onPublish and endConnection can run. It ends when
            // the connection drops, or when "offline" and every value are acknowledged, or after
            // StopWaitMs.
            m_wake.wait_for(lock, std::chrono::milliseconds(StopWaitMs),
                            [this] { return !m_connected || (m_statusAcked && m_unacked.isEmpty()); });
            acknowledged = m_statusAcked;
        }
        // m_quit is set only after the wait, so that run() keeps the loop turning and the
        // acknowledgements can arrive.
        m_quit = true;
        if (m_client && m_connected)
            mosquitto_disconnect(m_client);
    }
    m_wake.notify_all();
    if (offlineSent && !acknowledged)
        tell(QStringLiteral("MQTT: брокер не подтвердил «offline» за %1 с").arg(StopWaitMs / 1000));
    // The TLS context is freed only after the join, because the thread's clients use it until
    // then.
    m_thread.join();
    if (m_tls) {
        SSL_CTX_free(m_tls);
        m_tls = nullptr;
    }
    wipe(m_password);
    m_password.clear();
    reportDrops();
    // Drops for lack of acknowledgement that onPublish never got to report are reported here.
    if (const quint64 n = m_droppedBacklog.exchange(0))
        tell(QStringLiteral("MQTT: %1, пока брокер не успевал их подтверждать").arg(skipped(n)));
    if (offlineSent)
        tell(QStringLiteral("MQTT: отключено от %1").arg(where()));
}

void MqttPublisher::onConnect(mosquitto *client, void *self, int rc)
{
    auto *p = static_cast<MqttPublisher *>(self);
    // A nonzero rc is the broker's CONNACK refusal code.
    if (rc != 0) {
        p->m_refusal = rc;   // libmosquitto closes the connection; afterFailure() says why
        return;
    }
    p->m_up = true;
    p->m_refusingSinceMs = -1;
    p->m_lastProblem.clear();
    {
        std::lock_guard<std::mutex> lock(p->m_mutex);
        // While stopping, no "online" is sent and m_connected stays false, so publishValues()
        // drops instead of publishing.
        if (p->m_stopping)
            return;
        static const char online[] = "online";
        if (mosquitto_publish(client, &p->m_statusMid, p->m_statusTopic.constData(), int(sizeof online - 1), online, 1,
                              true)
            == MOSQ_ERR_SUCCESS)
            p->m_statusAcked = false;
        // Set after "online" is queued and under the lock, so the first values follow the status
        // message.
        p->m_connected = true;
    }
    p->tell(QStringLiteral("MQTT: соединение с %1 установлено").arg(p->where()));
    p->reportDrops();
}

void MqttPublisher::onPublish(mosquitto *, void *self, int mid)
{
    auto *p = static_cast<MqttPublisher *>(self);
    quint64 left = 0;
    {
        std::lock_guard<std::mutex> lock(p->m_mutex);
        // A value's acknowledgement counts it as published; the status message's id marks "online"
        // or "offline" as acknowledged; any other id is ignored.
        if (p->m_unacked.remove(mid)) {
            ++p->m_published;
            left = quint64(p->m_unacked.size());
            p->m_pending = left;
        } else if (mid == p->m_statusMid) {
            p->m_statusAcked = true;
            left = quint64(p->m_unacked.size());
        } else {
            return;
        }
    }
    p->m_wake.notify_all();
    // Hysteresis: the backlog is declared over only once at most 500 remain. Example: it fills at
    // 1000 and clears at 500, and the samples skipped meanwhile are reported then.
    if (left <= MaxPending / 2 && p->m_backlogFull.exchange(false)) {
        if (const quint64 n = p->m_droppedBacklog.exchange(0))
            p->tell(QStringLiteral("MQTT: %1, пока брокер не успевал их подтверждать").arg(skipped(n)));
    }
}

void MqttPublisher::onLog(mosquitto *, void *self, int, const char *text)
{
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify
    // failed": the first code of an attempt is kept, to be said by number.
    static const char tlsError[] = "OpenSSL Error";
    if (std::strncmp(text, tlsError, sizeof tlsError - 1) != 0)
        return;
    const char *code = std::strstr(text, "error:");
    if (!code)
        return;
    // The hex digits after "error:" are parsed, and parsing stops at the next non-hex character.
    const unsigned long value = std::strtoul(code + 6, nullptr, 16);
    unsigned long none = 0;
    // compare_exchange keeps the first nonzero code, since run() resets m_tlsError to 0 before
    // each attempt.
    if (value != 0)
        static_cast<MqttPublisher *>(self)->m_tlsError.compare_exchange_strong(none, value);
}

// OpenSSL's verdict on the broker's certificate chain, kept (the first
// failure) for afterFailure(); the verdict itself is left as it is.
int MqttPublisher::onVerify(int ok, X509_STORE_CTX *store)
{
    if (ok)
        return ok;
    // The SSL object is reached through the store's ex data, and the publisher through that SSL
    // object's context app data set in setUpTls().
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *p = ssl ? static_cast<MqttPublisher *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    int none = 0;
    if (p)
        p->m_verifyError.compare_exchange_strong(none, X509_STORE_CTX_get_error(store));
    return ok;
}
