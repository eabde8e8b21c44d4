// Names the user gives in the real save dialog, in any script, for the
// list exports and the backups: the file lands under exactly that name, and
// the dialog's remembered name keeps it too. The dialog is driven as a user
// does: its window is waited for, the name is pasted (Ctrl+V) or typed
// (keys carrying the characters) into its file name field, and Enter
// confirms. What was written stays under "names_out" for the check from the
// Linux side (check_written_names.py).
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/Backup.h"
#include "app/GeneralRoutines.h"
#include "app/ListExport.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "support/SxDialogs.h"
#include "tests/app_backup/BackupFixture.h"
#include "tests/common/RealInput.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using kelnor::test::SendKey;
using kelnor::test::SendUnicodeKey;

namespace {

enum class TGiven { Prefilled, Pasted, Typed };

// Gives a name to the real save dialog from a timer of the thread that runs
// it, one state at a time: the dialog shown and in front, the name in its
// file name field (pasted or typed with real keys), then Enter. Each state
// is waited for with a generous bound; a dialog that never reaches it is
// cancelled, and Failure says what was missing.
class TSaveDialogDriver {
 public:
  TSaveDialogDriver(const WideString& title, const WideString& name, TGiven given)
      : title_(title), name_(name), given_(given) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, &TSaveDialogDriver::Tick);
  }
  ~TSaveDialogDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  TSaveDialogDriver(const TSaveDialogDriver&) = delete;
  TSaveDialogDriver& operator=(const TSaveDialogDriver&) = delete;

  bool Confirmed() const { return step_ == kDone; }
  // The file name field's text when Enter was given.
  WideString FieldText;
  std::string Failure;

 private:
  static constexpr int kFind = 0, kFocus = 1, kWaitText = 2, kDone = 3, kGaveUp = 4;
  static constexpr int kTries = 1500;  // of 20 ms each: half a minute on a loaded machine

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_) current_->Step();
  }

  static BOOL CALLBACK FindDialog(HWND w, LPARAM data) {
    auto* self = reinterpret_cast<TSaveDialogDriver*>(data);
    wchar_t cls[64] = {}, text[256] = {};
    GetClassNameW(w, cls, 64);
    GetWindowTextW(w, text, 256);
    if (IsWindowVisible(w) && WideString(cls) == L"#32770" && self->title_ == text) {
      self->dialog_ = w;
      return FALSE;
    }
    return TRUE;
  }

  // The file name field: the edit of the explorer dialog, or the one inside
  // its combo box.
  HWND NameField() const {
    if (HWND e = GetDlgItem(dialog_, 0x480)) return e;  // edt1
    if (HWND c = GetDlgItem(dialog_, 0x47C)) {          // cmb13
      if (HWND e = FindWindowExW(c, nullptr, L"Edit", nullptr)) return e;
      return c;
    }
    return nullptr;
  }

  static WideString TextOf(HWND w) {
    const int n = GetWindowTextLengthW(w);
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 2);
    GetWindowTextW(w, buf.data(), n + 1);
    return WideString(buf.data());
  }

  static std::string WindowInfo(HWND w) {
    if (!w) return "none";
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return WideToUtf8(cls) + " id " + std::to_string(GetDlgCtrlID(w));
  }
  std::string Describe() const {
    return "foreground " + WindowInfo(GetForegroundWindow()) + ", focus " + WindowInfo(GetFocus()) + ", field " +
           WindowInfo(field_) + ", dialog " + WindowInfo(dialog_);
  }

  void PutOnClipboard() const {
    if (!OpenClipboard(dialog_)) return;
    EmptyClipboard();
    const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      memcpy(GlobalLock(g), name_.c_str(), bytes);
      GlobalUnlock(g);
      if (!SetClipboardData(CF_UNICODETEXT, g)) GlobalFree(g);
    }
    CloseClipboard();
  }

  void GiveUp(const std::string& what) {
    Failure = what;
    step_ = kGaveUp;
    if (dialog_ && IsWindow(dialog_)) PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
  }

  void Step() {
    if (step_ >= kDone) return;
    if (++tries_ > kTries) {
      const char* waits[] = {"the dialog to show", "the dialog in front with its name field focused",
                             "the name in the name field"};
      GiveUp(std::string("waited in vain for ") + waits[step_] + " (" + Describe() + ")");
      return;
    }
    switch (step_) {
      case kFind:
        EnumThreadWindows(GetCurrentThreadId(), &TSaveDialogDriver::FindDialog, reinterpret_cast<LPARAM>(this));
        if (!dialog_ || !(field_ = NameField())) return;
        SetForegroundWindow(dialog_);
        Next(kFocus);
        return;
      case kFocus:
        if (GetAncestor(GetForegroundWindow(), GA_ROOT) != dialog_) {
          SetForegroundWindow(dialog_);
          return;
        }
        if (GetFocus() != field_ && !IsChild(field_, GetFocus())) {
          SetFocus(field_);
          return;
        }
        if (given_ != TGiven::Prefilled) {
          // What the field holds is selected, so the name replaces it.
          SendMessageW(field_, EM_SETSEL, 0, -1);
          if (given_ == TGiven::Pasted) {
            PutOnClipboard();
            SendKey(VK_CONTROL, false);
            SendKey('V', false);
            SendKey('V', true);
            SendKey(VK_CONTROL, true);
          } else {
            for (wchar_t c : name_) SendUnicodeKey(c);
          }
        }
        Next(kWaitText);
        return;
      case kWaitText:
        if (TextOf(field_) != name_) return;
        FieldText = TextOf(field_);
        SendKey(VK_RETURN, false);
        SendKey(VK_RETURN, true);
        Next(kDone);
        return;
      default:
        return;
    }
  }

  void Next(int step) {
    step_ = step;
    tries_ = 0;
  }

  static inline TSaveDialogDriver* current_ = nullptr;
  WideString title_, name_;
  TGiven given_;
  UINT_PTR timer_ = 0;
  int step_ = kFind, tries_ = 0;
  HWND dialog_ = nullptr, field_ = nullptr;
};

// The names in a folder, as the file system lists them.
std::set<WideString> NamesIn(const WideString& folder) {
  std::set<WideString> names;
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const WideString n = fd.cFileName;
    if (n != L"." && n != L"..") names.insert(n);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

std::string Utf8(const WideString& w) { return WideToUtf8(w); }

// The folder under the test's working folder where the names land: it is
// emptied once per run, before the first test that writes there. The
// working folder is taken then too: the save dialog moves the current
// folder to where it saved.
WideString OutputFolder(const wchar_t* sub) {
  static const WideString root = [] {
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const WideString r = WideString(cwd) + L"\\names_out\\";
    kelnor::test::RemoveTreeWide(r.substr(0, r.size() - 1));
    return r;
  }();
  CreateDirectoryW(root.c_str(), nullptr);
  const WideString folder = root + sub + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

class SaveDialogNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    // Message boxes are recorded, never shown: the run must ask nothing.
    Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString&, UINT) {
      Messages.push_back(text);
      return IDOK;
    };
    Seams().MessageBoxW = [this](HWND, const WideString& text, const WideString&, UINT) {
      Messages.push_back(PathTextOf(text));
      return IDOK;
    };
    Seams().RecycleFiles = [](HWND, const std::vector<AnsiString>&, unsigned) { return 0; };
  }
  std::string AllMessages() const {
    std::string all;
    for (const AnsiString& m : Messages) all += m + "\n";
    return all;
  }
  TSeamGuard guard_;
  std::vector<AnsiString> Messages;
};

}  // namespace

// Every list type, each under a name of another script, given as a user
// gives it: pasted or typed into the dialog's name field.
TEST_F(SaveDialogNamesTest, AListExportLandsUnderTheNameGivenInTheDialog) {
  kelnor::test::TempTree tree("kelnor_savenames_");
  const AnsiString picture = tree.Write("Materiaal\\foto.jpg", std::string(1200, 'j'));
  const AnsiString settings = tree.Write("Kelnor2.ini", "");
  const WideString out = OutputFolder(L"lijsten");
  TStringList paths;
  paths.Add(picture);

  const struct {
    int type;
    const wchar_t* name;
    TGiven given;
  } cases[] = {
      {lftText, L"\u0141\u00f3d\u017a lijst.txt", TGiven::Pasted},
      {lftCsv, L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae lijst.csv", TGiven::Pasted},
      {lftHtml, L"\u0633\u0650\u062c\u0650\u0644\u0651 \u02beUmar lijst.html", TGiven::Typed},
      {lftXml, L"Cre\u0300me bru\u0302le\u0301e lijst.xml", TGiven::Typed},
      {lftSpreadsheet, L"\u0396\u03c9\u03ae \u0141\u00f3d\u017a lijst.xls", TGiven::Pasted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    Messages.clear();
    TListExportOptions o;
    o.Type = c.type;
    o.SettingsFolder = ExtractFilePath(settings);
    o.ListCaption = "Niet gekoppelde bestanden:";
    const TListSaveDialogKind kind = ListSaveDialogKind(c.type, 0);
    // The dialog opens in the output folder, as it was left there before.
    StoreDialogFolder(PathTextOf(out + L"vorige.txt"), "SPA" + kind.KeySuffix, settings);
    TSxSaveDialog dialog(nullptr);
    bool written = false;
    {
      TSaveDialogDriver driver(AnsiToWide(kind.Title), c.name, c.given);
      written = BewaarText(&dialog, &paths, o, 0, settings);
      ASSERT_TRUE(driver.Confirmed()) << driver.Failure;
    }
    EXPECT_TRUE(written) << AllMessages();
    EXPECT_TRUE(Messages.empty()) << AllMessages();
    EXPECT_EQ(dialog.FileName(), PathTextOf(out + c.name));
    EXPECT_EQ(NamesIn(out).count(c.name), 1u) << "not in the folder under its own name";
    EXPECT_GT(FileSizeOf(PathTextOf(out + c.name)), 0);
    // The name the dialog proposes next time is this one, letter for letter.
    EXPECT_EQ(WidePathOf(LoadDialogNameReg("LFN" + kind.KeySuffix, settings)), WideString(c.name));
  }
  // Nothing else was written: no namesake under a best-fit name.
  EXPECT_EQ(NamesIn(out).size(), std::size(cases));
}

// A backup under a name of another script: proposed by the page and taken
// as it stands, or pasted or typed into the dialog. The archive is made
// under that name, listed on the page, and no message asks for another file.
TEST_F(SaveDialogNamesTest, ABackupLandsUnderTheNameGivenInTheDialog) {
  const WideString out = OutputFolder(L"backups");
  const struct {
    const wchar_t* proposed;  // the page's "Bestandsnaam voor backup"
    const wchar_t* name;      // what the dialog's name field holds at Enter
    TGiven given;
  } cases[] = {
      {L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae backup", L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae backup.zip",
       TGiven::Prefilled},
      {L"backup", L"\u0633\u0650\u062c\u0650\u0644\u0651 \u02beUmar backup.zip", TGiven::Pasted},
      {L"backup", L"Cre\u0300me bru\u0302le\u0301e backup.zip", TGiven::Typed},
      {L"backup", L"\u017b\u00f3\u0142\u0107 g\u0119\u015bl\u0105 backup.zip", TGiven::Pasted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    Messages.clear();
    kelnor::test::BackupFixture f;
    TKelnorState s;
    TBackupPage p;
    kelnor::test::RecordingView view;
    p.View = &view;
    f.Prepare(s);
    p.ZipWhat = TZipWhat::MaterialFolder;
    p.ZipExtension = TZipExtension::Zip;
    s.BackupPathChoice = TBackupPathChoice::OwnFolder;
    p.PathEdit = PathTextOf(out.substr(0, out.size() - 1));
    p.FileNameEdit = PathTextOf(c.proposed);
    bool made = false;
    {
      TSaveDialogDriver driver(L"Maak een backup-bestand", c.name, c.given);
      made = MaakBackup(s, p);
      ASSERT_TRUE(driver.Confirmed()) << driver.Failure;
    }
    EXPECT_TRUE(made) << AllMessages();
    EXPECT_TRUE(Messages.empty()) << AllMessages();
    EXPECT_EQ(s.BackupFileName, PathTextOf(out + c.name));
    EXPECT_EQ(NamesIn(out).count(c.name), 1u) << "not in the folder under its own name";
    // The new archive is listed on the page: five material files.
    EXPECT_EQ(s.OpenedArchivePath, s.BackupFileName);
    EXPECT_EQ(s.BackupEntryRows->Count(), 5);
  }
  EXPECT_EQ(NamesIn(out).size(), std::size(cases));
}

// A backup whose archive cannot be made (its folder is not there) ends in
// the engine's error alone: nothing is listed, and no message asks the user
// to choose another file for an archive that was never written.
TEST_F(SaveDialogNamesTest, ABackupThatMadeNoArchiveListsNothing) {
  kelnor::test::BackupFixture f;
  TKelnorState s;
  TBackupPage p;
  kelnor::test::RecordingView view;
  p.View = &view;
  f.Prepare(s);
  p.ZipWhat = TZipWhat::MaterialFolder;
  p.ZipExtension = TZipExtension::Zip;
  p.PathEdit = f.BackupFolder;
  p.FileNameEdit = "backup";
  const AnsiString target = f.BackupFolder + "ontbrekende map\\" + PathTextOf(L"\u0141\u00f3d\u017a.zip");
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = target;
    r.Files = {target};
    return true;
  };
  bool failed = false;
  try {
    MaakBackup(s, p);
  } catch (const Exception&) {
    failed = true;  // the engine's error, shown by the framework's error box
  }
  EXPECT_FALSE(FileExists(target));
  for (const AnsiString& m : Messages) EXPECT_EQ(m.find("Bestand bestaat niet"), AnsiString::npos) << m;
  EXPECT_TRUE(failed || !Messages.empty()) << "the failure was reported";
  EXPECT_LE(view.ListingCount, 0) << "a listing was made";
}

// The names the file system refuses are named, each with the character it
// refuses; names in any script pass.
TEST(UnusableNames, EveryRefusedCharacterIsNamed) {
  const struct {
    const wchar_t* name;
    const char* reason;  // a part of the message; empty: usable
  } cases[] = {
      {L"C:\\uit\\\u0141\u00f3d\u017a \u0396\u03c9\u03ae.txt", ""},
      {L"C:\\uit\\Cre\u0300me bru\u0302le\u0301e.txt", ""},
      {L"C:\\uit\\\U0001F600 lach.txt", ""},
      {L"C:\\uit\\a?b.txt", "het teken ? is in een bestandsnaam niet toegestaan"},
      {L"C:\\uit\\a*b.txt", "het teken * is"},
      {L"C:\\uit\\a|b.txt", "het teken | is"},
      {L"C:\\uit\\a\"b.txt", "het teken \" is"},
      {L"C:\\uit\\a:b.txt", "het teken : is"},
      {L"C:\\uit\\a\tb.txt", "het stuurteken U+0009"},
      {L"C:\\uit\\lijst.", "niet op een punt eindigen"},
      {L"C:\\uit\\lijst ", "niet op een spatie eindigen"},
      {L"C:\\uit\\a\xD800z.txt", "het teken U+D800 is een half teken"},
      {L"C:\\uit\\", "geen bestandsnaam"},
  };
  for (const auto& c : cases) {
    const AnsiString why = UnusableNameReason(PathTextOf(c.name));
    if (!*c.reason) {
      EXPECT_EQ(why, "") << Utf8(c.name);
      continue;
    }
    EXPECT_NE(why.find(c.reason), AnsiString::npos) << Utf8(c.name) << ": " << why;
    EXPECT_EQ(why.rfind("De naam \"", 0), 0u) << why;
  }
}

// A proposed backup name keeps every letter; only what no file name may
// hold is replaced, also where a name spells such a character the way a
// letter outside the code page is kept.
TEST(CleanBackupNames, LettersOutsideTheCodePageAreKept) {
  const struct {
    const wchar_t* name;
    const wchar_t* clean;
  } cases[] = {
      {L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae backup", L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae backup"},
      {L"\u0141:\u017a?", L"\u0141_\u017a_"},
      {L".\u0396\u03c9\u03ae", L"_.\u0396\u03c9\u03ae"},
      {L"Cre\u0300me", L"Cre\u0300me"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WidePathOf(CleanBackupFileName(PathTextOf(c.name))), WideString(c.clean)) << Utf8(c.name);
  // A long name is cut at 255 characters of the real name, never inside a pair.
  WideString longName(254, L'\u0141');
  longName += L"\U0001F600";
  const WideString cut = WidePathOf(CleanBackupFileName(PathTextOf(longName)));
  EXPECT_EQ(cut, WideString(254, L'\u0141'));
}
