// The title bar that replaces a form's frame and the status bar with its
// size grip: frame zones, the kept client size, caption buttons and grip.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbCompound.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class CompoundBarsTest : public FormTest {
 protected:
  // Records the system commands the form receives and swallows them, so
  // no size or move loop starts.
  void CatchCommands() {
    passOn_ = form->WindowProc();
    form->SetWindowProc(TWndMethod(this, &CompoundBarsTest::FormProc));
  }
  void FormProc(TMessage& m) {
    if (m.Msg == WM_SYSCOMMAND) {
      commands.push_back(static_cast<int>(m.WParam & 0xFFF0) | static_cast<int>(m.WParam & 0xF));
      return;
    }
    passOn_(m);
  }
  void TearDown() override {
    if (passOn_) form->SetWindowProc(passOn_);
    FormTest::TearDown();
  }
  std::vector<int> commands;

 private:
  TWndMethod passOn_;
};

TEST_F(CompoundBarsTest, TitleBarReplacesTheFrameAndKeepsTheClientSize) {
  form->SetBorderStyle(bsSizeable);
  form->SetClientSize(420, 300);
  ASSERT_NE(GetWindowLongPtr(form->Handle(), GWL_STYLE) & WS_CAPTION, 0);
  auto* title = Make<TSbTitleBar>();
  EXPECT_EQ(GetWindowLongPtr(form->Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(GetWindowLongPtr(form->Handle(), GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_EQ(form->ClientWidth(), 420);
  EXPECT_EQ(form->ClientHeight(), 300);
  EXPECT_EQ(title->Width(), 420);

  title->SetActive(false);
  EXPECT_NE(GetWindowLongPtr(form->Handle(), GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_EQ(form->ClientWidth(), 420);
  EXPECT_EQ(form->ClientHeight(), 300);
  EXPECT_EQ(title->GetSizingCommand(1, 1), 0);  // no zones without the frame
}

TEST_F(CompoundBarsTest, FrameZonesStartSizingFromTheirEdgeOrCorner) {
  auto* title = Make<TSbTitleBar>();
  const int w = title->Width(), h = title->Height();
  const POINT f = title->FrameSize();
  ASSERT_GT(f.x, 1);
  ASSERT_GT(f.y, 1);
  struct Case {
    int x, y, command;
  };
  const Case cases[] = {
      {1, 1, 0xF004},         {9, 1, 0xF004},         {1, 9, 0xF004},          // top-left square
      {w / 2, 1, 0xF003},     {w - 2, 1, 0xF005},     {w - 2, 9, 0xF005},      // top, top-right
      {1, h / 2, 0xF001},     {w - 1, h / 2, 0xF002},                          // left, right
      {1, h - 2, 0xF007},     {w / 2, h - 1, 0xF006}, {w - 2, h - 2, 0xF008},  // bottom row
      {10, 1, 0xF003},        {w / 2, h / 2, 0},      {f.x, f.y + 20, 0},      // inside the frame
  };
  CatchCommands();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(title->GetSizingCommand(c.x, c.y), c.command);
    commands.clear();
    title->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    title->Perform(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    if (c.command)
      EXPECT_EQ(commands, std::vector<int>{c.command});
    else
      EXPECT_TRUE(commands.empty());
  }
  // A fixed-size title bar starts no sizing.
  title->SetFixedSize(true);
  commands.clear();
  title->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  title->Perform(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  EXPECT_TRUE(commands.empty());
}

TEST_F(CompoundBarsTest, CaptionButtonsAndTheFormsMenusInRowOrder) {
  auto* title = Make<TSbTitleBar>();
  title->SetCaption(L"Kelnor 2.20");
  auto* menu = new TSbSubmenuItem(form);
  menu->SetCaption(L"Bestand");
  title->Items()->AppendChild(menu);
  TSbTitleBarButtonOptions* o = title->Options();
  EXPECT_EQ(o->CaptionItem()->WideCaption(), L"Kelnor 2.20");
  EXPECT_EQ(menu->ParentNode(), o->GroupItem());
  // The row: system menu, caption, menus, minimise, maximise, close.
  TTBCustomItem* row = o->GroupItem()->ParentNode();
  ASSERT_EQ(row->CountChildren(), 6);
  EXPECT_EQ(row->ChildAt(0), o->SystemMenuItem());
  EXPECT_EQ(row->ChildAt(1), o->CaptionItem());
  EXPECT_EQ(row->ChildAt(2), o->GroupItem());
  EXPECT_EQ(row->ChildAt(3), o->MinimizeButton());
  EXPECT_EQ(row->ChildAt(4), o->MaximizeButton());
  EXPECT_EQ(row->ChildAt(5), o->CloseButton());
  EXPECT_EQ(o->CloseButton()->ImageIndex(), 0);
  EXPECT_EQ(o->MaximizeButton()->ImageIndex(), 1);
  EXPECT_EQ(o->MinimizeButton()->ImageIndex(), 2);
  // A user image replaces the built-in glyph; a negative index means none.
  o->SetCloseImageIndex(5);
  EXPECT_EQ(o->CloseButton()->ImageIndex(), 5);
  EXPECT_EQ(o->CloseButton()->Images(), nullptr);
  o->SetCloseImageIndex(-7);
  EXPECT_EQ(o->CloseImageIndex(), -1);
  EXPECT_EQ(o->CloseButton()->ImageIndex(), 0);
  // Switching every caption part off hides the caption item.
  o->SetMinimize(false);
  EXPECT_FALSE(o->MinimizeButton()->Visible());
  o->SetCaption(false);
  o->SetClose(false);
  o->SetMaximize(false);
  EXPECT_FALSE(o->CaptionItem()->Visible());
  o->SetClose(true);
  EXPECT_TRUE(o->CaptionItem()->Visible());
}

TEST_F(CompoundBarsTest, MaximiseButtonAndCaptionDoubleClickMaximiseAndRestore) {
  auto* title = Make<TSbTitleBar>();
  form->Show();
  Application->ProcessMessages();
  TSbTitleBarButtonOptions* o = title->Options();
  o->MaximizeButton()->PerformClick();
  Application->ProcessMessages();
  EXPECT_TRUE(title->FormMaximized());
  EXPECT_EQ(o->MaximizeButton()->ImageIndex(), 3);  // the restore glyph
  EXPECT_EQ(title->GetSizingCommand(1, 1), 0);     // a maximised form is not sized
  o->MaximizeButton()->PerformClick();
  Application->ProcessMessages();
  EXPECT_FALSE(title->FormMaximized());
  EXPECT_EQ(o->MaximizeButton()->ImageIndex(), 1);

  // A double click on the caption maximises, a second one restores; with
  // a fixed size nothing happens.
  TSbToolbar* bar = nullptr;
  for (int i = 0; i < title->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(title->Controls(i));
    if (auto* dock = dynamic_cast<TSbDock*>(c))  // the row sits in the bar's dock
      for (int j = 0; j < dock->ControlCount(); ++j) c = dynamic_cast<TWinControl*>(dock->Controls(j));
    if (auto* t = dynamic_cast<TSbTitleToolbar*>(c)) bar = t;
  }
  ASSERT_NE(bar, nullptr);
  TTBItemViewer* caption = bar->View()->Find(o->CaptionItem());
  ASSERT_NE(caption, nullptr);
  const int cx = (caption->Bounds.left + caption->Bounds.right) / 2;
  const int cy = (caption->Bounds.top + caption->Bounds.bottom) / 2;
  auto doubleClick = [&] {
    bar->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cx, cy));
    bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(cx, cy));
    Application->ProcessMessages();
  };
  doubleClick();
  EXPECT_TRUE(title->FormMaximized());
  doubleClick();
  EXPECT_FALSE(title->FormMaximized());
  title->SetFixedSize(true);
  doubleClick();
  EXPECT_FALSE(title->FormMaximized());
  form->Hide();
}

TEST_F(CompoundBarsTest, StatusBarGripFollowsTheFormsState) {
  auto* title = Make<TSbTitleBar>();
  auto* status = new TSbStatusBar(form);
  status->SetParent(title);
  auto* label = new TSbLabelItem(form);
  label->SetCaption(L"Expert-mode");
  status->Items()->AppendChild(label);
  status->Items()->AppendChild(new TSbSeparatorItem(form));
  status->Items()->AppendChild(new TSbColorItem(form));
  form->Show();
  Application->ProcessMessages();
  TSbStatusToolbar* bar = status->StatusToolbar();
  // Aligned children keep inside the frame the title bar draws.
  const POINT f = title->FrameSize();
  EXPECT_EQ(status->Left(), f.x);
  EXPECT_EQ(status->Left() + status->Width(), title->Width() - f.x);
  RECT grip = bar->GetGripRect();
  EXPECT_EQ(grip.right - grip.left, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(grip.right, bar->ClientWidth());
  EXPECT_EQ(bar->GetRightAlignMargin(), GetSystemMetrics(SM_CXVSCROLL));

  // A press on the grip sizes the form from its bottom-right corner.
  CatchCommands();
  const int gx = grip.left + 2, gy = (grip.top + grip.bottom) / 2;
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gx, gy));
  bar->Perform(WM_LBUTTONUP, 0, MAKELPARAM(gx, gy));
  EXPECT_EQ(commands, std::vector<int>{0xF008});

  // No grip while maximised, back after restoring; none without SizeGrip.
  form->SetWindowState(wsMaximized);
  Application->ProcessMessages();
  grip = bar->GetGripRect();
  EXPECT_TRUE(IsRectEmpty(&grip));
  form->SetWindowState(wsNormal);
  Application->ProcessMessages();
  grip = bar->GetGripRect();
  EXPECT_FALSE(IsRectEmpty(&grip));
  status->SetSizeGrip(false);
  grip = bar->GetGripRect();
  EXPECT_TRUE(IsRectEmpty(&grip));
  EXPECT_EQ(bar->GetRightAlignMargin(), 4);
  status->SetSizeGrip(true);
  // Inside a fixed-size title bar the grip follows the form's frame, which
  // the title bar took away.
  title->SetFixedSize(true);
  grip = bar->GetGripRect();
  EXPECT_TRUE(IsRectEmpty(&grip));
  form->Hide();
}

// A status bar straight on a form has a grip only while the form's frame
// can be sized.
TEST_F(CompoundBarsTest, StatusBarOnAPlainFormHasAGripOnlyWithASizingFrame) {
  auto* status = Make<TSbStatusBar>();
  struct Case {
    TFormBorderStyle style;
    bool grip;
  };
  for (const Case c : {Case{bsSizeable, true}, Case{bsDialog, false}, Case{bsSingle, false}}) {
    SCOPED_TRACE(static_cast<int>(c.style));
    form->SetBorderStyle(c.style);
    form->HandleNeeded();
    Application->ProcessMessages();
    RECT grip = status->StatusToolbar()->GetGripRect();
    EXPECT_EQ(!IsRectEmpty(&grip), c.grip);
  }
}

TEST_F(CompoundBarsTest, TheEmbeddedRowIsNamedAfterItsControl) {
  auto* status = Make<TSbStatusBar>();
  status->SetName("Status");
  EXPECT_EQ(status->StatusToolbar()->Name(), "StatusToolbar");
  status->SetName("Onder");
  EXPECT_EQ(status->StatusToolbar()->Name(), "OnderToolbar");
  // A name already taken on the form is refused and the row keeps its name.
  auto* other = Make<TSbStatusBar>();
  other->SetName("Boven");
  EXPECT_THROW(status->SetName("Boven"), EComponentError);
  EXPECT_EQ(status->StatusToolbar()->Name(), "OnderToolbar");
}

// Items and the controls on them are written inside the control in a form
// stream, and a stream's items land among its items.
TEST_F(CompoundBarsTest, TheControlStreamsItsItemsAndTheirControls) {
  auto* status = Make<TSbStatusBar>();
  auto* label = new TSbLabelItem(form);
  status->Items()->AppendChild(label);
  auto* holder = new TTBControlItem(form);
  auto* edit = new TEdit(form);
  holder->SetControl(edit);
  status->Items()->AppendChild(holder);
  edit->SetParent(status->StatusToolbar());
  std::vector<TComponent*> children;
  status->GetChildren([&](TComponent* c) { children.push_back(c); }, form);
  EXPECT_EQ(children, (std::vector<TComponent*>{label, holder, edit}));
  EXPECT_EQ(ItemOfComponent(status), status->Items());
  // Read from a stream, the control comes as the bar's own child and moves
  // onto the row once the bar is loaded.
  auto* read = Make<TSbStatusBar>();
  auto* readEdit = new TEdit(form);
  readEdit->SetParent(read);
  auto* readHolder = new TTBControlItem(form);
  readHolder->SetControl(readEdit);
  read->Items()->AppendChild(readHolder);
  static_cast<TComponent*>(read)->Loaded();
  EXPECT_EQ(readEdit->Parent(), read->StatusToolbar());
}

// The dock inside a status or title bar holds the bar's own row; a
// toolbar dragged over it is turned away.
TEST_F(CompoundBarsTest, TheEmbeddedDockTakesOnlyTheEmbeddedRow) {
  auto* title = Make<TSbTitleBar>();
  auto* status = new TSbStatusBar(form);
  status->SetParent(title);
  auto* other = new TSbToolbar(form);
  auto* floating = new TSbToolbar(form);
  floating->SetParent(form);
  struct Case {
    const char* name;
    TTBCustomDockableWindow* row;
  };
  TTBCustomDockableWindow* titleRow = nullptr;
  for (int i = 0; i < title->ControlCount() && !titleRow; ++i)
    if (auto* d = dynamic_cast<TSbDock*>(title->Controls(i)))
      for (int j = 0; j < d->ControlCount(); ++j)
        if (auto* w = dynamic_cast<TTBCustomDockableWindow*>(d->Controls(j))) titleRow = w;
  ASSERT_NE(titleRow, nullptr);
  for (const Case c : {Case{"status", status->StatusToolbar()}, Case{"title", titleRow}}) {
    SCOPED_TRACE(c.name);
    TTBDock* dock = c.row->CurrentDock();
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(dock->OnRequestDock);
    for (TTBCustomDockableWindow* bar : {static_cast<TTBCustomDockableWindow*>(other),
                                         static_cast<TTBCustomDockableWindow*>(floating), c.row}) {
      bool accept = true;
      dock->OnRequestDock(dock, bar, accept);
      EXPECT_EQ(accept, bar == c.row);
    }
  }
}

// The dock's background is the status bar's: a handler sees both stages,
// and one that clears PaintDefault before painting keeps its own fill.
struct DockBackgroundRecorder {
  void Draw(TObject*, TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
    stages.push_back(stage);
    if (stage == pstPrePaint && fill) {
      canvas->Brush()->SetColor(fillColor);
      canvas->FillRect(r);
      paintDefault = false;
    }
  }
  std::vector<TSbPaintStage> stages;
  bool fill = false;
  TColor fillColor = static_cast<TColor>(RGB(0, 200, 0));
};

TEST_F(CompoundBarsTest, DockBackgroundHandlerSeesBothStagesAndMayPaintInstead) {
  form->SetClientSize(300, 120);
  auto* status = Make<TSbStatusBar>();
  auto* label = new TSbLabelItem(form);
  label->SetCaption(L"Klaar");
  status->Items()->AppendChild(label);
  DockBackgroundRecorder recorder;
  status->OnDrawDockBackground = TSbDrawEvent(&recorder, &DockBackgroundRecorder::Draw);
  form->Show();
  Application->ProcessMessages();
  auto centrePixel = [&] {
    TBitmap bitmap;
    PaintInto(form, bitmap);
    return GetPixel(bitmap.Canvas()->Handle(), status->Left() + status->Width() / 2,
                    status->Top() + status->Height() / 2);
  };
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill ? "handler fills" : "handler only watches");
    recorder.fill = fill;
    recorder.stages.clear();
    const COLORREF pixel = centrePixel();
    ASSERT_GE(recorder.stages.size(), 2u);
    EXPECT_EQ(recorder.stages[0], pstPrePaint);
    EXPECT_EQ(recorder.stages[1], pstPostPaint);
    EXPECT_EQ(pixel == static_cast<COLORREF>(recorder.fillColor), fill);
  }
  form->Hide();
}

// The status bar stays as high as its dock, and the dock's OnCanResize may
// change a new size or refuse it.
TEST_F(CompoundBarsTest, StatusBarKeepsItsDocksHeightAndTheDockAsksBeforeResizing) {
  auto* status = Make<TSbStatusBar>();
  status->Items()->AppendChild(new TSbLabelItem(form));
  form->Show();
  Application->ProcessMessages();
  TSbDock* dock = dynamic_cast<TSbDock*>(status->StatusToolbar()->CurrentDock());
  ASSERT_NE(dock, nullptr);
  const int dockHeight = dock->Height();
  ASSERT_GT(dockHeight, 0);
  EXPECT_EQ(status->Height(), dockHeight);
  status->SetHeight(dockHeight + 40);
  EXPECT_EQ(status->Height(), dockHeight);
  status->SetBounds(status->Left(), status->Top(), status->Width(), 5);
  EXPECT_EQ(status->Height(), dockHeight);

  struct Sizer {
    void CanResize(TObject*, int& w, int& h, bool& resize) {
      asked.push_back({w, h});
      if (refuse) resize = false;
      w = std::min(w, 100);
    }
    bool refuse = false;
    std::vector<std::pair<int, int>> asked;
  } sizer;
  TSbDock free(form);
  free.SetParent(form);
  free.SetBounds(0, 0, 80, 30);
  free.OnCanResize = TSbDockCanResizeEvent(&sizer, &Sizer::CanResize);
  // The handler sees the size asked for and may change it.
  free.SetBounds(0, 0, 140, 30);
  ASSERT_FALSE(sizer.asked.empty());
  EXPECT_EQ(sizer.asked.front().first, 140);
  EXPECT_LE(free.Width(), 100);
  // A refused size leaves the dock as it is.
  const int width = free.Width(), height = free.Height();
  sizer.refuse = true;
  sizer.asked.clear();
  free.SetBounds(0, 0, width - 30, height + 7);
  EXPECT_FALSE(sizer.asked.empty());
  EXPECT_EQ(free.Width(), width);
  EXPECT_EQ(free.Height(), height);
  // The same size again asks nothing.
  sizer.asked.clear();
  free.SetBounds(free.Left(), free.Top(), width, height);
  EXPECT_TRUE(sizer.asked.empty());
  free.OnCanResize = TSbDockCanResizeEvent();
  form->Hide();
}

// Skins with the office status bar draw full-height separators and a light
// edge inside the bar's top.
TEST_F(CompoundBarsTest, OfficeStatusBarDrawsALightEdgeAndItsSeparators) {
  form->SetClientSize(300, 120);
  auto* status = Make<TSbStatusBar>();
  auto* label = new TSbLabelItem(form);
  label->SetCaption(L"Klaar");
  status->Items()->AppendChild(label);
  auto* separator = new TSbSeparatorItem(form);
  status->Items()->AppendChild(separator);
  auto* second = new TSbLabelItem(form);
  second->SetCaption(L"Twee");
  status->Items()->AppendChild(second);
  const std::string before = GetSkinManager()->CurrentSkinName();
  GetSkinManager()->SelectSkin("Office XP");
  form->Show();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Application->ProcessMessages();
  // What the screen shows: the row's border is painted as its frame.
  const POINT at = form->ClientToScreen(POINT{0, 0});
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(form->ClientWidth(), form->ClientHeight());
  const HDC screen = GetDC(nullptr);
  BitBlt(bitmap.Canvas()->Handle(), 0, 0, bitmap.Width(), bitmap.Height(), screen, at.x, at.y, SRCCOPY);
  ReleaseDC(nullptr, screen);
  const HDC dc = bitmap.Canvas()->Handle();
  const COLORREF window = ColorToRGB(clWindow);
  const int top = status->Top();
  ASSERT_NE(GetPixel(dc, status->Left() + status->Width() * 3 / 4, top + 2), window);
  EXPECT_EQ(GetPixel(dc, status->Left() + status->Width() * 3 / 4, top + 1), window);
  EXPECT_EQ(GetPixel(dc, status->Left(), top + status->Height() / 2), window);
  // The separator's line runs the bar's height, between the two labels.
  TTBItemViewer* sep = status->StatusToolbar()->View()->Find(separator);
  ASSERT_NE(sep, nullptr);
  POINT o{0, 0};
  MapWindowPoints(status->StatusToolbar()->Handle(), form->Handle(), &o, 1);
  ASSERT_GT(sep->Bounds.bottom - sep->Bounds.top, 4);
  const int centre = (sep->Bounds.left + sep->Bounds.right) / 2 + o.x - 1;
  int lines = 0;
  for (int y = top + 3; y < top + status->Height() - 2; ++y) lines += GetPixel(dc, centre, y) == window;
  EXPECT_GE(lines, status->Height() - 6);
  // The separator item itself draws nothing there: only the background and
  // the bar's line show within its bounds.
  const COLORREF background = GetPixel(dc, status->Left() + status->Width() * 3 / 4, top + status->Height() / 2);
  int other = 0;
  for (int x = sep->Bounds.left + o.x; x < sep->Bounds.right + o.x; ++x)
    for (int y = sep->Bounds.top + o.y + 2; y < sep->Bounds.bottom + o.y - 2; ++y) {
      const COLORREF c = GetPixel(dc, x, y);
      other += c != window && c != background;
    }
  EXPECT_EQ(other, 0);
  SaveAsPng(bitmap, "office_status_bar.png");

  // A label that grows moves the line, across the row's border too.
  label->SetCaption(L"Klaar met zoeken");
  Application->ProcessMessages();
  UpdateWindow(form->Handle());
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  Application->ProcessMessages();
  status->StatusToolbar()->View()->ValidatePositions();
  const int moved = (sep->Bounds.left + sep->Bounds.right) / 2 + o.x - 1;
  ASSERT_GT(moved, centre + 10);
  const HDC again = bitmap.Canvas()->Handle();
  const HDC screen2 = GetDC(nullptr);
  BitBlt(again, 0, 0, bitmap.Width(), bitmap.Height(), screen2, at.x, at.y, SRCCOPY);
  ReleaseDC(nullptr, screen2);
  const int borderRow = top + status->Height() - 2;
  EXPECT_EQ(GetPixel(again, moved, borderRow), window);
  EXPECT_NE(GetPixel(again, centre, borderRow), window);
  GetSkinManager()->SelectSkin(before);
  form->Hide();
}

}  // namespace
