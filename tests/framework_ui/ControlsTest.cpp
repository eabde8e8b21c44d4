// Windows, alignment, re-parenting, re-creation, window procedure chains,
// reflection and painting of the control classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

static_assert(CM_CANCELMODE == 45060 && CM_TEXTCHANGED == 45074 && CM_APPKEYDOWN == 0xB016 &&
              CM_APPSYSCOMMAND == 0xB017 && CM_HINTSHOW == 45104 && CM_ACTIONEXECUTE == 45120 &&
              CM_RELEASE == 0xB021 && CN_COMMAND == 48401);

namespace {

// A check box over the system BUTTON class that keeps its check across
// a new window, as real controls do.
class TTestCheck : public TWinControl {
 public:
  explicit TTestCheck(TComponent* owner) : TWinControl(owner) {
    width_ = 80;
    height_ = 20;
  }
  bool checked = false;
  int commands = 0;
  bool IsChecked() { return HandleAllocated() ? SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED : checked; }

 protected:
  void CreateParams(TCreateParams& p) override {
    TWinControl::CreateParams(p);
    CreateSubClass(p, "BUTTON");
    p.WinClassName = "KelnorTestCheck";
    p.Style |= BS_AUTOCHECKBOX;
  }
  void CreateWnd() override {
    TWinControl::CreateWnd();
    SendMessageA(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void DestroyWnd() override {
    checked = SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    TWinControl::DestroyWnd();
  }
  void WndProc(TMessage& m) override {
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == BN_CLICKED) ++commands;
    TWinControl::WndProc(m);
  }
};

// Records the messages that reach its own WndProc.
class TRecorder : public TCustomControl {
 public:
  explicit TRecorder(TComponent* owner) : TCustomControl(owner) {}
  std::vector<std::string>* log = nullptr;
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_USER + 7 && log) {
      log->push_back("control");
      m.Result = 7;
      return;
    }
    TCustomControl::WndProc(m);
  }
};

// Changes the DC's state while painting and fills itself red.
class TRedBox : public TCustomControl {
 public:
  explicit TRedBox(TComponent* owner) : TCustomControl(owner) {}

 protected:
  void Paint() override {
    HDC dc = Canvas()->Handle();
    SetViewportOrgEx(dc, 5, 5, nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SetViewportOrgEx(dc, 0, 0, nullptr);
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
    SetViewportOrgEx(dc, 7, 7, nullptr);
  }
};

struct Hook {
  std::vector<std::string>* log;
  const char* name;
  TWndMethod saved;
  void Proc(TMessage& m) {
    if (m.Msg == WM_USER + 7) log->push_back(name);
    saved(m);
  }
  void Install(TControl* c) {
    saved = c->WindowProc();
    c->SetWindowProc(TWndMethod(this, &Hook::Proc));
  }
  void Remove(TControl* c) { c->SetWindowProc(saved); }
};

RECT Bounds(TControl* c) { return c->BoundsRect(); }

}  // namespace

TEST_F(UiTest, AlignsChildrenInOrderOfTheirSides) {
  struct Case {
    const char* name;
    std::vector<TAlign> aligns;  // each child 50 wide and 40 high before alignment
    std::vector<RECT> expected;
  };
  const Case cases[] = {
      {"top then client", {alTop, alClient}, {{0, 0, 400, 40}, {0, 40, 400, 300}}},
      {"bottom and left", {alBottom, alLeft}, {{0, 260, 400, 300}, {0, 0, 50, 260}}},
      {"all sides", {alTop, alBottom, alLeft, alRight, alClient},
       {{0, 0, 400, 40}, {0, 260, 400, 300}, {0, 40, 50, 260}, {350, 40, 400, 260}, {50, 40, 350, 260}}},
      {"right twice stacks inwards", {alRight, alRight}, {{350, 0, 400, 300}, {300, 0, 350, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    ASSERT_EQ(form.ClientWidth(), 400);
    std::vector<TControl*> kids;
    for (size_t i = 0; i < c.aligns.size(); ++i) {
      TControl* k = (i % 2) ? static_cast<TControl*>(new TGraphicControl(&form)) : new TCustomControl(&form);
      // Later children of the same side lie further inwards.
      k->SetBounds(static_cast<int>(i) * 60, static_cast<int>(i) * 5, 50, 40);
      k->SetParent(&form);
      kids.push_back(k);
    }
    for (size_t i = 0; i < kids.size(); ++i) kids[i]->SetAlign(c.aligns[i]);
    for (size_t i = 0; i < kids.size(); ++i) {
      RECT r = Bounds(kids[i]);
      EXPECT_EQ(r.left, c.expected[i].left) << i;
      EXPECT_EQ(r.top, c.expected[i].top) << i;
      EXPECT_EQ(r.right, c.expected[i].right) << i;
      EXPECT_EQ(r.bottom, c.expected[i].bottom) << i;
    }
    // A resize of the parent re-aligns.
    form.SetClientHeight(200);
    for (size_t i = 0; i < kids.size(); ++i) {
      if (c.aligns[i] == alBottom) {
        EXPECT_EQ(Bounds(kids[i]).top, 160);
      }
      if (c.aligns[i] == alRight) {
        EXPECT_EQ(Bounds(kids[i]).bottom, c.expected[i].bottom - 100);
      }
    }
  }
}

namespace {
// A control whose content asks for a size of its own.
class TContentSized : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int contentWidth = 50, contentHeight = 20;
  void ContentChanged() { AdjustSize(); }

 protected:
  bool CanAutoSize(int& w, int& h) override {
    w = contentWidth;
    h = contentHeight;
    return true;
  }
};
}  // namespace

// Auto-size changes only what the alignment leaves free: a side sized to
// the content would be stretched back at once, and every such round lays
// out the parent again.
TEST_F(UiTest, AutoSizeLeavesTheSidesTheAlignmentSets) {
  const struct {
    const char* name;
    TAlign align;
    RECT expected;  // content 50 x 20 on a client of 400 x 300
  } cases[] = {
      {"none", alNone, {10, 10, 60, 30}},      {"top", alTop, {0, 0, 400, 20}},
      {"bottom", alBottom, {0, 280, 400, 300}}, {"left", alLeft, {0, 0, 50, 300}},
      {"right", alRight, {350, 0, 400, 300}},   {"client", alClient, {0, 0, 400, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    auto* k = new TContentSized(&form);
    k->SetBounds(10, 10, 80, 40);
    k->SetParent(&form);
    k->SetAlign(c.align);
    k->SetAutoSize(true);
    RECT r = k->BoundsRect();
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    if (c.align == alNone) continue;
    // New content that differs only in a side the alignment sets: the
    // control is not resized at all.
    int resizes = 0;
    k->OnResize = [&](TObject*) { ++resizes; };
    if (c.align == alLeft || c.align == alRight)
      k->contentHeight = 70;
    else
      k->contentWidth = 70;
    if (c.align == alClient) k->contentHeight = 70;
    k->ContentChanged();
    EXPECT_EQ(resizes, 0);
    r = k->BoundsRect();
    EXPECT_EQ(r.right - r.left, c.expected.right - c.expected.left);
    EXPECT_EQ(r.bottom - r.top, c.expected.bottom - c.expected.top);
  }
}

TEST_F(UiTest, AnchorsAndConstraintsFollowTheParent) {
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(200);
  auto* right = new TCustomControl(&form);
  right->SetParent(&form);
  right->SetBounds(250, 10, 40, 20);
  right->SetAnchors(akTop | akRight);
  auto* stretch = new TCustomControl(&form);
  stretch->SetParent(&form);
  stretch->SetBounds(10, 150, 280, 40);
  stretch->SetAnchors(akLeft | akRight | akBottom);
  auto* limited = new TCustomControl(&form);
  limited->SetParent(&form);
  limited->Constraints()->SetMaxWidth(100);
  limited->Constraints()->SetMinHeight(30);
  limited->SetBounds(0, 0, 500, 5);
  EXPECT_EQ(limited->Width(), 100);
  EXPECT_EQ(limited->Height(), 30);

  form.SetClientWidth(400);
  form.SetClientHeight(260);
  EXPECT_EQ(right->Left(), 350);
  EXPECT_EQ(right->Width(), 40);
  EXPECT_EQ(stretch->Left(), 10);
  EXPECT_EQ(stretch->Width(), 380);
  EXPECT_EQ(stretch->Top(), 210);
  EXPECT_EQ(stretch->Height(), 40);
}

TEST_F(UiTest, ReparentingKeepsTheWindow) {
  TForm form(nullptr);
  auto* a = new TCustomControl(&form);
  auto* b = new TCustomControl(&form);
  a->SetParent(&form);
  b->SetParent(&form);
  auto* child = new TTestCheck(&form);
  child->SetParent(a);
  child->SetCaption("Kind");
  HWND h = child->Handle();
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(GetParent(h), a->Handle());

  child->SetParent(b);
  EXPECT_EQ(child->Handle(), h);
  EXPECT_EQ(GetParent(h), b->Handle());
  EXPECT_EQ(a->ControlCount(), 0);
  EXPECT_EQ(b->ControlCount(), 1);

  // Without a parent the window waits in the parking window, still alive.
  child->SetParent(nullptr);
  EXPECT_TRUE(IsWindow(h));
  child->SetParent(a);
  EXPECT_EQ(child->Handle(), h);
  EXPECT_EQ(child->Caption(), "Kind");
}

TEST_F(UiTest, RecreateWndKeepsTextStateAndChildren) {
  TForm form(nullptr);
  auto* check = new TTestCheck(&form);
  check->SetParent(&form);
  check->SetCaption("Optie");
  SendMessageA(check->Handle(), BM_SETCHECK, BST_CHECKED, 0);
  HWND old = check->Handle();
  check->RecreateWnd();
  EXPECT_NE(check->Handle(), old);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(check->Caption(), "Optie");
  EXPECT_TRUE(check->IsChecked());

  // A border change makes a new form window; the children move along.
  form.SetCaption("Venster");
  HWND oldForm = form.Handle();
  form.SetBorderStyle(bsDialog);
  EXPECT_NE(form.Handle(), oldForm);
  EXPECT_EQ(form.Caption(), "Venster");
  EXPECT_EQ(GetParent(check->Handle()), form.Handle());
  EXPECT_TRUE(GetWindowLongA(form.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(GetWindowLongA(form.Handle(), GWL_STYLE) & WS_THICKFRAME);
  EXPECT_TRUE(check->IsChecked());
}

TEST_F(UiTest, WindowProcChainsCallInOrderAndUnhookCleanly) {
  std::vector<std::string> log;
  TForm form(nullptr);
  auto* c = new TRecorder(&form);
  c->SetParent(&form);
  c->log = &log;
  Hook first{&log, "first", {}};
  Hook second{&log, "second", {}};
  first.Install(c);
  second.Install(c);

  EXPECT_EQ(c->Perform(WM_USER + 7), 7);
  // Messages from Windows take the same path.
  EXPECT_EQ(SendMessageA(c->Handle(), WM_USER + 7, 0, 0), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "control", "second", "first", "control"}));

  log.clear();
  second.Remove(c);
  first.Remove(c);
  SendMessageA(c->Handle(), WM_USER + 7, 0, 0);
  EXPECT_EQ(log, std::vector<std::string>{"control"});
}

TEST_F(UiTest, ChildNotificationsComeBackToTheChild) {
  TForm form(nullptr);
  auto* check = new TTestCheck(&form);
  check->SetParent(&form);
  SendMessageA(check->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(check->commands, 1);
  EXPECT_TRUE(check->IsChecked());
}

TEST_F(UiTest, PrintClientPaintsAndGivesTheDcBack) {
  TForm form(nullptr);
  auto* box = new TRedBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 20, 10);
  TBitmap bmp;
  bmp.SetPixelFormat(pf32bit);
  bmp.SetSize(20, 10);
  HDC dc = bmp.Canvas()->Handle();
  SetTextColor(dc, RGB(9, 9, 9));
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SendMessageA(box->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  POINT org;
  GetViewportOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(GetTextColor(dc), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(dc, 10, 5), RGB(255, 0, 0));
}

TEST_F(UiTest, ExceptionInAHandlerIsShownAndTheLoopGoesOn) {
  std::vector<std::string> shown;
  TSeamGuard guard;
  Seams().MessageBox = [&](HWND, const AnsiString& text, const AnsiString&, UINT) {
    shown.push_back(text);
    return IDOK;
  };
  TForm form(nullptr);
  auto* c = new TCustomControl(&form);
  c->SetParent(&form);
  int clicks = 0;
  c->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    ++clicks;
    if (clicks == 1) throw Exception("Kapot");
    if (clicks == 2) Abort();
  };
  for (int i = 0; i < 3; ++i) PostMessageA(c->Handle(), WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 3);
  // EAbort stays silent; the message gets its full stop.
  EXPECT_EQ(shown, std::vector<std::string>{"Kapot."});
}

// A control whose first message raises an error: Windows then refuses the
// window and gives no error code of its own.
class TRefusedControl : public TCustomControl {
 public:
  explicit TRefusedControl(TComponent* owner) : TCustomControl(owner) {}

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    // A class of its own, registered by this first window.
    p.WinClassName = "KelnorTestRefused";
  }
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_NCCREATE) throw Exception("Kan niet");
    TCustomControl::WndProc(m);
  }
};

TEST_F(UiTest, AWindowRefusedByItsFirstMessageSaysSoNotThatItsClassIsMissing) {
  std::vector<std::string> shown;
  TSeamGuard guard;
  Seams().MessageBox = [&](HWND, const AnsiString& text, const AnsiString&, UINT) {
    shown.push_back(text);
    return IDOK;
  };
  TForm form(nullptr);
  form.HandleNeeded();
  auto* c = new TRefusedControl(&form);
  // The look-up of the new class left "class does not exist" behind, which
  // named a wrong cause.
  DWORD code = ERROR_CLASS_DOES_NOT_EXIST;
  std::string message;
  try {
    c->SetParent(&form);
    c->HandleNeeded();
  } catch (const EOSError& e) {
    code = e.ErrorCode;
    message = e.Message();
  }
  EXPECT_EQ(code, 0u) << message;
  EXPECT_NE(message.find("KelnorTestRefused"), std::string::npos) << message;
  EXPECT_FALSE(c->HandleAllocated());
  // The error that refused it was shown as it came, and the error raised
  // says where the window's creation ended.
  EXPECT_EQ(shown, std::vector<std::string>{"Kan niet."});
  EXPECT_NE(message.find("after an error in a handler"), std::string::npos) << message;
}

namespace {
// Refuses the creation of the next windows of this thread before any of
// their messages, as the system does for a window it cannot place.
int g_refuseCreations = 0;
int g_creationsAsked = 0;
LRESULT CALLBACK RefuseCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    ++g_creationsAsked;
    if (g_refuseCreations > 0) {
      --g_refuseCreations;
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

// A top-level window the system refused before any of its messages ran
// (under Wine: the desktop's process not yet started on a loaded machine)
// is asked for once more, and a second refusal is named as such.
TEST_F(UiTest, AWindowTheSystemRefusedBeforeItsMessagesIsAskedForOnceMore) {
  HHOOK hook = SetWindowsHookExW(WH_CBT, &RefuseCreation, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  {
    g_refuseCreations = 1;
    g_creationsAsked = 0;
    TForm form(nullptr);
    EXPECT_NO_THROW(form.HandleNeeded());
    EXPECT_TRUE(form.HandleAllocated());
    EXPECT_EQ(g_creationsAsked, 2);
  }
  {
    g_refuseCreations = 2;
    g_creationsAsked = 0;
    TForm form(nullptr);
    std::string message;
    try {
      form.HandleNeeded();
    } catch (const EOSError& e) {
      message = e.Message();
    }
    EXPECT_EQ(g_creationsAsked, 2);
    EXPECT_NE(message.find("the system refused it before any of its messages"), std::string::npos) << message;
    EXPECT_FALSE(form.HandleAllocated());
  }
  g_refuseCreations = 0;
  UnhookWindowsHookEx(hook);
}

TEST_F(UiTest, ClickComesFromPressAndReleaseInside) {
  TForm form(nullptr);
  auto* g = new TGraphicControl(&form);
  g->SetParent(&form);
  g->SetBounds(10, 10, 30, 30);
  form.HandleNeeded();
  int clicks = 0;
  g->OnClick = [&](TObject*) { ++clicks; };
  // Mouse messages of the form over the windowless child reach the child.
  SendMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
  SendMessageA(form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(16, 16));
  EXPECT_EQ(clicks, 1);
  SendMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
  SendMessageA(form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(200, 200));  // released outside
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ParentFontAndColorFlowToChildren) {
  TForm form(nullptr);
  auto* c = new TCustomControl(&form);
  c->SetParent(&form);
  form.Font()->SetName("Arial");
  form.SetColor(clYellow);
  EXPECT_EQ(c->Font()->Name(), "Arial");
  EXPECT_EQ(c->Color(), clYellow);
  EXPECT_TRUE(c->ParentFont());
  c->Font()->SetSize(20);
  EXPECT_FALSE(c->ParentFont());
  form.Font()->SetName("Courier New");
  EXPECT_EQ(c->Font()->Name(), "Arial");
}
