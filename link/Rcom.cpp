/*
 * Maps port numbers and speed indexes to names and line rates, and opens, closes and changes the
 * serial port while keeping the LinkState flags and the open port and speed in step. rcom is the
 * one path that opens a port. ClosePort and ChangePort both clear PortLost, and ChangePort closes
 * and then calls rcom, unless the lost port is chosen again.
 */
#include "link/Rcom.h"

#include "devices/Seams.h"

QString PortName(int number)
{
    return QStringLiteral("COM") + QString::number(number);
}

std::optional<int> PortNumberOf(const QString &name)
{
    if (!name.startsWith(QLatin1String("COM")))
        return std::nullopt;
    bool ok = false;
    // "COM12" gives 12; "COM" alone or "COMx" fails toInt and gives none.
    const int n = name.mid(3).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

int BaudRate(int index)
{
    static const int rates[4] = {4800, 9600, 19200, 115200};
    return index >= 0 && index < 4 ? rates[index] : 0;
}

int BaudIndexOf(int rate)
{
    for (int i = 0; i < 4; ++i)
        if (BaudRate(i) == rate)
            return i;
    return -1;
}

bool rcom(LinkState &link, SerialPort &port, Prompts &prompts, int portNumber, int baudIndex)
{
    const QString name = PortName(portNumber);
    QString message;
    // Cleared first, so every failure path leaves PortOpen 0 before the message box.
    link.PortOpen = 0;
    link.PortLost = 0;
    if (portNumber < 1 || portNumber > 9 || baudIndex < 0 || baudIndex > 3) {
        message = PortBusyMessage(name);
    } else if (port.open(name, BaudRate(baudIndex), &message)) {
        link.PortOpen = 1;
        link.OpenPortNumber = portNumber;
        link.OpenBaudIndex = baudIndex;
        return true;
    } else if (message.isEmpty()) {
        message = PortBusyMessage(name);
    }
    // PortOpen is already 0: the engine's timer keeps running while the box is up.
    prompts.message(message);
    return false;
}

void ClosePort(LinkState &link, SerialPort &port)
{
    if (link.PortOpen)
        port.close();
    link.PortOpen = 0;
    link.PortLost = 0;
}

bool ChangePort(LinkState &link, SerialPort &port, Prompts &prompts, int portNumber, int baudIndex)
{
    // The lost port is neither closed nor reopened here, so the engine keeps its retries and no
    // box appears.
    if (link.PortLost && portNumber == link.OpenPortNumber && baudIndex == link.OpenBaudIndex)
        return false;
    ClosePort(link, port);
    return rcom(link, port, prompts, portNumber, baudIndex);
}
