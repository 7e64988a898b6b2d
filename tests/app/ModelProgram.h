#pragma once
// The program's windows over the instrument model of device type 1 (from the
// Vexor.tp of the current folder), both timers stopped: the test ticks them.
// RecordedPrompts is the test's recording of the boxes.
#include <vector>

#include <QDir>

#include "app/AppContext.h"
#include "app/ui/ProgramWindows.h"
#include "app/ui/TForm1.h"
#include "tests/support/Doubles.h"
#include "tools/sim/SimSerialPort.h"
#include "tools/sim/SimTypeFile.h"
#include "trend/ui/ChartPrinter.h"

inline std::vector<Ttip> typesOfBuild()
{
    std::vector<Ttip> types;
    sim::loadDeviceTypes(QStringLiteral("Vexor.tp"), types, nullptr);
    return types;
}

template <class RecordedPrompts>
struct ModelProgram {
    std::vector<Ttip> types = typesOfBuild();
    sim::SimInstrument inst{types.at(0)};
    sim::SimSerialPort port{inst, 3};
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 0))};
    RecordedPrompts prompts;
    AppContext ctx{clock, prompts, port};
    PdfFilePrinter printer{QDir::current().filePath("chart.pdf")};
    ProgramWindows w{ctx, printer};

    ModelProgram()
    {
        w.Form1->Timer1->stop();
        w.Form1->Timer2->stop();
    }
};
