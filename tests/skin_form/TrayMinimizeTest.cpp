// Minimizing the application to the notification area as the user does it:
// the main form minimized for real (the title bar's button clicked, the
// system command, the skinned frame's minimize and tray command), the icon
// read back from the notification area the system shows on the display,
// and a click on it there bringing the form back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/ui/Forms.h"
#include "skin/form/SkinnedForm.h"
#include "skin/form/skTrayIcon.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/SkinFixture.h"

namespace kelnor::test {
namespace {

// The one colour of the icon, found nowhere else on the display.
constexpr COLORREF kTrayTestColour = RGB(200, 30, 160);

// The notification area the system shows: the shell's tray window, or,
// where no desktop shell shows one (Wine on a display without a tray of
// its own), the tray window Wine puts on the display instead.
HWND SystemTrayWindow() {
  for (const wchar_t* cls : {L"Shell_TrayWnd", L"__winex11_standalone_tray"})
    if (HWND w = FindWindowW(cls, nullptr); w && IsWindowVisible(w)) return w;
  return nullptr;
}

// Where a picture of the display shows the icon's colour inside the
// notification area: how many pixels, and their middle.
struct TrayIconSpot {
  int pixels = 0;
  POINT centre{};
};

TrayIconSpot FindTrayIcon(const char* file) {
  TrayIconSpot spot;
  TRootPicture shot(file);
  HWND area = SystemTrayWindow();
  RECT r{};
  if (!shot.Ok() || !area || !IsWindowVisible(area) || !GetWindowRect(area, &r)) return spot;
  long sx = 0, sy = 0;
  const LONG right = std::min<LONG>(r.right, GetSystemMetrics(SM_CXSCREEN));
  const LONG bottom = std::min<LONG>(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  for (LONG y = std::max<LONG>(r.top, 0); y < bottom; ++y)
    for (LONG x = std::max<LONG>(r.left, 0); x < right; ++x)
      if (shot.AtScreen(POINT{x, y}) == kTrayTestColour) {
        ++spot.pixels;
        sx += x;
        sy += y;
      }
  if (spot.pixels) spot.centre = POINT{sx / spot.pixels, sy / spot.pixels};
  return spot;
}

// The point of a window's frame where the system's hit test finds the
// minimize button.
bool MinimizeButtonOf(HWND wnd, POINT& at) {
  RECT w;
  GetWindowRect(wnd, &w);
  for (LONG y = w.top + 2; y < w.top + 40; ++y)
    for (LONG x = w.right - 3; x > w.left; --x)
      if (SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTMINBUTTON) {
        // The middle of the button's row.
        LONG left = x;
        while (left > w.left && SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTMINBUTTON) --left;
        at = POINT{(left + x) / 2, y + 4};
        return SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) == HTMINBUTTON;
      }
  return false;
}

class TrayMinimizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    savedMain = Application->MainForm();
    savedNotify = TrayNotifyFunction();
    // The shell is asked for real; what is asked is noted on the way.
    TrayNotifyFunction() = [this](DWORD message, NOTIFYICONDATAA* data) {
      const BOOL done = Shell_NotifyIconA(message, data);
      calls.push_back(message);
      if (!done) failed.push_back(message);
      return done;
    };
    form = new TForm(nullptr);
    // The main form from the start, as the program makes it: its window
    // is the application's on the taskbar.
    Application->SetMainForm(form);
    form->SetBounds(160, 120, 360, 240);
    form->SetCaption("Hoofdvenster");
    form->HandleNeeded();
    tray = new TskTrayIcon(form);
    auto* icons = new TImageList(form);
    icons->SetWidth(16);
    icons->SetHeight(16);
    auto solid = MakePicture(16, 16, [](int, int) { return static_cast<TColor>(kTrayTestColour); });
    icons->Add(solid.get(), nullptr);
    tray->SetIconList(icons);
    tray->SetIconVisible(false);
  }
  void TearDown() override {
    delete form;
    Application->SetMainForm(savedMain);
    TrayNotifyFunction() = savedNotify;
    Application->ProcessMessages();
  }
  bool FormShown() const { return IsWindowVisible(form->Handle()) && !IsIconic(form->Handle()); }

  TCustomForm* savedMain = nullptr;
  TTrayNotifyFunction savedNotify;
  std::vector<DWORD> calls, failed;
  TForm* form = nullptr;
  TskTrayIcon* tray = nullptr;
};

TEST_F(TrayMinimizeTest, TheMinimizedMainFormLeavesForTheIconAndItsClickBringsItBack) {
  struct Way {
    const char* what;
    bool skinned;  // a skinned frame, which restores on the icon's double click
    std::function<void()> minimize;
  };
  TskSkinnedForm* skinForm = nullptr;
  const Way ways[] = {
      {"the title bar's button", false,
       [&] {
         POINT button{};
         ASSERT_TRUE(MinimizeButtonOf(form->Handle(), button));
         ClickAt(button);
       }},
      {"the system command", false, [&] { PostMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"the skinned frame's minimize", true, [&] { skinForm->MinimizeCommand(); }},
      {"the skinned frame's tray command", true,
       [&] {
         tray->MinimizeToTray = false;
         skinForm->TrayCommand();
       }},
  };
  // The program's own restore on a click of the icon.
  tray->OnClick = TNotifyEvent([&](TObject*) {
    tray->RestoreFromTray();
    tray->SetIconVisible(false);
  });
  ShowInFront(form);
  ASSERT_TRUE(FormShown());
  int round = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    if (way.skinned && !skinForm) {
      skinForm = new TskSkinnedForm(form);
      tray->OnClick = TNotifyEvent();
      skinForm->SetTrayIcon(tray);
    }
    calls.clear();
    failed.clear();
    tray->MinimizeToTray = true;
    way.minimize();
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(form->Handle()); })) << "the form stays on the screen";
    EXPECT_FALSE(IsWindowVisible(Application->Handle()));
    EXPECT_TRUE(tray->IconVisible());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), static_cast<DWORD>(NIM_ADD)), 1);
    EXPECT_TRUE(failed.empty()) << "the shell refused the icon";
    const std::string file = "tray_minimized_" + std::to_string(++round) + ".png";
    const TrayIconSpot spot = FindTrayIcon(file.c_str());
    EXPECT_GE(spot.pixels, 16 * 16 / 2) << "the notification area shows no icon";
    if (spot.pixels == 0) return;
    // The icon, clicked where the notification area shows it.
    if (way.skinned) {
      MoveMouseTo(spot.centre);
      for (int i = 0; i < 2; ++i) {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
      }
      PumpInput();
    } else {
      ClickAt(spot.centre);
    }
    EXPECT_TRUE(PumpUntil([&] { return FormShown(); })) << "the icon's click does not bring the form back";
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_FALSE(tray->IconVisible());
    EXPECT_EQ(calls.back(), static_cast<DWORD>(NIM_DELETE));
    ParkPointer();
  }
  // Back from the tray, a minimize is a plain one again.
  if (skinForm) {
    EXPECT_FALSE(tray->MinimizeToTray);
    calls.clear();
    skinForm->MinimizeCommand();
    PumpInput();
    EXPECT_TRUE(IsIconic(form->Handle()));
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(calls.empty());
  }
}

}  // namespace
}  // namespace kelnor::test
