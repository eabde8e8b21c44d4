// A borderless test form whose skinned frame is drawn in its client area:
// hit tests, dragging, roll-up, cursors and the painted window.
#include <gtest/gtest.h>

#include <memory>

#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinObjects.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The form picture (200 x 120): navy caption above y 25 with a maroon close
// button at (175, 5)-(190, 20), teal borders 5 wide, cream client. The parts
// picture (100 x 20): red (the close button's active look), lime, blue,
// yellow (the size grip at (60, 0)-(70, 10)), silver. The roll-up picture
// (200 x 25): purple left end up to x 20, navy middle, olive right end from
// x 150; its mask is black but for its two top corner pixels.
const TColor kCream = RGB(255, 250, 220);

TColor WholePixel(int x, int y) {
  if (y < 25) return (x >= 175 && x < 190 && y >= 5 && y < 20) ? clMaroon : clNavy;
  if (x < 5 || x >= 195 || y >= 115) return clTeal;
  return kCream;
}

TColor PartsPixel(int x, int) {
  const TColor looks[] = {clRed, clLime, clBlue, clYellow, clSilver};
  return looks[x / 20];
}

TColor RollUpPixel(int x, int) { return x < 20 ? clPurple : x >= 150 ? clOlive : clNavy; }

TColor RollUpMaskPixel(int x, int y) { return y == 0 && (x == 0 || x == 199) ? clWhite : clBlack; }

class WholeFormSkin : public PackedTestSkin {
 public:
  WholeFormSkin() {
    SkinDescription d;
    d.Picture("picture", "whole.bmp")
        .Picture("rolluppicture", "rollup.bmp")
        .Picture("rollupmask", "rollupmask.bmp")
        .ActivePicture("parts.bmp");
    d.FormInfo("lefttoppoint", "10,25")
        .FormInfo("righttoppoint", "150,25")
        .FormInfo("leftbottompoint", "10,100")
        .FormInfo("rightbottompoint", "150,100")
        .FormInfo("clientrect", "5,25,195,115")
        .FormInfo("borderwidth", "3")
        .FormInfo("hittestlefttoppoint", "8,8")
        .FormInfo("hittestrighttoppoint", "192,8")
        .FormInfo("hittestleftbottompoint", "8,112")
        .FormInfo("hittestrightbottompoint", "192,112")
        .FormInfo("leftstretch", "1")
        .FormInfo("topstretch", "1")
        .FormInfo("rightstretch", "1")
        .FormInfo("bottomstretch", "1")
        .FormInfo("rollupleftpoint", "20,0")
        .FormInfo("rolluprightpoint", "150,0")
        .FormInfo("sizegriparea", "183,103,193,113")
        .FormInfo("statusbarname", "statusbar")
        .FormInfo("cursorindex", "1");
    d.Object("closebutton", "stdbutton",
             {{"command", "cmclose"}, {"activepictureindex", "0"}, {"skinrect", "175,5,190,20"},
              {"activeskinrect", "0,0,15,15"}, {"cursorindex", "2"}});
    d.Object("caption", "caption",
             {{"skinrect", "5,3,170,23"}, {"textrect", "4,0,160,20"}, {"defaultcaption", "1"}, {"fontname", "Arial"},
              {"fontheight", "14"}, {"fontcolor", "12632256"}, {"activefontcolor", "16777215"}});
    d.Object("rollupclose", "stdbutton",
             {{"command", "cmclose"}, {"activepictureindex", "0"}, {"skinrect", "180,5,195,20"},
              {"activeskinrect", "0,0,15,15"}, {"rollup", "1"}});
    d.Control("statusbar", "panel", {{"pictureindex", "0"}, {"skinrect", "80,0,100,20"}, {"gripperrect", "60,0,70,10"}});
    d.Area("toolarea", "192,2,198,8");
    TestSkin& files = Write(d);
    files.AddPicture("whole.bmp", 200, 120, WholePixel);
    files.AddPicture("parts.bmp", 100, 20, PartsPixel);
    files.AddPicture("rollup.bmp", 200, 25, RollUpPixel);
    files.AddPicture("rollupmask.bmp", 200, 25, RollUpMaskPixel);
    Load();
  }
};

class WholeFormTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    form->SetBorderStyle(bsNone);
    skinForm->SetSupportNCArea(false);
    skinForm->SetSkinData(skin.data.get());
  }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  // A client point as the screen point a hit test carries.
  LPARAM ScreenPoint(int x, int y) {
    POINT p{x, y};
    ClientToScreen(form->Handle(), &p);
    return MAKELPARAM(p.x, p.y);
  }
  int IndexOf(const char* name) const {
    for (int i = 0; i < skinForm->ObjectCount(); ++i)
      if (skinForm->Object(i)->IDName == name) return i;
    return -1;
  }
  // The window as the system would paint it: background, then children.
  std::unique_ptr<TestDib> PaintForm(const AnsiString& path) {
    auto dib = std::make_unique<TestDib>(form->Width(), form->Height());
    PatBlt(dib->Dc(), 0, 0, dib->Width(), dib->Height(), BLACKNESS);
    form->PaintTo(dib->Dc(), 0, 0);
    GdiFlush();
    SavePng(path, dib->Width(), dib->Height(), dib->Bits());
    return dib;
  }
  // The window as it shows on the screen, its child windows included.
  // Without redraw only what is due is painted first.
  std::unique_ptr<TestDib> GrabScreen(const AnsiString& path, bool redraw = true) {
    if (redraw) {
      SetForegroundWindow(form->Handle());
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Application->ProcessMessages();
    } else {
      UpdateWindow(form->Handle());
      Application->ProcessMessages();
    }
    RECT w;
    GetWindowRect(form->Handle(), &w);
    auto dib = std::make_unique<TestDib>(w.right - w.left, w.bottom - w.top);
    HDC screen = GetDC(nullptr);
    BitBlt(dib->Dc(), 0, 0, dib->Width(), dib->Height(), screen, w.left, w.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    SavePng(path, dib->Width(), dib->Height(), dib->Bits());
    return dib;
  }
  WholeFormSkin skin;
};

TEST_F(WholeFormTest, TheClientAreaIsTheWholeWindowAndTakesTheFrameGeometry) {
  EXPECT_TRUE(skinForm->Skinned());
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_EQ(form->ClientHeight(), 300);
  // The grip area lies in the right-bottom corner: it moves with the growth.
  EXPECT_TRUE(IsEqualRects(skinForm->SizeGripRect(), (RECT{383, 283, 393, 293})));
  const int close = IndexOf("closebutton");
  ASSERT_GE(close, 0);
  EXPECT_TRUE(IsEqualRects(skinForm->Object(close)->ObjectRect, (RECT{375, 5, 390, 20})));
}

TEST_F(WholeFormTest, ClientHitTestTable) {
  const struct {
    int x, y;
    int hit;
  } cases[] = {
      {1, 1, HTTOPLEFT},    {398, 1, HTTOPRIGHT}, {1, 298, HTBOTTOMLEFT}, {399, 299, HTBOTTOMRIGHT},
      {200, 1, HTTOP},      {200, 298, HTBOTTOM}, {1, 150, HTLEFT},       {398, 150, HTRIGHT},
      {388, 288, HTBOTTOMRIGHT},  // the size grip, far inside the border
      {200, 150, HTCLIENT}, {100, 12, HTCLIENT},  // the caption is the form's to drag, not the system's
      {8, 150, HTCLIENT},   // 3 pixels of border width: the probes stay on the form
  };
  for (const auto& c : cases) EXPECT_EQ(skinForm->ClientHitTest(POINT{c.x, c.y}), c.hit) << c.x << "," << c.y;

  // The states in which the form cannot be sized answer client everywhere.
  skinForm->Sizeable = false;
  EXPECT_EQ(skinForm->ClientHitTest(POINT{1, 1}), HTCLIENT);
  EXPECT_EQ(skinForm->ClientHitTest(POINT{388, 288}), HTCLIENT);
  skinForm->Sizeable = true;
  skinForm->TestActive(380, 10, true);  // the close button is under the mouse
  EXPECT_EQ(skinForm->ClientHitTest(POINT{398, 150}), HTCLIENT);
  skinForm->TestActive(-1, -1, false);
  skinForm->SetSkinWindowState(wsMaximizedState);
  EXPECT_EQ(skinForm->ClientHitTest(POINT{1, 1}), HTCLIENT);
}

TEST_F(WholeFormTest, TheHitTestMessageStartsFollowingTheMouseOnce) {
  EXPECT_FALSE(skinForm->TrackingStarted());
  EXPECT_EQ(Send(WM_NCHITTEST, 0, ScreenPoint(200, 1)), HTTOP);
  EXPECT_TRUE(skinForm->TrackingStarted());
  EXPECT_TRUE(skinForm->HoverTimer()->Active());
  EXPECT_EQ(Send(WM_NCHITTEST, 0, ScreenPoint(200, 150)), HTCLIENT);
  // Without a skin the system's answer stands.
  skinForm->SetSkinData(nullptr);
  EXPECT_EQ(Send(WM_NCHITTEST, 0, ScreenPoint(1, 1)), HTCLIENT);
}

TEST_F(WholeFormTest, ADraggableFormFollowsTheMouseUntilTheButtonComesUp) {
  skinForm->DraggAble = true;
  form->Show();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(200, 150));
  ASSERT_TRUE(skinForm->DragInProgress());
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(230, 160));
  EXPECT_EQ(form->Left(), 130);
  EXPECT_EQ(form->Top(), 110);
  // The form moved under the mouse: the same screen point is no movement.
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(200, 150));
  EXPECT_EQ(form->Left(), 130);
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(190, 145));
  EXPECT_EQ(form->Left(), 120);
  EXPECT_EQ(form->Top(), 105);
  EXPECT_EQ(form->Width(), 400);
  Send(WM_LBUTTONUP, 0, At(190, 145));
  EXPECT_FALSE(skinForm->DragInProgress());
  Send(WM_MOUSEMOVE, 0, At(250, 200));
  EXPECT_EQ(form->Left(), 120);
}

TEST_F(WholeFormTest, WhereAPressStartsADrag) {
  form->Show();
  const struct {
    bool draggable;
    int x, y;
    bool drags;
  } cases[] = {
      {false, 200, 150, false},  // the client area of a form that is not draggable
      {false, 100, 12, true},    // its caption
      {true, 200, 150, true},    // anywhere on a draggable form
      {true, 380, 10, false},    // but not on a button
  };
  for (const auto& c : cases) {
    skinForm->DraggAble = c.draggable;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(c.x, c.y));
    EXPECT_EQ(skinForm->DragInProgress(), c.drags) << c.x << "," << c.y;
    Send(WM_LBUTTONUP, 0, At(c.x, c.y));
    EXPECT_FALSE(skinForm->DragInProgress());
  }
  // A maximized form stays where it is.
  skinForm->DraggAble = true;
  skinForm->SetSkinWindowState(wsMaximizedState);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(200, 150));
  EXPECT_FALSE(skinForm->DragInProgress());
}

TEST_F(WholeFormTest, ADragThatLosesTheMouseEnds) {
  skinForm->DraggAble = true;
  form->Show();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(200, 150));
  ASSERT_TRUE(skinForm->DragInProgress());
  Send(WM_CAPTURECHANGED, 0, 0);
  EXPECT_FALSE(skinForm->DragInProgress());
  Send(WM_MOUSEMOVE, 0, At(260, 190));
  EXPECT_EQ(form->Left(), 100);
}

TEST_F(WholeFormTest, ACaptionDoubleClickMaximizesAndRestoresWithoutMovingTheForm) {
  form->Show();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 12));
  Send(WM_LBUTTONUP, 0, At(100, 12));
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, 12));
  EXPECT_EQ(skinForm->SkinWindowState(), wsMaximizedState);
  EXPECT_FALSE(skinForm->DragInProgress());
  const RECT maximized = form->BoundsRect();
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(150, 40));
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), maximized));
  Send(WM_LBUTTONUP, 0, At(150, 40));
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, 12));
  EXPECT_EQ(skinForm->SkinWindowState(), wsNormalState);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), (RECT{100, 100, 500, 400})));
  Send(WM_LBUTTONUP, 0, At(100, 12));
}

TEST_F(WholeFormTest, AClickOnTheCloseButtonClosesTheForm) {
  form->Show();
  ASSERT_TRUE(form->Visible());
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(380, 10));
  EXPECT_EQ(skinForm->CapturedObject(), IndexOf("closebutton"));
  Send(WM_LBUTTONUP, 0, At(380, 10));
  EXPECT_FALSE(form->Visible());
}

TEST_F(WholeFormTest, SkinCursorChoiceTable) {
  const int start = skin.data->StartCursorIndex;
  const struct {
    bool useSkinCursors;
    int x, y;          // where the mouse is
    int formCursor;    // the skin's cursor of the form
    TCursor expected;  // the form's cursor afterwards
  } cases[] = {
      {true, 380, 10, 1, static_cast<TCursor>(start + 2)},  // the close button's own cursor
      {true, 200, 150, 1, static_cast<TCursor>(start + 1)},  // no object: the form's
      {true, 200, 150, -1, crDefault},                       // neither
      {false, 380, 10, 1, crHandPoint},                      // not asked for: the form's own stays
  };
  for (const auto& c : cases) {
    form->SetCursor(crHandPoint);
    skinForm->UseSkinCursors = c.useSkinCursors;
    skin.data->FormInfo->CursorIndex = c.formCursor;
    skinForm->TestActive(c.x, c.y, true);
    skinForm->UpdateSkinCursor();
    EXPECT_EQ(form->Cursor(), c.expected) << c.x << "," << c.y << " " << c.formCursor;
    skinForm->TestActive(-1, -1, false);
  }
  // An object without a cursor of its own shows the form's.
  skin.data->FormInfo->CursorIndex = 1;
  skinForm->UseSkinCursors = true;
  skinForm->Object(IndexOf("closebutton"))->SkinCursorIndex = -1;
  skinForm->TestActive(380, 10, true);
  skinForm->UpdateSkinCursor();
  EXPECT_EQ(form->Cursor(), static_cast<TCursor>(start + 1));
}

TEST_F(WholeFormTest, TheHoverTimerFollowsTheMouseAndItsCursor) {
  form->Show();
  SetForegroundWindow(form->Handle());
  Application->ProcessMessages();
  skinForm->UseSkinCursors = true;
  POINT p{380, 10};
  ClientToScreen(form->Handle(), &p);
  SetCursorPos(p.x, p.y);
  if (WindowFromPoint(p) != form->Handle()) GTEST_SKIP() << "the display shows another window over the test form";
  Send(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  skinForm->HoverTimerTick(nullptr);
  EXPECT_EQ(skinForm->ActiveObject(), IndexOf("closebutton"));
  EXPECT_EQ(form->Cursor(), static_cast<TCursor>(skin.data->StartCursorIndex + 2));
  // While the form is dragged the object under the mouse does not change.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 12));
  ASSERT_TRUE(skinForm->DragInProgress());
  skinForm->HoverTimerTick(nullptr);
  EXPECT_EQ(skinForm->ActiveObject(), IndexOf("caption"));
  Send(WM_LBUTTONUP, 0, At(100, 12));
  // The mouse leaves the form: nothing is active, tracking starts again
  // with the next hit test.
  SetCursorPos(p.x + 300, p.y + 500);
  skinForm->HoverTimerTick(nullptr);
  EXPECT_EQ(skinForm->ActiveObject(), -1);
  EXPECT_FALSE(skinForm->TrackingStarted());
  EXPECT_FALSE(skinForm->HoverTimer()->Active());
  EXPECT_EQ(form->Cursor(), static_cast<TCursor>(skin.data->StartCursorIndex + 1));
}

TEST_F(WholeFormTest, ThereAndBackToANonClientFrame) {
  skinForm->SetSupportNCArea(true);
  form->SetBorderStyle(bsSizeable);
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 400 - 10);  // the skin's client rect: 5 on each side
  EXPECT_EQ(client.bottom, 300 - 30);
  skinForm->SetSupportNCArea(false);
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  EXPECT_TRUE(IsEqualRects(skinForm->Object(IndexOf("closebutton"))->ObjectRect, (RECT{375, 5, 390, 20})));
}

TEST_F(WholeFormTest, AComponentGoingAwayWhileRolledUpGivesTheControlsBack) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  skinForm->RollUp(true);
  ASSERT_FALSE(panel->Visible());
  delete skinForm;
  EXPECT_TRUE(panel->Visible());
}

TEST_F(WholeFormTest, RollUpHidesTheControlsAndShrinksTheFormToTheRollUpPicture) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(20, 40, 100, 50);
  auto* hiddenBefore = new TPanel(form);
  hiddenBefore->SetParent(form);
  hiddenBefore->SetVisible(false);
  TPanel foreign(nullptr);  // a control of another owner on the form
  foreign.SetParent(form);
  int changes = 0;
  skinForm->OnChangeRollUpState = TNotifyEvent([&](TObject*) { ++changes; });
  form->Show();

  skinForm->RollUp(true);
  EXPECT_TRUE(skinForm->RollUpState());
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(panel->Visible());
  EXPECT_FALSE(foreign.Visible());
  EXPECT_EQ(skinForm->HiddenControlCount(), 2);
  // The roll-up stretches: the width stays, the height is the picture's.
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 25);
  // An object right of the stretch moves with the growth.
  EXPECT_TRUE(IsEqualRects(skinForm->Object(IndexOf("rollupclose"))->ObjectRect, (RECT{380, 5, 395, 20})));
  // The roll-up mask, stretched to the width, cuts the two top corners.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(form->Handle(), region), ERROR);
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_FALSE(PtInRegion(region, 399, 0));
  EXPECT_TRUE(PtInRegion(region, 200, 0));
  EXPECT_TRUE(PtInRegion(region, 399, 24));
  DeleteObject(region);
  // A rolled-up form is not sized by its borders.
  EXPECT_EQ(skinForm->ClientHitTest(POINT{1, 1}), HTCLIENT);

  skinForm->RollUp(false);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(panel->Visible());
  EXPECT_TRUE(foreign.Visible());
  EXPECT_FALSE(hiddenBefore->Visible());
  EXPECT_EQ(skinForm->HiddenControlCount(), 0);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), (RECT{100, 100, 500, 400})));
  region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(form->Handle(), region), ERROR);
  EXPECT_TRUE(PtInRegion(region, 0, 0));
  DeleteObject(region);
}

TEST_F(WholeFormTest, AControlFreedWhileRolledUpIsForgotten) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* foreign = new TPanel(nullptr);
  foreign->SetParent(form);
  skinForm->RollUp(true);
  ASSERT_EQ(skinForm->HiddenControlCount(), 2);
  delete panel;
  delete foreign;
  EXPECT_EQ(skinForm->HiddenControlCount(), 0);
  skinForm->RollUp(false);  // no call into the freed controls
  EXPECT_EQ(form->Height(), 300);
}

TEST_F(WholeFormTest, ARollUpThatDoesNotStretchGivesTheWidthBackOnUnroll) {
  skin.data->FormInfo->RollUpRightPoint = POINT{0, 0};
  skinForm->RollUp(true);
  EXPECT_EQ(form->Width(), 200);
  EXPECT_EQ(form->Height(), 25);
  EXPECT_TRUE(IsEqualRects(skinForm->Object(IndexOf("rollupclose"))->ObjectRect, (RECT{180, 5, 195, 20})));
  skinForm->RollUp(false);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), (RECT{100, 100, 500, 400})));
}

TEST_F(WholeFormTest, WithoutARollUpPictureOnlyTheEventFires) {
  skin.data->RollUpPicture->SetSize(0, 0);
  int changes = 0;
  skinForm->OnChangeRollUpState = TNotifyEvent([&](TObject*) { ++changes; });
  skinForm->RollUp(true);
  EXPECT_FALSE(skinForm->RollUpState());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form->Height(), 300);
}

TEST_F(WholeFormTest, ACaptionDoubleClickRollsUpAFormThatCannotBeSized) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  form->Show();
  skinForm->Sizeable = false;
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, 12));
  Send(WM_LBUTTONUP, 0, At(100, 12));
  EXPECT_TRUE(skinForm->RollUpState());
  EXPECT_FALSE(panel->Visible());
  // The roll-up picture has no caption object here: the restore command unrolls.
  skinForm->RestoreCommand();
  EXPECT_FALSE(skinForm->RollUpState());
  EXPECT_TRUE(panel->Visible());
}

TEST_F(WholeFormTest, RemovingTheSkinOfARolledUpFormGivesItsControlsAndSizeBack) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  skinForm->RollUp(true);
  ASSERT_FALSE(panel->Visible());
  skinForm->SetSkinData(nullptr);
  EXPECT_FALSE(skinForm->RollUpState());
  EXPECT_TRUE(panel->Visible());
  EXPECT_EQ(form->Height(), 300);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(form->Handle(), region), ERROR);  // no shape left
  DeleteObject(region);
}

TEST_F(WholeFormTest, TheCaptionFollowsTheTextOfABorderlessForm) {
  auto* caption = dynamic_cast<TskSkinCaptionObject*>(skinForm->Object(IndexOf("caption")));
  ASSERT_NE(caption, nullptr);
  form->SetCaption("Tweede titel");
  EXPECT_EQ(caption->CaptionText, WideString(L"Tweede titel"));
}

TEST_F(WholeFormTest, AFrameThatCannotStretchFixesTheClientSizeAndStillPaints) {
  form->SetBounds(100, 100, 300, 250);
  skin.data->FormInfo->RightBottomPoint = skin.data->FormInfo->LeftTopPoint;
  skinForm->ChangeSkinData();
  EXPECT_EQ(form->ClientWidth(), 200);
  EXPECT_EQ(form->ClientHeight(), 120);
  EXPECT_FALSE(skinForm->Sizeable);
  TestDib dib(200, 120);
  skinForm->PaintWholeForm(dib.Dc());
  GdiFlush();
  EXPECT_EQ(dib.At(100, 2), static_cast<COLORREF>(clNavy));
  EXPECT_EQ(dib.At(100, 60), static_cast<COLORREF>(kCream));
}

// A frame that cannot stretch is laid out again only at its picture's size:
// a form sized to anything else keeps the layout (and the placed controls)
// of the picture; a stretching frame follows every size.
TEST_F(WholeFormTest, ASizeIsLaidOutWhenTheFrameStretchesOrTheFormHasThePicturesSize) {
  int layouts = 0;
  skinForm->OnChangeClientRect = [&](const RECT&) { ++layouts; };
  form->SetBounds(100, 100, 300, 250);
  EXPECT_EQ(layouts, 1) << "the frame stretches";
  skin.data->FormInfo->RightBottomPoint = skin.data->FormInfo->LeftTopPoint;
  skinForm->ChangeSkinData();
  ASSERT_EQ(form->ClientWidth(), 200);
  layouts = 0;
  form->SetBounds(100, 100, 260, 150);
  EXPECT_EQ(layouts, 0) << "a size the picture does not have";
  form->SetBounds(100, 100, 200, 120);
  EXPECT_EQ(layouts, 1) << "the picture's size";
}

TEST_F(WholeFormTest, WithoutASkinTheWholeFormIsAPlainOutlinedRectangle) {
  skinForm->SetSkinData(nullptr);
  TestDib dib(400, 300);
  PatBlt(dib.Dc(), 0, 0, 400, 300, WHITENESS);
  skinForm->PaintWholeForm(dib.Dc());
  GdiFlush();
  EXPECT_EQ(dib.At(0, 150), RGB(0, 0, 0));
  EXPECT_EQ(dib.At(399, 299), RGB(0, 0, 0));
  EXPECT_EQ(dib.At(200, 150), static_cast<COLORREF>(ColorToRGB(clBtnFace)));
}

TEST_F(WholeFormTest, ScreenshotsOfTheWholeFormNormalAndRolledUp) {
  form->SetCaption("Kelnor zonder rand");
  auto* onArea = new TskSkinPanel(form);
  onArea->SetParent(form);
  onArea->SetAreaName("toolarea");
  auto* button = new TButton(form);
  button->SetParent(form);
  button->SetBounds(40, 60, 120, 30);
  button->SetCaption("Knop");
  skinForm->ChangeSkinData();
  form->Show();
  Application->ProcessMessages();
  auto dib = PaintForm("whole_form.png");
  EXPECT_EQ(dib->At(200, 2), static_cast<COLORREF>(clNavy));      // the stretched caption band
  EXPECT_EQ(dib->At(2, 150), static_cast<COLORREF>(clTeal));      // the left border
  EXPECT_EQ(dib->At(397, 150), static_cast<COLORREF>(clTeal));    // the right border
  EXPECT_EQ(dib->At(200, 297), static_cast<COLORREF>(clTeal));    // the bottom border
  EXPECT_EQ(dib->At(200, 200), static_cast<COLORREF>(kCream));    // the tiled middle
  EXPECT_EQ(dib->At(382, 12), static_cast<COLORREF>(clMaroon));   // the close button, moved right
  EXPECT_EQ(dib->At(388, 288), static_cast<COLORREF>(clYellow));  // the size grip from the status bar's picture
  dib = GrabScreen("whole_form_screen.png");
  EXPECT_EQ(dib->At(2, 150), static_cast<COLORREF>(clTeal));
  EXPECT_EQ(dib->At(382, 12), static_cast<COLORREF>(clMaroon));
  // The mouse over the close button: the object asks to be drawn again, and
  // the form paints it with its active look over the frame.
  skinForm->TestActive(380, 10, true);
  dib = GrabScreen("whole_form_hot.png", false);
  EXPECT_EQ(dib->At(382, 12), static_cast<COLORREF>(clRed));
  skinForm->TestActive(-1, -1, false);

  skinForm->RollUp(true);
  Application->ProcessMessages();
  dib = PaintForm("whole_form_rolled.png");
  EXPECT_EQ(dib->Height(), 25);
  EXPECT_EQ(dib->At(5, 12), static_cast<COLORREF>(clPurple));
  EXPECT_EQ(dib->At(200, 12), static_cast<COLORREF>(clNavy));
  EXPECT_EQ(dib->At(395, 2), static_cast<COLORREF>(clOlive));
}

// ---- The cursor over a non-client frame ----

class FormCursorTest : public SkinFormTest {};

TEST_F(FormCursorTest, FormCursorOverTheFrameButTheSizingCursorsStay) {
  const HCURSOR hand = Screen->Cursors(crHandPoint), arrow = LoadCursor(nullptr, IDC_ARROW),
                sizeWE = LoadCursor(nullptr, IDC_SIZEWE), sizeNWSE = LoadCursor(nullptr, IDC_SIZENWSE);
  form->SetCursor(crHandPoint);
  const struct {
    bool useFormCursor;
    int hit;
    HCURSOR expected;
  } cases[] = {
      {true, HTCAPTION, hand}, {true, HTOBJECT, hand},           {true, HTCLIENT, hand},
      {true, HTLEFT, sizeWE},  {true, HTBOTTOMRIGHT, sizeNWSE},  {false, HTCAPTION, arrow},
      {false, HTCLIENT, hand},
  };
  for (const auto& c : cases) {
    skinForm->UseFormCursorInNCArea = c.useFormCursor;
    SetCursor(nullptr);
    SendMessage(form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Handle()),
                MAKELPARAM(c.hit, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), c.expected) << c.useFormCursor << " " << c.hit;
  }
}

}  // namespace
}  // namespace kelnor::test
