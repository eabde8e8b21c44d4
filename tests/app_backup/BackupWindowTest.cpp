// The backup pane built on a hidden form: control values reach the
// runs, the runs' texts reach the labels, the list view shows and sorts the
// rows, and the selection of the list view drives a restore.
#include "BackupWindowHarness.h"
#include "app/BusyRun.h"
#include "framework/base/Guards.h"
#include "tests/common/ListViewTexts.h"
#include "tests/common/RealInput.h"
#include "framework/ui/Forms.h"

namespace kelnor::test {

namespace {

class BackupWindowTest : public BackupWindowHarness {
 protected:
  // The pages set for a backup "alles.tvx" of the material folder with its
  // database.
  void PrepareMaterialBackup() {
    f.Prepare(s);
    window->Connect();
    c.rgZipWhat->SetItemIndex(1);
    c.cbIncDatabase->SetChecked(true);
    c.edBackupPath->SetText(AnsiToWide(f.BackupFolder));
    c.edBackupFileName->SetText(L"alles.tvx");
  }
  // Makes a backup of the material folder with its database and lists it.
  void MakeListedBackup() {
    PrepareMaterialBackup();
    sc.DialogAnswer = f.BackupFolder + "alles.tvx";
    c.BtnMaakBackup->OnClick(c.BtnMaakBackup);
    ASSERT_TRUE(sc.Messages.empty()) << sc.Last();
    ASSERT_TRUE(FileExists(f.BackupFolder + "alles.tvx"));
  }
  std::vector<AnsiString> ListTexts(int column) {
    std::vector<AnsiString> out;
    TListView* lv = c.ListViewBackup;
    for (int i = 0; i < lv->Items()->Count(); ++i) {
      TListItem* item = lv->Items()->Item(i);
      out.push_back(column == 0 ? item->Caption() : item->SubItems()->Get(column - 1));
    }
    return out;
  }
  int RowOf(const AnsiString& name) {
    std::vector<AnsiString> names = ListTexts(0);
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }

};

TEST_F(BackupWindowTest, BackupShowsItsLogTimeAndListing) {
  MakeListedBackup();
  const AnsiString archive = f.BackupFolder + "alles.tvx";
  EXPECT_EQ(c.lbTime->Caption(), "Benodigde tijd: 2.005 sec");
  EXPECT_EQ(c.lbActieveZipZEZ->Caption(), archive);
  EXPECT_EQ(c.lbActieveZipZEZ->Hint(), archive);
  EXPECT_EQ(c.SbLabel13->Caption(), "  7 bestanden in backup-bestand");
  EXPECT_EQ(c.lbCountFiles->Caption().substr(0, 38), "     7 bestanden in backup: alles.tvx,");
  // The log went to the memo and the log page is in front.
  EXPECT_EQ(c.SxMemo->Lines()->Text(), s.ZipLogLines->Text());
  EXPECT_EQ(c.SxMemo->Lines()->Get(0), "Start comprimeren van 7 bestanden naar: " + archive);
  // The new listing came after the log.
  EXPECT_EQ(c.TabControl1->ActiveTabIndex(), c.TabControl1->Items()->IndexOfChild(c.tabListviewBUp->Item()));
  EXPECT_TRUE(c.tabLogbestand->TabVisible());
  EXPECT_EQ(mainTabs->ActiveTabIndex(), mainTabs->Items()->IndexOfChild(tabBackup->Item()));
  EXPECT_FALSE(c.ProgressBar->Visible());
  EXPECT_TRUE(c.TabControl3->Enabled());
  EXPECT_TRUE(c.btnOpenBackup->Enabled());
  // The list view shows the rows as the listing holds them.
  TListView* lv = c.ListViewBackup;
  EXPECT_TRUE(lv->OwnerData());
  ASSERT_EQ(lv->Items()->Count(), 7);
  TStringList fields;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(BackupRowFields(s, i, &fields));
    TListItem* item = lv->Items()->Item(i);
    EXPECT_EQ(item->Caption(), fields[0]);
    ASSERT_EQ(item->SubItems()->Count(), 4);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(item->SubItems()->Get(k - 1), fields[k]);
  }
}

TEST_F(BackupWindowTest, ColumnClicksSortTheListAndMarkTheHeader) {
  MakeListedBackup();
  TListView* lv = c.ListViewBackup;
  std::vector<AnsiString> before = ListTexts(0);
  lv->OnColumnClick(lv, lv->Columns()->Items(0));
  EXPECT_EQ(lv->Columns()->Items(0)->ImageIndex(), 11);
  std::vector<AnsiString> names = ListTexts(0);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const AnsiString& a, const AnsiString& b) { return LowerCase(a) < LowerCase(b); }));
  lv->OnColumnClick(lv, lv->Columns()->Items(0));
  EXPECT_EQ(lv->Columns()->Items(0)->ImageIndex(), 12);
  lv->OnColumnClick(lv, lv->Columns()->Items(2));
  EXPECT_EQ(lv->Columns()->Items(0)->ImageIndex(), -1);
  EXPECT_EQ(lv->Columns()->Items(2)->ImageIndex(), 11);
  std::sort(before.begin(), before.end());
  names = ListTexts(0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, before);
}

TEST_F(BackupWindowTest, SelectedRowsAreRestoredAndDeselected) {
  MakeListedBackup();
  TListView* lv = c.ListViewBackup;
  const AnsiString target = f.Tree.Root() + "Terug";
  c.edExtractTo->SetText(AnsiToWide(target));
  c.cbSelectedFiles->SetChecked(true);
  for (const char* name : {"notes.txt", "Familie.tvrf", "plaat.png"}) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    lv->Items()->Item(row)->SetSelected(true);
  }
  EXPECT_EQ(window->SelectedListRows().size(), 3u);
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
  std::map<std::string, std::string> got = TreeContents(target);
  std::vector<std::string> names;
  for (const auto& [path, bytes] : got) names.push_back(path.substr(path.rfind('\\') + 1));
  EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "plaat.png"}));
  EXPECT_EQ(lv->SelCount(), 0);
  EXPECT_TRUE(window->SelectedListRows().empty());
  EXPECT_EQ(c.lbTime2->Caption().substr(0, 16), "Benodigde tijd: ");
  EXPECT_EQ(c.TabControl1->ActiveTabIndex(), c.TabControl1->Items()->IndexOfChild(c.tabLogbestand->Item()));
  EXPECT_EQ(c.SxMemo->Lines()->Get(0),
            "Start uitpakken van 2 bestanden, methode: vragen om bestaande bestanden te overschrijven");
  EXPECT_TRUE(c.btnExtractFiles->Enabled());
}

WideString BackupRowTextW(TListView* lv, int row, int column) { return ListRowTextW(lv->Handle(), row, column); }

WideString BackupMemoTextW(TControl* memo) {
  auto* w = dynamic_cast<TWinControl*>(memo);
  const int n = GetWindowTextLengthW(w->Handle());
  WideString text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w->Handle(), text.data(), n + 1)));
  return text;
}

// Names outside the code page on the backup page: the listing's rows and
// the backup and restore logs show the real letters (a look-alike pair
// side by side), read back from the windows in UTF-16.
TEST_F(BackupWindowTest, NamesOutsideTheCodePageShowTheirLettersInTheListAndTheLogs) {
  PrepareMaterialBackup();
  const WideString material = AnsiToWide(IncludeTrailingPathDelimiter(f.MaterialFolder));
  struct Named {
    WideString name, folder;  // the folder below the material folder
  };
  const Named named[] = {{L"\u0141\u00f3d\u017a.jpg", L""},
                         {L"L\u00f3dz.jpg", L""},
                         {L"\u0396\u03c9\u03ae.txt", L""},
                         {L"akte.jpg", L"Gda\u0144sk\\"},
                         {L"M\u00fcller.txt", L""}};
  for (const Named& n : named) {
    CreateDirectoryW((material + n.folder).c_str(), nullptr);
    HANDLE h = CreateFileW((material + n.folder + n.name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  auto cleanup = ScopeExit([&] { RemoveTreeWide(material + L"Gda\u0144sk"); });
  c.cbIncDatabase->SetChecked(false);
  sc.DialogAnswer = f.BackupFolder + "alles.tvx";
  c.BtnMaakBackup->OnClick(c.BtnMaakBackup);
  ASSERT_TRUE(sc.Messages.empty()) << sc.Last();

  TListView* lv = c.ListViewBackup;
  ASSERT_TRUE(lv->HandleAllocated());
  const int rows = lv->Items()->Count();
  ASSERT_GE(rows, 6);
  // The stored folder runs from below the drive.
  const WideString stored = material.substr(3);
  for (const Named& n : named) {
    SCOPED_TRACE(WideToUtf8(n.name));
    int found = -1;
    for (int r = 0; r < rows; ++r)
      if (BackupRowTextW(lv, r, 0) == n.name) {
        EXPECT_EQ(found, -1) << "listed twice";
        found = r;
      }
    ASSERT_GE(found, 0);
    EXPECT_EQ(BackupRowTextW(lv, found, 3), n.name.substr(n.name.rfind(L'.')));
    EXPECT_EQ(BackupRowTextW(lv, found, 4), stored + n.folder);
  }
  // No row shows a letter lost to "?".
  for (int r = 0; r < rows; ++r) EXPECT_EQ(BackupRowTextW(lv, r, 0).find(L'?'), WideString::npos) << r;
  // Sorted by name, such a name takes its place by its real letters, lower
  // case as every other name, not ahead of them all.
  lv->OnColumnClick(lv, lv->Columns()->Items(0));
  std::vector<WideString> sorted;
  for (int r = 0; r < rows; ++r) {
    WideString name = BackupRowTextW(lv, r, 0);
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    sorted.push_back(name);
  }
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  auto rowOf = [&](const WideString& name) {
    for (int r = 0; r < rows; ++r)
      if (BackupRowTextW(lv, r, 0) == name) return r;
    return -1;
  };
  EXPECT_LT(rowOf(L"akte.jpg"), rowOf(L"L\u00f3dz.jpg"));
  EXPECT_LT(rowOf(L"L\u00f3dz.jpg"), rowOf(L"M\u00fcller.txt"));
  EXPECT_LT(rowOf(L"M\u00fcller.txt"), rowOf(L"\u0141\u00f3d\u017a.jpg"));
  EXPECT_LT(rowOf(L"\u0141\u00f3d\u017a.jpg"), rowOf(L"\u0396\u03c9\u03ae.txt"));

  const WideString backupLog = BackupMemoTextW(c.SxMemo);
  for (const Named& n : named)
    EXPECT_NE(backupLog.find(L"> toegevoegd: " + material + n.folder + n.name + L"\r\n"), WideString::npos)
        << WideToUtf8(n.name) << "\n" << WideToUtf8(backupLog);

  // The restore of the whole listing with its log.
  const AnsiString target = f.Tree.Root() + "Terug";
  c.edExtractTo->SetText(AnsiToWide(target));
  c.cbSelectedFiles->SetChecked(false);
  c.rgOptions->SetItemIndex(0);
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  ASSERT_TRUE(sc.Messages.empty()) << sc.Last();
  auto cleanupTarget = ScopeExit([&] { RemoveTreeWide(AnsiToWide(target)); });
  const WideString restoreLog = BackupMemoTextW(c.SxMemo);
  for (const Named& n : named) {
    const WideString restored = AnsiToWide(target) + L"\\" + stored + n.folder + n.name;
    EXPECT_NE(GetFileAttributesW(restored.c_str()), INVALID_FILE_ATTRIBUTES) << WideToUtf8(restored);
    EXPECT_NE(restoreLog.find(L" > teruggezet: " + restored + L"\r\n"), WideString::npos)
        << WideToUtf8(restored) << "\n" << WideToUtf8(restoreLog);
  }
  EXPECT_EQ(restoreLog.find(L'?'), WideString::npos) << WideToUtf8(restoreLog);
}

TEST_F(BackupWindowTest, NoSelectionAsksForOneAndShowsTheList) {
  MakeListedBackup();
  c.edExtractTo->SetText(AnsiToWide(f.Tree.Root() + "Terug"));
  c.cbSelectedFiles->SetChecked(true);
  c.TabControl1->ShowSheet(c.tabLogbestand);
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  EXPECT_EQ(sc.Last(), "Selecteer eerst een of meer bestanden");
  EXPECT_EQ(c.TabControl1->ActiveTabIndex(), c.TabControl1->Items()->IndexOfChild(c.tabListviewBUp->Item()));
  EXPECT_FALSE(c.tabLogbestand->TabVisible());
}

TEST_F(BackupWindowTest, DropsCloseAndSavedLog) {
  MakeListedBackup();
  // Two files, then a text file: refused with their messages.
  TStringList two;
  two.Add(f.BackupFolder + "alles.tvx");
  two.Add(f.BackupFolder + "alles.tvx");
  window->SxDragDrop1Drop(nullptr, POINT{0, 0}, &two);
  EXPECT_EQ(sc.Last(), "Kelnor kan slechts een(1) bestand tegelijk verwerken");
  TStringList text;
  text.Add(f.MaterialFolder + "notes.txt");
  window->SxDragDrop1Drop(nullptr, POINT{0, 0}, &text);
  EXPECT_EQ(sc.Last(), "Kelnor kan alleen bestanden met .tvx of .zip extensie openen");
  // Closing empties the list and the labels.
  c.BtnCloseBackup->OnClick(c.BtnCloseBackup);
  EXPECT_FALSE(c.ListViewBackup->OwnerData());
  EXPECT_EQ(c.ListViewBackup->Items()->Count(), 0);
  EXPECT_EQ(c.lbActieveZipZEZ->Caption(), "");
  EXPECT_EQ(c.SbLabel13->Caption(), "");
  EXPECT_EQ(s.OpenedArchivePath, "[none]");
  // One archive dropped: listed again.
  TStringList one;
  one.Add(f.BackupFolder + "alles.tvx");
  sc.Messages.clear();
  window->SxDragDrop1Drop(nullptr, POINT{0, 0}, &one);
  EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
  EXPECT_EQ(c.ListViewBackup->Items()->Count(), 7);
  // The log of the backup is saved from the memo.
  const AnsiString file = f.Tree.Root() + "backup.log";
  sc.DialogAnswer = file;
  c.btnSaveLogFile->OnClick(c.btnSaveLogFile);
  EXPECT_EQ(c.lbLogFile->Caption(), file);
  EXPECT_EQ(ReadBytes(file), s.ZipLogLines->Text());
}

TEST_F(BackupWindowTest, FolderButtonsFillTheirEdits) {
  f.Prepare(s);
  window->Connect();
  // Clicked as the user does: the group's own buttons.
  c.rgBackupPath->Buttons(1)->Click();  // "anders": the own folder, not set yet
  EXPECT_EQ(c.edBackupPath->Text(), "[none]");
  sc.DialogAnswer = f.Tree.Root() + "Eigen";
  c.edBackupPathButton->OnClick(c.edBackupPathButton);
  EXPECT_EQ(sc.Dialogs.back().Title, "Selecteer pad voor backup-bestand");
  EXPECT_EQ(c.edBackupPath->Text(), f.Tree.Root() + "Eigen");
  EXPECT_EQ(c.edBackupPath->Hint(), f.Tree.Root() + "Eigen");
  c.rgBackupPath->Buttons(0)->Click();
  EXPECT_EQ(c.edBackupPath->Text(), f.BackupFolder);
  sc.DialogAnswer = f.Tree.Root() + "Doel";
  c.edExtractToButton->OnClick(c.edExtractToButton);
  EXPECT_EQ(sc.Dialogs.back().Title, "Selecteer folder of drive als doelmap");
  EXPECT_EQ(c.edExtractTo->Text(), f.Tree.Root() + "Doel");
  EXPECT_EQ(s.ExtractFolder, f.Tree.Root() + "Doel");
}

TEST_F(BackupWindowTest, CompressionLabelAndMaterialDrive) {
  f.Prepare(s);
  window->Connect();
  c.tbZipCompression->SetPosition(3);
  window->tbZipCompressionChange(nullptr);
  EXPECT_EQ(c.lbMateCompressie->Caption(), "[ 3 ]");
  for (const char* d : {"c:\\", "q:\\", "z:\\"}) c.edDrive->Items()->Add(AnsiToWide(d));
  c.edDrive->SetItemIndex(0);
  s.MaterialDrivePrefix = "Z:\\";
  c.cbToMatMap->SetChecked(true);
  window->cbToMatMapClick(nullptr);
  EXPECT_EQ(c.edDrive->ItemIndex(), 2);
  // A material folder on a network path leaves the drive as it was.
  s.MaterialDrivePrefix = "\\\\s";
  window->cbToMatMapClick(nullptr);
  EXPECT_EQ(c.edDrive->ItemIndex(), 2);
}

// A key press as the user gives it, left in the queue.
void PressKeyForRun(WORD key) {
  for (WORD flags : {WORD(0), WORD(KEYEVENTF_KEYUP)}) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = flags;
    SendInput(1, &in, sizeof in);
  }
}

// The names of the files in a folder, one a line.
std::string FilesLeftAfterRun(const AnsiString& folder) {
  std::string names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((IncludeTrailingPathDelimiter(folder) + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names += std::string(fd.cFileName) + "\n";
  } while (FindNextFileA(h, &fd));
  ::FindClose(h);
  return names;
}

// Waits, handling nothing, until input of the kinds is in the queue.
bool InputArrivedForRun(UINT kinds) {
  for (int i = 0; i < 400; ++i) {
    if ((HIWORD(GetQueueStatus(kinds)) & kinds) == kinds) return true;
    Sleep(5);
  }
  return false;
}

TEST_F(BackupWindowTest, InputGivenDuringABackupIsHandledAfterIt) {
  PrepareMaterialBackup();
  ShowInFront(form);
  // The user is in the name field, its caret at the end, and types a key
  // once the run has begun (the save dialog is its last question).
  c.edBackupFileName->SetFocus();
  PumpInput();
  c.edBackupFileName->SetSelStart(9);
  bool arrived = false;
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = f.BackupFolder + "alles.tvx";
    PressKeyForRun('Q');
    arrived = InputArrivedForRun(QS_KEY);
    return true;
  };
  std::vector<int> percents;
  c.BtnMaakBackup->OnClick(c.BtnMaakBackup);
  ASSERT_TRUE(arrived);
  ASSERT_TRUE(FileExists(f.BackupFolder + "alles.tvx")) << sc.Last();
  EXPECT_GT(c.ListViewBackup->Items()->Count(), 0);
  // The run handled none of it: the key waits for the loop ...
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_EQ(c.edBackupFileName->Text(), "alles.tvx");
  // ... which hands it to the name field, which has the focus again.
  EXPECT_TRUE(PumpUntil([&] { return c.edBackupFileName->Text() == "alles.tvxq"; }))
      << c.edBackupFileName->Text();
  ParkPointer();
}

TEST_F(BackupWindowTest, ACloseDuringABackupAsksAndStopsItWithoutAHalfArchive) {
  PrepareMaterialBackup();
  // A window of its own with the "close button" (all of its client area).
  auto* other = new TForm(form);
  other->SetBounds(500, 400, 200, 120);
  auto* closeButton = new TPanel(other);
  closeButton->SetParent(other);
  closeButton->SetAlign(alClient);
  ShowInFront(form);
  other->Show();
  PumpInput();
  int asked = 0;
  TRunWindow w;
  w.CloseButtonWindow = [&] { return closeButton->Handle(); };
  w.IsCloseButtonAt = [](POINT) { return true; };
  w.Close = [&] {
    ++asked;
    TBusyRun::StopAndClose();
  };
  TBusyRun::SetWindow(w);
  auto unset = ScopeExit([] { TBusyRun::SetWindow(TRunWindow{}); });
  bool arrived = false;
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = f.BackupFolder + "alles.tvx";
    SendMouse(MOUSEEVENTF_LEFTDOWN, ScreenPointOf(closeButton, 20, 20));
    SendMouse(MOUSEEVENTF_LEFTUP);
    arrived = InputArrivedForRun(QS_MOUSEBUTTON);
    return true;
  };
  EXPECT_THROW(c.BtnMaakBackup->OnClick(c.BtnMaakBackup), ERunStopped);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(TBusyRun::Running());
  // Nothing half written is left, and no listing of it.
  EXPECT_FALSE(FileExists(f.BackupFolder + "alles.tvx"));
  EXPECT_EQ(FilesLeftAfterRun(f.BackupFolder), "");
  EXPECT_EQ(c.ListViewBackup->Items()->Count(), 0);
  EXPECT_FALSE(c.ProgressBar->Visible());
  EXPECT_TRUE(c.TabControl3->Enabled());
  // The close comes through the message loop once the run is over.
  EXPECT_TRUE(PumpUntil([&] { return !other->Visible(); }));
  ParkPointer();
}

}  // namespace
}  // namespace kelnor::test
