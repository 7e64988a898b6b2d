/*
 * Appends each prompt to the log file as its kind followed by its text; a file dialog returns the
 * path it proposes.
 */
#include "app/PromptLog.h"

#include <QDir>
#include <QFile>

void PromptLog::append(const QString &kind, const QString &text)
{
    QFile file(path);
    // A file that cannot be opened loses the line; nothing is reported.
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((kind + text + QLatin1Char('\n')).toUtf8());
}

QString PromptLog::fileDialog(const QString &kind, const FileDialogRequest &r)
{
    const QString path = QDir(r.folder).filePath(r.fileName);
    append(kind, path);
    return path;
}
