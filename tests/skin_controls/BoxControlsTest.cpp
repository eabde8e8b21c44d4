// The up-down and the edits with the synthetic skin, and a test form of
// them painted without and with the skin; the pictures are saved for
// looking at.
#include "skin/controls/SkinBoxCtrls.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// The synthetic skin with an up-down and the button record that sized
// up-down buttons are composed from.
SkinDescription BoxSkinDescription() {
  SkinDescription d = TestSkinDescription();
  // A fixed 20 x 20 up-down on the lime piece: the right half increases;
  // hot is the fuchsia frame, pressed the navy one.
  d.Control("hupdown", "updown",
            {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}, {"upbuttonrect", "10,0,20,20"},
             {"downbuttonrect", "0,0,10,20"}, {"activeupbuttonrect", "100,0,110,20"},
             {"downupbuttonrect", "100,20,110,40"}, {"activedownbuttonrect", "100,0,110,20"}});
  // Sized buttons: the teal status-bar piece with its aqua client, the
  // blue-and-yellow panel piece when hot.
  d.Control("resizebutton", "button",
            {{"pictureindex", "0"}, {"skinrect", "0,60,60,80"}, {"lefttoppoint", "5,5"}, {"righttoppoint", "55,5"},
             {"leftbottompoint", "5,15"}, {"rightbottompoint", "55,15"}, {"clientrect", "5,5,55,15"},
             {"activeskinrect", "0,0,60,40"}, {"fontcolor", "16777215"}, {"activefontcolor", "255"}});
  return d;
}

// The pointer over a button (with the button flag, so no leave is tracked).
void DragUpDown(TskSkinUpDown* u, int x, int y) { u->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }

}  // namespace

TEST_F(SkinControlsTest, UpDownSkinnedTakesTheRecordsSizeAndButtons) {
  LoadedSkin skin(BoxSkinDescription());
  auto* u = Make<TskSkinUpDown>();
  u->SetSkinData(skin.data);
  EXPECT_EQ(20, u->Width());
  EXPECT_EQ(20, u->Height());
  EXPECT_TRUE(IsEqualRects(RECT{10, 0, 20, 20}, u->Button(0).R));
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, 10, 20}, u->Button(1).R));
  auto normal = PaintControl(u);
  EXPECT_EQ(Rgb(clLime), normal->At(15, 10));
  DragUpDown(u, 15, 10);
  auto hot = PaintControl(u);
  EXPECT_EQ(Rgb(clFuchsia), hot->At(15, 10));
  EXPECT_EQ(Rgb(clLime), hot->At(5, 10));
  u->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 10));
  auto pressed = PaintControl(u);
  EXPECT_EQ(Rgb(clNavy), pressed->At(15, 10));
  u->Perform(WM_LBUTTONUP, 0, MAKELPARAM(15, 10));
  EXPECT_EQ(1, u->Position());
}

TEST_F(SkinControlsTest, UpDownWithoutSkinSizeComposesButtonsFromTheButtonRecord) {
  LoadedSkin skin(BoxSkinDescription());
  auto* u = Make<TskSkinUpDown>(0, 0, 60, 24);
  u->SetUseSkinSize(false);
  u->SetSkinData(skin.data);
  EXPECT_EQ(60, u->Width());  // any size
  EXPECT_TRUE(IsEqualRects(RECT{30, 0, 60, 24}, u->Button(0).R));
  auto normal = PaintControl(u);
  EXPECT_EQ(Rgb(clTeal), normal->At(31, 1));   // the frame of the composed button
  EXPECT_EQ(Rgb(clAqua), normal->At(37, 12));  // its client, stretched to the button
  DragUpDown(u, 45, 12);
  auto hot = PaintControl(u);
  EXPECT_EQ(Rgb(clBlue), hot->At(31, 1));
  EXPECT_EQ(Rgb(clTeal), hot->At(1, 1));  // the other button stays normal
}

TEST_F(SkinControlsTest, BoxControlsTestFormWithoutAndWithSkin) {
  form->SetColor(clSilver);
  form->SetClientWidth(240);
  form->SetClientHeight(100);
  auto* h = Make<TskSkinUpDown>(8, 8, 40, 22);
  auto* v = Make<TskSkinUpDown>(56, 8, 20, 40);
  v->SetOrientation(udVertical);
  auto* sized = Make<TskSkinUpDown>(84, 8, 60, 24);
  sized->SetUseSkinSize(false);
  auto* edit = Make<TskCustomEdit>(8, 60, 110, 20);
  edit->SetText("Kelnor");
  auto* num = Make<TskSkinNumEdit>(126, 60, 60, 20);
  num->SetText("-12");
  DragUpDown(h, 30, 10);  // hot increasing button
  TestDib plain(form->ClientWidth(), form->ClientHeight());
  form->PaintTo(plain.Dc(), 0, 0);
  GdiFlush();
  SaveDib(plain, "boxform_default.png");
  LoadedSkin skin(BoxSkinDescription());
  for (TskSkinUpDown* u : {h, v, sized}) u->SetSkinData(skin.data);
  DragUpDown(h, 15, 10);
  TestDib skinned(form->ClientWidth(), form->ClientHeight());
  form->PaintTo(skinned.Dc(), 0, 0);
  GdiFlush();
  SaveDib(skinned, "boxform_skinned.png");
  EXPECT_EQ(Rgb(static_cast<TColor>(RGB(182, 189, 210))), plain.At(8 + 25, 8 + 5));
  EXPECT_EQ(Rgb(clFuchsia), skinned.At(8 + 15, 8 + 10));
  EXPECT_EQ(Rgb(clLime), skinned.At(56 + 5, 8 + 5));  // the vertical one has no record of its own: "hupdown"
  EXPECT_EQ(Rgb(clTeal), skinned.At(84 + 1, 8 + 1));
}
