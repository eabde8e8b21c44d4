#include "Files.h"

namespace kelnor {

// Note: windows.h makes DeleteFile a macro, so our DeleteFile is spelled
// DeleteFileA in this namespace; the system functions are called with ::.

bool FileExists(const AnsiString& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const AnsiString& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const AnsiString& path) {
  AnsiString dir = ExcludeTrailingPathDelimiter(path);
  if (dir.empty()) return !path.empty() && DirectoryExists(path);  // "\" is the root of the drive
  if (DirectoryExists(dir)) return true;
  // A drive or a share root cannot be made; it exists or it does not.
  if (ExtractFileDrive(dir) == dir) return false;
  AnsiString parent = ExtractFilePath(dir);
  if (!parent.empty() && parent != dir && ExcludeTrailingPathDelimiter(parent) != dir &&
      !ForceDirectories(parent))
    return false;
  return CreateDir(dir) || DirectoryExists(dir);
}

bool CreateDir(const AnsiString& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }
bool RemoveDir(const AnsiString& path) { return RemoveDirectoryA(path.c_str()) != FALSE; }
bool DeleteFile(const AnsiString& path) { return ::DeleteFileA(path.c_str()) != FALSE; }

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
  return MoveFileA(oldName.c_str(), newName.c_str()) != FALSE;
}

bool CopyFileTo(const AnsiString& source, const AnsiString& target, bool failIfExists) {
  return CopyFileA(source.c_str(), target.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

int64_t FileSizeOf(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

AnsiString GetCurrentDir() {
  DWORD n = GetCurrentDirectoryA(0, nullptr);
  if (n == 0) return AnsiString();
  AnsiString s(n, '\0');
  n = GetCurrentDirectoryA(n, s.data());
  s.resize(n);
  return s;
}

bool SetCurrentDir(const AnsiString& dir) { return SetCurrentDirectoryA(dir.c_str()) != FALSE; }

AnsiString GetTempDir() {
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n == 0 || n > sizeof buffer) return AnsiString();
  return IncludeTrailingPathDelimiter(AnsiString(buffer, n));
}

AnsiString ExpandFileName(const AnsiString& path) {
  if (path.empty()) return GetCurrentDir();
  DWORD n = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  AnsiString s(n, '\0');
  n = GetFullPathNameA(path.c_str(), n, s.data(), nullptr);
  s.resize(n);
  return s;
}

// ---- Path splitting -----------------------------------------------------------
AnsiString ExtractFilePath(const AnsiString& path) { return Copy(path, 1, LastDelimiter("\\:", path)); }

AnsiString ExtractFileDir(const AnsiString& path) {
  int i = LastDelimiter("\\:", path);
  // "C:\a\b.txt" -> "C:\a", but "C:\b.txt" -> "C:\" keeps the root.
  if (i > 1 && path[static_cast<size_t>(i - 1)] == PathDelim && path[static_cast<size_t>(i - 2)] != PathDelim &&
      path[static_cast<size_t>(i - 2)] != DriveDelim)
    --i;
  return Copy(path, 1, i);
}

AnsiString ExtractFileName(const AnsiString& path) {
  return Copy(path, LastDelimiter("\\:", path) + 1, Length(path));
}

AnsiString ExtractFileExt(const AnsiString& path) {
  int i = LastDelimiter(".\\:", path);
  if (i > 0 && path[static_cast<size_t>(i - 1)] == '.') return Copy(path, i, Length(path));
  return AnsiString();
}

AnsiString ExtractFileDrive(const AnsiString& path) {
  if (path.size() >= 2 && path[1] == DriveDelim) return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == PathDelim && path[1] == PathDelim) {
    // "\\server\share" up to the delimiter after the share name.
    size_t p = path.find(PathDelim, 2);
    if (p == AnsiString::npos) return path;
    p = path.find(PathDelim, p + 1);
    return p == AnsiString::npos ? path : path.substr(0, p);
  }
  return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext) {
  int i = LastDelimiter(".\\:", path);
  if (i == 0 || path[static_cast<size_t>(i - 1)] != '.') i = Length(path) + 1;
  return Copy(path, 1, i - 1) + ext;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
  return IsPathDelimiter(path, Length(path)) ? path : path + PathDelim;
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
  return IsPathDelimiter(path, Length(path)) ? path.substr(0, path.size() - 1) : path;
}

bool IsPathDelimiter(const AnsiString& s, int index) {
  return index >= 1 && index <= Length(s) && s[static_cast<size_t>(index - 1)] == PathDelim;
}

// ---- Attributes and dates ------------------------------------------------------
int FileGetAttr(const AnsiString& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(a);
}

int FileSetAttr(const AnsiString& path, int attr) {
  if (SetFileAttributesA(path.c_str(), static_cast<DWORD>(attr))) return 0;
  return static_cast<int>(GetLastError());
}

namespace {
// The DOS date-time of a UTC file time, in local time; -1 when it has none.
int32_t DosTimeOf(const FILETIME& utc) {
  FILETIME local;
  WORD date, time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}
}  // namespace

int32_t FileAge(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return DosTimeOf(data.ftLastWriteTime);
}

bool FileAge(const AnsiString& path, TDateTime& dt) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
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
  if (!DosDateTimeToFileTime(static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF), &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    return ERROR_INVALID_PARAMETER;
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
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
    if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
  }
  rec.Time = DosTimeOf(rec.FindData.ftLastWriteTime);
  rec.Size = (static_cast<int64_t>(rec.FindData.nFileSizeHigh) << 32) | rec.FindData.nFileSizeLow;
  rec.Attr = static_cast<int>(rec.FindData.dwFileAttributes);
  rec.Name = rec.FindData.cFileName;
  return 0;
}
}  // namespace

int FindFirst(const AnsiString& path, int attr, TSearchRec& rec) {
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  rec.FindHandle = FindFirstFileA(path.c_str(), &rec.FindData);
  if (rec.FindHandle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  int result = FindMatchingFile(rec);
  if (result != 0) FindClose(rec);
  return result;
}

int FindNext(TSearchRec& rec) {
  if (rec.FindHandle == INVALID_HANDLE_VALUE) return ERROR_NO_MORE_FILES;
  if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
  return FindMatchingFile(rec);
}

void FindClose(TSearchRec& rec) {
  if (rec.FindHandle != INVALID_HANDLE_VALUE) ::FindClose(rec.FindHandle);
  rec.FindHandle = INVALID_HANDLE_VALUE;
}

}  // namespace kelnor
