// Wide-or-ANSI wrappers of Windows functions: on a Unicode platform each calls
// the W function with the UTF-16 text; elsewhere the text is converted to the
// system ANSI code page, the A function is called and results are widened.
#pragma once

#include <windows.h>

namespace kelnor {

// The ANSI path converts the text up to its terminator (count is not used).
BOOL WideExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                    const INT* dx);
BOOL WideSetWindowText(HWND wnd, LPCWSTR text);
DWORD WideGetFullPathName(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
HANDLE WideCreateFile(LPCWSTR fileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE WideFindFirstFile(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// The ANSI path takes the first count units (all when -1).
int WideDrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
// As CharUpperW: an argument whose high bits are zero is one character and
// the result is a character; otherwise a buffer upper-cased in place.
LPWSTR WideCharUpper(LPWSTR text);
DWORD WideCharUpperBuff(LPWSTR text, DWORD length);
// A string-table entry; with no buffer or max <= 0, the entry's length; the
// buffer always gets a terminator.
int WideLoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int max);

}  // namespace kelnor
