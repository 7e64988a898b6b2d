#pragma once
// The text of a PDF file as pdftotext lays it out on the page; empty when the
// tool is missing or fails.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

inline QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) {
        qWarning("pdftotext (poppler-utils) is missing: scripts/test installs it");
        return {};
    }
    QProcess p;
    p.start(tool, {"-layout", path, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
