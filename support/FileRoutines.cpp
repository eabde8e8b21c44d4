/*
 * Wraps Windows file, shell and COM calls in plain functions that keep no state between calls.
 * Failures come back as false or an empty string; only an empty path given to ForceDirectoryPath
 * throws. DeleteFileOrRecycle chooses between a direct delete and RecycleFiles, which takes its
 * shell flags from RecycleFlags.
 */
#include "support/FileRoutines.h"

#include <objbase.h>
#include <shlobj.h>

#include "framework/base/Files.h"
#include "framework/base/Seams.h"

namespace kelnor {

KELNOR_IMPLEMENT(EJclFileUtilsError, Exception)

bool IsExistingFile(const AnsiString& name) {
  if (name.empty()) return false;
  DWORD attr = GetFileAttributesW(WidePathOf(name).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsExistingDirectory(const AnsiString& name) {
  DWORD attr = GetFileAttributesW(WidePathOf(name).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would pass
  // as a folder.
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FILEOP_FLAGS RecycleFlags(TRecycleOptions options) {
  unsigned flags = 0;
  if (options & roSilent) flags |= FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  if (options & roAllowUndo) flags |= FOF_ALLOWUNDO;
  if (options & roFilesOnly) flags |= FOF_FILESONLY;
  return static_cast<FILEOP_FLAGS>(flags);
}

bool RecycleFiles(HWND owner, const AnsiString& name, TRecycleOptions options) {
  // The seam hands back the shell's result, and turns an operation the
  // shell reports as aborted into an error code: only a finished delete
  // counts as success.
  int result = Seams().RecycleFiles(owner, {name}, RecycleFlags(options));
  return result == 0;
}

bool DeleteFileOrRecycle(const AnsiString& name, bool recycle) {
  if (recycle) return RecycleFiles(nullptr, name, roSilent | roAllowUndo | roFilesOnly);
  return DeleteFile(name);
}

AnsiString StripTrailingBackslash(const AnsiString& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

bool ForceDirectoryPath(const AnsiString& path) {
  if (path.empty()) throw EJclFileUtilsError("Unable to create directory");
  AnsiString dir = StripTrailingBackslash(path);
  AnsiString parent = ExtractFilePath(dir);
  // A bare drive such as C: ends the recursion without a look at the disk.
  if ((dir.size() == 2 && dir[1] == ':') || IsExistingDirectory(dir) || parent == dir) return true;
  if (parent.empty()) return CreateDir(dir);
  // The parent must exist before its child can be made. For C:\a\b with neither folder present,
  // the calls go down to C:, then C:\a and C:\a\b are made on the way back. A failure at one level
  // stops the levels below it.
  return ForceDirectoryPath(parent) && CreateDir(dir);
}

bool FreeItemIdList(LPITEMIDLIST& list) {
  if (!list) return true;
  IMalloc* malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc)) || !malloc) return false;
  bool freed = false;
  // DidAlloc gives 1 for the allocator's own block, 0 for a foreign one and -1 when it can't tell.
  // Only a sure yes frees the list; otherwise the pointer stays as it was.
  if (malloc->DidAlloc(list) > 0) {
    malloc->Free(list);
    list = nullptr;
    freed = true;
  }
  malloc->Release();
  return freed;
}

AnsiString WideToAnsiString(const WideString& text) {
  if (text.empty()) return AnsiString();
  // This call only measures. The length is passed in, so n counts no terminator.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return AnsiString();
  AnsiString out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool IsProgIdRegistered(const AnsiString& progId) {
  WideString wide = AnsiToWide(progId);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  return SUCCEEDED(hr);
}

bool IsExcelRegistered() { return IsProgIdRegistered("Excel.Application"); }

}  // namespace kelnor
