#pragma once
// Why a serial port did not open, told apart so that the user knows what to
// do: a device that is not there, one held by a running program, one kept
// shut by the lock file of a program that died, one the user may not open,
// one that is no serial port. Each text names the device path.
//
// The lock files are QSerialPort's (UUCP style): LCK.. and the device path
// without "/dev/", each '/' made '_' (/dev/ttyUSB0 -> LCK..ttyUSB0,
// /dev/pts/3 -> LCK..pts_3), in /var/lock (on Debian a link to /run/lock), or
// in /tmp where that is not writable.
// The first line holds the owner's process id. QSerialPort removes a lock
// whose process is gone when it may; it may not when the file belongs to
// another user in the sticky /run/lock, and the port stays shut.
#include <QString>
#include <QStringList>

struct PortProblem {
    enum Kind {
        None,
        Missing,     // no such device (or a COMn link whose target is gone)
        NoAccess,    // no permission to open it
        Busy,        // a running program holds it (pid from its lock file, else 0)
        Locked,      // a lock file whose process is gone, or that cannot be read, and that could not be removed
        NotSerial,   // it opens, but is no terminal (/dev/null, a plain file)
        Refused,     // it opened but refused the line settings
        Other,       // any other system error (code)
    } kind = None;
    QString device;     // the device path
    QString lockFile;   // Busy, Locked: the lock file's real path
    qint64 pid = 0;     // Busy, Locked: the process its lock file names; 0 unknown
    int code = 0;       // Other, Refused: errno; 0 unknown
};

// The folders QSerialPort keeps its lock files in, first to last.
QStringList PortLockFolders();
// The lock file's name for a device path: "LCK..ttyUSB0".
QString PortLockName(const QString &device);

// Looks at a device whose opening just failed (after QSerialPort gave up and
// released what it held). lockFolders: where to look for its lock file.
// Unix only; elsewhere it says Other.
PortProblem DiagnosePortOpen(const QString &device, const QStringList &lockFolders = PortLockFolders());

// The text of a problem. name: the port as the user named it ("COM2" or a
// path); when it is not the device path, both are said: "COM2 (/dev/ttyS1)".
QString PortProblemText(const QString &name, const PortProblem &problem, int baud = 0);
