// The chevron of a skinned toolbar: its classes, its glyph painted in the
// skin's colours, and its popup, which lists the hidden items as a skinned
// menu (or toolbar-like without ChevronVertical) and finds the toolbar's
// images through the item tree. Pictures of a shrunk toolbar with its
// chevron popup open go to build/tests/skinned_toolbar/skinned_chevron_*.png.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbar.h"
#include "tests/common/Found.h"
#include "tests/common/TestDib.h"
#include "tests/common/TestImages.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"
#include "toolbar/TBPopup.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

const wchar_t* const kNames[] = {L"Nieuw", L"Openen", L"Opslaan", L"Knippen", L"Plakken", L"Zoeken"};


class ChevronTest : public FormTest {
 protected:
  ChevronTest() : FormTest(600, 200) {}
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
    SetCursorPos(2, 2);
    images = new TImageList(16, 16);
    kelnor::test::FillImages(*images);
    dock = Make<TSbDock>();
    dock->SetAlign(alTop);
    bar = new TSbToolbar(form);
    bar->SetImages(images);
    // Items added later hide first, so the row keeps its first items.
    bar->SetChevronPriorityForNewItems(tbcpLowest);
    for (int i = 0; i < 6; ++i) {
      auto* item = new TSbItem(form);
      item->SetCaption(kNames[i]);
      // The last one shows its caption: it has no image.
      item->SetImageIndex(i < 5 ? i % 4 : -1);
      bar->Items()->AppendChild(item);
    }
    bar->Items()->InsertChild(3, new TSbSeparatorItem(form));
    bar->SetCurrentDock(dock);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    if (bar && bar->View()->SubmenuWindow()) bar->View()->CloseSubmenus();
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
    delete images;
  }
  // Narrows the form until the row no longer fits.
  void Shrink() {
    form->SetClientWidth(bar->GetBaseSize().x * 2 / 3);
    Application->ProcessMessages();
  }
  TTBItemViewer* ChevronViewer() { return Found(bar->View()->Find(bar->ChevronItem()), "the chevron's viewer"); }
  int Overflowed() {
    int n = 0;
    for (int i = 0; i < bar->View()->ViewerCount(); ++i) n += bar->View()->ViewerAt(i)->Overflowed ? 1 : 0;
    return n;
  }
  TSbChevronPopupWindow* OpenChevron() {
    bar->View()->SelectViewer(ChevronViewer());
    bar->View()->OpenSubmenuOfSelection(false);
    return dynamic_cast<TSbChevronPopupWindow*>(static_cast<TObject*>(bar->View()->SubmenuWindow()));
  }
  TImageList* images = nullptr;
  TSbDock* dock = nullptr;
  TSbToolbar* bar = nullptr;
};

TEST_F(ChevronTest, ASkinnedToolbarHasASkinnedChevron) {
  auto* chevron = dynamic_cast<TSbChevronItem*>(bar->ChevronItem());
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->Toolbar(), bar);
  EXPECT_EQ(chevron->LinkSubitems(), bar->Items());
  EXPECT_EQ(chevron->Hint(), "More Buttons|");
  EXPECT_EQ(chevron->Caption(), "More Buttons");
  EXPECT_TRUE(chevron->ItemStyle() & isfSubmenu);
  EXPECT_TRUE(chevron->ItemStyle() & isfNoAutoOpen);
  EXPECT_EQ(chevron->GetChevronParentView(), bar->View());
  EXPECT_NE(dynamic_cast<TSbChevronItemViewer*>(ChevronViewer()), nullptr);
  // Only one chevron: the plain one the base made is gone.
  int chevrons = 0;
  for (int i = 0; i < bar->ComponentCount(); ++i)
    chevrons += dynamic_cast<TTBChevronItem*>(bar->Components(i)) ? 1 : 0;
  EXPECT_EQ(chevrons, 1);
}

TEST_F(ChevronTest, AShrunkRowShowsTheChevronAtTheRowsThickness) {
  EXPECT_FALSE(ChevronViewer()->Placed);
  const int lineSize = bar->SbView()->LineSize;
  Shrink();
  ASSERT_GT(bar->ShrunkLength(), 0);
  TTBItemViewer* v = ChevronViewer();
  ASSERT_TRUE(v->Placed);
  EXPECT_GE(Overflowed(), 2);
  EXPECT_EQ(v->Bounds.right - v->Bounds.left, 12);
  EXPECT_LE(v->Bounds.right, bar->View()->ChevronLimit);
  EXPECT_EQ(bar->SbView()->LineSize, lineSize) << "the chevron's caption does not set the line size";
}

TEST_F(ChevronTest, TheChevronPopupListsTheHiddenItemsAsASkinnedMenu) {
  GetSkinManager()->SelectSkin("Leopard");
  Shrink();
  const int hidden = Overflowed();
  ASSERT_GE(hidden, 2);
  TSbChevronPopupWindow* popup = OpenChevron();
  ASSERT_NE(popup, nullptr);
  TTBView* pv = popup->View();
  EXPECT_EQ(pv->ChevronSourceView, bar->View());
  EXPECT_FALSE(pv->IsToolbar) << "ChevronVertical: a vertical menu";
  EXPECT_EQ(popup->Color(), clMenu);
  std::vector<TTBItemViewer*> shown;
  for (int i = 0; i < pv->ViewerCount(); ++i)
    if (pv->ViewerAt(i)->Placed && !(pv->ViewerAt(i)->Item()->ItemStyle() & isfSeparator))
      shown.push_back(pv->ViewerAt(i));
  ASSERT_EQ(static_cast<int>(shown.size()), hidden);
  // The hidden items are the last ones, drawn by skinned viewers from the
  // toolbar's images, stacked as menu lines.
  EXPECT_EQ(shown.back()->Item(), bar->Items()->ChildAt(6));
  for (TTBItemViewer* v : shown) {
    EXPECT_NE(dynamic_cast<TSbItemViewer*>(v), nullptr);
    EXPECT_EQ(v->FindImageList(), images);
    EXPECT_FALSE(v->IsToolbarStyle());
  }
  EXPECT_GE(shown[1]->Bounds.top, shown[0]->Bounds.bottom);
  bar->View()->CloseSubmenus();

  // Without ChevronVertical the popup keeps the toolbar look.
  bar->SetChevronVertical(false);
  popup = OpenChevron();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->View()->IsToolbar);
  EXPECT_EQ(popup->Color(), clBtnFace);
}

// The glyph's first row (CC: two pixels, a gap of two, two pixels) as the
// chevron viewer paints it into a white picture of its own size.
std::vector<COLORREF> FirstGlyphRow(TTBItemViewer* v, int& top) {
  const int w = v->Bounds.right - v->Bounds.left, h = v->Bounds.bottom - v->Bounds.top;
  test::TestDib dib(w, h);
  PatBlt(dib.Dc(), 0, 0, w, h, WHITENESS);
  TCanvas c;
  c.SetHandle(dib.Dc());
  v->Paint(&c, RECT{0, 0, w, h}, false, false, false);
  c.SetHandle(nullptr);
  GdiFlush();
  const int left = (w - 8 + 1) / 2;
  top = 4;
  std::vector<COLORREF> row;
  for (int x = 0; x < 8; ++x) row.push_back(dib.At(left + x, top));
  return row;
}

TEST_F(ChevronTest, TheGlyphIsDrawnInTheSkinsToolbarTextColour) {
  Shrink();
  struct Case {
    const char* skin;
    bool skinned;
  } cases[] = {{"Default", false}, {"Leopard", true}, {"Office 2003", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.skin);
    GetSkinManager()->SelectSkin(k.skin);
    Application->ProcessMessages();
    TTBItemViewer* v = ChevronViewer();
    ASSERT_TRUE(v->Placed);
    int top = 0;
    const std::vector<COLORREF> row = FirstGlyphRow(v, top);
    const TColor expected = k.skinned ? bar->GetItemsTextColor(sknsNormal) : clBtnText;
    ASSERT_NE(expected, clNone);
    for (int x : {0, 1, 4, 5}) EXPECT_EQ(row[x], ColorToRGB(expected)) << x;
    EXPECT_NE(row[2], ColorToRGB(expected));
  }
}

// A toolbar that gives its items a colour, or none (clNone).
class ColouredToolbar : public TSbToolbar {
 public:
  using TSbToolbar::TSbToolbar;
  TColor GetItemsTextColor(TSbSkinStatesType) override { return colour; }
  TColor colour = clNone;
};

// The chevron takes its colour as the row's items do: the toolbar's colour
// for its items, or the skin's toolbar item colour when it has none.
TEST_F(ChevronTest, TheChevronAndTheItemsShareTheToolbarsTextColour) {
  GetSkinManager()->SelectSkin("Leopard");
  auto* lower = Make<TSbDock>();
  lower->SetAlign(alBottom);
  auto* row = new ColouredToolbar(form);
  auto* item = new TSbItem(form);
  item->SetCaption(L"Nieuw");
  row->Items()->AppendChild(item);
  row->SetCurrentDock(lower);
  Application->ProcessMessages();
  auto* chevron = dynamic_cast<TSbChevronItemViewer*>(row->View()->Find(row->ChevronItem()));
  auto* viewer = dynamic_cast<TSbItemViewer*>(row->View()->Find(item));
  ASSERT_NE(chevron, nullptr);
  ASSERT_NE(viewer, nullptr);
  struct Case {
    TColor own;
    TSbSkinStatesType state;
    TColor expected;
  };
  const Case cases[] = {
      {clNone, sknsNormal, CurrentSkin()->GetTextColor(skncToolbarItem, sknsNormal)},
      {clNone, sknsDisabled, CurrentSkin()->GetTextColor(skncToolbarItem, sknsDisabled)},
      {clRed, sknsNormal, clRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "toolbar colour " << c.own << " state " << static_cast<int>(c.state));
    ASSERT_NE(c.expected, clNone);
    row->colour = c.own;
    EXPECT_EQ(chevron->GetTextColor(c.state), c.expected);
    EXPECT_EQ(viewer->GetTextColor(c.state), c.expected);
  }
}

TEST_F(ChevronTest, ADisabledChevronIsEmbossed) {
  Shrink();
  TTBItemViewer* v = ChevronViewer();
  ASSERT_TRUE(v->Placed);
  bar->ChevronItem()->SetEnabled(false);
  int top = 0;
  const std::vector<COLORREF> row = FirstGlyphRow(v, top);
  EXPECT_EQ(row[0], ColorToRGB(clBtnShadow));
  EXPECT_EQ(row[1], ColorToRGB(clBtnShadow));
}

TEST_F(ChevronTest, PicturesOfAShrunkToolbarWithItsChevronOpenInTwoSkins) {
  form->SetBounds(30, 30, 300, 220);
  for (const char* skin : {"Leopard", "Office 2003"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    Shrink();
    TSbChevronPopupWindow* popup = OpenChevron();
    ASSERT_NE(popup, nullptr);
    // The chevron shows pushed while its popup is open.
    bar->View()->SelectViewer(ChevronViewer());
    Application->ProcessMessages();

    // The dock with the toolbar and the popup below it, each printed as it
    // paints itself, placed as they are on the screen.
    RECT a, b, all;
    GetWindowRect(dock->Handle(), &a);
    GetWindowRect(popup->Handle(), &b);
    UnionRect(&all, &a, &b);
    TBitmap shot;
    shot.SetPixelFormat(pf24bit);
    shot.SetSize(all.right - all.left, all.bottom - all.top);
    shot.Canvas()->Brush()->SetColor(clAppWorkSpace);
    RECT whole{0, 0, shot.Width(), shot.Height()};
    shot.Canvas()->FillRect(whole);
    for (auto [wnd, r] : {std::pair{dock->Handle(), a}, std::pair{popup->Handle(), b}}) {
      TBitmap part;
      part.SetPixelFormat(pf24bit);
      part.SetSize(r.right - r.left, r.bottom - r.top);
      SendMessageA(wnd, WM_PRINT, reinterpret_cast<WPARAM>(part.Canvas()->Handle()),
                   PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
      BitBlt(shot.Canvas()->Handle(), r.left - all.left, r.top - all.top, part.Width(), part.Height(),
             part.Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    SaveAsPng(shot, AnsiString("skinned_chevron_") + StringReplace(skin, " ", "_", rfReplaceAll) + ".png");
    bar->View()->CloseSubmenus();
    form->SetClientWidth(600);
    Application->ProcessMessages();
  }
}

}  // namespace
