#pragma once
// What tivra-cli holds while it talks to the instrument: the program's own
// link engine with its command table, clock and archive commands, over the
// real serial port, ticked every 100 ms by a timer as the main panel's timer
// ticks it. The link view and the prompts are text on standard error; what
// the windows would show is kept for the running command to look at.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "CliOptions.h"
#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "link/LinkEngine.h"
#include "link/LinkState.h"
#include "link/LinkView.h"
#include "link/QtSerialPort.h"

class ArchiveDownload;
class TrendBuffer;

// A line on standard error, "tivra-cli: " first.
void SayError(const QString &text);

// The windows' part, as text: status lines kept as events, the alarm bit,
// the clock text, the archive gauges.
class CliView : public LinkView {
public:
    struct Status {
        int lines;
        QString text;
    };
    std::vector<Status> statuses;   // since the command last looked
    bool alarm = false;
    QString clock;                  // the last clock read, "dd.mm.yy  hh:mm"
    int identified = 0;             // identify replies taken
    bool archiveDone = false;
    std::function<void(int percent, int errors)> gauges;
    QString portName;               // as the user named it

    void setStatus(int lines, const QString &text) override { statuses.push_back({lines, text}); }
    bool panelVisible() const override { return true; }
    void setPanelAlarm(bool a) override { alarm = a; }
    void setValueText(int, const QString &) override {}
    void setValueColour(int, ValueColour) override {}
    QString valueText(int) const override { return {}; }
    void setPortNotice(const QString &notice) override;
    bool archiveParamsVisible() const override { return false; }
    void showArchivePeriod(int) override {}
    void showClock(const QString &text) override { clock = text; }
    void setTypeIndex(int) override { ++identified; }
    void setArchiveGauges(int percent, int errors) override
    {
        if (gauges)
            gauges(percent, errors);
    }
    void archiveFinished() override { archiveDone = true; }
};

// Boxes as lines on standard error. A question is answered with `assent`
// (the command line already said what to do); no file is ever picked.
class CliPrompts : public Prompts {
public:
    bool assent = false;
    int errors = 0;
    void message(const QString &text) override { SayError(text); }
    void error(const QString &text) override
    {
        ++errors;
        SayError(text);
    }
    bool confirm(const QString &) override { return assent; }
    bool warnOk(const QString &) override { return assent; }
    bool askYesNo(const QString &) override { return assent; }
    bool warnOkNo(const QString &) override { return assent; }
    QString openFileName(const FileDialogRequest &) override { return {}; }
    QString saveFileName(const FileDialogRequest &) override { return {}; }
};

// The one port the user named, whatever name the engine opens it by (the
// engine reopens a lost port by its COMn number; a device path has none).
// Counts the bytes the line brought, so a silent instrument can be told.
class CliPort : public SerialPort {
public:
    explicit CliPort(const QString &name);
    bool open(const QString &, int baud, QString *error) override { return port.open(name, baud, error); }
    void close() override { port.close(); }
    bool isOpen() const override { return port.isOpen(); }
    int bytesQueued() override { return port.bytesQueued(); }
    int read(uint8_t *dst, int max) override;
    int write(const uint8_t *src, int count) override { return port.write(src, count); }
    bool failed() const override { return port.failed(); }
    bool reopen(const QString &, int baud) override { return port.reopen(name, baud); }
    QString problem() const { return port.problem(); }

    qint64 received = 0;

private:
    QString name;
    QtSerialPort port;
};

class CliSession {
public:
    explicit CliSession(const CliOptions &options);
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    // Loads the device types, opens the port and takes the type: the one
    // asked for, or the one identified. ExitOk or the status to end with; a
    // signal during the identification ends the run too (stoppedOpening).
    int open();
    bool stoppedOpening = false;

    // What a command's step says after each tick.
    enum class Step { Go, Done, Failed, NoAnswer };
    // Ticks the engine every 100 ms, calling step after each tick, until it
    // says other than Go or SIGINT/SIGTERM/SIGHUP arrive (then Interrupted).
    enum class RunEnd { Done, Failed, NoAnswer, Interrupted };
    RunEnd run(const std::function<Step()> &step);
    // Ticks of --timeout.
    int timeoutTicks() const;

    // Identifies the instrument (as "Определить тип" does). ExitOk, or the
    // status to end with after saying why.
    int identify();
    // The instrument's title as the identify reply brought it.
    QString identifiedTitle() const;

    // The archive download, made on first use (the trend it fills is large).
    ArchiveDownload &archive();
    TrendBuffer &trend();

    const CliOptions &options;
    SystemClock clock;
    CliPrompts prompts;
    CliView view;
    CliPort port;
    Instrument inst;
    LinkState link;
    LinkEngine engine;

private:
    int tickMs = 100;
    std::unique_ptr<TrendBuffer> trendBuffer;
    std::unique_ptr<ArchiveDownload> download;
};

// The commands: each returns the process's exit status.
int RunIdentify(CliSession &s);
int RunValues(CliSession &s);
int RunArchive(CliSession &s);
int RunClock(CliSession &s);
int RunConfig(CliSession &s);
