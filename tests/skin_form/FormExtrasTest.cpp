// The skinned form's glow layers, first-show placement, inactive-client
// cover, logo, frame switch, main menu items and the frame messages that
// round them off, on a test form working as a real window.
// The glow windows are layered: without a compositor the test display shows
// them without their alpha, so they are checked by their window state.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The frame is the plain form frame. Parts: close red / lime, maximize
// blue / yellow, the main menu item silver. The glow picture (30 x 30):
// orange, its mask white.

class ExtrasSkin : public PackedTestSkin {
 public:
  ExtrasSkin() {
    SkinDescription d;
    d.Picture("picture", "frame.bmp").ActivePicture("parts.bmp").ActivePicture("glow.bmp").ActivePicture("glowmask.bmp");
    PlainFrameGeometry(d)
        .FormInfo("mainmenurect", "5,25,195,43")
        .FormInfo("buttonsoffset", "2")
        .FormInfo("borderwidth", "3")
        .FormInfo("leftstretch", "1")
        .FormInfo("topstretch", "1")
        .FormInfo("rightstretch", "1")
        .FormInfo("bottomstretch", "1");
    d.Object("closebutton", "stdbutton",
             {{"command", "cmclose"}, {"activepictureindex", "0"}, {"skinrect", "0,0,20,20"},
              {"activeskinrect", "20,0,40,20"}, {"skinrectinapicture", "1"}, {"glowlayerpictureindex", "1"},
              {"glowlayermaskpictureindex", "2"}, {"glowlayeroffsetx", "5"}, {"glowlayeroffsety", "5"},
              {"glowlayeralphablendvalue", "200"}});
    d.Object("maxbutton", "stdbutton",
             {{"command", "cmmaximize"}, {"activepictureindex", "0"}, {"skinrect", "40,0,60,20"},
              {"activeskinrect", "60,0,80,20"}, {"skinrectinapicture", "1"}, {"glowlayerpictureindex", "1"}});
    d.Object("caption", "caption",
             {{"skinrect", "5,3,195,23"}, {"textrect", "4,0,180,20"}, {"defaultcaption", "1"}, {"fontname", "Arial"},
              {"fontheight", "14"}, {"fontcolor", "12632256"}, {"activefontcolor", "16777215"}});
    d.Object("MAINMENUITEM", "mainmenuitem", {{"activepictureindex", "0"}, {"skinrect", "80,0,100,18"}});
    // A user object inside the frame's client rectangle.
    d.Object("clientspot", "userobject", {{"skinrect", "60,60,90,80"}});
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 200, 120, FormFramePixel);
    files.AddPicture("parts.bmp", 100, 20, ButtonBandsPixel);
    files.AddPicture("glow.bmp", 30, 30, Solid(RGB(255, 160, 0)));
    // The mask fades from white in the middle to black at the edge: a soft glow.
    files.AddPicture("glowmask.bmp", 30, 30, [](int x, int y) {
      const int d2 = (x - 15) * (x - 15) + (y - 15) * (y - 15);
      const int grey = d2 >= 225 ? 0 : 255 - d2 * 255 / 225;
      return TColor(RGB(grey, grey, grey));
    });
    Load();
  }
};

// A logo of 40 x 20: red with a white rim 2 pixels wide (its bottom-left
// pixel, so the rim is what a transparent logo leaves out).
std::unique_ptr<TBitmap> MakeLogo(int w = 40, int h = 20) {
  return MakePicture(w, h, [w, h](int x, int y) {
    return (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? clWhite : clRed;
  });
}

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

COLORREF DibPixel(const TestDib& dib, int x, int y) {
  const uint32_t p = dib.Bits()[y * dib.Width() + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// A plain black block.
class TBlackBlock : public TCustomControl {
 public:
  explicit TBlackBlock(TComponent* owner) : TCustomControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clBlack);
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
  }
};

class FormExtrasTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    // A corner of the test display that the other test programs leave
    // alone: what is read back from the screen is this form's.
    form->SetBounds(1150, 560, 400, 300);
  }
  // Shown on top and active; false when the display gives it no activation.
  // The activation messages are let run until the form is active, for at
  // most ten seconds: a bound, not a measure of time.
  bool ShowActive() {
    form->Show();
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    for (const DWORD start = ::GetTickCount(); ::GetTickCount() - start < 10000; Sleep(10)) {
      SetForegroundWindow(form->Handle());
      SetActiveWindow(form->Handle());
      Application->ProcessMessages();
      if (skinForm->IsFormActive()) return true;
    }
    return false;
  }
  POINT Centre(const RECT& r) const { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // The mouse comes onto the close button from outside the form (the hover
  // timer is off then), as the system's hit test brings it.
  LRESULT HoverClose() {
    skinForm->HoverTimer()->Stop();
    const POINT c = Centre(Found(skinForm->FindCaptionButton(cmClose), "the close button")->ObjectRect);
    return Send(WM_NCHITTEST, 0, FramePoint(c.x, c.y));
  }
  std::vector<AnsiString> MenuItemNames() const {
    std::vector<AnsiString> names;
    for (int i = 0; i < skinForm->ObjectCount(); ++i)
      if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(skinForm->Object(i))) names.push_back(m->IDName);
    return names;
  }
  // What the screen shows around the window (margin pixels on each side).
  void SaveScreen(const AnsiString& path, int margin) {
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                                                        RDW_UPDATENOW);
    Application->ProcessMessages();
    RECT w;
    GetWindowRect(form->Handle(), &w);
    InflateRect(&w, margin, margin);
    SaveScreenPng(path, w);
  }
  ExtrasSkin skin;
};

using Names = std::vector<AnsiString>;

TEST_F(FormExtrasTest, AHotCaptionButtonGlowsInALayeredWindowUntilTheHoverEnds) {
  form->SetCaption("Kelnor");
  skinForm->SetSkinData(skin.data.get());
  ASSERT_NE(skinForm->ObjectGlowLayer(0), nullptr);
  ASSERT_NE(skinForm->ObjectGlowLayer(1), nullptr);
  EXPECT_EQ(skinForm->ObjectGlowLayer(2), nullptr);
  if (!ShowActive()) GTEST_SKIP() << "the display gives the test form no activation";
  TskLayerManager* glow = skinForm->ObjectGlowLayer(0);

  ASSERT_EQ(HoverClose(), HTOBJECT);
  ASSERT_TRUE(glow->Shown());
  ASSERT_NE(glow->LayerWindow(), nullptr);
  HWND w = glow->LayerWindow()->Handle();
  EXPECT_TRUE(IsWindowVisible(w));
  const LONG ex = GetWindowLongA(w, GWL_EXSTYLE);
  for (LONG bit : {LONG(WS_EX_LAYERED), LONG(WS_EX_TRANSPARENT), LONG(WS_EX_TOPMOST), LONG(WS_EX_TOOLWINDOW)})
    EXPECT_NE(ex & bit, 0) << bit;
  // The glow picture's size, drawn back by the offsets from the button.
  RECT frame, glowRect;
  GetWindowRect(form->Handle(), &frame);
  GetWindowRect(w, &glowRect);
  RECT expected = Found(skinForm->FindCaptionButton(cmClose), "the close button")->ObjectRect;
  OffsetRect(&expected, frame.left - 5, frame.top - 5);
  expected.right = expected.left + 30;
  expected.bottom = expected.top + 30;
  EXPECT_TRUE(IsEqualRects(glowRect, expected)) << RectText(glowRect) << " " << RectText(expected);
  // It fades in to the skin's alpha.
  EXPECT_EQ(glow->TargetAlpha(), 200);
  for (int i = 0; i < 20 && glow->FadeTimer()->Enabled(); ++i) glow->FadeTimerTick(nullptr);
  EXPECT_EQ(glow->CurrentAlpha(), 200);
  // The glow lets the mouse through: the form is still under the cursor.
  const POINT c = Centre(glowRect);
  SetCursorPos(c.x, c.y);
  if (WindowFromPoint(c) == form->Handle()) {
    skinForm->HoverTimerTick(nullptr);
    EXPECT_TRUE(glow->Shown());
  }
  SaveScreen("glow_caption_button.png", 12);

  const struct {
    const char* name;
    std::function<void()> end, again;
  } ways[] = {
      {"the mouse leaves the form",
       [&] {
         SetCursorPos(frame.left - 300, frame.top - 300);
         skinForm->HoverTimerTick(nullptr);
       },
       [] {}},
      {"the form loses activation", [&] { Send(WM_NCACTIVATE, FALSE, 0); }, [&] { Send(WM_NCACTIVATE, TRUE, 0); }},
      {"the skin goes", [&] { skinForm->SetSkinData(nullptr); },
       [&] { skinForm->SetSkinData(skin.data.get()); }},
      {"the form is hidden", [&] { form->Hide(); }, [&] { ShowActive(); }},
  };
  for (const auto& way : ways) {
    ASSERT_TRUE(ShowActive()) << way.name;
    HoverClose();
    ASSERT_TRUE(glow->Shown()) << way.name;
    w = glow->LayerWindow()->Handle();
    way.end();
    EXPECT_FALSE(glow->Shown()) << way.name;
    EXPECT_FALSE(IsWindow(w)) << way.name;
    way.again();
  }
  // A glow without a mask shows its picture as it is.
  ASSERT_TRUE(ShowActive());
  skinForm->HoverTimer()->Stop();
  const POINT m = Centre(Found(skinForm->FindCaptionButton(cmMaximize), "the maximize button")->ObjectRect);
  Send(WM_NCHITTEST, 0, FramePoint(m.x, m.y));
  ASSERT_TRUE(glow->Shown());
  ASSERT_NE(glow->LayerPicture(), nullptr);
  EXPECT_EQ(glow->LayerPicture()->GetPixel(15, 15) >> 24, 255u);
  EXPECT_EQ(glow->TargetAlpha(), 255);
  // The component goes, and its glow windows with it.
  HoverClose();
  ASSERT_TRUE(glow->Shown());
  w = glow->LayerWindow()->Handle();
  delete skinForm;
  skinForm = nullptr;
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(FormExtrasTest, TheFirstShowCentresTheFormOnItsMonitorOnce) {
  const struct {
    TskPositionInMonitor where;
    bool workArea;
  } cases[] = {{sppScreenCenter, false}, {sppDesktopCenter, true}};
  for (const auto& c : cases) {
    TForm f(nullptr);
    f.SetBounds(10, 20, 300, 200);
    auto* sf = new TskSkinnedForm(&f);
    sf->SetSkinData(skin.data.get());
    sf->PositionInMonitor = c.where;
    EXPECT_TRUE(sf->FirstShowPending());
    f.Show();
    RECT area;
    GetMonitorWorkArea(f.Handle(), c.workArea, area);
    EXPECT_EQ(f.Left(), area.left + RectWidth(area) / 2 - 150) << c.where;
    EXPECT_EQ(f.Top(), area.top + RectHeight(area) / 2 - 100) << c.where;
    EXPECT_FALSE(sf->FirstShowPending());
    // Later shows leave the form where it was put.
    f.Hide();
    f.SetBounds(30, 40, 300, 200);
    f.Show();
    EXPECT_EQ(f.Left(), 30) << c.where;
    EXPECT_EQ(f.Top(), 40) << c.where;
  }
  // By default the form shows where it is.
  form->SetBounds(30, 40, 300, 200);
  skinForm->SetSkinData(skin.data.get());
  form->Show();
  EXPECT_EQ(form->Left(), 30);
  EXPECT_EQ(form->Top(), 40);
  EXPECT_FALSE(skinForm->FirstShowPending());
}

TEST_F(FormExtrasTest, AFormShownMaximizedIsCentredWhenItIsFirstRestored) {
  form->SetBounds(10, 20, 300, 200);
  skinForm->SetSkinData(skin.data.get());
  skinForm->PositionInMonitor = sppDesktopCenter;
  skinForm->SetSkinWindowState(wsMaximizedState);
  form->Show();
  EXPECT_TRUE(skinForm->FirstShowPending());
  RECT area;
  GetMonitorWorkArea(form->Handle(), true, area);
  EXPECT_GT(form->Width(), 300);
  skinForm->SetSkinWindowState(wsNormalState);
  EXPECT_FALSE(skinForm->FirstShowPending());
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), RECT{area.left + RectWidth(area) / 2 - 150,
                                                     area.top + RectHeight(area) / 2 - 100,
                                                     area.left + RectWidth(area) / 2 + 150,
                                                     area.top + RectHeight(area) / 2 + 100}))
      << RectText(form->BoundsRect());
  // The centring is for a given size; the default keeps the place.
  EXPECT_EQ(skinForm->PositionForSize(1, 2, 100, 60).x, area.left + RectWidth(area) / 2 - 50);
  skinForm->PositionInMonitor = sppDefault;
  EXPECT_EQ(skinForm->PositionForSize(1, 2, 100, 60).x, 1);
  EXPECT_EQ(skinForm->PositionForSize(1, 2, 100, 60).y, 2);
}

TEST_F(FormExtrasTest, AnInactiveFormsClientIsCoveredUntilItIsActiveAgain) {
  skinForm->SetSkinData(skin.data.get());
  auto logo = MakeLogo();
  skinForm->SetLogoBitMap(logo.get());
  auto* block = new TBlackBlock(form);
  block->SetParent(form);
  block->SetBounds(20, 20, 100, 60);
  form->Show();
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  form->Update();
  Application->ProcessMessages();
  // Without the effect nothing covers the client area.
  Send(WM_NCACTIVATE, FALSE, 0);
  EXPECT_EQ(skinForm->InActivePanel(), nullptr);
  Send(WM_NCACTIVATE, TRUE, 0);

  skinForm->ClientInActiveEffect = true;
  for (TskClientInActiveEffect effect : {spieSemiTransparent, spieBlur}) {
    skinForm->ClientInActiveEffectType = effect;
    Send(WM_NCACTIVATE, FALSE, 0);
    TskClientInActivePanel* panel = skinForm->InActivePanel();
    ASSERT_NE(panel, nullptr) << effect;
    EXPECT_EQ(panel->Parent(), form);
    EXPECT_TRUE(panel->Visible());
    EXPECT_TRUE(IsEqualRects(panel->BoundsRect(), RECT{0, 0, form->ClientWidth(), form->ClientHeight()}));
    ASSERT_NE(panel->Snapshot(), nullptr);
    EXPECT_FALSE(skinForm->CreatingInActivePanel());
    if (effect == spieSemiTransparent) {
      // The black block seen through the form's own background at 170 of
      // 255: two thirds of the skin's cream.
      const uint32_t p = panel->Snapshot()->GetPixel(60, 50);
      EXPECT_NEAR(int((p >> 16) & 0xFF), 170, 4);
      EXPECT_NEAR(int((p >> 8) & 0xFF), 167, 4);
      EXPECT_NEAR(int(p & 0xFF), 147, 4);
      SaveScreen("inactive_client_effect.png", 0);
    }
    // A second deactivation replaces the cover.
    Send(WM_NCACTIVATE, FALSE, 0);
    ASSERT_NE(skinForm->InActivePanel(), nullptr);
    HWND cover = skinForm->InActivePanel()->Handle();
    Send(WM_NCACTIVATE, TRUE, 0);
    EXPECT_EQ(skinForm->InActivePanel(), nullptr) << effect;
    EXPECT_FALSE(IsWindow(cover)) << effect;
  }
  // A hidden form is not covered.
  form->Hide();
  Send(WM_NCACTIVATE, FALSE, 0);
  EXPECT_EQ(skinForm->InActivePanel(), nullptr);
  // The cover goes with the component.
  form->Show();
  Send(WM_NCACTIVATE, FALSE, 0);
  ASSERT_NE(skinForm->InActivePanel(), nullptr);
  HWND cover = skinForm->InActivePanel()->Handle();
  delete skinForm;
  skinForm = nullptr;
  EXPECT_FALSE(IsWindow(cover));
  EXPECT_EQ(form->ControlCount(), 1);  // the block alone
  // A form freed while it is covered takes the cover with it.
  auto* other = new TForm(nullptr);
  other->SetBounds(1150, 560, 200, 150);
  auto* otherSkin = new TskSkinnedForm(other);
  otherSkin->ClientInActiveEffect = true;
  other->Show();
  SendMessage(other->Handle(), WM_NCACTIVATE, FALSE, 0);
  ASSERT_NE(otherSkin->InActivePanel(), nullptr);
  cover = otherSkin->InActivePanel()->Handle();
  delete other;
  EXPECT_FALSE(IsWindow(cover));
}

TEST_F(FormExtrasTest, TheLogoSitsCentredOverTheClientBackground) {
  form->HandleNeeded();
  auto logo = MakeLogo();
  skinForm->SetLogoBitMap(logo.get());
  ASSERT_TRUE(skinForm->HasLogo());
  EXPECT_NE(skinForm->LogoBitMap(), logo.get());  // a copy
  const TColor cream = RGB(255, 250, 220);
  const struct {
    const char* name;
    bool skinned, mdiFill, transparent;
    TColor background;
  } cases[] = {
      {"default client", false, false, false, clBtnFace},
      {"default client, transparent logo", false, false, true, clBtnFace},
      {"skinned client", true, false, true, cream},
      {"MDI client fill", false, true, false, clAppWorkSpace},
  };
  for (const auto& c : cases) {
    skinForm->SetSkinData(c.skinned ? skin.data.get() : nullptr);
    skinForm->LogoBitMapTransparent = c.transparent;
    const int cw = form->ClientWidth(), ch = form->ClientHeight();
    TestDib dib(cw, ch);
    if (c.mdiFill)
      skinForm->PaintDefaultMDIClient(dib.Dc());
    else if (c.skinned)
      skinForm->PaintClientFromFrame(dib.Dc());
    else
      skinForm->PaintDefaultClient(dib.Dc());
    GdiFlush();
    const int x = (cw - 40) / 2, y = (ch - 20) / 2;
    EXPECT_EQ(DibPixel(dib, x + 20, y + 10), COLORREF(RGB(255, 0, 0))) << c.name;
    EXPECT_EQ(DibPixel(dib, x, y), c.transparent ? ColorToRGB(c.background) : COLORREF(RGB(255, 255, 255)))
        << c.name;
    EXPECT_EQ(DibPixel(dib, x - 1, y), ColorToRGB(c.background)) << c.name;
    if (c.skinned) {
      std::vector<uint32_t> px(dib.Bits(), dib.Bits() + dib.Width() * dib.Height());
      SavePng("logo_client.png", dib.Width(), dib.Height(), px.data());
    }
  }
  // A logo larger than the client area starts at its top-left corner.
  skinForm->SetSkinData(nullptr);
  auto big = MakeLogo(2000, 1000);
  skinForm->SetLogoBitMap(big.get());
  TestDib dib(form->ClientWidth(), form->ClientHeight());
  skinForm->LogoBitMapTransparent = false;
  skinForm->PaintDefaultClient(dib.Dc());
  GdiFlush();
  EXPECT_EQ(DibPixel(dib, 0, 0), COLORREF(RGB(255, 255, 255)));
  EXPECT_EQ(DibPixel(dib, 2, 2), COLORREF(RGB(255, 0, 0)));
  // Without a logo only the background is painted.
  skinForm->SetLogoBitMap(nullptr);
  EXPECT_FALSE(skinForm->HasLogo());
  skinForm->PaintDefaultClient(dib.Dc());
  GdiFlush();
  EXPECT_EQ(DibPixel(dib, dib.Width() / 2, dib.Height() / 2), ColorToRGB(clBtnFace));
}

TEST_F(FormExtrasTest, SwitchingTheFrameOffAndOnKeepsAMaximizedFormMaximized) {
  skinForm->SetSkinData(skin.data.get());
  form->Show();
  const RECT normal = form->BoundsRect();
  skinForm->SetSkinWindowState(wsMaximizedState);
  const RECT maximized = form->BoundsRect();
  ASSERT_FALSE(IsEqualRects(normal, maximized));

  skin.data->SetSkinnableForm(false);
  EXPECT_FALSE(skinForm->SkinnableFrame());
  EXPECT_EQ(skinForm->SkinWindowState(), wsNormalState);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_TRUE(form->Visible());

  skin.data->SetSkinnableForm(true);
  EXPECT_TRUE(skinForm->SkinnableFrame());
  EXPECT_EQ(skinForm->SkinWindowState(), wsMaximizedState);
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), maximized)) << RectText(form->BoundsRect());
  // The restore still knows the bounds from before the first maximize.
  skinForm->SetSkinWindowState(wsNormalState);
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), normal)) << RectText(form->BoundsRect());

  // A hidden maximized form is switched without being shown.
  skinForm->SetSkinWindowState(wsMaximizedState);
  form->Hide();
  skin.data->SetSkinnableForm(false);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  skin.data->SetSkinnableForm(true);
  EXPECT_EQ(skinForm->SkinWindowState(), wsMaximizedState);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

// A procedure laid over the skinned form's after it, as a tray icon or a
// title bar does.
struct LaterHook {
  explicit LaterHook(TForm* f) : form(f), next(f->WindowProc()) { f->SetWindowProc(TWndMethod(this, &LaterHook::Proc)); }
  void Proc(TMessage& m) {
    if (m.Msg == WM_USER + 77) ++seen;
    next(m);
  }
  TForm* form;
  TWndMethod next;
  int seen = 0;
};

TEST_F(FormExtrasTest, SwitchingTheFrameKeepsALaterHookInTheChain) {
  skinForm->SetSkinData(skin.data.get());
  LaterHook hook(form);
  skin.data->SetSkinnableForm(false);
  skin.data->SetSkinnableForm(true);
  Send(WM_USER + 77, 0, 0);
  EXPECT_EQ(hook.seen, 1) << "the hook laid over the skinned form's was dropped";
  // The hook is still first in the chain.
  EXPECT_TRUE(form->WindowProc() == TWndMethod(&hook, &LaterHook::Proc));
  form->SetWindowProc(hook.next);
}

TEST_F(FormExtrasTest, SettingTheMainMenuRebuildsTheFramesMenuItems) {
  skinForm->SetSkinData(skin.data.get());
  const int objects = skinForm->ObjectCount();
  auto makeMenu = [&](std::vector<std::pair<const char*, bool>> items) {
    auto* menu = new TMainMenu(form);
    for (const auto& [name, visible] : items) {
      auto* item = new TMenuItem(menu);
      item->SetName(name);
      item->SetCaption(name);
      item->SetVisible(visible);
      menu->Items()->Add(item);
    }
    return menu;
  };
  TMainMenu* first = makeMenu({{"FileItem", true}, {"HiddenItem", false}, {"HelpItem", true}});
  int redraws = skinForm->FrameRedrawCount();
  skinForm->SetMainMenu(first);
  EXPECT_EQ(MenuItemNames(), (Names{"FileItem", "HelpItem"}));
  EXPECT_GT(skinForm->FrameRedrawCount(), redraws);
  TMainMenu* second = makeMenu({{"ViewItem", true}});
  skinForm->SetMainMenu(second);
  EXPECT_EQ(MenuItemNames(), Names{"ViewItem"});
  EXPECT_EQ(skinForm->ObjectCount(), objects + 1);
  // A freed menu takes its items off the frame: none is left pointing into it.
  delete second;
  EXPECT_EQ(skinForm->MainMenu(), nullptr);
  EXPECT_TRUE(MenuItemNames().empty());
  EXPECT_EQ(skinForm->ObjectCount(), objects);
  // A menu set without a skin gets its items with the skin.
  skinForm->SetSkinData(nullptr);
  skinForm->SetMainMenu(first);
  EXPECT_TRUE(MenuItemNames().empty());
  skinForm->SetSkinData(skin.data.get());
  EXPECT_EQ(MenuItemNames(), (Names{"FileItem", "HelpItem"}));
}

TEST_F(FormExtrasTest, ARightDoubleClickPressesTheObjectUnderIt) {
  skinForm->SetSkinData(skin.data.get());
  if (!ShowActive()) GTEST_SKIP() << "the display gives the test form no activation";
  std::vector<std::pair<AnsiString, TMouseButton>> downs;
  skinForm->OnMouseDownEvent = TMouseDownEvent(
      [&](const AnsiString& id, int, int, const RECT&, TMouseButton b) { downs.emplace_back(id, b); });
  int closeIndex = -1;
  for (int i = 0; i < skinForm->ObjectCount(); ++i)
    if (skinForm->Object(i)->IDName == "closebutton") closeIndex = i;
  const POINT close = Centre(skinForm->Object(closeIndex)->ObjectRect);
  Send(WM_NCRBUTTONDBLCLK, HTOBJECT, FramePoint(close.x, close.y));
  EXPECT_EQ(skinForm->ActiveObject(), closeIndex);
  EXPECT_EQ(skinForm->CapturedObject(), closeIndex);
  Send(WM_NCRBUTTONUP, HTOBJECT, FramePoint(close.x, close.y));
  EXPECT_EQ(skinForm->CapturedObject(), -1);
  EXPECT_TRUE(downs.empty());    // a caption button answers the left button only
  EXPECT_TRUE(form->Visible());  // and runs no command
  // On the caption the object is pressed but not held.
  Send(WM_NCRBUTTONDBLCLK, HTCAPTION, FramePoint(100, 13));
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].first, "caption");
  EXPECT_EQ(downs[0].second, mbRight);
  EXPECT_EQ(skinForm->CapturedObject(), -1);
}

// A double click in the client area is taken to frame coordinates before
// it looks for an object: at the client point (100, 13), whose numbers are
// the caption's in the frame, nothing is pressed; the user object that the
// frame places inside its client rectangle is pressed where it lies.
TEST_F(FormExtrasTest, ADoubleClickInTheClientAreaLooksForObjectsWhereItLiesInTheFrame) {
  skinForm->SetSkinData(skin.data.get());
  ParkPointer();
  if (!ShowActive()) GTEST_SKIP() << "the display gives the test form no activation";
  std::vector<AnsiString> downs;
  skinForm->OnMouseDownEvent =
      TMouseDownEvent([&](const AnsiString& id, int, int, const RECT&, TMouseButton) { downs.push_back(id); });
  int dblClicks = 0;
  form->OnDblClick = TNotifyEvent([&](TObject*) { ++dblClicks; });
  auto doubleClickAt = [&](POINT client) {
    MoveMouseTo(ScreenPointOf(form, client.x, client.y));
    for (int i = 0; i < 2; ++i) {
      SendMouse(MOUSEEVENTF_LEFTDOWN);
      SendMouse(MOUSEEVENTF_LEFTUP);
    }
    return PumpUntil([&] { return dblClicks > 0; });
  };
  const RECT client = skinForm->FrameClientRect();
  ASSERT_TRUE(doubleClickAt(POINT{100, 13}));
  EXPECT_TRUE(downs.empty());
  dblClicks = 0;
  ASSERT_TRUE(doubleClickAt(POINT{75 - client.left, 70 - client.top}));
  EXPECT_EQ(downs, (std::vector<AnsiString>{"clientspot"}));
  EXPECT_EQ(skinForm->CapturedObject(), -1) << "the release after the double click lets go of it";
  ParkPointer();
}

// Activation repaints the frame, but an owner without a border has no
// frame to repaint: its caption objects only take the activity.
TEST_F(FormExtrasTest, ActivationRepaintsTheFrameUnlessTheOwnerHasNoBorder) {
  skinForm->SetSkinData(skin.data.get());
  form->Show();
  Application->ProcessMessages();
  int activations = 0;
  skinForm->OnActivate = TNotifyEvent([&](TObject*) { ++activations; });
  for (TFormBorderStyle style : {bsSizeable, bsNone}) {
    SCOPED_TRACE(style == bsNone ? "no border" : "sizeable");
    form->SetBorderStyle(style);
    Application->ProcessMessages();
    activations = 0;
    const int redraws = skinForm->FrameRedrawCount();
    EXPECT_EQ(Send(WM_NCACTIVATE, TRUE, 0), 1);
    EXPECT_EQ(skinForm->FrameRedrawCount() > redraws, style != bsNone);
    EXPECT_EQ(activations, skinForm->IsFormActive() ? 1 : 0);
  }
}

TEST_F(FormExtrasTest, ARolledUpFrameIsPaintedOnSyncPaintAndADisplayChangeRefitsTheForm) {
  // Without a skin the frame draws its caption through the paint event: it counts the frame paints.
  int paints = 0;
  skinForm->OnCaptionPaint = TskCaptionPaintEvent([&](TCanvas*, const RECT&, bool) { ++paints; });
  form->Show();
  Application->ProcessMessages();
  skinForm->RollUp(true);
  ASSERT_TRUE(skinForm->RollUpState());
  Application->ProcessMessages();
  paints = 0;
  EXPECT_EQ(Send(WM_SYNCPAINT, 0, 0), 0);
  EXPECT_GE(paints, 1);
  skinForm->RollUp(false);
  Application->ProcessMessages();

  // A screen that became smaller than the form: the frame is laid out anew
  // (the form takes its size messages again); within the limits nothing happens.
  skinForm->MaxWidth = 300;
  ASSERT_EQ(form->Width(), 400);
  int redraws = skinForm->FrameRedrawCount();
  Send(WM_DISPLAYCHANGE, 24, MAKELPARAM(1600, 1000));
  EXPECT_GT(skinForm->FrameRedrawCount(), redraws);
  EXPECT_EQ(form->Width(), 400);
  skinForm->MaxWidth = 0;
  redraws = skinForm->FrameRedrawCount();
  Send(WM_DISPLAYCHANGE, 24, MAKELPARAM(1600, 1000));
  EXPECT_EQ(skinForm->FrameRedrawCount(), redraws);
}

// The size messages and frame paints a window receives, counted before
// anything of the program sees them.
struct SizeCounts {
  std::vector<int> widths;  // client widths, in order
};

LRESULT CALLBACK CountSizes(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* counts = reinterpret_cast<SizeCounts*>(data);
  if (msg == WM_SIZE) counts->widths.push_back(LOWORD(lp));
  return DefSubclassProc(wnd, msg, wp, lp);
}

TEST_F(FormExtrasTest, ShowingNudgesTheWidthAndATranslucentFormRepaintsItsFrameOnEverySize) {
  skinForm->SetSkinData(skin.data.get());
  SizeCounts counts;
  SetWindowSubclass(form->Handle(), &CountSizes, 1, reinterpret_cast<DWORD_PTR>(&counts));
  form->Show();
  Application->ProcessMessages();
  // One pixel narrower and back: the frame is laid out for the shown size.
  const int w = form->ClientWidth();
  const auto narrower = std::find(counts.widths.begin(), counts.widths.end(), w - 1);
  ASSERT_NE(narrower, counts.widths.end());
  EXPECT_NE(std::find(narrower, counts.widths.end(), w), counts.widths.end());
  EXPECT_EQ(form->Width(), 400);
  const struct {
    bool blend;
    BYTE value;
    bool repaints;
  } cases[] = {{true, 128, true}, {true, 255, false}, {false, 128, false}};
  for (const auto& c : cases) {
    skinForm->SetAlphaBlend(false);
    skinForm->SetAlphaBlendValue(c.value);
    skinForm->SetAlphaBlend(c.blend);
    Application->ProcessMessages();
    const int before = skinForm->FrameRedrawCount();
    form->SetBounds(form->Left(), form->Top(), form->Width() + 10, form->Height());
    // The frame has a window region: only the translucent form redraws it.
    const int redraws = skinForm->FrameRedrawCount() - before;
    EXPECT_EQ(redraws > 0, c.repaints) << c.blend << " " << int(c.value) << " " << redraws;
  }
  skinForm->SetAlphaBlend(false);
  RemoveWindowSubclass(form->Handle(), &CountSizes, 1);
}

TEST_F(FormExtrasTest, TheFirstStayOnTopWindowIsAVisibleOne) {
  EXPECT_EQ(TskSkinnedForm::FirstStayOnTopWindow(), nullptr);
  TForm hidden(nullptr), shown(nullptr);
  hidden.SetFormStyle(fsStayOnTop);
  shown.SetFormStyle(fsStayOnTop);
  shown.SetBounds(1150, 560, 100, 80);
  hidden.HandleNeeded();
  EXPECT_EQ(TskSkinnedForm::FirstStayOnTopWindow(), nullptr);
  shown.Show();
  EXPECT_EQ(TskSkinnedForm::FirstStayOnTopWindow(), shown.Handle());
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {

TEST(SkinnedFormSettings, MenuLimitsIgnoreValuesOutOfRangeAndTheOwnerStopsSizingItself) {
  InitForms();
  TForm owner(nullptr);
  owner.SetAutoSize(true);
  auto* skinForm = new TskSkinnedForm(&owner);
  EXPECT_FALSE(owner.AutoSize()) << "the frame sets the owner's size";
  const struct {
    int height, limit;          // set
    int heightAfter, limitAfter;  // read back
  } cases[] = {{24, 6, 24, 6}, {0, -1, 24, 6}, {-5, 0, 24, 0}, {1, 3, 1, 3}};
  for (const auto& c : cases) {
    skinForm->SetDefMenuItemHeight(c.height);
    skinForm->SetMaxMenuItemsInWindow(c.limit);
    EXPECT_EQ(skinForm->DefMenuItemHeight(), c.heightAfter) << c.height;
    EXPECT_EQ(skinForm->MaxMenuItemsInWindow(), c.limitAfter) << c.limit;
  }
  // The chain takes them when a menu opens.
  skinForm->MenuOpening();
  EXPECT_EQ(skinForm->SkinMenu()->DefMenuItemHeight, 1);
  EXPECT_EQ(skinForm->SkinMenu()->MaxMenuItemsInWindow, 3);
  skinForm->CloseAllMenus();
}

}  // namespace
}  // namespace kelnor::test
