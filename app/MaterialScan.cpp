#include "app/MaterialScan.h"

#include <unordered_set>

#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/supermsk.h"
#include "framework/base/Files.h"

namespace kelnor {

namespace {
// ASCII letters only, as the filter compares.
AnsiString LowerAscii(AnsiString s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

AnsiString TrimBlanks(const AnsiString& s) { return Trim(s); }

// Restores the busy cursor and the output tab on every path out.
class TBusyGuard {
 public:
  explicit TBusyGuard(TKelnorState& s) : s_(s) { s_.View->SetBusy(true); }
  ~TBusyGuard() { s_.View->SetBusy(false); }

 private:
  TKelnorState& s_;
};

}  // namespace

AnsiString NameAfterLastBackslash(const AnsiString& path) {
  size_t cut = path.rfind('\\');
  return cut == AnsiString::npos ? path : path.substr(cut + 1);
}

void FindFilesRecursive(TStrings* list, const AnsiString& folder, const AnsiString& mask) {
  if (folder.empty()) return;
  AnsiString dir = folder.back() == '\\' ? folder : folder + "\\";
  TSearchRec rec;
  if (FindFirst(dir + mask, faReadOnly | faSysFile | faVolumeID | faArchive, rec) == 0) {
    do {
      if ((rec.Attr & faDirectory) == 0) list->Add(dir + rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  std::vector<AnsiString> subfolders;
  if (FindFirst(dir + "*.*", faAnyFile, rec) == 0) {
    do {
      if ((rec.Attr & faDirectory) != 0 && !rec.Name.empty() && rec.Name[0] != '.')
        subfolders.push_back(rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  for (const AnsiString& sub : subfolders) FindFilesRecursive(list, dir + sub, mask);
}

void LoadMaterialList(TKelnorState& s) {
  if (s.StartingUp) return;
  s.MaterialScanned = false;
  TBusyGuard busy(s);
  try {
    TStringList found;
    FindFilesRecursive(&found, s.MaterialFolder, "*.*");
    TStringList keys;
    for (int i = 0; i < found.Count(); ++i) keys.Add(Copy(found[i], 4, MaxInt));
    s.MaterialFileList->AddStrings(&keys);
  } catch (...) {
    s.MaterialScanned = true;
    throw;
  }
  s.MaterialScanned = true;
}

bool BepaalNietgekoppeldeBestanden(TKelnorState& s) {
  TBusyGuard busy(s);
  if (s.ProgramFolder.empty() || !DirectoryExists(Trim(s.ProgramFolder))) {
    KelnorMessage("Kies eerst de map waarin Tavrine is geinstalleerd,\r\nga daarna verder.", kmWarning);
    s.View->SelectOutputTab(0);
    return false;
  }
  if ((s.Selection == 1 || s.Selection == 2) && s.MarkerText.empty()) {
    KelnorMessage("Er is geen toevoeging bekend op dit moment, opnieuw instellen svp", kmInformation);
    s.View->SelectOutputTab(0);
    return false;
  }
  // Whatever happens below, the list ends usable on output tab 0.
  struct Finish {
    TKelnorState& s;
    ~Finish() { s.View->SelectOutputTab(0); }
  } finish{s};
  s.View->ClearPreview();

  const bool exportLoaded = s.LinkedDocsFilePath != kNone;
  if (exportLoaded) {
    s.ListCaption = s.FilterActive ? "Niet gekoppelde bestanden (gefilterd):" : "Niet gekoppelde bestanden:";
    s.SelectionCaption = " Presenteer niet-gekoppelde-bestanden ";
  } else {
    s.ListCaption = s.FilterActive ? "Bestanden in Materiaalmap (gefilterd):" : "Bestanden in Materiaalmap:";
    s.SelectionCaption = " Presenteer bestanden in materiaalmap ";
  }
  s.MaterialDrivePrefix = Copy(s.MaterialFolder, 1, 3);
  if (!s.MaterialScanned) LoadMaterialList(s);

  s.MaterialWorkList->Assign(s.MaterialFileList.get());
  s.ShownPathList->Clear();
  s.ShownNameList->Clear();
  s.FillStatus.clear();

  if (s.FilterActive) {
    const AnsiString mask0 = s.ShowPaths ? Trim(s.FilterText) : s.FilterText;
    const AnsiString mask = s.FilterCaseSensitive ? mask0 : LowerAscii(mask0);
    TStringList kept;
    for (int i = 0; i < s.MaterialWorkList->Count(); ++i) {
      const AnsiString e = s.MaterialWorkList->Get(i);
      AnsiString subject =
          s.ShowPaths ? TrimBlanks(s.MaterialDrivePrefix + e) : TrimBlanks(NameAfterLastBackslash(e));
      if (!s.FilterCaseSensitive) subject = LowerAscii(subject);
      if (MatchWildcardMask(subject, mask)) kept.Add(e);
    }
    s.MaterialWorkList->Assign(&kept);
    if (kept.Count() == 0) s.FillStatus = "Geen match gevonden";
  }

  // Membership in the sorted LinkedPathKeys (locale order, no case) is the
  // equality of sort keys of one batch: no binary search of locale calls.
  std::unordered_set<std::string> linked;
  std::vector<std::string> workKeys;
  if (exportLoaded) {
    std::vector<const AnsiString*> texts;
    std::vector<AnsiString> linkedKeys(static_cast<size_t>(s.LinkedPathKeys->Count()));
    std::vector<AnsiString> work(static_cast<size_t>(s.MaterialWorkList->Count()));
    for (size_t i = 0; i < linkedKeys.size(); ++i) texts.push_back(&(linkedKeys[i] = s.LinkedPathKeys->Get(static_cast<int>(i))));
    for (size_t i = 0; i < work.size(); ++i) texts.push_back(&(work[i] = s.MaterialWorkList->Get(static_cast<int>(i))));
    std::vector<std::string> keys = AnsiSortKeys(texts, true);
    linked.insert(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(linkedKeys.size()));
    workKeys.assign(keys.begin() + static_cast<std::ptrdiff_t>(linkedKeys.size()), keys.end());
  }
  for (int i = 0; i < s.MaterialWorkList->Count(); ++i) {
    const AnsiString e = s.MaterialWorkList->Get(i);
    if (exportLoaded && linked.count(workKeys[static_cast<size_t>(i)])) continue;
    bool keep = true;
    if (s.Selection != 0) {
      const bool marked = s.MarkerIsPrefix ? HasPrefixMarker(e, s.MarkerText) : HasSuffixMarker(e, s.MarkerText);
      keep = s.Selection == 1 ? !marked : marked;
    }
    if (!keep) continue;
    s.ShownPathList->Add(s.MaterialDrivePrefix + e);
    s.ShownNameList->Add(NameAfterLastBackslash(e) + " ");
  }

  const int count = s.ShownNameList->Count();
  s.View->MaterialCountChanged(count);
  static const char* const kWhat[2][3] = {
      {" stuks [alle bestanden]", " stuks [bestanden - zonder voor- of achtervoegsel]",
       " stuks [bestanden - met voor- of achtervoegsel]"},
      {" stuks [alle niet gekoppelde bestanden]", " stuks [bestanden - zonder voor- of achtervoegsel]",
       " stuks [bestanden - met voor- of achtervoegsel]"}};
  const int sel = s.Selection >= 0 && s.Selection <= 2 ? s.Selection : 0;
  s.CountLine = "  " + IntToStr(count) + kWhat[exportLoaded ? 1 : 0][sel];
  return true;
}

void SluitMateriaal(TKelnorState& s) {
  s.MaterialScanned = false;
  s.View->MaterialCountChanged(0);
  s.MaterialFileList->Clear();
  s.ShownPathList->Clear();
  s.ShownNameList->Clear();
  s.CountLine.clear();
  s.View->ClearPreview();
}

void ReloadMatFolder(TKelnorState& s) {
  s.View->MaterialCountChanged(0);
  s.MaterialFileList->Clear();
  s.ShownPathList->Clear();
  s.ShownNameList->Clear();
  s.CountLine.clear();
  s.View->ClearPreview();
  LoadMaterialList(s);
  s.FilterActive = false;
  BepaalNietgekoppeldeBestanden(s);
}

bool HasPrefixMarker(const AnsiString& path, const WideString& marker) {
  const WideString base = AnsiToWide(FileNameWithoutExt(path));
  return base.compare(0, marker.size(), marker) == 0 && base.size() >= marker.size();
}

bool HasSuffixMarker(const AnsiString& path, const WideString& marker) {
  const WideString base = AnsiToWide(FileNameWithoutExt(path));
  if (base.size() < marker.size()) return false;
  return base.compare(base.size() - marker.size(), marker.size(), marker) == 0;
}

AnsiString AddPrefixName(const AnsiString& path, const WideString& marker) {
  return WideToAnsi(AnsiToWide(ExtractFilePath(path)) + marker + AnsiToWide(FileNameWithoutExt(path)) + AnsiToWide(ExtractFileExt(path)));
}

AnsiString AddSuffixName(const AnsiString& path, const WideString& marker) {
  return WideToAnsi(AnsiToWide(ExtractFilePath(path)) + AnsiToWide(FileNameWithoutExt(path)) + marker + AnsiToWide(ExtractFileExt(path)));
}

AnsiString RemovePrefixName(const AnsiString& path, const WideString& marker) {
  const WideString base = AnsiToWide(FileNameWithoutExt(path));
  const WideString rest = base.size() <= marker.size() ? WideString() : base.substr(marker.size());
  return WideToAnsi(AnsiToWide(ExtractFilePath(path)) + rest + AnsiToWide(ExtractFileExt(path)));
}

AnsiString RemoveSuffixName(const AnsiString& path, const WideString& marker) {
  const WideString base = AnsiToWide(FileNameWithoutExt(path));
  const WideString rest = base.size() <= marker.size() ? WideString() : base.substr(0, base.size() - marker.size());
  return WideToAnsi(AnsiToWide(ExtractFilePath(path)) + rest + AnsiToWide(ExtractFileExt(path)));
}

}  // namespace kelnor
