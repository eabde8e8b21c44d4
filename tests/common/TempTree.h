// A fresh folder under the temporary folder for one test, removed with
// everything in it at the end, and the file helpers the tests read and
// write it with.
#pragma once

#include <windows.h>

#include <string>

#include "framework/base/Files.h"
#include "framework/base/Stream.h"
#include "framework/base/SysUtils.h"

namespace kelnor::test {

// Removes dir (with trailing backslash) and everything below it, read-only
// files and names outside the code page included.
inline void RemoveTree(const AnsiString& dir) {
  TSearchRec rec;
  if (FindFirst(dir + "*.*", faAnyFile, rec) == 0) {
    do {
      if (rec.Name == "." || rec.Name == "..") continue;
      const AnsiString p = dir + rec.Name;
      FileSetAttr(p, faNormal);
      if (rec.Attr & faDirectory)
        RemoveTree(p + "\\");
      else
        kelnor::DeleteFile(p);
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  RemoveDir(ExcludeTrailingPathDelimiter(dir));
}

// The same by the wide calls, for trees with names outside the ANSI code
// page (which the narrow calls cannot reach); dir without trailing backslash.
inline void RemoveTreeWide(const WideString& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const WideString name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const WideString path = dir + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTreeWide(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

// Writes bytes to a file, replacing it; raises when the file cannot be made.
inline void WriteBytes(const AnsiString& path, const std::string& bytes) {
  TFileStream f(path, fmCreate);
  if (!bytes.empty()) f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The bytes of a file; empty when it cannot be read.
inline std::string ReadBytes(const AnsiString& path) {
  std::string data;
  HANDLE h = CreateFileW(WidePathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return data;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(h);
  return data;
}

// Writes bytes to folder + a relative path given wide, through the wide
// calls alone (so names outside the code page are made independently of
// the program's own path texts), creating its folders; false when the file
// system refused.
inline bool WriteWideBelow(const AnsiString& folder, const std::wstring& relative, const std::string& bytes = "x") {
  const std::wstring base = AnsiToWide(folder);
  for (size_t cut = relative.find(L'\\'); cut != std::wstring::npos; cut = relative.find(L'\\', cut + 1))
    CreateDirectoryW((base + relative.substr(0, cut)).c_str(), nullptr);
  HANDLE h =
      CreateFileW((base + relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(h);
  return ok;
}

// The bytes of folder + a relative path given wide, read through the wide
// calls alone; "(none)" when the file cannot be opened.
inline std::string ReadWideBelow(const AnsiString& folder, const std::wstring& relative) {
  HANDLE h = CreateFileW((AnsiToWide(folder) + relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(none)";
  std::string data;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(h);
  return data;
}

class TempTree {
 public:
  // The folder's name starts with prefix, then the process id and a count.
  explicit TempTree(const AnsiString& prefix = "kelnor_test_") {
    static int counter = 0;
    root_ = GetTempDir() + prefix + IntToStr(GetCurrentProcessId()) + "_" + IntToStr(++counter) + "\\";
    Remove();
    ForceDirectories(root_);
  }
  ~TempTree() { Remove(); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const AnsiString& Root() const { return root_; }  // with trailing backslash
  // Writes bytes to root + relative path, creating folders; the full path.
  AnsiString Write(const AnsiString& relative, const std::string& bytes = "x") const {
    const AnsiString path = root_ + relative;
    ForceDirectories(ExtractFileDir(path));
    WriteBytes(path, bytes);
    return path;
  }
  // Creates root + relative path; the full path with trailing backslash.
  AnsiString Mkdir(const AnsiString& relative) const {
    const AnsiString path = root_ + relative;
    ForceDirectories(path);
    return IncludeTrailingPathDelimiter(path);
  }

 private:
  // By the wide calls with the "\\?\" form, which also reach the names the
  // plain calls cannot (ending in a dot or blank, as the scan tests make):
  // a tree left behind would hand them to the next run's tree of the same
  // name.
  void Remove() const { RemoveTreeWide(L"\\\\?\\" + WidePathOf(ExcludeTrailingPathDelimiter(root_))); }
  AnsiString root_;
};

}  // namespace kelnor::test
