// Toolbars as menu bars (Alt+letter through SC_KEYMENU), shortcut keys of
// toolbar items through the application, and controls hosted as items.
#include <gtest/gtest.h>

#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;

namespace {

class TSubmenuItem : public TTBCustomItem {
 public:
  TSubmenuItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfSubmenu; }
};

TTBCustomItem* Item(TTBCustomItem* parent, TTBCustomItem* item, const char* caption, int* clicks = nullptr) {
  item->SetCaption(caption);
  if (clicks) item->OnClick = [clicks](TObject*) { ++*clicks; };
  parent->AppendChild(item);
  return item;
}

class ToolbarTest : public FormTest {
 public:
  TTBToolbar* bar = nullptr;
  int openClicks = 0;
  void SetUp() override {
    FormTest::SetUp();
    bar = Make<TTBToolbar>();
    form->Show();
    SetForegroundWindow(form->Handle());
    Application->ProcessMessages();
  }
  void MakeMenuBar() {
    bar->SetMenuBar(true);
    TTBCustomItem* file = Item(bar->Items(), new TSubmenuItem, "&Bestand");
    Item(file, new TTBCustomItem(nullptr), "&Openen", &openClicks);
    Item(bar->Items(), new TSubmenuItem, "Beel&d");
  }
};

TEST_F(ToolbarTest, AltLetterThroughKeyMenuOpensTheMatchingMenu) {
  MakeMenuBar();
  PostMessageA(nullptr, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'b'), 1);
  EXPECT_FALSE(bar->View()->StateFlags & vsfModal);
  EXPECT_EQ(bar->View()->SubmenuView(), nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
}

TEST_F(ToolbarTest, KeyMenuWithoutAMatch) {
  MakeMenuBar();
  // Alt+Q beeps and is answered; Alt+minus is left to the system menu.
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'q'), 1);
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, '-'), 0);
  EXPECT_EQ(openClicks, 0);
}

TEST_F(ToolbarTest, AltAloneOpensTheMenuBarAtItsFirstItem) {
  MakeMenuBar();
  PostMessageA(nullptr, WM_KEYDOWN, VK_DOWN, 1);
  PostMessageA(nullptr, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0), 1);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
}

TEST_F(ToolbarTest, ShortCutsOfItemsRunThroughTheApplicationWhenAsked) {
  int clicks = 0;
  TTBCustomItem* refresh = Item(bar->Items(), new TTBCustomItem(nullptr), "Vernieuwen", &clicks);
  refresh->SetShortCut(ShortCut(VK_F5, 0));
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 0) << "not processed by default";
  bar->SetProcessShortCuts(true);
  ASSERT_EQ(GetActiveWindow(), form->Handle());
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 1);
  EXPECT_EQ(clicks, 1);
  // OnShortCut is asked first and may take the key.
  bar->OnShortCut = [](TMessage&, bool& handled) { handled = true; };
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 1);
  EXPECT_EQ(clicks, 1);
  bar->SetProcessShortCuts(false);
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 0);
}

TEST_F(ToolbarTest, HostedControls) {
  auto* edit = new TEdit(form);
  edit->SetParent(bar);
  TTBControlItem* item = bar->CreateControlItem(0, edit);
  EXPECT_EQ(bar->FindControlItem(edit), item);
  EXPECT_EQ(bar->Items()->ChildAt(0), item);
  // Taking the control off the toolbar frees its item, not the control.
  edit->SetParent(form);
  EXPECT_EQ(bar->FindControlItem(edit), nullptr);
  EXPECT_EQ(bar->Items()->CountChildren(), 0);
  EXPECT_EQ(edit->Parent(), form);
}

TEST_F(ToolbarTest, ThePointerHotTracksButtonsOutsideALoop) {
  TTBCustomItem* a = Item(bar->Items(), new TTBCustomItem(nullptr), "Alpha");
  a->SetHint("Eerste knop|Lange uitleg");
  bar->View()->ValidatePositions();
  TTBItemViewer* v = bar->View()->Find(a);
  POINT p{(v->Bounds.left + v->Bounds.right) / 2, (v->Bounds.top + v->Bounds.bottom) / 2};
  POINT s = p;
  ClientToScreen(bar->Handle(), &s);
  SetCursorPos(s.x, s.y);
  bar->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(bar->View()->SelectedViewer(), v);
  EXPECT_EQ(bar->Hint(), "Eerste knop|Lange uitleg");
  bar->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(bar->View()->SelectedViewer(), nullptr);
  SetCursorPos(2, 2);
}

}  // namespace
