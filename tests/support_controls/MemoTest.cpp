// The memo family: line limit, scroll-only viewer, clipboard commands and
// read-only, caret row and column, the caret object, border and
// transparency, on a hidden form (shown only where focus matters).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LibraryError.h"
#include "support/SxCaret.h"
#include "support/SxMemo.h"
#include "support/kwdMemo.h"
#include "tests/support_controls/ControlsFixture.h"

using namespace kelnor;

namespace {

class MemoTest : public ControlsTest {
 protected:
  TSxMemo* MakeMemo(const char* text = "") {
    auto* m = Make<TSxMemo>();
    m->SetBounds(0, 0, 200, 60);
    m->Lines()->SetText(text);
    return m;
  }
};

std::vector<std::string> LinesOf(TStrings* s) {
  std::vector<std::string> r;
  for (int i = 0; i < s->Count(); ++i) r.push_back(s->Get(i));
  return r;
}

using Lines = std::vector<std::string>;

}  // namespace

// ---- line limit ----------------------------------------------------------------------------

TEST_F(MemoTest, LineLimitCutsTheTextAndGivesItBackWhenLifted) {
  struct Case {
    const char* text;
    int maxLines;
    Lines limited;
  } cases[] = {
      {"1\r\n2\r\n3\r\n4\r\n5", 2, {"1", "2"}},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n", 3, {"1", "2", "3"}},
      {"een\r\ntwee", 2, {"een", "twee"}},
      {"een\r\ntwee", 5, {"een", "twee"}},
      {"alleen", 1, {"alleen"}},
      {"", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSxMemo* m = MakeMemo(c.text);
    Lines full = LinesOf(m->Lines());
    int changes = 0;
    m->OnChange = [&](TObject*) { ++changes; };
    m->SetMaxLines(c.maxLines);
    EXPECT_EQ(LinesOf(m->Lines()), c.limited);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(LinesOf(m->SavedLines()), full);
    m->SetMaxLines(0);
    EXPECT_EQ(LinesOf(m->Lines()), full);
    delete m;
  }
}

TEST_F(MemoTest, WritingLinesUnderALimitKeepsTheFullTextForLater) {
  TSxMemo* m = MakeMemo();
  m->SetMaxLines(2);
  TStringList text;
  text.SetText("a\r\nb\r\nc\r\nd");
  m->SetLines(&text);
  EXPECT_EQ(LinesOf(m->Lines()), (Lines{"a", "b"}));
  // A smaller and a larger limit both work from the full text.
  m->SetMaxLines(1);
  EXPECT_EQ(LinesOf(m->Lines()), (Lines{"a"}));
  m->SetMaxLines(0);
  EXPECT_EQ(LinesOf(m->Lines()), (Lines{"a", "b", "c", "d"}));
  // Text added beyond the limit by other means is cut too.
  m->SetMaxLines(3);
  m->Lines()->Add("e");
  EXPECT_EQ(m->Lines()->Count(), 3);
}

TEST_F(MemoTest, TypingUnderALineLimit) {
  // What typing does with the caret at the end of the text.
  struct Case {
    const char* text;
    const char* typed;
    const char* expected;
  } cases[] = {
      // Two lines present: Enter does nothing, typing on the second line works.
      {"een\r\ntwee", "\r", "een\r\ntwee"},
      {"een\r\ntwee", "\n", "een\r\ntwee"},
      {"een\r\ntwee", "s", "een\r\ntwees"},
      // Caret on a third line (index 2): only backspace works.
      {"een\r\ntwee\r\n", "x", "een\r\ntwee\r\n"},
      {"een\r\ntwee\r\n", "\b", "een\r\ntwee"},
      // Below the limit Enter still makes a new line.
      {"een", "\rx", "een\r\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.typed);
    TSxMemo* m = MakeMemo(c.text);
    m->SetMaxLines(2);
    m->SetSelStart(static_cast<int>(m->Text().size()));
    Type(m->Handle(), c.typed);
    EXPECT_EQ(m->Text(), c.expected);
    delete m;
  }
}

// ---- caret row and column ------------------------------------------------------------------

TEST_F(MemoTest, CursorRowAndColumnFollowTheSelectionStart) {
  auto* m = Make<TkwdMemo>();
  m->SetBounds(0, 0, 300, 100);
  m->SetWordWrap(false);
  Type(m->Handle(), "abc\rde\r\rfghij");
  ASSERT_EQ(m->Text(), "abc\r\nde\r\n\r\nfghij");
  // After typing, the caret is at the end of the last line.
  EXPECT_EQ(m->CursorRow(), 3);
  EXPECT_EQ(m->CursorCol(), 6);
  struct Case {
    int selStart;
    int row, col;
  } cases[] = {
      {0, 0, 1}, {1, 0, 2}, {3, 0, 4},   // first line, start to end
      {5, 1, 1}, {7, 1, 3},              // second line
      {9, 2, 1},                         // an empty line
      {11, 3, 1}, {16, 3, 6},            // last line
  };
  for (const Case& c : cases) {
    m->SetSelStart(c.selStart);
    EXPECT_EQ(m->CursorRow(), c.row) << c.selStart;
    EXPECT_EQ(m->CursorCol(), c.col) << c.selStart;
  }
  // A selection counts from its start.
  m->SetSelStart(5);
  m->SetSelLength(4);
  EXPECT_EQ(m->CursorRow(), 1);
  EXPECT_EQ(m->CursorCol(), 1);
}

// ---- scroll-only viewer --------------------------------------------------------------------

TEST_F(MemoTest, HiddenCaretMakesAScrollOnlyViewer) {
  ShowForm();
  TSxMemo* m = MakeMemo();
  m->SetScrollBars(ssBoth);
  m->SetWordWrap(false);
  std::string text;
  for (int i = 0; i < 60; ++i) text += "regel " + std::to_string(i) + " " + std::string(80, 'x') + "\r\n";
  m->Lines()->SetText(text);
  m->SetHideCaret(true);
  m->SetSelStart(0);
  int vscrolls = 0, hscrolls = 0, changes = 0;
  m->OnVerticalScroll = [&](TObject*) { ++vscrolls; };
  m->OnHorizontalScroll = [&](TObject*) { ++hscrolls; };
  m->OnChange = [&](TObject*) { ++changes; };
  HWND h = m->Handle();
  auto firstLine = [&] { return SendMessageA(h, EM_GETFIRSTVISIBLELINE, 0, 0); };

  // Typing changes nothing, Delete neither.
  Type(h, "zz\r\b");
  Key(h, VK_DELETE);
  EXPECT_EQ(m->Text(), text);
  EXPECT_EQ(changes, 0);

  // The page and arrow keys scroll (each followed by an end-of-scroll).
  struct Case {
    WPARAM vk;
    bool vertical;
  } keys[] = {{VK_NEXT, true}, {VK_DOWN, true}, {VK_UP, true},     {VK_PRIOR, true},
              {VK_END, true},  {VK_HOME, true}, {VK_RIGHT, false}, {VK_LEFT, false}};
  for (const Case& k : keys) {
    int v = vscrolls, hz = hscrolls;
    Key(h, k.vk);
    EXPECT_EQ(vscrolls - v, k.vertical ? 2 : 0) << k.vk;
    EXPECT_EQ(hscrolls - hz, k.vertical ? 0 : 2) << k.vk;
  }
  Key(h, VK_NEXT);
  EXPECT_GT(firstLine(), 0);
  Key(h, VK_END);
  LRESULT bottom = firstLine();
  EXPECT_GT(bottom, 30);
  Key(h, VK_HOME);
  EXPECT_EQ(firstLine(), 0);
  // Other keys do not move anything, and the selection never moves.
  Key(h, VK_TAB);
  EXPECT_EQ(m->SelStart(), 0);

  // A click focuses the memo without starting a selection.
  form->SetFocus();
  SetFocus(form->Handle());
  ASSERT_FALSE(m->Focused());
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 20));
  SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 40));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 40));
  EXPECT_TRUE(m->Focused());
  EXPECT_EQ(m->SelStart(), 0);
  EXPECT_EQ(m->SelLength(), 0);

  // Without the mode the memo edits again.
  m->SetHideCaret(false);
  Type(h, "q");
  EXPECT_EQ(m->Text().substr(0, 1), "q");
}

// ---- clipboard commands and read-only ------------------------------------------------------

TEST_F(MemoTest, ClipboardCommandsDecideReadOnly) {
  TSxMemo* m = MakeMemo("tekst");
  EXPECT_EQ(m->ClipboardCommands(), AllClipboardCommands);
  EXPECT_FALSE(m->ReadOnly());
  struct Case {
    TSxClipboardCommands set;
    bool readOnly;
  } cases[] = {
      {caCopy, true},
      {caCopy | caPaste, false},
      {0, true},
      {caPaste, false},
      {caCopy | caUndo, false},
      {AllClipboardCommands, false},
  };
  for (const Case& c : cases) {
    m->SetClipboardCommands(c.set);
    EXPECT_EQ(m->ClipboardCommands(), c.set);
    EXPECT_EQ(m->ReadOnly(), c.readOnly) << c.set;
    EXPECT_EQ((GetWindowLongA(m->Handle(), GWL_STYLE) & ES_READONLY) != 0, c.readOnly) << c.set;
  }
}

namespace {

void PutOnClipboard(HWND owner, const char* text) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  size_t n = strlen(text) + 1;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
  memcpy(GlobalLock(g), text, n);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
}

std::string ClipboardText(HWND owner) {
  std::string r;
  if (!OpenClipboard(owner)) return r;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    r = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return r;
}

}  // namespace

TEST_F(MemoTest, ClipboardMessagesPassOnlyWithTheirCommand) {
  // Each clipboard message, sent with "wereld" selected in "hallo wereld"
  // and "nieuw" on the clipboard: what the text becomes when its command is
  // allowed, and that it stays when the command is left out.
  struct Case {
    UINT msg;
    TSxClipboardCommand command;
    const char* allowedText;
  } cases[] = {
      {WM_CUT, caCut, "hallo "},
      {WM_PASTE, caPaste, "hallo nieuw"},
      {WM_CLEAR, caClear, "hallo "},
      {WM_COPY, caCopy, "hallo wereld"},
  };
  for (const Case& c : cases) {
    for (bool allowed : {true, false}) {
      SCOPED_TRACE(std::to_string(c.msg) + (allowed ? " allowed" : " filtered"));
      TSxMemo* m = MakeMemo("hallo wereld");
      // Keep the memo editable: paste stays in every set.
      m->SetClipboardCommands(allowed ? AllClipboardCommands : (AllClipboardCommands & ~c.command) | caPaste);
      if (!allowed && c.command == caPaste) m->SetClipboardCommands(caCut | caClear | caUndo);
      ASSERT_FALSE(m->ReadOnly());
      PutOnClipboard(form->Handle(), "nieuw");
      m->SetSelStart(6);
      m->SetSelLength(6);
      LRESULT r = SendMessageA(m->Handle(), c.msg, 0, 0);
      if (allowed) {
        EXPECT_EQ(m->Text(), c.allowedText);
        if (c.msg == WM_COPY || c.msg == WM_CUT) {
          EXPECT_EQ(ClipboardText(form->Handle()), "wereld");
        }
      } else {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(m->Text(), "hallo wereld");
        EXPECT_EQ(ClipboardText(form->Handle()), "nieuw");
      }
      delete m;
    }
  }
  // Undo: the last change comes back only with caUndo.
  for (bool allowed : {true, false}) {
    TSxMemo* m = MakeMemo("abc");
    m->SetSelStart(3);
    Type(m->Handle(), "d");
    ASSERT_EQ(m->Text(), "abcd");
    m->SetClipboardCommands(allowed ? AllClipboardCommands : AllClipboardCommands & ~caUndo);
    if (allowed) {
      SendMessageA(m->Handle(), WM_UNDO, 0, 0);
    } else {
      EXPECT_EQ(SendMessageA(m->Handle(), WM_UNDO, 0, 0), 1);
      EXPECT_EQ(SendMessageA(m->Handle(), EM_UNDO, 0, 0), 1);
    }
    EXPECT_EQ(m->Text(), allowed ? "abc" : "abcd");
    delete m;
  }
}

TEST_F(MemoTest, ReadOnlyMemoStillCopiesButNeverChanges) {
  TSxMemo* m = MakeMemo("hallo wereld");
  m->SetClipboardCommands(AllClipboardCommands);
  m->SetReadOnly(true);
  PutOnClipboard(form->Handle(), "nieuw");
  m->SetSelStart(6);
  m->SetSelLength(6);
  for (UINT msg : {WM_CUT, WM_PASTE, WM_CLEAR}) SendMessageA(m->Handle(), msg, 0, 0);
  EXPECT_EQ(m->Text(), "hallo wereld");
  SendMessageA(m->Handle(), WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(form->Handle()), "wereld");
}

// ---- caret ---------------------------------------------------------------------------------

TEST_F(MemoTest, CaretNeedsAnOwner) {
  try {
    TSxCaret caret(nullptr);
    FAIL() << "no exception";
  } catch (const ELibraryError& e) {
    EXPECT_EQ(e.Message(), "TSxCaret: cannot be created without a valid Owner");
  }
}

TEST_F(MemoTest, CaretDescriptionAndItsNotifications) {
  TSxMemo* m = MakeMemo();
  TSxCaret caret(m);
  int notified = 0;
  caret.OnChange = [&](TObject*) { ++notified; };
  EXPECT_TRUE(caret.IsDefault());

  // Each change notifies once; setting the same value does not.
  caret.SetWidth(3);
  caret.SetWidth(3);
  caret.SetHeight(14);
  caret.SetGray(true);
  EXPECT_EQ(notified, 3);
  EXPECT_FALSE(caret.IsDefault());

  // Inside an update the notification waits for the outermost end.
  notified = 0;
  caret.BeginUpdate();
  caret.BeginUpdate();
  caret.SetWidth(5);
  caret.SetHeight(20);
  caret.EndUpdate();
  EXPECT_EQ(notified, 0);
  caret.EndUpdate();
  EXPECT_EQ(notified, 1);
  caret.BeginUpdate();
  caret.EndUpdate();
  EXPECT_EQ(notified, 1);  // nothing changed, nothing told

  // A bitmap resets width, height and grey.
  TBitmap bmp;
  bmp.SetWidth(2);
  bmp.SetHeight(12);
  notified = 0;
  caret.SetBitmap(&bmp);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(caret.Width(), 0);
  EXPECT_EQ(caret.Height(), 0);
  EXPECT_FALSE(caret.Gray());
  EXPECT_FALSE(caret.Bitmap()->Empty());
  EXPECT_FALSE(caret.IsDefault());

  // Copying another description: everything, one notification.
  TSxCaret other(m);
  other.SetWidth(7);
  other.SetHeight(9);
  other.SetGray(true);
  notified = 0;
  caret.Assign(&other);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(caret.Width(), 7);
  EXPECT_EQ(caret.Height(), 9);
  EXPECT_TRUE(caret.Gray());
  EXPECT_TRUE(caret.Bitmap()->Empty());

  // The memo's own caret copies what it is given.
  m->SetCaret(&other);
  EXPECT_EQ(m->Caret()->Width(), 7);
  EXPECT_NE(m->Caret(), &other);

  // Anything else is left to the persistent base, which refuses it.
  TStringList notACaret;
  EXPECT_THROW(caret.Assign(&notACaret), Exception);
}

TEST_F(MemoTest, SystemCaretLivesWhileTheMemoHasTheFocus) {
  ShowForm();
  TSxMemo* m = MakeMemo("tekst");
  TSxMemo* other = MakeMemo("ander");
  other->SetTop(80);

  // The default description leaves the edit control's own caret.
  m->SetFocus();
  ASSERT_TRUE(m->Focused());
  EXPECT_FALSE(m->Caret()->Created());
  other->SetFocus();

  // A sized caret is made on focus and gone after it.
  m->Caret()->SetWidth(4);
  m->Caret()->SetHeight(10);
  EXPECT_FALSE(m->Caret()->Created());  // no focus, nothing made
  m->SetFocus();
  EXPECT_TRUE(m->Caret()->Created());
  // Changes while focused make it again.
  m->Caret()->SetGray(true);
  EXPECT_TRUE(m->Caret()->Created());
  other->SetFocus();
  EXPECT_FALSE(m->Caret()->Created());

  // A bitmap caret too.
  TBitmap bmp;
  bmp.SetWidth(3);
  bmp.SetHeight(12);
  m->Caret()->SetBitmap(&bmp);
  m->SetFocus();
  EXPECT_TRUE(m->Caret()->Created());
  // Hiding and showing the caret while focused keeps focus changes balanced.
  m->SetHideCaret(true);
  m->SetHideCaret(false);
  m->SetHideCaret(true);
  other->SetFocus();
  EXPECT_FALSE(m->Caret()->Created());
  m->SetFocus();
  EXPECT_TRUE(m->Caret()->Created());
  other->SetFocus();
}

// The system caret's size shows which description made it: a bitmap only
// while width, height and grey are unset; set later, they win.
TEST_F(MemoTest, ABitmapCaretGivesWayToALaterWidthHeightOrGrey) {
  ShowForm();
  TSxMemo* m = MakeMemo("tekst");
  TSxMemo* other = MakeMemo("ander");
  other->SetTop(80);
  auto caretSize = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetCurrentThreadId(), &info);
    return SIZE{info.rcCaret.right - info.rcCaret.left, info.rcCaret.bottom - info.rcCaret.top};
  };
  TBitmap bmp;
  bmp.SetWidth(3);
  bmp.SetHeight(12);
  m->Caret()->SetBitmap(&bmp);
  m->SetFocus();
  ASSERT_TRUE(m->Caret()->Created());
  EXPECT_EQ(caretSize().cx, 3);
  EXPECT_EQ(caretSize().cy, 12);
  m->Caret()->SetWidth(5);
  m->Caret()->SetHeight(9);
  EXPECT_EQ(caretSize().cx, 5) << "the bitmap still made the caret";
  EXPECT_EQ(caretSize().cy, 9);
  other->SetFocus();
  m->SetFocus();
  EXPECT_EQ(caretSize().cx, 5);
  other->SetFocus();
}

// ---- border, transparency and the flat look ------------------------------------------------

TEST_F(MemoTest, HotTrackSwitchesTheBorderWithTheMouse) {
  TSxMemo* m = MakeMemo();
  HWND h = m->Handle();
  auto clientEdge = [&] { return (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0; };
  EXPECT_TRUE(clientEdge());
  EXPECT_FALSE(m->Flat());
  int entered = 0, left = 0;
  m->OnMouseEnter = [&](TObject*) { ++entered; };
  m->OnMouseLeave = [&](TObject*) { ++left; };

  m->SetHotTrack(true);
  EXPECT_FALSE(clientEdge());
  EXPECT_TRUE(m->Flat());
  m->Perform(CM_MOUSEENTER);
  EXPECT_TRUE(m->MouseOver());
  EXPECT_TRUE(clientEdge());
  EXPECT_EQ(entered, 1);
  m->Perform(CM_MOUSELEAVE);
  EXPECT_FALSE(m->MouseOver());
  EXPECT_FALSE(clientEdge());
  EXPECT_EQ(left, 1);
  // A second leave without an enter changes nothing.
  m->Perform(CM_MOUSELEAVE);
  EXPECT_FALSE(clientEdge());
  m->SetHotTrack(false);
  EXPECT_TRUE(clientEdge());

  // Flat is the inverse of the 3-D border.
  m->SetFlat(true);
  EXPECT_FALSE(clientEdge());
  EXPECT_FALSE(m->Ctl3D());
  m->SetFlat(false);
  EXPECT_TRUE(clientEdge());
  EXPECT_TRUE(m->ParentFlat());
}

TEST_F(MemoTest, TransparentMemoRecreatesItsWindow) {
  TSxMemo* m = MakeMemo("doorzichtig");
  auto transparentStyle = [&] { return (GetWindowLongA(m->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0; };
  EXPECT_FALSE(transparentStyle());
  m->SetTransparent(true);
  EXPECT_TRUE(transparentStyle());
  EXPECT_EQ(m->Text(), "doorzichtig");
  // A transparent memo leaves its background alone.
  HDC dc = GetDC(m->Handle());
  EXPECT_EQ(SendMessageA(m->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  ReleaseDC(m->Handle(), dc);
  m->SetTransparent(false);
  EXPECT_FALSE(transparentStyle());
}
