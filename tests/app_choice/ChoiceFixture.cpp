/*
 * Sets up a scratch installation below the temp folder, opens the main window on it and drives it
 * through the message loop. SetUp comes first: it makes the root folder and puts functions in the
 * seams that record message boxes, opened files and recycled files in the fixture's members.
 * MakeInstallation then fills in the folder paths, and OpenShown creates the form that the row and
 * selection queries read. The click and key helpers pump after their input, so the window's
 * handlers have normally run by the time they return.
 */
#include "ChoiceFixture.h"

#include <algorithm>

#include "framework/ui/ExtCtrls.h"
#include "tests/common/MainFormInstallation.h"
#include "tests/common/RealInput.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using kelnor::test::RemoveTree;

namespace kelnor_choice {

namespace {
// Together with the process id this gives each test its own root, also when several test programs
// run side by side.
int counter = 0;

LPARAM RowPoint(TListBox* box, int row) { return kelnor::test::ListRowPoint(box, row, 8); }
}  // namespace

void ChoiceTest::SetUp() {
  InitForms();
  Application->Initialize();
  Application->SetTerminated(false);
  Root = GetTempDir() + "kelnor_choice_" + IntToStr(GetCurrentProcessId()) + "_" + IntToStr(++counter) + "\\";
  RemoveTree(Root);
  ForceDirectories(Root);
  SettingsFolder = Root + "Settings\\";
  IniPath = SettingsFolder + "Kelnor2.ini";
  DatPath = SettingsFolder + "Kelnor2.dat";
  auto shown = [this](const AnsiString& text, UINT flags) {
    Messages.push_back({text, flags});
    if (!Answers.empty()) {
      const int answer = Answers.front();
      Answers.pop_front();
      return answer;
    }
    // The mask drops the icon and default-button bits: MB_YESNO with MB_ICONQUESTION is 0x24,
    // masked to 4, and gets IDNO.
    switch (flags & MB_TYPEMASK) {
      case MB_YESNO: return IDNO;
      case MB_OKCANCEL: return IDCANCEL;
      default: return IDOK;
    }
  };
  Seams().MessageBox = [shown](HWND, const AnsiString& text, const AnsiString&, UINT flags) {
    return shown(text, flags);
  };
  // A text naming a file outside the code page comes wide; kept as its
  // path text.
  Seams().MessageBoxW = [shown](HWND, const WideString& text, const WideString&, UINT flags) {
    return shown(PathTextOf(text), flags);
  };
  Seams().ShellExecute = [this](HWND, const AnsiString&, const AnsiString& file, const AnsiString&,
                                const AnsiString&, int) -> intptr_t {
    Opened.push_back(file);
    // ShellExecute reports success by a value above 32, so the window takes the file as opened.
    return 42;
  };
  Seams().RecycleFiles = [this](HWND, const std::vector<AnsiString>& files, unsigned) {
    for (const AnsiString& f : files) {
      Recycled.push_back(f);
      // The file really leaves the disk, so a later scan no longer finds it.
      kelnor::DeleteFile(f);
    }
    return 0;
  };
  Seams().FileDialog = [](TDialogRequest&) { return false; };
}

void ChoiceTest::TearDown() {
  // The window goes before its files, since Windows may refuse to delete what is still held open.
  CloseForm();
  RemoveTree(Root);
}

void ChoiceTest::CloseForm() {
  // Does nothing when no form is open, so closing twice is allowed.
  Form.reset();
  Application->ProcessMessages();
  Application->SetTerminated(false);
}

AnsiString ChoiceTest::Write(const AnsiString& relative, const std::string& bytes) {
  return kelnor::test::WriteBelow(Root, relative, bytes);
}

void ChoiceTest::MakeInstallation(const std::vector<AnsiString>& materialFiles, const std::vector<AnsiString>& linked,
                                  bool withExport) {
  const auto at = kelnor::test::WriteMainFormInstallation(Root, IniPath, materialFiles, linked, withExport);
  ProgramFolder = at.ProgramFolder;
  MaterialFolder = at.MaterialFolder;
  ExportPath = at.ExportPath;
}

TMainForm& ChoiceTest::OpenShown() {
  // The new form is built before the assignment destroys an old one; call CloseForm first where
  // two must not exist together.
  Form = std::make_unique<TMainForm>(nullptr, SettingsFolder);
  Form->FormCreate(Form.get());
  Form->Show();
  Pump();
  return *Form;
}

void ChoiceTest::Pump() {
  MSG m;
  // The bound keeps a window that goes on posting messages from hanging the test.
  for (int i = 0; i < 200; ++i) {
    Application->ProcessMessages();
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
  }
}

bool ChoiceTest::PumpUntil(const std::function<bool()>& done, int bound) {
  for (int i = 0; i < bound; ++i) {
    if (done()) return true;
    Application->ProcessMessages();
    // With 5 ms a pass, a bound of 400 waits about two seconds, plus the time the handlers take.
    Sleep(5);
  }
  return done();
}

void ChoiceTest::Click(TListBox* box, int row, bool ctrl) {
  const LPARAM at = RowPoint(box, row);
  const WPARAM keys = ctrl ? MK_CONTROL : 0;
  // Both messages are queued before pumping, so the release is already waiting if the press starts
  // a loop of its own. The release carries no MK_LBUTTON: with Ctrl the keys are 9, then 8.
  PostMessageA(box->Handle(), WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
  PostMessageA(box->Handle(), WM_LBUTTONUP, keys, at);
  Pump();
}

void ChoiceTest::RightDown(TListBox* box, int row) {
  // No button-up follows, as that is what makes Windows ask for the context menu.
  PostMessageA(box->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(box, row));
  Pump();
}

void ChoiceTest::Key(TWinControl* control, WORD key) {
  const UINT scan = MapVirtualKeyA(key, 0);
  PostMessageA(control->Handle(), WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  // Bits 30 and 31 mark a key that was down and is released; F2, scan code 0x3C, gives 0xC03C0001.
  PostMessageA(control->Handle(), WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u | (scan << 16)));
  Pump();
}

void ChoiceTest::RenameWithF2(TMainForm& f, const std::function<void(THernaamForm&)>& act) {
  TTimer timer(nullptr);
  timer.SetInterval(20);
  // F2 opens a modal dialog inside Key, which returns only after it closes; the timer still ticks
  // in that loop and is the way in to the dialog.
  timer.SetOnTimer([&](TObject*) {
    for (int i = 0; i < f.ComponentCount(); ++i)
      if (auto* d = dynamic_cast<THernaamForm*>(f.Components(i))) {
        // Stopped before act runs, because act may pump messages and another tick would call it
        // again.
        timer.SetEnabled(false);
        act(*d);
        return;
      }
  });
  Key(f.ListBoxDocs, VK_F2);
  timer.SetEnabled(false);
  Pump();
}

void ChoiceTest::ClickControl(TControl* control) {
  HWND target;
  POINT p{control->Width() / 2, control->Height() / 2};
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    target = w->Handle();
  } else {
    target = control->Parent()->Handle();
    // A control without a window gets its clicks through the parent, in the parent's coordinates:
    // 80 by 24 at (10, 30) is clicked at (50, 42).
    p.x += control->Left();
    p.y += control->Top();
  }
  PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  Pump();
}

std::vector<COLORREF> ChoiceTest::SaveScreen(HWND w, const char* file, const std::vector<POINT>& at) {
  RECT r;
  GetWindowRect(w, &r);
  const auto bitmap = kelnor::test::SaveScreenRect(r, file);
  std::vector<COLORREF> colours;
  for (POINT p : at) {
    ClientToScreen(w, &p);
    // The bitmap starts at the window's outer corner, not at its client area: with the window at
    // (100, 50) and the client at (108, 81), client point (5, 5) is pixel (13, 36).
    colours.push_back(static_cast<COLORREF>(bitmap->Canvas()->Pixels(p.x - r.left, p.y - r.top)));
  }
  return colours;
}

int ChoiceTest::WideRowOf(const std::wstring& name) const { return RowOf(PathTextOf(name)); }

void ChoiceTest::MakeWide(const std::wstring& relative, const std::string& content) {
  // A failure here returns only from this helper; the calling test goes on unless it checks
  // HasFatalFailure.
  ASSERT_TRUE(kelnor::test::WriteWideBelow(MaterialFolder, relative, content));
}

std::string ChoiceTest::WideContentOf(const std::wstring& relative) const {
  return kelnor::test::ReadWideBelow(MaterialFolder, relative);
}

HWND ChoiceTest::ComboEdit(TWinControl* combo) {
  HWND edit = FindWindowExW(combo->Handle(), nullptr, L"Edit", nullptr);
  return edit ? edit : combo->Handle();
}

void ChoiceTest::MouseOnRow(TListBox* box, int row) {
  Sleep(GetDoubleClickTime() + 50);
  const LPARAM at = kelnor::test::ListRowPoint(box, row, 20);
  SetForegroundWindow(Form->Handle());
  Pump();
  kelnor::test::ClickAt(kelnor::test::ScreenPointOf(box, LOWORD(at), HIWORD(at)));
  // Real input arrives some time after it is sent, so the wait is for its effect; running out of
  // passes is not reported here.
  PumpUntil([&] { return box->ItemIndex() == row; }, 400);
  Pump();
}

int ChoiceTest::RowOf(const AnsiString& name) const {
  const TStrings* names = Form->S.ShownNameList.get();
  for (int i = 0; i < names->Count(); ++i)
    if (Trim(names->Get(i)) == name) return i;
  return -1;
}

std::vector<AnsiString> ChoiceTest::SelectedNames() const {
  std::vector<AnsiString> out;
  for (int row : Form->SelectedMaterialRows()) out.push_back(Trim(Form->S.ShownNameList->Get(row)));
  return out;
}

AnsiString ChoiceTest::AskedToDelete() const {
  const AnsiString lead = "Weet u zeker dat u dit bestand [";
  // Newest first; the name runs from the lead's 32 characters to the first bracket, so for
  // brief.txt that is 41 - 32 = 9 characters.
  for (auto m = Messages.rbegin(); m != Messages.rend(); ++m)
    if (m->Text.rfind(lead, 0) == 0) return m->Text.substr(lead.size(), m->Text.find(']') - lead.size());
  return AnsiString();
}

std::vector<AnsiString> ChoiceTest::Texts() const {
  std::vector<AnsiString> out;
  for (const auto& m : Messages) out.push_back(m.Text);
  return out;
}

}  // namespace kelnor_choice
