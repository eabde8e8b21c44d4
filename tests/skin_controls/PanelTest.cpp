// The skinned panel, the paint panel and the status bar.
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

void ClickPanelAt(TControl* c, int x, int y) {
  c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// The bounds of a child aligned to the whole client area.
RECT ClientOf(TWinControl* parent) {
  auto* probe = new TskSkinControl(parent);
  probe->SetParent(parent);
  probe->SetAlign(alClient);
  parent->Realign();
  const RECT r = probe->BoundsRect();
  delete probe;
  return r;
}

}  // namespace

TEST_F(SkinControlsTest, PanelDefaults) {
  auto* p = Make<TskSkinPanel>();
  EXPECT_EQ(150, p->Width());
  EXPECT_EQ(150, p->Height());
  EXPECT_EQ("panel", p->SkinDataName());
  EXPECT_EQ(22, p->DefaultCaptionHeight());
  EXPECT_EQ(-1, p->RealHeight());
  EXPECT_EQ(-1, p->CaptionImageIndex());
  EXPECT_TRUE(p->ControlStyle() & csAcceptsControls);
  auto* s = Make<TskSkinStatusBar>();
  EXPECT_EQ("statusbar", s->SkinDataName());
  EXPECT_EQ(alBottom, s->Align());
  EXPECT_EQ(21, s->Height());
  EXPECT_EQ(TskSkinBorderStyle::bvNone, s->BorderStyle());
}

TEST_F(SkinControlsTest, PanelClientAreaByBorderCaptionAndRibbon) {
  auto* p = Make<TskSkinPanel>(0, 0, 100, 80);
  struct Case {
    TskSkinBorderStyle border;
    bool caption, ribbon;
    RECT client;
  } cases[] = {
      {TskSkinBorderStyle::bvFrame, false, false, {1, 1, 99, 79}},
      {TskSkinBorderStyle::bvNone, false, false, {0, 0, 100, 80}},
      {TskSkinBorderStyle::bvFrame, true, false, {1, 23, 99, 79}},
      {TskSkinBorderStyle::bvRaised, true, true, {1, 1, 99, 57}},
  };
  for (const Case& c : cases) {
    p->SetBorderStyle(c.border);
    p->SetCaptionMode(c.caption);
    p->SetRibbonStyle(c.ribbon);
    const RECT r = ClientOf(p);
    EXPECT_TRUE(IsEqualRects(c.client, r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // With a skin record the client area is the record's sized client rect.
  LoadedSkin skin;
  p->SetBorderStyle(TskSkinBorderStyle::bvFrame);
  p->SetCaptionMode(false);
  p->SetRibbonStyle(false);
  p->SetSkinData(skin.data);
  EXPECT_TRUE(IsEqualRects((RECT{10, 10, 90, 70}), ClientOf(p)));
  // Borderless, without caption, nine-part: the whole panel.
  p->SetBorderStyle(TskSkinBorderStyle::bvNone);
  EXPECT_TRUE(IsEqualRects((RECT{0, 0, 100, 80}), ClientOf(p)));
}

TEST_F(SkinControlsTest, CaptionClickTogglesCheckAndChildrenFollow) {
  for (bool skinned : {false, true}) {
    SCOPED_TRACE(skinned);
    LoadedSkin skin;
    auto* p = Make<TskSkinPanel>(0, 0, 120, 100);
    auto* child = new TskSkinControl(form);
    child->SetParent(p);
    p->SetCaptionMode(true);
    p->SetCheckedMode(true);
    if (skinned) {
      p->SetSkinData(skin.data);
      PaintControl(p);  // the caption area is laid out while drawing
      EXPECT_TRUE(IsEqualRects((RECT{5, 0, 115, 10}), p->CaptionArea()));
    }
    int events = 0;
    p->OnChecked = [&](TObject*) { ++events; };
    ClickPanelAt(p, 60, 5);
    EXPECT_TRUE(p->Checked());
    EXPECT_TRUE(child->Enabled());
    ClickPanelAt(p, 60, 5);
    EXPECT_FALSE(p->Checked());
    EXPECT_FALSE(child->Enabled());
    EXPECT_EQ(2, events);
    ClickPanelAt(p, 60, 60);  // below the caption: nothing
    EXPECT_FALSE(p->Checked());
    // The right button never toggles.
    p->Perform(WM_RBUTTONUP, 0, MAKELPARAM(60, 5));
    EXPECT_FALSE(p->Checked());
    // Without AutoEnabledControls the children keep their state.
    p->SetAutoEnabledControls(false);
    p->SetChecked(true);
    EXPECT_FALSE(child->Enabled());
    delete p;
  }
}

TEST_F(SkinControlsTest, RollUpAndDown) {
  LoadedSkin skin;
  struct Case {
    bool skinned;
    int rolledHeight;
  } cases[] = {{false, 23}, {true, 120 - (20 + 120 - 40)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.skinned);
    auto* p = Make<TskSkinPanel>(0, 0, 100, 120);
    auto* child = new TskSkinControl(form);
    child->SetParent(p);
    if (k.skinned) p->SetSkinData(skin.data);
    p->SetCaptionMode(true);
    p->SetRollUpMode(true);
    p->Constraints()->SetMinHeight(50);
    int events = 0;
    p->OnChangeRollUpState = [&](TObject*) { ++events; };
    if (k.skinned) PaintControl(p);
    ClickPanelAt(p, 30, 5);
    EXPECT_TRUE(p->RollUpState());
    EXPECT_EQ(k.rolledHeight, p->Height());
    EXPECT_EQ(120, p->RealHeight());
    EXPECT_FALSE(child->Visible());
    EXPECT_EQ(0, p->Constraints()->MinHeight());  // the constraints would stop the roll
    p->SetRollUpState(false);
    EXPECT_EQ(120, p->Height());
    EXPECT_EQ(-1, p->RealHeight());
    EXPECT_TRUE(child->Visible());
    EXPECT_EQ(2, events);
    // Rolling down gives the panel its own constraints back.
    EXPECT_EQ(50, p->Constraints()->MinHeight());
    // Switching the mode off and setting the state puts the saved constraints back.
    p->SetRollUpMode(false);
    p->SetRollUpState(true);
    EXPECT_FALSE(p->RollUpState());
    EXPECT_EQ(50, p->Constraints()->MinHeight());
    delete p;
  }
}

TEST_F(SkinControlsTest, DefaultPanelLooks) {
  auto* p = Make<TskSkinPanel>(0, 0, 120, 80);
  p->SetCaption("Paneel");
  p->SetCaptionMode(true);
  p->SetCheckedMode(true);
  p->SetChecked(true);
  p->SetRollUpMode(true);
  auto dib = PaintControl(p);
  SaveDib(*dib, "panel_default.png");
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(0, 40));   // frame
  EXPECT_EQ(Rgb(clBtnFace), dib->At(60, 50));    // client
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(5, 11));   // check box frame at x = 5
  p->SetRibbonStyle(true);
  dib = PaintControl(p);
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(5, 80 - 11));  // the bar lies at the bottom
}

TEST_F(SkinControlsTest, SkinnedPanelLooksAndBackgroundPicture) {
  SkinDescription d = TestSkinDescription();
  d.Control("bgpanel", "panel",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"lefttoppoint", "10,10"}, {"righttoppoint", "50,10"},
             {"leftbottompoint", "10,30"}, {"rightbottompoint", "50,30"}, {"clientrect", "10,10,50,30"},
             {"bgpictureindex", "1"}});
  d.Control("badbg", "panel", {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"bgpictureindex", "7"}});
  LoadedSkin skin(d);
  auto* p = Make<TskSkinPanel>(0, 0, 100, 70);
  p->SetSkinData(skin.data);
  auto dib = PaintControl(p);
  EXPECT_EQ(Rgb(clBlue), dib->At(3, 3));
  EXPECT_EQ(Rgb(clYellow), dib->At(50, 35));
  EXPECT_EQ(Rgb(clBlue), dib->At(96, 66));
  SaveDib(*dib, "panel_skinned.png");
  // Borderless, nine-part, no caption: the client picture covers everything.
  p->SetBorderStyle(TskSkinBorderStyle::bvNone);
  dib = PaintControl(p);
  EXPECT_EQ(Rgb(clYellow), dib->At(3, 3));
  // A background picture: only that picture (the mask, tiled from 0,0).
  p->SetBorderStyle(TskSkinBorderStyle::bvFrame);
  p->SetSkinDataName("bgpanel");
  dib = PaintControl(p);
  EXPECT_EQ(RGB(255, 255, 255), dib->At(3, 3));
  EXPECT_EQ(RGB(0, 0, 0), dib->At(15, 15));
  EXPECT_EQ(RGB(255, 255, 255), dib->At(23, 3));  // tiled at 20
  // A background index beyond the pictures is no picture: the record's look.
  p->SetSkinDataName("badbg");
  dib = PaintControl(p);
  EXPECT_EQ(Rgb(clBlue), dib->At(3, 3));
}

TEST_F(SkinControlsTest, TransparentGroupBox) {
  LoadedSkin skin;
  form->SetColor(clNavy);
  auto* p = Make<TskSkinPanel>(10, 10, 120, 80);
  p->SetSkinData(skin.data);
  p->SetTransparentMode(true);
  p->SetCaption("Groep");
  p->SetCaptionMode(true);
  p->SetCheckedMode(true);
  auto dib = PaintControl(p);
  SaveDib(*dib, "panel_groupbox.png");
  EXPECT_EQ(Rgb(clNavy), dib->At(60, 40));              // the parent shows through
  EXPECT_EQ(Rgb(skin.data->SkinColors->cBtnShadow), dib->At(0, 60));  // left frame line
  EXPECT_EQ(5, p->CaptionArea().left);
  EXPECT_EQ(0, p->CaptionArea().top);
  EXPECT_EQ(Rgb(clRed), dib->At(10, p->CaptionArea().bottom / 2));  // unchecked image (red) at x 5
  ClickPanelAt(p, 8, 3);
  EXPECT_TRUE(p->Checked());
  dib = PaintControl(p);
  EXPECT_EQ(Rgb(clLime), dib->At(10, p->CaptionArea().bottom / 2));
}

TEST_F(SkinControlsTest, PaintPanelEvent) {
  auto* plain = Make<TskSkinPanel>(0, 0, 60, 40);
  auto* pp = Make<TskSkinPaintPanel>(0, 0, 60, 40);
  // Without the event it looks exactly like a panel.
  auto a = PaintControl(plain), b = PaintControl(pp);
  EXPECT_EQ(0, memcmp(a->Bits(), b->Bits(), 60 * 40 * 4));
  RECT seen{};
  pp->OnPanelPaint = [&](TCanvas* c, RECT r) {
    seen = r;
    c->Brush()->SetColor(clPurple);
    c->FillRect(r);
  };
  auto dib = PaintControl(pp);
  EXPECT_TRUE(IsEqualRects((RECT{1, 1, 59, 39}), seen));
  EXPECT_EQ(Rgb(clPurple), dib->At(30, 20));
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(0, 20));
}

TEST_F(SkinControlsTest, StatusBarGripHitTestsAndSpace) {
  form->SetBounds(10, 10, 300, 200);
  auto* s = Make<TskSkinStatusBar>();
  form->Realign();
  ASSERT_EQ(form->ClientWidth(), s->Width());
  const int w = s->Width();
  auto hit = [&](int x, int y) {
    POINT p = s->ClientToScreen(POINT{x, y});
    return s->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // No grip: the platform's answers everywhere, and no space reserved.
  EXPECT_NE(HTBOTTOMRIGHT, hit(w - 3, 10));
  EXPECT_EQ(w, ClientOf(s).right);
  s->SetSizeGrip(true);
  // Default grip: a square as high as the client area, 2 in from left and bottom.
  EXPECT_TRUE(IsEqualRects((RECT{w - 21 + 2, 0, w, 19}), s->GripRect()));
  EXPECT_EQ(w - 21, ClientOf(s).right);
  struct Case {
    int x, y;
    LRESULT result;
  } cases[] = {{w - 19, 0, HTBOTTOMRIGHT}, {w - 1, 18, HTBOTTOMRIGHT}, {w - 19, 19, HTBOTTOMRIGHT},
               {w - 20, 10, HTCLIENT},     {10, 10, HTCLIENT},           {w - 5, 20, HTCLIENT}};
  for (const Case& c : cases) EXPECT_EQ(c.result, hit(c.x, c.y)) << c.x << "," << c.y;
  auto dib = PaintControl(s);
  SaveDib(*dib, "statusbar_default.png");
  // Hiding the grip gives its space back.
  s->SetSizeGripVisible(false);
  EXPECT_EQ(w, ClientOf(s).right);
  EXPECT_NE(HTBOTTOMRIGHT, hit(w - 3, 10));
  s->SetSizeGripVisible(true);
  // Skinned: the grip picture's size at the bottom right.
  LoadedSkin skin;
  auto* child = Make<TskSkinPanel>();
  child->SetParent(s);
  s->SetSkinData(skin.data);
  EXPECT_EQ(skin.data, child->SkinData());
  EXPECT_TRUE(IsEqualRects((RECT{w - 16, 21 - 16, w, 21}), s->GripRect()));
  EXPECT_EQ(HTBOTTOMRIGHT, hit(w - 8, 15));
  EXPECT_EQ(HTCLIENT, hit(w - 8, 2));
  delete child;
  dib = PaintControl(s);
  SaveDib(*dib, "statusbar_skinned.png");
  EXPECT_EQ(Rgb(clPurple), dib->At(w - 8, 15));
  EXPECT_EQ(Rgb(clAqua), dib->At(w / 2, 10));
}

TEST_F(SkinControlsTest, PaintPanelPaintsItselfIntoTheEraseBackground) {
  auto* pp = Make<TskSkinPaintPanel>(0, 0, 60, 40);
  pp->OnPanelPaint = [](TCanvas* c, RECT r) {
    c->Brush()->SetColor(clTeal);
    c->FillRect(r);
  };
  TestDib dib(60, 40);
  EXPECT_EQ(1, SendMessageA(pp->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.Dc()), 0));
  GdiFlush();
  EXPECT_EQ(Rgb(clTeal), dib.At(30, 20));
  EXPECT_EQ(Rgb(clBtnShadow), dib.At(0, 20));
  // A plain panel never erases.
  auto* p = Make<TskSkinPanel>(0, 0, 60, 40);
  TestDib other(60, 40);
  SendMessageA(p->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(other.Dc()), 0);
  GdiFlush();
  EXPECT_EQ(RGB(0, 0, 0), other.At(30, 20));
}

TEST_F(SkinControlsTest, PressOnTheGripSizesTheForm) {
  auto* s = Make<TskSkinStatusBar>();
  s->SetSizeGrip(true);
  form->Realign();
  const RECT grip = s->GripRect();
  POINT p = s->ClientToScreen(POINT{grip.right - 2, grip.bottom - 2});
  s->Perform(WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(p.x, p.y));
  // The press is handed to the form (taken from the queue here, so no
  // sizing loop starts).
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, form->Handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(static_cast<WPARAM>(HTBOTTOMRIGHT), msg.wParam);
  EXPECT_EQ(MAKELPARAM(p.x, p.y), msg.lParam);
  // Without the grip nothing is handed on.
  s->SetSizeGrip(false);
  s->Perform(WM_NCLBUTTONDOWN, HTCLIENT, MAKELPARAM(p.x, p.y));
  EXPECT_FALSE(PeekMessageA(&msg, form->Handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
}
