// Kelnor's entry point: the units start in their fixed order, the
// application gets its title and the main window, and the message loop runs
// until that window closes.
#include <windows.h>

#include <cstdio>

#include "app/PreviewWorker.h"
#include "app/mainform_unit.h"
#include "browser/WebHost.h"
#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "imaging/ImagingUnits.h"
#include "imaging/PngImage.h"
#include "listview/GdiplusBase.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "support/SupportStartup.h"
#include "toolbar/TBItem.h"
#include "unicode/UniSystem.h"

using namespace kelnor;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RegisterUnicodeUnits();
  RegisterToolbarUnits();
  RegisterImagingUnits();
  RegisterSkinUnits();
  RegisterPngUnit();
  RegisterGdiplusUnit();
  RegisterWebHostUnit();
  RegisterSupportUnits();
  RegisterFormsUnit();
  StartUnits();
  // Started as the preview's worker: it draws pictures and shows no window.
  if (int exitCode = 0; RunAsPreviewWorker(exitCode)) {
    StopUnits();
    return exitCode;
  }
  // Every date and number text follows the user's locale: read again now,
  // since a unit's start may already have read the formats of the old one.
  SetThreadLocale(LOCALE_USER_DEFAULT);
  GetFormatSettings();
  Application->Initialize();
  Application->SetTitle("Kelnor twee punt Nul");
  TMainForm* mainForm = nullptr;
  try {
    Application->CreateForm(mainForm);
  } catch (const Exception& e) {
    // Without its window there is nothing to carry on with: the user is
    // told why, instead of the program ending without a word.
    const AnsiString text = "Kelnor kon niet starten: " + e.Message();
    // Also on the standard error: whoever started Kelnor from a script or
    // a console keeps the reason in its log.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    Application->MessageBox(text, "Kelnor", MB_OK | MB_ICONSTOP);
    return 1;
  }
  Application->Run();
  StopUnits();
  return 0;
}
