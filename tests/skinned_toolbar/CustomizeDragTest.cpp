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
    RegisterSbCursors();  // as the program's start does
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
  EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), "CZMOVE"), GetCursor());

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

// The item-drag cursors are the program's own pictures, not the arrow: the
// moving one carries a dashed frame, the refusing one a crossed-out frame,
// both under an arrow whose tip is the hot spot.
TEST(ItemDragCursorsTest, TheScreenHasTheProgramsMoveAndCancelCursors) {
  RegisterSbCursors();
  HINSTANCE program = GetModuleHandleA(nullptr);
  // What a cursor shows at a point over white and over black: 'w' white,
  // 'b' black, '.' the background through it.
  auto look = [](HCURSOR cursor, int x, int y) {
    TBitmap onWhite, onBlack;
    for (TBitmap* b : {&onWhite, &onBlack}) {
      b->SetPixelFormat(pf24bit);
      b->SetSize(32, 32);
      b->Canvas()->Brush()->SetColor(b == &onWhite ? clWhite : clBlack);
      b->Canvas()->FillRect(RECT{0, 0, 32, 32});
      DrawIconEx(b->Canvas()->Handle(), 0, 0, cursor, 32, 32, 0, nullptr, DI_NORMAL);
    }
    GdiFlush();
    const TColor w = onWhite.Canvas()->Pixels(x, y), k = onBlack.Canvas()->Pixels(x, y);
    return w != k ? '.' : w == clWhite ? 'w' : w == clBlack ? 'b' : '?';
  };
  const struct {
    TCursor index;
    const char* name;
    char frameCorner, nextToCorner, frameMiddle;
  } cases[] = {{crSbItemMove, "CZMOVE", 'b', 'w', '.'}, {crSbItemCancel, "CZCANCEL", 'b', 'b', 'b'}};
  TBitmap sheet;
  sheet.SetPixelFormat(pf24bit);
  sheet.SetSize(96, 40);
  sheet.Canvas()->Brush()->SetColor(static_cast<TColor>(0x00C08040));
  sheet.Canvas()->FillRect(RECT{0, 0, 96, 40});
  int left = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HCURSOR cursor = Screen->Cursors(c.index);
    EXPECT_EQ(LoadCursorA(program, c.name), cursor);
    EXPECT_NE(Screen->Cursors(crDefault), cursor);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(0u, info.xHotspot);
    EXPECT_EQ(0u, info.yHotspot);
    EXPECT_EQ('b', look(cursor, 0, 0));   // the arrow's tip
    EXPECT_EQ('w', look(cursor, 1, 5));   // its white body
    EXPECT_EQ('.', look(cursor, 20, 5));  // clear beside it
    EXPECT_EQ(c.frameCorner, look(cursor, 8, 19));
    EXPECT_EQ(c.nextToCorner, look(cursor, 9, 19));
    EXPECT_EQ(c.frameMiddle, look(cursor, 15, 25));
    DrawIconEx(sheet.Canvas()->Handle(), left, 4, cursor, 32, 32, 0, nullptr, DI_NORMAL);
    left += 40;
  }
  SaveAsPng(sheet, "item_drag_cursors.png");
  // Registering again keeps the cursors the screen has.
  const HCURSOR move = Screen->Cursors(crSbItemMove);
  RegisterSbCursors();
  EXPECT_EQ(move, Screen->Cursors(crSbItemMove));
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
