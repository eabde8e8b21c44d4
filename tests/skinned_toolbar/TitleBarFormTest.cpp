// The title bar's hold on its form's window procedure: maximising to the
// work area, the system menu by keyboard and from the taskbar, and a chain
// of replaced procedures that survives being taken apart in any order.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbCompound.h"
#include "framework/ui/WndProcLink.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A component that replaces a form's window procedure the plain way, as
// most do: it keeps the one it found and writes it back when it goes.
struct PlainHook {
  explicit PlainHook(TControl* c) : control(c) {
    kept = c->WindowProc();
    c->SetWindowProc(TWndMethod(this, &PlainHook::Proc));
  }
  void Unhook() { control->SetWindowProc(kept); }
  void Proc(TMessage& m) {
    if (m.Msg == WM_APP + 7) ++seen;
    if (m.Msg == WM_SYSCOMMAND && swallowCommands) {
      commands.push_back(static_cast<int>(m.WParam & 0xFFF0));
      return;
    }
    kept(m);
  }
  TControl* control;
  TWndMethod kept;
  int seen = 0;
  bool swallowCommands = false;
  std::vector<int> commands;
};

// A form whose own window procedure counts the test message.
class CountingForm : public TForm {
 public:
  using TForm::TForm;
  int seen = 0;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_APP + 7) ++seen;
    TForm::WndProc(m);
  }
};

struct LinkCounter {
  void Handle(TMessage& m) {
    if (m.Msg == WM_APP + 7) ++seen;
    link->CallNext(m);
  }
  TWndProcLink* link = nullptr;
  int seen = 0;
};

TEST(WndProcLinkTest, LinksLeaveTheChainInAnyOrderAndMessagesStillFlow) {
  InitForms();
  Application->Initialize();
  struct Case {
    const char* name;
    bool firstGoesFirst;
  };
  for (const Case c : {Case{"in order", false}, Case{"out of order", true}}) {
    SCOPED_TRACE(c.name);
    TWndProcLink::FreeUnreachable();
    const int forwardersBefore = TWndProcLink::ForwarderCount();
    auto* form = new CountingForm(nullptr);
    form->HandleNeeded();
    LinkCounter a, b;
    a.link = TWndProcLink::Install(form, TWndMethod(&a, &LinkCounter::Handle));
    b.link = TWndProcLink::Install(form, TWndMethod(&b, &LinkCounter::Handle));
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    EXPECT_EQ(a.seen, 1);
    EXPECT_EQ(b.seen, 1);
    EXPECT_EQ(form->seen, 1);
    (c.firstGoesFirst ? a : b).link->Remove();
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    EXPECT_EQ(form->seen, 2);
    EXPECT_EQ(a.seen + b.seen, 3) << "the removed link's handler no longer runs";
    (c.firstGoesFirst ? b : a).link->Remove();
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    EXPECT_EQ(form->seen, 3);
    EXPECT_EQ(a.seen + b.seen, 3);
    EXPECT_EQ(TWndProcLink::ForwarderCount(), forwardersBefore + (c.firstGoesFirst ? 1 : 0));
    delete form;
    TWndProcLink::FreeUnreachable();
    EXPECT_EQ(TWndProcLink::ForwarderCount(), forwardersBefore);
  }
}

class TitleBarFormTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = new TForm(nullptr);
    form->SetBounds(40, 30, 480, 360);
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    UiTest::TearDown();
  }
  TSbCustomTitleBar* MakeTitleBar() {
    auto* t = new TSbTitleBar(form);
    t->SetParent(form);
    return t;
  }
  static TSbTitleToolbar* TitleToolbar(TWinControl* c) {
    for (int i = 0; i < c->ControlCount(); ++i) {
      if (auto* t = dynamic_cast<TSbTitleToolbar*>(c->Controls(i))) return t;
      if (auto* w = dynamic_cast<TWinControl*>(c->Controls(i)))
        if (TSbTitleToolbar* t = TitleToolbar(w)) return t;
    }
    return nullptr;
  }
  TForm* form = nullptr;
};

// The skinned form and the title bar both replace the main window's
// procedure; whichever goes first, the other keeps working and nothing
// calls freed code.
TEST_F(TitleBarFormTest, TitleBarAndAPlainHookComeApartInEitherOrder) {
  {
    SCOPED_TRACE("title bar first, plain hook after it; the title bar goes first");
    auto* title = MakeTitleBar();
    PlainHook plain(form);
    delete title;
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    EXPECT_EQ(plain.seen, 1);
    plain.Unhook();  // writes back the title bar's link, now a forwarder
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    EXPECT_EQ(plain.seen, 1);
    EXPECT_EQ(GetWindowLongPtr(form->Handle(), GWL_STYLE) & WS_CAPTION, WS_CAPTION) << "the frame came back";
  }
  {
    SCOPED_TRACE("plain hook first, title bar after it; the plain hook goes first");
    PlainHook plain(form);
    auto* title = MakeTitleBar();
    plain.Unhook();  // cuts the title bar out of the chain
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    delete title;
    SendMessage(form->Handle(), WM_APP + 7, 0, 0);
    EXPECT_EQ(plain.seen, 0);
  }
}

TEST_F(TitleBarFormTest, MaximisingKeepsToTheWorkArea) {
  TSeamGuard guard;
  Seams().TaskbarInfo = [](UINT&, UINT&, RECT&) { return false; };  // no auto-hiding taskbar here
  auto* title = MakeTitleBar();
  form->Show();
  Application->ProcessMessages();
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  title->SetWindowState(2);
  Application->ProcessMessages();
  ASSERT_TRUE(title->FormMaximized());
  RECT r;
  GetWindowRect(form->Handle(), &r);
  EXPECT_EQ(r.left, work.left);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.right, work.right);
  EXPECT_EQ(r.bottom, work.bottom);
  {
    // Maximised, the form may take the whole work area; its own constraints
    // are left as they were.
    MINMAXINFO mm{};
    form->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    EXPECT_EQ(mm.ptMaxTrackSize.x, work.right - work.left) << "tracking size while maximised";
    EXPECT_EQ(mm.ptMaxTrackSize.y, work.bottom - work.top) << "tracking size while maximised";
    EXPECT_EQ(form->Constraints()->MaxWidth(), 0) << "constraints while maximised";
  }
  // The whole monitor with FullScreenMaximize, at once.
  title->SetFullScreenMaximize(true);
  Application->ProcessMessages();
  GetWindowRect(form->Handle(), &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
  title->SetFullScreenMaximize(false);
  title->SetWindowState(0);
  Application->ProcessMessages();
  EXPECT_FALSE(title->FormMaximized());
  EXPECT_EQ(form->Constraints()->MaxWidth(), 0);
  form->Hide();
}

// A maximum size the program gave the form holds for its normal size and
// is never rewritten by the title bar; maximised, the form still reaches
// the edges of the work area.
TEST_F(TitleBarFormTest, TheFormsOwnMaximumSizeSurvivesTheTitleBar) {
  TSeamGuard guard;
  Seams().TaskbarInfo = [](UINT&, UINT&, RECT&) { return false; };
  form->Constraints()->SetMinWidth(200);
  form->Constraints()->SetMinHeight(150);
  form->Constraints()->SetMaxWidth(500);
  form->Constraints()->SetMaxHeight(400);
  auto* title = MakeTitleBar();
  form->Show();
  Application->ProcessMessages();
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  auto constraintsKept = [&] {
    EXPECT_EQ(form->Constraints()->MaxWidth(), 500);
    EXPECT_EQ(form->Constraints()->MaxHeight(), 400);
    EXPECT_EQ(form->Constraints()->MinWidth(), 200);
    EXPECT_EQ(form->Constraints()->MinHeight(), 150);
  };
  {
    SCOPED_TRACE("taken by the title bar");
    constraintsKept();
  }
  const POINT workSize{work.right - work.left, work.bottom - work.top};
  const POINT screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  struct Case {
    const char* name;
    int state;  // the title bar's window state: 0 normal, 2 maximised
    bool fullScreen;
    POINT track;  // the tracking size the size query gives
    POINT size;   // the form's size; 0 for at most the tracking size
  };
  const Case cases[] = {{"normal", 0, false, POINT{500, 400}, POINT{0, 0}},
                        {"maximised", 2, false, workSize, workSize},
                        {"maximised over the whole monitor", 2, true, screen, screen},
                        {"restored", 0, false, POINT{500, 400}, POINT{0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    title->SetFullScreenMaximize(c.fullScreen);
    title->SetWindowState(c.state);
    Application->ProcessMessages();
    ASSERT_EQ(title->FormMaximized(), c.state == 2);
    RECT r;
    GetWindowRect(form->Handle(), &r);
    MINMAXINFO mm{};
    mm.ptMaxSize = POINT{r.right - r.left, r.bottom - r.top};  // what Windows would offer in full screen
    form->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    EXPECT_EQ(mm.ptMaxTrackSize.x, c.track.x);
    EXPECT_EQ(mm.ptMaxTrackSize.y, c.track.y);
    EXPECT_EQ(mm.ptMinTrackSize.x, 200);
    EXPECT_EQ(mm.ptMinTrackSize.y, 150);
    if (!c.fullScreen) {
      EXPECT_EQ(mm.ptMaxSize.x, workSize.x);
      EXPECT_EQ(mm.ptMaxSize.y, workSize.y);
    }
    constraintsKept();
    if (c.size.x) {
      EXPECT_EQ(r.right - r.left, c.size.x);
      EXPECT_EQ(r.bottom - r.top, c.size.y);
    } else {
      EXPECT_LE(r.right - r.left, 500);
      EXPECT_LE(r.bottom - r.top, 400);
    }
  }
  form->Hide();
}

// A maximised MDI child shows its buttons in the main form's row, so its
// own row stays hidden however the title bar is switched off and on, and
// shows again once the child is restored.
TEST_F(TitleBarFormTest, AMaximisedMdiChildKeepsItsRowHidden) {
  TSeamGuard guard;
  Seams().TaskbarInfo = [](UINT&, UINT&, RECT&) { return false; };
  TCustomForm* savedMain = Application->MainForm();
  auto* frame = new TForm(nullptr);
  auto cleanup = ScopeExit([&] {
    Application->SetMainForm(savedMain);
    delete frame;
  });
  frame->SetFormStyle(fsMDIForm);
  frame->SetBounds(10, 10, 640, 480);
  Application->SetMainForm(frame);
  frame->Show();
  auto* child = new TForm(frame);
  child->SetFormStyle(fsMDIChild);
  child->SetBounds(0, 0, 300, 200);
  child->Show();
  auto* title = new TSbTitleBar(child);
  title->SetParent(child);
  Application->ProcessMessages();
  TSbTitleToolbar* row = TitleToolbar(title);
  ASSERT_NE(row, nullptr);
  struct Step {
    const char* name;
    std::function<void()> act;
    bool maximised, rowShown;
  };
  const Step steps[] = {
      {"normal", [] {}, false, true},
      {"maximised", [&] { title->SetWindowState(2); }, true, false},
      {"switched off", [&] { title->SetActive(false); }, true, false},
      {"switched on again", [&] { title->SetActive(true); }, true, false},
      {"restored", [&] { title->SetWindowState(0); }, false, true},
      {"switched off while restored", [&] { title->SetActive(false); }, false, false},
      {"switched on while restored", [&] { title->SetActive(true); }, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    Application->ProcessMessages();
    ASSERT_EQ(title->FormMaximized(), step.maximised);
    EXPECT_EQ(row->Visible(), step.rowShown);
  }
  frame->Hide();
}

// Maximised, the form has no frame: the row gives up its 2-pixel border so
// its items reach the edge, and takes it back once the form is restored.
TEST_F(TitleBarFormTest, TheRowLosesItsBorderWhileTheFormIsMaximised) {
  TSeamGuard guard;
  Seams().TaskbarInfo = [](UINT&, UINT&, RECT&) { return false; };
  auto* title = MakeTitleBar();
  form->Show();
  Application->ProcessMessages();
  TSbTitleToolbar* bar = TitleToolbar(title);
  ASSERT_NE(bar, nullptr);
  auto check = [&](bool maximised, int border) {
    SCOPED_TRACE(maximised ? "maximised" : "normal");
    title->SetWindowState(maximised ? 2 : 0);
    Application->ProcessMessages();
    ASSERT_EQ(title->FormMaximized(), maximised);
    RECT window, client;
    GetWindowRect(bar->Handle(), &window);
    GetClientRect(bar->Handle(), &client);
    POINT origin{0, 0};
    ClientToScreen(bar->Handle(), &origin);
    EXPECT_EQ(origin.x - window.left, border);
    EXPECT_EQ(origin.y - window.top, border);
    EXPECT_EQ(window.right - window.left - client.right, 2 * border);
    EXPECT_EQ(window.bottom - window.top - client.bottom, 2 * border);
    EXPECT_EQ(bar->DockedBorderSize(), border);
  };
  check(false, 2);
  check(true, 0);
  check(false, 2);
  form->Hide();
}

TEST_F(TitleBarFormTest, AnAutoHidingTaskbarKeepsATwoPixelGapAcrossItsEdge) {
  auto* title = MakeTitleBar();
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  struct Case {
    UINT edge;
    UINT state;
    int dx, dy;
  };
  const Case cases[] = {{ABE_BOTTOM, ABS_AUTOHIDE, 0, 2}, {ABE_TOP, ABS_AUTOHIDE, 0, 2},
                        {ABE_LEFT, ABS_AUTOHIDE, 2, 0},   {ABE_RIGHT, ABS_AUTOHIDE, 2, 0},
                        {ABE_BOTTOM, ABS_ALWAYSONTOP, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " state " << c.state);
    TSeamGuard guard;
    Seams().TaskbarInfo = [&](UINT& state, UINT& edge, RECT& rect) {
      state = c.state;
      edge = c.edge;
      rect = RECT{0, 0, 10, 10};
      return true;
    };
    MINMAXINFO mm{};
    form->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    EXPECT_EQ(mm.ptMaxPosition.x, 0);
    EXPECT_EQ(mm.ptMaxPosition.y, 0);
    EXPECT_EQ(mm.ptMaxSize.x, work.right - work.left - c.dx);
    EXPECT_EQ(mm.ptMaxSize.y, work.bottom - work.top - c.dy);
  }
  // An inactive title bar leaves the size to Windows.
  title->SetActive(false);
  MINMAXINFO mm{};
  mm.ptMaxSize = POINT{1234, 567};
  form->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  EXPECT_EQ(mm.ptMaxSize.x, 1234);
}

// Looks, from inside a menu loop, for the popup window it shows, and
// closes the menu again. A loaded machine may pump the loop's first
// messages before the popup shows, so the watch looks again for a while.
struct PopupWatch {
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PopupWatch& w = Current();
    w.timer = 0;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (dynamic_cast<TTBPopupWindow*>(TWinControl::FindControl(h)) && IsWindowVisible(h)) {
        ++w.count;
        GetWindowRect(h, &w.rect);
        w.looksLeft = 0;
        break;
      }
    }
    if (w.looksLeft-- > 0) {
      w.timer = SetTimer(nullptr, 0, 20, &Tick);
      return;
    }
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(nullptr, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  }
  static PopupWatch& Current() {
    static PopupWatch w;
    return w;
  }
  // Runs open (which shows a menu and returns when its loop ends) with the
  // watch armed. A program running beside the tests may take activation
  // and close the menu before the watch sees it: then it is opened again.
  static void Open(const std::function<void()>& open) {
    PopupWatch& w = Current();
    const int before = w.count;
    for (int tries = 0; tries < 3 && w.count == before; ++tries) {
      w.looksLeft = 100;
      w.timer = SetTimer(nullptr, 0, 0, &Tick);
      open();
      if (w.timer) KillTimer(nullptr, w.timer);
      w.timer = 0;
    }
  }
  int count = 0;
  RECT rect{};
  int looksLeft = 0;
  UINT_PTR timer = 0;
};

TEST_F(TitleBarFormTest, AltSpaceOpensTheSystemMenuUnderItsButton) {
  auto* title = MakeTitleBar();
  form->Show();
  Application->ProcessMessages();
  PopupWatch& seen = PopupWatch::Current();
  seen = PopupWatch{};
  const POINT under = title->SystemMenuPoint();
  LRESULT r = 0;
  PopupWatch::Open([&] { r = SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, ' '); });
  EXPECT_EQ(r, 1);
  ASSERT_EQ(seen.count, 1);
  EXPECT_EQ(seen.rect.left, under.x);
  EXPECT_EQ(seen.rect.top, under.y);
  EXPECT_GT(title->Options()->SystemMenuItem()->CountChildren(), 0) << "the menu holds the form's system commands";
  // The button sits at the form's top-left corner, inside the frame.
  RECT f;
  GetWindowRect(form->Handle(), &f);
  EXPECT_GE(under.x, f.left);
  EXPECT_LT(under.x, f.left + 30);
  EXPECT_LT(under.y, f.top + 40);

  // The taskbar button's request opens it at the cursor.
  SetCursorPos(f.left + 200, f.top + 150);
  PopupWatch::Open([&] { SendMessage(form->Handle(), 0x313, 0, 0); });
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(seen.rect.left, f.left + 200);
  EXPECT_EQ(seen.rect.top, f.top + 150);
  Application->ProcessMessages();
  form->Hide();
}

TEST_F(TitleBarFormTest, AltAloneIsDroppedOnlyWithoutAnyMenuBar) {
  PlainHook below(form);  // under the title bar: sees what it passes on
  below.swallowCommands = true;
  auto* title = MakeTitleBar();
  TSbTitleToolbar* bar = TitleToolbar(title);
  ASSERT_NE(bar, nullptr);
  bar->SetMenuBar(false);
  EXPECT_EQ(SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0), 1);
  EXPECT_TRUE(below.commands.empty());
  // With a menu bar the key goes on to it.
  bar->SetMenuBar(true);
  SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_EQ(below.commands, std::vector<int>{SC_KEYMENU});
  // Without the system-menu button nothing is taken.
  bar->SetMenuBar(false);
  below.commands.clear();
  title->Options()->SetSystemMenu(false);
  SendMessage(form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, ' ');
  EXPECT_EQ(below.commands, std::vector<int>{SC_KEYMENU});
  delete title;
  below.Unhook();
}

// A form built like the main window: a title bar carrying a menu and the
// caption buttons, a status bar with a grip. Pictures of it normal in the
// themed Default skin, in Leopard (normal and maximised), in Office XP and
// in the classic look.
TEST_F(TitleBarFormTest, PicturesInTwoSkinsOneMaximised) {
  TSeamGuard guard;
  Seams().TaskbarInfo = [](UINT&, UINT&, RECT&) { return false; };
  auto* title = MakeTitleBar();
  title->SetCaption(L"Kelnor 2.20");
  for (const wchar_t* caption : {L"Bestand", L"Beeld", L"Help"}) {
    auto* menu = new TSbSubmenuItem(form);
    menu->SetCaption(caption);
    title->Items()->AppendChild(menu);
  }
  auto* status = new TSbStatusBar(form);
  status->SetParent(title);
  auto* label = new TSbLabelItem(form);
  label->SetCaption(L"Expert-mode");
  status->Items()->AppendChild(label);
  status->Items()->AppendChild(new TSbSeparatorItem(form));
  auto* hint = new TSbLabelItem(form);
  hint->SetCaption(L"Klaar");
  status->Items()->AppendChild(hint);
  form->Show();
  auto picture = [&](const char* skin, bool maximised, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    title->SetWindowState(maximised ? 2 : 0);
    Application->ProcessMessages();
    EXPECT_EQ(title->FormMaximized(), maximised);
    TBitmap bitmap;
    PaintInto(form, bitmap);
    SaveAsPng(bitmap, AnsiString("titlebar_") + file + ".png");
    // The caption buttons sit at the far end of the row.
    TSbItem* close = title->Options()->CloseButton();
    TSbTitleToolbar* bar = TitleToolbar(title);
    TTBItemViewer* v = bar ? bar->View()->Find(close) : nullptr;
    EXPECT_TRUE(v && v->Placed);
    if (v && v->Placed) {
      const POINT right = bar->ClientToScreen(POINT{v->Bounds.right, 0});
      const POINT formRight = form->ClientToScreen(POINT{form->ClientWidth(), 0});
      EXPECT_LT(formRight.x - right.x, 30) << file;
    }
  };
  picture("Default", false, "Default");
  picture("Leopard", true, "Leopard_maximised");
  picture("Leopard", false, "Leopard");
  picture("Office XP", false, "OfficeXP");  // the status bar draws its separators
  // The classic look: the default skin without themes.
  Seams().ThemesActive = [] { return false; };
  picture("Default", false, "Default_classic");
  GetSkinManager()->SelectSkin("Default");
  title->SetWindowState(0);
  form->Hide();
}

}  // namespace
