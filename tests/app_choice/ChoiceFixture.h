// The main window shown over a small installation and driven as the user
// drives it: clicks and keys are posted to the controls' windows and go
// through the message loop, so the list boxes select as Windows selects and
// only the handlers the window assigned run. Message boxes, the Recycle Bin,
// the shell and the file dialogs are scripted.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Hernaam_Unit.h"
#include "app/mainform_unit.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"

namespace kelnor_choice {

struct TShown {
  kelnor::AnsiString Text;
  UINT Flags;
};

class ChoiceTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A file below the test's root folder; folders are made as needed.
  kelnor::AnsiString Write(const kelnor::AnsiString& relative, const std::string& bytes = "x");
  // A Tavrine installation with a material folder holding the files and,
  // when withExport, an export that links the given material files.
  void MakeInstallation(const std::vector<kelnor::AnsiString>& materialFiles,
                        const std::vector<kelnor::AnsiString>& linked = {}, bool withExport = false);
  // Creates the window as the program does and shows it.
  kelnor::TMainForm& OpenShown();
  void CloseForm();

  // Runs the message loop until nothing is left in the queue (bounded).
  static void Pump();
  // Runs the message loop until done() holds, at most about bound passes.
  static bool PumpUntil(const std::function<bool()>& done, int bound = 2000);

  // ---- Input, posted to the controls' windows ----
  // A left click on a row of a list box, with Ctrl held when asked.
  static void Click(kelnor::TListBox* box, int row, bool ctrl = false);
  // The right button goes down on a row (its popup is not opened).
  static void RightDown(kelnor::TListBox* box, int row);
  // A key pressed and released over a windowed control.
  static void Key(kelnor::TWinControl* control, WORD key);
  // A left click in the middle of a control (on its parent's window when it
  // has none of its own).
  static void ClickControl(kelnor::TControl* control);
  // F2 on the material list; once the rename dialog it opens is up, act is
  // called with it (once). The dialog stays modal until act closes it.
  static void RenameWithF2(kelnor::TMainForm& f, const std::function<void(kelnor::THernaamForm&)>& act);

  // Copies a window's rectangle of the screen (as shown) into a PNG file
  // under the build folder and gives back the colour at each client point
  // asked for.
  static std::vector<COLORREF> SaveScreen(HWND w, const char* file, const std::vector<POINT>& at = {});

  // ---- What the material list shows ----
  int RowOf(const kelnor::AnsiString& name) const;
  // The row of a name outside the code page, by its real letters.
  int WideRowOf(const std::wstring& name) const;

  // ---- Files named outside the code page, made and read through the wide calls ----
  void MakeWide(const std::wstring& relative, const std::string& content);
  std::string WideContentOf(const std::wstring& relative) const;

  // ---- Real input ----
  // A left click on a row as the mouse gives it. Two clicks on one spot
  // are a double click, and the rows clicked in turn may sit where the
  // last click was: the click waits out the double-click time.
  void MouseOnRow(kelnor::TListBox* box, int row);
  // The edit window of a history combo box.
  static HWND ComboEdit(kelnor::TWinControl* combo);
  // The names of the selected rows, in row order.
  std::vector<kelnor::AnsiString> SelectedNames() const;
  // The file the last deletion question named, empty when none was asked.
  kelnor::AnsiString AskedToDelete() const;
  std::vector<kelnor::AnsiString> Texts() const;

  kelnor::TSeamGuard Guard;
  kelnor::AnsiString Root, SettingsFolder, IniPath, DatPath;
  kelnor::AnsiString ProgramFolder, MaterialFolder, ExportPath;
  std::vector<TShown> Messages;
  // Answers to the next message boxes; without one, a question is declined
  // (No, Cancel) and anything else is acknowledged.
  std::deque<int> Answers;
  std::vector<kelnor::AnsiString> Opened;
  std::vector<kelnor::AnsiString> Recycled;
  std::unique_ptr<kelnor::TMainForm> Form;
};

}  // namespace kelnor_choice
