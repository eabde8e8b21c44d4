// Views: the viewer list in step with the tree, the layout (with viewers of
// fixed sizes), keyboard selection and accelerators.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBView.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// An item whose viewer always measures w by h.
class TFixedItem : public TTBCustomItem {
 public:
  TFixedItem(int w, int h) : TTBCustomItem(nullptr), w_(w), h_(h) {}
  // Every view that shows this item builds its viewer through this factory, so the layout works
  // with the given numbers instead of text measured in a font.
  TTBItemViewerClass ViewerClass(TTBView*) override {
    return [](TTBView* view, TTBCustomItem* item, int level) -> TTBItemViewer* {
      return new TFixedViewer(view, item, level);
    };
  }
  void MakeSubmenu() { itemStyle_ |= isfSubmenu; }
  // This sets the style bit directly and tells no view about it, so the test calls it before it
  // builds the view.
  void MakeRightAligned() { itemStyle_ |= isfRightAlign; }

  class TFixedViewer : public TTBItemViewer {
   public:
    using TTBItemViewer::TTBItemViewer;
    // The cast holds because the factory in TFixedItem::ViewerClass is what creates this viewer.
    // Pairing the viewer with an item of another type would read w_ and h_ from the wrong object.
    void MeasureSize(TCanvas*, int& w, int& h) override {
      auto* f = static_cast<TFixedItem*>(ShownItem());
      w = f->w_;
      h = f->h_;
    }
  };

 private:
  int w_, h_;
};

// A view whose chevron item is given by the test.
class TChevronView : public TTBView {
 public:
  using TTBView::TTBView;
  // Null means the view has no chevron. The base constructor cannot see this field or reach the
  // override below, so a test that sets it must call RebuildViewers afterwards.
  TTBCustomItem* chevron = nullptr;
  TTBCustomItem* FindChevronItem() override { return chevron; }
};

class ViewTest : public UiTest {
 public:
  // The root belongs to the fixture, so it outlives the views, which are locals of the test
  // bodies.
  TTBRootItem root;
  // Items are appended at the end, so the order of the calls is the order of the viewers, and
  // ViewerAt(i) can be matched with the i-th call when there are no groups.
  TFixedItem* Add(int w, int h = 20, TTBCustomItem* parent = nullptr) {
    auto* i = new TFixedItem(w, h);
    (parent ? parent : &root)->AppendChild(i);
    return i;
  }
  TTBSeparatorItem* Sep(TTBCustomItem* parent = nullptr) {
    auto* s = new TTBSeparatorItem(nullptr);
    (parent ? parent : &root)->AppendChild(s);
    return s;
  }
};

// The right and bottom edges are printed, not the width and height: an item of 40 by 10 placed at
// 30,5 gives "30,5,70,15".
std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// "x,y,r,b" of every placed viewer, "-" for hidden ones.
std::string Layout(TTBView& v) {
  // Bounds and Placed can be stale until the positions are validated, so this has to come before
  // the loop reads them.
  v.ValidatePositions();
  std::string s;
  for (int i = 0; i < v.ViewerCount(); ++i) {
    TTBItemViewer* iv = v.ViewerAt(i);
    // Placed is tested first. A viewer that is not placed prints "over" when the chevron layout
    // pushed it out, and "-" otherwise, as for a collapsed separator or an invisible item.
    s += (i ? " " : "") + (iv->Placed ? Rect(iv->Bounds) : std::string(iv->Overflowed ? "over" : "-"));
  }
  return s;
}

}  // namespace

TEST_F(ViewTest, ViewersFollowTheTree) {
  auto* a = Add(10);
  auto* group = new TTBGroupItem(nullptr);
  root.AppendChild(group);
  Add(11, 20, group);
  TTBView view(nullptr, nullptr, &root, nullptr, true, false, true);
  EXPECT_EQ(view.ViewerCount(), 3);  // a, the group, its child
  EXPECT_THROW(view.ViewerAt(3), ETBItemError);
  EXPECT_EQ(view.FindViewerOfItem(a)->ShownItem(), a);

  // A group shown twice (once in place, once through a linking group) gets
  // the new child in both places.
  auto* linker = new TTBGroupItem(nullptr);
  root.AppendChild(linker);
  linker->SetLinkSubitems(group);
  // The five are a, the group, its child, the linker, and the same child once more under the
  // linker. The linking group does not show the target group itself a second time.
  EXPECT_EQ(view.ViewerCount(), 5);
  auto* added = Add(12, 20, group);
  // One new child adds two viewers, one for each place where the group's children are shown.
  EXPECT_EQ(view.ViewerCount(), 7);
  int seen = 0;
  for (int i = 0; i < view.ViewerCount(); ++i) seen += view.ViewerAt(i)->ShownItem() == added;
  EXPECT_EQ(seen, 2);

  // Deleting the group drops its viewer and its children's at once.
  root.RemoveChild(linker);
  delete linker;
  root.RemoveChild(group);
  // The count drops at RemoveChild, before the group is deleted. RemoveChild leaves the item to
  // the caller, which is why the linker and the group are each deleted by hand.
  EXPECT_EQ(view.ViewerCount(), 1);
  delete group;
  try {
    // A failed lookup throws instead of returning null, so reaching the next line is itself a
    // failure.
    view.FindViewerOfItem(added);
    ADD_FAILURE();
  } catch (const ETBItemError& e) {
    EXPECT_EQ(e.Message(), "An item viewer associated the specified item could not be found");
  }
}

TEST_F(ViewTest, EmptyViewHasTheDefaultSizeAndNothingToSelect) {
  TTBView view(nullptr, nullptr, &root, nullptr, true, false, true);
  // The total is read as well as written: its value on entry is the row length to fill, so it
  // starts at zero to ask for none.
  POINT natural{}, total{0, 0};
  int lines = 0;
  view.LayoutViewers(true, vdHorizontal, 0, 0, 0, natural, total, lines);
  EXPECT_EQ(natural.x, 23);
  EXPECT_EQ(natural.y, 22);
  EXPECT_EQ(total.x, 23);
  EXPECT_EQ(total.y, 22);
  EXPECT_EQ(view.ViewerAtPoint(POINT{1, 1}), nullptr);
  EXPECT_EQ(view.NextSelectableViewer(nullptr, true), nullptr);
}

TEST_F(ViewTest, LayoutTable) {
  struct Case {
    const char* name;
    // The function fills the fixture's root and runs before the view of its row is built.
    std::function<void(ViewTest*)> build;
    bool toolbar;
    TTBViewDirection dir;
    int wrap;
    const char* expected;
    int lines;
  };
  const Case cases[] = {
      {"a row centres across its height",
       [](ViewTest* t) {
         t->Add(30, 20);
         t->Add(40, 10);
       },
       true, vdHorizontal, 0, "0,0,30,20 30,5,70,15", 1},
      {"separators: doubled, leading and trailing ones hide",
       [](ViewTest* t) {
         // The first separator hides because it leads, the second of the pair because it follows
         // another, and the last because it trails. The one left takes 6 pixels, from 30 to 36.
         t->Sep();
         t->Add(30);
         t->Sep();
         t->Sep();
         t->Add(30);
         t->Sep();
       },
       true, vdHorizontal, 0, "- 0,0,30,20 30,0,36,20 - 36,0,66,20 -", 1},
      {"hidden items between separators collapse them",
       [](ViewTest* t) {
         t->Add(30);
         t->Sep();
         t->Add(30)->SetVisible(false);
         t->Sep();
         t->Add(30);
       },
       true, vdHorizontal, 0, "0,0,30,20 30,0,36,20 - - 36,0,66,20", 1},
      {"a row wraps at an item",
       [](ViewTest* t) {
         // Two items reach 60, which fits in 70; a third would reach 90, so it starts a new row at
         // y 20.
         t->Add(30);
         t->Add(30);
         t->Add(30);
       },
       true, vdHorizontal, 70, "0,0,30,20 30,0,60,20 0,20,30,40", 2},
      {"a row breaks at a separator drawn as a full-width line",
       [](ViewTest* t) {
         // Everything in one row would need 30 + 6 + 30 + 30 = 96, more than 70. The separator
         // becomes a line of its own, 70 wide and 6 high, and the next row starts at 26. It does
         // not count as a line in the result, which stays 2.
         t->Add(30);
         t->Sep();
         t->Add(30);
         t->Add(30);
       },
       true, vdHorizontal, 70, "0,0,30,20 0,20,70,26 0,26,30,46 30,26,60,46", 2},
      {"a vertical toolbar's first column is on the right",
       [](ViewTest* t) {
         // Two items of height 30 need 60, but the limit is 40, so the second starts a new column.
         // That column goes to the left, at 0 to 20, and pushes the first one to 20 to 40.
         t->Add(20, 30);
         t->Add(20, 30);
       },
       true, vdVertical, 40, "20,0,40,30 0,0,20,30", 2},
      {"same-width buttons with the image above take the widest width",
       [](ViewTest* t) {
         // The first two share the width of 50. The third has tboSameWidth without the image above
         // its caption, so it keeps its 20.
         t->Add(30)->SetOptions(tboSameWidth | tboImageAboveCaption);
         t->Add(50)->SetOptions(tboSameWidth | tboImageAboveCaption);
         t->Add(20)->SetOptions(tboSameWidth);
       },
       true, vdHorizontal, 0, "0,0,50,20 50,0,100,20 100,0,120,20", 1},
      {"menu lines are stacked and widened to the widest",
       [](ViewTest* t) {
         // All lines take the width of 80, the separator too. In a menu it is 10 high, from 36 to
         // 46, against 6 pixels in a toolbar.
         t->Add(50, 18);
         t->Add(80, 18);
         t->Sep();
         t->Add(60, 18);
       },
       false, vdHorizontal, 0, "0,0,80,18 0,18,80,36 0,36,80,46 0,46,80,64", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The view of the previous row is gone by now, as it is a local of the loop body, so clearing
    // the shared root touches no live view.
    root.ClearChildren();
    k.build(this);
    TTBView view(nullptr, nullptr, &root, nullptr, k.toolbar, false, true);
    // Layout goes through ValidatePositions, which takes no arguments, so the direction and the
    // wrap limit must be in these fields first. The direct call to LayoutViewers below gets them
    // as arguments.
    view.Direction = k.dir;
    view.WrapLimit = k.wrap;
    EXPECT_EQ(Layout(view), k.expected);
    POINT natural{}, total{0, 0};
    int lines = 0;
    view.LayoutViewers(false, k.dir, k.wrap, 0, 0, natural, total, lines);
    EXPECT_EQ(lines, k.lines);
  }
}

TEST_F(ViewTest, RightAlignedItemsGoToTheFarEndOfAWrappingRow) {
  Add(30);
  Add(30)->MakeRightAligned();
  Add(20);
  TTBView view(nullptr, nullptr, &root, nullptr, true, false, true);
  POINT natural{}, total{0, 0};
  int lines = 0;
  // Without a length to fill, nothing moves.
  view.LayoutViewers(true, vdHorizontal, 100, 0, 0, natural, total, lines);
  EXPECT_EQ(Rect(view.ViewerAt(1)->Bounds), "30,0,60,20");
  // The caller's row length of 100: the right-aligned part ends at 100.
  total = POINT{100, 0};
  // The content is 30 + 30 + 20 = 80 long, which leaves 20 of the 100. The right-aligned item and
  // the one after it both move by 20, from 30 to 50 and from 60 to 80, while the first stays.
  view.LayoutViewers(true, vdHorizontal, 100, 0, 0, natural, total, lines);
  EXPECT_EQ(Rect(view.ViewerAt(0)->Bounds), "0,0,30,20");
  EXPECT_EQ(Rect(view.ViewerAt(1)->Bounds), "50,0,80,20");
  EXPECT_EQ(Rect(view.ViewerAt(2)->Bounds), "80,0,100,20");
}

TEST_F(ViewTest, ChevronHidesFromTheEndOfThePriorityOrder) {
  Add(30);
  Sep();
  auto* b = Add(30);
  Add(30);
  auto* chevron = new TFixedItem(12, 20);
  // The chevron is not a child of the root, so the test owns it. The pointer is declared before
  // the view and is therefore destroyed after it.
  std::unique_ptr<TFixedItem> chevronOwner(chevron);
  TChevronView view(nullptr, nullptr, &root, nullptr, true, false, true);
  view.chevron = chevron;
  view.RebuildViewers();  // picks the chevron up as the trailing viewer
  ASSERT_EQ(view.ViewerCount(), 5);
  // The limit includes the chevron's room: 80 - 12 leaves 68. The items want 30 + 6 + 30 + 30 =
  // 96, and without the last one 66. The chevron then sits at the end of the limit, 68 to 80, not
  // right after the content.
  view.ChevronLimit = 80;
  view.ChevronRoom = 12;
  // 96 wanted, 68 available: the last item goes.
  EXPECT_EQ(Layout(view), "0,0,30,20 30,0,36,20 36,0,66,20 over 68,0,80,20");
  EXPECT_TRUE(chevron->Enabled());

  // 48 available: then the next last item, and the separator left trailing.
  view.ChevronLimit = 60;
  // A new limit does not recompute positions that are already valid, so they have to be dropped by
  // hand.
  view.InvalidatePositions();
  EXPECT_EQ(Layout(view), "0,0,30,20 - over over 48,0,60,20");

  // An item promoted to the front of the priority order keeps its place.
  view.PromoteViewer(view.FindViewerOfItem(b));
  // Promotion needs no call to InvalidatePositions. With b first in the order the other two items
  // go, and the separator, now leading, hides as well.
  EXPECT_EQ(Layout(view), "over - 0,0,30,20 over 48,0,60,20");

  // At least one item always stays; the chevron follows the content.
  view.ChevronLimit = 10;
  view.InvalidatePositions();
  // The space left is 10 - 12, below zero, yet b stays. The chevron moves to b's right edge at 30
  // instead of being drawn over it.
  EXPECT_EQ(Layout(view), "over - 0,0,30,20 over 30,0,42,20");

}

TEST_F(ViewTest, TallPopupsScrollAndHideWhatTheArrowsCover) {
  for (int i = 0; i < 10; ++i) Add(50, 20);
  TTBView view(nullptr, nullptr, &root, nullptr, false, false, true);
  // The ten lines need 200 pixels, twice the limit.
  view.HeightLimit = 100;
  view.ValidatePositions();
  EXPECT_FALSE(view.UpArrowShown);
  EXPECT_TRUE(view.DownArrowShown);
  EXPECT_TRUE(view.ViewerAt(3)->Placed);
  EXPECT_TRUE(view.ViewerAt(4)->ScrolledOut);  // 80..100 lies under the arrow strip
  view.SelectViewer(view.ViewerAt(9));
  view.BringSelectionIntoView();
  EXPECT_TRUE(view.UpArrowShown);
  EXPECT_TRUE(view.ViewerAt(9)->Placed);
  // In the full list the last line spans 180 to 200, so the content has scrolled up by 100 and the
  // line ends exactly at the limit.
  EXPECT_EQ(view.ViewerAt(9)->Bounds.bottom, 100);
}

TEST_F(ViewTest, KeyboardNavigation) {
  auto* a = Add(30);
  a->SetCaption("&Alpha");
  Sep();
  auto* b = Add(30);
  b->SetCaption("&Beta");
  b->SetEnabled(false);
  auto* c = Add(30);
  c->SetCaption("Gamma");
  TTBView view(nullptr, nullptr, &root, nullptr, false, false, true);
  auto selectedCaption = [&] { return view.SelectedViewer() ? view.SelectedViewer()->ShownItem()->Caption() : "-"; };

  struct Step {
    WORD key;
    TShiftState shift;
    const char* selected;
  };
  // The steps run on one view, and each starts from the selection the one before it left. Moving
  // from Alpha to Beta also passes over the separator between them.
  const Step steps[] = {
      {VK_HOME, 0, "&Alpha"}, {VK_DOWN, 0, "&Beta"},  // disabled items are selectable by keyboard
      {VK_DOWN, 0, "Gamma"},  {VK_DOWN, 0, "&Alpha"},  // wraps around
      {VK_UP, 0, "Gamma"},    {VK_TAB, ssShift, "&Beta"},
      {VK_END, 0, "Gamma"},
  };
  for (const Step& s : steps) {
    // HandleKey takes the key by reference and sets it to 0 when it has used it, so each step
    // passes a copy.
    WORD key = s.key;
    view.HandleKey(key, s.shift);
    EXPECT_EQ(key, 0);  // consumed
    EXPECT_EQ(selectedCaption(), s.selected);
  }
  WORD other = 'Q';
  view.HandleKey(other, 0);
  EXPECT_EQ(other, 'Q');

  // Escape in a root view cancels; Enter on an enabled item clicks it.
  WORD esc = VK_ESCAPE;
  view.HandleKey(esc, 0);
  EXPECT_EQ(view.Outcome.Kind, okCancel);
  // The outcome is reset so that the cancel from Escape cannot be mistaken for the result of
  // Enter.
  view.Outcome = TTBMenuOutcome{};
  WORD enter = VK_RETURN;
  view.HandleKey(enter, 0);
  EXPECT_EQ(view.Outcome.Kind, okClickItem);
  // The last step selected Gamma and Escape did not clear it, so Enter acts on c.
  EXPECT_EQ(view.Outcome.ChosenItem, c);

  // Accelerators: the underlined letter first, then a first letter.
  bool only = false;
  EXPECT_EQ(Found(view.FindAccelViewer(nullptr, 'a', only, false), "the line 'a' picks")->ShownItem(), a);
  EXPECT_TRUE(only);
  EXPECT_EQ(Found(view.FindAccelViewer(nullptr, 'g', only, false), "the line 'g' picks")->ShownItem(), c);
  // With the last argument true only underlined letters count. Gamma has none, so the first-letter
  // match of the line above is not tried.
  EXPECT_EQ(view.FindAccelViewer(nullptr, 'g', only, true), nullptr);
  EXPECT_EQ(Found(view.FindAccelViewer(nullptr, 'B', only, false), "the line 'B' picks")->ShownItem(), b);
  EXPECT_TRUE(only);  // a disabled match ends the menu without a click
  EXPECT_EQ(view.FindAccelViewer(nullptr, 'z', only, false), nullptr);
}

TEST_F(ViewTest, HintsComeFromTheHintOrTheCaption) {
  auto* a = Add(30);
  a->SetCaption("&Opslaan...");
  auto* b = Add(30);
  b->SetCaption("Wissen");
  b->SetHint("Wis de lijst|Wist alle regels");
  TTBView view(nullptr, nullptr, &root, nullptr, true, false, true);
  EXPECT_EQ(view.FindViewerOfItem(a)->BuildHint(), "Opslaan");
  EXPECT_EQ(view.FindViewerOfItem(b)->BuildHint(), "Wis de lijst");
  THintInfo info;
  // The items are 30 wide and lie side by side, so x 35 falls in the second one.
  info.CursorPos = POINT{35, 5};
  view.AnswerHintShow(info);
  EXPECT_EQ(info.HintStr, "Wis de lijst");
  EXPECT_EQ(info.HintData, view.FindViewerOfItem(b));
  // The option turns off the hint made from the caption. This item has no hint text of its own, so
  // nothing is left.
  a->SetOptions(tboNoAutoHint);
  EXPECT_EQ(view.FindViewerOfItem(a)->BuildHint(), "");
}

TEST_F(ViewTest, AViewOutlivesItsSourceAndTheListItShows) {
  auto* source = new TTBRootItem(nullptr);
  auto* list = new TTBRootItem(nullptr);
  Add(10, 20, list);
  Add(10, 20, list);
  source->SetLinkSubitems(list);
  TTBView view(nullptr, nullptr, source, nullptr, true, false, true);
  EXPECT_EQ(view.ShownParent(), list);
  EXPECT_EQ(view.ViewerCount(), 2);
  delete list;  // the source stops linking it: the view shows the source's own children
  EXPECT_EQ(view.ShownParent(), source);
  EXPECT_EQ(view.ViewerCount(), 0);
  Add(10, 20, source);
  EXPECT_EQ(view.ViewerCount(), 1);
  delete source;
  EXPECT_EQ(view.SourceItem(), nullptr);
  EXPECT_EQ(view.ViewerCount(), 0);
  // A view without a source can still be laid out and gives an empty list.
  EXPECT_EQ(Layout(view), "");
}

TEST_F(ViewTest, MouseClicksRecordTheOutcome) {
  auto* a = Add(30);
  auto* off = Add(30);
  off->SetEnabled(false);
  // A toolbar button runs when released after it was pressed.
  TTBView bar(nullptr, nullptr, &root, nullptr, true, false, true);
  TTBItemViewer* va = bar.FindViewerOfItem(a);
  ASSERT_NE(va, nullptr);
  bar.SelectViewer(va);
  bool onMenu = false;
  va->HandleMouseDown(0, 5, 5, onMenu);
  EXPECT_TRUE(bar.HasCapture);
  // No mouse move is sent in this test, so the flag that the release depends on is set by hand.
  bar.MouseOnSelection = true;
  va->HandleMouseUp(5, 5, false);
  EXPECT_FALSE(bar.HasCapture);
  EXPECT_EQ(bar.Outcome.Kind, okClickItem);
  EXPECT_EQ(bar.Outcome.ChosenItem, a);
  EXPECT_FALSE(bar.Outcome.WithSound);
  // Pressing a disabled button of a toolbar ends the loop.
  bar.Outcome = TTBMenuOutcome{};
  va = bar.FindViewerOfItem(off);
  va->HandleMouseDown(0, 5, 5, onMenu);
  EXPECT_EQ(bar.Outcome.Kind, okCancel);

  // A menu line runs on release alone, with the click sound.
  TTBView menu(nullptr, nullptr, &root, nullptr, false, false, true);
  TTBItemViewer* line = menu.FindViewerOfItem(a);
  ASSERT_NE(line, nullptr);
  menu.SelectViewer(line);
  menu.MouseOnSelection = true;
  // There was no press on this line before the release, unlike on the toolbar above.
  line->HandleMouseUp(5, 5, false);
  EXPECT_EQ(menu.Outcome.Kind, okClickItem);
  EXPECT_TRUE(menu.Outcome.WithSound);
}
