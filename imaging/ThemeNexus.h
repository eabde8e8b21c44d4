// The connection to the visual themes, used by the scroll bars and the size
// grip of the image view: the theme library is loaded at run time, and a
// hidden window reopens the theme handles when the theme changes.
#pragma once

#include <windows.h>

#include "framework/base/Object.h"

namespace kelnor {

using HTHEME_ = HANDLE;

struct TThemeFunctions {
  HTHEME_(WINAPI* OpenThemeData)(HWND, LPCWSTR) = nullptr;
  HRESULT(WINAPI* CloseThemeData)(HTHEME_) = nullptr;
  HRESULT(WINAPI* DrawThemeBackground)(HTHEME_, HDC, int, int, const RECT*, const RECT*) = nullptr;
  HRESULT(WINAPI* DrawThemeEdge)(HTHEME_, HDC, int, int, const RECT*, UINT, UINT, RECT*) = nullptr;
  HRESULT(WINAPI* GetThemeColor)(HTHEME_, int, int, int, COLORREF*) = nullptr;
  HRESULT(WINAPI* GetThemeMetric)(HTHEME_, HDC, int, int, int, int*) = nullptr;
  HRESULT(WINAPI* GetThemeMargins)(HTHEME_, HDC, int, int, int, RECT*, void*) = nullptr;
  HRESULT(WINAPI* SetWindowTheme)(HWND, LPCWSTR, LPCWSTR) = nullptr;
  BOOL(WINAPI* IsThemeActive)() = nullptr;
  BOOL(WINAPI* IsAppThemed)() = nullptr;
  HRESULT(WINAPI* EnableTheming)(BOOL) = nullptr;
};

// The resolved functions (all null while the library is not loaded).
const TThemeFunctions& ThemeFunctions();
// Loads "uxtheme.dll" once; releases it again when a required function is
// missing. True when loaded.
bool LoadThemeLibrary();
void FreeThemeLibrary();
// The library is loaded and the application and the system are themed.
bool UseVisualThemes();

class TThemeNexus : public TObject {
 public:
  TThemeNexus();
  ~TThemeNexus() override;
  TThemeNexus(const TThemeNexus&) = delete;
  TThemeNexus& operator=(const TThemeNexus&) = delete;

  bool ThemesInUse() const { return themesInUse_; }
  HTHEME_ ScrollBarTheme() const { return scrollBarTheme_; }
  HTHEME_ GlobalsTheme() const { return globalsTheme_; }

 private:
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  void Open();
  void Close();

  HWND window_ = nullptr;
  bool themesInUse_ = false;
  HTHEME_ scrollBarTheme_ = nullptr;
  HTHEME_ globalsTheme_ = nullptr;
};

// The one nexus, from start-up to shutdown (null outside).
TThemeNexus* ThemeNexus();
void ThemeNexusStartup();
void ThemeNexusShutdown();

}  // namespace kelnor
