// Unit start-up and shut-down in a fixed, written order, and exit procedures.
#pragma once
#include "SysUtils.h"
#include <functional>
#include <vector>

// Start-up order of the program's units (lower first); shut-down runs in reverse.
enum TUnitOrder : int {
    uoClassLibrary = 0,         // the class library's own units
    uoFileHelpers = 100,        // file helpers pick wide or ANSI calls
    uoGdiPlus = 200,            // GDI+ starts
    uoPictureFormats = 300,     // picture formats registered by file extension
    uoXmlCharTable = 400,       // the XML character table
    uoBlend = 500,              // blend routines chosen by processor features
    uoSkinEngine = 600,         // the global skin engine
    uoHookAtom = 700,           // the hook atom
    uoHintWindow = 800,         // the skinned hint window becomes the application's hint class
    uoListViewCursors = 900,    // list-view cursors
    uoLanguage = 1000,          // the language unit learns the program folder, COM starts
    uoLog = 1100,               // the log object, the "Temp" folder
    uoSettings = 1200,          // the settings object reads "Config.ini"
    uoEngineRegistration = 1300 // the engine library is registered
};

using TUnitProc = std::function<void()>;

// Registers a unit's start-up and shut-down (either may be empty). Units of equal order start in
// registration order. A unit registered after InitializeUnits ran starts at once.
void RegisterUnit(const String &Name, int Order, TUnitProc Init, TUnitProc Fini);

// Starts every registered unit in order. When a start-up raises, the units already started are
// shut down in reverse and the exception passes on.
void InitializeUnits();

// Runs the exit procedures (last added first), then shuts the started units down in reverse start
// order. Every procedure runs even when one raises; the first exception is re-raised at the end.
// A second call does nothing.
void FinalizeUnits();

// An exit procedure, run by FinalizeUnits before the units shut down.
void AddExitProc(TUnitProc Proc);

// Names of the started units, in start order.
std::vector<String> InitializedUnits();

// Registration from a static object next to the unit's code.
struct TUnitRegistration {
    TUnitRegistration(const String &Name, int Order, TUnitProc Init, TUnitProc Fini)
    {
        RegisterUnit(Name, Order, std::move(Init), std::move(Fini));
    }
};
