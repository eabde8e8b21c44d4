// The skin routines of skinned page and tab controls: re-skin, the tab
// scroller with its counts, and the page-area painter behind children.
#include "framework/ui/ExtCtrls2.h"
#include "imaging/PngImage.h"
#include "skin/form/SkinTabs.h"
#include "skin/form/SkinnedForm.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Test controls of both kinds that keep the routines' state and count the
// scroll messages their tab row receives.
template <class Base>
class TSkinTabs : public Base, public TskSkinTabHost {
 public:
  explicit TSkinTabs(TComponent* owner) : Base(owner) {}
  TskSkinTabState state;
  TskSkinTabState& SkinTabState() override { return state; }
  int scrolls = 0;
  int lastCode = -1, lastPos = -1;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_HSCROLL) {
      ++scrolls;
      lastCode = LOWORD(m.WParam);
      lastPos = HIWORD(m.WParam);
    }
    Base::WndProc(m);
  }
};
using TSkinPages = TSkinTabs<TPageControl>;
using TSkinTabControl = TSkinTabs<TTabControl>;

SkinDescription TabSkinDescription(const AnsiString& bgPicture = "-1") {
  SkinDescription d = TestSkinDescription();
  d.Control("tab", "tab",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"clientrect", "10,10,50,30"},
             {"tabrect", "0,40,60,62"}, {"fontname", "Courier New"}, {"fontheight", "15"}, {"fontcolor", "255"},
             {"updown", "hupdown"}, {"bgpictureindex", bgPicture}});
  d.Control("hupdown", "updown",
            {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}, {"upbuttonrect", "10,0,20,20"},
             {"downbuttonrect", "0,0,10,20"}, {"activeupbuttonrect", "100,0,110,20"}});
  return d;
}

// A skinned tab control as its painting would show it: the whole control
// is its page area, painted from its skin.
class TPagePaintedTabControl : public TSkinTabControl {
 public:
  using TSkinTabControl::TSkinTabControl;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_ERASEBKGND) {
      m.Result = 1;
      return;
    }
    if (m.Msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      DrawTabSheetBackground(this, dc);
      EndPaint(Handle(), &ps);
      return;
    }
    TSkinTabControl::WndProc(m);
  }
};

// A second skin for the same skin data: its "tab" record's client picture
// is aqua (the teal band's middle) and its tabs are 30 pixels high.
SkinDescription AquaTabSkinDescription() {
  SkinDescription d = TestSkinDescription();
  d.Control("tab", "tab",
            {{"pictureindex", "0"}, {"skinrect", "0,60,60,80"}, {"clientrect", "5,5,55,15"},
             {"tabrect", "0,0,60,30"}, {"fontname", "Arial"}, {"fontheight", "13"}, {"fontcolor", "0"}});
  return d;
}

class TabsTest : public SkinControlsTest {
 protected:
  TSkinPages* MakePages(int width, int count = 8) {
    auto* p = new TSkinPages(form);
    p->SetParent(form);
    p->SetBounds(0, 0, width, 120);
    for (int i = 0; i < count; ++i) {
      auto* sheet = new TTabSheet(p);
      sheet->SetPageControl(p);
      sheet->SetCaption("Pagina " + std::to_string(i + 1));
    }
    p->state.DefaultFont = &defaultFont;
    return p;
  }
  // The tabs whose right edge lies past the limit or at 0 and left of it.
  static int CountHidden(TCustomTabControl* c, int count, int limit) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const RECT r = GetTabItemRect(c, i);
      if (r.right > limit || r.right <= 0) ++n;
    }
    return n;
  }
  TFont defaultFont;
};

}  // namespace

TEST_F(TabsTest, AScrollerComesWhenTabsNoLongerFitAndGoesWithMultipleRows) {
  auto* p = MakePages(900);
  CheckTabScroller(p, p->state);
  EXPECT_EQ(nullptr, p->state.TabScroller);
  EXPECT_EQ(0, HiddenTabCount(p, p->state));
  p->SetWidth(230);
  CheckTabScroller(p, p->state);
  TskSkinUpDown* u = p->state.TabScroller;
  ASSERT_NE(nullptr, u);
  const int hidden = CountHidden(p, 8, 230 - 3);
  EXPECT_GT(hidden, 0);
  EXPECT_EQ(hidden, u->Max());
  EXPECT_EQ(0, u->Position());
  EXPECT_EQ(40, u->Width());  // twice the default tab height
  EXPECT_EQ(20, u->Height());
  EXPECT_EQ(230 - 40, u->Left());
  EXPECT_EQ(0, u->Top());
  EXPECT_EQ(p, u->Parent());
  // The platform's own scroller is gone.
  EXPECT_EQ(nullptr, FindWindowExA(p->Handle(), nullptr, "msctls_updown32", nullptr));
  // With the tabs at the bottom it sits at the bottom right.
  p->state.TabPosition = tpBottom;
  CheckTabScroller(p, p->state);
  EXPECT_EQ(120 - 20, u->Top());
  // A page control that shows every row needs none.
  p->SetMultiLine(true);
  CheckTabScroller(p, p->state);
  EXPECT_EQ(nullptr, p->state.TabScroller);
}

TEST_F(TabsTest, TheScrollerScrollsTheTabRowByOneMessage) {
  auto* p = MakePages(230);
  CheckTabScroller(p, p->state);
  ASSERT_NE(nullptr, p->state.TabScroller);
  p->scrolls = 0;
  p->state.TabScroller->SetPosition(2);
  EXPECT_EQ(1, p->scrolls);
  EXPECT_EQ(SB_THUMBPOSITION, p->lastCode);
  EXPECT_EQ(2, p->lastPos);
  EXPECT_EQ(HiddenTabCount(p, p->state), p->state.TabScroller->Max());
}

TEST_F(TabsTest, ATabControlCountsTheScrollerInItsLimit) {
  auto* t = new TSkinTabControl(form);
  t->SetParent(form);
  t->SetBounds(0, 0, 260, 100);
  for (int i = 0; i < 8; ++i) t->Tabs()->Add("Tabblad " + std::to_string(i + 1));
  CheckTabScroller(t, t->state);
  TskSkinUpDown* u = t->state.TabScroller;
  ASSERT_NE(nullptr, u);
  EXPECT_EQ(36, u->Width());
  EXPECT_EQ(18, u->Height());
  EXPECT_EQ(CountHidden(t, 8, 260 - 3 - 36), HiddenTabCount(t, t->state));
  EXPECT_EQ(HiddenTabCount(t, t->state), u->Max());
}

TEST_F(TabsTest, ReskinSetsTheFontAndTheTabHeight) {
  auto* p = MakePages(900, 3);
  p->state.DefaultTabHeight = 26;
  defaultFont.SetName("Arial");
  ReskinSkinPageControl(p, p->state);
  EXPECT_EQ("Arial", p->Font()->Name());
  EXPECT_EQ(26, RectHeight(GetTabItemRect(p, 1)));
  LoadedSkin skin(TabSkinDescription());
  p->state.SkinData = skin.data;
  ReskinSkinPageControl(p, p->state);
  ASSERT_NE(-1, p->state.SkinRecordIndex);
  EXPECT_EQ("Courier New", p->Font()->Name());
  EXPECT_EQ(static_cast<TColor>(255), p->Font()->Color());
  EXPECT_EQ(22, RectHeight(GetTabItemRect(p, 1)));  // the height of "tabrect"
  // A fixed tab height wins.
  p->state.TabHeight = 30;
  ReskinSkinPageControl(p, p->state);
  EXPECT_EQ(30, RectHeight(GetTabItemRect(p, 1)));
}

TEST_F(TabsTest, ReskinKeepsTheCloseButtonRoomInTheImageList) {
  auto* p = MakePages(900, 2);
  TImageList images(nullptr);
  images.SetSize(16, 16);
  p->state.CloseButtonsShown = true;
  p->state.TabImages = &images;
  ReskinSkinPageControl(p, p->state);
  EXPECT_EQ(16 + 14, images.Width());
  ReskinSkinPageControl(p, p->state);
  EXPECT_EQ(16 + 14, images.Width());  // added once, not again
  SkinDescription d = TabSkinDescription();
  d.Section("tab", {{"closebuttonrect", "0,0,9,9"}});
  LoadedSkin skin(d);
  p->state.SkinData = skin.data;
  ReskinSkinPageControl(p, p->state);
  EXPECT_EQ(16 + 9, images.Width());
  p->state.TabPosition = tpLeft;
  p->state.CloseButtonExtra = 0;
  ReskinSkinPageControl(p, p->state);
  EXPECT_EQ(16 + 9, images.Height());
}

TEST_F(TabsTest, ReskinRemakesAnExistingScrollerWithTheSkinsUpDown) {
  auto* p = MakePages(230);
  CheckTabScroller(p, p->state);
  ASSERT_NE(nullptr, p->state.TabScroller);
  LoadedSkin skin(TabSkinDescription());
  p->state.SkinData = skin.data;
  ReskinSkinPageControl(p, p->state);
  TskSkinUpDown* u = p->state.TabScroller;
  ASSERT_NE(nullptr, u);
  EXPECT_EQ("hupdown", u->SkinDataName());
  EXPECT_EQ(skin.data, u->SkinData());
  EXPECT_EQ(20, u->Width());  // the skin's fixed size
  EXPECT_EQ(230 - 20, u->Left());
  TestDib dib(p->Width(), p->Height());
  p->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  SaveDib(dib, "tabs_scroller_skinned.png");
  EXPECT_EQ(Rgb(clLime), dib.At(230 - 10, 10));
}

TEST_F(TabsTest, TabControlWithItsScrollerDefaultLook) {
  form->SetColor(clSilver);
  auto* p = MakePages(230);
  p->SetTop(4);
  CheckTabScroller(p, p->state);
  ASSERT_NE(nullptr, p->state.TabScroller);
  TestDib dib(240, 130);
  form->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  SaveDib(dib, "tabs_scroller_default.png");
  // The default up-down face at the top right of the row.
  EXPECT_EQ(Rgb(clBtnFace), dib.At(230 - 40 + 2, 4 + 3));
}

TEST_F(TabsTest, PageAreaBehindTheChildren) {
  InstallTabSheetBackgroundHook();
  auto* t = new TSkinTabControl(form);
  t->SetParent(form);
  t->SetBounds(0, 0, 100, 80);
  TestDib dib(100, 80);
  PatBlt(dib.Dc(), 0, 0, 100, 80, BLACKNESS);
  TabSheetBackgroundHook()->DrawTabSheetBackground(t, dib.Dc());
  GdiFlush();
  EXPECT_EQ(Rgb(clBtnFace), dib.At(50, 50));  // without a record
  // With a record and no background picture: the client picture tiled.
  LoadedSkin skin(TabSkinDescription());
  t->state.SkinData = skin.data;
  DrawTabSheetBackground(t, dib.Dc());
  GdiFlush();
  EXPECT_EQ(Rgb(clYellow), dib.At(50, 50));
  // Picture 1 (white top-left quarter of 20 x 20) tiled from (0, 0).
  LoadedSkin withBackground(TabSkinDescription("1"));
  t->state.SkinData = withBackground.data;
  DrawTabSheetBackground(t, dib.Dc());
  GdiFlush();
  EXPECT_EQ(Rgb(clWhite), dib.At(5, 5));
  EXPECT_EQ(Rgb(clBlack), dib.At(15, 15));
  EXPECT_EQ(Rgb(clWhite), dib.At(25, 45));
  // A blended child on the tab control sees that background under it.
  auto* child = new TskSkinPanel(t);
  child->SetParent(t);
  child->SetBounds(20, 40, 20, 20);
  TBitmap under;
  under.SetPixelFormat(pf24bit);
  under.SetSize(20, 20);
  PaintParentBackground(child, under.Canvas());
  EXPECT_EQ(clWhite, under.Canvas()->Pixels(5, 5));
  EXPECT_EQ(clBlack, under.Canvas()->Pixels(15, 15));
  // A page control is not painted this way.
  auto* p = MakePages(100, 1);
  EXPECT_FALSE(TabSheetBackgroundHook()->IsSkinTabControl(p));
  EXPECT_TRUE(TabSheetBackgroundHook()->IsSkinTabControl(t));
  RemoveTabSheetBackgroundHook();
  EXPECT_EQ(nullptr, TabSheetBackgroundHook());
}

// Loading another skin into the skin data a form's tab and page controls use
// re-skins them through the skinned form: the page area shows the new
// skin's picture on the screen and the tabs take the new record's height.
TEST_F(TabsTest, ASkinChangeReskinsTheFormsTabAndPageControls) {
  LoadedSkin skin(TabSkinDescription());
  new TskSkinnedForm(form);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 380, 260);
  auto* t = new TPagePaintedTabControl(form);
  t->SetParent(panel);
  t->SetBounds(10, 10, 160, 100);
  t->state.SkinData = skin.data;
  t->state.DefaultFont = &defaultFont;
  auto* p = MakePages(200, 3);
  p->SetParent(panel);
  p->SetBounds(10, 130, 200, 100);
  p->state.SkinData = skin.data;
  // A tab control of another skin data is left alone.
  LoadedSkin other(TabSkinDescription());
  auto* stranger = new TPagePaintedTabControl(form);
  stranger->SetParent(panel);
  stranger->SetBounds(200, 10, 160, 100);
  stranger->state.SkinData = other.data;
  stranger->state.DefaultFont = &defaultFont;
  for (TSkinTabControl* c : {static_cast<TSkinTabControl*>(t), static_cast<TSkinTabControl*>(stranger)})
    ReskinSkinTabControl(c, c->state);
  ReskinSkinPageControl(p, p->state);
  ASSERT_EQ(22, RectHeight(GetTabItemRect(p, 1)));
  ShowInFront(form);
  ParkPointer();
  Application->ProcessMessages();

  TestSkin aqua(AquaTabSkinDescription().Text());
  aqua.AddPicture("skin.bmp", 120, 80, SkinPixel);
  aqua.AddPicture("mask.bmp", 20, 20, [](int x, int y) { return (x < 10 && y < 10) ? clWhite : clBlack; });
  auto store = aqua.Pack();
  skin.data->LoadPackedSkin(store.get());
  EXPECT_EQ(30, RectHeight(GetTabItemRect(p, 1)));
  EXPECT_EQ("Arial", p->Font()->Name());
  EXPECT_EQ("Courier New", stranger->Font()->Name());
  Application->ProcessMessages();

  ASSERT_TRUE(SaveRootWindowPng("tabs_reskinned_root.png"));
  TPNGObject root;
  root.LoadFromFile("tabs_reskinned_root.png");
  auto onRoot = [&](TControl* c, int x, int y) {
    const POINT s = ScreenPointOf(c, x, y);
    return static_cast<COLORREF>(root.ReadPixel(s.x, s.y));
  };
  EXPECT_EQ(Rgb(clAqua), onRoot(t, 80, 50) & 0xFFFFFF);
  EXPECT_EQ(Rgb(clYellow), onRoot(stranger, 80, 50) & 0xFFFFFF);
}
