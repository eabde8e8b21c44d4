// The extension layer under the memo and the image: conversions, the
// overridable operations, hint colours, the clipboard filter's sibling
// messages, the marker interface and the highlight border.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ui/ExtCtrls2.h"
#include "support/SxExExtCtrls.h"
#include "support/SxExStdCtrls.h"
#include "support/SxMemo.h"
#include "tests/support_controls/ControlsFixture.h"
#include "tests/common/TestDib.h"

using namespace kelnor;

namespace {

// A memo that records what the layer hands its operations.
class ProbeMemo : public TSxMemo {
 public:
  using TSxMemo::TSxMemo;
  int boundsChanges = 0;
  bool dropNative = false;
  TSxDialogCodes codesSeen = 0;
  POINT hit{-1, -1};
  WORD dialogKey = 0;
  TShiftState dialogShift = 0;
  AnsiString dialogText;
  COLORREF textColorInErase = 0;

 protected:
  void HandleBoundsChange() override { ++boundsChanges; }
  void AdjustDialogCodes(TSxDialogCodes& codes) override {
    codesSeen = codes;
    if (dropNative) codes = dcWantChars;
  }
  bool HitTestAt(int x, int y) override {
    hit = POINT{x, y};
    return TSxMemo::HitTestAt(x, y);
  }
  bool AcceptsDialogChar(WORD key, TShiftState shift, const AnsiString& text) override {
    dialogKey = key;
    dialogShift = shift;
    dialogText = text;
    return true;
  }
  bool HandleEraseBackground(TCanvas* canvas, LPARAM) override {
    // Leaves a changed device context behind; the layer restores it.
    SetTextColor(canvas->Handle(), RGB(1, 2, 3));
    textColorInErase = GetTextColor(canvas->Handle());
    return true;
  }
};

// A parent that answers hint requests with its own colour.
class HintParent : public TPanel {
 public:
  using TPanel::TPanel;
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_HINTSHOW) {
      reinterpret_cast<THintInfo*>(m.LParam)->HintColor = 0x00ABCDEF;
      return;
    }
    TPanel::WndProc(m);
  }
};

}  // namespace

TEST(ExtensionLayer, DialogCodeConversions) {
  struct Case {
    LRESULT flags;
    TSxDialogCodes codes;
  } cases[] = {
      {DLGC_WANTALLKEYS, dcWantAllKeys}, {DLGC_WANTARROWS, dcWantArrows}, {DLGC_WANTCHARS, dcWantChars},
      {DLGC_BUTTON, dcButton},           {DLGC_HASSETSEL, dcHasSetSel},   {DLGC_WANTTAB, dcWantTab},
      {0, 0},
      {DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_HASSETSEL, dcWantArrows | dcWantTab | dcHasSetSel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogCodesFromFlags(c.flags), c.codes) << c.flags;
    EXPECT_EQ(DialogFlagsFromCodes(c.codes), c.flags) << c.flags;
  }
  // Bits outside the seven pairs are dropped both ways; native has no flag.
  EXPECT_EQ(DialogCodesFromFlags(DLGC_DEFPUSHBUTTON | DLGC_STATIC | DLGC_WANTCHARS), dcWantChars);
  EXPECT_EQ(DialogFlagsFromCodes(dcNative), 0);
}

TEST(ExtensionLayer, ShiftStateToKeyFlags) {
  struct Case {
    TShiftState shift;
    LPARAM flags;
  } cases[] = {
      {0, 0},
      {ssShift, 0x08000000},
      {ssAlt, 0x20000000},
      {ssCtrl, 0x10000000},
      {ssShift | ssAlt | ssCtrl, 0x38000000},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftStateToKeyFlags(c.shift), c.flags) << c.shift;
}

TEST(ExtensionLayer, HighlightFrameRings) {
  // Draw into a 32-bit DIB and read the two rings back.
  kelnor::test::TestDib dib(10, 10);
  auto pixel = [&](int x, int y) { return dib.At(x, y); };
  struct Case {
    bool hot;
    COLORREF outer, inner;
  } cases[] = {
      {false, 0x808080, 0x00123456},
      {true, 0x733800, 0x733800},
  };
  for (const Case& c : cases) {
    memset(dib.Bits(), 0xFF, 10 * 10 * 4);
    DrawHighlightFrame(dib.Dc(), RECT{0, 0, 10, 10}, 0x00123456, c.hot);
    GdiFlush();
    for (int i : {0, 5, 9}) {
      EXPECT_EQ(pixel(i, 0), c.outer) << c.hot << " top " << i;
      EXPECT_EQ(pixel(0, i), c.outer) << c.hot << " left " << i;
      EXPECT_EQ(pixel(9, i), c.outer) << c.hot << " right " << i;
    }
    for (int i : {1, 5, 8}) {
      EXPECT_EQ(pixel(i, 1), c.inner) << c.hot << " inner top " << i;
      EXPECT_EQ(pixel(8, i), c.inner) << c.hot << " inner right " << i;
    }
    EXPECT_EQ(pixel(4, 4), RGB(255, 255, 255));  // the inside stays
  }
}

class ExtensionLayerTest : public ControlsTest {};

TEST_F(ExtensionLayerTest, OperationsGetWhatTheMessagesCarry) {
  auto* m = Make<ProbeMemo>();
  HWND h = m->Handle();
  int before = m->boundsChanges;
  m->SetBounds(5, 5, 150, 70);
  EXPECT_GT(m->boundsChanges, before);

  // The edit control's dialog codes reach the operation with native set;
  // the result stays the control's own unless native is taken away.
  LRESULT own = SendMessageA(h, WM_GETDLGCODE, 0, 0);
  EXPECT_TRUE(m->codesSeen & dcNative);
  EXPECT_EQ(m->codesSeen & ~dcNative, DialogCodesFromFlags(own));
  m->dropNative = true;
  EXPECT_EQ(SendMessageA(h, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS);

  // Hit tests get the two signed halves.
  m->Perform(CM_HITTEST, 0, MAKELPARAM(static_cast<WORD>(-3), 7));
  EXPECT_EQ(m->hit.x, -3);
  EXPECT_EQ(m->hit.y, 7);

  // Dialog characters get the key, the shift state and the key as text.
  EXPECT_EQ(m->Perform(CM_DIALOGCHAR, 'K', 0x20000000), 1);
  EXPECT_EQ(m->dialogKey, 'K');
  EXPECT_EQ(m->dialogShift, static_cast<TShiftState>(ssAlt));
  EXPECT_EQ(m->dialogText, "K");

  // Erasing works on the given device context, whose state comes back.
  HDC dc = GetDC(h);
  SetTextColor(dc, RGB(9, 9, 9));
  EXPECT_EQ(SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  EXPECT_EQ(m->textColorInErase, RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(dc), RGB(9, 9, 9));
  ReleaseDC(h, dc);
}

TEST_F(ExtensionLayerTest, ParentColourChangeAndMouseTracking) {
  auto* m = Make<TSxMemo>();
  auto* img = Make<TSxExImage>();
  int memoEvents = 0, imageEvents = 0;
  m->OnParentColorChange = [&](TObject*) { ++memoEvents; };
  img->OnParentColorChange = [&](TObject*) { ++imageEvents; };
  form->SetColor(0x00336699);
  EXPECT_EQ(memoEvents, 1);
  EXPECT_EQ(imageEvents, 1);

  int entered = 0, left = 0;
  img->OnMouseEnter = [&](TObject*) { ++entered; };
  img->OnMouseLeave = [&](TObject*) { ++left; };
  img->Perform(CM_MOUSEENTER);
  EXPECT_TRUE(img->MouseOver());
  img->Perform(CM_MOUSELEAVE);
  EXPECT_FALSE(img->MouseOver());
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
}

TEST_F(ExtensionLayerTest, HintColourOfTheControl) {
  Application->SetHintColor(0x00C0FFFF);
  auto* panel = Make<HintParent>();
  auto* onPanel = new TSxMemo(form);
  onPanel->SetParent(panel);
  auto* alone = new TSxMemo(nullptr);
  auto* image = Make<TSxExImage>();
  const TColor framework = 0x00E1FFFF;
  struct Case {
    TControl* control;
    TColor hintColor;
    TColor expected;
  } cases[] = {
      // The default asks the parent; without a parent nothing changes.
      {onPanel, clDefault, 0x00ABCDEF},
      {alone, clDefault, framework},
      // clNone takes the application's colour, anything else itself.
      {alone, clNone, 0x00C0FFFF},
      {alone, 0x00112233, 0x00112233},
      {image, clDefault, framework},  // a form that leaves the colour alone
      {image, 0x00445566, 0x00445566},
  };
  for (const Case& c : cases) {
    if (auto* memo = dynamic_cast<TSxExCustomMemo*>(c.control)) memo->SetHintColor(c.hintColor);
    if (auto* img = dynamic_cast<TSxExImage*>(c.control)) img->SetHintColor(c.hintColor);
    THintInfo info;
    info.HintColor = framework;
    c.control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.HintColor, c.expected) << c.control->ClassName() << " " << c.hintColor;
  }
  // A hint window class replaces the hint's.
  alone->SetHintWindowClass(TSxMemo::StaticClass());
  THintInfo info;
  alone->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintWindowClass, TSxMemo::StaticClass());
  delete alone;
}

TEST_F(ExtensionLayerTest, MarkerInterfaceAndTheInterfaceQuery) {
  auto* m = Make<TSxMemo>();
  auto* img = Make<TSxExImage>();
  EXPECT_TRUE(m->SupportsInterface(IID_SxExControl));
  EXPECT_TRUE(img->SupportsInterface(IID_SxExControl));
  EXPECT_FALSE(m->SupportsInterface(IID_SxExQueried));
  EXPECT_EQ(m->Perform(47056), 0);
  EXPECT_EQ(SendMessageA(m->Handle(), 47056, 0, 0), 0);
  EXPECT_EQ(img->Perform(47056), 0);
  EXPECT_EQ(m->HintColor(), clDefault);
  EXPECT_EQ(img->HintColor(), clDefault);
  EXPECT_FALSE(m->DotNetHighlighting());
}

TEST_F(ExtensionLayerTest, PrintingGivesTheDeviceContextBack) {
  auto* m = Make<TSxMemo>();
  m->Lines()->SetText("afdruk");
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 100);
  HGDIOBJ old = SelectObject(dc, bmp);
  SetTextColor(dc, RGB(7, 8, 9));
  SetBkMode(dc, TRANSPARENT);
  POINT org{3, 4};
  SetViewportOrgEx(dc, org.x, org.y, nullptr);
  for (UINT msg : {WM_PRINT, WM_PRINTCLIENT}) {
    SendMessageA(m->Handle(), msg, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND | PRF_NONCLIENT);
    EXPECT_EQ(GetTextColor(dc), RGB(7, 8, 9)) << msg;
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << msg;
    POINT now{};
    GetViewportOrgEx(dc, &now);
    EXPECT_EQ(now.x, org.x) << msg;
    EXPECT_EQ(now.y, org.y) << msg;
  }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
