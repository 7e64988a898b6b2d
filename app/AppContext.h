#pragma once
// Everything the program shares: one object per concern, owned by the
// application and handed by reference to the engine and the windows, so that a
// test builds a fresh one.
#include <QString>

#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "devices/Settings.h"
#include "link/LinkState.h"
#include "trend/TrendBuffer.h"

class SerialPort;
class TForm1;
class TFpodkl;
class TFnastgr;
class TFGR;
class TFparh;
class TFnarh;
class TFormoprog;
class TFprosm;

struct AppContext {
    Instrument inst;
    Settings settings;
    LinkState link;
    TrendBuffer trend;

    QString StartDir;                       // working directory at start-up
    QString TypeFileName = "Vexor.tp";
    QString DailyFileName;                  // ddmm.txt
    QString TableFileName;                  // "График.txt" or a full path
    uint16_t HeightAllowance = 0;

    Clock *clock = nullptr;
    Prompts *prompts = nullptr;
    SerialPort *port = nullptr;

    // The eight windows, created in this order at start-up.
    TForm1 *Form1 = nullptr;
    TFpodkl *Fpodkl = nullptr;
    TFnastgr *Fnastgr = nullptr;
    TFGR *FGR = nullptr;
    TFparh *Fparh = nullptr;
    TFnarh *Fnarh = nullptr;
    TFormoprog *Formoprog = nullptr;
    TFprosm *Fprosm = nullptr;
};
