// The Unicode-platform switch and version flags, wide file helpers, the text
// of a system error code, and the layer's exception classes.
#pragma once

#include "framework/base/Exception.h"
#include "framework/base/SysUtils.h"  // WideUpperCase: the system's Unicode case mapping

namespace kelnor {

KELNOR_EXCEPTION(EUniError, Exception)
KELNOR_EXCEPTION(EUniGeneralError, EUniError)
KELNOR_EXCEPTION(EUniInternalError, EUniError)

// Fixed once by StartUniSysUtils (from the platform id and version of the
// OS-version seam) before any form exists; read-only afterwards. Until then
// they hold what every x64 Windows has: the wide functions, Vista or later.
extern bool UnicodePlatform;  // the NT family: call the W functions
extern bool WinXPOrLater;
extern bool Win2003OrLater;
extern bool WinVistaOrLater;
// A double-byte (Far-East) system locale. Read by the edits; a test may set
// it between StartUniSysUtils calls.
extern bool FarEastLocale;

// Sets the flags above. Runs at unit start; a test may run it again under a
// replaced OS-version seam to take the ANSI branches, and once more after.
void StartUniSysUtils();
// The platform facts the flags come from (the OS-version seam, else the system).
OSVERSIONINFOEXA UniPlatformVersion();

// FormatMessage of a system (or module) message code; the text stays as the
// system gives it, line end included; an empty text becomes
// "Unspecified error (<code>) from <source>.".
WideString WideFormatModuleMessage(const WideString& source, HMODULE module, DWORD code);
WideString WideSysErrorMessage(DWORD code);
// Nonzero passes through; zero raises the last-OS-error exception.
DWORD WideWin32Check(DWORD result);

// The full path of a file name (any length).
WideString WideExpandFileName(const WideString& fileName);
// CREATE_ALWAYS with read and write access, no sharing. INVALID_HANDLE_VALUE on failure.
HANDLE WideFileCreate(const WideString& fileName);
// OPEN_EXISTING with access and sharing from a file-stream mode word
// (fmOpenRead | fmShareDenyWrite, ...). INVALID_HANDLE_VALUE on failure.
HANDLE WideFileOpen(const WideString& fileName, unsigned mode);
// True for an existing file, false for a folder or nothing.
bool WideFileExists(const WideString& fileName);
// True when the unit converts to DefaultUserCodePage as itself: neither the
// default character nor a look-alike ("best fit") is needed.
bool IsWideCharMappable(wchar_t c);

}  // namespace kelnor
