// The masked edit: typed keys against masks, text in and out, cut and
// paste, the check of an incomplete entry when the focus leaves, and the
// entry kept across a new window.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Clipbrd.h"
#include "framework/ui/MaskEdit.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

class MaskEditTest : public FormTest {
 public:
  MaskEditTest() : FormTest(400, 300) {}

 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Fixed separators, whatever the locale says.
    FormatSettings().DateSeparator = '.';
    FormatSettings().TimeSeparator = ':';
  }

  // Plays keys into the window: characters as typed; {B} Backspace, {D}
  // Delete, {L} Left, {R} Right, {H} Home.
  static void Play(TCustomMaskEdit* e, const std::string& keys) {
    HWND h = e->Handle();
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == '{' && i + 2 < keys.size() && keys[i + 2] == '}') {
        const char k = keys[i + 1];
        i += 2;
        if (k == 'B') {
          SendMessageA(h, WM_CHAR, VK_BACK, 1);
          continue;
        }
        const WPARAM vk = k == 'D' ? VK_DELETE : k == 'L' ? VK_LEFT : k == 'R' ? VK_RIGHT : VK_HOME;
        SendMessageA(h, WM_KEYDOWN, vk, 1);
        SendMessageA(h, WM_KEYUP, vk, 0xC0000001);
        continue;
      }
      SendMessageA(h, WM_CHAR, static_cast<unsigned char>(keys[i]), 1);
    }
  }

  TFormatSettingsGuard formatGuard_;
};

TEST_F(MaskEditTest, TypedKeysGoThroughTheMask) {
  struct Case {
    const char* mask;
    const char* keys;
    const char* editText;
    const char* text;
  } cases[] = {
      // Literals kept in Text, or left out.
      {"(999) 000-0000;1;_", "0201234567", "(020) 123-4567", "(020) 123-4567"},
      {"(999) 000-0000;0;_", "0201234567", "(020) 123-4567", "0201234567"},
      // Empty positions show the blank character and read as spaces.
      {"000-000;1;*", "12", "12*-***", "12 -   "},
      {"999;0;_", "1", "1__", "1  "},
      // Typing the literal at the caret steps over it.
      {"00-00;1;_", "12-34", "12-34", "12-34"},
      // Refused characters change nothing; nothing goes past the end.
      {"000;1;_", "1a2", "12_", "12 "},
      {"00;1;_", "123", "12", "12"},
      {"LLL;1;_", "a1b", "ab_", "ab "},
      {"AAA;1;_", "a1-", "a1_", "a1 "},
      {"#00;1;_", "-12", "-12", "-12"},
      {"ccc;1;_", "a 1", "a_1", "a 1"},
      // Case conversion from the marks on.
      {">LL<ll<>l;1;_", "abCDe", "ABcde", "ABcde"},
      {">L<L;1;_", "ab", "Ab", "Ab"},
      // Escaped mask characters, separators and the space literal.
      {"\\A00;1;_", "12", "A12", "A12"},
      {"\\A00;1;_", "A12", "A12", "A12"},
      {"00:00;1;_", "1230", "12:30", "12:30"},
      {"00/00/0000;0;_", "01122026", "01.12.2026", "01122026"},
      {"00_00;1;_", "1234", "12 34", "12 34"},
      // Default fields: literals kept, blank "_".
      {"00-00", "1", "1_-__", "1 -  "},
      // Backspace empties the open position before the caret.
      {"00-00;1;_", "123{B}{B}", "1_-__", "1 -  "},
      // The caret moves over literals.
      {"00-00;1;_", "1234{L}{L}9", "12-94", "12-94"},
      {"00-00;1;_", "1234{L}{L}{L}8", "18-34", "18-34"},
      {"00-00;1;_", "1{R}{R}5", "1_-_5", "1 - 5"},
      {"00-00;1;_", "1234{H}5", "52-34", "52-34"},
      // Delete and space empty the position at the caret and move on.
      {"00-00;1;_", "1234{H}{D}{D}", "__-34", "  -34"},
      {"00-00;1;_", "1234{H}{R} 9", "1_-94", "1 -94"},
  };
  for (const Case& c : cases) {
    auto* e = Make<TMaskEdit>();
    e->SetEditMask(c.mask);
    SendMessageA(e->Handle(), EM_SETSEL, 0, 0);
    Play(e, c.keys);
    EXPECT_EQ(WideToAnsi(e->EditText()), c.editText) << c.mask << " / " << c.keys;
    EXPECT_EQ(e->Text(), c.text) << c.mask << " / " << c.keys;
    EXPECT_TRUE(e->Modified()) << c.mask << " / " << c.keys;
    delete e;
  }
}

TEST_F(MaskEditTest, TypingOverASelectionEmptiesItFirst) {
  auto* e = Make<TMaskEdit>();
  e->SetEditMask("00-00;1;_");
  e->SetText("12-34");
  SendMessageA(e->Handle(), EM_SETSEL, 1, 4);
  Play(e, "x");  // refused: the selection stays as it was
  EXPECT_EQ(e->Text(), "12-34");
  Play(e, "7");
  EXPECT_EQ(e->Text(), "17- 4");
  EXPECT_EQ(e->SelStart(), 3);  // past the literal
  SendMessageA(e->Handle(), EM_SETSEL, 0, 5);
  Play(e, "{B}");
  EXPECT_EQ(WideToAnsi(e->EditText()), "__-__");
}

TEST_F(MaskEditTest, TextIsFormattedThroughTheMask) {
  auto* e = Make<TMaskEdit>();
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetEditMask("(999) 000-0000;0;_");
  e->SetText("0201234567");
  EXPECT_EQ(WideToAnsi(e->EditText()), "(020) 123-4567");
  EXPECT_EQ(e->Text(), "0201234567");
  EXPECT_FALSE(e->Modified());
  e->SetText("02x");  // a refused character leaves its position empty
  EXPECT_EQ(WideToAnsi(e->EditText()), "(02_) ___-____");

  // With literals kept, Text is read position by position.
  e->SetEditMask("00-00;1;_");
  e->SetText("1x-34");
  EXPECT_EQ(WideToAnsi(e->EditText()), "1_-34");
  e->SetEditText(L"56-7_");
  EXPECT_EQ(e->Text(), "56-7 ");
  EXPECT_GE(changes, 4);

  // A new mask keeps the text; no mask makes a plain edit of it.
  e->SetEditMask("00000;0;_");
  EXPECT_EQ(e->Text(), "56 7 ");
  e->SetEditMask("");
  EXPECT_FALSE(e->IsMasked());
  EXPECT_EQ(e->Text(), "56 7 ");
  EXPECT_EQ(WideToAnsi(e->EditText()), "56 7 ");
}

TEST_F(MaskEditTest, WithoutAMaskItIsAPlainEdit) {
  auto* e = Make<TMaskEdit>();
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  Play(e, "ab-c{B}{H}x{D}");
  EXPECT_EQ(e->Text(), "xb-");
  EXPECT_GT(changes, 0);
  e->SetText("vrij");
  EXPECT_EQ(e->Text(), "vrij");
  EXPECT_NO_THROW(e->ValidateEdit());
}

TEST_F(MaskEditTest, CutClearAndPasteKeepTheLiterals) {
  auto* e = Make<TMaskEdit>();
  e->SetEditMask("00-00;1;_");
  e->SetText("12-34");
  SendMessageA(e->Handle(), EM_SETSEL, 1, 4);
  e->CutToClipboard();
  EXPECT_EQ(WideToAnsi(e->EditText()), "1_-_4");
  EXPECT_EQ(Clipboard()->AsText(), "2-3");
  SendMessageA(e->Handle(), EM_SETSEL, 0, 0);
  Clipboard()->SetAsText("9a-87");  // the letter is left out
  e->PasteFromClipboard();
  EXPECT_EQ(e->Text(), "98-74");
  SendMessageA(e->Handle(), EM_SETSEL, 0, 2);
  e->ClearSelection();
  EXPECT_EQ(e->Text(), "  -74");
  // A read-only edit changes nothing.
  e->SetReadOnly(true);
  Play(e, "5{B}{D}");
  e->PasteFromClipboard();
  EXPECT_EQ(e->Text(), "  -74");
}

TEST_F(MaskEditTest, AnIncompleteEntryIsAnErrorWithTheCaretOnTheGap) {
  auto* e = Make<TMaskEdit>();
  e->SetEditMask("00-99-00;1;_");
  e->SetText("12-  -3");
  try {
    e->ValidateEdit();
    ADD_FAILURE() << "no error";
  } catch (const EMaskEditError& err) {
    EXPECT_NE(err.Message().find("incomplete"), AnsiString::npos);
  }
  EXPECT_EQ(e->SelStart(), 7);
  EXPECT_EQ(e->SelLength(), 1);
  e->SetText("12-  -34");  // optional positions may stay empty
  EXPECT_NO_THROW(e->ValidateEdit());
}

TEST_F(MaskEditTest, ANewWindowShowsTheSameEntry) {
  struct Case {
    const char* mask;
    const char* keys;  // typed, or set as Text when set is true
    bool set;
    const char* editText;
    const char* text;
    bool complete;
  } cases[] = {
      // Literals kept: an empty position must stay empty, not turn into a
      // space that passes the check.
      {"00-00;1;_", "", true, "__-__", "  -  ", false},
      {"00-00;1;_", "1", false, "1_-__", "1 -  ", false},
      {"00-00;1;_", "1234", false, "12-34", "12-34", true},
      {"000-000;1;*", "12", false, "12*-***", "12 -   ", false},
      // Literals left out of Text: the characters must stay in place.
      {"00-00;0;_", "12", false, "12-__", "12  ", false},
      {"00-00;0;_", "1234", true, "12-34", "1234", true},
      {"(999) 000-0000;0;_", "0201234567", false, "(020) 123-4567", "0201234567", true},
      {"99-00;0;_", "  34", true, "__-34", "  34", true},
  };
  // The ways a window gets made again.
  const std::pair<const char*, void (*)(TCustomMaskEdit*)> recreations[] = {
      {"RecreateWnd", [](TCustomMaskEdit* e) { e->RecreateWnd(); }},
      {"char case", [](TCustomMaskEdit* e) { e->SetCharCase(ecUpperCase); }},
      {"hide selection", [](TCustomMaskEdit* e) { e->SetHideSelection(false); }},
  };
  auto complete = [](TCustomMaskEdit* e) {
    try {
      e->ValidateEdit();
      return true;
    } catch (const EMaskEditError&) {
      return false;
    }
  };
  for (const Case& c : cases) {
    for (const auto& [how, recreate] : recreations) {
      const std::string at = std::string(c.mask) + " / " + c.keys + " / " + how;
      auto* e = Make<TMaskEdit>();
      e->SetEditMask(c.mask);
      const std::string empty = WideToAnsi(e->EditText());
      if (c.set) {
        e->SetText(c.keys);
      } else {
        SendMessageA(e->Handle(), EM_SETSEL, 0, 0);
        Play(e, c.keys);
      }
      ASSERT_EQ(WideToAnsi(e->EditText()), c.editText) << at;
      const HWND before = e->Handle();
      recreate(e);
      ASSERT_TRUE(e->HandleAllocated()) << at;
      EXPECT_NE(e->Handle(), before) << at;
      EXPECT_EQ(WideToAnsi(e->EditText()), c.editText) << at;
      EXPECT_EQ(e->Text(), c.text) << at;
      EXPECT_EQ(complete(e), c.complete) << at;
      EXPECT_EQ(e->Modified(), !c.set) << at;
      // Abandoning the changes still goes back to the entry before them.
      if (!c.set) {
        Play(e, "\x1b");
        EXPECT_EQ(WideToAnsi(e->EditText()), empty) << at;
      }
      delete e;
    }
  }
}

TEST_F(MaskEditTest, LeavingAnIncompleteEntryBringsTheFocusBack) {
  form->Show();
  SetForegroundWindow(form->Handle());
  Application->ProcessMessages();
  auto* e = Make<TMaskEdit>();
  auto* other = Make<TEdit>();
  other->SetTop(40);
  e->SetEditMask("0000;1;_");
  int exits = 0;
  e->OnExit = [&](TObject*) { ++exits; };
  std::string errors;
  Application->OnException = [&](TObject*, Exception* err) { errors += err->ClassName() + ";"; };
  auto forget = ScopeExit([] { Application->OnException = nullptr; });

  // Untouched, the empty entry may be left.
  e->SetFocus();
  ASSERT_TRUE(e->Focused());
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(errors, "");

  // Changed and incomplete: the focus comes back with an error.
  e->SetFocus();
  Play(e, "12");
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(e->Focused());
  EXPECT_EQ(errors, "EMaskEditError;");
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(e->SelStart(), 2);

  // Escape abandons the changes; then the edit may be left.
  Play(e, "\x1b");
  EXPECT_EQ(WideToAnsi(e->EditText()), "____");
  EXPECT_FALSE(e->Modified());
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(errors, "EMaskEditError;");

  // Complete: no error.
  e->SetFocus();
  Play(e, "1234");
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(errors, "EMaskEditError;");
  EXPECT_EQ(exits, 3);
}

}  // namespace
