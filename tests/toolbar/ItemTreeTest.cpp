// The item tree: children and their errors, change callbacks, options,
// radio groups, clicks with and without actions, the shortcut search, the
// deferred clicks and the streamed children.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;

namespace {

class ItemTreeTest : public UiTest {};

// Records every notification an item sends to its callbacks.
struct Recorder : TObject {
  // One callback call, argument for argument. sender is the item that notifies; with relayed set
  // it passes on a change made elsewhere, and item is the child concerned.
  struct Entry {
    TTBCustomItem* sender;
    bool relayed;
    TTBItemChangedAction action;
    int index;
    TTBCustomItem* item;
  };
  std::vector<Entry> seen;
  // Runs after the entry is stored, so a call is counted even when the hook unregisters the
  // recorder that is being called.
  std::function<void()> during;
  void Changed(TTBCustomItem* s, bool r, TTBItemChangedAction a, int i, TTBCustomItem* it) {
    seen.push_back({s, r, a, i, it});
    if (during) during();
  }
  // Builds a new value each time. Registration and removal still match, as callbacks are compared
  // by object and method, so tests need not keep the one they added.
  TItemChangeCallback Callback() { return TItemChangeCallback(this, &Recorder::Changed); }
  int Count(TTBItemChangedAction a) const {
    int n = 0;
    for (auto& e : seen) n += e.action == a;
    return n;
  }
};

// The caption is set before the item has a parent. Set afterwards it would send a notification of
// its own, and the tests that count entries after an insertion would see more than three.
TTBCustomItem* Child(TTBCustomItem* parent, const char* caption) {
  auto* c = new TTBCustomItem(nullptr);
  c->SetCaption(caption);
  parent->AppendChild(c);
  return c;
}

// With one-letter captions a single string shows both which children there are and their order.
std::string Captions(TTBCustomItem* parent) {
  std::string s;
  for (int i = 0; i < parent->CountChildren(); ++i) s += parent->ChildAt(i)->Caption();
  return s;
}

// Passes only when f throws ETBItemError with exactly this text. Another exception type is not
// caught here and fails the test by itself.
void ExpectItemError(const std::function<void()>& f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const ETBItemError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace

TEST_F(ItemTreeTest, ChildOperationsAndTheirErrors) {
  TTBRootItem root;
  EXPECT_EQ(root.CountChildren(), 0);
  ExpectItemError([&] { root.ChildAt(0); }, "Toolbar item index out of range");
  Child(&root, "a");
  Child(&root, "b");
  Child(&root, "c");
  EXPECT_EQ(Captions(&root), "abc");

  // Appending at Count works; one further is refused and leaves the item free.
  auto* d = new TTBCustomItem(nullptr);
  d->SetCaption("d");
  // There are three children, so index 3 equals the count and appends.
  root.InsertChild(3, d);
  EXPECT_EQ(Captions(&root), "abcd");
  // A refused item remains the caller's, so the pointer here keeps ownership through both failed
  // calls.
  std::unique_ptr<TTBCustomItem> e(new TTBCustomItem(nullptr));
  ExpectItemError([&] { root.InsertChild(5, e.get()); }, "Toolbar item index out of range");
  ExpectItemError([&] { root.InsertChild(-1, e.get()); }, "Toolbar item index out of range");
  EXPECT_EQ(e->ParentNode(), nullptr);
  // An item that has a parent is refused even by that same parent; changing its place is the job
  // of MoveChild.
  ExpectItemError([&] { root.InsertChild(0, d); }, "Toolbar item already inserted");

  struct Case {
    const char* name;
    std::function<void()> act;
    const char* error;  // null: succeeds
    const char* after;
  };
  // The cases run in order on one tree, each starting from the result of the one before. The
  // target is the index after removal: moving 0 to 2 takes a out of "abcd", leaving "bcd", and
  // puts it back at 2, giving "bcad". So the last valid target is 3, although InsertChild accepted
  // an index equal to the count.
  const Case cases[] = {
      {"move forward", [&] { root.MoveChild(0, 2); }, nullptr, "bcad"},
      {"move back", [&] { root.MoveChild(2, 0); }, nullptr, "abcd"},
      {"move onto itself", [&] { root.MoveChild(1, 1); }, nullptr, "abcd"},
      {"move to past the end", [&] { root.MoveChild(0, 4); }, "Toolbar item index out of range", "abcd"},
      {"move from past the end", [&] { root.MoveChild(7, 0); }, "Toolbar item index out of range", "abcd"},
      {"move from before the start", [&] { root.MoveChild(-1, 0); }, "Toolbar item index out of range", "abcd"},
      {"delete past the end", [&] { root.DeleteChild(4); }, "Toolbar item index out of range", "abcd"},
      {"delete before the start", [&] { root.DeleteChild(-1); }, "Toolbar item index out of range", "abcd"},
      {"child past the end", [&] { root.ChildAt(4); }, "Toolbar item index out of range", "abcd"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.error)
      ExpectItemError(k.act, k.error);
    else
      k.act();
    EXPECT_EQ(Captions(&root), k.after);
  }

  // Deleting takes the child out without freeing it.
  std::unique_ptr<TTBCustomItem> b(root.ChildAt(1));
  // Index 1 of "abcd" is b. The pointer was taken beforehand because the caller owns the item from
  // here on.
  root.DeleteChild(1);
  EXPECT_EQ(b->ParentNode(), nullptr);
  EXPECT_EQ(Captions(&root), "acd");
  root.RemoveChild(b.get());  // not a child: nothing happens
  EXPECT_EQ(root.IndexOfChild(b.get()), -1);
  root.ClearChildren();
  EXPECT_EQ(root.CountChildren(), 0);
}

TEST_F(ItemTreeTest, AnItemCannotGoIntoItsOwnSubtree) {
  TTBRootItem root;
  auto* a = Child(&root, "a");
  auto* b = Child(a, "b");
  // Detached first, so that the refusals below are due to the subtree and not to a being inserted
  // already.
  root.RemoveChild(a);
  std::unique_ptr<TTBCustomItem> owner(a);
  // a holds b, so putting a under b would close a ring that no walk up or down the tree could
  // leave.
  ExpectItemError([&] { b->AppendChild(a); }, "Toolbar item cannot be inserted into its own subtree");
  ExpectItemError([&] { a->AppendChild(a); }, "Toolbar item cannot be inserted into its own subtree");
  // The refusal leaves both items as they were: a without a parent, b without children.
  EXPECT_EQ(a->ParentNode(), nullptr);
  EXPECT_EQ(b->CountChildren(), 0);
}

TEST_F(ItemTreeTest, NotificationsOfInsertDeleteAndMove) {
  TTBRootItem root;
  Recorder rec;
  root.AddChangeNotification(rec.Callback());
  auto* a = Child(&root, "a");
  ASSERT_EQ(rec.seen.size(), 3u);  // bracketed insertion
  EXPECT_EQ(rec.seen[0].action, tbicSubitemsBeginUpdate);
  EXPECT_EQ(rec.seen[1].action, tbicInserted);
  EXPECT_EQ(rec.seen[1].item, a);
  EXPECT_EQ(rec.seen[2].action, tbicSubitemsEndUpdate);
  rec.seen.clear();

  a->SetCaption("A");  // may change the size
  a->SetChecked(true);  // only repaints
  a->SetCaption("A");  // unchanged: nothing
  // Three calls but two entries, since setting an equal caption is silent. The checked state goes
  // through the cheaper repaint, and index -1 says that no position is involved.
  ASSERT_EQ(rec.seen.size(), 2u);
  EXPECT_EQ(rec.seen[0].action, tbicInvalidateAndResize);
  EXPECT_EQ(rec.seen[1].action, tbicInvalidate);
  EXPECT_EQ(rec.seen[1].index, -1);
  EXPECT_EQ(rec.seen[1].item, a);
  rec.seen.clear();

  // An image index only resizes when the item gains or loses an image.
  a->SetImageIndex(2);
  a->SetImageIndex(3);
  a->SetImageIndex(-1);
  // From none to 2 gains an image and from 3 to none loses it, making two resizes; from 2 to 3
  // only repaints.
  EXPECT_EQ(rec.Count(tbicInvalidateAndResize), 2);
  EXPECT_EQ(rec.Count(tbicInvalidate), 1);
  rec.seen.clear();

  Child(&root, "b");
  rec.seen.clear();
  // A move is reported as a deletion and an insertion inside one begin/end pair, so a listener
  // that waits for the end sees it as a single change.
  root.MoveChild(0, 1);
  EXPECT_EQ(rec.Count(tbicDeleting), 1);
  EXPECT_EQ(rec.Count(tbicInserted), 1);
  EXPECT_EQ(rec.seen.front().action, tbicSubitemsBeginUpdate);
  EXPECT_EQ(rec.seen.back().action, tbicSubitemsEndUpdate);
  rec.seen.clear();

  a->SetName("mnuA");
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].action, tbicNameChanged);
  // rec is declared after root and so destroyed before it; unregistering keeps root from holding a
  // callback into a recorder that is gone.
  root.RemoveChangeNotification(rec.Callback());
}

TEST_F(ItemTreeTest, CallbacksCountTheirRegistrationsAndMayUnregisterDuringDelivery) {
  TTBRootItem root;
  Recorder r1, r2, r3;
  root.AddChangeNotification(r1.Callback());
  root.AddChangeNotification(r1.Callback());
  root.AddChangeNotification(r2.Callback());
  root.AddChangeNotification(r3.Callback());
  // Four registrations but three distinct callbacks: the repeated one raises its own count and is
  // still called once per notification.
  EXPECT_EQ(root.ChangeCallbackCount(), 3);

  // r2 takes itself out while being called: r3 must still be called.
  r2.during = [&] { root.RemoveChangeNotification(r2.Callback()); };
  root.NotifySelf(tbicInvalidate, -1, nullptr);
  EXPECT_EQ(r1.seen.size(), 1u);
  EXPECT_EQ(r2.seen.size(), 1u);
  EXPECT_EQ(r3.seen.size(), 1u);
  // Only r2's entry has gone; r1 and r3 remain.
  EXPECT_EQ(root.ChangeCallbackCount(), 2);

  // r1 takes r3 out before it is reached: r3 is not called.
  r1.during = [&] { root.RemoveChangeNotification(r3.Callback()); };
  // Callbacks run in the order of registration, so r1 acts before r3's turn. The delivery must
  // check each entry when it gets there and not work from a list copied at the start.
  root.NotifySelf(tbicInvalidate, -1, nullptr);
  EXPECT_EQ(r3.seen.size(), 1u);
  // r3 is out already, so later deliveries need not repeat the removal.
  r1.during = nullptr;

  // Registered twice: one removal leaves it registered.
  root.RemoveChangeNotification(r1.Callback());
  root.NotifySelf(tbicInvalidate, -1, nullptr);
  // Three deliveries so far, one call each. After the second removal the fourth delivery no longer
  // reaches r1, and the count stays at 3.
  EXPECT_EQ(r1.seen.size(), 3u);
  root.RemoveChangeNotification(r1.Callback());
  root.NotifySelf(tbicInvalidate, -1, nullptr);
  EXPECT_EQ(r1.seen.size(), 3u);
  EXPECT_EQ(root.ChangeCallbackCount(), 0);
}

TEST_F(ItemTreeTest, GroupsRelayTheirChangesToTheParentAndToItemsLinkingThem) {
  TTBRootItem root, other;
  auto* group = new TTBGroupItem(nullptr);
  root.AppendChild(group);
  Recorder atRoot, atOther;
  root.AddChangeNotification(atRoot.Callback());
  other.AddChangeNotification(atOther.Callback());
  auto* inGroup = Child(group, "x");
  // One insertion inside the group reaches the root's listeners once. They see the group as
  // sender, because that is the child they know, and the new item as the subject.
  ASSERT_EQ(atRoot.Count(tbicInserted), 1);
  for (auto& e : atRoot.seen)
    if (e.action == tbicInserted) {
      EXPECT_TRUE(e.relayed);
      EXPECT_EQ(e.sender, group);
      EXPECT_EQ(e.item, inGroup);
    }

  // A group under another parent that links a list relays that list's changes.
  TTBRootItem list;
  auto* linker = new TTBGroupItem(nullptr);
  other.AppendChild(linker);
  linker->SetLinkSubitems(&list);
  EXPECT_EQ(list.LinkingItemCount(), 1);
  atOther.seen.clear();
  Child(&list, "l");
  // list is not in the tree of other at all; the link alone carries the change across.
  EXPECT_EQ(atOther.Count(tbicInserted), 1);
  // Entry 1 is the insertion, between the begin and end entries. The sender is the linking group
  // and not the list.
  EXPECT_EQ(atOther.seen[1].sender, linker);

  linker->SetLinkSubitems(linker);  // a link to itself is no link
  EXPECT_EQ(linker->LinkSubitems(), nullptr);
  // Setting the self-link also released the former link, so the list no longer counts the group
  // among those it must inform.
  EXPECT_EQ(list.LinkingItemCount(), 0);
  root.RemoveChangeNotification(atRoot.Callback());
  other.RemoveChangeNotification(atOther.Callback());
}

TEST_F(ItemTreeTest, OptionsAreInheritedAndOnlyLookChangesNotify) {
  TTBRootItem root;
  auto* sub = Child(&root, "sub");
  auto* leaf = Child(sub, "leaf");
  Recorder rec;
  root.AddChangeNotification(rec.Callback());

  sub->SetOptions(tboShowHint);  // a hint option alone says nothing
  EXPECT_EQ(sub->ResolvedOptions(), static_cast<unsigned>(tboShowHint));
  // leaf has no options of its own and takes its parent's.
  EXPECT_EQ(leaf->ResolvedOptions(), static_cast<unsigned>(tboShowHint));
  EXPECT_TRUE(rec.seen.empty());

  sub->SetOptions(tboShowHint | tboToolbarStyle | tboDefault);
  // The style bit changes the look, so this call does notify, and only once for the whole set.
  EXPECT_EQ(rec.Count(tbicInvalidateAndResize), 1);
  // Default is not inherited.
  EXPECT_EQ(leaf->ResolvedOptions(), static_cast<unsigned>(tboShowHint | tboToolbarStyle));

  leaf->SetMaskOptions(tboShowHint);
  // The mask works on what is inherited: hint and style come from sub, the hint is struck out and
  // the style remains.
  EXPECT_EQ(leaf->ResolvedOptions(), static_cast<unsigned>(tboToolbarStyle));
  leaf->SetInheritOptions(false);
  // Without inheritance only the item's own options count, and it has none.
  EXPECT_EQ(leaf->ResolvedOptions(), 0u);

  // Toolbar size goes only with toolbar style.
  leaf->SetOptions(tboToolbarSize);
  // The bit is missing from Options() too: it is dropped when it is set, not merely ignored when
  // the options are resolved.
  EXPECT_EQ(leaf->Options(), 0u);
  EXPECT_EQ(leaf->ResolvedOptions(), 0u);
  leaf->SetOptions(tboToolbarSize | tboToolbarStyle);
  EXPECT_EQ(leaf->ResolvedOptions(), static_cast<unsigned>(tboToolbarSize | tboToolbarStyle));
  root.RemoveChangeNotification(rec.Callback());
}

TEST_F(ItemTreeTest, RadioGroupsUncheckTheirSiblings) {
  TTBRootItem root;
  auto* a = Child(&root, "a");
  auto* b = Child(&root, "b");
  auto* c = Child(&root, "c");
  a->SetChecked(true);
  b->SetChecked(true);
  EXPECT_TRUE(a->Checked() && b->Checked());  // group 0: independent
  a->SetGroupIndex(1);
  // Of two checked items that meet in one group, the one joining last keeps its check.
  b->SetGroupIndex(1);  // b is checked: a is unchecked
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  // c joins unchecked and so disturbs nobody; only checking it takes the mark from b.
  c->SetGroupIndex(1);
  c->SetChecked(true);
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(c->Checked());
}

TEST_F(ItemTreeTest, PerformClickTable) {
  struct Case {
    const char* name;
    // The inputs of one case. The expected values follow: how often each handler ran, and the
    // check mark left afterwards.
    bool enabled, autoCheck, withAction, ownOnClick;
    int clicks, executes;
    bool checkedAfter;
  };
  const Case cases[] = {
      {"plain item", true, false, false, true, 1, 0, false},
      {"disabled item, also no auto check", false, true, false, true, 0, 0, false},
      {"auto check toggles", true, true, false, true, 1, 0, true},
      {"action runs the action", true, false, true, false, 0, 1, false},
      {"own OnClick beside an action wins", true, false, true, true, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TTBCustomItem item(nullptr);
    TAction action(nullptr);
    int clicks = 0, executes = 0;
    action.SetOnExecute([&](TObject*) { ++executes; });
    // The action is linked before the other properties are set, because linking copies its values
    // into the item; the case's own settings must come last to stand.
    if (k.withAction) item.SetAction(&action);
    if (k.ownOnClick) item.OnClick = [&](TObject*) { ++clicks; };
    item.SetAutoCheck(k.autoCheck);
    item.SetEnabled(k.enabled);
    // For the disabled case this has to do nothing at all: the handler stays silent and the
    // automatic check does not toggle either.
    item.PerformClick();
    EXPECT_EQ(clicks, k.clicks);
    EXPECT_EQ(executes, k.executes);
    EXPECT_EQ(item.Checked(), k.checkedAfter);
    // The action is declared after the item and is destroyed first, so the link is cut while both
    // still exist.
    item.SetAction(nullptr);
  }
}

TEST_F(ItemTreeTest, ActionPropertiesFlowIntoTheItemWhileItFollows) {
  TAction action(nullptr);
  action.SetCaption("&Open");
  action.SetShortCut(TextToShortCut("Ctrl+O"));
  action.SetHint("Open a file");
  TTBCustomItem item(nullptr);
  // Linking copies the current values at once; later changes, such as the disabling below, come
  // over one by one for as long as the item follows.
  item.SetAction(&action);
  EXPECT_EQ(item.Caption(), "&Open");
  EXPECT_EQ(item.ShortCut(), TextToShortCut("Ctrl+O"));
  EXPECT_EQ(item.Hint(), "Open a file");
  action.SetEnabled(false);
  EXPECT_FALSE(item.Enabled());
  EXPECT_FALSE(item.IsHintStored());  // the action supplies it
  item.SetCaption("Eigen");  // no longer follows the caption
  // Following ends for each property separately: the caption set on the item is kept, and the hint
  // stays linked until it gets a value of its own.
  action.SetCaption("&Openen");
  EXPECT_EQ(item.Caption(), "Eigen");
  EXPECT_FALSE(item.ActionLink()->IsCaptionLinked());
  item.SetHint("Eigen hint");
  EXPECT_TRUE(item.IsHintStored());  // its own now: written with the item
  {
    TAction gone(nullptr);
    // Replaces the first action. When the block ends the second is destroyed while still linked,
    // and the item must be left with no action instead of a dangling pointer.
    item.SetAction(&gone);
  }
  EXPECT_EQ(item.Action(), nullptr);  // the freed action was let go
}

TEST_F(ItemTreeTest, ShortcutTable) {
  // The tree is File with Open, Recent and Off, where Recent holds First, and beside File the item
  // Direct. It gives matches at depths one, two and three, and a disabled one.
  TTBRootItem root;
  auto* file = Child(&root, "File");
  auto* open = Child(file, "Open");
  open->SetShortCut(TextToShortCut("Ctrl+O"));
  auto* recent = Child(file, "Recent");
  auto* first = Child(recent, "First");
  first->SetShortCut(TextToShortCut("Ctrl+1"));
  auto* direct = Child(&root, "Direct");
  direct->SetShortCut(TextToShortCut("F5"));
  auto* off = Child(file, "Off");
  off->SetShortCut(TextToShortCut("Ctrl+D"));
  off->SetEnabled(false);

  struct Case {
    const char* key;
    TTBCustomItem* found;
    // The item directly under the root on the way to the match. It is null when the match itself
    // sits there, as F5 does, or when nothing matches.
    TTBCustomItem* topmost;
  };
  const Case cases[] = {
      {"Ctrl+O", open, file}, {"Ctrl+1", first, file}, {"F5", direct, nullptr}, {"Ctrl+Q", nullptr, nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    // Starts with a value that no case expects, so a null afterwards was really written by the
    // search.
    TTBCustomItem* top = &root;  // overwritten
    EXPECT_EQ(root.SearchShortCut(TextToShortCut(k.key), top), k.found);
    EXPECT_EQ(top, k.topmost);
  }

  // Handling the key fires the popups along the path, then clicks.
  std::vector<std::string> events;
  file->OnPopup = [&](TTBCustomItem*, bool) { events.push_back("popup File"); };
  recent->OnPopup = [&](TTBCustomItem*, bool) { events.push_back("popup Recent"); };
  first->OnClick = [&](TObject*) { events.push_back("click First"); };
  // The message carries only the virtual key; modifiers are taken from the thread's keyboard
  // state, which is therefore set up first. Only Ctrl is translated, so a case with Shift or Alt
  // needs its own entry in the array.
  auto press = [&](const char* text) {
    WORD vk;
    unsigned shift;
    ShortCutToKey(TextToShortCut(text), vk, shift);
    BYTE state[256] = {};
    // The high bit marks a key as held down.
    if (shift & ssCtrl) state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    TMessage m;
    m.WParam = vk;
    bool r = root.HandleShortCutKey(m);
    // Released again so that Ctrl does not appear held in the next press or a later test.
    BYTE none[256] = {};
    SetKeyboardState(none);
    return r;
  };
  EXPECT_TRUE(press("Ctrl+1"));
  // Popups run from the outermost menu inwards and before the click, so a handler can still
  // prepare its items.
  EXPECT_EQ(events, (std::vector<std::string>{"popup File", "popup Recent", "click First"}));
  EXPECT_FALSE(press("Ctrl+D"));  // disabled
  EXPECT_FALSE(press("Ctrl+Q"));  // nobody's

  // A popup handler that removes the matching item: the key does nothing.
  recent->OnPopup = [&](TTBCustomItem*, bool) { delete first; };
  events.clear();
  // The handler deletes the item already found, so it has to be checked again after each popup.
  // The new handler of Recent logs nothing, which leaves File as the only event.
  EXPECT_FALSE(press("Ctrl+1"));
  EXPECT_EQ(events, (std::vector<std::string>{"popup File"}));
}

TEST_F(ItemTreeTest, ShortCutDisplayTextAndCaptionTab) {
  TTBCustomItem item(nullptr);
  item.SetCaption("&Save\tCtrl+S");
  // No shortcut is set yet, so the text after the tab is shown as it stands. Without a tab the
  // text comes from the shortcut, and is empty when there is none.
  EXPECT_EQ(item.ShortCutDisplayText(), "Ctrl+S");
  item.SetCaption("&Save");
  EXPECT_EQ(item.ShortCutDisplayText(), "");
  item.SetShortCut(TextToShortCut("F2"));
  EXPECT_EQ(item.ShortCutDisplayText(), "F2");
}

TEST_F(ItemTreeTest, DeferredClicksRunLaterAndNotForAFreedItem) {
  auto* kept = new TTBCustomItem(nullptr);
  auto* freed = new TTBCustomItem(nullptr);
  int keptClicks = 0, freedClicks = 0;
  kept->OnClick = [&](TObject*) { ++keptClicks; };
  freed->OnClick = [&](TObject*) { ++freedClicks; };
  // The item to be freed is queued first, so its dead entry must be skipped without holding up the
  // one behind it.
  PostDeferredClick(freed, 0);
  PostDeferredClick(kept, 0);
  EXPECT_EQ(keptClicks, 0);  // nothing runs before the queue is reached
  delete freed;
  // Runs the queue directly, with no message loop in between.
  ProcessDeferredClicks();
  EXPECT_EQ(keptClicks, 1);
  EXPECT_EQ(freedClicks, 0);
  delete kept;
}

TEST_F(ItemTreeTest, StreamedChildrenKeepTheirOrderAndLandUnderTheirOwner) {
  TTBRootItem root;
  auto* a = Child(&root, "a");
  Child(&root, "b");
  std::vector<TComponent*> written;
  // The first argument is called for each child in tree order, the order in which children are
  // written and later read back.
  root.GetChildren([&](TComponent* c) { written.push_back(c); }, nullptr);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], a);
  // With two children, moving a to index 1 puts it behind b.
  root.SetChildOrder(a, 1);
  EXPECT_EQ(Captions(&root), "ba");

  // Onto a toolbar: under its root item; the parent component is the toolbar.
  TTBToolbar toolbar(nullptr);
  auto* onToolbar = new TTBCustomItem(nullptr);
  onToolbar->SetParentComponent(&toolbar);
  EXPECT_EQ(onToolbar->ParentNode(), toolbar.Items());
  // The tree parent is the toolbar's root item, but streaming deals in components that can own
  // items, so the toolbar itself is reported.
  EXPECT_EQ(onToolbar->GetParentComponent(), &toolbar);
  // Onto something that holds no items: refused, and out of its old parent.
  TComponent plain(nullptr);
  ExpectItemError([&] { onToolbar->SetParentComponent(&plain); },
                  "Toolbar item cannot be inserted into container of type TComponent");
  EXPECT_EQ(onToolbar->ParentNode(), nullptr);
  // The failed call left the item without a parent, so the test has to free it.
  delete onToolbar;
}

TEST_F(ItemTreeTest, ImageListsReportTheirChanges) {
  TTBRootItem root;
  auto* item = Child(&root, "a");
  // Two listeners, because the changes go different ways: the item's own images affect its size
  // and are reported through the parent, its submenu images through the item itself.
  Recorder atRoot, atItem;
  root.AddChangeNotification(atRoot.Callback());
  item->AddChangeNotification(atItem.Callback());
  {
    // The block ends the list's life while the item still uses it for both purposes.
    TImageList list(16, 16);
    list.Handle();  // a list with a handle reports a new size
    item->SetImages(&list);  // a new size: resize
    EXPECT_EQ(atRoot.Count(tbicInvalidateAndResize), 1);
    list.SetSize(24, 24);  // the list changed size under the item
    EXPECT_EQ(atRoot.Count(tbicInvalidateAndResize), 2);
    item->SetSubMenuImages(&list);
    EXPECT_EQ(atItem.Count(tbicSubMenuImagesChanged), 1);
  }
  // The freed list is let go of, with a resize.
  EXPECT_EQ(item->Images(), nullptr);
  EXPECT_EQ(item->SubMenuImages(), nullptr);
  // One resize each for assigning the list, for its new size and for its destruction.
  EXPECT_EQ(atRoot.Count(tbicInvalidateAndResize), 3);
  root.RemoveChangeNotification(atRoot.Callback());
  item->RemoveChangeNotification(atItem.Callback());
}
