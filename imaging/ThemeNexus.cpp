/*
 * Loads the system theme library at run time, resolves its functions into one shared table, and
 * keeps theme handles open for as long as the nexus lives. UseVisualThemes loads on demand, so
 * opening the nexus is what normally brings the library in. A hidden window owned by the nexus
 * receives the theme change message, upon which the handles are closed, the library is released
 * and both are obtained afresh. Handles have to be closed before the library is freed, because
 * freeing also empties the function table.
 */
#include "imaging/ThemeNexus.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace kelnor {

namespace {
HMODULE gThemeLibrary = nullptr;
TThemeFunctions gFunctions;
TThemeNexus* gNexus = nullptr;
const wchar_t kNexusClass[] = L"KelnorThemeNexus";

// The result is null when the library does not export the name, so LoadThemeLibrary tests the
// required entries afterwards.
template <class F>
void Resolve(F& f, const char* name) {
  f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(gThemeLibrary, name)));
}

bool IsLibrary() {
  // A program built as a library must not release the theme library while
  // its host may still use the handles.
  return GetModuleHandleW(nullptr) != reinterpret_cast<HMODULE>(&__ImageBase);
}
}  // namespace

const TThemeFunctions& ThemeFunctions() { return gFunctions; }

bool LoadThemeLibrary() {
  if (gThemeLibrary) return true;
  gThemeLibrary = LoadLibraryW(L"uxtheme.dll");
  if (!gThemeLibrary) return false;
  Resolve(gFunctions.OpenThemeData, "OpenThemeData");
  Resolve(gFunctions.CloseThemeData, "CloseThemeData");
  Resolve(gFunctions.DrawThemeBackground, "DrawThemeBackground");
  Resolve(gFunctions.DrawThemeEdge, "DrawThemeEdge");
  Resolve(gFunctions.GetThemeColor, "GetThemeColor");
  Resolve(gFunctions.GetThemeMetric, "GetThemeMetric");
  Resolve(gFunctions.GetThemeMargins, "GetThemeMargins");
  Resolve(gFunctions.SetWindowTheme, "SetWindowTheme");
  Resolve(gFunctions.IsThemeActive, "IsThemeActive");
  Resolve(gFunctions.IsAppThemed, "IsAppThemed");
  Resolve(gFunctions.EnableTheming, "EnableTheming");
  if (!gFunctions.OpenThemeData || !gFunctions.CloseThemeData || !gFunctions.IsThemeActive ||
      !gFunctions.IsAppThemed || !gFunctions.EnableTheming) {
    FreeLibrary(gThemeLibrary);
    gThemeLibrary = nullptr;
    // The table is emptied as well, since pointers into an unloaded library must not remain
    // callable.
    gFunctions = TThemeFunctions{};
    return false;
  }
  return true;
}

void FreeThemeLibrary() {
  if (gThemeLibrary && !IsLibrary()) FreeLibrary(gThemeLibrary);
  gThemeLibrary = nullptr;
  gFunctions = TThemeFunctions{};
}

bool UseVisualThemes() {
  // The order matters: the two queries are called through pointers that are null until
  // LoadThemeLibrary has succeeded.
  return LoadThemeLibrary() && gFunctions.IsAppThemed() && gFunctions.IsThemeActive();
}

TThemeNexus::TThemeNexus() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &TThemeNexus::WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kNexusClass;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  // A top-level popup that is never shown, rather than a message-only window, because theme
  // changes are broadcast to top-level windows only.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kNexusClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            wc.hInstance, nullptr);
  // Messages sent during creation arrive before this pointer is stored, so WndProc has to accept a
  // null one.
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  Open();
}

TThemeNexus::~TThemeNexus() {
  if (!IsLibrary()) Close();
  FreeThemeLibrary();
  if (window_) {
    // Cleared first, so that messages sent while the window is destroyed no longer reach the dying
    // object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void TThemeNexus::Open() {
  themesInUse_ = UseVisualThemes();
  if (themesInUse_) {
    scrollBarTheme_ = gFunctions.OpenThemeData(window_, L"SCROLLBAR");
    globalsTheme_ = gFunctions.OpenThemeData(window_, L"GLOBALS");
  }
}

void TThemeNexus::Close() {
  if (themesInUse_ && gFunctions.CloseThemeData) {
    if (scrollBarTheme_) gFunctions.CloseThemeData(scrollBarTheme_);
    if (globalsTheme_) gFunctions.CloseThemeData(globalsTheme_);
  }
  scrollBarTheme_ = globalsTheme_ = nullptr;
}

LRESULT CALLBACK TThemeNexus::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_THEMECHANGED) {
    auto* self = reinterpret_cast<TThemeNexus*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (self) {
      self->Close();
      FreeThemeLibrary();
      self->Open();
    }
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

TThemeNexus* ThemeNexus() { return gNexus; }

void ThemeNexusStartup() {
  if (!gNexus) gNexus = new TThemeNexus;
}

void ThemeNexusShutdown() { FreeAndNil(gNexus); }

}  // namespace kelnor
