// The one text of a control: wide, kept through one overridable pair, with
// ANSI accessors that read and write its narrowed form.
#include <gtest/gtest.h>

#include "framework/base/SysUtils.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

// Counts the text-changed notifications that reach the control.
template <class T>
class TCounting : public T {
 public:
  explicit TCounting(TComponent* owner) : T(owner) {}
  int textChanges = 0;
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_TEXTCHANGED) ++textChanges;
    T::WndProc(m);
  }
};

// A control that keeps its text elsewhere, as wide and skinned controls do:
// it overrides the one pair and every accessor follows.
class TStoredElsewhere : public TCustomControl {
 public:
  explicit TStoredElsewhere(TComponent* owner) : TCustomControl(owner) {}
  WideString store;

 protected:
  WideString GetText() override { return store; }
  void SetTextValue(const WideString& s) override { store = s; }
};

// A text the ANSI code page cannot hold (CJK) and its narrowed form.
const WideString kWide = L"Stamboom \x4E2D";
const AnsiString kNarrowed = WideToAnsi(kWide);

class TextModelTest : public FormTest {
 protected:
  // The rules every control follows, whatever keeps its text.
  template <class T>
  void CheckRules(const char* what) {
    SCOPED_TRACE(what);
    auto* c = Make<TCounting<T>>();
    c->SetCaption(kWide);
    EXPECT_EQ(c->WideCaption(), kWide);
    EXPECT_EQ(c->WideText(), kWide);
    EXPECT_EQ(c->Caption(), kNarrowed);
    EXPECT_EQ(c->textChanges, 1);
    // Writing back the narrowed form through the ANSI side keeps the wide text.
    c->SetCaption(c->Caption());
    EXPECT_EQ(c->WideCaption(), kWide);
    EXPECT_EQ(c->textChanges, 1);
    // Another ANSI text replaces it.
    c->SetText(AnsiString("anders \xE9"));
    EXPECT_EQ(c->WideText(), L"anders \x00E9");
    EXPECT_EQ(c->Text(), "anders \xE9");
    EXPECT_EQ(c->textChanges, 2);
    c->SetText(WideString(L"anders \x00E9"));
    EXPECT_EQ(c->textChanges, 2);
  }
};

}  // namespace

TEST_F(TextModelTest, EveryKindOfControlKeepsOneWideText) {
  CheckRules<TLabel>("control without a window");
  CheckRules<TPanel>("windowed control");
  CheckRules<TEdit>("system edit");
  CheckRules<TStoredElsewhere>("control keeping its text elsewhere");
}

TEST_F(TextModelTest, OverridingThePairServesTheAnsiAccessors) {
  auto* c = Make<TStoredElsewhere>();
  c->SetCaption(AnsiString("ansi"));
  EXPECT_EQ(c->store, L"ansi");
  c->store = kWide;
  EXPECT_EQ(c->Text(), kNarrowed);
  EXPECT_EQ(c->WideCaption(), kWide);
}

TEST_F(TextModelTest, AnAnsiWindowShowsTheNarrowedTextAndAUsersEditWins) {
  auto* e = Make<TEdit>();
  e->HandleNeeded();
  e->SetText(kWide);
  char buf[64] = {};
  GetWindowTextA(e->Handle(), buf, sizeof buf);
  EXPECT_EQ(AnsiString(buf), kNarrowed);
  EXPECT_EQ(e->WideText(), kWide);
  // The wide text survives a new window.
  e->RecreateWnd();
  e->HandleNeeded();
  EXPECT_EQ(e->WideText(), kWide);
  // Text put into the window from outside (a user typing) replaces it.
  SetWindowTextA(e->Handle(), "getypt");
  EXPECT_EQ(e->WideText(), L"getypt");
  EXPECT_EQ(e->Text(), "getypt");
}

TEST_F(TextModelTest, TheWideHintStandsWhileTheAnsiHintIsItsNarrowedForm) {
  auto* l = Make<TLabel>();
  l->SetHint(kWide);
  EXPECT_EQ(l->WideHint(), kWide);
  EXPECT_EQ(l->Hint(), kNarrowed);
  l->SetHint(AnsiString("ander"));
  EXPECT_EQ(l->WideHint(), L"ander");
}
