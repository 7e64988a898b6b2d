#pragma once
// The start-up sequence of the main panel's creation, apart from the window:
// the panel supplies its outer height and its layout step, the rest is here.
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

struct AppContext;

// Outer height of the panel as designed: client 201 plus 27 for title bar and borders.
constexpr int DesignedPanelClientHeight = 201;
constexpr int DesignedPanelOuterHeight = 228;

// The panel's outer height as created, less 228, in 16 bits without sign; a
// result above 20 (every negative difference among them) gives 0.
uint16_t HeightAllowanceFor(int outerHeight);

// Default file name of the trend dialogs: day and month of the date written
// as "dd.mm.yy", four digits, then ".txt" (13 December -> "1312.txt").
QString DailyFileNameFor(const QDate &today);

// Every date text of the program is written with this short date format.
inline const QString ShortDateFormat = QStringLiteral("dd.MM.yy");

enum class StartupResult {
    Ready,          // all steps done
    NoDeviceTypes,  // TypeCount is 0 after the device types were read: the program ends, code 0
    TypeFileError,  // I/O error on the device-type file: shown, the remaining steps skipped
    ConfigError,    // I/O error on Tivrac.cfg: shown, the port not opened
};

struct StartupSteps {
    // Moves the panel to settings.PanelLeft/PanelTop; called when the file held them.
    std::function<void()> placePanel;
    // The panel's layout for the current type (TForm1::nastr).
    std::function<void()> nastr;
};

// Steps 1..8: HeightAllowance, cleared flags and counters, TableFileName,
// DailyFileName (from ctx.clock), StartDir (the current directory),
// LoadDeviceTypes, LoadConfig with the panel's place and layout, rcom.
StartupResult StartUp(AppContext &ctx, int panelOuterHeight, const StartupSteps &steps);

// True when the configuration in memory came from a completed LoadConfig, so
// that writing it at exit cannot replace a file the program failed to read.
inline bool ConfigMaySave(StartupResult r)
{
    return r == StartupResult::Ready;
}
