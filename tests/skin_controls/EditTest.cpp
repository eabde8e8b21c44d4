// The skinned edits: dialog keys, Escape undoing a masked entry, read-only
// refusal, the context menu through the skinned-menu hook, and the numeric
// edit's characters.
#include <string>

#include "framework/ui/Clipbrd.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Stands in for the skinned form's menus: makes plain popup menus and
// records where they were shown.
struct FakeMenuHook : TskEditMenuHook {
  // What FormSkinData answers. With null the menu still gets built and carries its English
  // captions.
  TskSkinData* skin = nullptr;
  int shown = 0;
  // The screen point of the latest request. A second popup overwrites the first.
  POINT at{};
  TskSkinData* FormSkinData(TCustomForm*) override { return skin; }
  TPopupMenu* NewSkinPopupMenu(TComponent* owner, TCustomForm*) override { return new TPopupMenu(owner); }
  void PopupFromEdit(TPopupMenu*, TCustomForm*, POINT screen) override {
    ++shown;
    at = screen;
  }
};

// The hook is one setting shared by the whole program and points at a local of the test. Declare
// the guard after the hook object, so that it clears the setting before that object goes, also
// when an ASSERT leaves the test early.
struct HookGuard {
  explicit HookGuard(TskEditMenuHook* h) { SetEditMenuHook(h); }
  ~HookGuard() { SetEditMenuHook(nullptr); }
};

// Enabled flags of the menu's items, "-" for separators.
std::string Enabled(TPopupMenu* menu) {
  // One character stands for one item, so positions in the string are item indexes. In "0-1111-1"
  // Undo is at 0, Cut at 2, Copy at 3, Paste at 4, Delete at 5 and Select All at 7.
  std::string s;
  for (int i = 0; i < menu->Items()->Count(); ++i) {
    TMenuItem* item = menu->Items()->Items(i);
    s += item->Caption() == "-" ? '-' : (item->Enabled() ? '1' : '0');
  }
  return s;
}

// The point is in screen coordinates. (-1, -1) is what Windows sends when the menu is asked for
// from the keyboard.
void RightClick(TskCustomEdit* e, int x, int y) {
  e->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(e->Handle()), MAKELPARAM(x, y));
}

}  // namespace

TEST_F(SkinControlsTest, EditWindowHasNoBorderAndIsMultiLine) {
  auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
  const LONG style = GetWindowLongA(e->Handle(), GWL_STYLE), ex = GetWindowLongA(e->Handle(), GWL_EXSTYLE);
  EXPECT_FALSE(ex & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(style & WS_BORDER);
  EXPECT_TRUE(style & ES_MULTILINE);
  EXPECT_FALSE(ex & WS_EX_TRANSPARENT);
  e->SwitchTransparency(true);
  // The style is read again through Handle(), so the check also holds if the switch makes a new
  // window.
  EXPECT_TRUE(GetWindowLongA(e->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  const LRESULT margins = SendMessageA(e->Handle(), EM_GETMARGINS, 0, 0);
  // The low word is the left margin, the high word the right one: 2 pixels on the left, none on
  // the right.
  EXPECT_EQ(2, LOWORD(margins));
  EXPECT_EQ(0, HIWORD(margins));
}

TEST_F(SkinControlsTest, EditHandsEnterAndEscapeToTheForm) {
  auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
  e->SetText("abc");
  std::string keys;
  e->OnKeyPress = [&](TObject*, char& key) { keys += std::to_string(static_cast<int>(key)) + ";"; };
  WPARAM dialogKey = 0;
  const TWndMethod old = form->WindowProc();
  // The form's window procedure is wrapped to note a dialog key and then hand the message on. The
  // wrapper refers to locals, so the old procedure must be put back before the test ends.
  form->SetWindowProc([&](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) dialogKey = m.WParam;
    old(m);
  });
  e->Perform(WM_CHAR, VK_RETURN, 0);
  EXPECT_EQ(static_cast<WPARAM>(VK_RETURN), dialogKey);
  e->Perform(WM_CHAR, VK_ESCAPE, 0);
  EXPECT_EQ(static_cast<WPARAM>(VK_ESCAPE), dialogKey);
  form->SetWindowProc(old);
  // Both keys pass through OnKeyPress once. The text staying "abc" matters because a multi-line
  // edit window would by itself turn Enter into a line break.
  EXPECT_EQ("13;27;", keys);
  EXPECT_EQ("abc", e->Text());
}

TEST_F(SkinControlsTest, EscapeUndoesAChangedMaskedEntryBeforeTheFormSeesIt) {
  // The middle field of a mask tells whether the literals belong to the text: with 1 the text set
  // is "98-76", dash included. The last field is the character shown for a blank, which is why an
  // empty masked edit reads "__-__".
  struct Case {
    const char* mask;
    const char* set;    // the text set first
    const char* typed;  // then typed at the start
    const char* afterEscape;  // the edit text
    bool toForm;        // whether Escape reached the form
  } cases[] = {
      // A changed masked entry goes back to the text it started from.
      {"00-00;0;_", "", "12", "__-__", false},
      {"00-00;1;_", "98-76", "1", "98-76", false},
      // Nothing to undo: Escape is the form's, the text stays.
      {"00-00;1;_", "98-76", "", "98-76", true},
      // A plain edit keeps what was typed.
      {"", "ab", "x", "xab", true},
  };
  WPARAM dialogKey = 0;
  const TWndMethod old = form->WindowProc();
  form->SetWindowProc([&](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) dialogKey = m.WParam;
    old(m);
  });
  for (const Case& c : cases) {
    const std::string at = std::string(c.mask) + " / " + c.set + " / " + c.typed;
    auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
    e->SetEditMask(c.mask);
    e->SetText(c.set);
    std::string keys;
    e->OnKeyPress = [&](TObject*, char& key) { keys += std::to_string(static_cast<int>(key)) + ";"; };
    // Typing at the start overwrites in a masked edit and inserts in a plain one. "98-76" becomes
    // "18-76" and Escape brings the 9 back, while "ab" becomes "xab" and stays so.
    e->SetSelStart(0);
    for (const char* k = c.typed; *k; ++k) e->Perform(WM_CHAR, static_cast<unsigned char>(*k), 0);
    // The typed characters are dropped from the log, so it must hold exactly one Escape, whether
    // or not the form gets to see it.
    keys.clear();
    dialogKey = 0;
    e->Perform(WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ("27;", keys) << at;
    // 0 means that the form received no dialog key: the edit used up Escape for its undo.
    EXPECT_EQ(c.toForm ? static_cast<WPARAM>(VK_ESCAPE) : 0u, dialogKey) << at;
    EXPECT_EQ(c.afterEscape, WideToAnsi(e->EditText())) << at;
    if (!c.toForm) {
      EXPECT_FALSE(e->Modified()) << at;
      // Undone, a second Escape is the form's again.
      e->Perform(WM_CHAR, VK_ESCAPE, 0);
      EXPECT_EQ(static_cast<WPARAM>(VK_ESCAPE), dialogKey) << at;
      EXPECT_EQ(c.afterEscape, WideToAnsi(e->EditText())) << at;
    }
    delete e;
  }
  // Restored while the variables that the wrapper refers to still exist.
  form->SetWindowProc(old);
}

TEST_F(SkinControlsTest, EditSkinReadOnlyRefusesEveryChange) {
  auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
  e->SetText("abc");
  e->SetSkinReadOnly(true);
  // The whole text is selected, so any of the following messages that got through would replace or
  // remove it.
  e->SetSelStart(0);
  e->SetSelLength(3);
  e->Perform(WM_CHAR, 'x', 0);
  e->Perform(WM_CUT, 0, 0);
  e->Perform(WM_CLEAR, 0, 0);
  e->Perform(WM_KEYDOWN, VK_DELETE, 0);
  e->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ("abc", e->Text());
  e->SetSkinReadOnly(false);
  // The same message that was refused above now empties the edit, which shows that the switch had
  // stopped it and not a missing selection.
  e->Perform(WM_CLEAR, 0, 0);
  EXPECT_EQ("", e->Text());
}

TEST_F(SkinControlsTest, EditTakesItsInputThroughTheEditMask) {
  auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
  EXPECT_EQ("", e->EditMask());
  e->SetEditMask("00-00;0;_");
  int changes = 0;
  // Attached after the mask is set, so the count covers only the typing.
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetSelStart(0);
  // The mask has four digit places. The "a" is refused, 1 to 4 fill the places and step over the
  // dash, and the 5 finds no place left. That makes four changes from six keys.
  for (char c : std::string("1a2345")) e->Perform(WM_CHAR, static_cast<unsigned char>(c), 0);
  EXPECT_EQ("12-34", WideToAnsi(e->EditText()));
  EXPECT_EQ("1234", e->Text());
  EXPECT_EQ(4, changes);  // the multi-line window reports each typed change once
  // Enter still goes to the form, and the read-only switch still refuses.
  e->Perform(WM_CHAR, VK_RETURN, 0);
  e->SetSkinReadOnly(true);
  e->SetSelStart(0);
  e->SetSelLength(5);
  e->Perform(WM_CLEAR, 0, 0);
  e->Perform(WM_CHAR, '9', 0);
  EXPECT_EQ("1234", e->Text());
  e->SetSkinReadOnly(false);
  // Clearing through the menu's action keeps the literals.
  e->SetSelStart(1);
  // Positions 1 to 3 of "12-34" hold "2-3". Clearing them blanks the two digits but keeps the
  // dash, and the text without literals has a space for each blank: "1  4".
  e->SetSelLength(3);
  e->ClearSelection();
  EXPECT_EQ("1_-_4", WideToAnsi(e->EditText()));
  EXPECT_EQ("1  4", e->Text());
}

TEST_F(SkinControlsTest, EditWithoutSkinnedMenusShowsTheStandardMenu) {
  auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
  // No hook is installed in this test, so the call must leave the edit without a menu of its own.
  e->BuildContextMenu();
  EXPECT_EQ(nullptr, e->SkinContextMenu());
}

TEST_F(SkinControlsTest, EditContextMenuEnablesByState) {
  FakeMenuHook hook;
  HookGuard guard(&hook);
  auto* e = Make<TskCustomEdit>(0, 0, 100, 20);
  // With text on the clipboard Paste depends only on the read-only switch, not on what another
  // program left there.
  Clipboard()->SetAsText("plak");
  struct Case {
    const char* text;
    int selStart, selLength;
    bool readOnly;
    const char* enabled;  // Undo - Cut Copy Paste Delete - SelectAll
  } cases[] = {
      {"", 0, 0, false, "0-0010-0"},       // an empty text counts as all selected
      {"abcd", 1, 2, false, "0-1111-1"},
      {"abcd", 0, 4, false, "0-1111-0"},
      {"abcd", 1, 2, true, "0-0100-1"},    // read-only: only Copy and Select All
      {"abcd", 2, 0, true, "0-0000-1"},
  };
  for (const Case& c : cases) {
    // Read-only is lifted before the text is set and put back only after the selection is made, so
    // one case does not hinder the setup of the next.
    e->SetSkinReadOnly(false);
    e->SetText(c.text);
    // Setting the text could leave something to undo. Clearing it makes the expected 0 for Undo
    // independent of the earlier cases.
    e->ClearUndo();
    e->SetSelStart(c.selStart);
    e->SetSelLength(c.selLength);
    e->SetSkinReadOnly(c.readOnly);
    e->BuildContextMenu();
    ASSERT_NE(nullptr, e->SkinContextMenu());
    EXPECT_EQ(c.enabled, Enabled(e->SkinContextMenu())) << c.text << " " << c.selStart << "," << c.selLength;
  }
  TMenuItem* first = e->SkinContextMenu()->Items()->Items(0);
  EXPECT_EQ("Undo", first->Caption());
  EXPECT_EQ("Select All", e->SkinContextMenu()->Items()->Items(7)->Caption());
}

TEST_F(SkinControlsTest, EditContextMenuTakesTheSkinsTextsAndLivesUntilTheCommandRan) {
  LoadedSkin skin;
  auto* strings = new TStringList();
  // Only Copy gets a text of its own. Cut must keep its built-in caption, which shows that the
  // fallback works item by item.
  strings->Add("EDIT_COPY=Kopieren");
  TskResourceStrData texts(nullptr);
  texts.SetResStrings(strings);
  delete strings;
  skin.data->SetResourceStrData(&texts);
  FakeMenuHook hook;
  hook.skin = skin.data;
  HookGuard guard(&hook);
  auto* e = Make<TskCustomEdit>(10, 20, 100, 20);
  e->SetText("abcd");
  RightClick(e, 300, 200);
  EXPECT_EQ(1, hook.shown);
  EXPECT_EQ(300, hook.at.x);
  ASSERT_NE(nullptr, e->SkinContextMenu());
  EXPECT_EQ("Kopieren", e->SkinContextMenu()->Items()->Items(3)->Caption());
  EXPECT_EQ("Cut", e->SkinContextMenu()->Items()->Items(2)->Caption());
  // A keyboard request opens at the edit's centre.
  RightClick(e, -1, -1);
  // Half of the 100 x 20 edit, in its own coordinates. The hook gets screen coordinates, so the
  // point is converted before comparing.
  POINT centre{50, 10};
  ClientToScreen(e->Handle(), &centre);
  EXPECT_EQ(centre.x, hook.at.x);
  EXPECT_EQ(centre.y, hook.at.y);
  // A chosen command ran: the menu goes.
  e->Perform(WM_SKINMENUCOMMANDDONE, 0, 0);
  EXPECT_EQ(nullptr, e->SkinContextMenu());
  // The items act on the edit.
  e->BuildContextMenu();
  // Item 7 is Select All, so the selection must become the four characters of "abcd" from position
  // 0.
  e->SkinContextMenu()->Items()->Items(7)->Click();
  EXPECT_EQ(0, e->SelStart());
  EXPECT_EQ(4, e->SelLength());
  // The texts object is declared after the skin and so is destroyed before it. Detaching it here
  // keeps the skin from holding a pointer to a dead object.
  skin.data->SetResourceStrData(nullptr);
}

TEST_F(SkinControlsTest, NumEditAcceptsNumbers) {
  auto* e = Make<TskSkinNumEdit>(0, 0, 100, 20);
  // The separator is a setting of the whole program. It is fixed to a comma so the cases do not
  // depend on the machine, and put back before the test goes on.
  const char saved = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = ',';
  struct Case {
    bool floatMode, allowTyping;
    // The answer depends on the text already there: a minus is accepted for "12" but not for
    // "-12", and a comma only in float mode and only once. With typing off digits and backspace
    // are refused, but the control character 3, Ctrl+C, still passes so that copying works.
    const char* text;
    char c;
    bool accepted;
  } cases[] = {
      {false, true, "12", '-', true},  {false, true, "-12", '-', false}, {false, true, "12", 'a', false},
      {false, true, "12", ',', false}, {false, true, "12", '7', true},   {false, true, "12", '\b', true},
      {false, true, "12", '\r', false}, {true, true, "1", ',', true},    {true, true, "1,5", ',', false},
      {true, true, "1", '.', false},   {false, false, "12", '7', false}, {false, false, "12", '\b', false},
      {false, false, "12", '\x03', true},
  };
  for (const Case& c : cases) {
    e->SetFloatMode(c.floatMode);
    e->SetAllowTyping(c.allowTyping);
    e->SetText(c.text);
    EXPECT_EQ(c.accepted, e->AcceptNumChar(c.c)) << c.text << " + " << static_cast<int>(c.c);
  }
  FormatSettings().DecimalSeparator = saved;
  // A refused character never reaches the text.
  e->SetFloatMode(false);
  e->SetAllowTyping(true);
  e->SetText("-1");
  // Here the keys go through the window and not straight to AcceptNumChar. The minus is refused
  // because "-1" has one already, the letter in any case.
  e->Perform(WM_CHAR, '-', 0);
  e->Perform(WM_CHAR, 'q', 0);
  EXPECT_EQ("-1", e->Text());
}

TEST_F(SkinControlsTest, NumEditStepsByKeysAndWheel) {
  auto* e = Make<TskSkinNumEdit>(0, 0, 100, 20);
  std::string log;
  e->OnStepUp = [&](TObject*) { log += "up;"; };
  e->OnStepDown = [&](TObject*) { log += "down;"; };
  e->SetText("5");
  e->Perform(WM_KEYDOWN, VK_UP, 0);
  e->Perform(WM_KEYDOWN, VK_DOWN, 0);
  // The wheel distance is the signed high word of WParam, so the negative value is cut to a WORD
  // first. A negative distance steps down, a positive one up.
  e->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  e->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ("up;down;up;down;", log);
  // Stepping only raises the events. The edit leaves its number alone, and changing it is up to
  // the handlers.
  EXPECT_EQ("5", e->Text());
}
