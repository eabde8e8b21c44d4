// Making backups: what goes into the archive, how it is stored, the run
// log and time texts, and the checks that stop a run before anything is
// packed or replaced.
#include "BackupFixture.h"
#include "zip/UnZipKit.h"

namespace kelnor::test {

namespace {
// An archive entry as its central directory gives it: Path is the stored folder and file name
// joined, Method the zip compression method, 0 for stored as is and 8 for deflated.
struct Entry {
  AnsiString Path;
  int Method;
};

// Reads an archive back from disk, so the tests check what was really written and not what the run
// reported. ReadDirectory has to come before EntryCount and GetEntry, which work on the entries it
// loads.
std::vector<Entry> ArchiveEntries(const AnsiString& archive) {
  TUnZipKit kit;
  kit.SetZipName(archive);
  kit.ReadDirectory();
  std::vector<Entry> out;
  for (int i = 0; i < kit.EntryCount(); ++i)
    out.push_back({kit.GetEntry(i)->Directory() + kit.GetEntry(i)->FileName(), kit.GetEntry(i)->CompressionMethod});
  return out;
}

// Cuts the part of a stored path before the first occurrence of marker, which depends on where the
// fixture tree lies: "x\Materiaal\foto.jpg" with marker "Materiaal\" gives "Materiaal\foto.jpg". A
// path without the marker comes back unchanged, so calls with different markers can be chained.
AnsiString Relative(const AnsiString& stored, const AnsiString& marker) {
  size_t at = stored.find(marker);
  return at == AnsiString::npos ? stored : stored.substr(at);
}

// Keeps a copy under "written\" for the unzip checks of the shell test.
void KeepForShell(const AnsiString& archive, const AnsiString& name) {
  // The copy goes below the current directory because the archive itself lies in the fixture's
  // tree. The FALSE below lets a later test run replace the copy of an earlier one.
  const AnsiString dir = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\";
  ForceDirectories(dir);
  CopyFileA(archive.c_str(), (dir + name).c_str(), FALSE);
}

// Sets state, page and scripted save dialog to agree on one archive path. A test that wants
// another folder, name or extension changes it after this call, and must then set DialogAnswer
// again as well, since that was fixed here from the original name.
void Prime(BackupFixture& f, TKelnorState& s, TBackupPage& p, Scripted& sc, TZipWhat what, const AnsiString& name) {
  f.Prepare(s);
  p.ZipWhat = what;
  p.PathEdit = f.BackupFolder;
  p.FileNameEdit = name;
  sc.DialogAnswer = f.BackupFolder + name;
}
}  // namespace

TEST(BackupTimeText, MillisecondsUpToOneSecondThenSeconds) {
  // The switch lies just above one second: 1000 is still shown in milliseconds, 1001 is the first
  // in seconds. The fraction keeps three digits, so 1005 gives 1.005 and 61230 gives 61.230, and
  // there is no step to minutes.
  const struct {
    DWORD ms;
    const char* text;
  } cases[] = {{0, "Benodigde tijd: 0 ms"},
               {1000, "Benodigde tijd: 1000 ms"},
               {1001, "Benodigde tijd: 1.001 sec"},
               {1005, "Benodigde tijd: 1.005 sec"},
               {2005, "Benodigde tijd: 2.005 sec"},
               {61230, "Benodigde tijd: 61.230 sec"}};
  for (const auto& c : cases) EXPECT_EQ(ElapsedTimeText(c.ms), c.text) << c.ms;
  EXPECT_EQ(CompressionLevelText(6), "[ 6 ]");
}

TEST(BackupSkipReasons, TextsByReason) {
  EXPECT_EQ(SkipReasonText(srBadPassword, 0), "Verkeerd paswoord");
  // For this reason the second argument picks the text: -1 gives the one about a double attempt, 3
  // the one about not overwriting.
  EXPECT_EQ(SkipReasonText(srNoOverwrite, -1), "Vermijd dubbele poging");
  EXPECT_EQ(SkipReasonText(srNoOverwrite, 3), "Vermijd overschrijven");
  EXPECT_EQ(SkipReasonText(srFileOpenError, 0), "Open bestand");
  EXPECT_EQ(SkipReasonText(srArchiveBitNotSet, 0), "Archief Bit niet gezet");
  EXPECT_EQ(SkipReasonText(srNoFileToFreshen, 0), "Geen bestand om te verversen");
  EXPECT_EQ(SkipReasonText(srExcludeList, 0), "Fout: Open bestand");
}

TEST(MaakBackup, MaterialFolderWithLogStoresPicturesAndListsTheArchive) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  p.View = &view;
  Prime(f, s, p, sc, TZipWhat::MaterialFolder, "materiaal.tvx");
  p.MakeBackupLog = true;
  ASSERT_TRUE(MaakBackup(s, p));
  const AnsiString archive = f.BackupFolder + "materiaal.tvx";
  EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
  ASSERT_TRUE(FileExists(archive));
  KeepForShell(archive, "material.tvx");

  std::map<std::string, int> methods;
  // Keyed by path, so the order in which the folder was walked does not matter. A path stored
  // twice would collapse into one key here; the row count of 5 further down would show it.
  for (const Entry& e : ArchiveEntries(archive)) methods[Relative(e.Path, "Materiaal\\")] = e.Method;
  // Pictures are expected stored (0) and texts deflated (8). "scan.JPEG" shows that the longer
  // spelling in capitals counts as a picture too, and the files in "sub" that the walk goes into
  // subfolders.
  const std::map<std::string, int> expected = {{"Materiaal\\foto.jpg", 0},       {"Materiaal\\scan.JPEG", 0},
                                               {"Materiaal\\notes.txt", 8},      {"Materiaal\\sub\\plaat.png", 0},
                                               {"Materiaal\\sub\\brief.txt", 8}};
  EXPECT_EQ(methods, expected);

  // The save dialog was asked as the page says.
  ASSERT_EQ(sc.Dialogs.size(), 1u);
  EXPECT_EQ(sc.Dialogs[0].Title, "Maak een backup-bestand in VK map");
  EXPECT_EQ(sc.Dialogs[0].Filter, "Tavrine tvx (*.tvx)|*.tvx|Zip (*.zip)|*.zip");
  EXPECT_EQ(sc.Dialogs[0].InitialDir, f.BackupFolder);

  // The log: start line, one line per file, count, closing line.
  TStrings& log = *s.ZipLogLines;
  // Eleven lines: start and blank (0 and 1), five files (2 to 6), blank and count (7 and 8), blank
  // and closing line (9 and 10). A fatal check, because the indexes below rely on it.
  ASSERT_EQ(log.Count(), 2 + 5 + 2 + 2);
  EXPECT_EQ(log[0], "Start comprimeren van 5 bestanden naar: " + archive);
  EXPECT_EQ(log[1], "");
  for (int i = 2; i < 7; ++i) EXPECT_EQ(log[i].substr(0, 14), "> toegevoegd: ") << log[i];
  EXPECT_EQ(log[7], "");
  EXPECT_EQ(log[8], "Verwerkte bestanden: 5");
  EXPECT_EQ(log[9], "");
  // The stamp can be compared exactly because the scripted clock stands still at FixedNow.
  EXPECT_EQ(log[10], "Logbestand gemaakt met Kelnor 2.20 op " + DateTimeToStr(sc.FixedNow));
  EXPECT_EQ(p.LogMemo->Text(), log.Text());
  // The log's tab is shown; its page lies behind the new listing.
  EXPECT_EQ(view.LogTabShown, 1);
  EXPECT_EQ(view.LogPageShown, 0);
  // Comes from the scripted ticks 100000 and 102005: the difference of 2005 ms is over one second,
  // so it is shown as 2.005 sec.
  EXPECT_EQ(p.TimeText, "Benodigde tijd: 2.005 sec");

  // The new archive is the listed one.
  EXPECT_EQ(s.OpenedArchivePath, archive);
  EXPECT_EQ(p.ActiveArchive, archive);
  EXPECT_EQ(s.BackupFileName, archive);
  EXPECT_EQ(s.BackupEntryRows->Count(), 5);
  EXPECT_EQ(view.ListingCount, 5);
  EXPECT_FALSE(view.ProgressValues.empty());
}

TEST(MaakBackup, LinkedDocumentsWithDatabaseReadTheExportFirst) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  Prime(f, s, p, sc, TZipWhat::LinkedDocuments, "gekoppeld.tvx");
  p.ZipExtension = TZipExtension::Zip;  // replaces the proposed extension
  p.IncludeDatabase = true;
  // Only two of the five material files are exported, so the other three must be absent from the
  // archive. The export has to be written before the run, which reads it itself.
  f.WriteExport({f.MaterialFolder + "foto.jpg", f.MaterialFolder + "sub\\brief.txt"});
  // Prime left the answer ending in .tvx; it has to follow the extension the run will propose.
  sc.DialogAnswer = f.BackupFolder + "gekoppeld.zip";
  ASSERT_TRUE(MaakBackup(s, p));
  EXPECT_EQ(p.FileNameEdit, "gekoppeld.zip");
  ASSERT_EQ(sc.Dialogs.size(), 1u);
  EXPECT_EQ(sc.Dialogs[0].FileName, "gekoppeld.zip");
  EXPECT_TRUE(s.DocsFileLoaded);
  std::map<std::string, int> methods;
  for (const Entry& e : ArchiveEntries(f.BackupFolder + "gekoppeld.zip")) {
    AnsiString r = Relative(e.Path, "Materiaal\\");
    // The first cut leaves database paths untouched because they lack "Materiaal\"; this second
    // one shortens those and leaves the material paths as they are.
    methods[Relative(r, "Stamboom\\")] = e.Method;
  }
  // Besides the exported documents, the database brings along the .log file of the same name.
  const std::map<std::string, int> expected = {{"Materiaal\\foto.jpg", 0},
                                               {"Materiaal\\sub\\brief.txt", 8},
                                               {"Stamboom\\Familie.tvrf", 8},
                                               {"Stamboom\\Familie.log", 8}};
  EXPECT_EQ(methods, expected);
  KeepForShell(f.BackupFolder + "gekoppeld.zip", "linked.zip");
  EXPECT_TRUE(s.ZipLogLines->Count() == 0);  // no log asked
}

TEST(MaakBackup, DatabaseOnly) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  Prime(f, s, p, sc, TZipWhat::DatabaseOnly, "stamboom.tvx");
  ASSERT_TRUE(MaakBackup(s, p));
  std::vector<Entry> entries = ArchiveEntries(f.BackupFolder + "stamboom.tvx");
  ASSERT_EQ(entries.size(), 2u);
  KeepForShell(f.BackupFolder + "stamboom.tvx", "database.tvx");
}

TEST(MaakBackup, ChecksStopTheRunBeforeTheDialog) {
  // Has to outlive the table below, whose rows keep only the pointer from c_str().
  const AnsiString noTree =
      "Geen stamboom (.tvrf bestand) gevonden,\r\nopen Tavrine met uw laatse stamboom,\r\n"
      "sluit vervolgens Tavrine af en doe Maak backup nog een keer.";
  // Each row breaks one condition. The first three concern the own folder: it may not be Tavrine's
  // own backup folder, unset, or as short as a bare drive root.
  const struct {
    const char* label;
    TBackupPathChoice choice;
    const char* pathEdit;  // "=" Tavrine's folder
    const char* name;
    const char* recent;    // nullptr: keep the database
    const char* message;
  } cases[] = {
      {"own folder is Tavrine's", TBackupPathChoice::OwnFolder, "=", "a.tvx", nullptr, "Nog geen padnaam gekozen voor de backup"},
      {"own folder not set", TBackupPathChoice::OwnFolder, "[none]", "a.tvx", nullptr, "Nog geen padnaam gekozen voor de backup"},
      {"own folder too short", TBackupPathChoice::OwnFolder, "C:\\", "a.tvx", nullptr, "Nog geen padnaam gekozen voor de backup"},
      {"no name", TBackupPathChoice::TavrineFolder, "=", "", nullptr, "Nog geen bestandsnaam gekozen voor de backup"},
      {"name none", TBackupPathChoice::TavrineFolder, "=", "[none]", nullptr, "Nog geen bestandsnaam gekozen voor de backup"},
      {"recent is 0", TBackupPathChoice::TavrineFolder, "=", "a.tvx", "0", noTree.c_str()},
      {"recent missing file", TBackupPathChoice::TavrineFolder, "=", "a.tvx", "C:\\nergens\\weg.tvrf", noTree.c_str()},
  };
  for (const auto& c : cases) {
    // A new fixture per row, so a changed "Recent" entry or a recorded message cannot leak into
    // the next case.
    BackupFixture f;
    Scripted sc;
    TKelnorState s;
    TBackupPage p;
    Prime(f, s, p, sc, TZipWhat::DatabaseOnly, c.name);
    s.BackupPathChoice = c.choice;
    // Overrides the folder Prime filled in, so it must come after it.
    p.PathEdit = AnsiString(c.pathEdit) == "=" ? f.BackupFolder : AnsiString(c.pathEdit);
    if (c.recent) f.WriteRecent(c.recent);
    EXPECT_FALSE(MaakBackup(s, p)) << c.label;
    EXPECT_EQ(sc.Last(), c.message) << c.label;
    // No dialog was recorded, which proves that the run stopped before asking where to save.
    EXPECT_TRUE(sc.Dialogs.empty()) << c.label;
  }
  // Without "Recent" at all.
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  Prime(f, s, p, sc, TZipWhat::DatabaseOnly, "a.tvx");
  // Writes the ini file with a profile but no "Recent" entry, a different case from the value "0"
  // in the table.
  f.Tree.Write("Program Files\\Tavrine\\Tavrine.iniprogram", "[Profile]\r\nIni=Profiel.ini\r\n");
  EXPECT_FALSE(MaakBackup(s, p));
  EXPECT_EQ(sc.Last(), noTree);
  EXPECT_EQ(sc.Captions.back(), "Geen stamboom gevonden");
}

TEST(MaakBackup, MissingFolderIsCreatedOnOkAndLeftOnCancel) {
  for (int answer : {IDCANCEL, IDOK}) {
    BackupFixture f;
    Scripted sc;
    TKelnorState s;
    TBackupPage p;
    Prime(f, s, p, sc, TZipWhat::DatabaseOnly, "a.tvx");
    s.BackupPathChoice = TBackupPathChoice::OwnFolder;
    p.PathEdit = f.Tree.Root() + "Eigen\\Backups";
    // PathEdit has no trailing backslash here, unlike BackupFolder, so the separator is added by
    // hand.
    sc.DialogAnswer = p.PathEdit + "\\a.tvx";
    // Answers has no entries, so this value answers whichever box the run shows.
    sc.Answer = answer;
    EXPECT_EQ(MaakBackup(s, p), answer == IDOK);
    ASSERT_FALSE(sc.Messages.empty());
    EXPECT_EQ(sc.Messages[0], "Voorgestelde map\r\n" + p.PathEdit + "\r\nbestaat niet, deze aanmaken? ");
    EXPECT_EQ(DirectoryExists(p.PathEdit), answer == IDOK);
    // After a cancel neither folder nor archive may exist; after OK the same run goes on and
    // writes the archive into the new folder.
    EXPECT_EQ(FileExists(p.PathEdit + "\\a.tvx"), answer == IDOK);
  }
}

TEST(MaakBackup, OldArchiveGoesToTheRecycleBinOrTheRunStops) {
  for (bool recycleWorks : {true, false}) {
    BackupFixture f;
    Scripted sc;
    TKelnorState s;
    TBackupPage p;
    Prime(f, s, p, sc, TZipWhat::MaterialFolder, "oud.tvx");
    // The bytes are no zip archive, so finding five entries afterwards proves that a new file was
    // made, and finding these bytes proves that the old one was left alone.
    const AnsiString archive = f.Tree.Write("Backups\\oud.tvx", "old archive bytes");
    sc.RecycleWorks = recycleWorks;
    EXPECT_EQ(MaakBackup(s, p), recycleWorks);
    ASSERT_EQ(sc.Recycled.size(), 1u);
    EXPECT_EQ(sc.Recycled[0], archive);
    // To the Recycle Bin (allow undo), silently, files only.
    EXPECT_EQ(sc.RecycleFlags[0], 0x6D4u);
    if (recycleWorks) {
      EXPECT_EQ(ArchiveEntries(archive).size(), 5u);
    } else {
      // The old file is neither updated nor lost.
      EXPECT_EQ(ReadBytes(archive), "old archive bytes");
      // Compares just the first 30 characters, leaving the rest of the message free.
      EXPECT_EQ(sc.Last().substr(0, 30), "Kan het bestaande backup-besta");
    }
  }
}

TEST(MaakBackup, LinkedDocumentsWithoutExportKeepTheOldArchive) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  Prime(f, s, p, sc, TZipWhat::LinkedDocuments, "oud.tvx");
  const AnsiString archive = f.Tree.Write("Backups\\oud.tvx", "old archive bytes");
  // No export was written for this fixture. Its reading has to fail before the old archive is
  // recycled; in the reverse order the user would lose the old backup and get no new one.
  EXPECT_FALSE(MaakBackup(s, p));  // the export does not exist: its reader said so
  EXPECT_FALSE(sc.Messages.empty());
  EXPECT_TRUE(sc.Recycled.empty());
  EXPECT_EQ(ReadBytes(archive), "old archive bytes");
}

TEST(BackupPathChoice, TavrineFolderOrOwnFolder) {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  f.Prepare(s);
  s.BackupPathChoice = TBackupPathChoice::TavrineFolder;
  BackupPathChoiceChanged(s, p);
  EXPECT_EQ(p.PathEdit, f.BackupFolder);
  s.BackupPathChoice = TBackupPathChoice::OwnFolder;
  BackupPathChoiceChanged(s, p);
  // No own folder has been chosen yet, so the edit shows the "[none]" mark, the same value that
  // the checks of MaakBackup refuse.
  EXPECT_EQ(p.PathEdit, "[none]");
  sc.DialogAnswer = f.Tree.Root() + "Eigen";
  ASSERT_TRUE(ChooseBackupFolder(s, p));
  EXPECT_EQ(sc.Dialogs.back().Title, "Selecteer pad voor backup-bestand");
  // Running the change again must bring back the chosen folder and not "[none]", which shows that
  // ChooseBackupFolder stored it in the state and did not just fill the edit.
  BackupPathChoiceChanged(s, p);  // read back from the settings
  EXPECT_EQ(p.PathEdit, f.Tree.Root() + "Eigen");
  EXPECT_EQ(s.OwnBackupFolder, f.Tree.Root() + "Eigen");
}

}  // namespace kelnor::test
