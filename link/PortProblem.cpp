/*
 * Finds out why a serial device would not open and turns that finding into a message for the user.
 * DiagnosePortOpen tries one check after another and stops at the first that explains the failure.
 * It first checks whether the device exists, then looks for a lock file named by PortLockName in
 * each folder, then opens the device itself and maps errno, and finally tests whether it is a
 * terminal. PortProblemText then turns the resulting kind, device, pid, lock file or code into one
 * Russian sentence.
 */
#include "link/PortProblem.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <charconv>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QStringList PortLockFolders()
{
    // QSerialPort's own order (Qt 6.4): the first readable folder that holds
    // the file or may take it is the one used.
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp")};
}

QString PortLockName(const QString &device)
{
    // A path outside /dev keeps its slashes until the replace below: "/tmp/x" becomes "_tmp_x",
    // giving "LCK.._tmp_x".
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

#ifdef Q_OS_UNIX
namespace {

// The process id on the first line of a lock file (QSerialPort writes it
// alone there, UUCP programs right-aligned in ten characters); 0 unreadable.
qint64 lockOwner(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Reading at most 64 bytes and trimming removes the newline and the UUCP padding, so "
    // 1234\n" becomes "1234".
    const QByteArray line = file.readLine(64).trimmed();
    qint64 pid = 0;
    const auto [end, ec] = std::from_chars(line.constData(), line.constData() + line.size(), pid);
    // The whole line must be digits: "12ab", "0" or a negative number all give 0.
    return ec == std::errc() && end == line.constData() + line.size() && pid > 0 ? pid : 0;
}

bool running(qint64 pid)
{
    // EPERM: it runs, as another user.
    return pid > 0 && pid <= 0x7FFFFFFF && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

bool accessible(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace
#endif

PortProblem DiagnosePortOpen(const QString &device, const QStringList &lockFolders)
{
    PortProblem p;
    p.device = device;
    p.kind = PortProblem::Other;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(device);
    struct stat st {};
    // Only a missing path counts as Missing; any other stat failure goes on to the lock and open
    // checks.
    if (::stat(native.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        p.kind = PortProblem::Missing;
        return p;
    }
    for (const QString &folder : lockFolders) {
        if (!accessible(folder, R_OK))
            continue;
        const QString lock = folder + QLatin1Char('/') + PortLockName(device);
        const QFileInfo info(lock);
        // isSymLink also catches a dangling link, for which exists() is false.
        if (info.exists() || info.isSymLink()) {
            const QString real = info.canonicalFilePath();
            // canonicalFilePath is empty for a dangling link, so the link's own path is reported
            // instead.
            p.lockFile = real.isEmpty() ? lock : real;
            p.pid = lockOwner(lock);
            // An unreadable lock gives pid 0, which is not running, so the result is Locked.
            p.kind = running(p.pid) ? PortProblem::Busy : PortProblem::Locked;
            return p;
        }
        if (accessible(folder, W_OK))
            break;   // QSerialPort would have made its lock here: no lock is in the way
    }
    // Opened as QSerialPort opens it, to learn the system's answer.
    errno = 0;
    // O_NOCTTY keeps the device from becoming this process's controlling terminal, and O_NONBLOCK
    // stops the open from waiting on the line.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        switch (code) {
        case EACCES:
        case EPERM: p.kind = PortProblem::NoAccess; break;
        case EBUSY: p.kind = PortProblem::Busy; break;   // held with TIOCEXCL, no lock file
        case ENOENT:
        case ENODEV:
        case ENXIO: p.kind = PortProblem::Missing; break;
        // An errno with no mapping is kept in code, and the kind stays Other.
        default: p.code = code; break;
        }
        return p;
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    // If the device opens and is a terminal, the kind stays Other with code 0, so no particular
    // cause is named.
    if (!terminal)
        p.kind = PortProblem::NotSerial;
#else
    // Off Unix nothing is examined, so the result is always Other.
    Q_UNUSED(lockFolders);
#endif
    return p;
}

QString PortProblemText(const QString &name, const PortProblem &p, int baud)
{
    const QString port = name == p.device || p.device.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, p.device);
    switch (p.kind) {
    case PortProblem::None: return {};
    case PortProblem::Missing: return QStringLiteral("Порт %1 не существует").arg(port);
    case PortProblem::NoAccess:
        return QStringLiteral("Нет доступа к порту %1: нужно право чтения и записи устройства "
                              "(в Debian — членство в группе dialout)")
            .arg(port);
    case PortProblem::Busy:
        if (p.pid > 0)
            return QStringLiteral("Порт %1 занят: его держит процесс %2 (файл блокировки %3)")
                .arg(port, QString::number(p.pid), p.lockFile);
        return QStringLiteral("Порт %1 занят другой программой").arg(port);
    case PortProblem::Locked:
        if (p.pid > 0)
            return QStringLiteral("Порт %1 заблокирован файлом %2 завершившегося процесса %3; удалить этот файл не удалось")
                .arg(port, p.lockFile, QString::number(p.pid));
        return QStringLiteral("Порт %1 заблокирован файлом %2, который не удалось ни прочитать, ни удалить")
            .arg(port, p.lockFile);
    case PortProblem::NotSerial: return QStringLiteral("Устройство %1 — не последовательный порт").arg(port);
    case PortProblem::Refused:
        return QStringLiteral("Порт %1 не принял настройки линии: %2 бод, 8 бит данных, без чётности, 1 стоповый бит")
            .arg(port, QString::number(baud));
    case PortProblem::Other:
        if (p.code)
            return QStringLiteral("Порт %1 не открывается: системная ошибка %2").arg(port, QString::number(p.code));
        return QStringLiteral("Порт %1 не открывается").arg(port);
    }
    // Reached only for a kind value outside the enum.
    return {};
}
