// The open and save dialogs: runs through the dialog seam, the error and
// share-violation events, and the real dialogs under Xvfb (details view,
// remembered size, captions, the resizing of old systems), each closed by
// a posted message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "support/SxDialogs.h"
#include "support/SysInfo.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/support_controls/ControlsFixture.h"

#include <commctrl.h>

using namespace kelnor;

namespace {

// Sets properties on TSxOpenDialog and TSxSaveDialog, runs Execute and reads back what the run
// left in them. One test answers through a lambda in the seam, so no window opens; another skips
// Execute and hands WndProc a notification built by hand. The tests on real dialogs measure inside
// OnShow and OnFolderChange, because Execute returns only once the dialog has closed. Locals
// captured by reference carry the findings out to the checks. In each of those tests a handler has
// to post the cancel command, or Execute would go on waiting.
class FileDialogsTest : public ControlsTest {};

// A null window gives an empty string, and text beyond 255 characters is cut.
AnsiString TextOf(HWND w) {
  char buf[256] = {};
  if (w) GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// The style of the dialog's file list, or -1 while there is none.
LONG ListViewType(HWND dialog) {
  // The list is a grandchild of the dialog, inside the shell view. The view is tested before the
  // second search because FindWindowExA with a null parent would search the desktop's children
  // instead.
  HWND view = FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr);
  HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
  // The mask leaves a value from 0 to 3, so a real list can't be mistaken for -1.
  return list ? (GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK) : -1;
}

SIZE SizeOf(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

}  // namespace

TEST_F(FileDialogsTest, DefaultsOfTheProperties) {
  TSxOpenDialog d(form);
  EXPECT_EQ(d.ActiveControl(), acEdit);
  EXPECT_EQ(d.ActiveStyle(), asSmallIcon);
  EXPECT_FALSE(d.AutoSize());
  EXPECT_FALSE(d.UseUserSize());
  EXPECT_TRUE(d.DefBtnCaption().empty());
  EXPECT_TRUE(d.FilterLabelCaption().empty());
  EXPECT_FALSE(d.OldSystem());  // what Wine reports is no old system
}

TEST_F(FileDialogsTest, RunsThroughTheSeamAndKeepTheirSettings) {
  TSeamGuard guard;
  std::vector<TDialogRequest> asked;
  bool choose = true;
  Seams().FileDialog = [&](TDialogRequest& r) {
    // The copy is taken before the answer is filled in, so asked holds what the dialog sent.
    asked.push_back(r);
    if (!choose) return false;
    // For the save dialog below, "C:\lijsten" and "csv" give "C:\lijsten\gekozen.csv".
    r.FileName = r.InitialDir + "\\gekozen." + r.DefaultExt;
    r.FilterIndex = 2;
    return true;
  };
  TSxOpenDialog open(form);
  TSxSaveDialog save(form);
  std::vector<DWORD> errors;
  // The cast gives both pointers one type, which the braced list needs. Both dialogs report into
  // the same errors vector.
  for (TSxOpenDialog* d : {&open, static_cast<TSxOpenDialog*>(&save)}) {
    d->OnError = [&](TObject*, DWORD code) { errors.push_back(code); };
    d->SetActiveStyle(asReport);
  }
  save.SetTitle("Lijst opslaan");
  save.SetFilter("Tekst|*.txt|CSV|*.csv");
  save.SetDefaultExt("csv");
  save.SetInitialDir("C:\\lijsten");
  save.SetUseUserSize(true);
  save.SetWidth(565);
  save.SetHeight(439);
  save.SetOptions(save.Options() | ofOverwritePrompt);

  ASSERT_TRUE(save.Execute());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Kind, TDialogRequest::dkSave);
  EXPECT_EQ(asked[0].Title, "Lijst opslaan");
  EXPECT_TRUE(asked[0].Options & OFN_OVERWRITEPROMPT);
  EXPECT_EQ(save.FileName(), "C:\\lijsten\\gekozen.csv");
  EXPECT_EQ(save.FilterIndex(), 2);
  EXPECT_TRUE(errors.empty());

  // A second use keeps title, default extension and the remembered size.
  save.SetFileName("");
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(asked[1].Title, "Lijst opslaan");
  EXPECT_EQ(asked[1].DefaultExt, "csv");
  EXPECT_EQ(save.Width(), 565);
  EXPECT_EQ(save.Height(), 439);

  open.SetTitle("Open backup");
  open.SetInitialDir("C:\\backup");
  open.SetDefaultExt("zip");
  ASSERT_TRUE(open.Execute());
  // Index 2, because the save dialog has already run twice.
  EXPECT_EQ(asked[2].Kind, TDialogRequest::dkOpen);
  EXPECT_EQ(open.FileName(), "C:\\backup\\gekozen.zip");

  // A dialog without a file fires the error event once per run.
  choose = false;
  EXPECT_FALSE(open.Execute());
  EXPECT_FALSE(save.Execute());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], 0u);
  // A run without a choice leaves the earlier file name in place.
  EXPECT_EQ(open.FileName(), "C:\\backup\\gekozen.zip");
}

TEST_F(FileDialogsTest, ShareViolationAnswer) {
  TSxOpenDialog d(form);
  OFNOTIFYA n{};
  n.hdr.code = static_cast<UINT>(CDN_SHAREVIOLATION);
  auto send = [&] {
    TMessage m{WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n), 0};
    d.WndProc(m);
    return m.Result;
  };
  // This has to come before the loop, which installs a handler.
  EXPECT_EQ(send(), 0);  // no event: the dialog's own handling
  struct Case {
    bool canClose;
    LRESULT answer;
  } cases[] = {{true, 2}, {false, 1}};
  for (const Case& c : cases) {
    int asked = 0;
    d.OnShareViolation = [&](TObject*, bool& canClose) {
      ++asked;
      // The flag arrives as true, so a handler that leaves it alone lets the dialog close.
      EXPECT_TRUE(canClose);
      canClose = c.canClose;
    };
    EXPECT_EQ(send(), c.answer);
    EXPECT_EQ(asked, 1);
  }
}

// ---- the real dialogs ----------------------------------------------------------------------

TEST_F(FileDialogsTest, RealOpenDialogViewAndCancel) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  struct Case {
    TSxOpenDialogAS style;
    // Report comes again after small icons, so a view left over from the previous dialog would
    // show up.
    bool report;
  } cases[] = {{asReport, true}, {asSmallIcon, false}, {asReport, true}};
  for (const Case& c : cases) {
    TSxOpenDialog d(form);
    d.SetInitialDir(windows);
    d.SetActiveStyle(c.style);
    std::vector<DWORD> errors;
    d.OnError = [&](TObject*, DWORD code) { errors.push_back(code); };
    // -2 means not looked at yet; it differs from the -1 for a missing list.
    LONG type = -2;
    d.OnFolderChange = [&](TObject*) {
      // The event can come more than once. Only the first one is measured and posts a cancel.
      if (type != -2) return;
      type = ListViewType(d.DialogWindow());
      // Posted rather than sent, so the dialog closes after this handler has returned.
      PostMessageA(d.DialogWindow(), WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(type == LVS_REPORT, c.report) << c.style << " type " << type;
    EXPECT_EQ(errors, std::vector<DWORD>{0u});
    EXPECT_EQ(d.DialogWindow(), nullptr);
  }
}

TEST_F(FileDialogsTest, RealSaveDialogSizeAndCaptions) {
  TSxSaveDialog d(form);
  d.SetActiveStyle(asReport);
  d.SetUseUserSize(true);
  d.SetOptions(d.Options() | ofOverwritePrompt);
  RECT shown{}, own{};
  AnsiString okText, typeText;
  // Both handlers stay for all three runs, and each run overwrites the rectangles and texts.
  d.OnShow = [&](TObject*) { GetWindowRect(d.DialogWindow(), &own); };
  d.OnFolderChange = [&](TObject*) {
    HWND dlg = d.DialogWindow();
    GetWindowRect(dlg, &shown);
    okText = TextOf(GetDlgItem(dlg, IDOK));
    typeText = TextOf(GetDlgItem(dlg, 1089));
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };

  // Smaller than the dialog: it keeps its own size, the properties grow.
  d.SetWidth(100);
  d.SetHeight(100);
  d.Execute();
  EXPECT_EQ(d.Width(), SizeOf(own).cx);
  EXPECT_EQ(d.Height(), SizeOf(own).cy);
  EXPECT_EQ(SizeOf(shown).cx, SizeOf(own).cx);
  EXPECT_EQ(SizeOf(shown).cy, SizeOf(own).cy);
  // Copied now, since the next run replaces okText with the custom caption.
  AnsiString systemOk = okText;
  EXPECT_FALSE(systemOk.empty());

  // Larger: that size, centred across and at a third down the monitor.
  const int w = SizeOf(own).cx + 120, h = SizeOf(own).cy + 90;
  // w and h are fixed before the run overwrites own. An own size of 565 by 439 would ask for 685
  // by 529.
  d.SetWidth(w);
  d.SetHeight(h);
  d.SetDefBtnCaption("Bewaar");
  d.SetFilterLabelCaption("Soort:");
  d.Execute();
  EXPECT_EQ(SizeOf(shown).cx, w);
  EXPECT_EQ(SizeOf(shown).cy, h);
  TMonitor monitor = Screen->Monitors(0);
  // Integer division: on a 1024 by 768 monitor at the origin, 685 by 529 gives left 339 / 2 = 169
  // and top 239 / 3 = 79.
  EXPECT_EQ(shown.left, monitor.Left() + (monitor.Width() - w) / 2);
  EXPECT_EQ(shown.top, monitor.Top() + (monitor.Height() - h) / 3);
  EXPECT_EQ(okText, "Bewaar");
  EXPECT_EQ(typeText, "Soort:");
  // The size is remembered for the next use.
  EXPECT_EQ(d.Width(), w);
  EXPECT_EQ(d.Height(), h);

  // Empty captions leave the system's.
  d.SetDefBtnCaption("");
  d.SetFilterLabelCaption("");
  d.Execute();
  EXPECT_EQ(okText, systemOk);
}

TEST_F(FileDialogsTest, RealDialogOnAnOldSystemBecomesResizable) {
  TSeamGuard guard;
  // The version has to be replaced before StartSystemInfo runs, and the dialog constructed after
  // that.
  Seams().OSVersion = [] { return kelnor::test::FakeWindowsVersion(4); };
  StartSystemInfo();
  TSxOpenDialog d(form);
  // The default version returns before the dialog runs. OldSystem still holds afterwards, so the
  // dialog keeps what it found earlier.
  Seams().OSVersion = DefaultSeams().OSVersion;
  StartSystemInfo();
  ASSERT_TRUE(d.OldSystem());

  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  d.SetInitialDir(windows);
  d.SetOptions(d.Options() | ofEnableSizing);
  bool thickFrame = false;
  AnsiString sizeItem;
  POINT minTrack{};
  RECT initial{}, okBefore{}, okAfter{};
  d.OnShow = [&](TObject*) {
    HWND dlg = d.DialogWindow();
    thickFrame = (GetWindowLongA(dlg, GWL_STYLE) & WS_THICKFRAME) != 0;
    // The item just before Close (Wine's sizable dialog has a size item of
    // its own higher up).
    HMENU menu = GetSystemMenu(dlg, FALSE);
    // Starts at 1 so that i - 1 is a valid position.
    for (int i = 1; i < GetMenuItemCount(menu); ++i) {
      if (GetMenuItemID(menu, i) != SC_CLOSE) continue;
      char buf[64] = {};
      // With any other item before Close, buf stays empty and the check for "Size" fails.
      if (GetMenuItemID(menu, i - 1) == SC_SIZE) GetMenuStringA(menu, i - 1, buf, sizeof buf, MF_BYPOSITION);
      sizeItem = buf;
    }
    MINMAXINFO info{};
    // Asked before the dialog grows, as the minimum is compared with the initial size.
    SendMessageA(dlg, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    minTrack = info.ptMinTrackSize;
    GetWindowRect(dlg, &initial);
    GetWindowRect(GetDlgItem(dlg, IDCANCEL), &okBefore);
    // Growing the dialog moves the buttons with its corner.
    SetWindowPos(dlg, nullptr, 0, 0, SizeOf(initial).cx + 80, SizeOf(initial).cy + 60,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The top left corner stayed put, so a shift in screen coordinates comes from the new layout
    // alone.
    GetWindowRect(GetDlgItem(dlg, IDCANCEL), &okAfter);
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(thickFrame);
  EXPECT_EQ(sizeItem, "Size");
  EXPECT_EQ(minTrack.x, SizeOf(initial).cx);
  EXPECT_EQ(minTrack.y, SizeOf(initial).cy);
  // Only the direction is checked, not the full 80 and 60 pixels.
  EXPECT_GT(okAfter.left - okBefore.left, 0);
  EXPECT_GT(okAfter.top - okBefore.top, 0);
}
