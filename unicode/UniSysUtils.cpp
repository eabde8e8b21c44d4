/*
 * Detects the Windows version, keeps the answers in global flags, and builds error texts, paths,
 * file handles and character checks on the system calls. StartUniSysUtils fills the flags from
 * UniPlatformVersion, and the message lookup then picks its W or A call by UnicodePlatform. The
 * file helpers report failure through their result (an invalid handle, false, an empty path),
 * while WideWin32Check turns a zero result into an exception.
 */
#include "UniSysUtils.h"

#include <string>

#include "framework/base/Seams.h"
#include "UniSystem.h"
#include "UniWindows.h"

namespace kelnor {

KELNOR_IMPLEMENT(EUniError, Exception)
KELNOR_IMPLEMENT(EUniGeneralError, EUniError)
KELNOR_IMPLEMENT(EUniInternalError, EUniError)

bool UnicodePlatform = true;
bool WinXPOrLater = true;
bool Win2003OrLater = true;
bool WinVistaOrLater = true;
bool FarEastLocale = false;

OSVERSIONINFOEXA UniPlatformVersion() {
  OSVERSIONINFOEXA v{};
  // GetVersionExA tells the structure's variants apart by this size, so it must be set before the
  // call.
  v.dwOSVersionInfoSize = sizeof(v);
  if (Seams().OSVersion)
    v = Seams().OSVersion();
  else
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v));
  return v;
}

void StartUniSysUtils() {
  OSVERSIONINFOEXA v = UniPlatformVersion();
  DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
  UnicodePlatform = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // Version 5.1 sets only the first of these three flags, 5.2 the first two, and 6.0 all three
  // through the major number alone.
  WinXPOrLater = (major == 5 && minor >= 1) || major > 5;
  Win2003OrLater = (major == 5 && minor >= 2) || major > 5;
  WinVistaOrLater = major > 5;
  FarEastLocale = GetSystemMetrics(SM_DBCSENABLED) != 0;
}

WideString WideFormatModuleMessage(const WideString& source, HMODULE module, DWORD code) {
  // No insert arguments are passed, so placeholders such as %1 must stay in the text unexpanded.
  // With a module, its message table is searched before the system's.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  WideString text;
  if (UnicodePlatform) {
    wchar_t buffer[256];
    DWORD n = FormatMessageW(flags, module, code, 0, buffer, 256, nullptr);
    text.assign(buffer, n);
  } else {
    char buffer[256];
    DWORD n = FormatMessageA(flags, module, code, 0, buffer, 256, nullptr);
    text = CodePageToWide(std::string(buffer, n), CP_ACP);
  }
  // The trim only decides whether anything printable is there; the returned text keeps its line
  // end. A failed lookup has n = 0 and counts as empty too.
  size_t first = 0, last = text.size();
  while (first < last && text[first] < 33) ++first;
  while (last > first && text[last - 1] < 33) --last;
  if (first == last) {
    // The code is printed as a signed number: 0x80004005 from "system" gives "Unspecified error
    // (-2147467259) from system."
    std::string s = "Unspecified error (" + std::to_string(static_cast<int>(code)) + ") from ";
    text = CodePageToWide(s, CP_ACP) + source + L".";
  }
  return text;
}

WideString WideSysErrorMessage(DWORD code) { return WideFormatModuleMessage(L"system", nullptr, code); }

DWORD WideWin32Check(DWORD result) {
  // The exception is built from the thread's last error, so no other system call may come between
  // the failing one and this check.
  if (result == 0) RaiseLastOSError();
  return result;
}

WideString WideExpandFileName(const WideString& fileName) {
  // A full path longer than the usual 260 units is asked for again with the
  // size the system reported, instead of being cut or read past the buffer.
  std::wstring buffer(MAX_PATH, L'\0');
  wchar_t* filePart = nullptr;
  DWORD n = WideGetFullPathName(fileName.c_str(), MAX_PATH, buffer.data(), &filePart);
  // On success n is the length without the null; when the buffer is too small it is the size
  // needed. A 300-unit path reports 301 first, then 300. A failure, or a path that grew between
  // the calls, gives an empty string.
  if (n >= MAX_PATH) {
    buffer.assign(n + 1, L'\0');
    n = WideGetFullPathName(fileName.c_str(), n + 1, buffer.data(), &filePart);
    if (n > buffer.size()) n = 0;
  }
  buffer.resize(n);
  return buffer;
}

HANDLE WideFileCreate(const WideString& fileName) {
  return WideCreateFile(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE WideFileOpen(const WideString& fileName, unsigned mode) {
  static const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The low two bits select the access and bits 4 to 7 the sharing: mode 0x20 gives 0 and 2,
  // GENERIC_READ with FILE_SHARE_READ. 0x50 gives share 5 and is refused.
  unsigned access = mode & 3, share = (mode & 0xF0) >> 4;
  if (access > 2 || share > 4) {  // no such mode: refuse rather than guess
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return WideCreateFile(fileName.c_str(), kAccess[access], kShare[share], nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WideFileExists(const WideString& fileName) {
  // A name with wildcards is a pattern, not a file: a match of the pattern
  // must not count as the file existing.
  size_t namePart = fileName.find_last_of(L"\\/:");
  namePart = namePart == WideString::npos ? 0 : namePart + 1;
  if (fileName.find_first_of(L"*?", namePart) != WideString::npos) return false;
  WIN32_FIND_DATAW data;
  HANDLE h = WideFindFirstFile(fileName.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::FindClose(h);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsWideCharMappable(wchar_t c) {
  // Without WC_NO_BEST_FIT_CHARS the system would map alpha to "a" without
  // reporting the default character, and the character would not survive.
  BOOL usedDefault = FALSE;
  // With no output buffer the call only measures, yet it still reports whether the default
  // character was needed.
  WideCharToMultiByte(DefaultUserCodePage, WC_NO_BEST_FIT_CHARS, &c, 1, nullptr, 0, nullptr, &usedDefault);
  return !usedDefault;
}

}  // namespace kelnor
