#include "skinned_toolbar/SbHstcbo.h"

#include <memory>

#include "framework/base/Registry.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TsbHstcbo, TSbComboBox)

// ---- Wide string routines --------------------------------------------------

WideString WideTrim(const WideString& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return s.substr(b, e - b);
}

WideString WideLeftStr(const WideString& s, int n) {
  if (n <= 0) return WideString();
  return static_cast<size_t>(n) >= s.size() ? s : s.substr(0, static_cast<size_t>(n));
}

WideString WideRightStr(const WideString& s, int n) {
  if (n <= 0) return WideString();
  return static_cast<size_t>(n) >= s.size() ? s : s.substr(s.size() - static_cast<size_t>(n));
}

// ---- Wide ini file ---------------------------------------------------------

namespace {

bool IsHeader(const WideString& t) { return !t.empty() && t[0] == L'['; }

WideString HeaderName(const WideString& t) {
  size_t close = t.find(L']');
  if (close == WideString::npos) return WideString();
  return WideTrim(t.substr(1, close - 1));
}

WideString KeyOf(const WideString& t) {
  size_t eq = t.find(L'=');
  if (eq == WideString::npos) return WideString();
  return WideTrim(t.substr(0, eq));
}

bool SameName(const WideString& a, const WideString& b) { return WideUpperCase(a) == WideUpperCase(b); }

// Reading trims the value and takes off one leading and one trailing double
// quote. A value that would lose something that way (blanks or control
// characters at an end, a quote at an end) is written between quotes, so
// that every value reads back as it was written; plain values stay bare.
WideString EncodeValue(const WideString& v) {
  if (v.empty()) return v;
  wchar_t f = v.front(), l = v.back();
  if (f < 33 || l < 33 || f == L'"' || l == L'"') return L"\"" + v + L"\"";
  return v;
}

}  // namespace

TWideIniFile::TWideIniFile(const WideString& fileName) : fileName_(fileName), lines_(new TUniStringList) {
  // A file that is not there reads as empty and may be written. One that is
  // there but cannot be read (locked, no access, too large for memory, a
  // read error) also reads as empty, but is never written: its other
  // sections would be lost.
  const DWORD attrs = GetFileAttributesW(fileName_.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return;
  }
  try {
    lines_->LoadFromFile(fileName_);
    readable_ = true;
  } catch (...) {
    lines_->Clear();
    readable_ = false;
  }
}

TWideIniFile::~TWideIniFile() {
  // Every write saves at once; what a failed save left unsaved is tried
  // once more. A file only read is not written again.
  if (unsaved_) UpdateFile();
  delete lines_;
}

int TWideIniFile::FindKey(const WideString& section, const WideString& key) const {
  bool inside = false;
  WideString wantSection = WideTrim(section), wantKey = WideTrim(key);
  for (int i = 0; i < lines_->Count(); ++i) {
    WideString t = WideTrim(lines_->Get(i));
    if (IsHeader(t)) {
      inside = SameName(HeaderName(t), wantSection);
    } else if (inside && !t.empty() && SameName(KeyOf(t), wantKey)) {
      return i;
    }
  }
  return -1;
}

bool TWideIniFile::ValueExists(const WideString& section, const WideString& key) {
  return FindKey(section, key) >= 0;
}

namespace {

// The value of a trimmed key line: trimmed, one leading and one trailing
// double quote taken off.
WideString ValueOfLine(const WideString& t) {
  size_t eq = t.find(L'=');
  WideString v = WideTrim(eq == WideString::npos ? t : t.substr(eq + 1));
  if (!v.empty() && v.front() == L'"') v.erase(0, 1);
  if (!v.empty() && v.back() == L'"') v.pop_back();
  return v;
}

}  // namespace

WideString TWideIniFile::ReadString(const WideString& section, const WideString& key, const WideString& def) {
  if (lines_->Count() == 0) return def;
  int i = FindKey(section, key);
  if (i < 0) return def;
  return ValueOfLine(WideTrim(lines_->Get(i)));
}

std::unordered_map<WideString, WideString> TWideIniFile::ReadSectionValues(const WideString& section) const {
  std::unordered_map<WideString, WideString> values;
  const WideString want = WideUpperCase(WideTrim(section));
  bool inside = false;
  for (int i = 0; i < lines_->Count(); ++i) {
    WideString t = WideTrim(lines_->Get(i));
    if (IsHeader(t)) {
      inside = WideUpperCase(HeaderName(t)) == want;
    } else if (inside && !t.empty()) {
      values.emplace(WideUpperCase(KeyOf(t)), ValueOfLine(t));  // the first line of a key wins
    }
  }
  return values;
}

void TWideIniFile::PutString(const WideString& section, const WideString& key, const WideString& value) {
  WideString wantSection = WideTrim(section);
  WideString line = key + L"=" + EncodeValue(value);
  bool inside = false;
  for (int i = 0; i < lines_->Count(); ++i) {
    WideString t = WideTrim(lines_->Get(i));
    if (IsHeader(t)) {
      bool match = SameName(HeaderName(t), wantSection);
      if (inside && !match) {  // the matching section ends without the key
        lines_->Insert(i, line);
        return;
      }
      inside = match;  // a repeated header of the section goes on with it
    } else if (inside && !t.empty() && SameName(KeyOf(t), WideTrim(key))) {
      lines_->Put(i, KeyOf(t) + L"=" + EncodeValue(value));
      return;
    }
  }
  if (!inside) lines_->Add(L"[" + wantSection + L"]");
  lines_->Add(line);
}

void TWideIniFile::WriteString(const WideString& section, const WideString& key, const WideString& value) {
  PutString(section, key, value);
  UpdateFile();
}

int TWideIniFile::ReadInteger(const WideString& section, const WideString& key, int def) {
  try {
    AnsiString s = WideToAnsi(WideTrim(ReadString(section, key, AnsiToWide(IntToStr(def)))));
    if (s.empty()) return def;
    int v = 0;
    if (s[0] == '$') {
      int64_t h = 0;
      if (s.size() < 2 || s.size() > 9) return def;
      for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return def;
        h = h * 16 + d;
      }
      return static_cast<int>(static_cast<uint32_t>(h));
    }
    return TryStrToInt(s, v) ? v : def;
  } catch (...) {
    return def;
  }
}

void TWideIniFile::WriteInteger(const WideString& section, const WideString& key, int value) {
  WriteString(section, key, AnsiToWide(IntToStr(value)));
}

void TWideIniFile::RemoveSection(const WideString& section) {
  WideString want = WideTrim(section);
  const int count = lines_->Count();
  for (int i = 0; i < count; ++i) {
    WideString t = WideTrim(lines_->Get(i));
    if (!IsHeader(t) || !SameName(HeaderName(t), want)) continue;
    int end = i + 1;
    while (end < count && !IsHeader(WideTrim(lines_->Get(end)))) ++end;
    // The lines after the section move up once, not once per deleted line.
    std::vector<WideString> rest;
    rest.reserve(size_t(count - end));
    for (int j = end; j < count; ++j) rest.push_back(lines_->Get(j));
    while (lines_->Count() > i) lines_->Delete(lines_->Count() - 1);
    for (WideString& line : rest) lines_->Add(line);
    break;
  }
}

void TWideIniFile::EraseSection(const WideString& section) {
  RemoveSection(section);
  UpdateFile();
}

void TWideIniFile::ReplaceSection(const WideString& section,
                                  const std::vector<std::pair<WideString, WideString>>& values) {
  RemoveSection(section);
  const WideString want = WideUpperCase(WideTrim(section));
  bool present = false;
  for (int i = 0; i < lines_->Count() && !present; ++i) {
    WideString t = WideTrim(lines_->Get(i));
    present = IsHeader(t) && WideUpperCase(HeaderName(t)) == want;
  }
  if (present) {
    // A second header of the same name survived the erase: the keys go
    // where WriteString would put them.
    for (const auto& [key, value] : values) PutString(section, key, value);
  } else if (!values.empty()) {
    lines_->Add(L"[" + WideTrim(section) + L"]");
    for (const auto& [key, value] : values) lines_->Add(key + L"=" + EncodeValue(value));
  }
  UpdateFile();
}

void TWideIniFile::UpdateFile() {
  if (!readable_) return;
  unsaved_ = true;
  // Written beside the file and then put in its place, so a save that fails
  // part way (a full disk) leaves the file as it was, not cut short.
  const WideString temp = fileName_ + L".tmp";
  try {
    // By the wide name, so a path outside the ANSI code page is found too.
    if (clearReadOnly_) SetFileAttributesW(fileName_.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    lines_->SaveToFile(temp);
    if (MoveFileExW(temp.c_str(), fileName_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      unsaved_ = false;
    else
      DeleteFileW(temp.c_str());
  } catch (...) {
    // Read-only media or a locked file: the history of this run is lost.
    DeleteFileW(temp.c_str());
  }
}

// ---- History combo box -----------------------------------------------------

namespace {

// The registry store: key SaveKey\SaveSection under the current user, names
// and values in the ANSI code page.
class THistoryRegStore {
 public:
  THistoryRegStore(const WideString& key, const WideString& section, bool write) : reg_(KEY_ALL_ACCESS) {
    reg_.SetRootKey(HKEY_CURRENT_USER);
    path_ = WideToAnsi(key) + "\\" + WideToAnsi(section);
    open_ = write ? reg_.OpenKey(path_, true) : reg_.OpenKeyReadOnly(path_);
  }
  bool Exists(const WideString& name) { return open_ && reg_.ValueExists(WideToAnsi(name)); }
  WideString Read(const WideString& name) { return open_ ? AnsiToWide(reg_.ReadString(WideToAnsi(name))) : L""; }
  int ReadInt(const WideString& name, int def) {
    if (!Exists(name)) return def;
    try {
      return reg_.ReadInteger(WideToAnsi(name));
    } catch (...) {
      return def;
    }
  }
  void Erase() {
    reg_.CloseKey();
    AnsiString parent = path_.substr(0, path_.rfind('\\'));
    AnsiString leaf = path_.substr(path_.rfind('\\') + 1);
    if (reg_.OpenKey(parent, true)) reg_.DeleteKey(leaf);
    reg_.CloseKey();
    open_ = reg_.OpenKey(path_, true);
  }
  void Write(const WideString& name, const WideString& v) {
    if (open_) reg_.WriteString(WideToAnsi(name), WideToAnsi(v));
  }
  void WriteInt(const WideString& name, int v) {
    if (open_) reg_.WriteInteger(WideToAnsi(name), v);
  }

 private:
  TRegistry reg_;
  AnsiString path_;
  bool open_ = false;
};

WideString EntryKey(const WideString& prefix, int i) { return prefix + AnsiToWide(IntToStr(i)); }

}  // namespace

TsbHstcbo::TsbHstcbo(TComponent* owner) : TSbComboBox(owner) {}

void TsbHstcbo::Deselect() {
  if (autoSelect_ || !HandleAllocated()) return;
  SetSelLength(static_cast<int>(WideText().size()));
  SetSelStart(0);
}

void TsbHstcbo::AddToHistory(const WideString& text) {
  if (text.empty()) return;
  TUniStrings* items = Items();
  int i = items->IndexOf(text);
  if (i >= 0) items->Delete(i);
  items->Insert(0, text);
  // Once: the list keeps at most MaxHistoryLength - 1 entries after an addition.
  if (items->Count() > maxHistoryLength_ - 1 && items->Count() > 0) items->Delete(items->Count() - 1);
  Deselect();
  if (items->Count() > 0) SetText(items->Get(0));
}

void TsbHstcbo::LoadHistory() {
  bool reg = useReg_;
  if (reg ? saveKey_.empty() : iniFile_.empty()) return;
  WideString defaultText;
  TUniStrings* items = Items();
  // An entry line that is missing ends the history; an empty entry is
  // skipped, so the entries after it are not lost.
  // lookup(key, value) gives false for a missing key.
  auto load = [&](auto& lookup, int count) {
    std::vector<WideString> entries;
    for (int i = 0; i < count; ++i) {
      WideString key = EntryKey(prefix_, i);
      WideString s;
      try {
        if (!lookup(key, s)) break;
      } catch (...) {
        continue;
      }
      if (!s.empty()) entries.push_back(std::move(s));
    }
    // All at once: a long history loads in a fraction of the time.
    if (auto* list = dynamic_cast<TUniComboBoxStrings*>(items))
      list->AddMany(entries);
    else
      for (const WideString& s : entries) items->Add(s);
  };
  if (reg) {
    THistoryRegStore store(saveKey_, saveSection_, false);
    int n = store.ReadInt(L"Count", maxHistoryLength_);
    try {
      defaultText = store.Read(L"DefaultText");
    } catch (...) {
    }
    auto lookup = [&](const WideString& k, WideString& v) {
      if (!store.Exists(k)) return false;
      v = store.Read(k);
      return true;
    };
    load(lookup, n);
  } else {
    TWideIniFile ini(iniFile_);
    // The history that could not be read is not overwritten by this run's
    // entries alone: the save reads it again first.
    if (!ini.Readable()) historyUnread_ = true;
    int n = ini.ReadInteger(saveSection_, L"Count", maxHistoryLength_);
    try {
      defaultText = ini.ReadString(saveSection_, L"DefaultText", L"");
    } catch (...) {
    }
    // The section is read once; each entry is then a lookup, so a long
    // history loads in linear time.
    const std::unordered_map<WideString, WideString> values = ini.ReadSectionValues(saveSection_);
    auto lookup = [&](const WideString& k, WideString& v) {
      const auto it = values.find(WideUpperCase(WideTrim(k)));
      if (it == values.end()) return false;
      v = it->second;
      return true;
    };
    TWideStringsUpdateLock lock(items);
    load(lookup, n);
  }
  if (showText_ && items->Count() > 0 && !defaultText.empty()) SetText(defaultText);
  Deselect();
}

void TsbHstcbo::SaveHistory() {
  bool reg = useReg_;
  if (reg ? saveKey_.empty() : iniFile_.empty()) return;
  AddToHistory(WideText());
  StoreHistory();
}

void TsbHstcbo::StoreHistory() {
  bool reg = useReg_;
  if (reg ? saveKey_.empty() : iniFile_.empty()) return;
  TUniStrings* items = Items();
  if (reg) {
    THistoryRegStore store(saveKey_, saveSection_, true);
    store.Erase();
    store.WriteInt(L"Count", items->Count());
    try {
      if (items->Count() > 0) store.Write(L"DefaultText", items->Get(0));
      for (int i = 0; i < items->Count(); ++i) store.Write(EntryKey(prefix_, i), items->Get(i));
    } catch (...) {
    }
  } else {
    TWideIniFile ini(iniFile_);
    if (!ini.Readable()) return;  // never written over: it holds what could not be read
    if (historyUnread_) {
      // The load failed but the file reads now: its entries follow this
      // run's, as far as the bound of an addition lets the list grow.
      historyUnread_ = false;
      const std::unordered_map<WideString, WideString> stored = ini.ReadSectionValues(saveSection_);
      const int n = ini.ReadInteger(saveSection_, L"Count", maxHistoryLength_);
      TWideStringsUpdateLock lock(items);
      for (int i = 0; i < n && items->Count() < maxHistoryLength_ - 1; ++i) {
        auto it = stored.find(WideUpperCase(EntryKey(prefix_, i)));
        if (it == stored.end()) break;
        if (!it->second.empty() && items->IndexOf(it->second) < 0) items->Add(it->second);
      }
    }
    // Erased and written anew at the end in one pass and one save (a
    // write per key, each saving the file, made long histories quadratic).
    std::vector<WideString> texts;
    if (auto* list = dynamic_cast<TUniComboBoxStrings*>(items)) {
      texts = list->GetAll();
    } else {
      for (int i = 0; i < items->Count(); ++i) texts.push_back(items->Get(i));
    }
    std::vector<std::pair<WideString, WideString>> values;
    values.reserve(texts.size() + 2);
    values.emplace_back(L"Count", AnsiToWide(IntToStr(int(texts.size()))));
    if (!texts.empty()) values.emplace_back(L"DefaultText", texts[0]);
    for (size_t i = 0; i < texts.size(); ++i) values.emplace_back(EntryKey(prefix_, int(i)), std::move(texts[i]));
    ini.ReplaceSection(saveSection_, values);
  }
}

}  // namespace kelnor
