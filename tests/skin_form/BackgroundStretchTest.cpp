// The skinned form's client and MDI backgrounds as the skin's stretch effect
// and stretch type say: a table of pixels against each type, and the form
// on the screen.
#include <gtest/gtest.h>

#include "skin/controls/SkinCtrls.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The background picture (20 x 10): its left half red above and green
// below, its right half blue above and yellow below.
TColor BackgroundPixel(int x, int y) {
  if (y < 5) return x < 10 ? clRed : clBlue;
  return x < 10 ? clLime : clYellow;
}

class BackgroundSkin : public PackedTestSkin {
 public:
  // prefix "" for the client background, "mdibg" for the MDI one.
  BackgroundSkin(const char* prefix, const char* effect, const char* type) {
    SkinDescription d;
    d.Picture("picture", "frame.bmp").ActivePicture("bg.bmp");
    PlainFrameGeometry(d)
        .FormInfo("leftstretch", "1")
        .FormInfo("topstretch", "1")
        .FormInfo("rightstretch", "1")
        .FormInfo("bottomstretch", "1")
        .FormInfo(AnsiString(*prefix ? prefix : "bg") + "pictureindex", "0")
        .FormInfo(AnsiString(prefix) + "stretcheffect", effect)
        .FormInfo(AnsiString(prefix) + "stretchtype", type)
        .FormInfo("iconrect", "192,4,198,20");
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 200, 120, FormFramePixel);
    files.AddPicture("bg.bmp", 20, 10, BackgroundPixel);
    Load();
  }
};

// A windowed child that counts the background-changed messages it gets.
class TBackgroundListener : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int heard = 0;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_SKINBACKGROUNDCHANGED) ++heard;
    TCustomControl::WndProc(m);
  }
};

using BackgroundStretchTest = SkinFormTest;

// The form is 400 x 300, its client area 390 x 270 (the frame's insets are
// 5, 25, 5 and 5): a stretched picture covers the frame's size from the
// client's origin, so a full stretch changes colour at x 200 and y 150 of
// the client, one direction of it at the same place, and the tiled
// direction every 20 or 10 pixels.
TEST_F(BackgroundStretchTest, StretchTypesAgainstPixels) {
  const POINT at[] = {{112, 52}, {52, 207}, {52, 57}, {52, 142}};
  const struct {
    const char* effect;
    const char* type;
    TColor expected[4];
  } cases[] = {
      {"1", "stfull", {clRed, clLime, clRed, clRed}},
      {"1", "sthorz", {clBlue, clYellow, clBlue, clBlue}},
      {"1", "stvert", {clRed, clLime, clLime, clRed}},
      {"0", "stfull", {clBlue, clYellow, clYellow, clBlue}},  // no effect: tiled
  };
  for (const char* prefix : {"", "mdibg"}) {
    for (const auto& c : cases) {
      BackgroundSkin skin(prefix, c.effect, c.type);
      skinForm->SetSkinData(skin.data.get());
      ASSERT_EQ(skinForm->FrameWidth(), 400);
      ASSERT_EQ(skinForm->FrameHeight(), 300);
      RECT client;
      GetClientRect(form->Handle(), &client);
      ASSERT_EQ(client.right, 390);
      ASSERT_EQ(client.bottom, 270);
      TestDib dib(client.right, client.bottom);
      if (*prefix)
        skinForm->PaintMDIBackground(dib.Dc(), client);
      else
        skinForm->PaintClientBackground(dib.Dc());
      GdiFlush();
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dib.At(at[i].x, at[i].y), static_cast<COLORREF>(ColorToRGB(c.expected[i])))
            << prefix << " " << c.effect << " " << c.type << " at " << at[i].x << "," << at[i].y;
      skinForm->SetSkinData(nullptr);
    }
  }
}

TEST_F(BackgroundStretchTest, AStretchedBackgroundTellsTheChildrenWhenTheFrameIsLaidOutAgain) {
  auto* child = new TBackgroundListener(form);
  child->SetParent(form);
  child->SetBounds(10, 10, 50, 20);
  child->HandleNeeded();
  BackgroundSkin stretched("", "1", "stfull");
  skinForm->SetSkinData(stretched.data.get());
  // The icon lies in the right-top corner area: it moves with the right edge.
  EXPECT_EQ(skinForm->IconRect().left, 392);
  EXPECT_EQ(skinForm->IconRect().right, 398);
  const int before = child->heard;
  form->SetBounds(100, 100, 450, 320);
  Application->ProcessMessages();
  EXPECT_GT(child->heard, before);
  BackgroundSkin tiled("", "0", "stfull");
  skinForm->SetSkinData(tiled.data.get());
  const int afterTiled = child->heard;
  form->SetBounds(100, 100, 400, 300);
  Application->ProcessMessages();
  EXPECT_EQ(child->heard, afterTiled) << "a tiled background does not change with the size";
  skinForm->SetSkinData(nullptr);
}

// The horizontally stretched background as the screen shows it.
TEST_F(BackgroundStretchTest, TheStretchedBackgroundOnTheScreen) {
  BackgroundSkin skin("", "1", "sthorz");
  skinForm->SetSkinData(skin.data.get());
  form->Show();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  Application->ProcessMessages();
  RECT w;
  GetWindowRect(form->Handle(), &w);
  SaveScreenPng("background_sthorz.png", w);
  POINT p{112, 52};
  ClientToScreen(form->Handle(), &p);
  HDC screen = GetDC(nullptr);
  const COLORREF seen = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(seen, static_cast<COLORREF>(ColorToRGB(clBlue)));
  form->Hide();
  skinForm->SetSkinData(nullptr);
}

}  // namespace
}  // namespace kelnor::test
