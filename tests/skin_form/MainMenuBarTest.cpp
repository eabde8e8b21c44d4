// The skinned main menu bar on a plain form: layout in the default look and
// in a skin, items that do not fit and the track mark, the mouse moving
// along open menus, and the keyboard menu mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinMainMenuBar.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// Pixels of a bitmap as the PNG writer takes them.
std::vector<uint32_t> BitmapPixels(TBitmap* b) {
  // Row by row from the top, so pixel (x, y) lies at y * width + x, the order the index below
  // uses.
  std::vector<uint32_t> px(static_cast<size_t>(b->Width() * b->Height()));
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const COLORREF c = GetPixel(b->Canvas()->Handle(), x, y);
      // A COLORREF holds red in its low byte, while the writer's pixel has red on top, so the
      // channels are swapped: 0x0000FF (red) becomes 0xFF0000.
      px[static_cast<size_t>(y * b->Width() + x)] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  return px;
}

// Gives each test a shown form with a bar of five top items, each with two subitems. Tests call
// Painted() before they read ObjectRect or Fits, even where they drop the bitmap, because the
// positions come from the layout done while painting.
class MainMenuBarTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    menu = new TMainMenu(form);
    const char* captions[] = {"&File", "&Edit", "&View", "&Tools", "&Help"};
    for (const char* c : captions) {
      TMenuItem* top = AddItem(menu->Items(), c);
      // c + 1 skips the ampersand, which a component name cannot hold: "&File" gives the name
      // "miFile" and the subitems "File one" and "File two".
      top->SetName(AnsiString("mi") + (c + 1));
      AddItem(top, AnsiString(c + 1) + " one");
      AddItem(top, AnsiString(c + 1) + " two");
    }
    bar = new TskSkinMainMenuBar(form);
    bar->SetParent(form);
    bar->SetSkinnedForm(skinForm);
    bar->SetMainMenu(menu);
    form->Show();
    // Handles the messages queued by showing the form, so that a test doesn't meet them halfway
    // through.
    Application->ProcessMessages();
  }
  // Paints the bar into a bitmap of its size (the layout runs with it).
  std::unique_ptr<TBitmap> Painted() {
    auto b = std::make_unique<TBitmap>();
    // 24 bits keep every colour channel whole, so GetPixel can be compared with exact colours.
    b->SetPixelFormat(pf24bit);
    b->SetSize(bar->Width(), bar->Height());
    bar->PaintBar(b->Canvas());
    return b;
  }
  TskSkinMainMenuBarItem* Item(int i) { return bar->Items()[static_cast<size_t>(i)]; }
  // The middle of an item in the bar's coordinates, as TestItems and MouseDown take it. It is
  // right only after a layout.
  POINT Centre(int i) {
    const RECT& r = Item(i)->ObjectRect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Captions in the first popup window of the chain, ampersands included. With no popup open the
  // list is empty, so comparing it with expected captions also proves that a menu is open.
  std::vector<AnsiString> OpenCaptions() {
    std::vector<AnsiString> out;
    if (Chain()->WindowCount() == 0) return out;
    auto* w = Chain()->Window(0);
    for (int i = 0; i < w->ItemCount(); ++i) out.push_back(w->Item(i)->MenuItem->Caption());
    return out;
  }
  // The form owns the menu and the bar and deletes them; the fixture only keeps pointers.
  TMainMenu* menu = nullptr;
  TskSkinMainMenuBar* bar = nullptr;
};

TEST_F(MainMenuBarTest, WithoutSkinTheBarIs22HighAndItemsFollowEachOtherFromTheMargin) {
  EXPECT_EQ(bar->Height(), 22);
  EXPECT_EQ(bar->Align(), alTop);
  ASSERT_EQ(bar->ObjectCount(), 5);
  EXPECT_EQ(bar->MDIButtonCount(), 0);
  auto b = Painted();
  EXPECT_FALSE(bar->Overflow());
  // Items keep 2 pixels clear at the left, top and bottom: in a bar 22 high they run from 2 to 20.
  EXPECT_EQ(Item(0)->ObjectRect.left, 2);
  EXPECT_EQ(Item(0)->ObjectRect.top, 2);
  EXPECT_EQ(Item(0)->ObjectRect.bottom, 20);
  // Width = the caption's width in the default font + 12.
  TBitmap m;
  // A single pixel is enough, since DT_CALCRECT only measures and the bitmap just supplies a
  // canvas with the right font.
  m.SetSize(1, 1);
  m.Canvas()->Font()->Assign(bar->DefItemFont());
  RECT r{0, 0, 0, 0};
  DrawWideText(m.Canvas(), L"&File", r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(RectWidth(Item(0)->ObjectRect), RectWidth(r) + 12);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(Item(i)->ObjectRect.left, Item(i - 1)->ObjectRect.right);
  // (1, 1) lies in the margin outside the items, so it shows the bar's own background.
  EXPECT_EQ(GetPixel(b->Canvas()->Handle(), 1, 1), static_cast<COLORREF>(ColorToRGB(clBtnFace)));
  const auto px = BitmapPixels(b.get());
  SavePng("menubar_default.png", b->Width(), b->Height(), px.data());
}

TEST_F(MainMenuBarTest, ItemsThatDoNotFitAreDisabledUntilTheBarGrowsAndTheTrackMarkListsExactlyThem) {
  // Help is disabled in the menu itself, so that the end of the test can tell an item restored to
  // its own state from one that is simply enabled.
  menu->Items()->Items(4)->SetEnabled(false);
  // With alTop the form would set the width; the test needs to choose it.
  bar->SetAlign(alNone);
  bar->RebuildItems();
  Painted();
  // The width at which all five items fit: the last item's right edge plus the margin of 2.
  const int wide = Item(4)->ObjectRect.right + 2;
  // Room for the first two items only (the track mark takes 5 pixels).
  bar->SetWidth(Item(1)->ObjectRect.right + 2 + 5 + 3);
  auto b = Painted();
  ASSERT_TRUE(bar->Overflow());
  EXPECT_TRUE(Item(0)->Fits && Item(1)->Fits);
  for (int i = 2; i < 5; ++i) {
    EXPECT_FALSE(Item(i)->Fits) << i;
    EXPECT_FALSE(Item(i)->ObjectEnabled) << i;
  }
  // The track mark is drawn in the last 5 pixels of the items area.
  const RECT mark = bar->TrackMarkRect();
  EXPECT_EQ(mark.right, bar->Width() - 2);
  // Looks for any pixel in the shadow colour, so the exact shape of the arrow is left open.
  bool arrow = false;
  for (int x = mark.left; x < mark.right; ++x)
    for (int y = mark.top; y < mark.bottom; ++y)
      if (GetPixel(b->Canvas()->Handle(), x, y) == static_cast<COLORREF>(ColorToRGB(clBtnShadow))) arrow = true;
  EXPECT_TRUE(arrow);
  const auto px = BitmapPixels(b.get());
  SavePng("menubar_overflow.png", b->Width(), b->Height(), px.data());

  // A press on the mark opens exactly the items that did not fit.
  PostMessage(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(mark.left + 2, 10));
  SendMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mark.left + 2, 10));
  // Help is listed too, although it is disabled: what counts is that it did not fit.
  EXPECT_EQ(OpenCaptions(), (std::vector<AnsiString>{"&View", "&Tools", "&Help"}));
  skinForm->CloseAllMenus();

  // Wide enough again: the items come back with the state they had.
  bar->SetWidth(wide + 10);
  Painted();
  EXPECT_FALSE(bar->Overflow());
  EXPECT_TRUE(Item(2)->ObjectEnabled && Item(3)->ObjectEnabled);
  EXPECT_TRUE(Item(2)->Fits && Item(4)->Fits);
  EXPECT_FALSE(Item(4)->ObjectEnabled) << "a disabled item stays disabled";
}

TEST_F(MainMenuBarTest, MovingFromAnOpenItemToItsNeighbourOpensTheNeighboursMenu) {
  Painted();
  POINT p = Centre(0);
  // TestItems stands for the mouse moving to a point; the press is then given to the item
  // directly.
  bar->TestItems(p.x, p.y);
  Item(0)->MouseDown(p.x, p.y, mbLeft);
  EXPECT_TRUE(Item(0)->Pressed);
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_EQ(OpenCaptions(), (std::vector<AnsiString>{"File one", "File two"}));
  p = Centre(1);
  // No press this time: while a menu is open, moving onto the neighbour is enough to release the
  // first item and open the second.
  bar->TestItems(p.x, p.y);
  EXPECT_FALSE(Item(0)->Pressed);
  EXPECT_TRUE(Item(1)->Pressed);
  EXPECT_EQ(OpenCaptions(), (std::vector<AnsiString>{"Edit one", "Edit two"}));
  // Closing the menu ends the mode and releases the item.
  skinForm->CloseAllMenus();
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(Item(1)->Pressed);
  EXPECT_FALSE(Item(1)->Highlighted);
}

TEST_F(MainMenuBarTest, KeyboardModeWrapsAtBothEndsAndOpensByAccelerator) {
  Painted();
  bar->EnterMenuMode();
  EXPECT_TRUE(bar->MenuMode());
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(Item(0)->Highlighted);
  // The selection goes 0, 4, 0, 1 through the next calls, so both ends are crossed before an
  // ordinary step.
  bar->SelectPrevItem();
  EXPECT_FALSE(Item(0)->Highlighted);
  EXPECT_TRUE(Item(4)->Highlighted) << "left on the first item goes to the last";
  bar->SelectNextItem();
  EXPECT_FALSE(Item(4)->Highlighted);
  EXPECT_TRUE(Item(0)->Highlighted) << "right on the last item goes to the first";
  bar->SelectNextItem();
  EXPECT_TRUE(Item(1)->Highlighted);
  // Return opens the highlighted item.
  EXPECT_TRUE(bar->OpenActiveItem());
  EXPECT_TRUE(Item(1)->Pressed);
  EXPECT_EQ(OpenCaptions(), (std::vector<AnsiString>{"Edit one", "Edit two"}));
  // The popup closes but the mode stays: the item is hot again.
  Chain()->CloseFrom(0);
  bar->MenuClosedKeepMode();
  EXPECT_FALSE(Item(1)->Pressed);
  EXPECT_TRUE(Item(1)->Highlighted);
  // An accelerator opens its item's menu.
  EXPECT_TRUE(bar->ItemAccel('t'));
  EXPECT_TRUE(Item(3)->Pressed);
  EXPECT_EQ(OpenCaptions(), (std::vector<AnsiString>{"Tools one", "Tools two"}));
  EXPECT_FALSE(bar->ItemAccel('q'));
  // Tools is still pressed here, so leaving the mode has to clear a pressed item as well as a
  // highlighted one.
  bar->ExitMenuMode();
  EXPECT_FALSE(bar->MenuMode());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Item(i)->Pressed || Item(i)->Highlighted) << i;
  EXPECT_EQ(bar->ActiveItem, -1);
}

TEST_F(MainMenuBarTest, ClickingAnItemWithoutSubitemsRunsItsCommandAndEndsMenuMode) {
  TMenuItem* about = AddItem(menu->Items(), "&About");
  about->SetName("miAbout");
  int clicks = 0;
  about->OnClick = TNotifyEvent([&clicks](TObject*) { ++clicks; });
  // About was added after the bar had built its items; once rebuilt it is the sixth, index 5.
  bar->RebuildItems();
  Painted();
  // The mode is entered first, so that finding it off after the click proves the click ended it.
  skinForm->EnterMainMenuModeFromItem();
  const POINT p = Centre(5);
  bar->TestItems(p.x, p.y);
  Item(5)->MouseDown(p.x, p.y, mbLeft);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_EQ(Chain()->WindowCount(), 0);
}

TEST_F(MainMenuBarTest, TheFormsKeyMenuCommandStartsTheModeOnTheBar) {
  Painted();
  int enters = 0;
  skinForm->OnMainMenuEnter = TNotifyEvent([&enters](TObject*) { ++enters; });
  // SC_KEYMENU with a zero lParam is what Windows sends for Alt or F10 pressed alone. The first
  // one enters the mode, the second leaves it.
  SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_TRUE(bar->MenuMode());
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(Item(0)->Highlighted);
  EXPECT_EQ(enters, 1);
  SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(bar->MenuMode());
  EXPECT_FALSE(Item(0)->Highlighted);
}

// A bar skin: the bar picture (300 x 30, teal with silver ends 10 wide),
// items 40 wide (navy, active maroon, pressed green) with their text in the
// middle 20 pixels.
class SkinnedMenuBarTest : public MainMenuBarTest {
 protected:
  void SetUp() override {
    // The base runs first, so the bar already exists in its default look when it is given the
    // skin.
    MainMenuBarTest::SetUp();
    SkinDescription d;
    d.ActivePicture("bar.bmp");
    d.Control("mainmenubar", "mainmenubar",
              {{"pictureindex", "0"}, {"skinrect", "0,0,300,30"}, {"itemsrect", "10,3,290,27"},
               {"menubaritem", "BARITEM"}, {"trackmarkcolor", "255"}, {"trackmarkactivecolor", "65280"}});
    // An item is 40 x 24 with 10 pixels on each side of its text. Only the normal look is set;
    // tests add the active and down looks by appending to keys and calling Describe again.
    keys = {{"activepictureindex", "0"}, {"skinrect", "0,30,40,54"}, {"textrect", "10,2,30,22"},
            {"itemleftoffset", "3"}, {"itemrightoffset", "3"}, {"fontname", "Arial"}, {"fontheight", "14"},
            {"fontcolor", "16777215"}, {"activefontcolor", "65535"}, {"downfontcolor", "0"}};
    Describe(d);
  }
  // Builds the skin from d and the current keys, packs it, loads it and hands it to the bar. On a
  // second call the assignment to data frees the skin the bar is still using, so the bar must let
  // go of a skin that is destroyed.
  void Describe(SkinDescription& d) {
    d.Object("BARITEM", "mainmenubaritem", keys);
    files = std::make_unique<TestSkin>(d.Text());
    files->AddPicture("bar.bmp", 300, 80, [](int x, int y) -> TColor {
      // Rows 0 to 29 hold the bar and rows 30 to 53 the item looks side by side, 40 wide each. The
      // white rows below belong to no record.
      if (y < 30) return x < 10 || x >= 290 ? clSilver : clTeal;
      if (y < 54) return x < 40 ? clNavy : x < 80 ? clMaroon : clGreen;
      return clWhite;
    });
    store = files->Pack();
    data = std::make_unique<TskSkinData>(nullptr);
    data->LoadPackedSkin(store.get());
    bar->SetSkinData(data.get());
  }
  SkinKeys keys;
  // Declared in the order they are built, so they are destroyed in reverse: data first, then
  // store, then files.
  std::unique_ptr<TestSkin> files;
  std::unique_ptr<TskCompressedStoredSkin> store;
  std::unique_ptr<TskSkinData> data;
};

TEST_F(SkinnedMenuBarTest, ItemsTakeTheRecordsSizeAroundTheirCaptionAndNeverMorphWithoutAnActiveLook) {
  ASSERT_TRUE(bar->Skinned());
  EXPECT_EQ(bar->Height(), 30);
  auto b = Painted();
  EXPECT_EQ(bar->ItemsArea().left, 10);
  // "itemsrect" ends 10 before the right edge of the 300 wide picture, and that distance is kept
  // at the bar's real width.
  EXPECT_EQ(bar->ItemsArea().right, bar->Width() - 10);
  EXPECT_EQ(Item(0)->ObjectRect.left, 10);
  EXPECT_EQ(RectHeight(Item(0)->ObjectRect), 24);
  TBitmap m;
  m.SetSize(1, 1);
  m.Canvas()->Font()->SetName("Arial");
  m.Canvas()->Font()->SetHeight(14);
  RECT r{0, 0, 0, 0};
  DrawWideText(m.Canvas(), L"&Edit", r, DT_CALCRECT | DT_SINGLELINE);
  // The record's width without its text area, plus the caption and 2 more: a caption 25 wide gives
  // 40 - 20 + 25 + 2 = 47.
  EXPECT_EQ(RectWidth(Item(1)->ObjectRect), 40 - 20 + RectWidth(r) + 2);
  // No "activeskinrect": no morph, and pressed shows the normal picture.
  EXPECT_FALSE(Item(0)->MorphEnabled);
  EXPECT_TRUE(IsEqualRects(Item(0)->ItemPressedRect, Item(0)->NormalRect));
  EXPECT_EQ(GetPixel(b->Canvas()->Handle(), 4, 15), static_cast<COLORREF>(ColorToRGB(clSilver)));
  EXPECT_EQ(GetPixel(b->Canvas()->Handle(), Item(0)->ObjectRect.left + 1, 10),
            static_cast<COLORREF>(ColorToRGB(clNavy)));
  const auto px = BitmapPixels(b.get());
  SavePng("menubar_skinned.png", b->Width(), b->Height(), px.data());
}

TEST_F(SkinnedMenuBarTest, APressedItemShowsItsDownLookAndTheActiveLookOtherwise) {
  keys.push_back({"activeskinrect", "40,30,80,54"});
  keys.push_back({"downrect", "80,30,120,54"});
  SkinDescription d;
  d.ActivePicture("bar.bmp");
  d.Control("mainmenubar", "mainmenubar",
            {{"pictureindex", "0"}, {"skinrect", "0,0,300,30"}, {"itemsrect", "10,3,290,27"},
             {"menubaritem", "BARITEM"}});
  Describe(d);
  // Set after Describe, which has replaced the data object made in SetUp; set earlier, it would be
  // lost with the old one.
  data->EnableSkinEffects = false;
  bar->RebuildItems();
  Painted();
  const POINT p = Centre(0);
  bar->TestItems(p.x, p.y);
  auto hot = Painted();
  // Items start at y = 3 and their text area 2 lower, so row 4 shows the picture with no text over
  // it.
  EXPECT_EQ(GetPixel(hot->Canvas()->Handle(), p.x, 4), static_cast<COLORREF>(ColorToRGB(clMaroon)));
  Item(0)->MouseDown(p.x, p.y, mbLeft);
  auto down = Painted();
  EXPECT_EQ(GetPixel(down->Canvas()->Handle(), Item(0)->ObjectRect.left + 1, 4),
            static_cast<COLORREF>(ColorToRGB(clGreen)));
  skinForm->CloseAllMenus();
}

TEST_F(SkinnedMenuBarTest, AFreedSkinLeavesTheBarInItsDefaultLook) {
  Painted();
  ASSERT_TRUE(bar->Skinned());
  // Frees the skin while the bar still uses it. The look, height and items are checked before the
  // next paint, so the bar must fall back at once.
  data.reset();
  EXPECT_FALSE(bar->Skinned());
  EXPECT_EQ(bar->Height(), 22);
  ASSERT_EQ(bar->ObjectCount(), 5);
  EXPECT_FALSE(Item(0)->HasRecord);
  auto b = Painted();
  EXPECT_EQ(GetPixel(b->Canvas()->Handle(), 1, 1), static_cast<COLORREF>(ColorToRGB(clBtnFace)));
}

TEST_F(SkinnedMenuBarTest, AHoveredItemMorphsInFiveStepsAndTheTimerStops) {
  keys.push_back({"activeskinrect", "40,30,80,54"});
  keys.push_back({"morphing", "1"});
  SkinDescription d;
  d.ActivePicture("bar.bmp");
  d.Control("mainmenubar", "mainmenubar",
            {{"pictureindex", "0"}, {"skinrect", "0,0,300,30"}, {"itemsrect", "10,3,290,27"},
             {"menubaritem", "BARITEM"}});
  Describe(d);
  Painted();
  ASSERT_TRUE(Item(0)->CanMorph());
  const POINT p = Centre(0);
  bar->TestItems(p.x, p.y);
  ASSERT_TRUE(bar->MorphTimer()->Active());
  // Five ticks take the factor from 0 to 1, or 0.2 a tick if the steps are even. The sixth, below,
  // finds nothing left to do and stops the timer.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Step(bar->MorphTimer(), 25)) << i;
  EXPECT_DOUBLE_EQ(Item(0)->MorphFactor, 1.0);
  Step(bar->MorphTimer(), 25);
  EXPECT_FALSE(bar->MorphTimer()->Active());
  // Leaving morphs back to the normal look.
  bar->TestItems(-1, -1);
  int ticks = 0;
  // The limit of ten makes a timer that never stops fail the test instead of hanging it. Seven are
  // accepted below: five steps back, one to stop and one spare.
  while (bar->MorphTimer()->Active() && ticks < 10) {
    Step(bar->MorphTimer(), 25);
    ++ticks;
  }
  // Around zero this comparison has practically no tolerance, so the way back must end on 0 itself
  // and not on a rounding remainder.
  EXPECT_DOUBLE_EQ(Item(0)->MorphFactor, 0.0);
  EXPECT_FALSE(bar->MorphTimer()->Active());
  EXPECT_LE(ticks, 7);
}

TEST(MenuBarItemAnimation, FramesAreStackedWhenTheStripIsHigherThanTheItemElseSideBySide) {
  TskSkinMainMenuBar bar;
  // Frames count from 1. A strip 80 high is higher than the item's 20, so its four frames are
  // stacked, 20 each, and frame 4 starts at 40 + 3 * 20 = 100. A strip 20 high is cut sideways
  // into 160 / 4 = 40, and frame 2 starts at 40.
  struct Case {
    RECT normal, strip;
    int frames, n;
    RECT expected;
  } const cases[] = {
      {{0, 0, 40, 20}, {0, 40, 40, 120}, 4, 1, {0, 40, 40, 60}},
      {{0, 0, 40, 20}, {0, 40, 40, 120}, 4, 4, {0, 100, 40, 120}},
      {{0, 0, 40, 20}, {0, 40, 160, 60}, 4, 2, {40, 40, 80, 60}},
      {{0, 0, 40, 20}, {0, 40, 160, 60}, 4, 4, {120, 40, 160, 60}},
  };
  for (const Case& c : cases) {
    // The item has neither a menu item nor a skin record, so the rectangles and the frame count
    // are set by hand.
    TskSkinMainMenuBarItem item(&bar, nullptr, nullptr);
    item.NormalRect = c.normal;
    item.AnimationRect = c.strip;
    item.AnimationFrameCount = c.frames;
    EXPECT_TRUE(IsEqualRects(item.AnimationFrameRect(c.n), c.expected)) << c.n;
  }
}

}  // namespace
}  // namespace kelnor::test
