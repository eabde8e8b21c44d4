// A skinned MDI main form with a main menu bar and a tabs bar, and skinned
// children: tab layout, drop positions, dragging and closing tabs, the
// list menus, maximized children on the menu bar, merged menus and the
// window menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/ShortCut.h"
#include "skin/controls/SkinMenuSpeedButton.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinMDITabsBar.h"
#include "skin/form/SkinMainMenuBar.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// The skinned form that looks after a child, which the test goes on to use.
TskSkinnedForm* SkinOf(TForm* child) {
  return Found(FindSkinFormComponent(child), "the skinned form of " + child->Name());
}

// The tabs bar as it paints itself, in a bitmap of its size.
std::unique_ptr<TBitmap> PaintTabs(TskSkinMDITabsBar* tabs) {
  auto b = std::make_unique<TBitmap>();
  // A 24-bit bitmap keeps each colour exactly as it was drawn, so the tests can compare single
  // pixels whatever the colour depth of the display.
  b->SetPixelFormat(pf24bit);
  b->SetSize(tabs->Width(), tabs->Height());
  tabs->GetSkinData();
  // The bar has one painter for each of its two looks. Choosing here as SkinInUse says lets one
  // helper serve the tests with a skin and those without.
  if (tabs->SkinInUse())
    tabs->CreateControlSkinImage(b.get());
  else
    tabs->CreateControlDefaultImage(b.get());
  return b;
}

// Counts the exact matches in r, whose right and bottom edges are exclusive. ColorToRGB turns
// system colours into real ones first. Blended pixels, such as the soft edges of text, do not
// count, so tests on text ask for more than zero rather than for a number. Points outside the
// bitmap give CLR_INVALID, which equals no colour.
int CountColour(TBitmap* b, const RECT& r, TColor colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (GetPixel(b->Canvas()->Handle(), x, y) == static_cast<COLORREF>(ColorToRGB(colour))) ++n;
  return n;
}

// Writes the bitmap as a PNG for a person to look at; no test compares it.
void SaveBitmap(TBitmap* b, const AnsiString& path) {
  std::vector<uint32_t> px(static_cast<size_t>(b->Width() * b->Height()));
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const COLORREF c = GetPixel(b->Canvas()->Handle(), x, y);
      // A COLORREF holds red in its lowest byte, while the pixels here hold blue there, so the two
      // are swapped. clNavy, 0x800000 as a COLORREF, becomes 0x000080. The top byte stays zero.
      px[static_cast<size_t>(y * b->Width() + x)] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  SavePng(path, b->Width(), b->Height(), px.data());
}

// SetUp builds the main form with its skin, menu, menu bar and tabs bar, and each test adds the
// children it needs. Everything is owned by main, directly or through a child, so deleting main in
// TearDown frees it all. The pointers kept here own nothing.
class MDISkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    // The flag belongs to the one Application that all tests share, so it is cleared both before
    // and after a test; a test that ended the application would otherwise pass that state on.
    Application->SetTerminated(false);
    main = new TForm(nullptr);
    main->SetFormStyle(fsMDIForm);
    main->SetBounds(40, 40, 640, 420);
    main->SetCaption("MDI");
    savedMain = Application->MainForm();
    // Has to come before the first child: MDI children live in the client window of the
    // application's main form.
    Application->SetMainForm(main);
    mainSkin = new TskSkinnedForm(main);
    menu = new TMainMenu(main);
    TMenuItem* file = AddItem(menu->Items(), "&File");
    file->SetName("miFile");
    AddItem(file, "&Open");
    window = AddItem(menu->Items(), "&Window");
    window->SetName("miWindow");
    // Group 1 is also the group of the "&Document" item that AddChild can give a child. When the
    // menus merge, items of the same group are replaced, so "&Window" gives way while "&File",
    // left in group 0, stays.
    window->SetGroupIndex(1);
    // From here on the skinned children put their items under "&Window"; the tests read them back
    // through the window field.
    main->SetWindowMenu(window);
    bar = new TskSkinMainMenuBar(main);
    bar->SetParent(main);
    bar->SetSkinnedForm(mainSkin);
    bar->SetMainMenu(menu);
    tabs = new TskSkinMDITabsBar(main);
    tabs->SetParent(main);
    tabs->SetAlign(alTop);
    tabs->SetSkinnedForm(mainSkin);
    main->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The earlier main form is put back while this one still exists, so that Application does not
    // go through the deletion with a main form that is being freed.
    Application->SetMainForm(savedMain);
    delete main;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }
  // The name serves as the caption too, and the menu items made for a child are named after it, so
  // each child of a test needs a name of its own. Children are placed 10 pixels further right and
  // down each time: the third one starts at 20, 20. Several tests rely on the size of 260 by 160.
  TForm* AddChild(const AnsiString& name, bool withMenu = false) {
    auto* child = new TForm(main);
    child->SetName(name);
    child->SetFormStyle(fsMDIChild);
    child->SetCaption(name);
    child->SetBounds(10 * static_cast<int>(children.size()), 10 * static_cast<int>(children.size()), 260, 160);
    if (withMenu) {
      // The child owns its menu, and with it goes "&Document" and its one entry "&Print". The menu
      // is not kept in a field; tests that need it search the child's components.
      auto* childMenu = new TMainMenu(child);
      TMenuItem* doc = AddItem(childMenu->Items(), "&Document");
      doc->SetGroupIndex(1);
      AddItem(doc, "&Print");
    }
    // Made before Show, so that the skinned form already takes part in the child's first showing.
    // The child owns it and frees it.
    new TskSkinnedForm(child);
    child->Show();
    Application->ProcessMessages();
    // The index in children is the order of creation, which dragging tabs does not change. A test
    // that deletes a child has to take its pointer out of here itself.
    children.push_back(child);
    return child;
  }
  // The tabs bar unaligned at a given width, laid out.
  void TabsWidth(int width) {
    // With alTop the bar would take the width of the main form, and the positions expected by the
    // tests would depend on the frame. 21 is the height of the bar without a skin.
    tabs->SetAlign(alNone);
    tabs->SetBounds(0, 30, width, 21);
    tabs->CalcTabRects();
  }
  // The children from the leftmost tab to the rightmost. Hidden tabs are included, as TabCount
  // counts them too.
  std::vector<TCustomForm*> TabOrder() {
    std::vector<TCustomForm*> out;
    for (int i = 0; i < tabs->TabCount(); ++i) out.push_back(tabs->Tab(i)->Child);
    return out;
  }
  // The captions keep their ampersands, so a test compares with "&File" and not with "File".
  std::vector<AnsiString> BarCaptions() {
    std::vector<AnsiString> out;
    for (TskSkinMainMenuBarItem* i : bar->Items()) out.push_back(i->MenuItem->Caption());
    return out;
  }
  // The main form as the screen shows it.
  void Screenshot(const AnsiString& path) {
    // SaveScreenPng reads what is on the screen, so the form, its frame and all its child windows
    // are painted at once rather than whenever the next paint message comes.
    RedrawWindow(main->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN |
                                                       RDW_UPDATENOW);
    Application->ProcessMessages();
    RECT w;
    GetWindowRect(main->Handle(), &w);
    SaveScreenPng(path, w);
  }

  TSeamGuard seams;
  TForm* main = nullptr;
  // What Application had as its main form before SetUp; it may be null.
  TCustomForm* savedMain = nullptr;
  TskSkinnedForm* mainSkin = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* window = nullptr;
  TskSkinMainMenuBar* bar = nullptr;
  TskSkinMDITabsBar* tabs = nullptr;
  std::vector<TForm*> children;
};

TEST_F(MDISkinTest, ShownChildrenGetTabsAndWindowMenuItemsThatFollowTheirCaptions) {
  AddChild("Doc1");
  AddChild("Doc2");
  EXPECT_TRUE(mainSkin->MDIClientHooked());
  ASSERT_EQ(tabs->TabCount(), 2);
  EXPECT_EQ(TabOrder(), (std::vector<TCustomForm*>{children[0], children[1]}));
  ASSERT_NE(tabs->ListButton(), nullptr);
  ASSERT_EQ(window->Count(), 2);
  // The item's name is built from the child's Name and a fixed ending. The checks after the
  // caption change show that the caption follows the form while the name stays, so the name can be
  // used to find the item again.
  EXPECT_EQ(window->Items(0)->Name(), "Doc1_DSFCHILDITEM");
  EXPECT_EQ(window->Items(0)->Caption(), "Doc1");
  children[0]->SetCaption("Letter to the mayor");
  // No messages are processed between the change and this check, so the item has to follow the
  // caption at once.
  EXPECT_EQ(window->Items(0)->Caption(), "Letter to the mayor");
  EXPECT_EQ(window->Items(0)->Name(), "Doc1_DSFCHILDITEM");
  // The list button lists every child, the active one checked.
  tabs->BuildListMenu();
  ASSERT_EQ(tabs->ListMenu()->Items()->Count(), 2);
  // The menu of the list button uses an ending of its own, which keeps its items apart from those
  // in the window menu. Doc2 was shown last and is the active child, hence the radio mark on the
  // second item.
  EXPECT_EQ(tabs->ListMenu()->Items()->Items(1)->Name(), "Doc2_DSFCHILDITEMBAR");
  EXPECT_TRUE(tabs->ListMenu()->Items()->Items(1)->RadioItem());
  // Hiding a child takes its tab and its window-menu item away.
  children[0]->Hide();
  Application->ProcessMessages();
  EXPECT_EQ(TabOrder(), (std::vector<TCustomForm*>{children[1]}));
  EXPECT_EQ(window->Count(), 1);
  EXPECT_EQ(window->Items(0)->Name(), "Doc2_DSFCHILDITEM");
}

TEST_F(MDISkinTest, TheLastChildsWindowMenuItemTakesALeftOverItemAlong) {
  // A child whose window has not been made yet: the main form has no MDI
  // children while it is taken off the menu.
  auto* doc = new TForm(main);
  // Show is not called on this form, so nothing adds its item by itself. The test calls
  // AddWindowMenuItem and RemoveWindowMenuItem directly.
  doc->SetName("Doc");
  doc->SetFormStyle(fsMDIChild);
  auto* docSkin = new TskSkinnedForm(doc);
  auto* stale = new TMenuItem(main);
  // The ending marks it as an item made for a child, although no form called Old exists. The item
  // miTile lacks the ending, and that is what saves it further down.
  stale->SetName("Old_DSFCHILDITEM");
  window->Add(stale);
  auto* plain = new TMenuItem(main);
  plain->SetName("miTile");
  window->Insert(0, plain);
  docSkin->AddWindowMenuItem();
  // The three are miTile, the left-over item and the one just added for Doc.
  ASSERT_EQ(window->Count(), 3);
  // One call takes two items off: the one of Doc and, because the main form has no MDI children
  // now, the left-over one with the same ending.
  docSkin->RemoveWindowMenuItem();
  ASSERT_EQ(window->Count(), 1);
  EXPECT_EQ(window->Items(0)->Name(), "miTile");
  // While another child lives, a left-over item stays.
  AddChild("Letter");
  stale = new TMenuItem(main);
  stale->SetName("Old_DSFCHILDITEM");
  window->Add(stale);
  docSkin->AddWindowMenuItem();
  docSkin->RemoveWindowMenuItem();
  // Comparing the list of names shows the order as well: the new child's item went in behind
  // miTile, and the left-over one added later is still last. The item of Doc is gone.
  std::vector<AnsiString> names;
  for (int i = 0; i < window->Count(); ++i) names.push_back(window->Items(i)->Name());
  EXPECT_EQ(names, (std::vector<AnsiString>{"miTile", "Letter_DSFCHILDITEM", "Old_DSFCHILDITEM"}));
}

TEST_F(MDISkinTest, TabsShareTheBarUpToTheirDefaultWidth) {
  // The names are one letter long because no caption matters here; the widths come from the bar
  // and the number of tabs.
  for (const char* n : {"A", "B", "C"}) AddChild(n);
  TabsWidth(315);
  // The tabs start 15 pixels from the left. Of 315 pixels 300 remain, which is 100 for each of the
  // three tabs, so they begin at 15, 115 and 215. Several other tests use this same layout.
  const int lefts[] = {15, 115, 215};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->Tab(i)->TabRect.left, lefts[i]) << i;
    EXPECT_EQ(RectWidth(tabs->Tab(i)->TabRect), 100) << i;
    EXPECT_TRUE(tabs->Tab(i)->IsShown);
  }
  TabsWidth(250);
  // 250 less the 15 in front leaves 235, and a third of that, rounded down, is 78. The second tab
  // starts at 15 + 78 = 93. The third starts at 171 and takes the pixel lost in rounding, so it
  // ends at 250 and not at 249.
  EXPECT_EQ(RectWidth(tabs->Tab(0)->TabRect), 78);
  EXPECT_EQ(tabs->Tab(1)->TabRect.left, 93);
  EXPECT_EQ(tabs->Tab(2)->TabRect.right, 250) << "the last tab reaches the end";
  EXPECT_EQ(tabs->HiddenTabCount(), 0);
}

TEST_F(MDISkinTest, WithAMinimumWidthTheTabsThatDoNotFitAreListedByTheMoreButton) {
  for (int i = 0; i < 8; ++i) AddChild("Doc" + IntToStr(i + 1));
  tabs->MinTabWidth = 80;
  TabsWidth(330);
  // Shared out evenly, 315 pixels would give each of the eight tabs 39, less than the minimum, so
  // they get 80. Three times 80 fits into 315 and four times does not, which leaves five tabs
  // hidden.
  EXPECT_EQ(tabs->HiddenTabCount(), 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(tabs->Tab(i)->IsShown);
    EXPECT_EQ(tabs->Tab(i)->TabRect.left, 15 + 80 * i);
  }
  EXPECT_FALSE(tabs->Tab(3)->IsShown);
  // A hidden tab has an empty rectangle, so no point of the bar can hit it.
  EXPECT_TRUE(IsNullRect(tabs->Tab(3)->TabRect));
  // The more button is looked at after a repaint, both here, where it has to exist, and at the end
  // of the test, where it has to be gone.
  tabs->Repaint();
  ASSERT_NE(tabs->MoreButton(), nullptr);
  tabs->BuildMoreMenu();
  TMenuItem* items = tabs->MoreMenu()->Items();
  // The hidden tabs are Doc4 to Doc8, in tab order, which is why the names below start from i + 4.
  ASSERT_EQ(items->Count(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(items->Items(i)->Name(), "Doc" + IntToStr(i + 4) + "_DSFCHILDITEMBARHIDE") << i;
  // Clicking an entry brings that child to the front.
  items->Items(4)->Click();
  Application->ProcessMessages();
  EXPECT_EQ(main->ActiveMDIChild(), children[7]);
  // Without a minimum all eight tabs fit again at 39 pixels each, so nothing is left for the more
  // button to list.
  tabs->MinTabWidth = 0;
  TabsWidth(330);
  tabs->Repaint();
  EXPECT_EQ(tabs->MoreButton(), nullptr);
}

TEST_F(MDISkinTest, TheDropIndexIsTheFarthestTabWhoseCentreTheDraggedTabPassed) {
  for (const char* n : {"A", "B", "C"}) AddChild(n);
  TabsWidth(315);
  struct Case {
    // The tab being dragged, how far it has moved in pixels (negative to the left), and the
    // expected drop index, where -1 means that the tab stays where it is.
    int dragIndex, offset, expected;
  } const cases[] = {
      {0, 0, -1},     {0, 1, -1},     {0, 150, 1},    {0, 151, 2},  {0, 400, 2},
      {2, -150, 1},   {2, -151, 0},   {1, -1, -1},    {1, 51, 2},   {1, -51, 0},
  };
  for (const Case& c : cases) {
    // The drag is set up through the fields, without mouse messages, and the rectangles are
    // calculated again so that they agree with it. What counts is the leading edge of the dragged
    // tab. The centres are at 65, 165 and 265. Tab 0 moved by 150 has its right edge at 265, level
    // with the centre of tab 2 but not past it, so the answer is 1; at 151 it is 2. To the left,
    // tab 2 moved by -151 has its left edge at 64, past 65, so the answer is 0.
    tabs->DragIndex = c.dragIndex;
    tabs->DragOffset = c.offset;
    tabs->DragInProgress = true;
    tabs->CalcTabRects();
    EXPECT_EQ(tabs->FindDropIndex(), c.expected) << c.dragIndex << " by " << c.offset;
  }
  // No mouse button was pressed, so no release will end this drag; the test clears it itself.
  tabs->DragInProgress = false;
  tabs->DragIndex = -1;
}

TEST_F(MDISkinTest, DraggingATabMovesItOnlyWhenItPassesAnotherTabsCentre) {
  for (const char* n : {"A", "B", "C"}) AddChild(n);
  TabsWidth(315);
  const std::vector<TCustomForm*> start{children[0], children[1], children[2]};
  // One pixel starts a drag; released there, nothing moves.
  tabs->MouseDown(mbLeft, 0, 65, 5);
  // The tab has moved by one pixel, so its right edge is at 116, far from the next centre at 165.
  // The drag is on but has no place to drop.
  tabs->MouseMove(0, 66, 5);
  EXPECT_TRUE(tabs->DragInProgress);
  tabs->MouseUp(mbLeft, 0, 66, 5);
  EXPECT_FALSE(tabs->DragInProgress);
  EXPECT_EQ(TabOrder(), start);
  // Past the last tab's centre: the first tab goes to the end.
  tabs->MouseDown(mbLeft, 0, 65, 5);
  // From 65 to 216 is a move of 151, the smallest that takes the right edge of the first tab, at
  // 115, past the last centre at 265.
  tabs->MouseMove(0, 216, 5);
  tabs->MouseUp(mbLeft, 0, 216, 5);
  EXPECT_EQ(TabOrder(), (std::vector<TCustomForm*>{children[1], children[2], children[0]}));
  // Without MoveTabs no drag starts.
  tabs->MoveTabs = false;
  // The same movement that changed the order just before. The expected order is the one left by
  // that drag, not the order at the start.
  tabs->MouseDown(mbLeft, 0, 65, 5);
  tabs->MouseMove(0, 216, 5);
  EXPECT_FALSE(tabs->DragInProgress);
  tabs->MouseUp(mbLeft, 0, 216, 5);
  EXPECT_EQ(TabOrder(), (std::vector<TCustomForm*>{children[1], children[2], children[0]}));
}

TEST_F(MDISkinTest, ReleasingOverACloseButtonClosesTheChildOfTheTabThere) {
  for (const char* n : {"A", "B", "C"}) AddChild(n);
  std::vector<TCustomForm*> closed;
  // The handler notes which child was asked to close and answers caNone, so the child stays. Tabs
  // and positions therefore remain valid for the second half of the test.
  for (TForm* c : children)
    c->OnClose = TCloseEvent([&closed](TObject* sender, TCloseAction& action) {
      closed.push_back(static_cast<TCustomForm*>(sender));
      action = caNone;
    });
  tabs->ShowCloseButtons = true;
  TabsWidth(315);
  // The close rectangles are read after a layout and a repaint with the buttons switched on.
  tabs->Repaint();
  // Without skin the button is 14 square at the right of the tab, centred.
  const RECT close = tabs->Tab(0)->CloseRect;
  // CloseRect is measured from the corner of its tab, not of the bar. In a tab 100 wide it runs
  // from 81 to 95, with 5 pixels left at the right, and its top is at 10 - 7 = 3.
  EXPECT_EQ(close.left, 100 - 14 - 5);
  EXPECT_EQ(RectWidth(close), 14);
  EXPECT_EQ(close.top, 21 / 2 - 7);
  // The middle of the button within the tab, 88 across. In the bar that is 15 + 88 = 103 for the
  // first tab and 115 + 88 = 203 for the second.
  const int cx = (close.left + close.right) / 2, cy = (close.top + close.bottom) / 2;
  // Hovering the close button marks it (the glyph turns white).
  tabs->TestActive(15 + cx, cy);
  EXPECT_TRUE(tabs->Tab(0)->CloseMouseIn);
  // A point outside the bar stands for the mouse leaving it.
  tabs->TestActive(-1, -1);
  EXPECT_FALSE(tabs->Tab(0)->CloseMouseIn);

  tabs->MoveTabs = false;
  // The press lands on the first tab but away from its button, at 15 within the tab. The place of
  // the release alone decides that the child is closed.
  tabs->MouseDown(mbLeft, 0, 30, 10);
  tabs->MouseUp(mbLeft, 0, 15 + cx, cy);
  EXPECT_EQ(closed, (std::vector<TCustomForm*>{children[0]}));
  // After a drag, the tab found at the release point is closed.
  tabs->MoveTabs = true;
  tabs->MouseDown(mbLeft, 0, 30, 10);
  tabs->MouseMove(0, 115 + cx, cy);
  tabs->MouseUp(mbLeft, 0, 115 + cx, cy);
  ASSERT_EQ(closed.size(), 2u);
  // Tab(1) is read after the release, so it means the tab that stands second by then, whatever the
  // drag did to the order.
  EXPECT_EQ(closed[1], tabs->Tab(1)->Child);
}

TEST_F(MDISkinTest, MaximizingAChildPutsItsButtonsOnTheMenuBarAndMergesItsMenu) {
  AddChild("Plain");
  TForm* doc = AddChild("Doc", true);
  TskSkinnedForm* docSkin = FindSkinFormComponent(doc);
  ASSERT_NE(docSkin, nullptr);
  // The child shown last is the active one. "Plain" stays behind it, so that the main form has
  // another child as well.
  EXPECT_EQ(main->ActiveMDIChild(), doc);
  // Minimize is left out on purpose: its button still has to appear on the bar, but disabled.
  docSkin->SetBorderIcons(TskSkinnedForm::biSkSystemMenu | TskSkinnedForm::biSkMaximize);
  docSkin->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  EXPECT_TRUE(mainSkin->MDIChildMaximized());
  ASSERT_TRUE(bar->MDIButtonsShown());
  ASSERT_EQ(bar->MDIButtonCount(), 4);
  std::vector<int> commands;
  // Object counts places on the bar, and Command says what the button does; the two differ.
  // Object(0) has command 3, the system menu, and Object(3) has command 2, minimize.
  for (int i = 0; i < 4; ++i) commands.push_back(static_cast<TskSkinMainMenuBarButton*>(bar->Object(i))->Command);
  EXPECT_EQ(commands, (std::vector<int>{3, 0, 1, 2})) << "system menu, close, restore, minimize";
  EXPECT_FALSE(bar->Object(3)->ObjectEnabled) << "no minimize among the child's icons";
  EXPECT_TRUE(bar->Object(0)->ObjectEnabled);
  // The main form's group 0 stays, the child's group 1 replaces the window menu.
  EXPECT_TRUE(bar->MergedMenu());
  EXPECT_EQ(BarCaptions(), (std::vector<AnsiString>{"&File", "&Document"}));
  // The child fills the MDI client area, without a frame.
  const RECT area = TskSkinnedForm::MDIClientArea();
  EXPECT_EQ(doc->Left(), 0);
  EXPECT_EQ(doc->Top(), 0);
  // The child's position is relative to the client window, hence 0, 0, whereas the area is given
  // within the main form, below the bars. So just the size of the area is compared.
  EXPECT_EQ(doc->Width(), RectWidth(area));
  EXPECT_EQ(doc->Height(), RectHeight(area));
  // Equal client and window widths mean that no border is left at the sides.
  EXPECT_EQ(doc->ClientWidth(), doc->Width());
  // No window region of the restored frame cuts it to its old size.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn answers ERROR when a window has no region. The region passed in has to exist all
  // the same and is deleted by the test.
  EXPECT_EQ(GetWindowRgn(doc->Handle(), region), ERROR);
  DeleteObject(region);
  // The buttons sit at the bar's ends.
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(bar->Width(), bar->Height());
  // The bar is painted into a bitmap that nobody looks at, so that the rectangles read next belong
  // to the present width of the bar.
  bar->PaintBar(picture->Canvas());
  EXPECT_EQ(bar->Object(0)->ObjectRect.left, 2);
  // Close, at index 1, is the outermost button on the right, 2 pixels from the edge. The system
  // menu button stands at the left end, and the first menu item begins 2 pixels behind it.
  EXPECT_EQ(bar->Object(1)->ObjectRect.right, bar->Width() - 2);
  EXPECT_EQ(bar->Items()[0]->ObjectRect.left, bar->Object(0)->ObjectRect.right + 2);
  Screenshot("mdi_form_maximized.png");

  // The restore button acts on release over it.
  TskMenuBarObject* restore = bar->Object(2);
  const POINT p{(restore->ObjectRect.left + restore->ObjectRect.right) / 2, 10};
  // Moves the mouse over the button first, as a real click would, before the press is sent to it.
  bar->TestItems(p.x, p.y);
  restore->MouseDown(p.x, p.y, mbLeft);
  // The press alone changes nothing yet; the window state changes with the release.
  EXPECT_EQ(docSkin->SkinWindowState(), wsMaximizedState);
  restore->MouseUp(p.x, p.y, mbLeft);
  Application->ProcessMessages();
  EXPECT_EQ(docSkin->SkinWindowState(), wsNormalState);
  EXPECT_FALSE(mainSkin->MDIChildMaximized());
  EXPECT_FALSE(bar->MDIButtonsShown());
  EXPECT_EQ(bar->MDIButtonCount(), 0);
  // The width that AddChild gave the child, so maximizing did not lose its restored bounds.
  EXPECT_EQ(doc->Width(), 260);
}

// A maximized child has no frame of its own: its activation repaints the
// main form's frame (which shows the child's caption) and only tells its
// caption objects; restored, it repaints its own frame again.
TEST_F(MDISkinTest, AMaximizedChildsActivationRepaintsTheMainFormsFrameInsteadOfItsOwn) {
  AddChild("Plain");
  TForm* doc = AddChild("Doc");
  TskSkinnedForm* docSkin = FindSkinFormComponent(doc);
  ASSERT_NE(docSkin, nullptr);
  docSkin->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  std::vector<AnsiString> events;
  docSkin->OnActivate = TNotifyEvent([&](TObject*) { events.push_back("active"); });
  docSkin->OnDeActivate = TNotifyEvent([&](TObject*) { events.push_back("inactive"); });
  // Both counters are read just before the messages, so the repaints made while maximizing are not
  // counted.
  int own = docSkin->FrameRedrawCount(), mains = mainSkin->FrameRedrawCount();
  SendMessage(doc->Handle(), WM_NCACTIVATE, FALSE, 0);
  EXPECT_FALSE(docSkin->IsFormActive());
  SendMessage(doc->Handle(), WM_NCACTIVATE, TRUE, 0);
  EXPECT_TRUE(docSkin->IsFormActive());
  EXPECT_EQ(events, (std::vector<AnsiString>{"inactive", "active"}));
  EXPECT_EQ(docSkin->FrameRedrawCount(), own);
  // One repaint at least for each of the two messages. More are allowed, since the main form may
  // repaint for reasons of its own, while the child's own count must not move at all.
  EXPECT_GE(mainSkin->FrameRedrawCount(), mains + 2);
  docSkin->SetSkinWindowState(wsNormalState);
  Application->ProcessMessages();
  // Read again after the messages of restoring are done; otherwise the repaints of the restore
  // itself could satisfy the check below.
  own = docSkin->FrameRedrawCount();
  SendMessage(doc->Handle(), WM_NCACTIVATE, TRUE, 0);
  EXPECT_GT(docSkin->FrameRedrawCount(), own);
}

TEST_F(MDISkinTest, TheSystemMenuButtonOpensTheMaximizedChildsMenuOnPress) {
  TForm* doc = AddChild("Doc");
  TskSkinnedForm* docSkin = FindSkinFormComponent(doc);
  ASSERT_NE(docSkin, nullptr);
  docSkin->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  ASSERT_EQ(bar->MDIButtonCount(), 4);
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(bar->Width(), bar->Height());
  // Gives the buttons their rectangles; the press below is aimed at the middle of one.
  bar->PaintBar(picture->Canvas());
  TskMenuBarObject* sys = bar->Object(0);
  const POINT p{(sys->ObjectRect.left + sys->ObjectRect.right) / 2, 10};
  bar->TestItems(p.x, p.y);
  sys->MouseDown(p.x, p.y, mbLeft);
  // The menu belongs to the child but opens in the main form's chain, so that is where the test
  // looks for it.
  TskSkinMenu* chain = mainSkin->SkinMenu();
  ASSERT_TRUE(chain->Opened);
  ASSERT_EQ(chain->WindowCount(), 1);
  std::vector<AnsiString> names;
  // The items are compared by name, so the test does not depend on the wording of the captions.
  for (int i = 0; i < chain->Window(0)->ItemCount(); ++i) names.push_back(chain->Window(0)->Item(i)->MenuItem->Name());
  // A maximized child offers restore but neither maximize nor roll up; it closes with Ctrl+F4.
  EXPECT_EQ(names, (std::vector<AnsiString>{"DSF_MINITEM", "DSF_RESTORE", "", "DSF_CLOSE"}));
  EXPECT_EQ(chain->Window(0)->Item(3)->MenuItem->ShortCut(), ShortCut(VK_F4, ssCtrl));
  mainSkin->CloseAllMenus();
  EXPECT_FALSE(chain->Opened);
  // The closed menu releases the button.
  SendMessage(bar->Handle(), WM_CLOSESKINMENU, 0, 0);
  EXPECT_FALSE(static_cast<TskSkinMainMenuBarButton*>(sys)->Pressed);
}

// Before Vista the MDI main form and its skinned children show without the
// system caption style; later systems keep it.
TEST_F(MDISkinTest, BeforeVistaTheMDIWindowsLoseTheSystemCaptionStyle) {
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. The answer is false when neither
  // is left in the window's style.
  const auto captioned = [](TCustomForm* f) { return (GetWindowLong(f->Handle(), GWL_STYLE) & WS_CAPTION) != 0; };
  EXPECT_TRUE(captioned(AddChild("Nu")));
  EXPECT_TRUE(captioned(main));
  // Version 5.1 is Windows XP; Vista begins at 6.0. The two checks above ran with the real
  // version, so the test needs a system from Vista on.
  Seams().OSVersion = [] { return FakeWindowsVersion(5, 1); };
  EXPECT_FALSE(captioned(AddChild("Toen")));
  // The main form was shown before the version changed and still has its caption style. Showing it
  // again makes the version count for it as well.
  main->Hide();
  main->Show();
  Application->ProcessMessages();
  EXPECT_FALSE(captioned(main));
}

TEST_F(MDISkinTest, MinimizedChildrenLineUpAlongTheBottomOfTheClientArea) {
  for (const char* n : {"A", "B", "C"}) AddChild(n);
  for (TForm* c : children) SkinOf(c)->SetSkinWindowState(wsMinimizedState);
  Application->ProcessMessages();
  TskSkinnedForm* s = FindSkinFormComponent(children[0]);
  ASSERT_NE(s, nullptr);
  // All three children are expected to have the size that the first one reports for the minimized
  // state.
  const int w = s->GetMinWidth(), h = s->GetMinHeight();
  const RECT area = TskSkinnedForm::MDIClientArea();
  ASSERT_GT(w, 0);
  for (int i = 0; i < 3; ++i) {
    // They stand side by side from the left edge without gaps: 0, w and 2w. Their tops are h above
    // the lower edge, counted from the top of the client window.
    EXPECT_EQ(children[static_cast<size_t>(i)]->Left(), i * w) << i;
    EXPECT_EQ(children[static_cast<size_t>(i)]->Top(), RectHeight(area) - h) << i;
    EXPECT_EQ(children[static_cast<size_t>(i)]->Width(), w) << i;
  }
  // A tab click brings a minimized child back.
  TabsWidth(315);
  // 130 lies in the second tab, which runs from 115 to 215. That tab belongs to children[1], as
  // nothing was dragged.
  tabs->MouseDown(mbLeft, 0, 130, 5);
  tabs->MouseUp(mbLeft, 0, 130, 5);
  EXPECT_EQ(SkinOf(children[1])->SkinWindowState(), wsNormalState);
  EXPECT_EQ(children[1]->Width(), 260);
}

TEST_F(MDISkinTest, ARightClickOnATabOpensItsChildsSystemMenu) {
  AddChild("A");
  AddChild("B");
  TabsWidth(315);
  std::vector<TskMDITab*> downs;
  // Notes the tab of each press, so that the event can be checked apart from the menu.
  tabs->OnTabMouseDown = TskMDITabMouseDownEvent(
      [&downs](TMouseButton, TShiftState, TskMDITab* tab) { downs.push_back(tab); });
  // The menu opens on the press already; no release is sent.
  tabs->MouseDown(mbRight, 0, 30, 5);
  TskSkinMenu* chain = mainSkin->SkinMenu();
  ASSERT_TRUE(chain->Opened);
  TskSkinPopupWindow* w = chain->Window(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Item(w->ItemCount() - 1)->MenuItem->Name(), "DSF_CLOSE");
  // The owner tells whose menu this is. It has to be the one of A, whose tab was clicked, although
  // B is the active child and the chain is that of the main form.
  EXPECT_EQ(w->Item(w->ItemCount() - 1)->MenuItem->Owner(), SkinOf(children[0])->DefaultSystemMenu());
  EXPECT_EQ(downs, (std::vector<TskMDITab*>{tabs->Tab(0)}));
  mainSkin->CloseAllMenus();
  // Without child menus only the event fires.
  tabs->SupportChildMenus = false;
  // A press on the second tab. The chain was closed just before, so it would show as open if this
  // press had opened a menu.
  tabs->MouseDown(mbRight, 0, 130, 5);
  EXPECT_FALSE(chain->Opened);
  EXPECT_EQ(downs.size(), 2u);
}

TEST_F(MDISkinTest, WithoutSkinTheCloseGlyphIsWhiteOnlyWhileTheMouseIsOverIt) {
  for (const char* n : {"A", "B", "C"}) AddChild(n);
  tabs->ShowCloseButtons = true;
  TabsWidth(315);
  // The last child shown becomes the active one through the message queue.
  for (int i = 0; i < 1500 && main->ActiveMDIChild() != children.back(); ++i) {
    Application->ProcessMessages();
    Sleep(10);
  }
  ASSERT_EQ(main->ActiveMDIChild(), children.back());
  auto b = PaintTabs(tabs);
  TskMDITab* first = tabs->Tab(0);
  RECT close = first->CloseRect;
  // CloseRect is relative to its tab, so it is moved to where the button stands in the painted
  // bar.
  OffsetRect(&close, first->TabRect.left, first->TabRect.top);
  EXPECT_GT(CountColour(b.get(), close, clBlack), 0);
  // No white at all also means that the inactive tab has no white ground, which would make the
  // count after hovering worthless.
  EXPECT_EQ(CountColour(b.get(), close, clWhite), 0);
  // The active tab (the last child shown) is drawn in the pressed colour.
  EXPECT_EQ(GetPixel(b->Canvas()->Handle(), 220, 2), RGB(133, 147, 181));
  // Set directly instead of through TestActive, so that nothing but the glyph's colour differs
  // between the two pictures.
  first->CloseMouseIn = true;
  b = PaintTabs(tabs);
  EXPECT_GT(CountColour(b.get(), close, clWhite), 0);
  SaveBitmap(b.get(), "mdi_tabs_default.png");
}

// A "tab" record: normal tabs silver-ended white, the active one navy,
// hovered teal, a gray background tile, a maroon strip 4 high below the
// tabs and a red close button 12 square.
class SkinnedTabsTest : public MDISkinTest {
 protected:
  // Packs a skin with one "tab" record and one picture and gives it to the tabs bar. An entry in
  // extra replaces the value of a key already listed here; a key that is not listed has no effect.
  void Load(const SkinKeys& extra = {}) {
    SkinDescription d;
    d.ActivePicture("tabs.bmp");
    SkinKeys keys{{"pictureindex", "0"},        {"tabrect", "0,0,40,20"},
                  {"activetabrect", "40,0,80,20"}, {"mouseintabrect", "80,0,120,20"},
                  {"tabsbgrect", "120,0,130,20"},  {"tableftoffset", "4"},
                  {"tabrightoffset", "4"},         {"skinrect", "0,20,200,30"},
                  {"lefttoppoint", "5,0"},         {"righttoppoint", "195,0"},
                  {"clientrect", "0,4,200,10"},    {"closebuttonrect", "130,0,142,12"},
                  {"fontname", "Arial"},           {"fontheight", "14"},
                  {"fontcolor", "0"},              {"focusfontcolor", "65535"},
                  {"activefontcolor", "16711680"}, {"mouseinfontcolor", "255"}};
    // Replacing in place keeps one entry for each key, so the record does not hold the same key
    // twice.
    for (const auto& [key, value] : extra)
      for (auto& k : keys)
        if (k.first == key) k.second = value;
    d.Control("tab", "tab", keys);
    files = std::make_unique<TestSkin>(d.Text());
    // The picture has to agree with the rectangles above. The 4 silver pixels at each end of the
    // normal tab match the two tab offsets, and the red square from 130 to 142 is the close
    // button. The strip is tested first, because from row 20 down it runs across the full width.
    files->AddPicture("tabs.bmp", 200, 30, [](int x, int y) -> TColor {
      if (y >= 20) return clMaroon;
      if (x < 40) return x < 4 || x >= 36 ? clSilver : clWhite;
      if (x < 80) return clNavy;
      if (x < 120) return clTeal;
      if (x < 130) return clGray;
      return x < 142 && y < 12 ? clRed : clWhite;
    });
    store = files->Pack();
    data = std::make_unique<TskSkinData>(nullptr);
    data->LoadPackedSkin(store.get());
    tabs->SetSkinData(data.get());
  }
  std::unique_ptr<TestSkin> files;
  std::unique_ptr<TskCompressedStoredSkin> store;
  // Kept in the fixture because the tabs bar goes on using it after Load has returned. Fixture
  // members outlive TearDown, so the bar is gone before its skin data is.
  std::unique_ptr<TskSkinData> data;
};

TEST_F(SkinnedTabsTest, TabsTakeTheirLooksFromTheRecordAndTheActiveOneItsFocusColour) {
  for (const char* n : {"Alpha", "Beta", "Gamma"}) AddChild(n);
  // The skin comes after the children, so existing tabs have to take on the new look.
  Load();
  ASSERT_TRUE(tabs->SkinInUse());
  // 20 from tabrect plus the 4 above the top of clientrect.
  EXPECT_EQ(tabs->Height(), 24) << "the tab height and the strip below";
  EXPECT_EQ(tabs->BottomStripHeight(), 4);
  EXPECT_EQ(tabs->CloseButtonSize(), 12);
  tabs->ShowCloseButtons = true;
  TabsWidth(315);
  // TabsWidth sets the height to 21, which would cut into the strip, so the skinned height of 24
  // is set again. The width is the same, so the tabs stay where they are.
  tabs->SetBounds(0, 30, 315, 24);
  auto b = PaintTabs(tabs);
  HDC dc = b->Canvas()->Handle();
  // The first tab begins at 15, so column 5 shows the background and column 16 the left end of
  // that tab. Row 22 lies below the 20 rows of the tabs, in the strip.
  EXPECT_EQ(GetPixel(dc, 5, 5), static_cast<COLORREF>(ColorToRGB(clGray))) << "background tile";
  EXPECT_EQ(GetPixel(dc, 16, 2), static_cast<COLORREF>(ColorToRGB(clSilver))) << "a tab's fixed left end";
  EXPECT_EQ(GetPixel(dc, 100, 22), static_cast<COLORREF>(ColorToRGB(clMaroon))) << "the strip";
  // The active tab (Gamma, shown last) is navy with its text in the focus colour.
  ASSERT_TRUE(tabs->Tab(2)->IsActive);
  const RECT active = tabs->Tab(2)->TabRect;
  EXPECT_EQ(GetPixel(dc, active.left + 2, 2), static_cast<COLORREF>(ColorToRGB(clNavy)));
  // 65535, the record's focusfontcolor, is yellow, and its activefontcolor 16711680 is blue. The
  // active tab has to show the first and none of the second, and an inactive tab the black of
  // fontcolor.
  EXPECT_GT(CountColour(b.get(), active, clYellow), 0);
  EXPECT_EQ(CountColour(b.get(), active, clBlue), 0) << "the record's active colour is not used";
  EXPECT_EQ(CountColour(b.get(), tabs->Tab(0)->TabRect, clYellow), 0);
  EXPECT_GT(CountColour(b.get(), tabs->Tab(0)->TabRect, clBlack), 0);
  // The close button is the record's picture part, centred at the tab's right.
  RECT close = tabs->Tab(0)->CloseRect;
  EXPECT_EQ(RectWidth(close), 12);
  OffsetRect(&close, tabs->Tab(0)->TabRect.left, 0);
  // 12 times 12 pixels: the whole button is red, with nothing drawn over it. Only the tab's left
  // edge had to be added, since the tabs begin at the top of the bar.
  EXPECT_EQ(CountColour(b.get(), close, clRed), 144);
  SaveBitmap(b.get(), "mdi_tabs_skinned.png");
  // Without the skin the bar goes back to its default height and look.
  data.reset();
  EXPECT_FALSE(tabs->SkinInUse());
  EXPECT_EQ(tabs->Height(), 21);
  EXPECT_EQ(tabs->CloseButtonSize(), 14);
}

TEST_F(SkinnedTabsTest, ARecordWithoutPictureOrBackgroundTileDrawsNothingFromThem) {
  for (const char* n : {"Alpha", "Beta"}) AddChild(n);
  // The skin has a single active picture, so index 7 names none. The record itself is still found,
  // which is why the skin counts as in use although it has no picture.
  Load({{"pictureindex", "7"}, {"tabsbgrect", "0,0,0,0"}});
  ASSERT_TRUE(tabs->SkinInUse());
  EXPECT_EQ(tabs->SkinPicture(), nullptr);
  tabs->ShowCloseButtons = true;
  TabsWidth(315);
  auto b = PaintTabs(tabs);
  // Silver and navy could come only from the picture here: they are the ends of a normal tab and
  // the active tab. The area leaves out the rows of the strip.
  EXPECT_EQ(CountColour(b.get(), RECT{0, 0, 315, 20}, clSilver), 0);
  EXPECT_EQ(CountColour(b.get(), RECT{0, 0, 315, 20}, clNavy), 0);
}

TEST_F(MDISkinTest, FreeingAMaximizedChildTakesItsButtonsMenuAndTabAway) {
  AddChild("Plain");
  TForm* doc = AddChild("Doc", true);
  SkinOf(doc)->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  // Confirms that the menus were merged before the child goes; otherwise the checks after the
  // deletion would prove nothing.
  ASSERT_EQ(BarCaptions(), (std::vector<AnsiString>{"&File", "&Document"}));
  ASSERT_EQ(tabs->TabCount(), 2);
  // Deleted while it is still maximized, without being restored or closed first. It was the last
  // one added, so pop_back removes the right pointer.
  delete doc;
  children.pop_back();
  Application->ProcessMessages();
  // No item of the freed child's menu is left on the bar.
  EXPECT_FALSE(bar->MergedMenu());
  EXPECT_EQ(BarCaptions(), (std::vector<AnsiString>{"&File", "&Window"}));
  EXPECT_EQ(bar->MDIButtonCount(), 0);
  EXPECT_FALSE(mainSkin->MDIChildMaximized());
  EXPECT_EQ(TabOrder(), (std::vector<TCustomForm*>{children[0]}));
  // The item that is left belongs to "Plain".
  EXPECT_EQ(window->Count(), 1);
  // Painting both bars once more makes them go through their items and tabs; one that still
  // pointed to the freed child would be used here.
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(bar->Width(), bar->Height());
  bar->PaintBar(picture->Canvas());
  tabs->Repaint();
}

// Keys posted to the maximized child reach the menu merged into the main
// form's bar: its Ctrl shortcut runs its item, Alt with its letter opens it.
TEST_F(MDISkinTest, TheMergedChildMenuTakesItsShortcutAndAcceleratorFromTheKeyboard) {
  AddChild("Plain");
  TForm* doc = AddChild("Doc", true);
  TMainMenu* docMenu = nullptr;
  // AddChild does not hand out the child's menu, so it is looked up among the components the child
  // owns.
  for (int i = 0; i < doc->ComponentCount() && !docMenu; ++i) docMenu = dynamic_cast<TMainMenu*>(doc->Components(i));
  ASSERT_NE(docMenu, nullptr);
  TMenuItem* print = docMenu->Items()->Items(0)->Items(0);
  print->SetShortCut(ShortCut('P', ssCtrl));
  int prints = 0;
  print->OnClick = TNotifyEvent([&prints](TObject*) { ++prints; });
  SkinOf(doc)->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  ASSERT_EQ(BarCaptions(), (std::vector<AnsiString>{"&File", "&Document"}));
  // Posts a key press and its release to the child. Posted messages do not change the keyboard
  // state, so the modifiers are put into it by hand and taken out again afterwards. Posting,
  // unlike sending, takes the keys through the message loop.
  const auto press = [&](WORD key, bool alt, bool ctrl) {
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    memcpy(held, saved, sizeof held);
    held[VK_MENU] = alt ? 0x80 : 0;
    held[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(held);
    // Windows sends the WM_SYS messages for keys pressed with Alt, but not when Ctrl is held as
    // well. Bit 29 says that Alt is down, and the 1 is the repeat count.
    const bool sys = alt && !ctrl;
    const LPARAM data = 1 | (sys ? (1 << 29) : 0);
    PostMessage(doc->Handle(), sys ? WM_SYSKEYDOWN : WM_KEYDOWN, key, data);
    // The two top bits mark a key that was down before and is now being released.
    PostMessage(doc->Handle(), sys ? WM_SYSKEYUP : WM_KEYUP, key, data | 0xC0000000);
    // Has to run before the saved state comes back, since the modifiers are looked up while the
    // messages are handled.
    Application->ProcessMessages();
    SetKeyboardState(saved);
  };
  press('P', false, true);
  EXPECT_EQ(prints, 1);
  EXPECT_FALSE(mainSkin->SkinMenu()->Opened);
  // Alt with the merged item's letter opens its menu in the main form's
  // chain; the menu's own letter then runs the item, once.
  press('D', true, false);
  ASSERT_TRUE(mainSkin->SkinMenu()->Opened);
  // While the menu is open the main form listens to the application's messages. The last check of
  // the test makes sure that it stops when the menu has closed.
  EXPECT_TRUE(mainSkin->AppMessageHooked());
  ASSERT_EQ(mainSkin->SkinMenu()->WindowCount(), 1);
  EXPECT_EQ(mainSkin->SkinMenu()->Window(0)->Item(0)->MenuItem, print);
  // No modifier this time: the letter goes to the open menu, although the message is posted to the
  // child.
  press('P', false, false);
  EXPECT_EQ(prints, 2);
  EXPECT_FALSE(mainSkin->SkinMenu()->Opened);
  EXPECT_FALSE(mainSkin->MainMenuMode());
  EXPECT_FALSE(mainSkin->AppMessageHooked());
}

// Keys given with SendInput while a maximized child's menu is merged into
// the bar: the child's "&Sheet" shares its letter's code with F4 and
// "&Document" with the number pad's 4, so neither Alt+F4 (which closes the
// application) nor Alt with the number pad may open them.
TEST_F(MDISkinTest, KeysRunTheCommandTheyNameWithAChildsMenuMerged) {
  AddChild("Plain");
  TForm* doc = AddChild("Doc", true);
  TMainMenu* docMenu = nullptr;
  for (int i = 0; i < doc->ComponentCount() && !docMenu; ++i) docMenu = dynamic_cast<TMainMenu*>(doc->Components(i));
  ASSERT_NE(docMenu, nullptr);
  // VK_F4 is 0x73, the code of a small s, and VK_NUMPAD4 is 0x64, the code of a small d. A key
  // taken for a character would therefore open one of these two menus.
  TMenuItem* sheet = AddItem(docMenu->Items(), "&Sheet");
  sheet->SetGroupIndex(1);
  AddItem(sheet, "&Rows");
  std::vector<std::string> ran;
  docMenu->Items()->Items(0)->Items(0)->OnClick = TNotifyEvent([&ran](TObject*) { ran.push_back("Print"); });
  // Notes the attempt and refuses it, so that the form survives Alt+F4 and the remaining rows can
  // run.
  main->OnCloseQuery = TCloseQueryEvent([&ran](TObject*, bool& canClose) {
    ran.push_back("close");
    canClose = false;
  });
  SkinOf(doc)->SetSkinWindowState(wsMaximizedState);
  ShowInFront(main);
  // The bar may have merged the child's menu before "&Sheet" came.
  bar->RebuildItems();
  ASSERT_EQ(BarCaptions(), (std::vector<AnsiString>{"&File", "&Document", "&Sheet"}));
  // What the keys did: the commands run and the top item whose menu is open.
  const auto outcome = [&] {
    // The result is one string, such as "close", "menu:Sheet" or, if both happened, "close
    // menu:Sheet". An empty string means that the key did nothing. substr(1) drops the ampersand
    // of the caption.
    std::string s;
    for (const std::string& r : ran) s += (s.empty() ? "" : " ") + r;
    TskSkinMenu* chain = mainSkin->SkinMenu();
    if (chain->Opened && chain->WindowCount() > 0 && chain->Window(0)->ItemCount() > 0)
      if (TMenuItem* parent = chain->Window(0)->Item(0)->MenuItem->Parent())
        s += (s.empty() ? "menu:" : " menu:") + parent->Caption().substr(1);
    return s;
  };
  const struct {
    const char* name;
    WORD key;
    bool alt;
    const char* outcome;
  } rows[] = {
      {"Alt+F1", VK_F1, true, ""},          {"Alt+F3", VK_F3, true, ""},
      {"Alt+F4", VK_F4, true, "close"},     {"Alt+F5", VK_F5, true, ""},
      {"Alt+F12", VK_F12, true, ""},        {"F4", VK_F4, false, ""},
      {"Alt+Num3", VK_NUMPAD3, true, ""},   {"Alt+Num4", VK_NUMPAD4, true, ""},
      {"Alt+Num6", VK_NUMPAD6, true, ""},   {"Num4", VK_NUMPAD4, false, ""},
      {"Alt+S", 'S', true, "menu:Sheet"},   {"Alt+D", 'D', true, "menu:Document"},
      {"Alt+F", 'F', true, "menu:File"},
  };
  for (const auto& row : rows) {
    // A menu opened by the row before would catch the next key, so it is closed and the list
    // cleared before each one.
    if (mainSkin->MainMenuMode() || mainSkin->SkinMenu()->Opened) mainSkin->CloseAllMenus();
    ran.clear();
    PumpInput();
    // Keys made with SendInput go to the window with the focus in the foreground, so both are set
    // again for every row. The focus is on the child, not on the main form.
    SetForegroundWindow(main->Handle());
    doc->SetFocus();
    TapKey(row.key, row.alt);
    EXPECT_EQ(outcome(), row.outcome) << row.name;
  }
  // The open menu's own letter runs its entry.
  mainSkin->CloseAllMenus();
  ran.clear();
  TapKey('D', true);
  TapKey('P');
  // "Print" without a "menu:" behind it also shows that the menu closed after its entry had run.
  EXPECT_EQ(outcome(), "Print");
  // The handler refers to ran, which ends with this test, while the main form lives on until
  // TearDown.
  main->OnCloseQuery = TCloseQueryEvent();
}

TEST_F(MDISkinTest, AMagneticChildSnapsToTheEdgesOfTheClientArea) {
  TForm* doc = AddChild("Doc");
  TskSkinnedForm* docSkin = FindSkinFormComponent(doc);
  ASSERT_NE(docSkin, nullptr);
  docSkin->Magnetic = true;
  // The client area in screen coordinates, as the moving rectangle is given.
  RECT area = TskSkinnedForm::MDIClientArea();
  // The area is relative to the main form; treating the rectangle as two points moves both corners
  // to the screen at once.
  MapWindowPoints(main->Handle(), nullptr, reinterpret_cast<POINT*>(&area), 2);
  // 4 pixels from the left edge, and the lower edge of a window 160 high 3 pixels above the
  // bottom. MagneticAdjust changes both variables, which must end up exactly on the edges.
  int left = area.left + 4, top = area.bottom - 160 - 3;
  docSkin->MagneticAdjust(left, top, 260, 160);
  EXPECT_EQ(left, area.left);
  EXPECT_EQ(top, area.bottom - 160);
}

TEST_F(MDISkinTest, TheClientWindowPaintsTheSkinsMDIBackground) {
  // Has the client window erase a bitmap and returns its middle pixel as 0xRRGGBB. The bitmap is
  // black beforehand, so a handler that paints nothing gives 0. GdiFlush finishes pending drawing
  // before the bits are read directly.
  auto erased = [&] {
    TestDib dib(40, 40);
    PatBlt(dib.Dc(), 0, 0, 40, 40, BLACKNESS);
    EXPECT_EQ(SendMessage(main->ClientHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.Dc()), 0), 1);
    GdiFlush();
    return dib.Bits()[20 * 40 + 20] & 0xFFFFFF;
  };
  const COLORREF work = ColorToRGB(clAppWorkSpace);
  // The system colour is a COLORREF with red lowest, so it is turned round to compare with the
  // bitmap's pixel.
  EXPECT_EQ(erased(), static_cast<uint32_t>((GetRValue(work) << 16) | (GetGValue(work) << 8) | GetBValue(work)));
  SkinDescription d;
  d.Picture("picture", "frame.bmp").ActivePicture("mdibg.bmp");
  d.FormInfo("lefttoppoint", "10,25")
      .FormInfo("righttoppoint", "190,25")
      .FormInfo("leftbottompoint", "10,115")
      .FormInfo("rightbottompoint", "190,115")
      .FormInfo("clientrect", "5,25,195,115")
      .FormInfo("mdibgpictureindex", "0");
  TestSkin files(d.Text());
  files.AddPicture("frame.bmp", 200, 120, [](int, int y) { return y < 25 ? clNavy : clTeal; });
  files.AddPicture("mdibg.bmp", 8, 8, Solid(clPurple));
  auto store = files.Pack();
  TskSkinData data(nullptr);
  data.LoadPackedSkin(store.get());
  mainSkin->SetSkinData(&data);
  ASSERT_TRUE(mainSkin->Skinned());
  // clPurple has equal red and blue parts, so it reads the same in either byte order.
  EXPECT_EQ(erased(), 0x800080u);
  // The skin data is local to this test and ends before the main form does, so it is taken away
  // first.
  mainSkin->SetSkinData(nullptr);
}

TEST_F(MDISkinTest, AChildsMenusOpenInTheMainFormsChainAndCloseWithIt) {
  TForm* doc = AddChild("Doc");
  TskSkinnedForm* docSkin = FindSkinFormComponent(doc);
  ASSERT_NE(docSkin, nullptr);
  docSkin->PopupSystemMenuAt(200, 200);
  EXPECT_TRUE(mainSkin->SkinMenu()->Opened) << "the main form lends its chain";
  EXPECT_FALSE(docSkin->SkinMenu()->Opened);
  mainSkin->CloseAllMenus();
  // A menu in the child's own chain closes on the main form's menu-closing messages.
  auto* popup = new TPopupMenu(doc);
  AddItem(popup->Items(), "One");
  // Told to the child by hand, because the menu is put straight into its own chain and not opened
  // through PopupSystemMenuAt. SkinMenuOpen is expected to be false again at the end.
  docSkin->MenuOpening();
  docSkin->SkinMenu()->Popup(doc, nullptr, 0, RECT{200, 200, 200, 200}, popup->Items(), false);
  ASSERT_TRUE(docSkin->SkinMenu()->Opened);
  SendMessage(main->Handle(), WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(docSkin->SkinMenu()->Opened);
  EXPECT_FALSE(docSkin->SkinMenuOpen());
}

TEST_F(MDISkinTest, AMaximizedChildFollowsTheClientAreaWhenTheMainFormIsSized) {
  TForm* doc = AddChild("Doc");
  SkinOf(doc)->SetSkinWindowState(wsMaximizedState);
  Application->ProcessMessages();
  // Only the main form is resized; the child has to follow by itself.
  main->SetBounds(main->Left(), main->Top(), 500, 360);
  Application->ProcessMessages();
  RECT area = TskSkinnedForm::MDIClientArea();
  EXPECT_EQ(doc->Width(), RectWidth(area));
  EXPECT_EQ(doc->Height(), RectHeight(area));
  // Hiding the tabs bar gives the children its room.
  tabs->SetVisible(false);
  Application->ProcessMessages();
  area = TskSkinnedForm::MDIClientArea();
  // With the tabs gone, the menu bar is the one thing left above the client area.
  EXPECT_EQ(area.top, bar->Height());
  EXPECT_EQ(doc->Height(), RectHeight(area));
}

// Counts one message a window receives, through a subclass of its window.
struct ChildMessageCounter {
  // The subclass holds a pointer to this object, so a counter must stay where it was made and must
  // not be copied.
  ChildMessageCounter(HWND w, UINT m) : wnd(w), msg(m) { SetWindowSubclass(wnd, Proc, 1, reinterpret_cast<DWORD_PTR>(this)); }
  // Removing the subclass keeps later messages from reaching a counter that no longer exists.
  ~ChildMessageCounter() { RemoveWindowSubclass(wnd, Proc, 1); }
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<ChildMessageCounter*>(data);
    if (m == self->msg) ++self->count;
    // The message is passed on whether it was counted or not, so the window behaves as it would
    // without the counter.
    return DefSubclassProc(w, m, wp, lp);
  }
  HWND wnd;
  UINT msg;
  int count = 0;
};

TEST_F(MDISkinTest, ANewSkinSendsTheChildrenToTheClientAreaAndRedrawsTheClientWindow) {
  MenuSkin skin;
  mainSkin->SetSkinData(skin.data);
  TForm* doc = AddChild("Doc");
  Application->ProcessMessages();
  // Every resize of the client window tells the children too; the new skin
  // tells them once more after the frame is laid out anew.
  ChildMessageCounter moves(doc->Handle(), WM_MDICHILDMOVE);
  ChildMessageCounter sizes(main->ClientHandle(), WM_SIZE);
  // Clears what is still waiting to be painted, so that the update region found below can come
  // only from the change of skin.
  ValidateRect(main->ClientHandle(), nullptr);
  mainSkin->ChangeSkinData();
  // If each resize of the client window accounts for one message to the child, a higher count
  // proves the extra one sent by the new skin.
  EXPECT_GT(moves.count, sizes.count);
  RECT dirty{};
  // Asked before any messages are processed, since painting the window would empty its update
  // region again.
  EXPECT_TRUE(GetUpdateRect(main->ClientHandle(), &dirty, FALSE));
  mainSkin->SetSkinData(nullptr);
}

TEST_F(MDISkinTest, AMainFormWithChildrenKeepsItsFrameWhenTheSkinWouldSwitchItOff) {
  MenuSkin skin;
  mainSkin->SetSkinData(skin.data);
  TForm* child = AddChild("Letter");
  // With a child open, the main form does not follow the switch, and the child keeps its window.
  skin.data->SetSkinnableForm(false);
  EXPECT_TRUE(mainSkin->SkinnableFrame());
  EXPECT_TRUE(child->HandleAllocated());
  // Without children the switch goes through, and the client window stays hooked.
  delete child;
  // The pointer to the deleted child must not stay in the list.
  children.clear();
  Application->ProcessMessages();
  // The switch is still off from above, so it is turned on first; turning it off then is a real
  // change.
  skin.data->SetSkinnableForm(true);
  skin.data->SetSkinnableForm(false);
  EXPECT_FALSE(mainSkin->SkinnableFrame());
  EXPECT_TRUE(mainSkin->MDIClientHooked());
  skin.data->SetSkinnableForm(true);
  EXPECT_TRUE(mainSkin->SkinnableFrame());
  EXPECT_TRUE(mainSkin->MDIClientHooked());
  mainSkin->SetSkinData(nullptr);
}

TEST_F(MDISkinTest, AChildCentredOnFirstShowIsCentredInTheClientArea) {
  auto* child = new TForm(main);
  child->SetName("Centred");
  child->SetFormStyle(fsMDIChild);
  child->SetBounds(0, 0, 200, 100);
  auto* childSkin = new TskSkinnedForm(child);
  // Has to be set before the first Show, which is why this test does not use AddChild.
  childSkin->PositionInMonitor = sppScreenCenter;
  child->Show();
  Application->ProcessMessages();
  children.push_back(child);
  const RECT area = TskSkinnedForm::MDIClientArea();
  // 100 and 50 are half of the child's width and height. The position is relative to the client
  // window, so the place of the area within the main form does not come in.
  EXPECT_EQ(child->Left(), RectWidth(area) / 2 - 100);
  EXPECT_EQ(child->Top(), RectHeight(area) / 2 - 50);
  EXPECT_FALSE(childSkin->FirstShowPending());
}

TEST_F(MDISkinTest, TheClientWindowShowsTheLogoOverItsFill) {
  auto logo = MakePicture(40, 20, Solid(clRed));
  mainSkin->SetLogoBitMap(logo.get());
  RECT r;
  GetClientRect(main->ClientHandle(), &r);
  // As large as the whole client window, because the logo and the corner beside it are both
  // checked.
  TestDib dib(r.right, r.bottom);
  SendMessage(main->ClientHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.Dc()), 0);
  GdiFlush();
  // The bitmap holds red in the third byte and a COLORREF in the first, so the parts are put
  // together again.
  auto pixel = [&](int x, int y) {
    const uint32_t p = dib.Bits()[y * dib.Width() + x];
    return COLORREF(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  };
  // Centred in the main form's client area, over the workspace colour.
  const int x = (main->ClientWidth() - 40) / 2, y = (main->ClientHeight() - 20) / 2;
  EXPECT_EQ(pixel(x + 20, y + 10), COLORREF(RGB(255, 0, 0)));
  EXPECT_EQ(pixel(1, 1), ColorToRGB(clAppWorkSpace));
  // The logo is freed at the end of this test, and the main form must not paint with it after
  // that.
  mainSkin->SetLogoBitMap(nullptr);
}

TEST_F(MDISkinTest, TheFormWithItsBarAndTabsOnScreen) {
  AddChild("Letter");
  AddChild("Invoice");
  AddChild("Notes");
  tabs->ShowCloseButtons = true;
  tabs->Repaint();
  ASSERT_EQ(tabs->TabCount(), 3);
  // The child shown last is active, so the third tab is the one drawn as pressed in the picture.
  EXPECT_TRUE(tabs->Tab(2)->IsActive);
  EXPECT_FALSE(tabs->Tab(0)->IsActive);
  Screenshot("mdi_form.png");
  // The same with the bars in a skin: a teal bar with navy items, and tabs
  // with silver ends, the active one navy, over a maroon strip.
  SkinDescription d;
  // Both bars take their parts from this one picture, each record naming its own area of it.
  d.ActivePicture("parts.bmp");
  d.Control("mainmenubar", "mainmenubar",
            {{"pictureindex", "0"}, {"skinrect", "0,0,300,30"}, {"itemsrect", "10,3,290,27"},
             {"menubaritem", "BARITEM"}});
  // The menubaritem key of the bar's record refers to this object by name, so the two spellings
  // have to agree.
  d.Object("BARITEM", "mainmenubaritem",
           {{"activepictureindex", "0"}, {"skinrect", "0,30,40,54"}, {"textrect", "10,2,30,22"},
            {"itemleftoffset", "3"}, {"itemrightoffset", "3"}, {"fontname", "Arial"}, {"fontheight", "14"},
            {"fontcolor", "16777215"}});
  d.Control("tab", "tab",
            {{"pictureindex", "0"}, {"tabrect", "0,60,40,80"}, {"activetabrect", "40,60,80,80"},
             {"tabsbgrect", "120,60,130,80"}, {"tableftoffset", "4"}, {"tabrightoffset", "4"},
             {"skinrect", "0,80,200,90"}, {"lefttoppoint", "5,0"}, {"righttoppoint", "195,0"},
             {"clientrect", "0,4,200,10"}, {"closebuttonrect", "130,60,142,72"}, {"fontname", "Arial"},
             {"fontheight", "14"}, {"fontcolor", "0"}, {"focusfontcolor", "65535"}});
  TestSkin files(d.Text());
  // The picture is divided into bands that match the records: the menu bar in rows 0 to 29, its
  // items to 53, an unused white band to 59, the tabs to 79 and the strip below them.
  files.AddPicture("parts.bmp", 300, 90, [](int x, int y) -> TColor {
    if (y < 30) return x < 10 || x >= 290 ? clSilver : clTeal;
    if (y < 54) return clNavy;
    if (y < 60) return clWhite;
    if (y >= 80) return clMaroon;
    if (x < 40) return x < 4 || x >= 36 ? clSilver : clWhite;
    if (x < 80) return clNavy;
    if (x < 130) return clGray;
    return x < 142 && y < 72 ? clRed : clWhite;
  });
  auto store = files.Pack();
  TskSkinData data(nullptr);
  data.LoadPackedSkin(store.get());
  // Only the two bars get the skin. The main form's own frame stays as it was.
  bar->SetSkinData(&data);
  tabs->SetSkinData(&data);
  Application->ProcessMessages();
  EXPECT_TRUE(bar->Skinned());
  EXPECT_TRUE(tabs->SkinInUse());
  Screenshot("mdi_form_skinned.png");
  // Both bars let go of the data before it ends with this test, since they themselves live until
  // TearDown.
  bar->SetSkinData(nullptr);
  tabs->SetSkinData(nullptr);
}

}  // namespace
}  // namespace kelnor::test
