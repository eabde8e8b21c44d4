// Files deep in the material folder, whose paths are longer than the
// system's narrow calls take: a backup holds them like any other (read back
// by verify_deep.sh with unzip and Python's zipfile). What a backup leaves
// out is named at the end of the run; the log's reasons for a restore's
// refused files go by the real path; and the listing keeps one name order
// whether or not a name outside the code page is in it.
#include <algorithm>

#include "BackupFixture.h"
#include "framework/base/Stream.h"
#include "zip/UnZipKit.h"

namespace kelnor::test {

namespace {

void DeepWrite(const WideString& path, const std::string& bytes) {
  for (size_t p = path.find(L'\\', 3); p != WideString::npos; p = path.find(L'\\', p + 1))
    CreateDirectoryW(path.substr(0, p).c_str(), nullptr);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << WideToUtf8(path);
  DWORD put = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

// Folders of 40 characters below root until the path has at least length
// characters; with trailing backslash.
WideString DeepFolder(const WideString& root, size_t length) {
  WideString folder = root;
  for (wchar_t generation = L'1'; folder.size() < length; ++generation)
    folder += L"Generatie " + WideString(1, generation) + L" van de familie Verbruggen-Oost\\";
  return folder;
}

int CountContaining(const TStrings& lines, const AnsiString& part) {
  int n = 0;
  for (int i = 0; i < lines.Count(); ++i) n += lines[i].find(part) != AnsiString::npos;
  return n;
}

// The lines as UTF-8 text, for the shell check.
void SaveUtf8(const AnsiString& path, const std::vector<WideString>& lines) {
  TFileStream f(path, fmCreate);
  for (const WideString& l : lines) {
    const std::string u = WideToUtf8(l) + "\n";
    f.WriteBuffer(u.data(), static_cast<int64_t>(u.size()));
  }
}

struct DeepRun {
  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  DeepRun(TZipWhat what, const AnsiString& name) {
    p.View = &view;
    f.Prepare(s);
    p.ZipWhat = what;
    p.PathEdit = f.BackupFolder;
    p.FileNameEdit = name;
    p.ZipExtension = TZipExtension::Zip;
    p.MakeBackupLog = true;
    sc.DialogAnswer = f.BackupFolder + name;
  }
  ~DeepRun() { RemoveTreeWide(AnsiToWide(ExcludeTrailingPathDelimiter(f.Tree.Root()))); }
};

}  // namespace

// Files whose paths pass 259 characters, by a name the code page holds and
// by one it lacks, go into a backup of the material folder and of the
// linked documents as every other file does: listed back from the archive
// under their stored folders with their own bytes, nothing said missing.
TEST(MaakBackup, FilesDeeperThanTheNarrowCallsReachGoIn) {
  const struct {
    TZipWhat what;
    const char* archive;
    int files;  // in the archive
  } cases[] = {{TZipWhat::MaterialFolder, "diep.zip", 7}, {TZipWhat::LinkedDocuments, "diep-gekoppeld.zip", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    DeepRun run(c.what, c.archive);
    const WideString material = AnsiToWide(IncludeTrailingPathDelimiter(run.f.MaterialFolder));
    const WideString deep = DeepFolder(material, 300);
    const WideString files[] = {
        deep + L"brief aan de familie.txt",
        deep + L"\u0396\u03c9\u03ae \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg"};
    for (const WideString& file : files) {
      ASSERT_GE(file.size(), 320u);
      DeepWrite(file, "inhoud van " + WideToUtf8(file.substr(file.rfind(L'\\') + 1)) + "\n");
    }
    // The export in UTF-8, which holds the Greek name.
    if (c.what == TZipWhat::LinkedDocuments)
      run.f.WriteExportBytes(run.f.ExportText(run.f.Database, {run.f.MaterialFolder + "foto.jpg"}) +
                             WideToUtf8(files[0]) + "\r\n" + WideToUtf8(files[1]) + "\r\n");
    ASSERT_TRUE(MaakBackup(run.s, run.p));
    EXPECT_TRUE(run.sc.Messages.empty()) << run.sc.Last();

    const TStrings& log = *run.s.ZipLogLines;
    for (const WideString& file : files)
      EXPECT_EQ(CountContaining(log, "> toegevoegd: " + PathTextOf(file)), 1) << log.Text();
    EXPECT_EQ(CountContaining(log, "niet gevonden"), 0) << log.Text();
    EXPECT_EQ(CountContaining(log, "overgeslagen"), 0) << log.Text();
    EXPECT_EQ(CountContaining(log, "Verwerkte bestanden: " + IntToStr(c.files)), 1) << log.Text();

    // Listed back from the new archive under the folder below the drive.
    const AnsiString archive = run.f.BackupFolder + c.archive;
    ASSERT_EQ(static_cast<int>(run.p.BackupEntries.size()), c.files);
    for (const WideString& file : files) {
      const WideString stored = file.substr(3);
      const bool listed = std::any_of(run.p.BackupEntries.begin(), run.p.BackupEntries.end(), [&](const TFileData& d) {
        return (d.WideName.empty() ? AnsiToWide(d.Folder + d.FileName) : d.WideName) == stored;
      });
      EXPECT_TRUE(listed) << WideToUtf8(stored);
    }
    // Stored as a name of an ordinary path is: in the code page where it
    // holds the name, in UTF-8 where it does not.
    TUnZipKit kit;
    kit.SetZipName(archive);
    kit.ReadDirectory();
    for (int i = 0; i < kit.EntryCount(); ++i) {
      const TZipHeaderInfo* h = kit.GetEntry(i);
      const WideString name = h->WideDirectory() + h->WideFileName();
      if (name.size() < 300) continue;
      EXPECT_EQ(h->GeneralFlags & 0x800, name == files[1].substr(3) ? 0x800 : 0) << WideToUtf8(name);
    }

    if (c.what == TZipWhat::MaterialFolder) {
      const AnsiString keep = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\";
      ForceDirectories(keep);
      CopyFileA(archive.c_str(), (keep + "deep.zip").c_str(), FALSE);
      std::vector<WideString> names;
      for (const WideString& file : files) {
        WideString n = file.substr(material.size());
        std::replace(n.begin(), n.end(), L'\\', L'/');
        names.push_back(n);
      }
      SaveUtf8(keep + "deep.txt", names);
    }
  }
}

// A file the backup leaves out though it is there is named at the end of
// the run, with its reason; a file named twice for it (the database in the
// material folder) is in once and so not out, and a file that is not there
// (a database without its log) is only logged.
TEST(MaakBackup, WhatALeftOutRunSaysAtItsEnd) {
  const struct {
    const char* name;
    TZipWhat what;
    const char* message;      // empty: none
    const char* leftOutLine;  // the log's count at its end, empty: none
  } cases[] = {
      {"database in material", TZipWhat::MaterialFolder, "", ""},
      {"no database log", TZipWhat::DatabaseOnly, "", "Niet in de backup opgenomen: 1 bestanden"},
      {"system file linked", TZipWhat::LinkedDocuments,
       "1 bestand(en) zijn niet in de backup opgenomen:\r\n%s (reden: systeembestand)\r\n"
       "Het logbestand noemt ze bij naam.",
       "Niet in de backup opgenomen: 1 bestanden"},
      // Named by its real name, which the code page cannot hold.
      {"system file linked, name outside the code page", TZipWhat::LinkedDocuments,
       "1 bestand(en) zijn niet in de backup opgenomen:\r\n%s (reden: systeembestand)\r\n"
       "Het logbestand noemt ze bij naam.",
       "Niet in de backup opgenomen: 1 bestanden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeepRun run(c.what, "uit.zip");
    AnsiString named;
    if (c.what == TZipWhat::MaterialFolder) {
      run.p.IncludeDatabase = true;
      const AnsiString db = run.f.Tree.Write("Materiaal\\Familie.tvrf", "stamboom");
      run.f.Tree.Write("Materiaal\\Familie.log", "log");
      run.f.WriteRecent(db);
    } else if (c.what == TZipWhat::DatabaseOnly) {
      ASSERT_TRUE(DeleteFile(ChangeFileExt(run.f.Database, ".log")));
    } else {
      const bool wide = std::string(c.name).find("outside") != std::string::npos;
      named = run.f.Tree.Write("Materiaal\\systeem.txt", "systeem");
      if (wide) {
        const WideString real = AnsiToWide(run.f.MaterialFolder) + L"\u0141\u00f3d\u017a.txt";
        ASSERT_TRUE(MoveFileW(AnsiToWide(named).c_str(), real.c_str()));
        named = PathTextOf(real);
      }
      SetFileAttributesW(WidePathOf(named).c_str(), FILE_ATTRIBUTE_SYSTEM);
      if (!(GetFileAttributesW(WidePathOf(named).c_str()) & FILE_ATTRIBUTE_SYSTEM)) {
        ADD_FAILURE() << "the file system keeps no system attribute here";
        continue;
      }
      if (wide)  // the export in UTF-8, which holds the name
        run.f.WriteExportBytes(run.f.ExportText(run.f.Database, {run.f.MaterialFolder + "foto.jpg"}) +
                               WideToUtf8(WidePathOf(named)) + "\r\n");
      else
        run.f.WriteExport({run.f.MaterialFolder + "foto.jpg", named});
    }
    ASSERT_TRUE(MaakBackup(run.s, run.p)) << run.sc.Last();
    AnsiString message = c.message;
    if (message.empty()) {
      EXPECT_TRUE(run.sc.Messages.empty()) << run.sc.Last();
    } else {
      message.replace(message.find("%s"), 2, named);
      ASSERT_EQ(run.sc.Messages.size(), 1u);
      EXPECT_EQ(run.sc.Messages[0], message);
    }
    const TStrings& log = *run.s.ZipLogLines;
    if (*c.leftOutLine)
      EXPECT_EQ(CountContaining(log, c.leftOutLine), 1) << log.Text();
    else
      EXPECT_EQ(CountContaining(log, "Niet in de backup"), 0) << log.Text();
  }
}

// The restore log says a path was too long for Windows by the length of
// the real path, in characters: a name outside the code page counts each
// letter once (its path text spells it in eight), and a file to be
// replaced counts the side file written beside it first.
TEST(BackupLog, TooLongIsJudgedOnTheRealPath) {
  BackupFixture f;
  TKelnorState s;
  TBackupPage p;
  p.MakeRestoreLog = true;
  const WideString target = AnsiToWide(f.Tree.Mkdir("Doel"));
  const WideString greek30 =
      L"\u0396\u03c9\u03ae\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0"
      L"\u03bf\u03cd\u03bb\u03bf\u03c5\u0396\u03c9\u03ae\u03a0\u03b1"
      L"\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5";
  ASSERT_GT(PathTextOf(target + greek30).size(), static_cast<size_t>(MAX_PATH)) << "the path text passes the limit";
  // A path of 259 characters in a folder of 250: a side file beside it
  // passes the limit.
  WideString edge = DeepFolder(target, 200);
  edge += WideString(250 - edge.size() - 1, L'x') + L"\\";
  const WideString nearLimit = edge + L"nnnnn.txt";
  ASSERT_EQ(nearLimit.size(), static_cast<size_t>(MAX_PATH - 1));
  const struct {
    const char* name;
    WideString path;
    bool exists;
    int index;
    const char* reason;
  } cases[] = {
      {"greek, short real path", target + greek30 + L".txt", false, 3, "Fout: Open bestand"},
      {"greek, long real path", DeepFolder(target, 250) + greek30 + L".txt", false, 3,
       "pad te lang voor Windows, niet teruggezet"},
      {"ascii, long", DeepFolder(target, 270) + L"brief.txt", false, 3, "pad te lang voor Windows, niet teruggezet"},
      {"near the limit, new", nearLimit, false, 3, "Fout: Open bestand"},
      {"near the limit, replaced through a side file", nearLimit, true, 3, "pad te lang voor Windows, niet teruggezet"},
      {"a backup's file", DeepFolder(target, 270) + L"brief.txt", false, -1, "Fout: Open bestand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) DeepWrite(c.path, "oud");
    s.ZipLogLines->Clear();
    LogSkippedFile(s, p, srCreateError, PathTextOf(c.path), c.index, PathTextOf(target));
    ASSERT_EQ(s.ZipLogLines->Count(), 1);
    EXPECT_EQ(s.ZipLogLines->Get(0), "> overgeslagen bestand: " + PathTextOf(c.path) + " reden: " + c.reason);
    if (c.exists) DeleteFileW(c.path.c_str());
  }
  RemoveTreeWide(AnsiToWide(ExcludeTrailingPathDelimiter(f.Tree.Root())));
}

// Sorted by a text column, the rows the code page holds keep the order of
// its bytes (lower case A to Z only where the column ignores case) whether
// or not a name the code page lacks is in the listing; such a name comes
// after them.
TEST(BackupSorting, OneOrderWithOrWithoutNamesOutsideTheCodePage) {
  // name, folder
  const std::vector<std::pair<AnsiString, AnsiString>> plain = {
      {"\xC9mile.txt", "\xC9mile\\"}, {"\x8Aimon.jpg", "\x8Aimon\\"}, {"zeta.RTF", "zeta\\"},
      {"Alpha.doc", "Alpha\\"},       {"\xE9mile.pdf", "\xE9mile\\"}, {"Zorro.tvrf", "Zorro\\"},
      {"bert.\xC9X", "bert\\"},       {"\xC5se.png", "\xC5se\\"}};
  const WideString greek = L"\u0396\u03c9\u03ae";
  for (int column : {0, 3, 4}) {
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(IntToStr(column) + (ascending ? " ascending" : " descending"));
      std::vector<std::vector<AnsiString>> orders;
      for (bool withGreek : {false, true}) {
        TKelnorState s;
        TBackupPage p;
        for (const auto& [name, folder] : plain) {
          TFileData d;
          d.FileName = name;
          d.Folder = folder;
          d.Extension = ExtractFileExt(name);
          p.BackupEntries.push_back(d);
        }
        if (withGreek) {
          TFileData d;
          d.FileName = "???.\xFFx";
          d.Folder = "???\\";
          d.Extension = ".\xFFx";
          d.WideName = greek + L"\\" + greek + L".\u03a9x";
          p.BackupEntries.push_back(d);
        }
        for (size_t i = 0; i < p.BackupEntries.size(); ++i) s.BackupEntryRows->Add("");
        p.BackupSortAscending = ascending;
        SortBackupList(s, p, column);
        std::vector<AnsiString> order;
        for (int at : p.BackupSortOrder) {
          if (!p.BackupEntries[static_cast<size_t>(at)].WideName.empty()) {
            // After every other row, in the sort's direction.
            EXPECT_EQ(order.size(), ascending ? plain.size() : 0u);
            continue;
          }
          order.push_back(p.BackupEntries[static_cast<size_t>(at)].FileName);
        }
        orders.push_back(order);
      }
      EXPECT_EQ(orders[0], orders[1]);
      // The code page's byte order.
      auto field = [&](const AnsiString& name) {
        for (const auto& [n, folder] : plain)
          if (n == name) return column == 0 ? LowerCase(n) : column == 3 ? LowerCase(ExtractFileExt(n)) : folder;
        return AnsiString();
      };
      std::vector<AnsiString> expected;
      for (const auto& e : plain) expected.push_back(e.first);
      std::stable_sort(expected.begin(), expected.end(), [&](const AnsiString& a, const AnsiString& b) {
        return ascending ? field(a).compare(field(b)) < 0 : field(a).compare(field(b)) > 0;
      });
      EXPECT_EQ(orders[0], expected);
    }
  }
}

}  // namespace kelnor::test
