// The form popup menu: a form dropped down in a skinned wrapper under a
// button, closed by an outside click (which it swallows), Escape, a posted
// close or the application's deactivation; the remembered size; forms made
// for one popup only.
#include <gtest/gtest.h>

#include <string>

#include <vector>

#include "framework/base/Seams.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbFormPopup.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "tests/common/RootShot.h"
#include "tests/framework_ui/UiFixture.h"

namespace kelnor {

// A form made afresh for each popup; counts the live ones.
class TCountedPopupForm : public TForm {
  KELNOR_CLASS(TCountedPopupForm, TForm)
 public:
  explicit TCountedPopupForm(TComponent* owner = nullptr) : TForm(owner) {
    ++alive;
    SetClientSize(120, 80);
  }
  ~TCountedPopupForm() override { --alive; }
  static inline int alive = 0;
};
KELNOR_IMPLEMENT(TCountedPopupForm, TForm)

}  // namespace kelnor

using namespace kelnor;

namespace {

class FormPopupTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form->SetBounds(200, 150, 500, 400);
    button = Make<TSbButton>();
    button->SetBounds(30, 40, 90, 25);
    menu = new TSbFormPopupMenu(form);
    menu->OnClosePopup = [this](TObject*, bool selected) { closes.push_back(selected); };
    hosted = new TForm(nullptr);
    hosted->SetBorderStyle(bsSizeToolWin);
    hosted->SetBounds(700, 20, 180, 130);
    hosted->SetClientSize(160, 100);
    edit = new TEdit(hosted);
    edit->SetParent(hosted);
    edit->SetBounds(5, 5, 100, 21);
  }
  void TearDown() override {
    delete menu;
    delete hosted;
    FormTest::TearDown();
  }
  bool WrapperShows() const {
    return menu->Wrapper()->Visible() && menu->Wrapper()->HandleAllocated() &&
           IsWindowVisible(menu->Wrapper()->Handle());
  }
  RECT WrapperRect() const {
    RECT r;
    GetWindowRect(menu->Wrapper()->Handle(), &r);
    return r;
  }
  void OpenUnderButton() {
    menu->SetPopupForm(hosted);
    button->SetDropDownMenu(menu);
    button->Click();
    ASSERT_TRUE(WrapperShows());
  }
  TSbButton* button = nullptr;
  TSbFormPopupMenu* menu = nullptr;
  TForm* hosted = nullptr;
  TEdit* edit = nullptr;
  std::vector<bool> closes;
};

TEST_F(FormPopupTest, WithoutFormOrFormClassNothingShows) {
  EXPECT_FALSE(menu->InternalPopup(10, 10, false, nullptr));
  EXPECT_FALSE(menu->Wrapper()->Visible());
  EXPECT_EQ(OpenFormPopupMenu(), nullptr);
  // A drop-down button whose menu did not show stays up.
  button->SetDropDownMenu(menu);
  button->Click();
  EXPECT_FALSE(button->DropDownShowing());
}

TEST_F(FormPopupTest, OpensUnderTheButtonAndAnOutsideClickClosesItAndIsSwallowed) {
  int formPresses = 0;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++formPresses; };
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  EXPECT_TRUE(button->DropDownShowing());
  EXPECT_EQ(OpenFormPopupMenu(), menu);
  EXPECT_EQ(hosted->Parent(), menu->Wrapper());
  EXPECT_EQ(hosted->Align(), alClient);
  // Under the button's bottom-left corner, the form's client size plus the
  // two-pixel frame on each side.
  const POINT under = button->ClientToScreen(POINT{0, button->Height()});
  const RECT r = WrapperRect();
  EXPECT_EQ(r.left, under.x);
  EXPECT_EQ(r.top, under.y);
  EXPECT_EQ(r.right - r.left, 164);
  EXPECT_EQ(r.bottom - r.top, 104);
  EXPECT_EQ(hosted->ClientWidth(), 160);
  EXPECT_EQ(hosted->ClientHeight(), 100);
  // Topmost, a tool window, no taskbar button.
  const LONG_PTR ex = GetWindowLongPtrA(menu->Wrapper()->Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);

  // A click inside the hosted form is left alone.
  PostMessageA(edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  PostMessageA(edit->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  Application->ProcessMessages();
  EXPECT_TRUE(WrapperShows());

  // A click on another window of the program closes it and goes no further.
  PostMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
  Application->ProcessMessages();
  EXPECT_FALSE(WrapperShows());
  EXPECT_EQ(formPresses, 0);
  EXPECT_EQ(closes, std::vector<bool>{false});
  EXPECT_EQ(OpenFormPopupMenu(), nullptr);
  EXPECT_FALSE(button->DropDownShowing());
  // The program's own form returns to its own border and bounds.
  EXPECT_EQ(hosted->Parent(), nullptr);
  EXPECT_EQ(hosted->BorderStyle(), bsSizeToolWin);
  EXPECT_FALSE(hosted->Visible());
  const RECT b = hosted->BoundsRect();
  EXPECT_EQ(b.left, 700);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right - b.left, 168);
  EXPECT_FALSE(GetWindowLongA(hosted->Handle(), GWL_STYLE) & WS_CHILD);
  // The hooks are gone: the next click reaches the form.
  PostMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
  PostMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
  Application->ProcessMessages();
  EXPECT_EQ(formPresses, 1);
  EXPECT_FALSE(menu->Wrapper()->HooksInstalled());
}

// A form's least and greatest sizes are those of its own window. In the
// popup it has no frame and fills the popup whole, and those sizes, less
// the frame it left, hold for the popup; back on its own it has them again.
TEST_F(FormPopupTest, TheFormsSizeLimitsHoldForThePopupWhileItIsHosted) {
  const int frameW = hosted->Width() - hosted->ClientWidth(), frameH = hosted->Height() - hosted->ClientHeight();
  ASSERT_GT(frameH, 0);
  TSizeConstraints* own = hosted->Constraints();
  own->SetMinWidth(hosted->Width());
  own->SetMinHeight(hosted->Height());
  own->SetMaxWidth(hosted->Width() + 50);
  own->SetMaxHeight(hosted->Height() + 40);
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  TSbWrapperPopupForm* popup = menu->Wrapper();
  auto whole = [&] {
    EXPECT_EQ(hosted->Width(), popup->ClientWidth());
    EXPECT_EQ(hosted->Height(), popup->ClientHeight());
  };
  EXPECT_EQ(hosted->ClientWidth(), 160);
  EXPECT_EQ(hosted->ClientHeight(), 100);
  whole();
  struct Case {
    int w, h, wantW, wantH;
  } cases[] = {{100, 60, 164, 104}, {400, 400, 214, 144}, {190, 120, 190, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    popup->SetBounds(popup->Left(), popup->Top(), c.w, c.h);
    EXPECT_EQ(popup->Width(), c.wantW);
    EXPECT_EQ(popup->Height(), c.wantH);
    whole();
  }
  menu->Wrapper()->RollUp(false, false);
  EXPECT_EQ(own->MinWidth(), 160 + frameW);
  EXPECT_EQ(own->MinHeight(), 100 + frameH);
  EXPECT_EQ(own->MaxWidth(), 210 + frameW);
  EXPECT_EQ(own->MaxHeight(), 140 + frameH);
  EXPECT_EQ(hosted->Width(), 160 + frameW);
  EXPECT_EQ(hosted->Height(), 100 + frameH);
  hosted->SetBounds(hosted->Left(), hosted->Top(), 10, 10);
  EXPECT_EQ(hosted->Width(), 160 + frameW);
  // The popup alone has no limits of its own.
  popup->SetBounds(popup->Left(), popup->Top(), 50, 40);
  EXPECT_EQ(popup->Width(), 50);
  EXPECT_EQ(popup->Height(), 40);
}

TEST_F(FormPopupTest, EscapeOnTheButtonOrInTheFormClosesIt) {
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  PostMessageA(button->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(WrapperShows());
  EXPECT_EQ(closes, std::vector<bool>{false});

  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  PostMessageA(edit->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(WrapperShows());
  EXPECT_EQ(closes, (std::vector<bool>{false, false}));
}

TEST_F(FormPopupTest, PostedCloseAndDeactivationClose) {
  std::vector<bool> before;
  menu->OnBeforeClosePopup = [&](TObject*, bool selected) { before.push_back(selected); };
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  PostMessageA(menu->Wrapper()->Handle(), SbClosePopupMessage, 1, 1);
  Application->ProcessMessages();
  EXPECT_FALSE(WrapperShows());
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(before, std::vector<bool>{true});

  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  PostMessageA(Application->Handle(), CM_DEACTIVATE, 0, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(WrapperShows());
  EXPECT_EQ(closes, (std::vector<bool>{true, false}));
}

TEST_F(FormPopupTest, CloseNotifyListHearsTheClose) {
  struct Listener : TObject {
    void Dispatch(TMessage& m) override {
      if (m.Msg == PopupMenuClosedMessage) selected.push_back(m.LParam != 0);
    }
    std::vector<bool> selected;
  } listener;
  menu->AddCloseNotify(&listener);
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  menu->Wrapper()->RollUp(true, false);
  EXPECT_EQ(listener.selected, std::vector<bool>{true});
  menu->RemoveCloseNotify(&listener);
}

TEST_F(FormPopupTest, AutoSizeReopensAtTheResizedSize) {
  menu->SetAutoSize(true);
  menu->SetBorderStyle(pbsSizeableRightBottom);
  const RECT own = hosted->BoundsRect();
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  // Grip shown: ten pixels more.
  EXPECT_TRUE(menu->Wrapper()->SizeGrip()->Visible());
  EXPECT_EQ(WrapperRect().bottom - WrapperRect().top, 114);
  // The user drags the grip: the wrapper grows by 40 x 30.
  const RECT r = WrapperRect();
  menu->Wrapper()->SetBounds(r.left, r.top, 204, 144);
  EXPECT_EQ(hosted->ClientWidth(), 200);
  EXPECT_EQ(hosted->ClientHeight(), 130);
  menu->Wrapper()->RollUp(false, false);
  EXPECT_EQ(menu->RememberedWidth(), 200);
  EXPECT_EQ(menu->RememberedHeight(), 130);
  // The program's form returns to its own size...
  EXPECT_EQ(hosted->Width(), own.right - own.left);
  EXPECT_EQ(hosted->Height(), own.bottom - own.top);
  // ...and the next popup opens at the resized one.
  button->Click();
  EXPECT_EQ(WrapperRect().right - WrapperRect().left, 204);
  EXPECT_EQ(WrapperRect().bottom - WrapperRect().top, 144);
  menu->Wrapper()->RollUp(false, false);
}

TEST_F(FormPopupTest, SizeGripHitZonesFollowTheBorderStyle) {
  menu->SetBorderStyle(pbsSizeableRightBottom);
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  HWND w = menu->Wrapper()->Handle();
  const RECT r = WrapperRect();
  auto hit = [&](int x, int y) {
    return SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y));
  };
  // The bottom-right corner of the frame sizes; the left edge does not.
  EXPECT_EQ(hit(r.right - 1, r.bottom - 1), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(r.left, (r.top + r.bottom) / 2), HTNOWHERE);
  menu->Wrapper()->RollUp(false, false);

  menu->SetBorderStyle(pbsFrame);
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  const RECT f = WrapperRect();
  EXPECT_FALSE(menu->Wrapper()->SizeGrip()->Visible());
  EXPECT_EQ(hit(f.right - 1, f.bottom - 1), HTNOWHERE);
  menu->Wrapper()->RollUp(false, false);
}

TEST_F(FormPopupTest, FormFromTheClassEventIsMadeAndFreedForEachPopup) {
  menu->OnGetPopupFormClass = [](TObject*, TClass& cls) { cls = TCountedPopupForm::StaticClass(); };
  button->SetDropDownMenu(menu);
  for (int round = 0; round < 2; ++round) {
    button->Click();
    ASSERT_TRUE(WrapperShows());
    EXPECT_EQ(TCountedPopupForm::alive, 1);
    EXPECT_EQ(WrapperRect().right - WrapperRect().left, 124);
    menu->Wrapper()->RollUp(false, false);
    EXPECT_EQ(TCountedPopupForm::alive, 0);
    EXPECT_EQ(menu->PopupForm(), nullptr);
  }
}

}  // namespace

namespace {

// Only a form the menu made is freed: the program's own form stays even
// when a form class is offered by the time the popup closes, and a made
// form goes with a menu freed while it is open.
TEST_F(FormPopupTest, OnlyFormsMadeForThePopupAreFreed) {
  ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
  menu->OnGetPopupFormClass = [](TObject*, TClass& cls) { cls = TCountedPopupForm::StaticClass(); };
  menu->Wrapper()->RollUp(false, false);
  EXPECT_EQ(menu->PopupForm(), hosted);
  EXPECT_EQ(hosted->Parent(), nullptr);

  button->Click();
  ASSERT_TRUE(WrapperShows());
  EXPECT_EQ(TCountedPopupForm::alive, 1);
  delete menu;
  menu = nullptr;
  EXPECT_EQ(TCountedPopupForm::alive, 0);
  EXPECT_EQ(button->DropDownMenu(), nullptr);
}

// Near the right edge of the work area the popup ends at the button's right
// edge, and its frame on the screen is the popup look of the skin (the
// classic look and a full skin).
TEST_F(FormPopupTest, AtTheRightEdgeItEndsUnderTheButtonAndIsFramedAsAPopup) {
  TSeamGuard seams;
  Seams().ThemesActive = [] { return false; };
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  form->SetBounds(work.right - 160, 150, 150, 200);
  form->Show();
  Application->ProcessMessages();
  for (const char* skin : {"Default", "Office 2003"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    ASSERT_NO_FATAL_FAILURE(OpenUnderButton());
    const POINT corner = button->ClientToScreen(POINT{button->Width(), button->Height()});
    const RECT r = WrapperRect();
    EXPECT_EQ(r.right, corner.x);
    EXPECT_EQ(r.top, corner.y);
    EXPECT_EQ(r.right - r.left, 164);
    RedrawWindow(menu->Wrapper()->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Application->ProcessMessages();
    const std::string file = std::string("form_popup_frame_") + (skin[0] == 'D' ? "default" : "office2003") + ".png";
    ASSERT_TRUE(kelnor::test::SaveRootWindowPng(file.c_str()));
    TPNGObject root;
    root.LoadFromFile(file.c_str());
    TBitmap expected;
    expected.SetPixelFormat(pf24bit);
    expected.SetSize(r.right - r.left, r.bottom - r.top);
    PaintPopupBackground(expected.Canvas(), RECT{0, 0, expected.Width(), expected.Height()}, RECT{}, 0, false);
    for (const POINT& p : {POINT{0, 0}, POINT{1, 1}, POINT{60, 0}, POINT{60, 1}, POINT{0, 50}, POINT{163, 50},
                           POINT{162, 50}, POINT{60, 103}, POINT{60, 102}})
      EXPECT_EQ(ColorToRGB(root.ReadPixel(r.left + p.x, r.top + p.y)), ColorToRGB(expected.Canvas()->Pixels(p.x, p.y)))
          << p.x << "," << p.y;
    menu->Wrapper()->RollUp(false, false);
    Application->ProcessMessages();
  }
  GetSkinManager()->SelectSkin("Default");
}

}  // namespace
