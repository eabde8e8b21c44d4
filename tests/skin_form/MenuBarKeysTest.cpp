// The keyboard on a skinned form with a main menu bar: Alt, the arrows,
// Enter and Escape in keyboard menu mode, Alt with a letter and the Ctrl
// shortcuts of the bar's menu, all posted as key messages through the
// message loop as the keyboard delivers them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/ui/ShortCut.h"
#include "skin/form/SkinMainMenuBar.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class MenuBarKeysTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    menu = new TMainMenu(form);
    const char* captions[] = {"&File", "&Edit", "&View"};
    for (const char* c : captions) {
      TMenuItem* top = AddItem(menu->Items(), c);
      top->SetName(AnsiString("mi") + (c + 1));
      for (const char* sub : {" &one", " &two"}) {
        TMenuItem* item = AddItem(top, AnsiString(c + 1) + sub);
        item->OnClick = TNotifyEvent([this, item](TObject*) { clicked.push_back(item->Caption()); });
      }
    }
    // A top-level item without subitems runs its command from the bar.
    TMenuItem* about = AddItem(menu->Items(), "&About");
    about->SetName("miAbout");
    about->OnClick = TNotifyEvent([this](TObject*) { clicked.push_back("&About"); });
    menu->Items()->Items(0)->Items(0)->SetShortCut(ShortCut('O', ssCtrl));
    bar = new TskSkinMainMenuBar(form);
    bar->SetParent(form);
    bar->SetSkinnedForm(skinForm);
    bar->SetMainMenu(menu);
    form->Show();
    Pump();
    // The items take their places when the bar paints.
    RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
  }
  void Pump() { Application->ProcessMessages(); }
  // One key as the keyboard delivers it: the modifiers held in the thread's
  // key state, the key's down and up messages posted to the form, and the
  // message loop run until they are gone.
  void Press(WORD key, bool alt = false, bool ctrl = false) {
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::memcpy(held, saved, sizeof held);
    held[VK_MENU] = alt ? 0x80 : 0;
    held[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(held);
    const bool sys = alt && !ctrl;
    const LPARAM data = 1 | (sys ? (1 << 29) : 0);
    PostMessage(form->Handle(), sys ? WM_SYSKEYDOWN : WM_KEYDOWN, key, data);
    PostMessage(form->Handle(), sys ? WM_SYSKEYUP : WM_KEYUP, key, data | 0xC0000000);
    Pump();
    SetKeyboardState(saved);
  }
  // Alt pressed and released alone.
  void Alt() { Press(VK_MENU, true); }
  TskSkinMainMenuBarItem* Item(int i) { return bar->Items()[static_cast<size_t>(i)]; }
  // The bar items that look hot (h) or pressed (p), by index.
  AnsiString Looks() {
    AnsiString s;
    for (size_t i = 0; i < bar->Items().size(); ++i)
      s += bar->Items()[i]->Pressed ? 'p' : bar->Items()[i]->Highlighted ? 'h' : '-';
    return s;
  }
  std::vector<AnsiString> OpenCaptions() {
    std::vector<AnsiString> out;
    if (!Chain()->Opened || Chain()->WindowCount() == 0) return out;
    auto* w = Chain()->Window(0);
    for (int i = 0; i < w->ItemCount(); ++i) out.push_back(w->Item(i)->MenuItem->Caption());
    return out;
  }
  TMainMenu* menu = nullptr;
  TskSkinMainMenuBar* bar = nullptr;
  std::vector<AnsiString> clicked;
};

using Captions = std::vector<AnsiString>;

TEST_F(MenuBarKeysTest, AltArrowsEnterAndEscapeWalkTheBar) {
  ASSERT_EQ(bar->Items().size(), 4u);
  Alt();
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(bar->MenuMode());
  EXPECT_TRUE(skinForm->AppMessageHooked()) << "the mode's keys come through the application hook";
  EXPECT_EQ(Looks(), "h---");
  const struct {
    WORD key;
    const char* looks;
  } walk[] = {{VK_LEFT, "---h"}, {VK_RIGHT, "h---"}, {VK_RIGHT, "-h--"}, {VK_RIGHT, "--h-"}, {VK_LEFT, "-h--"}};
  for (const auto& s : walk) {
    Press(s.key);
    EXPECT_EQ(Looks(), s.looks) << s.key;
  }
  // Down opens the hot item's menu; Right there moves the open menu along.
  Press(VK_DOWN);
  EXPECT_EQ(Looks(), "-p--");
  EXPECT_EQ(OpenCaptions(), (Captions{"Edit &one", "Edit &two"}));
  {
    // The form with the menu the keys opened, as the screen shows it.
    RECT r;
    GetWindowRect(form->Handle(), &r);
    SaveScreenPng("bar_keys_menu.png", r);
  }
  Press(VK_RIGHT);
  EXPECT_EQ(Looks(), "--p-");
  EXPECT_EQ(OpenCaptions(), (Captions{"View &one", "View &two"}));
  // Escape closes the menu and keeps the mode on the same item.
  Press(VK_ESCAPE);
  EXPECT_EQ(OpenCaptions(), Captions{});
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(skinForm->AppMessageHooked());
  EXPECT_EQ(Looks(), "--h-");
  // Enter opens it again with its first item active; Down and Enter run
  // the second.
  Press(VK_RETURN);
  EXPECT_EQ(OpenCaptions(), (Captions{"View &one", "View &two"}));
  Press(VK_DOWN);
  Press(VK_RETURN);
  EXPECT_EQ(clicked, Captions{"View &two"});
  EXPECT_FALSE(Chain()->Opened);
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(skinForm->AppMessageHooked());
  EXPECT_EQ(Looks(), "----");
  // A second Alt starts the mode again and Escape alone ends it.
  Alt();
  EXPECT_TRUE(skinForm->MainMenuMode());
  Press(VK_ESCAPE);
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(bar->MenuMode());
  EXPECT_FALSE(skinForm->AppMessageHooked());
  EXPECT_EQ(Looks(), "----");
}

TEST_F(MenuBarKeysTest, AltWithALetterOpensItsItemOrRunsACommandItemOnce) {
  Press('E', true);
  EXPECT_EQ(OpenCaptions(), (Captions{"Edit &one", "Edit &two"}));
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(skinForm->AppMessageHooked());
  // The open menu takes its own accelerators.
  Press('T');
  EXPECT_EQ(clicked, Captions{"Edit &two"});
  EXPECT_FALSE(Chain()->Opened);
  EXPECT_FALSE(skinForm->AppMessageHooked());
  // A letter that no item has does nothing; an item without subitems runs.
  Press('Q', true);
  EXPECT_FALSE(Chain()->Opened);
  Press('A', true);
  EXPECT_EQ(clicked, (Captions{"Edit &two", "&About"}));
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(skinForm->AppMessageHooked());
}

TEST_F(MenuBarKeysTest, ACtrlShortcutOfTheBarsMenuRunsItsItem) {
  // The form has no menu of its own: the bar's is the one tested.
  ASSERT_EQ(skinForm->MainMenu(), nullptr);
  Press('O', false, true);
  EXPECT_EQ(clicked, Captions{"File &one"});
  Press('P', false, true);
  EXPECT_EQ(clicked, Captions{"File &one"});
  EXPECT_FALSE(skinForm->MainMenuMode());
}

TEST_F(MenuBarKeysTest, AMenuOpenedByTheMouseTakesTheKeys) {
  const RECT& r = Item(0)->ObjectRect;
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessage(bar->Handle(), WM_LBUTTONUP, 0, at);
  Pump();
  ASSERT_EQ(OpenCaptions(), (Captions{"File &one", "File &two"}));
  EXPECT_TRUE(skinForm->AppMessageHooked()) << "opening the bar's menu installs the key hook";
  Press(VK_RETURN);
  EXPECT_EQ(clicked, Captions{"File &one"});
  EXPECT_FALSE(Chain()->Opened);
  EXPECT_FALSE(skinForm->AppMessageHooked());
}

// Keys typed while the form fades in are handled inside the fade-in, which
// lets pending messages run before it steps the alpha: a menu command that
// frees the form there must leave nothing that runs on the freed form.
TEST_F(MenuBarKeysTest, AFormFreedByAMenuCommandDuringItsFadeInIsLeftAlone) {
  auto* fading = new TForm(nullptr);
  fading->SetBounds(120, 120, 300, 200);
  auto* fadingSkin = new TskSkinnedForm(fading);
  fadingSkin->AlphaBlendAnimation = true;
  auto* fadingMenu = new TMainMenu(fading);
  TMenuItem* file = AddItem(fadingMenu->Items(), "&File");
  TMenuItem* close = AddItem(file, "&Close");
  close->OnClick = TNotifyEvent([fading](TObject*) { fading->Release(); });
  auto* fadingBar = new TskSkinMainMenuBar(fading);
  fadingBar->SetParent(fading);
  fadingBar->SetSkinnedForm(fadingSkin);
  fadingBar->SetMainMenu(fadingMenu);
  // A clock that moves on, so that a fade that is not cut short ends.
  Seams().TickCount = [this] { return now += 10; };
  fading->Show();
  const HWND h = fading->Handle();
  ASSERT_TRUE(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_LAYERED);
  RedrawWindow(fadingBar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // Alt+F and C wait in the queue when the fade-in's timer comes.
  BYTE saved[256];
  GetKeyboardState(saved);
  BYTE held[256];
  std::memcpy(held, saved, sizeof held);
  held[VK_MENU] = 0x80;
  SetKeyboardState(held);
  PostMessage(h, WM_SYSKEYDOWN, 'F', 1 | (1 << 29));
  PostMessage(h, WM_KEYDOWN, 'C', 1);
  SendMessage(h, WM_TIMER, TskSkinnedForm::FadeInTimerId, 0);
  SetKeyboardState(saved);
  for (int i = 0; i < 100 && IsWindow(h); ++i) Pump();
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
}  // namespace kelnor::test
