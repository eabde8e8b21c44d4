#include <gtest/gtest.h>

#include "framework/base/Guards.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/HintOnScreen.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class HintTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    savedClass = Application->HintWindowClass();
    Application->SetMainForm(form);
    hint = new TskSkinHint(form);
    window = new TskSkinHintWindow(nullptr);
  }
  void TearDown() override {
    delete window;
    Application->SetMainForm(nullptr);
    SkinFormTest::TearDown();
    Application->SetHintWindowClass(savedClass);
    Application->OnShowHint = TShowHintEvent();
  }
  // A hint skin: a 30 x 20 frame, teal border 3 wide around a yellow client.
  static SkinDescription HintSkin() {
    SkinDescription d;
    d.ActivePicture("hint.bmp");
    d.Section("HINTWINDOW", {{"windowpictureindex", "0"}, {"lefttoppoint", "3,3"}, {"righttoppoint", "27,3"},
                             {"leftbottompoint", "3,17"}, {"rightbottompoint", "27,17"}, {"clientrect", "3,3,27,17"},
                             {"fontname", "Arial"}, {"fontheight", "14"}, {"fontcolor", "128"}});
    return d;
  }
  // The hint skin in data, handed to the component, and a 16 x 16 red
  // picture in images for a hint's title.
  void UseTitledHintSkin(TskSkinData& data, TImageList& images) {
    TestSkin files(HintSkin().Text());
    files.AddPicture("hint.bmp", 30, 20,
                     [](int x, int y) { return (x < 3 || x >= 27 || y < 3 || y >= 17) ? clTeal : clYellow; });
    auto store = files.Pack();
    data.LoadPackedSkin(store.get());
    hint->SetSkinData(&data);
    images.SetWidth(16);
    images.SetHeight(16);
    auto pic = MakePicture(16, 16, Solid(clRed));
    images.Add(pic.get(), nullptr);
  }
  TClass savedClass = nullptr;
  TskSkinHint* hint = nullptr;
  TskSkinHintWindow* window = nullptr;
};

TEST_F(HintTest, CreatingTheComponentSwitchesTheApplicationsHintWindow) {
  EXPECT_EQ(Application->HintWindowClass(), TskSkinHintWindow::StaticClass());
  EXPECT_EQ(Application->HintShortPause(), 100);
  EXPECT_TRUE(static_cast<bool>(Application->OnShowHint));
  EXPECT_EQ(FindActiveSkinHint(), hint);
  // A second active one clears the first; one on another form is never found.
  auto* second = new TskSkinHint(form);
  second->SetActive(true);
  EXPECT_FALSE(hint->Active());
  EXPECT_EQ(FindActiveSkinHint(), second);
  TForm other(nullptr);
  auto* elsewhere = new TskSkinHint(&other);  // active from its creation
  EXPECT_TRUE(elsewhere->Active());
  EXPECT_EQ(FindActiveSkinHint(), second);
  // Freed, a component withdraws its hook.
  delete elsewhere;
  EXPECT_FALSE(static_cast<bool>(Application->OnShowHint));
}

TEST_F(HintTest, WithoutAnActiveComponentNothingShows) {
  hint->SetActive(false);
  window->ActivateHint(RECT{100, 100, 100, 100}, "Tekst");
  EXPECT_FALSE(window->HandleAllocated() && IsWindowVisible(window->Handle()));
}

TEST_F(HintTest, LineSeparators) {
  struct Case {
    const wchar_t* text;
    const wchar_t* separator;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Eerste@Tweede", L"@", L"Eerste\n\rTweede"},
      {L"a@b@c", L"@", L"a\n\rb\n\rc"},
      {L"a@b", L"", L"a@b"},
      {L"a\nb", L"\n", L"a\n\rb"},  // a separator matching its own replacement does not loop
      {L"x||y", L"||", L"x\n\ry"},
      {L"Łódź@Ζωή", L"@", L"Łódź\n\rΖωή"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceLineSeparators(c.text, c.separator), c.expected) << c.text;
}

TEST_F(HintTest, DefaultLookMeasuresTextPlusFourAndPaintsOnInfoColours) {
  window->ActivateHint(RECT{100, 100, 100, 100}, "Eerste@Tweede regel");
  ASSERT_TRUE(IsWindowVisible(window->Handle()));
  TBitmap b;
  b.SetSize(1, 1);
  b.Canvas()->Font()->Assign(hint->DefaultFont());
  RECT r{0, 0, 0, 0};
  b.Canvas()->TextWidth("");  // selects the font
  DrawTextA(b.Canvas()->Handle(), "Eerste\n\rTweede regel", -1, &r, DT_CALCRECT);
  EXPECT_EQ(window->Width(), RectWidth(r) + 4);
  EXPECT_EQ(window->Height(), RectHeight(r) + 4);
  EXPECT_EQ(window->Left(), 100);
  EXPECT_GT(window->Height(), 2 * b.Canvas()->TextHeight("E"));  // two lines
  EXPECT_FALSE(GetWindowLongA(window->Handle(), GWL_STYLE) & WS_BORDER);
  TestDib dib(window->Width(), window->Height());
  window->DrawWindow(dib.Dc());
  GdiFlush();
  EXPECT_EQ(dib.At(0, 0), static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(dib.At(1, 1), static_cast<COLORREF>(ColorToRGB(clInfoBk)));
}

TEST_F(HintTest, PlacementKeepsTheHintOnTheWorkArea) {
  RECT area;
  GetMonitorWorkArea(form->Handle(), true, area);
  window->ActivateHint(RECT{area.right - 5, area.bottom - 5, 0, 0}, "Een hint aan de rand");
  const int w = window->Width(), h = window->Height();
  EXPECT_EQ(window->Left(), area.right - 5 - (w + 2));
  EXPECT_EQ(window->Top(), area.bottom - 5 - (h + 2));
}

// The skin and then the skinned-hint component freed while a skinned form
// and a hint are on the screen: the form falls back to the
// default frame, the hint to the plain look and then away; the paints that
// follow touch nothing freed (test_skin_form_heap runs it under Wine's heap checks).
TEST_F(HintTest, FreeingTheSkinAndTheHintUnderAShownFormAndHintLeavesNothingBehind) {
  SkinDescription d = HintSkin();
  d.Picture("picture", "frame.bmp");
  PlainFrameGeometry(d);
  TestSkin files(d.Text());
  files.AddPicture("hint.bmp", 30, 20,
                   [](int x, int y) { return (x < 3 || x >= 27 || y < 3 || y >= 17) ? clTeal : clYellow; });
  files.AddPicture("frame.bmp", 200, 120, FormFramePixel);
  auto store = files.Pack();
  auto* data = new TskSkinData(nullptr);
  data->LoadPackedSkin(store.get());
  hint->SetSkinData(data);
  skinForm->SetSkinData(data);
  skinForm->SetSkinHint(hint);
  skinForm->ShowObjectHint = true;
  form->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(skinForm->Skinned());
  // A hint window of the kind the application makes for its hints.
  TskSkinHintWindow* shown = window;
  shown->ActivateHint(RECT{150, 150, 150, 150}, "Tekst");
  ASSERT_TRUE(IsWindowVisible(shown->Handle()));
  ASSERT_EQ(shown->SkinInUse, data);
  ASSERT_EQ(shown->ActiveSkinHint, hint);
  const auto repaint = [&] {
    for (HWND h : {form->Handle(), shown->Handle()})
      RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    Application->ProcessMessages();
  };

  delete data;
  EXPECT_EQ(hint->SkinData(), nullptr);
  EXPECT_EQ(shown->SkinInUse, nullptr);
  EXPECT_FALSE(shown->HasRegion());
  EXPECT_TRUE(IsWindowVisible(shown->Handle())) << "the hint stays, in its plain look";
  EXPECT_FALSE(skinForm->Skinned());
  repaint();
  TestDib dib(shown->Width(), shown->Height());
  shown->DrawWindow(dib.Dc());
  GdiFlush();
  EXPECT_EQ(dib.At(0, 0), static_cast<COLORREF>(ColorToRGB(clBtnShadow))) << "the plain hint's frame";

  delete hint;
  hint = nullptr;
  EXPECT_EQ(shown->ActiveSkinHint, nullptr);
  EXPECT_EQ(skinForm->SkinHint(), nullptr);
  EXPECT_FALSE(IsWindowVisible(shown->Handle()));
  repaint();
  // With no skinned-hint component left nothing shows.
  shown->ActivateHint(RECT{150, 150, 150, 150}, "Tekst");
  EXPECT_FALSE(IsWindowVisible(shown->Handle()));
}

// The components a skinned form points to may live on another form (one
// that holds the application's skin, hint and menus). Freeing that form
// clears every link, also the skin's when one skin served as the form's and
// the menus' skin and the menus' link was dropped first; the form then goes
// on without them (test_skin_form_heap runs it under Wine's heap checks).
TEST_F(HintTest, FreeingComponentsOnAnotherFormClearsTheLinksToThem) {
  SkinDescription d = HintSkin();
  d.Picture("picture", "frame.bmp");
  PlainFrameGeometry(d);
  TestSkin files(d.Text());
  files.AddPicture("hint.bmp", 30, 20, [](int, int) { return clYellow; });
  files.AddPicture("frame.bmp", 200, 120, FormFramePixel);
  auto store = files.Pack();
  auto* other = new TForm(nullptr);
  auto* data = new TskSkinData(other);
  data->LoadPackedSkin(store.get());
  auto* otherHint = new TskSkinHint(other);
  otherHint->SetActive(false);
  hint->SetActive(true);
  auto* systemMenu = new TPopupMenu(other);
  auto* bar = new TskSkinStatusBar(other);
  auto* images = new TImageList(other);
  skinForm->SetSkinData(data);
  skinForm->SetMenusSkinData(data);
  skinForm->SetMenusSkinData(nullptr);
  skinForm->SetSkinHint(otherHint);
  skinForm->SetSystemMenu(systemMenu);
  skinForm->SetStatusBar(bar);
  skinForm->SetQuickImageList(images);
  skinForm->QuickButtons()->Add();
  skinForm->ShowObjectHint = true;
  form->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(skinForm->Skinned());

  delete other;
  EXPECT_EQ(skinForm->SkinData(), nullptr);
  EXPECT_EQ(skinForm->SkinHint(), nullptr);
  EXPECT_EQ(skinForm->SystemMenu(), nullptr);
  EXPECT_EQ(skinForm->StatusBar(), nullptr);
  EXPECT_EQ(skinForm->QuickImageList(), nullptr);
  EXPECT_FALSE(skinForm->Skinned());
  // What used them: the hover over a caption button with its hint, the
  // caption's hit test, the system menu, maximize and restore.
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  Application->ProcessMessages();
  for (int i = 0; i < skinForm->ObjectCount(); ++i) {
    const RECT r = skinForm->Object(i)->ObjectRect;
    skinForm->TestActive(r.left + 1, r.top + 1, true);
  }
  skinForm->TestActive(-1, -1, false);
  EXPECT_GT(skinForm->GetSystemMenuItems()->Count(), 0);
  skinForm->SetSkinWindowState(wsMaximizedState);
  skinForm->SetSkinWindowState(wsNormalState);
  Application->ProcessMessages();
}

// A control's wide hint and hint title reach the hint window with their
// letters (the application hands it the ANSI hint); ANSI callers see the
// narrowed title, and writing that back keeps the wide one.
TEST_F(HintTest, AWideHintAndTitleKeepTheirLetters) {
  auto* control = new TskSkinControl(form);
  const WideString title = L"\u0396\u03C9\u03AE", text = L"\u0141\u00F3d\u017A|lang";
  control->SetHintTitle(title);
  control->SetHint(text);
  const AnsiString narrowed = control->HintTitle();
  EXPECT_NE(AnsiToWide(narrowed), title);
  control->SetHintTitle(narrowed);
  EXPECT_EQ(control->WideHintTitle(), title);
  control->SetHintTitle(AnsiString("Titel"));
  EXPECT_EQ(control->WideHintTitle(), L"Titel");
  control->SetHintTitle(title);
  AnsiString shown = GetShortHint(control->Hint());
  bool canShow = true;
  THintInfo info;
  info.HintControl = control;
  Application->OnShowHint(shown, canShow, info);
  EXPECT_EQ(hint->CurrentTitle, title);
  window->ActivateHint(RECT{200, 200, 200, 200}, shown);
  EXPECT_EQ(window->WideCaption(), L"\u0141\u00F3d\u017A");
  // A shortcut the application adds after the hint stays.
  window->ActivateHint(RECT{200, 200, 200, 200}, shown + " (Ctrl+S)");
  EXPECT_EQ(window->WideCaption(), L"\u0141\u00F3d\u017A (Ctrl+S)");
  // A handler that changed the text shows its text.
  window->ActivateHint(RECT{200, 200, 200, 200}, "Anders");
  EXPECT_EQ(window->WideCaption(), L"Anders");
}

TEST_F(HintTest, SkinnedTitledHintWithImage) {
  TskSkinData data;
  TImageList images(nullptr);
  UseTitledHintSkin(data, images);
  // A skinned control's title and picture reach the hint through the show-hint hook.
  auto* control = new TskSkinControl(form);
  control->SetHintTitle("Titel");
  control->SetHintImageList(&images);
  control->SetHintImageIndex(0);
  AnsiString text = "Uitleg@op twee regels";
  bool canShow = true;
  THintInfo info;
  info.HintControl = control;
  Application->OnShowHint(text, canShow, info);
  EXPECT_EQ(hint->CurrentTitle, L"Titel");
  window->ActivateHint(RECT{200, 200, 200, 200}, text);
  EXPECT_TRUE(window->TitledMode);
  EXPECT_EQ(window->SkinInUse, &data);
  EXPECT_GT(window->Width(), 16 + 10);
  TestDib dib(window->Width(), window->Height());
  window->DrawWindow(dib.Dc());
  GdiFlush();
  std::vector<uint32_t> px(dib.Bits(), dib.Bits() + dib.Width() * dib.Height());
  SavePng("hint_skinned.png", dib.Width(), dib.Height(), px.data());
  EXPECT_EQ(dib.At(1, 1), static_cast<COLORREF>(ColorToRGB(clTeal)));
  EXPECT_EQ(dib.At(window->Width() - 2, window->Height() - 2), static_cast<COLORREF>(ColorToRGB(clTeal)));
  // The picture below the title, at the client's left + 5.
  int red = 0;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) red += dib.At(x, y) == RGB(255, 0, 0) ? 1 : 0;
  EXPECT_EQ(red, 16 * 16);
  // A plain control gives the plain look again.
  info.HintControl = form;
  Application->OnShowHint(text, canShow, info);
  window->ActivateHint(RECT{200, 200, 200, 200}, text);
  EXPECT_FALSE(window->TitledMode);
  hint->SetSkinData(nullptr);
}

// The same title and picture for a windowless control (a skinned speed
// button) under the real pointer: its form, whose hint is empty, does not
// take the hint over, and the skinned hint shows both on the screen.
TEST_F(HintTest, AWindowlessControlsTitleAndPictureShowUnderThePointer) {
  TskSkinData data;
  TImageList images(nullptr);
  UseTitledHintSkin(data, images);
  form->SetBounds(60, 60, 420, 300);
  form->SetShowHint(true);
  auto* button = new TskSkinSpeedButton(form);
  button->SetParent(form);
  button->SetBounds(20, 20, 80, 40);
  button->SetHint("Uitleg@op twee regels");
  button->SetShowHint(true);
  button->SetHintTitle("Titel");
  button->SetHintImageList(&images);
  button->SetHintImageIndex(0);
  auto unhook = ScopeExit([&] { hint->SetSkinData(nullptr); });  // before data goes
  TQuickHintPauses pauses;
  ShowInFront(form);
  MoveMouseTo(ScreenPointOf(button, 40, 20));
  auto* shown = dynamic_cast<TskSkinHintWindow*>(WaitForShownHint());
  ASSERT_NE(shown, nullptr) << "the skinned hint shows";
  EXPECT_EQ(hint->CurrentTitle, L"Titel");
  EXPECT_TRUE(shown->TitledMode);
  EXPECT_EQ(shown->SkinInUse, &data);
  TRootPicture shot("hint_skinned_windowless.png");
  ASSERT_TRUE(shot.Ok());
  RECT r;
  GetWindowRect(shown->Handle(), &r);
  EXPECT_EQ(shot.AtScreen(POINT{r.left + 1, r.top + 1}), static_cast<COLORREF>(ColorToRGB(clTeal)));
  int red = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) red += shot.AtScreen(POINT{x, y}) == RGB(255, 0, 0) ? 1 : 0;
  EXPECT_EQ(red, 16 * 16) << "the picture beside the title";
}

TEST_F(HintTest, DelayedHintShowsAfterThePauseAndHidesAfterTheHidePause) {
  Application->SetHintPause(500);
  Application->SetHintHidePause(2500);
  hint->ShowDelayedHint("Later");
  TskSkinHintWindow* own = hint->OwnHintWindow();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(Step(hint->HintTimer(), 499));
  EXPECT_FALSE(own->HandleAllocated() && IsWindowVisible(own->Handle()));
  EXPECT_TRUE(Step(hint->HintTimer(), 1));
  ASSERT_TRUE(IsWindowVisible(own->Handle()));
  EXPECT_EQ(own->Caption(), "Later");
  EXPECT_FALSE(Step(hint->HintTimer(), 2499));
  EXPECT_TRUE(Step(hint->HintTimer(), 1));
  EXPECT_FALSE(IsWindowVisible(own->Handle()));
  EXPECT_FALSE(hint->HintTimer()->Active());
  // Hiding cancels a hint still waiting.
  hint->ShowDelayedHint("Nooit");
  hint->HideDelayedHint();
  EXPECT_FALSE(Step(hint->HintTimer(), 1000));
}

TEST_F(HintTest, AlphaBlendTogglesTheLayeredStyleOnlyOnChange) {
  hint->AlphaBlend = true;
  hint->AlphaBlendValue = 180;
  window->ActivateHint(RECT{100, 100, 100, 100}, "Doorschijnend");
  EXPECT_TRUE(GetWindowLongA(window->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(window->LastAlphaBlend);
  EXPECT_EQ(window->LastAlphaBlendValue, 180);
  hint->AlphaBlend = false;
  window->ActivateHint(RECT{100, 100, 100, 100}, "Dekkend");
  EXPECT_FALSE(GetWindowLongA(window->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
}

}  // namespace
}  // namespace kelnor::test
