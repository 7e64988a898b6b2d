/*
 * Turns a failed read, write or removal into one Russian sentence naming the absolute path and a
 * reason. FileErrorText first maps the given errno through reason. When the failing call left no
 * code, lookAt inspects the path for a cause and that code is mapped instead. If neither gives
 * text, Windows' own message or a generic text is used. ReplaceFileWhole writes through QSaveFile
 * and clears errno before each step, so the errno left by the failing step goes to FileErrorText.
 */
#include "devices/FileError.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

// Absolute, with the platform's separators, so a relative name is shown as the full path that was
// used.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// What the path itself tells of a failure that left no code.
int lookAt(FileAction action, const QString &path)
{
    // The checks run from the broadest cause down; 0 means the path explains nothing and the
    // caller falls back.
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return ENOENT;
    if (file.isDir())
        return EISDIR;
    // A read only asks whether the file exists; the file-system and permission checks concern
    // writing.
    if (action == FileAction::Read)
        return file.exists() ? 0 : ENOENT;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(folder);
    struct statvfs fs {};
    if (::statvfs(native.constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return EROFS;
        if (fs.f_bavail == 0)
            return ENOSPC;
    }
    // Only EACCES is reported; access failing for any other reason leaves the cause unknown.
    if (::access(native.constData(), W_OK) != 0 && errno == EACCES)
        return EACCES;
#endif
    return 0;
}

QString reason(FileAction action, const QString &path, int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        switch (action) {
        case FileAction::Read: return QStringLiteral("нет права чтения");
        case FileAction::Write: return QStringLiteral("нет права записи");
        case FileAction::Remove: return QStringLiteral("нет права удаления");
        }
        break;
    case ENOENT:
        // A write creates its file, so ENOENT there can only mean a missing folder; for read or
        // remove the folder is checked to tell that apart from a missing file.
        if (action == FileAction::Write || !QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return QStringLiteral("нет папки ") + QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        return QStringLiteral("файла нет");
    case ENOTDIR: return QStringLiteral("часть пути не папка");
    case EISDIR: return QStringLiteral("на этом месте папка");
    case EROFS: return QStringLiteral("файловая система только для чтения");
    case ENOSPC: return QStringLiteral("нет места на диске");
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("исчерпана дисковая квота");
#endif
    case EFBIG: return QStringLiteral("превышен наибольший размер файла");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
#ifdef ELOOP
    case ELOOP: return QStringLiteral("символические ссылки по кругу");
#endif
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("файл занят");
    case EXDEV: return QStringLiteral("переименование между дисками невозможно");
    default: break;
    }
    // Empty for codes not listed, so the caller picks a fallback.
    return {};
}

} // namespace

QString FileErrorText(FileAction action, const QString &path, int code, const QString &systemText)
{
    QString text = reason(action, path, code);
    // Only a zero code sends the caller to the path; an unknown nonzero code is never replaced by
    // a guess.
    if (text.isEmpty() && code == 0)
        text = reason(action, path, lookAt(action, path));
    if (text.isEmpty()) {
#ifdef Q_OS_WIN
        text = systemText;   // Windows' own text, in the system's language
#else
        Q_UNUSED(systemText);
#endif
        if (text.isEmpty())
            text = code ? QStringLiteral("системная ошибка ") + QString::number(code) : QStringLiteral("причина неизвестна");
    }
    const QString file = shown(path);
    switch (action) {
    case FileAction::Read: return QStringLiteral("Файл %1 не прочитан: %2").arg(file, text);
    case FileAction::Write: return QStringLiteral("Файл %1 не записан: %2").arg(file, text);
    case FileAction::Remove: return QStringLiteral("Файл %1 не удалён: %2").arg(file, text);
    }
    // Reached only by a FileAction value outside the three listed.
    return text;
}

QString FileErrorText(FileAction action, const QFileDevice &file, int code)
{
    return FileErrorText(action, file.fileName(), code, file.errorString());
}

bool ReplaceFileWhole(const QString &path, const char *bytes, qint64 size, QString *error)
{
    QSaveFile file(path);
    // The bytes may still sit in the write buffer, and a flush that fails
    // inside commit() goes unnoticed: the short file would replace the good
    // one. errno is cleared before each call, so the one that fails names the
    // cause (a short write on a full disk sets no error of QSaveFile's own).
    errno = 0;
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        errno = 0;
        ok = file.write(bytes, size) == size;
    }
    if (ok) {
        errno = 0;
        ok = file.flush();
    }
    if (ok) {
        errno = 0;
        ok = file.commit();
    }
    // errno is read right after the step that failed; if it set none, 0 sends FileErrorText to
    // lookAt.
    if (!ok && error)
        *error = FileErrorText(FileAction::Write, file, errno);
    return ok;
}
