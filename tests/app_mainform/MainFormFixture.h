// The main window on a hidden form: a fresh temp folder per test with the
// settings folder, and on request a small Tavrine installation with a
// material folder and an export; scripted message boxes, shell calls and
// file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform_unit.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImage.h"
#include "tests/common/MainFormInstallation.h"

namespace kelnor_test {

// Copies the screen rectangle (a window as shown) into a PNG under the
// build folder and gives the bitmap back for pixel checks.
using kelnor::test::SaveScreenRect;
inline std::unique_ptr<kelnor::TBitmap> SaveScreen(const RECT& r, const char* file) { return SaveScreenRect(r, file); }

// The title bar's row (its menus and caption buttons), wherever the title
// bar holds it.
inline kelnor::TSbTitleToolbar* TitleToolbar(kelnor::TMainForm& f) {
  std::vector<kelnor::TWinControl*> todo{f.SbTitleBar1};
  while (!todo.empty()) {
    kelnor::TWinControl* w = todo.back();
    todo.pop_back();
    for (int i = 0; i < w->ControlCount(); ++i) {
      if (auto* t = dynamic_cast<kelnor::TSbTitleToolbar*>(w->Controls(i))) return t;
      if (auto* c = dynamic_cast<kelnor::TWinControl*>(w->Controls(i))) todo.push_back(c);
    }
  }
  return nullptr;
}

struct TShown {
  kelnor::AnsiString Text;
  UINT Flags;
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Files below the test's root folder; folders are made as needed.
  kelnor::AnsiString Write(const kelnor::AnsiString& relative, const std::string& bytes = "x");
  static std::string ReadBytes(const kelnor::AnsiString& path);
  static std::vector<kelnor::AnsiString> SectionsOf(const kelnor::AnsiString& iniPath);

  // Settings file of the window under test.
  void Setting(const kelnor::AnsiString& section, const kelnor::AnsiString& key, const kelnor::AnsiString& value);
  kelnor::AnsiString Stored(const kelnor::AnsiString& section, const kelnor::AnsiString& key);

  // A Tavrine installation (program folder, profile, report and plug-in
  // folders, template) and a material folder holding the given files; the
  // settings point at it. Linked entries are names inside the material folder.
  void MakeInstallation(const std::vector<kelnor::AnsiString>& materialFiles,
                        const std::vector<kelnor::AnsiString>& linked = {}, bool withExport = false);

  // Creates the window as the program does (creation step included).
  kelnor::TMainForm& Open();
  // Destroys the window (which saves unless a fresh start was chosen).
  void CloseForm() { Form.reset(); }

  std::vector<kelnor::AnsiString> Texts() const;
  // Rows of the material list that are selected.
  std::vector<int> SelectedRows();

  // The user's input, sent to the controls as Windows messages, so that
  // only the handlers the window assigned run.
  // A left click on a row of a list box (the mouse goes down and up on it).
  static void ClickRow(kelnor::TListBox* box, int row);
  static void DoubleClickRow(kelnor::TListBox* box, int row);
  // The right button goes down at a point of the list box's client area.
  static void RightDown(kelnor::TListBox* box, int x, int y);
  // A key is released over a windowed control.
  static void KeyUp(kelnor::TWinControl* control, WORD key);
  // A click on item index of a radio group.
  static void Choose(kelnor::TSbRadioGroup* group, int index);
  // The text a virtual list box shows in a row.
  static kelnor::AnsiString RowText(kelnor::TListBox* box, int row);

  kelnor::TSeamGuard Guard;
  kelnor::AnsiString Root, SettingsFolder, IniPath, DatPath;
  kelnor::AnsiString ProgramFolder, MaterialFolder, ExportPath;
  std::vector<TShown> Messages;
  std::deque<int> Answers;
  std::vector<kelnor::AnsiString> Opened;
  std::unique_ptr<kelnor::TMainForm> Form;
};

}  // namespace kelnor_test
