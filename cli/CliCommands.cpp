// The five commands of tivra-cli over a session whose port is open and whose
// type is known.
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CliSession.h"
#include "JsonText.h"
#include "SampleText.h"
#include "archive/ArchiveDownload.h"
#include "archive/ArchiveParams.h"
#include "devices/ConfigBlock.h"
#include "devices/Cp1251.h"
#include "link/Codec.h"
#include "link/Protocol.h"
#include "trend/DateTime.h"
#include "trend/TableCsv.h"
#include "trend/TableFile.h"
#include "trend/TrendBuffer.h"
#ifdef TIVRA_HAVE_MQTT
#include "MqttPublisher.h"
#endif

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

void out(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);   // a reader at the other end of a pipe sees each line at once
}

void outLine(const QString &text) { out((text + QLatin1Char('\n')).toUtf8()); }

QString text1251(std::string_view bytes)
{
    QString s = Cp1251ToQString(bytes);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// The acknowledgement of a command on the archive-parameters line: "1-OK!"
// or "1-Ошибка!"; the engine's give-up on the connection line.
CliSession::Step ackStep(CliSession &s)
{
    CliSession::Step step = CliSession::Step::Go;
    for (const CliView::Status &st : s.view.statuses) {
        if ((st.lines & StatusNarh) && st.text == s.engine.addressed(QStringLiteral("-OK!")))
            step = CliSession::Step::Done;
        else if ((st.lines & StatusNarh) && st.text == s.engine.addressed(QStringLiteral("-Ошибка!")))
            step = CliSession::Step::Failed;
        else if ((st.lines & StatusPodkl) && st.text == QStringLiteral("Повторите действие"))
            step = CliSession::Step::NoAnswer;
    }
    s.view.statuses.clear();
    return step;
}

int endOf(CliSession::RunEnd end, const QString &what)
{
    switch (end) {
    case CliSession::RunEnd::Done: return ExitOk;
    case CliSession::RunEnd::Failed: SayError(what + QStringLiteral(": прибор ответил ошибкой")); return ExitFailed;
    case CliSession::RunEnd::NoAnswer: SayError(what + QStringLiteral(": прибор не отвечает")); return ExitNoAnswer;
    case CliSession::RunEnd::Interrupted: SayError(what + QStringLiteral(": прервано")); return ExitFailed;
    }
    return ExitFailed;
}

// With the type given by --type, a poll reply must carry that type's number
// of values: a longer one would be read under another model's channel names,
// a shorter one is never taken. Looks at the reply the engine took since the
// last call (its body length stays in FrameLength) and at a good poll frame
// still waiting in the buffer; says what does not fit, or nothing.
class PollReplyCheck {
public:
    explicit PollReplyCheck(const CliSession &s) : s(s), good(s.link.PollsGood) {}
    QString mismatch()
    {
        if (s.options.type <= 0)
            return {};
        const LinkState &link = s.link;
        int body = -1;
        if (link.PollsGood != good) {
            good = link.PollsGood;
            body = link.FrameLength;
        } else if (link.PendingCommand == CmdPoll && link.RxCount > 0) {
            const FrameScan scan = FindReply(link.LinkBuffer.data(), std::clamp(link.RxCount, 0, LinkBufferSize));
            if (scan.outcome == ReplyGood && scan.command == CmdPoll)
                body = scan.length;
        }
        const int expected = s.inst.ValueCount * 4 + 1;
        if (body < 0 || body == expected)
            return {};
        return QStringLiteral("тип %1 (%2) не подходит к прибору: значений в ответе на опрос %3, у типа %4")
            .arg(s.inst.CurrentType)
            .arg(Cp1251ToQString(s.inst.type().TypeName))
            .arg(std::max(body - 1, 0) / 4)
            .arg(s.inst.ValueCount);
    }

private:
    const CliSession &s;
    quint32 good;
};

// ---- archive progress ------------------------------------------------------

// Readings of the header before `archive --clear` deletes: each that finds
// records logged meanwhile takes them and reads again.
constexpr int ArchiveClearRounds = 5;

class Progress {
public:
    Progress() : terminal(isatty(fileno(stderr)) != 0) {}
    ~Progress() { done(); }
    void show(int percent, int errors)
    {
        if (terminal) {
            const int filled = percent * 30 / 100;
            const QString bar = QString(filled, QLatin1Char('#')) + QString(30 - filled, QLatin1Char('.'));
            const QByteArray line = QStringLiteral("\r[%1] %2 %  помехи %3").arg(bar).arg(percent, 3).arg(errors).toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
            drawn = true;
        } else if (percent / 10 != lastTenth) {
            lastTenth = percent / 10;
            SayError(QStringLiteral("принято %1 %, помехи %2").arg(percent).arg(errors));
        }
    }
    void done()
    {
        if (drawn)
            std::fputc('\n', stderr);
        drawn = false;
    }

private:
    bool terminal;
    bool drawn = false;
    int lastTenth = 0;
};

// ---- configuration copy ----------------------------------------------------

// The block read written whole to the user's file (its path is in the
// error); with no file, kept nowhere (no cf.bin is left behind).
class CliConfigCopy : public ConfigCopy {
public:
    explicit CliConfigCopy(const QString &path) : path(path), file(path) {}
    bool replace(const uint8_t *b, int n, QString &error) override
    {
        return path.isEmpty() || file.replace(b, n, error);
    }

private:
    QString path;
    ConfigCopyToFile file;
};

} // namespace

int RunIdentify(CliSession &s)
{
    const Ttip &type = s.inst.type();
    outLine(QStringLiteral("Тип: %1").arg(s.inst.CurrentType));
    outLine(QStringLiteral("Модель: %1").arg(Cp1251ToQString(type.TypeName)));
    outLine(QStringLiteral("Название: %1").arg(s.identifiedTitle()));
    return ExitOk;
}

int RunValues(CliSession &s)
{
    const CliOptions &o = s.options;
    const QList<CsvColumn> columns = TableCsvColumns(s.inst);
#ifdef TIVRA_HAVE_MQTT
    std::unique_ptr<MqttPublisher> mqtt;
    if (!o.mqtt.isEmpty()) {
        MqttOptions m;
        QString error;
        if (!ParseMqttAddress(o.mqtt, m.host, m.port, &error)) {
            SayError(error);
            return ExitUsage;
        }
        m.topic = o.topic;
        m.username = o.username;
        m.passwordFile = o.passwordFile;
        m.tlsCa = o.tlsCa;
        mqtt = std::make_unique<MqttPublisher>(m, [](const QString &line) { SayError(line); });
        if (!mqtt->start(&error)) {
            SayError(error);
            return ExitUsage;
        }
    }
#else
    if (!o.mqtt.isEmpty()) {
        SayError(QStringLiteral("эта сборка tivra-cli без MQTT"));
        return ExitUsage;
    }
#endif
    const bool toStdout = o.mqtt.isEmpty() || o.formatGiven;
    if (toStdout && !o.jsonLines)
        out(LfLine(CsvHeader(columns)));

    // Due times keep the interval's tenths: a sample is taken with the first
    // reply at or after each, so 1.5 s gives 1.5 s between samples on average.
    const qint64 intervalMs = qint64(o.interval * 1000 + 0.5);
    qint64 due = 0;
    qint64 taken = 0;
    quint32 good = s.link.PollsGood;
    int quiet = 0;
    bool quietSaid = false;
    PollReplyCheck check(s);
    const CliSession::RunEnd end = s.run([&] {
        s.view.statuses.clear();
        if (const QString wrong = check.mismatch(); !wrong.isEmpty()) {
            SayError(wrong);
            return CliSession::Step::Failed;
        }
#ifdef TIVRA_HAVE_MQTT
        if (mqtt && mqtt->failed())   // said by the publisher
            return CliSession::Step::Failed;
#endif
        if (s.link.PollsGood != good) {
            good = s.link.PollsGood;
            quiet = 0;
            if (quietSaid)
                SayError(QStringLiteral("прибор снова отвечает"));
            quietSaid = false;
        } else if (++quiet > s.timeoutTicks()) {
            if (taken == 0)
                return CliSession::Step::NoAnswer;
            if (!quietSaid)
                SayError(QStringLiteral("прибор не отвечает, опрос продолжается"));
            quietSaid = true;
        }
        if (!s.link.NewSample)
            return CliSession::Step::Go;
        // Stamped, as the recorder stamps, with the whole second.
        QDateTime now = s.clock.now();
        const qint64 ms = now.toMSecsSinceEpoch();
        if (taken > 0 && ms < due)
            return CliSession::Step::Go;
        now = now.addMSecs(-now.time().msec());
        s.link.NewSample = 0;
        // Late by more than an interval (replies slower than it): on from now.
        due = taken > 0 && due + intervalMs > ms ? due + intervalMs : ms + intervalMs;
        ++taken;
        const Sample sample = TakeSample(now, s.view.alarm, s.inst.channels(), s.inst.ChannelCount);
        if (toStdout)
            out(o.jsonLines ? SampleJson(sample, columns) + '\n' : SampleCsvRow(sample, columns));
#ifdef TIVRA_HAVE_MQTT
        if (mqtt)
            mqtt->publishValues(SampleJson(sample, columns));
#endif
        return o.count > 0 && taken >= o.count ? CliSession::Step::Done : CliSession::Step::Go;
    });
#ifdef TIVRA_HAVE_MQTT
    if (mqtt)
        mqtt->stop();
#endif
    if (end == CliSession::RunEnd::NoAnswer) {
        SayError(QStringLiteral("прибор не отвечает"));
        return ExitNoAnswer;
    }
#ifdef TIVRA_HAVE_MQTT
    if (mqtt && mqtt->failed())
        return ExitBroker;
#endif
    if (end == CliSession::RunEnd::Failed)
        return ExitFailed;   // a reply that does not fit --type, said above
#ifdef TIVRA_HAVE_MQTT
    if (mqtt && end == CliSession::RunEnd::Done && mqtt->published() == 0) {
        SayError(QStringLiteral("MQTT: брокер не подтвердил ни одного отсчёта"));
        return ExitBroker;
    }
#endif
    return ExitOk;   // the count reached, or stopped by a signal
}

int RunArchive(CliSession &s)
{
    const CliOptions &o = s.options;
    TrendBuffer &trend = s.trend();
    ArchiveDownload &download = s.archive();
    bool absent = false;
    // Ticks until the download (or a recheck) has ended.
    auto downloadRun = [&] {
        qint64 received = s.port.received;
        int quiet = 0;
        absent = false;
        s.view.archiveDone = false;
        s.view.statuses.clear();
        return s.run([&] {
            CliSession::Step step = CliSession::Step::Go;
            for (const CliView::Status &st : s.view.statuses) {
                if (!(st.lines & StatusParh))
                    continue;
                if (st.text == QLatin1String("Error"))
                    step = CliSession::Step::Failed;
                else if (st.text == s.engine.addressed(ArchiveNoHeaderText))
                    step = CliSession::Step::NoAnswer;
                else if (st.text == s.engine.addressed(QStringLiteral("-Архив отсутствует"))) {
                    absent = true;
                    step = CliSession::Step::Failed;
                }
            }
            s.view.statuses.clear();
            if (s.view.archiveDone)
                return CliSession::Step::Done;
            if (step != CliSession::Step::Go)
                return step;
            // The download's own limits end it on a noisy line; a line gone
            // wholly silent (a lost port, an instrument switched off) ends here.
            if (s.port.received != received) {
                received = s.port.received;
                quiet = 0;
            } else if (++quiet > s.timeoutTicks()) {
                return CliSession::Step::NoAnswer;
            }
            return CliSession::Step::Go;
        });
    };
    auto writeFile = [&] {
        return o.csv ? WriteTableCsv(trend, TableCsvColumns(s.inst), o.out, s.prompts)
                     : SaveViewerList(trend, s.inst, o.out, s.prompts);
    };

    Progress progress;
    s.view.gauges = [&](int percent, int errors) { progress.show(percent, errors); };
    // As "Прием архива": the trend emptied, then the download asked for.
    trend.clear();
    download.start();
    QElapsedTimer took;
    took.start();
    const CliSession::RunEnd end = downloadRun();
    const qint64 downloadMs = took.elapsed();
    s.view.gauges = nullptr;
    progress.done();
    const int errors = download.state.ArchiveErrorCount;
    if (absent) {
        SayError(trend.count() ? QStringLiteral("архив прервался после %1 записей: прибор ответил, что архива нет; файл не записан").arg(trend.count())
                               : QStringLiteral("в приборе нет архива; файл не записан"));
        return ExitFailed;
    }
    if (end != CliSession::RunEnd::Done) {
        SayError(QStringLiteral("приём архива не завершён (принято %1 записей, помехи %2); файл не записан").arg(trend.count()).arg(errors));
        return end == CliSession::RunEnd::NoAnswer ? ExitNoAnswer : ExitFailed;
    }
    if (!writeFile())
        return ExitFailed;
    // Seconds from the request to the last record, with a point whatever the locale.
    const double seconds = double(downloadMs) / 1000;
    SayError(QStringLiteral("принято %1 записей за %2 с, помехи %3; записано в %4")
                 .arg(trend.count())
                 .arg(QString::number(seconds, 'f', 3))
                 .arg(errors)
                 .arg(QDir::toNativeSeparators(o.out)));
    if (!o.clear)
        return ExitOk;

    // The header fixed the count, but the instrument goes on logging while the
    // records come. Before the delete the header is read again; records logged
    // since are taken and the file written again, until a header announces no
    // more than the file holds. A record the file does not hold is never
    // deleted: an archive that changed, or that grows at every look, is left.
    const QString kept = QStringLiteral("; архив в приборе не удалён");
    for (int round = 1;; ++round) {
        const int held = trend.count();
        download.recheck(held);
        const CliSession::RunEnd again = downloadRun();
        if (again != CliSession::RunEnd::Done) {
            if (absent)
                SayError(QStringLiteral("при повторном чтении прибор ответил, что архива нет") + kept);
            else
                SayError(QStringLiteral("повторное чтение заголовка архива не удалось (%1)")
                             .arg(again == CliSession::RunEnd::NoAnswer ? QStringLiteral("прибор не отвечает")
                                  : again == CliSession::RunEnd::Interrupted ? QStringLiteral("прервано")
                                                                             : QStringLiteral("ошибка приёма"))
                         + kept);
            return again == CliSession::RunEnd::NoAnswer ? ExitNoAnswer : ExitFailed;
        }
        const int now = download.state.HeaderCount;
        if (now == held)
            break;
        if (now < held || trend.count() != now) {
            SayError(QStringLiteral("архив в приборе изменился за время приёма: записей было %1, теперь %2").arg(held).arg(now) + kept);
            return ExitFailed;
        }
        if (!writeFile())
            return ExitFailed;
        SayError(QStringLiteral("за время приёма в архиве прибавилось записей: %1 (всего %2); записано в %3")
                     .arg(now - held)
                     .arg(now)
                     .arg(QDir::toNativeSeparators(o.out)));
        if (round >= ArchiveClearRounds) {
            SayError(QStringLiteral("прибор пополнял архив при каждом из %1 повторных чтений").arg(round) + kept);
            return ExitFailed;
        }
    }
    // Only now, with every record the instrument holds in the file on disk,
    // the instrument's archive goes.
    s.prompts.assent = true;
    s.view.statuses.clear();
    if (ClearArchive(s.link, s.inst, s.prompts) != ArchiveAction::Requested) {
        SayError(QStringLiteral("удаление архива не отправлено"));
        return ExitFailed;
    }
    const int status = endOf(s.run([&] { return ackStep(s); }), QStringLiteral("удаление архива"));
    if (status == ExitOk)
        SayError(QStringLiteral("архив в приборе удалён"));
    return status;
}

namespace {

// The instrument's "dd.mm.yy  hh:mm" as "yyyy-mm-dd hh:mm", the year placed as
// the program places two-digit years of its tables.
QString fullYearClock(const QString &text, int currentYear)
{
    if (text.size() != 15)
        return text;
    const int yy = text.mid(6, 2).toInt();
    return QStringLiteral("%1-%2-%3 %4").arg(WindowYear(yy, currentYear)).arg(text.mid(3, 2), text.left(2), text.mid(10, 5));
}

} // namespace

int RunClock(CliSession &s)
{
    QDateTime setTo;
    if (s.options.set) {
        // The computer's time as the request carries it (the instrument takes
        // its minutes), kept to be said.
        s.engine.commands[CmdSetClock].payload = [&](LinkEngine &, uint8_t *payload) {
            setTo = s.clock.now();
            return ClockSetPayload(setTo, payload);
        };
        s.view.statuses.clear();
        s.link.request(CmdSetClock);
        const int status = endOf(s.run([&] { return ackStep(s); }), QStringLiteral("установка часов"));
        if (status != ExitOk)
            return status;
    }
    s.view.clock.clear();
    int ticks = 0;
    const CliSession::RunEnd end = s.run([&] {
        s.view.statuses.clear();
        if (!s.view.clock.isEmpty())
            return CliSession::Step::Done;
        // A read that went unanswered is dropped by the silence rule: asked again.
        if (s.link.RequestedCommand == 0 && s.link.PendingCommand != CmdReadClock)
            s.link.request(CmdReadClock);
        return ++ticks > s.timeoutTicks() ? CliSession::Step::NoAnswer : CliSession::Step::Go;
    });
    const int status = endOf(end, QStringLiteral("чтение часов"));
    if (status == ExitOk) {
        outLine(fullYearClock(s.view.clock, s.clock.now().date().year()));
        if (setTo.isValid())
            outLine(QStringLiteral("Часы установлены: ") + setTo.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    return status;
}

namespace {

// The block as read, decoded as the program decodes it but without the
// built-in models' rule (which renames channels by a parameter).
TChannelSet blockFields(const CliSession &s)
{
    TChannelSet cs{};
    const int length = std::clamp(s.link.ConfigLength(), 0, ConfigBlockSize);
    DecodeConfigBlock(s.inst.type(), s.inst.ValueCount, s.inst.ConfigBlock.data(), length, cs);
    return cs;
}

void appendParamValue(QByteArray &j, const Instrument &inst, int p)
{
    const int at = ParamOffset(inst.type(), inst.ValueCount, p);
    const int size = ParamSize(inst.type().ParamTypes[p].view());
    if (at < 0 || at + size > ConfigBlockSize) {
        j.append("null");
        return;
    }
    const uint8_t *b = inst.ConfigBlock.data() + at;
    if (size == 1) {
        j.append(QByteArray::number(b[0]));
    } else if (size == 2) {
        j.append(QByteArray::number(int16_t(uint16_t(b[0] | b[1] << 8))));
    } else {
        float f;
        std::memcpy(&f, b, 4);   // little-endian host
        AppendJsonFloat(j, f);
    }
}

QByteArray configJson(const CliSession &s)
{
    const Instrument &inst = s.inst;
    const Ttip &type = inst.type();
    const TChannelSet cs = blockFields(s);
    QByteArray j("{\"type\":");
    j.append(QByteArray::number(inst.CurrentType));
    j.append(",\"model\":");
    AppendJsonString(j, Cp1251ToQString(type.TypeName));
    j.append(",\"title\":");
    AppendJsonString(j, text1251(cs.Title.view()));
    j.append(",\"channels\":[");
    for (int v = 1; v <= inst.ValueCount; ++v) {
        if (v > 1)
            j.append(',');
        j.append("{\"number\":").append(QByteArray::number(v)).append(",\"name\":");
        AppendJsonString(j, text1251(cs.ChannelNames[v].view()));
        j.append(",\"short_name\":");
        AppendJsonString(j, text1251(cs.ShortNames[v].view()));
        j.append(",\"decimals\":").append(QByteArray::number(cs.Decimals[v])).append(",\"params\":[");
        const float p[6] = {cs.InstrParam1[v], cs.InstrParam2[v], cs.InstrParam3[v],
                            cs.InstrParam4[v], cs.InstrParam5[v], cs.InstrParam6[v]};
        for (int k = 0; k < 6; ++k) {
            if (k)
                j.append(',');
            AppendJsonFloat(j, p[k]);
        }
        j.append("],\"byte\":").append(QByteArray::number(cs.InstrByte[v])).append('}');
    }
    j.append("],\"parameters\":[");
    const int count = std::min<int>(type.ParamCount, MaxParams);
    for (int p = 1; p <= count; ++p) {
        if (p > 1)
            j.append(',');
        j.append("{\"number\":").append(QByteArray::number(p)).append(",\"caption\":");
        AppendJsonString(j, text1251(type.ParamCaptions[p].view()));
        j.append(",\"type\":");
        AppendJsonString(j, Cp1251ToQString(type.ParamTypes[p].view()));
        j.append(",\"value\":");
        appendParamValue(j, inst, p);
        j.append('}');
    }
    j.append("]}\n");
    return j;
}

QString configText(const CliSession &s)
{
    const Instrument &inst = s.inst;
    const Ttip &type = inst.type();
    const TChannelSet cs = blockFields(s);
    QString t = QStringLiteral("Тип: %1 %2\nНазвание: %3\n").arg(inst.CurrentType).arg(Cp1251ToQString(type.TypeName), text1251(cs.Title.view()));
    for (int v = 1; v <= inst.ValueCount; ++v)
        t += QStringLiteral("Канал %1: %2 (%3), знаков после запятой %4\n")
                 .arg(v)
                 .arg(text1251(cs.ChannelNames[v].view()), text1251(cs.ShortNames[v].view()))
                 .arg(cs.Decimals[v]);
    const int count = std::min<int>(type.ParamCount, MaxParams);
    for (int p = 1; p <= count; ++p) {
        // A parameter without bytes has no text in a block read.
        const QString value = ParamOffset(type, inst.ValueCount, p) < 0 ? QString() : text1251(cs.ParamTexts[p].view()).trimmed();
        t += QStringLiteral("Параметр %1 %2: %3\n").arg(p).arg(text1251(type.ParamCaptions[p].view()), value);
    }
    return t;
}

} // namespace

int RunConfig(CliSession &s)
{
    CliConfigCopy copy(s.options.out);
    s.engine.configCopy = &copy;
    s.view.statuses.clear();
    const int errorsBefore = s.prompts.errors;
    s.link.request(CmdReadConfig);
    const CliSession::RunEnd end = s.run([&] {
        if (s.prompts.errors != errorsBefore)
            return CliSession::Step::Failed;   // the copy was not written: said by the box
        return ackStep(s);
    });
    s.engine.configCopy = &ConfigCopyFile();
    if (end == CliSession::RunEnd::Failed && s.prompts.errors != errorsBefore)
        return ExitFailed;
    const int status = endOf(end, QStringLiteral("чтение настройки"));
    if (status != ExitOk)
        return status;
    if (s.options.json)
        out(configJson(s));
    else
        out(configText(s).toUtf8());
    return ExitOk;
}
