#include "app/Dialogs.h"

#include "framework/base/Files.h"
#include "support/SxBrowseFolder.h"

namespace kelnor {

int KelnorMessage(const AnsiString& text, TKelnorMsgKind kind) {
  UINT flags = MB_OK;
  switch (kind) {
    case kmInformation: flags = MB_OK | MB_ICONINFORMATION; break;
    case kmWarning: flags = MB_OK | MB_ICONWARNING; break;
    case kmError: flags = MB_OK | MB_ICONERROR; break;
    case kmConfirmation: flags = MB_YESNO | MB_ICONQUESTION; break;
  }
  return ShowMessageBox(GetActiveWindow(), text, kApplicationTitle, flags);
}

int ShowMessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT flags) {
  if (HoldsWideName(text)) return Seams().MessageBoxW(owner, WidePathOf(text), AnsiToWide(caption), flags);
  return Seams().MessageBox(owner, text, caption, flags);
}

bool ChooseFolder(const AnsiString& title, AnsiString& folder) {
  TSxBrowseForFolderDialog browse;
  browse.SetTitle(title);
  const bool none = folder.empty() || folder == "[none]";
  if (!none) browse.SetDirectory(folder);
  if (!browse.Execute()) return false;
  folder = browse.Directory();
  return true;
}

}  // namespace kelnor
