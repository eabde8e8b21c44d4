#include <gtest/gtest.h>

#include <functional>

#include "skin/controls/SkinMenuSpeedButton.h"
#include "skin/form/SkinImagesMenu.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class MenuSpeedButtonTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    InstallImagesMenuHook();
    button = new TskSkinMenuSpeedButton(form);
    button->SetParent(form);
    button->SetBounds(20, 20, 60, 24);
    button->OnClick = TNotifyEvent([this](TObject*) { log.push_back("click"); });
    button->OnShowTrackMenu = TNotifyEvent([this](TObject*) { log.push_back("show"); });
    button->OnHideTrackMenu = TNotifyEvent([this](TObject*) { log.push_back("hide"); });
    menu = new TskSkinPopupMenu(form);
    AddItem(menu->Items(), "One");
  }
  void TearDown() override {
    RemoveImagesMenuHook();
    SkinFormTest::TearDown();
  }
  void Press(int x, int y) {
    button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  TskSkinMenuSpeedButton* button = nullptr;
  TskSkinPopupMenu* menu = nullptr;
  std::vector<AnsiString> log;
};

TEST_F(MenuSpeedButtonTest, SplitButtonBodyClicksAndTheStripOpensTheMenu) {
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  Press(10, 10);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click"}));
  EXPECT_EQ(Chain()->WindowCount(), 0);
  log.clear();
  // The strip's left edge counts as inside.
  Press(60 - 15, 10);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show"}));
  EXPECT_TRUE(button->TrackMenuShown());
  EXPECT_TRUE(button->Down());
  ASSERT_EQ(Chain()->WindowCount(), 1);
  EXPECT_EQ(Chain()->OpenerControl, button);
  // Below the button on the screen.
  POINT p{20, 20 + 24};
  ClientToScreen(form->Handle(), &p);
  EXPECT_EQ(Chain()->Window(0)->PopupPos.y, p.y);
  // The menu's close message lets the button up.
  Chain()->Window(0)->KeyDown(VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show", "hide"}));
  EXPECT_FALSE(button->TrackMenuShown());
  EXPECT_FALSE(button->Down());
}

TEST_F(MenuSpeedButtonTest, WithoutSplitModeAnyPressOpensAndTheReleaseDoesNotClick) {
  button->SetSkinPopupMenu(menu);
  Press(5, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show"}));
  EXPECT_EQ(Chain()->WindowCount(), 1);
}

// A menu that does not open (nothing in it, only hidden items, no skinned
// form to show it) lets its button up at once: it does not stay pressed
// until some other menu closes.
TEST_F(MenuSpeedButtonTest, AMenuThatDoesNotOpenLetsTheButtonUpAtOnce) {
  button->SetSkinPopupMenu(menu);
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"no items", [this] { menu->Items()->Clear(); }},
      {"only hidden items", [this] { menu->Items()->Items(0)->SetVisible(false); }},
      {"no skinned form",
       [this] {
         delete skinForm;
         skinForm = nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (menu->Items()->Count() == 0) AddItem(menu->Items(), "One");
    c.make();
    log.clear();
    Press(5, 5);
    EXPECT_EQ(log, (std::vector<AnsiString>{"show", "hide"}));
    EXPECT_FALSE(button->TrackMenuShown());
    EXPECT_FALSE(button->Down());
    if (skinForm) {
      EXPECT_EQ(Chain()->WindowCount(), 0);
    }
  }
}

TEST_F(MenuSpeedButtonTest, WithoutMenusItIsAPlainSpeedButton) {
  Press(50, 10);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click"}));
  EXPECT_FALSE(button->TrackMenuShown());
}

TEST_F(MenuSpeedButtonTest, WithoutTheMenusHookTheButtonClicksAndComesUpAgain) {
  button->SetSkinPopupMenu(menu);
  RemoveImagesMenuHook();
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "whole");
    log.clear();
    button->SetTrackButtonMode(split);
    Press(50, 10);  // in the strip
    EXPECT_EQ(log, (std::vector<AnsiString>{"click"}));
    EXPECT_FALSE(button->TrackMenuShown());
    EXPECT_FALSE(button->Down());
  }
  EXPECT_EQ(Chain()->WindowCount(), 0);
}

TEST_F(MenuSpeedButtonTest, BothMenusOpenAndShowFiresTwice) {
  auto* images = new TImageList(form);
  images->SetWidth(16);
  images->SetHeight(16);
  auto strip = MakePicture(16, 16, Solid(clRed));
  images->Add(strip.get(), nullptr);
  auto* grid = new TskSkinImagesMenu(form);
  grid->SetImages(images);
  grid->ImagesItems()->Add()->ImageIndex = 0;
  button->SetSkinPopupMenu(menu);
  button->SetSkinImagesMenu(grid);
  Press(5, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show", "show"}));
  EXPECT_EQ(Chain()->WindowCount(), 1);
  ASSERT_NE(grid->Window(), nullptr);
  // Choosing in the grid lets the button up through the images menu's close notification.
  grid->Window()->KeyDown(VK_RIGHT);
  grid->Window()->KeyDown(VK_RETURN);
  EXPECT_EQ(grid->ItemIndex, 0);
  EXPECT_FALSE(button->TrackMenuShown());
  EXPECT_EQ(log.back(), "hide");
}

TEST_F(MenuSpeedButtonTest, AnImagesMenuThatCannotOpenDoesNotLeaveTheButtonDown) {
  auto* grid = new TskSkinImagesMenu(form);  // no images
  button->SetSkinImagesMenu(grid);
  Press(5, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"show", "hide"}));
  EXPECT_FALSE(button->Down());
}

TEST_F(MenuSpeedButtonTest, TheImagesMenuBelongsToTheButtonItIsAssignedTo) {
  auto* grid = new TskSkinImagesMenu(form);
  button->SetSkinImagesMenu(grid);
  EXPECT_EQ(grid->OwnerControl(), button);
  // Another button taking the menu over keeps it when the first lets go.
  auto* other = new TskSkinMenuSpeedButton(form);
  other->SetSkinImagesMenu(grid);
  EXPECT_EQ(grid->OwnerControl(), other);
  button->SetSkinImagesMenu(nullptr);
  EXPECT_EQ(grid->OwnerControl(), other);
  delete other;
  EXPECT_EQ(grid->OwnerControl(), nullptr);
  EXPECT_FALSE(grid->OpenerChangeHook);
}

TEST_F(MenuSpeedButtonTest, DefaultLookDrawsTheStripAndItsArrow) {
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  TestDib dib(form->ClientWidth(), form->ClientHeight());
  form->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  // The strip's own frame at its left edge, and the black arrow in its middle.
  EXPECT_EQ(dib.At(20 + 60 - 15, 30), static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
  int dark = 0;
  for (int x = 20 + 45; x < 20 + 60; ++x)
    for (int y = 20; y < 44; ++y) dark += dib.At(x, y) == RGB(0, 0, 0) ? 1 : 0;
  EXPECT_GT(dark, 3);
}

// A button picture of three 30 x 20 faces with 3-pixel black borders:
// normal silver, active blue, pressed red; beside them two 7 x 4 menu
// markers, lime (normal) above green (pressed).
TColor ButtonSkinPixel(int x, int y) {
  if (x >= 90) return y < 4 ? clLime : (y >= 5 && y < 9) ? clGreen : clFuchsia;
  const int lx = x % 30;
  if (lx < 3 || lx >= 27 || y < 3 || y >= 17) return clBlack;
  return x < 30 ? clSilver : x < 60 ? clBlue : clRed;
}

class ButtonSkin {
 public:
  explicit ButtonSkin(const AnsiString& name, SkinKeys extra = {}) {
    SkinKeys keys{{"pictureindex", "0"},      {"skinrect", "0,0,30,20"},          {"activeskinrect", "30,0,60,20"},
                  {"downskinrect", "60,0,90,20"}, {"lefttoppoint", "3,3"},       {"righttoppoint", "27,3"},
                  {"leftbottompoint", "3,17"},    {"rightbottompoint", "27,17"}, {"clientrect", "3,3,27,17"},
                  {"fontcolor", "0"},             {"downfontcolor", "16777215"}, {"menumarkertransparentcolor", "16711935"}};
    keys.insert(keys.end(), extra.begin(), extra.end());
    SkinDescription d;
    d.ActivePicture("button.bmp").Control(name, "menubutton", keys);
    TestSkin files(d.Text());
    files.AddPicture("button.bmp", 100, 20, ButtonSkinPixel);
    store_ = files.Pack();
    data = new TskSkinData(nullptr);
    data->LoadPackedSkin(store_.get());
  }
  ~ButtonSkin() { delete data; }
  TskSkinData* data;

 private:
  std::unique_ptr<TskCompressedStoredSkin> store_;
};

class SkinnedTrackTest : public MenuSpeedButtonTest {
 protected:
  // The button painted alone, at (0, 0) of a DIB.
  std::unique_ptr<TestDib> Paint(const char* png) {
    auto dib = std::make_unique<TestDib>(button->Width(), button->Height());
    PatBlt(dib->Dc(), 0, 0, dib->Width(), dib->Height(), WHITENESS);
    button->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib->Dc()), 0);
    GdiFlush();
    std::vector<uint32_t> px(dib->Bits(), dib->Bits() + dib->Width() * dib->Height());
    SavePng(png, dib->Width(), dib->Height(), px.data());
    return dib;
  }
  static int Count(const TestDib& dib, const RECT& r, TColor c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += dib.At(x, y) == static_cast<COLORREF>(ColorToRGB(c)) ? 1 : 0;
    return n;
  }
};

TEST_F(SkinnedTrackTest, TheSplitButtonComposesBodyAndStripApartByState) {
  ButtonSkin skin("resizebutton", {{"menumarkerrect", "90,0,97,4"}, {"menumarkerdownrect", "90,5,97,9"}});
  button->SetSkinDataName("resizebutton");
  button->SetSkinData(skin.data);
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  ASSERT_EQ(button->Width(), 60);
  // Idle: both pieces normal, each with its own border; the plain marker.
  auto dib = Paint("menubutton_split_idle.png");
  EXPECT_EQ(dib->At(10, 10), static_cast<COLORREF>(ColorToRGB(clSilver)));
  EXPECT_EQ(dib->At(60 - 15 - 1, 10), RGB(0, 0, 0));  // the body's right border
  EXPECT_EQ(dib->At(60 - 15 + 1, 10), RGB(0, 0, 0));  // the strip's left border
  const RECT strip{45, 0, 60, 24};
  EXPECT_EQ(Count(*dib, strip, clLime), 28);
  // The strip pressed: the menu opens; the body hot, the strip pressed
  // with the pressed marker.
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
  ASSERT_TRUE(button->TrackMenuShown());
  dib = Paint("menubutton_split_open.png");
  EXPECT_EQ(dib->At(10, 10), static_cast<COLORREF>(ColorToRGB(clBlue)));
  EXPECT_GT(Count(*dib, strip, clRed), 20);
  EXPECT_EQ(Count(*dib, strip, clGreen), 28);
  EXPECT_EQ(Count(*dib, strip, clLime), 0);
  // The mouse leaving while the menu is open changes nothing of the look.
  button->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(button->MouseInControl());
  EXPECT_TRUE(button->Down());
  dib = Paint("menubutton_split_open.png");
  EXPECT_EQ(dib->At(10, 10), static_cast<COLORREF>(ColorToRGB(clBlue)));
  Chain()->Hide();
  EXPECT_FALSE(button->Down());
}

TEST_F(SkinnedTrackTest, WithoutAMarkerTheStripShowsAnArrowInTheCaptionColour) {
  ButtonSkin skin("resizebutton");
  button->SetSkinDataName("resizebutton");
  button->SetSkinData(skin.data);
  button->SetSkinPopupMenu(menu);
  auto dib = Paint("menubutton_arrow.png");
  // One face over the whole button (no split): no border inside.
  EXPECT_EQ(dib->At(60 - 15, 4), static_cast<COLORREF>(ColorToRGB(clSilver)));
  EXPECT_GT(Count(*dib, RECT{45, 3, 57, 21}, clBlack), 3);
  // Shown, the arrow takes the pressed caption colour.
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  dib = Paint("menubutton_arrow_open.png");
  EXPECT_GT(Count(*dib, RECT{45, 3, 57, 21}, clWhite), 3);
  Chain()->Hide();
}

TEST_F(SkinnedTrackTest, AMenuButtonRecordsStripMovesWithTheButtonsGrowth) {
  // A width-only record 30 wide whose strip is its right 8 pixels.
  ButtonSkin skin("toolmenubutton", {{"leftbottompoint", "0,0"}, {"rightbottompoint", "0,0"},
                                     {"trackbuttonrect", "22,0,30,20"}});
  button->SetSkinData(skin.data);
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  button->SetWidth(50);
  const RECT strip = button->TrackRect();
  EXPECT_EQ(strip.left, 42);
  EXPECT_EQ(strip.right, 50);
  // A press left of it is the body's; on it, the menu's.
  Press(40, 5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click"}));
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(45, 5));
  EXPECT_TRUE(button->TrackMenuShown());
  Chain()->Hide();
}

TEST_F(SkinnedTrackTest, TheSplitDefaultLookFramesBodyAndStripByState) {
  constexpr TColor kNavy = 0x800000;
  constexpr TColor kPressed = static_cast<TColor>(0xB59385);
  constexpr TColor kHot = static_cast<TColor>(0xD2BDB6);
  button->SetSkinPopupMenu(menu);
  button->SetTrackButtonMode(true);
  struct Case {
    const char* name;
    TColor bodyFrame, bodyFill, stripFrame, stripFill;
  };
  // Each step changes the state of the one before it.
  const Case cases[] = {
      {"idle", clBtnShadow, clBtnFace, clBtnShadow, clBtnFace},
      {"hot", kNavy, kHot, kNavy, kHot},
      {"down_hot", kNavy, kPressed, kNavy, kPressed},
      {"open_hot", kNavy, kHot, kNavy, kPressed},
      {"open_away", kNavy, kHot, kNavy, kPressed},
      {"reopened", kNavy, kHot, kNavy, kPressed},
      // The menu's close lets go of the hover as well as of the press.
      {"closed", clBtnShadow, clBtnFace, clBtnShadow, clBtnFace},
  };
  for (const Case& k : cases) {
    const AnsiString step = k.name;
    if (step == "hot") button->Perform(CM_MOUSEENTER, 0, 0);
    if (step == "down_hot") button->SetDown(true);
    if (step == "open_hot") {
      button->SetDown(false);
      button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
      ASSERT_TRUE(button->TrackMenuShown());
      ASSERT_TRUE(button->MouseInControl());
    }
    if (step == "open_away") button->Perform(CM_MOUSELEAVE, 0, 0);
    if (step == "reopened") {
      Chain()->Hide();
      ASSERT_FALSE(button->Down());
      // Pressed again, the pointer still over the button as the menu closes.
      button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
      ASSERT_TRUE(button->TrackMenuShown());
      ASSERT_TRUE(button->MouseInControl());
    }
    if (step == "closed") {
      Chain()->Hide();
      ASSERT_FALSE(button->TrackMenuShown());
      EXPECT_FALSE(button->MouseInControl());
    }
    auto dib = Paint((AnsiString("menubutton_default_") + step + ".png").c_str());
    auto rgb = [](TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); };
    EXPECT_EQ(dib->At(0, 12), rgb(k.bodyFrame)) << k.name;
    EXPECT_EQ(dib->At(44, 12), rgb(k.bodyFrame)) << k.name;  // the body ends where the strip begins
    EXPECT_EQ(dib->At(5, 3), rgb(k.bodyFill)) << k.name;
    EXPECT_EQ(dib->At(45, 12), rgb(k.stripFrame)) << k.name;
    EXPECT_EQ(dib->At(59, 12), rgb(k.stripFrame)) << k.name;
    EXPECT_EQ(dib->At(47, 2), rgb(k.stripFill)) << k.name;
  }
  Chain()->Hide();
  EXPECT_FALSE(button->Down());
}

TEST_F(SkinnedTrackTest, TheNewStyleFlatButtonIsUnframedWhenIdleWithItsStripAtTheBottom) {
  button->SetNewStyle(true);
  button->SetFlat(true);
  button->SetTrackPosition(sptpBottom);
  button->SetBounds(20, 20, 40, 40);
  button->SetSkinPopupMenu(menu);
  auto image = [this] {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(40, 40);
    button->CreateControlDefaultImage(&picture);
    auto dib = std::make_unique<TestDib>(40, 40);
    BitBlt(dib->Dc(), 0, 0, 40, 40, picture.Canvas()->Handle(), 0, 0, SRCCOPY);
    GdiFlush();
    return dib;
  };
  auto dib = image();
  const COLORREF face = ColorToRGB(clBtnFace);
  EXPECT_EQ(dib->At(0, 0), face);
  EXPECT_EQ(dib->At(39, 39), face);
  EXPECT_EQ(Count(*dib, RECT{0, 0, 40, 25}, clBlack), 0);
  EXPECT_GT(Count(*dib, RECT{0, 25, 40, 40}, clBlack), 3);
  // Hot, the whole button is framed; the arrow stays where it was.
  button->Perform(CM_MOUSEENTER, 0, 0);
  button->SetDown(true);
  auto pressed = image();
  EXPECT_EQ(pressed->At(0, 0), static_cast<COLORREF>(ColorToRGB(static_cast<TColor>(0x800000))));
  for (int y = 25; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (dib->At(x, y) == RGB(0, 0, 0)) {
        EXPECT_EQ(pressed->At(x, y), RGB(0, 0, 0)) << x << "," << y;
      }
}

TEST_F(SkinnedTrackTest, TheNewStyleInASkinWithoutItsBodyRecordsDrawsNothing) {
  ButtonSkin skin("toolmenubutton");
  button->SetSkinData(skin.data);
  button->SetNewStyle(true);
  button->SetSkinPopupMenu(menu);
  EXPECT_EQ(button->SkinDataName(), "resizetoolbutton");
  const RECT all{0, 0, 60, 24};
  auto dib = Paint("menubutton_newstyle_empty.png");
  EXPECT_EQ(Count(*dib, all, clWhite), 60 * 24);
  button->Perform(CM_MOUSEENTER, 0, 0);
  dib = Paint("menubutton_newstyle_empty_hot.png");
  EXPECT_EQ(Count(*dib, all, clWhite), 60 * 24);
}

}  // namespace
}  // namespace kelnor::test
