// The progress window of an export under Xvfb: what it shows, the ways to
// cancel, its place in the always-on-top band, and a run that waits for
// the user's OK.
#include "ExportTestUtil.h"
#include "framework/base/Guards.h"
#include "imaging/PngImage.h"
#include "tests/common/RootPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

bool TopMost(TfrmDseProcess* w) { return (GetWindowLongA(w->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Lets the window's posted messages run.
void Pump() {
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
}

// The window as it looks, saved as a PNG under the build folder.
void SaveScreenshot(TfrmDseProcess* w, const AnsiString& name) {
  RECT r;
  GetWindowRect(w->Handle(), &r);
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(r.right - r.left, r.bottom - r.top);
  // From the screen: the window is on top, and its child controls paint
  // themselves there.
  RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC screen = GetDC(nullptr);
  BitBlt(bmp.Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  ForceDirectories("screens");
  TPNGObject png;
  png.Assign(&bmp);
  png.SaveToFile("screens\\" + name);
}

}  // namespace

TEST(ProgressWindow, ShowsCaptionStatusAndProgress) {
  TDsExportToXLS x;
  x.Statistic()->UpdateStep = 1;
  x.ShowProgress("Kelnor 2.1", "Exporting...", 0, 200, 0, "&Cancel");
  TfrmDseProcess* w = x.ProgressWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Caption(), "Kelnor 2.1");
  EXPECT_EQ(w->lblStatus->Caption(), "Exporting...");
  EXPECT_EQ(w->btnCancel->Caption(), "&Cancel");
  EXPECT_EQ(w->ClientWidth(), 442);
  EXPECT_EQ(w->ClientHeight(), 87);
  EXPECT_TRUE(w->ProgressBar->Visible());
  x.UpdateProgress("Exporting...", 120);
  EXPECT_EQ(w->lblStatus->Caption(), "Exporting... (120/200)");
  EXPECT_EQ(w->ProgressBar->Position(), 120);
  // A step of less than a hundredth of the bar leaves the window alone.
  x.UpdateProgress("Exporting...", 121);
  EXPECT_EQ(w->lblStatus->Caption(), "Exporting... (120/200)");
  Pump();
  SaveScreenshot(w, "export_progress.png");
  x.CloseProgress();
  EXPECT_EQ(x.ProgressWindow(), nullptr);
  // Both ends of the range 0: no bar.
  x.ShowProgress("Kelnor 2.1", "Leeg", 0, 0, 0, "&Cancel");
  ASSERT_NE(x.ProgressWindow(), nullptr);
  EXPECT_FALSE(x.ProgressWindow()->ProgressBar->Visible());
  x.CloseProgress();
}

TEST(ProgressWindow, BevelIsARaisedFrameOnTheScreen) {
  TDsExportToXLS x;
  x.ShowProgress("Kelnor 2.1", "Exporting...", 0, 10, 0, "&Cancel");
  TfrmDseProcess* w = x.ProgressWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Bevel->Shape(), bsFrame);
  EXPECT_EQ(w->Bevel->Style(), bsRaised);
  Pump();
  TRootPicture root("export_progress_bevel.png");
  ASSERT_TRUE(root.Ok());
  const COLORREF light = ColorToRGB(clBtnHighlight);
  const COLORREF dark = ColorToRGB(clBtnShadow);
  TBevel* b = w->Bevel;
  const int right = b->Width() - 1, bottom = b->Height() - 1;
  // A raised frame is a light line with a dark one inside it at the top and
  // left, and a light line with a dark one outside it at the bottom and
  // right: a ridge, not the single edge of a box.
  struct Probe {
    const char* Where;
    int X, Y;
    COLORREF Expected;
  };
  const Probe probes[] = {
      {"top outer", 200, 0, light},         {"top inner", 200, 1, dark},
      {"left outer", 0, 30, light},         {"left inner", 1, 30, dark},
      {"bottom inner", 200, bottom - 1, light}, {"bottom outer", 200, bottom, dark},
      {"right inner", right - 1, 30, light},    {"right outer", right, 30, dark},
  };
  for (const Probe& p : probes) EXPECT_EQ(root.At(b, p.X, p.Y), p.Expected) << p.Where;
  x.CloseProgress();
}

TEST(ProgressWindow, EscapeCancelAndCloseAllCancel) {
  struct Case {
    const char* Name;
    std::function<void(TfrmDseProcess*)> Act;
  };
  const Case cases[] = {
      {"Escape", [](TfrmDseProcess* w) {
         w->btnCancel->SetFocus();
         PostMessageA(w->btnCancel->Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         PostMessageA(w->btnCancel->Handle(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
       }},
      {"Cancel button", [](TfrmDseProcess* w) { PostMessageA(w->btnCancel->Handle(), BM_CLICK, 0, 0); }},
      {"frame", [](TfrmDseProcess* w) { PostMessageA(w->Handle(), WM_CLOSE, 0, 0); }},
  };
  for (const Case& c : cases) {
    TDsExportToXLS x;
    x.ShowProgress("Kelnor 2.1", "Exporting...", 0, 10, 0, "&Cancel");
    TfrmDseProcess* w = x.ProgressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(x.IsCancelled());
    c.Act(w);
    Pump();
    EXPECT_TRUE(x.IsCancelled()) << c.Name;
    if (std::string(c.Name) != "frame") {
      EXPECT_TRUE(w->Visible()) << c.Name;  // shown without being modal: the button does not close it
    }
    x.CloseProgress();
  }
}

// Wine keeps WS_EX_TOPMOST after a move to the not-topmost band, so only
// the way back to the top and the hooks are checked here.
TEST(ProgressWindow, FollowsTheApplicationsActivation) {
  TNotifyEvent before = Application->OnDeactivate;
  // Given back on every path: a stopped test leaves no handler behind that
  // points into its own frame.
  auto restore = ScopeExit([&] { Application->OnDeactivate = before; });
  int earlier = 0;
  Application->OnDeactivate = [&](TObject*) { ++earlier; };
  TNotifyEvent hooked = Application->OnDeactivate;
  {
    TDsExportToXLS x;
    x.ShowProgress("Kelnor 2.1", "Exporting...", 0, 10, 0, "&Cancel");
    TfrmDseProcess* w = x.ProgressWindow();
    ASSERT_NE(w, nullptr);
    w->FormActivate(w);
    EXPECT_TRUE(TopMost(w));
    Application->OnDeactivate(Application);
    EXPECT_EQ(earlier, 1);  // the application's own handler still runs
    Application->OnActivate(Application);
    EXPECT_TRUE(TopMost(w));
    x.CloseProgress();
  }
  // The application's handlers are given back.
  EXPECT_TRUE(Application->OnDeactivate == hooked);
}

TEST(ProgressWindow, RunWithTheWindowWaitsForTheUsersOk) {
  TempTree tree("kelnor_prog_");
  TmdMemTable t;
  FillListTable(t, 30);
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &t, tree.Root() + "wacht.xls");
  x.SetAnimatedStatus(true);
  x.SetOptions(x.Options() & ~soAutoCloseStatistic);
  AnsiString status, button;
  bool shownDuringRows = false;
  x.OnAfterRecord = [&](TObject*, bool&) { shownDuringRows = shownDuringRows || x.ProgressWindow() != nullptr; };
  // The user clicks once the run waits (idle with the relabelled button).
  TIdleEvent savedIdle = Application->OnIdle;
  Application->OnIdle = [&](TObject*, bool&) {
    TfrmDseProcess* w = x.ProgressWindow();
    if (!w || w->btnCancel->Caption() != "&OK" || !status.empty()) return;
    status = w->lblStatus->Caption();
    button = w->btnCancel->Caption();
    PostMessageA(w->btnCancel->Handle(), BM_CLICK, 0, 0);
  };
  x.RunExport();
  Application->OnIdle = savedIdle;
  EXPECT_TRUE(shownDuringRows);
  EXPECT_EQ(x.Statistic()->Result, erCompleted);
  EXPECT_EQ(button, "&OK");
  EXPECT_EQ(status, "The " + x.FileName() + " file was successfully generated. (30/30)");
  EXPECT_EQ(x.ProgressWindow(), nullptr);
  // The window told the outcome: no message box.
  EXPECT_TRUE(messages.Texts.empty());
}

TEST(ProgressWindow, CancelDuringTheRun) {
  TempTree tree("kelnor_prog_");
  TmdMemTable t;
  FillListTable(t, 20);
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &t, tree.Root() + "stop.xls");
  x.SetAnimatedStatus(true);
  int rows = 0;
  x.OnAfterRecord = [&](TObject*, bool&) {
    if (++rows == 5) {
      TfrmDseProcess* w = x.ProgressWindow();
      ASSERT_NE(w, nullptr);
      PostMessageA(w->btnCancel->Handle(), BM_CLICK, 0, 0);
    }
    Pump();
  };
  x.RunExport();
  EXPECT_EQ(x.Statistic()->Result, erCanceled);
  EXPECT_LT(rows, 20);
  auto records = ReadRecords(ReadBytes(x.FileName()));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(LastCode(records), 0x000A);
}
