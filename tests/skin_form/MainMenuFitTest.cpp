// The main-menu items a skinned form draws in its frame: those that do not
// fit the menu area of a narrow form are left out, take no hover and no
// press, and come back with their old enabled state when the form widens.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "skin/form/SkinObjects.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The frame picture (200 x 140): caption band navy (rows 0-24), the menu
// band olive (rows 25-44), the client cream inside teal sides and bottom.
// The item picture (60 x 18): normal silver, hot yellow.
const COLORREF kMenuBand = RGB(128, 128, 0);
const COLORREF kItem = RGB(192, 192, 192);
const COLORREF kHotItem = RGB(255, 255, 0);

TColor MenuFramePixel(int x, int y) {
  if (y < 25) return clNavy;
  if (y < 45) return TColor(kMenuBand);
  if (x < 5 || x >= 195 || y >= 135) return clTeal;
  return RGB(255, 250, 220);
}

// A frame with a main-menu area between the caption and the client.
class MenuAreaSkin : public PackedTestSkin {
 public:
  MenuAreaSkin() {
    SkinDescription d;
    d.Picture("picture", "frame.bmp").ActivePicture("items.bmp");
    d.FormInfo("lefttoppoint", "10,45")
        .FormInfo("righttoppoint", "190,45")
        .FormInfo("leftbottompoint", "10,135")
        .FormInfo("rightbottompoint", "190,135")
        .FormInfo("clientrect", "5,45,195,135")
        .FormInfo("captionrect", "5,3,195,23")
        .FormInfo("mainmenurect", "5,26,195,44")
        .FormInfo("borderwidth", "3")
        .FormInfo("leftstretch", "1")
        .FormInfo("topstretch", "1")
        .FormInfo("rightstretch", "1")
        .FormInfo("bottomstretch", "1");
    d.Object("MAINMENUITEM", "mainmenuitem",
             {{"activepictureindex", "0"}, {"skinrect", "0,0,30,18"}, {"activeskinrect", "30,0,60,18"},
              {"textrect", "5,0,25,18"}, {"itemleftoffset", "2"}, {"itemrightoffset", "2"}, {"fontname", "Arial"},
              {"fontheight", "14"}, {"fontcolor", "0"}, {"activefontcolor", "255"},
              {"unenabledfontcolor", "8421504"}});
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 200, 140, MenuFramePixel);
    files.AddPicture("items.bmp", 60, 18, [](int x, int) { return TColor(x < 30 ? kItem : kHotItem); });
    Load();
  }
};

class MainMenuFitTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    menu = new TMainMenu(form);
    struct Item {
      const char* name;
      const char* caption;
      bool enabled;
    };
    // Short, then long enough that a narrow form has room for the first only.
    for (const Item& i : {Item{"BestandItem", "Bestand", true}, Item{"MapItem", "Materiaalmap en bestanden", true},
                          Item{"BeeldItem", "Beeld", false}, Item{"HelpItem", "Help", true}}) {
      auto* item = new TMenuItem(menu);
      item->SetName(i.name);
      item->SetCaption(i.caption);
      item->SetEnabled(i.enabled);
      menu->Items()->Add(item);
    }
    menu->Items()->Items(1)->OnClick = TNotifyEvent([this](TObject*) { ++mapClicks; });
    skinForm->SetSkinData(skin.data.get());
    skinForm->SetMainMenu(menu);
  }
  bool ShowActive() {
    ParkPointer();
    form->Show();
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return PumpUntil([this] {
      SetForegroundWindow(form->Handle());
      SetActiveWindow(form->Handle());
      return skinForm->IsFormActive();
    });
  }
  // The form at a width, its frame painted on the screen.
  void SetWidth(int width) {
    form->SetBounds(100, 100, width, 300);
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpInput();
  }
  std::vector<TskSkinMainMenuItem*> Items() const {
    std::vector<TskSkinMainMenuItem*> v;
    for (int i = 0; i < skinForm->ObjectCount(); ++i)
      if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(skinForm->Object(i))) v.push_back(m);
    return v;
  }
  std::vector<bool> Fitting() const {
    std::vector<bool> v;
    for (auto* m : Items()) v.push_back(m->Fits);
    return v;
  }
  std::vector<bool> Enabled() const {
    std::vector<bool> v;
    for (auto* m : Items()) v.push_back(m->ObjectEnabled);
    return v;
  }
  // A point of the frame on the screen.
  POINT Screen(int x, int y) const {
    RECT w;
    GetWindowRect(form->Handle(), &w);
    return POINT{w.left + x, w.top + y};
  }
  COLORREF ScreenPixel(int x, int y) const {
    const POINT p = Screen(x, y);
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(nullptr, dc);
    return c;
  }
  void SaveMenuRow(const AnsiString& path) const {
    RECT w;
    GetWindowRect(form->Handle(), &w);
    SaveScreenPng(path, RECT{w.left, w.top, w.right, w.top + 50});
  }
  MenuAreaSkin skin;
  TMainMenu* menu = nullptr;
  int mapClicks = 0;
};

TEST_F(MainMenuFitTest, ItemsThatDoNotFitANarrowFormAreLeftOutAndComeBackWhenItWidens) {
  if (!ShowActive()) GTEST_SKIP() << "the display gives the test form no activation";
  ASSERT_EQ(Items().size(), 4u);
  struct Case {
    const char* what;
    int width;
    std::vector<bool> fits, enabled;
  };
  // The disabled "Beeld" stays disabled through being left out and coming back.
  const Case cases[] = {
      {"wide", 800, {true, true, true, true}, {true, true, false, true}},
      {"narrow", 230, {true, false, false, false}, {true, false, false, false}},
      {"wide again", 800, {true, true, true, true}, {true, true, false, true}},
  };
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWidth(c.width);
    EXPECT_EQ(c.fits, Fitting());
    EXPECT_EQ(c.enabled, Enabled());
    // The frame is on the screen across the form's whole width, also when
    // the form has grown.
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(c.width - 12, 12) == RGB(0, 0, 128); }));
    EXPECT_EQ(kMenuBand, ScreenPixel(c.width - 12, 35));
    SaveMenuRow("mainmenu_fit_" + std::to_string(++step) + ".png");
    const RECT first = Items()[0]->ObjectRect;
    const RECT map = Items()[1]->ObjectRect;
    EXPECT_EQ(first.right, map.left);  // the items follow each other
    // On the screen: the first item's picture; the second's where it fits,
    // else the menu band's background.
    EXPECT_EQ(kItem, ScreenPixel(first.left + 1, first.top + 1));
    const POINT mapSpot{map.left + 1, map.top + 1};
    EXPECT_EQ(c.fits[1] ? kItem : kMenuBand, ScreenPixel(mapSpot.x, mapSpot.y));

    // The mouse over the second item lights it up only when it is shown (the
    // frame follows the pointer on its hover timer, on the test's clock); a
    // press there runs its command only then.
    MoveMouseTo(Screen(mapSpot.x + 4, (map.top + map.bottom) / 2));
    PumpUntil([&] {
      now += 50;
      return Items()[1]->Highlighted;
    });
    EXPECT_EQ(c.fits[1], Items()[1]->Highlighted);
    const int clicksBefore = mapClicks;
    ClickAt(Screen(mapSpot.x + 4, (map.top + map.bottom) / 2));
    if (c.fits[1]) {
      EXPECT_TRUE(PumpUntil([&] { return mapClicks == clicksBefore + 1; }));
    }
    PumpInput();
    EXPECT_EQ(clicksBefore + (c.fits[1] ? 1 : 0), mapClicks);
    ParkPointer();
  }
}

}  // namespace
}  // namespace kelnor::test
