/*
 * Lays out a known set of files for backup tests, scripts the program's outside calls and reads
 * results back for comparison. BackupFixture writes the files, profile and recent entry, and
 * Prepare copies their paths into the program state. Scripted replaces functions in Seams with
 * ones that record what they are asked and reply from values the test sets. The tree and row
 * readers turn files on disk into maps and lists.
 */
#include "BackupFixture.h"

#include <algorithm>

#include "framework/base/Stream.h"

namespace kelnor::test {

namespace {
// Grows rel while root stays fixed, so keys are relative, such as "sub\plaat.png". Directories get
// no entry, so a folder without files does not show in the result.
void Collect(const AnsiString& root, const AnsiString& rel, std::map<std::string, std::string>& out) {
  TSearchRec rec;
  if (FindFirst(root + rel + "*.*", faAnyFile, rec) != 0) return;
  do {
    if (rec.Name == "." || rec.Name == "..") continue;
    if (rec.Attr & faDirectory)
      Collect(root, rel + rec.Name + "\\", out);
    else
      out[rel + rec.Name] = ReadBytes(root + rel + rec.Name);
  } while (FindNext(rec) == 0);
  FindClose(rec);
}
}  // namespace

namespace {
// Unlike Collect, this gives each directory its own entry, such as "sub/" with empty contents, so
// empty folders show too. A file that cannot be opened is still listed, with empty contents.
void CollectWide(const WideString& root, const WideString& rel, std::map<WideString, std::string>& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((root + rel + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const WideString name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    WideString key = rel + name;
    // Only the key changes to forward slashes; the paths used for opening and recursing are built
    // from rel and name.
    std::replace(key.begin(), key.end(), L'\\', L'/');
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[key + L"/"] = std::string();
      CollectWide(root, rel + name + L"\\", out);
      continue;
    }
    std::string bytes;
    HANDLE f =
        CreateFileW((root + rel + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      char buf[8192];
      DWORD got = 0;
      while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
      CloseHandle(f);
    }
    out[key] = bytes;
  } while (FindNextFileW(h, &fd));
  ::FindClose(h);
}
}  // namespace

std::vector<std::vector<std::string>> TabSeparatedRows(const AnsiString& path) {
  const std::string text = ReadBytes(path);
  std::vector<std::vector<std::string>> rows;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> fields;
    // The bound includes line.size() so that a closing tab yields a last empty field: "a\t" gives
    // "a" and "".
    for (size_t f = 0; f <= line.size();) {
      const size_t tab = std::min(line.find('\t', f), line.size());
      fields.push_back(line.substr(f, tab - f));
      f = tab + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

std::map<WideString, std::string> WideTreeContents(const WideString& root) {
  std::map<WideString, std::string> out;
  // CollectWide joins root and rel without a separator, so root must end in a backslash.
  CollectWide(!root.empty() && root.back() == L'\\' ? root : root + L"\\", WideString(), out);
  return out;
}

std::map<std::string, std::string> TreeContents(const AnsiString& dir) {
  std::map<std::string, std::string> out;
  Collect(IncludeTrailingPathDelimiter(dir), "", out);
  return out;
}

// Takes local time and converts it to UTC, which SetFileTime expects. Just the last-write time
// changes; the file must already exist.
void SetFileTimeLocal(const AnsiString& path, TDateTime when) {
  SYSTEMTIME st = DateTimeToSystemTime(when);
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

// The functions set here capture this object, so they may be called only while it lives.
Scripted::Scripted() : FixedNow(EncodeDate(2024, 3, 9) + EncodeTime(14, 5, 30, 0)) {
  Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString& caption, UINT) {
    Messages.push_back(text);
    Captions.push_back(caption);
    // Queued answers go first, then Answer repeats: Answers {6, 7} with Answer 1 replies 6, 7, 1,
    // 1.
    if (!Answers.empty()) {
      const int a = Answers.front();
      Answers.erase(Answers.begin());
      return a;
    }
    return Answer;
  };
  // A text that names a file outside the code page comes this way; it is
  // recorded as the path text it was made from.
  Seams().MessageBoxW = [this](HWND owner, const WideString& text, const WideString& caption, UINT flags) {
    // Goes through the MessageBox seam, so both kinds share one record and one queue of answers.
    return Seams().MessageBox(owner, PathTextOf(text), PathTextOf(caption), flags);
  };
  Seams().ChoiceBoxW = [this](HWND, const WideString& text, const WideString&, const std::vector<WideString>&, int) {
    Questions.push_back(PathTextOf(text));
    if (!Choices.empty()) {
      const int c = Choices.front();
      Choices.erase(Choices.begin());
      return c;
    }
    return Choice;
  };
  Seams().FileDialog = [this](TDialogRequest& r) {
    // Recorded before the reply, so a cancelled dialog is listed too. An empty DialogAnswer means
    // cancel.
    Dialogs.push_back(r);
    if (DialogAnswer.empty()) return false;
    r.FileName = DialogAnswer;
    return true;
  };
  Seams().RecycleFiles = [this](HWND, const std::vector<AnsiString>& files, unsigned flags) {
    RecycleFlags.push_back(flags);
    for (const AnsiString& f : files) {
      Recycled.push_back(f);
      // Really deletes the file, so later looks at the disk find it gone. With RecycleWorks false
      // the request is recorded, the files stay and the result is 1.
      if (RecycleWorks) DeleteFileA(f.c_str());
    }
    return RecycleWorks ? 0 : 1;
  };
  Seams().Now = [this] { return FixedNow; };
  // Plays the ticks in order and then stays on the last: {0, 50} gives 0, 50, 50. Ticks must hold
  // at least one value.
  Seams().TickCount = [this] { return Ticks[std::min(TickIndex++, Ticks.size() - 1)]; };
}

BackupFixture::BackupFixture() : TavrineInstallation("kelnor_backup_") {
  BackupFolder = Tree.Mkdir("Backups");
  Tree.Write("Materiaal\\foto.jpg", std::string(3000, 'j'));
  Tree.Write("Materiaal\\scan.JPEG", std::string(2000, 'k'));
  Tree.Write("Materiaal\\notes.txt", std::string(5000, 'n'));
  Tree.Write("Materiaal\\sub\\plaat.png", std::string(1500, 'p'));
  Tree.Write("Materiaal\\sub\\brief.txt", "Beste familie,\r\n");
  Database = Tree.Write("Stamboom\\Familie.tvrf", std::string(4000, 'd'));
  Tree.Write("Stamboom\\Familie.log", "log van de stamboom\r\n");
  // BackupFolder and Database must be set before the profile and the recent entry that name them
  // are written.
  WriteProfile("[PreferencesBackup]\r\nBackupFolder=" + BackupFolder + "\r\n" +
               "[PreferencesReportPath]\r\nReportAndPlugin=" + ReportFolder + "\r\nReport=" + ReportFolder + "\r\n");
  WriteRecent(Database);
}

void BackupFixture::WriteExport(const std::vector<AnsiString>& entries) {
  WriteExportBytes(ExportText(Database, entries));
}

void BackupFixture::Prepare(TKelnorState& s) const {
  // The base fills the state first, so the values set below stand.
  TavrineInstallation::Prepare(s);
  s.MaterialFolder = ExcludeTrailingPathDelimiter(MaterialFolder);
  // The first three characters, such as "C:\" from "C:\Data\Materiaal".
  s.MaterialDrivePrefix = Copy(s.MaterialFolder, 1, 3);
  s.BackupFolder = BackupFolder;
  s.ExportPathEdit = ExportPath;
}

}  // namespace kelnor::test
