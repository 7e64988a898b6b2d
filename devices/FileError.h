#pragma once
// A file that could not be read, written or removed, said in Russian with its
// path: "Файл /srv/tivra/a.csv не записан: нет места на диске". The one place
// where the system's error codes become words, for the program and tivra-cli.
#include <QString>

class QFileDevice;

enum class FileAction { Read, Write, Remove };

// code: the errno of the call that failed, 0 when the call left none. Without
// one the path is looked at instead (its folder missing or not writable, a
// read-only or full file system). systemText: the library's own text, said
// only where the system's code is not errno (Windows).
QString FileErrorText(FileAction action, const QString &path, int code, const QString &systemText = {});

// The same for a file device whose operation just failed: its file name and
// errorString(), code as above.
QString FileErrorText(FileAction action, const QFileDevice &file, int code);

// Replaces the file at path with these bytes whole (QSaveFile: a temporary
// file renamed over the old one), or leaves the old file and puts the failure
// into error as FileErrorText says it.
bool ReplaceFileWhole(const QString &path, const char *bytes, qint64 size, QString *error);
