#pragma once
// A temporary start folder with Vexor.tp and tivra-sim (115200 baud, --verbose)
// linked there as COM2, its log in sim.log of the folder; stopped at the end.
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/Doubles.h"
#include "tests/support/Fixtures.h"

struct SimFolder {
    QTemporaryDir dir;
    QProcess proc;

    bool start(const QStringList &extra)
    {
        if (!dir.isValid() || !QFile::copy(binaryPath("Vexor.tp"), dir.filePath("Vexor.tp")))
            return false;
        proc.setStandardErrorFile(dir.filePath("sim.log"));
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.start(binaryPath("tivra-sim"), QStringList{"--types", dir.filePath("Vexor.tp"), "--link", dir.path(), "--com",
                                                        "2", "--baud", "115200", "--verbose"} + extra);
        return proc.waitForStarted(5000)
               && QTest::qWaitFor([&] { return QFileInfo(dir.filePath("COM2")).isSymLink(); }, 10000);
    }
    // A line to the simulator's standard input ("silent on", "alarm off", ...).
    void say(const QByteArray &line)
    {
        proc.write(line + '\n');
        proc.waitForBytesWritten(1000);
    }
    QString log() const { return QString::fromUtf8(readFile(dir.filePath("sim.log"))); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Seconds of the simulator's clock at which polls came.
    QList<double> polls() const
    {
        QList<double> at;
        static const QRegularExpression line("^\\[\\s*([0-9.]+)\\] poll", QRegularExpression::MultilineOption);
        auto it = line.globalMatch(log());
        while (it.hasNext())
            at.append(it.next().captured(1).toDouble());
        return at;
    }
    ~SimFolder()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(5000))
                proc.kill();
        }
    }
};
