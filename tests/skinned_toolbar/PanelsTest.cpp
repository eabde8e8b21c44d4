// Radio groups (layout of buttons, index clamping, clicks) and the progress
// bar's position and caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/ThemePicture.h"

using namespace kelnor;

namespace {

class PanelsTest : public FormTest {};

TEST_F(PanelsTest, RadioGroupIndexIsClampedAndClicksTheGroup) {
  auto* g = Make<TSbRadioGroup>();
  g->SetBounds(0, 0, 200, 120);
  for (const wchar_t* s : {L"een", L"twee", L"drie", L"vier", L"vijf"}) g->Items()->Add(s);
  int clicks = 0;
  g->OnClick = [&](TObject*) { ++clicks; };
  struct Step {
    int set, index, clicks;
  };
  for (const Step& s : {Step{1, 1, 1}, Step{7, 4, 2}, Step{4, 4, 2}, Step{-5, -1, 2}, Step{2, 2, 3}}) {
    SCOPED_TRACE(s.set);
    g->SetItemIndex(s.set);
    EXPECT_EQ(g->ItemIndex(), s.index);
    EXPECT_EQ(clicks, s.clicks);
    for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_EQ(g->Buttons(i)->Checked(), i == s.index) << i;
  }
  // A user's click on a button.
  g->Buttons(3)->Click();
  EXPECT_EQ(g->ItemIndex(), 3);
  EXPECT_EQ(clicks, 4);
  // Clearing the items lowers the index and frees the buttons.
  g->Items()->Clear();
  EXPECT_EQ(g->ItemIndex(), -1);
  EXPECT_EQ(g->ButtonCount(), 0);
}

TEST_F(PanelsTest, RadioGroupColumnsAreClampedAndFilledDownFirst) {
  auto* g = Make<TSbRadioGroup>();
  g->SetBounds(0, 0, 210, 100);
  for (const wchar_t* s : {L"een", L"twee", L"drie", L"vier", L"vijf"}) g->Items()->Add(s);
  g->SetColumns(0);
  EXPECT_EQ(g->Columns(), 1);
  g->SetColumns(20);
  EXPECT_EQ(g->Columns(), 16);
  g->SetColumns(2);
  // Three rows: items 0-2 in the first column, 3-4 in the second.
  EXPECT_EQ(g->Buttons(0)->Left(), g->Buttons(2)->Left());
  EXPECT_EQ(g->Buttons(3)->Left(), g->Buttons(4)->Left());
  EXPECT_GT(g->Buttons(3)->Left(), g->Buttons(0)->Left());
  EXPECT_EQ(g->Buttons(3)->Top(), g->Buttons(0)->Top());
  EXPECT_LT(g->Buttons(0)->Top(), g->Buttons(1)->Top());
  EXPECT_LT(g->Buttons(1)->Top(), g->Buttons(2)->Top());
}

TEST_F(PanelsTest, RadioGroupButtonsFollowTheGroupsEnabledState) {
  auto* g = Make<TSbRadioGroup>();
  g->SetBounds(0, 0, 200, 120);
  g->SetEnabled(false);
  for (const wchar_t* s : {L"een", L"twee"}) g->Items()->Add(s);
  for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_FALSE(g->Buttons(i)->Enabled()) << i;
  g->SetEnabled(true);
  for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_TRUE(g->Buttons(i)->Enabled()) << i;
  // The buttons are the group's own: no tab stops but the checked one, no
  // hints of their parent.
  g->SetItemIndex(1);
  EXPECT_FALSE(g->Buttons(0)->TabStop());
  EXPECT_FALSE(g->Buttons(0)->ParentShowHint());
}

TEST_F(PanelsTest, ProgressBarPositionAndCaption) {
  auto* p = Make<TSbProgressBar>();
  TBitmap bitmap;
  bitmap.SetSize(p->Width(), p->Height());
  // The caption is made as the bar is painted.
  auto paint = [&] { p->PaintTo(bitmap.Canvas()->Handle(), 0, 0); };
  int changes = 0, last = -1;
  p->OnProgressChange = [&](TObject*, int position) {
    ++changes;
    last = position;
  };
  p->SetMin(50);
  p->SetMax(150);
  p->SetPosition(100);
  paint();
  EXPECT_EQ(p->WideCaption(), L"50%");
  p->SetPosition(200);
  EXPECT_EQ(p->Position(), 150);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(last, 150);
  p->SetCaptionType(pctProgress);
  paint();
  EXPECT_EQ(p->WideCaption(), L"150");
  p->SetCaptionType(pctDefault);
  p->SetCaption(WideString(L"Bezig \x4E2D"));
  paint();
  EXPECT_EQ(p->WideCaption(), L"Bezig \x4E2D");
  p->SetCaptionType(pctNone);
  paint();
  EXPECT_EQ(p->WideCaption(), L"");
  EXPECT_FALSE(p->CanFocus());
}

// The percentage is rounded (halves to the even whole), and the fill is the
// bar inset by 2 in the classic look and the whole bar in a skin, as wide as
// that percentage of it.
TEST_F(PanelsTest, ProgressBarPercentageRoundsAndTheFillFollowsTheLook) {
  struct Case {
    int min, max, position, percent;
  };
  for (const Case& c : {Case{0, 3, 1, 33}, Case{0, 3, 2, 67}, Case{0, 200, 1, 0}, Case{0, 200, 3, 2},
                        Case{0, 200, 5, 2}, Case{0, 200, 7, 4}, Case{50, 150, 100, 50}, Case{0, 100, 250, 100},
                        Case{0, 100, -5, 0}, Case{10, 10, 10, 0}, Case{-2000000000, 2000000000, 0, 50}}) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " + std::to_string(c.position));
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(104, 20);
    EXPECT_EQ(DrawProgressBar(b.Canvas(), RECT{0, 0, 104, 20}, false, c.position, c.max, c.min, true), c.percent);
  }
  TSeamGuard seams;
  Seams().ThemesActive = [] { return false; };
  const COLORREF highlight = ColorToRGB(clHighlight);
  for (const char* skin : {"Default", "Office 2003"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    const bool classic = GetSkinManager()->GetSkinKind() == skkNone;
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(vertical ? "vertical" : "horizontal");
      const int w = vertical ? 20 : 104, h = vertical ? 104 : 20;
      TBitmap b;
      b.SetPixelFormat(pf24bit);
      b.SetSize(w, h);
      const RECT all{0, 0, w, h};
      FillRect(b.Canvas()->Handle(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      DrawProgressBar(b.Canvas(), RECT{0, 0, w, h}, vertical, 2, 3, 0, true);
      // 67% of the fill's length: 67 of 100 pixels classic, 69 of 104 in a skin.
      const int inset = classic ? 2 : 0, length = classic ? 67 : 69;
      auto at = [&](int along, int across) {
        return ColorToRGB(vertical ? b.Canvas()->Pixels(across, h - 1 - along) : b.Canvas()->Pixels(along, across));
      };
      if (classic) {
        EXPECT_EQ(at(inset, 10), highlight);
        EXPECT_EQ(at(inset + length - 1, 10), highlight);
        EXPECT_NE(at(inset + length, 10), highlight);
        EXPECT_NE(at(inset - 1, 10), highlight);
        EXPECT_EQ(at(20, inset), highlight);
        EXPECT_NE(at(20, inset - 1), highlight);
      } else {
        // The filled part is the skin's hot look; the rest its normal look.
        EXPECT_NE(at(length - 3, 10), at(length + 3, 10));
        EXPECT_EQ(at(length - 3, 10), at(5, 10));
      }
    }
  }
  GetSkinManager()->SelectSkin("Default");
}

// The classic unsmooth bar: chunks of 8 lit pixels and 2 of face colour from
// the fill's start; the last chunk may pass the fill but never the bar's
// last 2 pixels.
TEST_F(PanelsTest, ProgressBarChunksKeepTheBarsEndFree) {
  TSeamGuard seams;
  Seams().ThemesActive = [] { return false; };
  GetSkinManager()->SelectSkin("Default");
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(54, 20);
  const COLORREF highlight = ColorToRGB(clHighlight), face = ColorToRGB(clBtnFace);
  DrawProgressBar(b.Canvas(), RECT{0, 0, 54, 20}, false, 99, 100, 0, false);
  auto at = [&](int x) { return ColorToRGB(b.Canvas()->Pixels(x, 10)); };
  for (int x : {2, 9, 12, 19, 42, 49}) EXPECT_EQ(at(x), highlight) << x;
  for (int x : {10, 11, 20, 21}) EXPECT_EQ(at(x), face) << x;
  // Fill right edge 2 + 50 x 99 / 100 = 51; the chunk from 42 is clipped at 52.
  EXPECT_EQ(at(51), face);
  EXPECT_NE(at(52), highlight);
  EXPECT_NE(at(53), highlight);
}

// Under Windows themes, the look Kelnor's progress bars have here, the bar
// shows on the screen as the theme draws it: its bar part over the whole
// control and, over the done part, the fill part (from Windows Vista on)
// or chunks of 8 pixels in a bar inset by 4 along it and 3 across (before;
// the last 2 pixels of the bar stay free), horizontal and vertical.
TEST_F(PanelsTest, AThemedProgressBarOnTheScreenIsTheThemesBar) {
  struct Case {
    bool vertical, vista;
    int position;
  } cases[] = {{false, true, 30}, {true, true, 65}, {false, false, 43}, {true, false, 100}};
  TSeamGuard seams;
  Seams().ThemesActive = [] { return true; };
  bool vista = true;
  Seams().OSVersion = [&] { return test::FakeWindowsVersion(vista ? 6 : 5, 1); };
  GetSkinManager()->SelectSkin("Default");
  GetSkinManager()->BroadcastSkinChange();
  ASSERT_EQ(GetSkinManager()->GetSkinKind(), skkThemes);
  form->SetBounds(20, 20, 420, 300);
  std::vector<TSbProgressBar*> bars;
  int left = 10;
  for (const Case& c : cases) {
    auto* bar = Make<TSbProgressBar>();
    bar->SetCaptionType(pctNone);
    bar->SetVertical(c.vertical);
    bar->SetBounds(left, 10, c.vertical ? 22 : 150, c.vertical ? 150 : 22);
    bar->SetPosition(c.position);
    left += bar->Width() + 10;
    bars.push_back(bar);
  }
  test::ShowInFront(form);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + (c.vista ? ", Vista" : ", before Vista"));
    vista = c.vista;
    TSbProgressBar* bar = bars[i];
    bar->Invalidate();
    bar->Update();
    Application->ProcessMessages();
    test::TRootPicture shot("progress_themed.png");
    ASSERT_TRUE(shot.Ok());
    const int w = bar->ClientWidth(), h = bar->ClientHeight();
    // The done part, as the bar lays it out.
    RECT fill{0, 0, w, h};
    if (!c.vista) InflateRect(&fill, c.vertical ? -3 : -4, c.vertical ? -4 : -3);
    if (c.vertical)
      fill.top = fill.bottom - (fill.bottom - fill.top) * c.position / 100;
    else
      fill.right = fill.left + (fill.right - fill.left) * c.position / 100;
    // The theme's picture of the whole bar, built from its parts.
    std::vector<COLORREF> want(static_cast<size_t>(w) * h, test::TThemePicture::kSeeThrough);
    auto lay = [&](const test::TThemePicture& part, const RECT& at, const RECT& clip) {
      for (int y = std::max(at.top, clip.top); y < std::min(at.bottom, clip.bottom); ++y)
        for (int x = std::max(at.left, clip.left); x < std::min(at.right, clip.right); ++x) {
          const COLORREF p = part.At(x - at.left, y - at.top);
          if (p != test::TThemePicture::kSeeThrough) want[static_cast<size_t>(y) * w + x] = p;
        }
    };
    const RECT all{0, 0, w, h};
    const test::TThemePicture barPart(L"progress", c.vertical ? 2 : 1, 0, w, h);
    ASSERT_TRUE(barPart.Ok());
    lay(barPart, all, all);
    if (c.vista) {
      const test::TThemePicture fillPart(L"progress", c.vertical ? 6 : 5, 1, fill.right - fill.left,
                                         fill.bottom - fill.top);
      lay(fillPart, fill, all);
    } else if (c.vertical) {
      const test::TThemePicture chunk(L"progress", 4, 0, fill.right - fill.left, 8);
      for (int y = fill.bottom; y > fill.top; y -= 8)
        lay(chunk, RECT{fill.left, y - 8, fill.right, y}, RECT{fill.left, 2, fill.right, fill.bottom});
    } else {
      const test::TThemePicture chunk(L"progress", 3, 0, 8, fill.bottom - fill.top);
      for (int at = fill.left; at < fill.right; at += 8)
        lay(chunk, RECT{at, fill.top, at + 8, fill.bottom}, RECT{fill.left, fill.top, w - 2, fill.bottom});
    }
    int compared = 0, wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF expected = want[static_cast<size_t>(y) * w + x];
        if (expected == test::TThemePicture::kSeeThrough) continue;
        ++compared;
        const COLORREF seen = shot.At(bar, x, y);
        if (seen != expected && wrong++ == 0)
          firstWrong = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(seen) + " for " +
                       std::to_string(expected);
      }
    EXPECT_GT(compared, w * h / 2);
    EXPECT_EQ(wrong, 0) << firstWrong;
  }
  form->Hide();
}

// A panel's own caption follows the reading order: read right to left, a
// caption aligned to the left stands at the right.
TEST_F(PanelsTest, APanelsCaptionFollowsTheReadingOrder) {
  TSeamGuard seams;
  Seams().ThemesActive = [] { return false; };
  Seams().MiddleEast = [] { return true; };
  GetSkinManager()->SelectSkin("Default");
  auto inkSpan = [&](TBiDiMode mode) {
    auto* p = Make<TSbPanel>();
    p->SetBiDiMode(mode);
    p->SetBounds(0, 0, 300, 40);
    p->SetColor(clWhite);
    p->SetBorders(false);
    p->SetShowCaption(true);
    p->SetAlignment(taLeftJustify);
    p->Font()->SetColor(clBlack);
    p->SetCaption(WideString(L"Kop"));
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(300, 40);
    p->PaintTo(b.Canvas()->Handle(), 0, 0);
    int first = -1, last = -1;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 300; ++x)
        if (ColorToRGB(b.Canvas()->Pixels(x, y)) == RGB(0, 0, 0)) {
          if (first < 0 || x < first) first = x;
          last = std::max(last, x);
        }
    return std::pair{first, last};
  };
  const auto [ltrFirst, ltrLast] = inkSpan(bdLeftToRight);
  ASSERT_GE(ltrFirst, 0);
  EXPECT_LT(ltrLast, 150);
  const auto [rtlFirst, rtlLast] = inkSpan(bdRightToLeft);
  ASSERT_GE(rtlFirst, 0);
  EXPECT_GT(rtlFirst, 150);
  // Reading order only: right to left, but where the alignment puts it.
  const auto [readingFirst, readingLast] = inkSpan(bdRightToLeftReadingOnly);
  ASSERT_GE(readingFirst, 0);
  EXPECT_LT(readingLast, 150);
}

}  // namespace
