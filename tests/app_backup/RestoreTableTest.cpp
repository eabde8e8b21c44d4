// Restores of archives other programs wrote, edited where their restore
// went wrong before (made by make_restore_table.sh, with unzip's
// extraction of each beside it): each is listed and restored through the
// backup page by the run alone and with helper threads, and what lands on
// disk, the log's lines and the end message are held against the case.
#include <algorithm>

#include "BackupFixture.h"
#include "framework/base/Guards.h"
#include "framework/base/Stream.h"
#include "tests/common/TempTree.h"
#include "zip/UnZipKit.h"

namespace kelnor::test {

namespace {

std::vector<std::string> SplitAt(const std::string& text, char sep) {
  std::vector<std::string> parts;
  if (text == "-") return parts;
  for (size_t f = 0; f <= text.size();) {
    const size_t end = std::min(text.find(sep, f), text.size());
    parts.push_back(text.substr(f, end - f));
    f = end + 1;
  }
  return parts;
}

// A tree with its names as Windows compares them, where a case restores
// names that differ only in capitals.
std::map<WideString, std::string> Folded(const std::map<WideString, std::string>& tree, bool fold) {
  if (!fold) return tree;
  std::map<WideString, std::string> out;
  for (const auto& [name, bytes] : tree) out[ZipWideLower(name)] = bytes;
  return out;
}

std::string Utf8Of(const AnsiString& pathText) { return WideToUtf8(WidePathOf(pathText)); }

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A table of the variants make_restore_variants.py made (none where it
// is missing), and the folder under "written" their restores go to.
struct TVariantTable {
  AnsiString dir, out;
  std::vector<std::vector<std::string>> rows;
};

TVariantTable VariantTable(const char* table, const char* written) {
  TVariantTable t;
  t.dir = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\variants\\";
  t.out = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\" + written + "\\";
  ForceDirectories(t.out);
  if (FileExists(t.dir + table)) t.rows = TabSeparatedRows(t.dir + table);
  return t;
}

// Restores every file of the backup the page opened into target, emptied
// first, replacing what is there.
bool RestoreEveryFile(TKelnorState& s, TBackupPage& p, const AnsiString& target, bool log) {
  RemoveTreeWide(AnsiToWide(target));
  p.ExtractToEdit = target;
  p.UsePaths = true;
  p.OverwriteChoice = 0;
  p.MakeRestoreLog = log;
  return ExtractFromBackup(s, p);
}

}  // namespace

TEST(RestoreTable, ArchivesOfOtherProgramsRestoreAsUnzipExtractsThem) {
  const AnsiString dir = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\restore\\";
  ASSERT_TRUE(FileExists(dir + "cases.txt")) << "made by make_restore_table.sh";
  const AnsiString out = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\restore\\";
  ForceDirectories(out);
  auto unforce = ScopeExit([] { ExtractAheadProbe().threads = -1; });
  const auto cases = TabSeparatedRows(dir + "cases.txt");
  ASSERT_GE(cases.size(), 10u);
  for (const auto& c : cases) {
    ASSERT_EQ(c.size(), 9u);
    const std::string name = c[0];
    const AnsiString archive = dir + name + "\\" + c[1];
    const int choice = std::stoi(c[2]);
    const bool listingDamaged = c[3] == "1";
    const int missing = std::stoi(c[4]);
    const std::vector<std::string> damaged = SplitAt(c[5], '|');
    const std::string stop = c[6] == "-" ? std::string() : c[6];
    const int sameName = std::stoi(c[7]);
    const int repeat = std::stoi(c[8]);
    SCOPED_TRACE(name);
    const auto reference = Folded(WideTreeContents(AnsiToWide(dir + name + ".ref")), sameName > 0);
    const int referenceFiles = static_cast<int>(
        std::count_if(reference.begin(), reference.end(), [](auto& e) { return e.first.back() != L'/'; }));
    std::vector<std::string> firstLog;
    for (const int threads : {0, 4}) {
      for (int run = 0; run < repeat; ++run) {
        SCOPED_TRACE(std::to_string(threads) + " helper threads, run " + std::to_string(run + 1));
        ExtractAheadProbe().threads = threads;
        Scripted sc;
        TKelnorState s;
        TBackupPage p;
        RecordingView view;
        p.View = &view;
        ASSERT_TRUE(OpenBackupArchive(s, p, archive)) << sc.Last();
        // The listing warns where it may not show everything.
        const auto warned = std::count_if(sc.Messages.begin(), sc.Messages.end(),
                                          [](const AnsiString& m) { return m.find("beschadigd") != AnsiString::npos; });
        EXPECT_EQ(warned, listingDamaged ? 1 : 0) << sc.Last();
        EXPECT_EQ(sc.Messages.size(), static_cast<size_t>(warned)) << sc.Last();
        sc.Messages.clear();

        const AnsiString target = out + name.c_str() + "_" + IntToStr(threads);
        RemoveTreeWide(AnsiToWide(target));
        p.ExtractToEdit = target;
        p.UsePaths = true;
        p.OverwriteChoice = choice;
        p.MakeRestoreLog = true;
        ASSERT_TRUE(ExtractFromBackup(s, p));

        // Names and bytes as unzip extracts them.
        EXPECT_EQ(Folded(WideTreeContents(AnsiToWide(target)), sameName > 0), reference);

        // The log: a line per file restored, one per damaged entry, the
        // stop, and the count of the files the run left on disk.
        std::vector<std::string> log;
        for (int i = 0; i < s.ZipLogLines->Count(); ++i) log.push_back(Utf8Of(s.ZipLogLines->Get(i)));
        ASSERT_GE(log.size(), 3u);
        EXPECT_TRUE(StartsWith(log[0], "Start uitpakken van ")) << log[0];
        const std::string root = WideToUtf8(AnsiToWide(target)) + "\\";
        const std::string restoredTag = " > teruggezet: " + root;
        for (const auto& [file, bytes] : reference) {
          if (file.back() == L'/') continue;
          WideString want = file;
          std::replace(want.begin(), want.end(), L'/', L'\\');
          const auto named = std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            const size_t at = l.find(restoredTag);
            if (at == std::string::npos) return false;
            const WideString got = Utf8ToWide(l.substr(at + restoredTag.size()));
            return sameName > 0 ? ZipWideLower(got) == want : got == want;
          });
          EXPECT_GE(named, 1) << WideToUtf8(want);
        }
        for (const std::string& d : damaged)
          EXPECT_EQ(std::count(log.begin(), log.end(),
                               "> overgeslagen bestand: " + d + " reden: beschadigd in het backup-bestand"),
                    1)
              << d;
        const auto count = [&](const std::string& part) {
          return std::count_if(log.begin(), log.end(),
                               [&](const std::string& l) { return l.find(part) != std::string::npos; });
        };
        EXPECT_EQ(count("reden: beschadigd"), static_cast<long>(damaged.size()));
        EXPECT_EQ(count("(voor Windows dezelfde naam)"), sameName);
        EXPECT_EQ(count("> terugzetten gestopt: "), stop.empty() ? 0 : 1);
        if (!stop.empty()) {
          EXPECT_EQ(count("> terugzetten gestopt: " + stop), 1);
        }
        EXPECT_EQ(log.back(), "Totaal " + std::to_string(referenceFiles) + " bestanden terugezet uit " +
                                  WideToUtf8(AnsiToWide(archive)));

        // Kept beside the restored tree for whoever looks into a failure.
        {
          std::string text;
          for (const std::string& l : log) text += l + "\n";
          for (const AnsiString& m : sc.Messages) text += "[bericht] " + Utf8Of(m) + "\n";
          TFileStream f(target + ".log", fmCreate);
          f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        }
        // Once for the run: how many entries stayed out, and why (or, with
        // none, what the reading found: entries past a break, a wrong
        // count, bytes in front of the archive).
        if (missing == 0 && stop.empty()) {
          EXPECT_LE(sc.Messages.size(), 1u) << sc.Last();
          EXPECT_EQ(sc.Last().find("niet teruggezet"), AnsiString::npos) << sc.Last();
        } else {
          EXPECT_EQ(sc.Messages.size(), 1u) << sc.Last();
          const std::string message = sc.Messages.empty() ? std::string() : Utf8Of(sc.Messages[0]);
          EXPECT_TRUE(StartsWith(message,
                                 std::to_string(missing) + " bestand(en) uit het backup-bestand zijn niet teruggezet."))
              << message;
          if (!stop.empty()) {
            EXPECT_NE(message.find("Het terugzetten is gestopt: " + stop), std::string::npos) << message;
          }
        }

        // The run alone and the run with helpers say the same.
        for (std::string& l : log) {
          size_t at;
          while ((at = l.find(root)) != std::string::npos) l.replace(at, root.size(), "<doel>\\");
        }
        if (firstLog.empty()) {
          firstLog = log;
        } else {
          EXPECT_EQ(log, firstLog);
        }
      }
    }
  }
}

// The question before a file is replaced names the entry by its real name,
// letters outside the code page included, in the texts it always had.
TEST(RestoreTable, TheOverwriteQuestionNamesTheEntryByItsRealName) {
  const AnsiString archive = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\foreign\\py_utf8_flag.zip";
  ASSERT_TRUE(FileExists(archive)) << "made by make_foreign.sh";
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  p.View = &view;
  ASSERT_TRUE(OpenBackupArchive(s, p, archive));
  const AnsiString target = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\vraag";
  RemoveTreeWide(AnsiToWide(target));
  p.ExtractToEdit = target;
  p.UsePaths = true;
  p.OverwriteChoice = 0;
  ASSERT_TRUE(ExtractFromBackup(s, p));
  ASSERT_TRUE(sc.Messages.empty()) << sc.Last();
  // Again, asking before each file; every answer is No.
  p.OverwriteChoice = 1;
  p.MakeRestoreLog = true;
  sc.Answer = IDNO;
  ASSERT_TRUE(ExtractFromBackup(s, p));
  std::vector<WideString> asked;
  for (size_t i = 0; i < sc.Messages.size(); ++i) {
    EXPECT_EQ(sc.Captions[i], "File Exists Alert");
    asked.push_back(WidePathOf(sc.Messages[i]));
  }
  std::sort(asked.begin(), asked.end());
  const std::vector<WideString> names = {
      L"1921_L\u00f3dz_W\u00f3jcik.txt",
      L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.txt",
      L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.txt",
      L"akte.txt",
      L"caf\u00e9 \u00fcber na\u00efve.txt",
      L"smile_\U0001F600.txt",
      L"\u6771\u4eac.txt"};
  std::vector<WideString> expected;
  for (const WideString& n : names) expected.push_back(L"Replace existing file " + n + L"?");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asked, expected);
  // Nothing was replaced; the log says so.
  EXPECT_EQ(s.ZipLogLines->Get(s.ZipLogLines->Count() - 1), "Totaal 0 bestanden terugezet uit " + archive);
}


// A split set whose directory lies in a piece that is not there cannot be
// listed: the message says which piece is missing, in Dutch, and the
// listing shown before stays.
TEST(RestoreTable, AListingWhosePieceIsMissingNamesThePiece) {
  const AnsiString archive =
      IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\restore\\listing_piece_missing\\x.zip";
  ASSERT_TRUE(FileExists(archive)) << "made by make_restore_table.sh";
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  p.View = &view;
  EXPECT_FALSE(OpenBackupArchive(s, p, archive));
  ASSERT_EQ(sc.Messages.size(), 1u);
  EXPECT_NE(sc.Last().find("Het backup-bestand kan niet worden gelezen: deel 2 van het gesplitste backup-bestand "
                           "ontbreekt: x.z02"),
            AnsiString::npos)
      << sc.Last();
  EXPECT_TRUE(p.BackupEntries.empty());
}

// Damaged and foreign archives made at test time (make_restore_variants.py:
// edited offsets and sizes, bytes in front, two archives in one file, a
// stored zip inside, false local signatures, cut short, written to a
// stream), each restored through the backup page. Every file the restore
// writes holds the bytes unzip or Python's zipfile gives that name, or,
// where neither gives it, the bytes packed under that name: nothing is
// restored empty, from an inner archive or from a false header. The
// issue's cases name the files that must come back.
TEST(RestoreTable, DamagedArchivesRestoreNothingButWhatTheyHold) {
  const TVariantTable table = VariantTable("variants.txt", "variants");
  const AnsiString& dir = table.dir;
  const auto& rows = table.rows;
  ASSERT_GE(rows.size(), 100u) << "made by make_restore_variants.py";
  int listed = 0, restoredFiles = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const std::string name = row[0];
    SCOPED_TRACE(name);
    const AnsiString archive = dir + name.c_str() + "\\" + row[1].c_str();
    const std::vector<std::string> must = SplitAt(row[2], '|');
    const std::vector<std::string> never = SplitAt(row[3], '|');
    Scripted sc;
    TKelnorState s;
    TBackupPage p;
    RecordingView view;
    p.View = &view;
    if (!OpenBackupArchive(s, p, archive)) {
      EXPECT_TRUE(must.empty()) << sc.Last();
      continue;
    }
    ++listed;
    const AnsiString target = table.out + name.c_str();
    ASSERT_TRUE(RestoreEveryFile(s, p, target, true));
    const auto got = WideTreeContents(AnsiToWide(target));
    std::vector<std::map<WideString, std::string>> references;
    for (const char* kind : {".truth", ".unzip", ".py", ".7z"})
      references.push_back(WideTreeContents(AnsiToWide(dir + name.c_str() + kind)));
    int files = 0;
    for (const auto& [file, bytes] : got) {
      if (file.back() == L'/') continue;
      ++files;
      bool given = std::any_of(references.begin(), references.end(), [&](const auto& ref) {
        const auto it = ref.find(file);
        return it != ref.end() && it->second == bytes;
      });
      // A name no reader gives (its bytes in the directory record damaged,
      // the record whole by its CRC) holds the bytes packed under another.
      const bool unknownName = std::none_of(references.begin(), references.end(),
                                            [&](const auto& ref) { return ref.count(file) != 0; });
      if (!given && unknownName)
        given = std::any_of(references[0].begin(), references[0].end(),
                            [&](const auto& packed) { return packed.second == bytes; });
      EXPECT_TRUE(given) << WideToUtf8(file) << ": " << bytes.size() << " bytes that no reference gives";
      // A name that was packed once comes back with the bytes packed under
      // it, whatever another reader gives (an inner archive's entry that
      // carries the same name, read by a reader that took the inner
      // archive for the backup).
      if (const auto packed = references[0].find(file); packed != references[0].end()) {
        EXPECT_TRUE(packed->second == bytes) << WideToUtf8(file) << ": " << bytes.size() << " bytes, not those packed";
      }
    }
    restoredFiles += files;
    for (const std::string& m : must) {
      const auto it = got.find(Utf8ToWide(m));
      EXPECT_TRUE(it != got.end() && it->second == references[0].at(Utf8ToWide(m))) << m << " not restored";
    }
    // Names only an inner archive or a false header holds: other readers
    // may give them, the backup does not hold them as its own.
    for (const std::string& n : never) EXPECT_EQ(got.count(Utf8ToWide(n)), 0u) << n << " restored";
    // The log calls restored exactly the files on disk.
    long logged = 0;
    for (int i = 0; i < s.ZipLogLines->Count(); ++i)
      logged += s.ZipLogLines->Get(i).find(" > teruggezet: ") != AnsiString::npos;
    EXPECT_EQ(logged, files);
    // Kept beside the restored tree for whoever compares two readers.
    {
      std::string text;
      for (int i = 0; i < s.ZipLogLines->Count(); ++i) text += Utf8Of(s.ZipLogLines->Get(i)) + "\n";
      for (const AnsiString& m : sc.Messages) text += "[bericht] " + Utf8Of(m) + "\n";
      TFileStream f(target + ".log", fmCreate);
      f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
  }
  // The share of the variants that can be listed and restored at all stays
  // large enough to mean something.
  EXPECT_GE(listed, static_cast<int>(rows.size()) / 2);
  EXPECT_GE(restoredFiles, static_cast<int>(rows.size()));
}

// The end message's account of the bytes no listed file holds is the
// ground truth's (account.txt, made by make_restore_variants.py): bytes
// behind the end record, a later backup's entries appended behind it, a
// stretch between two entries or behind a streamed entry's descriptor are
// told as so many pieces of so many bytes from that place; an honest
// backup cut in or at its directory or end record, and one that holds a
// zip, hold none, and nothing is told.
TEST(RestoreTable, TheAccountOfLooseBytesIsTheTruth) {
  const TVariantTable table = VariantTable("account.txt", "account");
  ASSERT_GE(table.rows.size(), 20u) << "made by make_restore_variants.py";
  for (const auto& row : table.rows) {
    ASSERT_EQ(row.size(), 2u);
    SCOPED_TRACE(row[0]);
    Scripted sc;
    TKelnorState s;
    TBackupPage p;
    RecordingView view;
    p.View = &view;
    ASSERT_TRUE(OpenBackupArchive(s, p, table.dir + row[0].c_str() + "\\backup.zip")) << sc.Last();
    sc.Messages.clear();
    ASSERT_TRUE(RestoreEveryFile(s, p, table.out + row[0].c_str(), false));
    AnsiString told;
    for (const AnsiString& m : sc.Messages) told += m;
    const std::vector<std::string> loose = SplitAt(row[1], '|');
    if (loose.empty()) {
      EXPECT_EQ(told.find("stuk(ken) van samen"), AnsiString::npos) << told;
      continue;
    }
    int64_t bytes = 0;
    for (const std::string& stretch : loose) bytes += std::stoll(stretch.substr(stretch.find('+') + 1));
    const AnsiString want = "Het backup-bestand bevat " + IntToStr(static_cast<int64_t>(loose.size())) +
                            " stuk(ken) van samen " + FormatFloat("#,##0", static_cast<double>(bytes)) +
                            " bytes (het eerste vanaf byte " +
                            FormatFloat("#,##0", static_cast<double>(std::stoll(loose[0]))) + ")";
    EXPECT_NE(told.find(want), AnsiString::npos) << "wanted: " << want << "\ntold: " << told;
  }
}

// What the reading of a damaged backup file found reaches the user: a
// wrong count in the end record, bytes in front of the archive, and files
// found only past a break, which are named in the log, counted apart in
// the end message and put in the place of an existing file only after a
// Dutch question.
TEST(RestoreTable, TheEndMessageSaysWhatTheReadingFound) {
  const AnsiString dir = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\variants\\";
  const AnsiString out = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\found\\";
  ForceDirectories(out);
  auto restore = [&](const char* name, Scripted& sc, TKelnorState& s, const std::map<std::string, std::string>& before) {
    TBackupPage p;
    RecordingView view;
    p.View = &view;
    EXPECT_TRUE(OpenBackupArchive(s, p, dir + name + "\\backup.zip")) << sc.Last();
    sc.Messages.clear();
    const AnsiString target = out + name;
    RemoveTreeWide(AnsiToWide(target));
    ForceDirectories(target);
    for (const auto& [file, bytes] : before) {
      TFileStream f(target + "\\" + file.c_str(), fmCreate);
      f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    p.ExtractToEdit = target;
    p.UsePaths = true;
    p.OverwriteChoice = 0;  // "altijd"
    p.MakeRestoreLog = true;
    EXPECT_TRUE(ExtractFromBackup(s, p));
    return TreeContents(target);
  };
  // A count in the end record that differs from the records found: every
  // file restored, and the difference told.
  const struct {
    const char* what;
    const char* variant;
    size_t files;
    const char* told;
  } counts[] = {
      {"a count of 2 for 6 records", "issue_count_short", 6,
       "Het backup-bestand telt 2 bestanden, maar de inhoudsopgave noemt er 6; ze zijn alle 6 gelezen."},
      {"a count of 7 for 5 records that carry extra fields", "issue120_count_long_extra_fields_py", 5,
       "Het backup-bestand telt 7 bestanden, maar de inhoudsopgave noemt er 5; ze zijn alle 5 gelezen."},
      {"a count of 1 for 5 records, the second one damaged", "issue120_count_1_of_5_second_record_damaged", 5,
       "Het backup-bestand telt 1 bestanden, maar er zijn er 5 gevonden."},
  };
  for (const auto& count : counts) {
    SCOPED_TRACE(count.what);
    Scripted sc;
    TKelnorState s;
    EXPECT_EQ(restore(count.variant, sc, s, {}).size(), count.files);
    ASSERT_EQ(sc.Messages.size(), 1u);
    EXPECT_NE(sc.Last().find(count.told), AnsiString::npos) << sc.Last();
  }
  {
    // The backup's own three files come back, the zip stored in it stays
    // shut, and its bytes are told.
    SCOPED_TRACE("a stored zip whose header is damaged, the backup cut at its directory");
    Scripted sc;
    TKelnorState s;
    const auto got = restore("issue120_holder_header_damaged_0", sc, s, {});
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got.count("akte_1901.txt") + got.count("notitie.txt"), 0u);
    ASSERT_EQ(sc.Messages.size(), 1u);
    EXPECT_NE(sc.Last().find("Het backup-bestand bevat 1 stuk(ken) van samen "), AnsiString::npos) << sc.Last();
    EXPECT_NE(sc.Last().find(" die bij geen bestand in de lijst horen: wat daarin stond, kon niet worden teruggezet."),
              AnsiString::npos)
        << sc.Last();
  }
  {
    SCOPED_TRACE("40,000 bytes in front");
    Scripted sc;
    TKelnorState s;
    restore("issue_streamed_behind_prefix_offset_0", sc, s, {});
    ASSERT_EQ(sc.Messages.size(), 1u);
    EXPECT_NE(sc.Last().find("Het archief begint pas 40"), AnsiString::npos) << sc.Last();
    EXPECT_NE(sc.Last().find("000 bytes na het begin van het backup-bestand"), AnsiString::npos) << sc.Last();
    EXPECT_NE(sc.Last().find("hoort bij geen teruggezet bestand."), AnsiString::npos) << sc.Last();
  }
  {
    // The other reading is named: the bytes in front hold an older backup.
    SCOPED_TRACE("a whole backup behind an older one cut short inside an entry");
    Scripted sc;
    TKelnorState s;
    const auto got = restore("issue_whole_behind_older_cut", sc, s, {});
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got.count("oud_a.txt") + got.count("oud_b.bin"), 0u);
    ASSERT_EQ(sc.Messages.size(), 1u);
    EXPECT_NE(sc.Last().find("; wat ervoor staat is een oudere backup die midden in een bestand is afgebroken: daaruit "
                             "is niets teruggezet."),
              AnsiString::npos)
        << sc.Last();
  }
  {
    SCOPED_TRACE("files found past a break, one of them in the place of an existing file");
    Scripted sc;
    sc.Choices = {1};  // "Alle behouden"
    TKelnorState s;
    const auto got = restore("issue_data_hold_their_own_crc", sc, s, {{"voor.txt", "de eigen versie"}});
    ASSERT_EQ(sc.Questions.size(), 1u);
    EXPECT_NE(sc.Questions[0].find("voor.txt bestaat al."), AnsiString::npos) << sc.Questions[0];
    EXPECT_NE(sc.Questions[0].find("voorbij een beschadiging"), AnsiString::npos) << sc.Questions[0];
    EXPECT_EQ(got.at("voor.txt"), "de eigen versie");
    EXPECT_EQ(got.count("eigen.bin"), 1u);
    EXPECT_EQ(got.count("na.txt"), 1u);
    ASSERT_EQ(sc.Messages.size(), 1u);
    EXPECT_NE(sc.Messages[0].find("2 bestand(en) zijn alleen gevonden door voorbij een beschadiging"), AnsiString::npos)
        << sc.Messages[0];
    int named = 0;
    for (int i = 0; i < s.ZipLogLines->Count(); ++i)
      named += s.ZipLogLines->Get(i).find("> gevonden voorbij een beschadiging: ") != AnsiString::npos;
    EXPECT_EQ(named, 2);
  }
}

// 65,535 directory records that point at one local header list as as many
// rows (in a time that grows with N log N, so at once), the header's owner
// among them, and the restore brings back that one file and calls the
// others damaged.
TEST(RestoreTable, SixtyFiveThousandRecordsOnOneLocalHeaderList) {
  const AnsiString archive = IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\restore\\shared_65535.zip";
  ASSERT_TRUE(FileExists(archive)) << "made by make_restore_table.sh";
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  p.View = &view;
  ASSERT_TRUE(OpenBackupArchive(s, p, archive)) << sc.Last();
  EXPECT_TRUE(sc.Messages.empty()) << sc.Last();
  ASSERT_EQ(p.BackupEntries.size(), 65535u);
  EXPECT_EQ(view.ListingCount, 65535);
  EXPECT_EQ(p.BackupEntries[0].FileName, "f00000.txt");
  EXPECT_EQ(p.BackupEntries[65534].FileName, "f65534.txt");

  const AnsiString target = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\shared_65535";
  RemoveTreeWide(AnsiToWide(target));
  p.ExtractToEdit = target;
  p.UsePaths = true;
  p.OverwriteChoice = 0;
  p.SelectedOnly = true;
  p.SelectedRows = {0, 1, 65534};
  ASSERT_TRUE(ExtractFromBackup(s, p));
  const auto got = WideTreeContents(AnsiToWide(target));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.begin()->first, L"f00000.txt");
  EXPECT_EQ(got.begin()->second, "x");
  ASSERT_EQ(sc.Messages.size(), 1u);
  EXPECT_NE(sc.Last().find("2 bestand(en) zijn beschadigd"), AnsiString::npos) << sc.Last();
}

}  // namespace kelnor::test
