// The shared toolbar routines: caption text and accelerators, the menu
// delay setting, monitors, hooks, drag outlines and the popup animation.
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"
#include "framework/base/Seams.h"
#include "tests/common/TestDib.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;

namespace {

class UtilsTest : public UiTest {};

// Sets (or with null removes) the user's "MenuShowDelay" for one test.
class MenuDelayValue {
 public:
  MenuDelayValue() {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
    DWORD type = 0;
    size_ = sizeof saved_;
    had_ = RegQueryValueExA(key_, "MenuShowDelay", nullptr, &type, saved_, &size_) == ERROR_SUCCESS;
    type_ = type;
  }
  ~MenuDelayValue() {
    if (had_)
      RegSetValueExA(key_, "MenuShowDelay", 0, type_, saved_, size_);
    else
      RegDeleteValueA(key_, "MenuShowDelay");
    RegCloseKey(key_);
  }
  void Set(const char* v) {
    if (v)
      RegSetValueExA(key_, "MenuShowDelay", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), lstrlenA(v) + 1);
    else
      RegDeleteValueA(key_, "MenuShowDelay");
  }
  void SetNumber(DWORD v) {
    RegSetValueExA(key_, "MenuShowDelay", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }

 private:
  HKEY key_ = nullptr;
  BYTE saved_[64] = {};
  DWORD size_ = 0, type_ = 0;
  bool had_ = false;
};

int calls[5];
void CountingHook(THookProcCode code, HWND, WPARAM, LPARAM) { ++calls[code]; }
void OtherHook(THookProcCode, HWND, WPARAM, LPARAM) {}

}  // namespace

TEST_F(UtilsTest, AcceleratorAndTextTable) {
  struct Case {
    const char* text;
    char accel;
    const char* withoutAmpersands;
    const char* doubled;
    const char* trimmed;
  };
  const Case cases[] = {
      {"&Open", 'O', "Open", "&&Open", "&Open"},
      {"Save &as...", 'a', "Save as...", "Save &&as...", "Save &as"},
      {"Fish && Chips", 0, "Fish & Chips", "Fish &&&& Chips", "Fish && Chips"},
      {"&One &Two", 'T', "One Two", "&&One &&Two", "&One &Two"},
      {"Trailing&", 0, "Trailing", "Trailing&&", "Trailing&"},
      {"Map:", 0, "Map:", "Map:", "Map"},
      {":", 0, ":", ":", ":"},
      {"...", 0, "...", "...", "..."},
      {"a...", 0, "a...", "a...", "a"},
      {"", 0, "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(FindAccelChar(k.text), k.accel);
    EXPECT_EQ(RemoveAmpersands(k.text), k.withoutAmpersands);
    EXPECT_EQ(DoubleAmpersands(k.text), k.doubled);
    EXPECT_EQ(DropTrailingColonOrEllipsis(k.text), k.trimmed);
  }
  EXPECT_EQ(LowerChar('Q'), 'q');
  EXPECT_EQ(LowerChar('\xC9'), '\xE9');  // E acute in the ANSI code page
}

TEST_F(UtilsTest, MenuShowDelaySetting) {
  MenuDelayValue value;
  value.Set(nullptr);
  EXPECT_EQ(ReadMenuShowDelayKey(), 400);
  value.Set("250");
  EXPECT_EQ(ReadMenuShowDelayKey(), 250);
  value.Set("snel");
  EXPECT_EQ(ReadMenuShowDelayKey(), 0);
  value.Set("123456789012345678901234567890123456");  // longer than 32 bytes
  EXPECT_EQ(ReadMenuShowDelayKey(), 0);
  value.SetNumber(100);  // not a string
  EXPECT_EQ(ReadMenuShowDelayKey(), 0);
  ResetMenuOpenDelayCache();
  EXPECT_GE(MenuOpenDelay(), 0);
}

// The system's delay wins over the registry and is asked each time: a
// delay the user changes while the program runs counts at once.
TEST_F(UtilsTest, MenuOpenDelayFollowsTheSystemSetting) {
  UINT saved = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &saved, 0));
  auto restore = ScopeExit([&] { SystemParametersInfoA(SPI_SETMENUSHOWDELAY, saved, nullptr, 0); });
  MenuDelayValue value;
  value.Set("250");
  for (UINT delay : {123u, 77u, 0u}) {
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETMENUSHOWDELAY, delay, nullptr, 0));
    EXPECT_EQ(MenuOpenDelay(), static_cast<int>(delay));
  }
}

TEST_F(UtilsTest, OneMonitorGivesTheWorkAreaOrTheScreen) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT distant{5000, 5000, 5100, 5100};
  for (bool workArea : {true, false}) {
    const RECT want = workArea ? work : screen;
    RECT got = GetRectOfMonitorNearRect(distant, workArea);
    EXPECT_TRUE(EqualRect(&got, &want));
    got = GetRectOfMonitorNearPoint(POINT{-300, 20}, workArea);
    EXPECT_TRUE(EqualRect(&got, &want));
    got = GetRectOfMonitorOfWindow(nullptr, workArea);
    EXPECT_TRUE(EqualRect(&got, &want));
  }
}

TEST_F(UtilsTest, HooksAreInstalledOncePerTypeAndCounted) {
  TObject a, b;
  int counts[3];
  AddHookProc(&a, &CountingHook, (1u << hcActivate) | (1u << hcDestroyWindow));
  AddHookProc(&a, &CountingHook, (1u << hcActivate));  // again: no second count
  HookCounts(counts);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(counts[2], 0);
  AddHookProc(&b, &CountingHook, (1u << hcWindowPosChanged));
  AddHookProc(&b, &OtherHook, (1u << hcGetMessage));
  HookCounts(counts);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[2], 1);

  // The CBT hook reports a window being destroyed.
  calls[hcDestroyWindow] = 0;
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(w);
  EXPECT_EQ(calls[hcDestroyWindow], 1);

  RemoveHookProc(&a, &CountingHook);
  RemoveHookProc(&b, &CountingHook);
  RemoveHookProc(&b, &OtherHook);
  HookCounts(counts);
  EXPECT_EQ(counts[0] + counts[1] + counts[2], 0);
  calls[hcDestroyWindow] = 0;
  w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(w);
  EXPECT_EQ(calls[hcDestroyWindow], 0);
}

TEST_F(UtilsTest, InvertingAFrameTwiceRestoresThePixels) {
  test::TestDib dib(60, 40);
  PatBlt(dib.Dc(), 0, 0, 60, 40, WHITENESS);
  const RECT none{}, r{10, 10, 50, 30};
  DrawDitheredFrame(dib.Dc(), r, none, SIZE{}, SIZE{3, 3});
  GdiFlush();
  int changed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) changed += dib.At(x, y) != RGB(255, 255, 255);
  EXPECT_GT(changed, 0);
  EXPECT_EQ(dib.At(30, 20), RGB(255, 255, 255));  // inside the frame stays
  DrawDitheredFrame(dib.Dc(), none, r, SIZE{3, 3}, SIZE{});
  GdiFlush();
  changed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) changed += dib.At(x, y) != RGB(255, 255, 255);
  EXPECT_EQ(changed, 0);
}

TEST_F(UtilsTest, PopupAnimationStepsByTheClockAndEndsWhenTheCursorComesIn) {
  TSeamGuard guard;
  DWORD now = 1000;
  Seams().TickCount = [&] { return now; };
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 200, 200, 80, 60, nullptr, nullptr, nullptr,
                           nullptr);
  SetCursorPos(10, 10);
  StartAnimation(w, false, sfFromTop);
  EXPECT_TRUE(AnimationRunning());
  now += 5;  // under 10 ms: nothing
  StepAnimation();
  EXPECT_EQ(AnimationLastLevel(), 0);
  now += 55;  // 60 ms of 150
  StepAnimation();
  EXPECT_EQ(AnimationLastLevel(), 60 * 255 / 150);
  SetCursorPos(230, 220);  // into the popup
  now += 20;
  StepAnimation();
  EXPECT_FALSE(AnimationRunning());
  // The time running out ends it as well.
  StartAnimation(w, false, sfFromLeft);
  now += 151;
  StepAnimation();
  EXPECT_FALSE(AnimationRunning());
  DestroyWindow(w);
}

namespace {

// A bare window that prints itself (and its children) through the shared
// routine and fills its client area with the colour in its user data.
LRESULT CALLBACK PrintingWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PRINT: {
      TMessage m{msg, wParam, lParam, 0};
      return HandleWMPrint(wnd, m, nullptr, nullptr);
    }
    case WM_PRINTCLIENT: {
      RECT r;
      GetClientRect(wnd, &r);
      HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(wnd, GWLP_USERDATA)));
      FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      DeleteObject(b);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

HWND PrintingWindow(HWND parent, int x, int y, int w, int h, COLORREF colour) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PrintingWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KelnorPrintingTest";
    RegisterClassA(&wc);
    registered = true;
  }
  HWND wnd = CreateWindowExA(parent ? 0 : WS_EX_TOOLWINDOW, "KelnorPrintingTest", "",
                             (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, w, h, parent, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(wnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  return wnd;
}

// A window of the Unicode kind that keeps the letters and keys it is given
// and counts its paints.
class UtWideWindow {
 public:
  UtWideWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KelnorUtilsWideWindow";
    RegisterClassW(&wc);  // fails harmlessly when registered before
    wnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 30, 30, 60, 40, nullptr,
                          nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~UtWideWindow() { DestroyWindow(wnd); }
  UtWideWindow(const UtWideWindow&) = delete;
  UtWideWindow& operator=(const UtWideWindow&) = delete;
  // Everything the window's queue holds, read and dispatched in its form.
  void Pump() {
    MSG msg;
    bool wide = false;
    while (TakeMessageIn(msg, wnd, 0, 0, PM_REMOVE, wide)) DispatchTakenMessage(msg, wide);
  }
  HWND wnd = nullptr;
  std::wstring text;
  int keys = 0, paints = 0;

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<UtWideWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && msg == WM_CHAR) self->text += static_cast<wchar_t>(wp);
    if (self && msg == WM_KEYDOWN) ++self->keys;
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      if (self) ++self->paints;
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  }
};

// The toolbar's own reads of the queue (the paints a drag lets through,
// the messages a closing menu drops, the clicks it defers) take only what
// they are for, each in its window's form: a wide window's letters outside
// the code page wait in the queue and arrive whole.
TEST_F(UtilsTest, QueueReadsTakeTheirOwnMessagesAndLeaveAWideWindowsLettersWhole) {
  UtWideWindow w;
  w.Pump();
  const std::wstring typed = L"\u0141\u00f3d\u017a \u0416\u0443\u043a \u05e9\u05dc\u05d5\u05dd";
  for (wchar_t c : typed) PostMessageW(w.wnd, WM_CHAR, c, 0);
  PostMessageW(w.wnd, WM_KEYDOWN, 'A', 0);
  w.paints = 0;
  InvalidateRect(w.wnd, nullptr, TRUE);
  DispatchPendingPaints();
  EXPECT_EQ(w.paints, 1);
  // The closing menu's drop of keys leaves the letters.
  DiscardMessages(WM_KEYDOWN, WM_KEYDOWN);
  auto* item = new TTBCustomItem(nullptr);
  int clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  PostDeferredClick(item, 0);
  ProcessDeferredClicks();
  EXPECT_EQ(clicks, 1);
  delete item;
  EXPECT_TRUE(w.text.empty()) << "a letter was taken before its time";
  w.Pump();
  EXPECT_EQ(w.keys, 0) << "the dropped key arrived";
  EXPECT_EQ(w.text, typed);
  // A drop of the letters themselves leaves none behind, not even a part
  // of one.
  for (wchar_t c : typed) PostMessageW(w.wnd, WM_CHAR, c, 0);
  DiscardMessages(WM_CHAR, WM_DEADCHAR);
  w.text.clear();
  w.Pump();
  EXPECT_TRUE(w.text.empty());
}

}  // namespace

TEST_F(UtilsTest, PrintingAWindowPrintsItsVisibleChildrenInPlace) {
  HWND parent = PrintingWindow(nullptr, 0, 0, 60, 40, RGB(255, 0, 0));
  PrintingWindow(parent, 10, 10, 20, 20, RGB(0, 0, 255));
  HWND hidden = PrintingWindow(parent, 40, 10, 10, 10, RGB(0, 255, 0));
  ShowWindow(hidden, SW_HIDE);
  test::TestDib dib(60, 40);
  PatBlt(dib.Dc(), 0, 0, 60, 40, WHITENESS);
  TMessage m{WM_PRINT, reinterpret_cast<WPARAM>(dib.Dc()), PRF_CLIENT | PRF_CHILDREN, 0};
  EXPECT_EQ(HandleWMPrint(parent, m, nullptr, nullptr), 1);
  GdiFlush();
  EXPECT_EQ(dib.At(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(dib.At(20, 20), RGB(0, 0, 255));
  EXPECT_EQ(dib.At(45, 15), RGB(255, 0, 0));  // the hidden child is not printed

  // An invisible window asked to check prints nothing.
  ShowWindow(parent, SW_HIDE);
  PatBlt(dib.Dc(), 0, 0, 60, 40, WHITENESS);
  m.LParam = PRF_CLIENT | PRF_CHECKVISIBLE;
  EXPECT_EQ(HandleWMPrint(parent, m, nullptr, nullptr), 0);
  GdiFlush();
  EXPECT_EQ(dib.At(5, 5), RGB(255, 255, 255));
  DestroyWindow(parent);
}
