// Skinned toolbars in their dock rows: two toolbars of different thickness
// sharing a row (on the screen, in two skins), a stretched row whose
// right-align spacer keeps the last item at the far end while the dock
// grows and shrinks, controls put on a compound control's row, and the
// floating frame that snaps to the edges of the work area.
// The screenshots go to build/tests/skinned_toolbar/toolbar_row_<skin>.png.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbCompound.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbar.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

TSbItem* AddItem(TTBCustomToolbar* bar, const wchar_t* caption) {
  auto* item = new TSbItem(nullptr);
  item->SetCaption(WideString(caption));
  bar->Items()->AppendChild(item);
  return item;
}

RECT BoundsOf(TTBCustomToolbar* bar, TTBCustomItem* item) {
  bar->View()->ValidatePositions();
  return Found(bar->View()->Find(item), "the viewer of " + item->Caption())->Bounds;
}

class SkinnedRowTest : public FormTest {
 protected:
  SkinnedRowTest() : FormTest(520, 200) {}
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
    form->SetBounds(40, 40, 520, 200);
    dock = Make<TSbDock>();
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  TSbToolbar* Bar(int pos) {
    auto* bar = new TSbToolbar(form);
    dock->DisableArrange();
    bar->SetDockRow(0);
    bar->SetDockPos(pos);
    bar->SetParent(dock);
    dock->EnableArrange();
    return bar;
  }
  TSbDock* dock = nullptr;
};

// What the screen shows in r (screen coordinates): the desktop's pixels,
// which are the display's.
void SaveScreen(const RECT& r, const AnsiString& file) {
  GdiFlush();
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  SaveAsPng(shot, file);
}

// A toolbar made thick by a panel and a thin one share row 0: the thin
// one's buttons sit in the middle of the row, in every skin, on the screen.
TEST_F(SkinnedRowTest, TwoToolbarsOfDifferentThicknessShareARowOnTheScreenInTwoSkins) {
  TSbToolbar* thick = Bar(0);
  AddItem(thick, L"Map");
  auto* panel = new TPanel(form);
  panel->SetBounds(0, 0, 60, 44);
  panel->SetCaption("Paneel");
  panel->SetParent(thick);
  TSbToolbar* thin = Bar(260);
  TSbItem* save = AddItem(thin, L"Opslaan");
  TSbItem* find = AddItem(thin, L"Zoeken");
  thick->Arrange();
  thin->Arrange();
  for (const char* skin : {"Leopard", "Office 2007 Black"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    Application->ProcessMessages();
    ASSERT_EQ(thin->ArrangedRow(), 0);
    ASSERT_EQ(thick->ArrangedRow(), 0);
    const int row = thin->ClientHeight();
    EXPECT_EQ(row, thick->ClientHeight());
    for (TSbItem* item : {save, find}) {
      const RECT b = BoundsOf(thin, item);
      EXPECT_LT(b.bottom - b.top, row);
      EXPECT_EQ(b.top, (row - (b.bottom - b.top)) / 2) << "centred across the row";
    }
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Application->ProcessMessages();
    RECT r;
    GetWindowRect(dock->Handle(), &r);
    SaveScreen(r, AnsiString("toolbar_row_") + StringReplace(skin, " ", "_", rfReplaceAll) + ".png");
  }
}

// A stretched row: A, a right-align spacer and B. The spacer fills what the
// dock leaves, so B ends at the row's far end however wide the dock is, and
// never gets a negative width.
TEST_F(SkinnedRowTest, TheRightAlignSpacerKeepsTheLastItemAtTheFarEnd) {
  TSbToolbar* bar = Bar(0);
  bar->SetShrinkMode(tbsmNone);
  bar->SetStretch(true);
  TSbItem* a = AddItem(bar, L"Archief");
  auto* spacer = new TSbRightAlignSpacerItem(nullptr);
  bar->Items()->AppendChild(spacer);
  TSbItem* b = AddItem(bar, L"Help");
  Application->ProcessMessages();
  auto width = [&](TTBCustomItem* i) {
    const RECT r = BoundsOf(bar, i);
    return static_cast<int>(r.right - r.left);
  };
  const int others = width(a) + width(b);
  for (int client : {500, 360, 420, 150, 480}) {
    SCOPED_TRACE(client);
    form->SetClientWidth(client);
    Application->ProcessMessages();
    const int room = dock->Width() - bar->NonClientWidth() - others;
    EXPECT_EQ(spacer->CustomWidth(), std::max(0, room));
    if (room >= 0) {
      EXPECT_EQ(BoundsOf(bar, b).right, bar->ClientWidth()) << "B at the far end";
    }
  }
}

// Lets the test reach the row of a status bar.
class TOpenStatusBar : public TSbStatusBar {
 public:
  using TSbStatusBar::TSbStatusBar;
  using TSbCompoundItemsControl::Toolbar;
};

// A control put on a compound control's row becomes one of the compound
// control's items, owned by the form, once.
TEST_F(SkinnedRowTest, AControlPutOnAStatusBarsRowBecomesItsItem) {
  auto* status = new TOpenStatusBar(form);
  status->SetParent(form);
  status->SetAlign(alBottom);
  AddItem(status->Toolbar(), L"Klaar");
  Application->ProcessMessages();
  auto* edit = new TEdit(form);
  edit->SetParent(status->Toolbar());
  ASSERT_EQ(status->Items()->CountChildren(), 2);
  auto* item = dynamic_cast<TTBControlItem*>(status->Items()->ChildAt(1));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Control(), edit);
  EXPECT_EQ(item->Owner(), form) << "the form owns it, as it owns the row's other items";
  edit->SetParent(form);
  edit->SetParent(status->Toolbar());
  int hosting = 0;
  for (int i = 0; i < status->Items()->CountChildren(); ++i)
    if (auto* ci = dynamic_cast<TTBControlItem*>(status->Items()->ChildAt(i)); ci && ci->Control() == edit) ++hosting;
  EXPECT_EQ(hosting, 1);
}

// A floating frame moved to within a few pixels of an edge of the work area
// lands on that edge; further away it stays where it was put.
TEST_F(SkinnedRowTest, AFloatingFrameSnapsToTheEdgesOfTheWorkArea) {
  TSbToolbar* bar = Bar(0);
  AddItem(bar, L"Zwevend");
  bar->MakeFloating(true);
  Application->ProcessMessages();
  TTBFloatingWindowParent* frame = bar->FloatFrame();
  ASSERT_NE(frame, nullptr);
  const RECT work = GetRectOfMonitorNearPoint(POINT{300, 300}, true);
  const int w = frame->Width(), h = frame->Height();
  struct Case {
    POINT put, lands;
  } cases[] = {
      {{work.left + 6, work.top + 200}, {work.left, work.top + 200}},
      {{work.left + 200, work.top + 9}, {work.left + 200, work.top}},
      {{work.right - w - 4, work.top + 150}, {work.right - w, work.top + 150}},
      {{work.left + 150, work.bottom - h - 3}, {work.left + 150, work.bottom - h}},
      {{work.left + 10, work.top + 10}, {work.left + 10, work.top + 10}},
      {{work.left + 240, work.top + 180}, {work.left + 240, work.top + 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.put.x) + "," + std::to_string(c.put.y));
    bar->SetFloatingOrigin(c.put);
    RECT r;
    GetWindowRect(frame->Handle(), &r);
    EXPECT_EQ(r.left, c.lands.x);
    EXPECT_EQ(r.top, c.lands.y);
  }
}

}  // namespace
