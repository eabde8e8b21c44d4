/*
 * Shows the application's messages, opens targets through the shell and asks for a folder. Message
 * texts end in one function, which picks the wide or the narrow box by what the text holds. A
 * failed open turns the shell's code into a Dutch reason and reports it in an error box over the
 * active window.
 */
#include "app/Dialogs.h"

#include "app/GeneralRoutines.h"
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

WideString ShortenedForMessage(const WideString& text) {
  if (text.size() <= kLongestQuotedText) return text;
  // 77 characters and the three dots make exactly 80: a text of 80 stays whole, one of 81 loses
  // its last four.
  return text.substr(0, kLongestQuotedText - 3) + L"...";
}

AnsiString ShellFailureText(intptr_t code) {
  switch (code) {
    case 0:
    case SE_ERR_OOM: return "er is niet genoeg geheugen.";
    case SE_ERR_FNF: return "het bestand is niet gevonden.";
    case SE_ERR_PNF: return "het pad is niet gevonden.";
    case SE_ERR_ACCESSDENIED: return "Windows weigert de toegang.";
    case ERROR_BAD_FORMAT: return "het programma dat het zou openen is ongeldig.";
    case SE_ERR_SHARE: return "het is in gebruik door een ander programma.";
    case SE_ERR_ASSOCINCOMPLETE: return "de koppeling met een programma is onvolledig of ongeldig.";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return "het programma dat het zou openen gaf geen antwoord.";
    case SE_ERR_NOASSOC: return "er is geen programma aan dit soort bestand gekoppeld.";
    case SE_ERR_DLLNOTFOUND: return "een onderdeel (DLL) van het programma is niet gevonden.";
    default: return "onbekende fout (code " + IntToStr(static_cast<int64_t>(code)) + ").";
  }
}

bool OpenWithProgram(const AnsiString& target, HWND owner) {
  const intptr_t code = ShellOpen(target, owner);
  // The shell's open call reports success with a value above 32; 32 and below are failures, which
  // ShellFailureText puts into words.
  if (code > 32) return true;
  KelnorMessage("Kan niet openen:\r\n" + target + "\r\n\r\nReden: " + ShellFailureText(code), kmError);
  return false;
}

bool ChooseFolder(const AnsiString& title, AnsiString& folder) {
  TSxBrowseForFolderDialog browse;
  browse.SetTitle(title);
  const bool none = folder.empty() || folder == "[none]";
  if (!none) browse.SetDirectory(folder);
  if (!browse.Execute()) return false;
  // Reached only after the user confirmed; a cancel has returned by then, with the caller's folder
  // unchanged.
  folder = browse.Directory();
  return true;
}

}  // namespace kelnor
