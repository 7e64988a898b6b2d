#pragma once
// The lock file a program on a serial device leaves when it is killed: in
// /var/lock, named LCK.. and the device path without "/dev/" ('/' made '_'),
// its first line the id of a process that has ended. While held, the test
// keeps a shared flock() on it, which stops QSerialPort from removing it as
// a lock of another user in the sticky /run/lock would; release() lets go.
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Where QSerialPort keeps the lock file of a device, as its real path.
inline QString PortLockPath(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QFileInfo(QStringLiteral("/var/lock")).canonicalFilePath() + QStringLiteral("/LCK..") + name;
}

struct StaleLock {
    QString path;      // its real path (/var/lock is a link to /run/lock on Debian)
    qint64 pid = 0;    // the ended process it names
    int fd = -1;

    explicit StaleLock(const QString &device) : path(PortLockPath(device))
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        if (child < 0 || ::waitpid(child, nullptr, 0) != child)
            return;
        pid = child;
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const QByteArray text = QByteArray::number(pid) + "\ntivra-cli\n" + QSysInfo::machineHostName().toUtf8() + '\n';
        if (::write(fd, text.constData(), size_t(text.size())) != text.size() || ::flock(fd, LOCK_SH) != 0)
            release();
    }
    bool made() const { return fd >= 0; }
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~StaleLock()
    {
        release();
        // Left alone when a program has put its own lock there.
        QFile file(path);
        if (pid > 0 && file.open(QIODevice::ReadOnly) && file.readLine().trimmed() == QByteArray::number(pid))
            QFile::remove(path);
    }
    StaleLock(const StaleLock &) = delete;
    StaleLock &operator=(const StaleLock &) = delete;
};
