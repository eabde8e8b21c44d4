// Backups that honest writers made of a small genealogist's folder, damaged
// at each of their structures by make_damaged_backups.py (a maker written
// from the format alone, apart from the reader and from the backup tests'
// own maker), listed and restored through the backup page. The maker knows
// which entries lie whole in front of the damage; against that:
//   - every whole entry comes back byte for byte;
//   - no file is written as restored with bytes that are not the folder's,
//     and no file the folder does not hold is written as the backup's own
//     unless the log names it as found past a damage;
//   - a listing with no rows, or a backup that cannot be read, says so.
// KELNOR_DAMAGE_DIR names another folder the maker filled (the wide sweep,
// outside the suite): each variant's verdict is then written to
// kelnor.txt there for comparison with the outside readers, and the run
// only counts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/app_backup/BackupFixture.h"
#include "tests/common/TempTree.h"
#include "zip/UnZipKit.h"

namespace kelnor::test {

namespace {

std::vector<std::string> WholeNames(const std::string& field) {
  std::vector<std::string> names;
  if (field == "-") return names;
  for (size_t f = 0; f <= field.size();) {
    const size_t bar = std::min(field.find('|', f), field.size());
    names.push_back(field.substr(f, bar - f));
    f = bar + 1;
  }
  return names;
}

// What one variant's listing and restore gave, against the ground truth.
struct TVerdict {
  bool opened = false;
  size_t rows = 0;
  size_t whole = 0, wholeBack = 0;  // whole entries, and those restored byte for byte
  size_t right = 0;                 // files restored with the folder's bytes
  std::vector<std::string> lost;    // whole entries not restored byte for byte
  std::vector<std::string> wrong;   // written under a folder name with other bytes
  std::vector<std::string> foreign; // names the folder does not hold, not named as found past a damage
  size_t flaggedForeign = 0;        // such names the log names as found past a damage
  bool silent = false;              // no rows (or not readable) and no word about it
  std::string said;                 // the messages, for whoever reads a failure
};

TVerdict Judge(const AnsiString& archive, const AnsiString& target, const std::vector<std::string>& whole,
               const std::map<WideString, std::string>& folder) {
  TVerdict v;
  Scripted sc;
  TKelnorState s;
  TBackupPage p;
  RecordingView view;
  p.View = &view;
  v.whole = whole.size();
  v.opened = OpenBackupArchive(s, p, archive);
  v.rows = p.BackupEntries.size();
  const size_t listingWords = sc.Messages.size();
  std::map<WideString, std::string> got;
  std::vector<std::string> log;
  if (v.opened) {
    RemoveTreeWide(AnsiToWide(target));
    p.ExtractToEdit = target;
    p.UsePaths = true;
    p.OverwriteChoice = 0;
    p.MakeRestoreLog = true;
    ExtractFromBackup(s, p);
    got = WideTreeContents(AnsiToWide(target));
    for (int i = 0; i < s.ZipLogLines->Count(); ++i) log.push_back(WideToUtf8(WidePathOf(s.ZipLogLines->Get(i))));
  }
  for (const AnsiString& m : sc.Messages) v.said += WideToUtf8(WidePathOf(m)) + " / ";
  std::replace_if(v.said.begin(), v.said.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  v.silent = (!v.opened || v.rows == 0) && listingWords == 0;
  for (const std::string& n : whole) {
    const auto it = got.find(Utf8ToWide(n));
    if (it != got.end() && it->second == folder.at(Utf8ToWide(n)))
      ++v.wholeBack;
    else
      v.lost.push_back(n);
  }
  for (const auto& [name, bytes] : got) {
    if (name.back() == L'/') continue;
    const auto it = folder.find(name);
    if (it != folder.end()) {
      if (it->second == bytes)
        ++v.right;
      else
        v.wrong.push_back(WideToUtf8(name));
      continue;
    }
    std::string base = WideToUtf8(name);
    std::replace(base.begin(), base.end(), '/', '\\');
    const bool flagged = std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l.find("gevonden voorbij een beschadiging: ") != std::string::npos && l.find(base) != std::string::npos;
    });
    if (flagged)
      ++v.flaggedForeign;
    else
      v.foreign.push_back(WideToUtf8(name));
  }
  return v;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "|") + n;
  return s.empty() ? "-" : s;
}

}  // namespace

TEST(BackupDamage, EveryWholeEntryComesBackAndNothingWrongIsWritten) {
  const char* sweep = std::getenv("KELNOR_DAMAGE_DIR");
  const AnsiString dir = sweep ? IncludeTrailingPathDelimiter(AnsiString(sweep))
                               : IncludeTrailingPathDelimiter(GetCurrentDir()) + "fixtures\\damage\\";
  ASSERT_TRUE(FileExists(dir + "cases.txt")) << "made by make_damaged_backups.py";
  const auto rows = TabSeparatedRows(dir + "cases.txt");
  const auto folder = WideTreeContents(AnsiToWide(dir + "folder"));
  ASSERT_GE(folder.size(), 18u);
  if (!sweep) {
    // Python's zipfile alone gives four writers' backups; the sample keeps
    // a dozen variants of each.
    ASSERT_GE(rows.size(), 48u);
  }
  const AnsiString out = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\damage\\";
  ForceDirectories(out);
  std::string results;
  size_t whole = 0, back = 0, wrong = 0, foreign = 0, silent = 0, short_ = 0;
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 6u);
    const std::string& name = row[0];
    std::string rel = row[1];
    std::replace(rel.begin(), rel.end(), '/', '\\');
    const TVerdict v = Judge(dir + rel.c_str(), out + "doel", WholeNames(row[2]), folder);
    whole += v.whole, back += v.wholeBack, wrong += v.wrong.size(), foreign += v.foreign.size();
    silent += v.silent, short_ += !v.lost.empty();
    results += name + "\t" + std::to_string(v.opened) + "\t" + std::to_string(v.rows) + "\t" +
               std::to_string(v.whole) + "\t" + std::to_string(v.wholeBack) + "\t" + std::to_string(v.right) + "\t" +
               Joined(v.lost) + "\t" + Joined(v.wrong) + "\t" + Joined(v.foreign) + "\t" +
               std::to_string(v.flaggedForeign) + "\t" + std::to_string(v.silent) + "\t" + v.said + "\n";
    if (sweep) continue;
    SCOPED_TRACE(name + " (" + row[3] + ", " + row[4] + " " + row[5] + "): " + v.said);
    EXPECT_TRUE(v.lost.empty()) << "whole entries not restored byte for byte: " << Joined(v.lost);
    EXPECT_TRUE(v.wrong.empty()) << "written with bytes not the folder's: " << Joined(v.wrong);
    EXPECT_TRUE(v.foreign.empty()) << "written as the backup's own, not in the folder: " << Joined(v.foreign);
    EXPECT_FALSE(v.silent) << "no rows and no word";
  }
  WriteBytes((sweep ? dir : out) + "kelnor.txt", results);
  std::printf("%zu variants: %zu of %zu whole entries restored; %zu variants short; %zu files wrong, %zu foreign; "
              "%zu silent\n",
              rows.size(), back, whole, short_, wrong, foreign, silent);
}

}  // namespace kelnor::test
