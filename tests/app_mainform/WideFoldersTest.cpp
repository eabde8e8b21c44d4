// A material folder, a marker, a user profile and a temporary folder named
// with letters the code page lacks ("Łódź Ζωή"): the window reaches each
// under its own name, through its own controls and the user's input, and
// makes no best-fit namesake ("Lódz ???") beside it.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MainFormFixture.h"
#include "app/NameFinder.h"
#include "framework/ui/ExtCtrls.h"
#include "tests/common/InkMask.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/common/TempTree.h"
#include "tests/common/WindowTexts.h"
#include "zip/ZipSupport.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

const wchar_t kOutsideName[] = L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae";  // Łódź Ζωή

// The names in a folder, read through the wide calls.
std::set<WideString> WideNamesIn(const WideString& folder) {
  std::set<WideString> names;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (wcscmp(d.cFileName, L".") != 0 && wcscmp(d.cFileName, L"..") != 0) names.insert(d.cFileName);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return names;
}

bool WideFolderExists(const WideString& folder) {
  const DWORD a = GetFileAttributesW(folder.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeWideFolders(const WideString& path) {
  for (size_t cut = path.find(L'\\', 3); cut != WideString::npos; cut = path.find(L'\\', cut + 1))
    CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

// A folder of the user's profile pointed elsewhere in the registry of the
// test's own Wine prefix, for the block; put back after it.
class TUserShellFolder {
 public:
  TUserShellFolder(const wchar_t* name, const WideString& path) : name_(name) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    wchar_t old[1024] = {};
    DWORD size = sizeof old, type = 0;
    had_ = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
    old_ = old;
    type_ = type;
    RegSetValueExW(key_, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }
  ~TUserShellFolder() {
    if (had_)
      RegSetValueExW(key_, name_, 0, type_, reinterpret_cast<const BYTE*>(old_.c_str()),
                     static_cast<DWORD>((old_.size() + 1) * sizeof(wchar_t)));
    else
      RegDeleteValueW(key_, name_);
    RegCloseKey(key_);
  }
  TUserShellFolder(const TUserShellFolder&) = delete;
  TUserShellFolder& operator=(const TUserShellFolder&) = delete;

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  const wchar_t* name_;
  HKEY key_ = nullptr;
  bool had_ = false;
  WideString old_;
  DWORD type_ = REG_EXPAND_SZ;
};

// An environment variable of the process set for the block.
class TEnvironmentValue {
 public:
  TEnvironmentValue(const wchar_t* name, const WideString& value) : name_(name) {
    wchar_t old[1024] = {};
    had_ = GetEnvironmentVariableW(name, old, 1024) > 0;
    old_ = old;
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~TEnvironmentValue() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  TEnvironmentValue(const TEnvironmentValue&) = delete;
  TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

 private:
  const wchar_t* name_;
  bool had_ = false;
  WideString old_;
};

class WideFoldersTest : public MainFormTest {
 protected:
  POINT Middle(TControl* c) { return kelnor::test::ScreenPointOf(c, c->Width() / 2, c->Height() / 2); }
};

// "Open Materiaalmap" through the backup page's label, clicked with the
// mouse: the folder opens under its own name, and the label shows it.
TEST_F(WideFoldersTest, TheMaterialFolderOpensFromTheBackupPagesLabel) {
  MakeInstallation({"a.txt"});
  const WideString folder = AnsiToWide(Root) + kOutsideName + L"\\";
  ASSERT_TRUE(kelnor::test::WriteWideBelow(Root, WideString(kOutsideName) + L"\\brief.txt", "brief"));
  const AnsiString material = PathTextOf(folder);
  Setting("Options", "MatMap", material);
  TMainForm& f = Open();
  EXPECT_EQ(f.S.MaterialFolder, material);
  TSbLabel* label = f.Backup->Controls().lbActVK;
  EXPECT_EQ(label->WideCaption(), L"Materiaalmap: " + folder);
  EXPECT_EQ(label->WideHint(), L"Materiaalmap: " + folder);

  kelnor::test::ShowInFront(&f);
  f.SelectMainTab(TMainTab::Backup);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return label->Showing() && IsWindowVisible(f.Handle()); }));
  // A picture of the page with the label, to look at.
  kelnor::test::WaitForScreenToSettle();
  EXPECT_TRUE(kelnor::test::SaveFrameBufferPng(L"wide_material_label.png"));
  kelnor::test::ClickAt(Middle(label));
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return !Opened.empty(); })) << "the click opened nothing";
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(WidePathOf(Opened[0]), folder);
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;
  kelnor::test::ParkPointer();
}

// A marker typed on the keyboard with letters the code page lacks: each
// collected file gets it letter for letter, and the settings keep it.
TEST_F(WideFoldersTest, AMarkerTypedOutsideTheCodePageRenamesWithItsOwnLetters) {
  MakeInstallation({"a.txt", "b.txt"});
  TMainForm& f = Open();
  kelnor::test::ShowInFront(&f);
  f.BepaalNietgekoppeldeBestanden(&f);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.ListBoxDocs->Count() == 2; })) << f.ListBoxDocs->Count();
  f.Act_AddPreSuffix->Execute();
  ASSERT_EQ(f.ActiveMainTab(), TMainTab::Markers);
  f.cbUsePreSuffix->SetChecked(true);
  f.rgToevoeging->SetItemIndex(0);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.edToevoeging->Showing() && f.BtnAddToevoeging->Showing(); }));

  const WideString marker = WideString(L"_") + kOutsideName;
  kelnor::test::FocusWindow(f.edToevoeging->Handle());
  kelnor::test::CtrlKey('A');
  kelnor::test::TypeWide(marker);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.edToevoeging->WideText() == marker; }))
      << WideToUtf8(f.edToevoeging->WideText());
  kelnor::test::WaitForScreenToSettle();
  EXPECT_TRUE(kelnor::test::SaveFrameBufferPng(L"wide_marker_typed.png"));

  f.ListBoxDocs->SetSelected(0, true);
  f.ListBoxDocs->SetSelected(1, true);
  kelnor::test::ClickAt(Middle(f.BtnRename));
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.kwdMemo->Lines()->Count() == 2; }));
  kelnor::test::ClickAt(Middle(f.BtnAddToevoeging));
  const WideString mat = AnsiToWide(MaterialFolder);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return WideNamesIn(mat).count(L"b" + marker + L".txt") > 0; }))
      << "the files were not renamed";
  EXPECT_EQ(WideNamesIn(mat), (std::set<WideString>{L"a" + marker + L".txt", L"b" + marker + L".txt"}));
  EXPECT_EQ(kelnor::test::ReadWideBelow(MaterialFolder, L"a" + marker + L".txt"), "a.txt");
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;
  kelnor::test::ParkPointer();

  // Kept in the settings file in its code page form, and back whole.
  CloseForm();
  EXPECT_EQ(Stored("options", "edToevoeging"), PathTextOf(marker));
  TMainForm& again = Open();
  EXPECT_EQ(again.edToevoeging->WideText(), marker);
}

// An export in UTF-8 whose family tree is named outside the code page: the
// tree's label and the status bar show its name, not "<U+hex>".
TEST_F(WideFoldersTest, TheFamilyTreeOfAnExportShowsUnderItsOwnName) {
  MakeInstallation({"a.txt"}, {"a.txt"}, true);
  const std::string tree = WideToUtf8(kOutsideName);
  kelnor::test::WriteBytes(ExportPath, "/* alle gekoppelde bestanden\r\n/* " + tree + "\r\n/* C:\\Stamboom\\" + tree +
                                           ".tvrf\r\n/* " + ExcludeTrailingPathDelimiter(MaterialFolder) + "\r\n" +
                                           MaterialFolder + "a.txt\r\n");
  TMainForm& f = Open();
  f.OpenDocsFile(&f);
  const WideString name = WideString(kOutsideName) + L".tvrf";
  EXPECT_EQ(f.lbActDB->WideCaption(), L"Stamboom: " + name);
  const WideString status = f.StatusItem(sbActDatabase)->WideCaption();
  EXPECT_NE(status.find(name), WideString::npos) << WideToUtf8(status);
  EXPECT_EQ(status.find(L"<U+"), WideString::npos) << WideToUtf8(status);
}

// A linked file that is missing, named outside the code page, in the
// missing files' tab: the summary names the family tree and the list row
// shows the name with its own letters on the screen (its ink as wide as
// the name drawn in the list's font; "<U+0396>" would be far wider).
TEST_F(WideFoldersTest, TheMissingFilesShowTheirOwnLetters) {
  MakeInstallation({"a.txt"}, {"a.txt"}, true);
  const std::string tree = WideToUtf8(kOutsideName);
  kelnor::test::WriteBytes(ExportPath, "/* alle gekoppelde bestanden\r\n/* " + tree + "\r\n/* C:\\Stamboom\\" + tree +
                                           ".tvrf\r\n/* " + ExcludeTrailingPathDelimiter(MaterialFolder) + "\r\n" +
                                           MaterialFolder + "a.txt\r\n" + MaterialFolder + tree + ".jpg\r\n");
  TMainForm& f = Open();
  f.OpenDocsFile(&f);
  wchar_t summary[1024] = {};
  GetWindowTextW(f.NEFiles->Handle(), summary, 1024);
  EXPECT_NE(WideString(summary).find(L"Gekoppelde bestanden in stamboom " + WideString(kOutsideName) + L": 1 st"),
            WideString::npos)
      << WideToUtf8(summary);
  ASSERT_EQ(f.NEListBox->Items()->Count(), 1);
  const WideString missing = WidePathOf(f.NEListBox->Items()->Get(0));
  EXPECT_EQ(missing, WidePathOf(MaterialFolder) + kOutsideName + L".jpg");

  kelnor::test::ShowInFront(&f);
  f.SelectMainTab(TMainTab::Lists);
  f.SelectOutputTab(TOutputTab::Missing);
  HWND box = f.NEListBox->Handle();
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.NEListBox->Showing() && IsWindowVisible(box); }));
  kelnor::test::WaitForScreenToSettle();
  EXPECT_TRUE(kelnor::test::SaveFrameBufferPng(L"wide_missing_files.png"));
  RECT row{};
  ASSERT_NE(SendMessageW(box, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)), LB_ERR);
  MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&row), 2);
  const SIZE extent = kelnor::test::TextExtentInFontOf(box, missing);
  const int w = row.right - row.left, h = row.bottom - row.top;
  ASSERT_LT(extent.cx + 8, w) << "the name fits in the row";
  kelnor::test::TestDib shot(w, h);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Dc(), 0, 0, w, h, screen, row.left, row.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  const auto* px = reinterpret_cast<const uint32_t*>(shot.Bits());
  const uint32_t background = px[(h / 2) * w + w - 2];
  int rightmost = -1;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 0; x < w - 4; ++x)
      if (px[y * w + x] != background) rightmost = std::max(rightmost, x);
  EXPECT_NEAR(rightmost, 2 + extent.cx, 4) << "see wide_missing_files.png";

  // A click on the row puts the name on the clipboard, letter for letter:
  // as Unicode text, and as the code page's form for a program that asks
  // for ANSI text.
  kelnor::test::ClickAt(POINT{(row.left + row.right) / 2, (row.top + row.bottom) / 2});
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return kelnor::test::ClipboardText() == missing; }))
      << WideToUtf8(kelnor::test::ClipboardText());
}

// An export in UTF-8 without mark naming its family tree and material
// folder outside the code page: from the header read at start-up, before
// the export is opened, the material-folder edit, the labels and the status
// bar show both under their own names. Enter typed in the program-folder
// edit reads the header anew, and a changed export shows its new names.
TEST_F(WideFoldersTest, TheHeaderReadShowsTheExportsNamesFromTheStart) {
  MakeInstallation({"a.txt"}, {"a.txt"}, true);
  // The names as Python's codecs write them in UTF-8: "Łódź Ζωή" and "Ελένη".
  const std::string first =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA \xCE\x96\xCF\x89\xCE\xAE";
  const std::string second = "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7";
  const auto writeExport = [&](const std::string& name) {
    kelnor::test::WriteBytes(ExportPath, "/* alle gekoppelde bestanden\r\n/* " + name + "\r\n/* C:\\Stamboom\\" + name +
                                             ".tvrf\r\n/* " + Root + name + "\\Materiaal\r\n" + Root + name +
                                             "\\Materiaal\\a.txt\r\n");
  };
  writeExport(first);
  TMainForm& f = Open();
  // What the window itself holds (its text read back from Windows), beside
  // what the control says it shows.
  const auto windowText = [](TWinControl* c) {
    c->HandleNeeded();
    wchar_t text[1024] = {};
    GetWindowTextW(c->Handle(), text, 1024);
    return WideString(text);
  };
  const auto expectNames = [&](const WideString& name) {
    const WideString material = AnsiToWide(Root) + name + L"\\Materiaal";
    EXPECT_EQ(windowText(f.edKelnorMap), material);
    EXPECT_EQ(windowText(f.Backup->Controls().lbActVK), L"Materialmap: " + material);
    EXPECT_EQ(windowText(f.lbActVK1), material);
    EXPECT_EQ(windowText(f.lbActDB), L"Stamboom: " + name + L".tvrf");
    EXPECT_EQ(f.edKelnorMap->WideText(), material);
    EXPECT_EQ(f.edKelnorMap->WideHint(), material);
    EXPECT_EQ(f.Backup->Controls().lbActVK->WideCaption(), L"Materialmap: " + material);
    EXPECT_EQ(f.lbActVK1->WideCaption(), material);
    EXPECT_EQ(f.lbActDB->WideCaption(), L"Stamboom: " + name + L".tvrf");
    EXPECT_EQ(f.StatusItem(sbActDatabase)->WideCaption(), L" Actuele database: " + name + L".tvrf [Profiel]");
  };
  expectNames(kOutsideName);
  EXPECT_FALSE(f.S.DocsFileLoaded) << "the export was read whole";
  EXPECT_EQ(f.S.LinkedPathKeys->Count(), 0);
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;

  kelnor::test::ShowInFront(&f);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.edKelnorMap->Showing() && IsWindowVisible(f.Handle()); }));
  kelnor::test::WaitForScreenToSettle();
  EXPECT_TRUE(kelnor::test::SaveFrameBufferPng(L"wide_header_at_start.png"));

  writeExport(second);
  kelnor::test::FocusWindow(f.edTavrineMap->Handle());
  kelnor::test::TapKey(VK_RETURN);
  const WideString greek = L"\u0395\u03bb\u03ad\u03bd\u03b7";
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.lbActDB->WideCaption() == L"Stamboom: " + greek + L".tvrf"; }))
      << WideToUtf8(f.lbActDB->WideCaption());
  expectNames(greek);
  EXPECT_FALSE(f.S.DocsFileLoaded);
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;

  // The information page reads the header again and names both folders.
  f.GetInformatie(&f);
  ASSERT_GE(f.Memo1->PathLines()->Count(), 7);
  EXPECT_EQ(WidePathOf(f.Memo1->PathLines()->Get(4)), L"     Actieve database: " + greek + L".tvrf");
  EXPECT_EQ(WidePathOf(f.Memo1->PathLines()->Get(6)),
            L"        Materiaal-map: " + AnsiToWide(Root) + greek + L"\\Materiaal");
  wchar_t shown[2048] = {};
  GetWindowTextW(f.Memo1->Handle(), shown, 2048);
  EXPECT_NE(WideString(shown).find(L"Actieve database: " + greek + L".tvrf"), WideString::npos) << WideToUtf8(shown);
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return f.Memo1->Showing(); }));
  kelnor::test::WaitForScreenToSettle();
  EXPECT_TRUE(kelnor::test::SaveFrameBufferPng(L"wide_header_information.png"));
}

// A user profile and a temporary folder named outside the code page: the
// settings folder is found, made and written in the profile itself, and
// the temporary files go to the temporary folder; no namesake is made.
TEST_F(WideFoldersTest, TheProfilesSettingsAndTheTemporaryFolderKeepTheirNames) {
  const WideString profile = AnsiToWide(Root) + kOutsideName + L"\\";
  const WideString local = profile + L"AppData\\Local";
  const WideString temp = profile + L"Temp\\";
  MakeWideFolders(local);
  MakeWideFolders(temp);
  TUserShellFolder localAppData(L"Local AppData", local);
  TEnvironmentValue tmp(L"TMP", temp), tempVar(L"TEMP", temp);

  EXPECT_EQ(GetTempDir(), PathTextOf(temp));
  const AnsiString zipTemp = ZipTempFileName(GetTempDir());
  EXPECT_EQ(ExtractFilePath(zipTemp), PathTextOf(temp));
  EXPECT_EQ(WideNamesIn(temp).size(), 1u) << "the zip engine's temporary file is in the temporary folder";
  DeleteFile(zipTemp);

  // The window as the program makes it: no settings folder given.
  Form = std::make_unique<TMainForm>(nullptr, AnsiString());
  Form->FormCreate(Form.get());
  const WideString settings = local + L"\\TavrineMateriaal\\";
  EXPECT_EQ(Form->S.SettingsFolder, PathTextOf(settings));
  EXPECT_TRUE(WideFolderExists(settings));
  CloseForm();
  EXPECT_GT(WideNamesIn(settings).count(L"Kelnor2.ini"), 0u) << "the settings are written in the profile";
  EXPECT_EQ(WideNamesIn(AnsiToWide(Root)), std::set<WideString>{kOutsideName}) << "no namesake beside it";
  EXPECT_EQ(WideNamesIn(local + L"\\"), std::set<WideString>{L"TavrineMateriaal"});
}

// The window classes this program registered, read from Windows: each
// class name in the atom table that names a class of the program's module,
// and whether the class is a Unicode one. A class's procedure asked for
// through the other kind of call comes back as a handle Windows keeps for
// the conversion (its high word all ones), not as the procedure itself.
struct TRegisteredClass {
  std::string name;
  bool unicode;
  std::string procedures;
};

bool IsProcedureHandle(WNDPROC p) { return (reinterpret_cast<uintptr_t>(p) & ~uintptr_t{0xFFFF}) == 0xFFFF0000u; }

std::vector<TRegisteredClass> ClassesOfThisProgram() {
  std::vector<TRegisteredClass> found;
  const HINSTANCE program = GetModuleHandleW(nullptr), other = GetModuleHandleW(L"kernel32.dll");
  HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto defW = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(user, "DefWindowProcW")));
  const auto defA = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(GetProcAddress(user, "DefWindowProcA")));
  for (UINT atom = 0xC000; atom <= 0xFFFF; ++atom) {
    wchar_t name[256] = {};
    if (!GlobalGetAtomNameW(static_cast<ATOM>(atom), name, 256)) continue;
    WNDCLASSEXW wide{}, elsewhere{};
    wide.cbSize = elsewhere.cbSize = sizeof wide;
    // A class of the program's own: found for its module, not for another
    // (as a system or a global class would be).
    if (!GetClassInfoExW(program, name, &wide) || GetClassInfoExW(other, name, &elsewhere)) continue;
    WNDCLASSEXA narrow{};
    narrow.cbSize = sizeof narrow;
    GetClassInfoExA(program, WideToAnsi(name).c_str(), &narrow);
    char text[96];
    snprintf(text, sizeof text, "W %p A %p", reinterpret_cast<void*>(wide.lpfnWndProc),
             reinterpret_cast<void*>(narrow.lpfnWndProc));
    bool unicode = !IsProcedureHandle(wide.lpfnWndProc) && IsProcedureHandle(narrow.lpfnWndProc);
    if (wide.lpfnWndProc == defW || narrow.lpfnWndProc == defA) {
      // Windows' default procedure reads the same both ways: a window of
      // the class tells.
      HWND probe = CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, program, nullptr);
      unicode = probe && IsWindowUnicode(probe);
      if (probe) DestroyWindow(probe);
    }
    found.push_back({WideToUtf8(name), unicode, text});
  }
  return found;
}

// The space finder opened from the menu over a material folder named
// outside the code page: its title holds the folder's own letters, in the
// window's own text and on the screen (wide_space_finder.png), where the
// code page would show "Lódz ???". Every window class the program
// registered by then, the main window's and its controls', the dialog's
// and the hidden helpers', the controls over a system control among them,
// is a Unicode class.
TEST_F(WideFoldersTest, TheSpaceFindersTitleShowsTheFolderWithItsOwnLetters) {
  MakeInstallation({"a.txt"});
  const WideString folder = AnsiToWide(Root) + kOutsideName + L"\\";
  ASSERT_TRUE(kelnor::test::WriteWideBelow(Root, WideString(kOutsideName) + L"\\a b.txt", "brief"));
  Setting("Options", "MatMap", PathTextOf(folder));
  TMainForm& f = Open();
  kelnor::test::ShowInFront(&f);
  const WideString want = L"Kelnor 2.20 - 1 bestanden uit materiaalmap  " + folder + L"  te onderzoeken";
  WideString shown;
  bool answered = false;
  kelnor::test::TInkRect own, narrowed, questions;
  RECT barSeen{};
  std::vector<TRegisteredClass> classes;
  TTimer timer(nullptr);
  timer.SetInterval(30);
  timer.SetOnTimer([&](TObject*) {
    TSpaceForm* d = nullptr;
    for (int i = 0; i < f.ComponentCount() && !d; ++i) d = dynamic_cast<TSpaceForm*>(f.Components(i));
    if (!d || !d->HandleAllocated() || !IsWindowVisible(d->Handle())) return;
    timer.SetEnabled(false);
    answered = true;
    HWND w = d->Handle();
    kelnor::test::PumpUntil([&] {
      wchar_t text[1024] = {};
      GetWindowTextW(w, text, 1024);
      shown = text;
      return shown == want;
    });
    // The title bar's row, as Windows lays it out.
    TITLEBARINFO info{};
    info.cbSize = sizeof info;
    GetTitleBarInfo(w, &info);
    // Its row, from the window's left edge (the bar's own rectangle leaves
    // room for an icon this window does not show) to the close button.
    RECT bar = info.rcTitleBar, whole{};
    GetWindowRect(w, &whole);
    bar.left = whole.left + 2;
    bar.right -= 2 * (bar.bottom - bar.top);
    barSeen = bar;
    // Ink: the caption text's colour (the bar's background may run from
    // one colour to another).
    const COLORREF text = GetSysColor(COLOR_CAPTIONTEXT);
    const auto inkOf = [&](const char* file) {
      kelnor::test::TRootPicture shot(file);
      const auto textColoured = [&](int x, int y) {
        const COLORREF c = shot.AtScreen(POINT{x, y});
        const int off = std::abs(int(GetRValue(c)) - GetRValue(text)) + std::abs(int(GetGValue(c)) - GetGValue(text)) +
                        std::abs(int(GetBValue(c)) - GetBValue(text));
        return off < 120 ? RGB(0, 0, 0) : RGB(255, 255, 255);
      };
      return shot.Ok() ? kelnor::test::InkRectOf(textColoured, bar, 96) : kelnor::test::TInkRect{};
    };
    own = inkOf("wide_space_finder.png");
    // The same title as the code page would have it, and a question mark
    // alone, for comparison.
    d->SetCaption(L"Kelnor 2.20 - 1 bestanden uit materiaalmap  " + AnsiToWide(Root) +
                  L"L\u00f3dz ???\\  te onderzoeken");
    narrowed = inkOf("narrowed_space_finder.png");
    d->SetCaption(L" ? ?");
    questions = inkOf("question_space_finder.png");
    classes = ClassesOfThisProgram();
    d->SetModalResult(mrOk);
  });
  f.mnVindSpaties->PerformClick();
  timer.SetEnabled(false);
  ASSERT_TRUE(answered) << "the space finder opened";
  EXPECT_EQ(WideToUtf8(shown), WideToUtf8(want));
  // The second question mark's columns (the first one starts at the bar's
  // edge).
  kelnor::test::TInkRect question;
  {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < questions.w; ++x)
      if (!questions.ColumnEmpty(x)) {
        if (runs.empty() || runs.back().second != x) runs.push_back({x, x});
        runs.back().second = x + 1;
      }
    ASSERT_GE(runs.size(), 2u) << "two question marks show (see question_space_finder.png) " << barSeen.left << ","
                               << barSeen.top << "," << barSeen.right << "," << barSeen.bottom << " ink "
                               << questions.InkCount() << " w " << questions.w << " h " << questions.h;
    question.w = runs[1].second - runs[1].first;
    question.h = questions.h;
    for (int y = 0; y < question.h; ++y)
      for (int x = runs[1].first; x < runs[1].second; ++x) question.ink.push_back(questions.At(x, y));
  }
  ASSERT_GE(question.w, 2) << "the question mark shows (see question_space_finder.png)";
  ASSERT_GE(kelnor::test::GlyphCount(questions, question), 1) << "see question_space_finder.png";
  EXPECT_GT(own.InkCount(), 200) << "the title shows (see wide_space_finder.png)";
  EXPECT_EQ(kelnor::test::GlyphCount(own, question), 0) << "the title shows question marks (see wide_space_finder.png)";
  EXPECT_NE(own.ink, narrowed.ink) << "the title shows the code page's letters (see wide_space_finder.png)";
  // The controls over a system control (an edit, a list box, a combo box,
  // a list view, a tab control, a track bar) among them.
  std::set<std::string> names;
  for (const TRegisteredClass& c : classes) {
    names.insert(c.name);
    EXPECT_TRUE(c.unicode) << c.name << " is no Unicode class (" << c.procedures << ")";
  }
  // The enumeration saw the classes it is to judge.
  for (const char* name : {"KelnorTMainForm.UnicodeClass", "KelnorTSpaceForm.UnicodeClass", "KelnorApplication",
                           "KelnorTimerWindow", "KelnorTSbDock", "KelnorParking", "KelnorTPageControlEx",
                           "KelnorTPathListView", "KelnorTHtmlListView", "KelnorTListBox", "KelnorTSxMemo",
                           "KelnorTSbTrackBar", "KelnorTEditAlign"})
    EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;
}

}  // namespace
}  // namespace kelnor_test
