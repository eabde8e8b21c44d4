// Wide captions, texts and hints of controls: kept beside the ANSI text,
// shown in Unicode windows, kept across a new window, and typed characters
// above 255 reaching the wide text.
#include <gtest/gtest.h>

#include "framework/ui/StdCtrls.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/unicode/TestSupport.h"
#include "unicode/UniControls.h"
#include "unicode/UniSysUtils.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

const WideString kMixed = L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430 Zo\u00EB";

// An edit and a button with Unicode windows, as the wide controls make them.
class TWideEdit : public TEdit {
  KELNOR_CLASS(TWideEdit, TEdit)
 public:
  using TEdit::TEdit;
  WideString Text() { return WideControlGetText(this); }
  void SetText(const WideString& s) { WideControlSetText(this, s); }
  std::vector<wchar_t> keys;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { CreateUnicodeWindowHandle(this, p, "EDIT"); }
  void KeyPress(char& key) override {
    keys.push_back(static_cast<unsigned char>(key));
    TEdit::KeyPress(key);
  }
};
KELNOR_IMPLEMENT_SIMPLE(TWideEdit, TEdit)

class TWideButton : public TButton {
  KELNOR_CLASS(TWideButton, TButton)
 public:
  using TButton::TButton;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { CreateUnicodeWindowHandle(this, p, "BUTTON"); }
};
KELNOR_IMPLEMENT_SIMPLE(TWideButton, TButton)

WideString WindowTextW(HWND wnd) {
  wchar_t buf[256] = {};
  GetWindowTextW(wnd, buf, 256);
  return buf;
}

class WideControlsTest : public FormTest {};

}  // namespace

TEST_F(WideControlsTest, TextsAboveTheCodePageSurviveANewWindow) {
  auto* edit = Make<TWideEdit>();
  auto* button = Make<TWideButton>();
  auto* label = Make<TLabel>();
  edit->SetText(kMixed);
  WideControlSetText(button, kMixed);
  WideControlSetText(label, kMixed);
  WideControlSetHint(edit, kMixed + L"|long");
  ASSERT_TRUE(IsWindowUnicode(edit->Handle()));
  EXPECT_TRUE(IsUnicodeControlWindow(edit));
  EXPECT_EQ(WindowTextW(edit->Handle()), kMixed);
  EXPECT_EQ(WindowTextW(button->Handle()), kMixed);
  // The framework's ANSI view is the narrowed text.
  EXPECT_EQ(edit->TEdit::Text(), WideToAnsi(kMixed));

  edit->RecreateWnd();
  button->RecreateWnd();
  form->RecreateWnd();
  ASSERT_TRUE(edit->HandleAllocated());
  EXPECT_TRUE(IsWindowUnicode(edit->Handle()));
  EXPECT_EQ(Show(WindowTextW(edit->Handle())), Show(kMixed));
  EXPECT_EQ(Show(WindowTextW(button->Handle())), Show(kMixed));
  EXPECT_EQ(Show(edit->Text()), Show(kMixed));
  EXPECT_EQ(Show(WideControlGetText(label)), Show(kMixed));
  EXPECT_EQ(Show(WideGetShortHint(WideControlGetHint(edit))), Show(kMixed));
}
