#include "app/MyIniFiles.h"

#include <windows.h>

#include "app/IgnoreErrors.h"
#include "app/TextEncoding.h"
#include "framework/base/Files.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TIniFile, TObject)

namespace {

bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 32; }

AnsiString TrimBlanks(const AnsiString& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankChar(s[b])) ++b;
  while (e > b && IsBlankChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Names compare with only the ASCII letters folded (UpperCase); other
// bytes, accented letters included, must be equal.

// t is a trimmed line that begins with '['.
AnsiString HeaderName(const AnsiString& t) {
  size_t close = t.find(']');
  if (close == AnsiString::npos) return AnsiString();
  return TrimBlanks(t.substr(1, close - 1));
}

AnsiString KeyOf(const AnsiString& t) {
  size_t eq = t.find('=');
  if (eq == AnsiString::npos) return AnsiString();
  return TrimBlanks(t.substr(0, eq));
}

// Sets unreadable when the file is there but could not be read whole (held
// by another program without sharing, a read error): its lines are then
// unknown, not empty.
std::vector<AnsiString> LoadLines(const AnsiString& fileName, TIniText text, bool& unreadable) {
  std::vector<AnsiString> lines;
  unreadable = false;
  // The settings file's path may hold characters the code page lacks (a
  // user's folder): it is opened by its real name.
  HANDLE h = CreateFileW(WidePathOf(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    unreadable = e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
    return lines;
  }
  std::string data;
  char buf[16384];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    data.append(buf, got);
  }
  CloseHandle(h);
  if (!ok) {
    unreadable = true;
    return lines;
  }
  // Another program's file may be UTF-8 or UTF-16: its letters become a
  // path text before the lines are split, so that ASCII names of sections
  // and keys are found in any of them.
  if (text == TIniText::OtherProgram)
    data = PathTextOf(DecodeJudgedText(data, JudgeTextEncoding(data, data.size(), false)));
  size_t start = 0, i = 0;
  while (i < data.size()) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(data.substr(start, i - start));
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < data.size()) lines.push_back(data.substr(start));
  return lines;
}

}  // namespace

TIniFile::TIniFile(const AnsiString& fileName, TIniText text) : FText(text), FFileName(fileName) {
  FArchiveBeforeSave = true;
  try {
    FLines = LoadLines(fileName, text, FUnreadable);
  } catch (...) {
    FLines.clear();
    FUnreadable = true;
  }
}

TIniFile::~TIniFile() = default;

int TIniFile::FindKeyLine(const AnsiString& section, const AnsiString& key) const {
  bool inSection = false;
  const AnsiString wantedSection = UpperCase(TrimBlanks(section));
  const AnsiString wantedKey = UpperCase(TrimBlanks(key));
  for (size_t i = 0; i < FLines.size(); ++i) {
    AnsiString t = TrimBlanks(FLines[i]);
    if (t.empty()) continue;
    if (t[0] == '[') {
      // Every header decides anew, so a section that occurs twice is
      // searched in both places.
      inSection = UpperCase(HeaderName(t)) == wantedSection;
    } else if (inSection && UpperCase(KeyOf(t)) == wantedKey) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const {
  if (FLines.empty()) return def;
  int line = FindKeyLine(section, key);
  if (line < 0) return def;
  AnsiString t = TrimBlanks(FLines[line]);
  size_t eq = t.find('=');
  AnsiString value = eq == AnsiString::npos ? AnsiString() : TrimBlanks(t.substr(eq + 1));
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  return value;
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int def) const {
  AnsiString s = TrimBlanks(ReadString(section, key, AnsiString()));
  int v = 0;
  if (!s.empty() && TryStrToInt(s, v)) return v;
  return def;
}

double TIniFile::ReadFloat(const AnsiString& section, const AnsiString& key, double def) const {
  AnsiString s = TrimBlanks(ReadString(section, key, AnsiString()));
  double v = 0;
  if (!s.empty() && TryStrToFloat(s, v)) return v;
  return def;
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def) const {
  if (FindKeyLine(section, key) < 0) return def;
  AnsiString s = TrimBlanks(ReadString(section, key, AnsiString()));
  if (s == "1") return true;
  if (s == "0") return false;
  if (s == "-1") return def;
  return false;
}

void TIniFile::PutValue(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  const AnsiString wantedSection = UpperCase(TrimBlanks(section));
  const AnsiString wantedKey = UpperCase(TrimBlanks(key));
  bool inSection = false;
  for (size_t i = 0; i < FLines.size(); ++i) {
    AnsiString t = TrimBlanks(FLines[i]);
    if (t.empty()) continue;
    if (t[0] == '[') {
      bool same = UpperCase(HeaderName(t)) == wantedSection;
      if (!same && inSection) {
        // The key is new: it goes just before the next header, after any
        // blank lines that end the wanted section.
        FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(i), key + "=" + value);
        return;
      }
      if (same) inSection = true;
    } else if (inSection && UpperCase(KeyOf(t)) == wantedKey) {
      FLines[i] = KeyOf(t) + "=" + value;
      return;
    }
  }
  if (!inSection) FLines.push_back("[" + TrimBlanks(section) + "]");
  FLines.push_back(key + "=" + value);
}

void TIniFile::UpdateFile() {
  // Every write rewrites the whole file from the lines read at the start:
  // lines that could not be read would make one key the whole file.
  if (FUnreadable || FText == TIniText::OtherProgram) return;
  // Settings are written on the way out; a file that cannot be opened keeps what it held.
  IgnoreErrors([&] {
    // Clears read-only, hidden and system so the rewrite below can succeed.
    if (FArchiveBeforeSave) SetFileAttributesW(WidePathOf(FFileName).c_str(), FILE_ATTRIBUTE_ARCHIVE);
    HANDLE h = CreateFileW(WidePathOf(FFileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string data;
    for (const AnsiString& line : FLines) {
      data += line;
      data += "\r\n";
    }
    DWORD written = 0;
    if (!data.empty()) WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);
  });
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  PutValue(section, key, value);
  UpdateFile();
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteFloat(const AnsiString& section, const AnsiString& key, double value) {
  AnsiString text;
  try {
    text = FloatToStr(value);
  } catch (...) {
    return;
  }
  WriteString(section, key, text);
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace kelnor
