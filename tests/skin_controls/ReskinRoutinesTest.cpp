// The re-skin routines of further control kinds, run on test controls of
// the platform's kinds with the state each routine needs.
#include <string>

#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinCtrlsReskin.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Extends the shared test skin with one record for each routine tested below. Colours are decimal
// TColor numbers with red in the low byte: 255 is red, 65280 is green (255 * 256), 8388608 is navy
// (128 * 65536). The tests compare against these same numbers, so change both together.
SkinDescription ReskinSkinDescription() {
  SkinDescription d = TestSkinDescription();
  d.Control("label1", "stdlabel",
            {{"fontname", "Verdana"}, {"fontheight", "17"}, {"fontcolor", "255"}, {"activefontcolor", "65280"},
             {"fontstyle", "fsitalic"}});
  // The picture part is 60 wide and 20 high (60 - 40). The two sides differ so that the splitter
  // test can tell which one became the thickness.
  d.Control("splitter", "splitter",
            {{"pictureindex", "0"}, {"skinrect", "0,40,60,60"}, {"lefttoppoint", "10,0"}, {"righttoppoint", "50,0"},
             {"gripperrect", "100,60,116,76"}, {"grippertransparent", "1"}});
  d.Control("controlbar", "controlbar",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"itemrect", "60,40,80,60"}, {"gripoffset1", "3"}});
  d.Control("listview", "listview",
            {{"fontname", "Tahoma"}, {"fontheight", "13"}, {"fontcolor", "128"}, {"bgcolor", "65535"}});
  // Both rects are 20 x 20, and no rect for the down state is given, which the button test relies
  // on.
  d.Control("button", "button",
            {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}, {"activeskinrect", "0,40,20,60"},
             {"fontcolor", "255"}, {"activefontcolor", "65280"}});
  d.Control("bevel", "bevel", {{"lightcolor", "16777215"}, {"darkcolor", "8388608"}});
  return d;
}

// Holds a loaded skin for each test and hands out state structs that point into it.
class ReskinRoutinesTest : public SkinControlsTest {
 protected:
  void SetUp() override {
    SkinControlsTest::SetUp();
    skin = std::make_unique<LoadedSkin>(ReskinSkinDescription());
  }
  // The skin goes last, so its data is still there while the base fixture tears down.
  void TearDown() override {
    SkinControlsTest::TearDown();
    skin.reset();
  }
  // Builds a state that borrows the fixture's skin data and names the record to look up. Every
  // other field keeps its own default, so a test sets only what its routine needs.
  template <class S>
  S StateFor(const AnsiString& name) {
    S s;
    s.SkinData = skin->data;
    s.SkinDataName = name;
    return s;
  }
  std::unique_ptr<LoadedSkin> skin;
};

}  // namespace

TEST_F(ReskinRoutinesTest, LabelKinds) {
  auto* label = Make<TLabel>(0, 0, 80, 20);
  label->SetAutoSize(true);
  using Routine = void (*)(TControl*, TskStdLabelState&);
  // What sets the four routines apart: 1 and 4 take the active font colour, 2 and 3 ask for new
  // bounds through AdjustBounds.
  struct Case {
    Routine routine;
    bool takesActive, adjusts;
  };
  const Case cases[] = {{&ReskinStdLabelControl1, true, false},
                        {&ReskinStdLabelControl2, false, true},
                        {&ReskinStdLabelControl3, false, true},
                        {&ReskinStdLabelControl4, true, false}};
  int kind = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(++kind);
    auto s = StateFor<TskStdLabelState>("label1");
    int adjusted = 0;
    s.AdjustBounds = [&] { ++adjusted; };
    c.routine(label, s);
    EXPECT_NE(-1, s.SkinRecordIndex);
    EXPECT_EQ("Verdana", s.FontName);
    EXPECT_EQ(17, s.FontHeight);
    EXPECT_EQ(static_cast<TFontStyles>(fsItalic), s.FontStyle);
    EXPECT_EQ(static_cast<TColor>(255), s.FontColor);
    // Routines 2 and 3 leave this colour at the clWindowText the state started with.
    EXPECT_EQ(c.takesActive ? static_cast<TColor>(65280) : clWindowText, s.ActiveFontColor);
    EXPECT_EQ(c.adjusts ? 1 : 0, adjusted);
    // Without a record the values stay.
    s.SkinDataName = "none";
    // The same state goes in again, so the font name can only be left over from the first call,
    // and an unchanged count shows that AdjustBounds was not called a second time.
    c.routine(label, s);
    EXPECT_EQ(-1, s.SkinRecordIndex);
    EXPECT_EQ("Verdana", s.FontName);
    EXPECT_EQ(c.adjusts ? 1 : 0, adjusted);
  }
}

TEST_F(ReskinRoutinesTest, SplitterTakesItsThicknessFromThePicture) {
  auto* top = Make<TSplitter>(0, 0, 100, 5);
  top->SetAlign(alTop);
  auto s = StateFor<TskSplitterState>("splitter");
  s.DefaultSize = 4;
  ReskinSplitterControl(top, s);
  // A top splitter takes the picture's height, 60 - 40 = 20; the left one below takes its width,
  // 60.
  EXPECT_EQ(20, top->Height());
  EXPECT_TRUE(s.GripperTransparent);
  EXPECT_TRUE(IsEqualRects(RECT{100, 60, 116, 76}, s.GripperRect));
  EXPECT_NE(nullptr, s.Geometry.SkinPicture);
  auto* left = Make<TSplitter>(0, 0, 5, 100);
  left->SetAlign(alLeft);
  ReskinSplitterControl(left, s);
  EXPECT_EQ(60, left->Width());
  // Its own default size without a record, or when it asks for it.
  s.UseDefaultSize = true;
  ReskinSplitterControl(left, s);
  EXPECT_EQ(4, left->Width());
  // Cleared again so that the missing skin data alone leads to the default size.
  s.UseDefaultSize = false;
  s.SkinData = nullptr;
  ReskinSplitterControl(top, s);
  EXPECT_EQ(4, top->Height());
}

TEST_F(ReskinRoutinesTest, ControlBarRemembersTheRecordAndRecreatesOnRequest) {
  auto* bar = Make<TskSkinPanel>(0, 0, 100, 40);
  auto s = StateFor<TskControlBarState>("controlbar");
  ReskinControlBar(bar, s);
  EXPECT_FALSE(s.NoRecord);
  EXPECT_EQ(3, s.GripOffset1);
  EXPECT_TRUE(IsEqualRects(RECT{60, 40, 80, 60}, s.ItemRect));
  const HWND before = bar->Handle();
  // Both changes act in one call: the name finds no record, and the flag asks for a new window,
  // seen as a different handle.
  s.RecreateOnReskin = true;
  s.SkinDataName = "none";
  ReskinControlBar(bar, s);
  EXPECT_TRUE(s.NoRecord);
  EXPECT_NE(before, bar->Handle());
}

TEST_F(ReskinRoutinesTest, ListViewTakesFontAndColourAndItsBarsFollowTheRows) {
  auto* lv = Make<TListView>(0, 0, 200, 120);
  lv->SetViewStyle(vsReport);
  lv->Columns()->Add()->SetWidth(120);
  for (int i = 0; i < 40; ++i) lv->Items()->Add()->SetCaption("Regel " + std::to_string(i));
  auto* v = Make<TskSkinScrollBar>(200, 0, 19, 120);
  v->SetKind(sbVertical);
  auto* h = Make<TskSkinScrollBar>(0, 120, 200, 19);
  TFont defaultFont;
  defaultFont.SetName("Arial");
  auto s = StateFor<TskListViewState>("listview");
  // The state keeps only a pointer, so the font is declared before it and outlives it.
  s.DefaultFont = &defaultFont;
  s.DefaultColor = clAqua;
  s.VScrollBar = v;
  s.HScrollBar = h;
  ReskinListViewControl(lv, s);
  EXPECT_EQ("Tahoma", lv->Font()->Name());
  EXPECT_EQ(static_cast<TColor>(128), lv->Font()->Color());
  EXPECT_EQ(static_cast<TColor>(65535), lv->Color());
  // Asked from the list view itself, because the number of rows that fit depends on the font's
  // real height.
  const int perPage = static_cast<int>(SendMessageA(lv->Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
  // Makes sure the 40 rows overflow; otherwise the vertical bar would have no reason to show.
  EXPECT_LT(perPage, 40);
  EXPECT_TRUE(v->Visible());
  EXPECT_EQ(perPage, v->PageSize());
  EXPECT_EQ(std::max(1, perPage), v->LargeChange());
  EXPECT_FALSE(h->Visible());  // the column fits across
  EXPECT_TRUE(h->Both());  // it leaves the corner to the vertical bar
  EXPECT_FALSE(s.ChangingScrollBars);
  // Rows that fit hide the vertical bar; without a record the defaults return.
  lv->Items()->Clear();
  lv->Items()->Add()->SetCaption("Alleen");
  s.SkinData = nullptr;
  ReskinListViewControl(lv, s);
  EXPECT_FALSE(v->Visible());
  EXPECT_FALSE(h->Both());
  EXPECT_EQ("Arial", lv->Font()->Name());
  EXPECT_EQ(clAqua, lv->Color());
  // Nothing while the list view is being updated.
  for (int i = 0; i < 40; ++i) lv->Items()->Add()->SetCaption("Meer");
  // There are 41 rows again, so only this flag keeps the vertical bar hidden.
  s.Updating = true;
  UpdateListViewScrollBars(lv, s);
  EXPECT_FALSE(v->Visible());
}

TEST_F(ReskinRoutinesTest, ButtonHeightAndPicture) {
  auto* button = Make<TskSkinPanel>(0, 0, 80, 30);
  auto s = StateFor<TskButtonState>("button");
  // Three different heights tell the sources apart: 30 from the start, 20 from the record, 25 from
  // the default.
  s.DefaultHeight = 25;
  ReskinButtonControl(button, s);
  EXPECT_EQ(20, button->Height());  // a picture of one height: the record's
  EXPECT_NE(nullptr, s.Geometry.SkinPicture);
  EXPECT_TRUE(IsEqualRects(RECT{0, 40, 20, 60}, s.ActiveSkinRect));
  EXPECT_TRUE(IsEqualRects(RECT{0, 40, 20, 60}, s.DownSkinRect));  // the active one when empty
  EXPECT_EQ(static_cast<TColor>(65280), s.ActiveFontColor);
  s.SkinDataName = "panel";  // a record of another kind
  ReskinButtonControl(button, s);
  EXPECT_EQ(nullptr, s.Geometry.SkinPicture);
  // The record exists but is no button, so the picture is dropped while the height stays; only a
  // name without a record brings back the default 25.
  EXPECT_EQ(20, button->Height());
  s.SkinDataName = "none";
  ReskinButtonControl(button, s);
  EXPECT_EQ(25, button->Height());
}

TEST_F(ReskinRoutinesTest, BevelColours) {
  auto* bevel = Make<TBevel>(0, 0, 50, 50);
  auto s = StateFor<TskBevelState>("bevel");
  ReskinBevelControl(bevel, s);
  EXPECT_EQ(static_cast<TColor>(16777215), s.LightColor);
  EXPECT_EQ(static_cast<TColor>(8388608), s.DarkColor);
  // Without skin data the colours from the first call are replaced by the system's, unlike the
  // label routines, which keep their font values when the record is missing.
  s.SkinData = nullptr;
  ReskinBevelControl(bevel, s);
  EXPECT_EQ(clBtnHighlight, s.LightColor);
  EXPECT_EQ(clBtnShadow, s.DarkColor);
}
