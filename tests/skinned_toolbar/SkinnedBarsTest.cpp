// The painters of toolbars, menus and the status bar, the item utilities,
// the painting record of an item, and what a skinned toolbar does with the
// mouse: the hint of the hot item, label items reacting at the press and
// items that show or hide a linked control.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/ui/Forms.h"
#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbBitmapHint.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbar.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "tests/common/Found.h"
#include "tests/common/TestDib.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class SkinnedBarsTest : public FormTest {
 protected:
  // The form is set up first, and then the skin gets a fixed start, so no test depends on the skin
  // an earlier one has used.
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
  }
  void TearDown() override {
    // The skin goes back while the form and its controls still exist; only then does the base
    // class take them down.
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Starts a picture in white, which the tests take as not painted. The flush is there because the
// DIB's pixels are read directly.
void Clear(test::TestDib& dib) {
  RECT r{0, 0, dib.Width(), dib.Height()};
  FillRect(dib.Dc(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  GdiFlush();
}

TEST_F(SkinnedBarsTest, AVerticalSeparatorUnderASkinIsATwoPixelLineInsetByThree) {
  GetSkinManager()->SelectSkin("Leopard");
  test::TestDib dib(6, 20);
  Clear(dib);
  TCanvas c;
  c.SetHandle(dib.Dc());
  // The height is 20, so an inset of three leaves rows 3 to 16 for the line; rows 2 and 17 must
  // stay white. Its two columns are x = 3 and 4, the middle of the 6 pixels.
  PaintSeparator(&c, RECT{0, 0, 6, 20}, false, true);
  GdiFlush();
  TSbSkinOptionEntry* body = CurrentSkin()->NormalOptions(skncSeparator)->Body();
  EXPECT_EQ(dib.At(3, 3), ColorToRGB(body->Color1()));
  EXPECT_EQ(dib.At(3, 16), ColorToRGB(body->Color1()));
  EXPECT_EQ(dib.At(3, 2), kWhite);
  EXPECT_EQ(dib.At(3, 17), kWhite);
  // A skin may leave the second colour out, and then there is no second column to check.
  if (body->Color2() != clNone) {
    EXPECT_EQ(dib.At(4, 10), ColorToRGB(body->Color2()));
  }
  // The canvas is declared after the DIB but must not hold its DC any longer than the test needs
  // it.
  c.SetHandle(nullptr);
}

TEST_F(SkinnedBarsTest, TheSkinnedSizeGripIsSixDotsInRowsOfThreeTwoAndOne) {
  GetSkinManager()->SelectSkin("Leopard");
  test::TestDib dib(16, 16);
  Clear(dib);
  TCanvas c;
  c.SetHandle(dib.Dc());
  // The first rectangle is empty, so just the grip in the second one is painted.
  PaintStatusBarBackground(&c, RECT{}, RECT{0, 0, 16, 16});
  GdiFlush();
  const COLORREF dot = ColorToRGB(CurrentSkin()->NormalOptions(skncStatusBarGrip)->Body()->Color1());
  // The points lie 4 pixels apart, counted back from (12, 12): three in the bottom row, two above
  // and one on top, all against the right edge.
  const POINT dots[] = {{4, 12}, {8, 12}, {12, 12}, {8, 8}, {12, 8}, {12, 4}};
  for (POINT p : dots) EXPECT_EQ(dib.At(p.x, p.y), dot) << p.x << "," << p.y;
  // The first three are places on the same 4-pixel grid where a full square of dots would have had
  // one; (0, 12) would be a fourth dot in the bottom row.
  const POINT empty[] = {{4, 8}, {4, 4}, {8, 4}, {0, 12}};
  for (POINT p : empty) EXPECT_NE(dib.At(p.x, p.y), dot) << p.x << "," << p.y;
  c.SetHandle(nullptr);
}

TEST_F(SkinnedBarsTest, ADisabledHotMenuItemIsHighlightedOnlyWithoutOfficeMenus) {
  GetSkinManager()->SelectSkin("Leopard");
  TSbSkinOptions* skin = CurrentSkin();
  // The option belongs to the skin itself, which outlives this test, so the old value is kept and
  // put back at the end.
  const bool old = skin->OfficeMenu();
  TSbMenuItemInfo info{};
  info.HotTrack = true;
  info.Enabled = false;
  // The item is hot and disabled at once; with both set, the skin's Office option decides whether
  // a highlight is drawn.
  info.State = sknsDisabled;
  info.SkinType = skkSkin;
  for (bool office : {false, true}) {
    SCOPED_TRACE(office);
    skin->SetOfficeMenu(office);
    test::TestDib dib(100, 20);
    Clear(dib);
    TCanvas c;
    c.SetHandle(dib.Dc());
    PaintItemBackground(&c, RECT{0, 0, 100, 20}, info);
    GdiFlush();
    // Anything but white in the middle means that a highlight was painted, which is expected when
    // office is false.
    EXPECT_EQ(dib.At(50, 10) != kWhite, !office);
    c.SetHandle(nullptr);
  }
  skin->SetOfficeMenu(old);
}

TEST_F(SkinnedBarsTest, DragHandleSizes) {
  auto* dock = Make<TSbDock>();
  dock->SetAlign(alTop);
  auto* bar = new TSbToolbar(form);
  // The handle serves to drag the bar within a dock, so a bar without a dock has none, whatever
  // its style.
  EXPECT_EQ(GetDragHandleSize(bar), 0) << "not docked";
  bar->SetCurrentDock(dock);
  struct Case {
    TTBDragHandleStyle style;
    bool close;
    int want;
  };
  // Without a close button the style decides: 9, 0 or 6 pixels. With one the size is 14 for all
  // three styles, even for dhNone, because the button needs the room.
  const Case cases[] = {{dhDouble, false, 9}, {dhNone, false, 0}, {dhSingle, false, 6},
                        {dhDouble, true, 14}, {dhNone, true, 14}, {dhSingle, true, 14}};
  for (const Case& c : cases) {
    bar->SetDragHandleStyle(c.style);
    bar->SetCloseButtonWhenDocked(c.close);
    EXPECT_EQ(GetDragHandleSize(bar), c.want) << c.style << " " << c.close;
  }
  // The last case left the close button on, which alone gave 14. A dock that forbids dragging
  // overrides that as well.
  dock->SetAllowDrag(false);
  EXPECT_EQ(GetDragHandleSize(bar), 0) << "a dock that does not allow dragging";
  EXPECT_FALSE(IsVerticalDock(bar));
}

TEST_F(SkinnedBarsTest, ThePopupOfAControlNearTheBottomOpensAboveIt) {
  form->SetBounds(0, 0, 300, 200);
  auto* button = Make<TButton>();
  // The position is worked out from the monitor's real work area, so the test does not depend on
  // the screen size or on where the taskbar is.
  const RECT work = GetRectOfMonitorNearPoint(POINT{10, 10}, true);
  // Place the form so that the button's bottom is 10 pixels above the
  // work area's bottom.
  form->SetBounds(work.left + 20, work.bottom - 150, 300, 200);
  const POINT origin = form->ClientToScreen(POINT{0, 0});
  // The button's place is relative to the client area, so the client origin on screen is
  // subtracted. The 24 is its height and the 10 the gap that stays below it.
  const int top = work.bottom - 10 - 24 - origin.y;
  button->SetBounds(10, top, 80, 24);
  // A popup 100 pixels high does not fit into the 10 pixels under the button, so its bottom edge
  // goes against the button's top.
  const POINT below = CalcPopupPosition(0, 0, 120, 100, false, button);
  const POINT screenTop = button->Parent()->ClientToScreen(POINT{10, top});
  EXPECT_EQ(below.y, screenTop.y - 100);
  EXPECT_EQ(below.x, screenTop.x);
  // At a plain point near the right edge the popup moves left of it.
  const POINT plain = CalcPopupPosition(work.right - 10, work.top + 10, 120, 100, false, nullptr);
  EXPECT_EQ(plain.x, work.right - 10 - 120);
  EXPECT_EQ(plain.y, work.top + 10);
}

TEST_F(SkinnedBarsTest, TheDropPositionOverTheRightHalfOfAButtonIsAfterIt) {
  auto* bar = Make<TSbToolbar>();
  bar->SetBounds(0, 0, 400, 26);
  for (const wchar_t* caption : {L"Een", L"Twee", L"Drie"}) {
    auto* item = new TSbItem(form);
    item->SetCaption(caption);
    bar->Items()->AppendChild(item);
  }
  // Bounds are filled in when the view lays out its items, so this must come before they are read.
  bar->View()->ValidatePositions();
  TTBItemViewer* two = bar->View()->Find(bar->Items()->ChildAt(1));
  ASSERT_NE(two, nullptr);
  const RECT b = two->Bounds;
  RECT mark;
  int index = -1;
  TTBItemViewer* at = nullptr;
  // Two pixels before the right edge is in the right half of the second button. The index is the
  // place to insert at, so after item 1 means 2, and the mark is a strip of 4 pixels from the
  // button's right edge.
  GetDropPosition(bar->Items(), bar->View(), POINT{b.right - 2, (b.top + b.bottom) / 2}, mark, index, at);
  EXPECT_EQ(at, two);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(mark.left, b.right);
  EXPECT_EQ(mark.right, b.right + 4);
  // In the left half the item goes before the button: the index is the button's own, and the mark
  // starts at its left edge.
  GetDropPosition(bar->Items(), bar->View(), POINT{b.left + 2, (b.top + b.bottom) / 2}, mark, index, at);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(mark.left, b.left);
  // Past the last button there is nothing to drop on. Index and mark still hold the previous
  // answer here, so the call itself must reset them.
  GetDropPosition(bar->Items(), bar->View(), POINT{399, 5}, mark, index, at);
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(IsRectEmpty(&mark));
}

TEST_F(SkinnedBarsTest, ACheckedToolbarButtonIsSunkenInTheClassicLookOnly) {
  auto* bar = Make<TSbToolbar>();
  auto* item = new TSbItem(form);
  item->SetCaption(L"Vet");
  item->SetChecked(true);
  bar->Items()->AppendChild(item);
  TBitmap b;
  b.SetSize(4, 4);
  TSbMenuItemInfo info;
  FillMenuItemInfo(b.Canvas(), Found(bar->View()->Find(item), "the viewer of the checked button"), info);
  EXPECT_TRUE(info.ToolbarStyle);
  EXPECT_EQ(info.State, sknsChecked);
  // Without a selected skin the kind depends on whether the system has visual styles, so the
  // expectation allows for both; just skkSkin turns the sunken caption off.
  EXPECT_EQ(info.IsSunkenCaption, GetSkinManager()->GetSkinKind() != skkSkin);
  GetSkinManager()->SelectSkin("Leopard");
  FillMenuItemInfo(b.Canvas(), Found(bar->View()->Find(item), "the viewer of the checked button"), info);
  EXPECT_EQ(info.SkinType, skkSkin);
  EXPECT_FALSE(info.IsSunkenCaption);
}

// A plain item's viewer shows its image only when the list's images have
// at least one pixel each way, as a skinned viewer does.
TEST_F(SkinnedBarsTest, APlainItemsImageCountsOnlyWithAListOfSomeSize) {
  auto* bar = Make<TSbToolbar>();
  auto* item = new TTBCustomItem(form);
  item->SetCaption("Plat");
  item->SetImageIndex(0);
  bar->Items()->AppendChild(item);
  TImageList sized(16, 16);
  TImageList empty(16, 16);
  // The system makes no image list of 0 x 0, but shrinks one to it.
  HIMAGELIST zero = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  ASSERT_TRUE(ImageList_SetIconSize(zero, 0, 0));
  empty.SetHandle(zero);
  ASSERT_EQ(empty.Width(), 0);
  TBitmap b;
  b.SetSize(4, 4);
  TSbMenuItemInfo info;
  bar->SetImages(&sized);
  TTBItemViewer* v = Found(bar->View()->Find(item), "the viewer of the plain item");
  // A skinned viewer works out its image by itself; the check makes sure that the path for plain
  // viewers is the one tested.
  ASSERT_EQ(dynamic_cast<TSbItemViewer*>(v), nullptr) << "the item must get a plain viewer";
  FillMenuItemInfo(b.Canvas(), v, info);
  EXPECT_TRUE(info.ImageShown);
  EXPECT_TRUE(info.ImageOrCheckShown);
  // The item keeps its image index of 0; the list's size alone makes the image disappear.
  bar->SetImages(&empty);
  FillMenuItemInfo(b.Canvas(), Found(bar->View()->Find(item), "the viewer of the plain item"), info);
  EXPECT_FALSE(info.ImageShown);
  // The lists are local variables, so the bar must let go of them before they are destroyed.
  bar->SetImages(nullptr);
}

TEST_F(SkinnedBarsTest, TheMouseOnASkinnedToolbar) {
  form->Show();
  auto* bar = Make<TSbToolbar>();
  bar->SetBounds(0, 0, 400, 26);
  auto* save = new TSbItem(form);
  save->SetCaption(L"Opslaan");
  save->SetHint(L"Bewaar het bestand");
  auto* menuOnly = new TSbItem(form);
  menuOnly->SetCaption(L"Alleen");
  menuOnly->SetHint(L"Niet op de balk");
  menuOnly->SetOptions(tboLongHintInMenuOnly);
  auto* label = new TSbLabelItem(form);
  label->SetCaption(L"Label");
  int labelClicks = 0;
  label->OnClick = [&](TObject*) { ++labelClicks; };
  auto* toggle = new TSbItem(form);
  toggle->SetCaption(L"Paneel");
  auto* panel = Make<TPanel>();
  panel->SetVisible(false);
  // Linking the control ties the item's check mark to the panel's visibility. The panel is hidden,
  // so the item starts unchecked.
  toggle->SetControl(panel);
  for (TTBCustomItem* i : std::initializer_list<TTBCustomItem*>{save, menuOnly, label, toggle})
    bar->Items()->AppendChild(i);
  bar->View()->ValidatePositions();
  // Gives the middle of an item's button packed as the lParam of a mouse message, in the bar's
  // client coordinates.
  auto centre = [&](TTBCustomItem* i) {
    const RECT r = Found(bar->View()->Find(i), "the viewer of " + i->Caption())->Bounds;
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  EXPECT_FALSE(toggle->Checked()) << "the hidden panel";

  SendMessageA(bar->Handle(), WM_MOUSEMOVE, 0, centre(save));
  EXPECT_EQ(bar->WideHint(), L"Bewaar het bestand");
  SendMessageA(bar->Handle(), WM_MOUSEMOVE, 0, centre(menuOnly));
  // The option keeps this item's hint off the bar. The hint of the item before it must not stay
  // either, so the text becomes empty.
  EXPECT_EQ(bar->WideHint(), L"");

  // The press already clicks the label, and the release must not add a second click, so the count
  // after both is 1.
  SendMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, centre(label));
  SendMessageA(bar->Handle(), WM_LBUTTONUP, 0, centre(label));
  EXPECT_EQ(labelClicks, 1) << "a label reacts at the press";

  // A click shows or hides the linked panel, and the check mark follows; the second click brings
  // both back to the start.
  toggle->PerformClick();
  EXPECT_TRUE(panel->Visible());
  EXPECT_TRUE(toggle->Checked());
  toggle->PerformClick();
  EXPECT_FALSE(panel->Visible());
  EXPECT_FALSE(toggle->Checked());
  form->Hide();
}

TEST_F(SkinnedBarsTest, AMenuSeparatorInTheClassicLookIsInsetOnBothSides) {
  TSeamGuard guard;
  Seams().ThemesActive = [] { return false; };
  ASSERT_EQ(GetSkinManager()->GetSkinKind(), skkNone) << "the default skin without visual styles";
  TSbRootItem root;
  auto* sep = new TSbSeparatorItem(form);
  root.AppendChild(sep);
  TSbPopupWindow popup(nullptr);
  popup.CreatePopup(nullptr, &root, false);
  test::TestDib dib(100, 10);
  Clear(dib);
  TCanvas c;
  c.SetHandle(dib.Dc());
  // The separator's viewer paints straight into the DIB, so the line is checked without showing
  // the popup on screen.
  Found(popup.View()->Find(sep), "the separator's line")->Paint(&c, RECT{0, 0, 100, 10}, false, false, false);
  GdiFlush();
  // The inset is 12 pixels on both sides: the line runs from x = 12 to 100 - 12 - 1 = 87, with
  // white next to either end.
  EXPECT_EQ(dib.At(11, 4), kWhite);
  EXPECT_NE(dib.At(12, 4), kWhite);
  EXPECT_NE(dib.At(87, 4), kWhite);
  EXPECT_EQ(dib.At(88, 4), kWhite);
  c.SetHandle(nullptr);
}

TEST_F(SkinnedBarsTest, AFloatingToolbarGetsTheSkinnedFrame) {
  form->Show();
  auto* dock = Make<TSbDock>();
  dock->SetAlign(alTop);
  auto* bar = new TSbToolbar(form);
  bar->SetCaption(L"Werkbalk");
  bar->SetCloseButton(true);
  bar->SetCurrentDock(dock);
  for (const wchar_t* caption : {L"Knippen", L"Plakken"}) {
    auto* item = new TSbItem(form);
    item->SetCaption(caption);
    bar->Items()->AppendChild(item);
  }
  GetSkinManager()->SelectSkin("Leopard");
  bar->MakeFloating(true);
  // Handles the messages that floating has queued, so the frame is in its final state when it is
  // looked at.
  Application->ProcessMessages();
  auto* frame = dynamic_cast<TSbFloatingWindowParent*>(bar->FloatFrame());
  ASSERT_NE(frame, nullptr);
  // The skin draws the frame itself, so the window must not have the system's sizing border as
  // well.
  EXPECT_EQ(GetWindowLongPtrA(frame->Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
  // A picture of the frame with its caption and close button.
  TBitmap bitmap;
  PrintWindowInto(frame->Handle(), bitmap);
  SaveAsPng(bitmap, "skinned_floating_Leopard.png");
  // The title bar is the skin's, not the system's caption colour.
  const TColor title = bitmap.Canvas()->Pixels(bitmap.Width() / 2, 2 + bar->GetFloatingBorderSize().y);
  EXPECT_NE(ColorToRGB(title), ColorToRGB(clActiveCaption));
  bar->MakeFloating(false);
  form->Hide();
}

TEST_F(SkinnedBarsTest, TheSystemMenuIsMirroredWithCommandsAsTags) {
  form->Show();
  TSbRootItem root;
  ASSERT_TRUE(BuildSystemMenuItems(GetSystemMenu(form->Handle(), FALSE), &root));
  std::vector<int> tags;
  int closeIndex = -1, separators = 0;
  for (int i = 0; i < root.CountChildren(); ++i) {
    TTBCustomItem* item = root.ChildAt(i);
    if (dynamic_cast<TSbSeparatorItem*>(item)) {
      ++separators;
      continue;
    }
    // Windows uses the low four bits of a system command itself, so they are masked off before the
    // comparison with the SC_ constants.
    tags.push_back(static_cast<int>(item->Tag()) & 0xFFF0);
    if ((item->Tag() & 0xFFF0) == SC_CLOSE) closeIndex = i;
  }
  for (int sc : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
    EXPECT_NE(std::find(tags.begin(), tags.end(), sc), tags.end()) << sc;
  EXPECT_GE(separators, 1);
  ASSERT_GE(closeIndex, 0);
  // Close is the default entry of the system menu, and the copy must carry that over.
  EXPECT_TRUE(root.ChildAt(closeIndex)->Options() & tboDefault);
  EXPECT_FALSE(BuildSystemMenuItems(nullptr, &root));

  // Mirrored for a form in the normal state without the Size entry.
  TSbRootItem mirrored;
  int clicks = 0;
  MirrorSystemMenu(form, &mirrored, false, true, true, true, TNotifyEvent([&](TObject*) { ++clicks; }));
  for (int i = 0; i < mirrored.CountChildren(); ++i) {
    TTBCustomItem* item = mirrored.ChildAt(i);
    switch (item->Tag() & 0xFFF0) {
      // The Size entry is still in the mirrored menu but hidden. Restore is disabled because the
      // form is in its normal state already.
      case SC_SIZE: EXPECT_FALSE(item->Visible()); break;
      case SC_RESTORE: EXPECT_FALSE(item->Enabled()); EXPECT_EQ(item->ImageIndex(), 3); break;
      case SC_CLOSE: EXPECT_EQ(item->Images(), CaptionButtonGlyphs()); EXPECT_EQ(item->ImageIndex(), 0); break;
      default: break;
    }
  }
  form->Hide();
}

TEST_F(SkinnedBarsTest, ALabelFocusesItsControlOnItsAccelerator) {
  form->Show();
  // A control can take the keyboard focus just in an active window, and the test asks for the
  // focus at the end.
  SetForegroundWindow(form->Handle());
  auto* bar = Make<TSbToolbar>();
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 60, 100, 21);
  auto* label = new TSbLabelItem(form);
  label->SetCaption(L"&Naam");
  label->SetControl(edit);
  bar->Items()->AppendChild(label);
  // The result tells whether the character was used: 0 for x, which matches no accelerator, and 1
  // for n, which matches the N after the ampersand regardless of case.
  EXPECT_EQ(bar->Perform(CM_DIALOGCHAR, 'x', 0), 0);
  EXPECT_EQ(bar->Perform(CM_DIALOGCHAR, 'n', 0), 1);
  EXPECT_TRUE(edit->Focused());
  EXPECT_TRUE(edit->Visible()) << "a label's control is a focus target, not toggled";
  form->Hide();
}

TEST_F(SkinnedBarsTest, TheHotItemsHintIsAPictureOfItsShortHint) {
  auto* bar = Make<TSbToolbar>();
  auto* item = new TSbItem(form);
  item->SetCaption(L"Opslaan");
  item->SetHint(L"Kort|Een lange uitleg");
  bar->Items()->AppendChild(item);
  bar->View()->ValidatePositions();
  // Makes the item the hot one without a mouse message; the bar asks the hot item for its hint.
  bar->View()->SelectViewer(bar->View()->Find(item));
  THintInfo info;
  bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, "Kort");
  EXPECT_EQ(info.HintWindowClass, TBitmapHint::StaticClass());
  // The hint window gets its picture through HintData, and that is the shared bitmap, so the next
  // hint draws over it.
  ASSERT_EQ(info.HintData, HintBitmap());
  EXPECT_TRUE(EqualRect(&info.CursorRect, &Found(bar->View()->Find(item), "the viewer of Opslaan")->Bounds));
  // The width is noted before the second request, which gives the same bitmap a new size.
  const int shortWidth = HintBitmap()->Width();
  // The owner may change the text: the picture is measured again.
  item->OnDrawHint = [](TObject*, TBitmap*, WideString& hint, bool&) { hint = L"Een veel langere hint dan eerst"; };
  bar->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_GT(HintBitmap()->Width(), shortWidth + 40);
  EXPECT_EQ(info.HintStr, "Een veel langere hint dan eerst");
}

}  // namespace
