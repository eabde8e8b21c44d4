/*
 * General helpers for paths, text, file sizes and dates, sorting, the clipboard and remembered
 * dialog choices. Paths are held as AnsiString and converted with WidePathOf and PathTextOf where
 * Windows or a length limit needs the wide form. The path functions share LastComponentStart, so
 * they agree on where a file name begins. Size texts all go through FormatScaled, which works in
 * integers. The Store and Load functions are pairs on the same section and key, one pair using the
 * registry and the others the ini file.
 */
#include "app/GeneralRoutines.h"

#include <windows.h>

#include <cstring>

#include "app/IgnoreErrors.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Registry.h"
#include "framework/base/Seams.h"
#include "support/PBClipBoard.h"

namespace kelnor {

namespace {

const char* const FilesSection = "Files";

// Start of the last path component (after the last backslash or colon).
size_t LastComponentStart(const AnsiString& path) {
  // "C:\a\b.txt" gives 5 and "C:b.txt" gives 2. Without a separator the whole text is the name,
  // hence 0.
  size_t p = path.find_last_of("\\:");
  return p == AnsiString::npos ? 0 : p + 1;
}

// Length of the extension of the last path component, point included.
size_t ExtensionLength(const AnsiString& path) {
  // A point before the last component belongs to a folder: in "C:\v1.2\readme" the point at 5 lies
  // before the start at 8, so the length is 0. A name such as ".profile" is extension as a whole.
  size_t start = LastComponentStart(path);
  size_t dot = path.rfind('.');
  if (dot == AnsiString::npos || dot < start) return 0;
  return path.size() - dot;
}

// Quicksort of the rows l to r, both included, by CompareText. Rows that compare equal may change
// their mutual order. Needs l < r on entry.
void QuickSortRange(TStrings* list, int l, int r, bool ascending) {
  int i;
  do {
    i = l;
    int j = r;
    // Held as a copy, because the exchanges below can move the pivot's row.
    const AnsiString pivot = list->Get((l + r) / 2);
    do {
      if (ascending) {
        while (CompareText(list->Get(i), pivot) < 0) ++i;
        while (CompareText(list->Get(j), pivot) > 0) --j;
      } else {
        while (CompareText(list->Get(i), pivot) > 0) ++i;
        while (CompareText(list->Get(j), pivot) < 0) --j;
      }
      // Both indexes also step on when they meet (i == j); otherwise the inner loop would not end.
      if (i <= j) {
        if (i != j) list->Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // The left part is sorted by recursion, the right part by another round of this loop with l
    // moved up.
    if (l < j) QuickSortRange(list, l, j, ascending);
    l = i;
  } while (i < r);
}

// A null list is ignored. After a failure the list is left in the order reached so far, and the
// caller is not told.
void QuickSortList(TStrings* list, bool ascending) {
  if (!list) return;
  // A failure inside a pass ends the whole sort quietly.
  IgnoreErrors([&] {
    int count = list->Count();
    if (count > 1) QuickSortRange(list, 0, count - 1, ascending);
  });
}

AnsiString FileNamePart(const AnsiString& path) { return path.substr(LastComponentStart(path)); }

AnsiString FolderPart(const AnsiString& path) { return path.substr(0, LastComponentStart(path)); }

AnsiString RegistryFilesKey(const AnsiString& settingsPath) { return settingsPath + "\\" + FilesSection; }

// Appends the digits of n with the thousands separator between groups.
AnsiString GroupDigits(unsigned __int128 n, char separator) {
  // The digits are made from the last to the first. The loop runs at least once, so 0 gives "0".
  AnsiString digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  if (separator == 0) return digits;
  AnsiString out;
  // The size of the incomplete first group. For 1234567 it is 1, so separators come before
  // positions 1 and 4: 1.234.567. With six digits it is 0, and the test on k keeps a separator
  // from the front.
  int lead = static_cast<int>(digits.size()) % 3;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k != 0 && (static_cast<int>(k) - lead) % 3 == 0) out += separator;
    out += digits[k];
  }
  return out;
}

// Gives 1 for zero or a negative e. The result fits in 128 bits up to e = 38.
unsigned __int128 Pow10(int e) {
  unsigned __int128 r = 1;
  while (e-- > 0) r *= 10;
  return r;
}

// size / divisor as a grouped number with the given decimals, rounded to
// five significant digits or to the decimals, whichever keeps fewer, half
// away from zero. Exact integer arithmetic, so no binary rounding creeps in.
AnsiString FormatScaled(int64_t size, uint64_t divisor, int decimals) {
  bool negative = size < 0;
  // The 1 is added before negating and put back afterwards, because the lowest int64_t has no
  // positive counterpart and negating it would overflow.
  unsigned __int128 a = negative ? static_cast<unsigned __int128>(-(size + 1)) + 1 : static_cast<unsigned __int128>(size);
  unsigned __int128 d = divisor;
  // e: decimal exponent of the leading digit of a / d.
  int e = 0;
  if (a != 0) {
    if (a >= d) {
      while (a >= d * Pow10(e + 1)) ++e;
    } else {
      int k = 1;
      while (a * Pow10(k) < d) ++k;
      e = -k;
    }
  }
  // For 999999 / 1024 = 976.56 the exponent is 2, which allows 2 decimals; with decimals = 1 the
  // result is 976.6. A negative value means that digits before the decimal point are rounded too.
  int keep = 4 - e;  // decimals that five significant digits allow
  if (keep > decimals) keep = decimals;
  unsigned __int128 scaled;  // the rounded value times 10^decimals
  if (keep >= 0) {
    unsigned __int128 num = a * Pow10(keep);
    // Adding d to the doubled numerator and dividing by 2d rounds half up. 1234567 / 1048576 with
    // two decimals: (2 * 123456700 + 1048576) / 2097152 = 118, shown as 1 and 18.
    scaled = (2 * num + d) / (2 * d) * Pow10(decimals - keep);
  } else {
    // Rounds to a multiple of a power of ten. 123456 / 1 has exponent 5, so keep is -1, the unit
    // is 10 and the result is 123460.
    unsigned __int128 unit = d * Pow10(-keep);
    scaled = (2 * a + unit) / (2 * unit) * Pow10(-keep) * Pow10(decimals);
  }
  const TFormatSettings& fs = FormatSettings();
  unsigned __int128 p = Pow10(decimals);
  AnsiString text = GroupDigits(scaled / p, fs.ThousandSeparator);
  if (decimals > 0) {
    // The remainder loses its leading zeros: 105 with two decimals leaves 5, which is padded to
    // "05".
    AnsiString frac = GroupDigits(scaled % p, 0);
    while (static_cast<int>(frac.size()) < decimals) frac.insert(frac.begin(), '0');
    text += fs.DecimalSeparator;
    text += frac;
  }
  // A value that rounds to zero gets no minus sign.
  if (negative && scaled != 0) text.insert(text.begin(), '-');
  return text;
}

}  // namespace

intptr_t ShellOpen(const AnsiString& target, HWND owner) {
  return Seams().ShellExecute(owner, "open", target, "", "", SW_SHOWDEFAULT);
}

// Tested before the cast to size_t, where a negative count would become huge and return the whole
// text.
AnsiString LeftStr(const AnsiString& s, int count) {
  if (count <= 0) return AnsiString();
  if (static_cast<size_t>(count) >= s.size()) return s;
  return s.substr(0, static_cast<size_t>(count));
}

AnsiString RightStr(const AnsiString& s, int count) {
  if (count <= 0) return AnsiString();
  if (static_cast<size_t>(count) >= s.size()) return s;
  return s.substr(s.size() - static_cast<size_t>(count));
}

AnsiString StripExtension(const AnsiString& path) { return path.substr(0, path.size() - ExtensionLength(path)); }

// The folder is removed first, the extension after that; StripExtension above keeps the folder.
AnsiString FileNameWithoutExt(const AnsiString& path) {
  AnsiString name = FileNamePart(path);
  return name.substr(0, name.size() - ExtensionLength(name));
}

AnsiString ReplaceAll(const AnsiString& source, const AnsiString& search, const AnsiString& replacement) {
  // An empty search text would be found at the same place again and again, and the loop would not
  // end.
  if (search.empty()) return source;
  AnsiString result;
  size_t from = 0;
  for (;;) {
    size_t hit = source.find(search, from);
    if (hit == AnsiString::npos) break;
    result.append(source, from, hit - from);
    result += replacement;
    // Continues behind the hit in the source, so inserted text is not searched again: replacing
    // "aa" by "b" in "aaa" gives "ba".
    from = hit + search.size();
  }
  result.append(source, from, AnsiString::npos);
  return result;
}

AnsiString IncludeSingleBackslash(const AnsiString& path) {
  // An empty path stays empty; with a backslash added it would mean the root of the current drive.
  if (path.empty()) return AnsiString();
  AnsiString r = path;
  while (!r.empty() && r.back() == '\\') r.pop_back();
  return r + '\\';
}

// Returns -1 for a folder or when nothing is found. The size comes from the directory entry,
// without opening the file.
int64_t GetFileSizeBytes(const AnsiString& path) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(WidePathOf(path).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return -1;
  ::FindClose(h);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  // The high half is widened before the shift; in 32 bits it would be lost.
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// The limits are decimal but the divisors binary, so a text can start below 1: 1000000 bytes are
// 0.95 MB. 10000 bytes become 9.8 kB. The -1 of GetFileSizeBytes gives "-1 bytes".
AnsiString FormatSizeText(int64_t size) {
  if (size < 10000) return FormatScaled(size, 1, 0) + " bytes";
  if (size < 1000000) return FormatScaled(size, 1024, 1) + " kB";
  if (size < 1000000000) return FormatScaled(size, 1048576, 2) + " MB";
  return FormatScaled(size, 1073741824, 3) + " GB";
}

AnsiString FormatSizeText(const AnsiString& path) { return FormatSizeText(GetFileSizeBytes(path)); }

TDateTime GetFileDateTime(const AnsiString& path) {
  // Callers put the result straight into lists and texts; a missing file
  // must not give an arbitrary date, so it raises like a bad file date.
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    throw EConvertError("Invalid argument to date encode");
  FILETIME local;
  WORD dosDate = 0, dosTime = 0;
  if (!FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &dosDate, &dosTime))
    throw EConvertError("Invalid argument to date encode");
  // The DOS date holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of day.
  // The time keeps seconds halved (15 means 30), so the result has a resolution of two seconds.
  TDateTime date = EncodeDate((dosDate >> 9) + 1980, (dosDate >> 5) & 15, dosDate & 31);
  TDateTime time = EncodeTime(dosTime >> 11, (dosTime >> 5) & 63, (dosTime & 31) * 2, 0);
  return date + time;
}

void PutTextOnClipboard(const AnsiString& text) {
  const WideString wide = WidePathOf(text);
  // Includes the closing zero, which CF_UNICODETEXT requires. The memory is movable because the
  // clipboard demands that.
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!g) throw EOutOfMemory("Out of memory");
  std::memcpy(GlobalLock(g), wide.c_str(), bytes);
  GlobalUnlock(g);
  // Freed here unless the clipboard takes it.
  auto release = ScopeExit([&] { GlobalFree(g); });
  TPBClipBoard::GetClipboard()->SetAsHandle(CF_UNICODETEXT, g);
  // Reached only when SetAsHandle did not raise. From here the system owns the memory, and freeing
  // it as well would damage the clipboard's data.
  release.Release();
}

void QuickSortAsc(TStrings* list) { QuickSortList(list, true); }

void QuickSortDesc(TStrings* list) { QuickSortList(list, false); }

AnsiString CleanBackupFileName(const AnsiString& name) {
  // A character the code page lacks stands in the name as "<U+hex>": it is
  // kept as it is, the rest is made safe.
  AnsiString r;
  r.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    // Tested before the switch, which would turn the marker's own "<" and ">" into underscores.
    if (const size_t n = WideNameCharAt(name, i)) {
      r.append(name, i, n);
      i += n;
      continue;
    }
    const char c = name[i++];
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        r.push_back('_');
        break;
      default:
        r.push_back(c);
        break;
    }
  }
  if (r.empty()) r.push_back('-');
  // Covers "." and ".." as well, which would otherwise name a folder.
  if (r[0] == '.') r = '_' + r;
  // At most 255 characters of the real name.
  const WideString wide = WidePathOf(r);
  if (wide.size() > 255) {
    // If the last unit kept (254) is the first half of a surrogate pair, the cut moves one back to
    // 254 units, so that no half character remains.
    const bool cutsPair = wide[254] >= 0xD800 && wide[254] <= 0xDBFF;
    r = PathTextOf(wide.substr(0, cutsPair ? 254 : 255));
  }
  return r;
}

// An empty result means that no objection was found. Only the part after the last backslash is
// judged, and the first problem met is the one reported.
AnsiString UnusableNameReason(const AnsiString& path) {
  const WideString wide = WidePathOf(path);
  const size_t cut = wide.find_last_of(L'\\');
  const WideString name = cut == WideString::npos ? wide : wide.substr(cut + 1);
  const AnsiString quoted = "De naam \"" + PathTextOf(name) + "\" kan niet worden gebruikt: ";
  // Must come before the tests on name.back() below, which need at least one character.
  if (name.empty()) return quoted + "er is geen bestandsnaam opgegeven.";
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // A complete pair is one valid character and is skipped as a whole; a half that gets past this
    // test stands alone.
    if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (high || low)
      return quoted + "het teken U+" + IntToHex(c, 4) + " is een half teken (een losse surrogaat), dat het "
                      "bestandssysteem niet kan opslaan.";
    // Also catches the zero character, which wcschr below would otherwise find as the end of its
    // own list.
    if (c < 32)
      return quoted + "het stuurteken U+" + IntToHex(c, 4) + " is in een bestandsnaam niet toegestaan.";
    if (wcschr(L"<>:\"/|?*", c))
      return quoted + "het teken " + AnsiString(1, static_cast<char>(c)) +
             " is in een bestandsnaam niet toegestaan.";
  }
  // Windows drops a final space or dot without a word: the file would get
  // another name than the one given.
  if (name.back() == L' ') return quoted + "een bestandsnaam mag niet op een spatie eindigen.";
  if (name.back() == L'.') return quoted + "een bestandsnaam mag niet op een punt eindigen.";
  return AnsiString();
}

// Removes spaces and control characters at both ends. The cast to unsigned matters: as signed
// values, letters above 127 would be negative and be trimmed too. Text of nothing but blanks gives
// an empty result.
AnsiString TrimControlChars(const AnsiString& s) {
  size_t b = 0, e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return s.substr(b, e - b);
}

WideString TrimControlChars(const WideString& s) {
  size_t b = 0, e = s.size();
  while (e > 0 && s[e - 1] <= 32) --e;
  while (b < e && s[b] <= 32) ++b;
  return s.substr(b, e - b);
}

// Touches A to Z only, so the result does not depend on the language settings of the system.
WideString LowerCaseAZ(const WideString& s) {
  WideString out = s;
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + (L'a' - L'A'));
  return out;
}

// An empty path stores nothing and keeps the earlier value. The folder is stored with its closing
// backslash: "C:\data\x.txt" gives "C:\data\".
bool StoreDialogFolder(const AnsiString& filePath, const AnsiString& key, const AnsiString& settingsPath) {
  if (filePath.empty()) return false;
  IniWriteString(FilesSection, key, FolderPart(filePath), settingsPath);
  return true;
}

bool StoreDialogName(const AnsiString& filePath, const AnsiString& key, const AnsiString& settingsPath) {
  if (filePath.empty()) return false;
  IniWriteString(FilesSection, key, FileNamePart(filePath), settingsPath);
  return true;
}

// The settings path serves as the key's path under HKEY_CURRENT_USER, with "\Files" behind it. A
// failure of any kind gives false and does not raise.
bool StoreDialogNameReg(const AnsiString& filePath, const AnsiString& key, const AnsiString& settingsPath) {
  if (filePath.empty()) return false;
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryFilesKey(settingsPath), true)) return false;
    // Stored wide: a name outside the code page keeps its own letters.
    reg.WriteWideString(key, WidePathOf(FileNamePart(filePath)));
    reg.CloseKey();
    return true;
  } catch (...) {
    return false;
  }
}

bool StoreDialogFilterIndex(int index, const AnsiString& key, const AnsiString& settingsPath) {
  // -1 stands for no index; the stored one is then kept.
  if (index == -1) return false;
  IniWriteInteger(FilesSection, key, index, settingsPath);
  return true;
}

AnsiString LoadDialogFolder(const AnsiString& key, const AnsiString& settingsPath) {
  AnsiString result;
  IniReadString(FilesSection, key, "", result, settingsPath);
  return result;
}

AnsiString LoadDialogName(const AnsiString& key, const AnsiString& settingsPath) {
  AnsiString result;
  IniReadString(FilesSection, key, "", result, settingsPath);
  return result;
}

// Opens the key for reading and does not create it. A missing key, a missing value and an error
// all give an empty name, so the caller cannot tell them apart.
AnsiString LoadDialogNameReg(const AnsiString& key, const AnsiString& settingsPath) {
  try {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(RegistryFilesKey(settingsPath))) return AnsiString();
    if (!reg.ValueExists(key)) return AnsiString();
    return PathTextOf(reg.ReadWideString(key));
  } catch (...) {
    return AnsiString();
  }
}

// Gives 0 when nothing has been stored.
int LoadDialogFilterIndex(const AnsiString& key, const AnsiString& settingsPath) {
  return IniReadInteger(FilesSection, key, 0, settingsPath);
}

}  // namespace kelnor
