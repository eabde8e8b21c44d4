/*
 * Reads and writes ini settings in two ways, from a copy in memory or through the Windows profile
 * functions, with the typed access shared by both. Integer, bool and float calls convert to or
 * from text and go through the virtual ReadString and WriteString. The memory variant parses the
 * file into one line list per section and answers ReadString from two lookup tables built on
 * demand; its changes stay in memory until UpdateFile. Code that changes sections or lines must
 * keep those tables in step. The system variant holds no state beyond the file name.
 */
#include "IniFiles.h"

#include <memory>
#include <vector>

#include "Files.h"
#include "Guards.h"
#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TCustomIniFile, TObject)
KELNOR_IMPLEMENT(TMemIniFile, TCustomIniFile)
KELNOR_IMPLEMENT(TSystemIniFile, TCustomIniFile)

// ---- TCustomIniFile -------------------------------------------------------------------

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def) {
  AnsiString s = ReadString(section, ident, AnsiString());
  // Turns a C-style hex prefix into the "$" form that StrToIntDef reads: "0x1F" becomes "$1F",
  // which gives 31. A bare "0x" is left as it is.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  return StrToIntDef(s, def);
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

// Goes through ReadInteger, so every non-zero number is true, and text that is no number gives
// def.
bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double def) {
  AnsiString s = ReadString(section, ident, AnsiString());
  double v;
  // A missing key, an empty value and text that is no number all give def.
  return (!s.empty() && TryStrToFloat(s, v)) ? v : def;
}

void TCustomIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

// A section that is present but has no keys counts as missing.
bool TCustomIniFile::SectionExists(const AnsiString& section) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.IndexOf(ident) >= 0;
}

// ---- TMemIniFile -------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const AnsiString& fileName) : TCustomIniFile(fileName), sections_(new TStringList) {
  // sections_ owns the per-section lists, so deleting an entry or clearing it frees them too.
  // Pointers from SectionList are valid only until then.
  sections_->SetOwnsObjects(true);
  LoadValues();
}

TMemIniFile::~TMemIniFile() { delete sections_; }

void TMemIniFile::Changed() {
  // Key tables are added only after SectionList has set indexed_, so when it is false both tables
  // are already empty.
  if (!indexed_) return;
  sectionIndex_.clear();
  keyIndex_.clear();
  indexed_ = false;
}

// Finds a section's line list regardless of case, building the section table on first use. Without
// create, an unknown section gives nullptr.
TStringList* TMemIniFile::SectionList(const AnsiString& section, bool create) {
  if (!indexed_) {
    for (int i = 0; i < sections_->Count(); ++i) sectionIndex_.emplace(AnsiUpperCase(sections_->Get(i)), i);
    indexed_ = true;
  }
  auto it = sectionIndex_.find(AnsiUpperCase(section));
  if (it != sectionIndex_.end()) return static_cast<TStringList*>(sections_->Objects(it->second));
  if (!create) return nullptr;
  auto* values = new TStringList;
  sections_->AddObject(section, values);
  // The new section goes to the end, so the positions already in the table stay right and it need
  // not be rebuilt.
  sectionIndex_.emplace(AnsiUpperCase(section), sections_->Count() - 1);
  return values;
}

void TMemIniFile::LoadValues() {
  if (!FileName().empty() && FileExists(FileName())) {
    TStringList lines;
    lines.LoadFromFile(FileName());
    SetStrings(&lines);
  } else {
    Clear();
  }
}

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
  if (TStringList* values = SectionList(section, false)) {
    auto [keys, fresh] = keyIndex_.try_emplace(values);
    // The first read of a section indexes its lines. emplace keeps the earliest entry, so the
    // first of several equal keys wins; lines without "=" are not indexed.
    if (fresh) {
      for (int i = 0; i < values->Count(); ++i) {
        const AnsiString& line = values->Get(i);
        auto p = line.find('=');
        if (p != AnsiString::npos) keys->second.emplace(AnsiUpperCase(line.substr(0, p)), i);
      }
    }
    auto it = keys->second.find(AnsiUpperCase(ident));
    if (it != keys->second.end()) return values->ValueFromIndex(it->second);
  }
  return def;
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
  TStringList* values = SectionList(section, true);
  // Only this section's key table is dropped, since a line may be added below. The section table
  // stays valid.
  keyIndex_.erase(values);
  AnsiString line = ident + "=" + value;
  int i = values->IndexOfName(ident);
  if (i >= 0)
    values->Put(i, line);
  else
    values->Add(line);
}

void TMemIniFile::ReadSection(const AnsiString& section, TStrings* keys) {
  TUpdateGuard update(keys);
  keys->Clear();
  if (TStringList* values = SectionList(section, false)) {
    for (int i = 0; i < values->Count(); ++i) {
      AnsiString line = values->Get(i);
      auto p = line.find('=');
      // A line without "=" is listed whole as a key.
      keys->Add(p == AnsiString::npos ? line : line.substr(0, p));
    }
  }
}

void TMemIniFile::ReadSections(TStrings* sections) {
  TUpdateGuard update(sections);
  sections->Clear();
  for (int i = 0; i < sections_->Count(); ++i) sections->Add(sections_->Get(i));
}

void TMemIniFile::ReadSectionValues(const AnsiString& section, TStrings* values) {
  TUpdateGuard update(values);
  values->Clear();
  if (TStringList* lines = SectionList(section, false))
    for (int i = 0; i < lines->Count(); ++i) values->Add(lines->Get(i));
}

void TMemIniFile::EraseSection(const AnsiString& section) {
  int i = sections_->IndexOf(section);
  if (i >= 0) {
    // Must come before Delete, which frees the list that keys keyIndex_ and moves later sections
    // down by one: with three sections, erasing index 1 turns index 2 into 1.
    Changed();
    sections_->Delete(i);
  }
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  if (TStringList* values = SectionList(section, false)) {
    // Removing a line shifts the positions of those after it, so the section's key table goes
    // first.
    keyIndex_.erase(values);
    int i = values->IndexOfName(ident);
    if (i >= 0) values->Delete(i);
  }
}

// Writes the file anew from the sections held in memory. Comment lines and lines ahead of the
// first section were skipped on loading, so they do not come back.
void TMemIniFile::UpdateFile() {
  TStringList lines;
  GetStrings(&lines);
  lines.SaveToFile(FileName());
}

void TMemIniFile::Clear() {
  Changed();
  sections_->Clear();
}

void TMemIniFile::GetStrings(TStrings* list) {
  TUpdateGuard update(list);
  list->Clear();
  for (int i = 0; i < sections_->Count(); ++i) {
    list->Add("[" + sections_->Get(i) + "]");
    auto* values = static_cast<TStringList*>(sections_->Objects(i));
    for (int j = 0; j < values->Count(); ++j) list->Add(values->Get(j));
    // The blank line separates sections; SetStrings skips it when the text is read again.
    list->Add(AnsiString());
  }
}

// Replaces the whole content. Lines before the first section header are dropped, as values is
// still null there.
void TMemIniFile::SetStrings(TStrings* list) {
  Clear();
  TStringList* values = nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    AnsiString s = Trim(list->Get(i));
    if (s.empty() || s[0] == ';') continue;
    if (s[0] == '[' && s.back() == ']') {
      // A section that appears twice continues where the first one left off.
      values = SectionList(Trim(s.substr(1, s.size() - 2)), true);
    } else if (values) {
      // Splits at the first "=" only, so "Key = a=b" is stored as "Key=a=b" and the value keeps
      // its own "=".
      auto p = s.find('=');
      if (p != AnsiString::npos)
        values->Add(Trim(s.substr(0, p)) + "=" + Trim(s.substr(p + 1)));
      else
        values->Add(s);
    }
  }
}

// Without reload the content stays and the next UpdateFile writes it under the new name. With
// reload, unsaved changes are discarded, and a missing file leaves the object empty.
void TMemIniFile::Rename(const AnsiString& fileName, bool reload) {
  // The name lives in the base class, which offers no setter.
  const_cast<AnsiString&>(FileName()) = fileName;
  if (reload) LoadValues();
}

// ---- TSystemIniFile -----------------------------------------------------------------------

namespace {
// Calls a profile reader with a growing buffer until the result fits.
template <class F>
std::vector<char> ProfileBuffer(F read, DWORD slack) {
  std::vector<char> buffer(2048);
  for (;;) {
    DWORD n = read(buffer.data(), static_cast<DWORD>(buffer.size()));
    // A cut-off result is reported as size - 1 for a single string and size - 2 for a list, which
    // is what slack stands for. With 2048 bytes, 2047 + 1 is not below 2048, so the buffer grows
    // to 8192. The size limit ends the loop even if the result still does not fit.
    if (n + slack < buffer.size() || buffer.size() >= (1u << 24)) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 4);
  }
}

// Splits a double-NUL terminated list.
void AddNulList(const std::vector<char>& buffer, TStrings* list) {
  // Needs a NUL after the last name, which the callers append; an empty result then holds just
  // that NUL and adds nothing.
  size_t p = 0;
  while (p < buffer.size() && buffer[p] != '\0') {
    AnsiString s(buffer.data() + p);
    list->Add(s);
    p += s.size() + 1;
  }
}
}  // namespace

AnsiString TSystemIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
  std::vector<char> buffer = ProfileBuffer(
      [&](char* b, DWORD size) {
        return GetPrivateProfileStringA(section.c_str(), ident.c_str(), def.c_str(), b, size, FileName().c_str());
      },
      1);
  return AnsiString(buffer.data(), buffer.size());
}

void TSystemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
  // An empty value still passes a non-null pointer, so the key is stored empty; a null one would
  // delete it.
  if (!WritePrivateProfileStringA(section.c_str(), ident.c_str(), value.c_str(), FileName().c_str()))
    throw EIniFileException("Unable to write to " + FileName());
}

void TSystemIniFile::ReadSection(const AnsiString& section, TStrings* keys) {
  std::vector<char> buffer = ProfileBuffer(
      [&](char* b, DWORD size) {
        // A null key name asks for the names of all keys in the section.
        return GetPrivateProfileStringA(section.c_str(), nullptr, nullptr, b, size, FileName().c_str());
      },
      2);
  buffer.push_back('\0');
  TUpdateGuard update(keys);
  keys->Clear();
  AddNulList(buffer, keys);
}

void TSystemIniFile::ReadSections(TStrings* sections) {
  std::vector<char> buffer = ProfileBuffer(
      [&](char* b, DWORD size) { return GetPrivateProfileSectionNamesA(b, size, FileName().c_str()); }, 2);
  buffer.push_back('\0');
  TUpdateGuard update(sections);
  sections->Clear();
  AddNulList(buffer, sections);
}

void TSystemIniFile::ReadSectionValues(const AnsiString& section, TStrings* values) {
  TStringList keys;
  // The names are collected first, then each value is fetched with its own ReadString call.
  ReadSection(section, &keys);
  TUpdateGuard update(values);
  values->Clear();
  for (int i = 0; i < keys.Count(); ++i)
    values->Add(keys.Get(i) + "=" + ReadString(section, keys.Get(i), AnsiString()));
}

void TSystemIniFile::EraseSection(const AnsiString& section) {
  // A null key name removes the section with all its keys.
  if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, FileName().c_str()))
    throw EIniFileException("Unable to write to " + FileName());
}

void TSystemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  // A null value removes the key. The result is not checked, so unlike EraseSection this does not
  // throw.
  WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, FileName().c_str());
}

// With all three names null, Windows flushes its cached copy of the file.
void TSystemIniFile::UpdateFile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, FileName().c_str()); }

}  // namespace kelnor
