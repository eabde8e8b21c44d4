// The menu speed button's new style in skins that lack its own record.
#include "skin/controls/SkinMenuSpeedButton.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A 60 x 20 picture of two nine-part buttons with a navy border 2 wide:
// a lime one at the left, a yellow one at the right.
TColor NewStylePixel(int x, int y) {
  const int bx = x % 30;
  if (bx < 2 || bx >= 28 || y < 2 || y >= 18) return clNavy;
  return x < 30 ? clLime : clYellow;
}

SkinKeys ButtonKeys(const char* skinRect) {
  return {{"pictureindex", "0"},      {"skinrect", skinRect},         {"lefttoppoint", "4,4"},
          {"righttoppoint", "26,4"},  {"leftbottompoint", "4,16"},    {"rightbottompoint", "26,16"},
          {"clientrect", "4,4,26,16"}, {"leftstretch", "1"},          {"topstretch", "1"},
          {"rightstretch", "1"},      {"bottomstretch", "1"},         {"stretcheffect", "1"}};
}

}  // namespace

// Without "resizetoolbutton" the new style takes the skin's "resizebutton"
// instead of dropping to the default look; with both, its own record wins.
TEST_F(SkinControlsTest, MenuButtonNewStyleFallsBackToTheResizeButton) {
  struct Case {
    const char* what;
    bool ownRecord;
    TColor body;
  } cases[] = {{"only resizebutton", false, clLime}, {"both records", true, clYellow}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SkinDescription d;
    d.ActivePicture("buttons.bmp");
    d.Control("resizebutton", "button", ButtonKeys("0,0,30,20"));
    if (k.ownRecord) d.Control("resizetoolbutton", "button", ButtonKeys("30,0,60,20"));
    TestSkin files(d.Text());
    files.AddPicture("buttons.bmp", 60, 20, NewStylePixel);
    auto store = files.Pack();
    TskSkinData data(nullptr);
    data.LoadPackedSkin(store.get());

    auto* button = Make<TskSkinMenuSpeedButton>(10, 10, 70, 30);
    button->SetNewStyle(true);
    button->SetSkinData(&data);
    ASSERT_EQ("resizetoolbutton", button->SkinDataName());
    button->GetSkinData();
    EXPECT_EQ(data.FindSkinControlIndex(k.ownRecord ? "resizetoolbutton" : "resizebutton"),
              button->SkinRecordIndex());
    // The nine parts at the button's size: the border at the edge, the body
    // colour in the middle, nothing of the default look.
    EXPECT_EQ(70, button->Width());
    auto dib = PaintControl(button);
    SaveDib(*dib, k.ownRecord ? "menubutton_newstyle_own.png" : "menubutton_newstyle_fallback.png");
    EXPECT_EQ(Rgb(clNavy), dib->At(0, 15));
    EXPECT_EQ(Rgb(clNavy), dib->At(69, 15));
    EXPECT_EQ(Rgb(k.body), dib->At(20, 15));
    EXPECT_NE(Rgb(clBtnFace), dib->At(35, 6));
    delete button;
  }
}
