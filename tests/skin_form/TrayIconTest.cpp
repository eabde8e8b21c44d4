#include <gtest/gtest.h>

#include <cstring>

#include "framework/base/Guards.h"
#include "skin/form/skTrayIcon.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class TrayIconTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    saved = TrayNotifyFunction();
    TrayNotifyFunction() = [this](DWORD message, NOTIFYICONDATAA* data) {
      calls.push_back(message);
      lastTip = data->szTip;
      lastIcon = data->hIcon;
      EXPECT_EQ(data->uCallbackMessage, 2048u);
      EXPECT_EQ(data->uID, 1u);
      return TRUE;
    };
    tray = new TskTrayIcon(form);
    tray->OnClick = TNotifyEvent([this](TObject*) { log.push_back("click"); });
    tray->OnDblClick = TNotifyEvent([this](TObject*) { log.push_back("dblclick"); });
    tray->OnMouseDown = TMouseEvent([this](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("down"); });
    tray->OnMouseUp = TMouseEvent([this](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); });
  }
  void TearDown() override {
    delete tray;
    TrayNotifyFunction() = saved;
    SkinFormTest::TearDown();
  }
  void Mouse(UINT msg) { SendMessageA(tray->TrayWindow(), 2048, 1, msg); }
  // A list of four solid 16 x 16 icons.
  TImageList* FourIcons() {
    auto* list = new TImageList(form);
    list->SetWidth(16);
    list->SetHeight(16);
    auto strip = MakePicture(64, 16, [](int x, int) { return x < 16 ? clRed : x < 32 ? clLime : x < 48 ? clBlue : clYellow; });
    list->Add(strip.get(), nullptr);
    return list;
  }
  TTrayNotifyFunction saved;
  TskTrayIcon* tray = nullptr;
  std::vector<DWORD> calls;
  std::string lastTip;
  HICON lastIcon = nullptr;
  std::vector<AnsiString> log;
};

TEST_F(TrayIconTest, AClickFiresAfterTheDoubleClickTimeAndADoubleClickFiresNoClick) {
  const DWORD dbl = GetDoubleClickTime();
  Mouse(WM_LBUTTONDOWN);
  Mouse(WM_LBUTTONUP);
  EXPECT_EQ(log, (std::vector<AnsiString>{"down", "up"}));
  EXPECT_FALSE(Step(tray->ClickTimer(), dbl - 1));
  EXPECT_TRUE(Step(tray->ClickTimer(), 1));
  EXPECT_EQ(log, (std::vector<AnsiString>{"down", "up", "click"}));
  // A press held past the double-click time clicks at its release.
  log.clear();
  Mouse(WM_LBUTTONDOWN);
  Step(tray->ClickTimer(), dbl);
  EXPECT_EQ(log, (std::vector<AnsiString>{"down"}));
  Mouse(WM_LBUTTONUP);
  EXPECT_EQ(log, (std::vector<AnsiString>{"down", "click", "up"}));
  // A double click.
  log.clear();
  Mouse(WM_LBUTTONDOWN);
  Mouse(WM_LBUTTONUP);
  Mouse(WM_LBUTTONDBLCLK);
  Mouse(WM_LBUTTONUP);
  Step(tray->ClickTimer(), dbl);
  EXPECT_EQ(log, (std::vector<AnsiString>{"down", "up", "dblclick", "up"}));
  // Disabled: nothing.
  log.clear();
  tray->Enabled = false;
  Mouse(WM_LBUTTONDOWN);
  EXPECT_TRUE(log.empty());
}

TEST_F(TrayIconTest, DoubleClickRunsTheMenusDefaultItemUnlessTheLeftButtonOpensTheMenu) {
  auto* menu = new TskSkinPopupMenu(form);
  TMenuItem* open = AddItem(menu->Items(), "Openen");
  open->SetDefault(true);
  open->OnClick = TNotifyEvent([this](TObject*) { log.push_back("default"); });
  tray->SetPopupMenu(menu);
  Mouse(WM_LBUTTONDBLCLK);
  EXPECT_EQ(log, (std::vector<AnsiString>{"dblclick", "default"}));
  log.clear();
  tray->PopupByLeftButton = true;
  Mouse(WM_LBUTTONDBLCLK);
  EXPECT_EQ(log, (std::vector<AnsiString>{"dblclick"}));
}

TEST_F(TrayIconTest, IconIndexIsKeptWithinTheListAndCyclingWraps) {
  TImageList* list = FourIcons();
  tray->SetIconList(list);
  tray->SetIconIndex(10);
  EXPECT_EQ(tray->IconIndex(), 3);
  std::vector<int> next;
  tray->OnCycle = TCycleEvent([&](TObject*, int n) { next.push_back(n); });
  // An interval of 0 never cycles.
  tray->SetCycleIcons(true);
  EXPECT_EQ(tray->IconIndex(), 0);
  EXPECT_FALSE(tray->CycleTimer()->Active());
  tray->SetAnimateTimerInterval(200);
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    shown.push_back(tray->IconIndex());
    EXPECT_TRUE(Step(tray->CycleTimer(), 200));
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(next, (std::vector<int>{1, 2, 3, 0, 1}));
}

TEST_F(TrayIconTest, TheTipIsTheFirst127CharactersOfTheHint) {
  tray->SetHint(AnsiString(200, 'x'));
  EXPECT_EQ(lastTip, std::string(127, 'x'));
  tray->SetShowHint(false);
  EXPECT_EQ(lastTip, "");
  EXPECT_EQ(calls.back(), static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(tray->IconData().cbSize, static_cast<DWORD>(NOTIFYICONDATAA_V2_SIZE));
}

TEST_F(TrayIconTest, TaskbarCreatedAddsTheIconAgainOnlyWhileVisible) {
  tray->SetIconVisible(true);
  calls.clear();
  TMessage m{};
  m.Msg = tray->TaskbarCreatedMessage();
  ASSERT_NE(m.Msg, 0u);
  SendMessageA(Application->Handle(), m.Msg, 0, 0);
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_ADD}));
  tray->SetIconVisible(false);
  calls.clear();
  SendMessageA(Application->Handle(), m.Msg, 0, 0);
  EXPECT_TRUE(calls.empty());
  // Freeing the component removes the icon.
  tray->SetIconVisible(true);
  calls.clear();
  delete tray;
  tray = nullptr;
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_DELETE}));
  tray = new TskTrayIcon(form);
}

// A tray icon as the designer sees it.
class TDesignedTrayIcon : public TskTrayIcon {
 public:
  TDesignedTrayIcon() : TskTrayIcon(nullptr) {}
  void Design() { IncludeState(csDesigning); }
};

// While the component is being designed the icon is in the notification
// area only while it is previewed; switching the preview leaves IconVisible
// as it was, and freeing a previewed component removes its icon.
TEST_F(TrayIconTest, AtDesignTimeTheIconShowsOnlyWhilePreviewed) {
  delete tray;
  calls.clear();
  auto* designed = new TDesignedTrayIcon();
  designed->Design();
  tray = designed;
  tray->SetIconVisible(true);
  tray->SetHint("ontwerp");
  EXPECT_TRUE(calls.empty()) << "nothing reaches the shell while designed";
  tray->SetDesignPreview(true);
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_ADD}));
  EXPECT_TRUE(tray->IconVisible());
  tray->SetHint("voorbeeld");
  EXPECT_EQ(calls.back(), static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(lastTip, "voorbeeld");
  tray->SetDesignPreview(false);
  EXPECT_EQ(calls.back(), static_cast<DWORD>(NIM_DELETE));
  EXPECT_TRUE(tray->IconVisible()) << "the preview does not change whether the icon is meant to show";
  // Hidden while previewed: nothing comes back when the preview returns.
  tray->SetDesignPreview(true);
  tray->SetIconVisible(false);
  calls.clear();
  tray->SetDesignPreview(false);
  tray->SetDesignPreview(true);
  EXPECT_TRUE(calls.empty());
  tray->SetIconVisible(true);
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_ADD}));
  calls.clear();
  delete tray;
  tray = nullptr;
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_DELETE}));
  tray = new TskTrayIcon(form);
}

// The menu opens after the waiting messages have run; a release among
// them frees the form, and the icon and its menu with it: the click ends
// there, touching none of them.
TEST_F(TrayIconTest, AReleaseWaitingWhenTheMenuWouldOpenFreesTheFormFirst) {
  auto* menu = new TskSkinPopupMenu(form);
  AddItem(menu->Items(), "Openen");
  tray->SetPopupMenu(menu);
  bool freed = false;
  form->OnDestroy = TNotifyEvent([&](TObject*) { freed = true; });
  form->Release();
  Mouse(WM_RBUTTONDOWN);
  EXPECT_TRUE(freed);
  form = nullptr;
  tray = nullptr;
  EXPECT_EQ(calls.back(), static_cast<DWORD>(NIM_DELETE)) << "the icon left with its form";
}

// The application is minimized through its main form: an icon on another
// form hears that too, while minimizing its own form is no minimize of the
// application. The main form may go first.
TEST_F(TrayIconTest, AnIconOnAnotherFormHearsTheMainFormMinimized) {
  TCustomForm* saved = Application->MainForm();
  auto* main = new TForm(nullptr);
  Application->SetMainForm(main);
  auto restore = ScopeExit([&] {
    delete main;
    Application->SetMainForm(saved);
  });
  main->SetBounds(50, 50, 300, 200);
  main->Show();
  // The icon made once the program has its main form.
  delete tray;
  tray = new TskTrayIcon(form);
  tray->MinimizeToTray = true;
  form->Show();
  calls.clear();
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(calls.empty()) << "the icon's own form is not the application";
  ShowWindow(form->Handle(), SW_RESTORE);
  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(main->Handle()));
  EXPECT_TRUE(tray->IconVisible());
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_ADD}));
  tray->RestoreFromTray();
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
  EXPECT_FALSE(IsIconic(main->Handle()));
  // The main form freed before the icon: the icon forgets it.
  delete main;
  main = nullptr;
  calls.clear();
  SendMessageA(form->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("na het hoofdvenster"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(TrayIconTest, TheTrayWindowSurvivesCloseAndQuit) {
  for (UINT msg : {WM_CLOSE, WM_QUERYENDSESSION, WM_USERCHANGED})
    EXPECT_EQ(SendMessageA(tray->TrayWindow(), msg, 0, 0), 1) << msg;
  EXPECT_TRUE(IsWindow(tray->TrayWindow()));
}

TEST_F(TrayIconTest, FreedUnderALaterOwnerHookTheFormStillGetsItsMessages) {
  // Something hooks the form after the tray icon and calls the icon's hook on.
  TWndMethod below = form->WindowProc();
  int seen = 0;
  form->SetWindowProc(TWndMethod([&](TMessage& m) {
    if (m.Msg == WM_SETTEXT) ++seen;
    below(m);
  }));
  delete tray;
  tray = nullptr;
  // Activation and showing are what the icon's hook acts on; the text shows
  // the message reached the form's own procedure.
  SendMessageA(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageA(form->Handle(), WM_SHOWWINDOW, 1, 0);
  SendMessageA(form->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("after the icon"));
  char text[32] = {};
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "after the icon");
  EXPECT_EQ(seen, 1);
  // The later hook leaves too, in its turn; the form keeps working.
  form->SetWindowProc(below);
  SendMessageA(form->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("alone"));
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "alone");
}

}  // namespace
}  // namespace kelnor::test
