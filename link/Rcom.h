#pragma once
// Opening the serial port: the core of TForm1::rcom and of the connection
// dialog's port and speed changes.
#include <QString>

#include "link/LinkState.h"
#include "link/SerialPort.h"

class Prompts;

// "COM1".."COM9" for 1..9; "COM" + n for a number outside (from a damaged file).
QString PortName(int number);
// 4800, 9600, 19200, 115200 for 0..3; 0 outside.
int BaudRate(int index);

// Opens PortName(portNumber) at BaudRate(baudIndex), 8N1, and sets PortOpen.
// On failure PortOpen is 0 before the message box is shown. A port number
// outside 1..9 or a speed index outside 0..3 is refused with the port message.
// Returns PortOpen.
bool rcom(LinkState &link, SerialPort &port, Prompts &prompts, int portNumber, int baudIndex);

// Closes the port when PortOpen is 1 (before a new setting is applied).
void ClosePort(LinkState &link, SerialPort &port);
