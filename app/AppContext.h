#pragma once
// Everything the program shares: one object per concern, owned by the
// application and handed by reference to the engine and the windows, so that a
// test builds a fresh one. The seams to the outside world are handed in once.
#include <cstdint>

#include "devices/BoxGate.h"
#include "devices/Files.h"
#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "devices/Settings.h"
#include "link/LinkState.h"
#include "link/SerialPort.h"
#include "trend/TrendBuffer.h"

struct AppContext {
    AppContext(Clock &clock, Prompts &prompts, SerialPort &port)
        : clock(clock), prompts(prompts), port(port), timerBoxes(prompts)
    {
    }
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    Instrument inst;
    Settings settings;
    LinkState link;
    TrendBuffer trend;
    Files files;
    uint16_t HeightAllowance = 0;           // the panel's extra outer height at creation

    Clock &clock;
    Prompts &prompts;
    SerialPort &port;
    // The boxes of the timers and the reply steps: left standing, one per
    // text, so that no box stops polling or recording.
    BoxGate timerBoxes;
};
