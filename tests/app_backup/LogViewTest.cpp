// The backup page's log view on a shown form: a long log shows without
// laying out every line, lines never wrap, and the user selects lines with
// the mouse and the keys and copies them.
#include <windows.h>

#include <algorithm>

#include "app/BackupWindow.h"
#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "gtest/gtest.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/WindowTexts.h"

namespace kelnor::test {

namespace {

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    form = new TForm(nullptr);
    form->SetBounds(20, 20, 640, 420);
    auto* results = new TPanel(form);
    results->SetParent(form);
    results->SetAlign(alClient);
    TBackupParents parents;
    parents.Results = results;
    window = new TBackupWindow(form, s, parents, TBackupLinks{});
    window->Connect();
    memo = window->Controls().SxMemo;
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }
  // The page's log as a run leaves it, shown on the log page.
  void ShowLog(const std::vector<AnsiString>& lines) {
    TBackupPage& page = window->Page();
    page.LogMemo->Clear();
    for (const AnsiString& l : lines) page.LogMemo->Add(l);
    window->LogMemoChanged();
    window->ShowLogPage();
  }
  POINT LinePoint(int row, int x = 30) {
    return ScreenPointOf(memo, x, row * memo->LineHeight() + memo->LineHeight() / 2);
  }

  TKelnorState s;
  TForm* form = nullptr;
  TBackupWindow* window = nullptr;
  TBackupLogMemo* memo = nullptr;
};

std::vector<AnsiString> NumberedLines(int n) {
  std::vector<AnsiString> lines;
  for (int i = 0; i < n; ++i) lines.push_back(IntToStr(i + 1) + " > teruggezet: C:\\Terug\\bestand_" + IntToStr(i) + ".txt");
  return lines;
}

}  // namespace

// Showing a log lays out the lines in sight and a few of the longest, not
// every line: a hundred times the lines costs no more lines laid out, and
// the hand-over of the lines is one change of the view's lines and one read
// of each line, so it grows no faster than the log does.
TEST_F(LogViewTest, ALongLogLaysOutOnlyWhatIsInSight) {
  ShowInFront(form);
  struct Shown {
    int laidOut;
    int changes;
    int64_t read;
  };
  auto show = [&](int n) {
    const std::vector<AnsiString> lines = NumberedLines(n);
    const int changesBefore = memo->LineChanges();
    ShowLog(lines);
    memo->Update();
    EXPECT_EQ(memo->Lines()->Count(), n);
    EXPECT_EQ(memo->Lines()->Get(n - 1), lines.back());
    return Shown{memo->LaidOutLines(), memo->LineChanges() - changesBefore, memo->LinesRead()};
  };
  const Shown small = show(2000);
  const Shown large = show(200000);
  const int inSight = memo->VisibleLines() + 1;
  EXPECT_GT(small.laidOut, 0);
  EXPECT_LE(small.laidOut, inSight + 64);
  EXPECT_LE(large.laidOut, inSight + 64);
  // One change for the whole log, not one a line (each would start the
  // sizing pass over every line again), and that pass reads each line once.
  EXPECT_EQ(small.changes, 1);
  EXPECT_EQ(large.changes, 1);
  EXPECT_EQ(small.read, 2000);
  EXPECT_EQ(large.read, 200000);

  // Scrolled to the end, the last lines are in sight, and only they were drawn.
  memo->SetFocus();
  CtrlKey(VK_END);
  EXPECT_TRUE(PumpUntil([&] { return memo->TopLine() == 200000 - memo->VisibleLines(); })) << memo->TopLine();
  EXPECT_EQ(memo->SelFirst(), 199999);
}

// The window's text is the whole log with each name's own letters, its
// lines as an edit control joins them.
TEST_F(LogViewTest, TheWindowTextIsTheLogWithItsLetters) {
  const AnsiString name = PathTextOf(L"C:\\Terug\\\u0141\u00f3d\u017a.jpg");
  ShowLog({"Start uitpakken", "", "1 > teruggezet: " + name});
  const int n = GetWindowTextLengthW(memo->Handle());
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(memo->Handle(), text.data(), n + 1)));
  EXPECT_EQ(text, L"Start uitpakken\r\n\r\n1 > teruggezet: C:\\Terug\\\u0141\u00f3d\u017a.jpg");
  EXPECT_EQ(memo->WideText(), text);
  // Set as a text, only CR LF breaks a line, and the text reads back as set.
  for (const wchar_t* set : {L"", L"een", L"een\r\n", L"een\r\n\r\ntwee\nnog\r\n\u0141\u00f3d\u017a"}) {
    memo->SetText(WideString(set));
    EXPECT_EQ(memo->WideText(), WideString(set));
  }
  EXPECT_EQ(memo->Lines()->Count(), 4);
  EXPECT_EQ(memo->Lines()->Get(2), "twee\nnog");
}

// Selecting by mouse and keys and copying: a click and Shift+Down, a drag,
// Ctrl+A, each copied with Ctrl+C; the wheel scrolls.
TEST_F(LogViewTest, MouseAndKeysSelectLinesThatCtrlCCopies) {
  std::vector<AnsiString> lines = NumberedLines(500);
  lines[3] = "4 > teruggezet: " + PathTextOf(L"C:\\Terug\\\u0396\u03c9\u03ae.txt");
  ShowLog(lines);
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return memo->Showing() && IsWindowVisible(memo->Handle()); }));
  auto wide = [&](int i) { return WidePathOf(lines[static_cast<size_t>(i)]); };
  auto copied = [&](std::wstring expected) {
    EmptyClipboardNow();
    CtrlKey('C');
    const bool same = PumpUntil([&] { return ClipboardText() == expected; });
    return same ? testing::AssertionSuccess()
                : testing::AssertionFailure() << WideToUtf8(ClipboardText()) << " instead of " << WideToUtf8(expected);
  };

  // A click on the third line, then Shift+Down twice: lines three to five.
  ClickAt(LinePoint(2));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == memo->Handle() && memo->SelFirst() == 2; }));
  SendKey(VK_SHIFT, false);
  TapKey(VK_DOWN);
  TapKey(VK_DOWN);
  SendKey(VK_SHIFT, true);
  PumpInput();
  EXPECT_TRUE(PumpUntil([&] { return memo->SelLast() == 4; })) << memo->SelLast();
  EXPECT_TRUE(copied(wide(2) + L"\r\n" + wide(3) + L"\r\n" + wide(4)));

  // A drag from the seventh line up to the second.
  MoveMouseTo(LinePoint(6));
  LeftDown();
  MoveMouseTo(LinePoint(4));
  MoveMouseTo(LinePoint(1));
  LeftUp();
  EXPECT_TRUE(PumpUntil([&] { return memo->SelFirst() == 1 && memo->SelLast() == 6; }))
      << memo->SelFirst() << ".." << memo->SelLast();
  std::wstring expected;
  for (int i = 1; i <= 6; ++i) expected += (i > 1 ? L"\r\n" : L"") + wide(i);
  EXPECT_TRUE(copied(expected));

  // Ctrl+A: every line.
  CtrlKey('A');
  EXPECT_TRUE(PumpUntil([&] { return memo->SelFirst() == 0 && memo->SelLast() == 499; }));
  expected.clear();
  for (int i = 0; i < 500; ++i) expected += (i > 0 ? L"\r\n" : L"") + wide(i);
  EXPECT_TRUE(copied(expected));

  // The wheel turned towards the user scrolls down.
  MoveMouseTo(LinePoint(3));
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &in, sizeof(in));
  EXPECT_TRUE(PumpUntil([&] { return memo->TopLine() > 0; }));
}

// The context menu's "Kopiëren": a right click on a line outside the
// selection selects that line, and the menu's copy puts it on the clipboard.
TEST_F(LogViewTest, TheContextMenuCopiesTheLinePointedAt) {
  const std::vector<AnsiString> lines = NumberedLines(20);
  ShowLog(lines);
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return memo->Showing() && IsWindowVisible(memo->Handle()); }));
  memo->Select(0, 1);
  EmptyClipboardNow();
  MoveMouseTo(LinePoint(5));
  // The menu runs a loop of its own from the click: its key is given with
  // the click, before the messages are pumped.
  SendMouse(MOUSEEVENTF_RIGHTDOWN);
  SendMouse(MOUSEEVENTF_RIGHTUP);
  SendKey('K', false);
  SendKey('K', true);
  EXPECT_TRUE(PumpUntil([&] { return ClipboardText() == std::wstring(WidePathOf(lines[5])); }))
      << WideToUtf8(ClipboardText());
  EXPECT_EQ(memo->SelFirst(), 5);
  EXPECT_EQ(memo->SelLast(), 5);
}

// On the screen: the lines drawn one to a row, a line wider than the view
// running past its edge instead of wrapping, the horizontal scroll bar
// under the lines, and the selected line highlighted.
TEST_F(LogViewTest, TheScreenShowsLinesUnwrappedWithAHorizontalScrollBar) {
  AnsiString wideLine = "1 > teruggezet: C:\\Terug";
  while (wideLine.size() < 400) wideLine += "\\map_met_een_lange_naam";
  ShowLog({wideLine, "", "3 > teruggezet: C:\\Terug\\akte.jpg", "", "Totaal 3 bestanden terugezet"});
  ShowInFront(form);
  memo->SetFocus();
  memo->Select(4, 4);
  ASSERT_TRUE(PumpUntil([&] { return memo->Showing() && GetFocus() == memo->Handle(); }));
  TRootPicture shot("backup_log_view.png");
  ASSERT_TRUE(shot.Ok());
  RECT client;
  GetClientRect(memo->Handle(), &client);
  const int lh = memo->LineHeight();
  const COLORREF back = ColorToRGB(memo->Color());
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // The pixels of a row that are neither the background nor (for the
  // selected row) the highlight: the text's ink.
  auto ink = [&](int row, int fromX, int toX) {
    int n = 0;
    for (int y = row * lh; y < (row + 1) * lh; ++y)
      for (int x = fromX; x < toX; ++x) {
        const COLORREF c = shot.At(memo, x, y);
        if (c != back && c != highlight) ++n;
      }
    return n;
  };
  const int right = static_cast<int>(client.right);
  EXPECT_GT(ink(0, 0, right / 2), 0);
  // The long line reaches the right edge: it runs on out of sight...
  EXPECT_GT(ink(0, right - 60, right), 0);
  // ...and nothing of it wraps into the empty second row.
  EXPECT_EQ(ink(1, 0, right), 0);
  EXPECT_GT(ink(2, 0, right), 0);
  EXPECT_EQ(ink(3, 0, right), 0);
  EXPECT_EQ(shot.At(memo, right - 5, 4 * lh + lh / 2), highlight);
  // The horizontal scroll bar lies under the client area, inside the window.
  RECT window;
  GetWindowRect(memo->Handle(), &window);
  const POINT below = ScreenPointOf(memo, right / 2, static_cast<int>(client.bottom) + 2);
  EXPECT_LT(below.y, window.bottom);
  EXPECT_NE(shot.AtScreen(below), back);
  EXPECT_EQ(GetWindowLongW(memo->Handle(), GWL_STYLE) & WS_HSCROLL, WS_HSCROLL);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(GetScrollInfo(memo->Handle(), SB_HORZ, &si));
  EXPECT_GT(si.nMax + 1, static_cast<int>(si.nPage));
}

}  // namespace kelnor::test
