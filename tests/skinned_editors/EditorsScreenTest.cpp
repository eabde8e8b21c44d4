// The skinned editors on the screen: a test form with every editor shot in
// two skins, the hot edit frame, the spin button's halves under the pointer
// and the combo box's hover poll. These move the pointer and read the
// screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/ui/ExtCtrls.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

class EditorsScreenTest : public FormTest {
 protected:
  EditorsScreenTest() : FormTest(380, 360) {}
  void SetUp() override {
    FormTest::SetUp();
    form->SetColor(clBtnFace);
  }
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  void ShowForm() {
    // The pointer away from the form: only the test makes a control hot.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
    form->Show();
    SetForegroundWindow(form->Handle());
    Settle();
  }
  void Settle() {
    Application->ProcessMessages();
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Application->ProcessMessages();
    GdiFlush();
  }
  // The screen under a window, as it shows now.
  static std::unique_ptr<TBitmap> Shot(HWND wnd) {
    RECT r;
    GetWindowRect(wnd, &r);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(bitmap->Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    return bitmap;
  }
  static POINT ScreenPoint(TControl* c, int x, int y) {
    POINT p{x, y};
    return c->ClientToScreen(p);
  }
};

// A test form with every editor, shot from the screen in two skins.
TEST_F(EditorsScreenTest, GalleryOfTheEditorsInTwoSkins) {
  int y = 8;
  auto place = [&](TControl* c, int w, int h) {
    c->SetBounds(8, y, w, h);
    y += h + 6;
  };
  auto* plain = Make<TSbEdit>();
  plain->SetText(WideString(L"Gewoon \x4E2D\x0436"));
  place(plain, 170, 21);
  auto* hot = Make<TSbEdit>();
  hot->SetText(WideString(L"Heet"));
  place(hot, 170, 21);
  auto* focused = Make<TSbEdit>();
  focused->SetText(WideString(L"Met focus"));
  place(focused, 170, 21);
  auto* disabled = Make<TSbEdit>();
  disabled->SetText(WideString(L"Uit"));
  disabled->SetEnabled(false);
  place(disabled, 170, 21);
  auto* buttonEdit = Make<TSbButtonEdit>();
  buttonEdit->SetText(WideString(L"C:\\Materiaal"));
  place(buttonEdit, 170, 21);
  auto* drops = Make<TSbEdit>();
  drops->SetText(WideString(L"Twee knoppen"));
  drops->AddEditButton(true, -1);
  drops->AddEditButton(false, 17)->SetCaption(WideString(L"x"));
  place(drops, 170, 21);
  auto* spin = Make<TSbSpinEdit>();
  spin->SpinOptions()->SetMinValue(15);
  spin->SpinOptions()->SetMaxValue(1000);
  spin->SetValue(20);
  place(spin, 70, 21);
  y = 8;
  auto place2 = [&](TControl* c, int w, int h) {
    c->SetBounds(196, y, w, h);
    y += h + 6;
  };
  auto* combo = Make<TSbComboBox>();
  for (const wchar_t* s : {L"25%", L"50%", L"100% \x4E2D"}) combo->Items()->Add(s);
  combo->SetText(WideString(L"50%"));
  place2(combo, 150, 21);
  auto* list = Make<TSbComboBox>();
  list->SetStyle(csDropDownList);
  for (const wchar_t* s : {L"Leopard", L"Office 2007 Blue"}) list->Items()->Add(s);
  list->SetItemIndex(0);
  place2(list, 150, 21);
  auto* history = Make<TsbHstcbo>();
  history->AddToHistory(L"*.jpg");
  history->AddToHistory(L"*.tif");
  place2(history, 150, 21);
  auto* listBox = Make<TSbListBox>();
  for (const wchar_t* s : {L"een", L"twee \x4E2D", L"drie", L"vier"}) listBox->Items()->Add(s);
  listBox->SetItemIndex(1);
  place2(listBox, 150, 90);

  ShowForm();
  focused->SetFocus();
  hot->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(hot->IsHot());
  EXPECT_TRUE(focused->IsHot());
  EXPECT_FALSE(plain->IsHot());

  std::vector<std::vector<TColor>> looks;
  for (const char* skin : {"Default", "Leopard"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    Settle();
    auto bitmap = Shot(form->Handle());
    TPNGObject png;
    png.Assign(bitmap.get());
    png.SaveToFile(AnsiString("editors_") + skin + ".png");
    std::vector<TColor> pixels;
    for (int py = 0; py < bitmap->Height(); py += 2)
      for (int px = 0; px < bitmap->Width(); px += 2) pixels.push_back(bitmap->Canvas()->Pixels(px, py));
    looks.push_back(pixels);

    // Where the skin draws a hot frame of its own, the hot edit shows it
    // and the plain one does not.
    TSbSkinOptions* options = CurrentSkin();
    const bool hotLook =
        GetSkinManager()->GetSkinKind() == skkSkin &&
        !options->Options(skncEditFrame, sknsNormal)->Borders()->IsEqual(*options->Options(skncEditFrame, sknsHotTrack)->Borders());
    if (hotLook) {
      RECT formRect, plainRect, hotRect;
      GetWindowRect(form->Handle(), &formRect);
      GetWindowRect(plain->Handle(), &plainRect);
      GetWindowRect(hot->Handle(), &hotRect);
      const int mid = (plainRect.bottom - plainRect.top) / 2;
      EXPECT_NE(bitmap->Canvas()->Pixels(plainRect.left - formRect.left, plainRect.top - formRect.top + mid),
                bitmap->Canvas()->Pixels(hotRect.left - formRect.left, hotRect.top - formRect.top + mid));
    }
  }
  EXPECT_NE(looks[0], looks[1]);
  form->Hide();
}

// The half under the pointer decides, on the click and on every repeat.
TEST_F(EditorsScreenTest, SpinButtonStepsByTheHalfUnderThePointer) {
  auto* spin = Make<TSbSpinEdit>();
  spin->SetBounds(20, 20, 80, 24);
  spin->SpinOptions()->SetMinValue(15);
  spin->SpinOptions()->SetMaxValue(1000);
  spin->SetValue(100);
  ShowForm();
  TSbSpinButton* b = spin->SpinButton();
  const int quarter = b->Height() / 4;
  const POINT up = ScreenPoint(b, b->Width() / 2, quarter);
  const POINT down = ScreenPoint(b, b->Width() / 2, b->Height() - quarter);

  SetCursorPos(up.x, up.y);
  b->Click();
  EXPECT_TRUE(b->UpPushed());
  EXPECT_FALSE(b->DownPushed());
  EXPECT_EQ(spin->Value(), 101);
  SetCursorPos(down.x, down.y);
  b->Click();
  EXPECT_TRUE(b->DownPushed());
  EXPECT_EQ(spin->Value(), 100);
  EXPECT_EQ(spin->WideText(), L"100");

  // Held down on the upper half: a step at once, and each repeat takes the
  // half the pointer is on then.
  SetCursorPos(up.x, up.y);
  b->Perform(CM_MOUSEENTER, 0, 0);
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(b->Width() / 2, quarter));
  EXPECT_EQ(spin->Value(), 101);
  ASSERT_NE(b->RepeatTimer(), nullptr);
  TTimer* timer = b->RepeatTimer();
  timer->OnTimer()(timer);
  EXPECT_EQ(spin->Value(), 102);
  SetCursorPos(down.x, down.y);
  timer->OnTimer()(timer);
  EXPECT_EQ(spin->Value(), 101);
  EXPECT_TRUE(b->DownPushed());
  b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(b->Width() / 2, b->Height() - quarter));
  EXPECT_EQ(b->RepeatTimer(), nullptr);
  EXPECT_FALSE(b->UpPushed());
  EXPECT_FALSE(b->DownPushed());

  // Disabled, a click steps nothing.
  spin->SetEnabled(false);
  SetCursorPos(up.x, up.y);
  b->Click();
  EXPECT_EQ(spin->Value(), 101);
  EXPECT_FALSE(b->UpPushed());
  form->Hide();
}

// No mouse-leave arrives while the pointer crosses the combo's edit: the
// hover poll notices the pointer has gone.
TEST_F(EditorsScreenTest, ComboHoverPollUnhotsWhenThePointerLeaves) {
  auto* combo = Make<TSbComboBox>();
  combo->SetBounds(20, 20, 150, 21);
  combo->Items()->Add(L"een");
  ShowForm();
  const POINT inside = ScreenPoint(combo, 20, 10);
  const POINT outside = ScreenPoint(combo, 20, 200);
  SetCursorPos(inside.x, inside.y);
  combo->Perform(CM_MOUSEENTER, 0, 0);
  ASSERT_TRUE(combo->PointerInside());
  ASSERT_NE(combo->HoverTimer(), nullptr);
  combo->HoverTimerTick(nullptr);
  EXPECT_TRUE(combo->PointerInside());
  EXPECT_NE(combo->HoverTimer(), nullptr);

  // An open list holds the hot state.
  SetCursorPos(outside.x, outside.y);
  combo->SetDroppedDown(true);
  combo->HoverTimerTick(nullptr);
  EXPECT_TRUE(combo->PointerInside());
  // Back inside while messages run: the poll's own timer may tick there
  // (on a busy machine it does), and it must not be the one that un-hots.
  SetCursorPos(inside.x, inside.y);
  combo->SetDroppedDown(false);
  Application->ProcessMessages();

  SetCursorPos(outside.x, outside.y);
  ValidateRect(combo->Handle(), nullptr);
  combo->HoverTimerTick(nullptr);
  EXPECT_FALSE(combo->PointerInside());
  EXPECT_EQ(combo->HoverTimer(), nullptr);
  EXPECT_TRUE(GetUpdateRect(combo->Handle(), nullptr, FALSE));  // repaints un-hot
  Application->ProcessMessages();
  // Entering again starts a new poll.
  SetCursorPos(inside.x, inside.y);
  combo->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_NE(combo->HoverTimer(), nullptr);
  form->Hide();
}

}  // namespace
