// A form that appears whole: its controls are shown before it, and its place
// of the screen is covered while it paints, by a cover that always goes.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ScreenCover.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

// The cover windows of this thread.
std::vector<HWND> Covers() {
  std::vector<HWND> out;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (std::wstring(cls) == L"KelnorScreenCover") reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

TEST_F(UiTest, AFormThatAppearsWholeIsPaintedUnderACoverBeforeItIsSeen) {
  TForm f(nullptr);
  f.SetBounds(60, 50, 320, 240);
  f.SetAppearWhole(true);
  auto* panel = new TPanel(&f);
  panel->SetParent(&f);
  panel->SetBounds(10, 10, 200, 150);
  auto* button = new TButton(&f);
  button->SetParent(panel);
  button->SetBounds(10, 10, 80, 25);
  f.HandleNeeded();

  // What holds when Windows tells the form it is being shown.
  struct {
    bool seen = false;
    bool controlsShown = false;
    std::vector<HWND> covers;
    RECT formRect{}, coverRect{};
    LONG_PTR coverExStyle = 0;
    bool coverVisible = false;
  } at;
  const TWndMethod saved = f.WindowProc();
  f.SetWindowProc([&](TMessage& m) {
    if (m.Msg == WM_SHOWWINDOW && m.WParam && !at.seen) {
      at.seen = true;
      at.controlsShown = (GetWindowLongPtrW(panel->Handle(), GWL_STYLE) & WS_VISIBLE) &&
                         (GetWindowLongPtrW(button->Handle(), GWL_STYLE) & WS_VISIBLE);
      at.covers = Covers();
      GetWindowRect(f.Handle(), &at.formRect);
      if (!at.covers.empty()) {
        GetWindowRect(at.covers[0], &at.coverRect);
        at.coverExStyle = GetWindowLongPtrW(at.covers[0], GWL_EXSTYLE);
        at.coverVisible = IsWindowVisible(at.covers[0]);
      }
    }
    saved(m);
  });
  f.Show();
  f.SetWindowProc(saved);

  ASSERT_TRUE(at.seen);
  EXPECT_TRUE(at.controlsShown) << "the controls are shown before the form";
  ASSERT_EQ(at.covers.size(), 1u);
  EXPECT_TRUE(at.coverVisible);
  EXPECT_TRUE(SameRect(at.coverRect, at.formRect));
  // Above everything, the mouse passes through it, it never takes the
  // activation and has no taskbar button.
  const LONG_PTR kinds = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  EXPECT_EQ(at.coverExStyle & kinds, kinds);

  // Shown: the cover is gone, the form is an ordinary window, and it was
  // painted whole before the cover went (no window of it owes a paint,
  // without a look at the queue since).
  EXPECT_FALSE(f.Covered());
  EXPECT_TRUE(Covers().empty());
  EXPECT_FALSE(IsWindow(at.covers[0]));
  EXPECT_TRUE(IsWindowVisible(f.Handle()));
  EXPECT_TRUE(IsWindowVisible(button->Handle()));
  EXPECT_EQ(GetWindowLongPtrW(f.Handle(), GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_LAYERED), 0);
  for (HWND w : {f.Handle(), panel->Handle(), button->Handle()}) EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));

  // Shown again after hiding: it is on the screen at once, as any form.
  f.Hide();
  f.Show();
  EXPECT_FALSE(f.Covered());
  EXPECT_TRUE(Covers().empty());
  f.Hide();
}

// The cover goes at its bound, when another window than the covered form is
// activated (before that one is, so that it shows: a dialog or message
// box), and is refused where it cannot be made; one at a time.
TEST_F(UiTest, AScreenCoverGoesAtItsBoundOrBeforeAnotherWindowIsActivated) {
  TForm keep(nullptr), other(nullptr);
  keep.SetBounds(40, 40, 200, 150);
  other.SetBounds(300, 40, 200, 150);
  keep.Show();
  other.Show();
  const RECT place{40, 40, 240, 190};

  {
    TScreenCover cover;
    int due = 0;
    ASSERT_TRUE(cover.Cover(place, keep.Handle(), 1, [&] {
      ++due;
      cover.Remove();
    }));
    const HWND wnd = cover.Handle();
    EXPECT_TRUE(IsWindowVisible(wnd));
    EXPECT_TRUE(test::PumpUntil([&] { return !cover.Covering(); })) << "the bound passed and the cover stayed";
    EXPECT_EQ(due, 1);
    EXPECT_FALSE(IsWindow(wnd));
  }

  {
    SetActiveWindow(other.Handle());
    TScreenCover cover;
    int due = 0;
    HWND activeAtDue = nullptr;
    ASSERT_TRUE(cover.Cover(place, keep.Handle(), 60000, [&] {
      ++due;
      activeAtDue = GetActiveWindow();
      cover.Remove();
    }));
    // A second cover while this one is up is refused.
    TScreenCover second;
    EXPECT_FALSE(second.Cover(place, keep.Handle(), 60000, [] {}));
    // The covered form itself may be activated.
    SetActiveWindow(keep.Handle());
    EXPECT_EQ(due, 0);
    EXPECT_TRUE(cover.Covering());
    SetActiveWindow(other.Handle());
    EXPECT_EQ(due, 1);
    EXPECT_EQ(activeAtDue, keep.Handle()) << "the cover went only once the other window was activated";
    EXPECT_FALSE(cover.Covering());
  }

  {
    // Due without a call to Remove: the cover goes all the same.
    TScreenCover cover;
    ASSERT_TRUE(cover.Cover(place, keep.Handle(), 1, [] {}));
    EXPECT_TRUE(test::PumpUntil([&] { return !cover.Covering(); }));
  }

  {
    // Nothing to cover: refused, nothing left behind.
    TScreenCover cover;
    EXPECT_FALSE(cover.Cover(RECT{10, 10, 10, 50}, keep.Handle(), 60000, [] {}));
    EXPECT_FALSE(cover.Covering());
  }
  EXPECT_TRUE(Covers().empty());
  keep.Hide();
  other.Hide();
}

}  // namespace
