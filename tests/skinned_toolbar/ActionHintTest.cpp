// The hint of the skinned toolbar item the pointer rests on: the automatic hint goes through the action's hint handler
// and names the shortcut when the application asks for that.
#include <gtest/gtest.h>

#include <vector>

#include "framework/base/Guards.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ShortCut.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbar.h"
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
    const RECT r = bar->View()->Find(item)->Bounds;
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
    const RECT r = bar->View()->Find(item)->Bounds;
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
  ASSERT_TRUE(open->Hint().empty());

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

}  // namespace
