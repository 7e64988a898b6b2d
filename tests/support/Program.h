#pragma once
// The built tivra program started as the tests start it: offscreen, in a folder
// of the test's own, its message boxes written to <folder>/prompts.log.
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

#include "tests/support/Fixtures.h"

inline QString promptLogPath(const QString &dir) { return dir + QStringLiteral("/prompts.log"); }

// show goes to TIVRA_SHOW; closeAfter >= 0 pictures the panel as
// <folder>/panel.png and closes it through its window after that many seconds.
// extra: more environment variables for this run.
inline void startTivra(QProcess &p, const QString &dir, const QString &show, double closeAfter,
                       const QProcessEnvironment &extra = {})
{
    QFile::remove(promptLogPath(dir));
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TIVRA_PROMPT_LOG", promptLogPath(dir));
    env.insert("TIVRA_SHOW", show);
    env.remove("TIVRA_SCREENSHOT");
    if (closeAfter >= 0)
        env.insert("TIVRA_SCREENSHOT", dir + QStringLiteral("/panel.png:") + QString::number(closeAfter));
    env.insert(extra);
    p.setProcessEnvironment(env);
    // The program dies with the test: a test cut off by its time limit must
    // not leave it running. The signals that end a session at their default
    // action, as when the program is started from the desktop, whatever
    // started the tests.
    p.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int s : {SIGTERM, SIGHUP, SIGINT})
            ::signal(s, SIG_DFL);
    });
    p.start(binaryPath("tivra"), {});
}

// The lines the program wrote to its prompt log.
inline QStringList promptLines(const QString &dir)
{
    QFile f(promptLogPath(dir));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
