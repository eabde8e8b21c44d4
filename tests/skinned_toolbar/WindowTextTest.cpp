// The skinned controls' caption is the window text of a Unicode window, and
// a caption or enabled change repaints them, however it is made.
#include <gtest/gtest.h>

#include <functional>

#include "framework/ui/ActnList.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

class WindowTextTest : public FormTest {
 protected:
  static WideString WindowText(TWinControl* c) {
    wchar_t buf[128] = {};
    GetWindowTextW(c->Handle(), buf, 128);
    return buf;
  }
  // Whether a change left the control waiting for a repaint.
  static bool Repaints(TWinControl* c, const std::function<void()>& change) {
    ValidateRect(c->Handle(), nullptr);
    change();
    RECT r;
    return GetUpdateRect(c->Handle(), &r, FALSE) != 0;
  }
};

}  // namespace

TEST_F(WindowTextTest, TheCaptionIsTheWindowTextOfAUnicodeWindow) {
  struct Case {
    const char* name;
    std::function<TWinControl*(WindowTextTest*)> make;
  };
  const Case cases[] = {
      {"label", [](WindowTextTest* t) { return t->Make<TSbLabel>(); }},
      {"button", [](WindowTextTest* t) { return t->Make<TSbButton>(); }},
      {"check box", [](WindowTextTest* t) { return t->Make<TSbCheckBox>(); }},
      {"panel", [](WindowTextTest* t) { return t->Make<TSbPanel>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWinControl* w = c.make(this);
    w->SetCaption(AnsiString("Laad materiaal"));  // before the window exists
    w->HandleNeeded();
    EXPECT_TRUE(IsWindowUnicode(w->Handle()));
    EXPECT_EQ(WindowText(w), L"Laad materiaal");
    w->SetCaption(WideString(L"Stamboom \x4E2D"));
    EXPECT_EQ(WindowText(w), L"Stamboom \x4E2D");
    EXPECT_EQ(w->WideCaption(), L"Stamboom \x4E2D");
    // Text put into the window from outside is the caption.
    SetWindowTextW(w->Handle(), L"van buiten");
    EXPECT_EQ(w->Caption(), "van buiten");
    // The text survives a new window.
    w->SetCaption(WideString(L"\x4E2D\x6587"));
    w->RecreateWnd();
    w->HandleNeeded();
    EXPECT_EQ(WindowText(w), L"\x4E2D\x6587");
  }
}

TEST_F(WindowTextTest, CaptionAndEnabledChangesRepaint) {
  auto* button = Make<TSbButton>();
  auto* label = Make<TSbLabel>();
  auto* list = new TActionList(form);
  auto* action = new TAction(form);
  action->SetActionList(list);
  action->SetCaption("Laad materiaal");
  button->SetAction(action);
  form->Show();
  button->Update();
  EXPECT_EQ(WindowText(button), L"Laad materiaal");

  // What the idle rules do: the action's caption and enabled state change.
  EXPECT_TRUE(Repaints(button, [&] { action->SetCaption("Herlaad materiaal"); }));
  EXPECT_EQ(WindowText(button), L"Herlaad materiaal");
  EXPECT_TRUE(Repaints(button, [&] { action->SetEnabled(false); }));
  EXPECT_FALSE(IsWindowEnabled(button->Handle()));
  EXPECT_TRUE(Repaints(label, [&] { label->SetCaption(AnsiString("ander")); }));
  EXPECT_EQ(WindowText(label), L"ander");
  EXPECT_TRUE(Repaints(label, [&] { label->SetEnabled(false); }));
  // The same caption again changes nothing.
  EXPECT_FALSE(Repaints(label, [&] { label->SetCaption(AnsiString("ander")); }));
  form->SetVisible(false);
}
