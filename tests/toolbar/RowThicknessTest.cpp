// Toolbars that share a dock row: every toolbar is laid out at least as
// thick as its row, so the items of a thinner one sit in the middle of the
// row next to a thicker one; a change of content or a shorter dock keeps
// that, and a shrunk toolbar keeps the length its dock gave it until the
// dock arranges the row again.
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

TTBCustomItem* AddButton(TTBCustomToolbar* bar, const std::string& caption) {
  auto* item = new TTBCustomItem(nullptr);
  item->SetCaption(caption);
  bar->Items()->AppendChild(item);
  return item;
}

TTBItemViewer* RowViewerOf(TTBCustomToolbar* bar, TTBCustomItem* item) {
  return Found(bar->View()->Find(item), "the viewer of " + item->Caption());
}
int TopOf(TTBCustomToolbar* bar, TTBCustomItem* item) { return RowViewerOf(bar, item)->Bounds.top; }
int HeightOf(TTBCustomToolbar* bar, TTBCustomItem* item) {
  const RECT r = RowViewerOf(bar, item)->Bounds;
  return r.bottom - r.top;
}

class RowThicknessTest : public FormTest {
 public:
  RowThicknessTest() : FormTest(700, 300) {}
  TTBDock* dock = nullptr;
  void SetUp() override {
    FormTest::SetUp();
    dock = Make<TTBDock>();
    form->Show();
    Application->ProcessMessages();
  }
  TTBToolbar* Bar(int row, int pos) {
    auto* bar = new TTBToolbar(form);
    dock->DisableArrange();
    bar->SetDockRow(row);
    bar->SetDockPos(pos);
    bar->SetParent(dock);
    dock->EnableArrange();
    return bar;
  }
  // A toolbar made thick by a panel it hosts.
  TTBToolbar* ThickBar(int row, int pos, int panelHeight, TPanel** panelOut = nullptr) {
    TTBToolbar* bar = Bar(row, pos);
    auto* panel = new TPanel(form);
    panel->SetBounds(0, 0, 40, panelHeight);
    panel->SetParent(bar);  // becomes a control item
    bar->Arrange();
    if (panelOut) *panelOut = panel;
    return bar;
  }
};

// The thin toolbar's button is centred across the row of the thick one
// (when they share it) and sits at the top of a row of its own.
TEST_F(RowThicknessTest, ItemsOfAThinnerToolbarAreCentredAcrossTheRow) {
  struct Case {
    int panelHeight;
    int thinRow;  // 0: shares the thick toolbar's row
  } cases[] = {{44, 0}, {31, 0}, {60, 0}, {44, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("panel " + std::to_string(c.panelHeight) + ", row " + std::to_string(c.thinRow));
    TTBToolbar* thick = ThickBar(0, 0, c.panelHeight);
    TTBToolbar* thin = Bar(c.thinRow, 300);
    TTBCustomItem* button = AddButton(thin, "Opslaan");
    thin->Arrange();
    Application->ProcessMessages();
    ASSERT_EQ(thin->ArrangedRow(), c.thinRow);
    const int h = HeightOf(thin, button);
    ASSERT_GT(c.panelHeight, h) << "the panel makes the thick toolbar thicker";
    const int row = c.thinRow == 0 ? c.panelHeight : h;
    EXPECT_EQ(thin->ClientHeight(), row) << "the dock gives every toolbar of a row the row's thickness";
    EXPECT_EQ(TopOf(thin, button), (row - h) / 2);

    // A change of content lays the row out again, still centred.
    TTBCustomItem* more = AddButton(thin, "Meer");
    Application->ProcessMessages();
    EXPECT_EQ(TopOf(thin, more), (row - HeightOf(thin, more)) / 2);
    EXPECT_EQ(TopOf(thin, button), (row - h) / 2);
    delete thin;
    delete thick;
    Application->ProcessMessages();
  }
}

// When the thick toolbar becomes thinner, the row follows and the other
// toolbar's items move to the new middle.
TEST_F(RowThicknessTest, TheRowFollowsItsThickestToolbar) {
  TPanel* panel = nullptr;
  TTBToolbar* thick = ThickBar(0, 0, 50, &panel);
  TTBToolbar* thin = Bar(0, 300);
  TTBCustomItem* button = AddButton(thin, "Opslaan");
  thin->Arrange();
  Application->ProcessMessages();
  const int h = HeightOf(thin, button);
  ASSERT_EQ(TopOf(thin, button), (50 - h) / 2);
  panel->SetHeight(36);
  thick->Arrange();
  Application->ProcessMessages();
  EXPECT_EQ(thin->ClientHeight(), 36);
  EXPECT_EQ(TopOf(thin, button), (36 - h) / 2);
}

// A shorter dock shrinks the thin chevron toolbar: it keeps the length the
// dock gave it through its own layouts (a new size, a repaint), its items
// stay centred, and a change of its content has the dock work the shrink
// out again.
TEST_F(RowThicknessTest, AShrunkToolbarKeepsItsShrinkAndItsCentredItems) {
  TTBToolbar* thick = ThickBar(0, 0, 40);
  TTBToolbar* thin = Bar(0, 200);
  TTBCustomItem* newest = nullptr;
  for (int i = 0; i < 8; ++i) newest = AddButton(thin, "Knop " + std::to_string(i + 1));
  thin->Arrange();
  Application->ProcessMessages();
  ASSERT_EQ(thin->ShrunkLength(), 0) << "room enough at first";
  const int h = HeightOf(thin, newest);
  auto chevron = [&] { return Found(thin->View()->Find(thin->ChevronItem()), "the chevron's viewer"); };

  // The dock gets shorter than the two toolbars together.
  form->SetClientWidth(thick->Width() + thin->GetBaseSize().x / 2);
  Application->ProcessMessages();
  ASSERT_EQ(thin->ArrangedRow(), 0) << "a chevron toolbar shrinks in its row";
  const int shrunk = thin->ShrunkLength();
  EXPECT_GT(shrunk, 0);
  EXPECT_EQ(thin->Width(), shrunk);
  EXPECT_TRUE(chevron()->Placed);
  ASSERT_TRUE(RowViewerOf(thin, newest)->Placed) << "the newest item keeps its place longest";
  EXPECT_EQ(TopOf(thin, newest), (40 - h) / 2);

  // Repainting and hovering lay the toolbar out again without losing the
  // shrink.
  thin->Invalidate();
  Application->ProcessMessages();
  thin->View()->ViewerAtPoint(POINT{1, 1});
  EXPECT_EQ(thin->ShrunkLength(), shrunk);
  EXPECT_TRUE(chevron()->Placed);

  // New content: the shrink is worked out again for it.
  AddButton(thin, "Nog een");
  Application->ProcessMessages();
  EXPECT_GT(thin->ShrunkLength(), 0);
  EXPECT_EQ(thin->Width(), thin->ShrunkLength());
  EXPECT_TRUE(chevron()->Placed);
  EXPECT_EQ(TopOf(thin, newest), (40 - h) / 2);

  // A longer dock again: full length, no chevron.
  form->SetClientWidth(thick->Width() + thin->GetBaseSize().x + thin->NonClientWidth() + 50);
  Application->ProcessMessages();
  EXPECT_EQ(thin->ShrunkLength(), 0);
  EXPECT_FALSE(chevron()->Placed);
}

// An item that pushes itself and the rest of its row to the far end.
class TRightAlignedItem : public TTBCustomItem {
 public:
  TRightAlignedItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfRightAlign; }
};

// A full-size toolbar is laid out across the whole length of its dock, so
// a right-aligned item reaches the dock's far end without any wrapping.
TEST_F(RowThicknessTest, AFullSizeToolbarIsLaidOutAcrossItsDock) {
  TTBToolbar* bar = Bar(0, 0);
  AddButton(bar, "Bestand");
  auto* help = new TRightAlignedItem;
  help->SetCaption("Help");
  bar->Items()->AppendChild(help);
  bar->SetShrinkMode(tbsmWrap);
  bar->SetFullSize(true);
  Application->ProcessMessages();
  EXPECT_EQ(bar->Width(), dock->ClientWidth());
  ASSERT_EQ(bar->ClientWidth(), bar->View()->WrapLimit);
  EXPECT_EQ(RowViewerOf(bar, help)->Bounds.right, bar->ClientWidth());
}

}  // namespace
