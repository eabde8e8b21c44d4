// Kelnor's entry point.
#include <windows.h>

#include "framework/base/Startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kelnor::StartUnits();
  kelnor::StopUnits();
  return 0;
}
