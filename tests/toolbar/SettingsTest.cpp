// What a toolbar takes from Windows and the application: the menu font
// (SystemFont) rebuilt when Windows reports new non-client metrics, the
// action's hint handler and the shortcut in hints, and help from a menu
// shown as a popup on a form with a help button.
#include <gtest/gtest.h>

#include <vector>

#include "framework/base/Guards.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ShortCut.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class SettingsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    bar = Make<TTBToolbar>();
    item = new TTBCustomItem(form);
    item->SetCaption("Openen van het archief");
    bar->Items()->AppendChild(item);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpUntil([&] { return Screen->ActiveForm() == form; });
  }
  int ItemWidth() {
    bar->View()->ValidatePositions();
    const RECT b = Found(bar->View()->Find(item), "the viewer of the archive item")->Bounds;
    return b.right - b.left;
  }
  TTBToolbar* bar = nullptr;
  TTBCustomItem* item = nullptr;
};

// Sets Windows' menu font as Control Panel does: stored and announced to
// every window (WM_SETTINGCHANGE with SPI_SETNONCLIENTMETRICS).
void SetMenuFont(const NONCLIENTMETRICSA& metrics) {
  NONCLIENTMETRICSA m = metrics;
  SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof m, &m, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

TEST_F(SettingsTest, ANewMenuFontFromWindowsIsRebuiltAndTheRowMeasuredAgain) {
  ASSERT_TRUE(bar->SystemFont());
  EXPECT_EQ(ToolbarMenuFont(), bar->View()->ResolveFont());
  NONCLIENTMETRICSA original{};
  original.cbSize = sizeof original;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof original, &original, 0));
  auto restore = ScopeExit([&] { SetMenuFont(original); });
  const int before = ItemWidth();
  const int heightBefore = ToolbarMenuFont()->Height();

  NONCLIENTMETRICSA larger = original;
  larger.lfMenuFont.lfHeight = original.lfMenuFont.lfHeight < 0 ? original.lfMenuFont.lfHeight * 2 - 4 : -28;
  SetMenuFont(larger);
  PumpInput();
  EXPECT_EQ(larger.lfMenuFont.lfHeight, ToolbarMenuFont()->Height());
  EXPECT_NE(heightBefore, ToolbarMenuFont()->Height());
  EXPECT_GT(ItemWidth(), before + 20);

  SetMenuFont(original);
  PumpInput();
  EXPECT_EQ(heightBefore, ToolbarMenuFont()->Height());
  EXPECT_EQ(before, ItemWidth());
}

TEST_F(SettingsTest, WithoutSystemFontTheToolbarsFontCounts) {
  const int menuWidth = ItemWidth();
  bar->SetSystemFont(false);
  EXPECT_EQ(bar->Font(), bar->View()->ResolveFont());
  bar->Font()->SetHeight(-30);
  EXPECT_GT(ItemWidth(), menuWidth + 20);
  // Other settings leave the menu font alone.
  const int height = ToolbarMenuFont()->Height();
  SendMessageA(Application->Handle(), WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
  EXPECT_EQ(height, ToolbarMenuFont()->Height());
  bar->SetSystemFont(true);
  EXPECT_EQ(menuWidth, ItemWidth());
}

TEST_F(SettingsTest, TheActionsHintHandlerAndTheShortcutShapeTheHint) {
  auto* action = new TAction(form);
  action->SetCaption("Opslaan...");
  item->SetAction(action);
  item->SetShortCut(ShortCut('S', ssCtrl));
  TTBItemViewer* v = bar->View()->Find(item);
  ASSERT_NE(v, nullptr);
  auto restore = ScopeExit([] { Application->SetHintShortCuts(false); });
  EXPECT_EQ("Opslaan", v->BuildHint());
  Application->SetHintShortCuts(true);
  EXPECT_EQ("Opslaan (" + ShortCutToText(ShortCut('S', ssCtrl)) + ")", v->BuildHint());
  action->OnHint = THintEvent([](AnsiString& hint, bool&) { hint = "Bewaar het archief"; });
  EXPECT_EQ("Bewaar het archief (" + ShortCutToText(ShortCut('S', ssCtrl)) + ")", v->BuildHint());
  action->OnHint = THintEvent([](AnsiString&, bool& canShow) { canShow = false; });
  EXPECT_EQ("", v->BuildHint());
}

// F1 in an open menu asks for help on the selected line: as a popup beside
// a form with a help button, as a help topic elsewhere.
TEST_F(SettingsTest, F1InAMenuShowsHelpAsAPopupOnAFormWithAHelpButton) {
  std::vector<std::pair<WORD, intptr_t>> asked;
  Application->OnHelp = THelpEvent([&](WORD command, intptr_t data, bool&) {
    asked.emplace_back(command, data);
    return true;
  });
  auto restore = ScopeExit([] { Application->OnHelp = THelpEvent(); });
  TTBRootItem root;
  auto* line = new TTBCustomItem(nullptr);  // the menu frees it
  line->SetCaption("Archief &controleren");
  line->SetHelpContext(310);
  root.AppendChild(line);
  auto pressF1InMenu = [&] {
    ASSERT_EQ(form, Screen->ActiveForm());
    PostMessageA(nullptr, WM_KEYDOWN, VK_F1, 1);
    PostMessageA(nullptr, WM_KEYUP, VK_F1, 0xC0000001);
    EXPECT_EQ(nullptr, root.PopupModal(true, false, ScreenPointOf(form, 40, 40), 0, false));
  };
  form->SetBorderStyle(bsDialog);
  form->SetBorderIcons(biSystemMenu | biHelp);
  pressF1InMenu();
  form->SetBorderIcons(biSystemMenu);
  pressF1InMenu();
  EXPECT_EQ((std::vector<std::pair<WORD, intptr_t>>{{HELP_CONTEXTPOPUP, 310}, {HELP_CONTEXT, 310}}), asked);
}

}  // namespace
