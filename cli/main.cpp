// tivra-cli: the instrument without the windows. The program's own link
// engine, archive download, clock and configuration code over the real serial
// port, one command per run; results on standard output, everything else on
// standard error, the outcome in the exit status.
#include <QCoreApplication>
#include <cstdio>

#include "CliOptions.h"
#include "CliSession.h"
#include "app/QtTranslation.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tivra-cli"));
    installQtRussian(app);   // QCommandLineParser's own texts; English without the file

    const CliParse parsed = ParseCliArguments(QCoreApplication::arguments());
    if (parsed.outcome == CliParse::Help) {   // or the version
        const QByteArray text = parsed.text.toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return ExitOk;
    }
    if (parsed.outcome == CliParse::Error) {
        SayError(parsed.text);
        return ExitUsage;
    }

    CliSession session(parsed.options);
    if (const int status = session.open(); status != ExitOk || session.stoppedOpening)
        return status;
    switch (parsed.options.command) {
    case CliCommand::Identify: return RunIdentify(session);
    case CliCommand::Values: return RunValues(session);
    case CliCommand::Archive: return RunArchive(session);
    case CliCommand::Clock: return RunClock(session);
    case CliCommand::Config: return RunConfig(session);
    }
    return ExitFailed;
}
