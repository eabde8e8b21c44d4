// Owner-drawn menu items of menus with images: pixels of each item state
// in a DIB, the native items' owner-draw flag, and a screenshot of an open
// popup menu.
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "imaging/PngImage.h"
#include "tests/common/TestDib.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

bool Near(COLORREF a, COLORREF b, int tol = 8) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// Whether some pixel of the rectangle has colour c.
bool Has(const TestDib& dib, RECT r, COLORREF c) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Near(dib.At(x, y), c, 2)) return true;
  return false;
}

class MenuImagesTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    images = new TImageList(16, 16, nullptr);
    for (TColor c : {clRed, clLime}) {
      TBitmap bmp;
      bmp.SetSize(16, 16);
      bmp.Canvas()->Brush()->SetColor(clFuchsia);
      bmp.Canvas()->FillRect(RECT{0, 0, 16, 16});
      bmp.Canvas()->Brush()->SetColor(c);
      bmp.Canvas()->FillRect(RECT{2, 2, 14, 14});
      images->AddMasked(&bmp, clFuchsia);
    }
    menu = new TPopupMenu(nullptr);
    menu->SetImages(images);
    open = Add("&Open", 0);
    open->SetShortCut(ShortCut('O', ssCtrl));
    checked = Add("Checked", -1);
    checked->SetChecked(true);
    radio = Add("Radio", -1);
    radio->SetRadioItem(true);
    radio->SetChecked(true);
    disabled = Add("Disabled", 1);
    disabled->SetEnabled(false);
    checkedImage = Add("Checked with image", 1);
    checkedImage->SetChecked(true);
    line = Add("-", -1);
    sub = Add("More", -1);
    auto* inner = new TMenuItem(menu);
    inner->SetCaption("Inner");
    sub->Add(inner);
  }
  void TearDown() override {
    delete menu;
    delete images;
    UiTest::TearDown();
  }
  TMenuItem* Add(const char* caption, int image) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    item->SetImageIndex(image);
    menu->Items()->Add(item);
    return item;
  }
  // Draws item into a fresh DIB of the item's measured size.
  void Draw(TMenuItem* item, TestDib& dib, bool selected) {
    TCanvas canvas;
    canvas.SetHandle(dib.Dc());
    item->DrawItem(&canvas, RECT{0, 0, dib.Width(), dib.Height()}, selected);
    canvas.SetHandle(nullptr);
    GdiFlush();
  }

  TImageList* images = nullptr;
  TPopupMenu* menu = nullptr;
  TMenuItem *open, *checked, *radio, *disabled, *checkedImage, *line, *sub;
};

TEST_F(MenuImagesTest, ItemsMeasureAndDrawEveryState) {
  const COLORREF menuBack = GetSysColor(COLOR_MENU), menuText = GetSysColor(COLOR_MENUTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), grayText = GetSysColor(COLOR_GRAYTEXT);
  HDC screen = GetDC(nullptr);
  TCanvas measure;
  measure.SetHandle(screen);
  int w = 0, h = 0, wPlain = 0, hLine = 0;
  open->MeasureItem(&measure, w, h);
  checked->MeasureItem(&measure, wPlain, h);
  line->MeasureItem(&measure, wPlain, hLine);
  measure.SetHandle(nullptr);
  ReleaseDC(nullptr, screen);
  EXPECT_GE(h, 20);  // the 16-pixel image and a margin
  EXPECT_GT(w, 22 + 8 + 30);
  EXPECT_LT(hLine, h);

  const int W = 220, H = 22;
  {  // The image in the gutter, the caption, the shortcut on the right.
    TestDib dib(W, H);
    Draw(open, dib, false);
    EXPECT_TRUE(Near(dib.At(11, 11), RGB(255, 0, 0))) << std::hex << dib.At(11, 11);
    EXPECT_TRUE(Near(dib.At(W - 3, 1), menuBack));
    EXPECT_TRUE(Has(dib, RECT{30, 0, 80, H}, menuText));        // "Open"
    EXPECT_TRUE(Has(dib, RECT{W - 70, 0, W - 18, H}, menuText));  // "Ctrl+O"
    EXPECT_FALSE(Has(dib, RECT{100, 0, 130, H}, menuText));       // nothing between
  }
  {  // Selected: the highlight behind everything, the image still drawn.
    TestDib dib(W, H);
    Draw(open, dib, true);
    EXPECT_TRUE(Near(dib.At(W - 3, 1), highlight));
    EXPECT_TRUE(Near(dib.At(11, 11), RGB(255, 0, 0)));
    EXPECT_TRUE(Has(dib, RECT{30, 0, 80, H}, GetSysColor(COLOR_HIGHLIGHTTEXT)));
  }
  {  // A check mark without an image, a radio dot for a radio item.
    TestDib a(W, H), b(W, H);
    Draw(checked, a, false);
    Draw(radio, b, false);
    EXPECT_TRUE(Has(a, RECT{4, 4, 18, 18}, menuText));
    EXPECT_TRUE(Near(b.At(11, 11), menuText));  // the dot's centre
    int tickPixels = 0, dotPixels = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < 22; ++x) {
        tickPixels += Near(a.At(x, y), menuText, 2);
        dotPixels += Near(b.At(x, y), menuText, 2);
      }
    EXPECT_NE(tickPixels, dotPixels);  // two different marks
  }
  {  // Disabled: grey caption, the image drawn in its disabled look.
    TestDib dib(W, H);
    Draw(disabled, dib, true);
    EXPECT_TRUE(Near(dib.At(W - 3, 1), menuBack));  // no highlight for a disabled item
    EXPECT_TRUE(Has(dib, RECT{30, 0, 100, H}, grayText));
    EXPECT_FALSE(Has(dib, RECT{30, 0, 100, H}, menuText));
    EXPECT_FALSE(Near(dib.At(11, 11), RGB(0, 255, 0)));
  }
  {  // Checked with an image: the image in a sunken frame.
    TestDib dib(W, H);
    Draw(checkedImage, dib, false);
    EXPECT_TRUE(Near(dib.At(11, 11), RGB(0, 255, 0)));
    EXPECT_TRUE(Near(dib.At(1, 11), GetSysColor(COLOR_BTNSHADOW)));
  }
}

TEST_F(MenuImagesTest, NativeItemsAreOwnerDrawnOnlyWithImages) {
  HMENU h = menu->Handle();
  menu->Items()->RebuildHandle();
  auto type = [&](int pos) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_DATA;
    GetMenuItemInfoA(h, static_cast<UINT>(pos), TRUE, &mi);
    return mi.fType;
  };
  EXPECT_TRUE(type(0) & MFT_OWNERDRAW);
  EXPECT_TRUE(type(2) & MFT_RADIOCHECK);
  EXPECT_TRUE(type(5) & MFT_SEPARATOR);
  menu->SetImages(nullptr);
  EXPECT_FALSE(type(0) & MFT_OWNERDRAW);
  menu->SetImages(images);
  EXPECT_TRUE(type(0) & MFT_OWNERDRAW);

  // The owner window's messages reach the item's own drawing.
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  mis.itemData = open->Command();
  TMessage m{WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis), 0};
  EXPECT_TRUE(MenuMeasureItem(m));
  EXPECT_GE(mis.itemHeight, 20u);
  mis.itemData = 0xFFFFF;  // no such item
  EXPECT_FALSE(MenuMeasureItem(m));
}

// Opens the popup for real, captures the screen while it is open, saves
// the picture as build/tests/framework_ui/menu_open.png and checks the
// images are on it.
TEST_F(MenuImagesTest, ScreenshotOfAnOpenMenu) {
  static RECT menuRect{};
  static TBitmap* shot = nullptr;
  TBitmap bitmap;
  shot = &bitmap;
  TForm form(nullptr);
  form.SetBounds(40, 40, 300, 200);
  form.Show();
  Application->ProcessMessages();
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND popup = FindWindowA("#32768", nullptr);
    if (popup) GetWindowRect(popup, &menuRect);
    HDC screen = GetDC(nullptr);
    shot->SetPixelFormat(pf24bit);
    shot->SetSize(360, 260);
    BitBlt(shot->Canvas()->Handle(), 0, 0, 360, 260, screen, 80, 80, SRCCOPY);
    ReleaseDC(nullptr, screen);
    EndMenu();
  });
  menu->Popup(100, 100);
  shot = nullptr;
  ASSERT_GT(menuRect.right, menuRect.left) << "no popup menu window was found";
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile("menu_open.png");
  // The red image of the first item sits in its gutter.
  int found = 0;
  for (int y = 20; y < 60; ++y)
    for (int x = 20; x < 60; ++x) found += bitmap.Canvas()->Pixels(x, y) == clRed;
  EXPECT_GT(found, 50);
}

}  // namespace
