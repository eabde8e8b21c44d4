// Dragging controls with the real mouse: automatic and deferred starts,
// targets that accept or refuse, the cursor that says which, the drop and
// the end the source hears, Escape and a source that goes away. Also the
// other things the framework tells every control: settings changes and
// the reading order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Entries, leaves, drops and ends in order; moves only counted (the
// system may add a pointer move of its own now and then).
struct DragLog {
  std::vector<std::string> lines;
  int moves = 0;
  void Add(const std::string& s) {
    if (s.find(" move ") != std::string::npos)
      ++moves;
    else
      lines.push_back(s);
  }
};

const char* StateName(TDragState s) {
  return s == dsDragEnter ? "enter" : s == dsDragLeave ? "leave" : "move";
}

class DragDropTest : public FormTest {
 protected:
  DragDropTest() : FormTest(420, 240) {}
  void SetUp() override {
    FormTest::SetUp();
    source = Make<TPanel>();
    source->SetName("source");
    source->SetBounds(10, 10, 100, 80);
    accepting = Make<TPanel>();
    accepting->SetName("accepting");
    accepting->SetBounds(150, 10, 100, 80);
    refusing = Make<TPanel>();
    refusing->SetName("refusing");
    refusing->SetBounds(290, 10, 100, 80);
    paintBox = Make<TPaintBox>();
    paintBox->SetBounds(150, 120, 100, 60);
    for (TControl* t : std::vector<TControl*>{accepting, refusing, paintBox}) {
      const bool accepts = t != refusing;
      t->OnDragOver = TDragOverEvent([this, t, accepts](TObject*, TObject* src, int, int, TDragState state,
                                                         bool& accept) {
        log.Add(Name(t) + " " + StateName(state) + " from " + Name(src));
        accept = accepts;
      });
      t->OnDragDrop = TDragDropEvent([this, t](TObject*, TObject* src, int x, int y) {
        log.Add(Name(t) + " drop from " + Name(src));
        dropAt = POINT{x, y};
      });
    }
    source->OnEndDrag = TEndDragEvent([this](TObject*, TObject* target, int, int) {
      log.Add("end on " + (target ? Name(target) : std::string("nothing")));
    });
    ShowInFront(form);
  }
  void TearDown() override {
    if (DragObjectInProgress()) CancelDrag();
    FormTest::TearDown();
  }
  static std::string Name(TObject* o) {
    if (auto* c = dynamic_cast<TComponent*>(o); c && !c->Name().empty()) return c->Name();
    if (dynamic_cast<TPaintBox*>(o)) return "paintbox";
    return o ? "parcel" : "none";
  }
  POINT Centre(TControl* c) { return ScreenPointOf(c, c->Width() / 2, c->Height() / 2); }
  HCURSOR CursorOf(TCursor c) { return Screen->Cursors(c); }

  TPanel* source = nullptr;
  TPanel* accepting = nullptr;
  TPanel* refusing = nullptr;
  TPaintBox* paintBox = nullptr;
  DragLog log;
  POINT dropAt{};
};

TEST_F(DragDropTest, AnAutomaticDragAsksEachTargetAndDropsWhereAccepted) {
  source->SetDragMode(dmAutomatic);
  MoveMouseTo(Centre(source));
  LeftDown();
  ASSERT_TRUE(source->Dragging());
  // Over a target that refuses: asked on entry and on each move, cursor "no drop".
  MoveMouseTo(Centre(refusing));
  EXPECT_EQ(CursorOf(crNoDrop), GetCursor());
  MoveMouseTo(ScreenPointOf(refusing, 60, 40));
  // Over one that accepts: the one before hears that the drag left it.
  MoveMouseTo(ScreenPointOf(accepting, 30, 20));
  EXPECT_EQ(CursorOf(crDrag), GetCursor());
  EXPECT_TRUE(DragActive());
  LeftUp();
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(nullptr, DragObjectInProgress());
  const std::vector<std::string> expected{"refusing enter from source", "refusing leave from source",
                                          "accepting enter from source", "accepting drop from source",
                                          "end on accepting"};
  EXPECT_EQ(expected, log.lines);
  EXPECT_GE(log.moves, 1);
  // The drop point is in the target's client coordinates.
  EXPECT_EQ(30, dropAt.x);
  EXPECT_EQ(20, dropAt.y);
}

TEST_F(DragDropTest, ReleasingOverARefusingTargetOrNowhereDropsNothing) {
  source->SetDragMode(dmAutomatic);
  MoveMouseTo(Centre(source));
  LeftDown();
  MoveMouseTo(Centre(refusing));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"refusing enter from source", "refusing leave from source", "end on nothing"}),
            log.lines);

  // A windowless target is found under the pointer too; leaving it for
  // the form (no handler: refuses) and releasing there ends on nothing.
  log.lines.clear();
  MoveMouseTo(Centre(source));
  LeftDown();
  MoveMouseTo(Centre(paintBox));
  EXPECT_EQ(CursorOf(crDrag), GetCursor());
  MoveMouseTo(ScreenPointOf(form, 380, 200));
  EXPECT_EQ(CursorOf(crNoDrop), GetCursor());
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"paintbox enter from source", "paintbox leave from source", "end on nothing"}),
            log.lines);
}

TEST_F(DragDropTest, ADeferredDragStartsOnlyPastItsThresholdAndEscapeCancels) {
  source->OnMouseDown = TMouseEvent([this](TObject*, TMouseButton, TShiftState, int, int) { source->BeginDrag(false, 6); });
  const POINT start = Centre(source);
  MoveMouseTo(start);
  LeftDown();
  EXPECT_TRUE(source->Dragging());
  EXPECT_FALSE(DragActive());
  MoveMouseTo(POINT{start.x + 4, start.y + 3});
  EXPECT_FALSE(DragActive());
  EXPECT_TRUE(log.lines.empty());
  MoveMouseTo(Centre(accepting));
  EXPECT_TRUE(DragActive());
  // Escape from the keyboard ends the drag without a drop.
  INPUT keys[2]{};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
  EXPECT_TRUE(PumpUntil([&] { return !source->Dragging(); }));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"accepting enter from source", "accepting leave from source", "end on nothing"}),
            log.lines);
}

// A drag object of the program's own: targets see it as the source, its
// cursor is used, and the framework frees it at the end.
class Parcel : public TDragObjectEx {
 public:
  explicit Parcel(bool* freed) : freed_(freed) {}
  ~Parcel() override { *freed_ = true; }
  TCursor GetDragCursor(bool accepted, int, int) override { return accepted ? TCursor(crHandPoint) : TCursor(crNo); }
  void Finished(TObject* target, int, int, bool accepted) override {
    finishedOn = target;
    finishedAccepted = accepted;
  }
  static inline TObject* finishedOn = nullptr;
  static inline bool finishedAccepted = false;

 private:
  bool* freed_;
};

TEST_F(DragDropTest, AnObjectFromOnStartDragIsTheSourceAndIsFreedAtTheEnd) {
  bool freed = false;
  Parcel* made = nullptr;
  source->SetDragMode(dmAutomatic);
  source->OnStartDrag = TStartDragEvent([&](TObject*, TDragObject*& object) { object = made = new Parcel(&freed); });
  TObject* seen = nullptr;
  accepting->OnDragOver = TDragOverEvent([&](TObject*, TObject* src, int, int, TDragState, bool& accept) {
    seen = src;
    accept = true;
  });
  MoveMouseTo(Centre(source));
  LeftDown();
  EXPECT_EQ(made, DragObjectInProgress());
  MoveMouseTo(Centre(accepting));
  EXPECT_EQ(made, seen);
  EXPECT_EQ(CursorOf(crHandPoint), GetCursor());
  LeftUp();
  EXPECT_TRUE(freed);
  EXPECT_EQ(accepting, Parcel::finishedOn);
  EXPECT_TRUE(Parcel::finishedAccepted);
  // Not a control drag: the source control hears nothing.
  EXPECT_EQ((std::vector<std::string>{"accepting drop from parcel"}), log.lines);
}

TEST_F(DragDropTest, ASourceFreedDuringTheDragEndsIt) {
  source->SetDragMode(dmAutomatic);
  MoveMouseTo(Centre(source));
  LeftDown();
  MoveMouseTo(Centre(accepting));
  ASSERT_TRUE(DragActive());
  delete source;
  source = nullptr;
  EXPECT_EQ(nullptr, DragObjectInProgress());
  MoveMouseTo(Centre(refusing));
  LeftUp();
  EXPECT_EQ((std::vector<std::string>{"accepting enter from source", "accepting leave from source"}), log.lines);
}

// ---- settings changes ------------------------------------------------------------------

class SettingsLog : public TPanel {
 public:
  using TPanel::TPanel;
  std::vector<std::pair<UINT, WPARAM>> heard;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_WININICHANGE || m.Msg == CM_FONTCHANGE || m.Msg == CM_SYSCOLORCHANGE) heard.emplace_back(m.Msg, m.WParam);
    TPanel::WndProc(m);
  }
};

TEST_F(DragDropTest, WindowsSettingChangesReachEveryControlBelowTheForms) {
  auto* outer = Make<SettingsLog>();
  auto* inner = new SettingsLog(form);
  inner->SetParent(outer);
  auto* sibling = Make<SettingsLog>();
  SendMessageA(Application->Handle(), WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
  SendMessageA(Application->Handle(), WM_FONTCHANGE, 0, 0);
  for (SettingsLog* l : {outer, inner, sibling}) {
    ASSERT_EQ(2u, l->heard.size());
    EXPECT_EQ(CM_WININICHANGE, l->heard[0].first);
    EXPECT_EQ(static_cast<WPARAM>(SPI_SETNONCLIENTMETRICS), l->heard[0].second);
    EXPECT_EQ(CM_FONTCHANGE, l->heard[1].first);
  }
}

// ---- reading order -----------------------------------------------------------------------

TEST_F(DragDropTest, ReadingOrderFollowsTheParentAndNeedsAMiddleEastSystem) {
  TSeamGuard seams;
  bool middleEast = true;
  Seams().MiddleEast = [&] { return middleEast; };
  auto* edit = new TEdit(form);
  edit->SetParent(source);
  edit->HandleNeeded();
  source->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(bdRightToLeft, edit->BiDiMode());
  EXPECT_TRUE(edit->ParentBiDiMode());
  const LONG ex = GetWindowLongA(edit->Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_RTLREADING);
  EXPECT_TRUE(ex & WS_EX_LEFTSCROLLBAR);
  EXPECT_TRUE(ex & WS_EX_RIGHT);
  struct Case {
    TBiDiMode mode;
    UINT in, out;
  };
  for (const Case& c : {Case{bdRightToLeft, DT_LEFT, DT_RIGHT | DT_RTLREADING},
                        Case{bdRightToLeft, DT_RIGHT, DT_LEFT | DT_RTLREADING},
                        Case{bdRightToLeft, DT_CENTER, DT_CENTER | DT_RTLREADING},
                        Case{bdRightToLeftNoAlign, DT_LEFT, DT_LEFT | DT_RTLREADING},
                        Case{bdRightToLeftReadingOnly, DT_RIGHT, DT_RIGHT | DT_RTLREADING},
                        Case{bdLeftToRight, DT_LEFT, DT_LEFT}}) {
    edit->SetBiDiMode(c.mode);
    EXPECT_EQ(c.out, edit->DrawTextBiDiModeFlags(c.in)) << c.mode << " " << c.in;
  }
  EXPECT_FALSE(edit->ParentBiDiMode());
  // Set apart, it no longer follows the parent.
  source->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(bdLeftToRight, edit->BiDiMode());  // the last case set it so
  source->SetBiDiMode(bdRightToLeftNoAlign);
  EXPECT_EQ(bdLeftToRight, edit->BiDiMode());
  // Outside a Middle East system the mode is kept but means nothing.
  middleEast = false;
  edit->SetBiDiMode(bdRightToLeft);
  EXPECT_FALSE(edit->UseRightToLeftReading());
  EXPECT_EQ(static_cast<UINT>(DT_LEFT), edit->DrawTextBiDiModeFlags(DT_LEFT));
}

// ---- help ----------------------------------------------------------------------------------

TEST_F(DragDropTest, HelpRequestsGoToOnHelp) {
  std::vector<std::pair<WORD, intptr_t>> asked;
  Application->OnHelp = THelpEvent([&](WORD command, intptr_t data, bool&) {
    asked.emplace_back(command, data);
    return true;
  });
  auto restore = ScopeExit([] { Application->OnHelp = THelpEvent(); });
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXTPOPUP, 42));
  EXPECT_EQ(1, Application->HelpContext(7));
  EXPECT_EQ((std::vector<std::pair<WORD, intptr_t>>{{HELP_CONTEXTPOPUP, 42}, {HELP_CONTEXT, 7}}), asked);
  Application->OnHelp = THelpEvent();
  EXPECT_FALSE(Application->HelpCommand(HELP_CONTEXTPOPUP, 42));
}

}  // namespace
