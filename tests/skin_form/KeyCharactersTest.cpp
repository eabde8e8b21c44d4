// Keys on skinned forms reach the command the user pressed. Key codes are
// no characters: F1-F12 share their codes with "p"-"{" and the number pad's
// digits with "`" and "a"-"i", so neither may open or run the item whose
// underlined letter has that code. Alt with number-pad digits types a
// character code and runs nothing; Alt with a letter of another script
// finds the item underlined with that letter; the wheel does nothing while
// a skinned menu is open. The keys and the wheel are given with SendInput
// and reach the form through the message loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/form/SkinMainMenuBar.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// One row of a key table: the key (a virtual key, or a character of another
// script), whether Alt is held around it, whether the keyboard menu mode is
// on first (Alt pressed alone), and what must follow: the command that
// runs, "menu:" and the item whose menu opens, "close" when the form is
// asked to close, or nothing.
//
// Wine switches no keyboard layout, and its ANSI message loop turns a
// character outside the code page into "?", so Alt with a Cyrillic or Greek
// letter is given as what Windows hands the window for it once the system
// has the character: SC_KEYMENU with the UTF-16 character.
struct TKeyRow {
  const char* name;
  WORD key;
  wchar_t ch;
  bool alt;
  bool menuMode;
  const char* outcome;
};

std::vector<TKeyRow> FunctionAndNumberPadRows() {
  std::vector<TKeyRow> rows;
  static const char* const fNames[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  static const char* const altFNames[] = {"Alt+F1", "Alt+F2", "Alt+F3",  "Alt+F4",  "Alt+F5",  "Alt+F6",
                                          "Alt+F7", "Alt+F8", "Alt+F9", "Alt+F10", "Alt+F11", "Alt+F12"};
  static const char* const modeFNames[] = {"mode F1", "mode F2", "mode F3",  "mode F4",  "mode F5",  "mode F6",
                                           "mode F7", "mode F8", "mode F9", "mode F10", "mode F11", "mode F12"};
  for (int i = 0; i < 12; ++i) {
    const WORD f = static_cast<WORD>(VK_F1 + i);
    rows.push_back({fNames[i], f, 0, false, false, ""});
    rows.push_back({modeFNames[i], f, 0, false, true, ""});
    rows.push_back({altFNames[i], f, 0, true, false, f == VK_F4 ? "close" : ""});
  }
  static const char* const altPadNames[] = {"Alt+Num0", "Alt+Num1", "Alt+Num2", "Alt+Num3", "Alt+Num4",
                                            "Alt+Num5", "Alt+Num6", "Alt+Num7", "Alt+Num8", "Alt+Num9"};
  static const char* const padNames[] = {"Num0", "Num1", "Num2", "Num3", "Num4",
                                         "Num5", "Num6", "Num7", "Num8", "Num9"};
  for (int i = 0; i < 10; ++i) {
    const WORD n = static_cast<WORD>(VK_NUMPAD0 + i);
    rows.push_back({altPadNames[i], n, 0, true, false, ""});
    rows.push_back({padNames[i], n, 0, false, false, ""});
  }
  return rows;
}

class KeyCharactersTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    form->SetBounds(40, 40, 760, 300);
    menu = new TMainMenu(form);
    // Items whose letters share their key codes with function keys and the
    // number pad (a 0x61, e 0x65, f 0x66, v 0x76, p 0x70, q 0x71, s 0x73),
    // items of other scripts, and one whose letter is the low byte of
    // Cyrillic "ф" (0x0444).
    for (const wchar_t* c : {L"&File", L"&Edit", L"&View", L"&\x0424\x0430\x0439\x043B",
                             L"&\x03A0\x03C1\x03BF\x03B2\x03BF\x03BB\x03AE"}) {
      TMenuItem* top = AddItem(menu->Items(), "");
      top->SetCaption(WideString(c));
      AddItem(top, "&one");
    }
    for (const char* c : {"&About", "&Print", "&Quit", "&Save", "&Document", "&1 Recent"}) {
      TMenuItem* item = AddItem(menu->Items(), c);
      item->OnClick = TNotifyEvent([this, item](TObject*) { ran.push_back(Plain(item->WideCaption())); });
    }
    bar = new TskSkinMainMenuBar(form);
    bar->SetParent(form);
    bar->SetSkinnedForm(skinForm);
    bar->SetMainMenu(menu);
    form->OnCloseQuery = TCloseQueryEvent([this](TObject*, bool& canClose) {
      ran.push_back("close");
      canClose = false;
    });
    ShowInFront(form);
    RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpInput();
  }
  // A caption without its ampersands, in UTF-8.
  static std::string Plain(const WideString& caption) {
    WideString w;
    for (wchar_t c : caption)
      if (c != L'&') w += c;
    std::string s(w.size() * 3, '\0');
    s.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(),
                                                     static_cast<int>(s.size()), nullptr, nullptr)));
    return s;
  }
  // What the keys did: the commands run, and the menu left open.
  std::string Outcome() {
    std::string s;
    for (const std::string& r : ran) s += (s.empty() ? "" : " ") + r;
    if (Chain()->Opened && Chain()->WindowCount() > 0 && Chain()->Window(0)->ItemCount() > 0)
      if (TMenuItem* parent = Chain()->Window(0)->Item(0)->MenuItem->Parent())
        s += (s.empty() ? "menu:" : " menu:") + Plain(parent->WideCaption());
    return s;
  }
  void Reset() {
    if (skinForm->MainMenuMode() || Chain()->Opened) skinForm->CloseAllMenus();
    skinForm->ExitMainMenuMode();
    ran.clear();
    PumpInput();
  }
  void Run(const TKeyRow& row) {
    Reset();
    SetForegroundWindow(form->Handle());
    form->SetFocus();
    if (row.menuMode) {
      TapKey(VK_MENU);
      ASSERT_TRUE(skinForm->MainMenuMode()) << row.name;
    }
    if (row.ch) {
      SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, row.ch);
      PumpInput();
    } else {
      TapKey(row.key, row.alt);
    }
    EXPECT_EQ(Outcome(), row.outcome) << row.name;
  }
  TMainMenu* menu = nullptr;
  TskSkinMainMenuBar* bar = nullptr;
  std::vector<std::string> ran;
};

TEST_F(KeyCharactersTest, EachKeyRunsTheCommandItNamesOnAFormWithAMainMenuBar) {
  ASSERT_EQ(bar->Items().size(), 11u);
  for (TskSkinMainMenuBarItem* i : bar->Items()) ASSERT_TRUE(i->Fits) << Plain(i->MenuItem->WideCaption());
  std::vector<TKeyRow> rows = FunctionAndNumberPadRows();
  const std::vector<TKeyRow> letters = {
      {"Alt+A", 'A', 0, true, false, "About"},
      {"Alt+E", 'E', 0, true, false, "menu:Edit"},
      {"Alt+V", 'V', 0, true, false, "menu:View"},
      {"Alt+1", '1', 0, true, false, "1 Recent"},
      {"mode V", 'V', 0, false, true, "menu:View"},
      {"mode Num1", VK_NUMPAD1, 0, false, true, "1 Recent"},
      {"Alt+Cyrillic ef", 0, L'\x0444', true, false, "menu:Файл"},
      {"Alt+Cyrillic de", 0, L'\x0434', true, false, ""},
      {"Alt+Greek pi", 0, L'\x03C0', true, false, "menu:Προβολή"},
      {"Alt+Greek epsilon", 0, L'\x03B5', true, false, ""},
  };
  rows.insert(rows.end(), letters.begin(), letters.end());
  for (const TKeyRow& row : rows) Run(row);
}

// The wheel turned over the form: a control of the form that counts the
// wheel messages it gets has the focus.
class TWheelCounter : public TCustomControl {
 public:
  explicit TWheelCounter(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  int Turns = 0;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_MOUSEWHEEL) ++Turns;
    TCustomControl::WndProc(m);
  }
};

// One notch of the wheel, turned with the pointer over a screen point.
void TurnWheelOver(POINT screen) {
  MoveMouseTo(screen);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &in, sizeof(in));
  PumpInput();
}

TEST_F(KeyCharactersTest, TheWheelDoesNothingWhileASkinnedMenuIsOpen) {
  auto* counter = new TWheelCounter(form);
  counter->SetParent(form);
  counter->SetBounds(20, 60, 200, 150);
  const POINT over = ScreenPointOf(counter, 100, 100);
  // Without a menu the wheel reaches the control.
  counter->SetFocus();
  TurnWheelOver(over);
  EXPECT_EQ(counter->Turns, 1);
  // With the Edit menu open (Alt+E) the same turn is swallowed, and the
  // menu stays open.
  ParkPointer();
  counter->SetFocus();
  TapKey('E', true);
  ASSERT_EQ(Outcome(), "menu:Edit");
  TurnWheelOver(over);
  EXPECT_EQ(counter->Turns, 1);
  EXPECT_EQ(Outcome(), "menu:Edit");
  // Closed again, the wheel works again.
  skinForm->CloseAllMenus();
  TurnWheelOver(over);
  EXPECT_EQ(counter->Turns, 2);
}

// A form with a main menu bar whose first item is underlined with a
// letter of the Western code page that lies beyond ASCII: "S" with caron,
// byte 0x8A there, U+0160 in UTF-16.
class AnsiKeyMenuTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    form->SetBounds(40, 40, 520, 260);
    menu = new TMainMenu(form);
    for (const wchar_t* c : {L"&\x0160oep", L"&Kaas"}) {
      TMenuItem* top = AddItem(menu->Items(), "");
      top->SetCaption(WideString(c));
      AddItem(top, "&een");
    }
    bar = new TskSkinMainMenuBar(form);
    bar->SetParent(form);
    bar->SetSkinnedForm(skinForm);
    bar->SetMainMenu(menu);
    ShowInFront(form);
    RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpInput();
  }
  void TearDown() override {
    if (skinForm->MainMenuMode() || Chain()->Opened) skinForm->CloseAllMenus();
    skinForm->ExitMainMenuMode();
    SkinFormTest::TearDown();
  }
  // The caption of the item whose menu is open, or "".
  WideString OpenMenu() {
    if (!Chain()->Opened || Chain()->WindowCount() == 0 || Chain()->Window(0)->ItemCount() == 0) return WideString();
    TMenuItem* parent = Chain()->Window(0)->Item(0)->MenuItem->Parent();
    return parent ? parent->WideCaption() : WideString();
  }
  TMainMenu* menu = nullptr;
  TskSkinMainMenuBar* bar = nullptr;
};

// Alt with the letter, as an ANSI message loop hands it over: a WM_SYSCHAR
// with the code page's byte and the Alt flag, posted to the form (whose
// window is a Unicode one: Windows widens the byte to U+0160); the
// system's own handling turns it into SC_KEYMENU with the UTF-16
// character. (Wine gives a character typed through SendInput without the
// Alt flag, so the keyboard's step is posted as it would arrive.) A
// program that sends the command to the Unicode window gives UTF-16: a
// whole character is taken as it is, never cut to its low byte, and a
// value below 256 is that character (U+008A is a control character, no
// letter).
TEST_F(AnsiKeyMenuTest, AltWithALetterOfTheCodePageOpensItsItem) {
  ASSERT_TRUE(IsWindowUnicode(form->Handle()));
  SetForegroundWindow(form->Handle());
  form->SetFocus();
  PostMessageA(form->Handle(), WM_SYSCHAR, 0x8A, 1 | (1 << 29));
  PumpInput();
  EXPECT_EQ(OpenMenu(), WideString(L"&\x0160oep"));
  const struct {
    const char* name;
    LPARAM ch;
    const wchar_t* menu;
  } rows[] = {{"U+008A", 0x8A, L""}, {"UTF-16 U+0160", 0x0160, L"&\x0160oep"},
              {"UTF-16 U+014B, low byte 0x4B", 0x014B, L""}, {"k", 'k', L"&Kaas"}};
  for (const auto& row : rows) {
    if (skinForm->MainMenuMode() || Chain()->Opened) skinForm->CloseAllMenus();
    skinForm->ExitMainMenuMode();
    PumpInput();
    SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, row.ch);
    PumpInput();
    EXPECT_EQ(OpenMenu(), WideString(row.menu)) << row.name;
  }
}

// With the skinned frame switched off the form shows its own frame, but
// the main menu bar still takes Alt alone into its keyboard mode, and Left,
// Down and Escape work there as with the frame on.
TEST_F(AnsiKeyMenuTest, AltAloneGivesTheBarItsKeyboardModeWithTheFrameOff) {
  skinForm->SetSkinnableFrame(false);
  ASSERT_FALSE(skinForm->SkinnableFrame());
  PumpInput();
  SetForegroundWindow(form->Handle());
  form->SetFocus();
  TapKey(VK_MENU);
  EXPECT_TRUE(skinForm->MainMenuMode());
  EXPECT_TRUE(bar->MenuMode());
  TapKey(VK_LEFT);
  TapKey(VK_DOWN);
  EXPECT_EQ(OpenMenu(), WideString(L"&Kaas"));
  TapKey(VK_ESCAPE);
  TapKey(VK_ESCAPE);
  EXPECT_FALSE(skinForm->MainMenuMode());
  EXPECT_FALSE(bar->MenuMode());
}

}  // namespace
}  // namespace kelnor::test
