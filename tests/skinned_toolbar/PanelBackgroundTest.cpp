// Panels and group boxes draw their background once into a cache that
// every erase copies; the track bar draws its channel, ticks and thumb in
// the current look; a gallery of both in two skins.
#include <gtest/gtest.h>


#include <functional>
#include <string>

#include "framework/base/Seams.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSplitter.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

#include <commctrl.h>

using namespace kelnor;
using namespace kelnor::test;

namespace {

class PanelBackgroundTest : public FormTest {
 protected:
  PanelBackgroundTest() : FormTest(800, 600) {}
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  static void Erase(TWinControl* c) {
    TBitmap b;
    PaintInto(c, b);
  }
};

TEST_F(PanelBackgroundTest, BackgroundIsCachedUntilInvalidated) {
  auto* p = Make<TSbPanel>();
  p->SetBounds(10, 10, 120, 60);
  int draws = 0;
  Erase(p);
  EXPECT_EQ(p->BackgroundCache()->Width(), 120);
  EXPECT_EQ(p->BackgroundCache()->Height(), 60);
  // A handler sees every erase; without one the cache is only copied.
  p->OnDrawBackground = [&](TObject*, TCanvas*, const RECT&, TSbPaintStage stage, bool&) {
    if (stage == pstPrePaint) ++draws;
  };
  Erase(p);
  Erase(p);
  EXPECT_EQ(draws, 2);
  p->OnDrawBackground = nullptr;
  // Changes that alter the look drop the cache.
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"border type", [&] { p->SetBorderType(pbrRaised); }},
      {"style background", [&] { p->SetStyleBackground(true); }},
      {"show caption", [&] { p->SetShowCaption(true); }},
      {"caption", [&] { p->SetCaption(WideString(L"Paneel")); }},
      {"colour", [&] { p->SetColor(clWhite); }},
      {"size", [&] { p->SetWidth(140); }},
      {"skin", [&] { GetSkinManager()->SelectSkin("Leopard"); }},
      {"message", [&] { p->Perform(SbBackgroundChangedMessage, 0, 0); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Erase(p);
    ASSERT_EQ(p->BackgroundCache()->Width(), p->ClientWidth());
    c.apply();
    EXPECT_EQ(p->BackgroundCache()->Width(), 1);
  }
}

TEST_F(PanelBackgroundTest, BordersFrameTheBodyAndInsetTheChildren) {
  form->SetColor(clWhite);
  auto* p = Make<TSbPanel>();
  p->SetBounds(10, 10, 100, 60);
  auto* child = new TSbPanel(form);
  child->SetParent(p);
  child->SetAlign(alClient);
  EXPECT_EQ(child->BoundsRect().left, 2);
  EXPECT_EQ(child->Width(), 96);
  TBitmap framed;
  PaintInto(p, framed);
  // The etched frame darkens the outer ring; the body is the form's white.
  EXPECT_NE(framed.Canvas()->Pixels(0, 30), clWhite);
  p->SetBorders(false);
  EXPECT_EQ(child->BoundsRect().left, 0);
  EXPECT_EQ(child->Width(), 100);
  child->SetVisible(false);
  TBitmap plain;
  PaintInto(p, plain);
  EXPECT_EQ(plain.Canvas()->Pixels(0, 30), clWhite);
  EXPECT_EQ(plain.Canvas()->Pixels(50, 30), clWhite);
}

TEST_F(PanelBackgroundTest, ChildrenHearOfTheirContainersNewBackground) {
  auto* outer = Make<TSbPanel>();
  outer->SetBounds(0, 0, 200, 100);
  auto* inner = new TSbPanel(form);
  inner->SetParent(outer);
  inner->SetBounds(10, 10, 80, 40);
  Erase(outer);
  Erase(inner);
  Application->ProcessMessages();
  ASSERT_EQ(inner->BackgroundCache()->Width(), 80);
  outer->SetStyleBackground(true);
  // The inner panel is told by a posted message.
  EXPECT_EQ(inner->BackgroundCache()->Width(), 80);
  Application->ProcessMessages();
  EXPECT_EQ(inner->BackgroundCache()->Width(), 1);
  // Without the children flag only the container itself is redrawn.
  Erase(inner);
  outer->InvalidateBackground(false);
  Application->ProcessMessages();
  EXPECT_EQ(inner->BackgroundCache()->Width(), 80);
}

TEST_F(PanelBackgroundTest, HotTrackLightsUpUnderASkinAndWhileTheFocusIsInside) {
  form->Show();
  auto* p = Make<TSbPanel>();
  p->SetBounds(10, 10, 200, 80);
  p->SetHotTrack(true);
  auto* edit = new TEdit(form);
  edit->SetParent(p);
  edit->SetBounds(10, 10, 100, 21);
  auto* outside = Make<TEdit>();
  outside->SetBounds(10, 200, 100, 21);
  // The classic look has no hover look.
  p->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_FALSE(p->PointerInside());
  GetSkinManager()->SelectSkin("Leopard");
  p->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(p->PointerInside());
  p->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(p->PointerInside());
  // The focus on a control of the panel keeps the look when the pointer
  // leaves; the focus going elsewhere ends it.
  edit->SetFocus();
  EXPECT_TRUE(p->FocusInside());
  EXPECT_TRUE(p->PointerInside());
  p->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(p->PointerInside());
  outside->SetFocus();
  EXPECT_FALSE(p->FocusInside());
  EXPECT_FALSE(p->PointerInside());
  form->Hide();
}

TEST_F(PanelBackgroundTest, GroupBoxCaptionAndAccelerator) {
  form->Show();
  auto* g = Make<TSbGroupBox>();
  g->SetBounds(10, 10, 200, 100);
  g->SetCaption(WideString(L"&Opties"));
  auto* first = new TEdit(form);
  first->SetParent(g);
  first->SetAlign(alTop);
  // The children start below the caption line, inside the frame.
  EXPECT_GT(first->Top(), 2 + 8);
  EXPECT_EQ(first->Left(), 2);
  auto* other = Make<TEdit>();
  other->SetBounds(300, 10, 80, 21);
  other->SetFocus();
  TMessage m{CM_DIALOGCHAR, 'O', 0, 0};
  g->Dispatch(m);
  EXPECT_EQ(m.Result, 1);
  EXPECT_TRUE(first->Focused());
  TMessage miss{CM_DIALOGCHAR, 'X', 0, 0};
  g->Dispatch(miss);
  EXPECT_EQ(miss.Result, 0);
  form->Hide();
}

// The ticks of a 0..9 bar lie evenly from half a thumb in from the
// channel's ends; each look draws them on its side of the thumb.
TEST_F(PanelBackgroundTest, TrackBarTicksAndThumb) {
  form->SetColor(clWhite);
  auto* t = Make<TSbTrackBar>();
  t->SetBounds(10, 10, 300, 40);
  t->SetMin(0);
  t->SetMax(9);
  t->SetPosition(3);
  const std::vector<int> ticks = t->TickPositions();
  ASSERT_EQ(ticks.size(), 10u);
  RECT channel{}, thumb{};
  SendMessageW(t->Handle(), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  SendMessageW(t->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  const int half = (thumb.right - thumb.left) / 2;
  EXPECT_EQ(ticks.front(), channel.left + half);
  EXPECT_EQ(ticks.back(), channel.right - half - 1);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);

  struct Case {
    TSbTickMark marks;
    bool below, above;
  };
  for (const Case& k : {Case{tmxBottomRight, true, false}, Case{tmxTopLeft, false, true}, Case{tmxBoth, true, true}}) {
    SCOPED_TRACE(k.marks);
    t->SetTickMarks(k.marks);
    SendMessageW(t->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const std::vector<int> at = t->TickPositions();
    TBitmap b;
    PaintInto(t, b);
    // The far end tick, 4 pixels long, on the form's white.
    const int x = at.back();
    EXPECT_EQ(b.Canvas()->Pixels(x, thumb.bottom + 4) != clWhite, k.below);
    if (thumb.top >= 5) {
      EXPECT_EQ(b.Canvas()->Pixels(x, thumb.top - 5) != clWhite, k.above);
    } else {
      EXPECT_FALSE(k.above);
    }
    // Not drawn past the tick's length.
    EXPECT_EQ(b.Canvas()->Pixels(x, thumb.bottom + 5), clWhite);
  }
  // The centre dots share the platform's both-sides setting: the window is
  // made again all the same.
  const HWND before = t->Handle();
  t->SetTickMarks(tmxCenter);
  EXPECT_EQ(t->TickMarks(), tmxCenter);
  EXPECT_EQ(t->TTrackBar::TickMarks(), tmBoth);
  EXPECT_NE(t->Handle(), before);

  // Tick events can take a tick over; the channel and thumb events run.
  int tickEvents = 0, channelEvents = 0, thumbEvents = 0;
  t->SetTickMarks(tmxBottomRight);
  t->OnDrawChannelTicks = [&](TObject*, TCanvas*, int, int, bool& paintDefault) {
    ++tickEvents;
    paintDefault = false;
  };
  t->OnDrawChannel = [&](TObject*, TCanvas*, const RECT&, TSbPaintStage, bool&) { ++channelEvents; };
  t->OnDrawThumb = [&](TObject*, TCanvas*, const RECT&, TSbPaintStage, bool&) { ++thumbEvents; };
  TBitmap b;
  PaintInto(t, b);
  EXPECT_EQ(tickEvents, 10);
  EXPECT_EQ(channelEvents, 2);
  EXPECT_EQ(thumbEvents, 2);
  SendMessageW(t->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  EXPECT_EQ(b.Canvas()->Pixels(t->TickPositions().back(), thumb.bottom + 4), clWhite);
}

// Every skinned container, gauge and bar repaints when the skin changes.
TEST_F(PanelBackgroundTest, EveryControlRepaintsAfterSelectSkin) {
  auto* radio = Make<TSbRadioGroup>();
  radio->Items()->Add(L"een");
  std::vector<TWinControl*> controls = {Make<TSbPanel>(),       Make<TSbGroupBox>(), radio,
                                        Make<TSbProgressBar>(), Make<TSbTrackBar>(), Make<TSbSplitter>()};
  int y = 0;
  for (TWinControl* c : controls) {
    c->SetBounds(0, y, 150, 40);
    y += 44;
  }
  form->Show();
  for (const char* skin : {"Leopard", "Office 2007 Black", "Default"}) {
    SCOPED_TRACE(skin);
    for (TWinControl* c : controls) {
      c->Repaint();
      ValidateRect(c->Handle(), nullptr);
    }
    GetSkinManager()->SelectSkin(skin);
    for (TWinControl* c : controls) {
      SCOPED_TRACE(c->ClassName());
      EXPECT_TRUE(GetUpdateRect(c->Handle(), nullptr, FALSE));
    }
  }
  form->Hide();
}

// A test form with panels of each border, group boxes and track bars,
// painted in two skins for a look.
TEST_F(PanelBackgroundTest, GalleryOfPanelsGroupBoxesAndTrackBars) {
  form->SetColor(clBtnFace);
  const TSbPanelBorder borders[] = {pbrRaised, pbrDoubleRaised, pbrSunken, pbrDoubleSunken,
                                    pbrBumped, pbrEtched,       pbrFramed};
  int x = 8;
  for (TSbPanelBorder b : borders) {
    auto* p = Make<TSbPanel>();
    p->SetBounds(x, 8, 80, 50);
    p->SetBorderType(b);
    p->SetShowCaption(true);
    p->SetCaption(WideString(L"Rand ") + std::to_wstring(static_cast<int>(b)));
    x += 88;
  }
  auto* styled = Make<TSbPanel>();
  styled->SetBounds(8, 66, 200, 60);
  styled->SetStyleBackground(true);
  styled->SetShowCaption(true);
  styled->SetAlignment(taLeftJustify);
  styled->SetCaption(WideString(L"Stijlachtergrond \x4E2D"));
  auto* hot = Make<TSbPanel>();
  hot->SetBounds(216, 66, 200, 60);
  hot->SetHotTrack(true);
  hot->SetShowCaption(true);
  hot->SetCaption(WideString(L"Volgt de muis"));
  auto* bare = Make<TSbPanel>();
  bare->SetBounds(424, 66, 200, 60);
  bare->SetBorders(false);
  bare->SetStyleBackground(true);
  auto* group = Make<TSbGroupBox>();
  group->SetBounds(8, 134, 300, 90);
  group->SetCaption(WideString(L" Groep met knoppen "));
  auto* inGroup = new TSbCheckBox(form);
  inGroup->SetParent(group);
  inGroup->SetBounds(12, 30, 150, 17);
  inGroup->SetCaption(WideString(L"In de groep"));
  inGroup->SetChecked(true);
  auto* styledGroup = Make<TSbGroupBox>();
  styledGroup->SetBounds(316, 134, 300, 90);
  styledGroup->SetStyleBackground(true);
  styledGroup->SetCaption(WideString(L" Gestileerde groep "));
  auto* radios = Make<TSbRadioGroup>();
  radios->SetBounds(8, 232, 300, 70);
  radios->SetCaption(WideString(L" Keuze "));
  radios->SetColumns(2);
  for (const wchar_t* s : {L"een", L"twee", L"drie"}) radios->Items()->Add(s);
  radios->SetItemIndex(1);
  const TSbTickMark marks[] = {tmxBottomRight, tmxTopLeft, tmxBoth, tmxCenter};
  int ty = 310;
  for (TSbTickMark m : marks) {
    auto* t = Make<TSbTrackBar>();
    t->SetBounds(8, ty, 372, 36);
    t->SetMin(0);
    t->SetMax(9);
    t->SetPosition(2 + static_cast<int>(m) * 2);
    if (m == tmxBoth) {
      // A selected range shows in the channel.
      t->SetSelStart(1);
      t->SetSelEnd(4);
      t->RecreateWnd();
    }
    t->SetTickMarks(m);
    ty += 40;
  }
  auto* vertical = Make<TSbTrackBar>();
  vertical->SetOrientation(trVertical);
  vertical->SetBounds(400, 310, 40, 150);
  vertical->SetMax(5);
  vertical->SetPosition(2);
  vertical->SetTickMarks(tmxBoth);

  auto paint = [&](const char* skin, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    if (GetSkinManager()->GetSkinKind() == skkSkin) hot->Perform(CM_MOUSEENTER, 0, 0);
    Application->ProcessMessages();
    TBitmap bitmap;
    PaintInto(form, bitmap);
    SaveAsPng(bitmap, AnsiString("panels_") + file + ".png");
    std::vector<TColor> pixels;
    for (int py = 0; py < bitmap.Height(); py += 2)
      for (int px = 0; px < bitmap.Width(); px += 2) pixels.push_back(bitmap.Canvas()->Pixels(px, py));
    return pixels;
  };
  const auto themed = paint("Default", "Default");
  const auto skinned = paint("Leopard", "Leopard");
  EXPECT_NE(themed, skinned);
  {
    // The classic look: the Default skin without visual styles.
    TSeamGuard guard;
    Seams().ThemesActive = [] { return false; };
    GetSkinManager()->BroadcastSkinChange();
    const auto classic = paint("Default", "Classic");
    EXPECT_NE(classic, skinned);
  }
  EXPECT_TRUE(hot->PointerInside());
}

}  // namespace
