// The layered border of a skinned form: the window pictures, zones and
// alpha from a synthetic layer frame, the border windows as the system
// sees them around a shown form, and sizing the form by dragging them.
// Per-pixel alpha needs a compositor, which the test display lacks: the
// windows are checked by their state (class, styles, rectangles).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/base/Guards.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/ArtSkin.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The layer-frame picture (60 x 50; the form covers (10,12)-(50,40)):
// purple, one shade lighter per row so that tiling and stretching show;
// the close button look (10 x 8) in the parts picture is red.
TColor LayerPixel(int, int y) { return RGB(100 + 2 * y, 0, 120 + 2 * y); }
// Its grey alpha mask: 64 outside the mouse rectangle (4,4)-(56,46), white inside.
TColor LayerMaskPixel(int x, int y) { return (x < 4 || x >= 56 || y < 4 || y >= 46) ? RGB(64, 64, 64) : clWhite; }

struct LayerOptions {
  bool fullBorder = false;
  bool oneWindow = false;
  bool fullStretch = false;
  bool hitTest = true;
  bool inactivePicture = false;
  bool blurMask = false;
  bool sysMenuButton = false;
};

class LayerSkin : public PackedTestSkin {
 public:
  explicit LayerSkin(const LayerOptions& o = {}) {
    SkinDescription d;
    d.Picture("picture", "frame.bmp")
        .ActivePicture("layer.bmp")
        .ActivePicture("layermask.bmp")
        .ActivePicture("parts.bmp")
        .ActivePicture("layer_in.bmp");
    PlainFrameGeometry(d)
        .FormInfo("leftstretch", "1")
        .FormInfo("topstretch", "1")
        .FormInfo("rightstretch", "1")
        .FormInfo("bottomstretch", "1");
    d.Object("closebutton", "stdbutton",
             {{"command", "cmclose"}, {"activepictureindex", "2"}, {"skinrect", "0,0,10,8"},
              {"activeskinrect", "0,0,10,8"}, {"skinrectinapicture", "1"}});
    d.Object("caption", "caption",
             {{"skinrect", "5,3,195,23"}, {"textrect", "4,0,180,20"}, {"defaultcaption", "1"}, {"fontname", "Arial"},
              {"fontheight", "10"}, {"fontcolor", "12632256"}, {"activefontcolor", "16777215"}});
    if (o.sysMenuButton)
      d.Object("sysmenubutton", "stdbutton",
               {{"command", "cmsysmenu"}, {"activepictureindex", "2"}, {"skinrect", "0,0,10,8"},
                {"activeskinrect", "0,0,10,8"}, {"skinrectinapicture", "1"}});
    SkinKeys layer{{"pictureindex", "0"},
                   {"maskpictureindex", "1"},
                   {"lefttoppoint", "15,12"},
                   {"righttoppoint", "45,12"},
                   {"leftbottompoint", "15,40"},
                   {"rightbottompoint", o.oneWindow ? "0,0" : "45,40"},
                   {"clientrect", "10,12,50,40"},
                   {"alphablendvalue", "200"},
                   {"inactivealphablendvalue", "100"},
                   {"borderrect", "4,4,56,46"},
                   {"hittestenable", o.hitTest ? "1" : "0"},
                   {"hittestsize", "3"},
                   {"hittestlefttoppoint", "14,14"},
                   {"hittestrighttoppoint", "46,14"},
                   {"hittestleftbottompoint", "14,38"},
                   {"hittestrightbottompoint", "46,38"},
                   {"captionrect", "10,2,50,11"},
                   {"fullborder", o.fullBorder ? "1" : "0"},
                   {"fullstretch", o.fullStretch ? "1" : "0"}};
    if (o.inactivePicture) layer.emplace_back("inactivepictureindex", "3");
    if (o.blurMask) {
      d.ActivePicture("blurmask.bmp");
      layer.emplace_back("blurmaskpictureindex", "4");
      layer.emplace_back("intersectblurmaskrect", "2,2,58,48");
      layer.emplace_back("excludeblurmaskrect", "8,8,52,44");
    }
    d.Section("LAYERFRAME", layer);
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 200, 120, FormFramePixel);
    files.AddPicture("layer.bmp", 60, 50, LayerPixel);
    files.AddPicture("layermask.bmp", 60, 50, LayerMaskPixel);
    files.AddPicture("parts.bmp", 10, 8, Solid(clRed));
    files.AddPicture("layer_in.bmp", 60, 50, Solid(clGray));
    // The blur mask: black (blurred) around the form's client rect.
    files.AddPicture("blurmask.bmp", 60, 50,
                       [](int x, int y) { return (x >= 10 && x < 50 && y >= 12 && y < 40) ? clWhite : clBlack; });
    Load();
  }
};

// The skin with real art, given a full layered border: a glossy caption
// band 30 rows high over a soft shadow that fades out over 10 pixels
// around the form (picture 260 x 200, the form covers (10,40)-(250,190)).
class ArtLayerSkin : public PackedTestSkin {
 public:
  ArtLayerSkin() {
    SkinDescription d = art::Description();
    d.ActivePicture("layer.bmp").ActivePicture("layermask.bmp");
    d.Section("LAYERFRAME", {{"pictureindex", "1"},
                             {"maskpictureindex", "2"},
                             {"lefttoppoint", "30,40"},
                             {"righttoppoint", "230,40"},
                             {"leftbottompoint", "30,190"},
                             {"rightbottompoint", "230,190"},
                             {"clientrect", "10,40,250,190"},
                             {"captionrect", "14,10,246,40"},
                             {"alphablendvalue", "255"},
                             {"inactivealphablendvalue", "200"},
                             {"hittestenable", "0"},
                             {"fullborder", "1"}});
    TestSkin& files = Write(d);
    const art::Raster frame = art::FramePicture(), mask = art::FrameMask(), controls = art::ControlsPicture();
    files.AddPicture("frame.bmp", frame.Width(), frame.Height(), frame.Painter());
    files.AddPicture("framemask.bmp", mask.Width(), mask.Height(), mask.Painter());
    files.AddPicture("controls.bmp", controls.Width(), controls.Height(), controls.Painter());
    files.AddPicture("layer.bmp", 260, 200, [](int x, int y) {
      if (x >= 10 && x < 250 && y >= 10 && y < 40) return art::ToColor(art::CaptionAt(1 + (y - 10) * 29.0 / 29.0));
      return TColor(RGB(16, 24, 40));
    });
    files.AddPicture("layermask.bmp", 260, 200, [](int x, int y) {
      const int dx = x < 10 ? 10 - x : (x >= 250 ? x - 249 : 0), dy = y < 10 ? 10 - y : (y >= 190 ? y - 189 : 0);
      const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      const int grey = d == 0 ? 255 : std::max(0, static_cast<int>(110 * (1 - d / 10)));
      return TColor(RGB(grey, grey, grey));
    });
    Load();
  }
};

struct LayerWindowInfo {
  HWND wnd;
  RECT rect;
  LONG exStyle;
};

BOOL CALLBACK CollectLayerWindow(HWND wnd, LPARAM lp) {
  char name[64] = {};
  GetClassNameA(wnd, name, sizeof name);
  // A form's window class is its Unicode one, named after the ANSI name.
  const AnsiString cls(name);
  if (cls.substr(0, cls.find('.')) == "TskFormLayerWindow" && IsWindowVisible(wnd)) {
    RECT r;
    GetWindowRect(wnd, &r);
    reinterpret_cast<std::vector<LayerWindowInfo>*>(lp)->push_back({wnd, r, GetWindowLongA(wnd, GWL_EXSTYLE)});
  }
  return TRUE;
}

// The visible border windows, as the system lists its top-level windows.
std::vector<LayerWindowInfo> VisibleLayerWindows() {
  std::vector<LayerWindowInfo> found;
  EnumWindows(CollectLayerWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool HasWindowAt(const std::vector<LayerWindowInfo>& windows, const RECT& r) {
  for (const auto& w : windows)
    if (IsEqualRects(w.rect, r)) return true;
  return false;
}

AnsiString RectAnsiText(const RECT& r) {
  return IntToStr(r.left) + "," + IntToStr(r.top) + "," + IntToStr(r.right) + "," + IntToStr(r.bottom);
}

// One quick button with a blue 8 x 6 picture on the skinned form, for as
// long as it lives.
class TOneQuickButton {
 public:
  explicit TOneQuickButton(TskSkinnedForm* form) : form_(form) {
    images_.SetWidth(8);
    images_.SetHeight(6);
    auto blue = MakePicture(8, 6, Solid(clBlue));
    images_.Add(blue.get(), nullptr);
    form_->SetQuickImageList(&images_);
    form_->QuickButtons()->Add()->SetImageIndex(0);
  }
  ~TOneQuickButton() { form_->SetQuickImageList(nullptr); }

 private:
  TskSkinnedForm* form_;
  TCustomImageList images_{nullptr};
};

class LayerBorderTest : public SkinFormTest {
 protected:
  void Use(const LayerOptions& o = {}) {
    skin = std::make_unique<LayerSkin>(o);
    skinForm->SetSkinData(skin->data.get());
  }
  void ShowForm() {
    form->Show();
    Application->ProcessMessages();
  }
  // The form's layered border, which every test here goes on to use.
  TskFormLayerBorder* Border() const { return Found(skinForm->LayerBorder(), "the form's layered border"); }
  TskFormLayerWindow* BorderWindow(int kind) const {
    return Found(Border()->Window(kind), "the layered border's window " + std::to_string(kind));
  }
  // The form's first caption object, or null.
  TskSkinCaptionObject* CaptionObject() const {
    for (int i = 0; i < skinForm->ObjectCount(); ++i)
      if (auto* c = dynamic_cast<TskSkinCaptionObject*>(skinForm->Object(i))) return c;
    return nullptr;
  }
  // A mouse message to a border window, at the screen point where the
  // cursor is put first (the zones are checked against the cursor).
  LRESULT MouseAt(int kind, UINT msg, int sx, int sy) {
    SetCursorPos(sx, sy);
    HWND wnd = BorderWindow(kind)->Handle();
    POINT p{sx, sy};
    ScreenToClient(wnd, &p);
    return SendMessage(wnd, msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
  }
  // One drag step: a step that lets the windows follow ignores the next
  // move, so the move is sent twice (the second is a no-op otherwise).
  void DragTo(int kind, int sx, int sy) {
    MouseAt(kind, WM_MOUSEMOVE, sx, sy);
    if (Border()->Window(kind)) MouseAt(kind, WM_MOUSEMOVE, sx, sy);
  }
  std::unique_ptr<LayerSkin> skin;
};

TEST_F(LayerBorderTest, ZonesAlphaAndBoundsComeFromTheLayerFrame) {
  Use();
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->LayerFrame());
  EXPECT_TRUE(skinForm->LayeredBordersActive());
  EXPECT_FALSE(b->FullBorder());
  // Zones: client rect (10,12,50,40) within the mouse rect (4,4,56,46).
  EXPECT_EQ(b->ZoneLeft(), 6);
  EXPECT_EQ(b->ZoneTop(), 8);
  EXPECT_EQ(b->ZoneRight(), 6);
  EXPECT_EQ(b->ZoneBottom(), 6);
  const SIZE corners[4] = {{10, 10}, {10, 10}, {10, 8}, {10, 8}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b->CornerZone(i).cx, corners[i].cx) << i;
    EXPECT_EQ(b->CornerZone(i).cy, corners[i].cy) << i;
  }
  // The mask gives the picture its alpha: 64 outside the mouse rect.
  EXPECT_EQ(b->ActiveLayerPicture()->GetPixel(1, 1) >> 24, 64u);
  EXPECT_EQ(b->ActiveLayerPicture()->GetPixel(30, 30) >> 24, 255u);
  EXPECT_TRUE(b->ActiveLayerPicture()->HasAlpha);
  EXPECT_EQ(b->InactiveLayerPicture(), nullptr);

  const struct {
    int factor, active, inactive;
  } alphas[] = {{255, 200, 100}, {128, 100, 50}, {0, 0, 0}, {51, 40, 20}};
  for (const auto& a : alphas) {
    b->SetAlphaFactor(a.factor, false);
    EXPECT_EQ(b->ActiveAlpha(), a.active) << a.factor;
    EXPECT_EQ(b->InactiveAlpha(), a.inactive) << a.factor;
  }

  // Bounds: the picture around the form, its client rect on the form.
  const struct {
    int l, t, w, h;
    RECT bounds;  // x, y, width, height
  } bounds[] = {{100, 100, 400, 300, {90, 88, 420, 322}}, {0, 0, 40, 28, {-10, -12, 60, 50}}};
  for (const auto& c : bounds) {
    const RECT r = b->BorderBounds(c.l, c.t, c.w, c.h);
    EXPECT_TRUE(IsEqualRects(r, c.bounds)) << RectAnsiText(r);
  }
}

TEST_F(LayerBorderTest, APictureIndexTheSkinDoesNotHaveMeansNoBorder) {
  skin = std::make_unique<LayerSkin>();
  skin->data->LayerFrame->PictureIndex = 9;  // the skin has five pictures
  skinForm->SetSkinData(skin->data.get());
  EXPECT_FALSE(skinForm->LayeredBordersActive());
  EXPECT_EQ(Border()->LayerFrame(), nullptr);
  ShowForm();
  EXPECT_FALSE(Border()->Shown());
  EXPECT_TRUE(VisibleLayerWindows().empty());
}

// Freeing the skin under a shown form: the frame falls back to the default
// look at once and the border lets go of every picture cut from the skin,
// so the paints and moves that follow touch nothing of it.
TEST_F(LayerBorderTest, FreeingTheSkinOfAShownFormTakesTheBorderAndTheSkinnedFrameAway) {
  Use();
  ShowForm();
  ASSERT_TRUE(Border()->Shown());
  ASSERT_TRUE(skinForm->Skinned());
  skin->data.reset();
  EXPECT_EQ(skinForm->SkinData(), nullptr);
  EXPECT_FALSE(skinForm->Skinned());
  EXPECT_EQ(Border()->SkinData(), nullptr);
  EXPECT_EQ(Border()->LayerFrame(), nullptr);
  EXPECT_FALSE(Border()->Shown());
  EXPECT_TRUE(VisibleLayerWindows().empty());
  // The form goes on: painted, moved, sized, deactivated and activated.
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  form->SetBounds(140, 110, 360, 260);
  Send(WM_NCACTIVATE, FALSE, 0);
  Send(WM_NCACTIVATE, TRUE, 0);
  Application->ProcessMessages();
  EXPECT_TRUE(VisibleLayerWindows().empty());
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 360 - 6) << "the default frame's borders";
}

// With the border shown, the magnetic edges hold the border's outer edge
// (the border reaches 6 beyond the form on the left, right and bottom).
TEST_F(LayerBorderTest, AMagneticFormSnapsWithTheBordersOuterEdge) {
  Use();
  ShowForm();
  ASSERT_TRUE(Border()->Shown());
  skinForm->Magnetic = true;
  RECT area{};
  GetMonitorWorkArea(form->Handle(), true, area);
  int left = area.left + 9, top = area.bottom - 301;
  skinForm->MagneticAdjust(left, top, 400, 300);
  EXPECT_EQ(left, area.left + 6) << "the outer left edge on the area's left";
  EXPECT_EQ(top, area.bottom - 306) << "the outer bottom edge on the area's bottom";
}

// Records, for a message posted to the form, whether the border was up.
struct BorderAtMessage {
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<BorderAtMessage*>(data);
    if (m == WM_APP + 7) self->seen.push_back(self->border->Shown());
    return DefSubclassProc(w, m, wp, lp);
  }
  TskFormLayerBorder* border = nullptr;
  std::vector<bool> seen;
};

TEST_F(LayerBorderTest, ShowingWithoutAFadeHandlesWaitingMessagesBeforeTheBorderComes) {
  // Before Vista nothing fades in: the border comes when the form is shown.
  Seams().OSVersion = [] { return FakeWindowsVersion(5, 1); };
  Use();
  ASSERT_FALSE(skinForm->UseLayeredFadeIn());
  BorderAtMessage at;
  at.border = Border();
  SetWindowSubclass(form->Handle(), &BorderAtMessage::Proc, 7, reinterpret_cast<DWORD_PTR>(&at));
  PostMessage(form->Handle(), WM_APP + 7, 0, 0);
  form->Show();
  EXPECT_TRUE(Border()->Shown());
  Application->ProcessMessages();
  RemoveWindowSubclass(form->Handle(), &BorderAtMessage::Proc, 7);
  EXPECT_EQ(at.seen, std::vector<bool>{false});
}

// A release that waits among those messages (or among the ones a resumed
// border lets run) frees the form only once its Show, or the message in
// hand, is done: nothing touches the freed form, its component or its
// border, and the form goes with its border windows.
TEST_F(LayerBorderTest, AReleaseWaitingWhenTheBorderComesFreesTheFormAfterwards) {
  Seams().OSVersion = [] { return FakeWindowsVersion(5, 1); };
  for (const char* way : {"shown", "resumed"}) {
    SCOPED_TRACE(way);
    if (!form) {
      form = new TForm(nullptr);
      form->SetBounds(100, 100, 400, 300);
      form->HandleNeeded();
      skinForm = new TskSkinnedForm(form);
    }
    Use();
    ASSERT_FALSE(skinForm->UseLayeredFadeIn());
    bool freed = false;
    form->OnDestroy = TNotifyEvent([&](TObject*) { freed = true; });
    const bool resumed = std::string(way) == "resumed";
    if (resumed) {
      ShowForm();
      ASSERT_TRUE(Border()->Shown());
      Send(TskSkinnedForm::WM_SKINLAYERSUSPEND, 0, 0);
      Border()->Hide();
    }
    form->Release();
    if (resumed) {
      Send(TskSkinnedForm::WM_SKINLAYERRESUME, 0, 0);
    } else {
      form->Show();
      EXPECT_FALSE(freed) << "freed inside its own Show";
    }
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
    form = nullptr;
    skinForm = nullptr;
    EXPECT_TRUE(VisibleLayerWindows().empty());
  }
}

TEST_F(LayerBorderTest, AQuickButtonChangeRedrawsTheFullBorderThatCarriesTheCaption) {
  Use({.fullBorder = true});
  ShowForm();
  ASSERT_TRUE(skinForm->LayerFullBorderShown());
  TskQuickButtonItem* item = skinForm->QuickButtons()->Add();
  const int before = skinForm->FrameRedrawCount();
  item->SetVisible(false);
  EXPECT_EQ(skinForm->FrameRedrawCount(), before) << "not the form's own frame";
  EXPECT_TRUE(Border()->Shown());
  EXPECT_NE(Border()->Part(lwkTop), nullptr);
  // Without the border the form's frame is redrawn.
  form->Hide();
  Application->ProcessMessages();
  const int hidden = skinForm->FrameRedrawCount();
  item->SetVisible(true);
  EXPECT_EQ(skinForm->FrameRedrawCount(), hidden + 1);
}

TEST_F(LayerBorderTest, PartsTable) {
  const struct {
    const char* what;
    LayerOptions options;
    int width, height;
    SIZE top, bottom, left, right;  // {0, 0}: no part
  } cases[] = {
      {"four windows", {}, 420, 322, {420, 12}, {420, 10}, {10, 300}, {10, 300}},
      {"picture size", {}, 60, 50, {60, 12}, {60, 10}, {10, 28}, {10, 28}},
      {"shorter than top and bottom", {}, 420, 15, {420, 12}, {420, 3}, {0, 0}, {0, 0}},
      {"exactly top and bottom", {}, 420, 22, {420, 12}, {420, 10}, {0, 0}, {0, 0}},
      {"one window, never stretched", {.oneWindow = true}, 420, 322, {60, 50}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    Use(c.options);
    TskFormLayerBorder* b = Border();
    b->ComposeParts(c.width, c.height);
    const SIZE want[4] = {c.left, c.top, c.right, c.bottom};
    for (int kind = 0; kind < 4; ++kind) {
      TskBitmap* p = b->Part(kind);
      const SIZE got = p ? SIZE{p->Width(), p->Height()} : SIZE{0, 0};
      EXPECT_EQ(got.cx, want[kind].cx) << c.what << " kind " << kind;
      EXPECT_EQ(got.cy, want[kind].cy) << c.what << " kind " << kind;
    }
  }
}

TEST_F(LayerBorderTest, PartsTakeTheirRowsFromThePicture) {
  auto row = [](int y) { return static_cast<uint32_t>(100 + 2 * y); };  // red of a picture row (alpha 255)
  auto red = [](TskBitmap* p, int x, int y) { return (p->GetPixel(x, y) >> 16) & 0xFF; };
  Use();
  TskFormLayerBorder* b = Border();
  b->ComposeParts(420, 15);
  // The short bottom part is cut from the picture's last rows.
  // (its rows lie outside the mouse rectangle: their alpha is the mask's 64).
  EXPECT_EQ(b->Part(lwkBottom)->GetPixel(200, 0) >> 24, 64u);
  b->ComposeParts(420, 22);
  EXPECT_EQ(red(b->Part(lwkBottom), 200, 0), row(40));
  b->ComposeParts(420, 15);
  // Tiled sides repeat the picture's 28 middle rows from its row 12.
  b->ComposeParts(420, 322);
  TskBitmap* left = b->Part(lwkLeft);
  EXPECT_EQ(red(left, 8, 0), row(12));
  EXPECT_EQ(red(left, 8, 27), row(39));
  EXPECT_EQ(red(left, 8, 28), row(12));
  EXPECT_EQ(red(b->Part(lwkRight), 2, 29), row(13));
  // Stretched sides run through the middle rows once.
  Use({.fullStretch = true});
  Border()->ComposeParts(420, 322);
  left = Border()->Part(lwkLeft);
  EXPECT_EQ(red(left, 8, 0), row(12));
  EXPECT_EQ(red(left, 8, 299), row(39));
  EXPECT_EQ(red(left, 8, 150), row(26));
}

TEST_F(LayerBorderTest, ShownFormHasVisibleLayeredWindowsAtTheComputedRectangles) {
  Use();
  ShowForm();
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->Shown());
  // Form (100,100)-(500,400); border (90,88) 420 x 322.
  const RECT expected[4] = {{90, 100, 100, 400}, {90, 88, 510, 100}, {500, 100, 510, 400}, {90, 400, 510, 410}};
  auto windows = VisibleLayerWindows();
  ASSERT_EQ(windows.size(), 4u);
  for (const RECT& r : expected) EXPECT_TRUE(HasWindowAt(windows, r)) << RectAnsiText(r);
  for (const auto& w : windows) {
    EXPECT_TRUE(w.exStyle & WS_EX_LAYERED);
    EXPECT_FALSE(w.exStyle & WS_EX_TRANSPARENT);  // the skin has a mouse rectangle
  }

  // They follow a move and a size.
  form->SetBounds(150, 120, 400, 300);
  Application->ProcessMessages();
  EXPECT_TRUE(HasWindowAt(VisibleLayerWindows(), RECT{140, 108, 560, 120}));
  form->SetBounds(150, 120, 300, 200);
  Application->ProcessMessages();
  windows = VisibleLayerWindows();
  const RECT sized[4] = {{140, 120, 150, 320}, {140, 108, 460, 120}, {450, 120, 460, 320}, {140, 320, 460, 330}};
  for (const RECT& r : sized) EXPECT_TRUE(HasWindowAt(windows, r)) << RectAnsiText(r);
  EXPECT_EQ(b->Part(lwkLeft)->Height(), 200);

  // Activity: without an inactive picture only the alpha changes.
  b->SetBorderActive(false, true);
  EXPECT_EQ(b->CurrentAlpha(), 100);
  EXPECT_EQ(VisibleLayerWindows().size(), 4u);
  b->SetBorderActive(true, true);
  EXPECT_EQ(b->CurrentAlpha(), 200);

  // Hidden with the form.
  form->Hide();
  Application->ProcessMessages();
  EXPECT_FALSE(b->Shown());
  EXPECT_TRUE(VisibleLayerWindows().empty());
}

TEST_F(LayerBorderTest, AnInactivePictureIsComposedWhenTheFormLosesActivity) {
  Use({.inactivePicture = true});
  ShowForm();
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->InactiveLayerPicture());
  b->SetBorderActive(false, true);
  EXPECT_EQ(b->Part(lwkTop)->GetPixel(200, 6) & 0xFFFFFF, 0x808080u);
  b->SetBorderActive(true, true);
  EXPECT_NE(b->Part(lwkTop)->GetPixel(200, 6) & 0xFFFFFF, 0x808080u);
}

TEST_F(LayerBorderTest, ZonesUnderTheCursor) {
  Use();
  ShowForm();
  TskFormLayerBorder* b = Border();
  // Frame (100,100)-(500,400); zones left 6, top 8, right 6, bottom 6;
  // corners 10 x 10 at the top, 10 x 8 at the bottom; edge strip 3 high.
  const struct {
    int kind, x, y, hit;
  } cases[] = {
      {lwkTop, 95, 93, lhTopLeft},       {lwkTop, 300, 93, lhTop},          {lwkTop, 500, 93, lhTopRight},
      {lwkTop, 300, 97, lhNone},         {lwkTop, 91, 93, lhNone},          {lwkLeft, 95, 200, lhLeft},
      {lwkLeft, 91, 200, lhNone},        {lwkRight, 505, 200, lhRight},     {lwkRight, 508, 200, lhNone},
      {lwkBottom, 95, 403, lhBottomLeft}, {lwkBottom, 300, 403, lhBottom}, {lwkBottom, 500, 403, lhBottomRight},
      {lwkBottom, 300, 408, lhNone},
  };
  for (const auto& c : cases) {
    SetCursorPos(c.x, c.y);
    TskFormLayerWindow* w = b->Window(c.kind);
    ASSERT_NE(w, nullptr);
    POINT p{c.x, c.y};
    ScreenToClient(w->Handle(), &p);
    EXPECT_EQ(w->HitTest(p.x, p.y), c.hit) << c.kind << ": " << c.x << "," << c.y;
  }
  // No sizing while rolled up.
  skinForm->RollUp(true);
  ASSERT_TRUE(b->Window(lwkLeft));
  EXPECT_FALSE(BorderWindow(lwkLeft)->CanSize());
  SetCursorPos(95, 110);
  EXPECT_EQ(BorderWindow(lwkLeft)->HitTest(5, 10), lhNone);
}

TEST_F(LayerBorderTest, DraggingTheRightBorderWidensTheFormUpToItsMaximum) {
  Use();
  skinForm->MaxWidth = 500;
  ShowForm();
  MouseAt(lwkRight, WM_LBUTTONDOWN, 505, 200);
  TskFormLayerWindow* right = Border()->Window(lwkRight);
  EXPECT_EQ(right->HitCode(), lhRight);
  EXPECT_TRUE(right->Dragging());
  DragTo(lwkRight, 555, 200);
  EXPECT_EQ(form->Width(), 450);
  EXPECT_EQ(form->Left(), 100);
  EXPECT_TRUE(skinForm->LayerSizing);
  DragTo(lwkRight, 805, 200);
  EXPECT_EQ(form->Width(), 500);
  DragTo(lwkRight, 905, 200);
  EXPECT_EQ(form->Width(), 500);
  MouseAt(lwkRight, WM_LBUTTONUP, 905, 200);
  EXPECT_FALSE(skinForm->LayerSizing);
  EXPECT_FALSE(right->Dragging());
  Application->ProcessMessages();
  // The right window sits on the widened form's edge.
  EXPECT_TRUE(HasWindowAt(VisibleLayerWindows(), RECT{600, 100, 610, 400}));
}

TEST_F(LayerBorderTest, LeftDragBelowTheMinimumWidthDoesNotMoveTheForm) {
  Use();
  skinForm->MinWidth = 380;
  ShowForm();
  MouseAt(lwkLeft, WM_LBUTTONDOWN, 95, 200);
  DragTo(lwkLeft, 145, 200);  // 350 wide would be below 380
  EXPECT_EQ(form->Left(), 100);
  EXPECT_EQ(form->Width(), 400);
  DragTo(lwkLeft, 165, 200);  // the skipped step is not made up: 20 narrower
  EXPECT_EQ(form->Left(), 120);
  EXPECT_EQ(form->Width(), 380);
  MouseAt(lwkLeft, WM_LBUTTONUP, 165, 200);
}

TEST_F(LayerBorderTest, WithoutHitTestingTheBorderOnlyShows) {
  Use({.hitTest = false});
  ShowForm();
  MouseAt(lwkRight, WM_LBUTTONDOWN, 505, 200);
  EXPECT_FALSE(BorderWindow(lwkRight)->Dragging());
  DragTo(lwkRight, 555, 200);
  EXPECT_EQ(form->Width(), 400);
  MouseAt(lwkRight, WM_LBUTTONUP, 555, 200);
}

TEST_F(LayerBorderTest, OneWindowCarriesTheWholePicture) {
  Use({.oneWindow = true});
  ShowForm();
  auto windows = VisibleLayerWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(IsEqualRects(windows[0].rect, RECT{90, 88, 150, 138})) << RectAnsiText(windows[0].rect);
}

TEST_F(LayerBorderTest, FullBorderMakesTheWholeWindowClientAndCarriesTheCaptionObjects) {
  Use({.fullBorder = true});
  form->SetCaption("Kelnor met een gelaagde rand");
  ShowForm();
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->Shown());
  EXPECT_TRUE(skinForm->LayerFullBorderShown());
  RECT c;
  GetClientRect(form->Handle(), &c);
  EXPECT_EQ(c.right, 400);
  EXPECT_EQ(c.bottom, 300);
  RECT w;
  GetWindowRect(form->Handle(), &w);
  EXPECT_EQ(SendMessage(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(w.left + 5, w.top + 5)), HTCLIENT);
  // Caption rect (10,2,50,11) grows with the top part (g = 420 - 60):
  // the close button at its right end, the caption before it.
  TskActiveSkinObject* close = skinForm->FindCaptionButton(cmClose);
  ASSERT_TRUE(close);
  EXPECT_TRUE(IsEqualRects(close->ObjectRect, RECT{400, 2, 410, 10})) << RectAnsiText(close->ObjectRect);
  TskActiveSkinObject* caption = nullptr;
  for (int i = 0; i < skinForm->ObjectCount() && !caption; ++i)
    if (dynamic_cast<TskSkinCaptionObject*>(skinForm->Object(i))) caption = skinForm->Object(i);
  ASSERT_TRUE(caption);
  EXPECT_TRUE(IsEqualRects(caption->ObjectRect, RECT{10, 2, 400, 11})) << RectAnsiText(caption->ObjectRect);
  // The close button is drawn into the top part, and the caption text
  // (white on an active form, silver on an inactive one) stays opaque there.
  EXPECT_EQ(b->Part(lwkTop)->GetPixel(405, 5) & 0xFFFFFF, 0xFF0000u);
  int textPixels = 0;
  for (int y = 2; y < 11; ++y)
    for (int x = 10; x < 400; ++x) {
      const uint32_t p = b->Part(lwkTop)->GetPixel(x, y);
      if (p == 0xFFFFFFFFu || p == 0xFFC0C0C0u) ++textPixels;
    }
  EXPECT_GT(textPixels, 20);

  // The mouse over the caption and the close button of the top window.
  SetForegroundWindow(form->Handle());
  SetActiveWindow(form->Handle());
  Application->ProcessMessages();
  if (!skinForm->IsFormActive()) GTEST_SKIP() << "the display gives the test form no activation";
  HWND top = BorderWindow(lwkTop)->Handle();
  RECT tr;
  GetWindowRect(top, &tr);
  SetCursorPos(tr.left + 200, tr.top + 6);
  EXPECT_EQ(BorderWindow(lwkTop)->HitTest(200, 6), lhCaption);
  SetCursorPos(tr.left + 405, tr.top + 5);
  EXPECT_EQ(BorderWindow(lwkTop)->HitTest(405, 5), lhObject);
  EXPECT_TRUE(close->MouseOver);
  // The mouse gone from the top window: the leave timer lets go of the button.
  SetCursorPos(5, 900);
  b->LeaveTimerTick();
  EXPECT_EQ(b->LayerActiveObject, -1);
  EXPECT_FALSE(close->MouseOver);
  bool closed = false;
  form->OnClose = TCloseEvent([&](TObject*, TCloseAction&) { closed = true; });
  SendMessage(top, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(405, 5));
  SendMessage(top, WM_LBUTTONUP, 0, MAKELPARAM(405, 5));
  EXPECT_TRUE(closed);
  Application->ProcessMessages();
  EXPECT_FALSE(b->Shown());
  EXPECT_TRUE(VisibleLayerWindows().empty());
}

// The caption on a full layered border, drawn over the border's picture:
// every text drawing keeps the picture's alpha (the translucent rows stay
// translucent, the text neither turns them opaque nor vanishes), glow shows
// whatever the form's activity, and the glow that is large in the frame
// is the small one there.
// Under a full layered border the caption's objects lie on the border's
// picture, which starts outside the form: what opens from them (the system
// menu from its button, a glow, a button's menu) is placed from the border
// window's corner.
TEST_F(LayerBorderTest, UnderAFullBorderTheSystemMenuOpensUnderItsButton) {
  Use({.fullBorder = true, .sysMenuButton = true});
  ShowForm();
  ASSERT_TRUE(skinForm->LayerFullBorderShown());
  RECT top, own;
  GetWindowRect(BorderWindow(lwkTop)->Handle(), &top);
  GetWindowRect(form->Handle(), &own);
  ASSERT_FALSE(top.left == own.left && top.top == own.top);
  const RECT s = skinForm->FrameToScreen(RECT{5, 6, 15, 16});
  EXPECT_TRUE(IsEqualRects(s, RECT{top.left + 5, top.top + 6, top.left + 15, top.top + 16})) << RectAnsiText(s);
  TskActiveSkinObject* sys = skinForm->FindCaptionButton(cmSysMenu);
  ASSERT_TRUE(sys);
  skinForm->SysMenuFromButton();
  ASSERT_EQ(Chain()->WindowCount(), 1);
  const POINT at = Chain()->Window(0)->PopupPos;
  EXPECT_EQ(at.x, top.left + sys->ObjectRect.left);
  EXPECT_EQ(at.y, top.top + sys->ObjectRect.bottom);
  Chain()->Hide();
  // Without the border the form's own corner counts again.
  form->Hide();
  Application->ProcessMessages();
  ASSERT_FALSE(skinForm->LayerFullBorderShown());
  GetWindowRect(form->Handle(), &own);
  const RECT plain = skinForm->FrameToScreen(RECT{5, 6, 15, 16});
  EXPECT_TRUE(IsEqualRects(plain, RECT{own.left + 5, own.top + 6, own.left + 15, own.top + 16})) << RectAnsiText(plain);
}

TEST_F(LayerBorderTest, TheLayeredCaptionKeepsThePicturesAlphaAndGlowsWhateverTheActivity) {
  Use({.fullBorder = true});
  const AnsiString title = "Kelnor met een gelaagde rand";
  form->SetCaption(title);
  ShowInFront(form);
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->Shown());
  TskSkinCaptionObject* cap = CaptionObject();
  ASSERT_TRUE(cap);
  cap->GlowColor = cap->GlowActiveColor = clLime;
  cap->ReflectionColor = cap->ReflectionActiveColor = clYellow;
  auto top = [&] {
    b->UpdateForForm();
    TskBitmap* t = b->Part(lwkTop);
    return std::vector<uint32_t>(t->Bits(), t->Bits() + static_cast<size_t>(t->Width()) * t->Height());
  };
  const int w = b->Part(lwkTop)->Width(), h = b->Part(lwkTop)->Height();
  // The picture's rows 0 to 3 are translucent (alpha 64), the caption's other rows opaque.
  form->SetCaption("");
  const std::vector<uint32_t> plain = top();
  form->SetCaption(title);
  ASSERT_EQ(plain[static_cast<size_t>(2) * w + 200] >> 24, 64u);
  ASSERT_EQ(plain[static_cast<size_t>(6) * w + 200] >> 24, 255u);
  const RECT caption = cap->ObjectRect;
  auto lime = [](uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
    return g > r + 40 && g > bl + 40;
  };
  // What a glow routine draws over the plain picture where the caption put
  // its text, in the caption's font.
  auto glowOverPlain = [&](bool small, bool active) {
    TskBitmap e;
    e.Allocate(w, h);
    std::memcpy(e.Bits(), plain.data(), plain.size() * 4);
    TFont* f = e.Canvas()->Font();
    f->SetName(cap->FontName);
    f->SetStyle(cap->FontStyle);
    f->SetHeight(cap->FontHeight);
    f->SetColor(active ? cap->CaptionActiveFontColor : cap->CaptionFontColor);
    f->SetCharset(skinForm->DefCaptionFont()->Charset());
    e.Canvas()->Brush()->SetStyle(bsClear);
    if (small)
      DrawGlowTextSmall(e.Canvas(), cap->LastTextRect, cap->LastDrawnText, DT_SINGLELINE | DT_NOPREFIX, clLime);
    else
      DrawGlowTextLarge(e.Canvas(), cap->LastTextRect, cap->LastDrawnText, DT_SINGLELINE | DT_NOPREFIX, clLime);
    GdiFlush();
    return std::vector<uint32_t>(e.Bits(), e.Bits() + plain.size());
  };
  // The caption's opaque pixels, compared by colour.
  auto sameOpaqueColours = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& e) {
    for (int y = std::max<int>(caption.top, 0); y < std::min<int>(caption.bottom, h); ++y)
      for (int x = caption.left; x < caption.right; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if ((plain[i] >> 24) == 255 && (a[i] & 0xFFFFFF) != (e[i] & 0xFFFFFF)) return false;
      }
    return true;
  };
  struct Look {
    const char* name;
    bool glow, vistaGlow, reflection;
  } const looks[] = {{"plain", false, false, false},
                     {"glow", true, false, false},
                     {"large glow", false, true, false},
                     {"reflection", false, false, true}};
  auto check = [&](bool active) {
    ASSERT_EQ(skinForm->IsFormActive(), active);
    for (const Look& look : looks) {
      SCOPED_TRACE(std::string(look.name) + (active ? ", active" : ", inactive"));
      cap->GlowEffect = look.glow;
      cap->VistaGlowEffect = look.vistaGlow;
      cap->ReflectionEffect = look.reflection;
      // Neither glow is asked for on an inactive frame: the layered one glows all the same.
      cap->GlowInActiveEffect = cap->VistaGlowInActiveEffect = false;
      const std::vector<uint32_t> drawn = top();
      EXPECT_EQ(WideToAnsi(cap->LastDrawnText), title);
      int alphaKept = 0, alphaChanged = 0, inkInTranslucentRows = 0, limePixels = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          ((drawn[i] >> 24) == (plain[i] >> 24) ? alphaKept : alphaChanged)++;
          if ((plain[i] >> 24) == 64 && drawn[i] != plain[i]) {
            ++inkInTranslucentRows;
            // Its colours stay within the alpha: translucent, not opaque.
            EXPECT_LE((drawn[i] >> 8) & 0xFF, 64u);
          }
          if (x >= caption.left && x < caption.right && lime(drawn[i])) ++limePixels;
        }
      EXPECT_EQ(alphaChanged, 0) << alphaKept << " pixels kept their alpha";
      EXPECT_GT(inkInTranslucentRows, 0);
      if (look.glow || look.vistaGlow)
        EXPECT_GT(limePixels, 5);
      else
        EXPECT_EQ(limePixels, 0);
      if (look.vistaGlow) {
        EXPECT_TRUE(sameOpaqueColours(drawn, glowOverPlain(true, active)));
        EXPECT_FALSE(sameOpaqueColours(drawn, glowOverPlain(false, active)));
      }
    }
  };
  if (skinForm->IsFormActive()) check(true);
  // Another form in front: the frame's caption is inactive.
  TForm other(nullptr);
  other.SetBounds(600, 500, 200, 150);
  ShowInFront(&other);
  ASSERT_TRUE(PumpUntil([&] { return !skinForm->IsFormActive(); }));
  check(false);
  other.Hide();

  // The screen: the form with its caption glowing in the border's top window.
  cap->GlowEffect = true;
  cap->VistaGlowEffect = cap->ReflectionEffect = false;
  ShowInFront(form);
  b->UpdateForForm();
  PumpInput();
  EXPECT_TRUE(SaveRootWindowPng("layer_caption_root.png"));
}

// A quick button and its divider on a full layered border: the button's
// image is opaque, also over the picture's translucent rows; the divider,
// taller than the caption, is cut to the top part and keeps the picture's
// alpha; the caption text starts after both.
TEST_F(LayerBorderTest, AQuickButtonOnTheLayeredCaptionIsOpaqueAndItsDividerKeepsTheAlpha) {
  TOneQuickButton quick(skinForm);
  Use({.fullBorder = true});
  TskSkinCaptionObject* cap = CaptionObject();
  ASSERT_TRUE(cap);
  auto dividerPicture = MakePicture(4, 20, Solid(clLime));
  cap->HoverPicture = dividerPicture.get();
  cap->DividerRect = RECT{0, 0, 4, 20};
  form->SetCaption("Kelnor met een gelaagde rand");
  ShowForm();
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->Shown());
  b->UpdateForForm();
  TskBitmap* top = b->Part(lwkTop);
  const RECT r = skinForm->QuickButtons()->Items(0)->ItemRect;
  // The caption (10,2,400,11): the divider at x 13 to 16 from row 2 down
  // past the part's 12 rows, the button 12 x 10 at (25, 1), its image 2
  // pixels in.
  EXPECT_TRUE(IsEqualRects(r, RECT{25, 1, 37, 11})) << RectAnsiText(r);
  for (int y = r.top + 2; y < r.top + 8; ++y)
    for (int x = r.left + 2; x < r.left + 10; ++x) ASSERT_EQ(top->GetPixel(x, y), 0xFF0000FFu) << x << "," << y;
  EXPECT_EQ(top->GetPixel(14, 6), 0xFF00FF00u);
  EXPECT_EQ(top->GetPixel(14, 3), 0x40004000u) << "lime at the picture's alpha of 64";
  EXPECT_GE(cap->LastTextRect.left, 25 + 16);
  cap->HoverPicture = nullptr;
}

// The skin with real art and a full layered border on the screen: the
// caption with its small glow in the border's top window, over the shadow.
TEST_F(LayerBorderTest, TheArtSkinsLayeredCaptionOnTheScreen) {
  ArtLayerSkin art;
  ASSERT_TRUE(art.data->ShowLayeredBorders());
  skinForm->SetSkinData(art.data.get());
  form->SetBounds(120, 140, 420, 240);
  form->SetCaption("Kelnor Avond met een gelaagde rand");
  ShowInFront(form);
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->Shown());
  TskSkinCaptionObject* cap = nullptr;
  for (int i = 0; i < skinForm->ObjectCount(); ++i) {
    TskActiveSkinObject* o = skinForm->Object(i);
    if (auto* c = dynamic_cast<TskSkinCaptionObject*>(o))
      cap = cap ? cap : c;
    else
      o->ObjectVisible = false;  // the frame's caption buttons are drawn in the frame picture only
  }
  ASSERT_TRUE(cap);
  cap->VistaGlowEffect = true;
  cap->GlowActiveColor = cap->GlowColor = RGB(255, 214, 120);
  b->UpdateForForm();
  PumpInput();
  EXPECT_TRUE(SaveRootWindowPng("layer_art_caption_root.png"));
  skinForm->SetSkinData(nullptr);
}

TEST_F(LayerBorderTest, DoubleClickOnTheCaptionOfANonSizeableFormTogglesRollUp) {
  Use({.fullBorder = true});
  skinForm->Sizeable = false;
  ShowForm();
  SetForegroundWindow(form->Handle());
  SetActiveWindow(form->Handle());
  Application->ProcessMessages();
  if (!skinForm->IsFormActive()) GTEST_SKIP() << "the display gives the test form no activation";
  for (bool rolled : {true, false}) {
    HWND top = BorderWindow(lwkTop)->Handle();
    RECT tr;
    GetWindowRect(top, &tr);
    SetCursorPos(tr.left + 200, tr.top + 6);
    SendMessage(top, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, 6));
    SendMessage(top, WM_LBUTTONUP, 0, MAKELPARAM(200, 6));
    EXPECT_EQ(skinForm->RollUpState(), rolled);
    // Rolled up, the form is 10 high and its border only the top and bottom parts.
    EXPECT_EQ(form->Height(), rolled ? 10 : 300);
    EXPECT_EQ(VisibleLayerWindows().size(), rolled ? 2u : 4u);
  }
}

// A form already as low as a rolled-up one still changes size when it rolls
// up, so that its full border takes the rolled look (the skin gives no
// "rollupformheight": the rolled border is the picture's frame alone).
TEST_F(LayerBorderTest, RollingUpAFormAlreadyAtItsRolledHeightRollsItsBorderUp) {
  Use({.fullBorder = true});
  ShowForm();
  ASSERT_TRUE(skinForm->LayerFullBorderShown());
  form->SetBounds(form->Left(), form->Top(), form->Width(), skinForm->GetMinHeight());
  Application->ProcessMessages();
  ASSERT_EQ(form->Height(), 10);
  const int frame = 50 - 28;  // picture height less its client rect's
  ASSERT_EQ(Border()->BorderHeight(), 10 + frame);
  skinForm->RollUp(true);
  Application->ProcessMessages();
  EXPECT_TRUE(skinForm->RollUpState());
  EXPECT_EQ(form->Height(), 10);
  EXPECT_EQ(Border()->BorderHeight(), frame);
}

TEST_F(LayerBorderTest, SwitchingAFullBorderOffAndOnKeepsTheOuterRectangle) {
  Use({.fullBorder = true});
  ShowForm();
  ASSERT_TRUE(skinForm->LayerFullBorderShown());
  // Off: the form takes the place of itself and its border's mouse zones.
  skin->data->SetShowLayeredBorders(false);
  Application->ProcessMessages();
  EXPECT_FALSE(Border()->Shown());
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), RECT{94, 92, 506, 406})) << RectAnsiText(form->BoundsRect());
  RECT c;
  GetClientRect(form->Handle(), &c);
  EXPECT_EQ(c.right, 412 - 10);  // the form's own skinned frame is back
  // On again: the form shrinks back inside its border.
  skin->data->SetShowLayeredBorders(true);
  Application->ProcessMessages();
  EXPECT_TRUE(Border()->Shown());
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), RECT{100, 100, 500, 400})) << RectAnsiText(form->BoundsRect());
  GetClientRect(form->Handle(), &c);
  EXPECT_EQ(c.right, 400);
}

TEST_F(LayerBorderTest, BlurRegionsComeFromTheMaskButNeedComposition) {
  Use({.blurMask = true});
  TskFormLayerBorder* b = Border();
  // Corner regions cut from the mask: the right ones sit at their columns.
  const RECT boxes[4] = {{0, 0, 15, 12}, {45, 0, 60, 12}, {0, 0, 15, 10}, {45, 0, 60, 10}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(b->BlurRegion(i)) << i;
    RECT box;
    GetRgnBox(b->BlurRegion(i), &box);
    EXPECT_TRUE(IsEqualRects(box, boxes[i])) << i << ": " << RectAnsiText(box);
  }
  b->ComposeParts(420, 322);
  if (b->BlurAvailable()) GTEST_SKIP() << "the display has desktop composition";
  // Without composition no side region is made, so none is ever applied.
  for (int i = 4; i < 8; ++i) EXPECT_EQ(b->BlurRegion(i), nullptr) << i;
}

TEST_F(LayerBorderTest, AMaximizedFormIsNotDraggedButItsCaptionObjectsWork) {
  Use({.fullBorder = true});
  ShowForm();
  SetForegroundWindow(form->Handle());
  SetActiveWindow(form->Handle());
  Application->ProcessMessages();
  if (!skinForm->IsFormActive()) GTEST_SKIP() << "the display gives the test form no activation";
  skinForm->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  ASSERT_TRUE(Border()->Shown());  // a full border stays with a maximized form
  const RECT before = form->BoundsRect();
  HWND top = BorderWindow(lwkTop)->Handle();
  RECT tr;
  GetWindowRect(top, &tr);
  SetCursorPos(tr.left + 200, tr.top + 6);
  SendMessage(top, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 6));
  EXPECT_EQ(BorderWindow(lwkTop)->HitCode(), lhCaption);
  EXPECT_FALSE(BorderWindow(lwkTop)->Dragging());
  SetCursorPos(tr.left + 260, tr.top + 40);
  SendMessage(top, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(260, 40));
  SendMessage(top, WM_LBUTTONUP, 0, MAKELPARAM(260, 40));
  EXPECT_TRUE(IsEqualRects(form->BoundsRect(), before)) << RectAnsiText(form->BoundsRect());
  // The close button at the right end of the widened caption still closes.
  TskActiveSkinObject* close = skinForm->FindCaptionButton(cmClose);
  ASSERT_TRUE(close);
  const RECT& r = close->ObjectRect;
  const POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  bool closed = false;
  form->OnClose = TCloseEvent([&](TObject*, TCloseAction&) { closed = true; });
  SendMessage(top, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  SendMessage(top, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  EXPECT_TRUE(closed);
}

TEST_F(LayerBorderTest, ARightClickOnAFullBordersQuickButtonOpensNoSystemMenu) {
  TOneQuickButton quick(skinForm);
  Use({.fullBorder = true});
  form->SetCaption("Kelnor met een gelaagde rand");
  ShowForm();
  ASSERT_TRUE(skinForm->LayerFullBorderShown());
  Border()->UpdateForForm();
  RECT tr;
  GetWindowRect(BorderWindow(lwkTop)->Handle(), &tr);
  const RECT q = skinForm->QuickButtons()->Items(0)->ItemRect;
  // On the quick button, then on the caption text beside it.
  const POINT at[] = {{tr.left + (q.left + q.right) / 2, tr.top + (q.top + q.bottom) / 2}, {tr.left + 200, tr.top + 6}};
  const bool opens[] = {false, true};
  for (int i = 0; i < 2; ++i) {
    MouseAt(lwkTop, WM_MOUSEMOVE, at[i].x, at[i].y);
    MouseAt(lwkTop, WM_RBUTTONDOWN, at[i].x, at[i].y);
    MouseAt(lwkTop, WM_RBUTTONUP, at[i].x, at[i].y);
    EXPECT_EQ(skinForm->SkinMenu()->Opened, opens[i]) << i;
    skinForm->CloseAllMenus();
    Application->ProcessMessages();
  }
}

TEST_F(LayerBorderTest, DraggingTheCaptionOfAFullBorderMovesTheForm) {
  Use({.fullBorder = true});
  form->SetCaption("Kelnor met een gelaagde rand");
  ShowForm();
  SetForegroundWindow(form->Handle());
  SetActiveWindow(form->Handle());
  Application->ProcessMessages();
  if (!skinForm->IsFormActive()) GTEST_SKIP() << "the display gives the test form no activation";
  RECT tr;
  GetWindowRect(BorderWindow(lwkTop)->Handle(), &tr);
  MouseAt(lwkTop, WM_LBUTTONDOWN, tr.left + 200, tr.top + 6);
  EXPECT_EQ(BorderWindow(lwkTop)->HitCode(), lhCaption);
  EXPECT_TRUE(BorderWindow(lwkTop)->Dragging());
  DragTo(lwkTop, tr.left + 230, tr.top + 26);
  MouseAt(lwkTop, WM_LBUTTONUP, tr.left + 230, tr.top + 26);
  EXPECT_EQ(form->Left(), 130);
  EXPECT_EQ(form->Top(), 120);
  EXPECT_EQ(form->Width(), 400);
  Application->ProcessMessages();
  EXPECT_TRUE(HasWindowAt(VisibleLayerWindows(), RECT{120, 108, 540, 120}));
  // The screen with the caption and its close button in the top window.
  const RECT all{120, 108, 540, 430};
  TestDib screen(RectWidth(all), RectHeight(all));
  HDC dc = GetDC(nullptr);
  BitBlt(screen.Dc(), 0, 0, screen.Width(), screen.Height(), dc, all.left, all.top, SRCCOPY);
  ReleaseDC(nullptr, dc);
  GdiFlush();
  SavePng("layer_fullborder_screen.png", screen.Width(), screen.Height(), screen.Bits());
}

TEST_F(LayerBorderTest, TheBorderGoesWithASystemMinimizeAndComesBackWithTheRestore) {
  Use();
  ShowForm();
  ShowWindow(form->Handle(), SW_MINIMIZE);
  Application->ProcessMessages();
  EXPECT_FALSE(Border()->Shown());
  EXPECT_TRUE(VisibleLayerWindows().empty());
  ShowWindow(form->Handle(), SW_RESTORE);
  Application->ProcessMessages();
  EXPECT_TRUE(Border()->Shown());
  EXPECT_TRUE(HasWindowAt(VisibleLayerWindows(), RECT{90, 88, 510, 100}));
}

TEST_F(LayerBorderTest, SuspendingAndResumingTheBorder) {
  Use();
  ShowForm();
  SendMessage(form->Handle(), 45491, 0, 0);
  EXPECT_TRUE(skinForm->LayerBorderSuspended());
  EXPECT_FALSE(skinForm->LayeredBordersActive());
  Border()->Hide();
  // The fade-in steps whenever more than 5 ms passed: the clock moves 6 a read.
  Seams().TickCount = [this] { return now += 6; };
  SendMessage(form->Handle(), 45492, 0, 0);
  EXPECT_FALSE(skinForm->LayerBorderSuspended());
  EXPECT_TRUE(Border()->Shown());
  EXPECT_EQ(Border()->ActiveAlpha(), 200);
  EXPECT_EQ(VisibleLayerWindows().size(), 4u);
  // Switching the skin's layered borders off and on.
  skin->data->SetShowLayeredBorders(false);
  Application->ProcessMessages();
  EXPECT_FALSE(Border()->Shown());
  skin->data->SetShowLayeredBorders(true);
  Application->ProcessMessages();
  EXPECT_TRUE(Border()->Shown());
}

TEST_F(LayerBorderTest, HidingAndShowingWithoutPumpingKeepsTheNewBorderWindows) {
  Use();
  ShowForm();
  ASSERT_EQ(VisibleLayerWindows().size(), 4u);
  // The old windows go with the hide, the new ones come with the show;
  // the queue runs only afterwards. Nothing the old windows left in it may
  // take the new ones (they are likely to live at the old addresses).
  form->Hide();
  form->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(Border()->Shown());
  EXPECT_EQ(VisibleLayerWindows().size(), 4u);
  for (int kind = lwkLeft; kind <= lwkBottom; ++kind) EXPECT_TRUE(IsWindow(BorderWindow(kind)->Handle())) << kind;
  // The border still follows the form.
  form->SetBounds(130, 100, 400, 300);
  Application->ProcessMessages();
  EXPECT_TRUE(HasWindowAt(VisibleLayerWindows(), RECT{120, 88, 540, 100}));
}

TEST_F(LayerBorderTest, TheBorderFadesInWithTheForm) {
  Use();
  const struct {
    bool animate;
    BYTE value;
    int borderAlpha;  // the layer frame's 200 scaled by the form's alpha
  } cases[] = {
      {false, 128, 100},
      {true, 255, 200},
  };
  for (const auto& c : cases) {
    form->Hide();
    skinForm->SetAlphaBlend(false);
    skinForm->SetAlphaBlendValue(c.value);
    skinForm->SetAlphaBlend(c.value < 255);
    skinForm->AlphaBlendAnimation = c.animate;
    form->Show();
    ASSERT_TRUE(Border()->Shown()) << c.animate;
    EXPECT_EQ(Border()->ActiveAlpha(), 0) << c.animate;
    // The fade-in steps whenever more than 5 ms passed: the clock moves 6 a read.
    Seams().TickCount = [this] { return now += 6; };
    SendMessage(form->Handle(), WM_TIMER, TskSkinnedForm::FadeInTimerId, 0);
    Seams().TickCount = [this] { return now; };
    EXPECT_EQ(Border()->ActiveAlpha(), c.borderAlpha) << c.animate;
    EXPECT_EQ((GetWindowLong(form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0, c.value < 255) << c.animate;
    EXPECT_EQ(VisibleLayerWindows().size(), 4u) << c.animate;
  }
}

TEST_F(LayerBorderTest, WithoutBlendingOnlyTheBorderFadesInAndTheFormIsLayeredWhileItAppears) {
  Seams().OSVersion = [] { return FakeWindowsVersion(6, 1); };
  Use();
  auto layered = [&] { return (GetWindowLong(form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0; };
  form->Show();
  EXPECT_TRUE(skinForm->UseLayeredFadeIn());
  EXPECT_TRUE(skinForm->DwmTransitionsOff());
  ASSERT_TRUE(Border()->Shown());
  EXPECT_EQ(Border()->ActiveAlpha(), 0);
  EXPECT_TRUE(layered());
  BYTE alpha = 255;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(form->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 0);
  SendMessage(form->Handle(), WM_TIMER, TskSkinnedForm::FadeInTimerId, 0);
  EXPECT_FALSE(layered());
  EXPECT_EQ(Border()->ActiveAlpha(), 200);
  // Hidden, the form leaves layered with its border; shown again it fades
  // in as before and ends plain.
  form->Hide();
  EXPECT_TRUE(layered());
  ASSERT_TRUE(GetLayeredWindowAttributes(form->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_FALSE(Border()->Shown());
  form->Show();
  ASSERT_TRUE(Border()->Shown());
  SendMessage(form->Handle(), WM_TIMER, TskSkinnedForm::FadeInTimerId, 0);
  EXPECT_FALSE(layered());
  // Without the border the system's transitions are back.
  skin->data->SetShowLayeredBorders(false);
  EXPECT_FALSE(Border()->Shown());
  EXPECT_FALSE(skinForm->DwmTransitionsOff());

  // Before Vista the border shows at once and the form is never layered.
  form->Hide();
  Seams().OSVersion = [] { return FakeWindowsVersion(5, 1); };
  skin->data->SetShowLayeredBorders(true);
  form->Show();
  EXPECT_FALSE(skinForm->UseLayeredFadeIn());
  EXPECT_FALSE(skinForm->DwmTransitionsOff());
  EXPECT_FALSE(layered());
  ASSERT_TRUE(Border()->Shown());
  EXPECT_EQ(Border()->ActiveAlpha(), 200);
}

TEST_F(LayerBorderTest, PictureOfTheFormWithItsBorder) {
  Use();
  form->SetCaption("Kelnor met een gelaagde rand");
  ShowForm();
  TskFormLayerBorder* b = Border();
  ASSERT_TRUE(b->Shown());
  // The border fades in with the form from nothing, on a timer that a
  // loaded machine runs a moment after the show: the picture is of the
  // border once it is there (bounded).
  EXPECT_TRUE(PumpUntil([&] { return b->ActiveAlpha() == b->LayerFrame()->AlphaBlendValue; }))
      << "alpha " << b->ActiveAlpha();
  // What the border windows carry, laid over a checker board around the
  // form's own frame as the alpha would blend them.
  const RECT all{90, 88, 510, 410};
  const int w = RectWidth(all), h = RectHeight(all);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = ((x / 8 + y / 8) % 2) ? 0xFFFFFF : 0xC0C0C0;
  for (int y = 12; y < 312; ++y)
    for (int x = 10; x < 410; ++x) px[y * w + x] = 0xFFFAF0;
  const POINT at[4] = {{0, 12}, {0, 0}, {410, 12}, {0, 312}};
  for (int kind = 0; kind < 4; ++kind) {
    TskBitmap* p = b->Part(kind);
    if (!p) continue;
    for (int y = 0; y < p->Height(); ++y)
      for (int x = 0; x < p->Width(); ++x) {
        const uint32_t s = p->GetPixel(x, y), a = (s >> 24) * b->ActiveAlpha() / 255;
        uint32_t& d = px[(at[kind].y + y) * w + at[kind].x + x];
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
          // The part's colours are premultiplied by their own alpha.
          const uint32_t sc = ((s >> shift) & 0xFF) * b->ActiveAlpha() / 255, dc = (d >> shift) & 0xFF;
          out |= std::min<uint32_t>(sc + dc * (255 - a) / 255, 255) << shift;
        }
        d = out;
      }
  }
  SavePng("layer_border_painted.png", w, h, px.data());
  // And the screen as the test display shows it (without a compositor the
  // per-pixel alpha is not applied there).
  TestDib screen(w, h);
  HDC dc = GetDC(nullptr);
  BitBlt(screen.Dc(), 0, 0, w, h, dc, all.left, all.top, SRCCOPY);
  ReleaseDC(nullptr, dc);
  GdiFlush();
  SavePng("layer_border_screen.png", w, h, screen.Bits());
}

}  // namespace
}  // namespace kelnor::test
