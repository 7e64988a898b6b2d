#pragma once
// tivra-cli's command line: a subcommand, the options all share, and each
// subcommand's own. Parsed without touching a port, so a test checks it alone.
#include <QString>
#include <QStringList>

// The process's exit status.
enum CliExit {
    ExitOk = 0,
    ExitFailed = 1,     // an error reply, an unknown type, a file not written, an archive ended in error
    ExitUsage = 2,      // bad arguments
    ExitPort = 3,       // the port cannot be opened
    ExitNoAnswer = 4,   // the instrument did not answer
    ExitBroker = 5,     // the MQTT broker refused us for good, or values --count delivered nothing
};

enum class CliCommand { Identify, Values, Archive, Clock, Config };

struct CliOptions {
    CliCommand command = CliCommand::Identify;
    // shared
    QString port;              // "COMn" or a device path
    int baud = 9600;
    int type = 0;              // 1-based type number; 0: identify
    QString types;             // device-type file; empty: Vexor.tp here, then the installed one
    double timeout = 10;       // seconds without an answer before giving up
    // values
    double interval = 1;       // seconds between samples, as the recorder's interval
    qint64 count = 0;          // 0: until stopped
    bool jsonLines = false;    // --format jsonl
    bool formatGiven = false;
    QString mqtt;              // HOST[:PORT]
    QString topic;
    QString username;
    QString passwordFile;
    QString tlsCa;
    // archive
    QString out;               // archive: the table or CSV; config: the raw block
    bool csv = false;          // archive --format csv
    bool clear = false;
    // clock
    bool set = false;
    // config
    bool json = false;
};

struct CliParse {
    enum Outcome { Run, Help, Error } outcome = Error;
    QString text;   // the help text (or the version), or the one-line error
    CliOptions options;
};

// args as the process got them, the program's name first.
CliParse ParseCliArguments(const QStringList &args);
