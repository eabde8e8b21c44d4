/*
 * Wraps the Windows calls the toolbar needs: settings, monitor areas, ampersand and rotated text,
 * painting, drag frames, captions, mouse tracking and sounds. Functions that some systems lack are
 * looked up at run time and kept, the monitor, gradient and foreground ones behind Loaded(), and
 * callers get a fallback or no action when one is absent. Version tests go through MajorMinor and
 * IsNT. Most routines hold no state between calls; the exceptions are the looked-up functions, the
 * registry menu delay and the dither brush. Drawing routines put a device context back as they
 * found it before returning.
 */
#include "toolbar/TBUtils.h"

#include "framework/base/MessageQueue.h"

#include <mmsystem.h>

#include <atomic>
#include <cstring>

#include "framework/base/Registry.h"
#include "framework/base/Seams.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

namespace {

OSVERSIONINFOEXA Version() { return Seams().OSVersion(); }
bool IsNT() { return Version().dwPlatformId == VER_PLATFORM_WIN32_NT; }
// Puts the version in one comparable number: 4.10 becomes 410 and 5.1 becomes 501. It holds while
// the minor number stays below 100.
int MajorMinor() { return static_cast<int>(Version().dwMajorVersion * 100 + Version().dwMinorVersion); }

// Functions looked up at run time; the system may lack any of them.
struct TLoadedFunctions {
  using GradientFillProc = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
  using MonitorFromRectProc = HMONITOR(WINAPI*)(LPCRECT, DWORD);
  using MonitorFromPointProc = HMONITOR(WINAPI*)(POINT, DWORD);
  using MonitorFromWindowProc = HMONITOR(WINAPI*)(HWND, DWORD);
  using GetMonitorInfoProc = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);
  using LockSetForegroundWindowProc = BOOL(WINAPI*)(UINT);
  GradientFillProc gradientFill = nullptr;
  MonitorFromRectProc monitorFromRect = nullptr;
  MonitorFromPointProc monitorFromPoint = nullptr;
  MonitorFromWindowProc monitorFromWindow = nullptr;
  GetMonitorInfoProc getMonitorInfo = nullptr;
  LockSetForegroundWindowProc lockSetForegroundWindow = nullptr;

  TLoadedFunctions() {
    HMODULE user = GetModuleHandleA("user32.dll");
    // The library is never freed, since the pointer taken from it must stay valid for the life of
    // the program.
    if (MajorMinor() >= 410) {
      if (HMODULE msimg = LoadLibraryA("msimg32.dll"))
        gradientFill = reinterpret_cast<GradientFillProc>(reinterpret_cast<void*>(GetProcAddress(msimg, "GradientFill")));
    }
    monitorFromRect = reinterpret_cast<MonitorFromRectProc>(reinterpret_cast<void*>(GetProcAddress(user, "MonitorFromRect")));
    monitorFromPoint = reinterpret_cast<MonitorFromPointProc>(reinterpret_cast<void*>(GetProcAddress(user, "MonitorFromPoint")));
    monitorFromWindow = reinterpret_cast<MonitorFromWindowProc>(reinterpret_cast<void*>(GetProcAddress(user, "MonitorFromWindow")));
    getMonitorInfo = reinterpret_cast<GetMonitorInfoProc>(reinterpret_cast<void*>(GetProcAddress(user, "GetMonitorInfoA")));
    // The monitor functions are kept all together or not at all, so MultiMonitor need test only
    // getMonitorInfo to vouch for the other three.
    if (!monitorFromRect || !monitorFromPoint || !monitorFromWindow || !getMonitorInfo)
      monitorFromRect = nullptr, monitorFromPoint = nullptr, monitorFromWindow = nullptr, getMonitorInfo = nullptr;
    lockSetForegroundWindow =
        reinterpret_cast<LockSetForegroundWindowProc>(reinterpret_cast<void*>(GetProcAddress(user, "LockSetForegroundWindow")));
  }
  // The monitor count is asked on each call, so a monitor added or removed while the program runs
  // is noticed.
  bool MultiMonitor() const { return getMonitorInfo && GetSystemMetrics(SM_CMONITORS) > 1; }
};

// Built on the first call, so nothing is looked up before some routine needs it.
TLoadedFunctions& Loaded() {
  static TLoadedFunctions f;
  return f;
}

std::atomic<int> menuDelayRead{0};
int menuDelayCache = 0;

}  // namespace

// ---- System settings ---------------------------------------------------------

int ReadMenuShowDelayKey() {
  // A missing key or value gives the usual 400; a value that is there but cannot be read as a
  // number gives 0.
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return 400;
  char buf[33] = {};
  // One byte less than the buffer, which leaves room for the terminator written below; registry
  // text need not end in a zero.
  DWORD type = 0, size = 32;
  LONG r = RegQueryValueExA(key, "MenuShowDelay", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (r == ERROR_FILE_NOT_FOUND) return 400;
  if (r != ERROR_SUCCESS || type != REG_SZ) return 0;  // also a value longer than 32 bytes
  buf[size < 32 ? size : 32] = 0;
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  // The whole text must be a number: "250" gives 250, while "25x" and an empty text give 0.
  if (end == buf || *end != 0) return 0;
  return static_cast<int>(v);
}

int MenuOpenDelay() {
  if (MajorMinor() < 400) return 400;
  // The system's answer is asked each time, so a delay the user changes
  // while the program runs counts at once; only the registry fallback is
  // read once.
  int v = 0;
  if (!SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &v, 0)) {
    // The exchange lets one caller do the reading; later calls use the cached value until
    // ResetMenuOpenDelayCache clears the mark.
    if (menuDelayRead.exchange(1) == 0) menuDelayCache = ReadMenuShowDelayKey();
    v = menuDelayCache;
  }
  return v < 0 ? 0 : v;
}

void ResetMenuOpenDelayCache() { menuDelayRead = 0; }

bool IsWindowsXPOrLater() { return IsNT() && MajorMinor() > 500; }

bool AreFlatMenusEnabled() { return IsWindowsXPOrLater() && QuerySystemParam(SPI_GETFLATMENU, 0) != 0; }

bool AreMenuUnderlinesShown() {
  // Systems before 5.0 have no setting to hide the underlines, so they count as shown, as they do
  // when the query fails.
  if (!IsNT() || MajorMinor() < 500) return true;
  BOOL v = TRUE;
  if (!SystemParametersInfoA(SPI_GETKEYBOARDCUES, 0, &v, 0)) return true;
  return v != FALSE;
}

int QuerySystemParam(UINT action, int defaultValue) {
  int v = 0;
  return SystemParametersInfoA(action, 0, &v, 0) ? v : defaultValue;
}

bool GetNonClientMetrics(NONCLIENTMETRICSA& m) {
  // Cleared first, so that a field beyond the 340 bytes asked for reads as 0.
  std::memset(&m, 0, sizeof m);
  m.cbSize = 340;  // the record without the padded border of later systems
  // Older systems refuse a size that includes the later field, so the shorter size is passed on
  // all of them.
  return SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 340, &m, 0) != FALSE;
}

bool HasActiveWindow() { return GetActiveWindow() != nullptr; }

POINT GetMessagePoint() {
  DWORD p = GetMessagePos();
  // The casts keep the sign, needed for monitors left of or above the primary one: a word of
  // 0xFFF6 becomes -10, not 65526.
  return POINT{static_cast<short>(LOWORD(p)), static_cast<short>(HIWORD(p))};
}

// ---- Monitors ----------------------------------------------------------------

namespace {

// Describes the primary screen, which is the answer with a single monitor, without the monitor
// functions, or when a monitor cannot be queried.
RECT FallbackArea(bool workArea) {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (workArea) {
    RECT w;
    // If the work area cannot be had, the full screen stands in for it.
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &w, 0)) r = w;
  }
  return r;
}

RECT MonitorArea(HMONITOR m, bool workArea) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Callers must have passed the MultiMonitor test, because getMonitorInfo is called here without
  // a check for null.
  if (!m || !Loaded().getMonitorInfo(m, &mi)) return FallbackArea(workArea);
  return workArea ? mi.rcWork : mi.rcMonitor;
}

}  // namespace

RECT GetRectOfMonitorNearRect(const RECT& r, bool workArea) {
  if (!Loaded().MultiMonitor()) return FallbackArea(workArea);
  return MonitorArea(Loaded().monitorFromRect(&r, MONITOR_DEFAULTTONEAREST), workArea);
}

RECT GetRectOfMonitorNearPoint(POINT p, bool workArea) {
  if (!Loaded().MultiMonitor()) return FallbackArea(workArea);
  return MonitorArea(Loaded().monitorFromPoint(p, MONITOR_DEFAULTTONEAREST), workArea);
}

RECT GetRectOfMonitorOfWindow(HWND wnd, bool workArea) {
  if (!Loaded().MultiMonitor()) return FallbackArea(workArea);
  return MonitorArea(Loaded().monitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), workArea);
}

// ---- Text --------------------------------------------------------------------

AnsiString RemoveAmpersands(const AnsiString& s) {
  AnsiString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Both bytes of a double-byte character are copied together, so that the second is never taken
    // for a lead byte itself. A lead byte at the very end has no partner and is handled as a
    // single character.
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < s.size()) {
      out += c;
      out += s[++i];
      continue;
    }
    // "Save && E&xit" becomes "Save & Exit"; a single ampersand at the end is dropped.
    if (c == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];  // a doubled one leaves one
      continue;
    }
    out += c;
  }
  return out;
}

// The reverse of RemoveAmpersands: "A&B" becomes "A&&B", which shows as "A&B" again where
// ampersands mark accelerators.
AnsiString DoubleAmpersands(const AnsiString& s) {
  AnsiString out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size()) {
      out += s[i];
      out += s[++i];
      continue;
    }
    if (s[i] == '&') out += '&';
    out += s[i];
  }
  return out;
}

namespace {

// Whether the byte at pos is the trail byte of a double-byte character.
bool IsTrailByte(const AnsiString& s, size_t pos) {
  bool trail = false;
  for (size_t i = 0; i < pos; ++i) {
    if (trail)
      trail = false;
    else if (IsDBCSLeadByte(static_cast<BYTE>(s[i])))
      trail = true;
  }
  return trail;
}

}  // namespace

AnsiString DropTrailingColonOrEllipsis(const AnsiString& s) {
  const size_t n = s.size();
  // The length tests keep a text that is nothing but a colon or an ellipsis. At most one ending
  // goes: "Open...:" becomes "Open...".
  if (n >= 2 && s[n - 1] == ':' && !IsTrailByte(s, n - 1)) return s.substr(0, n - 1);
  if (n >= 4 && s.compare(n - 3, 3, "...") == 0 && !IsTrailByte(s, n - 3)) return s.substr(0, n - 3);
  return s;
}

WideString DropTrailingColonOrEllipsis(const WideString& s) {
  const size_t n = s.size();
  // The same rules as for the narrow form, but without the trail byte test, since no double-byte
  // pairs occur here.
  if (n >= 2 && s[n - 1] == L':') return s.substr(0, n - 1);
  if (n >= 4 && s.compare(n - 3, 3, L"...") == 0) return s.substr(0, n - 3);
  return s;
}

// Returns the character after the last single ampersand, or 0 if there is none: "&File &Open"
// gives 'O'.
char FindAccelChar(const AnsiString& s) {
  char found = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(s[i]))) {
      ++i;
      continue;
    }
    if (s[i] != '&') continue;
    // A single ampersand at the end marks nothing.
    if (i + 1 >= s.size()) break;
    if (s[i + 1] == '&') {
      ++i;  // a doubled ampersand is text
      continue;
    }
    found = s[i + 1];
  }
  return found;
}

WideString RemoveAmpersands(const WideString& s) {
  WideString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&') {
      if (i + 1 < s.size() && s[i + 1] == L'&') out += s[++i];  // a doubled one leaves one
      continue;
    }
    out += s[i];
  }
  return out;
}

// As in the narrow form the last mark wins, and 0 means no accelerator.
wchar_t FindAccelChar(const WideString& s) {
  wchar_t found = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != L'&') continue;
    if (i + 1 >= s.size()) break;
    if (s[i + 1] == L'&') {
      ++i;  // a doubled ampersand is text
      continue;
    }
    found = s[i + 1];
  }
  return found;
}

char LowerChar(char c) {
  char buf[2] = {c, 0};
  // Uses the system's rules for the user's language, not the C library's; the length of 1 limits
  // it to the one byte.
  CharLowerBuffA(buf, 1);
  return buf[0];
}

SIZE TextExtent(HDC dc, const WideString& text) {
  // Starts at zero, so a failed measurement counts as no width.
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  return sz;
}

int MeasureTextWidth(HDC dc, const WideString& text, bool withoutAmpersands) {
  return TextExtent(dc, withoutAmpersands ? RemoveAmpersands(text) : text).cx;
}

// The rectangle is passed by reference because DT_CALCRECT makes DrawTextW write the measured size
// into it.
int DrawTextStr(HDC dc, const WideString& text, RECT& r, UINT format) {
  return DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

void TextOutStr(HDC dc, int x, int y, const WideString& text) {
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

namespace {
int CALLBACK FontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM data) {
  *reinterpret_cast<bool*>(data) = true;
  // Zero stops the enumeration; one match is enough.
  return 0;
}
}  // namespace

bool FontExists(HDC dc, const AnsiString& face) {
  bool found = false;
  EnumFontFamiliesA(dc, face.c_str(), &FontFound, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Builds a turned copy of the font now selected in dc. The caller owns the result and must delete
// it.
HFONT CreateRotatedFont(HDC dc) {
  LOGFONTA lf{};
  GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
  // In tenths of a degree, so 270 degrees: the text runs downwards.
  lf.lfEscapement = 2700;
  lf.lfOrientation = 2700;
  // Asks for TrueType fonts only, because bitmap fonts cannot be turned.
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  if (lstrcmpiA(lf.lfFaceName, "MS Sans Serif") == 0 || lstrcmpiA(lf.lfFaceName, "Microsoft Sans Serif") == 0) {
    // The bitmap face cannot turn; keep the character height of the one it replaces.
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // A negative height means character height without the internal leading: a cell of 13 with a
    // leading of 2 gives -11.
    lf.lfHeight = -(tm.tmHeight - tm.tmInternalLeading);
    lstrcpynA(lf.lfFaceName, IsNT() && MajorMinor() >= 500 ? "Tahoma" : "Arial", LF_FACESIZE);
  }
  AnsiString vertical = AnsiString("@") + lf.lfFaceName;
  // Faces whose name starts with "@" have East Asian characters turned for vertical text. The name
  // is used only if it fits with its terminator and such a face is installed.
  if (vertical.size() < LF_FACESIZE && FontExists(dc, vertical)) lstrcpynA(lf.lfFaceName, vertical.c_str(), LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

// Expects the font from CreateRotatedFont to be selected in dc already. Text is centred both ways
// in r, and the underline is drawn by hand since TextOutW knows no accelerators.
void DrawRotatedText(HDC dc, const WideString& text, const RECT& r, UINT format) {
  // Remove the ampersands, noting where the accelerator is.
  WideString plain;
  int accelPos = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) {
      ++i;
      // The position is counted in the text without marks, because the measuring below uses that
      // text. If there are several marks the last one wins.
      if (text[i] != L'&') accelPos = static_cast<int>(plain.size());
    }
    plain += text[i];
  }
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SIZE ext = TextExtent(dc, plain);
  const int fontHeight = tm.tmHeight;
  // Turned 270 degrees: text runs downwards, its top to the right.
  int x = r.left + ((r.right - r.left) - fontHeight) / 2;
  // The text length runs along y and the font height along x. In a box 20 wide and 100 high, a
  // font height of 14 and a length of 60 give offsets of 3 and 20.
  int y = r.top + ((r.bottom - r.top) - ext.cx) / 2;
  // With the text turned, its bottom edge is on the left, so x can be the left edge of the column.
  UINT oldAlign = SetTextAlign(dc, TA_BOTTOM);
  TextOutStr(dc, x, y, plain);
  SetTextAlign(dc, oldAlign);
  if (accelPos >= 0 && !(format & DT_HIDEPREFIX)) {
    int before = TextExtent(dc, plain.substr(0, static_cast<size_t>(accelPos))).cx;
    int width = TextExtent(dc, plain.substr(static_cast<size_t>(accelPos), 1)).cx;
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HGDIOBJ old = SelectObject(dc, pen);
    // The baseline lies tmDescent to the right of x, and two pixels further left is just below the
    // letters. The line then runs down beside the marked character.
    int lx = x + tm.tmDescent - 2;
    MoveToEx(dc, lx, y + before, nullptr);
    LineTo(dc, lx, y + before + width);
    // The pen must leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// ---- Drawing and windows -----------------------------------------------------

LRESULT HandleWMPrint(HWND wnd, TMessage& message, TNonClientPaintProc nonClientPaint, TObject* sender) {
  HDC dc = reinterpret_cast<HDC>(message.WParam);
  const LPARAM flags = message.LParam;
  // The only case that returns 0, meaning nothing was printed.
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(wnd)) return 0;
  if ((flags & PRF_NONCLIENT) && nonClientPaint) {
    int saved = SaveDC(dc);
    nonClientPaint(wnd, dc, sender);
    RestoreDC(dc, saved);
  }
  RECT wr;
  GetWindowRect(wnd, &wr);
  POINT origin{0, 0};
  ClientToScreen(wnd, &origin);
  // Distance from the window's corner to its client area; a border of 4 and a caption of 19 above
  // the client give 4 and 23.
  const POINT offset{origin.x - wr.left, origin.y - wr.top};
  if (flags & PRF_CLIENT) {
    int saved = SaveDC(dc);
    // When the frame is printed too, the window's corner is at the origin, so the client part has
    // to move in by the offset.
    if (flags & PRF_NONCLIENT) OffsetWindowOrgEx(dc, -offset.x, -offset.y, nullptr);
    if (flags & PRF_ERASEBKGND) SendMessageA(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageA(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
    RestoreDC(dc, saved);
  }
  int outer = SaveDC(dc);
  OffsetWindowOrgEx(dc, -offset.x, -offset.y, nullptr);
  // Prints one window at its place relative to wnd. The state saved for each one keeps its origin
  // and clipping from reaching the next.
  auto printOne = [&](HWND child, LPARAM childFlags) {
    RECT cr;
    GetWindowRect(child, &cr);
    MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&cr), 2);
    int s = SaveDC(dc);
    POINT org;
    GetWindowOrgEx(dc, &org);
    // Moves the origin so the child draws from 0,0. With the origin at -4,-23 and a child at 10,20
    // it becomes -14,-43, and the child lands at 14,43.
    SetWindowOrgEx(dc, org.x - cr.left, org.y - cr.top, nullptr);
    // Must follow the change of origin, as the rectangle is given in the child's own coordinates.
    IntersectClipRect(dc, 0, 0, cr.right - cr.left, cr.bottom - cr.top);
    SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), childFlags);
    RestoreDC(dc, s);
  };
  if (flags & PRF_CHILDREN) {
    // Visibility is tested here, so the flag for it is taken out, and each child is asked for its
    // frame, background, client area and own children.
    for (HWND c = GetWindow(wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (IsWindowVisible(c) && GetParent(c) == wnd)
        printOne(c, (flags | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN) & ~PRF_CHECKVISIBLE);
  }
  if (flags & PRF_OWNED) {
    struct Ctx {
      HWND owner;
      std::vector<HWND> found;
    } ctx{wnd, {}};
    // The windows are collected first and printed after the enumeration, so no message is sent
    // from inside the callback. Only windows of the calling thread are looked at.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
          auto* c = reinterpret_cast<Ctx*>(p);
          if (GetWindow(h, GW_OWNER) == c->owner && IsWindowVisible(h)) c->found.push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    for (HWND h : ctx.found) printOne(h, flags);
  }
  RestoreDC(dc, outer);
  return 1;
}

// Passes the print request on as a paint message whose WParam is the device context, so one
// handler serves both painting and printing.
void HandleWMPrintClient(TMessage& message, const TPaintHandler& paintHandler) {
  TMessage paint;
  paint.Msg = WM_PAINT;
  paint.WParam = message.WParam;
  if (paintHandler) paintHandler(paint);
}

void ClipToNCUpdateRegion(HWND wnd, HDC dc, HRGN region) {
  if (reinterpret_cast<UINT_PTR>(region) <= 1) return;  // the whole window
  RECT wr;
  GetWindowRect(wnd, &wr);
  // If the region cannot be selected, the whole window rectangle is used instead. Selecting copies
  // the region, so it can be deleted at once.
  if (SelectClipRgn(dc, region) == ERROR) {
    HRGN r = CreateRectRgn(wr.left, wr.top, wr.right, wr.bottom);
    SelectClipRgn(dc, r);
    DeleteObject(r);
  }
  // The region comes in screen coordinates and the device context uses window ones: for a window
  // at 100,50 the point 100,50 becomes 0,0.
  OffsetClipRgn(dc, -wr.left, -wr.top);
}

// Draws the client area into a bitmap and copies it to the screen in one step, which avoids
// flicker. If any part of that fails, the window is invalidated and painted in the usual way.
void RepaintNow(HWND wnd) {
  RECT client;
  bool done = false;
  if (IsWindowVisible(wnd) && GetClientRect(wnd, &client) && !IsRectEmpty(&client)) {
    // Drops the pending update first, or the window would be painted a second time later.
    ValidateRect(wnd, nullptr);
    HDC dc = GetDC(wnd);
    if (dc) {
      RECT box;
      if (GetClipBox(dc, &box) != ERROR && IntersectRect(&box, &box, &client)) {
        HDC mem = CreateCompatibleDC(dc);
        // Only the visible part is buffered, so the bitmap may be smaller than the client area.
        HBITMAP bmp = CreateBufferBitmap(box.right - box.left, box.bottom - box.top);
        if (mem && bmp) {
          HGDIOBJ old = SelectObject(mem, bmp);
          // Lets the window draw in its own client coordinates: with the box at 30,10, that point
          // falls on the bitmap's first pixel.
          SetWindowOrgEx(mem, box.left, box.top, nullptr);
          SendMessageA(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
          // The window must accept a device context in WParam and paint into it, or the copied
          // bitmap lacks its content.
          SendMessageA(wnd, WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
          // Back to zero before the copy, which reads the bitmap from 0,0.
          SetWindowOrgEx(mem, 0, 0, nullptr);
          done = BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, mem, 0, 0, SRCCOPY);
          SelectObject(mem, old);
        }
        if (bmp) DeleteObject(bmp);
        if (mem) DeleteDC(mem);
      } else {
        done = true;  // nothing of the window is visible on the screen
      }
      ReleaseDC(wnd, dc);
    }
  }
  if (!done) InvalidateRect(wnd, nullptr, TRUE);
}

// Runs until no paint message is left. Each handler must validate its window, because Windows
// keeps producing WM_PAINT for an area that stays invalid.
void DispatchPendingPaints() {
  MSG msg;
  bool wide = false;
  // Each paint is read and dispatched in its window's form. A quit message
  // is returned whatever the filter: hand it back and stop.
  while (TakeMessageIn(msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE, wide)) {
    if (msg.message == WM_QUIT) {
      // Returns at once after posting; going on would take the same quit message out again and
      // again.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchTakenMessage(msg, wide);
  }
}

// Takes the messages from first to last out of the queue without dispatching them. A quit message
// ends the work early and is put back.
void DiscardMessages(UINT first, UINT last) {
  MSG msg;
  bool wide = false;
  // Read in each window's form: a wide window's letter leaves the queue
  // whole, never as the code page's bytes of which one stays behind.
  while (TakeMessageIn(msg, nullptr, first, last, PM_REMOVE, wide)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
  }
}

// The caller owns the region. An empty rectangle gives an empty region rather than null, so
// CombineRgn still works with it.
HRGN FrameRegion(const RECT& r, SIZE size) {
  if (IsRectEmpty(&r)) return CreateRectRgn(0, 0, 0, 0);
  HRGN outer = CreateRectRgnIndirect(&r);
  RECT inner = r;
  InflateRect(&inner, -size.cx, -size.cy);
  // A rectangle too small for a hole stays solid: 6 by 6 with a thickness of 4 has no inside left.
  if (!IsRectEmpty(&inner)) {
    HRGN in = CreateRectRgnIndirect(&inner);
    CombineRgn(outer, outer, in, RGN_DIFF);
    DeleteObject(in);
  }
  return outer;
}

// Removes the old drag frame and draws the new one in a single pass. Inverting twice restores the
// pixels, so an empty oldRect only draws and an empty newRect only erases; the sizes must match
// those used for the earlier drawing.
void InvertFrame(HDC dc, const RECT& newRect, const RECT& oldRect, HBRUSH brush, SIZE previousSize, SIZE newSize) {
  HRGN oldRgn = FrameRegion(oldRect, previousSize);
  HRGN newRgn = FrameRegion(newRect, newSize);
  // Pixels in both frames are already inverted and must stay so; the exclusive combination leaves
  // them out.
  CombineRgn(newRgn, newRgn, oldRgn, RGN_XOR);
  int saved = SaveDC(dc);
  SelectClipRgn(dc, newRgn);
  RECT box;
  GetClipBox(dc, &box);
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
  SelectObject(dc, old);
  RestoreDC(dc, saved);
  DeleteObject(oldRgn);
  DeleteObject(newRgn);
}

// Made once and shared for the life of the program, so callers must not delete it.
HBRUSH DitherBrush() {
  static HBRUSH brush = [] {
    WORD bits[8];
    // Rows alternate between 01010101 and 10101010, a checkerboard. Each row is a WORD because
    // bitmap rows are padded to 16 bits.
    for (int i = 0; i < 8; ++i) bits[i] = (i % 2) ? 0xAA : 0x55;
    HBITMAP bmp = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH b = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    return b;
  }();
  return brush;
}

void DrawDitheredFrame(HDC dc, const RECT& newRect, const RECT& oldRect, SIZE previousSize, SIZE newSize) {
  InvertFrame(dc, newRect, oldRect, DitherBrush(), previousSize, newSize);
}

bool GradientFillAvailable() { return Loaded().gradientFill != nullptr; }

void FillGradient(HDC dc, const RECT& r, COLORREF startColor, bool horizontal, COLORREF endColor) {
  // Draws nothing without the system function, so callers test GradientFillAvailable first and
  // fill plainly instead.
  if (!Loaded().gradientFill) return;
  TRIVERTEX v[2] = {};
  v[0].x = r.left;
  v[0].y = r.top;
  // Channels here have 16 bits, so the 8-bit value moves to the high byte: 0x80 becomes 0x8000.
  v[0].Red = static_cast<COLOR16>(GetRValue(startColor) << 8);
  v[0].Green = static_cast<COLOR16>(GetGValue(startColor) << 8);
  v[0].Blue = static_cast<COLOR16>(GetBValue(startColor) << 8);
  v[1].x = r.right;
  v[1].y = r.bottom;
  v[1].Red = static_cast<COLOR16>(GetRValue(endColor) << 8);
  v[1].Green = static_cast<COLOR16>(GetGValue(endColor) << 8);
  v[1].Blue = static_cast<COLOR16>(GetBValue(endColor) << 8);
  // Indexes into v: the upper left and lower right corners.
  GRADIENT_RECT gr{0, 1};
  Loaded().gradientFill(dc, v, 2, &gr, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

void DrawCaptionBar(HWND wnd, HDC dc, const RECT& r, bool active, const WideString& caption) {
  if (IsRectEmpty(&r)) return;
  const bool gradient = QuerySystemParam(SPI_GETGRADIENTCAPTIONS, 0) != 0;
  // Up to version 5 the system draws the small caption itself, with the window's own text, so the
  // caption argument is not used there.
  if (static_cast<int>(Version().dwMajorVersion) <= 5) {
    UINT f = DC_SMALLCAP | DC_TEXT;
    if (active) f |= DC_ACTIVE;
    if (gradient) f |= DC_GRADIENT;
    DrawCaption(wnd, dc, &r, f);
    return;
  }
  COLORREF c1 = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  COLORREF c2 = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  // Two equal colours, or no gradient function, make a plain fill enough.
  if (gradient && GradientFillAvailable() && c1 != c2) {
    FillGradient(dc, r, c1, true, c2);
  } else {
    HBRUSH b = CreateSolidBrush(c1);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  NONCLIENTMETRICSA m;
  // If the metrics cannot be read, the text is drawn in the font already selected in dc.
  HFONT font = GetNonClientMetrics(m) ? CreateFontIndirectA(&m.lfSmCaptionFont) : nullptr;
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT tr = r;
  tr.left += GetSystemMetrics(SM_CXEDGE);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  // The old font goes back before the new one is deleted, and only if one was selected.
  if (font) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
}

namespace {
using TrackMouseEventProc = BOOL(WINAPI*)(LPTRACKMOUSEEVENT);
std::atomic<int> trackLookedUp{0};
TrackMouseEventProc trackProc = nullptr;
}  // namespace

bool LoadTrackMouseEvent() {
  // The lookup is made once, even if it fails: first in user32, then the substitute in comctl32,
  // which stays loaded because the pointer refers into it.
  if (trackLookedUp.exchange(1) == 0) {
    trackProc = reinterpret_cast<TrackMouseEventProc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "TrackMouseEvent")));
    if (!trackProc)
      if (HMODULE cc = LoadLibraryA("comctl32.dll"))
        trackProc = reinterpret_cast<TrackMouseEventProc>(reinterpret_cast<void*>(GetProcAddress(cc, "_TrackMouseEvent")));
  }
  return trackProc != nullptr;
}

// Returns false if tracking is not available or the request fails, so the caller knows not to wait
// for a leave or hover message.
bool StartMouseTracking(HWND wnd, DWORD flags) {
  if (!LoadTrackMouseEvent()) return false;
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof t;
  t.dwFlags = flags;
  t.hwndTrack = wnd;
  t.dwHoverTime = 0;
  return trackProc(&t) != FALSE;
}

void LockForeground(bool lock) {
  // Without the system function, locking and unlocking do nothing.
  if (Loaded().lockSetForegroundWindow) Loaded().lockSetForegroundWindow(lock ? LSFW_LOCK : LSFW_UNLOCK);
}

// ---- Sounds ------------------------------------------------------------------

bool SoundIsConfigured(const AnsiString& eventName) {
  // On systems before 5.0 the registry is not consulted and the sound counts as configured.
  if (!IsNT() || MajorMinor() < 500) return true;
  AnsiString path = "AppEvents\\Schemes\\Apps\\.Default\\" + eventName + "\\.Current";
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char buf[8] = {};
  DWORD size = sizeof buf;
  LONG r = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  // Only whether the default value is empty matters, so 8 bytes suffice: a longer path gives
  // ERROR_MORE_DATA, which also means a sound is set.
  return r == ERROR_MORE_DATA || (r == ERROR_SUCCESS && buf[0] != 0);
}

void PlayMenuSound(const AnsiString& eventName) {
  // Returns without waiting for the sound, and stays silent rather than playing the default sound
  // when the event has none.
  DWORD flags = SND_ALIAS | SND_ASYNC | SND_NODEFAULT;
  // Outside the NT line a sound already playing is left to finish, and the new one is then not
  // played.
  if (!IsNT()) flags |= SND_NOSTOP;
  if (Version().dwMajorVersion >= 6) flags |= 0x00200000;  // SND_SYSTEM
  PlaySoundA(eventName.c_str(), nullptr, flags);
}

}  // namespace kelnor
