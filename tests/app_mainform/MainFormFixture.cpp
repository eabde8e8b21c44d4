/*
 * Gives each test its own folder tree and a window whose message boxes, shell calls and file
 * dialogs are answered in code and recorded where a test needs them. A test writes settings or an
 * installation first, then calls Open, and drives the window through the input helpers. Those send
 * messages or clicks to the controls, so the assigned handlers run, and the results are read back
 * from the controls, the recorded lists or the settings file.
 */
#include "MainFormFixture.h"

#include <algorithm>

#include "app/MyIniUtils.h"
#include "framework/base/Stream.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using kelnor::test::RemoveTree;

namespace kelnor_test {

namespace {
// Raised before use, so the first test's folder ends in _1; the process id beside it keeps
// parallel runs apart.
int counter = 0;
}  // namespace

void MainFormTest::SetUp() {
  InitForms();
  Application->Initialize();
  Application->SetTerminated(false);
  Root = GetTempDir() + "kelnor_mainform_" + IntToStr(GetCurrentProcessId()) + "_" + IntToStr(++counter) + "\\";
  RemoveTree(Root);
  ForceDirectories(Root);
  // Not made here: the window creates its settings folder itself.
  SettingsFolder = Root + "Settings\\";
  IniPath = SettingsFolder + "Kelnor2.ini";
  DatPath = SettingsFolder + "Kelnor2.dat";
  // Scripted answers are used up in order. With none left, a Yes/No box gets No and any other box
  // OK; the mask drops the icon bits, so MB_YESNO | MB_ICONQUESTION (0x24) still compares as
  // MB_YESNO (4).
  Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString&, UINT flags) {
    Messages.push_back({text, flags});
    if (Answers.empty()) return (flags & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
  };
  // ShellExecute reports success with a value above 32, so 42 reads as a successful start.
  Seams().ShellExecute = [this](HWND, const AnsiString&, const AnsiString& file, const AnsiString&,
                                const AnsiString&, int) -> intptr_t {
    Opened.push_back(file);
    return 42;
  };
  Seams().FileDialog = [](TDialogRequest&) { return false; };
}

void MainFormTest::TearDown() {
  // The window goes first because it may still save into the folder that is removed last.
  Form.reset();
  Application->ProcessMessages();
  Application->SetTerminated(false);
  RemoveTree(Root);
}

AnsiString MainFormTest::Write(const AnsiString& relative, const std::string& bytes) {
  return kelnor::test::WriteBelow(Root, relative, bytes);
}

std::string MainFormTest::ReadBytes(const AnsiString& path) { return kelnor::test::ReadBytes(path); }

// Returns the header lines with their brackets, in file order, duplicates included.
std::vector<AnsiString> MainFormTest::SectionsOf(const AnsiString& iniPath) {
  std::vector<AnsiString> out;
  TStringList lines;
  lines.LoadFromFile(iniPath);
  for (int i = 0; i < lines.Count(); ++i) {
    const AnsiString l = Trim(lines.Get(i));
    if (!l.empty() && l[0] == '[') out.push_back(l);
  }
  return out;
}

void MainFormTest::Setting(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  // SetUp leaves this folder unmade, so a setting written before Open has to create it.
  ForceDirectories(SettingsFolder);
  IniWriteString(section, key, value, IniPath);
}

AnsiString MainFormTest::Stored(const AnsiString& section, const AnsiString& key) {
  AnsiString value;
  // The default tells an absent key from one stored with an empty value.
  IniReadString(section, key, "<missing>", value, IniPath);
  return value;
}

void MainFormTest::MakeInstallation(const std::vector<AnsiString>& materialFiles,
                                    const std::vector<AnsiString>& linked, bool withExport) {
  const auto at = kelnor::test::WriteMainFormInstallation(Root, IniPath, materialFiles, linked, withExport);
  ProgramFolder = at.ProgramFolder;
  MaterialFolder = at.MaterialFolder;
  ExportPath = at.ExportPath;
}

TMainForm& MainFormTest::Open() {
  // On a second call the new window is constructed before the assignment destroys the old one;
  // call CloseForm first if the old one must save beforehand.
  Form = std::make_unique<TMainForm>(nullptr, SettingsFolder);
  Form->FormCreate(Form.get());
  return *Form;
}

std::vector<AnsiString> MainFormTest::Texts() const {
  std::vector<AnsiString> out;
  for (const auto& m : Messages) out.push_back(m.Text);
  return out;
}

std::vector<int> MainFormTest::SelectedRows() {
  std::vector<int> rows;
  for (int i = 0; i < Form->ListBoxDocs->Count(); ++i)
    if (Form->ListBoxDocs->Selected(i)) rows.push_back(i);
  return rows;
}

namespace {
LPARAM RowPoint(TListBox* box, int row) { return kelnor::test::ListRowPoint(box, row, 5); }
}  // namespace

// The list box's own window procedure would track the mouse with a capture
// that a hidden test window cannot give; the selection it would make is set
// directly, and the notification it sends comes back to the control as it
// does from Windows.
void MainFormTest::ClickRow(TListBox* box, int row) {
  // Taken before any handler runs, since a handler may scroll or refill the list.
  const LPARAM at = RowPoint(box, row);
  for (int i = 0; i < box->Count(); ++i)
    if (box->MultiSelect()) box->SetSelected(i, false);
  box->SetItemIndex(row);
  if (box->MultiSelect()) box->SetSelected(row, true);
  // Setting the selection from code sends no LBN_SELCHANGE, so it is sent here, after the
  // selection the handler will read.
  box->Perform(CN_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box->Handle()));
  box->Perform(WM_LBUTTONUP, 0, at);
}

// Selects nothing itself: the row only places the button release, so ClickRow has to come first.
void MainFormTest::DoubleClickRow(TListBox* box, int row) {
  const LPARAM at = RowPoint(box, row);
  box->Perform(CN_COMMAND, MAKEWPARAM(0, LBN_DBLCLK), reinterpret_cast<LPARAM>(box->Handle()));
  box->Perform(WM_LBUTTONUP, 0, at);
}

void MainFormTest::RightDown(TListBox* box, int x, int y) {
  box->HandleNeeded();
  box->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
}

void MainFormTest::KeyUp(TWinControl* control, WORD key) {
  control->HandleNeeded();
  // Repeat count 1, key going up.
  control->Perform(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

// Clicks the item's button instead of setting the index, so the group reacts as it does to the
// user.
void MainFormTest::Choose(TSbRadioGroup* group, int index) { group->Buttons(index)->Click(); }

AnsiString MainFormTest::RowText(TListBox* box, int row) { return box->Items()->Get(row); }

}  // namespace kelnor_test
