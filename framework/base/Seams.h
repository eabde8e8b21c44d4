// Everything that would block or reach outside the program goes through one
// replaceable hook here, so tests run unattended and record what was asked.
// The default hooks do the real thing.
#pragma once

// shellapi.h turns the name ShellExecute below into a macro; including it
// here gives every user of the hooks the same member name.
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <vector>

#include "SysUtils.h"

namespace kelnor {

// What a file or folder dialog was asked, and what the user answered.
struct TDialogRequest {
  enum Kind { dkOpen, dkSave, dkFolder } Kind = dkOpen;
  HWND Owner = nullptr;
  AnsiString Title;
  AnsiString Filter;          // "Text|*.txt|All|*.*"
  int FilterIndex = 1;
  AnsiString InitialDir;
  AnsiString FileName;        // in: proposed name; out: chosen name
  AnsiString DefaultExt;
  unsigned Options = 0;       // OFN_ flags or BIF_ flags
  std::vector<AnsiString> Files;  // out: every chosen file (multi-select)
  void* Native = nullptr;     // the OPENFILENAME or BROWSEINFO, for the real hook
  // Out, folder dialog with a BROWSEINFO: the shell's item-id list of the
  // chosen item, which the caller then owns and frees; FileName is then the
  // item's parsing name (a virtual item such as Computer has one too).
  void* ItemIdList = nullptr;
};

struct TSeams {
  // A message box: returns IDOK, IDYES, IDNO, IDCANCEL, ... The text and
  // caption name files as path texts (Files.h); the box shows their letters.
  std::function<int(HWND owner, const AnsiString& text, const AnsiString& caption, UINT flags)> MessageBox;
  // Same for wide text.
  std::function<int(HWND owner, const WideString& text, const WideString& caption, UINT flags)> MessageBoxW;
  // A question with buttons of the caller's own ('&' marks a label's key),
  // in wide text: returns the index of the button pressed, or -1 when the
  // box was closed without one. The default button answers Enter.
  std::function<int(HWND owner, const WideString& text, const WideString& caption,
                    const std::vector<WideString>& buttons, int defaultButton)>
      ChoiceBoxW;
  // A common dialog: returns true when the user chose (and fills the request).
  std::function<bool(TDialogRequest& request)> FileDialog;
  // The shell's verb on a file, folder or address; returns ShellExecute's result.
  std::function<intptr_t(HWND owner, const AnsiString& verb, const AnsiString& file,
                         const AnsiString& params, const AnsiString& dir, int show)> ShellExecute;
  // Same for wide text (a link or path outside the ANSI code page).
  std::function<intptr_t(HWND owner, const WideString& verb, const WideString& file,
                         const WideString& params, const WideString& dir, int show)> ShellExecuteWide;
  // Moves files to the Recycle Bin; returns 0 or an error/abort code.
  std::function<int(HWND owner, const std::vector<AnsiString>& files, unsigned flags)> RecycleFiles;
  // The clock.
  std::function<TDateTime()> Now;
  std::function<DWORD()> TickCount;
  // Facts of Windows that tests must choose: version and themes.
  std::function<OSVERSIONINFOEXA()> OSVersion;
  // The version of the common-controls library the process uses, as
  // MAKELONG(minor, major) (6.0 is 0x00060000); 0 when it cannot be told.
  // Without a manifest that asks for version 6, Windows gives version 5.
  std::function<DWORD()> CommonControlsVersion;
  std::function<bool()> ThemesActive;
  // The current visual style: its file name and colour scheme name (both
  // empty without visual styles).
  std::function<void(WideString& fileName, WideString& colorName)> CurrentThemeName;
  // The taskbar: its state (ABS_ flags, auto-hide among them), the edge it
  // sits on (ABE_) and its rectangle; false when there is none.
  std::function<bool(UINT& state, UINT& edge, RECT& rect)> TaskbarInfo;
  // The colour dialog: color (RGB) in and out, the 16 custom colours in
  // and out, CC_ flags; true when the user confirmed.
  std::function<bool(HWND owner, COLORREF& color, COLORREF* customColors, unsigned flags)> ColorDialog;
  // Whether Windows runs with right-to-left reading support (a Middle East
  // system): only then do controls set to read right to left do so.
  std::function<bool()> MiddleEast;
  // The kind of drive a root ("C:\\") names: DRIVE_FIXED, DRIVE_REMOVABLE,
  // DRIVE_CDROM, ... as GetDriveType gives it.
  std::function<UINT(const WideString& root)> DriveType;
};

// The hooks in force.
TSeams& Seams();
// The default (real) hooks.
const TSeams& DefaultSeams();

// Replaces some hooks for a block and restores all of them afterwards.
class TSeamGuard {
 public:
  TSeamGuard() : saved_(Seams()) {}
  ~TSeamGuard() { Seams() = saved_; }
  TSeamGuard(const TSeamGuard&) = delete;
  TSeamGuard& operator=(const TSeamGuard&) = delete;

 private:
  TSeams saved_;
};

}  // namespace kelnor
