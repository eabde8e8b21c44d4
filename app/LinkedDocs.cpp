#include "app/LinkedDocs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "app/Dialogs.h"
#include "app/FolderDiscovery.h"
#include "app/GeneralRoutines.h"
#include "app/KeptAllocator.h"
#include "app/MaterialScan.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Stream.h"
#include "unicode/UniStringList.h"
#include "unicode/UniSysUtils.h"
#include "unicode/UniSystem.h"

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

namespace {
// The pairs of neighbouring bytes within one block that vote for or
// against UTF-8.
void CountUtf8Pairs(const unsigned char* block, size_t n, int& good, int& bad) {
  for (size_t i = 1; i < n; ++i) {
    const unsigned char first = block[i - 1], second = block[i];
    if (second < 0x80 || second > 0xBF) continue;
    if (first >= 0xC0)
      ++good;
    else if (first < 0x80)
      ++bad;
  }
}

constexpr size_t kUtf8Block = 128;
}  // namespace

bool IsUtf8Text(const WideString& path) {
  if (!WideFileExists(path)) return false;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  int good = 0, bad = 0;
  unsigned char block[kUtf8Block];
  DWORD got = 0;
  do {
    if (!ReadFile(h, block, sizeof(block), &got, nullptr)) got = 0;
    CountUtf8Pairs(block, got, good, bad);
  } while (got == sizeof(block));
  CloseHandle(h);
  return good >= bad;
}

namespace {
// Reads the sequence at i that a byte with the top bit set starts: two
// bytes when its bit 0x20 is clear, three when it is set, four for F0..F7
// (a letter beyond the basic plane: an emoji, a rare ideograph of a name),
// each following byte in 0x80..0xBF. False on any violation, a sequence
// cut off by the end, or a four-byte one that names no letter.
bool NextExportUtf8(const std::string& bytes, size_t& i, unsigned& value) {
  const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
  const size_t len = (b0 & 0x20) == 0 ? 2 : (b0 & 0xF8) == 0xF0 ? 4 : 3;
  if (i + len > bytes.size()) return false;
  value = len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
    if (b < 0x80 || b > 0xBF) return false;
    value = (value << 6) | (b & 0x3Fu);
  }
  if (len == 4 && (value < 0x10000 || value > 0x10FFFF)) return false;
  i += len;
  return true;
}
}  // namespace

WideString DecodeExportUtf8(const std::string& bytes) {
  const size_t n = bytes.size();
  WideString out(n, L'\0');
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out[o++] = static_cast<wchar_t>(b0);
      ++i;
      continue;
    }
    unsigned value = 0;
    if (!NextExportUtf8(bytes, i, value)) return WideString();
    if (value >= 0x10000) {
      // Four bytes give two UTF-16 units: never more units than bytes.
      value -= 0x10000;
      out[o++] = static_cast<wchar_t>(0xD800 + (value >> 10));
      out[o++] = static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
    } else {
      out[o++] = static_cast<wchar_t>(value);
    }
  }
  out.resize(o);
  return out;
}

namespace {
// True when the system code page reads every byte but NUL as one character
// that it writes back as that byte, ASCII as itself, and only CR and LF as
// line breaks.
// Then a file without byte-order mark and without NUL comes back from the
// wide lines as its own bytes with each line break written as CR LF, and
// the file's bytes can be decoded directly.
bool SystemCodePageRoundTrips() {
  static const bool exact = [] {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return false;
    for (int b = 1; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      const WideString w = CodePageToWide(one, CP_ACP);
      if (w.size() != 1 || w[0] == 0x2028 || (b < 0x80 && w[0] != static_cast<wchar_t>(b))) return false;
      if ((w[0] == L'\r' || w[0] == L'\n') != (b == '\r' || b == '\n')) return false;
      if (WideToAnsi(w) != one) return false;
    }
    return true;
  }();
  return exact;
}

size_t CountLineBreakChars(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\r') + std::count(s.begin(), s.end(), '\n'));
}
size_t CountLineBreakChars(const WideString& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), L'\r') + std::count(s.begin(), s.end(), L'\n'));
}

// lines := the given texts, as assigning a list of them would.
void AssignLines(TStrings* lines, std::vector<AnsiString> texts) {
  TStringList list;
  auto* target = dynamic_cast<TStringList*>(lines);
  if (target && !target->Sorted()) {
    target->Assign(&list);  // emptied, with the plain list's separators
    target->AppendOrdered(std::move(texts));
    return;
  }
  list.AppendOrdered(std::move(texts));
  lines->Assign(&list);
}

// True when every byte sequence of bytes decodes (DecodeExportUtf8 then
// gives a text, not the empty one).
bool DecodesAsExportUtf8(const std::string& bytes) {
  const size_t n = bytes.size();
  unsigned value = 0;
  for (size_t i = 0; i < n;) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80)
      ++i;
    else if (!NextExportUtf8(bytes, i, value))
      return false;
  }
  return true;
}

// The usual export, UTF-8 without byte-order mark, read in one pass over
// its bytes: each line is decoded into its own text, with no copy of the
// whole file in between. False when the file is not of that kind or the
// direct decoding could differ from the round trip through the wide lines
// (the caller then reads it that way); decoded tells whether it decoded.
bool LoadUtf8ExportDirectly(const AnsiString& path, TStrings* lines, bool& decoded) {
  std::string bytes;
  {
    TUniFileStream stream(WidePathOf(path), fmOpenRead | fmShareDenyWrite);
    if (DetectTextMark(&stream) != TextFileCharSet::AnsiText) return false;
    const int64_t n = stream.Size() - stream.Position();
    bytes.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  if (!SystemCodePageRoundTrips() || bytes.find('\0') != std::string::npos) return false;
  int good = 0, bad = 0;
  for (size_t at = 0; at < bytes.size(); at += kUtf8Block)
    CountUtf8Pairs(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                   std::min(kUtf8Block, bytes.size() - at), good, bad);
  if (good < bad) return false;
  decoded = DecodesAsExportUtf8(bytes);
  if (!decoded) {
    lines->Clear();
    return true;
  }
  // The lines split at the bytes CR and LF as TStrings::SetText splits; a
  // sequence of several bytes never holds those bytes, so the lines of the
  // bytes are the lines of the decoded text unless a sequence decodes to a
  // line break itself (or the code page writes a character as one), which
  // the round trip would split elsewhere.
  std::vector<AnsiString> texts;
  WideString wide;
  const size_t n = bytes.size();
  size_t p = 0;
  while (p < n) {
    const size_t start = p;
    bool ascii = true;
    while (p < n && bytes[p] != '\r' && bytes[p] != '\n') {
      ascii = ascii && static_cast<unsigned char>(bytes[p]) < 0x80;
      ++p;
    }
    if (ascii) {
      texts.emplace_back(bytes, start, p - start);
    } else {
      wide = DecodeExportUtf8(bytes.substr(start, p - start));
      if (CountLineBreakChars(wide) != 0) return false;
      texts.push_back(PathTextOf(wide));
      if (CountLineBreakChars(texts.back()) != 0) return false;
    }
    if (p < n && bytes[p] == '\r') ++p;
    if (p < n && bytes[p] == '\n') ++p;
  }
  AssignLines(lines, std::move(texts));
  return true;
}
}  // namespace

bool LoadExportLines(const AnsiString& path, TStrings* lines) {
  bool decoded = false;
  if (LoadUtf8ExportDirectly(path, lines, decoded)) return decoded;
  TUniStringList wide;
  wide.LoadFromFile(WidePathOf(path));
  lines->Clear();
  // A UTF-16 export (as Notepad saves "Unicode") is read by its mark with
  // every letter: its bytes are no UTF-8 whatever they vote, and its text
  // never goes through the code page.
  const TextFileCharSet mark = wide.LastFileCharSet();
  const bool utf16 = mark == TextFileCharSet::Utf16LE || mark == TextFileCharSet::Utf16BE;
  if (!utf16 && IsUtf8Text(WidePathOf(path))) {
    // Back to the system code page byte for byte, then decoded as UTF-8.
    // A UTF-8 export with a byte-order mark is decoded twice this way and
    // any letter outside ASCII makes it unreadable: the reader asks for the
    // export without the mark, as Tavrine's template writes it.
    const WideString raw = wide.GetTextStr();
    const WideString text = DecodeExportUtf8(WideToAnsi(raw));
    if (text.empty() && !raw.empty()) return false;
    TStringList decodedLines;
    decodedLines.SetText(PathTextOf(text));
    lines->Assign(&decodedLines);
  } else {
    for (int i = 0; i < wide.GetCount(); ++i) lines->Add(PathTextOf(wide.Get(i)));
  }
  return true;
}

namespace {
std::wstring Upper(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}
}  // namespace

namespace {
// True when a name that a successful listing of its folder does not show
// cannot exist either: plain ASCII, no wildcard, stream or short-name
// mark, no trailing dot or blank (which the system drops), and no device
// name (which names no file in the folder).
bool ListingDecidesAbsence(const AnsiString& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) return false;
    if (std::strchr("\"*:<>?|~/\\", c)) return false;
  }
  // The part before the first dot, without trailing blanks, against the
  // reserved device names.
  AnsiString stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  stem = UpperCase(stem);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* d : kDevices)
    if (stem == d) return false;
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
      stem[3] <= '9')
    return false;
  return true;
}
}  // namespace

namespace {
// What converting each ASCII byte from the system code page and upper-casing
// it gives, when that is one character for every such byte; all 0 otherwise.
const std::array<wchar_t, 128>& AsciiUpper() {
  static const std::array<wchar_t, 128> upper = [] {
    std::array<wchar_t, 128> u{};
    for (int b = 1; b < 0x80; ++b) {
      const char c = static_cast<char>(b);
      wchar_t w[2] = {0, 0};
      if (MultiByteToWideChar(CP_ACP, 0, &c, 1, w, 2) != 1) return std::array<wchar_t, 128>{};
      CharUpperBuffW(w, 1);
      u[static_cast<size_t>(b)] = w[0];
    }
    return u;
  }();
  return upper;
}

// out := the name converted and upper-cased as a listed folder's names are,
// through the table when the name is ASCII; false (out undefined) otherwise.
bool UpperAscii(std::string_view name, std::wstring& out) {
  const std::array<wchar_t, 128>& upper = AsciiUpper();
  out.resize(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80 || upper[c] == 0) return false;
    out[i] = upper[c];
  }
  return true;
}

uint64_t NameHash(std::wstring_view name) {
  uint64_t h = 1469598103934665603ull;
  for (const wchar_t c : name) h = (h ^ static_cast<uint16_t>(c)) * 1099511628211ull;
  return h ^ (h >> 29);
}
}  // namespace

void TExistingFiles::TNames::Add(const wchar_t* name, size_t length) {
  text_.append(name, length);
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

std::wstring_view TExistingFiles::TNames::Name(uint32_t i) const {
  const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::wstring_view(text_).substr(begin, ends_[i] - begin);
}

void TExistingFiles::TNames::Index() {
  // Upper-cased in one call for the whole folder (a call per name costs
  // more than the rest of the check per name): the mapping goes character
  // by character, so it is that of each name on its own.
  if (!text_.empty()) CharUpperBuffW(text_.data(), static_cast<DWORD>(text_.size()));
  size_t size = 4;
  while (size < ends_.size() * 2) size <<= 1;
  slots_.assign(size, 0);
  for (uint32_t i = 0; i < ends_.size(); ++i) {
    size_t at = NameHash(Name(i)) & (size - 1);
    while (slots_[at] != 0) at = (at + 1) & (size - 1);
    slots_[at] = i + 1;
  }
}

bool TExistingFiles::TNames::Contains(std::wstring_view name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = NameHash(name) & mask; slots_[at] != 0; at = (at + 1) & mask)
    if (Name(slots_[at] - 1) == name) return true;
  return false;
}

const TExistingFiles::TNames* TExistingFiles::Listing(const AnsiString& path, size_t length) {
  // The lines of an export come folder by folder: the last folder asked
  // for is answered without converting its name again.
  if (hasLast_ && lastFolder_.size() == length && path.compare(0, length, lastFolder_) == 0) return lastNames_;
  const AnsiString folder = path.substr(0, length);
  const std::wstring key = Upper(AnsiToWide(folder));
  auto it = folders_.find(key);
  if (it == folders_.end()) {
    std::unique_ptr<TNames> names;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((AnsiToWide(folder) + L"*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      names = std::make_unique<TNames>();
      do {
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names->Add(d.cFileName, std::wcslen(d.cFileName));
        // A short name set by hand need not hold a tilde; the system finds
        // the file by it.
        if (d.cAlternateFileName[0] && !std::wcschr(d.cAlternateFileName, L'~'))
          names->Add(d.cAlternateFileName, std::wcslen(d.cAlternateFileName));
      } while (FindNextFileW(h, &d));
      ::FindClose(h);
      names->Index();
    }
    it = folders_.emplace(key, std::move(names)).first;
  }
  hasLast_ = true;
  lastFolder_ = folder;
  lastNames_ = it->second.get();
  return lastNames_;
}

bool TExistingFiles::Exists(const AnsiString& path) {
  const size_t slash = path.find_last_of('\\');
  // Only plain absolute paths with a name, short enough for the system's
  // narrow calls, are looked up in a listing.
  const bool plain = slash != AnsiString::npos && slash + 1 < path.size() && path.size() > 3 &&
                     path.size() < MAX_PATH && path[1] == ':' && path[2] == '\\' &&
                     path.find_first_of("*?/<") == AnsiString::npos;
  if (plain) {
    if (const TNames* names = Listing(path, slash + 1)) {
      // The name upper-cased in one reused buffer.
      const std::string_view name(path.data() + slash + 1, path.size() - slash - 1);
      if (!UpperAscii(name, name_)) {
        const int length = static_cast<int>(name.size());
        const int wide = MultiByteToWideChar(CP_ACP, 0, name.data(), length, nullptr, 0);
        name_.resize(static_cast<size_t>(wide > 0 ? wide : 0));
        if (wide > 0) {
          MultiByteToWideChar(CP_ACP, 0, name.data(), length, name_.data(), wide);
          CharUpperBuffW(name_.data(), static_cast<DWORD>(wide));
        }
      }
      if (names->Contains(name_)) return true;
      if (ListingDecidesAbsence(path.substr(slash + 1))) return false;
    }
  }
  ++singleChecks_;
  return FileExists(path);
}

namespace {
// The usual export (many entries, plain paths) into the emptied lists, the
// sorted ones filled from one sort of the entries' keys without a key made
// per entry; the full paths sort as their keys do when all begin with the
// same three characters. found points into lines, whose texts the lists
// in file order take over. False when the export is not of that kind.
bool FillLinkedListsAtOnce(TKelnorState& s, std::vector<AnsiString>& lines,
                           const std::vector<const AnsiString*>& found) {
  constexpr size_t kLargeBatch = 64;  // as the lists' own batch insert
  if (found.size() < kLargeBatch || s.LinkedPathKeys->CaseSensitive() || s.LinkedPathList->CaseSensitive() ||
      s.LinkedPathKeys->Count() > 0 || s.LinkedPathList->Count() > 0)
    return false;
  // The keys are the entries without their first three characters; the
  // paths sort by the same weights when those three are plain too.
  for (const AnsiString* e : found)
    for (size_t i = 0; i < 3 && i < e->size(); ++i) {
      const char c = (*e)[i];
      if (c < 0x20 || c > 0x7E || c == '-' || c == '\'') return false;
    }
  KeptVector<uint32_t> order;
  KeptVector<char> first;
  {
    KeptVector<std::string_view> views(found.size());
    for (size_t i = 0; i < found.size(); ++i) views[i] = *found[i];
    if (!SortPlainViews(views, 3, order, first)) return false;
  }
  // The texts go straight into the lists, each made once.
  KeptVector<const AnsiString*> keptEntries;
  for (size_t i = 0; i < found.size(); ++i)
    if (first[i]) keptEntries.push_back(found[i]);
  const int kept = static_cast<int>(keptEntries.size());
  for (TStringList* list : {s.LinkedPathKeys.get(), s.LinkedPathList.get(), s.LinkedNameList.get(),
                            s.LinkedFileOrderList.get(), s.LinkedFilterSource.get()})
    list->SetCapacity(kept);
  bool onePrefix = true;
  for (const uint32_t i : order) {
    if (!first[i]) continue;
    s.LinkedPathKeys->AppendMoved(WithoutPrefix(*found[i]));
    onePrefix = onePrefix && found[i]->size() >= 3 && found[i]->compare(0, 3, *keptEntries[0], 0, 3) == 0;
  }
  auto addPath = [&](const AnsiString& path) {
    s.LinkedPathList->AppendMoved(AnsiString(path));
    s.LinkedNameList->AppendMoved(NameAfterLastBackslash(path));
  };
  if (onePrefix) {
    for (const uint32_t i : order)
      if (first[i]) addPath(*found[i]);
  } else {
    KeptVector<std::string_view> views(keptEntries.size());
    for (size_t i = 0; i < keptEntries.size(); ++i) views[i] = *keptEntries[i];
    KeptVector<uint32_t> pathOrder;
    KeptVector<char> firstPath;
    SortPlainViews(views, 0, pathOrder, firstPath);
    for (const uint32_t i : pathOrder)
      if (firstPath[i]) addPath(*keptEntries[i]);
  }
  for (const AnsiString* e : keptEntries) s.LinkedFileOrderList->AppendMoved(AnsiString(*e));
  for (const AnsiString* e : keptEntries)
    s.LinkedFilterSource->AppendMoved(std::move(lines[static_cast<size_t>(e - lines.data())]));
  return true;
}
}  // namespace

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
  // The lines' texts are taken out of the list: the linked lists take
  // them over instead of copies.
  std::vector<AnsiString> texts;
  lines.MoveTextsTo(texts);
  TExistingFiles existing;
  std::vector<const AnsiString*> found;  // the entries that exist, in file order
  for (const AnsiString& entry : texts) {
    if (entry.compare(0, 2, "/*") == 0) continue;
    if (!existing.Exists(entry)) {
      s.MissingFiles->Add(entry);
      continue;
    }
    found.push_back(&entry);
  }
  // The lists are built as adding the entries one by one would build them,
  // with one sort instead of a sorted insert each: an entry whose key came
  // before is the same document again and is dropped.
  if (!FillLinkedListsAtOnce(s, texts, found)) {
    std::vector<AnsiString> keys;
    keys.reserve(found.size());
    for (const AnsiString* e : found) keys.push_back(WithoutPrefix(*e));
    std::vector<const AnsiString*> keyTexts;
    keyTexts.reserve(keys.size());
    for (const AnsiString& k : keys) keyTexts.push_back(&k);
    std::vector<std::string> sortKeys = AnsiSortKeys(keyTexts, !s.LinkedPathKeys->CaseSensitive());
    KeptVector<uint32_t> order;
    KeptVector<char> first;
    OrderByKeys(sortKeys, order, first);
    std::vector<AnsiString> kept, keptKeys;  // in file order
    std::vector<std::string> keptSortKeys;
    for (size_t i = 0; i < found.size(); ++i) {
      if (!first[i]) continue;
      kept.push_back(*found[i]);
      keptKeys.push_back(std::move(keys[i]));
      keptSortKeys.push_back(std::move(sortKeys[i]));
    }
    // The keys are distinct now, made with the list's own case rule.
    AddSortedBatch(s.LinkedPathKeys.get(), std::move(keptKeys), &keptSortKeys);
    AddSortedBatch(s.LinkedPathList.get(), kept);
    std::vector<AnsiString> names;
    names.reserve(static_cast<size_t>(s.LinkedPathList->Count()));
    for (int i = 0; i < s.LinkedPathList->Count(); ++i) names.push_back(NameAfterLastBackslash(s.LinkedPathList->At(i)));
    s.LinkedNameList->AppendOrdered(std::move(names));
    s.LinkedFileOrderList->AppendOrdered(kept);
    s.LinkedFilterSource->AppendOrdered(std::move(kept));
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
    // Decoded as the full read decodes it, so that the names of the family
    // tree and the material folder keep their letters from the start. Text
    // that does not decode leaves the header as it was; the full read says
    // why.
    TStringList lines;
    if (!LoadExportLines(s.ExportPathEdit, &lines)) return;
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
  // The list now shows every material file; the file renamed last is
  // found in it again, as after a rename.
  if (s.MaterialScanned && BepaalNietgekoppeldeBestanden(s) && s.ShownPathList->Count() > 0)
    s.View->ReselectRenamedFile();
  s.DocsFileLoaded = false;
  s.View->SelectOutputTab(TOutputTab::Files);
}

}  // namespace kelnor
