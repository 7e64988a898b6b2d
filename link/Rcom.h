#pragma once
// Opening the serial port: the core of TForm1::rcom and of the connection
// dialog's port and speed changes.
#include <QString>
#include <optional>

#include "link/LinkState.h"
#include "link/SerialPort.h"

class Prompts;

// "COM1".."COM9" for 1..9; "COM" + n for a number outside (from a damaged file).
QString PortName(int number);
// The n of a name "COM" + n; none for any other name (a device path).
std::optional<int> PortNumberOf(const QString &name);
// 4800, 9600, 19200, 115200 for 0..3; 0 outside.
int BaudRate(int index);
// The index of a line speed BaudRate gives; -1 for any other.
int BaudIndexOf(int rate);

// Ticks of 100 ms between two tries to reopen a lost port.
constexpr int PortRetryTicks = 10;

// What the connection dialog's status line says while a lost port is awaited,
// and once it is back; the main panel's caption starts with the short one.
inline QString PortLostNotice(const QString &name) { return name + QStringLiteral(" отключен"); }
inline QString PortLostText(const QString &name)
{
    return PortLostNotice(name) + QStringLiteral(", ожидание подключения");
}
inline QString PortBackText(const QString &name) { return name + QStringLiteral(" снова подключен"); }

// Opens PortName(portNumber) at BaudRate(baudIndex), 8N1, and sets PortOpen.
// On failure PortOpen is 0 before the message box is shown. A port number
// outside 1..9 or a speed index outside 0..3 is refused with the port message.
// Returns PortOpen.
bool rcom(LinkState &link, SerialPort &port, Prompts &prompts, int portNumber, int baudIndex);

// Closes the port when PortOpen is 1 (before a new setting is applied). A
// lost port is no longer awaited.
void ClosePort(LinkState &link, SerialPort &port);

// The connection dialog's change of port or speed: ClosePort, then rcom. The
// port and speed of a lost port chosen again (as opening the dialog does) change
// nothing: the engine goes on waiting for it, without a message box.
bool ChangePort(LinkState &link, SerialPort &port, Prompts &prompts, int portNumber, int baudIndex);
