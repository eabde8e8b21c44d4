#include "app/LinkedDocs.h"

#include "app/Dialogs.h"
#include "app/FolderDiscovery.h"
#include "app/GeneralRoutines.h"
#include "app/MaterialScan.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Stream.h"
#include "unicode/UniStringList.h"
#include "unicode/UniSysUtils.h"

namespace kelnor {

namespace {
AnsiString WithoutPrefix(const AnsiString& line) { return Copy(line, 4, MaxInt); }

// A new text in the material-folder edit closes what was loaded.
void SetMaterialFolderEdit(TKelnorState& s, const AnsiString& text) {
  if (s.MaterialFolderEdit == text) return;
  s.MaterialFolderEdit = text;
  s.View->MaterialFolderEditChanged(text);
  if (s.StartingUp) return;
  if (s.DocsFileLoaded) SluitDocumentenBestand(s);
  if (s.MaterialScanned) SluitMateriaal(s);
  s.DocsFileLoaded = false;
  s.MaterialScanned = false;
}

bool WarnUnreadable(TKelnorState&) {
  KelnorMessage("Dit is een bestand dat niet door Kelnor gelezen kan worden,\r\nverander de encoding in UTF-8 (zonder BOM)",
                kmWarning);
  return false;
}

void SetHeaderTexts(TKelnorState& s, TStrings* lines) {
  s.DatabaseName = WithoutPrefix(lines->Get(1)) + ".tvrf";
  s.DatabaseFolder = IncludeSingleBackslash(ExtractFileDir(WithoutPrefix(lines->Get(2))));
  s.DatabaseLabel = "Stamboom: " + s.DatabaseName;
  s.DatabaseStatus = " Actuele database: " + s.DatabaseName + " [" +
                     ChangeFileExt(ExtractFileName(s.ProfileIniName), "") + "]";
}
}  // namespace

bool IsUtf8Text(const WideString& path) {
  if (!WideFileExists(path)) return false;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  int good = 0, bad = 0;
  unsigned char block[128];
  DWORD got = 0;
  do {
    if (!ReadFile(h, block, sizeof(block), &got, nullptr)) got = 0;
    for (DWORD i = 1; i < got; ++i) {
      const unsigned char first = block[i - 1], second = block[i];
      if (second < 0x80 || second > 0xBF) continue;
      if (first >= 0xC0)
        ++good;
      else if (first < 0x80)
        ++bad;
    }
  } while (got == sizeof(block));
  CloseHandle(h);
  return good >= bad;
}

WideString DecodeExportUtf8(const std::string& bytes) {
  WideString out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out += static_cast<wchar_t>(b0);
      ++i;
      continue;
    }
    const size_t len = (b0 & 0x20) ? 3 : 2;
    if (i + len > n) return WideString();
    unsigned value = (len == 2) ? (b0 & 0x1Fu) : (b0 & 0x0Fu);
    for (size_t k = 1; k < len; ++k) {
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      if (b < 0x80 || b > 0xBF) return WideString();
      value = (value << 6) | (b & 0x3Fu);
    }
    out += static_cast<wchar_t>(value);
    i += len;
  }
  return out;
}

bool LoadExportLines(const AnsiString& path, TStrings* lines) {
  TUniStringList wide;
  wide.LoadFromFile(AnsiToWide(path));
  lines->Clear();
  if (IsUtf8Text(AnsiToWide(path))) {
    // Back to the system code page byte for byte, then decoded as UTF-8.
    const WideString raw = wide.GetTextStr();
    const WideString text = DecodeExportUtf8(WideToAnsi(raw));
    if (text.empty() && !raw.empty()) return false;
    TStringList decoded;
    decoded.SetText(WideToAnsi(text));
    lines->Assign(&decoded);
  } else {
    for (int i = 0; i < wide.GetCount(); ++i) lines->Add(WideToAnsi(wide.Get(i)));
  }
  return true;
}

namespace {
std::wstring Upper(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}
}  // namespace

const std::unordered_set<std::wstring>* TExistingFiles::Listing(const AnsiString& folder) {
  const std::wstring key = Upper(AnsiToWide(folder));
  auto it = folders_.find(key);
  if (it != folders_.end()) return it->second.get();
  std::unique_ptr<std::unordered_set<std::wstring>> names;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((AnsiToWide(folder) + L"*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    names = std::make_unique<std::unordered_set<std::wstring>>();
    do {
      if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names->insert(Upper(d.cFileName));
    } while (FindNextFileW(h, &d));
    ::FindClose(h);
  }
  return folders_.emplace(key, std::move(names)).first->second.get();
}

bool TExistingFiles::Exists(const AnsiString& path) {
  const size_t slash = path.find_last_of('\\');
  // Only plain absolute paths with a name are looked up in a listing.
  const bool plain = slash != AnsiString::npos && slash + 1 < path.size() && path.size() > 3 && path[1] == ':' &&
                     path[2] == '\\' && path.find_first_of("*?/") == AnsiString::npos;
  if (plain) {
    if (const auto* names = Listing(path.substr(0, slash + 1)))
      if (names->count(Upper(AnsiToWide(path.substr(slash + 1))))) return true;
  }
  ++singleChecks_;
  return FileExists(path);
}

bool OpenDocsFile(TKelnorState& s) {
  const AnsiString path = s.ExportPathEdit;
  if (!FileExists(path)) {
    s.DocsFileLoaded = false;
    s.LinkedDocsFilePath = kNone;
    KelnorMessage("Bestand alle_gekoppelde_bestanden.txtbestaat niet,\n\rmaak het alsnog aan met het sjaboon in Tavrine",
                  kmWarning);
    return false;
  }
  s.LinkedPathKeys->Clear();
  s.LinkedNameList->Clear();
  s.LinkedPathList->Clear();
  s.LinkedFileOrderList->Clear();
  s.LinkedFilterSource->Clear();
  s.View->LinkedCountChanged(0);
  s.LinkedDocsFilePath = path;

  TStringList lines;
  const bool decoded = LoadExportLines(path, &lines);
  struct Busy {
    TKelnorView* v;
    ~Busy() { v->SetBusy(false); }
  } busy{s.View};
  s.View->SetBusy(true);
  const AnsiString fileDate = DateTimeToStr(GetFileDateTime(path));
  // Text that looked like UTF-8 but did not decode has no header and no
  // entries: it gets the encoding warning, not a list-index error.
  if (!decoded) return WarnUnreadable(s);

  SetHeaderTexts(s, &lines);
  const AnsiString material = WithoutPrefix(lines.Get(3));
  SetMaterialFolderEdit(s, material);
  // The folder-edit change may have closed a previous export; this one is open.
  s.LinkedDocsFilePath = path;
  s.MaterialFolder = material;
  s.MaterialFolderLabel = material;  // the full read shows the bare folder
  s.MaterialDrivePrefix = Copy(material, 1, 3);
  s.BackupFolder = ReadBackupFolder(s);

  s.MissingSummary->Clear();
  s.MissingFiles->Clear();
  TExistingFiles existing;
  std::vector<AnsiString> found, keys;
  for (int i = 0; i < lines.Count(); ++i) {
    const AnsiString entry = lines.Get(i);
    if (entry.compare(0, 2, "/*") == 0) continue;
    if (!existing.Exists(entry)) {
      s.MissingFiles->Add(entry);
      continue;
    }
    found.push_back(entry);
    keys.push_back(WithoutPrefix(entry));
  }
  // The lists are built as adding the entries one by one would build them,
  // with the locale's sort keys made once instead of a sorted insert each:
  // an entry whose key came before is the same document again and is
  // dropped; the sorted lists are filled in one pass each.
  {
    std::vector<const AnsiString*> texts;
    texts.reserve(keys.size());
    for (const AnsiString& k : keys) texts.push_back(&k);
    const std::vector<std::string> sortKeys = AnsiSortKeys(texts, !s.LinkedPathKeys->CaseSensitive());
    std::unordered_set<std::string> seen;
    TStringList kept, keptKeys;
    for (size_t i = 0; i < found.size(); ++i) {
      if (!seen.insert(sortKeys[i]).second) continue;
      kept.Add(found[i]);
      keptKeys.Add(keys[i]);
    }
    // The keys are distinct now: added as a list that ignores duplicates.
    s.LinkedPathKeys->SetDuplicates(dupIgnore);
    s.LinkedPathKeys->AddStrings(&keptKeys);
    s.LinkedPathKeys->SetDuplicates(dupError);
    s.LinkedPathList->AddStrings(&kept);
    for (int i = 0; i < s.LinkedPathList->Count(); ++i)
      s.LinkedNameList->Add(NameAfterLastBackslash(s.LinkedPathList->Get(i)));
    s.LinkedFileOrderList->AddStrings(&kept);
    s.LinkedFilterSource->AddStrings(&kept);
  }
  const int linked = s.LinkedNameList->Count();
  s.View->LinkedCountChanged(linked);

  if (s.MissingFiles->Count() > 0) {
    s.MissingSummary->Add("");
    s.MissingSummary->Add("Gekoppelde bestanden in stamboom " + ChangeFileExt(s.DatabaseName, "") + ": " +
                          IntToStr(linked) + " st");
    s.MissingSummary->Add(IntToStr(s.MissingFiles->Count()) + " st niet bestaande en of foute bestanden gevonden");
    s.MissingSummary->Add("dd: " + fileDate);
    s.View->ShowOutputTab(TOutputTab::Missing);
  }
  if (s.LinkedPathKeys->Count() == 0) return WarnUnreadable(s);
  s.LinkedLoadedStatus = "bestand gekoppelde-documenten geopend";
  s.DocsFileLoaded = true;
  if (s.MaterialScanned) BepaalNietgekoppeldeBestanden(s);
  s.LinkedCountLabel = IntToStr(linked) + " gekoppelde bestanden";
  s.View->SelectOutputTab(TOutputTab::Linked);
  return true;
}

void ReadDocsFileHeader(TKelnorState& s) {
  try {
    TStringList lines;
    lines.LoadFromFile(s.ExportPathEdit);
    s.ProfileIniName = ReadProfileIniName(s);
    SetHeaderTexts(s, &lines);
    const AnsiString material = WithoutPrefix(lines.Get(3));
    SetMaterialFolderEdit(s, material);
    s.MaterialFolder = material;
    s.MaterialFolderLabel = "Materialmap: " + material;
    s.MaterialDrivePrefix = Copy(material, 1, 3);
    GetAllFolders(s);
  } catch (const Exception&) {
    // The header is optional at this point; the full read reports problems.
  }
}

void SluitDocumentenBestand(TKelnorState& s) {
  s.LinkedDocsFilePath = kNone;
  s.View->LinkedCountChanged(0);
  s.View->ClearPreview();
  s.LinkedPathKeys->Clear();
  s.LinkedLoadedStatus = "bestand gekoppelde-documenten niet geopend";
  if (s.MaterialScanned) BepaalNietgekoppeldeBestanden(s);
  s.DocsFileLoaded = false;
  s.View->SelectOutputTab(TOutputTab::Files);
}

}  // namespace kelnor
