// The aligned edit (window styles, Enter handling, the CR/LF purge), the
// memo label's lines over its caption, and the borderless page control.
#include <gtest/gtest.h>

#include "support/EditAlign.h"
#include "support/PageControlEx.h"
#include "support/textpanel.h"
#include "tests/support_labels/LabelsFixture.h"

using namespace kelnor;

// ---- Aligned edit -------------------------------------------------------------------

TEST(EditAlign, PurgeOfCarriageReturns) {
  // Every carriage return goes, but a line feed goes only when it directly follows one. In
  // "\r\r\n\nx" the first return is dropped alone, the second takes its line feed along, and the
  // last line feed stays.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb", "ab"},
      {"a\r", "a"},               // a lone carriage return at the end
      {"a\rb", "ab"},             // the character after a lone one stays
      {"\r\r\n\nx", "\nx"},       // the second line feed belongs to no carriage return
      {"a\nb", "a\nb"},           // line feeds alone are text
      {"\r\n\r\n", ""},
      {"", ""},
  };
  // PrintToString writes control characters as escapes, so a failing row can be recognised in the
  // output.
  for (const Case& c : cases) EXPECT_EQ(PurgeCRLF(c.in), c.out) << testing::PrintToString(c.in);
}

TEST_F(LabelsTest, EditAlignWindowStyles) {
  struct Case {
    TAlignment align;
    bool multiLine, wordWrap, oldOS;
    // All bits in set must be present and none of those in clear. Left alignment has no bit of its
    // own, since ES_LEFT is 0, so it shows only in the absence of ES_RIGHT and ES_CENTER.
    DWORD set, clear;
  } cases[] = {
      {taLeftJustify, false, false, false, ES_AUTOHSCROLL, ES_MULTILINE | ES_RIGHT | ES_CENTER},
      {taRightJustify, false, false, false, ES_RIGHT, ES_MULTILINE},
      {taCenter, false, false, false, ES_CENTER, ES_MULTILINE},
      {taLeftJustify, true, true, false, ES_MULTILINE, ES_AUTOHSCROLL},
      {taRightJustify, false, false, true, ES_MULTILINE | ES_RIGHT, 0},
  };
  for (const Case& c : cases) {
    auto* e = new TEditAlign(form);
    e->SetMultiLine(c.multiLine);
    e->SetParent(form);
    e->HandleNeeded();
    // These properties change while the window exists, so they have to reach its style and not
    // only the fields of the control.
    e->SetAlignment(c.align);
    e->SetWordWrap(c.wordWrap);
    e->SetOldOS(c.oldOS);
    // Asks for the handle again after the setters, because a style change may have replaced the
    // window.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(e->Handle(), GWL_STYLE));
    EXPECT_EQ(style & c.set, c.set) << c.align << c.multiLine << c.wordWrap << c.oldOS;
    EXPECT_EQ(style & c.clear, 0u) << c.align << c.multiLine << c.wordWrap << c.oldOS;
    delete e;
  }
}

TEST_F(LabelsTest, EditAlignKeepsItsTextWhenRecreated) {
  auto* e = Make<TEditAlign>();
  e->SetText("Kelnor");
  e->HandleNeeded();
  // The alignment changes after the window has been made. The text must survive the change, and
  // the new style must be on the window that is there afterwards.
  e->SetAlignment(taCenter);
  e->HandleNeeded();
  EXPECT_EQ(e->Text(), "Kelnor");
  EXPECT_TRUE(GetWindowLongA(e->Handle(), GWL_STYLE) & ES_CENTER);
}

TEST_F(LabelsTest, EditAlignMultiLineSwitchPurgesTheText) {
  auto* e = new TEditAlign(form);
  e->SetMultiLine(true);
  e->SetParent(form);
  e->HandleNeeded();
  // Holds both a pair and a lone carriage return; leaving multi-line mode has to remove the two
  // kinds alike.
  e->SetText("een\r\ntwee\rdrie");
  e->SetMultiLine(false);
  EXPECT_EQ(e->Text(), "eentweedrie");
}

TEST_F(LabelsTest, EditAlignEnterKey) {
  // Leaving on Enter wins over multi-line: in the last row the text gets no line break and a Tab
  // is posted instead.
  struct Case {
    bool multiLine, exitOnEnter;
    const char* text;
    bool tabPosted;
  } cases[] = {
      {false, false, "ab", false},
      {true, false, "a\r\nb", false},
      {false, true, "ab", true},
      {true, true, "ab", true},
  };
  for (const Case& c : cases) {
    // The multi-line style is taken when the window is made.
    auto* e = new TEditAlign(form);
    e->SetMultiLine(c.multiLine);
    e->SetParent(form);
    // Tall enough for a second line: without vertical scrolling the field
    // takes no line it cannot show.
    e->SetBounds(0, 0, 200, 80);
    e->SetExitOnEnterKey(c.exitOnEnter);
    int keysSeen = 0;
    e->OnKeyPress = TKeyPressEvent([&](TObject*, char&) { ++keysSeen; });
    HWND h = e->Handle();
    // SendMessage returns only after the character is handled, so the text can be read at once.
    // Enter comes between two letters to show whether it broke the line or was swallowed.
    for (char ch : {'a', '\r', 'b'}) SendMessageA(h, WM_CHAR, static_cast<unsigned char>(ch), 1);
    EXPECT_EQ(e->Text(), c.text) << c.multiLine << c.exitOnEnter;
    EXPECT_EQ(keysSeen, 3) << "the key handling runs after the Enter rule";
    MSG msg;
    // Looks only for key messages to this window and removes the one it finds. The Tab is posted,
    // not sent, so it is still waiting in the queue here.
    const bool posted = PeekMessageA(&msg, h, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && msg.wParam == VK_TAB;
    EXPECT_EQ(posted, c.tabPosted) << c.multiLine << c.exitOnEnter;
    delete e;
  }
}

TEST_F(LabelsTest, EditAlignSelectsAllOnEntry) {
  // Holds the focus first, so that moving to the aligned edit is a real entry.
  auto* first = Make<TEdit>();
  auto* e = new TEditAlign(form);
  e->SetMultiLine(true);
  e->SetParent(form);
  e->SetText("alles gekozen");
  // A window has to be visible to take the focus, unlike in the other tests of this control.
  form->Show();
  SetForegroundWindow(form->Handle());
  Application->ProcessMessages();
  first->SetFocus();
  e->SetFocus();
  // Lets posted messages run before the selection is read. The expected 13 is the full length of
  // the text.
  Application->ProcessMessages();
  EXPECT_EQ(e->SelLength(), 13);
}

// ---- Memo label ---------------------------------------------------------------------

TEST_F(LabelsTest, MemoLabelLinesOverTheCaption) {
  auto* m = Make<TMemoPanel>();
  TStrings* lines = m->Lines();
  // The lines are a view on the caption, split at carriage returns. Deleting a line also removes
  // one separator, inserting at the index equal to the count appends, and an empty caption has no
  // lines at all.
  struct Step {
    const char* caption;
    std::function<void()> act;
    const char* after;
    int count;
  } steps[] = {
      {"x\ry", [] {}, "x\ry", 2},
      {"x\ry", [&] { lines->Delete(1); }, "x", 1},
      {"x\ry", [&] { lines->Delete(0); }, "y", 1},
      {"x\ry", [&] { lines->Insert(1, "z"); }, "x\rz\ry", 3},
      {"x\ry", [&] { lines->Insert(2, "z"); }, "x\ry\rz", 3},
      {"", [&] { lines->Add("alleen"); }, "alleen", 1},
      {"a\nb\rc", [] {}, "a\nb\rc", 2},  // a line feed is part of a line
      {"x\ry", [&] { lines->Clear(); }, "", 0},
      {"a\rb\rc", [&] { lines->Delete(1); }, "a\rc", 2},
  };
  for (const Step& s : steps) {
    // Sets the starting caption anew for every step, so no row depends on the one before it.
    m->SetCaption(s.caption);
    s.act();
    EXPECT_EQ(m->Caption(), s.after) << testing::PrintToString(s.caption);
    EXPECT_EQ(lines->Count(), s.count) << testing::PrintToString(s.caption);
  }
  m->SetCaption("a\nb\rc");
  EXPECT_EQ(lines->Get(0), "a\nb");
  EXPECT_EQ(lines->Get(1), "c");
  // Beyond the lines is an index error, never a read outside the caption.
  EXPECT_THROW(lines->Get(2), EStringListError);
  EXPECT_THROW(lines->Delete(-1), EStringListError);
  // With two lines, index 2 would still be a valid place to insert; 3 is the first one past it.
  EXPECT_THROW(lines->Insert(3, "q"), EStringListError);

  TStringList other;
  other.Add("een");
  other.Add("twee");
  m->SetLines(&other);
  // The caption has separators only between the lines, while Text() ends each line, the last one
  // included, with CR/LF.
  EXPECT_EQ(m->Caption(), "een\rtwee");
  EXPECT_EQ(m->Lines()->Text(), "een\r\ntwee\r\n");
}

TEST_F(LabelsTest, MemoLabelReportsTheMouseOnlyWhenShowing) {
  auto* m = Make<TMemoPanel>();
  int entered = 0, left = 0;
  m->OnMouseEnter = TNotifyEvent([&](TObject*) { ++entered; });
  m->OnMouseExit = TNotifyEvent([&](TObject*) { ++left; });
  // The messages are sent directly to the control, so the position of the real mouse plays no
  // part.
  m->Perform(CM_MOUSEENTER, 0, 0);
  m->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(entered + left, 0) << "the form is not showing";
  form->Show();
  Application->ProcessMessages();
  m->Perform(CM_MOUSEENTER, 0, 0);
  m->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  // Now the form is showing but the control itself is not, and that alone must silence the event.
  m->SetVisible(false);
  m->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(entered, 1);
}

// ---- Borderless page control ------------------------------------------------------------

TEST_F(LabelsTest, PageControlExPagesFillTheClientArea) {
  auto* pc = Make<TPageControlEx>();
  pc->SetBounds(0, 0, 300, 200);
  auto* sheet = new TTabSheet(form);
  sheet->SetPageControl(pc);
  sheet->SetCaption("taken");
  pc->HandleNeeded();
  // The message converts both ways: FALSE turns a window rectangle into the page area, TRUE a page
  // area into the window rectangle. Both must end at the client edges, whatever margins the
  // rectangle came with.
  for (BOOL larger : {FALSE, TRUE}) {
    RECT r{10, 30, 290, 190};
    SendMessageA(pc->Handle(), TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, pc->ClientWidth());
    EXPECT_EQ(r.bottom, pc->ClientHeight());
  }
  // Makes the sheet the active page before the form is shown, since its real position is measured
  // below.
  pc->SetActivePageIndex(0);
  form->Show();
  Application->ProcessMessages();
  // Checks the outcome on a real page: it touches the left, right and bottom edges of the client
  // area. The top is left out of the check.
  EXPECT_EQ(sheet->Left(), 0);
  EXPECT_EQ(sheet->Left() + sheet->Width(), pc->ClientWidth());
  EXPECT_EQ(sheet->Top() + sheet->Height(), pc->ClientHeight());
}
