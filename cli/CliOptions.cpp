/*
 * Turns the process's arguments into a CliParse: Help with the general help, the version or one
 * command's help, Error with a single line, or Run with filled CliOptions. ParseCliArguments reads
 * the command word first and looks it up in the Commands table. It then builds a
 * QCommandLineParser holding the shared options plus only that command's own, and parses the
 * arguments with the command word taken out. Values are checked in order and the first bad one
 * ends the parse through fail, so the message names one problem. Times pass through seconds and an
 * MQTT topic prefix through topicProblem.
 */
#include "CliOptions.h"

#include <QCommandLineParser>
#include <cmath>

#include "link/Rcom.h"

namespace {

const QString Program = QStringLiteral("tivra-cli");

// One row per command: the word typed after the program name, its enum value, and the one-line
// summary shown both in the general help and as that command's help description.
struct Command {
    const char *name;
    CliCommand command;
    const char16_t *summary;
};

// The row order is the order of the command list in the general help; lookup compares whole words,
// so a prefix of a name matches nothing.
const Command Commands[] = {
    {"identify", CliCommand::Identify, u"определить тип прибора"},
    {"values", CliCommand::Values, u"текущие значения каналов, по строке на отсчёт"},
    {"archive", CliCommand::Archive, u"принять архив прибора в файл"},
    {"clock", CliCommand::Clock, u"показать или установить часы прибора"},
    {"config", CliCommand::Config, u"прочитать настройку прибора"},
};

QString generalHelp()
{
    QString text = QStringLiteral("Использование: tivra-cli <команда> [параметры]\n"
                                  "               tivra-cli --version\n\n"
                                  "Обмен с прибором без окон программы tivra.\n\nКоманды:\n");
    for (const Command &c : Commands)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(c.name), -9).arg(QString::fromUtf16(c.summary));
    text += QStringLiteral("\nПараметры команды: tivra-cli <команда> --help\n"
                           "Коды завершения: 0 успех, 1 ошибка операции, 2 неверные параметры,\n"
                           "3 порт не открывается, 4 прибор не отвечает.\n");
    return text;
}

// Seconds of the C locale (QString::toDouble never follows the process
// locale) within lo..hi, rounded to the tenth: the 100 ms tick.
bool seconds(const QString &text, double lo, double hi, double &out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // NaN and infinities parse as numbers, so isfinite refuses them before any rounding.
    if (!ok || !std::isfinite(v))
        return false;
    const double tenths = std::round(v * 10);
    // The bounds are compared after rounding, in tenths: with lo 2, "1.96" becomes 20 tenths and
    // passes as 2.0, while "1.94" becomes 19 and fails.
    if (tenths < lo * 10 || tenths > hi * 10)
        return false;
    out = tenths / 10;
    return true;
}

// Longest topic prefix, in bytes of UTF-8: room for "/values" and "/status"
// on any broker, and short enough to be said back in a message.
constexpr int MaxTopicBytes = 256;

// Why a topic prefix cannot be published to; empty when it can. The topics
// are <prefix>/values and <prefix>/status: no wildcard, no empty level, not
// the brokers' own $ topics, no control character.
QString topicProblem(const QString &topic)
{
    // The limit counts UTF-8 bytes, not characters: 130 Cyrillic letters take 260 bytes and are
    // refused.
    if (topic.toUtf8().size() > MaxTopicBytes)
        return QStringLiteral("--topic: длиннее %1 байт").arg(MaxTopicBytes);
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
        return QStringLiteral("--topic: символы + и # в имени темы недопустимы");
    // A lone "/" fails here too, being both the start and the end.
    if (topic.startsWith(QLatin1Char('/')) || topic.endsWith(QLatin1Char('/')) || topic.contains(QLatin1String("//")))
        return QStringLiteral("--topic: пустой уровень темы (/ в начале, в конце или два подряд)");
    if (topic.startsWith(QLatin1Char('$')))
        return QStringLiteral("--topic: темы, начинающиеся с $, служебные для брокера");
    // Other_Control covers the C0 and C1 control codes, such as tab or newline; other letters,
    // Cyrillic included, pass.
    for (const QChar c : topic)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("--topic: управляющие символы в имени темы недопустимы");
    // An empty topic passes every test here; the caller refuses it separately.
    return {};
}

// The range of --timeout: below two poll periods nothing can be answered
// (a request goes out on the 11th silent tick); a day at most.
constexpr int MinTimeout = 2;
constexpr int MaxSeconds = 86400;

// Only outcome and text are set; options keep their defaults.
CliParse fail(const QString &text)
{
    CliParse p;
    p.outcome = CliParse::Error;
    p.text = text;
    return p;
}

} // namespace

CliParse ParseCliArguments(const QStringList &args)
{
    // args[0] is the program name, so the command is the second element; with no arguments at all
    // the name is empty and ends in the "no command" failure below.
    const QString name = args.size() > 1 ? args[1] : QString();
    const bool version = name == QLatin1String("--version");
    // These three are recognised only in the command's place; after a command word, --help goes to
    // that command's parser instead.
    if (name == QLatin1String("-h") || name == QLatin1String("--help") || version) {
        // Mixed with anything else it is a mistake: a service's arguments that
        // only printed the help would end it as if it had done its work.
        if (args.size() > 2)
            return fail(QStringLiteral("%1 не сочетается с другими параметрами").arg(name));
        CliParse p;
        p.outcome = CliParse::Help;
        p.text = version ? QStringLiteral("tivra-cli " TIVRA_VERSION "\n") : generalHelp();
        return p;
    }
    const Command *cmd = nullptr;
    for (const Command &c : Commands)
        if (name == QLatin1String(c.name))
            cmd = &c;
    if (!cmd)
        return fail(name.isEmpty() ? QStringLiteral("не указана команда (tivra-cli --help)")
                                   : QStringLiteral("неизвестная команда «%1» (tivra-cli --help)").arg(name));

    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("tivra-cli %1: %2.").arg(name, QString::fromUtf16(cmd->summary)));
    // With ParseAsLongOptions a single dash takes a whole word as one option, so "-port COM1"
    // reads as --port, and "-h" still matches the help option by its short name.
    cl.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Эта справка."));
    const QCommandLineOption port("port", QStringLiteral("Порт: COMn (как в программе tivra) или путь к устройству."), "порт");
    const QCommandLineOption baud("baud", QStringLiteral("Скорость: 4800, 9600, 19200 или 115200 (по умолчанию 9600)."), "бод", "9600");
    const QCommandLineOption type("type", QStringLiteral("Номер типа прибора в файле типов или auto (по умолчанию: определить)."), "N|auto", "auto");
    const QCommandLineOption types("types", QStringLiteral("Файл типов устройств (по умолчанию Vexor.tp в текущей папке, затем установленный)."), "файл");
    const QCommandLineOption timeout("timeout", QStringLiteral("Секунд без ответа прибора до отказа (по умолчанию 10)."), "с", "10");
    // Options every command takes; the defaults given here are what value() returns when an option
    // is absent, while isSet tells whether it was typed.
    QList<QCommandLineOption> options{help, port, baud, type, types, timeout};

    // Both values and archive declare a "format" option, and archive and config an "out"; the
    // switch below adds only one of each per command, so the parser never sees a name twice.
    const QCommandLineOption interval("interval", QStringLiteral("Секунд между отсчётами (по умолчанию 1)."), "с", "1");
    const QCommandLineOption count("count", QStringLiteral("Число отсчётов, затем выход (по умолчанию без конца)."), "N", "0");
    const QCommandLineOption valuesFormat("format", QStringLiteral("csv (с заголовком) или jsonl (по умолчанию csv)."), "csv|jsonl", "csv");
    const QCommandLineOption mqtt("mqtt", QStringLiteral("Публиковать отсчёты на брокер MQTT."), "хост[:порт]");
    const QCommandLineOption topic("topic", QStringLiteral("Префикс тем MQTT: <префикс>/values и <префикс>/status."), "префикс");
    const QCommandLineOption username("username", QStringLiteral("Имя пользователя MQTT."), "имя");
    const QCommandLineOption passwordFile("password-file", QStringLiteral("Файл, первая строка которого пароль MQTT."), "файл");
    const QCommandLineOption tlsCa("tls-ca", QStringLiteral("Сертификат центра сертификации: соединение MQTT через TLS."), "файл");
    const QCommandLineOption archiveOut("out", QStringLiteral("Файл архива (обязателен)."), "файл");
    const QCommandLineOption archiveFormat("format", QStringLiteral("table (таблица программы) или csv (по умолчанию table)."), "table|csv", "table");
    const QCommandLineOption clear("clear", QStringLiteral("Удалить архив в приборе после записи файла."));
    const QCommandLineOption set("set", QStringLiteral("Установить часы прибора по часам компьютера."));
    const QCommandLineOption configOut("out", QStringLiteral("Записать блок настройки как есть в файл."), "файл");
    const QCommandLineOption json("json", QStringLiteral("Вывести настройку в JSON."));
    switch (cmd->command) {
    case CliCommand::Identify: break;
    case CliCommand::Values: options << interval << count << valuesFormat << mqtt << topic << username << passwordFile << tlsCa; break;
    case CliCommand::Archive: options << archiveOut << archiveFormat << clear; break;
    case CliCommand::Clock: options << set; break;
    case CliCommand::Config: options << configOut << json; break;
    }
    cl.addOptions(options);

    // QCommandLineParser treats the first element as the program name, so removing the command
    // word leaves the program name first and the options after it.
    QStringList rest = args;
    if (rest.size() > 1)
        rest.removeAt(1);   // the command
    // Failures here include unknown options, a missing value and a value given to a flag;
    // errorText is Qt's own wording.
    if (!cl.parse(rest))
        return fail(cl.errorText());
    if (cl.isSet(help)) {
        // rest holds at least the program name and --help, so a third element means something else
        // was given too.
        if (rest.size() > 2)
            return fail(QStringLiteral("--help не сочетается с другими параметрами (справка: tivra-cli %1 --help)").arg(name));
        CliParse p;
        p.outcome = CliParse::Help;
        // Qt's first line names the program only: the command goes with it.
        const QString text = cl.helpText();
        // Everything from the first newline on is kept: the description and option list stay, and
        // only the usage line is swapped for one that names the command.
        p.text = QStringLiteral("Использование: tivra-cli %1 [параметры]").arg(name) + text.mid(text.indexOf(QLatin1Char('\n')));
        return p;
    }
    // No positional arguments are declared, so any word left over is an error; only the first is
    // named.
    if (!cl.positionalArguments().isEmpty())
        return fail(QStringLiteral("лишний параметр «%1»").arg(cl.positionalArguments().first()));

    CliParse p;
    p.outcome = CliParse::Run;
    CliOptions &o = p.options;
    o.command = cmd->command;
    o.port = cl.value(port);
    // --port has no default, so every command needs it, identify included.
    if (o.port.isEmpty())
        return fail(QStringLiteral("не указан порт (--port)"));
    const QString b = cl.value(baud);
    o.baud = b.toInt();
    // The text comparison refuses forms toInt accepts but that differ from the plain number, such
    // as "09600" or "+9600"; a negative BaudIndexOf refuses any other rate.
    if (BaudIndexOf(o.baud) < 0 || QString::number(o.baud) != b)
        return fail(QStringLiteral("скорость «%1» не из 4800, 9600, 19200, 115200").arg(b));
    const QString t = cl.value(type);
    // "auto" leaves o.type at its default 0.
    if (t != QLatin1String("auto")) {
        bool ok = false;
        o.type = t.toInt(&ok);
        // toInt refuses fractions and trailing text, and zero or negatives fail the lower bound;
        // the upper bound depends on the types file and is checked after it loads.
        if (!ok || o.type < 1)
            return fail(QStringLiteral("тип «%1»: нужен номер от 1 или auto").arg(t));
    }
    o.types = cl.value(types);
    // The default "10" gives 10.0; "1.5" fails, since the minimum is two seconds.
    if (!seconds(cl.value(timeout), MinTimeout, MaxSeconds, o.timeout))
        return fail(QStringLiteral("--timeout: нужно число секунд от %1 до %2").arg(MinTimeout).arg(MaxSeconds));

    switch (o.command) {
    case CliCommand::Identify: break;
    case CliCommand::Values: {
        // The interval may be 0, and anything under 0.05 rounds to 0 as well.
        if (!seconds(cl.value(interval), 0, MaxSeconds, o.interval))
            return fail(QStringLiteral("--interval: нужно число секунд от 0 до %1").arg(MaxSeconds));
        bool ok = false;
        // The default 0 means no limit; toLongLong refuses fractions such as "2.5".
        o.count = cl.value(count).toLongLong(&ok);
        if (!ok || o.count < 0)
            return fail(QStringLiteral("--count: нужно целое число не меньше 0"));
        const QString f = cl.value(valuesFormat);
        if (f != QLatin1String("csv") && f != QLatin1String("jsonl"))
            return fail(QStringLiteral("--format: csv или jsonl"));
        o.jsonLines = f == QLatin1String("jsonl");
        // formatGiven separates an explicit "--format csv" from the default, which jsonLines alone
        // cannot show.
        o.formatGiven = cl.isSet(valuesFormat);
        o.mqtt = cl.value(mqtt);
        o.topic = cl.value(topic);
        o.username = cl.value(username);
        o.passwordFile = cl.value(passwordFile);
        o.tlsCa = cl.value(tlsCa);
        // The MQTT extras are refused without --mqtt rather than dropped silently.
        if (o.mqtt.isEmpty() && (cl.isSet(topic) || cl.isSet(username) || cl.isSet(passwordFile) || cl.isSet(tlsCa)))
            return fail(QStringLiteral("--topic, --username, --password-file и --tls-ca только вместе с --mqtt"));
        if (!o.mqtt.isEmpty() && o.topic.isEmpty())
            return fail(QStringLiteral("с --mqtt нужен --topic"));
        // topicProblem runs even without --mqtt, but its answer only counts when --mqtt is set,
        // and by then the topic is known not to be empty.
        if (const QString problem = topicProblem(o.topic); !o.mqtt.isEmpty() && !problem.isEmpty())
            return fail(problem);
        if (!o.passwordFile.isEmpty() && o.username.isEmpty())
            return fail(QStringLiteral("--password-file только вместе с --username"));
        break;
    }
    case CliCommand::Archive: {
        o.out = cl.value(archiveOut);
        // The archive needs its output file, while config's --out below may stay empty.
        if (o.out.isEmpty())
            return fail(QStringLiteral("не указан файл архива (--out)"));
        const QString f = cl.value(archiveFormat);
        if (f != QLatin1String("table") && f != QLatin1String("csv"))
            return fail(QStringLiteral("--format: table или csv"));
        o.csv = f == QLatin1String("csv");
        o.clear = cl.isSet(clear);
        break;
    }
    case CliCommand::Clock: o.set = cl.isSet(set); break;
    case CliCommand::Config:
        o.out = cl.value(configOut);
        o.json = cl.isSet(json);
        break;
    }
    return p;
}
