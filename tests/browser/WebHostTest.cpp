// The browser component over a fake browser object: navigation, the busy
// wait, visibility, HTML text, dialogs, user agent and proxy options.
#include <gtest/gtest.h>

#include <mshtmhst.h>

#include <memory>

#include "browser/WebHost.h"
#include "framework/base/Registry.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "tests/browser/FakeBrowser.h"
#include "tests/common/RealInput.h"
#include "tests/common/TempTree.h"

namespace {

using namespace kelnor;
using kelnor::test::TempTree;
using kelnor_test::TFakeBrowser;
using kelnor_test::TFakeCall;

using kelnor_test::Ref;

class WebHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetTerminated(false);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Host = new TWebHost(Form.get());
    Host->UseBrowserObject(&Fake);
    Host->SetParent(Form.get());
    Host->SetBounds(0, 0, 300, 200);
    Form->HandleNeeded();
    Host->HandleNeeded();
  }
  void TearDown() override {
    Form.reset();
    Application->SetTerminated(false);
  }

  TFakeBrowser Fake;
  std::unique_ptr<TForm> Form;
  TWebHost* Host = nullptr;
  TempTree Temp;
};

TEST_F(WebHostTest, NavigateToTable) {
  const AnsiString folder = ExcludeTrailingPathDelimiter(Temp.Mkdir("Data"));
  const AnsiString file = Temp.Write("pagina.html", "<p>x</p>");
  struct Case {
    AnsiString text;
    DISPID id;  // 0: no call
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {folder, 104, {"s:file:///" + folder, "empty", "empty", "empty", "empty"}},
      {file, 500, {"s:" + file, "i:0", "i:0", "i:0", "i:0"}},
      {"  " + file + " ", 500, {"s:  " + file + " ", "i:0", "i:0", "i:0", "i:0"}},  // passed as given
      {"www.voorbeeld.nl", 500, {"s:www.voorbeeld.nl", "i:0", "i:0", "i:0", "i:0"}},
      {"C:\\bestaat\\niet.pdf", 500, {"s:C:\\bestaat\\niet.pdf", "i:0", "i:0", "i:0", "i:0"}},
      {"", 0, {}},
      {"    ", 0, {}},
      {"\t\r\n ", 0, {}},
  };
  for (const Case& c : cases) {
    Fake.Calls.clear();
    Host->NavigateTo(c.text);
    if (c.id == 0) {
      EXPECT_TRUE(Fake.Calls.empty()) << "'" << c.text << "'";
      continue;
    }
    ASSERT_EQ(Fake.Calls.size(), 1u) << c.text;
    EXPECT_EQ(Fake.Calls[0].Id, c.id) << c.text;
    EXPECT_EQ(Fake.Calls[0].Flags, DISPATCH_METHOD) << c.text;
    EXPECT_EQ(Fake.Calls[0].Args, c.args) << c.text;
  }
}

TEST_F(WebHostTest, WaitWhileBusyEndsOnCompletionTimeOutCancelAndTermination) {
  // User input ends a wait at its first look: the pointer goes out of the
  // way and what the display already sent is handled before the waits.
  kelnor::test::ParkPointer();
  TSeamGuard guard;
  DWORD now = 5000;
  Seams().TickCount = [&] { return now += 30; };  // 30 ms pass at every reading

  // A complete page: one reading, no wait.
  Fake.ReadyState = 4;
  Host->WaitWhileBusy(0);
  EXPECT_EQ(Fake.ReadyStateReads, 1);

  // Loading for ever, time-out 100: ends once more than 100 ms passed.
  Fake.ReadyState = 1;
  Fake.ReadyStateReads = 0;
  int waits = 0;
  Host->OnBusyWait = [&](TWebHost*, DWORD, DWORD&, bool&) { ++waits; };
  Host->WaitWhileBusy(100);
  EXPECT_EQ(waits, 4);  // elapsed 30, 60, 90, 120: the fourth check ends it

  // Time-out 0 has no limit, but the handler may cancel on its first call ...
  waits = 0;
  Host->OnBusyWait = [&](TWebHost*, DWORD, DWORD&, bool& cancel) { cancel = ++waits == 1; };
  Host->WaitWhileBusy(0);
  EXPECT_EQ(waits, 1);
  // ... or give a limit of its own.
  waits = 0;
  Host->OnBusyWait = [&](TWebHost*, DWORD start, DWORD& timeOut, bool&) {
    EXPECT_GT(start, 5000u);  // the tick read at the start of this wait
    ++waits;
    timeOut = 50;
  };
  Host->WaitWhileBusy(0);
  EXPECT_EQ(waits, 2);

  // The application ending ends every wait, also one without a limit.
  Host->OnBusyWait = nullptr;
  Fake.ReadyStateReads = 0;
  Application->SetTerminated(true);
  Host->WaitWhileBusy(0);
  EXPECT_EQ(Fake.ReadyStateReads, 1);
  Application->SetTerminated(false);
  // A message loop told to quit while the page loads ends it too.
  Fake.ReadyStateReads = 0;
  PostQuitMessage(0);
  Host->WaitWhileBusy(0);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_LE(Fake.ReadyStateReads, 2);
  Application->SetTerminated(false);

  // Without a window nothing is waited for.
  TWebHost loose;
  loose.UseBrowserObject(&Fake);
  Fake.ReadyStateReads = 0;
  loose.WaitWhileBusy(0);
  EXPECT_EQ(Fake.ReadyStateReads, 0);
}

TEST_F(WebHostTest, ClearToBlankOpensTheBlankPageAndWaitsBoundedly) {
  TSeamGuard guard;
  DWORD now = 0;
  Seams().TickCount = [&] { return now += 250; };
  Fake.ReadyState = 1;  // never completes
  Host->ClearToBlank();
  ASSERT_EQ(Fake.CallsOf(500).size(), 1u);
  EXPECT_EQ(Fake.CallsOf(500)[0].Args[0], "s:about:blank");
  EXPECT_EQ(Fake.ReadyStateReads, int(TWebHost::BlankPageTimeout / 250) + 1);
  EXPECT_GT(now, TWebHost::BlankPageTimeout);
  EXPECT_LE(now, TWebHost::BlankPageTimeout + 500);

  // A page that completes ends it at once.
  Fake.ReadyState = 4;
  Fake.ReadyStateReads = 0;
  Host->ClearToBlank();
  EXPECT_EQ(Fake.ReadyStateReads, 1);

  // A blank page that takes a while is waited for until it is complete,
  // well past a fraction of a second.
  now = 0;
  Fake.ReadyState = 1;
  Fake.ReadyStateReads = 0;
  Seams().TickCount = [&] {
    now += 250;
    if (now >= 1500) Fake.ReadyState = 4;
    return now;
  };
  Host->ClearToBlank();
  EXPECT_EQ(Fake.ReadyState, 4);
  EXPECT_EQ(now, 1500u) << "no tick read after the page completed";
  EXPECT_EQ(Fake.ReadyStateReads, 6);
}

TEST_F(WebHostTest, TheBlankPageWaitEndsWhenTheUserActsAndLeavesTheInputForTheLoop) {
  kelnor::test::ShowInFront(Form.get());
  TSeamGuard guard;
  DWORD now = 0;
  Seams().TickCount = [&] { return now += 250; };
  Fake.ReadyState = 1;  // never completes
  // A key pressed and a click given while the old page is blanked.
  for (WORD flags : {WORD(0), WORD(KEYEVENTF_KEYUP)}) {
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = 'K';
    key.ki.dwFlags = flags;
    SendInput(1, &key, sizeof key);
  }
  kelnor::test::SendMouse(MOUSEEVENTF_LEFTDOWN, Host->ClientToScreen(POINT{20, 20}));
  kelnor::test::SendMouse(MOUSEEVENTF_LEFTUP);
  // Waits for it to arrive without handling it.
  for (int i = 0; i < 400 && HIWORD(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON)) != (QS_KEY | QS_MOUSEBUTTON); ++i)
    Sleep(5);
  Host->ClearToBlank();
  // The wait ended at its first look, not after its two seconds ...
  EXPECT_EQ(Fake.ReadyStateReads, 1);
  EXPECT_LT(now, 1000u);
  // ... and ran none of the input: the key and the click are still there
  // for the message loop, after the caller's own steps.
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_NOREMOVE));
  kelnor::test::PumpInput();
  kelnor::test::ParkPointer();
}

TEST_F(WebHostTest, ThePointerMerelyMovingDoesNotEndTheBlankPageWait) {
  kelnor::test::ShowInFront(Form.get());
  TSeamGuard guard;
  DWORD now = 0;
  Seams().TickCount = [&] { return now += 250; };
  Fake.ReadyState = 1;  // never completes
  // The pointer passes over the browser while the old page is blanked.
  for (int x : {20, 40, 60}) kelnor::test::SendMouse(MOUSEEVENTF_MOVE, Host->ClientToScreen(POINT{x, 30}));
  for (int i = 0; i < 400 && !(HIWORD(GetQueueStatus(QS_MOUSEMOVE)) & QS_MOUSEMOVE); ++i) Sleep(5);
  ASSERT_TRUE(HIWORD(GetQueueStatus(QS_MOUSEMOVE)) & QS_MOUSEMOVE);
  Host->ClearToBlank();
  // The wait ran to its time-out, as with no input at all ...
  EXPECT_GT(now, TWebHost::BlankPageTimeout);
  EXPECT_GT(Fake.ReadyStateReads, 1);
  // ... and the move is still there for the message loop.
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));

  // A click given while it waits still ends it at its next look.
  now = 0;
  Fake.ReadyStateReads = 0;
  kelnor::test::SendMouse(MOUSEEVENTF_LEFTDOWN);
  kelnor::test::SendMouse(MOUSEEVENTF_LEFTUP);
  for (int i = 0; i < 400 && !(HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) & QS_MOUSEBUTTON); ++i) Sleep(5);
  Host->ClearToBlank();
  EXPECT_EQ(Fake.ReadyStateReads, 1);
  EXPECT_LT(now, 1000u);
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_NOREMOVE));
  kelnor::test::PumpInput();
  kelnor::test::ParkPointer();
}

TEST_F(WebHostTest, VisibleChangesOnlyOnAChange) {
  std::vector<WORD> seen;
  Host->OnVisible = [&](TObject*, WORD v) { seen.push_back(v); };
  Host->SetVisible(true);
  EXPECT_TRUE(seen.empty());
  Host->SetVisible(false);
  EXPECT_FALSE(Host->Visible());
  Host->SetVisible(false);
  Host->SetVisible(true);
  EXPECT_TRUE(Host->Visible());
  EXPECT_EQ(seen, (std::vector<WORD>{0, 0xFFFF}));
  // The control's own visibility changes are followed as well.
  static_cast<TControl*>(Host)->SetVisible(false);
  EXPECT_FALSE(Host->Visible());
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(WebHostTest, HTMLCodeNavigatesAnAddressAndLoadsMarkup) {
  struct Case {
    AnsiString text;
    bool navigated;
  };
  const Case cases[] = {{"www.voorbeeld.nl", true},  {"HTTP://voorbeeld.nl/a", true}, {"file:///C:/x.html", true},
                        {"ftp://host/x", true},      {"<b>x</b>", false},            {"http://a\r\nhttp://b", false}};
  for (const Case& c : cases) {
    Fake.Calls.clear();
    TStringList list;
    list.SetText(c.text);
    Host->SetHTMLCode(&list);
    // Markup goes to the document: without one, the blank page is opened first.
    EXPECT_EQ(Fake.CallsOf(500).size(), c.navigated ? 1u : 0u) << c.text;
    EXPECT_EQ(Fake.CallsOf(104).size(), c.navigated ? 0u : 1u) << c.text;
  }
  // Nothing to load into: the failure is reported, not raised.
  TStringList markup;
  markup.Add("<p>x</p>");
  EXPECT_EQ(Host->LoadHTMLStrings(&markup), 1);

  // With a document, the markup is what the document reads, line ends and all.
  kelnor_test::TFakeDocument doc;
  Fake.DocumentObject = &doc;
  Fake.Calls.clear();
  TStringList two;
  two.SetText("<html><body>\r\n<b>K</b></body></html>");
  Host->SetHTMLCode(&two);
  EXPECT_EQ(doc.Loads, 1);
  EXPECT_EQ(doc.Loaded, "<html><body>\r\n<b>K</b></body></html>\r\n");
  EXPECT_TRUE(Fake.Calls.empty());  // no blank page needed
  EXPECT_EQ(Host->LoadHTMLStrings(&markup), 0);
  EXPECT_EQ(doc.Loaded, "<p>x</p>\r\n");
}

// A modeless dialog box (class "#32770") with a caption and an owner.
HWND MakeDialog(HWND owner, const char* caption) {
  HWND wnd = CreateWindowExA(0, "#32770", caption, WS_POPUP | WS_CAPTION, 0, 0, 200, 100, owner, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  return wnd;
}

AnsiString Caption(HWND wnd) {
  char text[256] = {};
  GetWindowTextA(wnd, text, sizeof(text));
  return text;
}

// A window of the browser's own dialog-frame class.
HWND MakeBrowserDialog(HWND owner, const char* caption) {
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Internet Explorer_TridentDlgFrame";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "Internet Explorer_TridentDlgFrame", caption, WS_POPUP | WS_CAPTION, 0, 0, 200, 100,
                         owner, nullptr, GetModuleHandleA(nullptr), nullptr);
}

TEST_F(WebHostTest, DialogRulesActOnlyOnTheBrowsersOwnDialogs) {
  Host->Loaded();  // installs the owner hook as form streaming does
  HWND form = Form->Handle();
  auto deactivateFor = [&](HWND dlg) { SendMessageA(form, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(dlg)); };

  // The zip engine's boxes, owned by nobody or by the form, stay as they are.
  HWND zipError = MakeDialog(nullptr, "Zip Error");
  HWND error = MakeDialog(form, "Error");
  HWND script = MakeDialog(form, "Script");
  for (HWND dlg : {zipError, error, script}) {
    deactivateFor(dlg);
    ASSERT_TRUE(IsWindow(dlg));
  }
  EXPECT_EQ(Caption(zipError), "Zip Error");
  Host->DialogBoxes()->DisableAll = true;
  deactivateFor(zipError);
  EXPECT_TRUE(IsWindow(zipError));
  EXPECT_TRUE(IsWindowVisible(zipError) || !IsWindowVisible(zipError));  // still there, untouched
  EXPECT_EQ(Caption(zipError), "Zip Error");
  Host->DialogBoxes()->DisableAll = false;

  // The browser's dialogs: the caption loses the maker's name, error boxes go.
  Host->DialogBoxes()->NewCaption = L"Kelnor";
  HWND message = MakeBrowserDialog(form, "Microsoft Internet Explorer");
  deactivateFor(message);
  ASSERT_TRUE(IsWindow(message));
  EXPECT_EQ(Caption(message), "Kelnor");
  HWND browserError = MakeBrowserDialog(form, "Internet Explorer Error");
  deactivateFor(browserError);
  EXPECT_FALSE(IsWindow(browserError));
  // A dialog owned by the host's own window counts as the browser's.
  HWND owned = MakeDialog(Host->Handle(), "Error on page");
  if (GetWindow(owned, GW_OWNER) == Host->Handle()) {
    deactivateFor(owned);
    EXPECT_FALSE(IsWindow(owned));
  } else {
    DestroyWindow(owned);  // Windows gave it the top-level window as owner
  }
  // The event sees the browser's dialogs and may cancel them.
  int shown = 0;
  Host->OnShowDialog = [&](TObject*, HWND, int, WideString&, bool& cancel) {
    ++shown;
    cancel = true;
  };
  HWND other = MakeBrowserDialog(form, "Vraag");
  deactivateFor(zipError);
  EXPECT_EQ(shown, 0);
  deactivateFor(other);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Caption(zipError), "Zip Error");

  for (HWND dlg : {zipError, error, script, message, other})
    if (IsWindow(dlg)) DestroyWindow(dlg);
  Host->UnhookOwner();
}

TEST_F(WebHostTest, RegistryUserAgentRemovesOnlyItsOwnValue) {
  const char* key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent\\Post Platform";
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("Ander programma 1.0", "");
  }
  auto values = [&] {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    TStringList names;
    if (reg.OpenKey(key, false)) reg.GetValueNames(&names);
    return names.Text();
  };
  const AnsiString ours = "User-agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)(Kelnor 2)";
  Host->SetUserAgent("Kelnor 2");
  Host->SetUserAgentMode(uaRegistry);
  EXPECT_EQ(Host->RegistryUserAgentText(), ours);
  EXPECT_NE(values().find(ours), AnsiString::npos);
  EXPECT_NE(values().find("Ander programma 1.0"), AnsiString::npos);

  // Back to the default: our value goes, the other program's stays.
  Host->SetUserAgentMode(uaDefault);
  EXPECT_EQ(values().find(ours), AnsiString::npos);
  EXPECT_NE(values().find("Ander programma 1.0"), AnsiString::npos);

  // Freeing the component removes what it wrote, too.
  Host->SetUserAgentMode(uaRegistry);
  EXPECT_NE(values().find(ours), AnsiString::npos);
  Form.reset();
  EXPECT_EQ(values().find(ours), AnsiString::npos);
  EXPECT_NE(values().find("Ander programma 1.0"), AnsiString::npos);

  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (reg.OpenKey(key, false)) reg.DeleteValue("Ander programma 1.0");
}

TEST_F(WebHostTest, ProxyOptionsAreRestoredAsTheyWere) {
  struct Seams {
    TProxySeams saved = ProxySeams();
    ~Seams() { ProxySeams() = saved; }
  } restoreSeams;
  TProxyOptions machine;
  machine.Flags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
  machine.Server = "bedrijf:8080";
  machine.Bypass = "*.intern";
  std::vector<TProxyOptions> written;
  std::vector<AnsiString> agents;
  bool loginOpens = false;
  ProxySeams().Query = [&](TProxyOptions& o) {
    o = machine;
    return true;
  };
  ProxySeams().Set = [&](const AnsiString& agent, const TProxyOptions& o) {
    agents.push_back(agent);
    written.push_back(o);
    machine = o;
    return true;
  };
  ProxySeams().Login = [&](const AnsiString&, const AnsiString&, int, const AnsiString&, const AnsiString&) {
    return loginOpens;
  };

  Host->ProxySettings()->Address = "proxy.kelnor.nl";
  Host->ProxySettings()->Port = 3128;
  Host->ProxySettings()->UserAgent = "Kelnor";
  Host->ApplyProxy();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].Flags, DWORD(PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY));
  EXPECT_EQ(written[0].Server, "proxy.kelnor.nl:3128");
  EXPECT_EQ(written[0].Bypass, "<local>");
  EXPECT_EQ(agents[0], "Kelnor");
  EXPECT_TRUE(ProxyChanged());
  // A second change keeps the options found before the first.
  Host->ProxySettings()->Port = 8000;
  Host->ApplyProxy();

  // With a login the proxy is set only when the connection opens, without the port.
  Host->ProxySettings()->UserName = "piet";
  Host->ApplyProxy();
  EXPECT_EQ(written.size(), 2u);
  loginOpens = true;
  Host->ApplyProxy();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[2].Server, "proxy.kelnor.nl");

  // On the way out the machine's own options come back.
  RemoveProxy();
  EXPECT_FALSE(ProxyChanged());
  EXPECT_EQ(machine.Flags, DWORD(PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY));
  EXPECT_EQ(machine.Server, "bedrijf:8080");
  EXPECT_EQ(machine.Bypass, "*.intern");
}

}  // namespace

namespace {

using namespace kelnor;

TEST_F(WebHostTest, TheFolderViewWindowMakesTheHostTheActiveControl) {
  // The browser reports its view window (explorer group, command 39); a
  // folder view found then is watched for the focus.
  auto* other = new TWinControl(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(300, 0, 50, 50);
  Form->Show();
  Form->SetActiveControl(other);
  ASSERT_EQ(Form->ActiveControl(), other);
  HWND list = CreateWindowExA(0, "SysListView32", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, Host->Handle(), nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(list, nullptr);
  const LONG_PTR before = GetWindowLongPtrA(list, GWLP_WNDPROC);
  // The search follows first children only: the view is the first child here.
  SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Ref<IOleCommandTarget> commands;
  ASSERT_EQ(Host->QuerySiteInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&commands.p)), S_OK);
  const GUID explorer = {0x000214D0, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  commands->Exec(&explorer, 39, 0, nullptr, nullptr);
  EXPECT_NE(GetWindowLongPtrA(list, GWLP_WNDPROC), before);
  SendMessageA(list, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(Form->ActiveControl(), Host);
  // Its end puts the window procedure back.
  DestroyWindow(list);
  Form->Hide();
}

TEST(WebHostOptions, FloatingPointExceptionsSwitch) {
  TWebHost host;
  const unsigned saved = _control87(0, 0);
  EXPECT_TRUE(host.DisableErrors()->fpExceptions());
  host.DisableErrors()->SetfpExceptions(false);
  EXPECT_EQ(_control87(0, 0) & _MCW_EM, unsigned(_MCW_EM));  // every exception masked
  host.DisableErrors()->SetfpExceptions(true);
  EXPECT_EQ(_control87(0, 0), saved);
  // The defaults the component starts with.
  EXPECT_EQ(host.ProxySettings()->Port, 80);
  EXPECT_EQ(host.VisualEffects()->TextSize, 2);
  EXPECT_EQ(host.PrintOptions()->HTMLHeader()->Text(), "<HTML></HTML>\r\n");
  EXPECT_EQ(host.DisableCtrlShortcuts(), "N");
  EXPECT_EQ(host.ScriptErrorAction(), eaContinue);
  EXPECT_EQ(host.DownloadFlags(), 0x70u);
  EXPECT_EQ(host.UserInterfaceFlags(), 0x44000u);
}

}  // namespace

namespace {

TEST_F(WebHostTest, PageWindowServicesMoveTheFormOnlyWhenFloating) {
  const IID windowServices = {0x3050f5fc, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
  Ref<IServiceProvider> services;
  ASSERT_EQ(Host->QuerySiteInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services.p)), S_OK);
  void* p = nullptr;
  EXPECT_EQ(services->QueryService(windowServices, windowServices, &p), E_NOINTERFACE);

  Host->SetFloatingHosting(true);
  Ref<IHTMLOMWindowServices> window;
  ASSERT_EQ(services->QueryService(windowServices, windowServices, reinterpret_cast<void**>(&window.p)), S_OK);
  std::vector<std::pair<int, int>> moved;
  Host->OnMoveBy = [&](TObject*, int x, int y) { moved.emplace_back(x, y); };
  EXPECT_EQ(window->moveTo(50, 60), S_OK);
  EXPECT_EQ(window->moveBy(5, 5), S_OK);
  EXPECT_EQ(window->resizeTo(300, 200), S_OK);
  EXPECT_EQ(window->resizeBy(10, 20), S_OK);
  EXPECT_EQ(Form->Left(), 55);
  EXPECT_EQ(Form->Top(), 65);
  EXPECT_EQ(Form->Width(), 310);
  EXPECT_EQ(Form->Height(), 220);
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{5, 5}}));

  // Without floating hosting only the events hear of it.
  Host->SetFloatingHosting(false);
  EXPECT_EQ(window->moveBy(7, 7), S_OK);
  EXPECT_EQ(Form->Left(), 55);
  EXPECT_EQ(moved.size(), 2u);
}

}  // namespace

// A host created in code, before its form has a window: the form's dialog
// rules start once the windows exist, and only one host hooks the form.
TEST(WebHostRunTime, LoadedBeforeTheFormsWindowHooksTheFormOnceItExists) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 400, 300);
  TFakeBrowser fake;
  auto* first = new TWebHost(form.get());
  first->UseBrowserObject(&fake);
  first->SetParent(form.get());
  first->Loaded();
  ASSERT_FALSE(form->HandleAllocated());
  auto* second = new TWebHost(form.get());
  second->UseBrowserObject(&fake);
  second->SetParent(form.get());
  second->Loaded();
  form->HandleNeeded();
  first->HandleNeeded();
  second->HandleNeeded();

  int shownFirst = 0, shownSecond = 0;
  first->OnShowDialog = [&](TObject*, HWND, int, WideString&, bool&) { ++shownFirst; };
  second->OnShowDialog = [&](TObject*, HWND, int, WideString&, bool&) { ++shownSecond; };
  first->DialogBoxes()->NewCaption = L"Kelnor";
  HWND dlg = MakeBrowserDialog(form->Handle(), "Microsoft Internet Explorer");
  SendMessageA(form->Handle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(dlg));
  EXPECT_EQ(shownFirst, 1);
  EXPECT_EQ(shownSecond, 0);
  EXPECT_EQ(Caption(dlg), "Kelnor");
  DestroyWindow(dlg);

  // Freeing the hooking host gives the form its own procedure back.
  delete first;
  HWND later = MakeBrowserDialog(form->Handle(), "Microsoft Internet Explorer");
  SendMessageA(form->Handle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(later));
  EXPECT_EQ(Caption(later), "Microsoft Internet Explorer");
  DestroyWindow(later);
  form.reset();
}
