// The skinned control base and the text objects: Unicode windows and wide
// action texts, click counts and exclusive groups, buttons, auto-size,
// repainting on every change of skin, and a gallery of the controls in two
// skins.
#include <gtest/gtest.h>

#include <functional>

#include "framework/ui/ActnList.h"
#include "framework/ui/ExtCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"
#include "unicode/UniActnList.h"
#include "unicode/UniControls.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Opens the action change to the test.
class TTestCheckBox : public TSbCheckBox {
 public:
  using TSbCheckBox::ActionChange;
  using TSbCheckBox::TSbCheckBox;
};

// Steps the repeat timer by hand.
class TTestButton : public TSbButton {
 public:
  using TSbButton::RepeatTimerTick;
  using TSbButton::TSbButton;
};

// Fixture for the tests below. They select skins through GetSkinManager(), which is not part of
// the form, so the tear-down goes back to "Default" and each test can count on starting there.
class TextObjectTest : public FormTest {
 protected:
  TextObjectTest() : FormTest(420, 300) {}
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
};

TEST_F(TextObjectTest, CaptionIsTheWideTextOfAUnicodeWindow) {
  auto* l = Make<TSbLabel>();
  l->HandleNeeded();
  EXPECT_TRUE(IsWindowUnicode(l->Handle()));
  // Both characters lie outside the Western code pages, so a detour through such a narrow string
  // would show up as a changed text. A hex escape swallows every hex digit after it, so keep these
  // escapes at the end of the literal or before another backslash.
  const WideString text = L"Materiaal \x4E2D\x0436";
  l->SetCaption(text);
  EXPECT_EQ(l->WideCaption(), text);
  // Asks the window itself, so the text is checked apart from what WideCaption() returns.
  wchar_t buf[64] = {};
  GetWindowTextW(l->Handle(), buf, 64);
  EXPECT_EQ(WideString(buf), text);
  l->SetHint(WideString(L"Hint \x4E2D"));
  EXPECT_EQ(l->WideHint(), L"Hint \x4E2D");
  // A new window keeps the text.
  l->RecreateWnd();
  l->HandleNeeded();
  EXPECT_EQ(l->WideCaption(), text);
}

TEST_F(TextObjectTest, AWideActionSuppliesCaptionAndHintBeforeTheFrameworksOwn) {
  // The form is passed as owner of the list and the list as owner of the action, and the test
  // deletes neither.
  auto* list = new TActionList(form);
  auto* a = new TUniAction(list);
  a->SetActionList(list);
  a->SetCaption(WideString(L"Open \x4E2D"));
  a->SetHint(WideString(L"Opens \x4E2D"));
  auto* b = Make<TSbButton>();
  b->SetAction(a);
  EXPECT_EQ(b->WideCaption(), L"Open \x4E2D");
  EXPECT_EQ(b->WideHint(), L"Opens \x4E2D");
  // While the caption comes from the action it does not count as the control's own, so it is not
  // marked for storing.
  EXPECT_FALSE(b->IsCaptionStored());
  // The action's later caption reaches the control wide.
  a->SetCaption(WideString(L"Dicht \x0436"));
  EXPECT_EQ(b->WideCaption(), L"Dicht \x0436");

  // Defaults only: a caption already set stands, a missing hint is taken.
  auto* c = Make<TTestCheckBox>();
  c->SetCaption(WideString(L"Eigen"));
  // Called directly and without SetAction, so this is a single transfer with checkDefaults true.
  // The caption "Eigen" is kept, while the empty hint is filled from the action.
  c->ActionChange(a, true);
  EXPECT_EQ(c->WideCaption(), L"Eigen");
  EXPECT_EQ(c->WideHint(), L"Opens \x4E2D");
}

// Opens the action change of any text object to the test.
template <class T>
class TActionChangeOpen : public T {
 public:
  using T::ActionChange;
  using T::T;
};

TEST_F(TextObjectTest, AnActionsCheckedAndImageIndexReachCheckBoxesRadioButtonsAndButtons) {
  auto* list = new TActionList(form);
  auto* a = new TAction(list);
  a->SetActionList(list);
  // One control class under test. Both functions pass the control as TSbTextObject; change casts
  // it back to the class that make created, so the two must come from the same call of kind.
  struct Kind {
    const char* what;
    std::function<TSbTextObject*()> make;
    std::function<void(TSbTextObject*, TObject*, bool)> change;
  };
  // The pointer argument is null and never read; it only lets the compiler deduce T, as a lambda's
  // template argument is awkward to write out in a call.
  auto kind = [&]<class T>(const char* what, T*) {
    // This lambda outlives the call that creates it. That works because it uses only the fixture
    // and no parameter of kind; capturing one by reference would leave it dangling.
    return Kind{what, [&] { return static_cast<TSbTextObject*>(Make<TActionChangeOpen<T>>()); },
                [](TSbTextObject* c, TObject* s, bool d) { static_cast<TActionChangeOpen<T>*>(c)->ActionChange(s, d); }};
  };
  const Kind kinds[] = {kind("check box", static_cast<TSbCheckBox*>(nullptr)),
                        kind("radio button", static_cast<TSbRadioButton*>(nullptr)),
                        kind("button", static_cast<TSbButton*>(nullptr))};
  // Values of the control before the change and those wanted after it. Without checkDefaults the
  // action wins: unchecked with image 2 becomes checked with image 4. With it, only an unchecked
  // state and image -1 give way, so an image index of 0 is kept.
  struct Case {
    const char* what;
    bool checkDefaults;
    bool controlChecked;
    int controlImage;
    bool wantChecked;
    int wantImage;
  };
  // The action is checked with image 4.
  const Case cases[] = {
      {"all copied", false, false, 2, true, 4},
      {"defaults: unchecked, no image", true, false, -1, true, 4},
      {"defaults: a checked control and an image stand", true, true, 2, true, 2},
      {"defaults: image 0 is an image", true, false, 0, true, 0},
  };
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k.what) + ": " + c.what);
      // Set again for every case, because the linked part at the end of the previous kind leaves
      // the action unchecked with image 6.
      a->SetChecked(true);
      a->SetImageIndex(4);
      TSbTextObject* o = k.make();
      o->SetChecked(c.controlChecked);
      o->SetImageIndex(c.controlImage);
      k.change(o, a, c.checkDefaults);
      EXPECT_EQ(o->Checked(), c.wantChecked);
      EXPECT_EQ(o->ImageIndex(), c.wantImage);
    }
    SCOPED_TRACE(k.what);
    // Linked: the action's later values reach the control.
    a->SetChecked(false);
    // The action now has the values a new control is expected to start with, unchecked and -1, so
    // the link begins with both sides equal and later changes are passed on.
    a->SetImageIndex(-1);
    TSbTextObject* o = k.make();
    o->SetAction(a);
    EXPECT_FALSE(o->Checked());
    a->SetChecked(true);
    EXPECT_TRUE(o->Checked());
    a->SetImageIndex(6);
    EXPECT_EQ(o->ImageIndex(), 6);
    a->SetChecked(false);
    EXPECT_FALSE(o->Checked());
    // Unlinks the control, or it would go on following the action while the next kind is tested.
    o->SetAction(nullptr);
  }
}

TEST_F(TextObjectTest, TheTextObjectLinkFollowsOnlyWhileTheControlShowsTheActionsValue) {
  auto* list = new TActionList(form);
  auto* a = new TAction(list);
  a->SetActionList(list);
  a->SetChecked(true);
  a->SetImageIndex(3);
  auto* b = Make<TSbButton>();
  // The link is built by hand instead of through SetAction on the button, so that its queries and
  // setters can be called directly. The button itself has no action here.
  TSbTextObjectActionLink link(b);
  link.SetAction(a);
  struct Case {
    const char* what;
    bool checked;
    int image;
    bool checkedLinked;
    bool imageLinked;
  };
  // The action stays at checked and image 3 throughout. The two values are judged separately: a
  // different image does not cut the link for the checked state.
  const Case cases[] = {
      {"both equal", true, 3, true, true},
      {"checked differs", false, 3, false, true},
      {"image differs", true, 5, true, false},
      {"both differ", false, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b->SetChecked(c.checked);
    b->SetImageIndex(c.image);
    EXPECT_EQ(link.IsCheckedLinked(), c.checkedLinked);
    EXPECT_EQ(link.IsImageIndexLinked(), c.imageLinked);
    // A value passed on reaches the control only while linked.
    link.SetChecked(!c.checked);
    // Values sent through the link change the button, not the action. In "image differs" the
    // button shows checked and 5: the checked state is linked and flips to unchecked, while 9 is
    // refused and 5 stays.
    link.SetImageIndex(9);
    EXPECT_EQ(b->Checked(), c.checkedLinked ? !c.checked : c.checked);
    EXPECT_EQ(b->ImageIndex(), c.imageLinked ? 9 : c.image);
  }
  // Without an action there is nothing to be equal to, so the link reports false whatever the
  // button shows.
  link.SetAction(nullptr);
  EXPECT_FALSE(link.IsCheckedLinked());
}

TEST_F(TextObjectTest, CheckBoxFiresOneClickPerStateChange) {
  auto* c = Make<TSbCheckBox>();
  int clicks = 0;
  c->OnClick = [&](TObject*) { ++clicks; };
  // The steps build on each other: each starts from the state the one before left, and clicks is
  // the running total. Inserting or moving a step changes the numbers of those after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    TCheckBoxState state;
    int clicks;
  };
  // Changes by code fire OnClick just as user clicks do. With grayed allowed, a click goes from
  // unchecked to grayed and then to checked. SetChecked(false) on a grayed box is a real change
  // too, hence the sixth click.
  const Step steps[] = {
      {"checked by code", [&] { c->SetChecked(true); }, cbChecked, 1},
      {"checked again: no change", [&] { c->SetChecked(true); }, cbChecked, 1},
      {"user click", [&] { c->Click(); }, cbUnchecked, 2},
      {"grayed allowed, user click", [&] { c->SetAllowGrayed(true); c->Click(); }, cbGrayed, 3},
      {"grayed goes to checked", [&] { c->Click(); }, cbChecked, 4},
      {"state by code", [&] { c->SetState(cbGrayed); }, cbGrayed, 5},
      {"unchecking a grayed box", [&] { c->SetChecked(false); }, cbUnchecked, 6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(c->State(), s.state);
    EXPECT_EQ(clicks, s.clicks);
  }
}

TEST_F(TextObjectTest, RadioButtonsOfOneClassAndGroupExcludeEachOther) {
  auto* a = Make<TSbRadioButton>();
  auto* b = Make<TSbRadioButton>();
  auto* other = Make<TSbRadioButton>();
  // A group of its own, so that checking a or b must leave this button alone.
  other->SetGroupIndex(2);
  auto* grouped = Make<TSbRadioGroupButton>();  // another class: never excluded
  int clicksA = 0, clicksB = 0;
  a->OnClick = [&](TObject*) { ++clicksA; };
  b->OnClick = [&](TObject*) { ++clicksB; };
  other->SetChecked(true);
  grouped->SetChecked(true);
  a->Click();  // a user click checks it
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(a->TabStop());
  EXPECT_EQ(clicksA, 1);
  a->Click();  // on a checked button: nothing
  EXPECT_EQ(clicksA, 1);
  // Checked by code this time, which excludes a in the same way as a click and also fires b's
  // OnClick.
  b->SetChecked(true);
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  EXPECT_FALSE(a->TabStop());
  // Losing the check to another button fires no OnClick on the one that lost it: a still stands at
  // 1.
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 1);
  EXPECT_TRUE(other->Checked());
  EXPECT_TRUE(grouped->Checked());
}

// A click moves the focus to a control that can take it, tab stop or not
// (an unchecked radio button is none); labels and speed buttons never
// take it.
TEST_F(TextObjectTest, AMouseClickFocusesTheControlItLandsOn) {
  auto* start = Make<TSbButton>();
  start->SetBounds(10, 10, 75, 25);
  auto* radio = Make<TSbRadioButton>();
  radio->SetCaption(WideString(L"Keuze"));
  radio->SetBounds(10, 50, 100, 20);
  auto* check = Make<TSbCheckBox>();
  check->SetCaption(WideString(L"Vinkje"));
  // Takes away the tab stop, so the focus gained further down can only be due to the click.
  check->SetTabStop(false);
  check->SetBounds(10, 80, 100, 20);
  auto* label = Make<TSbLabel>();
  label->SetCaption(WideString(L"Label"));
  label->SetBounds(10, 110, 100, 20);
  auto* speed = Make<TSbSpeedButton>();
  speed->SetBounds(10, 140, 22, 23);
  // The clicks go to screen positions, so the form has to be visible and not covered by another
  // window.
  ShowInFront(form);
  start->SetFocus();
  // Preconditions: the focus is elsewhere and the radio button is no tab stop. Without them the
  // checks after the click would prove nothing.
  ASSERT_TRUE(start->Focused());
  ASSERT_FALSE(radio->TabStop());
  int radioClicks = 0;
  radio->OnClick = TNotifyEvent([&](TObject*) { ++radioClicks; });
  ClickAt(ScreenPointOf(radio, 5, 8));
  EXPECT_TRUE(radio->Focused());
  EXPECT_TRUE(radio->Checked());
  EXPECT_EQ(radioClicks, 1) << "one click, one OnClick";
  ClickAt(ScreenPointOf(check, 5, 8));
  EXPECT_TRUE(check->Focused());
  EXPECT_TRUE(check->Checked());
  // The casts give the list one element type. The focus returns to start before each click, so
  // finding it there afterwards shows that the clicked control did not take it.
  for (TControl* c : {static_cast<TControl*>(label), static_cast<TControl*>(speed)}) {
    start->SetFocus();
    ClickAt(ScreenPointOf(c, 5, 8));
    EXPECT_TRUE(start->Focused()) << c->ClassName();
  }
  ParkPointer();
  form->Hide();
}

TEST_F(TextObjectTest, SpeedButtonsInAGroup) {
  struct Case {
    bool allowAllUp;
    bool afterFirst, afterSecond;
  };
  // With allowAllUp a second click releases the pressed button, so it goes true, false. Without it
  // one button has to stay down, so the second click leaves it true.
  for (const Case& k : {Case{true, true, false}, Case{false, true, true}}) {
    SCOPED_TRACE(k.allowAllUp);
    auto* s = Make<TSbSpeedButton>();
    auto* t = Make<TSbSpeedButton>();
    s->SetGroupIndex(7);
    t->SetGroupIndex(7);
    s->SetAllowAllUp(k.allowAllUp);
    EXPECT_EQ(t->AllowAllUp(), k.allowAllUp);  // the group shares it
    int clicks = 0;
    s->OnClick = [&](TObject*) { ++clicks; };
    s->Click();
    EXPECT_EQ(s->Checked(), k.afterFirst);
    s->Click();
    EXPECT_EQ(s->Checked(), k.afterSecond);
    t->Click();
    EXPECT_TRUE(t->Checked());
    EXPECT_FALSE(s->Checked());
    // The two clicks on s count even where the second changes nothing, and being released by t
    // adds none.
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(s->CanFocus());
  }
}

TEST_F(TextObjectTest, DefaultAndCancelButtonsAnswerEnterAndEscape) {
  auto* ok = Make<TSbButton>();
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Make<TSbButton>();
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  // The form must be visible before a button on it can take the focus below. It is not shown
  // modally, so the modal result is merely a value to read.
  form->Show();
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  cancel->OnClick = [&](TObject*) { ++cancelClicks; };
  // The key message goes straight to each button. The result is 1 when the button acts on the key
  // and 0 when it leaves it alone.
  EXPECT_EQ(ok->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(cancel->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(cancel->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  // Still one click each: the Enter that cancel turned down did not fire its OnClick.
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(cancelClicks, 1);
  // A focused skinned button is the default one meanwhile.
  cancel->SetFocus();
  EXPECT_TRUE(cancel->IsActiveDefault());
  EXPECT_FALSE(ok->IsActiveDefault());
  // A plain button click sets the form's result even when it is none.
  auto* plain = Make<TSbButton>();
  plain->Click();
  EXPECT_EQ(form->ModalResult(), mrNone);
  form->Hide();
}

// Clicks at 0, 400, 500, 600 ms; the pointer off the button pauses them
// without stopping the timer; the release stops it.
TEST_F(TextObjectTest, RepeatingButtonClicksWhileHeld) {
  auto* b = Make<TTestButton>();
  b->SetRepeating(true);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks, 1);
  // Stops the test here if there is no timer, as the next lines dereference it.
  ASSERT_NE(b->RepeatTimer(), nullptr);
  EXPECT_EQ(b->RepeatTimer()->Interval(), 400u);
  // Ticks are made by calling the handler, so the test need not wait. The first one clicks and
  // shortens the interval from 400 to 100; with the press and the second tick that makes three
  // clicks.
  b->RepeatTimerTick(nullptr);
  EXPECT_EQ(b->RepeatTimer()->Interval(), 100u);
  b->RepeatTimerTick(nullptr);
  EXPECT_EQ(clicks, 3);
  b->Perform(CM_MOUSELEAVE, 0, 0);
  b->RepeatTimerTick(nullptr);
  EXPECT_EQ(clicks, 3);
  EXPECT_NE(b->RepeatTimer(), nullptr);
  b->Perform(CM_MOUSEENTER, 0, 0);
  b->RepeatTimerTick(nullptr);
  EXPECT_EQ(clicks, 4);
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks, 4);  // the release adds none
  EXPECT_EQ(b->RepeatTimer(), nullptr);
  // Switched off while running: the next tick stops the timer.
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  b->SetRepeating(false);
  b->RepeatTimerTick(nullptr);
  EXPECT_EQ(b->RepeatTimer(), nullptr);
  // The new press was the fifth click. The tick that finds repeating switched off removes the
  // timer without clicking.
  EXPECT_EQ(clicks, 5);
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(TextObjectTest, AutoSizeFollowsTheCaptionAndWrapping) {
  auto* l = Make<TSbLabel>();
  l->SetCaption(WideString(L"Kort"));
  // The width and the height of a single line serve as the measure for the checks that follow.
  const int shortWidth = l->Width(), oneLine = l->Height();
  l->SetCaption(WideString(L"Een veel langere tekst"));
  EXPECT_GT(l->Width(), shortWidth);
  EXPECT_EQ(l->Height(), oneLine);

  auto* w = Make<TSbLabel>();
  // Wrapping and width come before the caption, so that the text is measured for 60 pixels. The
  // width then stays fixed and only the height follows the text.
  w->SetWrapping(twWrap);
  w->SetWidth(60);
  w->SetCaption(WideString(L"Een veel langere tekst over regels"));
  EXPECT_EQ(w->Width(), 60);
  EXPECT_GT(w->Height(), oneLine);
  w->SetUnderline(true);
  w->SetCaption(WideString(L"Kort"));
  EXPECT_EQ(w->Width(), 60);
  // The underline adds one pixel to the height of the text.
  EXPECT_EQ(w->Height(), oneLine + 1);

  auto* c = Make<TSbCheckBox>();
  c->SetCaption(WideString(L"Kort"));
  // The taller of the text line and 13, plus 2: a 16-pixel line gives 18, an 11-pixel line gives
  // 15.
  EXPECT_EQ(c->Height(), std::max(oneLine, 13) + 2);
}

TEST_F(TextObjectTest, TextFlagsFollowAlignmentWrappingAndAccelerators) {
  auto* l = Make<TSbLabel>();
  struct Case {
    TAlignment a;
    TTextWrapping w;
    bool accel;
    UINT expected;
  };
  // Only twWrap drops DT_SINGLELINE, since that flag would keep DT_WORDBREAK from breaking lines.
  // DT_NOPREFIX appears when accelerators are not shown.
  const Case cases[] = {
      {taLeftJustify, twNone, true, DT_EXPANDTABS | DT_LEFT | DT_SINGLELINE},
      {taCenter, twEndEllipsis, true, DT_EXPANDTABS | DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS},
      {taRightJustify, twPathEllipsis, false,
       DT_EXPANDTABS | DT_RIGHT | DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX},
      {taLeftJustify, twWrap, true, DT_EXPANDTABS | DT_LEFT | DT_WORDBREAK},
  };
  // One label serves all cases, so each case sets all three properties and nothing carries over
  // from the one before.
  for (const Case& k : cases) {
    l->SetAlignment(k.a);
    l->SetWrapping(k.w);
    l->SetShowAccelChar(k.accel);
    // DT_HIDEPREFIX is masked out because Windows can hide accelerator underlines until the
    // keyboard is used, which none of the properties set here decides.
    EXPECT_EQ(l->GetTextFlags() & ~UINT(DT_HIDEPREFIX), k.expected);
  }
}

TEST_F(TextObjectTest, EveryControlRepaintsAfterASkinChange) {
  std::vector<TWinControl*> controls = {Make<TSbLabel>(), Make<TSbCheckBox>(), Make<TSbRadioButton>(),
                                        Make<TSbButton>(), Make<TSbSpeedButton>(), Make<TSbPanel>(),
                                        Make<TSbGroupBox>(), Make<TSbProgressBar>()};
  int y = 0;
  for (TWinControl* c : controls) {
    c->SetCaption(WideString(L"Tekst"));
    c->SetBounds(0, y, 120, 24);
    // Rows of 24 pixels, 26 apart, so no control covers another. The eighth ends at 7 * 26 + 24 =
    // 206, within the form's height of 300; a control that is covered or clipped away could have
    // an empty update region.
    y += 26;
  }
  // A hidden window collects no update region, so the form has to be on screen.
  form->Show();
  // Each name differs from the skin before it, starting from "Default", so every selection is a
  // real change.
  for (const char* skin : {"Leopard", "Office 2007 Blue", "Default"}) {
    SCOPED_TRACE(skin);
    for (TWinControl* c : controls) {
      c->Repaint();
      // Empties the update region, so that whatever is found after SelectSkin was caused by it.
      // Messages must not be processed in between, as painting would empty the region again.
      ValidateRect(c->Handle(), nullptr);
    }
    GetSkinManager()->SelectSkin(skin);
    for (TWinControl* c : controls) {
      SCOPED_TRACE(c->ClassName());
      // With no rectangle to fill, the call only tells whether anything is waiting to be painted;
      // FALSE leaves the background unerased.
      EXPECT_TRUE(GetUpdateRect(c->Handle(), nullptr, FALSE));
    }
  }
  // Caption and enabled changes repaint as well.
  for (TWinControl* c : controls) {
    SCOPED_TRACE(c->ClassName());
    ValidateRect(c->Handle(), nullptr);
    c->SetCaption(WideString(L"Nieuw \x4E2D"));
    EXPECT_TRUE(GetUpdateRect(c->Handle(), nullptr, FALSE));
    // Cleared again, or the region left by the caption would hide a missing repaint from
    // SetEnabled.
    ValidateRect(c->Handle(), nullptr);
    c->SetEnabled(false);
    EXPECT_TRUE(GetUpdateRect(c->Handle(), nullptr, FALSE));
  }
  form->Hide();
}

// A test form with every text object, painted in two skins and saved for a
// look; the two pictures differ and the hot button differs from a plain one.
TEST_F(TextObjectTest, GalleryOfTheControlsInTwoSkins) {
  form->SetColor(clBtnFace);
  int y = 8;
  // Places a control at the current height and moves y on by its height and a gap of 6: the first
  // label starts at 8, the next control at 8 + 17 + 6 = 31.
  auto place = [&](TControl* c, int x, int w, int h) {
    c->SetBounds(x, y, w, h);
    y += h + 6;
  };
  auto* label = Make<TSbLabel>();
  label->SetCaption(WideString(L"&Label met \x4E2D\x0436"));
  place(label, 8, 200, 17);
  auto* under = Make<TSbLabel>();
  under->SetCaption(WideString(L"Onderstreept, afgebroken label"));
  under->SetUnderline(true);
  // Keeps the label at the 150 pixels given below instead of growing with its text, so that the
  // end ellipsis has something to shorten.
  under->SetAutoSize(false);
  under->SetWrapping(twEndEllipsis);
  place(under, 8, 150, 18);
  auto* check = Make<TSbCheckBox>();
  check->SetCaption(WideString(L"Aangevinkt"));
  check->SetChecked(true);
  place(check, 8, 150, 17);
  auto* grayed = Make<TSbCheckBox>();
  grayed->SetCaption(WideString(L"Grijs"));
  grayed->SetState(cbGrayed);
  place(grayed, 8, 150, 17);
  auto* radio = Make<TSbRadioButton>();
  radio->SetCaption(WideString(L"Keuze een"));
  radio->SetChecked(true);
  place(radio, 8, 150, 17);
  auto* radio2 = Make<TSbRadioButton>();
  radio2->SetCaption(WideString(L"Keuze twee (uit)"));
  radio2->SetEnabled(false);
  place(radio2, 8, 150, 17);
  auto* button = Make<TSbButton>();
  button->SetCaption(WideString(L"&Opslaan"));
  button->SetDefault(true);
  place(button, 8, 90, 25);
  auto* hot = Make<TSbButton>();
  hot->SetCaption(WideString(L"Heet"));
  // The message alone makes the button hot; the real pointer is not involved.
  hot->Perform(CM_MOUSEENTER, 0, 0);
  place(hot, 8, 90, 25);
  auto* speed = Make<TSbSpeedButton>();
  speed->SetCaption(WideString(L"S"));
  speed->SetFlat(true);
  speed->SetGroupIndex(1);
  speed->SetChecked(true);
  place(speed, 8, 23, 22);
  auto* disabled = Make<TSbButton>();
  disabled->SetCaption(WideString(L"Uit"));
  disabled->SetEnabled(false);
  place(disabled, 8, 90, 25);
  EXPECT_TRUE(hot->PointerInside());

  // Selects the skin, paints the form into a bitmap, saves it and returns the pixels row by row.
  // The form is never shown in this test. Only the left 220 columns are read, which is enough for
  // the widest control, ending at 8 + 200 = 208.
  auto paint = [&](const char* skin, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    TBitmap bitmap;
    PaintInto(form, bitmap);
    SaveAsPng(bitmap, file);
    std::vector<TColor> pixels;
    for (int py = 0; py < bitmap.Height(); ++py)
      for (int px = 0; px < 220; ++px) pixels.push_back(bitmap.Canvas()->Pixels(px, py));
    return pixels;
  };
  const auto plain = paint("Default", "text_objects_Default.png");
  const auto skinned = paint("Leopard", "text_objects_Leopard.png");
  // One differing pixel is enough to pass, so this shows that the skin has an effect, not that
  // each control looks right; the saved pictures are there for that.
  EXPECT_NE(plain, skinned);
}

}  // namespace
