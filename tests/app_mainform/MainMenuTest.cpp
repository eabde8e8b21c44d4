// The main menu in the skinned title bar: no native menu bar, the menus
// are skinned submenus in the bar's item group, they open as skinned
// popups by mouse and by Alt+letter (a letter of the menu's own script
// only: function keys, the number pad and letters of other scripts open
// none), their entries run their handlers and the actions' shortcuts still
// work.
#include <algorithm>
#include <functional>
#include <string>

#include "MainFormFixture.h"
#include "framework/ui/ShortCut.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinOptions.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "toolbar/TBPopup.h"

using namespace kelnor;

namespace kelnor_test {
namespace {


// Runs inside a menu loop: a thread timer fires while the loop waits.
std::function<void()> g_inside;
bool g_ran = false;
void CALLBACK RunInside(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_ran) return;
  g_ran = true;
  if (g_inside) g_inside();
}

class MainMenuTest : public MainFormTest {
 protected:
  // Shows the window at the screen's top left, active, with the pointer
  // out of the way.
  TMainForm& OpenShown() {
    TMainForm& f = Open();
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
    f.SetBounds(0, 0, 1000, 600);
    f.Show();
    SetForegroundWindow(f.Handle());
    Application->ProcessMessages();
    return f;
  }
  // Starts trigger and runs inside once the menu loop it started waits;
  // inside must end the loop. False when inside never ran.
  static bool WhileMenuOpen(const std::function<void()>& trigger, const std::function<void()>& inside) {
    g_inside = inside;
    g_ran = false;
    const UINT_PTR id = SetTimer(nullptr, 0, 300, &RunInside);
    trigger();
    // A bound no loaded machine reaches: the loop ends when inside has run.
    for (const DWORD start = ::GetTickCount(); !g_ran && ::GetTickCount() - start < 15000;) {
      Application->ProcessMessages();
      Sleep(20);
    }
    KillTimer(nullptr, id);
    g_inside = nullptr;
    Application->ProcessMessages();
    return g_ran;
  }
  // The open submenu's popup view, or null.
  static TTBView* OpenSubmenu(TMainForm& f, TTBCustomItem* menu) {
    TSbTitleToolbar* bar = TitleToolbar(f);
    if (!bar || !bar->View()->SubmenuView()) return nullptr;
    TTBView* v = bar->View()->SubmenuView();
    return v->ShownParent() == menu ? v : nullptr;
  }
};

TEST_F(MainMenuTest, TheMenusAreSkinnedSubmenusInTheTitleBar) {
  TMainForm& f = Open();
  f.HandleNeeded();
  EXPECT_EQ(GetMenu(f.Handle()), nullptr) << "no native menu bar above the skinned title bar";
  EXPECT_EQ(f.Menu(), nullptr);
  TTBCustomItem* group = f.SbTitleBar1->Items();
  const std::vector<std::pair<TSbSubmenuItem*, const wchar_t*>> menus = {
      {f.mnBestand, L"&Bestand"}, {f.mnBeeld, L"B&eeld"}, {f.mnBewerken, L"Be&werken"},
      {f.mnMode, L"&Mode"},       {f.mnSkins, L"&Skins"}, {f.mnHelp, L"&Help"},
  };
  ASSERT_EQ(group->CountChildren(), static_cast<int>(menus.size()));
  for (size_t i = 0; i < menus.size(); ++i) {
    EXPECT_EQ(group->ChildAt(static_cast<int>(i)), menus[i].first) << i;
    EXPECT_EQ(menus[i].first->WideCaption(), menus[i].second) << i;
    EXPECT_EQ(menus[i].first->Visible(), menus[i].first != f.mnMode) << i;
  }
  // The title bar's row is a menu bar and carries the items' shortcuts.
  ASSERT_NE(TitleToolbar(f), nullptr);
  EXPECT_TRUE(TitleToolbar(f)->MenuBar());
  EXPECT_TRUE(TitleToolbar(f)->ProcessShortCuts());
  // The skin group sits in the "Skins" menu itself.
  ASSERT_EQ(f.mnSkins->CountChildren(), 1);
  EXPECT_EQ(f.mnSkins->ChildAt(0), f.SkinGroup);
  // Entries with actions show the actions' shortcuts.
  auto entryOf = [](TTBCustomItem* menu, TBasicAction* a) -> TTBCustomItem* {
    for (int i = 0; i < menu->CountChildren(); ++i)
      if (menu->ChildAt(i)->Action() == a) return menu->ChildAt(i);
    return nullptr;
  };
  const struct {
    TAction* action;
    TShortCut key;
  } keys[] = {{f.Act_VindBestanden, ShortCut('F', ssCtrl)},
              {f.Act_SluitProgramma, ShortCut('Q', ssCtrl)},
              {f.Act_OpenBackup, ShortCut('O', ssCtrl)},
              {f.Act_BewaarVerschil, ShortCut('S', ssCtrl)}};
  for (const auto& k : keys) {
    TTBCustomItem* entry = entryOf(f.mnBestand, k.action);
    ASSERT_NE(entry, nullptr) << k.action->Caption();
    EXPECT_EQ(entry->ShortCut(), k.key) << k.action->Caption();
    EXPECT_EQ(WideToAnsi(entry->DisplayCaption()), k.action->Caption());
  }
}

TEST_F(MainMenuTest, CtrlFRunsFindFilesThroughTheKeyboard) {
  MakeInstallation({"a.txt"});
  TMainForm& f = OpenShown();
  ASSERT_FALSE(f.S.MaterialScanned);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE withCtrl[256];
  std::copy(std::begin(keys), std::end(keys), withCtrl);
  withCtrl[VK_CONTROL] = 0x80;
  SetKeyboardState(withCtrl);
  f.edKelnorMap->SetFocus();
  PostMessageA(f.edKelnorMap->Handle(), WM_KEYDOWN, 'F', 1);
  Application->ProcessMessages();
  SetKeyboardState(keys);
  EXPECT_TRUE(f.S.MaterialScanned);
  f.Hide();
}

TEST_F(MainMenuTest, AltBOpensTheSkinnedBestandMenu) {
  TMainForm& f = OpenShown();
  GetSkinManager()->SelectSkin("Office 2007 Blue");
  Application->ProcessMessages();
  f.edKelnorMap->SetFocus();
  bool popupShown = false;
  int entries = 0;
  ASSERT_TRUE(WhileMenuOpen(
      [&] {
        // Alt+B as Windows delivers it to the focused control.
        PostMessageA(f.edKelnorMap->Handle(), WM_SYSCHAR, 'b', 0x20000001);
        Application->ProcessMessages();
      },
      [&] {
        TTBView* v = OpenSubmenu(f, f.mnBestand);
        if (v) {
          auto* popup = dynamic_cast<TTBPopupWindow*>(v->HostWindow());
          popupShown = popup && popup->HandleAllocated() && IsWindowVisible(popup->Handle());
          entries = v->ViewerCount();
          if (popupShown) {
            RedrawWindow(popup->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            RECT r;
            GetWindowRect(f.Handle(), &r);
            RECT p;
            GetWindowRect(popup->Handle(), &p);
            UnionRect(&r, &r, &p);
            SaveScreen(r, "mainform_menu_Bestand_open.png");
          }
        }
        if (TSbTitleToolbar* bar = TitleToolbar(f)) bar->View()->AbortMenus();
      }));
  EXPECT_TRUE(popupShown) << "Alt+B opened the skinned popup of \"Bestand\"";
  EXPECT_EQ(entries, f.mnBestand->CountChildren());
  EXPECT_EQ(OpenSubmenu(f, f.mnBestand), nullptr) << "the menu closed again";
  GetSkinManager()->SelectSkin("Default");
  f.Hide();
}

// The top menu whose popup is open, or null.
TTBCustomItem* OpenTopMenu(TMainForm& f) {
  TSbTitleToolbar* bar = TitleToolbar(f);
  TTBView* v = bar ? bar->View()->SubmenuView() : nullptr;
  return v ? v->ShownParent() : nullptr;
}

// Keys given with SendInput to the focused folder field, and characters of
// other scripts as the system hands Alt with them to the window: each row
// names the menu that opens (or none) and no action runs.
TEST_F(MainMenuTest, KeysOpenTheMenuOfTheirOwnLetterOnly) {
  TMainForm& f = OpenShown();
  std::vector<AnsiString> actions;
  Application->OnActionExecute = TActionEvent([&](TBasicAction* a, bool& handled) {
    if (auto* action = dynamic_cast<TAction*>(a)) actions.push_back(action->Caption());
    handled = true;
  });
  // A key given as the keyboard gives it, or a character as Windows hands
  // the window Alt with it (SC_KEYMENU with the UTF-16 character): Wine
  // switches no keyboard layout and its ANSI message loop turns a
  // character outside the code page into "?".
  const struct {
    const char* name;
    WORD key;
    wchar_t ch;
    bool alt;
    TTBCustomItem* opens;
  } rows[] = {
      {"Alt+B", 'B', 0, true, f.mnBestand},
      {"Alt+E", 'E', 0, true, f.mnBeeld},
      {"F1", VK_F1, 0, false, nullptr},
      {"F3", VK_F3, 0, false, nullptr},
      {"F7", VK_F7, 0, false, nullptr},
      {"F12", VK_F12, 0, false, nullptr},
      {"Alt+F2", VK_F2, 0, true, nullptr},
      {"Alt+F7", VK_F7, 0, true, nullptr},
      {"Alt+F12", VK_F12, 0, true, nullptr},
      {"Num2", VK_NUMPAD2, 0, false, nullptr},
      {"Alt+Num2", VK_NUMPAD2, 0, true, nullptr},
      {"Alt+Num5", VK_NUMPAD5, 0, true, nullptr},
      {"Alt+Num8", VK_NUMPAD8, 0, true, nullptr},
      {"Alt+Num3", VK_NUMPAD3, 0, true, nullptr},
      {"Alt+b as a character", 0, L'b', true, f.mnBestand},
      {"Alt+s as a character", 0, L's', true, f.mnSkins},
      // Cyrillic te, ha, sha, yi and gje end in the bytes of B, E, H, W
      // and S; Greek beta and epsilon in none of them.
      {"Alt+Cyrillic te", 0, L'\x0442', true, nullptr},
      {"Alt+Cyrillic ha", 0, L'\x0445', true, nullptr},
      {"Alt+Cyrillic sha", 0, L'\x0448', true, nullptr},
      {"Alt+Cyrillic yi", 0, L'\x0457', true, nullptr},
      {"Alt+Cyrillic gje", 0, L'\x0453', true, nullptr},
      {"Alt+Greek beta", 0, L'\x03B2', true, nullptr},
      {"Alt+Greek epsilon", 0, L'\x03B5', true, nullptr},
  };
  for (const auto& row : rows) {
    f.edKelnorMap->SetFocus();
    TTBCustomItem* opened = nullptr;
    const bool ran = WhileMenuOpen(
        [&] {
          if (row.ch)
            SendMessageW(f.Handle(), WM_SYSCOMMAND, SC_KEYMENU, row.ch);
          else
            kelnor::test::TapKey(row.key, row.alt);
        },
        [&] {
          opened = OpenTopMenu(f);
          if (TSbTitleToolbar* bar = TitleToolbar(f)) bar->View()->AbortMenus();
        });
    ASSERT_TRUE(ran) << row.name;
    EXPECT_EQ(opened, row.opens) << row.name;
  }
  EXPECT_EQ(actions, std::vector<AnsiString>{});
  Application->OnActionExecute = TActionEvent();
  f.Hide();
}

// Alt+0235 typed into the filter field: Windows sends Alt and the number
// pad's digits as system keys, releases Alt, and then hands the field the
// character. Wine's input does not compose such codes, so the messages are
// posted as Windows sends them.
TEST_F(MainMenuTest, AnAltCodeTypedIntoTheFilterFieldLeavesItsCharacterAndRunsNothing) {
  TMainForm& f = OpenShown();
  f.SelectMainTab(TMainTab::Lists);
  std::vector<AnsiString> actions;
  Application->OnActionExecute = TActionEvent([&](TBasicAction* a, bool& handled) {
    if (auto* action = dynamic_cast<TAction*>(a)) actions.push_back(action->Caption());
    handled = true;
  });
  f.cFilterDocs->SetFocus();
  Application->ProcessMessages();
  const HWND field = GetFocus();
  ASSERT_NE(field, nullptr);
  f.cFilterDocs->SetText(WideString(L""));
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE withAlt[256];
  std::copy(std::begin(keys), std::end(keys), withAlt);
  withAlt[VK_MENU] = withAlt[VK_LMENU] = 0x80;
  TTBCustomItem* opened = nullptr;
  const bool ran = WhileMenuOpen(
      [&] {
        SetKeyboardState(withAlt);
        const LPARAM alt = 1 | (1 << 29);
        PostMessageW(field, WM_SYSKEYDOWN, VK_MENU, alt | (0x38 << 16));
        for (const WORD digit : {VK_NUMPAD0, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD5}) {
          const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(digit, MAPVK_VK_TO_VSC)) << 16;
          PostMessageW(field, WM_SYSKEYDOWN, digit, alt | scan);
          PostMessageW(field, WM_SYSKEYUP, digit, alt | scan | 0xC0000000);
        }
        // Alt is released as a plain key, then the composed character comes.
        PostMessageW(field, WM_KEYUP, VK_MENU, 1 | (0x38 << 16) | 0xC0000000);
        Application->ProcessMessages();
        SetKeyboardState(keys);
        PostMessageW(field, WM_CHAR, 0x00EB, 1);
        Application->ProcessMessages();
      },
      [&] {
        opened = OpenTopMenu(f);
        if (TSbTitleToolbar* bar = TitleToolbar(f)) bar->View()->AbortMenus();
      });
  SetKeyboardState(keys);
  ASSERT_TRUE(ran);
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(f.cFilterDocs->WideText(), WideString(L"\x00EB"));
  EXPECT_EQ(actions, std::vector<AnsiString>{});
  Application->OnActionExecute = TActionEvent();
  f.Hide();
}

TEST_F(MainMenuTest, AClickOnBeeldOpensItAndChoosingAnEntryRunsItsHandler) {
  MakeInstallation({"a.txt"});
  TMainForm& f = OpenShown();
  f.SelectMainTab(TMainTab::Backup);
  TSbTitleToolbar* bar = TitleToolbar(f);
  ASSERT_NE(bar, nullptr);
  TTBItemViewer* beeld = bar->View()->Find(f.mnBeeld);
  ASSERT_NE(beeld, nullptr);
  ASSERT_TRUE(beeld->Placed);
  const POINT at{(beeld->Bounds.left + beeld->Bounds.right) / 2, (beeld->Bounds.top + beeld->Bounds.bottom) / 2};
  bool opened = false;
  ASSERT_TRUE(WhileMenuOpen(
      [&] {
        PostMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        Application->ProcessMessages();
      },
      [&] {
        TTBView* v = OpenSubmenu(f, f.mnBeeld);
        opened = v != nullptr;
        // "Bestanden taken en instellingen ..." chosen as a release on it
        // would choose it.
        TTBItemViewer* entry = v ? v->Find(f.mnBeeld->ChildAt(0)) : nullptr;
        if (entry)
          v->FinishWithClick(entry);
        else
          bar->View()->AbortMenus();
      }));
  EXPECT_TRUE(opened);
  EXPECT_EQ(f.ActiveMainTab(), TMainTab::Lists) << "the entry's handler showed the list tab";
  f.Hide();
}

// In the Office skins an open menu of the title bar takes the open-item
// look, the popup's colour, and the popup leaves its top border open under
// it, so item and popup read as one piece on the screen.
TEST_F(MainMenuTest, AnOpenTitleBarMenuJoinsItsPopupInTheOfficeSkins) {
  TMainForm& f = OpenShown();
  for (const char* skin : {"Office 2003", "Office 2007 Blue"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    Application->ProcessMessages();
    TSbTitleToolbar* bar = TitleToolbar(f);
    ASSERT_NE(bar, nullptr);
    TTBItemViewer* beeld = bar->View()->Find(f.mnBeeld);
    ASSERT_NE(beeld, nullptr);
    const RECT bounds = beeld->Bounds;
    RECT item = bounds;
    MapWindowPoints(bar->Handle(), nullptr, reinterpret_cast<POINT*>(&item), 2);
    std::string file = std::string("mainform_open_menu_") + skin + ".png";
    std::replace(file.begin(), file.end(), ' ', '_');
    RECT popupRect{};
    bool shot = false;
    ASSERT_TRUE(WhileMenuOpen(
        [&] {
          PostMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                       MAKELPARAM((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
          Application->ProcessMessages();
        },
        [&] {
          if (TTBView* v = OpenSubmenu(f, f.mnBeeld)) {
            auto* popup = dynamic_cast<TTBPopupWindow*>(v->HostWindow());
            if (popup && popup->HandleAllocated()) {
              RedrawWindow(popup->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
              RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_UPDATENOW);
              GetWindowRect(popup->Handle(), &popupRect);
              // Inside the menu's own loop: the picture is waited for, not pumped.
              shot = kelnor::test::SaveRootWindowPng(file.c_str(), false);
            }
          }
          bar->View()->AbortMenus();
        }));
    ASSERT_TRUE(shot) << "the screen with the open menu";
    TPNGObject root;
    root.LoadFromFile(file);
    auto pixel = [&](int x, int y) { return ColorToRGB(root.ReadPixel(x, y)); };
    const TColor openBody = ColorToRGB(CurrentSkin()->Options(skncOpenToolbarItem, sknsNormal)->Body()->Color1());
    const TColor popupBorder = ColorToRGB(CurrentSkin()->Options(skncPopup, sknsNormal)->Borders()->Color1());
    ASSERT_NE(openBody, popupBorder);
    // The item in the open look (its left edge is the look's border).
    EXPECT_EQ(pixel(item.left + 3, item.top + 3), openBody);
    // The popup starts under the item; its top row is open under the item
    // and a border line beyond it.
    EXPECT_EQ(popupRect.left, item.left);
    EXPECT_NE(pixel((item.left + item.right) / 2, popupRect.top), popupBorder);
    ASSERT_GT(popupRect.right, item.right + 4);
    EXPECT_EQ(pixel(item.right + 3, popupRect.top), popupBorder);
  }
  GetSkinManager()->SelectSkin("Default");
  f.Hide();
}

}  // namespace
}  // namespace kelnor_test
