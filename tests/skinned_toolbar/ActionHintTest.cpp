// The hint of the skinned toolbar item the pointer rests on: the automatic hint goes through the action's hint handler
// and names the shortcut when the application asks for that.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ShortCut.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbar.h"
#include "tests/common/Found.h"
#include "tests/common/ShownMenu.h"
#include "toolbar/TBPopup.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class ActionHintTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    hintPause = Application->HintPause();
    hintShortPause = Application->HintShortPause();
    GetSkinManager()->SelectSkin("Default");
    ParkPointer();
    bar = Make<TSbToolbar>();
    bar->SetShowHint(true);
    save = new TSbItem(form);
    bar->Items()->AppendChild(save);
    open = new TSbItem(form);
    open->SetCaption(L"Openen");
    bar->Items()->AppendChild(open);
    action = new TAction(form);
    action->SetCaption("Opslaan...");
    save->SetAction(action);
    save->SetShortCut(ShortCut('S', ssCtrl));
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpUntil([&] { return Screen->ActiveForm() == form; });
  }
  void TearDown() override {
    Application->CancelHint();
    Application->OnShowHint = nullptr;
    Application->SetHintPause(hintPause);
    Application->SetHintShortPause(hintShortPause);
    Application->SetHintShortCuts(false);
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  // Rests the pointer on an item, which selects it, and asks the toolbar
  // for its hint as the application does before it shows one.
  AnsiString HintOf(TTBCustomItem* item) {
    bar->View()->ValidatePositions();
    const RECT r = Found(bar->View()->Find(item), "the viewer of " + item->Caption())->Bounds;
    MoveMouseTo(ScreenPointOf(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    PumpUntil([&] { return bar->View()->SelectedViewer() && bar->View()->SelectedViewer()->Item() == item; });
    THintInfo info;
    info.HintStr = "(none)";
    bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    return info.HintStr;
  }
  // Rests the pointer on the middle of an item.
  void HoverItem(TTBCustomItem* item) {
    bar->View()->ValidatePositions();
    const RECT r = Found(bar->View()->Find(item), "the viewer of " + item->Caption())->Bounds;
    MoveMouseTo(ScreenPointOf(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  static bool HintWindowShown() {
    THintWindow* w = Application->HintWindow();
    return w && w->HandleAllocated() && IsWindowVisible(w->Handle());
  }
  // Pumps until a timer far longer than the hint pause has fired, so a hint
  // that was going to show has had its turn.
  static void PumpPastHintPause() {
    static bool fired;
    fired = false;
    const UINT_PTR id = SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR, DWORD) { fired = true; });
    PumpUntil([] { return fired; });
    KillTimer(nullptr, id);
    PumpInput();
  }
  int hintPause = 0;
  int hintShortPause = 0;
  TSbToolbar* bar = nullptr;
  TSbItem* save = nullptr;
  TSbItem* open = nullptr;
  TAction* action = nullptr;
};

TEST_F(ActionHintTest, TheHintShownOnHoverComesThroughTheActionAndNamesTheShortcut) {
  const AnsiString key = ShortCutToText(ShortCut('S', ssCtrl));
  EXPECT_EQ("Opslaan", HintOf(save));
  Application->SetHintShortCuts(true);
  EXPECT_EQ("Opslaan (" + key + ")", HintOf(save));
  action->OnHint = THintEvent([](AnsiString& hint, bool&) { hint = "Bewaar het archief"; });
  EXPECT_EQ("Bewaar het archief (" + key + ")", HintOf(save));
  // An item without an action or shortcut keeps its plain automatic hint.
  EXPECT_EQ("Openen", HintOf(open));
  // A handler that rejects the hint leaves the item without one.
  action->OnHint = THintEvent([](AnsiString&, bool& canShow) { canShow = false; });
  auto* v = dynamic_cast<TSbItemViewer*>(bar->View()->Find(save));
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(L"", v->GetWideHintText());
}

// The pointer resting on an item whose hint comes only from its caption or
// its action shows that hint, though neither the item nor the toolbar has a
// hint text of its own; a plain control without a hint still shows none.
TEST_F(ActionHintTest, HoveringAnItemShowsItsAutomaticOrActionHint) {
  auto* plain = Make<TCustomControl>();
  plain->SetBounds(20, 250, 200, 100);
  plain->SetShowHint(true);
  std::vector<AnsiString> shown;
  Application->OnShowHint = [&](AnsiString& s, bool&, THintInfo& info) {
    shown.push_back(s);
    info.HideTimeout = 0;
  };
  Application->SetHintPause(10);
  Application->SetHintShortPause(10);
  action->OnHint = THintEvent([](AnsiString& hint, bool&) { hint = "Bewaar het archief"; });
  ASSERT_TRUE(bar->Hint().empty());
  ASSERT_TRUE(open->WideHint().empty());

  MoveMouseTo(ScreenPointOf(plain, 100, 50));
  PumpPastHintPause();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(HintWindowShown());

  HoverItem(open);
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && HintWindowShown(); }));
  EXPECT_EQ("Openen", shown.back());
  SaveRootWindowPng("action_hint_hover.png");

  HoverItem(save);
  ASSERT_TRUE(PumpUntil([&] { return shown.back() == "Bewaar het archief" && HintWindowShown(); }));

  // Back on the plain control the hint goes away and no other comes.
  const size_t count = shown.size();
  MoveMouseTo(ScreenPointOf(plain, 100, 50));
  PumpPastHintPause();
  EXPECT_EQ(count, shown.size());
  EXPECT_FALSE(HintWindowShown());
}

// The user inside an open menu: the popup's modal loop dispatches the
// timer messages of the thread, so a thread timer takes the steps of a user
// who looks at the menu and moves the pointer (real input), one step per
// tick until each holds. After the last step, or when a step never holds,
// Escape leaves the menu.
class TMenuUser {
 public:
  explicit TMenuUser(std::vector<std::function<bool()>> steps) {
    steps_ = std::move(steps);
    at_ = 0;
    ticks_ = 0;
    loopOver_ = false;
    id_ = SetTimer(nullptr, 0, 50, &TMenuUser::Tick);
  }
  ~TMenuUser() { KillTimer(nullptr, id_); }
  static bool Done() { return at_ >= steps_.size(); }
  // The menu's loop has returned: no more keys.
  static void LoopOver() { loopOver_ = true; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    static bool busy = false;  // a step that pumps messages meets the next tick
    if (busy) return;
    busy = true;
    auto done = ScopeExit([] { busy = false; });
    if (at_ < steps_.size() && ++ticks_ < 600) {
      if (steps_[at_]()) ++at_;
      return;
    }
    // Escape until the loop is over (a first one may only close the menu
    // and leave the toolbar's line selected for the keys).
    if (!loopOver_ && ticks_++ % 20 == 0) PressKey(VK_ESCAPE);
  }
  static inline std::vector<std::function<bool()>> steps_;
  static inline size_t at_ = 0;
  static inline int ticks_ = 0;
  static inline bool loopOver_ = false;
  UINT_PTR id_ = 0;

 public:
  static void PressKey(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  }
};

// In an open menu the line the pointer rests on shows its hint, taken from
// its caption or its action, as on the toolbar, though neither the line nor
// the menu window has a hint text of its own.
TEST_F(ActionHintTest, AnOpenMenuShowsTheHintOfTheLineThePointerRestsOn) {
  auto* archive = new TSbSubmenuItem(form);
  archive->SetCaption(L"Archief");
  bar->Items()->AppendChild(archive);
  auto* extract = new TSbItem(form);
  extract->SetCaption(L"Uitpakken");
  auto* store = new TSbItem(form);
  store->SetAction(action);
  for (TSbItem* line : {extract, store}) {
    line->SetOptions(line->Options() | tboShowHint);
    archive->AppendChild(line);
  }
  action->OnHint = THintEvent([](AnsiString& hint, bool&) { hint = "Bewaar het archief"; });
  ASSERT_TRUE(extract->WideHint().empty() && store->WideHint().empty());
  std::vector<AnsiString> shown;
  Application->OnShowHint = [&](AnsiString& s, bool&, THintInfo& info) {
    shown.push_back(s);
    info.HideTimeout = 0;
  };
  Application->SetHintPause(10);
  Application->SetHintShortPause(10);

  TTBPopupWindow* popup = nullptr;
  auto rest = [&](TTBCustomItem* line) {
    popup->View()->ValidatePositions();
    // A step of the menu's own loop: it waits for the line rather than end
    // the test from inside a timer.
    const TTBItemViewer* v = popup->View()->Find(line);
    if (!v) return false;
    const RECT r = v->Bounds;
    SendMouse(0, ScreenPointOf(popup, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return true;
  };
  auto hintShown = [&](const char* text) { return !shown.empty() && shown.back() == text && HintWindowShown(); };
  bool captured = false;
  TMenuUser user({
      [&] { return (popup = kelnor::test::ShownPopupWindow()) != nullptr; },
      [&] { return rest(extract); },
      [&] { return hintShown("Uitpakken"); },
      [&] {
        captured = SaveRootWindowPng("menu_line_hint.png", false);
        return true;
      },
      [&] { return rest(store); },
      [&] { return hintShown("Bewaar het archief"); },
  });
  bar->View()->ValidatePositions();
  const RECT r = Found(bar->View()->Find(archive), "the viewer of the archive button")->Bounds;
  ClickAt(ScreenPointOf(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  TMenuUser::LoopOver();
  PumpUntil([] { return kelnor::test::ShownPopupWindow() == nullptr; });
  EXPECT_TRUE(TMenuUser::Done()) << "hints seen: " << shown.size();
  EXPECT_TRUE(captured);
  // (an empty hint text shows nothing)
  shown.erase(std::remove(shown.begin(), shown.end(), AnsiString()), shown.end());
  EXPECT_EQ((std::vector<AnsiString>{"Uitpakken", "Bewaar het archief"}), shown);
}

}  // namespace
