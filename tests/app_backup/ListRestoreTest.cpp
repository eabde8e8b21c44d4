// Listing, sorting and restoring backup archives, and the run log of a
// restore.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <map>

#include "BackupFixture.h"
#include "framework/base/Stream.h"
#include "tests/common/TempTree.h"

namespace kelnor::test {

namespace {
// A backup of the material folder with the database, listed and opened.
struct Listed {
  BackupFixture F;
  Scripted Sc;
  TKelnorState S;
  TBackupPage P;
  RecordingView View;
  AnsiString Archive;
  AnsiString Target;
  // extraFiles: that many small files more, in folders of a hundred.
  explicit Listed(bool withDates = false, int extraFiles = 0) {
    P.View = &View;
    F.Prepare(S);
    for (int i = 0; i < extraFiles; ++i) {
      const AnsiString folder = F.MaterialFolder + "veel\\map" + IntToStr(i / 100) + "\\";
      if (i % 100 == 0) ForceDirectories(folder);
      const AnsiString text = "regel " + IntToStr(i);
      TFileStream(folder + "b" + IntToStr(i) + ".txt", fmCreate).WriteBuffer(text.data(), text.size());
    }
    if (withDates) {
      const char* files[] = {"Materiaal\\foto.jpg", "Materiaal\\scan.JPEG", "Materiaal\\notes.txt",
                             "Materiaal\\sub\\plaat.png", "Materiaal\\sub\\brief.txt"};
      const int days[] = {5, 1, 3, 2, 4};
      for (int i = 0; i < 5; ++i)
        SetFileTimeLocal(F.Tree.Root() + files[i], EncodeDate(2021, 6, days[i]) + EncodeTime(10, 20, 30, 0));
    }
    P.ZipWhat = TZipWhat::MaterialFolder;
    P.IncludeDatabase = true;
    P.PathEdit = F.BackupFolder;
    P.FileNameEdit = "alles.tvx";
    Archive = F.BackupFolder + "alles.tvx";
    Sc.DialogAnswer = Archive;
    EXPECT_TRUE(MaakBackup(S, P));
    Sc.Messages.clear();
    Target = F.Tree.Root() + "Terug";
    P.ExtractToEdit = Target;
  }
  // Row texts by display position.
  std::vector<AnsiString> Rows() const {
    std::vector<AnsiString> r;
    for (int i = 0; i < S.BackupEntryRows->Count(); ++i) r.push_back(S.BackupEntryRows->Get(i));
    return r;
  }
  std::vector<AnsiString> Column(int c) const {
    std::vector<AnsiString> out;
    TStringList fields;
    for (int i = 0; i < S.BackupEntryRows->Count(); ++i) {
      BackupRowFields(S, i, &fields);
      out.push_back(fields[c]);
    }
    return out;
  }
  // What a restore of these rows should write: target-relative path -> bytes.
  std::map<std::string, std::string> Expected(bool withDatabase, bool usePaths) const {
    std::map<std::string, std::string> out;
    const AnsiString drive = Copy(F.Tree.Root(), 1, 3);
    for (const TFileData& d : P.BackupEntries) {
      AnsiString ext = LowerCase(d.Extension);
      if (!withDatabase && (ext == ".tvrf" || ext == ".log")) continue;
      out[(usePaths ? d.Folder : AnsiString()) + d.FileName] = ReadBytes(drive + d.Folder + d.FileName);
    }
    return out;
  }
  int RowOf(const AnsiString& name) const {
    TStringList fields;
    for (int i = 0; i < S.BackupEntryRows->Count(); ++i) {
      BackupRowFields(S, i, &fields);
      if (fields[0] == name) return i;
    }
    return -1;
  }
};
}  // namespace

TEST(BackupListing, RowsHoldNameDateSizeExtensionAndFolder) {
  Listed l(true);
  ASSERT_EQ(l.S.BackupEntryRows->Count(), 7);
  const int row = l.RowOf("foto.jpg");
  ASSERT_GE(row, 0);
  TStringList fields;
  ASSERT_TRUE(BackupRowFields(l.S, row, &fields));
  ASSERT_EQ(fields.Count(), 5);
  EXPECT_EQ(fields[1], "05-06-2021 10:20:30");
  EXPECT_EQ(fields[2], "3.000");
  EXPECT_EQ(fields[3], ".jpg");
  EXPECT_EQ(fields[4], Copy(l.F.MaterialFolder, 4, MaxInt));
  EXPECT_EQ(l.S.BackupEntryRows->Get(row).substr(0, 11), "\"foto.jpg\"\t");
  EXPECT_EQ(l.P.CountLine, "  7 bestanden in backup-bestand");
  EXPECT_EQ(l.P.CountFilesLine.substr(0, 38), "     7 bestanden in backup: alles.tvx,");
  EXPECT_EQ(BackupSizeText(5), "  5");
  EXPECT_EQ(BackupSizeText(1234), "1.234");
  EXPECT_EQ(BackupRowColor(0), 0x00D2E9F5u);
  EXPECT_EQ(BackupRowColor(1), 0x00FFFFFFu);
}

TEST(BackupListing, ArchiveDriveIsKeptApartFromTheMaterialDrive) {
  Listed l;
  l.S.MaterialDrivePrefix = "M:\\";
  l.S.BackupFolder = "Q:\\Tavrine\\Backups\\";
  ASSERT_TRUE(OpenBackupArchive(l.S, l.P, l.Archive));
  EXPECT_EQ(l.S.MaterialDrivePrefix, "M:\\");
  EXPECT_EQ(l.S.ArchiveDrivePrefix, "Q:\\");
  AnsiString path;
  ASSERT_TRUE(BackupRowDiskPath(l.S, l.P, l.RowOf("foto.jpg"), path));
  EXPECT_EQ(path, "Q:\\" + Copy(l.F.MaterialFolder, 4, MaxInt) + "foto.jpg");
  // Family-tree files are never opened from the list.
  EXPECT_FALSE(BackupRowDiskPath(l.S, l.P, l.RowOf("Familie.tvrf"), path));
  EXPECT_FALSE(BackupRowDiskPath(l.S, l.P, 99, path));
}

TEST(BackupListing, UnreadableFilesGiveAMessageAndKeepTheListing) {
  Listed l;
  const std::vector<AnsiString> before = l.Rows();
  const std::string whole = ReadBytes(l.Archive);
  const struct {
    const char* name;
    std::string bytes;
    const char* start;
  } cases[] = {
      {"tekst.tvx", "Dit is geen archief\r\n", "Het bestand is geen geldig backup-bestand"},
      {"leeg.zip", "", "Het bestand is geen geldig backup-bestand"},
      // Cut short inside its first header: nothing whole to list.
      {"kop.zip", whole.substr(0, 40), "Het backup-bestand is onvolledig of beschadigd"},
      // Named as a piece of a split set, which has no end record of its own.
      {"alles.z01", whole.substr(0, whole.size() / 2), "Het backup-bestand is onvolledig of beschadigd"},
      {"alles.003", whole.substr(0, whole.size() / 2), "Het backup-bestand is onvolledig of beschadigd"},
  };
  for (const auto& c : cases) {
    l.Sc.Messages.clear();
    const AnsiString path = l.F.Tree.Write(c.name, c.bytes);
    EXPECT_FALSE(OpenBackupArchive(l.S, l.P, path)) << c.name;
    ASSERT_EQ(l.Sc.Messages.size(), 1u) << c.name;
    EXPECT_EQ(l.Sc.Messages[0].substr(0, std::strlen(c.start)), c.start) << c.name << ": " << l.Sc.Messages[0];
    EXPECT_NE(l.Sc.Messages[0].find(path), AnsiString::npos) << c.name;
    EXPECT_EQ(l.Rows(), before) << c.name;
    EXPECT_EQ(l.S.OpenedArchivePath, l.Archive) << c.name;
  }
  l.Sc.Messages.clear();
  EXPECT_FALSE(OpenBackupArchive(l.S, l.P, l.F.Tree.Root() + "bestaat_niet.tvx"));
  EXPECT_EQ(l.Sc.Last(), "Bestand bestaat niet, kies een ander bestand");
}

// The last disk of a set made across removable disks (its directory begun
// on the disk in front, this one holding the rest of it and the end
// record) on a drive whose disks are taken out: the disk in front is asked
// for in Dutch, and a question turned down leaves the listing shown before
// without another word.
TEST(BackupListing, ASetAcrossRemovableDisksAsksForTheDiskInDutch) {
  Listed l;
  const std::vector<AnsiString> before = l.Rows();
  const std::string whole = ReadBytes(l.Archive);
  auto get16 = [&](const std::string& z, size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(z[at]) | static_cast<uint8_t>(z[at + 1]) << 8);
  };
  size_t end = whole.size() - 22;
  while (end > 0 && whole.compare(end, 4, "PK\x05\x06", 4) != 0) --end;
  const size_t directory = get16(whole, end + 16) | get16(whole, end + 18) << 16;
  const size_t second =
      directory + 46 + get16(whole, directory + 28) + get16(whole, directory + 30) + get16(whole, directory + 32);
  std::string last = whole.substr(second);
  const size_t e = last.size() - (whole.size() - end);
  last[e + 4] = 1;  // this disk: the second
  last[e + 6] = 0;  // the directory's: the first
  const AnsiString path = l.F.Tree.Write("schijf2.tvx", last);
  Seams().DriveType = [](const WideString&) -> UINT { return DRIVE_REMOVABLE; };
  l.Sc.Messages.clear();
  l.Sc.Answer = IDCANCEL;
  EXPECT_FALSE(OpenBackupArchive(l.S, l.P, path));
  ASSERT_EQ(l.Sc.Messages.size(), 1u);
  EXPECT_EQ(l.Sc.Messages[0], "Plaats schijf 1 van het gesplitste backup-bestand in het station.");
  EXPECT_EQ(l.Rows(), before);
  EXPECT_EQ(l.S.OpenedArchivePath, l.Archive);
}

// A backup cut short (its directory and end record lost) is listed for the
// files it holds whole, as past a break, and restores them byte for byte.
TEST(BackupListing, ABackupCutShortListsAndRestoresTheFilesItHoldsWhole) {
  Listed l;
  const std::vector<AnsiString> before = l.Rows();
  const std::string whole = ReadBytes(l.Archive);
  const AnsiString path = l.F.Tree.Write("half.tvx", whole.substr(0, whole.size() / 2));
  l.Sc.Messages.clear();
  ASSERT_TRUE(OpenBackupArchive(l.S, l.P, path));
  ASSERT_EQ(l.Sc.Messages.size(), 1u);
  EXPECT_EQ(l.Sc.Messages[0].substr(0, 33), "Het backup-bestand is beschadigd:") << l.Sc.Messages[0];
  const std::vector<AnsiString> rows = l.Rows();
  ASSERT_GE(rows.size(), 2u);
  ASSERT_LT(rows.size(), before.size());
  // The first files, as the whole backup lists them.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], before[i]) << i;
  EXPECT_EQ(l.S.OpenedArchivePath, path);
  l.Sc.Messages.clear();
  l.P.IncludeDatabaseFiles = true;
  l.P.UsePaths = false;
  ASSERT_TRUE(BtnExtractFilesClick(l.S, l.P));
  EXPECT_EQ(TreeContents(l.Target).size(), rows.size());
  TStringList fields;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    BackupRowFields(l.S, i, &fields);
    const AnsiString source = "C:\\" + fields[4] + fields[0];
    EXPECT_EQ(ReadBytes(l.Target + "\\" + fields[0]), ReadBytes(source)) << fields[0];
  }
}

// Kelnor's own backup of a folder that holds an older backup of it (a zip
// in the material, whose files carry the same names and older bytes), cut
// in its directory or end record: every entry is whole in front of the
// cut, so every cut lists every file as the whole backup does, and
// restores them byte for byte, nothing of the zip inside it. Listed at
// every place of the end record and of the last record and at the places
// in each other record where a reading could change (its signature, its
// fixed part, its name); restored where a record or the end record starts
// and where the names start.
TEST(BackupListing, AKelnorBackupCutInItsDirectoryListsAndRestoresEveryFile) {
  Listed l;
  l.F.Tree.Write("Materiaal\\oud.zip", ReadBytes(l.Archive));
  l.F.Tree.Write("Materiaal\\foto.jpg", std::string(2500, 'J'));
  l.F.Tree.Write("Materiaal\\sub\\brief.txt", "Beste familie, opnieuw\r\n");
  l.P.FileNameEdit = "nieuw.tvx";
  const AnsiString archive = l.F.BackupFolder + "nieuw.tvx";
  l.Sc.DialogAnswer = archive;
  ASSERT_TRUE(MaakBackup(l.S, l.P));
  l.P.IncludeDatabaseFiles = true;
  l.P.UsePaths = true;
  l.P.OverwriteChoice = 0;
  const AnsiString target = l.F.Tree.Root() + "Terug";
  auto restore = [&](const AnsiString& path) {
    RemoveTreeWide(AnsiToWide(target));
    l.P.ExtractToEdit = target;
    EXPECT_TRUE(ExtractFromBackup(l.S, l.P));
    return TreeContents(target);
  };
  auto sorted = [](std::vector<AnsiString> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::string whole = ReadBytes(archive);
  ASSERT_TRUE(OpenBackupArchive(l.S, l.P, archive));
  const std::vector<AnsiString> rows = sorted(l.Rows());
  const auto all = restore(archive);
  ASSERT_EQ(all.size(), 8u);
  ASSERT_EQ(rows.size(), all.size());
  // The new bytes, not those of the older backup inside.
  const auto foto = std::find_if(all.begin(), all.end(), [](const auto& f) { return f.first.ends_with("\\foto.jpg"); });
  ASSERT_NE(foto, all.end());
  EXPECT_EQ(foto->second, std::string(2500, 'J'));
  auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(whole[at]) | static_cast<uint8_t>(whole[at + 1]) << 8);
  };
  size_t end = whole.size() - 22;
  while (end > 0 && whole.compare(end, 4, "PK\x05\x06", 4) != 0) --end;
  const size_t dir = get16(end + 16) | get16(end + 18) << 16;
  // The places to cut at, and those where the cut backup is restored too.
  std::map<size_t, bool> cuts;
  size_t last = dir;
  for (size_t c = dir; c < end; c += 46 + get16(c + 28) + get16(c + 30) + get16(c + 32)) {
    ASSERT_EQ(whole.compare(c, 4, "PK\x01\x02", 4), 0);
    for (const size_t k : {0, 1, 3, 4, 5, 20, 45, 46}) cuts[c + k] = k == 0 || k == 46;
    cuts[c + 46 + get16(c + 28) - 1] = false;
    last = c;
  }
  for (size_t c = last; c < whole.size(); ++c) cuts.emplace(c, c == end || c == whole.size() - 1);
  for (const auto& [cut, restored] : cuts) {
    SCOPED_TRACE(cut - dir);
    const AnsiString path = l.F.Tree.Write("kort.tvx", whole.substr(0, cut));
    ASSERT_TRUE(OpenBackupArchive(l.S, l.P, path)) << l.Sc.Last();
    EXPECT_EQ(sorted(l.Rows()), rows);
    if (restored) {
      EXPECT_EQ(restore(path), all);
    }
  }
}

TEST(BackupListing, FirstPieceOfADiskSetAsksForTheLastDiskWhileYes) {
  Listed l;
  const std::vector<AnsiString> before = l.Rows();
  // Starts with the marker of a disk-set piece and has no end record.
  const AnsiString piece = l.F.Tree.Write("deel1.zip", std::string("PK\x07\x08", 4) + std::string(200, 'z'));
  const AnsiString question = "Enter Last Disk of Disk Set. Press Yes to continue or No to abort";
  l.Sc.Messages.clear();
  l.Sc.Answers = {IDYES, IDYES, IDNO};
  EXPECT_FALSE(OpenBackupArchive(l.S, l.P, piece));
  ASSERT_EQ(l.Sc.Messages.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l.Sc.Messages[i], question);
  EXPECT_EQ(l.Sc.Messages[3].substr(0, 47), "Het backup-bestand is onvolledig of beschadigd ");
  EXPECT_EQ(l.Rows(), before);
  EXPECT_EQ(l.S.OpenedArchivePath, l.Archive);
}

TEST(BackupListing, DropTakesExactlyOneArchive) {
  Listed l;
  const AnsiString copy = l.F.Tree.Root() + "KOPIE.TVX";
  CopyFileA(l.Archive.c_str(), copy.c_str(), FALSE);
  EXPECT_FALSE(BackupFilesDropped(l.S, l.P, {copy, l.Archive}));
  EXPECT_EQ(l.Sc.Last(), "Kelnor kan slechts een(1) bestand tegelijk verwerken");
  EXPECT_FALSE(BackupFilesDropped(l.S, l.P, {}));
  EXPECT_EQ(l.Sc.Last(), "Kelnor kan slechts een(1) bestand tegelijk verwerken");
  EXPECT_FALSE(BackupFilesDropped(l.S, l.P, {l.F.MaterialFolder + "notes.txt"}));
  EXPECT_EQ(l.Sc.Last(), "Kelnor kan alleen bestanden met .tvx of .zip extensie openen");
  l.Sc.Messages.clear();
  CloseZipFile(l.S, l.P);
  EXPECT_EQ(l.S.OpenedArchivePath, "[none]");
  EXPECT_EQ(l.View.ListingCount, 0);
  EXPECT_TRUE(BackupFilesDropped(l.S, l.P, {copy}));
  EXPECT_TRUE(l.Sc.Messages.empty());
  EXPECT_EQ(l.S.OpenedArchivePath, copy);
  EXPECT_EQ(l.P.ActiveArchive, copy);
}

TEST(BackupListing, OpenDialogRemembersItsChoices) {
  Listed l;
  l.Sc.DialogAnswer = l.Archive;
  ASSERT_TRUE(OpenBackupBestand(l.S, l.P));
  ASSERT_EQ(l.Sc.Dialogs.size(), 2u);
  EXPECT_EQ(l.Sc.Dialogs[1].Title, "Open backup-bestand (zip of tvx)");
  l.P.StandardBackupFolder = false;
  ASSERT_TRUE(OpenBackupBestand(l.S, l.P));
  EXPECT_EQ(IncludeTrailingPathDelimiter(l.Sc.Dialogs[2].InitialDir), l.F.BackupFolder);
  EXPECT_EQ(l.Sc.Dialogs[2].FileName, "alles.tvx");
}

TEST(BackupSorting, ColumnsSortBothWaysAndRowTextsStay) {
  Listed l(true);
  std::vector<AnsiString> texts = l.Rows();
  std::sort(texts.begin(), texts.end());
  auto sortedRows = [&] {
    std::vector<AnsiString> r = l.Rows();
    std::sort(r.begin(), r.end());
    return r;
  };
  auto days = [&] {
    std::vector<AnsiString> d;
    for (const AnsiString& t : l.Column(0))
      if (t != "Familie.tvrf" && t != "Familie.log") d.push_back(t);
    return d;
  };
  // "Datum" twice: ascending, then descending.
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 1), 11);
  EXPECT_EQ(days(), (std::vector<AnsiString>{"scan.JPEG", "plaat.png", "notes.txt", "brief.txt", "foto.jpg"}));
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 1), 12);
  EXPECT_EQ(days(), (std::vector<AnsiString>{"foto.jpg", "brief.txt", "notes.txt", "plaat.png", "scan.JPEG"}));
  // Then "Grootte": ascending again.
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 2), 11);
  EXPECT_EQ(l.Column(0), (std::vector<AnsiString>{"brief.txt", "Familie.log", "plaat.png", "scan.JPEG", "foto.jpg",
                                                  "Familie.tvrf", "notes.txt"}));
  EXPECT_EQ(sortedRows(), texts);
  // "Bestandsnaam" ignores the case of letters.
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 0), 11);
  EXPECT_EQ(l.Column(0), (std::vector<AnsiString>{"brief.txt", "Familie.log", "Familie.tvrf", "foto.jpg",
                                                  "notes.txt", "plaat.png", "scan.JPEG"}));
  // "Ext" descending after two clicks.
  BackupColumnClick(l.S, l.P, 3);
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 3), 12);
  std::vector<AnsiString> ext = l.Column(3);
  EXPECT_EQ(ext.front(), ".txt");  // "tx" after "tv"
  EXPECT_EQ(LowerCase(ext.back()), ".jpeg");
  // "Pad": byte order; the database folder and the material folders.
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 4), 11);
  std::vector<AnsiString> pad = l.Column(4);
  EXPECT_TRUE(std::is_sorted(pad.begin(), pad.end()));
  EXPECT_EQ(sortedRows(), texts);
  // Ignored while a sort runs.
  l.P.SortInProgress = true;
  EXPECT_EQ(BackupColumnClick(l.S, l.P, 2), -1);
}

TEST(BackupSorting, ShellSortOrdersAnyInput) {
  const std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {5, 3, 9, 1, 1, 7, 0, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  for (std::vector<int> v : inputs) {
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    ShellSortByIndex(
        0, static_cast<int>(v.size()) - 1, [&](int a, int b) { return v[a] > v[b]; },
        [&](int a, int b) { std::swap(v[a], v[b]); });
    EXPECT_EQ(v, expected);
  }
}

TEST(BackupRestore, AllFilesWithPathsLeaveTheDatabaseOut) {
  Listed l;
  l.P.MakeRestoreLog = true;
  ASSERT_TRUE(BtnExtractFilesClick(l.S, l.P));
  EXPECT_TRUE(l.Sc.Messages.empty()) << l.Sc.Last();
  EXPECT_EQ(TreeContents(l.Target), l.Expected(false, true));
  TStrings& log = *l.S.ZipLogLines;
  ASSERT_EQ(log.Count(), 2 + 5 + 2 + 2);
  EXPECT_EQ(log[0], "Start uitpakken van 5 bestanden, methode: vragen om bestaande bestanden te overschrijven");
  EXPECT_EQ(log[1], "");
  for (int i = 2; i < 7; ++i) EXPECT_NE(log[i].find(" > teruggezet: " + l.Target + "\\"), AnsiString::npos) << log[i];
  EXPECT_EQ(log[8], "Totaal 5 bestanden terugezet uit " + l.Archive);
  EXPECT_EQ(log[10], "Logbestand gemaakt met Kelnor 2.20 op " + DateTimeToStr(l.Sc.FixedNow));
  EXPECT_EQ(l.P.LogMemo->Text(), log.Text());
  EXPECT_EQ(l.View.LogPageShown, 1);
  // The bar says "moment ..." while restoring and shows percentages again after.
  EXPECT_EQ(l.View.ProgressCaptions, (std::vector<AnsiString>{"moment ...", ""}));
  EXPECT_FALSE(l.P.ExtractDone);
  EXPECT_FALSE(l.P.ExtractLogShown);
  EXPECT_EQ(l.P.TimeText2.substr(0, 15), "Benodigde tijd:");
}

// A restore of more files than the page lets go of at once, twice in a
// row: the second restores everything again, and once each is over the
// backup file is free (the user may move or delete it right away).
TEST(BackupRestore, TwiceInARowAndTheBackupFileIsFreeAfterEach) {
  Listed l(false, 700);
  l.P.MakeRestoreLog = true;
  const std::map<std::string, std::string> expected = l.Expected(false, true);
  ASSERT_GT(expected.size(), 700u);
  const AnsiString moved = l.Archive + ".verplaatst";
  for (const AnsiString& target : {l.Target + "1", l.Target + "2"}) {
    SCOPED_TRACE(target.c_str());
    l.P.ExtractToEdit = target;
    ASSERT_TRUE(BtnExtractFilesClick(l.S, l.P));
    EXPECT_TRUE(l.Sc.Messages.empty()) << l.Sc.Last();
    EXPECT_EQ(TreeContents(target), expected);
    EXPECT_EQ(l.S.ZipLogLines->Count(), static_cast<int>(2 + expected.size() + 2 + 2));
    EXPECT_EQ(l.S.ZipLogLines->Get(static_cast<int>(expected.size()) + 3),
              "Totaal " + IntToStr(static_cast<int>(expected.size())) + " bestanden terugezet uit " + l.Archive);
    ASSERT_TRUE(MoveFileA(l.Archive.c_str(), moved.c_str())) << GetLastError();
    ASSERT_TRUE(MoveFileA(moved.c_str(), l.Archive.c_str())) << GetLastError();
  }
  EXPECT_TRUE(DeleteFileA(l.Archive.c_str())) << GetLastError();
}

TEST(BackupRestore, DatabaseOnRequestAndWithoutPaths) {
  Listed l;
  l.P.IncludeDatabaseFiles = true;
  l.P.UsePaths = false;
  ASSERT_TRUE(BtnExtractFilesClick(l.S, l.P));
  EXPECT_EQ(TreeContents(l.Target), l.Expected(true, false));
  EXPECT_EQ(l.View.LogTabHidden, 1);  // no log asked
}

TEST(BackupRestore, SelectedRowsOnlyAndTheSelectionIsGone) {
  Listed l;
  l.P.SelectedOnly = true;
  l.P.SelectedRows = {l.RowOf("notes.txt"), l.RowOf("Familie.tvrf"), l.RowOf("plaat.png")};
  ASSERT_TRUE(BtnExtractFilesClick(l.S, l.P));
  std::map<std::string, std::string> got = TreeContents(l.Target);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.begin()->first.substr(got.begin()->first.rfind('\\') + 1), "notes.txt");
  EXPECT_EQ(got.rbegin()->first.substr(got.rbegin()->first.rfind('\\') + 1), "plaat.png");
  EXPECT_TRUE(l.P.SelectedRows.empty());
  EXPECT_EQ(l.View.SelectionCleared, 1);
}

TEST(BackupRestore, PreconditionsStopWithTheirMessages) {
  Listed l;
  const struct {
    const char* target;
    bool selectedOnly;
    bool archiveOpen;
    const char* message;
  } cases[] = {{"[none]", false, true, "Selecteer eerst de doelmap"},
               {"", false, true, "Selecteer eerst de doelmap"},
               {"=", true, true, "Selecteer eerst een of meer bestanden"},
               {"=", false, false, "Open een backup-bestand om verder te kunnen"}};
  for (const auto& c : cases) {
    l.Sc.Messages.clear();
    l.P.ExtractToEdit = AnsiString(c.target) == "=" ? l.Target : AnsiString(c.target);
    l.P.SelectedOnly = c.selectedOnly;
    l.S.OpenedArchivePath = c.archiveOpen ? l.Archive : kNone;
    EXPECT_FALSE(BtnExtractFilesClick(l.S, l.P)) << c.message;
    EXPECT_EQ(l.Sc.Last(), c.message);
    EXPECT_FALSE(DirectoryExists(l.Target));
  }
}

TEST(BackupRestore, OverwriteModes) {
  // notes.txt on disk is older than its archived copy, brief.txt newer.
  const struct {
    int choice;
    int answer;  // for "vragen"
    bool notesReplaced, briefReplaced;
  } cases[] = {{0, IDOK, true, true},  {1, IDYES, true, true},  {1, IDNO, false, false},
               {2, IDOK, true, false}, {3, IDOK, false, true}, {4, IDOK, false, false}};
  for (const auto& c : cases) {
    Listed l(true);
    const AnsiString folder = l.Target + "\\" + Copy(l.F.MaterialFolder, 4, MaxInt);
    ForceDirectories(folder);
    TFileStream(folder + "notes.txt", fmCreate).WriteBuffer("OLD", 3);
    ForceDirectories(folder + "sub");
    TFileStream(folder + "sub\\brief.txt", fmCreate).WriteBuffer("NEW", 3);
    SetFileTimeLocal(folder + "notes.txt", EncodeDate(2001, 1, 1));
    SetFileTimeLocal(folder + "sub\\brief.txt", EncodeDate(2030, 1, 1));
    l.P.OverwriteChoice = c.choice;
    l.P.MakeRestoreLog = true;
    l.Sc.Answer = c.answer;
    ASSERT_TRUE(BtnExtractFilesClick(l.S, l.P)) << c.choice;
    EXPECT_EQ(ReadBytes(folder + "notes.txt") != "OLD", c.notesReplaced) << c.choice << "/" << c.answer;
    EXPECT_EQ(ReadBytes(folder + "sub\\brief.txt") != "NEW", c.briefReplaced) << c.choice << "/" << c.answer;
    EXPECT_EQ(ReadBytes(folder + "foto.jpg"), std::string(3000, 'j'));
    const AnsiString logText = l.S.ZipLogLines->Text();
    EXPECT_NE(logText.find("methode: " + OverwriteMethodText(c.choice)), AnsiString::npos);
    if (!c.notesReplaced) {
      EXPECT_NE(logText.find("> overgeslagen bestand: " + folder + "notes.txt reden: Vermijd overschrijven"),
                AnsiString::npos)
          << logText;
    }
  }
}

TEST(BackupRestore, IntoTheMaterialFolderOnTheChosenDrive) {
  for (int answer : {IDNO, IDYES}) {
    Listed l;
    DeleteFileA((l.F.MaterialFolder + "foto.jpg").c_str());
    TFileStream(l.F.MaterialFolder + "notes.txt", fmCreate).WriteBuffer("changed", 7);
    GetAllDrives(l.P, (1u << 2) | (1u << 25) | (1u << (l.F.MaterialFolder[0] - 'A')));
    l.S.MaterialDrivePrefix = Copy(l.F.MaterialFolder, 1, 3);
    l.P.ToMaterialFolder = true;
    ASSERT_TRUE(SelectMaterialDrive(l.S, l.P));
    EXPECT_EQ(l.P.DriveText, LowerCase(Copy(l.F.MaterialFolder, 1, 3)));
    l.P.OverwriteChoice = 4;  // nooit
    l.Sc.Answer = answer;
    EXPECT_EQ(BtnExtractFilesClick(l.S, l.P), answer == IDYES);
    EXPECT_EQ(l.Sc.Messages[0], "Weet u zeker dat u de bestanden naar de Materiaal-folder wilt terugzetten?");
    EXPECT_EQ(l.Sc.Captions[0], "");
    EXPECT_EQ(FileExists(l.F.MaterialFolder + "foto.jpg"), answer == IDYES);
    EXPECT_EQ(ReadBytes(l.F.MaterialFolder + "notes.txt"), "changed");
    EXPECT_FALSE(DirectoryExists(l.Target));
  }
}

TEST(BackupRestore, EntriesOutsideTheTargetAreRefusedAndLogged) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  f.Prepare(s);
  const AnsiString archive = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\escape.zip";
  ASSERT_TRUE(FileExists(archive)) << "made by make_fixtures.sh";
  ASSERT_TRUE(OpenBackupArchive(s, p, archive));
  ASSERT_EQ(s.BackupEntryRows->Count(), 3);
  const AnsiString target = f.Tree.Root() + "Doel\\Binnen";
  p.ExtractToEdit = target;
  p.MakeRestoreLog = true;
  ASSERT_TRUE(BtnExtractFilesClick(s, p));
  EXPECT_EQ(TreeContents(f.Tree.Root() + "Doel"), (std::map<std::string, std::string>{{"Binnen\\good.txt", "good"}}));
  const AnsiString logText = s.ZipLogLines->Text();
  EXPECT_NE(logText.find("escaped.txt reden: pad buiten de doelmap, geweigerd"), AnsiString::npos) << logText;
  EXPECT_NE(logText.find("escaped2.txt reden: pad buiten de doelmap, geweigerd"), AnsiString::npos) << logText;
  EXPECT_NE(logText.find("Totaal 1 bestanden terugezet uit "), AnsiString::npos) << logText;
}

TEST(BackupRestore, DeviceNamesAreRefusedAndNamesMatchLiterally) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  f.Prepare(s);
  const AnsiString archive = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\hostile.zip";
  ASSERT_TRUE(FileExists(archive)) << "made by make_fixtures.sh";
  ASSERT_TRUE(OpenBackupArchive(s, p, archive));
  ASSERT_EQ(s.BackupEntryRows->Count(), 11);
  // Each name chosen is passed so that it matches itself only.
  TStringList names;
  std::vector<int> rows;
  for (int i = 0; i < s.BackupEntryRows->Count(); ++i) rows.push_back(i);
  RestoreNames(s, p, rows, &names);
  EXPECT_GE(names.IndexOf("<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>a<*>ab"), 0);
  const AnsiString target = f.Tree.Root() + "Doel";
  p.ExtractToEdit = target;
  p.UsePaths = true;
  p.MakeRestoreLog = true;
  // With the names read as patterns this run would not end.
  ASSERT_TRUE(BtnExtractFilesClick(s, p));
  const AnsiString as(120, 'a');
  EXPECT_EQ(TreeContents(target), (std::map<std::string, std::string>{
                                      {"good.txt", "good.txt"}, {"com10.txt", "com10.txt"},
                                      {"console.txt", "console.txt"}, {std::string(as), std::string(as)}}));
  const AnsiString logText = s.ZipLogLines->Text();
  for (const char* device : {"NUL", "aux.txt", "sub\\CON\\x.txt", "Com1", "lpt9.txt", "prn.tar.gz"})
    EXPECT_NE(logText.find(AnsiString(device) + " reden: apparaatnaam, geweigerd"), AnsiString::npos)
        << device << "\n" << logText;
  // A name of wildcards is no name on Windows: refused, and the log says why.
  EXPECT_NE(logText.find("b reden: naam kan onder Windows niet bestaan, geweigerd"), AnsiString::npos) << logText;
  EXPECT_NE(logText.find("Totaal 4 bestanden terugezet uit "), AnsiString::npos) << logText;
}

TEST(BackupLog, ShownAndSavedAsTextWithCrLfInTheCodePageOrUtf8) {
  Listed l;
  EXPECT_FALSE(ShowLogBestand(l.P));
  l.S.ZipLogLines->Clear();
  l.S.ZipLogLines->Add("Start uitpakken van 1 bestanden, methode: x");
  l.S.ZipLogLines->Add("");
  l.S.ZipLogLines->Add("0 > teruggezet: C:\\caf\xe9.txt");
  ShowZipLog(l.S, l.P);
  EXPECT_TRUE(ShowLogBestand(l.P));
  const AnsiString file = l.F.Tree.Root() + "run.log";
  l.Sc.DialogAnswer = file;
  ASSERT_TRUE(SaveLogFile(l.S, l.P));
  EXPECT_EQ(l.Sc.Dialogs.back().Filter,
            "Log-bestand (*.log)|*.log|tekst bestand (*.txt)|*.txt|alle bestanden (*.*)|*.*");
  EXPECT_TRUE(l.Sc.Dialogs.back().Options & OFN_OVERWRITEPROMPT) << "an existing log is replaced only when confirmed";
  EXPECT_EQ(ReadBytes(file), "Start uitpakken van 1 bestanden, methode: x\r\n\r\n0 > teruggezet: C:\\caf\xe9.txt\r\n");
  EXPECT_EQ(l.P.LogFileLabel, file);

  // A name the code page lacks: the whole log in UTF-8 with a byte-order
  // mark (the bytes of Python's codecs), not the name's "<U+hex>" stand-ins.
  l.S.ZipLogLines->Add("1 > teruggezet: " + PathTextOf(L"C:\\\u0396\u03c9\u03ae.txt"));
  ShowZipLog(l.S, l.P);
  ASSERT_TRUE(SaveLogFile(l.S, l.P));
  EXPECT_EQ(ReadBytes(file),
            "\xEF\xBB\xBF"
            "Start uitpakken van 1 bestanden, methode: x\r\n\r\n0 > teruggezet: C:\\caf\xC3\xA9.txt\r\n"
            "1 > teruggezet: C:\\\xCE\x96\xCF\x89\xCE\xAE.txt\r\n");
}

TEST(BackupDrives, OneItemPerDriveInLetterOrder) {
  TBackupPage p;
  GetAllDrives(p, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 25));
  EXPECT_EQ(p.DriveItems, (std::vector<AnsiString>{"a:\\", "c:\\", "d:\\", "z:\\"}));
  TKelnorState s;
  s.MaterialDrivePrefix = "\\\\se";  // a network path: no drive to select
  p.DriveText = "c:\\";
  EXPECT_FALSE(SelectMaterialDrive(s, p));
  EXPECT_EQ(p.DriveText, "c:\\");
  s.MaterialDrivePrefix = "D:\\";
  EXPECT_TRUE(SelectMaterialDrive(s, p));
  EXPECT_EQ(p.DriveText, "d:\\");
}

}  // namespace kelnor::test
