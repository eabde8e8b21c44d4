// The explicit order in which units start and stop. Units register a start
// and a stop function under a rank; StartUnits runs them by rising rank,
// StopUnits in reverse. No unit relies on the order of static initialisers.
#pragma once

#include <functional>

#include "Object.h"

namespace kelnor {

// Ranks in the order of the program's start-up: locale and formats first,
// picture formats, GDI+, OLE, the component-version registry, skins.
enum TUnitRank : int {
  urFormats = 100,
  urGraphics = 200,
  urPictureFormats = 300,
  urGdiPlus = 400,
  urOle = 500,
  urVersionRegistry = 600,
  urSkins = 700,
  urApplication = 900,
};

void RegisterUnit(const char* name, int rank, std::function<void()> start, std::function<void()> stop);
// Runs the start functions that have not run yet, by rising rank.
void StartUnits();
// Runs the stop functions of the started units in reverse order.
void StopUnits();
bool UnitStarted(const char* name);

}  // namespace kelnor
