// Dragging rows between skinned list boxes with the real mouse: the inner
// lists' drag settings and events set through the outer boxes, one box
// refusing the drag and another taking the row, and a picture of the
// drag in progress taken from the screen.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/ui/ImgList.h"
#include "imaging/PngImage.h"
#include "skin/controls/SkinListBox.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

using LB = TskSkinListBox;

// The dragged row as a picture beside the pointer.
class RowDragObject : public TDragControlObjectEx {
 public:
  RowDragObject(TControl* control, const AnsiString& text) : TDragControlObjectEx(control), images_(96, 18) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(96, 18);
    TCanvas* c = picture.Canvas();
    c->Brush()->SetColor(clNavy);
    c->FillRect(RECT{0, 0, 96, 18});
    c->Font()->SetColor(clWhite);
    c->TextOut(4, 2, text);
    images_.AddMasked(&picture, clFuchsia);
    images_.SetDragImage(0, -12, -12);
  }
  TCustomImageList* GetDragImages() override { return &images_; }

 private:
  TDragImageList images_;
};

class ListBoxDragTest : public SkinControlsTest {
 protected:
  void SetUp() override {
    SkinControlsTest::SetUp();
    form->SetColor(clBtnFace);
    from = Make<LB>(10, 10, 110, 140);
    to = Make<LB>(140, 10, 110, 140);
    closed = Make<LB>(270, 10, 110, 140);
    for (const char* s : {"voorouders.jpg", "akte 1788.tif", "kerkboek.pdf", "stamboom.ged"}) from->Items()->Add(s);
    to->Items()->Add("bewaard.jpg");
    closed->Items()->Add("alleen lezen");
    from->SetListBoxDragMode(dmAutomatic);
    from->SetOnListBoxStartDrag(TStartDragEvent([this](TObject* sender, TDragObject*& object) {
      log.push_back("start");
      auto* inner = static_cast<TskListBox*>(sender);
      object = new RowDragObject(inner, static_cast<TCustomListBox*>(inner)->Items()->Get(inner->ItemIndex()));
    }));
    from->SetOnListBoxEndDrag(TEndDragEvent([this](TObject*, TObject* target, int, int) {
      log.push_back(target == to->InnerList() ? "end on to" : target ? "end on other" : "end on nothing");
    }));
    // The closed box refuses every drag; the other takes rows of the first.
    closed->SetOnListBoxDragOver(
        TDragOverEvent([this](TObject*, TObject*, int, int, TDragState state, bool& accept) {
          if (state == dsDragEnter) log.push_back("closed refuses");
          accept = false;
        }));
    to->SetOnListBoxDragOver(TDragOverEvent([this](TObject* sender, TObject* source, int, int, TDragState state,
                                                   bool& accept) {
      accept = source == from->InnerList() && sender == to->InnerList();
      if (state == dsDragEnter) log.push_back(accept ? "to accepts" : "to refuses");
    }));
    to->SetOnListBoxDragDrop(TDragDropEvent([this](TObject*, TObject* source, int, int y) {
      auto* src = static_cast<TskListBox*>(source);
      const int row = src->ItemIndex();
      // Inserted at the row under the pointer, or at the end.
      const int at = std::min(y / to->InnerList()->ItemHeight(), to->Items()->Count());
      // The inner list's rows are wide: the row moves with every letter.
      to->WideItems()->Insert(at, src->Items()->Get(row));
      src->Items()->Delete(row);
      log.push_back("dropped");
    }));
    ShowInFront(form);
  }
  void TearDown() override {
    if (DragObjectInProgress()) CancelDrag();
    SkinControlsTest::TearDown();
  }
  // A point of a row of a box on the screen.
  static POINT Row(LB* box, int row) {
    TskListBox* inner = box->InnerList();
    return ScreenPointOf(inner, 30, row * inner->ItemHeight() + inner->ItemHeight() / 2);
  }
  LB* from = nullptr;
  LB* to = nullptr;
  LB* closed = nullptr;
  std::vector<std::string> log;
};

TEST_F(ListBoxDragTest, TheDragSettingsAndEventsAreTheInnerLists) {
  EXPECT_EQ(dmAutomatic, from->InnerList()->DragMode());
  EXPECT_EQ(dmManual, to->ListBoxDragMode());
  from->SetListBoxDragCursor(crMultiDrag);
  EXPECT_EQ(crMultiDrag, from->InnerList()->DragCursor());
  from->SetListBoxDragKind(dkDock);
  EXPECT_EQ(dkDock, from->InnerList()->DragKind());
  EXPECT_TRUE(static_cast<bool>(to->OnListBoxDragDrop()));
  EXPECT_TRUE(static_cast<bool>(to->InnerList()->OnDragDrop));
  EXPECT_FALSE(static_cast<bool>(to->OnDragDrop));
}

TEST_F(ListBoxDragTest, ARowDraggedOverARefusingBoxIntoAnAcceptingOneMovesThere) {
  // The press selects the row; the drag starts once the pointer moves.
  MoveMouseTo(Row(from, 1));
  LeftDown();
  EXPECT_EQ(1, from->ItemIndex());
  EXPECT_TRUE(from->InnerList()->Dragging());
  EXPECT_FALSE(DragActive());
  MoveMouseTo(Row(closed, 0));
  EXPECT_TRUE(DragActive());
  EXPECT_EQ(Screen->Cursors(crNoDrop), GetCursor());
  MoveMouseTo(Row(to, 1));
  EXPECT_EQ(Screen->Cursors(crDrag), GetCursor());

  // The drag as the user sees it: the row's picture beside the pointer.
  RECT formRect;
  GetWindowRect(form->Handle(), &formRect);
  const int w = formRect.right - formRect.left + 40, h = formRect.bottom - formRect.top + 20;
  TestDib shot(w, h);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Dc(), 0, 0, w, h, screen, formRect.left, formRect.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  SaveDib(shot, "listbox_drag_screen.png");
  // The picture sits 12 pixels right of and below the pointer.
  const POINT p = Row(to, 1);
  EXPECT_EQ(RGB(0, 0, 128), shot.At(p.x - formRect.left + 14, p.y - formRect.top + 14));
  // The same on the display itself, read from the X server's root window.
  ASSERT_TRUE(SaveRootWindowPng("listbox_drag_root.png"));
  TPNGObject root;
  root.LoadFromFile("listbox_drag_root.png");
  EXPECT_EQ(RGB(0, 0, 128), static_cast<COLORREF>(root.ReadPixel(p.x + 14, p.y + 14)));
  // Outside the picture, the accepting box's row shows through.
  EXPECT_NE(RGB(0, 0, 128), static_cast<COLORREF>(root.ReadPixel(p.x + 14, p.y + 40)));

  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"start", "closed refuses", "to accepts", "dropped", "end on to"}), log);
  EXPECT_EQ(3, from->Items()->Count());
  ASSERT_EQ(2, to->Items()->Count());
  EXPECT_EQ("akte 1788.tif", to->Items()->Get(1));
  EXPECT_EQ(1, closed->Items()->Count());
}

TEST_F(ListBoxDragTest, ARowReleasedOverTheRefusingBoxStays) {
  MoveMouseTo(Row(from, 2));
  LeftDown();
  MoveMouseTo(Row(closed, 0));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"start", "closed refuses", "end on nothing"}), log);
  EXPECT_EQ(4, from->Items()->Count());
  EXPECT_EQ(1, closed->Items()->Count());
  // A plain click is no drag: it selects and ends at once.
  log.clear();
  ClickAt(Row(from, 3));
  EXPECT_EQ(3, from->ItemIndex());
  EXPECT_EQ((std::vector<std::string>{"start", "end on nothing"}), log);
}

}  // namespace
