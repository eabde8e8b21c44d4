// The classic look: a toolbar row and a menu-styled view on a shown test
// window, captured from the screen into build/tests/toolbar/toolbar_views.png;
// and the measuring rules of a viewer.
#include <gtest/gtest.h>

#include <memory>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "imaging/PngImage.h"
#include "tests/common/TestDib.h"
#include "tests/common/TestImages.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBView.h"

using namespace kelnor;

namespace {

// A window that shows one view of an item tree and paints it.
class TViewHost : public TCustomControl {
 public:
  TViewHost(TComponent* owner, TTBCustomItem* source, bool toolbar) : TCustomControl(owner) {
    SetColor(clBtnFace);
    view = new TTBView(nullptr, nullptr, source, this, toolbar, false, true);
  }
  // The host owns the view and frees it here; nothing else in this test deletes it.
  ~TViewHost() override { delete view; }
  TTBView* view;

 protected:
  // The background goes down first, since the viewers are painted over it, and its colour follows
  // IsToolbar so that one host serves both looks.
  void Paint() override {
    RECT r = ClientRect();
    Canvas()->Brush()->SetColor(view->IsToolbar ? clBtnFace : clMenu);
    Canvas()->FillRect(r);
    view->PaintAllViewers(Canvas());
  }
};

class TPaintSubmenuItem : public TTBCustomItem {
 public:
  TPaintSubmenuItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfSubmenu; }
};

// The new item is handed to parent by AppendChild, so callers use the returned pointer only to set
// it up further and never delete it. The default index of -1 stands for no image.
TTBCustomItem* PaintItem(TTBCustomItem* parent, const char* caption, int image = -1) {
  auto* i = new TTBCustomItem(nullptr);
  i->SetCaption(caption);
  i->SetImageIndex(image);
  parent->AppendChild(i);
  return i;
}

class PaintTest : public UiTest {};

}  // namespace

// Two item trees, one for each look, are hosted on a form, shown and copied from the screen; the
// colour check at the end paints the menu once more into memory.
TEST_F(PaintTest, ScreenshotOfAToolbarRowAndAMenu) {
  TImageList images(16, 16);
  kelnor::test::FillImages(images);

  TTBRootItem bar;
  bar.SetSubMenuImages(&images);
  PaintItem(&bar, "&Nieuw", 0);
  auto* open = PaintItem(&bar, "&Openen", 1);
  open->SetDisplayMode(nbdmImageAndText);
  auto* bold = PaintItem(&bar, "Vet", 2);
  bold->SetChecked(true);
  bar.AppendChild(new TTBSeparatorItem(nullptr));
  auto* off = PaintItem(&bar, "Weg", 3);
  off->SetEnabled(false);
  auto* drop = new TPaintSubmenuItem;
  drop->SetCaption("Meer");
  drop->SetOptions(tboDropdownArrow);
  bar.AppendChild(drop);

  TTBRootItem menu;
  menu.SetSubMenuImages(&images);
  // The tab splits the line in two: the caption before it and the shortcut text after it.
  PaintItem(&menu, "&Openen\tCtrl+O", 1);
  auto* check = PaintItem(&menu, "&Regels tonen");
  check->SetChecked(true);
  auto* radio = PaintItem(&menu, "&Groot");
  radio->SetRadioItem(true);
  radio->SetChecked(true);
  menu.AppendChild(new TTBSeparatorItem(nullptr));
  auto* disabled = PaintItem(&menu, "&Wissen");
  disabled->SetShortCut(TextToShortCut("Del"));
  disabled->SetEnabled(false);
  auto* sub = new TPaintSubmenuItem;
  sub->SetCaption("&Exporteren");
  menu.AppendChild(sub);
  auto* def = PaintItem(&menu, "&Standaard");
  def->SetOptions(tboDefault);

  TForm form(nullptr);
  form.SetBounds(40, 40, 360, 260);
  form.SetColor(clBtnFace);
  auto* barHost = new TViewHost(&form, &bar, true);
  barHost->SetParent(&form);
  barHost->SetBounds(8, 8, 330, 30);
  auto* menuHost = new TViewHost(&form, &menu, false);
  menuHost->SetParent(&form);
  menuHost->SetBounds(8, 50, 200, 160);
  // A vertical toolbar turns its captions.
  TTBRootItem side;
  PaintItem(&side, "&Links");
  PaintItem(&side, "Rechts");
  auto* sideHost = new TViewHost(&form, &side, true);
  // Set before the host has a parent and is shown, so the first painting is already vertical.
  sideHost->view->Direction = vdVertical;
  sideHost->SetParent(&form);
  sideHost->SetBounds(250, 50, 30, 160);
  form.Show();
  Application->ProcessMessages();

  // Hot-track one toolbar button and one menu line.
  menuHost->view->SelectViewer(menuHost->view->FindViewerOfItem(check));
  barHost->view->SelectViewer(barHost->view->FindViewerOfItem(open));
  barHost->Repaint();
  menuHost->Repaint();
  Application->ProcessMessages();

  // The menu is as wide as its widest line, one line per item.
  TTBItemViewer* line = menuHost->view->FindViewerOfItem(check);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Bounds.right, menuHost->view->FindViewerOfItem(sub)->Bounds.right);
  EXPECT_GT(menuHost->view->FindViewerOfItem(sub)->Bounds.top, line->Bounds.top);

  RECT fr;
  // The window rectangle is in screen coordinates, frame included, so it gives both the size of
  // the bitmap and the corner of the screen to copy from.
  GetWindowRect(form.Handle(), &fr);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(fr.right - fr.left, fr.bottom - fr.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, fr.right - fr.left, fr.bottom - fr.top, screen, fr.left, fr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  TPNGObject png;
  png.Assign(&shot);
  png.SaveToFile("toolbar_views.png");

  // The selected menu line is filled with the highlight colour. Checked in
  // the view's own painting, not on the screen, where another program's
  // window may lie over the form.
  test::TestDib dib(menuHost->Width(), menuHost->Height());
  TCanvas canvas;
  canvas.SetHandle(dib.Dc());
  menuHost->view->PaintAllViewers(&canvas);
  // The canvas only borrows the device context, so it lets go before dib is destroyed; GdiFlush
  // then completes batched drawing before the pixels are read directly.
  canvas.SetHandle(nullptr);
  GdiFlush();
  // Eight pixels in from the right edge at half height there is only background: this line has no
  // shortcut text and no submenu arrow.
  const int sx = line->Bounds.right - 8, sy = (line->Bounds.top + line->Bounds.bottom) / 2;
  EXPECT_EQ(dib.At(sx, sy), static_cast<COLORREF>(GetSysColor(COLOR_HIGHLIGHT)));
  form.Hide();
}

TEST_F(PaintTest, MeasuringRules) {
  TImageList images(16, 16);
  kelnor::test::FillImages(images);
  TTBRootItem root;
  root.SetSubMenuImages(&images);
  auto* imageOnly = PaintItem(&root, "Beeld", 0);
  auto* both = PaintItem(&root, "Beide", 0);
  both->SetDisplayMode(nbdmImageAndText);
  auto* above = PaintItem(&root, "Boven", 0);
  above->SetOptions(tboImageAboveCaption);
  TTBView bar(nullptr, nullptr, &root, nullptr, true, false, true);
  EXPECT_FALSE(bar.FindViewerOfItem(imageOnly)->ShowsCaption());
  EXPECT_TRUE(bar.FindViewerOfItem(both)->ShowsCaption());
  EXPECT_TRUE(bar.FindViewerOfItem(above)->ShowsCaption());
  EXPECT_EQ(bar.FindViewerOfItem(imageOnly)->FindImageList(), &images);

  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  int w = 0, h = 0;
  bar.FindViewerOfItem(imageOnly)->MeasureSize(&canvas, w, h);
  // With 16 by 16 images the button comes to 23 by 22 pixels, one pixel wider than it is high.
  EXPECT_EQ(w, 6 + 16 + 1);  // an image button
  EXPECT_EQ(h, 16 + 6);

  // A menu line without images has a square image column; the tab part is
  // the shortcut text.
  TTBRootItem plain;
  auto* withTab = PaintItem(&plain, "Open\tCtrl+O");
  auto* without = PaintItem(&plain, "Open");
  TTBView menu(nullptr, nullptr, &plain, nullptr, false, false, true);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  menu.FindViewerOfItem(withTab)->MeasureSize(&canvas, w1, h1);
  menu.FindViewerOfItem(without)->MeasureSize(&canvas, w2, h2);
  EXPECT_EQ(h1, h2);
  const int textW = canvas.TextWidth("Open");
  // The text stands between a square image column and an equally wide space on the right, with 6
  // pixels extra: a 30-pixel text on a 20-pixel line gives 30 + 20 + 6 + 20 = 76.
  EXPECT_EQ(w2, textW + h2 + 6 + h2);
  // Shortcut text adds its own width and a line height, less 6: in the same example, 40 pixels of
  // it give 76 + 40 + 20 - 6 = 130.
  EXPECT_EQ(w1, w2 + canvas.TextWidth("Ctrl+O") + h1 - 6);
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
}

TEST_F(PaintTest, DisabledToolbarCaptionsAreEmbossedAndCheckedButtonsDithered) {
  TTBRootItem root;
  auto* off = PaintItem(&root, "Uitgeschakeld");
  off->SetEnabled(false);
  auto* on = PaintItem(&root, "Aan");
  on->SetChecked(true);
  TTBView view(nullptr, nullptr, &root, nullptr, true, false, true);
  // Without a window nothing has laid out the items yet, so their Bounds are worked out before
  // painting and counting.
  view.ValidatePositions();
  test::TestDib dib(200, 40);
  // Starting from black means the system colours counted below come from the painting itself.
  PatBlt(dib.Dc(), 0, 0, 200, 40, BLACKNESS);
  TCanvas canvas;
  canvas.SetHandle(dib.Dc());
  view.PaintAllViewers(&canvas);
  canvas.SetHandle(nullptr);
  GdiFlush();
  // Counts the pixels of one colour, leaving out the right and bottom edges as RECT does: a 3 by 2
  // rectangle visits 6 pixels.
  auto count = [&](const RECT& r, COLORREF c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += dib.At(x, y) == c;
    return n;
  };
  const RECT offRect = view.FindViewerOfItem(off)->Bounds;
  // Embossed text is drawn twice, in highlight and in shadow colour, so both must turn up in
  // quantity.
  EXPECT_GT(count(offRect, GetSysColor(COLOR_BTNHIGHLIGHT)), 10);
  EXPECT_GT(count(offRect, GetSysColor(COLOR_BTNSHADOW)), 10);
  const RECT onRect = view.FindViewerOfItem(on)->Bounds;
  // A dithered fill mixes these two colours, so both are looked for inside the checked button.
  EXPECT_GT(count(onRect, GetSysColor(COLOR_BTNFACE)), 10);
  EXPECT_GT(count(onRect, GetSysColor(COLOR_BTNHIGHLIGHT)), 10);
}
