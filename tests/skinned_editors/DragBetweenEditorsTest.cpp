// Dragging between the wide list box, the skinned edit and the skinned
// label with the real mouse: each starts a drag of its own (automatic, or
// from its mouse-down handler), each is a target that refuses one of the
// others and takes another, the rest of the skinned editors and text
// objects drag the same way, a press that became a drag leaves its control
// neither pushed nor clicked, and a picture of a drag in progress is read
// from the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/ui/ImgList.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/framework_ui/UiFixture.h"
#include "unicode/UniStdCtrls.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Lets go of the mouse button and Escape when a step has not come back
// after two minutes, so that a press caught in a loop that waits for input
// fails the test instead of hanging the program.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, std::chrono::seconds(120), [this] { return stop_; })) return;
          fired = true;
          INPUT in[3]{};
          in[0].type = INPUT_MOUSE;
          in[0].mi.dwFlags = MOUSEEVENTF_LEFTUP;
          in[1].type = in[2].type = INPUT_KEYBOARD;
          in[1].ki.wVk = in[2].ki.wVk = VK_ESCAPE;
          in[2].ki.dwFlags = KEYEVENTF_KEYUP;
          SendInput(3, in, sizeof(INPUT));
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  std::atomic<bool> fired{false};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;
  std::thread thread_;
};

// The dragged row as a picture below and right of the pointer.
class RowPicture : public TDragControlObjectEx {
 public:
  RowPicture(TControl* control, const WideString& text) : TDragControlObjectEx(control), images_(90, 22) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(90, 22);
    TCanvas* c = picture.Canvas();
    c->Brush()->SetColor(clMaroon);
    c->FillRect(RECT{0, 0, 90, 22});
    c->Font()->SetColor(clWhite);
    HDC dc = c->Handle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutW(dc, 4, 2, text.c_str(), static_cast<int>(text.size()));
    images_.AddMasked(&picture, clFuchsia);
    images_.SetDragImage(0, -10, -10);
  }
  TCustomImageList* GetDragImages() override { return &images_; }

 private:
  TDragImageList images_;
};

class DragBetweenEditorsTest : public FormTest {
 protected:
  DragBetweenEditorsTest() : FormTest(460, 200) {}
  void SetUp() override {
    FormTest::SetUp();
    form->SetColor(clBtnFace);
    list = Make<TUniListBox>();
    list->SetName("list");
    list->SetBounds(10, 10, 120, 120);
    for (const wchar_t* s : {L"doopakte.jpg", L"grafsteen \x4E2D.png", L"huwelijk.pdf"}) list->Items()->Add(s);
    edit = Make<TSbEdit>();
    edit->SetName("edit");
    edit->SetBounds(160, 10, 130, 21);
    edit->SetText(WideString(L"C:\\Materiaal"));
    label = Make<TSbLabel>();
    label->SetName("label");
    label->SetAutoSize(false);
    label->SetBounds(320, 10, 120, 60);
    label->SetCaption(WideString(L"Hierheen slepen"));

    for (TControl* c : std::vector<TControl*>{list, edit, label}) Watch(c);
    ShowInFront(form);
  }
  void TearDown() override {
    if (DragObjectInProgress()) CancelDrag();
    LeftUp();
    FormTest::TearDown();
  }
  // Logs the drag events of a control; as a target it takes the drags of
  // the one control Takes names.
  void Watch(TControl* c) {
    c->OnStartDrag = TStartDragEvent([this, c](TObject*, TDragObject*& object) {
      log.push_back("start " + c->Name());
      if (c == list && withPicture) object = new RowPicture(list, list->Items()->Get(list->ItemIndex()));
    });
    c->OnEndDrag = TEndDragEvent([this, c](TObject*, TObject* target, int, int) {
      log.push_back("end " + c->Name() + " on " + NameOf(target));
    });
    c->OnDragOver =
        TDragOverEvent([this, c](TObject* sender, TObject* source, int, int, TDragState state, bool& accept) {
          accept = sender == c && Takes(c) == source;
          if (state == dsDragEnter) log.push_back(c->Name() + (accept ? " takes " : " refuses ") + NameOf(source));
        });
    c->OnDragDrop = TDragDropEvent([this, c](TObject*, TObject* source, int x, int y) {
      log.push_back(c->Name() + " drop from " + NameOf(source));
      dropAt = POINT{x, y};
    });
  }
  enum Start { automatic, fromMouseDown };
  // How a control starts its drag: by itself at the press (the list once
  // the press has chosen the row), or from its mouse-down handler once the
  // pointer has moved past four pixels.
  static void StartBy(TControl* c, Start how) {
    c->SetDragMode(how == automatic ? dmAutomatic : dmManual);
    c->OnMouseDown = TMouseEvent();
    if (how == fromMouseDown)
      c->OnMouseDown = TMouseEvent([c](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button == mbLeft) c->BeginDrag(false, 4);
      });
  }
  // Where a drag of a control starts: the list's second row, or inside;
  // the next press a little to the side, since two presses at one place
  // in quick succession are a double click.
  POINT PressPoint(TControl* c) {
    const int x = (++presses % 2) ? 24 : 48;
    return c == list ? ScreenPointOf(list, x, list->ItemHeight() + 4) : Inside(c, x);
  }
  // Each target takes the drags of one other control and refuses the third.
  TControl* Takes(TControl* target) const {
    if (target == label && labelTakes) return labelTakes;
    if (target == list) return edit;
    if (target == edit) return label;
    return list;
  }
  static std::string NameOf(TObject* o) {
    auto* c = dynamic_cast<TComponent*>(o);
    return c ? c->Name() : o ? "other" : "nothing";
  }
  // A point inside a control away from its edges, in screen coordinates.
  static POINT Inside(TControl* c, int x = 24) { return ScreenPointOf(c, x, 8); }

  TUniListBox* list = nullptr;
  TSbEdit* edit = nullptr;
  TSbLabel* label = nullptr;
  bool withPicture = false;
  int presses = 0;
  TControl* labelTakes = nullptr;
  std::vector<std::string> log;
  POINT dropAt{};
};

TEST_F(DragBetweenEditorsTest, EachControlDragsOverOneThatRefusesIntoOneThatTakes) {
  struct Case {
    TControl* source;
    Start start;
    TControl* refusing;
    TControl* taking;
    // An immediate start asks the control under the pointer, the source itself, first.
    bool asksItselfFirst;
  };
  const std::vector<Case> cases{
      {list, automatic, edit, label, false}, {list, fromMouseDown, edit, label, false},
      {edit, automatic, label, list, true},  {edit, fromMouseDown, label, list, false},
      {label, automatic, list, edit, true},  {label, fromMouseDown, list, edit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + c.source->Name() + (c.start == automatic ? " by itself" : " from its mouse-down"));
    for (TControl* each : std::vector<TControl*>{list, edit, label})
      StartBy(each, each == c.source ? c.start : automatic);
    list->SetItemIndex(0);
    log.clear();
    dropAt = POINT{-1, -1};
    Watchdog watchdog;
    MoveMouseTo(PressPoint(c.source));
    LeftDown();
    ASSERT_TRUE(c.source->Dragging());
    MoveMouseTo(Inside(c.refusing));
    EXPECT_TRUE(DragActive());
    EXPECT_EQ(Screen->Cursors(crNoDrop), GetCursor());
    MoveMouseTo(Inside(c.taking, 30));
    EXPECT_EQ(Screen->Cursors(crDrag), GetCursor());
    LeftUp();
    EXPECT_FALSE(watchdog.fired) << "the drag did not come back";
    EXPECT_FALSE(c.source->Dragging());
    EXPECT_EQ(nullptr, DragObjectInProgress());
    const std::string from = c.source->Name();
    std::vector<std::string> expected{"start " + from};
    if (c.asksItselfFirst) expected.push_back(from + " refuses " + from);
    for (const std::string& line : {c.refusing->Name() + " refuses " + from, c.taking->Name() + " takes " + from,
                                    c.taking->Name() + " drop from " + from, "end " + from + " on " + c.taking->Name()})
      expected.push_back(line);
    EXPECT_EQ(expected, log);
    // The drop point is where the button came up, in the target's client coordinates.
    EXPECT_EQ(30, dropAt.x);
    EXPECT_EQ(8, dropAt.y);
    // The list's press chose the row it dragged, whichever way the drag began.
    if (c.source == list) {
      EXPECT_EQ(1, list->ItemIndex());
    }
  }
}

// A press that turned into a drag is over for the control it began on,
// though the release went to the drag: the label no longer looks pushed,
// the edit selects its whole text again when it is entered, and neither
// counts the press as a click.
TEST_F(DragBetweenEditorsTest, APressThatBecameADragIsOverForItsControl) {
  int clicks = 0;
  for (TControl* each : std::vector<TControl*>{list, edit, label}) {
    StartBy(each, fromMouseDown);
    each->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  }
  struct Case {
    TControl* source;
    TControl* taking;
  };
  for (const Case& c : {Case{label, edit}, Case{edit, list}}) {
    SCOPED_TRACE("from " + c.source->Name());
    Watchdog watchdog;
    MoveMouseTo(PressPoint(c.source));
    LeftDown();
    MoveMouseTo(Inside(c.taking));
    LeftUp();
    EXPECT_FALSE(watchdog.fired) << "the drag did not come back";
    EXPECT_EQ("end " + c.source->Name() + " on " + c.taking->Name(), log.back());
  }
  EXPECT_FALSE(label->Pushed());
  list->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  EXPECT_EQ(0, edit->SelStart());
  EXPECT_EQ(static_cast<int>(edit->Text().size()), edit->SelLength());
  EXPECT_EQ(0, clicks);
}

// The rest of both families drag the same way, dropped on the label: the
// skinned list box, the button and spin edits, and the check box and
// button, whose press that became a drag leaves them neither pushed nor
// clicked (the check box keeps its state).
TEST_F(DragBetweenEditorsTest, TheOtherEditorsAndTextObjectsDragToo) {
  struct Case {
    const char* name;
    TControl* (*make)(TComponent* owner);
    Start start;
  };
  const std::vector<Case> cases{
      {"skinned list",
       [](TComponent* o) -> TControl* {
         auto* c = new TSbListBox(o);
         c->Items()->Add(L"eerste");
         c->Items()->Add(L"tweede");
         return c;
       },
       automatic},
      {"button edit", [](TComponent* o) -> TControl* { return new TSbButtonEdit(o); }, fromMouseDown},
      {"spin edit", [](TComponent* o) -> TControl* { return new TSbSpinEdit(o); }, automatic},
      {"check box",
       [](TComponent* o) -> TControl* {
         auto* c = new TSbCheckBox(o);
         c->SetCaption(WideString(L"Aangevinkt"));
         return c;
       },
       fromMouseDown},
      {"button",
       [](TComponent* o) -> TControl* {
         auto* c = new TSbButton(o);
         c->SetCaption(WideString(L"Knop"));
         return c;
       },
       fromMouseDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TControl* source = c.make(form);
    std::string name = c.name;
    std::erase(name, ' ');
    source->SetName(name);
    source->SetParent(form);
    source->SetBounds(160, 60, 130, 60);
    int clicks = 0;
    source->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
    Watch(source);
    StartBy(source, c.start);
    labelTakes = source;
    log.clear();
    {
      Watchdog watchdog;
      MoveMouseTo(ScreenPointOf(source, (++presses % 2) ? 20 : 40, 8));
      LeftDown();
      EXPECT_TRUE(source->Dragging());
      MoveMouseTo(Inside(label, 30));
      EXPECT_EQ(Screen->Cursors(crDrag), GetCursor());
      LeftUp();
      EXPECT_FALSE(watchdog.fired) << "the drag did not come back";
    }
    const std::string from = source->Name();
    std::vector<std::string> expected{"start " + from};
    // An immediate start asks the control under the pointer first.
    if (c.start == automatic && !dynamic_cast<TCustomListBox*>(source)) expected.push_back(from + " refuses " + from);
    for (const std::string& line : {"label takes " + from, "label drop from " + from, "end " + from + " on label"})
      expected.push_back(line);
    EXPECT_EQ(expected, log);
    EXPECT_EQ(0, clicks);
    if (auto* text = dynamic_cast<TSbTextObject*>(source)) {
      EXPECT_FALSE(text->Pushed());
    }
    if (auto* box = dynamic_cast<TSbCheckBox*>(source)) {
      EXPECT_EQ(cbUnchecked, box->State());
    }
    delete source;
    Application->ProcessMessages();
  }
}

TEST_F(DragBetweenEditorsTest, ReleasedOverTheOneThatRefusesNothingIsDropped) {
  struct Case {
    TControl* source;
    TControl* refusing;
  };
  for (const Case& c : {Case{list, edit}, Case{edit, label}, Case{label, list}}) {
    SCOPED_TRACE("from " + c.source->Name());
    for (TControl* each : std::vector<TControl*>{list, edit, label}) StartBy(each, fromMouseDown);
    log.clear();
    Watchdog watchdog;
    MoveMouseTo(PressPoint(c.source));
    LeftDown();
    MoveMouseTo(Inside(c.refusing));
    LeftUp();
    EXPECT_FALSE(watchdog.fired) << "the drag did not come back";
    EXPECT_EQ(
        (std::vector<std::string>{"start " + c.source->Name(), c.refusing->Name() + " refuses " + c.source->Name(),
                                  "end " + c.source->Name() + " on nothing"}),
        log);
  }
  // A plain click on the edit whose mouse-down handler begins a drag is
  // still a click: the edit takes the focus and no drag is left running.
  log.clear();
  ClickAt(Inside(edit));
  EXPECT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  EXPECT_FALSE(DragActive());
  EXPECT_EQ(nullptr, DragObjectInProgress());
  EXPECT_EQ((std::vector<std::string>{"start edit", "end edit on nothing"}), log);
}

// The drag as the user sees it: a row of the list carried over the label
// that takes it, its picture beside the pointer, read from the X server.
TEST_F(DragBetweenEditorsTest, APictureOfARowCarriedOverTheLabel) {
  StartBy(list, automatic);
  withPicture = true;
  Watchdog watchdog;
  MoveMouseTo(PressPoint(list));
  LeftDown();
  const POINT over = Inside(label, 30);
  MoveMouseTo(over);
  ASSERT_TRUE(DragActive());
  EXPECT_EQ(Screen->Cursors(crDrag), GetCursor());
  ASSERT_TRUE(SaveRootWindowPng("editors_drag_root.png"));
  TPNGObject root;
  root.LoadFromFile("editors_drag_root.png");
  // The picture (90 x 22) sits ten pixels right of and below the pointer:
  // its corners are on the screen there, and beyond it the label shows.
  for (const POINT corner : {POINT{11, 11}, POINT{98, 11}, POINT{11, 30}, POINT{98, 30}})
    EXPECT_EQ(RGB(128, 0, 0), static_cast<COLORREF>(root.ReadPixel(over.x + corner.x, over.y + corner.y)))
        << corner.x << "," << corner.y;
  EXPECT_NE(RGB(128, 0, 0), static_cast<COLORREF>(root.ReadPixel(over.x + 12, over.y + 40)));
  EXPECT_NE(RGB(128, 0, 0), static_cast<COLORREF>(root.ReadPixel(over.x + 104, over.y + 20)));
  LeftUp();
  EXPECT_FALSE(watchdog.fired) << "the drag did not come back";
  EXPECT_EQ((std::vector<std::string>{"start list", "label takes list", "label drop from list", "end list on label"}),
            log);
}

}  // namespace
