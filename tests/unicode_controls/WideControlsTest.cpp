// Wide captions, texts and hints of controls: kept beside the ANSI text,
// shown in Unicode windows, kept across a new window, and typed characters
// above 255 reaching the wide text.
#include <gtest/gtest.h>

#include "framework/base/Guards.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImage.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/unicode/TestSupport.h"
#include "unicode/UniControls.h"
#include "unicode/UniStdCtrls.h"
#include "unicode/UniSysUtils.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

// Checks that wide captions, texts and hints stay in step with the ANSI ones the framework keeps.
// Small test controls create their windows through the wide helper functions; the tests then set
// texts from either side, type characters, remake windows, and compare the window's own text with
// what the controls report. The ANSI text is the narrowed form of the wide one, and an ANSI text
// changed on its own takes precedence. Tests for the ANSI platform open their scope before making
// a control, because the kind of window is settled when it is created.
const WideString kMixedScripts =
    L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430 Zo\u00EB";

// An edit and a button with Unicode windows, as the wide controls make them.
class TWideEdit : public TEdit {
  KELNOR_CLASS(TWideEdit, TEdit)
 public:
  using TEdit::TEdit;
  std::vector<wchar_t> keys;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { CreateUnicodeWindowHandle(this, p, "EDIT"); }
  void KeyPress(char& key) override {
    // The cast goes through unsigned char because a signed char of value 255 would otherwise widen
    // to 0xFFFF. Recording comes before the base call, so the list holds the character as it was
    // before a handler could change it.
    keys.push_back(static_cast<unsigned char>(key));
    TEdit::KeyPress(key);
  }
};
KELNOR_IMPLEMENT(TWideEdit, TEdit)

class TWideButton : public TButton {
  KELNOR_CLASS(TWideButton, TButton)
 public:
  using TButton::TButton;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { CreateUnicodeWindowHandle(this, p, "BUTTON"); }
};
KELNOR_IMPLEMENT(TWideButton, TButton)

WideString WindowTextW(HWND wnd) {
  // The zeroed buffer gives an empty string when nothing is read; a text longer than 255
  // characters is cut.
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
  edit->SetText(kMixedScripts);
  WideControlSetText(button, kMixedScripts);
  WideControlSetText(label, kMixedScripts);
  WideControlSetHint(edit, kMixedScripts + L"|long");
  ASSERT_TRUE(IsWindowUnicode(edit->Handle()));
  EXPECT_TRUE(IsUnicodeControlWindow(edit));
  EXPECT_EQ(WindowTextW(edit->Handle()), kMixedScripts);
  EXPECT_EQ(WindowTextW(button->Handle()), kMixedScripts);
  // The framework's ANSI view is the narrowed text.
  EXPECT_EQ(edit->Text(), WideToAnsi(kMixedScripts));

  edit->RecreateWnd();
  button->RecreateWnd();
  // Remaking the form's window destroys its child windows too, so the texts of the edit and the
  // button have to survive a second time.
  form->RecreateWnd();
  ASSERT_TRUE(edit->HandleAllocated());
  EXPECT_TRUE(IsWindowUnicode(edit->Handle()));
  EXPECT_EQ(Show(WindowTextW(edit->Handle())), Show(kMixedScripts));
  EXPECT_EQ(Show(WindowTextW(button->Handle())), Show(kMixedScripts));
  EXPECT_EQ(Show(edit->WideText()), Show(kMixedScripts));
  EXPECT_EQ(Show(WideControlGetText(label)), Show(kMixedScripts));
  // The short part ends at the bar, so the added "|long" is not in the result.
  EXPECT_EQ(Show(WideGetShortHint(WideControlGetHint(edit))), Show(kMixedScripts));
}

namespace {

// A windowless control that counts the text-changed notifications.
class TCountingLabel : public TGraphicControl {
  KELNOR_CLASS(TCountingLabel, TGraphicControl)
 public:
  using TGraphicControl::TGraphicControl;
  int changes = 0;

 protected:
  // Routes the text-changed message to the counter, so a test sees notifications and not just the
  // stored text.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void CMTextChanged(TMessage&) { ++changes; }
};
KELNOR_IMPLEMENT(TCountingLabel, TGraphicControl)

}  // namespace

TEST_F(WideControlsTest, TypedCharacterAboveTheCodePageReachesTheWideText) {
  auto* edit = Make<TWideEdit>();
  edit->SetText(L"x");
  // Puts the caret behind "x"; the typed characters would otherwise go in front of it.
  SendMessageW(edit->Handle(), EM_SETSEL, 1, 1);
  SendMessageW(edit->Handle(), WM_CHAR, 0x0416, 1);
  SendMessageW(edit->Handle(), WM_CHAR, L'y', 1);
  EXPECT_EQ(Show(edit->WideText()), Show(L"x\u0416y"));
  // The framework's 8-bit key handler saw it as character 255.
  EXPECT_EQ(edit->keys, (std::vector<wchar_t>{255, L'y'}));
  // A handler that replaces the character gets its own character in.
  edit->OnKeyPress = [](TObject*, char& key) {
    // Characters above 255 reach the handler as 255. Changing that value puts the handler's own
    // character in, so 0x0436 ends up as "z"; leaving it alone lets the original wide character
    // through, as above.
    if (static_cast<unsigned char>(key) == 255) key = 'z';
  };
  SendMessageW(edit->Handle(), WM_CHAR, 0x0436, 1);
  EXPECT_EQ(Show(edit->WideText()), Show(L"x\u0416yz"));
}

TEST_F(WideControlsTest, AnsiChangesWinAndLookAlikeTextsStillNotify) {
  auto* label = Make<TCountingLabel>();
  WideControlSetText(label, L"\u0416");
  EXPECT_EQ(label->changes, 1);
  // Another character that also narrows to "?" is still a change.
  WideControlSetText(label, L"\u0429");
  EXPECT_EQ(Show(WideControlGetText(label)), Show(L"\u0429"));
  // Both letters narrow to "?", so comparing ANSI texts alone would miss this change. Only a lower
  // bound is checked, which is why the next step compares with a saved count.
  EXPECT_GE(label->changes, 2);
  // Setting the same text again is none.
  int before = label->changes;
  WideControlSetText(label, L"\u0429");
  EXPECT_EQ(label->changes, before);
  // The ANSI text changed on its own wins.
  label->SetText("plain");
  // "plain" is not the narrowed form of the wide text set before, so the wide text no longer
  // counts.
  EXPECT_EQ(Show(WideControlGetText(label)), "plain");
  WideControlSetHint(label, L"\u03A9");
  label->SetHint("other");
  EXPECT_EQ(Show(WideControlGetHint(label)), "other");

  auto* edit = Make<TWideEdit>();
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetText(L"\u0416");
  edit->SetText(L"\u0429");
  // The edit must report exactly one change for each different text, even though both have the
  // same ANSI form.
  EXPECT_EQ(changes, 2);
  edit->SetText(L"\u0429");
  EXPECT_EQ(changes, 2);
}

// The hint is split at its first bar only, so "a|b|c" has the long part "b|c". Without a bar the
// whole text serves as both parts; a leading bar leaves the short part empty.
TEST(WideHints, ShortAndLongParts) {
  struct Case {
    WideString hint, shortPart, longPart;
  } cases[] = {
      {L"\u0416|\u0429", L"\u0416", L"\u0429"},
      {L"plain", L"plain", L"plain"},
      {L"|long", L"", L"long"},
      {L"a|b|c", L"a", L"b|c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(WideGetShortHint(c.hint)), Show(c.shortPart));
    EXPECT_EQ(Show(WideGetLongHint(c.hint)), Show(c.longPart));
  }
}

namespace {
WideString DriverKeyName(UINT scan) {
  wchar_t buf[256] = {};
  // The call expects the scan code in bits 16 to 23 of its argument, hence the shift.
  GetKeyNameTextW(static_cast<LONG>(scan) << 16, buf, 256);
  return buf;
}
}  // namespace

TEST(WideHints, ShortCutTextNamesModifiersInOrder) {
  WideString ctrl = WideShortCutToText(scCtrl | 'A');
  ASSERT_GT(ctrl.size(), 2u);
  // Modifiers come Ctrl, Alt, Shift, whatever order the bits are given in.
  WideString all = WideShortCutToText(scShift | scAlt | scCtrl | VK_F2);
  // The modifier's name is taken from the result itself, so the test does not depend on what the
  // key is called.
  WideString ctrlName = ctrl.substr(0, ctrl.find(L'+'));
  EXPECT_EQ(all.find(ctrlName + L"+"), 0u) << Show(all);
  // Each value is the position after a "+". For "Ctrl+Alt+Shift+F2" they are 5, 9 and 15. A failed
  // search returns npos, and npos + 1 wraps to 0, which the next check looks for.
  size_t alt = all.find(L'+') + 1, shift = all.find(L'+', alt) + 1, key = all.find(L'+', shift) + 1;
  ASSERT_NE(key, 0u) << Show(all);
  EXPECT_EQ(Show(all.substr(key)), "F2");
  // Fixed key names keep one capital; other keys are named as the driver names them.
  for (WideString part : {all.substr(0, alt - 1), all.substr(alt, shift - alt - 1), all.substr(shift, key - shift - 1)}) {
    // Must come before substr(1), which throws on an empty string.
    ASSERT_FALSE(part.empty());
    WideString rest = part.substr(1);
    CharLowerBuffW(rest.data(), static_cast<DWORD>(rest.size()));
    EXPECT_EQ(Show(part.substr(1)), Show(rest)) << Show(all);
  }
  // MapVirtualKeyW with type 0 turns the virtual key into the scan code that the name lookup
  // needs.
  EXPECT_EQ(Show(ctrl.substr(ctrl.find(L'+') + 1)), Show(DriverKeyName(MapVirtualKeyW('A', 0))));
  WideString del = WideShortCutToText(VK_DELETE);
  ASSERT_FALSE(del.empty());
  EXPECT_EQ(del.find(L'+'), WideString::npos);
}

TEST_F(WideControlsTest, HintWithTheActionsShortCutStaysWide) {
  auto* edit = Make<TWideEdit>();
  TAction action(nullptr);
  action.SetShortCut(scCtrl | 'K');
  edit->SetAction(&action);
  WideControlSetHint(edit, kMixedScripts + L"|long");
  bool saved = Application->HintShortCuts();
  Application->SetHintShortCuts(true);
  // The setting belongs to the shared Application, so it is put back even when an assertion ends
  // the test early.
  auto restore = ScopeExit([&] { Application->SetHintShortCuts(saved); });
  THintInfo info;
  info.HintControl = edit;
  info.HintWindowClass = THintWindow::StaticClass();
  // Builds the text as the framework would show it: narrowed short hint, then the shortcut in
  // brackets. WideHintText has to recognise this form to give back the wide one.
  info.HintStr = WideToAnsi(kMixedScripts) + " (" + ShortCutToText(action.ShortCut()) + ")";
  EXPECT_EQ(Show(WideHintText(info)), Show(kMixedScripts + L" (" + WideShortCutToText(action.ShortCut()) + L")"));
  // Another text (an OnShowHint handler's) stays as it is.
  info.HintStr = "other";
  EXPECT_EQ(Show(WideHintText(info)), "other");
  // Without shortcuts in hints, the ANSI text is all there is.
  Application->SetHintShortCuts(false);
  info.HintStr = WideToAnsi(kMixedScripts) + " (" + ShortCutToText(action.ShortCut()) + ")";
  EXPECT_EQ(Show(WideHintText(info)), Show(AnsiToWide(info.HintStr)));
  // The action is a local; unlinking it leaves the edit with no link to an action that is about to
  // be destroyed.
  edit->SetAction(nullptr);
}

TEST_F(WideControlsTest, HintWindowShowsTheWideShortHint) {
  auto* edit = Make<TWideEdit>();
  edit->SetBounds(10, 10, 200, 24);
  WideControlSetHint(form, kMixedScripts + L"|long text");
  THintInfo info;
  info.HintControl = edit;
  info.HintWindowClass = THintWindow::StaticClass();
  info.HintStr = GetShortHint(edit->Hint());
  edit->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  // The message handler has swapped the plain hint class for the wide one, while HintStr stays
  // ANSI; the wide text travels by way of the marked info.
  EXPECT_EQ(info.HintWindowClass, TUniCustomHintWindow::StaticClass());
  EXPECT_TRUE(IsWideHintMarker(&info));
  EXPECT_EQ(info.HintStr, WideToAnsi(kMixedScripts));

  TUniCustomHintWindow hint(nullptr);
  // The info is passed as the hint data both here and on activation: the string argument holds
  // only the narrowed text, so size and caption depend on that pointer.
  RECT r = hint.CalcHintRect(400, info.HintStr, &info);
  OffsetRect(&r, 100, 100);
  hint.ActivateHintData(r, info.HintStr, &info);
  ASSERT_TRUE(IsWindowUnicode(hint.Handle()));
  EXPECT_EQ(Show(WindowTextW(hint.Handle())), Show(kMixedScripts));

  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(hint.Width(), hint.Height());
  hint.PaintTo(bitmap.Canvas()->Handle(), 0, 0);
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile("wide_hint.png");
  // Text pixels (not the background) in the hint.
  int ink = 0;
  // Pixel (1, 1) serves as the background sample, so the count does not rely on a particular hint
  // colour.
  for (int y = 0; y < hint.Height(); ++y)
    for (int x = 0; x < hint.Width(); ++x) ink += bitmap.Canvas()->Pixels(x, y) != bitmap.Canvas()->Pixels(1, 1);
  EXPECT_GT(ink, 50);
  hint.ReleaseHandle();
}

TEST_F(WideControlsTest, WithoutTheWideFunctionsTextsAreAnsi) {
  AnsiPlatformScope ansi;
  auto* edit = Make<TWideEdit>();
  WideControlSetText(edit, L"Zo\u00EB \u0416");
  EXPECT_FALSE(IsWindowUnicode(edit->Handle()));
  EXPECT_EQ(edit->Text(), WideToAnsi(L"Zo\u00EB \u0416"));
  EXPECT_EQ(Show(WideControlGetText(edit)), Show(AnsiToWide(WideToAnsi(L"Zo\u00EB \u0416"))));
  edit->RecreateWnd();
  EXPECT_EQ(Show(WideControlGetText(edit)), Show(L"Zo\u00EB ?"));
  auto* label = Make<TLabel>();
  WideControlSetText(label, L"\u0416");
  EXPECT_EQ(label->Text(), "?");
  delete edit;
}

namespace {
class TReadOnlyWideEdit : public TEdit {
  KELNOR_CLASS(TReadOnlyWideEdit, TEdit)
 public:
  using TEdit::TEdit;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { WideEditCreateWindowHandle(this, p); }
};
KELNOR_IMPLEMENT(TReadOnlyWideEdit, TEdit)
}  // namespace

namespace {
// An edit as the skinned wide edits make it: its password character is a
// wide one, applied again to every new window.
class TPasswordWideEdit : public TEdit {
  KELNOR_CLASS(TPasswordWideEdit, TEdit)
 public:
  using TEdit::TEdit;
  // Kept by the control but handed by the tests to the WideEdit functions, which pair it with the
  // ANSI password character.
  wchar_t widePassword = 0;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { WideEditCreateWindowHandle(this, p); }
  void CreateWnd() override {
    // The base call makes the window first; the password character can only be applied to a window
    // that exists.
    TEdit::CreateWnd();
    WideEditApplyPasswordChar(this, widePassword);
  }
};
KELNOR_IMPLEMENT(TPasswordWideEdit, TEdit)

wchar_t ShownPasswordChar(TWinControl* edit) {
  // Asks the window itself, through the W call, so a character above 255 comes back whole.
  return static_cast<wchar_t>(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0));
}
}  // namespace

TEST_F(WideControlsTest, WideEditSelectionAndPasswordCharacter) {
  auto* edit = Make<TPasswordWideEdit>();
  edit->SetText(L"a\u0416b\u00E9c\u4E2D");
  // Positions and lengths count UTF-16 characters.
  WideEditSetSelStart(edit, 1);
  WideEditSetSelLength(edit, 3);
  EXPECT_EQ(WideEditGetSelStart(edit), 1);
  EXPECT_EQ(WideEditGetSelLength(edit), 3);
  // Positions 1 to 3 of the six characters, counted from 0.
  EXPECT_EQ(Show(WideEditGetSelText(edit)), Show(L"\u0416b\u00E9"));
  WideEditSetSelStart(edit, 5);
  // Setting the start also collapses the selection, so a length has to be set after the start.
  EXPECT_EQ(WideEditGetSelLength(edit), 0);
  WideEditSetSelLength(edit, 1);
  EXPECT_EQ(Show(WideEditGetSelText(edit)), Show(L"\u4E2D"));

  // A password character above 255: the window shows it, the ANSI side keeps "*".
  WideEditSetPasswordChar(edit, edit->widePassword, 0x25CF);
  EXPECT_EQ(edit->widePassword, 0x25CF);
  EXPECT_EQ(edit->PasswordChar(), '*');
  EXPECT_EQ(ShownPasswordChar(edit), 0x25CF);
  EXPECT_EQ(WideEditGetPasswordChar(edit, edit->widePassword), 0x25CF);
  // A new window shows it again.
  edit->RecreateWnd();
  edit->HandleNeeded();
  EXPECT_EQ(ShownPasswordChar(edit), 0x25CF);
  EXPECT_EQ(Show(edit->WideText()), Show(L"a\u0416b\u00E9c\u4E2D"));
  // A change through the ANSI password character wins.
  edit->SetPasswordChar('#');
  EXPECT_EQ(WideEditGetPasswordChar(edit, edit->widePassword), L'#');
  // The stored wide character has followed the ANSI one, so a later window will not bring the old
  // dot back.
  EXPECT_EQ(edit->widePassword, L'#');
  // One below 256 goes to the ANSI side as itself.
  WideEditSetPasswordChar(edit, edit->widePassword, L'\u00D7');
  EXPECT_EQ(static_cast<unsigned char>(edit->PasswordChar()), 0xD7);
  EXPECT_EQ(ShownPasswordChar(edit), L'\u00D7');
  delete edit;
}

TEST_F(WideControlsTest, ReadOnlyEditOnAFarEastAnsiSystem) {
  for (bool farEast : {false, true}) {
    AnsiPlatformScope ansi;
    FarEastLocale = farEast;
    auto* edit = Make<TReadOnlyWideEdit>();
    edit->SetReadOnly(true);
    edit->SetText(AnsiString("abc"));
    // The style can only be read from an existing window, and on a Far-East system read-only is
    // applied after creation.
    edit->HandleNeeded();
    // Read-only either way; on a Far-East system only once the window exists.
    EXPECT_NE(GetWindowLongA(edit->Handle(), GWL_STYLE) & ES_READONLY, 0) << farEast;
    EXPECT_EQ(edit->Text(), "abc");
    delete edit;
  }
  // The loop writes the global FarEastLocale by hand, so the unit's start-up is run again once the
  // last ANSI scope has ended.
  StartUniSysUtils();
}

TEST_F(WideControlsTest, ApplicationHintOverAUnicodeWindowIsWide) {
  form->Show();
  auto* edit = Make<TWideEdit>();
  edit->SetBounds(10, 10, 200, 24);
  edit->SetShowHint(true);
  WideControlSetHint(edit, L"\u0416\u0443\u043A|long");
  TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0};
  // Tells the application which control the mouse is over; ActivateHint then shows the hint
  // directly, without waiting for the hint delay.
  Application->HintMouseMessage(edit, move);
  Application->ActivateHint(edit->ClientToScreen(POINT{5, 5}));
  // The cast gives null when the application made a plain hint window, so the next check also
  // proves that the wide class was chosen.
  auto* hint = dynamic_cast<TUniCustomHintWindow*>(Application->HintWindow());
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(Show(hint->WideCaption()), Show(L"\u0416\u0443\u043A"));
  Application->CancelHint();
  form->Hide();
}
