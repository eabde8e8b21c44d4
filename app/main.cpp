// Kelnor's entry point: the units start in their fixed order, the
// application gets its title and the main window, and the message loop runs
// until that window closes.
#include <windows.h>

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "unicode/UniSystem.h"

using namespace kelnor;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RegisterUnicodeUnits();
  RegisterFormsUnit();
  StartUnits();
  Application->Initialize();
  Application->SetTitle("Kelnor twee punt Nul");
  TForm* mainForm = nullptr;
  Application->CreateForm(mainForm);
  mainForm->SetCaption("Kelnor 2.20");
  mainForm->SetBounds(0, 0, 1130, 700);
  Application->Run();
  StopUnits();
  return 0;
}
