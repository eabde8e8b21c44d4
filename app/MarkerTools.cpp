#include "app/MarkerTools.h"

#include <algorithm>

#include "app/Dialogs.h"
#include "app/MaterialScan.h"
#include "app/MyIniUtils.h"
#include "app/PreviewWorker.h"
#include "framework/base/Files.h"
#include "support/FileRoutines.h"
#include "unicode/UniStdCtrls.h"

namespace kelnor {

// ---- The memo of paths ---------------------------------------------------------------

namespace {

// The lines of a wide memo as path texts, read and written through the
// edit's wide messages (its line messages count UTF-16 units).
class TPathTextLines : public TStrings {
 public:
  explicit TPathTextLines(TCustomMemo* memo) : memo_(memo) {}

  int Count() const override { return memo_->Lines()->Count(); }
  AnsiString Get(int index) const override { return PathTextOf(WideLine(index)); }
  void Put(int index, const AnsiString& s) override {
    const LRESULT start = LineStart(index);
    const LRESULT length = SendMessageW(Handle(), EM_LINELENGTH, start, 0);
    Replace(start, start + length, WidePathOf(s));
  }
  void Clear() override { memo_->Lines()->Clear(); }
  void Delete(int index) override {
    const LRESULT start = LineStart(index);
    LRESULT end = SendMessageW(Handle(), EM_LINEINDEX, index + 1, 0);
    if (end < 0) end = start + SendMessageW(Handle(), EM_LINELENGTH, start, 0);
    Replace(start, end, WideString());
  }
  void Insert(int index, const AnsiString& s) override {
    if (index < 0) Error("List index out of bounds (%d)", index);
    LRESULT start = SendMessageW(Handle(), EM_LINEINDEX, index, 0);
    if (start >= 0) return Replace(start, start, WidePathOf(s) + L"\r\n");
    // After the last line, which has no line break yet.
    start = LineStart(index - 1);
    start += SendMessageW(Handle(), EM_LINELENGTH, start, 0);
    Replace(start, start, L"\r\n" + WidePathOf(s));
  }

 protected:
  void SetUpdateState(bool updating) override {
    if (updating)
      memo_->Lines()->BeginUpdate();
    else
      memo_->Lines()->EndUpdate();
  }

 private:
  HWND Handle() const { return memo_->Handle(); }
  LRESULT LineStart(int index) const {
    const LRESULT start = index < 0 ? -1 : SendMessageW(Handle(), EM_LINEINDEX, index, 0);
    if (start < 0) Error("List index out of bounds (%d)", index);
    return start;
  }
  WideString WideLine(int index) const {
    const LRESULT start = LineStart(index);
    const LRESULT length = SendMessageW(Handle(), EM_LINELENGTH, start, 0);
    if (length <= 0) return WideString();
    WideString line(static_cast<size_t>(std::max<LRESULT>(length, 1)) + 1, L'\0');
    line[0] = static_cast<wchar_t>(std::min<size_t>(line.size(), 0xFFFF));  // the buffer's size, as EM_GETLINE asks
    const LRESULT got = SendMessageW(Handle(), EM_GETLINE, index, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min(got, length))));
    return line;
  }
  void Replace(LRESULT from, LRESULT to, const WideString& text) {
    SendMessageW(Handle(), EM_SETSEL, from, to);
    SendMessageW(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }

  TCustomMemo* memo_;
};

}  // namespace

TPathListMemo::TPathListMemo(TComponent* owner) : TkwdMemo(owner), pathLines_(new TPathTextLines(this)) {}

TPathListMemo::~TPathListMemo() = default;

void TPathListMemo::CreateWindowHandle(const TCreateParams& params) { WideEditCreateWindowHandle(this, params); }

// ---- Names ---------------------------------------------------------------------------

// Judged by the name the path text stands for.
bool AcceptableFileName(const AnsiString& name) {
  const WideString wide = WidePathOf(name);
  if (wide.empty()) return false;
  if (wide.find_first_not_of(L'.') == WideString::npos) return false;  // "." and ".."
  for (wchar_t c : wide) {
    if (c < 32) return false;
    if (WideString(L"\\/:*?\"<>|").find(c) != WideString::npos) return false;
  }
  return true;
}

namespace {

bool ValidRow(const TKelnorState& s, int row) {
  return row >= 0 && row < s.ShownPathList->Count() && row < s.ShownNameList->Count();
}

// Rescan after the marker tools changed names: reload and let the window
// select and preview its first row.
void ReloadAfterChange(TKelnorState& s) {
  ReloadMatFolder(s);
  s.View->MaterialReloaded();
}

// Renames every path to its new name; a refusal or an error is counted and
// the next file follows. A collected line whose file was renamed takes the
// new name.
void RenameBatch(const std::vector<std::pair<AnsiString, AnsiString>>& renames, TMarkerRun& run,
                 TStrings& collected) {
  for (const auto& [from, to] : renames) {
    ++run.Attempted;
    bool done = false;
    try {
      done = RenameMaterialFile(from, to);
    } catch (...) {
      done = false;
    }
    if (!done) {
      ++run.Failed;
      continue;
    }
    for (int i = 0; i < collected.Count(); ++i)
      if (collected.Get(i) == from) collected.Put(i, to);
  }
}

}  // namespace

namespace {

// A name Windows keeps for a device in every folder, with or without an
// extension.
bool IsDeviceName(const WideString& name) {
  WideString stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  stem = WideUpperCase(stem);
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* d : kDevices)
    if (stem == d) return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

// The same file under other capitals: the names compare equal without
// regard to case, also for letters outside the code page (Ł and ł).
bool SameFileOtherCapitals(const AnsiString& a, const AnsiString& b) {
  return WideCompareText(WidePathOf(a), WidePathOf(b)) == 0;
}

AnsiString Quoted(const WideString& name) { return "\"" + PathTextOf(name) + "\""; }

// Why the file system refused, from the error code of the failed call.
AnsiString SystemRefusal(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "het bestand is in gebruik bij een ander programma, of u heeft geen rechten om het te hernoemen.";
    case ERROR_FILE_NOT_FOUND:
      return "het bestand bestaat niet meer.";
    case ERROR_PATH_NOT_FOUND:
      return "de map van het bestand bestaat niet meer.";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return "er bestaat al een bestand met die naam in deze map.";
    case ERROR_FILENAME_EXCED_RANGE:
      return "de naam is te lang voor Windows.";
    case ERROR_INVALID_NAME:
      return "Windows kan deze naam niet gebruiken.";
    case ERROR_WRITE_PROTECT:
      return "de schijf is beveiligd tegen schrijven.";
    default:
      return "Windows weigerde het hernoemen (foutcode " + IntToStr(static_cast<int64_t>(error)) + ").";
  }
}

}  // namespace

AnsiString RenameRefusal(const AnsiString& oldPath, const AnsiString& newPath) {
  const AnsiString folder = ExtractFilePath(oldPath);
  if (oldPath.empty() || newPath.size() < folder.size() || newPath.compare(0, folder.size(), folder) != 0)
    return "de nieuwe naam ligt in een andere map.";
  const AnsiString nameText = newPath.substr(folder.size());
  const WideString name = WidePathOf(nameText);
  if (name.empty()) return "de nieuwe naam is leeg.";
  if (name.find_first_not_of(L'.') == WideString::npos) return "de naam " + Quoted(name) + " is geen bestandsnaam.";
  for (wchar_t c : name)
    if (c < 32 || WideString(L"\\/:*?\"<>|").find(c) != WideString::npos)
      return "de naam " + Quoted(name) +
             " bevat een teken dat Windows niet in een bestandsnaam toelaat (\\ / ? : * \" > < | of een stuurteken).";
  if (name.back() == L' ' || name.back() == L'.')
    return "de naam " + Quoted(name) + " eindigt op een spatie of een punt, die Windows weglaat.";
  if (IsDeviceName(name)) return "de naam " + Quoted(name) + " is in Windows gereserveerd voor een apparaat.";
  if (name.size() > 255)
    return "de naam is " + IntToStr(static_cast<int64_t>(name.size())) + " tekens lang; Windows staat er 255 toe.";
  if (WidePathOf(newPath).size() > MAX_PATH - 1)
    return "het pad met de nieuwe naam wordt " + IntToStr(static_cast<int64_t>(WidePathOf(newPath).size())) +
           " tekens lang; Windows staat er " + IntToStr(static_cast<int64_t>(MAX_PATH - 1)) + " toe.";
  if (!SameFileOtherCapitals(newPath, oldPath) && (FileExists(newPath) || DirectoryExists(newPath)))
    return "er bestaat al een bestand of map met de naam " + Quoted(name) + " in deze map.";
  return AnsiString();
}

bool RenameMaterialFile(const AnsiString& oldPath, const AnsiString& newPath) {
  AnsiString reason;
  return RenameMaterialFile(oldPath, newPath, reason);
}

bool RenameMaterialFile(const AnsiString& oldPath, const AnsiString& newPath, AnsiString& reason) {
  reason = RenameRefusal(oldPath, newPath);
  if (!reason.empty()) return false;
  if (newPath == oldPath) {
    reason = "de nieuwe naam is gelijk aan de oude.";
    return false;
  }
  auto refused = [&reason]() {
    reason = SystemRefusal(GetLastError());
    return false;
  };
  // A picture of the file being drawn for the preview holds it open.
  DropPreviewDrawings();
  // Another capitalisation of the same name is the same file; any other
  // existing target must survive (MoveFile never replaces one).
  if (!SameFileOtherCapitals(newPath, oldPath)) return RenameFile(oldPath, newPath) || refused();
  // Only the capitals change. Some file systems keep the old spelling when
  // the name stays the same without regard to case, so the file takes a
  // name of its own in between; it gets its old name back when the second
  // step fails.
  AnsiString between;
  for (int i = 0; i < 1000; ++i) {
    between = oldPath + ".~kelnor" + IntToStr(i);
    if (!FileExists(between) && !DirectoryExists(between)) break;
    between.clear();
  }
  if (between.empty()) {
    reason = "er is geen vrije tussennaam in de map.";
    return false;
  }
  if (!RenameFile(oldPath, between)) return refused();
  if (RenameFile(between, newPath)) return true;
  refused();
  RenameFile(between, oldPath);
  return false;
}

void UpdateScreen(TKelnorState& s) {
  if (s.StartingUp) return;
  ReloadAfterChange(s);
  BepaalNietgekoppeldeBestanden(s);
  s.View->ReselectRenamedFile();
}

bool VerwijderBestand(TKelnorState& s, const std::vector<int>& selectedRows) {
  if (selectedRows.empty()) {
    KelnorMessage(kNothingSelectedToDeleteText, kmInformation);
    return false;
  }
  if (selectedRows.size() > 1) {
    KelnorMessage("Er zijn " + IntToStr(static_cast<int>(selectedRows.size())) + kSeveralSelectedToDeleteText,
                  kmInformation);
    return false;
  }
  const int row = selectedRows.front();
  if (!ValidRow(s, row)) return false;
  const AnsiString question =
      "Weet u zeker dat u dit bestand [" + Trim(s.ShownNameList->Get(row)) + "] wilt verwijderen?";
  if (ShowMessageBox(GetActiveWindow(), question, kApplicationTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return false;
  // Only a file that is gone counts as deleted: the shell may report
  // success for a name it did not find.
  const AnsiString path = Trim(s.ShownPathList->Get(row));
  DropPreviewDrawings();  // a picture being drawn holds its file open
  const bool deleted = DeleteFileOrRecycle(path, true) && !FileExists(path);
  // The file is gone; no other file takes its place in the selection, so
  // the last renamed file ("cNew") is not selected again either.
  if (deleted && !s.StartingUp) {
    ReloadAfterChange(s);
    BepaalNietgekoppeldeBestanden(s);
  } else if (!deleted)
    KelnorMessage("Kan het bestand niet verwijderen", kmError);
  s.View->ShowImage();
  return deleted;
}

bool BtnRenameClick(TKelnorState& s, const std::vector<int>& selectedRows, TStrings& collected) {
  if (selectedRows.empty()) {
    KelnorMessage("Er zijn geen items geselecteerd om er iets mee te doen.", kmInformation);
    return false;
  }
  std::vector<int> rows = selectedRows;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  collected.BeginUpdate();
  collected.Clear();
  for (int row : rows)
    if (ValidRow(s, row)) collected.Add(s.ShownPathList->Get(row));
  collected.EndUpdate();
  s.View->RenameStatusChanged(IntToStr(collected.Count()) + " bestanden om te hernamen");
  return true;
}

TMarkerRun BtnAddToevoegingClick(TKelnorState& s, TStrings& collected) {
  TMarkerRun run;
  const WideString& marker = s.MarkerText;
  TStringList kept;
  for (int i = 0; i < collected.Count(); ++i) {
    const AnsiString line = collected.Get(i);
    if (Trim(line).empty()) continue;  // blank lines name no file
    const bool marked = s.MarkerIsPrefix ? HasPrefixMarker(line, marker) : HasSuffixMarker(line, marker);
    if (!marked) kept.Add(line);
  }
  collected.Assign(&kept);
  if (kept.Count() == 0) {
    KelnorMessage(kNoFilesToEditText, kmInformation);
    return run;
  }
  run.Ran = true;
  std::vector<std::pair<AnsiString, AnsiString>> renames;
  for (int i = 0; i < kept.Count(); ++i) {
    const AnsiString line = kept[i];
    renames.emplace_back(line, s.MarkerIsPrefix ? AddPrefixName(line, marker) : AddSuffixName(line, marker));
  }
  RenameBatch(renames, run, collected);
  s.View->RenameStatusChanged(MarkerRunStatus(run, true));
  ReloadAfterChange(s);
  return run;
}

TMarkerRun BtnDelToevoegingClick(TKelnorState& s, TStrings& collected) {
  TMarkerRun run;
  if (collected.Count() == 0) {
    KelnorMessage(kNoFilesToEditText, kmInformation);
    return run;
  }
  run.Ran = true;
  const WideString& marker = s.MarkerText;
  std::vector<std::pair<AnsiString, AnsiString>> renames;
  for (int i = 0; i < collected.Count(); ++i) {
    const AnsiString line = collected.Get(i);
    if (Trim(line).empty()) continue;
    if (s.MarkerIsPrefix ? HasPrefixMarker(line, marker) : HasSuffixMarker(line, marker))
      renames.emplace_back(line, s.MarkerIsPrefix ? RemovePrefixName(line, marker) : RemoveSuffixName(line, marker));
  }
  if (renames.empty()) {
    // Nothing carries the marker: nothing changes, and nothing is claimed.
    run.Ran = false;
    KelnorMessage(kNoMarkerToRemoveText + PathTextOf(marker), kmInformation);
    s.View->RenameStatusChanged(MarkerRunStatus(run, false));
    return run;
  }
  RenameBatch(renames, run, collected);
  s.View->RenameStatusChanged(MarkerRunStatus(run, false));
  ReloadAfterChange(s);
  return run;
}

void BtnClearLijstClick(TStrings& collected) { collected.Clear(); }

AnsiString MarkerRunStatus(const TMarkerRun& run, bool adding) {
  const AnsiString what = adding ? "toegevoegd" : "verwijderd";
  if (run.Attempted == 0) return "er zijn geen voor- of achtervoegsels " + what;
  if (run.Failed == 0) return "alle voor- of achtervoegsels zijn " + what;
  return "niet alle voor- of achtervoegsels zijn " + what + ": " + IntToStr(run.Failed) + " van " +
         IntToStr(run.Attempted) + " bestanden niet hernoemd";
}

void rgSelecteerClick(TKelnorState& s, int currentRow) {
  try {
    if (!s.StartingUp) {
      if (!ValidRow(s, currentRow)) throw EListError("List index out of bounds (" + IntToStr(currentRow) + ")");
      const AnsiString shown = s.ShowPaths ? s.ShownPathList->Get(currentRow) : s.ShownNameList->Get(currentRow);
      IniWriteString(kOptionsSection, kKeyNew, shown, s.SettingsFilePath);
    }
    BepaalNietgekoppeldeBestanden(s);
    if (!s.StartingUp) s.View->ReselectRenamedFile();
  } catch (...) {
    BepaalNietgekoppeldeBestanden(s);
  }
}

}  // namespace kelnor
