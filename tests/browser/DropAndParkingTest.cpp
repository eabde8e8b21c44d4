// The component's own drop targets, the type-information answers of its
// ambient dispatch, the protocol stub, and the browser window kept across a
// re-creation of the control's window.
#include <gtest/gtest.h>

#include <mshtmhst.h>
#include <urlmon.h>

#include <memory>
#include <string>

#include "browser/WebHost.h"
#include "framework/base/Exception.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "tests/browser/FakeBrowser.h"

namespace {

using namespace kelnor;
using kelnor_test::TFakeBrowser;

using kelnor_test::kIDocHostUIHandler2;

using kelnor_test::Ref;

// A drop target of the owner's, counting its references.
class TOtherTarget : public IDropTarget {
 public:
  LONG Refs = 1;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IDropTarget) ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs; }
  STDMETHODIMP_(ULONG) Release() override { return --Refs; }
  STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
  STDMETHODIMP DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
  STDMETHODIMP DragLeave() override { return S_OK; }
  STDMETHODIMP Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
};

// A form whose window a test may destroy while the form lives.
class TTestForm : public TForm {
 public:
  using TForm::TForm;
  using TWinControl::DestroyHandle;
};

class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetTerminated(false);
    Form = std::make_unique<TTestForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Host = new TWebHost(Form.get());
    Host->UseBrowserObject(&Fake);
    Host->SetParent(Form.get());
    Host->SetBounds(10, 20, 300, 200);
    Form->HandleNeeded();
    Host->HandleNeeded();
  }
  void TearDown() override {
    Form.reset();
    Application->SetTerminated(false);
  }
  // A window of the page's class as the first child of the control.
  HWND MakePageWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Internet Explorer_Server";
    RegisterClassA(&wc);  // a second registration fails harmlessly
    HWND page = CreateWindowExA(0, "Internet Explorer_Server", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                                Host->Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return page;
  }
  // The RegisterAsDropTarget values written to the browser, in order.
  std::vector<std::string> DropRegistrations() {
    std::vector<std::string> out;
    for (auto& c : Fake.CallsOf(webdisp::RegisterAsDropTarget)) out.push_back(c.Args.empty() ? "?" : c.Args[0]);
    Fake.Calls.clear();
    return out;
  }
  static bool Registered(HWND wnd) {
    TOtherTarget probe;
    HRESULT hr = RegisterDragDrop(wnd, &probe);
    if (hr == S_OK) RevokeDragDrop(wnd);
    return hr == DRAGDROP_E_ALREADYREGISTERED;
  }

  TFakeBrowser Fake;
  std::unique_ptr<TTestForm> Form;
  TWebHost* Host = nullptr;
};

TEST_F(BrowserHostTest, DropTargetAnswersFollowTheHandlingType) {
  Ref<IDocHostUIHandler2> ui;
  ASSERT_EQ(Host->QuerySiteInterface(kIDocHostUIHandler2, reinterpret_cast<void**>(&ui.p)), S_OK);
  TOtherTarget other;
  int asked = 0;
  Host->OnGetDropTarget = [&](TObject* sender, IDropTarget*& target) {
    EXPECT_EQ(sender, Host);
    EXPECT_EQ(target, Host->OwnDropTarget());  // offered the own one first
    ++asked;
    target = &other;
  };
  struct Case {
    TDragDropHandlingType type;
    HRESULT result;
    IDropTarget* target;
    std::vector<std::string> registrations;  // what the browser is told
  } cases[] = {
      {ddtMS, E_NOTIMPL, nullptr, {"b:true"}},
      {ddtMy, S_OK, Host->OwnDropTarget(), {}},
      {ddtCustom, S_OK, &other, {}},
      {ddtNo, S_OK, nullptr, {"b:false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Host->SetDropHandlingType(c.type);
    Fake.Calls.clear();
    IDropTarget* given = reinterpret_cast<IDropTarget*>(1);
    EXPECT_EQ(ui->GetDropTarget(nullptr, &given), c.result);
    EXPECT_EQ(given, c.target);
    if (given) given->Release();  // the answer is a reference of the caller's
    EXPECT_EQ(DropRegistrations(), c.registrations);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(other.Refs, 1);
}

TEST_F(BrowserHostTest, WritingTheHandlingTypeRegistersOnThePageWindow) {
  HWND page = MakePageWindow();
  ASSERT_EQ(Host->FindChildWindow("Internet Explorer_Server"), page);
  TOtherTarget other;
  int asked = 0;
  Host->OnGetDropTarget = [&](TObject*, IDropTarget*& target) {
    ++asked;
    target = &other;
  };
  Host->SetDropHandlingType(ddtMy);
  EXPECT_TRUE(Registered(page));
  EXPECT_TRUE(DropRegistrations().empty());
  Host->SetDropHandlingType(ddtMS);  // the own target goes, the browser's comes
  EXPECT_FALSE(Registered(page));
  EXPECT_EQ(DropRegistrations(), std::vector<std::string>{"b:true"});
  Host->SetDropHandlingType(ddtCustom);
  EXPECT_TRUE(Registered(page));
  EXPECT_EQ(asked, 1);
  EXPECT_GT(other.Refs, 1);  // the system holds the owner's target
  Host->SetDropHandlingType(ddtNo);
  EXPECT_FALSE(Registered(page));
  EXPECT_EQ(other.Refs, 1);
  EXPECT_EQ(DropRegistrations(), std::vector<std::string>{"b:false"});
  // Without a page window the custom type asks nothing.
  DestroyWindow(page);
  Host->SetDropHandlingType(ddtCustom);
  EXPECT_EQ(asked, 1);
}

TEST_F(BrowserHostTest, OwnDropTargetRaisesTheDragEvents) {
  IDropTarget* target = Host->OwnDropTarget();
  DWORD effect = DROPEFFECT_COPY;
  // Without handlers: no effect, S_OK.
  EXPECT_EQ(target->DragEnter(nullptr, MK_LBUTTON, POINTL{1, 2}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{1, 2}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(target->DragLeave(), S_OK);
  EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{}, nullptr), E_POINTER);

  std::string log;
  auto data = [&](const char* name) {
    return TDragDataEvent([&log, name](TObject*, IDataObject*, int keys, POINT pt, int& eff, HRESULT& r) {
      log += std::string(name) + " " + std::to_string(keys) + " " + std::to_string(pt.x) + "," +
             std::to_string(pt.y) + " " + std::to_string(eff) + ";";
      eff = DROPEFFECT_LINK;
      r = S_FALSE;
    });
  };
  Host->OnDragEnter = data("enter");
  Host->OnDropEvent = data("drop");
  Host->OnDragOver2 = [&](TObject*, int keys, POINT pt, int& eff, HRESULT&) {
    log += "over " + std::to_string(keys) + " " + std::to_string(pt.x) + "," + std::to_string(pt.y) + ";";
    eff = DROPEFFECT_MOVE;
  };
  Host->OnDragLeave = [&](TObject*) { log += "leave;"; };
  EXPECT_EQ(target->DragEnter(nullptr, MK_LBUTTON, POINTL{5, 6}, &effect), S_FALSE);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_LINK));
  EXPECT_EQ(target->DragOver(MK_SHIFT, POINTL{7, 8}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(target->DragLeave(), S_OK);
  EXPECT_EQ(target->Drop(nullptr, 0, POINTL{9, 10}, &effect), S_FALSE);
  EXPECT_EQ(log, "enter 1 5,6 0;over 4 7,8;leave;drop 0 9,10 0;");
}

TEST_F(BrowserHostTest, TypeInformationAnswersAndTheirEvents) {
  Ref<IDispatch> ambient;
  ASSERT_EQ(Host->QuerySiteInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient.p)), S_OK);
  // The container's own answers: no type information, no names.
  UINT count = 7;
  EXPECT_EQ(ambient->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(ambient->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Zoom")};
  DISPID ids[1] = {0};
  EXPECT_EQ(ambient->GetIDsOfNames(IID_NULL, names, 1, 1043, ids), E_NOTIMPL);

  // The events see the questions and may change the answers.
  Host->OnGetTypeInfoCount = [](TObject*, int& n, HRESULT& r) {
    EXPECT_EQ(n, 0);
    EXPECT_EQ(r, S_OK);
    n = 1;
  };
  EXPECT_EQ(ambient->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* made = nullptr;
  METHODDATA method{const_cast<LPOLESTR>(L"Zoom"), nullptr, 7, 0, CC_STDCALL, 0, DISPATCH_METHOD, VT_EMPTY};
  INTERFACEDATA idata{&method, 1};
  ASSERT_EQ(CreateDispTypeInfo(&idata, LOCALE_SYSTEM_DEFAULT, &made), S_OK);
  Host->OnGetTypeInfo = [&](TObject*, int index, int lcid, ITypeInfo*& ti, HRESULT& r) {
    EXPECT_EQ(r, E_NOTIMPL);
    EXPECT_EQ(lcid, 1043);
    if (index != 0) {
      r = DISP_E_BADINDEX;
      return;
    }
    made->AddRef();  // the caller's reference
    ti = made;
    r = S_OK;
  };
  EXPECT_EQ(ambient->GetTypeInfo(0, 1043, &info), S_OK);
  EXPECT_EQ(info, made);
  if (info) info->Release();
  EXPECT_EQ(ambient->GetTypeInfo(3, 1043, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(made->Release(), 0u);
  Host->OnGetIDsOfNames = [](TObject*, REFIID iid, LPOLESTR* n, int c, int lcid, DISPID* d, HRESULT& r) {
    EXPECT_TRUE(iid == IID_NULL);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(lcid, 1043);
    if (std::wstring(n[0]) == L"Zoom") {
      d[0] = 42;
      r = S_OK;
    }
  };
  EXPECT_EQ(ambient->GetIDsOfNames(IID_NULL, names, 1, 1043, ids), S_OK);
  EXPECT_EQ(ids[0], 42);
  // A handler that raises fails the call; nothing unwinds into the browser.
  TSeamGuard guard;
  int boxes = 0;
  Seams().MessageBox = [&](HWND, const AnsiString&, const AnsiString&, UINT) { return ++boxes, IDOK; };
  Seams().MessageBoxW = [&](HWND, const WideString&, const WideString&, UINT) { return ++boxes, IDOK; };
  Host->OnGetTypeInfoCount = [](TObject*, int&, HRESULT&) { throw Exception("kapot"); };
  EXPECT_EQ(ambient->GetTypeInfoCount(&count), E_FAIL);
  EXPECT_EQ(boxes, 1);
}

// The sink's side of a request: its services offer the HTTP negotiation.
class TFakeSink : public IInternetProtocolSink, public IServiceProvider, public IHttpNegotiate {
 public:
  LONG Refs = 1;
  bool OfferNegotiation = true;
  std::wstring Url;
  int Transactions = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IInternetProtocolSink)
      *out = static_cast<IInternetProtocolSink*>(this);
    else if (iid == IID_IServiceProvider)
      *out = static_cast<IServiceProvider*>(this);
    else if (iid == IID_IHttpNegotiate)
      *out = static_cast<IHttpNegotiate*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs; }
  STDMETHODIMP_(ULONG) Release() override { return --Refs; }
  STDMETHODIMP Switch(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  STDMETHODIMP ReportResult(HRESULT, DWORD, LPCWSTR) override { return S_OK; }
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override {
    if (OfferNegotiation && service == IID_IHttpNegotiate) return QueryInterface(iid, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP BeginningTransaction(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additional) override {
    ++Transactions;
    Url = url ? url : L"";
    EXPECT_EQ(headers, nullptr);
    EXPECT_EQ(reserved, 0u);
    // Headers of its own, in task memory as the interface wants.
    *additional = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(L"X: 1\r\n")));
    std::wmemcpy(*additional, L"X: 1\r\n", 7);
    return S_OK;
  }
  STDMETHODIMP OnResponse(DWORD, LPCWSTR, LPCWSTR, LPWSTR*) override { return S_OK; }
};

TEST_F(BrowserHostTest, ProtocolStubKeepsTheSinkAndLeavesTheWorkToTheDefault) {
  Ref<IInternetProtocol> protocol;
  ASSERT_EQ(Host->QuerySiteInterface(IID_IInternetProtocol, reinterpret_cast<void**>(&protocol.p)), S_OK);
  Ref<IInternetProtocolRoot> root;
  ASSERT_EQ(Host->QuerySiteInterface(IID_IInternetProtocolRoot, reinterpret_cast<void**>(&root.p)), S_OK);
  TFakeSink sink;
  EXPECT_EQ(protocol->Start(L"http://voorbeeld.nl/", &sink, nullptr, 0, 0), INET_E_DEFAULT_ACTION);
  EXPECT_EQ(sink.Transactions, 1);
  EXPECT_EQ(sink.Url, L"http://voorbeeld.nl/");
  EXPECT_EQ(Host->ProtocolSink(), &sink);
  EXPECT_EQ(sink.Refs, 2);  // kept, every other reference given back
  // A sink without the negotiation service is kept all the same.
  TFakeSink plain;
  plain.OfferNegotiation = false;
  EXPECT_EQ(root->Start(L"file:///c:/", &plain, nullptr, 0, 0), INET_E_DEFAULT_ACTION);
  EXPECT_EQ(plain.Transactions, 0);
  EXPECT_EQ(Host->ProtocolSink(), &plain);
  EXPECT_EQ(sink.Refs, 1);

  // The rest: nothing to do, or not offered.
  char buf[4];
  ULONG read = 9;
  EXPECT_EQ(protocol->Read(buf, sizeof buf, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(protocol->Continue(nullptr), S_OK);
  EXPECT_EQ(protocol->Terminate(0), S_OK);
  EXPECT_EQ(protocol->LockRequest(0), S_OK);
  EXPECT_EQ(protocol->UnlockRequest(), S_OK);
  EXPECT_EQ(protocol->Abort(E_ABORT, 0), E_NOTIMPL);
  EXPECT_EQ(protocol->Suspend(), E_NOTIMPL);
  EXPECT_EQ(protocol->Resume(), E_NOTIMPL);
  EXPECT_EQ(protocol->Seek(LARGE_INTEGER{}, 0, nullptr), E_NOTIMPL);
  // The component lets go of what it kept when it goes.
  Form.reset();
  EXPECT_EQ(plain.Refs, 1);
}

TEST_F(BrowserHostTest, BrowserWindowIsParkedWhileTheControlHasNoWindow) {
  HWND wnd = Host->Handle();
  IOleObject* control = Host->Control();
  HWND page = MakePageWindow();
  // The form's window goes: the control's window waits under the
  // application's, with the page in it.
  Form->DestroyHandle();
  EXPECT_FALSE(Host->HandleAllocated());
  EXPECT_EQ(Host->ParkedWindow(), wnd);
  ASSERT_TRUE(IsWindow(wnd));
  EXPECT_EQ(GetParent(wnd), Application->Handle());
  EXPECT_FALSE(IsWindowVisible(wnd));
  EXPECT_TRUE(IsWindow(page));
  // A new form window takes it back at the control's place.
  Form->Show();
  EXPECT_EQ(Host->Handle(), wnd);
  EXPECT_EQ(Host->ParkedWindow(), nullptr);
  EXPECT_EQ(GetParent(wnd), Form->Handle());
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_EQ(Host->Control(), control);  // the same browser, not a new one
  EXPECT_EQ(Host->FindChildWindow("Internet Explorer_Server"), page);
  RECT r;
  GetWindowRect(wnd, &r);
  MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  // The control's own re-creation does the same.
  Host->RecreateWnd();
  EXPECT_EQ(Host->Handle(), wnd);
  EXPECT_TRUE(IsWindow(page));
  Form->Hide();
  // A parked window that is no longer a window is not adopted.
  Form->DestroyHandle();
  ASSERT_EQ(Host->ParkedWindow(), wnd);
  DestroyWindow(wnd);
  Form->HandleNeeded();
  EXPECT_TRUE(Host->HandleAllocated());
  EXPECT_NE(Host->Handle(), wnd);
  EXPECT_EQ(Host->ParkedWindow(), nullptr);
}

TEST_F(BrowserHostTest, GoingComponentTakesItsWindowAlong) {
  HWND wnd = Host->Handle();
  // Freed while parked: the kept window is destroyed with it.
  Form->DestroyHandle();
  ASSERT_EQ(Host->ParkedWindow(), wnd);
  delete Host;
  EXPECT_FALSE(IsWindow(wnd));
  // Freed with its form: destroyed, never parked.
  Host = new TWebHost(Form.get());
  Host->UseBrowserObject(&Fake);
  Host->SetParent(Form.get());
  Form->HandleNeeded();
  HWND second = Host->Handle();
  ASSERT_TRUE(IsWindow(second));
  Form.reset();
  EXPECT_FALSE(IsWindow(second));
}

}  // namespace
