// Skinned buttons with a drop-down menu or a four-band bitmap, the
// accelerators of labels and buttons, the link cursor, the bitmap hint and
// the old font properties of text objects in form streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Filer.h"
#include "framework/base/Seams.h"
#include "framework/base/Stream.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbBitmapHint.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A menu that opens anchored to its control; it may say it did not show,
// and it can queue mouse presses as a user would while it is open.
class AnchoredMenu : public TPopupMenu, public IControlPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  bool InternalPopup(int, int, bool, TControl* popupControl) override {
    ++calls;
    anchor = popupControl;
    if (whileOpen) whileOpen();
    return shows;
  }
  int calls = 0;
  TControl* anchor = nullptr;
  bool shows = true;
  std::function<void()> whileOpen;
};

// A plain menu whose popup returns at once.
class PlainMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(int x, int y) override {
    at = POINT{x, y};
    showingDuringPopup = button && button->DropDownShowing();
  }
  POINT at{-1, -1};
  TSbButton* button = nullptr;
  bool showingDuringPopup = false;
};

class ButtonMenuHintTest : public FormTest {};

TEST_F(ButtonMenuHintTest, DropDownButtonOpensItsMenuInsteadOfClicking) {
  auto* b = Make<TSbButton>();
  b->SetBounds(10, 10, 90, 25);
  b->SetModalResult(mrOk);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  auto* menu = new AnchoredMenu(form);
  b->SetDropDownMenu(menu);
  b->Click();
  EXPECT_EQ(menu->calls, 1);
  EXPECT_EQ(menu->anchor, b);
  EXPECT_EQ(menu->PopupComponent(), b);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(form->ModalResult(), mrNone);
  // Open until the menu reports that it closed.
  EXPECT_TRUE(b->DropDownShowing());
  b->Perform(PopupMenuClosedMessage, 0, 0);
  EXPECT_FALSE(b->DropDownShowing());
  // A menu that did not show leaves the button up at once.
  menu->shows = false;
  b->Click();
  EXPECT_FALSE(b->DropDownShowing());

  // Any other menu pops up under the button's bottom-left corner.
  auto* plain = new PlainMenu(form);
  plain->button = b;
  b->SetDropDownMenu(plain);
  b->Click();
  const POINT corner = b->ClientToScreen(POINT{0, b->Height()});
  EXPECT_EQ(plain->at.x, corner.x);
  EXPECT_EQ(plain->at.y, corner.y);
  EXPECT_TRUE(plain->showingDuringPopup);
  EXPECT_FALSE(b->DropDownShowing());
  EXPECT_EQ(clicks, 0);

  // A freed menu is forgotten; the button clicks again.
  delete plain;
  EXPECT_EQ(b->DropDownMenu(), nullptr);
  b->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form->ModalResult(), mrOk);
}

TEST_F(ButtonMenuHintTest, ClicksQueuedOnTheButtonWhileItsMenuIsOpenAreDropped) {
  auto* b = Make<TSbButton>();
  b->SetBounds(10, 10, 90, 25);
  auto* other = Make<TSbButton>();
  other->SetBounds(10, 60, 90, 25);
  auto* menu = new AnchoredMenu(form);
  menu->whileOpen = [&] {
    PostMessageW(b->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(b->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PostMessageW(other->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  };
  b->SetDropDownMenu(menu);
  b->Click();
  std::vector<std::pair<HWND, UINT>> left;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE))
    left.emplace_back(msg.hwnd, msg.message);
  const std::vector<std::pair<HWND, UINT>> expected = {{b->Handle(), static_cast<UINT>(WM_LBUTTONUP)},
                                                       {other->Handle(), static_cast<UINT>(WM_LBUTTONDOWN)}};
  EXPECT_EQ(left, expected);
}

TEST_F(ButtonMenuHintTest, AnEditButtonsMenuOpensAtItsEdit) {
  auto* be = Make<TSbButtonEdit>();
  TSbEditButton* eb = be->EditButton();
  EXPECT_EQ(eb->PopupControl(), be);
  // Any control that owns it will do; without one the button is its own.
  auto* loose = new TSbEditButton(form);
  EXPECT_EQ(loose->PopupControl(), form);
  delete loose;
  auto* unowned = new TSbEditButton(nullptr);
  EXPECT_EQ(unowned->PopupControl(), unowned);
  delete unowned;

  auto* menu = new AnchoredMenu(form);
  eb->SetDropDownMenu(menu);
  eb->Click();
  EXPECT_EQ(menu->calls, 1);
  EXPECT_EQ(menu->anchor, be);
  EXPECT_EQ(menu->PopupComponent(), eb);
  EXPECT_TRUE(eb->DropDownShowing());
  // The close reaches the edit and every control in it.
  TMessage closed{PopupMenuClosedMessage, 0, 0, 0};
  be->Broadcast(closed);
  EXPECT_FALSE(eb->DropDownShowing());
  eb->SetDropDownMenu(nullptr);
}

TEST_F(ButtonMenuHintTest, DropDownArrowTakesRoomAtTheRight) {
  auto* b = Make<TSbButton>();
  b->SetBounds(0, 0, 90, 25);
  b->SetCaption(WideString(L"Menu"));
  auto paint = [&] {
    TBitmap bitmap;
    PaintInto(b, bitmap);
    std::vector<TColor> right;
    for (int y = 4; y < 21; ++y)
      for (int x = 72; x < 86; ++x) right.push_back(bitmap.Canvas()->Pixels(x, y));
    return right;
  };
  const auto without = paint();
  b->SetDropDownMenu(new AnchoredMenu(form));
  const auto with = paint();
  EXPECT_NE(with, without);
  b->SetDropDownArrow(false);
  EXPECT_EQ(paint(), without);
}

// The bitmap's four bands: normal, hot, down or checked, disabled.
TEST_F(ButtonMenuHintTest, BitmapBandFollowsTheState) {
  auto* b = Make<TSbButton>();
  b->SetBounds(0, 0, 40, 20);
  TBitmap bands;
  bands.SetPixelFormat(pf24bit);
  bands.SetSize(8, 16);
  const TColor colours[] = {clRed, clLime, clBlue, clYellow};
  for (int i = 0; i < 4; ++i) {
    bands.Canvas()->Brush()->SetColor(colours[i]);
    bands.Canvas()->FillRect(RECT{0, i * 4, 8, i * 4 + 4});
  }
  b->SetBitmapTransparent(false);
  b->SetBitmap(&bands);
  auto corner = [&] {
    TBitmap bitmap;
    PaintInto(b, bitmap);
    return bitmap.Canvas()->Pixels(1, 1);
  };
  EXPECT_EQ(corner(), clRed);
  b->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(corner(), clLime);
  b->SetChecked(true);
  EXPECT_EQ(corner(), clBlue);
  b->SetEnabled(false);
  EXPECT_EQ(corner(), clYellow);
  // A bitmap whose height is no multiple of four is not taken as bands.
  b->SetEnabled(true);
  b->SetChecked(false);
  bands.SetSize(8, 15);
  b->SetBitmap(&bands);
  EXPECT_NE(corner(), clRed);
}

TEST_F(ButtonMenuHintTest, AcceleratorsFocusAndClick) {
  form->Show();
  auto* edit = Make<TEdit>();
  edit->SetBounds(200, 10, 100, 21);
  auto* label = Make<TSbLabel>();
  label->SetBounds(10, 10, 100, 17);
  label->SetCaption(WideString(L"&Naam"));
  label->SetFocusControl(edit);
  auto* button = Make<TSbButton>();
  button->SetBounds(10, 40, 90, 25);
  button->SetCaption(WideString(L"&Opslaan"));
  int buttonClicks = 0, labelClicks = 0;
  button->OnClick = [&](TObject*) { ++buttonClicks; };
  label->OnClick = [&](TObject*) { ++labelClicks; };
  auto* panel = Make<TSbPanel>();
  panel->SetBounds(10, 80, 200, 60);
  auto* inner = new TSbButton(form);
  inner->SetParent(panel);
  inner->SetBounds(4, 4, 90, 25);
  inner->SetCaption(WideString(L"&Zoek && vind"));
  int innerClicks = 0;
  inner->OnClick = [&](TObject*) { ++innerClicks; };
  auto key = [&](char ch) { return form->Perform(CM_DIALOGCHAR, static_cast<WPARAM>(ch), 0); };

  EXPECT_EQ(key('n'), 1);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(labelClicks, 0);
  EXPECT_EQ(key('O'), 1);
  EXPECT_TRUE(button->Focused());
  EXPECT_EQ(buttonClicks, 1);
  // Through a panel; "&&" is no accelerator.
  EXPECT_EQ(key('z'), 1);
  EXPECT_EQ(innerClicks, 1);
  EXPECT_EQ(key('v'), 0);
  // A label whose control cannot take the focus clicks itself.
  edit->SetEnabled(false);
  EXPECT_EQ(key('n'), 1);
  EXPECT_EQ(labelClicks, 1);
  // Nor can one that has the focus already.
  edit->SetEnabled(true);
  edit->SetFocus();
  ASSERT_TRUE(edit->Focused());
  EXPECT_EQ(key('n'), 1);
  EXPECT_EQ(labelClicks, 2);
  EXPECT_TRUE(edit->Focused());
  // Without the accelerator shown, or disabled, a button does not answer.
  button->SetShowAccelChar(false);
  EXPECT_EQ(key('o'), 0);
  button->SetShowAccelChar(true);
  button->SetEnabled(false);
  EXPECT_EQ(key('o'), 0);
  EXPECT_EQ(buttonClicks, 1);
  // Speed buttons never take the focus, so never answer.
  auto* speed = Make<TSbSpeedButton>();
  speed->SetCaption(WideString(L"&Snel"));
  EXPECT_EQ(key('s'), 0);
  form->Hide();
}

TEST_F(ButtonMenuHintTest, LinkCaptionShowsTheHand) {
  auto* l = Make<TSbLabel>();
  l->SetBounds(0, 0, 100, 17);
  l->SetCaption(WideString(L"Help online"));
  l->SetLinkText(L"https://example.invalid/help");
  const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
  auto setCursor = [&] {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return l->Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(l->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  };
  // Only while the pointer is over it.
  setCursor();
  EXPECT_NE(GetCursor(), hand);
  l->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(setCursor(), 1);
  EXPECT_EQ(GetCursor(), hand);
  l->SetLinkText(L"");
  setCursor();
  EXPECT_NE(GetCursor(), hand);
}

// A click on a link label hands its address and parameters to the shell
// whole, also where they hold characters outside the ANSI code page.
TEST_F(ButtonMenuHintTest, ALinkReachesTheShellInWideText) {
  form->Show();
  auto* l = Make<TSbLabel>();
  l->SetBounds(10, 10, 120, 17);
  l->SetCaption(WideString(L"Stamboom"));
  const WideString address = L"https://example.invalid/\x0414\x0435\x0440\x0435\x0432\x043E-\x5BB6\x8C31";
  const WideString params = L"--naam=\x0141\x00F3\x0064\x017A \x03A9";
  l->SetLinkText(address);
  l->SetLinkTextParams(params);
  TSeamGuard guard;
  struct Call {
    WideString verb, file, params, dir;
    int show;
  };
  std::vector<Call> calls;
  Seams().ShellExecuteWide = [&](HWND, const WideString& verb, const WideString& file, const WideString& p,
                                 const WideString& dir, int show) -> intptr_t {
    calls.push_back(Call{verb, file, p, dir, show});
    return 42;
  };
  int narrowCalls = 0;
  Seams().ShellExecute = [&](HWND, const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&,
                             int) -> intptr_t {
    ++narrowCalls;
    return 42;
  };
  Application->ProcessMessages();
  PostMessageW(l->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(l->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  for (int i = 0; i < 200 && calls.empty(); ++i) Application->ProcessMessages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, L"open");
  EXPECT_TRUE(calls[0].file == address) << "the address arrived changed";
  EXPECT_TRUE(calls[0].params == params) << "the parameters arrived changed";
  EXPECT_TRUE(calls[0].dir.empty());
  EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
  EXPECT_EQ(narrowCalls, 0);
  form->Hide();
}

TEST_F(ButtonMenuHintTest, HintIsPaintedIntoTheSharedBitmap) {
  auto* b = Make<TSbButton>();
  b->SetBounds(0, 0, 90, 25);
  b->SetHint(WideString(L"Opslaan \x4E2D|Slaat de lijst op"));
  THintInfo info;
  EXPECT_EQ(b->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, WideToAnsi(L"Opslaan \x4E2D"));
  EXPECT_EQ(info.HintWindowClass, TBitmapHint::StaticClass());
  EXPECT_EQ(info.HintData, HintBitmap());
  EXPECT_EQ(info.HideTimeout, 60000);
  const RECT client = b->ClientRect();
  EXPECT_TRUE(EqualRect(&info.CursorRect, &client));
  const int shortWidth = HintBitmap()->Width();
  EXPECT_GT(shortWidth, 8);
  {
    TPNGObject png;
    png.Assign(HintBitmap());
    png.SaveToFile("hint_bitmap.png");
  }
  // The window shows the bitmap at its size and ignores text changes.
  TBitmapHint window(nullptr);
  const RECT r = window.CalcHintRect(500, info.HintStr, HintBitmap());
  EXPECT_EQ(r.right, HintBitmap()->Width() - 2);
  EXPECT_EQ(r.bottom, HintBitmap()->Height() - 2);
  EXPECT_EQ(window.Perform(CM_TEXTCHANGED, 0, 0), 1);

  // A handler's longer text gets a wider bitmap; one that takes over the
  // painting leaves the hint request alone.
  b->OnDrawHint = [](TObject*, TBitmap*, WideString& hint, bool&) { hint += L" en nog veel meer tekst"; };
  THintInfo longer;
  b->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&longer));
  EXPECT_GT(HintBitmap()->Width(), shortWidth);
  EXPECT_EQ(longer.HintStr, WideToAnsi(L"Opslaan \x4E2D en nog veel meer tekst"));
  b->OnDrawHint = [](TObject*, TBitmap*, WideString&, bool& paintDefault) { paintDefault = false; };
  THintInfo own;
  own.HintStr = "eigen";
  b->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&own));
  EXPECT_EQ(own.HintStr, "eigen");
  EXPECT_EQ(own.HintWindowClass, nullptr);
}

}  // namespace

namespace {

class DefaultButtonTest : public FormTest {};

// The default look moves to the focused skinned button and back to the
// button marked Default when the focus goes to another control; each
// button whose look changes repaints.
TEST_F(DefaultButtonTest, DefaultLookFollowsTheFocus) {
  form->Show();
  auto* ok = Make<TSbButton>();
  ok->SetBounds(10, 10, 75, 25);
  ok->SetDefault(true);
  auto* other = Make<TSbButton>();
  other->SetBounds(100, 10, 75, 25);
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 50, 100, 21);
  EXPECT_TRUE(ok->IsActiveDefault());
  Application->ProcessMessages();
  ValidateRect(ok->Handle(), nullptr);
  other->SetFocus();
  EXPECT_TRUE(other->IsActiveDefault());
  EXPECT_FALSE(ok->IsActiveDefault());
  EXPECT_TRUE(GetUpdateRect(ok->Handle(), nullptr, FALSE));
  edit->SetFocus();
  EXPECT_TRUE(ok->IsActiveDefault());
  EXPECT_FALSE(other->IsActiveDefault());
  // Enter goes to the active default only.
  int okClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  EXPECT_EQ(other->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(ok->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(okClicks, 1);
  ok->SetDefault(false);
  EXPECT_FALSE(ok->IsActiveDefault());
  form->Hide();
}

}  // namespace

namespace {

std::string StreamOf(const std::string& text) {
  TMemoryStream in, out;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  ObjectTextToBinary(&in, &out);
  std::string bytes(static_cast<size_t>(out.Size()), '\0');
  out.SetPosition(0);
  out.ReadBuffer(bytes.data(), out.Size());
  return bytes;
}

// The font properties of links and of edit and spin buttons that older
// forms carry are read and passed over; other unknown names still fail.
TEST(TextObjectStreamTest, OldFontPropertiesAreReadAndPassedOver) {
  struct Case {
    const char* line;
    bool reads;
  };
  const Case cases[] = {
      {"LinkFont.Charset = DEFAULT_CHARSET", true}, {"LinkFont.Color = clBlue", true},
      {"LinkFont.Height = -11", true},              {"LinkFont.Name = 'Tahoma'", true},
      {"EditButton.Style = [fsBold]", true},        {"SpinButton.Pitch = fpDefault", true},
      {"SpinButton.Orientation = 0", true},         {"LinkFont.Size = 8", false},
      {"Bogus.Color = clRed", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    TSbLabel label(nullptr);
    const std::string bytes = StreamOf(std::string("object L: TSbLabel\r\n  ") + k.line + "\r\nend\r\n");
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    TReader r(&s);
    if (k.reads)
      EXPECT_NO_THROW(r.ReadRootComponent(&label));
    else
      EXPECT_THROW(r.ReadRootComponent(&label), EReadError);
  }
}

}  // namespace
