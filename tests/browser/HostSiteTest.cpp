// The host side of the browser, asked as the browser asks it: through the
// interfaces the host hands out for its site.
#include <gtest/gtest.h>

#include <downloadmgr.h>
#include <mshtmhst.h>
#include <servprov.h>
#include <shobjidl.h>

#include "browser/WebHost.h"
#include "framework/base/Exception.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "tests/browser/FakeBrowser.h"

namespace {

using namespace kelnor;

const GUID kDocHostCommands = {0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
using kelnor_test::kIDocHostUIHandler2;
const IID kIDocHostShowUI = {0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
const IID kIProtectFocus = {0xd81f90a3, 0x8156, 0x44f7, {0xad, 0x28, 0x5a, 0xbb, 0x87, 0x00, 0x32, 0x74}};
const IID kINewWindowManager = {0xd2bc4c84, 0x3f72, 0x4a52, {0xa6, 0x04, 0x7b, 0xcb, 0xf3, 0x98, 0x2c, 0xbb}};
const IID kIDownloadManager = {0x988934a4, 0x064b, 0x11d3, {0xbb, 0x80, 0x00, 0x10, 0x4b, 0x35, 0xe7, 0xf9}};

using kelnor_test::Ref;

template <class I>
Ref<I> Ask(TCustomWebHost& host, REFIID iid) {
  Ref<I> r;
  EXPECT_EQ(host.QuerySiteInterface(iid, reinterpret_cast<void**>(&r.p)), S_OK);
  return r;
}

class HostSiteTest : public ::testing::Test {
 protected:
  TWebHost host;  // no window: nothing here needs the real control
  Ref<IDocHostUIHandler2> ui = Ask<IDocHostUIHandler2>(host, kIDocHostUIHandler2);
  Ref<IDispatch> ambient = Ask<IDispatch>(host, IID_IDispatch);
  Ref<IOleCommandTarget> commands = Ask<IOleCommandTarget>(host, IID_IOleCommandTarget);

  HRESULT AmbientGet(DISPID id, VARIANT& out) {
    VariantInit(&out);
    DISPPARAMS none{};
    return ambient->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
  }
  static MSG KeyDown(char key) {
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = static_cast<unsigned char>(key);
    return m;
  }
  // Sets the thread's key state to exactly the given keys held down.
  static void HoldKeys(std::initializer_list<int> keys) {
    BYTE state[256] = {};
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  void TearDown() override { HoldKeys({}); }
};

TEST_F(HostSiteTest, HostInfoAndAmbientPropertiesFollowTheOptions) {
  DOCHOSTUIINFO info{};
  ASSERT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.cbSize, sizeof(DOCHOSTUIINFO));
  EXPECT_EQ(info.dwFlags, 0x44000u);  // forms auto-complete and themes
  EXPECT_EQ(info.dwDoubleClick, 0u);
  EXPECT_EQ(info.pchHostCss, nullptr);

  // Host style sheet and namespace join the answer as task-memory copies.
  host.SetHostCSS("body{margin:0}");
  host.SetUserInterfaceOptions({DisableTextSelect, DontUseScrollBars});
  info = DOCHOSTUIINFO{};
  ASSERT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x9u);
  ASSERT_NE(info.pchHostCss, nullptr);
  EXPECT_STREQ(info.pchHostCss, L"body{margin:0}");
  EXPECT_EQ(info.pchHostNS, nullptr);
  CoTaskMemFree(info.pchHostCss);

  // Download flags: the default set, then the empty set reads 0.
  VARIANT v;
  ASSERT_EQ(AmbientGet(-5512, v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 0x70);
  host.SetDownloadOptions({});
  ASSERT_EQ(AmbientGet(-5512, v), S_OK);
  EXPECT_EQ(v.lVal, 0);
  host.SetDownloadOptions({WorkOffline, DontExecuteScripts});
  ASSERT_EQ(AmbientGet(-5512, v), S_OK);
  EXPECT_EQ(static_cast<DWORD>(v.lVal), 0x80000080u);

  // User mode: true until the browser puts another value.
  ASSERT_EQ(AmbientGet(-709, v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  VARIANT arg;
  arg.vt = VT_BOOL;
  arg.boolVal = VARIANT_FALSE;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  EXPECT_EQ(ambient->Invoke(-709, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(AmbientGet(-709, v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_FALSE);

  // The user agent is announced only in internal mode with a text.
  EXPECT_EQ(AmbientGet(-5513, v), DISP_E_MEMBERNOTFOUND);
  host.SetUserAgent("Kelnor");
  host.SetUserAgentMode(uaInternal);
  ASSERT_EQ(AmbientGet(-5513, v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_STREQ(v.bstrVal, L"Kelnor\r\n");
  VariantClear(&v);
  // Other properties are unknown to this container.
  EXPECT_EQ(AmbientGet(-701, v), DISP_E_MEMBERNOTFOUND);
}

TEST_F(HostSiteTest, AnExceptionInAnAmbientHandlerBecomesExceptionInfo) {
  host.OnInvoke = [](TObject*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*, HRESULT&) {
    Exception e("kapot");
    e.HelpContext = 4711;
    throw e;
  };
  EXCEPINFO excep{};
  DISPPARAMS none{};
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(ambient->Invoke(-701, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, &excep, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.wCode, 9999);
  EXPECT_STREQ(excep.bstrDescription, L"kapot");
  EXPECT_STREQ(excep.bstrSource, L"Exception");
  EXPECT_EQ(excep.dwHelpContext, 4711u);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
}

TEST_F(HostSiteTest, ContextMenuKindsAndFilters) {
  POINT pt{10, 10};
  // No rule: the browser shows its own menu.
  EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), S_FALSE);
  // A disabled kind is swallowed; the other kinds are not.
  host.SetDisabledPopupMenus({rcmImage});
  EXPECT_EQ(ui->ShowContextMenu(1, &pt, nullptr, nullptr), S_OK);
  EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), S_FALSE);
  // rcmAll swallows every kind, also those above the named ones.
  host.SetDisabledPopupMenus({rcmAll});
  for (DWORD id : {0u, 4u, 9u, 15u}) EXPECT_EQ(ui->ShowContextMenu(id, &pt, nullptr, nullptr), S_OK) << id;
  // The owner's handler decides first.
  host.OnShowContextMenu = [](TObject*, DWORD, POINT*, IUnknown*, IDispatch*, HRESULT& r) { r = E_FAIL; };
  EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), E_FAIL);
  host.OnShowContextMenu = nullptr;
  host.SetDisabledPopupMenus({});

  // Removed entries ask for the host-built menu; without the browser's menu
  // module or a command target it falls back to the browser's own.
  host.SetDisabledPopupMenuItems({rcsViewSource});
  EXPECT_TRUE(host.HasPopupMenuFilter());
  EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), S_FALSE);

  // The filter removes exactly the entries named, and runs the event first.
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 2139, "Bron");
  AppendMenuA(menu, MF_STRING, 31, "Alles selecteren");
  AppendMenuA(menu, MF_STRING, 2136, "Openen");
  int filtered = 0;
  host.OnFilterPopupMenu = [&](TObject*, DWORD, HMENU m, IDispatch*) {
    ++filtered;
    EXPECT_EQ(GetMenuItemCount(m), 3);
  };
  host.SetDisabledPopupMenuItems({rcsViewSource, rcsOpenLink});
  host.FilterPopupMenu(0, menu, nullptr);
  EXPECT_EQ(filtered, 1);
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  EXPECT_EQ(GetMenuItemID(menu, 0), 31u);
  DestroyMenu(menu);
}

TEST_F(HostSiteTest, ScriptErrorAnswersFollowTheAction) {
  struct Case {
    TScriptErrorAction action;
    HRESULT result;
    VARTYPE outType;
    VARIANT_BOOL out;
  };
  const Case cases[] = {{eaContinue, S_OK, VT_BOOL, VARIANT_TRUE},
                        {eaCancel, S_OK, VT_BOOL, VARIANT_FALSE},
                        {eaAskUser, S_FALSE, VT_EMPTY, 0}};
  for (const Case& c : cases) {
    host.SetScriptErrorAction(c.action);
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(commands->Exec(&kDocHostCommands, 40, 0, nullptr, &out), c.result) << c.action;
    EXPECT_EQ(out.vt, c.outType) << c.action;
    if (c.outType == VT_BOOL) {
      EXPECT_EQ(out.boolVal, c.out) << c.action;
    }
  }
  // The script-error event needs the document; without one it is not raised.
  int raised = 0;
  host.OnScriptError = [&](TObject*, const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&,
                           const AnsiString&, TScriptErrorAction&) { ++raised; };
  host.SetScriptErrorAction(eaContinue);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(commands->Exec(&kDocHostCommands, 40, 0, nullptr, &out), S_OK);
  EXPECT_EQ(raised, 0);

  // With the document, the error's details come from its window's event;
  // what cannot be read stays empty, and a changed action counts next time.
  kelnor_test::TFakeObject event, window, document;
  event.SetInt(L"errorLine", 12);
  event.SetText(L"errorMessage", L"'x' is niet gedefinieerd");
  event.SetText(L"errorUrl", L"file:///C:/pagina.html");
  window.SetObject(L"event", &event);
  document.SetObject(L"parentWindow", &window);
  AnsiString got;
  host.OnScriptError = [&](TObject*, const AnsiString& line, const AnsiString& ch, const AnsiString& code,
                           const AnsiString& message, const AnsiString& url, TScriptErrorAction& action) {
    got = line + "|" + ch + "|" + code + "|" + message + "|" + url;
    action = eaCancel;
  };
  VARIANT in;
  in.vt = VT_DISPATCH;
  in.pdispVal = &document;
  VariantInit(&out);
  EXPECT_EQ(commands->Exec(&kDocHostCommands, 40, 0, &in, &out), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);  // this error still continues
  EXPECT_EQ(got, "12|||'x' is niet gedefinieerd|file:///C:/pagina.html");
  EXPECT_EQ(host.ScriptErrorAction(), eaCancel);
  VariantInit(&out);
  EXPECT_EQ(commands->Exec(&kDocHostCommands, 40, 0, &in, &out), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_FALSE);
}

TEST_F(HostSiteTest, CommandsRefreshAndUnload) {
  // Refresh without a handler, and unknown commands, are not supported.
  for (DWORD cmd : {2300u, 6041u, 6042u, 12345u})
    EXPECT_EQ(commands->Exec(&kDocHostCommands, cmd, 0, nullptr, nullptr), static_cast<HRESULT>(0x80040100)) << cmd;
  EXPECT_EQ(commands->Exec(nullptr, 1, 0, nullptr, nullptr), static_cast<HRESULT>(0x80040100));
  // A refresh handler that cancels answers S_OK; one that does not, not supported.
  bool cancel = true;
  int seen = 0;
  host.OnRefresh = [&](TObject*, int id, bool& c) {
    seen = id;
    c = cancel;
  };
  EXPECT_EQ(commands->Exec(&kDocHostCommands, 6041, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(seen, 6041);
  cancel = false;
  EXPECT_EQ(commands->Exec(&kDocHostCommands, 2300, 0, nullptr, nullptr), static_cast<HRESULT>(0x80040100));
  // Everything else may be answered by the command event.
  host.OnCommandExec = [](TObject*, const GUID*, DWORD cmd, DWORD, VARIANT*, VARIANT*, HRESULT& r) {
    if (cmd == 7) r = S_OK;
  };
  EXPECT_EQ(commands->Exec(nullptr, 7, 0, nullptr, nullptr), S_OK);
  // Unload (explorer group, 37) with a handler.
  const GUID explorer = {0x000214D0, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  int unloads = 0;
  host.OnUnload = [&](TObject*) { ++unloads; };
  EXPECT_EQ(commands->Exec(&explorer, 37, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(unloads, 1);
}

TEST_F(HostSiteTest, WindowNoticesRaiseTheirEventsAndAnswerOk) {
  std::vector<std::pair<AnsiString, BOOL>> seen;
  host.OnEnableModeless = [&](TObject*, BOOL v) { seen.push_back({"modeless", v}); };
  host.OnOnDocWindowActivate = [&](TObject*, BOOL v) { seen.push_back({"doc", v}); };
  host.OnOnFrameWindowActivate = [&](TObject*, BOOL v) { seen.push_back({"frame", v}); };
  const RECT border{1, 2, 3, 4};
  host.OnResizeBorder = [&](TObject*, const RECT* r, IOleInPlaceUIWindow* w, BOOL frame) {
    EXPECT_EQ(r, &border);
    EXPECT_EQ(w, nullptr);
    seen.push_back({"border", frame});
  };
  EXPECT_EQ(ui->EnableModeless(TRUE), S_OK);
  EXPECT_EQ(ui->OnDocWindowActivate(FALSE), S_OK);
  EXPECT_EQ(ui->OnFrameWindowActivate(TRUE), S_OK);
  EXPECT_EQ(ui->ResizeBorder(&border, nullptr, TRUE), S_OK);
  const std::vector<std::pair<AnsiString, BOOL>> want{{"modeless", TRUE}, {"doc", FALSE}, {"frame", TRUE}, {"border", TRUE}};
  EXPECT_EQ(seen, want);
  // Without handlers the calls still succeed.
  host.OnResizeBorder = nullptr;
  EXPECT_EQ(ui->ResizeBorder(&border, nullptr, FALSE), S_OK);
}

TEST_F(HostSiteTest, CtrlShortcutsAreMaskedAndOtherKeysRouted) {
  std::string masked;
  int routed = 0;
  bool done = false;
  host.OnMaskedCtrlChar = [&](TObject*, char c) { masked += c; };
  host.OnTranslateAccelerator = [&](TObject*, const MSG*, const GUID*, DWORD, bool& d) {
    ++routed;
    d = done;
  };
  struct Case {
    std::initializer_list<int> keys;
    char key;
    bool swallowed;
  };
  const Case cases[] = {
      {{VK_CONTROL, VK_LCONTROL}, 'N', true},                           // Ctrl+N
      {{VK_CONTROL, VK_RCONTROL}, 'N', true},                           // right Ctrl+N
      {{VK_CONTROL, VK_LCONTROL, VK_MENU, VK_LMENU}, 'N', false},       // Ctrl+Alt+N (left keys)
      {{VK_CONTROL, VK_RCONTROL, VK_MENU, VK_RMENU}, 'N', true},        // right Ctrl, right Alt
      {{VK_CONTROL, VK_LCONTROL}, 'P', false},                          // not in the list
      {{}, 'N', false},                                                 // plain N
  };
  for (const Case& c : cases) {
    HoldKeys(c.keys);
    masked.clear();
    routed = 0;
    MSG m = KeyDown(c.key);
    EXPECT_EQ(ui->TranslateAccelerator(&m, nullptr, 0), c.swallowed ? S_OK : S_FALSE) << c.key;
    EXPECT_EQ(masked, c.swallowed ? std::string(1, c.key) : std::string()) << c.key;
    EXPECT_EQ(routed, c.swallowed ? 0 : 1) << c.key;
  }
  // A handler that takes the key answers S_OK; key-up is never masked.
  HoldKeys({VK_CONTROL, VK_LCONTROL});
  done = true;
  MSG m = KeyDown('P');
  EXPECT_EQ(ui->TranslateAccelerator(&m, nullptr, 0), S_OK);
  m = KeyDown('N');
  m.message = WM_KEYUP;
  masked.clear();
  host.FilterCtrlShortcut(m);
  EXPECT_EQ(masked, "");
  // An empty list masks nothing.
  host.SetDisableCtrlShortcuts("");
  done = false;
  EXPECT_FALSE(host.FilterCtrlShortcut(KeyDown('N')));
}

TEST_F(HostSiteTest, ServicesAndTheirDefaults) {
  Ref<IServiceProvider> services = Ask<IServiceProvider>(host, IID_IServiceProvider);
  // Focus protection is always offered and answers AllowFocus.
  Ref<IProtectFocus> focus;
  ASSERT_EQ(services->QueryService(kIProtectFocus, kIProtectFocus, reinterpret_cast<void**>(&focus.p)), S_OK);
  WINBOOL allow = FALSE;
  EXPECT_EQ(focus->AllowFocusChange(&allow), S_OK);
  EXPECT_TRUE(allow);
  host.SetAllowFocus(false);
  EXPECT_EQ(focus->AllowFocusChange(&allow), S_OK);
  EXPECT_FALSE(allow);

  // New-window and download managers only with their handlers.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(services->QueryService(kINewWindowManager, kINewWindowManager, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(services->QueryService(kIDownloadManager, kIDownloadManager, &p), E_NOINTERFACE);
  host.OnEvaluateNewWindow = [](TObject*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, BOOL, DWORD,
                                DWORD, HRESULT&) {};
  Ref<INewWindowManager> windows;
  ASSERT_EQ(services->QueryService(kINewWindowManager, kINewWindowManager, reinterpret_cast<void**>(&windows.p)),
            S_OK);
  EXPECT_EQ(windows->EvaluateNewWindow(L"x", L"", L"", L"", FALSE, 0, 0), E_FAIL);  // the browser's default
  // A download without a handler is left to the browser.
  Ref<IDownloadManager> downloads = Ask<IDownloadManager>(host, kIDownloadManager);
  EXPECT_EQ(downloads->Download(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0), E_NOTIMPL);
  // The owner's service event may supply anything else.
  EXPECT_EQ(services->QueryService(IID_IUnknown, IID_IUnknown, &p), E_NOINTERFACE);

  // Messages and help without handlers leave the browser its default.
  Ref<IDocHostShowUI> show = Ask<IDocHostShowUI>(host, kIDocHostShowUI);
  LRESULT result = 0;
  EXPECT_EQ(show->ShowMessage(nullptr, const_cast<LPOLESTR>(L"t"), const_cast<LPOLESTR>(L"c"), 0, nullptr, 0, &result),
            S_FALSE);
  EXPECT_EQ(show->ShowHelp(nullptr, nullptr, 0, 0, POINT{}, nullptr), S_FALSE);

  // UI defaults and the option key path.
  EXPECT_EQ(ui->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(ui->HideUI(), S_FALSE);
  IDispatch* external = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(ui->GetExternal(&external), S_FALSE);
  EXPECT_EQ(external, nullptr);
  LPOLESTR key = nullptr;
  EXPECT_EQ(ui->GetOptionKeyPath(&key, 0), S_FALSE);
  host.SetOptionKeyPath("Software\\Kelnor\\Browser");
  ASSERT_EQ(ui->GetOptionKeyPath(&key, 0), S_OK);
  EXPECT_STREQ(key, L"Software\\Kelnor\\Browser");
  CoTaskMemFree(key);
  EXPECT_EQ(ui->GetOverrideKeyPath(&key, 0), S_FALSE);
  host.SetOverrideOptionKeyPath(true);
  EXPECT_EQ(ui->GetOptionKeyPath(&key, 0), S_FALSE);
  ASSERT_EQ(ui->GetOverrideKeyPath(&key, 0), S_OK);
  CoTaskMemFree(key);
}

TEST_F(HostSiteTest, AHandlerThatRaisesFailsTheCallWithoutUnwinding) {
  TSeamGuard guard;
  int boxes = 0;
  Seams().MessageBox = [&](HWND, const AnsiString&, const AnsiString&, UINT) {
    ++boxes;
    return IDOK;
  };
  Seams().MessageBoxW = [&](HWND, const WideString&, const WideString&, UINT) {
    ++boxes;
    return IDOK;
  };
  host.OnHideUI = [](TObject*, HRESULT&) { throw Exception("fout"); };
  EXPECT_EQ(ui->HideUI(), E_FAIL);
  EXPECT_EQ(boxes, 1);
}

}  // namespace
