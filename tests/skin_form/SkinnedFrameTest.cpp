// A test form with a skinned-form component, with a synthetic frame skin
// and without one, working as a real window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The frame picture is the plain form frame with a lighter line through the
// caption (a grey caption when inactive); the parts picture: close red /
// lime, maximize blue / yellow, minimize silver.
TColor FramePixel(int x, int y, bool active) {
  if (y < 25) return active ? (y == 12 ? RGB(90, 90, 200) : clNavy) : RGB(128, 128, 128);
  // Below the caption both pictures take their pixels from FormFramePixel, whatever the active
  // flag says. That is why the inactive test can compare a body pixel such as 1,60 as well as the
  // caption rows.
  return FormFramePixel(x, y);
}

// Builds a packed skin in memory from a description and three generated pictures. The frame
// picture is 200 x 120 and the test form 400 x 300, so the expected rectangles in the tests come
// from a growth of 200 across and 180 down.
class FrameSkin : public PackedTestSkin {
 public:
  // The two flags add an object or an area that would change the layout for the other tests:
  // withMainMenuItem gives the frame a main menu item for the keyboard tests, withArea a named
  // rectangle near the right top corner on which a control can sit.
  explicit FrameSkin(bool withMainMenuItem = false, bool withArea = false) {
    SkinDescription d;
    d.Picture("picture", "frame.bmp").Picture("inactivepicture", "frame_in.bmp").ActivePicture("parts.bmp");
    // The four hit test points mark the sizing corners in skin coordinates. On the 400 x 300 form
    // 192,8 becomes 392,8 and 192,112 becomes 392,292; SkinHitTestTable probes the pixels around
    // them.
    PlainFrameGeometry(d)
        .FormInfo("buttonsoffset", "2")
        .FormInfo("borderwidth", "3")
        .FormInfo("hittestlefttoppoint", "8,8")
        .FormInfo("hittestrighttoppoint", "192,8")
        .FormInfo("hittestleftbottompoint", "8,112")
        .FormInfo("hittestrightbottompoint", "192,112")
        .FormInfo("leftstretch", "1")
        .FormInfo("topstretch", "1")
        .FormInfo("rightstretch", "1")
        .FormInfo("bottomstretch", "1");
    // Each button has a normal rectangle and an active one, both taken from picture 0 of the
    // active pictures, parts.bmp. The minimize button passes the same rectangle twice, so it looks
    // the same in both states.
    auto button = [&](const char* name, const char* command, const char* rect, const char* active) {
      d.Object(name, "stdbutton",
               {{"command", command}, {"activepictureindex", "0"}, {"skinrect", rect}, {"activeskinrect", active},
                {"skinrectinapicture", "1"}});
    };
    button("closebutton", "cmclose", "0,0,20,20", "20,0,40,20");
    button("maxbutton", "cmmaximize", "40,0,60,20", "60,0,80,20");
    button("minbutton", "cmminimize", "80,0,100,20", "80,0,100,20");
    d.Object("caption", "caption",
             {{"skinrect", "5,3,195,23"}, {"textrect", "4,0,180,20"}, {"defaultcaption", "1"}, {"fontname", "Arial"},
              {"fontheight", "14"}, {"fontcolor", "12632256"}, {"activefontcolor", "16777215"}, {"shadow", "1"},
              {"shadowcolor", "0"}, {"activeshadowcolor", "0"}});
    if (withMainMenuItem) d.Object("MAINMENUITEM", "mainmenuitem", {{"skinrect", "0,0,30,18"}});
    if (withArea) d.Area("toolarea", "192,2,198,8");
    // The order matters: Write lays down the description and returns the file set, the pictures it
    // names are added to that set, and Load comes last, when the description and the three bitmaps
    // are in place.
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 200, 120, [](int x, int y) { return FramePixel(x, y, true); });
    files.AddPicture("frame_in.bmp", 200, 120, [](int x, int y) { return FramePixel(x, y, false); });
    files.AddPicture("parts.bmp", 100, 20, ButtonBandsPixel);
    Load();
  }
};

class SkinnedFrameTest : public SkinFormTest {
 protected:
  // Windows may refuse to give a process the foreground, so this asks for activation but cannot
  // promise it. Tests that need an active form check IsFormActive afterwards and skip or take
  // another route.
  void ShowActive() {
    form->Show();
    SetForegroundWindow(form->Handle());
    SetActiveWindow(form->Handle());
    Application->ProcessMessages();
  }
  // A right press on the caption: the system follows the button until it
  // is released, so the release waits in the queue.
  void RightClickCaption() {
    // WM_NCRBUTTONDOWN is sent and does not return until the tracking is over, so a release posted
    // after it would come too late to end it.
    PostMessage(form->Handle(), WM_RBUTTONUP, 0, 0);
    Send(WM_NCRBUTTONDOWN, HTCAPTION, FramePoint(100, 13));
  }
  // A synthesized left click at a frame point, as the system delivers it
  // after its hit test.
  void ClickFrame(int x, int y) {
    const LPARAM p = FramePoint(x, y);
    // The hit code becomes the wParam of the press, so a click lands on whatever the frame answers
    // for that point and not on what the test assumes.
    const LRESULT hit = Send(WM_NCHITTEST, 0, p);
    Send(WM_NCLBUTTONDOWN, hit, p);
    // The release is the client message with position 0,0; it carries no frame point. The press
    // before it is what ties the click to a button.
    Send(WM_LBUTTONUP, 0, 0);
  }
  // The frame and client as the component paints them, in a picture of the window.
  void SaveFramePicture(const AnsiString& path) {
    RECT w, c;
    GetWindowRect(form->Handle(), &w);
    GetClientRect(form->Handle(), &c);
    // The picture has the size of the whole window, borders and caption included, and starts
    // black, so a part that is not painted shows up as black in the saved file.
    TestDib dib(w.right - w.left, w.bottom - w.top);
    PatBlt(dib.Dc(), 0, 0, dib.Width(), dib.Height(), BLACKNESS);
    POINT origin{0, 0};
    ClientToScreen(form->Handle(), &origin);
    // The offset of the client area within the window. With the skin it is the left border and the
    // caption height, 5 and 25.
    const int cx = origin.x - w.left, cy = origin.y - w.top;
    if (skinForm->Skinned()) {
      skinForm->PaintSkinFrame(dib.Dc());
    } else {
      skinForm->PaintDefaultFrame(dib.Dc());
    }
    // Drops the clip region that painting the frame may have left in the context; otherwise the
    // client area could be clipped away. The viewport is then moved, because the client painters
    // draw from their own 0,0.
    SelectClipRgn(dib.Dc(), nullptr);
    SetViewportOrgEx(dib.Dc(), cx, cy, nullptr);
    if (skinForm->Skinned())
      skinForm->PaintClientFromFrame(dib.Dc());
    else
      skinForm->PaintDefaultClient(dib.Dc());
    SetViewportOrgEx(dib.Dc(), 0, 0, nullptr);
    // GDI may batch its drawing calls, so the batch has to be flushed before the bits are read
    // directly from memory.
    GdiFlush();
    SavePng(path, dib.Width(), dib.Height(), dib.Bits());
  }
  // GoogleTest builds a new fixture for each test, so each starts with a freshly loaded skin. It
  // has no effect until the test passes it to SetSkinData; before that the form shows the default
  // frame.
  FrameSkin skin;
};

TEST_F(SkinnedFrameTest, ANonFormOwnerIsRefusedAndLeavesNothingBehind) {
  TButton button(nullptr);
  EXPECT_THROW(TskSkinnedForm s(&button), EInvalidCast);
  // Read after the throw: the constructor must not leave a half-built component registered with
  // the button, which would otherwise hold a dangling pointer.
  EXPECT_EQ(button.ComponentCount(), 0);
  TCustomForm custom(nullptr);
  TskSkinnedForm* onCustom = nullptr;
  EXPECT_NO_THROW(onCustom = new TskSkinnedForm(&custom));
  EXPECT_EQ(onCustom->OwnerForm(), &custom);
}

TEST_F(SkinnedFrameTest, DestroyingTheComponentGivesTheOwnerItsProcedureBack) {
  TForm other(nullptr);
  other.SetBounds(50, 50, 300, 200);
  // The window exists but is never shown. GetClientRect works on a hidden window, and the
  // component is then attached to a form that already has its handle.
  other.HandleNeeded();
  RECT before;
  GetClientRect(other.Handle(), &before);
  auto* s = new TskSkinnedForm(&other);
  RECT skinned;
  GetClientRect(other.Handle(), &skinned);
  // The default frame takes 6 pixels for the two borders in each direction and 19 more from the
  // height, so a 300 x 200 window keeps a client area of 294 x 175.
  EXPECT_EQ(skinned.right, 300 - 6);
  EXPECT_EQ(skinned.bottom, 200 - 19 - 6);
  delete s;
  RECT after;
  GetClientRect(other.Handle(), &after);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  other.SetCaption("Nog steeds bruikbaar");  // no call into the freed component
  // The component puts its own handler in OnShortCut when it is built; if it stayed behind, the
  // next shortcut would call into freed memory. A handler set by someone else is a different case,
  // tested further down.
  EXPECT_FALSE(other.OnShortCut.Assigned());
}

// A procedure laid over the skinned form's after it (as a title bar does),
// which calls on to the one it replaced.
struct FrameLaterHook {
  // The member initializer reads the current procedure before the body installs this one. The
  // other way round, next would be the hook itself and the first message would recurse without
  // end.
  explicit FrameLaterHook(TForm* f) : next(f->WindowProc()) { f->SetWindowProc(TWndMethod(this, &FrameLaterHook::Proc)); }
  void Proc(TMessage& m) {
    // Only the private probe message is counted, so the many messages a window receives by itself
    // do not disturb the count. Each message, counted or not, goes on to the next procedure.
    if (m.Msg == WM_USER + 78) ++seen;
    next(m);
  }
  TWndMethod next;
  int seen = 0;
};

// Freed under a hook laid on the form later, the component leaves that hook
// in the chain (it stays behind as a bare forwarder): the hook keeps getting
// the form's messages, the form gets them too, and the frame is the form's
// own again.
TEST_F(SkinnedFrameTest, FreeingTheComponentUnderALaterHookKeepsThatHookInTheChain) {
  form->SetBounds(50, 50, 300, 200);
  ShowActive();
  RECT skinned;
  GetClientRect(form->Handle(), &skinned);
  ASSERT_EQ(skinned.bottom, 200 - 19 - 6);
  // The hook is laid after the component's own, so it stands in front of it and holds a pointer to
  // it in next. Putting back the component's saved procedure on deletion would cut this hook out.
  FrameLaterHook hook(form);
  delete skinForm;
  skinForm = nullptr;
  EXPECT_TRUE(form->WindowProc() == TWndMethod(&hook, &FrameLaterHook::Proc)) << "the later hook was cut out";
  Send(WM_USER + 78, 0, 0);
  EXPECT_EQ(hook.seen, 1);
  form->SetCaption("Na het skin");
  char text[32] = {};
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Na het skin");
  RECT plain;
  GetClientRect(form->Handle(), &plain);
  EXPECT_GT(plain.bottom, 0);
  // The height of the system's own frame depends on the display settings, so the test asks for a
  // value above 0 that differs from the 175 of the default skinned frame, not for an exact number.
  EXPECT_NE(plain.bottom, skinned.bottom) << "the freed component still answers the frame's size";
  // The hook leaves in its turn, writing back what it replaced; messages
  // still reach the form.
  form->SetWindowProc(hook.next);
  // The count stays at 1 because the hook is out of the chain now; the caption change that follows
  // shows that the messages still arrive at the form without it.
  Send(WM_USER + 78, 0, 0);
  EXPECT_EQ(hook.seen, 1);
  form->SetCaption("Alleen");
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Alleen");
}

TEST_F(SkinnedFrameTest, AShortcutHandlerSetAfterTheComponentOutlivesIt) {
  TForm other(nullptr);
  auto* s = new TskSkinnedForm(&other);
  EXPECT_EQ(other.OnShortCut.Object(), s);
  int calls = 0;
  // Replaces the handler the component installed. On deletion the component may clear OnShortCut
  // only while it still points to itself, or it would wipe out a handler that is not its own.
  other.OnShortCut = TShortCutEvent([&](TMessage&, bool&) { ++calls; });
  delete s;
  ASSERT_TRUE(other.OnShortCut.Assigned());
  TMessage m{};
  bool handled = false;
  // The event is called directly after the deletion, so the count shows that the later handler is
  // intact and not merely that the field is filled.
  other.OnShortCut(m, handled);
  EXPECT_EQ(calls, 1);
}

TEST_F(SkinnedFrameTest, DefaultFrameAnswersHitTestsAndClosesByItsButton) {
  // The title is longer than the bar, so the saved picture also shows how the default caption
  // deals with a text that does not fit.
  form->SetCaption("Kelnor zonder skin, met een titel die te lang is voor de balk van dit venster hier");
  ShowActive();
  // Points count from 0 at the window's left top corner, so 399 and 299 are the last column and
  // row of the 400 x 300 form and lie on its borders.
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {{388, 12, HTOBJECT}, {150, 12, HTCAPTION}, {150, 150, HTCLIENT}, {1, 1, HTTOPLEFT},
               {399, 150, HTRIGHT}, {150, 299, HTBOTTOM}};
  for (const auto& c : cases) {
    // A hit test can leave a button highlighted. Resetting that with a point outside the frame
    // keeps one row of the table from influencing the next.
    skinForm->TestActive(-1, -1, false);  // as the hover timer does once the mouse has gone
    EXPECT_EQ(Send(WM_NCHITTEST, 0, FramePoint(c.x, c.y)), c.hit) << c.x << "," << c.y;
  }
  skinForm->TestActive(-1, -1, false);
  SaveFramePicture("default_frame.png");
  ASSERT_TRUE(form->Visible());
  // The hit tests and the picture do not need an active form, so they come before the skip; the
  // click that closes the form does.
  if (!skinForm->IsFormActive()) GTEST_SKIP() << "the display gives the test form no activation";
  ClickFrame(388, 12);
  EXPECT_FALSE(form->Visible());
}

TEST_F(SkinnedFrameTest, SkinnedFrameTakesItsClientRectAndLaysOutItsButtons) {
  skinForm->SetSkinData(skin.data.get());
  EXPECT_TRUE(skinForm->Skinned());
  RECT c;
  GetClientRect(form->Handle(), &c);
  // The skin's borders are not stretched with the form: 5 pixels left, right and below and 25
  // above leave 390 x 270 of the 400 x 300 window.
  EXPECT_EQ(c.right, 400 - 5 - 5);
  EXPECT_EQ(c.bottom, 300 - 25 - 5);
  TskActiveSkinObject* close = skinForm->FindCaptionButton(cmClose);
  TskActiveSkinObject* max = skinForm->FindCaptionButton(cmMaximize);
  ASSERT_TRUE(close && max);
  // The right border takes 5 pixels, so the close button ends at 395 and, being 20 wide, starts at
  // 375. The buttonsoffset of 2 puts the right side of maximize at 373.
  EXPECT_EQ(close->ObjectRect.right, 395);
  EXPECT_EQ(close->ObjectRect.left, 375);
  EXPECT_EQ(max->ObjectRect.right, 373);
  TskActiveSkinObject* caption = nullptr;
  for (int i = 0; i < skinForm->ObjectCount(); ++i)
    if (dynamic_cast<TskSkinCaptionObject*>(skinForm->Object(i))) caption = skinForm->Object(i);
  ASSERT_TRUE(caption);
  // With 20 pixel buttons and gaps of 2, maximize runs from 353 to 373 and minimize from 331 to
  // 351. The caption is stretched up to them, so its right side comes out at 331.
  EXPECT_EQ(caption->ObjectRect.right, 331 - 2 + 2);  // the left of minimize plus the offset
}

TEST_F(SkinnedFrameTest, SkinHitTestTable) {
  skinForm->SetSkinData(skin.data.get());
  ShowActive();
  // The last four points probe the corner limits. The corner includes its point: 8,2 is still the
  // left top corner and 9,2 is the top edge, while 392 is the skin's 192 plus the growth of 200.
  // The point 8,8 lies inside the edges and already belongs to the caption.
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {385, 13, HTOBJECT},  {100, 13, HTCAPTION},    {200, 150, HTCLIENT},      {1, 1, HTTOPLEFT},
      {398, 1, HTTOPRIGHT}, {1, 298, HTBOTTOMLEFT},  {398, 298, HTBOTTOMRIGHT}, {200, 1, HTTOP},
      {200, 298, HTBOTTOM}, {1, 150, HTLEFT},        {398, 150, HTRIGHT},
      {8, 2, HTTOPLEFT},    {9, 2, HTTOP},           {392, 2, HTTOPRIGHT},      {8, 8, HTCAPTION},
  };
  for (const auto& c : cases) {
    skinForm->TestActive(-1, -1, false);
    // The frame's own hit test is called directly, without a message, with points in window
    // coordinates.
    EXPECT_EQ(skinForm->SkinHitTest(POINT{c.x, c.y}), c.hit) << c.x << "," << c.y;
  }
  // Maximized: no sizing borders.
  skinForm->SetSkinWindowState(wsMaximizedState);
  // The same point gave HTLEFT in the table above. A maximized form must not offer a border to
  // drag, so it answers HTOBJECT here.
  EXPECT_EQ(skinForm->SkinHitTest(POINT{1, 150}), HTOBJECT);
}

TEST_F(SkinnedFrameTest, MapSkinRectTable) {
  skinForm->SetSkinData(skin.data.get());  // the form is 400 x 300: growth (200, 180)
  const struct {
    RECT in, out;
  } cases[] = {
      {{2, 2, 8, 8}, {2, 2, 8, 8}},              // left-top corner area
      {{192, 2, 198, 8}, {392, 2, 398, 8}},      // right-top: moves right
      {{2, 117, 8, 119}, {2, 297, 8, 299}},      // left-bottom: moves down
      {{192, 117, 198, 119}, {392, 297, 398, 299}},  // right-bottom: both
      {{5, 3, 195, 23}, {5, 3, 395, 23}},        // left-top to right-top: wider
      {{2, 10, 8, 118}, {2, 10, 8, 298}},        // left-top to left-bottom: taller
      {{5, 5, 195, 118}, {5, 5, 395, 298}},      // left-top to right-bottom: both
      {{50, 50, 60, 60}, {50, 50, 60, 60}},      // the middle: unchanged
  };
  for (const auto& c : cases) {
    // A side of the rectangle that belongs to the right part of the skin moves by 200 and one that
    // belongs to the bottom part by 180; the others stay. So 192 becomes 392 and 117 becomes 297,
    // and a rectangle with sides in two parts is stretched instead of moved.
    const RECT r = skinForm->MapSkinRect(c.in);
    EXPECT_TRUE(IsEqualRects(r, c.out)) << c.in.left << "," << c.in.top << " -> " << r.left << "," << r.top << ","
                                        << r.right << "," << r.bottom;
  }
}

TEST_F(SkinnedFrameTest, ClickOnTheSkinnedCloseButtonClosesTheForm) {
  skinForm->SetSkinData(skin.data.get());
  form->SetCaption("Kelnor met een skin");
  ShowActive();
  SaveFramePicture("skinned_frame_active.png");
  EXPECT_EQ(Send(WM_NCHITTEST, 0, FramePoint(385, 13)), HTOBJECT);
  // The hit test above holds without activation, so it is checked first; the click itself needs an
  // active form.
  if (!skinForm->IsFormActive()) GTEST_SKIP() << "the display gives the test form no activation";
  std::vector<AnsiString> events;
  skinForm->OnMouseUpEvent = TskMouseUpEvent(
      [&](const AnsiString& id, int, int, const RECT&, TMouseButton) { events.push_back("up:" + id); });
  form->OnClose = TCloseEvent([&](TObject*, TCloseAction&) { events.push_back("close"); });
  ClickFrame(385, 13);
  // The order is part of the check: the button's mouse-up event is reported first, and the close
  // command runs after it. The form is hidden by the close, not freed, so it can still be asked
  // whether it is visible.
  EXPECT_EQ(events, (std::vector<AnsiString>{"up:closebutton", "close"}));
  EXPECT_FALSE(form->Visible());
}

TEST_F(SkinnedFrameTest, MaximizeButtonGivesTheWorkAreaAndRestoreTheOldBounds) {
  skinForm->SetSkinData(skin.data.get());
  ShowActive();
  RECT work{}, monitor{}, primary{};
  GetMonitorWorkArea(form->Handle(), true, work);
  GetMonitorWorkArea(form->Handle(), false, monitor);
  GetScreenWorkArea(true, primary);
  // When the work area, the monitor and the primary screen's area are the same, nothing such as a
  // task bar takes room, and the expected bounds are one pixel smaller on each side: 0,0,1920,1080
  // becomes 1,1,1919,1079.
  if (IsEqualRects(work, monitor) && IsEqualRects(monitor, primary)) InflateRect(&work, -1, -1);
  if (skinForm->IsFormActive()) {
    // The point 363,13 is in the middle of the maximize button, which runs from 353 to 373.
    // Without activation the state is set directly, so the bounds are tested either way.
    ClickFrame(363, 13);
  } else {
    skinForm->SetSkinWindowState(wsMaximizedState);
  }
  EXPECT_EQ(skinForm->SkinWindowState(), wsMaximizedState);
  // The component maximizes by setting the bounds itself. The form's own state stays normal, so
  // code that wants to know whether the form is maximized has to ask SkinWindowState.
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), work));
  skinForm->SetSkinWindowState(wsNormalState);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), (RECT{100, 100, 500, 400})));
}

TEST_F(SkinnedFrameTest, InactiveSkinnedFrameUsesTheInactivePicture) {
  skinForm->SetSkinData(skin.data.get());
  form->SetCaption("Kelnor met een skin");
  ShowActive();
  TForm other(nullptr);
  // The form covers 100 to 500 across, so a second window from 600 takes the activation without
  // covering the pixels that are read from the screen later.
  other.SetBounds(600, 100, 200, 150);
  other.Show();
  SetForegroundWindow(other.Handle());
  SetActiveWindow(other.Handle());
  Application->ProcessMessages();
  // Sent by hand as well, so the form goes inactive even where the display did not move the
  // activation to the other window.
  Send(WM_NCACTIVATE, FALSE, 0);
  EXPECT_FALSE(skinForm->FormActive());
  SaveFramePicture("skinned_frame_inactive.png");
  // On the screen the caption shows the inactive picture's grey, also on
  // the row where the active picture has its lighter line; the body of the
  // frame is the same in both pictures.
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  // This picture is taken from the screen, unlike SaveFramePicture, which calls the painters
  // itself. It therefore also shows that the window repaints its frame when it is told to.
  TRootPicture root("skinned_frame_inactive_root.png");
  ASSERT_TRUE(root.Ok());
  RECT w;
  GetWindowRect(form->Handle(), &w);
  struct Case {
    int x, y;
    TColor picture;
  } cases[] = {{290, 5, FramePixel(100, 5, false)}, {290, 12, FramePixel(100, 12, false)},
               {1, 60, FramePixel(1, 60, false)}};
  // The caption colour in FramePixel depends on the row alone, so form column 290 may be compared
  // with skin column 100. Column 1 is in the left border, which does not move.
  for (const Case& c : cases) {
    EXPECT_EQ(root.AtScreen(POINT{w.left + c.x, w.top + c.y}), ColorToRGB(c.picture))
        << c.x << "," << c.y;
  }
  // Guards the comparison on row 12: were both pictures equal there, the check above would pass
  // with the wrong picture too.
  EXPECT_NE(ColorToRGB(FramePixel(100, 12, false)), ColorToRGB(FramePixel(100, 12, true)));
}

// Lists the direct children of a menu item in order. Separators are recognised by their caption
// and returned as a dash, since their names say nothing; other items are returned by name, which
// does not depend on the caption text.
std::vector<AnsiString> ItemNames(TMenuItem* items) {
  std::vector<AnsiString> names;
  for (int i = 0; i < items->Count(); ++i) names.push_back(items->Items(i)->Caption() == "-" ? "-" : items->Items(i)->Name());
  return names;
}

TEST_F(SkinnedFrameTest, SystemMenuItemsFollowTheState) {
  skinForm->SetSkinData(skin.data.get());
  EXPECT_EQ(ItemNames(skinForm->GetSystemMenuItems()),
            (std::vector<AnsiString>{"DSF_MINITEM", "DSF_MAXITEM", "DSF_ROLLUP", "-", "DSF_CLOSE"}));
  // In the minimized state the minimize and roll-up entries go and restore comes in, so the menu
  // does not offer the state the form is already in.
  skinForm->SetSkinWindowState(wsMinimizedState);
  EXPECT_EQ(ItemNames(skinForm->GetSystemMenuItems()),
            (std::vector<AnsiString>{"DSF_MAXITEM", "DSF_RESTORE", "-", "DSF_CLOSE"}));
  skinForm->SetSkinWindowState(wsNormalState);
  // Rolling up shrinks the form to its minimum height, and restore takes the place of roll-up in
  // the menu. RestoreCommand then has to bring back the remembered height of 300.
  skinForm->RollUp(true);
  EXPECT_EQ(form->Height(), skinForm->GetMinHeight());
  EXPECT_EQ(ItemNames(skinForm->GetSystemMenuItems()),
            (std::vector<AnsiString>{"DSF_MINITEM", "DSF_MAXITEM", "DSF_RESTORE", "-", "DSF_CLOSE"}));
  skinForm->RestoreCommand();
  EXPECT_EQ(form->Height(), 300);
  // A developer's menu gets the default entries once, however often it opens.
  TPopupMenu own(form);
  auto* mine = new TMenuItem(&own);
  mine->SetName("Mine");
  own.Items()->Add(mine);
  skinForm->SetSystemMenu(&own);
  // The list is asked for twice on purpose: the entries are added to the developer's own menu, so
  // a second opening without a check would add them again. The developer's item ends up between
  // roll-up and close.
  skinForm->GetSystemMenuItems();
  EXPECT_EQ(ItemNames(skinForm->GetSystemMenuItems()),
            (std::vector<AnsiString>{"DSF_MINITEM", "DSF_MAXITEM", "DSF_ROLLUP", "Mine", "DSF_CLOSE"}));
  // The menu lives on this test's stack while the component lives on, so the component has to let
  // go of it before the scope ends.
  skinForm->SetSystemMenu(nullptr);
}

TEST_F(SkinnedFrameTest, KeyMenuEntersMenuModeInsteadOfTheSystemLoop) {
  int enters = 0, exits = 0;
  skinForm->OnMainMenuEnter = TNotifyEvent([&](TObject*) { ++enters; });
  skinForm->OnMainMenuExit = TNotifyEvent([&](TObject*) { ++exits; });
  // SC_KEYMENU with 0 is what a lone Alt or F10 gives. The reply 0 says the message was handled,
  // so the system does not start its own menu loop; the same command again leaves menu mode.
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_EQ(enters, 1);
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_EQ(exits, 1);
}

TEST_F(SkinnedFrameTest, RegionsHandedToTheWindowStayAlive) {
  skinForm->SetSkinData(skin.data.get());
  ASSERT_NE(skinForm->WindowRegion(), nullptr);
  // Two changes of size and a forced update each give the window a new region. After SetWindowRgn
  // succeeds the system owns the region, so a component that deleted or reused the handle would
  // leave the window with a broken one.
  form->SetBounds(100, 100, 420, 300);
  form->SetBounds(100, 100, 420, 310);
  EXPECT_EQ(skinForm->NewWidth, 420);
  skinForm->UpdateWindowRegion(true);
  // The window keeps a working region through every change.
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into a region that must already exist. The copy belongs to the test, which
  // is why it can and must delete it; the window's own region is untouched by that.
  EXPECT_EQ(GetWindowRgn(form->Handle(), probe), SIMPLEREGION);
  RECT box;
  GetRgnBox(probe, &box);
  EXPECT_EQ(box.right, 420);
  DeleteObject(probe);
}

TEST_F(SkinnedFrameTest, FreeMinimizedPlaceEndsWithoutMinimumSizesAndWithoutAMainForm) {
  // With a main form, minimizing takes the route of the whole application, tested further down, so
  // this test first makes sure there is none.
  ASSERT_EQ(Application->MainForm(), nullptr);
  TForm other(nullptr);
  other.HandleNeeded();
  auto* otherSkin = new TskSkinnedForm(&other);
  otherSkin->SetSupportNCArea(false);
  skinForm->SetSupportNCArea(false);  // no skin without the frame area: minimum sizes 0
  EXPECT_EQ(skinForm->GetMinWidth(), 0);
  other.Show();
  otherSkin->SetSkinWindowState(wsMinimizedState);
  // The other form is put exactly on the place found here. With minimum sizes of 0 a search that
  // moves on by them would never get past it, so this second call is the one that could hang.
  const POINT p = skinForm->FindMinimizedPosition();
  other.SetBounds(p.x, p.y, 100, 100);
  EXPECT_EQ(skinForm->FindMinimizedPosition().x, p.x);  // returns, at the first place
  skinForm->SetSupportNCArea(true);
  // With the frame area back, the form has a minimum height again and is minimized by the
  // component itself, by shrinking it to that height.
  skinForm->SetSkinWindowState(wsMinimizedState);  // not the main form: stays in the component
  EXPECT_EQ(skinForm->SkinWindowState(), wsMinimizedState);
  EXPECT_EQ(form->Height(), skinForm->GetMinHeight());
}

TEST_F(SkinnedFrameTest, AFormWithoutTheFrameAreaMinimizesTheWholeApplication) {
  TCustomForm* saved = Application->MainForm();
  TForm main(nullptr);
  main.SetBounds(50, 50, 300, 200);
  Application->SetMainForm(&main);
  // Declared after the main form, so it runs before that form is destroyed and the application
  // never keeps a pointer to a form that is gone.
  auto restore = ScopeExit([&] { Application->SetMainForm(saved); });
  main.Show();
  form->Show();
  Application->ProcessMessages();
  // Without the frame area the component has no small frame to shrink to, so minimizing is handed
  // to the application, and the main form becomes iconic although the command was given to another
  // form.
  skinForm->SetSupportNCArea(false);
  skinForm->SetSkinWindowState(wsMinimizedState);
  Application->ProcessMessages();
  EXPECT_TRUE(IsIconic(main.Handle()));
  main.Hide();
  form->Hide();
}

// A skinned control that counts its re-skins.
class TCountingSkinControl : public TskSkinControl {
 public:
  using TskSkinControl::TskSkinControl;
  // Counts first and then calls on to the base class, so the control behaves as a normal skinned
  // control while it is being watched.
  void ChangeSkinData() override {
    ++changes;
    TskSkinControl::ChangeSkinData();
  }
  void ClearSkinIndex() override {
    ++clears;
    TskSkinControl::ClearSkinIndex();
  }
  int changes = 0, clears = 0;
};

TEST_F(SkinnedFrameTest, SkinChangeMessagesReachNestedSkinnedControlsOfThatSkinOnly) {
  skinForm->SetSkinData(skin.data.get());
  auto* group = new TGroupBox(form);
  // The control sits two containers deep, in a panel within a group box that are no skinned
  // controls themselves, so the message must be passed down through plain parents to reach it.
  group->SetParent(form);
  auto* panel = new TPanel(form);
  panel->SetParent(group);
  auto* mine = new TCountingSkinControl(form);
  mine->SetParent(panel);
  mine->SetSkinData(skin.data.get());
  FrameSkin otherSkin;
  auto* theirs = new TCountingSkinControl(form);
  theirs->SetParent(form);
  theirs->SetSkinData(otherSkin.data.get());
  // Assigning a skin may itself count as a change, so the count starts again here and shows just
  // what the two messages cause.
  mine->changes = theirs->changes = 0;
  // The message carries the skin's address, which is how a control can tell whether it is
  // concerned. After it the form holds no objects and counts as unskinned, so nothing points into
  // data that is about to change; the second message builds everything again.
  Send(WM_BEFORECHANGESKINDATA, reinterpret_cast<WPARAM>(skin.data.get()), 1000);
  EXPECT_EQ(skinForm->ObjectCount(), 0);
  EXPECT_FALSE(skinForm->Skinned());
  Send(WM_CHANGESKINDATA, reinterpret_cast<WPARAM>(skin.data.get()), 1000);
  EXPECT_EQ(mine->clears, 1);
  EXPECT_EQ(mine->changes, 1);
  EXPECT_EQ(theirs->clears, 0);
  EXPECT_EQ(theirs->changes, 0);
  EXPECT_TRUE(skinForm->Skinned());
  EXPECT_GT(skinForm->ObjectCount(), 0);
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {

TEST_F(SkinnedFrameTest, SystemMenuOpensByAltSpaceAndCaptionRightClickUnlessDisabled) {
  skinForm->SetSkinData(skin.data.get());
  ShowActive();
  Send(WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
  EXPECT_FALSE(Chain()->Opened);  // Alt+Space: the skin has no system-menu button to open below
  EXPECT_FALSE(skinForm->MainMenuMode());
  RightClickCaption();
  ASSERT_TRUE(Chain()->Opened);
  EXPECT_TRUE(skinForm->SkinMenuOpen());
  ASSERT_GT(Chain()->WindowCount(), 0);
  // The first item shown leads to its parent, the item that holds the whole menu. Its last child
  // being the close entry shows that this is the system menu and not some other popup.
  EXPECT_EQ(ItemNames(Chain()->Window(0)->Items[0]->MenuItem->Parent()).back(), "DSF_CLOSE");
  skinForm->CloseAllMenus();
  EXPECT_FALSE(Chain()->Opened);
  skinForm->SetDisableSystemMenu(true);
  RightClickCaption();
  EXPECT_FALSE(Chain()->Opened);
}

TEST_F(SkinnedFrameTest, HiddenCaptionButtonsAndCustomButtons) {
  skinForm->SetSkinData(skin.data.get());
  // This pointer is used again after both changes below, so they must switch flags on the existing
  // objects and not build the list anew.
  TskActiveSkinObject* close = skinForm->FindCaptionButton(cmClose);
  ASSERT_TRUE(close);
  skinForm->SetBorderIcons(TskSkinnedForm::biSkSystemMenu);
  TskActiveSkinObject* max = nullptr;
  // The disabled button stays in the object list, so it can be found there by its command and its
  // flags can be read.
  for (int i = 0; i < skinForm->ObjectCount(); ++i) {
    auto* s = dynamic_cast<TskSkinStdButtonObject*>(skinForm->Object(i));
    if (s && s->Command == cmMaximize) max = s;
  }
  ASSERT_TRUE(max);
  EXPECT_FALSE(max->ObjectEnabled);
  EXPECT_FALSE(max->ObjectVisible);   // a picture button without its border icon disappears
  EXPECT_TRUE(close->ObjectEnabled);  // close has no border icon of its own
  skinForm->HideCaptionButtons = true;
  // HideCaptionButtons is a plain field and does nothing by itself; this call carries it over to
  // the objects. It also takes the close button away, which the border icons left alone.
  skinForm->UpdateObjectsFromBorderIcons();
  EXPECT_FALSE(close->ObjectEnabled);
  EXPECT_FALSE(close->ObjectVisible);
}

TEST_F(SkinnedFrameTest, CaptionDoubleClickMaximizesAndRestores) {
  skinForm->SetSkinData(skin.data.get());
  ShowActive();
  // The hit code is given directly, so the test covers the reaction to a double click on the
  // caption and not the hit test. The second one must restore the bounds kept from before the
  // first.
  Send(WM_NCLBUTTONDBLCLK, HTCAPTION, FramePoint(100, 13));
  EXPECT_EQ(skinForm->SkinWindowState(), wsMaximizedState);
  Send(WM_NCLBUTTONDBLCLK, HTCAPTION, FramePoint(100, 13));
  EXPECT_EQ(skinForm->SkinWindowState(), wsNormalState);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), (RECT{100, 100, 500, 400})));
}

TEST_F(SkinnedFrameTest, MagneticEdgeHoldsTheFormUntilTheCursorMovesAway) {
  skinForm->Magnetic = true;
  RECT area{};
  GetMonitorWorkArea(form->Handle(), true, area);
  // The cursor is placed before each call because the hold depends on how far it has moved. At 9
  // pixels from the edge the form snaps to it, after a cursor move of 6 it is still held, and
  // after 20 it is let go with the position it was given.
  SetCursorPos(300, 300);
  int left = area.left + 9, top = area.top + 200;
  skinForm->MagneticAdjust(left, top, 400, 300);
  EXPECT_EQ(left, area.left);
  left = area.left + 6;  // the form is dragged on, the cursor has not gone far
  SetCursorPos(306, 300);
  skinForm->MagneticAdjust(left, top, 400, 300);
  EXPECT_EQ(left, area.left);
  left = area.left + 20;
  SetCursorPos(320, 300);
  skinForm->MagneticAdjust(left, top, 400, 300);
  EXPECT_EQ(left, area.left + 20);
  // The form was 200 pixels below the top edge throughout, too far to be caught, so the adjustment
  // must leave this coordinate as it was.
  EXPECT_EQ(top, area.top + 200);
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {
// Keyboard menu mode over the main menu drawn in the frame: three items, the
// middle one disabled, the last without a popup.
class FrameMenuKeysTest : public SkinnedFrameTest {
 protected:
  void SetUp() override {
    SkinnedFrameTest::SetUp();
    menu = new TMainMenu(form);
    // Each item is owned by the menu and added to its top level; the pointer is returned so that
    // the caller can give it children, a handler or a disabled state.
    auto add = [&](const char* name, const char* caption) {
      auto* item = new TMenuItem(menu);
      item->SetName(name);
      item->SetCaption(caption);
      menu->Items()->Add(item);
      return item;
    };
    file = add("FileItem", "&Bestand");
    auto* sub = new TMenuItem(menu);
    sub->SetCaption("&Openen");
    file->Add(sub);
    add("EditItem", "Be&werken")->SetEnabled(false);
    help = add("HelpItem", "&Help");
    help->OnClick = TNotifyEvent([&](TObject*) { ++helpClicks; });
    skinForm->SetMainMenu(menu);
    // The base fixture's skin has no main menu item, so this one with the object added is used
    // instead; without it there would be nothing in the frame to highlight.
    skinForm->SetSkinData(menuSkin.data.get());
  }
  // The names of the highlighted main menu items.
  std::vector<AnsiString> Lit() const {
    // The highlight is read from the objects in the frame, not from the menu. Their IDName matches
    // the name of the menu item they stand for, so the tests can compare plain names.
    std::vector<AnsiString> names;
    for (int i = 0; i < skinForm->ObjectCount(); ++i)
      if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(skinForm->Object(i)); m && m->Highlighted)
        names.push_back(m->IDName);
    return names;
  }
  using Names = std::vector<AnsiString>;
  FrameSkin menuSkin{true};
  TMainMenu* menu = nullptr;
  TMenuItem* file = nullptr;
  TMenuItem* help = nullptr;
  int helpClicks = 0;
};

TEST_F(FrameMenuKeysTest, ArrowsWalkTheEnabledItemsAndWrapAround) {
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  ASSERT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(skinForm->AppMessageHooked());
  EXPECT_EQ(Lit(), Names{"FileItem"});
  const struct {
    WORD key;
    Names lit;
  } steps[] = {{VK_LEFT, {"HelpItem"}}, {VK_RIGHT, {"FileItem"}}, {VK_RIGHT, {"HelpItem"}}, {VK_RIGHT, {"FileItem"}}};
  for (const auto& s : steps) {
    skinForm->MenuKeyDown(s.key);
    EXPECT_EQ(Lit(), s.lit) << s.key;
  }
  skinForm->MenuKeyDown(VK_ESCAPE);
  EXPECT_FALSE(skinForm->MainMenuMode());
  // While menu mode is on, the component listens to the application's messages; leaving the mode
  // has to give that hook back, or later keys would still go to the menu.
  EXPECT_FALSE(skinForm->AppMessageHooked());
  EXPECT_EQ(Lit(), Names{});
}

TEST_F(FrameMenuKeysTest, EnterRunsALeafItemAndOpensAPopupItem) {
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  skinForm->MenuKeyDown(VK_LEFT);
  skinForm->MenuKeyDown(VK_RETURN);
  EXPECT_EQ(helpClicks, 1);
  // SC_KEYMENU switches menu mode on and off in turn. Ending the mode here makes sure that the
  // next command enters it.
  skinForm->CloseAllMenus();
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  // The mode starts on the first item, which has a popup, so the down key opens it. The last item
  // has none, and Enter ran its click handler instead.
  skinForm->MenuKeyDown(VK_DOWN);
  EXPECT_TRUE(Chain()->Opened);
  EXPECT_TRUE(skinForm->SkinMenuOpen());
  skinForm->CloseAllMenus();
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(skinForm->AppMessageHooked());
}

TEST_F(FrameMenuKeysTest, AcceleratorsPickEnabledItemsOnly) {
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  const struct {
    WORD key;
    // W is underlined in the disabled item, X in none, and H in the enabled last item. A refused
    // key must leave the click count alone, so it ends at 1.
    bool taken;
  } cases[] = {{'W', false}, {'X', false}, {'H', true}};
  for (const auto& c : cases) EXPECT_EQ(skinForm->MainMenuAccel(c.key), c.taken) << char(c.key);
  EXPECT_EQ(helpClicks, 1);
}

TEST_F(FrameMenuKeysTest, KeysReachTheMenuThroughTheApplicationWhileInMenuMode) {
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  // Posted, not sent: a sent message goes straight to the window procedure, while the menu gets
  // its keys from the application's message loop.
  PostMessage(form->Handle(), WM_KEYDOWN, VK_LEFT, 0);
  Application->ProcessMessages();
  EXPECT_EQ(Lit(), Names{"HelpItem"});
  PostMessage(form->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(skinForm->MainMenuMode());
}

TEST_F(FrameMenuKeysTest, AltF4IsNoAcceleratorAndAltLetterIs) {
  // Alt alone is read from the key state; the shortcut test then asks the
  // menu, which knows no Alt+F4.
  BYTE keys[256];
  GetKeyboardState(keys);
  BYTE held[256];
  memcpy(held, keys, sizeof held);
  // The high bit in the key table means that the key is down. The real state is kept in keys and
  // put back before the test ends, so that Alt does not stay pressed for what follows.
  held[VK_MENU] = 0x80;
  SetKeyboardState(held);
  TMessage m{};
  m.Msg = WM_SYSKEYDOWN;
  m.WParam = 'H';
  bool handled = false;
  skinForm->FormShortCut(m, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(helpClicks, 1);
  // Alt is still held in the key table, so the letter and F4 differ in nothing but the key code.
  // F4 must come back unhandled, which leaves Alt+F4 to the system.
  m.WParam = VK_F4;
  handled = false;
  skinForm->FormShortCut(m, handled);
  EXPECT_FALSE(handled);
  SetKeyboardState(keys);
  EXPECT_EQ(helpClicks, 1);
}

// Keys typed on the shown form: the number pad's 2 and 8 share their codes
// with "b" and "h", which underline "&Bestand" and "&Help".
TEST_F(FrameMenuKeysTest, NumberPadKeysAreNoLettersOfTheFrameItems) {
  ShowInFront(form);
  // F8 has the code of a small w, the letter underlined in the disabled item, so it is no letter
  // of the menu either. The last two rows use real letters to show that the keys do work: H runs
  // its item and B opens a popup.
  const struct {
    const char* name;
    WORD key;
    bool alt, menuMode;
    int helpClicks;
    bool menuOpen;
  } rows[] = {
      {"Alt+Num8", VK_NUMPAD8, true, false, 0, false}, {"Alt+Num2", VK_NUMPAD2, true, false, 0, false},
      {"mode Num8", VK_NUMPAD8, false, true, 0, false}, {"mode F8", VK_F8, false, true, 0, false},
      {"Alt+H", 'H', true, false, 1, false},           {"Alt+B", 'B', true, false, 0, true},
  };
  for (const auto& row : rows) {
    // Each row starts with the menus closed and the count at 0. A popup or a menu mode left by the
    // row before would catch the next key.
    skinForm->CloseAllMenus();
    helpClicks = 0;
    SetForegroundWindow(form->Handle());
    if (row.menuMode) Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
    TapKey(row.key, row.alt);
    EXPECT_EQ(helpClicks, row.helpClicks) << row.name;
    EXPECT_EQ(Chain()->Opened, row.menuOpen) << row.name;
  }
  skinForm->CloseAllMenus();
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {

TEST_F(SkinnedFrameTest, BorderDragFollowsTheSizeLoopOnlyWithFullWindowDragging) {
  skinForm->SetSkinData(skin.data.get());
  BOOL wasFull = FALSE;
  // Full window dragging is a setting of the user's whole session, not of this program, so the old
  // value is read first and put back at the end.
  SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &wasFull, 0);
  for (const BOOL full : {FALSE, TRUE}) {
    SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, full, nullptr, 0);
    Send(WM_ENTERSIZEMOVE, 0, 0);
    ASSERT_TRUE(skinForm->InSizeMove());
    // A proposed size of 500 x 350 that the window never takes. The frame follows it during the
    // drag only when full window dragging is on.
    RECT r{100, 100, 600, 450};
    Send(WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(skinForm->SizedInLoop(), full != FALSE);
    // The drag ends without the system taking the size (as when Escape
    // cancels it): the frame is laid out for the size the window really has.
    Send(WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(skinForm->InSizeMove());
    EXPECT_FALSE(skinForm->SizedInLoop());
    // The window is still 400 wide, so a layout left at the proposed 500 would show here. The
    // close button has to end at 395 again, 5 pixels from the real right side.
    EXPECT_EQ(skinForm->NewWidth, 400);
    EXPECT_EQ(Found(skinForm->FindCaptionButton(cmClose), "the close button")->ObjectRect.right, 395);
  }
  SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, wasFull, nullptr, 0);
}


TEST_F(SkinnedFrameTest, FadeInStepsTheAlphaOnTheClockUpToItsTarget) {
  const struct {
    bool blend, animate;
    BYTE value;
    std::vector<int> steps;  // the alphas the window shows between clock reads
    bool layeredAfter;
    int alphaAfter;
  } cases[] = {
      {false, true, 200, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238}, false, 0},
      {true, true, 100, {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96}, true, 100},
      {true, false, 128, {}, true, 128},
  };
  for (const auto& c : cases) {
    form->Hide();
    // Clears what the row before left behind while the form is hidden, so that the value and the
    // blend flag are set from the same starting point each time.
    skinForm->SetAlphaBlend(false);
    skinForm->SetAlphaBlendValue(c.value);
    skinForm->SetAlphaBlend(c.blend);
    skinForm->AlphaBlendAnimation = c.animate;
    const HWND h = form->Handle();
    std::vector<int> seen;
    bool recording = false;
    DWORD now = 1000;
    // The clock is replaced by one that moves 3 forward at each read, so the fade does not depend
    // on the speed of the machine. Each read also notes the window's alpha, leaving out repeats,
    // and so records what was visible between steps.
    Seams().TickCount = [&] {
      BYTE alpha = 0;
      if (recording && GetLayeredWindowAttributes(h, nullptr, &alpha, nullptr) &&
          (seen.empty() || seen.back() != alpha))
        seen.push_back(alpha);
      return now += 3;
    };
    form->Show();
    // Starts at 255, so a failed read cannot pass for the expected 0. The form is shown layered
    // and fully transparent in each of the three cases; the timer does the rest.
    BYTE alpha = 255;
    EXPECT_TRUE(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_LAYERED);
    GetLayeredWindowAttributes(h, nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 0);
    recording = true;
    // The whole fade runs within this one message, so recording is on just around it and reads of
    // the clock elsewhere do not add to the list.
    Send(WM_TIMER, TskSkinnedForm::FadeInTimerId, 0);
    recording = false;
    EXPECT_EQ(seen, c.steps) << c.blend << c.animate;
    EXPECT_EQ((GetWindowLong(h, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, c.layeredAfter);
    if (c.layeredAfter) {
      GetLayeredWindowAttributes(h, nullptr, &alpha, nullptr);
      EXPECT_EQ(alpha, c.alphaAfter);
    }
    // The replacement refers to variables of this loop pass, so it must be gone before they are.
    Seams().TickCount = nullptr;
  }
}

TEST_F(SkinnedFrameTest, AFormWithoutBlendingShowsWithoutLayering) {
  form->Show();
  EXPECT_FALSE(GetWindowLong(form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  // A timer 1 of someone else is no fade-in: it keeps running.
  ASSERT_TRUE(SetTimer(form->Handle(), TskSkinnedForm::FadeInTimerId, 100000, nullptr));
  Send(WM_TIMER, TskSkinnedForm::FadeInTimerId, 0);
  EXPECT_TRUE(KillTimer(form->Handle(), TskSkinnedForm::FadeInTimerId));
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {

TEST_F(SkinnedFrameTest, OutsideMessagesGetTheirFixedReplies) {
  skinForm->SetSkinData(skin.data.get());
  // The active picture is the one with a navy caption, so the form has to be active for the pixel
  // check below.
  ShowActive();
  EXPECT_EQ(Send(TskSkinnedForm::WM_SKINFRAMEQUERY, 0, 0), 12853);
  Send(TskSkinnedForm::WM_SKINLAYERSUSPEND, 0, 0);
  EXPECT_TRUE(skinForm->LayerBorderSuspended());
  Send(TskSkinnedForm::WM_SKINLAYERRESUME, 0, 0);
  EXPECT_FALSE(skinForm->LayerBorderSuspended());
  // The frame painted into a given context: the navy caption of the skin.
  const struct {
    UINT msg;
    LPARAM l;
    LRESULT result;
    bool painted;
  } cases[] = {{TskSkinnedForm::WM_SKINPAINTFRAME, 0, 12851, true},
               {TskSkinnedForm::WM_SKINPAINTFRAMEEX, 16802, 16802, true},
               {TskSkinnedForm::WM_SKINPAINTFRAMEEX, 1, 0, false}};
  for (const auto& c : cases) {
    TestDib dib(form->Width(), form->Height());
    PatBlt(dib.Dc(), 0, 0, dib.Width(), dib.Height(), WHITENESS);
    EXPECT_EQ(Send(c.msg, reinterpret_cast<WPARAM>(dib.Dc()), c.l), c.result) << c.msg;
    GdiFlush();
    // The picture starts white, so navy at 50,5 can only come from the painted frame. Row 5 is
    // clear of the lighter line on row 12.
    EXPECT_EQ(GetPixel(dib.Dc(), 50, 5) == clNavy, c.painted) << c.msg << " " << c.l;
  }
  // Nothing to paint into: still the fixed reply.
  EXPECT_EQ(Send(TskSkinnedForm::WM_SKINPAINTFRAME, 0, 0), 12851);
}

TEST_F(SkinnedFrameTest, StatusBarGripGoesWhileMaximized) {
  auto* bar = new TskSkinStatusBar(form);
  bar->SetParent(form);
  bar->SetSizeGrip(true);
  skinForm->SetStatusBar(bar);
  skinForm->SetSkinData(skin.data.get());
  ShowActive();
  skinForm->SetSkinWindowState(wsMaximizedState);
  EXPECT_FALSE(bar->SizeGripVisible());
  skinForm->SetSkinWindowState(wsNormalState);
  EXPECT_TRUE(bar->SizeGripVisible());
  // The component holds a pointer to the bar and has to forget it when the bar is freed; the
  // change of state that follows would use it.
  delete bar;
  EXPECT_EQ(skinForm->StatusBar(), nullptr);
  skinForm->SetSkinWindowState(wsMaximizedState);  // no call into the freed bar
}

// The frame drawn without skin follows its caption fonts: a change of one
// on a shown form shows on the screen at once; a skinned frame, which does
// not use them, is not repainted for them.
TEST_F(SkinnedFrameTest, TheDefaultFrameFollowsAChangeOfItsCaptionFont) {
  form->SetCaption("Kelnor");
  ShowActive();
  ASSERT_FALSE(skinForm->Skinned());
  RECT w;
  GetWindowRect(form->Handle(), &w);
  // Red pixels in the caption band, between the system-menu and the caption buttons.
  const auto redInCaption = [&](TRootPicture& root) {
    int n = 0;
    for (int y = w.top + 3; y < w.top + 3 + skinForm->DefaultCaptionHeight(); ++y)
      for (int x = w.left + 24; x < w.right - 80; ++x) {
        const COLORREF p = root.AtScreen(POINT{x, y});
        if (GetRValue(p) > 160 && GetGValue(p) < 90 && GetBValue(p) < 90) ++n;
      }
    return n;
  };
  {
    TRootPicture before("default_caption_font_before.png");
    ASSERT_TRUE(before.Ok());
    // With no red before the change, red pixels found afterwards can only come from the caption
    // text.
    ASSERT_EQ(redInCaption(before), 0);
  }
  TFont red;
  // Copies the current caption font and changes the colour alone, so a difference on the screen is
  // not caused by another face or size.
  red.Assign(skinForm->DefCaptionFont());
  red.SetColor(clRed);
  skinForm->SetDefCaptionFont(&red);
  EXPECT_EQ(skinForm->DefCaptionFont()->Color(), clRed);
  Application->ProcessMessages();
  TRootPicture after("default_caption_font_after.png");
  ASSERT_TRUE(after.Ok());
  EXPECT_GT(redInCaption(after), 10) << "the caption text is drawn again in the new colour";

  skinForm->SetSkinData(skin.data.get());
  const int redraws = skinForm->FrameRedrawCount();
  // The colour is set on the component's own font object, not through a setter, so the component
  // hears of it from the font. Being skinned, it must not redraw the frame for it.
  skinForm->DefInActiveCaptionFont()->SetColor(clBlue);
  EXPECT_EQ(skinForm->FrameRedrawCount(), redraws);
}

// A restore that leaves the size as it was (the form already had the size
// it takes maximized) sends no size message of its own: the frame is laid
// out for the normal state all the same.
TEST_F(SkinnedFrameTest, ARestoreToTheSameSizeLaysTheFrameOutAgain) {
  skinForm->SetSkinData(skin.data.get());
  ShowActive();
  skinForm->SetSkinWindowState(wsMaximizedState);
  const RECT maximized = form->BoundsRect();
  skinForm->SetSkinWindowState(wsNormalState);
  // Gives the normal state the very rectangle that maximizing would give, so both the next
  // maximize and the restore after it leave the size unchanged.
  form->SetBoundsRect(maximized);
  skinForm->SetSkinWindowState(wsMaximizedState);
  ASSERT_TRUE(IsEqualRects(form->BoundsRect(), maximized));
  int layouts = 0;
  // Set just before the last restore, so the layouts counted belong to that step. It refers to a
  // local variable and is taken off again before the test ends.
  skinForm->OnChangeClientRect = [&](const RECT&) { ++layouts; };
  skinForm->SetSkinWindowState(wsNormalState);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), maximized));
  EXPECT_GT(layouts, 0);
  skinForm->OnChangeClientRect = {};
}

class SkinnedTrayTest : public SkinnedFrameTest {
 protected:
  void SetUp() override {
    SkinnedFrameTest::SetUp();
    // The form is the program's main form: minimizing to the tray minimizes
    // the application, which is its main form.
    savedMain = Application->MainForm();
    Application->SetMainForm(form);
    saved = TrayNotifyFunction();
    // Notifications to the shell end here with a success reply, so no icon appears in the user's
    // tray and the tests do not depend on a running shell.
    TrayNotifyFunction() = [](DWORD, NOTIFYICONDATAA*) { return TRUE; };
    // Made after the skinned form, so its hook on the form stands in front of the skinned form's.
    // The test that frees the component relies on this order.
    tray = new TskTrayIcon(form);
    skinForm->OnMinimizeToTray = TNotifyEvent([this](TObject*) { log.push_back("min"); });
    skinForm->OnRestoreFromTray = TNotifyEvent([this](TObject*) { log.push_back("restore"); });
  }
  void TearDown() override {
    // The base goes first, so the notification stub is still in place while it clears up; the
    // saved values are put back after that.
    SkinnedFrameTest::TearDown();
    Application->SetMainForm(savedMain);
    TrayNotifyFunction() = saved;
  }
  TCustomForm* savedMain = nullptr;
  TTrayNotifyFunction saved;
  TskTrayIcon* tray = nullptr;
  std::vector<AnsiString> log;
};

TEST_F(SkinnedTrayTest, TheIconGetsTheTrayMenuAndRestoresOnDoubleClick) {
  tray->SetIconVisible(true);
  skinForm->SetTrayIcon(tray);
  // Attaching the icon hides it, although it was made visible just before: by default it shows
  // only while the form is in the tray. AlwaysShowInTray changes that.
  EXPECT_FALSE(tray->IconVisible());
  EXPECT_EQ(tray->PopupMenu(), skinForm->TrayMenu());
  EXPECT_EQ(ItemNames(skinForm->TrayMenu()->Items()), (std::vector<AnsiString>{"TRAY_DSF_RESTORE", "-", "TRAY_DSF_CLOSE"}));
  EXPECT_EQ(skinForm->TrayMenu()->Items()->Items(2)->ShortCut(), ShortCut(VK_F4, ssAlt));
  ShowActive();
  skinForm->TrayCommand();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(tray->IconVisible());
  EXPECT_TRUE(tray->MinimizeToTray);
  // The handler was installed by the component when the icon was attached. Calling it directly
  // stands for the user's double click and must undo each effect of TrayCommand.
  tray->OnDblClick(tray);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(tray->IconVisible());
  EXPECT_FALSE(tray->MinimizeToTray);
  EXPECT_EQ(log, (std::vector<AnsiString>{"min", "restore"}));
}

TEST_F(SkinnedTrayTest, WithoutAnIconTheTrayCommandsDoNothing) {
  ShowActive();
  // The icon exists but was not given to the component, so both commands must return without
  // hiding the form or raising an event; hiding it would leave no way to bring it back.
  skinForm->TrayCommand();
  skinForm->RestoreFormFromTray();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(log.empty());
}

TEST_F(SkinnedTrayTest, AlwaysShownIconStaysAndAMinimizeCanGoToTheTray) {
  // Set before the icon is attached, because attaching is the moment at which the icon would be
  // hidden.
  skinForm->AlwaysShowInTray = true;
  tray->SetIconVisible(true);
  skinForm->SetTrayIcon(tray);
  EXPECT_TRUE(tray->IconVisible());
  skinForm->SetAlwaysMinimizeToTray(true);
  ShowActive();
  // The ordinary minimize command, not the tray command: with AlwaysMinimizeToTray set it takes
  // the same route and raises the same events.
  skinForm->MinimizeCommand();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  skinForm->RestoreFormFromTray();
  EXPECT_TRUE(tray->IconVisible());
  EXPECT_EQ(log, (std::vector<AnsiString>{"min", "restore"}));
}

// The tray icon made after the skinned form hooks the form after it: freeing
// the skinned form leaves the icon's hook where it is, so the icon keeps
// getting the form's messages (a restore from the tray among them).
TEST_F(SkinnedTrayTest, FreeingTheComponentLeavesTheIconsLaterHookInPlace) {
  // The procedure in front is the tray icon's at this point. It has to be the same one after the
  // skinned form is freed.
  const TWndMethod front = form->WindowProc();
  delete skinForm;
  skinForm = nullptr;
  EXPECT_TRUE(form->WindowProc() == front) << "the tray icon's hook was cut out of the form's chain";
  // The icon hears its form being shown and brings the application's
  // window back with it.
  const HWND app = Application->Handle();
  ASSERT_NE(app, nullptr);
  const bool appShown = IsWindowVisible(app);
  // The application's window is hidden first, so finding it visible afterwards shows that the
  // icon's hook received the message and acted on it.
  ShowWindow(app, SW_HIDE);
  Send(WM_SHOWWINDOW, 1, 0);
  EXPECT_TRUE(IsWindowVisible(app)) << "the icon no longer hears the form";
  // Puts the window back as it was found; SW_SHOWNA shows it without taking the activation.
  ShowWindow(app, appShown ? SW_SHOWNA : SW_HIDE);
  delete tray;
  tray = nullptr;
  form->SetCaption("Zonder icoon");
  char text[32] = {};
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Zonder icoon");
}

TEST_F(SkinnedTrayTest, RestoredFromTrayClearsTheMarkAndTheIconOutlivesTheComponent) {
  // The component clears the tag only when it holds this particular mark. Another value belongs to
  // the program using the form and must stay, as the 5 below does.
  form->SetTag(-10000);
  Send(TskTrayIcon::kRestoredFromTray, 0, 0);
  EXPECT_EQ(form->Tag(), 0);
  form->SetTag(5);
  Send(TskTrayIcon::kRestoredFromTray, 0, 0);
  EXPECT_EQ(form->Tag(), 5);
  skinForm->SetTrayIcon(tray);
  delete skinForm;
  // The icon lives on after the component, so the menu and the handler that the component gave it
  // have to be taken back; they would point into freed memory.
  EXPECT_EQ(tray->PopupMenu(), nullptr);
  EXPECT_FALSE(tray->OnDblClick);
}

TEST_F(SkinnedFrameTest, SkinnedControlsSitOnTheirSkinAreasWithoutANonClientFrame) {
  FrameSkin areaSkin(false, true);
  auto* onArea = new TskSkinPanel(form);
  onArea->SetParent(form);
  onArea->SetAlign(alTop);
  onArea->SetAreaName("toolarea");
  auto* unknown = new TskSkinPanel(form);
  unknown->SetParent(form);
  unknown->SetBounds(20, 200, 50, 30);
  // No area in the skin has this name. Such a control is not counted and keeps the bounds it was
  // given, instead of being moved or causing an error.
  unknown->SetAreaName("nergens");
  skinForm->SetSupportNCArea(false);
  skinForm->SetSkinData(areaSkin.data.get());
  EXPECT_EQ(skinForm->AreaControlCount(), 1);
  // The control was aligned to the top. Alignment would fight with the place the skin area
  // prescribes, so it is switched off when the control is put there.
  EXPECT_EQ(onArea->Align(), alNone);
  // The skin is 200 wide and the form 400: a right-top area moves right with the growth.
  EXPECT_TRUE(IsEqualRects(onArea->BoundsRect(), (RECT{392, 2, 398, 8})));
  EXPECT_TRUE(IsEqualRects(unknown->BoundsRect(), (RECT{20, 200, 70, 230})));
  form->SetBounds(100, 100, 500, 300);
  Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(form->ClientWidth(), form->ClientHeight()));
  // At a width of 500 the growth is 300, so the area's left side of 192 comes to 492. The control
  // follows each size change and not just the first layout.
  EXPECT_TRUE(IsEqualRects(onArea->BoundsRect(), (RECT{492, 2, 498, 8})));
  delete onArea;
  // A freed control must leave the list, since the next change of size goes through it to move the
  // controls.
  EXPECT_EQ(skinForm->AreaControlCount(), 0);
  form->SetBounds(100, 100, 450, 300);  // no call into the freed control
}

}  // namespace
}  // namespace kelnor::test
