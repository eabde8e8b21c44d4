// Skinned items, toolbars, docks, popup windows and popup menus: the texts
// an item shows and hints, its size rules, the toolbar's display modes and
// stretched rows, the skin group, the popup menu's message to the control
// it opened for, and pictures of a toolbar and an open menu in two skins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "skinned_toolbar/SbToolbar.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"
#include "unicode/UniActnList.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Fixture for the item tests. Items hang under a root item or a toolbar, and a test reads texts
// and sizes from the viewer that a view holds for each item, not from the item alone. The popup
// windows made here stay in popups_ until the fixture object is destroyed, which is after
// TearDown.
class SkinnedItemsTest : public FormTest {
 protected:
  // The skin belongs to the shared skin manager and not to the form, so each test starts by
  // selecting a known one.
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
  }
  // Runs even when a failed ASSERT leaves a test early, so a skin chosen halfway does not carry
  // over into the next test.
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
  // A popup window over root's items, made but not shown.
  TSbPopupWindow* PopupOf(TTBCustomItem* root) {
    auto* w = new TSbPopupWindow(nullptr);
    // The window is made without an owner, so this vector is what frees it. Callers must not
    // delete the pointer they get.
    popups_.emplace_back(w);
    w->CreatePopup(nullptr, root, false);
    return w;
  }
  // The cast gives null both when the view has no viewer for the item and when that viewer is not
  // a skinned one.
  TSbItemViewer* ViewerIn(TTBView* view, TTBCustomItem* item) {
    return Found(dynamic_cast<TSbItemViewer*>(view->Find(item)), "the skinned viewer of " + item->Caption());
  }
  std::vector<std::unique_ptr<TSbPopupWindow>> popups_;
};

// With no window given, the messages go into the calling thread's own queue and wait there until a
// message loop on this thread takes them out. The key-up value has bits 30 and 31 set, as Windows
// does for a key that was down and is now released, with a repeat count of 1.
void PostKey(WORD key) {
  PostMessageA(nullptr, WM_KEYDOWN, key, 1);
  PostMessageA(nullptr, WM_KEYUP, key, 0xC0000001);
}

// Paints a window with its frame into a bitmap and saves it as a PNG.
void SaveWindowPicture(HWND wnd, const AnsiString& file, TBitmap& bitmap) {
  // The caller supplies the bitmap so that it can still read pixels from it after the file is
  // written.
  PrintWindowInto(wnd, bitmap);
  SaveAsPng(bitmap, file);
}

// A shortcut can come from the text after a tab in the caption or from the item's own shortcut
// value. Both must give the same caption without the tab part and the same shortcut text.
TEST_F(SkinnedItemsTest, OpenWithCtrlOShowsItsShortcutAndHintsOpen) {
  TSbRootItem root;
  auto* byTab = new TSbItem(form);
  byTab->SetCaption(L"&Open\tCtrl+O");
  root.AppendChild(byTab);
  auto* byKey = new TSbItem(form);
  byKey->SetCaption(L"&Open");
  byKey->SetShortCut(scCtrl | 'O');
  root.AppendChild(byKey);
  TTBView* view = PopupOf(&root)->View();

  for (TSbCustomItem* item : {static_cast<TSbCustomItem*>(byTab), static_cast<TSbCustomItem*>(byKey)}) {
    TSbItemViewer* v = ViewerIn(view, item);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetWideCaptionText(), L"&Open");
    EXPECT_EQ(item->GetShortCutText(), L"Ctrl+O");
    // Only the first four characters are compared, because the rest depends on the application's
    // setting for shortcuts in hints, which is not fixed until further down.
    EXPECT_EQ(v->GetWideHintText().substr(0, 4), L"Open");
  }
  // With shortcuts in hints the item with a shortcut names it.
  const bool old = Application->HintShortCuts();
  Application->SetHintShortCuts(true);
  EXPECT_EQ(ViewerIn(view, byKey)->GetWideHintText(), L"Open (Ctrl+O)");
  Application->SetHintShortCuts(false);
  EXPECT_EQ(ViewerIn(view, byKey)->GetWideHintText(), L"Open");
  // The setting is application-wide, so the value found at the start is put back for later tests.
  Application->SetHintShortCuts(old);
  // The menu line is wide enough for the caption, a gap and the shortcut.
  TBitmap b;
  // The bitmap only lends a canvas to measure on. Its size does not matter, but the font must be
  // the menu font for the widths to be those of a menu line.
  b.SetSize(10, 10);
  b.Canvas()->Font()->Assign(ToolbarMenuFont());
  int w = 0, h = 0, plainW = 0;
  ViewerIn(view, byTab)->MeasureSize(b.Canvas(), w, h);
  auto* plain = new TSbItem(form);
  plain->SetCaption(L"&Open");
  // This item shows the same caption without a shortcut, so the difference between the two widths
  // is the room taken by the gap and the shortcut.
  root.AppendChild(plain);
  ViewerIn(view, plain)->MeasureSize(b.Canvas(), plainW, h);
  EXPECT_GT(w, plainW + 20);
}

// The Cyrillic letter does not exist in a Western ANSI code page, so equal texts show that the
// wide caption and hint were used and not their ANSI forms.
TEST_F(SkinnedItemsTest, AWideActionGivesItsWideTextsWhileTheyAreLinked) {
  TUniAction action(form);
  action.SetCaption(L"\u0416urnaal");
  action.SetHint(L"\u0416 kort|\u0416 lang");
  auto* item = new TSbItem(form);
  item->SetAction(&action);
  EXPECT_EQ(item->WideCaption(), L"\u0416urnaal");
  EXPECT_EQ(item->WideHint(), L"\u0416 kort|\u0416 lang");
  action.SetCaption(L"\u0416 twee");
  EXPECT_EQ(item->WideCaption(), L"\u0416 twee") << "the linked caption follows";
  // Writing a different caption to the item breaks the link for the caption, so the action's next
  // change no longer reaches it.
  item->SetCaption(L"Eigen");
  action.SetCaption(L"\u0416 drie");
  EXPECT_EQ(item->WideCaption(), L"Eigen") << "a caption of its own stays";
  // ANSI code writing the item tree's caption is taken over.
  item->SetCaption(AnsiString("Ansi"));
  EXPECT_EQ(item->WideCaption(), L"Ansi");
}

// Each row builds one item and reads the hint its viewer derives. An explicit hint is used up to
// the bar; with an empty one the caption is cleaned up and used, unless the item is a plain
// submenu or has tboNoAutoHint.
TEST_F(SkinnedItemsTest, AutomaticHints) {
  struct Case {
    const char* name;
    const wchar_t* caption;
    const wchar_t* hint;
    bool submenu, split;
    TTBItemOptions options;
    const wchar_t* want;
  };
  const Case cases[] = {
      {"trailing dots go", L"Save as...", L"", false, false, 0, L"Save as"},
      {"a trailing colon and the accelerator go", L"&Name:", L"", false, false, 0, L"Name"},
      {"a doubled ampersand stays single", L"Zip && mail", L"", false, false, 0, L"Zip & mail"},
      {"the short hint before the bar", L"Save", L"Short|Long text", false, false, 0, L"Short"},
      {"a submenu showing its caption has none", L"Recent", L"", true, false, 0, L""},
      {"a split submenu has one", L"Recent", L"", true, true, 0, L"Recent"},
      {"no automatic hint when asked", L"Save", L"", false, false, tboNoAutoHint, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSbRootItem root;
    TSbCustomItem* item;
    if (c.submenu) {
      auto* s = new TSbSubmenuItem(form);
      // Only the submenu class is given the split setting, so the split column has no effect in
      // rows where submenu is false.
      s->SetDropdownCombo(c.split);
      item = s;
    } else {
      item = new TSbItem(form);
    }
    item->SetCaption(c.caption);
    item->SetHint(c.hint);
    item->SetOptions(c.options);
    root.AppendChild(item);
    EXPECT_EQ(ViewerIn(PopupOf(&root)->View(), item)->GetWideHintText(), c.want);
    // The item is owned by the form, not by this round, so it is deleted here, before root goes
    // out of scope.
    delete item;
  }
}

TEST_F(SkinnedItemsTest, SizesAreClampedAndFixedSizesWin) {
  auto* item = new TSbItem(form);
  item->SetCustomWidth(-5);
  // Anything below -1 is stored as -1, the value that leaves the size to the item's content, as
  // the natural width measured below relies on.
  EXPECT_EQ(item->CustomWidth(), -1);
  item->SetCustomHeight(-9);
  EXPECT_EQ(item->CustomHeight(), -1);

  auto* bar = Make<TSbToolbar>();
  bar->Items()->AppendChild(item);
  item->SetCaption(L"Bestand");
  TBitmap b;
  b.SetSize(10, 10);
  b.Canvas()->Font()->Assign(bar->Font());
  auto* v = ViewerIn(bar->View(), item);
  ASSERT_NE(v, nullptr);
  int w = 0, h = 0;
  v->MeasureItem(b.Canvas(), false, w, h);
  const int natural = w;
  // The minimum is set relative to the measured width, so the test does not depend on the font of
  // the machine it runs on.
  item->SetMinWidth(natural + 30);
  v->MeasureItem(b.Canvas(), false, w, h);
  EXPECT_EQ(w, natural + 30);
  item->SetMargins(4);
  v->MeasureItem(b.Canvas(), false, w, h);
  // The margin is added on top of the minimum: natural + 30 + 4.
  EXPECT_EQ(w, natural + 34);
  item->SetCustomWidth(10);  // a fixed width still keeps the minimum
  v->MeasureItem(b.Canvas(), false, w, h);
  // The result is the larger of the fixed 10 and the minimum. The margin of 4 is still set but is
  // not added to a fixed width, hence natural + 30 and not natural + 34.
  EXPECT_EQ(w, natural + 30);
  item->SetMinWidth(0);
  item->SetCustomHeight(40);
  v->MeasureItem(b.Canvas(), false, w, h);
  // With the minimum gone the fixed 10 stands alone, again without the margin.
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 40);

  // A caption whose ANSI form is unchanged still asks for a new size.
  int resizes = 0;
  TItemChangeCallback count = [&](TTBCustomItem*, bool, TTBItemChangedAction a, int, TTBCustomItem*) {
    if (a == tbicInvalidateAndResize) ++resizes;
  };
  bar->Items()->AddChangeNotification(count);
  item->SetCaption(L"Best\x0101nd");
  const int afterFirst = resizes;
  item->SetCaption(L"Best\x0103nd");  // both narrow to the same ANSI text
  // Guards the premise of this part: if the two captions had different ANSI forms, the resize
  // could come from the ANSI comparison and would prove nothing.
  EXPECT_EQ(WideToAnsi(L"Best\x0101nd"), WideToAnsi(L"Best\x0103nd"));
  EXPECT_GT(resizes, afterFirst);
  // The callback holds references to locals of this test, so it must be taken off before they go
  // out of scope.
  bar->Items()->RemoveChangeNotification(count);
}

TEST_F(SkinnedItemsTest, DisplayModesOfTheToolbar) {
  auto* bar = Make<TSbToolbar>();
  TImageList images(form);
  images.SetSize(16, 16);
  TBitmap glyph;
  glyph.SetSize(16, 16);
  images.Add(&glyph, nullptr);
  bar->SetImages(&images);
  auto* withImage = new TSbItem(form);
  withImage->SetCaption(L"Open");
  withImage->SetImageIndex(0);
  auto* withoutImage = new TSbItem(form);
  withoutImage->SetCaption(L"Close");
  bar->Items()->AppendChild(withImage);
  bar->Items()->AppendChild(withoutImage);
  auto* vi = ViewerIn(bar->View(), withImage);
  auto* vn = ViewerIn(bar->View(), withoutImage);

  bar->SetDisplayMode(tbdmImageAboveCaption);
  // The image-above-caption mode is carried out through these two options on the toolbar's root
  // item, and leaving the mode must clear both.
  const TTBItemOptions both = tboImageAboveCaption | tboSameWidth;
  EXPECT_EQ(bar->Items()->Options() & both, both);
  bar->SetDisplayMode(tbdmTextOnly);
  EXPECT_EQ(bar->Items()->Options() & both, 0u);
  EXPECT_TRUE(vi->ShowsCaption());
  EXPECT_FALSE(vi->IsImageShown());

  bar->SetDisplayMode(tbdmImageOnly);
  EXPECT_FALSE(vi->ShowsCaption());
  EXPECT_TRUE(vi->IsImageShown());
  // An item without an image keeps its caption in image-only mode, as it would otherwise show
  // nothing.
  EXPECT_TRUE(vn->ShowsCaption());

  // A menu bar is never customisable.
  bar->SetMenuBar(true);
  EXPECT_FALSE(bar->Customizable());
  // The refusal must hold in both orders: turning the menu bar on clears the setting, and asking
  // for it afterwards is ignored.
  bar->SetCustomizable(true);
  EXPECT_FALSE(bar->Customizable());
}

TEST_F(SkinnedItemsTest, TheSpacerKeepsTheLastItemAtTheFarEndOfAStretchedRow) {
  auto* dock = Make<TSbDock>();
  dock->SetAlign(alTop);
  auto* bar = new TSbToolbar(form);
  bar->SetStretch(true);
  bar->SetShrinkMode(tbsmNone);
  bar->SetCurrentDock(dock);
  auto* a = new TSbItem(form);
  a->SetCaption(L"Bestand");
  auto* spacer = new TSbRightAlignSpacerItem(form);
  auto* b = new TSbItem(form);
  b->SetCaption(L"Help");
  bar->Items()->AppendChild(a);
  bar->Items()->AppendChild(spacer);
  bar->Items()->AppendChild(b);
  // -1 means not measured yet. The first width fills it in, and the later ones are compared with
  // it.
  int gap = -1;
  for (int width : {500, 700, 300, 450}) {
    SCOPED_TRACE(width);
    form->SetClientWidth(width);
    // The messages let the resize work its way through to the toolbar; validating the positions
    // then makes the viewers' Bounds current before they are read.
    Application->ProcessMessages();
    bar->View()->ValidatePositions();
    TTBItemViewer* vb = bar->View()->Find(b);
    ASSERT_NE(vb, nullptr);
    EXPECT_GE(spacer->CustomWidth(), 0);
    const int fromEnd = bar->ClientWidth() - vb->Bounds.right;
    if (gap < 0) gap = fromEnd;
    EXPECT_EQ(fromEnd, gap);
    EXPECT_LE(vb->Bounds.right, bar->ClientWidth());
  }
  // Longer items than the row: the spacer shrinks to nothing, never below.
  a->SetCustomWidth(2000);
  Application->ProcessMessages();
  EXPECT_EQ(spacer->CustomWidth(), 0);
}

// An anchored item takes up what the dock gains or loses, so its far edge
// keeps its distance to the row's far end both ways, also when the dock
// becomes narrower than it was when the item was first anchored.
TEST_F(SkinnedItemsTest, AnAnchoredItemKeepsItsDistanceToTheFarEndOfAStretchedRow) {
  form->SetClientWidth(500);
  auto* dock = Make<TSbDock>();
  dock->SetAlign(alTop);
  auto* bar = new TSbToolbar(form);
  bar->SetStretch(true);
  bar->SetShrinkMode(tbsmNone);
  bar->SetCurrentDock(dock);
  auto* a = new TSbItem(form);
  a->SetCaption(L"Bestand");
  auto* b = new TSbItem(form);
  b->SetCaption(L"Zoek");
  // The width leaves room to shrink. If the dock follows the form one for one, an item anchored at
  // 200 for 520 becomes 300 at 620, 80 at 400 and 20 at 340.
  b->SetCustomWidth(200);
  bar->Items()->AppendChild(a);
  bar->Items()->AppendChild(b);
  Application->ProcessMessages();
  // Anchored once the row has settled: the first resize below anchors it
  // at that dock width, which the later steps are measured against.
  b->SetAnchored(true);
  int gap = -1, lastWidth = 0, lastDock = 0;
  for (int width : {520, 620, 520, 400, 340, 470}) {
    SCOPED_TRACE(width);
    form->SetClientWidth(width);
    Application->ProcessMessages();
    bar->View()->ValidatePositions();
    TTBItemViewer* vb = bar->View()->Find(b);
    ASSERT_NE(vb, nullptr);
    const int fromEnd = bar->ClientWidth() - vb->Bounds.right;
    const int itemWidth = vb->Bounds.right - vb->Bounds.left;
    if (gap < 0) {
      // The first round only records the distance; there is no earlier width yet to compare the
      // item's growth with.
      gap = fromEnd;
    } else {
      EXPECT_EQ(fromEnd, gap);
      // Compared with the previous step and not the first, so an error shows at the width where it
      // arises.
      EXPECT_EQ(itemWidth - lastWidth, dock->Width() - lastDock);
    }
    lastWidth = itemWidth;
    lastDock = dock->Width();
  }
}

TEST_F(SkinnedItemsTest, TheSkinGroupListsSkinsAndFollowsTheCurrentSkin) {
  auto* group = new TSbSkinGroupItem(form);
  GetSkinManager()->SelectSkin("Human");
  // The skin is selected before the items are built, so the check mark has to come from the
  // manager's current skin and not from a change notice.
  group->RebuildItems();
  int changes = 0;
  group->OnSkinChange = [&](TObject*) { ++changes; };
  TUniStringList* names = group->Strings();
  ASSERT_GT(names->Count(), 2);
  EXPECT_EQ(names->Strings(0), L"Default");
  // Starts at 2 because Default stands first whatever its name, and only the names after it are
  // sorted. The strict comparison also rules out duplicates.
  for (int i = 2; i < names->Count(); ++i)
    EXPECT_LT(CompareText(WideToAnsi(names->Strings(i - 1)), WideToAnsi(names->Strings(i))), 0);
  const int human = names->IndexOf(L"Human");
  ASSERT_GE(human, 0);
  EXPECT_TRUE(group->ChildAt(human)->Checked()) << "checked without selecting again";
  EXPECT_EQ(changes, 0);

  // Selected through the manager and not through the group, so this shows that the group hears of
  // changes made elsewhere.
  GetSkinManager()->SelectSkin("Eos");
  const int eos = names->IndexOf(L"Eos");
  EXPECT_TRUE(group->ChildAt(eos)->Checked());
  EXPECT_FALSE(group->ChildAt(human)->Checked());
  EXPECT_EQ(changes, 1);

  // Choosing an item selects its skin; the checked one does nothing.
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  group->ChildAt(0)->PerformClick();
  EXPECT_EQ(GetSkinManager()->CurrentSkinName(), "Default");
  EXPECT_EQ(clicks, 1);
  // The Default item was checked by the first click, so the second one must not count.
  group->ChildAt(0)->PerformClick();
  EXPECT_EQ(clicks, 1);
}

TEST_F(SkinnedItemsTest, ARadioGroupWithAnOutOfRangeDefaultChecksNothing) {
  auto* group = new TSbRadioGroupItem(form);
  // The group asks for its strings through this handler when it builds its items, so it has to be
  // set before RebuildItems.
  group->OnFillStrings = [](TObject*, TUniStringList* s) {
    s->Add(L"een");
    s->Add(L"twee");
  };
  // Index 5 points past the two strings; no item is checked, and no click is reported either.
  group->SetDefaultIndex(5);
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  group->RebuildItems();
  ASSERT_EQ(group->CountChildren(), 2);
  EXPECT_FALSE(group->ChildAt(0)->Checked());
  EXPECT_FALSE(group->ChildAt(1)->Checked());
  EXPECT_EQ(group->ChildAt(1)->GroupIndex(), TSbRadioGroupItem::GeneratedGroupIndex);
  EXPECT_EQ(clicks, 0);
  group->ChildAt(1)->PerformClick();
  EXPECT_TRUE(group->ChildAt(1)->Checked());
  EXPECT_EQ(clicks, 1);
  // Rebuilding replaces the generated items.
  group->RebuildItems();
  // Two and not four: the old generated items are removed before the new ones are added.
  EXPECT_EQ(group->CountChildren(), 2);
}

TEST_F(SkinnedItemsTest, TheClosedMenuIsPostedToItsDropDownButton) {
  auto* button = Make<TSbButton>();
  button->SetBounds(10, 10, 80, 24);
  // The closing message is posted to a window handle, so the button needs one before the menu
  // opens.
  button->HandleNeeded();
  auto* menu = new TSbPopupMenu(form);
  auto* item = new TSbItem(form);
  item->SetCaption(L"Een");
  menu->Items()->AppendChild(item);
  // Clear what is waiting, then let the menu close at once.
  MSG msg;
  while (PeekMessageA(&msg, button->Handle(), PopupMenuClosedMessage, PopupMenuClosedMessage, PM_REMOVE)) {
  }
  // Posted before the menu opens, because InternalPopup does not return until the menu has closed;
  // its message loop finds the waiting Escape.
  PostKey(VK_ESCAPE);
  EXPECT_TRUE(menu->InternalPopup(0, 0, false, button));
  // The message was posted, not sent, so it is still in the queue once InternalPopup has returned.
  ASSERT_TRUE(PeekMessageA(&msg, button->Handle(), PopupMenuClosedMessage, PopupMenuClosedMessage, PM_REMOVE));
  EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(menu));
  EXPECT_EQ(msg.lParam, 0);
}

TEST_F(SkinnedItemsTest, PicturesOfAToolbarAndAnOpenMenuInTwoSkins) {
  auto* dock = Make<TSbDock>();
  dock->SetAlign(alTop);
  auto* bar = new TSbToolbar(form);
  bar->SetCurrentDock(dock);
  bar->SetMenuBar(true);
  auto* file = new TSbSubmenuItem(form);
  file->SetCaption(L"&Bestand");
  bar->Items()->AppendChild(file);
  auto* view = new TSbSubmenuItem(form);
  view->SetCaption(L"B&eeld");
  bar->Items()->AppendChild(view);
  auto* open = new TSbItem(form);
  open->SetCaption(L"&Open\tCtrl+O");
  file->AppendChild(open);
  auto* checked = new TSbItem(form);
  checked->SetCaption(L"Expert-mode");
  checked->SetChecked(true);
  file->AppendChild(checked);
  file->AppendChild(new TSbSeparatorItem(form));
  auto* off = new TSbItem(form);
  off->SetCaption(L"Uitgeschakeld");
  off->SetEnabled(false);
  file->AppendChild(off);
  auto* more = new TSbSubmenuItem(form);
  more->SetCaption(L"Meer");
  file->AppendChild(more);
  form->Show();
  Application->ProcessMessages();

  std::vector<COLORREF> backs;
  for (const char* skin : {"Default", "Leopard", "Office 2003"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    Application->ProcessMessages();
    TBitmap toolbarPicture;
    SaveWindowPicture(dock->Handle(), AnsiString("skinned_toolbar_") + StringReplace(skin, " ", "_", rfReplaceAll) + ".png", toolbarPicture);

    // A new window is made for every skin, over the same items.
    TSbPopupWindow* popup = PopupOf(file);
    ASSERT_NE(popup, nullptr);
    // A handle is enough, as the window is painted into a bitmap and is never shown.
    popup->HandleNeeded();
    // Selects one line so that the picture also shows the skin's highlight.
    popup->View()->SelectViewer(popup->View()->Find(open));
    popup->View()->RecalcPositions();
    ASSERT_GT(popup->Width(), 40);
    TBitmap menuPicture;
    SaveWindowPicture(popup->Handle(), AnsiString("skinned_menu_") + StringReplace(skin, " ", "_", rfReplaceAll) + ".png", menuPicture);
    // A point 8 pixels in from the lower right corner, taken as the menu's background. The width
    // check above keeps it inside the picture.
    backs.push_back(ColorToRGB(menuPicture.Canvas()->Pixels(menuPicture.Width() - 8, menuPicture.Height() - 8)));
  }
  // Compares Default with Office 2003; Leopard is only pictured.
  EXPECT_NE(backs[0], backs[2]) << "the menu's background follows the skin";
}

}  // namespace
