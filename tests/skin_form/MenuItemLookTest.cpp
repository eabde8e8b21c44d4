// What a skinned menu item draws beyond its caption: a handler of the menu
// item drawing in its place, the item's own picture, a header over the
// skin's header picture, the menu's separators tidied before it opens, and
// the menu blended with what the screen showed beneath it where windows
// cannot be translucent.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/ui/ImgList.h"
#include "skin/data/skEffBmp.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

bool Near(COLORREF a, COLORREF b, int tol) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

int CountPixels(const TestDib& dib, const RECT& r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += dib.At(x, y) == c ? 1 : 0;
  return n;
}

// The menu skin with a "menuheader" label: the header strip of the items
// picture, its text area inside the purple ends, red text.
SkinDescription HeaderSkin() {
  SkinDescription d = MenuSkinDescription();
  d.Control("menuheader", "label",
            {{"pictureindex", "0"}, {"skinrect", "12,44,40,60"}, {"lefttoppoint", "3,0"}, {"righttoppoint", "25,0"},
             {"leftbottompoint", "3,16"}, {"rightbottompoint", "25,16"}, {"clientrect", "3,0,25,16"},
             {"fontname", "Arial"}, {"fontheight", "13"}, {"fontcolor", "255"}});
  return d;
}

class MenuItemLookTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    menu = new TskSkinPopupMenu(form);
    AddItem(menu->Items(), "-Tools-", false);
    custom = AddItem(menu->Items(), "Custom");
    custom->OnDrawItem = TMenuDrawItemEvent([this](TObject* sender, TCanvas* canvas, const RECT& r, bool selected) {
      senders.push_back(sender);
      rects.push_back(r);
      selections.push_back(selected);
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(clBlue);
      canvas->FillRect(RECT{r.left + 2, r.top + 4, r.left + 30, r.bottom - 4});
    });
    pictured = AddItem(menu->Items(), "Pictured");
    TBitmap* b = pictured->Bitmap();
    b->SetPixelFormat(pf24bit);
    b->SetSize(10, 10);
    b->Canvas()->Brush()->SetColor(clFuchsia);  // bottom-left: transparent
    b->Canvas()->FillRect(RECT{0, 0, 10, 10});
    b->Canvas()->Brush()->SetColor(clGreen);
    b->Canvas()->FillRect(RECT{2, 2, 8, 8});
  }
  TskSkinPopupWindow* Open() {
    menu->PopupFromRect(RECT{200, 200, 260, 220}, false);
    return Chain()->Window(0);
  }
  TskSkinPopupMenu* menu = nullptr;
  TMenuItem* custom = nullptr;
  TMenuItem* pictured = nullptr;
  std::vector<TObject*> senders;
  std::vector<RECT> rects;
  std::vector<bool> selections;
};

TEST_F(MenuItemLookTest, AHandlerDrawsTheItemOverItsBackgroundAlone) {
  MenuSkin skin;
  menu->SetSkinData(skin.data);
  TskSkinPopupWindow* w = Open();
  ASSERT_EQ(w->ItemCount(), 3);
  senders.clear(), rects.clear(), selections.clear();
  auto dib = PaintChain(Chain(), "menu_header_custom_plain.png");
  ASSERT_EQ(senders.size(), 1u);
  auto* item = dynamic_cast<TskSkinMenuItem*>(senders[0]);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->MenuItem, custom);
  EXPECT_TRUE(selections[0]);  // the first selectable item is active on opening
  // The text rectangle: the record's, its right edge moved with the width.
  const RECT& o = item->ObjectRect;
  const RECT expected{4, 0, 56 + RectWidth(o) - 60, 20};
  EXPECT_TRUE(EqualRect(&rects[0], &expected));
  // The handler's blue over the active background; no caption, no mark.
  EXPECT_EQ(dib->At(o.left + 10, o.top + 10), Rgb(clBlue));
  EXPECT_EQ(dib->At(o.left + 1, o.top + 1), Rgb(clMaroon));
  EXPECT_EQ(CountPixels(*dib, RECT{o.left + 40, o.top, o.right - 4, o.bottom}, Rgb(clWhite)), 0);
  // Drawn inactive, the handler hears it.
  w->KeyDown(VK_DOWN);
  senders.clear(), selections.clear();
  PaintChain(Chain(), "menu_header_custom_plain.png");
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_FALSE(selections[0]);
}

TEST_F(MenuItemLookTest, ASkinWithOnlyAnItemRecordDrawsItsItemsInThePlainWindow) {
  SkinDescription d;
  d.ActivePicture("menu.bmp");
  d.Object("MENUITEM", "menuitem",
           {{"activepictureindex", "0"}, {"skinrect", "40,0,100,20"}, {"activeskinrect", "40,20,100,40"},
            {"dividerrect", "40,40,100,44"}, {"itemleftoffset", "4"}, {"itemrightoffset", "4"},
            {"textrect", "4,0,56,20"}, {"fontname", "Arial"}, {"fontheight", "14"}, {"fontcolor", "0"},
            {"activefontcolor", "16777215"}});
  TestSkin files(d.Text());
  files.AddPicture("menu.bmp", 100, 60, MenuSkinPixel);
  auto store = files.Pack();
  TskSkinData data;
  data.LoadPackedSkin(store.get());
  menu->SetSkinData(&data);
  TskSkinPopupWindow* w = Open();
  ASSERT_EQ(w->PopupRecord, nullptr);
  ASSERT_NE(w->ItemRecord, nullptr);
  auto dib = PaintChain(Chain(), "menu_item_record_only.png");
  // The active item (the first selectable one) shows the record's active
  // look: maroon ends; the next one its normal look: silver ends.
  const RECT& active = w->Item(1)->ObjectRect;
  const RECT& normal = w->Item(2)->ObjectRect;
  EXPECT_EQ(RectHeight(normal), 20);
  EXPECT_EQ(dib->At(active.left + 1, active.top + 10), Rgb(clMaroon));
  EXPECT_EQ(dib->At(normal.left + 1, normal.top + 10), Rgb(clSilver));
  Chain()->Hide();
}

TEST_F(MenuItemLookTest, TheDefaultLookCallsNoHandler) {
  TskSkinPopupWindow* w = Open();
  ASSERT_EQ(w->PopupRecord, nullptr);
  PaintChain(Chain(), "menu_default_custom.png");
  EXPECT_TRUE(senders.empty());
}

TEST_F(MenuItemLookTest, TheItemsOwnPictureIsDrawnTransparentlyInTheImageColumn) {
  MenuSkin skin;
  menu->SetSkinData(skin.data);
  TskSkinPopupWindow* w = Open();
  auto dib = PaintChain(Chain(), "menu_header_custom_plain.png");
  const RECT& o = w->Item(2)->ObjectRect;
  // At T.Left + 2, centred in T's height: the green square, the fuchsia
  // around it left out.
  const RECT image{o.left + 4 + 2, o.top + 5, o.left + 4 + 12, o.top + 15};
  EXPECT_EQ(CountPixels(*dib, image, Rgb(clGreen)), 36);
  EXPECT_EQ(CountPixels(*dib, image, Rgb(clFuchsia)), 0);
  // Disabled, it is greyed: no green left.
  pictured->SetEnabled(false);
  dib = PaintChain(Chain(), "menu_header_custom_plain.png");
  EXPECT_EQ(CountPixels(*dib, image, Rgb(clGreen)), 0);
  EXPECT_EQ(CountPixels(*dib, image, Rgb(clFuchsia)), 0);
}

TEST_F(MenuItemLookTest, AHeaderIsDrawnOverTheSkinsHeaderPicture) {
  MenuSkin skin(HeaderSkin());
  menu->SetSkinData(skin.data);
  TskSkinPopupWindow* w = Open();
  auto dib = PaintChain(Chain(), "menu_header_custom.png");
  const RECT& o = w->Item(0)->ObjectRect;
  ASSERT_EQ(RectHeight(o), 20);
  // The item's own background above and below the 16-pixel strip, which
  // is centred in the item's height: purple ends, yellow middle.
  EXPECT_EQ(dib->At(o.left + 1, o.top), Rgb(clSilver));
  EXPECT_EQ(dib->At(o.left + 1, o.top + 2), Rgb(clPurple));
  EXPECT_EQ(dib->At(o.right - 1, o.top + 17), Rgb(clPurple));
  EXPECT_EQ(dib->At(o.left + 5, o.top + 10), Rgb(clYellow));
  EXPECT_EQ(dib->At(o.left + 1, o.bottom - 1), Rgb(clSilver));
  // "Tools" in the record's red, centred.
  const int mid = (o.left + o.right) / 2;
  EXPECT_GT(CountPixels(*dib, RECT{mid - 20, o.top + 2, mid + 20, o.top + 18}, Rgb(clRed)), 10);
  EXPECT_EQ(CountPixels(*dib, RECT{o.left, o.top, mid - 25, o.bottom}, Rgb(clRed)), 0);
  // Without a header (or label) record the text stands on the item
  // background.
  MenuSkin noHeader;
  menu->SetSkinData(noHeader.data);
  w = Open();
  dib = PaintChain(Chain(), "menu_header_custom_plain.png");
  const RECT& p = w->Item(0)->ObjectRect;
  EXPECT_EQ(CountPixels(*dib, p, Rgb(clPurple)), 0);
}

TEST_F(MenuItemLookTest, RedundantSeparatorsAreLeftOutWhenTheMenuReducesLines) {
  menu->Items()->Clear();
  for (const char* caption : {"-", "A", "-", "-", "B", "-"}) AddItem(menu->Items(), caption);
  auto captions = [this] {
    AnsiString s;
    TskSkinPopupWindow* w = Open();
    for (int i = 0; i < w->ItemCount(); ++i) s += w->Item(i)->MenuItem->Caption();
    return s;
  };
  EXPECT_EQ(captions(), "A-B");
  // A menu told not to shows the lines it was given.
  menu->SetAutoLineReduction(maManual);
  EXPECT_EQ(captions(), "-A--B-");
  menu->Items()->Add(NewItem("C", 0, false, true, TNotifyEvent(), 0, ""));
  menu->SetAutoLineReduction(maAutomatic);
  EXPECT_EQ(captions(), "A-B-C");
}

TEST_F(MenuItemLookTest, ThePopupCursorOfTheSkinIsTheWindowsCursor) {
  SkinDescription d = MenuSkinDescription();
  d.Section("POPUPWINDOW", {{"cursorindex", "2"}});
  MenuSkin skin(d);
  menu->SetSkinData(skin.data);
  TskSkinPopupWindow* w = Open();
  EXPECT_EQ(w->Cursor(), static_cast<TCursor>(skin.data->StartCursorIndex + 2));
}

// Where windows cannot be translucent, the menu shows a moment later over
// a capture of the screen beneath it, blended by 1 - AlphaBlendValue / 255.
TEST_F(MenuItemLookTest, WithoutLayeredWindowsTheMenuIsBlendedWithTheCapturedScreen) {
  Seams().OSVersion = [] {
    OSVERSIONINFOEXA v{};
    v.dwOSVersionInfoSize = sizeof(v);
    v.dwMajorVersion = 4;
    v.dwMinorVersion = 10;
    return v;
  };
  // A red form beneath the menu.
  TForm under(nullptr);
  under.SetBounds(150, 150, 300, 250);
  under.SetColor(clRed);
  under.Show();
  under.Repaint();
  Application->ProcessMessages();
  MenuSkin skin;
  menu->SetSkinData(skin.data);
  skinForm->MenusAlphaBlend = true;
  skinForm->MenusAlphaBlendValue = 128;
  TskSkinPopupWindow* w = Open();
  // Nothing shown yet: the capture waits for the show timer.
  EXPECT_FALSE(IsWindowVisible(w->Handle()));
  EXPECT_EQ(w->ActiveIndex, -1);
  EXPECT_EQ(GetWindowLongA(w->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  ASSERT_TRUE(Step(w->ShowTimer, 100));
  EXPECT_FALSE(w->ShowTimer->Active());
  ASSERT_NE(w->ScreenEffect, nullptr);
  EXPECT_EQ(w->ScreenEffect->Width(), w->Width() + 1);
  EXPECT_EQ(w->ScreenEffect->Height(), w->Height() + 1);
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
  EXPECT_EQ(w->ActiveIndex, 1);
  EXPECT_TRUE(w->MouseTimer->Active());
  auto dib = PaintChain(Chain(), "menu_translucent.png");
  const double k = 1.0 - 128 / 255.0;
  auto blend = [k](COLORREF own, COLORREF screen) {
    auto ch = [k](int o, int s) { return static_cast<int>(o * (1 - k) + s * k + 0.5); };
    return RGB(ch(GetRValue(own), GetRValue(screen)), ch(GetGValue(own), GetGValue(screen)),
               ch(GetBValue(own), GetBValue(screen)));
  };
  // The frame and an item, each blended once with the screen beneath.
  EXPECT_TRUE(Near(dib->At(1, 1), blend(Rgb(clNavy), w->ScreenEffect->Pixel(1, 1)), 1))
      << std::hex << dib->At(1, 1) << " screen " << w->ScreenEffect->Pixel(1, 1);
  const RECT& plain = w->Item(2)->ObjectRect;
  const POINT p{plain.right - 10, plain.top + 1};
  EXPECT_TRUE(Near(dib->At(p.x, p.y), blend(Rgb(clWhite), w->ScreenEffect->Pixel(p.x, p.y)), 1))
      << std::hex << dib->At(p.x, p.y) << " screen " << w->ScreenEffect->Pixel(p.x, p.y);
}

TEST_F(MenuItemLookTest, AMenuClosedBeforeItsShowTimerFiredNeverShows) {
  Seams().OSVersion = [] {
    OSVERSIONINFOEXA v{};
    v.dwOSVersionInfoSize = sizeof(v);
    v.dwMajorVersion = 4;
    return v;
  };
  skinForm->MenusAlphaBlend = true;
  TskSkinPopupWindow* w = Open();
  ASSERT_TRUE(w->ShowTimer->Active());
  Chain()->Hide();
  EXPECT_EQ(Chain()->WindowCount(), 0);
  EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
}

}  // namespace
}  // namespace kelnor::test
