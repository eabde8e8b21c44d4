// Customising toolbars: while customising, a press on an item of a
// Customizable toolbar drags it, the drop mark shows where it would go,
// and the release moves it there, in the same toolbar or into another.
// Driven with the real mouse on a shown form; the drop mark is shot from
// the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbar.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class CustomizeDragTest : public FormTest {
 protected:
  CustomizeDragTest() : FormTest(420, 200) {}
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
    top = Make<TSbDock>();
    top->SetAlign(alTop);
    bottom = Make<TSbDock>();
    bottom->SetAlign(alBottom);
    first = MakeBar(top, {L"Open", L"Wis", L"Zoek"});
    second = MakeBar(bottom, {L"Terug", L"Verder"});
    ShowInFront(form);
  }
  void TearDown() override {
    if (DragObjectInProgress()) CancelDrag();
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  TSbToolbar* MakeBar(TSbDock* dock, std::initializer_list<const wchar_t*> captions) {
    auto* bar = new TSbToolbar(form);
    bar->SetDisplayMode(tbdmTextOnly);
    for (const wchar_t* c : captions) {
      auto* item = new TSbItem(form);
      item->SetCaption(c);
      item->OnClick = TNotifyEvent([this, c](TObject*) { clicks.push_back(WideToAnsi(c)); });
      bar->Items()->AppendChild(item);
    }
    bar->SetCurrentDock(dock);
    return bar;
  }
  static bool MarkEmpty(TSbToolbar* bar) {
    const RECT r = bar->DropMark();
    return IsRectEmpty(&r) != 0;
  }
  static std::vector<std::string> Captions(TSbToolbar* bar) {
    std::vector<std::string> v;
    for (int i = 0; i < bar->Items()->CountChildren(); ++i)
      v.push_back(bar->Items()->ChildAt(i)->Caption());
    return v;
  }
  // A point of an item on the screen, fraction of the way across it.
  static POINT At(TSbToolbar* bar, int index, double across = 0.5) {
    bar->View()->ValidatePositions();
    TTBCustomItem* item = bar->Items()->ChildAt(index);
    const RECT b = Found(bar->View()->Find(item), "the viewer of " + item->Caption())->Bounds;
    return ScreenPointOf(bar, b.left + static_cast<int>((b.right - b.left) * across), (b.top + b.bottom) / 2);
  }
  TSbDock* top = nullptr;
  TSbDock* bottom = nullptr;
  TSbToolbar* first = nullptr;
  TSbToolbar* second = nullptr;
  std::vector<std::string> clicks;
};

TEST_F(CustomizeDragTest, AnItemDraggedPastTheLastOneMovesToTheEnd) {
  first->BeginCustomize();
  std::vector<std::string> ends;
  first->OnEndDrag = TEndDragEvent([&](TObject*, TObject* target, int, int) {
    ends.push_back(target == first ? "first" : target ? "other" : "nothing");
  });
  MoveMouseTo(At(first, 0));
  LeftDown();
  ASSERT_NE(nullptr, dynamic_cast<TSbItemDragObject*>(DragObjectInProgress()));
  EXPECT_EQ(first->Items()->ChildAt(0), static_cast<TSbItemDragObject*>(DragObjectInProgress())->DraggedItem());
  // Before the middle of the last item: the mark stands at its near side.
  MoveMouseTo(At(first, 2, 0.5));
  MoveMouseTo(At(first, 2, 0.2));
  const RECT last = Found(first->View()->Find(first->Items()->ChildAt(2)), "the viewer of the last item")->Bounds;
  const RECT mark = first->DropMark();
  EXPECT_EQ(last.left, mark.left);
  EXPECT_EQ(4, mark.right - mark.left);
  EXPECT_EQ(Screen->Cursors(crSbItemMove), GetCursor());

  // The mark on the screen: black where it stands.
  first->Update();
  RECT wr;
  GetWindowRect(form->Handle(), &wr);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(wr.right - wr.left, wr.bottom - wr.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  SaveAsPng(shot, "customize_drop_mark.png");
  const POINT markOnScreen = ScreenPointOf(first, mark.left + 2, (mark.top + mark.bottom) / 2);
  EXPECT_EQ(clBlack, shot.Canvas()->Pixels(markOnScreen.x - wr.left, markOnScreen.y - wr.top));

  // Past its middle: the item goes after it.
  MoveMouseTo(At(first, 2, 0.8));
  EXPECT_EQ(last.right, first->DropMark().left);
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"Wis", "Zoek", "Open"}), Captions(first));
  EXPECT_TRUE(MarkEmpty(first));
  EXPECT_EQ((std::vector<std::string>{"first"}), ends);
  EXPECT_TRUE(clicks.empty());
}

TEST_F(CustomizeDragTest, AnItemDraggedIntoAnotherToolbarGoesBetweenItsItems) {
  first->BeginCustomize();
  second->BeginCustomize();
  MoveMouseTo(At(first, 1));
  LeftDown();
  MoveMouseTo(At(second, 0, 0.5));
  MoveMouseTo(At(second, 0, 0.9));
  EXPECT_FALSE(MarkEmpty(second));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"Open", "Zoek"}), Captions(first));
  EXPECT_EQ((std::vector<std::string>{"Terug", "Wis", "Verder"}), Captions(second));
}

TEST_F(CustomizeDragTest, OutsideTheToolbarsNothingMovesAndWithoutCustomisingAPressClicks) {
  first->BeginCustomize();
  second->BeginCustomize();
  second->SetCustomizable(false);
  MoveMouseTo(At(first, 0));
  LeftDown();
  // A toolbar that is not Customizable refuses the item.
  MoveMouseTo(At(second, 0));
  EXPECT_EQ(Screen->Cursors(crNo), GetCursor());
  EXPECT_TRUE(MarkEmpty(second));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"Open", "Wis", "Zoek"}), Captions(first));
  EXPECT_EQ((std::vector<std::string>{"Terug", "Verder"}), Captions(second));
  // Its press is swallowed while customising.
  ClickAt(At(second, 1));
  EXPECT_TRUE(clicks.empty());

  // Dropping on its own place changes nothing.
  MoveMouseTo(At(first, 1, 0.3));
  LeftDown();
  MoveMouseTo(At(first, 1, 0.2));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"Open", "Wis", "Zoek"}), Captions(first));

  first->EndCustomize();
  second->EndCustomize();
  ClickAt(At(first, 1));
  EXPECT_TRUE(PumpUntil([&] { return !clicks.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"Wis"}), clicks);
  EXPECT_EQ(nullptr, DragObjectInProgress());
}

}  // namespace
