#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SupportFixture.h"
#include "support/SxWndProcHook.h"

using namespace kelnor;

namespace {

constexpr UINT kTestMsg = WM_APP + 1;
constexpr UINT kInnerMsg = WM_APP + 2;

std::vector<std::string> g_log;

// A windowed control that notes when its own window procedure sees the test messages.
class TLogControl : public TWinControl {
 public:
  explicit TLogControl(TComponent* owner = nullptr) : TWinControl(owner) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == kTestMsg) g_log.push_back("control");
    if (m.Msg == kInnerMsg) g_log.push_back("control-inner");
    TWinControl::WndProc(m);
  }
};

// A hook object with a name; answers handled when told to.
struct THookObj {
  std::string name;
  bool handled = false;
  std::function<void(TMessage&)> action;
  bool Hook(TMessage& m) {
    if (m.Msg == kTestMsg) g_log.push_back(name);
    if (m.Msg == kInnerMsg) g_log.push_back(name + "-inner");
    if (m.Msg == kTestMsg && action) action(m);
    return m.Msg == kTestMsg && handled;
  }
  TSxHookMethod Method() { return TSxHookMethod(this, &THookObj::Hook); }
};

using Log = std::vector<std::string>;

class WndProcHookTest : public SupportUiTest {
 protected:
  void SetUp() override {
    SupportUiTest::SetUp();
    g_log.clear();
    control = new TLogControl;
    original = control->WindowProc();
  }
  void TearDown() override {
    delete control;
    Application->ProcessMessages();
    SupportUiTest::TearDown();
  }
  Log Send() {
    g_log.clear();
    control->Perform(kTestMsg);
    return g_log;
  }
  TLogControl* control = nullptr;
  TWndMethod original;
};

}  // namespace

TEST_F(WndProcHookTest, HooksRunBeforeAndAfterTheControl) {
  THookObj a{"a"}, b{"b"}, c{"c"};
  ASSERT_TRUE(AddWindowProcHook(control, hoBeforeMsg, a.Method()));
  ASSERT_TRUE(AddWindowProcHook(control, hoBeforeMsg, b.Method()));
  ASSERT_TRUE(AddWindowProcHook(control, hoAfterMsg, c.Method()));
  EXPECT_EQ(Send(), (Log{"a", "b", "control", "c"}));
  // A before hook that handles the message keeps it from everything after it.
  a.handled = true;
  EXPECT_EQ(Send(), (Log{"a"}));
  a.handled = false;
  // An after hook that handles it ends the after run.
  THookObj d{"d"};
  AddWindowProcHook(control, hoAfterMsg, d.Method());
  c.handled = true;
  EXPECT_EQ(Send(), (Log{"a", "b", "control", "c"}));
}

TEST_F(WndProcHookTest, RefusesNullControlAndEmptyHook) {
  THookObj a{"a"};
  EXPECT_FALSE(AddWindowProcHook(static_cast<TControl*>(nullptr), hoBeforeMsg, a.Method()));
  EXPECT_FALSE(AddWindowProcHook(control, hoBeforeMsg, TSxHookMethod()));
  TLogControl other;
  EXPECT_FALSE(RemoveWindowProcHook(&other, hoBeforeMsg, a.Method()));  // no record
  AddWindowProcHook(control, hoBeforeMsg, a.Method());
  THookObj never{"never"};
  EXPECT_TRUE(RemoveWindowProcHook(control, hoBeforeMsg, never.Method()));  // a record, hook absent
  EXPECT_EQ(Send(), (Log{"a", "control"}));
}

TEST_F(WndProcHookTest, ChangesDuringDispatch) {
  THookObj a{"a"}, b{"b"}, c{"c"}, late{"late"};
  // a removes b, which then is not called; c adds late to the end of the
  // before list, whose run has passed every entry: late still runs.
  a.action = [&](TMessage&) { RemoveWindowProcHook(control, hoBeforeMsg, b.Method()); };
  c.action = [&](TMessage&) {
    AddWindowProcHook(control, hoBeforeMsg, late.Method());
    c.action = nullptr;
  };
  AddWindowProcHook(control, hoBeforeMsg, a.Method());
  AddWindowProcHook(control, hoBeforeMsg, b.Method());
  AddWindowProcHook(control, hoBeforeMsg, c.Method());
  EXPECT_EQ(Send(), (Log{"a", "c", "late", "control"}));
  EXPECT_EQ(Send(), (Log{"a", "c", "late", "control"}));
  // A hook that removes itself finishes and is gone next time.
  late.action = [&](TMessage&) { RemoveWindowProcHook(control, hoBeforeMsg, late.Method()); };
  EXPECT_EQ(Send(), (Log{"a", "c", "late", "control"}));
  EXPECT_EQ(Send(), (Log{"a", "c", "control"}));
}

TEST_F(WndProcHookTest, NestedDispatchKeepsEachRunsPlace) {
  THookObj a{"a"}, b{"b"}, c{"c"};
  // a sends another message to the same control: the inner run goes
  // through every hook, then the outer run goes on where it was.
  a.action = [&](TMessage&) { control->Perform(kInnerMsg); };
  AddWindowProcHook(control, hoBeforeMsg, a.Method());
  AddWindowProcHook(control, hoBeforeMsg, b.Method());
  AddWindowProcHook(control, hoAfterMsg, c.Method());
  EXPECT_EQ(Send(), (Log{"a", "a-inner", "b-inner", "control-inner", "c-inner", "b", "control", "c"}));

  THookObj remover{"r"};
  remover.action = [&](TMessage&) { control->Perform(kInnerMsg); };
  a.action = nullptr;
  RemoveWindowProcHook(control, hoBeforeMsg, a.Method());
  RemoveWindowProcHook(control, hoBeforeMsg, b.Method());
  AddWindowProcHook(control, hoBeforeMsg, remover.Method());
  AddWindowProcHook(control, hoBeforeMsg, b.Method());
  // An inner run removes b, the outer run's next entry: the outer run skips it.
  auto removeB = [&](TMessage& m) -> bool {
    if (m.Msg == kInnerMsg) RemoveWindowProcHook(control, hoBeforeMsg, b.Method());
    return false;
  };
  TSxHookMethod removeBHook(removeB);
  AddWindowProcHook(control, hoAfterMsg, removeBHook);
  EXPECT_EQ(Send(), (Log{"r", "r-inner", "b-inner", "control-inner", "c-inner", "control", "c"}));
}

TEST_F(WndProcHookTest, UnhookingInAnyOrderRestoresTheControl) {
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
  for (const auto& order : orders) {
    THookObj h[3] = {{"x"}, {"y"}, {"z"}};
    AddWindowProcHook(control, hoBeforeMsg, h[0].Method());
    AddWindowProcHook(control, hoAfterMsg, h[1].Method());
    AddWindowProcHook(control, hoBeforeMsg, h[2].Method());
    EXPECT_EQ(Send(), (Log{"x", "z", "control", "y"}));
    EXPECT_FALSE(control->WindowProc() == original);
    std::vector<int> removed;
    for (int i : order) {
      RemoveWindowProcHook(control, i == 1 ? hoAfterMsg : hoBeforeMsg, h[i].Method());
      removed.push_back(i);
      Log expected;
      for (int k : {0, 2})
        if (std::find(removed.begin(), removed.end(), k) == removed.end()) expected.push_back(h[k].name);
      expected.push_back("control");
      if (std::find(removed.begin(), removed.end(), 1) == removed.end()) expected.push_back("y");
      EXPECT_EQ(Send(), expected);
    }
    EXPECT_TRUE(control->WindowProc() == original);
  }
}

TEST_F(WndProcHookTest, TwoHookersNestAroundAnotherWindowProcReplacer) {
  // A replacer of its own sits between two hook sessions; the chain keeps
  // whatever was in place when it hooked and gives it back.
  THookObj a{"a"};
  AddWindowProcHook(control, hoBeforeMsg, a.Method());
  TWndMethod chained = control->WindowProc();
  auto replacer = [&](TMessage& m) {
    if (m.Msg == kTestMsg) g_log.push_back("replacer");
    chained(m);
  };
  control->SetWindowProc(TWndMethod(replacer));
  EXPECT_EQ(Send(), (Log{"replacer", "a", "control"}));
  // Unhooked under a replacer that stays, the chain only passes messages on.
  RemoveWindowProcHook(control, hoBeforeMsg, a.Method());
  EXPECT_EQ(Send(), (Log{"replacer", "control"}));
  AddWindowProcHook(control, hoBeforeMsg, a.Method());
  EXPECT_EQ(Send(), (Log{"replacer", "a", "control"}));
  // Replacers that leave in reverse order give the control back as it was.
  control->SetWindowProc(chained);
  RemoveWindowProcHook(control, hoBeforeMsg, a.Method());
  EXPECT_TRUE(control->WindowProc() == original);
}

TEST_F(WndProcHookTest, ControlDestroyedInsideAHookIsReleasedLater) {
  TLogControl* victim = new TLogControl;
  THookObj a{"a"}, b{"b"}, c{"c"};
  a.action = [&](TMessage&) { delete victim; };
  AddWindowProcHook(victim, hoBeforeMsg, a.Method());
  AddWindowProcHook(victim, hoBeforeMsg, b.Method());
  AddWindowProcHook(victim, hoAfterMsg, c.Method());
  const int records = GlobalWndProcHook()->RecordCount();
  const int pending = GlobalReleaser()->PendingCount();
  g_log.clear();
  victim->Perform(kTestMsg);
  // The dispatch ended after the hook that destroyed the control.
  EXPECT_EQ(g_log, (Log{"a"}));
  EXPECT_EQ(GlobalWndProcHook()->RecordCount(), records - 1);
  EXPECT_EQ(GlobalReleaser()->PendingCount(), pending + 1);
  Application->ProcessMessages();
  EXPECT_EQ(GlobalReleaser()->PendingCount(), 0);
}

TEST_F(WndProcHookTest, BareWindowIsSubclassedAndReleasedOnDestroy) {
  HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  WNDPROC before = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wnd, GWLP_WNDPROC));
  THookObj a{"a"}, b{"b"};
  ASSERT_TRUE(AddWindowProcHook(wnd, hoBeforeMsg, a.Method()));
  ASSERT_TRUE(AddWindowProcHook(wnd, hoAfterMsg, b.Method()));
  g_log.clear();
  SendMessageA(wnd, kTestMsg, 0, 0);
  EXPECT_EQ(g_log, (Log{"a", "b"}));
  // Text set through the hooked window still reaches the system class.
  SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("hallo"));
  char text[16] = {};
  GetWindowTextA(wnd, text, sizeof text);
  EXPECT_STREQ(text, "hallo");
  RemoveWindowProcHook(wnd, hoBeforeMsg, a.Method());
  RemoveWindowProcHook(wnd, hoAfterMsg, b.Method());
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wnd, GWLP_WNDPROC)), before);

  AddWindowProcHook(wnd, hoBeforeMsg, a.Method());
  const int records = GlobalWndProcHook()->RecordCount();
  DestroyWindow(wnd);
  EXPECT_EQ(GlobalWndProcHook()->RecordCount(), records - 1);
  Application->ProcessMessages();
  EXPECT_EQ(GlobalReleaser()->PendingCount(), 0);
}

TEST(ReplaceComponentReference, MovesTheFreeNotification) {
  TComponent holder, first, second;
  TComponent* field = nullptr;
  EXPECT_TRUE(ReplaceComponentReference(&holder, &first, field));
  EXPECT_EQ(field, &first);
  EXPECT_FALSE(ReplaceComponentReference(&holder, &first, field));
  EXPECT_FALSE(ReplaceComponentReference(nullptr, &second, field));
  EXPECT_TRUE(ReplaceComponentReference(&holder, &second, field));
  EXPECT_TRUE(ReplaceComponentReference(&holder, nullptr, field));
  EXPECT_EQ(field, nullptr);
}
