// The re-skin routines of skinned memos, run on a test memo with two bars.
#include "skin/controls/SkinBoxCtrlsMemo.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// The picture is 60 by 40 with the client area at 10,10 to 50,30, so the border is 10 pixels on
// each side; the formatting rectangle checks build on that. The colours are decimal with red in
// the low byte: 255 is red, 65280 green, 65535 yellow. The two font colours differ so that picking
// the wrong one fails a check.
SkinDescription MemoSkinDescription() {
  SkinDescription d = TestSkinDescription();
  d.Control("memo", "memo",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"lefttoppoint", "10,10"}, {"righttoppoint", "50,10"},
             {"leftbottompoint", "10,30"}, {"rightbottompoint", "50,30"}, {"clientrect", "10,10,50,30"},
             {"fontname", "Courier New"}, {"fontheight", "16"}, {"fontstyle", "fsbold"}, {"fontcolor", "255"},
             {"activefontcolor", "65280"}, {"bgcolor", "65535"}});
  return d;
}

class MemoReskinTest : public SkinControlsTest {
 protected:
  void SetUp() override {
    SkinControlsTest::SetUp();
    memo = Make<TMemo>(10, 10, 160, 80);
    // The memo's own bars are the model the skinned ones follow.
    memo->SetScrollBars(ssBoth);
    vbar = Make<TskSkinScrollBar>(170, 10, 19, 80);
    vbar->SetKind(sbVertical);
    hbar = Make<TskSkinScrollBar>(10, 90, 160, 19);
    // Name, height and colour all differ from the skin record's, so a check on the memo's font
    // tells which source was used.
    defaultFont.SetName("Arial");
    defaultFont.SetHeight(14);
    defaultFont.SetColor(clNavy);
    // Only the address is kept, so the font has to be a fixture member that lives as long as the
    // state.
    state.DefaultFont = &defaultFont;
    state.VScrollBar = vbar;
    state.HScrollBar = hbar;
  }
  TMemo* memo = nullptr;
  TskSkinScrollBar* vbar = nullptr;
  TskSkinScrollBar* hbar = nullptr;
  TFont defaultFont;
  TskSkinMemoState state;
};

}  // namespace

TEST_F(MemoReskinTest, WithoutSkinDataTheDefaultFontAndTheScrollStateHold) {
  // A colour that neither the default font nor the skin uses: without a record the memo's own
  // background has to survive.
  memo->SetColor(clAqua);
  memo->SetWordWrap(false);
  // Thirty lines at a font height of 14 need far more than the memo's 80 pixels, so the vertical
  // range overflows.
  for (int i = 0; i < 30; ++i) memo->Lines()->Add("line");
  ReskinMemoControl(memo, state);
  EXPECT_EQ(-1, state.SkinRecordIndex);
  EXPECT_EQ("Arial", memo->Font()->Name());
  EXPECT_EQ(clNavy, memo->Font()->Color());
  EXPECT_EQ(clAqua, memo->Color());
  // The size field must be filled in before GetScrollInfo accepts the structure. The read comes
  // after the re-skin because the new font changes the range.
  SCROLLINFO si{sizeof si, SIF_ALL};
  GetScrollInfo(memo->Handle(), SB_VERT, &si);
  EXPECT_TRUE(vbar->Enabled());
  EXPECT_EQ(si.nMax, vbar->Max());
  EXPECT_EQ(static_cast<int>(si.nPage), vbar->PageSize());
  // The short lines fit across: the horizontal bar is empty and disabled.
  EXPECT_FALSE(hbar->Enabled());
  EXPECT_EQ(0, hbar->Max());
  EXPECT_EQ(0, hbar->PageSize());
}

TEST_F(MemoReskinTest, ContentThatFitsDisablesBothBars) {
  memo->Lines()->Add("one line");
  ReskinEditControl(memo, state);
  EXPECT_FALSE(vbar->Enabled());
  EXPECT_FALSE(hbar->Enabled());
  EXPECT_EQ(0, vbar->Max());
  // So does a memo that has no bars of its own to read.
  memo->SetScrollBars(ssNone);
  // Switched on by hand, since the call above left it off and the check would otherwise pass
  // without the second call doing anything.
  vbar->SetEnabled(true);
  ReskinMemoControl(memo, state);
  EXPECT_FALSE(vbar->Enabled());
}

TEST_F(MemoReskinTest, TheRecordGivesFontColourAndFormattingRectangle) {
  LoadedSkin skin(MemoSkinDescription());
  state.SkinData = skin.data;
  ReskinEditControl(memo, state);
  ASSERT_NE(-1, state.SkinRecordIndex);
  EXPECT_EQ("Courier New", memo->Font()->Name());
  EXPECT_EQ(16, memo->Font()->Height());
  EXPECT_EQ(static_cast<TFontStyles>(fsBold), memo->Font()->Style());
  EXPECT_EQ(static_cast<TColor>(255), memo->Font()->Color());
  EXPECT_EQ(static_cast<TColor>(65535), memo->Color());
  EXPECT_NE(nullptr, state.SkinPicture);
  RECT client;
  GetClientRect(memo->Handle(), &client);
  // The record's border of 10 plus 3 across and 2 down gives 13 and 12; the flat frame below adds
  // 1 instead, giving 11.
  EXPECT_TRUE(IsEqualRects(RECT{13, 12, client.right - 13, client.bottom - 12}, state.FormatRect));
  // A flat frame keeps the text closer.
  state.FlatFrame = true;
  ReskinEditControl(memo, state);
  EXPECT_EQ(11, state.FormatRect.left);
  EXPECT_EQ(11, state.FormatRect.top);
  // Without skin font the default font stays, the skin's colours still apply.
  state.UseSkinFont = false;
  ReskinMemoControl(memo, state);
  // The earlier calls left Courier New on the memo, so this shows the default font being put back,
  // not merely left alone.
  EXPECT_EQ("Arial", memo->Font()->Name());
  EXPECT_EQ(static_cast<TColor>(255), memo->Font()->Color());
}

TEST_F(MemoReskinTest, FormattingRectangleWithoutARecord) {
  struct Case {
    bool flat;
    int left;
  };
  // Only the left margin depends on the frame; top, right and bottom stay at 2, 4 and 2.
  for (const Case& c : {Case{false, 6}, Case{true, 3}}) {
    state.FlatFrame = c.flat;
    ReskinEditControl(memo, state);
    RECT client;
    GetClientRect(memo->Handle(), &client);
    EXPECT_TRUE(IsEqualRects(RECT{c.left, 2, client.right - 4, client.bottom - 2}, state.FormatRect)) << c.flat;
  }
  // A memo without a border keeps its rectangle.
  state.FormatRect = RECT{};
  memo->SetBorderStyle(bsNone);
  ReskinEditControl(memo, state);
  // The loop had filled the rectangle, so it was cleared first; still empty here means the call
  // wrote nothing to it.
  EXPECT_TRUE(IsNullRect(state.FormatRect));
}

TEST_F(MemoReskinTest, ADisabledMemoShowsGreyTextWhateverTheSkinSays) {
  LoadedSkin skin(MemoSkinDescription());
  state.SkinData = skin.data;
  // Enough lines to overflow, so the bar is off because the memo is disabled and not because the
  // text fits.
  for (int i = 0; i < 30; ++i) memo->Lines()->Add("line");
  memo->SetEnabled(false);
  ReskinEditControl(memo, state);
  EXPECT_EQ(clGrayText, memo->Font()->Color());
  EXPECT_FALSE(vbar->Enabled());
}
