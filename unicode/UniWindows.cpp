/*
 * Chooses between the W and A form of a Windows call by testing UnicodePlatform on each call. On
 * the A path text goes through Narrow before the call, and what comes back goes through Widen,
 * with lengths and positions recomputed because a character may take a different number of bytes
 * than units. String loading differs: it can read the resource table itself, which is UTF-16 on
 * either path.
 */
#include "UniWindows.h"

#include <cstring>
#include <string>
#include <vector>

#include "UniSysUtils.h"
#include "UniSystem.h"
#include "UniWideStrUtils.h"

namespace kelnor {

namespace {

std::string Narrow(const WideString& s) { return WideToCodePage(s, CP_ACP); }
WideString Widen(const std::string& s) { return CodePageToWide(s, CP_ACP); }
WideString WidenZ(const char* s) { return Widen(std::string(s)); }

// Reads entry `id` of a string table (blocks of 16 counted UTF-16 entries),
// never past the end of the resource.
int ReadStringTable(HINSTANCE instance, UINT id, LPWSTR buffer, int max, bool wide) {
  // Ids with the high word FFFF count as negative and are negated, so FFFFFFFF becomes 1.
  if ((id >> 16) == 0xFFFF) id = 0u - id;
  // Blocks are numbered from 1: id 35 is in block 3 (35 / 16 + 1), at entry 35 & 15 = 3.
  WORD block = static_cast<WORD>((id >> 4) + 1);
  HRSRC res = wide ? FindResourceW(instance, MAKEINTRESOURCEW(block), MAKEINTRESOURCEW(6))
                   : FindResourceA(instance, MAKEINTRESOURCEA(block), MAKEINTRESOURCEA(6));
  if (!res) return 0;
  HGLOBAL global = LoadResource(instance, res);
  if (!global) return 0;
  const auto* p = static_cast<const WORD*>(LockResource(global));
  if (!p) return 0;
  const WORD* end = p + SizeofResource(instance, res) / 2;
  for (UINT i = 0; i < (id & 15); ++i) {
    if (p >= end) return 0;
    // Each entry is a length word followed by that many units; an empty entry is just a zero word,
    // so this moves on by one.
    p += 1 + *p;
  }
  if (p >= end) return 0;
  int length = *p++;
  // A length that runs past the resource is cut to the words that remain.
  if (p + length > end) length = static_cast<int>(end - p);
  if (!buffer || max <= 0) return length;
  // One unit is kept for the terminator: a 10-unit entry with max 5 gives 4 units and returns 4.
  int n = length < max - 1 ? length : max - 1;
  std::memcpy(buffer, p, n * sizeof(wchar_t));
  buffer[n] = 0;
  return n;
}

}  // namespace

BOOL WideExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                    const INT* dx) {
  if (UnicodePlatform) return ExtTextOutW(dc, x, y, options, rect, text, count, dx);
  // Never more than count units: the spacing array dx has count entries.
  WideString w;
  if (text)
    for (UINT i = 0; i < count && text[i]; ++i) w += text[i];
  std::string a = Narrow(w);
  // The A function counts bytes, so the length comes from the converted string and not from count.
  return ExtTextOutA(dc, x, y, options, rect, a.c_str(), static_cast<UINT>(a.size()), dx);
}

BOOL WideSetWindowText(HWND wnd, LPCWSTR text) {
  if (UnicodePlatform) return SetWindowTextW(wnd, text);
  // The converted string is a temporary that lives until the whole call expression ends, so its
  // pointer stays valid during the call.
  return SetWindowTextA(wnd, text ? Narrow(text).c_str() : nullptr);
}

DWORD WideGetFullPathName(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (UnicodePlatform) return GetFullPathNameW(fileName, bufferLength, buffer, filePart);
  std::string name = Narrow(fileName);
  std::vector<char> ansi(520);
  char* ansiFilePart = nullptr;
  DWORD n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(ansi.size()), ansi.data(), &ansiFilePart);
  // On success the A function returns the length without terminator, which is below the buffer
  // size; otherwise it returns the size needed.
  if (n >= ansi.size()) {  // longer than 520 bytes: ask again with room for it
    ansi.assign(n + 1, '\0');
    // The second call also sets ansiFilePart again, since the assign may have moved the buffer it
    // pointed into.
    n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(ansi.size()), ansi.data(), &ansiFilePart);
    if (n >= ansi.size()) n = 0;
  }
  if (filePart) *filePart = nullptr;
  if (n == 0) return 0;
  WideString full = Widen(std::string(ansi.data(), n));
  // The strict comparison leaves room for the terminator: a 10-unit path needs bufferLength 11,
  // and with less the function returns 11.
  if (full.size() < bufferLength) {
    WideStrPCopy(buffer, full);
    // The byte offset of the file part is no unit offset in a double-byte code page, so the prefix
    // is widened and measured: 5 bytes with one two-byte character are 4 units.
    if (filePart && ansiFilePart)
      *filePart = buffer + Widen(std::string(ansi.data(), ansiFilePart - ansi.data())).size();
    return static_cast<DWORD>(full.size());
  }
  if (bufferLength != 0) buffer[0] = 0;
  return static_cast<DWORD>(full.size() + 1);
}

HANDLE WideCreateFile(LPCWSTR fileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (UnicodePlatform)
    return CreateFileW(fileName, access, share, security, disposition, flags, templateFile);
  return CreateFileA(Narrow(fileName).c_str(), access, share, security, disposition, flags, templateFile);
}

HANDLE WideFindFirstFile(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (UnicodePlatform) return FindFirstFileW(fileName, findData);
  WIN32_FIND_DATAA ansi{};
  HANDLE h = FindFirstFileA(Narrow(fileName).c_str(), &ansi);
  // When the search fails, findData is left untouched.
  if (h != INVALID_HANDLE_VALUE) {
    // Attributes, the three file times, the size and the reserved words.
    std::memcpy(findData, &ansi, 44);
    WideString name = WidenZ(ansi.cFileName), alt = WidenZ(ansi.cAlternateFileName);
    // The limits leave out the terminator: 259 units and 13 units fill the arrays of 260 and 14
    // exactly.
    WideStrLCopy(findData->cFileName, name.c_str(), MAX_PATH - 1);
    WideStrLCopy(findData->cAlternateFileName, alt.c_str(), 13);
  }
  return h;
}

int WideDrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (UnicodePlatform) return DrawTextW(dc, text, count, rect, format);
  WideString w = count < 0 ? WideString(text) : WideString(text, count);
  std::string a = Narrow(w);
  std::vector<char> buffer(a.begin(), a.end());
  buffer.resize(a.size() + 5, '\0');  // DT_MODIFYSTRING may add an ellipsis
  // The zeros added by the resize also end the text, which is why -1 can stand for its length.
  return DrawTextA(dc, buffer.data(), -1, rect, format);
}

LPWSTR WideCharUpper(LPWSTR text) {
  if (UnicodePlatform) return CharUpperW(text);
  if ((reinterpret_cast<uintptr_t>(text) >> 16) == 0) {
    wchar_t c = static_cast<wchar_t>(reinterpret_cast<uintptr_t>(text));
    if (IsWideCharMappable(c)) {
      std::string a = Narrow(WideString(1, c));
      // The character is passed as a one-character string, so a double-byte character is
      // upper-cased as a whole.
      CharUpperA(a.data());
      WideString upper = Widen(a);
      // Any result other than exactly one unit is dropped and the character stays as it was.
      if (upper.size() == 1) c = upper[0];
    }
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(c));
  }
  // Each unit is passed as a value below 65536, so the nested call takes the single-character
  // branch above and goes no deeper.
  for (wchar_t* p = text; *p; ++p)
    *p = static_cast<wchar_t>(reinterpret_cast<uintptr_t>(WideCharUpper(reinterpret_cast<LPWSTR>(
        static_cast<uintptr_t>(*p)))));
  return text;
}

DWORD WideCharUpperBuff(LPWSTR text, DWORD length) {
  if (UnicodePlatform) return CharUpperBuffW(text, length);
  // Runs over exactly length units; a zero unit does not stop it, unlike the loop in
  // WideCharUpper.
  for (DWORD i = 0; i < length; ++i)
    text[i] = static_cast<wchar_t>(
        reinterpret_cast<uintptr_t>(WideCharUpper(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(text[i])))));
  return length;
}

int WideLoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int max) {
  // The W function with max 0 would store a pointer into the buffer, and with
  // max 1 it may leave the buffer without terminator; those cases read the
  // table on both paths.
  if (UnicodePlatform && buffer && max > 1) return LoadStringW(instance, id, buffer, max);
  // The last argument only selects the W or A resource lookup; the text is copied as UTF-16 and
  // never passes through the ANSI code page.
  return ReadStringTable(instance, id, buffer, max, UnicodePlatform);
}

}  // namespace kelnor
