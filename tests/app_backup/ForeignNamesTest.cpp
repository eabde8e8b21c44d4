// Archives other programs wrote, and names outside the ANSI code page: the
// listing and the restore of archives made by Info-ZIP zip and Python's
// zipfile (made by make_foreign.sh, compared with unzip by
// verify_foreign.sh), and a backup of a material folder whose names the
// code page cannot hold.
#include <algorithm>

#include "BackupFixture.h"
#include "framework/base/Stream.h"
#include "zip/UnZipKit.h"

namespace kelnor::test {

namespace {

void ForeignWriteFile(const WideString& path, const std::string& bytes) {
  const size_t bs = path.rfind(L'\\');
  for (size_t p = path.find(L'\\', 3); p != WideString::npos && p <= bs; p = path.find(L'\\', p + 1))
    CreateDirectoryW(path.substr(0, p).c_str(), nullptr);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

// Lines as UTF-8 text, for the shell checks.
void ForeignSaveUtf8(const AnsiString& path, const std::vector<std::string>& lines) {
  TFileStream f(path, fmCreate);
  for (const std::string& l : lines) {
    f.WriteBuffer(l.data(), static_cast<int64_t>(l.size()));
    f.WriteBuffer("\n", 1);
  }
}

int ForeignCountContaining(const std::vector<AnsiString>& texts, const AnsiString& part) {
  return static_cast<int>(
      std::count_if(texts.begin(), texts.end(), [&](const AnsiString& t) { return t.find(part) != AnsiString::npos; }));
}

// A backup of the material folder with a log, answered in the save dialog
// with the given archive name in the backup folder; the tree goes at the
// end, names outside the code page included.
struct ForeignBackupRun {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  explicit ForeignBackupRun(const AnsiString& name) {
    p.View = &view;
    f.Prepare(s);
    p.ZipWhat = TZipWhat::MaterialFolder;
    p.PathEdit = f.BackupFolder;
    p.FileNameEdit = name;
    p.ZipExtension = TZipExtension::Zip;
    p.MakeBackupLog = true;
    sc.DialogAnswer = f.BackupFolder + name;
  }
  ~ForeignBackupRun() { RemoveTreeWide(AnsiToWide(ExcludeTrailingPathDelimiter(f.Tree.Root()))); }
};

}  // namespace

// Each archive of the table in make_foreign.sh is listed and restored as a
// user does it; the listing's names, the restored files and the log are
// kept under "written\foreign" for verify_foreign.sh, which compares them
// with what unzip lists and extracts.
TEST(ForeignArchives, ListedAndRestoredAsUnzipReadsThem) {
  const AnsiString dir = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\foreign\\";
  ASSERT_TRUE(FileExists(dir + "cases.txt")) << "made by make_foreign.sh";
  const AnsiString out = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\foreign\\";
  ForceDirectories(out);
  TStringList cases;
  cases.LoadFromFile(dir + "cases.txt");
  ASSERT_GT(cases.Count(), 10);
  for (int c = 0; c < cases.Count(); ++c) {
    // name, what the restore must do, how many entries its message says it left out
    std::vector<AnsiString> fields;
    for (size_t at = 0; at <= cases[c].size();) {
      const size_t tab = std::min(cases[c].find('\t', at), cases[c].size());
      fields.push_back(cases[c].substr(at, tab - at));
      at = tab + 1;
    }
    ASSERT_EQ(fields.size(), 3u) << cases[c];
    const AnsiString name = fields[0], expect = fields[1];
    const int missing = StrToInt(fields[2]);
    SCOPED_TRACE(name);
    const AnsiString archive = dir + name + ".zip";
    Scripted sc;
    TKelnorState s;
    TBackupPage p;
    RecordingView view;
    p.View = &view;
    const bool listed = OpenBackupArchive(s, p, archive);
    if (expect == "damaged") {
      // What could be read is listed, with a word that it is not all.
      EXPECT_EQ(ForeignCountContaining(sc.Messages, "beschadigd"), 1) << sc.Last();
      continue;
    }
    ASSERT_TRUE(listed) << sc.Last();
    EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
    std::vector<std::string> names;
    for (const TFileData& d : p.BackupEntries) {
      WideString n = d.WideName.empty() ? AnsiToWide(d.Folder + d.FileName) : d.WideName;
      std::replace(n.begin(), n.end(), L'\\', L'/');
      names.push_back(WideToUtf8(n));
    }
    std::sort(names.begin(), names.end());
    ForeignSaveUtf8(out + name + ".list", names);

    // What an earlier run restored is not this run's.
    RemoveTreeWide(AnsiToWide(out + name));
    p.ExtractToEdit = out + name;
    p.UsePaths = true;
    p.OverwriteChoice = 0;
    p.MakeRestoreLog = true;
    ASSERT_TRUE(ExtractFromBackup(s, p));
    if (expect == "twice") {
      // Again over what the first run made: every file is replaced.
      EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
      s.ZipLogLines->Clear();
      ASSERT_TRUE(ExtractFromBackup(s, p));
    }
    const TStrings& log = *s.ZipLogLines;
    std::vector<std::string> logLines;
    for (int i = 0; i < log.Count(); ++i) logLines.push_back(WideToUtf8(WidePathOf(log[i])));
    ForeignSaveUtf8(out + name + ".log", logLines);
    if (missing == 0) {
      // An archive behind other bytes is restored whole; the end message
      // says where it starts.
      if (name.find("prefixed") != AnsiString::npos) {
        ASSERT_EQ(sc.Messages.size(), 1u);
        EXPECT_EQ(sc.Messages[0].rfind("Het archief begint pas ", 0), 0u) << sc.Messages[0];
      } else {
        EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
      }
    } else {
      // Once for the run, in Dutch: how many entries stayed out, and why;
      // the log names each of them with its reason.
      ASSERT_EQ(sc.Messages.size(), 1u);
      EXPECT_EQ(sc.Messages[0].rfind(IntToStr(missing) + " bestand(en) uit het backup-bestand zijn niet teruggezet.", 0),
                0u)
          << sc.Last();
      const struct {
        const char* expect;
        const char* message;
        const char* reason;
      } why[] = {{"refused", "niet ondersteunt", "reden: methode niet ondersteund"},
                 {"encrypted", "Kelnor zet geen versleutelde bestanden terug", "reden: versleuteld"},
                 {"damagedentry", "beschadigd in het backup-bestand", "reden: beschadigd in het backup-bestand"}};
      const std::vector<AnsiString> lines(logLines.begin(), logLines.end());
      for (const auto& w : why) {
        if (expect != w.expect) continue;
        EXPECT_EQ(ForeignCountContaining(sc.Messages, w.message), 1) << sc.Last();
        EXPECT_EQ(ForeignCountContaining(lines, w.reason), missing) << log.Text();
      }
      // An encrypted entry is not taken for one with a wrong password.
      EXPECT_EQ(ForeignCountContaining(lines, "paswoord"), 0) << log.Text();
    }
    // The count at the end is of the files restored, folders apart.
    const auto tree = WideTreeContents(AnsiToWide(out + name));
    const int files = static_cast<int>(
        std::count_if(tree.begin(), tree.end(), [](auto& e) { return e.first.back() != L'/'; }));
    ASSERT_GE(log.Count(), 2);
    EXPECT_EQ(log[log.Count() - 1], "Totaal " + IntToStr(files) + " bestanden terugezet uit " + archive);
  }
}

// A material folder with names the ANSI code page cannot hold: a backup
// holds every file and folder under its real name (a look-alike pair
// included), the log counts what went in, and a restore brings each file
// back under its name with its own bytes. The archive is kept for
// verify_foreign.sh, which reads it with unzip and Python.
TEST(MaakBackup, NamesOutsideTheCodePageGoInUnderTheirRealNames) {
  ForeignBackupRun run("namen.zip");
  BackupFixture& f = run.f;
  Scripted& sc = run.sc;
  TKelnorState& s = run.s;
  TBackupPage& p = run.p;
  const WideString material = AnsiToWide(IncludeTrailingPathDelimiter(f.MaterialFolder));
  const WideString added[] = {L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg", L"1921_L\u00f3dz_W\u00f3jcik.jpg",
                              L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg",
                              L"Gda\u0144sk\\akte.jpg", L"caf\u00e9 \u00fcber na\u00efve.txt"};
  for (const WideString& n : added) ForeignWriteFile(material + n, "inhoud van " + WideToUtf8(n) + "\n");
  const auto before = WideTreeContents(material);
  const int fileCount = static_cast<int>(
      std::count_if(before.begin(), before.end(), [](auto& e) { return e.first.back() != L'/'; }));
  ASSERT_EQ(fileCount, 10);

  ASSERT_TRUE(MaakBackup(s, p));
  EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
  const AnsiString archive = f.BackupFolder + "namen.zip";
  const AnsiString keep = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\";
  ForceDirectories(keep);
  CopyFileA(archive.c_str(), (keep + "nonansi.zip").c_str(), FALSE);

  // The log: every file in, none skipped, the counts agree.
  const TStrings& log = *s.ZipLogLines;
  std::vector<AnsiString> lines;
  for (int i = 0; i < log.Count(); ++i) lines.push_back(log[i]);
  EXPECT_EQ(lines[0], "Start comprimeren van 10 bestanden naar: " + archive);
  EXPECT_EQ(ForeignCountContaining(lines, "> toegevoegd: "), 10);
  EXPECT_EQ(ForeignCountContaining(lines, "overgeslagen"), 0);
  EXPECT_EQ(ForeignCountContaining(lines, "niet gevonden"), 0);
  EXPECT_EQ(ForeignCountContaining(lines, "Verwerkte bestanden: 10"), 1);
  EXPECT_EQ(ForeignCountContaining(lines, "Niet in de backup"), 0);

  // Stored by their real names: in UTF-8 (flag bit 11) where the code page
  // cannot hold them, as ever where it can.
  TUnZipKit kit;
  kit.SetZipName(archive);
  kit.ReadDirectory();
  std::map<WideString, uint16_t> flags;
  for (int i = 0; i < kit.EntryCount(); ++i) {
    const TZipHeaderInfo* h = kit.GetEntry(i);
    WideString n = h->WideDirectory() + h->WideFileName();
    n = n.substr(n.find(L"Materiaal\\") + 10);
    flags[n] = h->GeneralFlags & 0x800;
  }
  ASSERT_EQ(flags.size(), 10u);
  EXPECT_EQ(flags[added[0]], 0x800);
  EXPECT_EQ(flags[added[2]], 0x800);
  EXPECT_EQ(flags[L"Gda\u0144sk\\akte.jpg"], 0x800);
  EXPECT_EQ(flags[added[1]], 0);
  EXPECT_EQ(flags[added[4]], 0);
  EXPECT_EQ(flags[L"notes.txt"], 0);

  // Opened from the listing (a double click), such a row opens the file on
  // disk by its real name: the shell is handed a path text that names it.
  EXPECT_EQ(s.BackupEntryRows->Count(), 10);
  std::vector<WideString> opened;
  Seams().ShellExecute = [&](HWND, const AnsiString&, const AnsiString& file, const AnsiString&, const AnsiString&,
                             int) -> intptr_t {
    opened.push_back(WidePathOf(file));
    return 42;
  };
  for (int row = 0; row < s.BackupEntryRows->Count(); ++row) {
    const intptr_t at = reinterpret_cast<intptr_t>(s.BackupEntryRows->Objects(row));
    const WideString wide = p.BackupEntries[static_cast<size_t>(at)].WideName;
    if (wide.size() >= added[0].size() && wide.substr(wide.size() - added[0].size()) == added[0]) {
      EXPECT_TRUE(BackupOpenRow(s, p, row));
    }
  }
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], AnsiToWide(s.ArchiveDrivePrefix) + material.substr(3) + added[0]);

  // Restored from the listing, every file comes back under its own name
  // with its own bytes.
  const AnsiString target = f.Tree.Mkdir("Terug");
  p.ExtractToEdit = target;
  p.UsePaths = true;
  p.OverwriteChoice = 0;
  p.MakeRestoreLog = true;
  ASSERT_TRUE(ExtractFromBackup(s, p));
  EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
  auto after = WideTreeContents(AnsiToWide(target));
  std::map<WideString, std::string> restored;
  for (auto& [n, bytes] : after) {
    const size_t at = n.find(L"Materiaal/");
    if (at != WideString::npos && n.size() > at + 10) restored[n.substr(at + 10)] = bytes;
  }
  EXPECT_EQ(restored, before);
  EXPECT_EQ(s.ZipLogLines->Get(s.ZipLogLines->Count() - 1),
            "Totaal 10 bestanden terugezet uit " + s.OpenedArchivePath);
}

// A file the backup cannot read (another program holds it) is named in
// the log, and the end of the log says how many files stayed out.
TEST(MaakBackup, AFileThatCannotBeReadIsNamedAndCountedAtTheEnd) {
  ForeignBackupRun run("bezet.zip");
  BackupFixture& f = run.f;
  TKelnorState& s = run.s;
  TBackupPage& p = run.p;
  const WideString locked = AnsiToWide(IncludeTrailingPathDelimiter(f.MaterialFolder)) + L"\u0141\u00f3d\u017a.jpg";
  ForeignWriteFile(locked, "vast");
  HANDLE held = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const bool made = MaakBackup(s, p);
  CloseHandle(held);
  ASSERT_TRUE(made);
  std::vector<AnsiString> lines;
  for (int i = 0; i < s.ZipLogLines->Count(); ++i) lines.push_back(s.ZipLogLines->Get(i));
  EXPECT_EQ(lines[0], "Start comprimeren van 6 bestanden naar: " + f.BackupFolder + "bezet.zip");
  EXPECT_EQ(ForeignCountContaining(lines, "> toegevoegd: "), 5);
  // By its real name (the path text the log memo shows as the letters).
  EXPECT_EQ(ForeignCountContaining(lines, "<U+0141>\xF3" "d<U+017A>.jpg reden: Open bestand"), 1);
  EXPECT_EQ(ForeignCountContaining(lines, "Verwerkte bestanden: 5"), 1);
  EXPECT_EQ(ForeignCountContaining(lines, "Niet in de backup opgenomen: 1 bestanden"), 1);
  // Said at the end of the run too, with the file and the reason.
  ASSERT_EQ(run.sc.Messages.size(), 1u);
  EXPECT_EQ(run.sc.Messages[0], "1 bestand(en) zijn niet in de backup opgenomen:\r\n" + PathTextOf(locked) +
                                    " (reden: Open bestand)\r\nHet logbestand noemt ze bij naam.");
}

}  // namespace kelnor::test
