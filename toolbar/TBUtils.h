// Routines shared by the toolbar, menu and dock classes and the skinned
// controls on them: system settings, monitors, caption text and
// accelerators, window printing and immediate repaints, drag outlines,
// gradients, small list helpers, menu sounds, the popup animation and the
// per-thread window hooks.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/base/Object.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

// ---- System settings ----
// Milliseconds before a submenu opens or closes (never negative).
int MenuOpenDelay();
// The user's "MenuShowDelay" setting: 400 when absent, 0 when unreadable.
int ReadMenuShowDelayKey();
// Forgets the remembered delay (the next MenuOpenDelay asks again).
void ResetMenuOpenDelayCache();
bool AreFlatMenusEnabled();
bool AreMenuUnderlinesShown();
bool IsWindowsXPOrLater();
int QuerySystemParam(UINT action, int defaultValue);
bool GetNonClientMetrics(NONCLIENTMETRICSA& m);
bool HasActiveWindow();
POINT GetMessagePoint();

// ---- Monitors: work area or full rectangle of the nearest monitor ----
RECT GetRectOfMonitorNearRect(const RECT& r, bool workArea);
RECT GetRectOfMonitorNearPoint(POINT p, bool workArea);
RECT GetRectOfMonitorOfWindow(HWND wnd, bool workArea);

// ---- Text ----
AnsiString RemoveAmpersands(const AnsiString& s);
AnsiString DoubleAmpersands(const AnsiString& s);
AnsiString DropTrailingColonOrEllipsis(const AnsiString& s);
// The character after the last single ampersand; 0 when there is none.
char FindAccelChar(const AnsiString& s);
char LowerChar(char c);
// The same for the wide captions the viewers show: every letter stays.
WideString RemoveAmpersands(const WideString& s);
WideString DropTrailingColonOrEllipsis(const WideString& s);
wchar_t FindAccelChar(const WideString& s);
// Captions and shortcuts are measured and drawn wide, every letter of them.
int MeasureTextWidth(HDC dc, const WideString& text, bool withoutAmpersands);
int DrawTextStr(HDC dc, const WideString& text, RECT& r, UINT format);
void TextOutStr(HDC dc, int x, int y, const WideString& text);
SIZE TextExtent(HDC dc, const WideString& text);
bool FontExists(HDC dc, const AnsiString& face);
// A copy of the DC's font turned 270 degrees; the caller deletes it.
HFONT CreateRotatedFont(HDC dc);
// Draws text with a rotated font selected, centred in r.
void DrawRotatedText(HDC dc, const WideString& text, const RECT& r, UINT format);

// ---- Drawing and windows ----
using TNonClientPaintProc = void (*)(HWND wnd, HDC dc, TObject* sender);
LRESULT HandleWMPrint(HWND wnd, TMessage& message, TNonClientPaintProc nonClientPaint, TObject* sender);
using TPaintHandler = std::function<void(TMessage&)>;
void HandleWMPrintClient(TMessage& message, const TPaintHandler& paintHandler);
void ClipToNCUpdateRegion(HWND wnd, HDC dc, HRGN region);
void RepaintNow(HWND wnd);
void DispatchPendingPaints();
void DiscardMessages(UINT first, UINT last);
// The frame of r that is size pixels wide, as a region (caller deletes it).
HRGN FrameRegion(const RECT& r, SIZE size);
void InvertFrame(HDC dc, const RECT& newRect, const RECT& oldRect, HBRUSH brush, SIZE previousSize, SIZE newSize);
// The shared 8 by 8 half-tone brush (do not delete it).
HBRUSH DitherBrush();
void DrawDitheredFrame(HDC dc, const RECT& newRect, const RECT& oldRect, SIZE previousSize, SIZE newSize);
bool GradientFillAvailable();
void FillGradient(HDC dc, const RECT& r, COLORREF startColor, bool horizontal, COLORREF endColor);
void DrawCaptionBar(HWND wnd, HDC dc, const RECT& r, bool active, const WideString& caption);
bool LoadTrackMouseEvent();
bool StartMouseTracking(HWND wnd, DWORD flags);
void LockForeground(bool lock);

// ---- Lists ----
template <class T>
bool ListAddUnique(std::vector<T*>*& list, T* item) {
  if (!list) list = new std::vector<T*>;
  for (T* p : *list)
    if (p == item) return false;
  list->push_back(item);
  return true;
}
template <class T>
bool ListInsertFrontUnique(std::vector<T*>*& list, T* item) {
  if (!list) list = new std::vector<T*>;
  for (T* p : *list)
    if (p == item) return false;
  list->insert(list->begin(), item);
  return true;
}
// Removes item; frees the list and nulls it once it is empty.
template <class T>
void ListRemoveAndFree(std::vector<T*>*& list, T* item) {
  if (!list) return;
  for (auto it = list->begin(); it != list->end(); ++it)
    if (*it == item) {
      list->erase(it);
      break;
    }
  if (list->empty()) {
    delete list;
    list = nullptr;
  }
}
template <class E>
bool SameMethod(const E& a, const E& b) {
  return a == b;
}
inline int IntMax(int a, int b) { return a > b ? a : b; }
inline int IntMin(int a, int b) { return a < b ? a : b; }

// ---- Menu sounds ("MenuPopup", "MenuCommand") ----
bool SoundIsConfigured(const AnsiString& eventName);
void PlayMenuSound(const AnsiString& eventName);

// ---- Popup animation (one per thread) ----
enum : unsigned { sfFromTop = 1, sfFromBottom = 2, sfFromLeft = 4, sfFromRight = 8 };
// Sent to an animated window when its animation has ended.
constexpr UINT WM_TB_ENDANIMATION = WM_USER + 0x556;
void StartAnimation(HWND wnd, bool fade, unsigned slideFrom);
void StepAnimation();
bool AnimationRunning();
void EndAnimation();
// Ends the running animation when it is wnd's (or any, for wnd 0).
void StopPopupAnimation(HWND wnd);
// The level an animation step would draw now (for tests), -1 when none runs.
int AnimationLastLevel();

// ---- Per-thread hooks ----
enum THookProcCode { hcActivate, hcActivateApp, hcWindowPosChanged, hcDestroyWindow, hcGetMessage };
using THookProcCodes = unsigned;  // bits 1 << THookProcCode
using THookProc = void (*)(THookProcCode code, HWND wnd, WPARAM wParam, LPARAM lParam);
void AddHookProc(TObject* subscriber, THookProc proc, THookProcCodes codes);
void RemoveHookProc(TObject* subscriber, THookProc proc);
// Installed hook counts of this thread, by type (call-window, CBT,
// get-message), for tests.
void HookCounts(int counts[3]);
// Removes every hook of this thread (unit shutdown).
void ShutDownHooks();

}  // namespace kelnor
