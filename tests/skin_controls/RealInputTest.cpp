// The skinned scroll bar, speed button and up-down driven with the real
// mouse: SendInput presses and moves, and the message loop carries what
// follows to the controls, as it does for the user.
#include <functional>
#include <string>
#include <vector>

#include "framework/base/Guards.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "tests/common/RealInput.h"
#include "unicode/UniForms.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class RealInputTest : public SkinControlsTest {
 protected:
  void SetUp() override {
    SkinControlsTest::SetUp();
    ShowInFront(form);
  }
  void TearDown() override {
    // No button stays held for the next test.
    SendMouse(MOUSEEVENTF_LEFTUP);
    ParkPointer();
    SkinControlsTest::TearDown();
  }
};

}  // namespace

TEST_F(RealInputTest, ScrollBarStepsPagesAndDragsWithTheMouse) {
  using SB = TskSkinScrollBar;
  struct Case {
    const char* what;
    int pressX;            // where the button goes down
    std::vector<int> via;  // where the pointer moves while held
    int position;          // afterwards; -1: checked by the case itself
    int pageUps, pageDowns, lastChanges;
  };
  // 200 wide: arrows 1..17 and 183..199, track 17..183; at 50 the thumb is 92..108.
  const Case cases[] = {
      {"up arrow", 190, {}, 51, 0, 0, 0},
      {"down arrow", 8, {}, 49, 0, 0, 0},
      {"track after the thumb", 150, {}, 60, 0, 1, 0},
      {"track before the thumb", 40, {}, 40, 1, 0, 0},
      // The thumb travels 150 pixels for 100 steps: 40 pixels is 26 or 27.
      {"thumb dragged", 100, {120, 140}, -1, 0, 0, 1},
      {"thumb dragged past the end", 100, {300}, 100, 0, 0, 1},
      {"thumb dragged back past the start", 100, {150, -5}, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* b = Make<SB>(10, 10, 200, 19);
    b->SetScrollParams(0, 100, 0, 50);
    b->SetLargeChange(10);
    std::vector<int> changes;
    int pageUps = 0, pageDowns = 0, lastChanges = 0;
    b->OnChange = [&](TObject*) { changes.push_back(b->Position()); };
    b->OnPageUp = [&](TObject*) { ++pageUps; };
    b->OnPageDown = [&](TObject*) { ++pageDowns; };
    b->OnLastChange = [&](TObject*) { ++lastChanges; };
    form->Update();
    if (c.via.empty()) {
      ClickAt(ScreenPointOf(b, c.pressX, 9));
    } else {
      MoveMouseTo(ScreenPointOf(b, c.pressX, 9));
      LeftDown();
      EXPECT_TRUE(b->Dragging());
      for (int x : c.via) MoveMouseTo(ScreenPointOf(b, x, 9));
      LeftUp();
      EXPECT_FALSE(b->Dragging());
    }
    ASSERT_TRUE(PumpUntil([&] { return b->RepeatMode() == SB::rmNone; }));
    if (c.position >= 0) {
      EXPECT_EQ(c.position, b->Position());
    } else {
      EXPECT_GE(b->Position(), 76);
      EXPECT_LE(b->Position(), 77);
    }
    // Every change was told, the last one with the final position.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(b->Position(), changes.back());
    EXPECT_EQ(c.pageUps, pageUps);
    EXPECT_EQ(c.pageDowns, pageDowns);
    EXPECT_EQ(c.lastChanges, lastChanges);
    delete b;
  }
}

// A scroll bar that counts the command notifications reaching its
// default handling.
class CommandCountingBar : public TskSkinScrollBar {
 public:
  using TskSkinScrollBar::TskSkinScrollBar;
  int commands = 0;
  void DefaultHandler(TMessage& m) override {
    if (m.Msg == CN_COMMAND) ++commands;
    TskSkinScrollBar::DefaultHandler(m);
  }
};

TEST_F(RealInputTest, AClickThatFocusesTheScrollBarIgnoresTheCommandsOfTheFocusChange) {
  auto* edit = Make<TEdit>(10, 40, 100, 21);
  auto* b = Make<CommandCountingBar>(10, 10, 200, 19);
  b->SetCanFocused(true);
  b->SetScrollParams(0, 100, 0, 50);
  // While the focus moves to the bar, a command notification comes back
  // to it through its parent, as the notifications of a focus change do.
  int sentWhileFocusing = 0;
  b->SetWindowProc(TWndMethod([&, b](TMessage& m) {
    b->WndProc(m);
    if (m.Msg == WM_SETFOCUS) {
      ++sentWhileFocusing;
      SendMessage(form->Handle(), WM_COMMAND, MAKEWPARAM(0, 0), reinterpret_cast<LPARAM>(b->Handle()));
    }
  }));
  form->Update();
  edit->SetFocus();
  ASSERT_TRUE(edit->Focused());
  ClickAt(ScreenPointOf(b, 190, 9));  // the up arrow
  ASSERT_TRUE(PumpUntil([&] { return b->RepeatMode() == TskSkinScrollBar::rmNone; }));
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(1, sentWhileFocusing);
  EXPECT_EQ(0, b->commands);
  // The click itself went on once the focus was there.
  EXPECT_EQ(51, b->Position());
  // Once focused, the bar's commands take their usual way again.
  SendMessage(form->Handle(), WM_COMMAND, MAKEWPARAM(0, 0), reinterpret_cast<LPARAM>(b->Handle()));
  EXPECT_EQ(1, b->commands);
  ClickAt(ScreenPointOf(b, 190, 9));
  ASSERT_TRUE(PumpUntil([&] { return b->RepeatMode() == TskSkinScrollBar::rmNone; }));
  EXPECT_EQ(52, b->Position());
  EXPECT_EQ(1, sentWhileFocusing);
}

TEST_F(RealInputTest, SpeedButtonClicksGroupsAndHoverWithTheMouse) {
  using SB = TskSkinSpeedButton;
  struct Case {
    const char* what;
    bool allowAllUp;
    std::vector<int> clicks;                 // the buttons clicked in turn (-1: pressed, released beside)
    std::vector<std::vector<bool>> downs;    // the down states after each step
    int clickCount;
  };
  const Case cases[] = {
      {"a group keeps one down", false, {0, 1, 1}, {{true, false, false}, {false, true, false}, {false, true, false}}, 2},
      {"all up allowed", true, {0, 0, 2}, {{true, false, false}, {false, false, false}, {false, false, true}}, 3},
      {"released beside the button", false, {-1}, {{false, false, false}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SB*> buttons;
    int clicks = 0;
    for (int i = 0; i < 3; ++i) {
      SB* b = Make<SB>(20 + 40 * i, 60, 30, 30);
      // The last case's buttons stand alone; a press outside the group
      // goes down and comes up again.
      if (c.clicks.front() >= 0) b->SetGroupIndex(1);
      b->SetAllowAllUp(c.allowAllUp);
      b->OnClick = [&](TObject*) { ++clicks; };
      buttons.push_back(b);
    }
    form->Update();
    // Hover: the pointer over a button, and away again. The application
    // tells a windowless control about the pointer when its queue runs dry,
    // as its message loop does.
    auto idleUntil = [](const std::function<bool()>& done) {
      return PumpUntil([&] {
        Application->DoIdle();
        return done();
      });
    };
    MoveMouseTo(ScreenPointOf(buttons[1], 15, 15));
    EXPECT_TRUE(idleUntil([&] { return buttons[1]->MouseInControl(); }));
    EXPECT_FALSE(buttons[0]->MouseInControl());
    ParkPointer();
    EXPECT_TRUE(idleUntil([&] { return !buttons[1]->MouseInControl(); }));

    for (size_t step = 0; step < c.clicks.size(); ++step) {
      const int which = c.clicks[step];
      if (which >= 0) {
        ClickAt(ScreenPointOf(buttons[static_cast<size_t>(which)], 15, 15));
      } else {
        MoveMouseTo(ScreenPointOf(buttons[0], 15, 15));
        LeftDown();
        EXPECT_TRUE(buttons[0]->Down());  // pressed in while held
        MoveMouseTo(ScreenPointOf(buttons[0], 15, 150));
        LeftUp();
      }
      for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(c.downs[step][i], buttons[i]->Down()) << "step " << step << ", button " << i;
    }
    EXPECT_EQ(c.clickCount, clicks);
    for (SB* b : buttons) delete b;
    ParkPointer();
  }
}

TEST_F(RealInputTest, UpDownStepsAndRepeatsWhileHeld) {
  using UD = TskSkinUpDown;
  struct Case {
    const char* what;
    int x;      // the half pressed: right increases, left decreases
    bool hold;  // held until it has repeated, or clicked
    int direction;
  };
  const Case cases[] = {
      {"click on the upper half", 20, false, +1},
      {"click on the lower half", 5, false, -1},
      {"held on the upper half", 20, true, +1},
      {"held on the lower half", 5, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* u = Make<UD>(250, 60);
    u->SetPosition(50);
    std::vector<int> changes;
    int ups = 0, downs = 0;
    u->OnChange = [&](TObject*) { changes.push_back(u->Position()); };
    u->OnUpButtonClick = [&](TObject*) { ++ups; };
    u->OnDownButtonClick = [&](TObject*) { ++downs; };
    changes.clear();
    form->Update();
    const POINT at = ScreenPointOf(u, c.x, 25);
    if (!c.hold) {
      ClickAt(at);
      EXPECT_EQ(50 + c.direction, u->Position());
    } else {
      MoveMouseTo(at);
      LeftDown();
      // The steps come by themselves while the button is held.
      ASSERT_TRUE(PumpUntil([&] { return changes.size() >= 3; }));
      LeftUp();
      EXPECT_FALSE(u->RepeatTimer()->Active());
      const int released = u->Position();
      EXPECT_EQ(50 + c.direction * static_cast<int>(changes.size()), released);
      // Nothing more after the release.
      PumpInput();
      PumpInput();
      EXPECT_EQ(released, u->Position());
    }
    // Each step moved one in the half's direction, and the button's event came once.
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(50 + c.direction * static_cast<int>(i + 1), changes[i]);
    EXPECT_EQ(c.direction > 0 ? 1 : 0, ups);
    EXPECT_EQ(c.direction < 0 ? 1 : 0, downs);
    delete u;
  }
}

// A skinned edit is a wide window: a name set, typed or recreated with the
// window keeps letters the code page lacks (the edit style of the skinned
// combo box is one such edit). Typed through the wide companion's message
// hook, as the program starts it.
TEST_F(RealInputTest, ASkinnedEditKeepsANameTypedOrSetInAnyScript) {
  StartUniForms();
  auto stop = ScopeExit([] { StopUniForms(); });
  const std::wstring set = L"\u0395\u03BB\u03AD\u03BD\u03B7 \u0141\u00F3d\u017A";
  const std::wstring typed = L"\u738B\u79C0\u82F1 \u0E2A\u0E21";
  {
    auto* e = Make<TskCustomEdit>(10, 10, 200, 22);
    e->SetText(WideString(set));
    EXPECT_TRUE(IsWindowUnicode(e->Handle()));
    std::wstring shown(64, L'\0');
    shown.resize(static_cast<size_t>(GetWindowTextW(e->Handle(), shown.data(), 64)));
    EXPECT_EQ(shown, set);
    // Typed at the end, as the keyboard gives it.
    FocusWindow(e->Handle());
    SendMessageW(e->Handle(), EM_SETSEL, set.size(), set.size());
    TypeWide(typed);
    PumpUntil([&] { return e->WideText() == set + typed; });
    ASSERT_EQ(e->WideText(), set + typed) << "the typed letters reach the edit";
    // A new window keeps the text.
    e->SwitchTransparency(true);
    EXPECT_EQ(e->WideText(), set + typed);
  }
}
