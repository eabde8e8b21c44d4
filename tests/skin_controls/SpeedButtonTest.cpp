// The skinned speed button: clicks, groups, repeat, looks, morph.
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

using Btn = TskSkinSpeedButton;

// Coordinates are the button's own. The default 5,5 lies inside every button these tests press, so
// a plain call is a press over the button.
void PressButton(Btn* b, int x = 5, int y = 5) { b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
// A point outside the button, passed here, makes the release happen elsewhere while the press
// stays over it.
void ReleaseButton(Btn* b, int x = 5, int y = 5) { b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
void ClickOn(Btn* b) {
  PressButton(b);
  ReleaseButton(b);
}

}  // namespace

TEST_F(SkinControlsTest, SpeedButtonDefaults) {
  auto* b = Make<Btn>();
  EXPECT_EQ(25, b->Width());
  EXPECT_EQ(25, b->Height());
  EXPECT_EQ("toolbutton", b->SkinDataName());
  EXPECT_EQ(-1, b->Margin());
  EXPECT_EQ(1, b->Spacing());
  EXPECT_EQ(100, b->RepeatInterval());
  EXPECT_TRUE(b->ShowCaption());
  b->SetMargin(-2);  // below -1: refused
  EXPECT_EQ(-1, b->Margin());
  // Toggling the caption applies one of the two stored widths. 25 is also the default width, so
  // the first check would pass without any resizing; the return to 60 is what proves the switch.
  b->SetWidthWithCaption(60);
  b->SetWidthWithoutCaption(25);
  b->SetShowCaption(false);
  EXPECT_EQ(25, b->Width());
  b->SetShowCaption(true);
  EXPECT_EQ(60, b->Width());
}

TEST_F(SkinControlsTest, SpeedButtonClicksOnReleaseOverIt) {
  auto* b = Make<Btn>();
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  PressButton(b);
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(0, clicks);
  ReleaseButton(b);
  EXPECT_EQ(1, clicks);
  EXPECT_FALSE(b->Down());
  PressButton(b);
  // The point is outside the 25 x 25 button: the release ends the pressed state but must not count
  // as a click.
  ReleaseButton(b, 100, 100);  // released elsewhere: nothing
  EXPECT_EQ(1, clicks);
  EXPECT_FALSE(b->Down());
  b->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  b->Perform(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(1, clicks);
}

// Each case builds fresh buttons, clicks them in the listed order and checks both down states
// after every step. A bystander in group 2 starts down and must still be down at the end, so a
// group's clicks stay within that group.
TEST_F(SkinControlsTest, SpeedButtonGroups) {
  struct Case {
    bool allowAllUp;
    // Steps: which button (0, 1) is clicked; expected down states and clicks after it.
    std::vector<int> clicks;
    // First is the left button, second the right one. The loop indexes this by the step number, so
    // it needs an entry for each entry in clicks.
    std::vector<std::pair<bool, bool>> downs;
    // Counts OnClick calls, not mouse clicks: in the first case the third click lands on a button
    // already down and fires nothing, so three clicks give 2. With AllowAllUp the click that
    // releases a button counts too.
    int clickCount;
  } cases[] = {
      {false, {0, 1, 1}, {{true, false}, {false, true}, {false, true}}, 2},  // a second click keeps it down
      {true, {0, 0}, {{true, false}, {false, false}}, 2},                   // AllowAllUp releases it
      {true, {0, 1}, {{true, false}, {true, true}}, 2},                     // others stay down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowAllUp);
    Btn* buttons[2] = {Make<Btn>(0, 0), Make<Btn>(30, 0)};
    auto* other = Make<Btn>(60, 0);  // another group
    other->SetGroupIndex(2);
    other->SetDown(true);
    int clicks = 0;
    for (Btn* b : buttons) {
      b->SetGroupIndex(1);
      b->SetAllowAllUp(c.allowAllUp);
      // The handler refers to this iteration's counter, so the buttons must not outlive it; they
      // are deleted at the end of the loop body.
      b->OnClick = [&](TObject*) { ++clicks; };
    }
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      ClickOn(buttons[c.clicks[i]]);
      EXPECT_EQ(c.downs[i].first, buttons[0]->Down()) << i;
      EXPECT_EQ(c.downs[i].second, buttons[1]->Down()) << i;
    }
    EXPECT_EQ(c.clickCount, clicks);
    EXPECT_TRUE(other->Down());
    // Buttons left on the form would still be in group 1 when the next case makes its own pair.
    for (Btn* b : buttons) delete b;
    delete other;
  }
}

TEST_F(SkinControlsTest, SpeedButtonRepeat) {
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* b = Make<Btn>();
  b->SetRepeatMode(true);
  b->SetRepeatInterval(100);
  std::vector<DWORD> at;
  b->OnClick = [&](TObject*) { at.push_back(clock.now); };
  // The mouse has to be over the button for the repeat to run; the leave and enter below pause and
  // resume it.
  b->Perform(CM_MOUSEENTER);
  PressButton(b);
  const DWORD start = clock.now;
  // 80 polls of 10 ms cover 800 ms, so the click due at start + 800 falls on the very last one.
  // The press itself records nothing.
  for (int i = 0; i < 80; ++i) {
    clock.now += 10;
    b->RepeatTimer()->Poll();
  }
  // First after 500 + 100, then every 100 while the mouse stays over it.
  EXPECT_EQ((std::vector<DWORD>{start + 600, start + 700, start + 800}), at);
  // Off the button the clicks pause; back on they resume.
  b->Perform(CM_MOUSELEAVE);
  // Three whole periods pass off the button and the count stays at 3.
  clock.now += 300;
  b->RepeatTimer()->Poll();
  EXPECT_EQ(3u, at.size());
  b->Perform(CM_MOUSEENTER);
  // One period after coming back gives exactly one click: the time spent away is not made up.
  clock.now += 100;
  b->RepeatTimer()->Poll();
  EXPECT_EQ(4u, at.size());
  // Once more when released over it, then no more.
  ReleaseButton(b);
  EXPECT_EQ(5u, at.size());
  clock.now += 1000;
  b->RepeatTimer()->Poll();
  EXPECT_EQ(5u, at.size());
}

TEST_F(SkinControlsTest, SpeedButtonDefaultLooksAndPaintEvent) {
  auto* b = Make<Btn>(0, 0, 40, 25);
  auto plain = PaintControl(b);
  EXPECT_EQ(Rgb(clBtnShadow), plain->At(0, 10));
  EXPECT_EQ(Rgb(clBtnFace), plain->At(20, 3));
  b->Perform(CM_MOUSEENTER);
  auto hot = PaintControl(b);
  EXPECT_EQ(RGB(0, 0, 128), hot->At(0, 10));
  EXPECT_EQ(RGB(182, 189, 210), hot->At(20, 3));
  // The same face pixel is read idle, hot and pressed, so the three looks are told apart by colour
  // alone.
  PressButton(b);
  auto pressed = PaintControl(b);
  EXPECT_EQ(RGB(133, 147, 181), pressed->At(20, 3));
  ReleaseButton(b);
  // Back to the idle look, or the comparisons with the first picture below would differ for
  // reasons other than the caption.
  b->Perform(CM_MOUSELEAVE);
  // OnPaint answering false leaves only the face: the caption is not drawn.
  b->SetCaption("WWW");
  auto withCaption = PaintControl(b);
  // Shows that the caption does change pixels; without this the equality at the end would prove
  // nothing. The size is 40 x 25 pixels of 4 bytes.
  EXPECT_NE(0, memcmp(plain->Bits(), withCaption->Bits(), 40 * 25 * 4));
  b->OnPaint = [](TObject*, TCanvas*, RECT, bool, bool, bool& drawDefault) { drawDefault = false; };
  auto faceOnly = PaintControl(b);
  EXPECT_EQ(0, memcmp(plain->Bits(), faceOnly->Bits(), 40 * 25 * 4));
}

TEST_F(SkinControlsTest, SpeedButtonFlatShowsTheParent) {
  form->SetColor(clNavy);
  auto* b = Make<Btn>(10, 10, 40, 25);
  b->SetFlat(true);
  b->SetCaption("A");
  TestDib dib(100, 60);
  // The whole form is painted, not the button alone, because only then is there a parent behind
  // the button to show through. Points are form coordinates: the button's corner is at 10,10.
  form->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  EXPECT_EQ(Rgb(clNavy), dib.At(11, 11));  // no frame, no face: the parent shows
  b->Perform(CM_MOUSEENTER);                // hot: the full look
  form->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  EXPECT_EQ(RGB(0, 0, 128), dib.At(10, 20));
  EXPECT_EQ(RGB(182, 189, 210), dib.At(12, 12));
}

TEST_F(SkinControlsTest, SpeedButtonSkinnedLooksAndFontColours) {
  LoadedSkin skin;
  auto* b = Make<Btn>(0, 0, 40, 40);
  b->SetSkinData(skin.data);
  EXPECT_EQ(20, b->Width());  // the fixed record's size
  std::vector<TColor> colours;
  // Runs during painting, after the font is set, so the last entry is the text colour of the
  // latest paint.
  b->OnPaint = [&](TObject*, TCanvas* c, RECT, bool, bool, bool&) { colours.push_back(c->Font()->Color()); };
  auto dib = PaintControl(b);
  EXPECT_EQ(Rgb(clLime), dib->At(10, 10));
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(static_cast<TColor>(255), colours.back());
  // The record gives 255 for both the normal and the disabled font colour, which would make the
  // two states look alike; gray is used instead.
  b->SetEnabled(false);
  PaintControl(b);
  EXPECT_EQ(static_cast<TColor>(RGB(128, 128, 128)), colours.back());  // equal to fontcolor: gray
  b->SetEnabled(true);
  // Hover morphs in steps of 0.2 on the 20 ms timer.
  TSeamGuard guard;
  FakeClock clock(guard);
  b->Perform(CM_MOUSEENTER);
  EXPECT_TRUE(b->MorphTimer()->Active());
  std::vector<double> factors;
  // Five ticks of 0.2 reach 1.0 and the timer stops itself. The limit of 8 keeps a timer that
  // fails to stop from hanging the test, and the size check below then catches it.
  for (int i = 0; i < 8 && b->MorphTimer()->Active(); ++i) {
    clock.now += 20;
    b->MorphTimer()->Poll();
    factors.push_back(b->MorphFactor());
    // The second tick, factor 0.4: red should be near 51 and green near 153.
    if (i == 1) {
      auto mid = PaintControl(b);
      SaveDib(*mid, "speedbutton_morph.png");
      // 0.4 of the way from lime to maroon on the left half.
      EXPECT_NEAR(0.4 * 128, GetRValue(mid->At(3, 10)), 2);
      EXPECT_NEAR(0.6 * 255, GetGValue(mid->At(3, 10)), 2);
    }
  }
  ASSERT_EQ(5u, factors.size());
  EXPECT_NEAR(0.2, factors[0], 1e-9);
  EXPECT_DOUBLE_EQ(1.0, factors.back());
  dib = PaintControl(b);
  // The active picture is maroon for x below 10 and olive from 10 on, hence one sample in each
  // half.
  EXPECT_EQ(Rgb(clMaroon), dib->At(3, 10));
  EXPECT_EQ(Rgb(clOlive), dib->At(15, 10));
  EXPECT_EQ(static_cast<TColor>(65280), colours.back());  // active font colour
  b->Perform(CM_MOUSELEAVE);
  for (int i = 0; i < 8 && b->MorphTimer()->Active(); ++i) {
    clock.now += 20;
    b->MorphTimer()->Poll();
  }
  // The comparison leaves practically no tolerance around zero, so the way back must end on zero
  // itself and not on a rounding remainder.
  EXPECT_DOUBLE_EQ(0.0, b->MorphFactor());
  // Without the skin's effects the look changes at once.
  skin.data->EnableSkinEffects = false;
  b->Perform(CM_MOUSEENTER);
  EXPECT_FALSE(b->MorphTimer()->Active());
  dib = PaintControl(b);
  EXPECT_EQ(Rgb(clMaroon), dib->At(3, 10));
}

TEST_F(SkinControlsTest, SpeedButtonImagesMenuHook) {
  // Stands in for the menu's image source and counts how often painting asks it. The conditions
  // are added one at a time: menu, hook, then the button's own flag.
  struct Hook : TskImagesMenuHook {
    bool SelectedItem(TComponent*, TCustomImageList*&, int&, WideString& caption) override {
      caption = L"Menu";
      ++asked;
      return true;
    }
    int asked = 0;
  } hook;
  auto* menu = new TComponent(form);
  auto* b = Make<Btn>(0, 0, 60, 25);
  b->SetSkinImagesMenu(menu);
  PaintControl(b);
  EXPECT_EQ(0, hook.asked);  // no hook yet: the button's own content
  SetImagesMenuHook(&hook);
  PaintControl(b);
  EXPECT_EQ(0, hook.asked);  // UseImagesMenuImage off
  b->SetUseImagesMenuImage(true);
  PaintControl(b);
  EXPECT_EQ(1, hook.asked);
  // The hook is a local object, so it is unregistered before it goes out of scope.
  SetImagesMenuHook(nullptr);
  delete menu;
  // Deleting the menu must clear the button's pointer to it.
  EXPECT_EQ(nullptr, b->SkinImagesMenu());
}

TEST_F(SkinControlsTest, SpeedButtonFrameAnimation) {
  LoadedSkin skin;
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* b = Make<Btn>(0, 0, 20, 20);
  b->SetSkinDataName("animbutton");
  b->SetSkinData(skin.data);
  b->Perform(CM_MOUSEENTER);
  ASSERT_TRUE(b->AnimateTimer()->Active());
  const COLORREF frames[3] = {Rgb(clFuchsia), Rgb(clNavy), Rgb(clGray)};
  for (int i = 0; i < 3; ++i) {
    clock.now += 30;
    b->AnimateTimer()->Poll();
    // Frame numbers start at 1, so the first tick shows frame 1, the top picture of the stack.
    EXPECT_EQ(i + 1, b->AnimateFrame());
    EXPECT_EQ(frames[i], PaintControl(b)->At(10, 10)) << i;
  }
  // Three frames take three ticks; the fourth ends the run.
  clock.now += 30;
  b->AnimateTimer()->Poll();
  EXPECT_FALSE(b->AnimateTimer()->Active());
  EXPECT_EQ(Rgb(clLime), PaintControl(b)->At(10, 10));  // the record's own active look
  // Leaving runs the frames backwards, in place of the normal picture.
  b->Perform(CM_MOUSELEAVE);
  clock.now += 30;
  b->AnimateTimer()->Poll();
  EXPECT_EQ(3, b->AnimateFrame());
  EXPECT_EQ(Rgb(clGray), PaintControl(b)->At(10, 10));
  // Enough ticks for frames 2 and 1 and the end of the run.
  for (int i = 0; i < 4; ++i) {
    clock.now += 30;
    b->AnimateTimer()->Poll();
  }
  EXPECT_FALSE(b->AnimateTimer()->Active());
  EXPECT_EQ(Rgb(clLime), PaintControl(b)->At(10, 10));
  // A flat button has no frame animation.
  b->SetFlat(true);
  b->Perform(CM_MOUSEENTER);
  EXPECT_FALSE(b->AnimateTimer()->Active());
}

TEST_F(SkinControlsTest, SpeedButtonAcceleratorClicks) {
  auto* b = Make<Btn>(0, 0, 60, 25);
  b->SetCaption("&Drie");
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_EQ(0, b->Perform(CM_DIALOGCHAR, 'd'));  // the form is not showing
  form->Show();
  EXPECT_EQ(1, b->Perform(CM_DIALOGCHAR, 'd'));
  EXPECT_EQ(0, b->Perform(CM_DIALOGCHAR, 'x'));
  b->SetEnabled(false);
  // The letter matches the caption even in case, so only the disabled state can refuse it.
  EXPECT_EQ(0, b->Perform(CM_DIALOGCHAR, 'D'));
  EXPECT_EQ(1, clicks);
  form->Hide();
}

TEST_F(SkinControlsTest, SpeedButtonTakesItsActionsImage) {
  auto* images = new TImageList(form);
  images->SetSize(16, 16);
  auto red = MakePicture(16, 16, Solid(clRed));
  images->Add(red.get(), nullptr);
  auto* list = new TActionList(form);
  list->SetImages(images);
  auto* action = new TAction(form);
  action->SetActionList(list);
  action->SetImageIndex(0);
  action->SetCaption("Doe");
  auto* b = Make<Btn>(0, 0, 60, 25);
  b->SetAction(action);
  EXPECT_EQ("Doe", b->Caption());
  ASSERT_FALSE(b->Glyph()->Empty());
  EXPECT_EQ(16, b->Glyph()->Width());
  // The middle pixel shows that the image itself was copied, not just its size.
  EXPECT_EQ(Rgb(clRed), static_cast<COLORREF>(ColorToRGB(b->Glyph()->Canvas()->Pixels(8, 8))));
  // A glyph of its own is kept.
  auto* own = Make<Btn>(0, 30, 60, 25);
  auto blue = MakePicture(8, 8, Solid(clBlue));
  own->SetGlyph(blue.get());
  // The glyph is set before the action; a width of 16 here would mean the action's image had
  // replaced it.
  own->SetAction(action);
  EXPECT_EQ(8, own->Glyph()->Width());
}
