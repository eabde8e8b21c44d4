/*
 * Works on files, folders, dates and searches through the wide Windows calls while callers use
 * ANSI path strings, and splits such strings into their parts. A character the code page cannot
 * hold stands in the string as <U+XXXX>: PathTextOf writes this form for names that come from
 * Windows, and WidePathOf turns it back before a call. The two have to stay matched, or a name
 * found by a search could not be opened again. Failures of the system calls are reported through
 * the return value. A search keeps its state in a TSearchRec, from FindFirst through FindNext to
 * FindClose.
 */
#include "Files.h"

namespace kelnor {

// Note: windows.h makes DeleteFile a macro, so our DeleteFile is spelled
// DeleteFileA in this namespace; the system functions are called with ::.

// ---- Path texts -----------------------------------------------------------------
namespace {
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes at least four hex digits and more only when needed: 0x4E2D gives <U+4E2D>, 0x1F600 gives
// <U+1F600>. WideNameCharAt depends on exactly this form, with capitals and no extra zeros.
void AppendWideNameChar(AnsiString& out, uint32_t codePoint) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "<U+";
  int digits = 4;
  while (digits < 6 && (codePoint >> (4 * digits)) != 0) ++digits;
  for (int d = digits - 1; d >= 0; --d) out.push_back(kHex[(codePoint >> (4 * d)) & 0xF]);
  out.push_back('>');
}
}  // namespace

// Tells whether the code page holds exactly this character. Best-fit replacements are turned off,
// and the bytes are converted back and compared, so a lookalike does not pass. Use bytes and count
// just when the result is true.
bool CodePageBytes(wchar_t c, char (&bytes)[8], int& count) {
  BOOL usedDefault = FALSE;
  count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, bytes, sizeof bytes, nullptr, &usedDefault);
  if (count <= 0 || usedDefault) return false;
  wchar_t back[2];
  return MultiByteToWideChar(CP_ACP, 0, bytes, count, back, 2) == 1 && back[0] == c;
}

AnsiString PathTextOf(const WideString& path) {
  AnsiString out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size() && path[i] < 0x80) out.push_back(static_cast<char>(path[i++]));
  // A path of plain ASCII is finished here, without a system call.
  if (i == path.size()) return out;
  // One call for the whole rest when the code page writes all of it.
  {
    const int n = static_cast<int>(path.size() - i);
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data() + i, n, nullptr, 0, nullptr,
                                         &usedDefault);
    // Size 0 means the call failed, and usedDefault that some character had no place in the code
    // page. Either way the loop below goes on character by character from the same i.
    if (size > 0 && !usedDefault) {
      AnsiString rest(static_cast<size_t>(size), '\0');
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data() + i, n, rest.data(), size, nullptr, &usedDefault);
      // Converting back proves that nothing was changed on the way; a text that differs would name
      // another file.
      if (!usedDefault && AnsiToWide(rest) == path.substr(i)) return out + rest;
    }
  }
  for (; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < path.size() && IsLowSurrogate(path[i + 1])) {
      // Joins the two halves of a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra ++i below passes over the second half.
      AppendWideNameChar(out, 0x10000u + ((uint32_t(c) - 0xD800u) << 10) + (uint32_t(path[i + 1]) - 0xDC00u));
      ++i;
      continue;
    }
    char bytes[8];
    int count = 0;
    if (CodePageBytes(c, bytes, count))
      out.append(bytes, static_cast<size_t>(count));
    else
      AppendWideNameChar(out, c);
  }
  return out;
}

// Returns the length of the <U+...> form that starts at at, or 0 when there is none. The shortest
// one has 8 characters. units may be null and is set just on success.
size_t WideNameCharAt(std::string_view text, size_t at, WideString* units) {
  if (at + 8 > text.size() || text[at] != '<' || text[at + 1] != 'U' || text[at + 2] != '+') return 0;
  uint32_t codePoint = 0;
  size_t k = at + 3;
  // Reads up to seven digits, one more than allowed, so that a longer number is seen and refused
  // instead of being cut. Small letters end the loop and so fail the test for '>'.
  for (; k < text.size() && k < at + 10; ++k) {
    const char c = text[k];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      break;
    codePoint = codePoint << 4 | static_cast<uint32_t>(v);
  }
  const size_t digits = k - at - 3;
  if (k >= text.size() || text[k] != '>' || digits < 4 || digits > 6) return 0;
  // Only the form PathTextOf writes counts: no extra leading zeros, and no
  // character that the code page writes itself (so a path text never
  // smuggles in a delimiter or a dot).
  if (digits > 4 && text[at + 3] == '0') return 0;
  if (codePoint < 0x80 || codePoint > 0x10FFFF) return 0;
  WideString w;
  if (codePoint >= 0x10000) {
    // Splits the code point into its two surrogates: 0x1F600 - 0x10000 is 0xF600, whose upper bits
    // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    w.push_back(static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
    w.push_back(static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
  } else {
    char bytes[8];
    int count = 0;
    if (CodePageBytes(static_cast<wchar_t>(codePoint), bytes, count)) return 0;
    w.push_back(static_cast<wchar_t>(codePoint));
  }
  if (units) *units = std::move(w);
  // k stands on the '>', so for four digits at position 0 this is 7 + 1 - 0 = 8.
  return k + 1 - at;
}

bool HoldsWideName(std::string_view text) {
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    if (WideNameCharAt(text, at) != 0) return true;
  return false;
}

// from marks the start of the text not yet converted. The pieces between the <U+...> forms are
// converted as whole runs, so the bytes of a multi-byte character stay together. In "a<U+4E2D>b"
// the form is found at 1 with length 8, and the rest starts at 9.
WideString WidePathOf(const AnsiString& text) {
  WideString out;
  size_t from = 0;
  WideString units;
  for (size_t at = text.find('<'); at != AnsiString::npos; at = text.find('<', at + 1)) {
    const size_t length = WideNameCharAt(text, at, &units);
    if (length == 0) continue;
    out += AnsiToWide(text.substr(from, at - from));
    out += units;
    from = at + length;
    // The loop searches from at + 1, so this makes it go on exactly at from and find a form that
    // follows directly.
    at = from - 1;
  }
  if (from == 0) return AnsiToWide(text);
  return out + AnsiToWide(text.substr(from));
}

// ---- Files and folders ----------------------------------------------------------

bool FileExists(const AnsiString& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(WidePathOf(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const AnsiString& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(WidePathOf(path).c_str());
  // The first test is needed: INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so
  // a path that does not exist would count as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const AnsiString& path) {
  AnsiString dir = ExcludeTrailingPathDelimiter(path);
  if (dir.empty()) return !path.empty() && DirectoryExists(path);  // "\" is the root of the drive
  // Ends the recursion at the first parent that exists.
  if (DirectoryExists(dir)) return true;
  // A drive or a share root cannot be made; it exists or it does not.
  if (ExtractFileDrive(dir) == dir) return false;
  // Parents are made first: for "C:\a\b" the call goes to "C:\a\" and then makes "b". The tests
  // below stop the recursion when a path has no shorter parent.
  AnsiString parent = ExtractFilePath(dir);
  if (!parent.empty() && parent != dir && ExcludeTrailingPathDelimiter(parent) != dir &&
      !ForceDirectories(parent))
    return false;
  // The second test covers a folder that another process made in the meantime, which makes
  // CreateDir fail although the folder is there.
  return CreateDir(dir) || DirectoryExists(dir);
}

bool CreateDir(const AnsiString& path) { return CreateDirectoryW(WidePathOf(path).c_str(), nullptr) != FALSE; }
// Windows removes a folder only when it is empty.
bool RemoveDir(const AnsiString& path) { return RemoveDirectoryW(WidePathOf(path).c_str()) != FALSE; }
bool DeleteFile(const AnsiString& path) { return ::DeleteFileW(WidePathOf(path).c_str()) != FALSE; }

// MoveFileW does not replace an existing target; the call then fails.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
  return MoveFileW(WidePathOf(oldName).c_str(), WidePathOf(newName).c_str()) != FALSE;
}

bool CopyFileTo(const AnsiString& source, const AnsiString& target, bool failIfExists) {
  return CopyFileW(WidePathOf(source).c_str(), WidePathOf(target).c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

// Returns -1 for a folder as well as for a file that cannot be found, so 0 means an empty file.
int64_t FileSizeOf(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

AnsiString GetCurrentDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return AnsiString();
  WideString s(n, L'\0');
  n = GetCurrentDirectoryW(n, s.data());
  // The first call returns the size with the closing zero, the second the length without it, so
  // the string must be cut to drop the zero.
  s.resize(n);
  return PathTextOf(s);
}

bool SetCurrentDir(const AnsiString& dir) { return SetCurrentDirectoryW(WidePathOf(dir).c_str()) != FALSE; }

AnsiString GetTempDir() {
  DWORD n = GetTempPathW(0, nullptr);
  if (n == 0) return AnsiString();
  WideString s(n, L'\0');
  n = GetTempPathW(n, s.data());
  // A result as large as the buffer is a needed size and not a length: the path did not fit.
  if (n == 0 || n >= s.size()) return AnsiString();
  s.resize(n);
  return IncludeTrailingPathDelimiter(PathTextOf(s));
}

AnsiString ModuleFileName(HMODULE module) {
  // The call cuts the path to the buffer and says so only by filling it.
  WideString s(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, s.data(), static_cast<DWORD>(s.size()));
    if (n == 0) return AnsiString();
    // Only a result below the buffer size shows that the path is complete. The buffer doubles from
    // 260 up to 33280, and after that try the function gives up with an empty text.
    if (n < s.size()) {
      s.resize(n);
      return PathTextOf(s);
    }
    if (s.size() >= 32768) return AnsiString();
    s.resize(s.size() * 2);
  }
}

// Works on the text alone and does not ask whether the file exists. An empty path gives the
// current folder, and a failed call gives the path back unchanged.
AnsiString ExpandFileName(const AnsiString& path) {
  if (path.empty()) return GetCurrentDir();
  const WideString wide = WidePathOf(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  WideString s(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, s.data(), nullptr);
  s.resize(n);
  return PathTextOf(s);
}

// ---- Path splitting -----------------------------------------------------------
AnsiString ExtractFilePath(const AnsiString& path) { return Copy(path, 1, LastDelimiter("\\:", path)); }

AnsiString ExtractFileDir(const AnsiString& path) {
  // Positions count from 1, with 0 for no delimiter. In "C:\a\b.txt" i is 5 and the character
  // before it is 'a', so i drops to 4. In "C:\b.txt" i is 3 after a colon and stays.
  int i = LastDelimiter("\\:", path);
  // "C:\a\b.txt" -> "C:\a", but "C:\b.txt" -> "C:\" keeps the root.
  if (i > 1 && path[static_cast<size_t>(i - 1)] == PathDelim && path[static_cast<size_t>(i - 2)] != PathDelim &&
      path[static_cast<size_t>(i - 2)] != DriveDelim)
    --i;
  return Copy(path, 1, i);
}

AnsiString ExtractFileName(const AnsiString& path) {
  // Without a delimiter the position is 0, so the copy starts at 1 and gives the whole path.
  return Copy(path, LastDelimiter("\\:", path) + 1, Length(path));
}

AnsiString ExtractFileExt(const AnsiString& path) {
  // The path delimiters are searched too, so that a dot in a folder name does not count: in
  // "C:\a.b\c" the last hit is the '\', and the extension is empty. The result keeps its dot.
  int i = LastDelimiter(".\\:", path);
  if (i > 0 && path[static_cast<size_t>(i - 1)] == '.') return Copy(path, i, Length(path));
  return AnsiString();
}

AnsiString ExtractFileDrive(const AnsiString& path) {
  if (path.size() >= 2 && path[1] == DriveDelim) return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == PathDelim && path[1] == PathDelim) {
    // "\\server\share" up to the delimiter after the share name.
    size_t p = path.find(PathDelim, 2);
    // Without a delimiter after the server name the whole text counts as the drive.
    if (p == AnsiString::npos) return path;
    p = path.find(PathDelim, p + 1);
    return p == AnsiString::npos ? path : path.substr(0, p);
  }
  return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext) {
  int i = LastDelimiter(".\\:", path);
  // Without an extension i is set one past the end, so the whole path is kept and ext is added.
  // ext has to bring its own dot.
  if (i == 0 || path[static_cast<size_t>(i - 1)] != '.') i = Length(path) + 1;
  return Copy(path, 1, i - 1) + ext;
}

// An empty path becomes "\", the root of the current drive, so test for empty first where that
// matters.
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
  return IsPathDelimiter(path, Length(path)) ? path : path + PathDelim;
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
  return IsPathDelimiter(path, Length(path)) ? path.substr(0, path.size() - 1) : path;
}

// index counts from 1. Any index outside the text gives false, which is why the two functions
// above need no test for an empty path.
bool IsPathDelimiter(const AnsiString& s, int index) {
  return index >= 1 && index <= Length(s) && s[static_cast<size_t>(index - 1)] == PathDelim;
}

// ---- Attributes and dates ------------------------------------------------------
int FileGetAttr(const AnsiString& path) {
  DWORD a = GetFileAttributesW(WidePathOf(path).c_str());
  return a == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(a);
}

// Returns 0 on success and otherwise the system error code.
int FileSetAttr(const AnsiString& path, int attr) {
  if (SetFileAttributesW(WidePathOf(path).c_str(), static_cast<DWORD>(attr))) return 0;
  return static_cast<int>(GetLastError());
}

// Packs local time in the DOS form, the date in the high 16 bits and the time in the low ones. The
// form has steps of two seconds and starts in 1980; a time it cannot hold gives -1.
int32_t DosTimeOf(const FILETIME& utc) {
  FILETIME local;
  WORD date, time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

int32_t FileAge(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return DosTimeOf(data.ftLastWriteTime);
}

bool FileAge(const AnsiString& path, TDateTime& dt) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // A file time that TDateTime cannot hold raises EConvertError; here it becomes false like any
  // other failure.
  try {
    dt = FileTimeToDateTime(data.ftLastWriteTime);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

int32_t FileGetDate(HANDLE h) {
  FILETIME ft;
  if (!GetFileTime(h, nullptr, nullptr, &ft)) return -1;
  return DosTimeOf(ft);
}

int FileSetDate(const AnsiString& path, int32_t dosDateTime) {
  FILETIME local, utc;
  uint32_t v = static_cast<uint32_t>(dosDateTime);
  // Undoes DosTimeOf: splits the date and time words and goes from local time back to UTC, which
  // SetFileTime expects.
  if (!DosDateTimeToFileTime(static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF), &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    return ERROR_INVALID_PARAMETER;
  // Asks just for the right to write attributes, which is enough to set the time. Windows opens a
  // folder only with FILE_FLAG_BACKUP_SEMANTICS, so folders work too.
  HANDLE h = CreateFileW(WidePathOf(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  // The error code is fetched before CloseHandle, which could replace it.
  int result = SetFileTime(h, nullptr, nullptr, &utc) ? 0 : static_cast<int>(GetLastError());
  CloseHandle(h);
  return result;
}

// ---- Directory search -----------------------------------------------------------
namespace {
// Skips entries whose hidden, system or directory bits the caller did not ask
// for; fills the record from the first entry that matches.
int FindMatchingFile(TSearchRec& rec) {
  while (rec.FindData.dwFileAttributes & static_cast<DWORD>(rec.ExcludeAttr)) {
    // When no entry is left this returns ERROR_NO_MORE_FILES, and Name, Size, Time and Attr keep
    // the values of the entry before.
    if (!FindNextFileW(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
  }
  rec.Time = DosTimeOf(rec.FindData.ftLastWriteTime);
  rec.Size = (static_cast<int64_t>(rec.FindData.nFileSizeHigh) << 32) | rec.FindData.nFileSizeLow;
  rec.Attr = static_cast<int>(rec.FindData.dwFileAttributes);
  // The usual ASCII name without a call into the code page.
  const wchar_t* name = rec.FindData.cFileName;
  size_t n = 0;
  while (name[n] != 0 && name[n] < 0x80) ++n;
  if (name[n] == 0)
    rec.Name.assign(name, name + n);
  else
    rec.Name = PathTextOf(name);
  return 0;
}
}  // namespace

int FindFirst(const AnsiString& path, int attr, TSearchRec& rec) { return FindFirst(WidePathOf(path), attr, rec); }

int FindFirst(const WideString& pattern, int attr, TSearchRec& rec) {
  // Keeps the bits the caller did not ask for. With attr = faDirectory, folders are returned along
  // with files, while hidden and system entries are skipped. Read-only or archive bits never
  // exclude an entry.
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  rec.FindHandle = FindFirstFileW(pattern.c_str(), &rec.FindData);
  if (rec.FindHandle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  int result = FindMatchingFile(rec);
  // When nothing matches, the search is closed here, so the caller has to call FindClose only
  // after a result of 0.
  if (result != 0) FindClose(rec);
  return result;
}

int FindNext(TSearchRec& rec) {
  // After FindClose or a failed FindFirst the record holds no search, and this answers as if it
  // had reached its end.
  if (rec.FindHandle == INVALID_HANDLE_VALUE) return ERROR_NO_MORE_FILES;
  if (!FindNextFileW(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
  return FindMatchingFile(rec);
}

void FindClose(TSearchRec& rec) {
  if (rec.FindHandle != INVALID_HANDLE_VALUE) ::FindClose(rec.FindHandle);
  // Marks the record as closed, so a second call does nothing.
  rec.FindHandle = INVALID_HANDLE_VALUE;
}

}  // namespace kelnor
