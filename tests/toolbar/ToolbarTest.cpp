// Toolbars as menu bars (Alt+letter through SC_KEYMENU), shortcut keys of
// toolbar items through the application, and controls hosted as items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Filer.h"
#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "imaging/PngImage.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/TestDib.h"
#include "tests/common/TestImages.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// Checks toolbars from the outside, through window messages, real key and mouse input, and calls
// on the toolbar's view. The fixture gives each of its tests a shown form with an empty toolbar,
// and the tests hang items with click counters on its root item. Opening a menu by key runs a
// message loop inside the send, so the keys that end that loop are posted beforehand and the
// counters are read after the queue is pumped. Layout must be validated before a test relies on an
// item's bounds, and counters or handlers living on a test's stack must outlast their use.
class TToolbarSubmenuItem : public TTBCustomItem {
 public:
  TToolbarSubmenuItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfSubmenu; }
};

// Appends the item to its parent and returns it, so a call can go on to set a shortcut or use the
// result as the next parent. Without a counter, OnClick is left as it was.
TTBCustomItem* Item(TTBCustomItem* parent, TTBCustomItem* item, const char* caption, int* clicks = nullptr) {
  item->SetCaption(caption);
  // The lambda copies the pointer, not the count, so the caller's int must still exist whenever
  // the item is clicked.
  if (clicks) item->OnClick = [clicks](TObject*) { ++*clicks; };
  parent->AppendChild(item);
  return item;
}

class ToolbarTest : public FormTest {
 public:
  TTBToolbar* bar = nullptr;
  int openClicks = 0;
  // The base SetUp comes first because it provides the form used here. The form is brought to the
  // foreground because the shortcut test needs it as the active window, and pumping clears the
  // messages of showing it before a test posts its own.
  void SetUp() override {
    FormTest::SetUp();
    bar = Make<TTBToolbar>();
    form->Show();
    SetForegroundWindow(form->Handle());
    Application->ProcessMessages();
  }
  // The ampersand sets the letter: "&Bestand" answers to B, while "Beel&d" answers to D although
  // it starts with a B. So 'b' has just one match. Only "Openen" counts clicks, which makes
  // openClicks proof that the first menu was opened and its item chosen.
  void MakeMenuBar() {
    bar->SetMenuBar(true);
    TTBCustomItem* file = Item(bar->Items(), new TToolbarSubmenuItem, "&Bestand");
    Item(file, new TTBCustomItem(nullptr), "&Openen", &openClicks);
    Item(bar->Items(), new TToolbarSubmenuItem, "Beel&d");
  }
};

TEST_F(ToolbarTest, AltLetterThroughKeyMenuOpensTheMatchingMenu) {
  MakeMenuBar();
  // Posted to the thread's queue before the send, because the send does not return until the
  // menu's loop ends. Enter is then waiting when the loop starts and picks "Openen"; posted
  // afterwards, it would come too late to end the loop.
  PostMessageA(nullptr, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'b'), 1);
  // The menu is already closed and the loop over when the send returns. The click itself is
  // deferred, so it is counted only after the messages are processed.
  EXPECT_FALSE(bar->View()->StateFlags & vsfModal);
  EXPECT_EQ(bar->View()->SubmenuView(), nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
}

// No key is posted here, so both sends must come back without entering a menu loop; a menu opened
// by mistake would sit waiting for input.
TEST_F(ToolbarTest, KeyMenuWithoutAMatch) {
  MakeMenuBar();
  // Alt+Q beeps and is answered; Alt+minus is left to the system menu.
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'q'), 1);
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, '-'), 0);
  EXPECT_EQ(openClicks, 0);
}

TEST_F(ToolbarTest, AltAloneOpensTheMenuBarAtItsFirstItem) {
  MakeMenuBar();
  // Alt alone selects the first item without opening it, so two keys are needed in this order:
  // Down opens "Bestand", then Enter picks "Openen".
  PostMessageA(nullptr, WM_KEYDOWN, VK_DOWN, 1);
  PostMessageA(nullptr, WM_KEYDOWN, VK_RETURN, 1);
  // A key of 0 stands for Alt pressed without a letter.
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0), 1);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
}

TEST_F(ToolbarTest, ShortCutsOfItemsRunThroughTheApplicationWhenAsked) {
  int clicks = 0;
  TTBCustomItem* refresh = Item(bar->Items(), new TTBCustomItem(nullptr), "Vernieuwen", &clicks);
  refresh->SetShortCut(ShortCut(VK_F5, 0));
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 0) << "not processed by default";
  bar->SetProcessShortCuts(true);
  // Stops here if another window is active, so that a focus problem is not mistaken for a shortcut
  // that failed.
  ASSERT_EQ(GetActiveWindow(), form->Handle());
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 1);
  EXPECT_EQ(clicks, 1);
  // OnShortCut is asked first and may take the key.
  bar->OnShortCut = [](TMessage&, bool& handled) { handled = true; };
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 1);
  // The result was 1 but the count did not move: a key taken by OnShortCut does not also click the
  // item.
  EXPECT_EQ(clicks, 1);
  bar->SetProcessShortCuts(false);
  // OnShortCut is still set and would take any key, so a result of 0 shows that the switch is
  // looked at before the handler is asked.
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 0);
}

// In an MDI frame the active child's toolbars take its shortcuts, typed
// in the child, before the frame's own toolbars.
TEST_F(ToolbarTest, ShortCutsTypedInAnActiveMDIChildReachTheChildsToolbarFirst) {
  auto* frame = new TForm(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->SetBounds(40, 40, 480, 360);
  // Runs on each way out, including a failed ASSERT. The frame owns its toolbar and the child
  // form, so deleting it clears those up too.
  auto done = ScopeExit([&] { delete frame; });
  int frameClicks = 0, childClicks = 0;
  auto* frameBar = new TTBToolbar(frame);
  frameBar->SetParent(frame);
  frameBar->SetProcessShortCuts(true);
  // Both toolbars use F5 on purpose: whichever counter rises tells which of them took the key.
  Item(frameBar->Items(), new TTBCustomItem(nullptr), "Vernieuwen", &frameClicks)->SetShortCut(ShortCut(VK_F5, 0));
  test::ShowInFront(frame);
  auto* child = new TForm(frame);
  child->SetFormStyle(fsMDIChild);
  child->Show();
  auto* childBar = new TTBToolbar(child);
  childBar->SetParent(child);
  childBar->SetProcessShortCuts(true);
  Item(childBar->Items(), new TTBCustomItem(nullptr), "Verversen", &childClicks)->SetShortCut(ShortCut(VK_F5, 0));
  auto* edit = new TEdit(child);
  edit->SetParent(child);
  edit->SetBounds(10, 60, 100, 24);
  // With the focus in a control of the child, the key travels the same way as one typed by a user
  // there.
  edit->SetFocus();
  test::PumpInput();
  ASSERT_EQ(frame->ActiveMDIChild(), child);
  ASSERT_EQ(Screen->ActiveForm(), child);
  test::TapKey(VK_F5);
  // Real key input arrives some time after TapKey, so the test pumps until the click shows up
  // instead of checking at once.
  EXPECT_TRUE(test::PumpUntil([&] { return childClicks == 1; }));
  EXPECT_EQ(frameClicks, 0);
  // Without a shortcut of its own the child leaves the key to the frame.
  childBar->SetProcessShortCuts(false);
  test::TapKey(VK_F5);
  EXPECT_TRUE(test::PumpUntil([&] { return frameClicks == 1; }));
  // Still 1 from the first key: the second went to the frame alone.
  EXPECT_EQ(childClicks, 1);
}

TEST_F(ToolbarTest, TheFormsIdleUpdateReachesTheItemsActions) {
  auto* action = new TAction(form);
  bool allowed = true;
  int updates = 0;
  action->OnUpdate = [&](TObject*) {
    ++updates;
    action->SetEnabled(allowed);
  };
  TTBCustomItem* item = Item(bar->Items(), new TTBCustomItem(nullptr), "Opslaan");
  item->SetAction(action);
  Application->ProcessMessages();
  allowed = false;
  // The change travels in steps: the form's update calls the action's OnUpdate, which copies
  // allowed (now false) into the action, and the action passes it on to the item.
  form->UpdateActions();
  EXPECT_GT(updates, 0);
  EXPECT_FALSE(item->Enabled());
  // Switched off, the toolbar leaves its items' actions alone.
  bar->SetUpdateActions(false);
  // Set back to true so that an update running by mistake would show twice, in the counter and in
  // the item becoming enabled again.
  allowed = true;
  updates = 0;
  form->UpdateActions();
  EXPECT_EQ(updates, 0);
  EXPECT_FALSE(item->Enabled());
}

TEST_F(ToolbarTest, ShowHintAndTheRootItemsPropertiesGoToTheViewAndItems) {
  bar->SetShowHint(true);
  EXPECT_TRUE(bar->View()->ViewStyle & vstAlwaysShowHints);
  bar->SetShowHint(false);
  EXPECT_FALSE(bar->View()->ViewStyle & vstAlwaysShowHints);
  TTBCustomItem other(nullptr);
  bar->SetLinkSubitems(&other);
  EXPECT_EQ(bar->Items()->LinkSubitems(), &other);
  // The linked item lives on the stack, so the link is taken away while that item still exists.
  bar->SetLinkSubitems(nullptr);
  bar->SetOptions(tboShowHint);
  EXPECT_EQ(bar->Items()->Options(), tboShowHint);
}

TEST_F(ToolbarTest, TheRunningProgramMarksTheStreamsItWrites) {
  TMemoryStream ms;
  WriteComponentToStream(&ms, bar);
  // Built with an explicit size because the stream is binary; a plain C string would end at the
  // first zero byte.
  const std::string bytes(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
  EXPECT_NE(bytes.find("SavedAtRunTime"), std::string::npos);
  EXPECT_FALSE(bar->SavedAtRunTime()) << "made in code, not read";
}


TEST_F(ToolbarTest, TheToolbarsImagesReachItsItemsThroughTheItemTree) {
  TTBCustomItem* item = Item(bar->Items(), new TTBCustomItem(nullptr), "Rood");
  item->SetImageIndex(0);
  // Bounds are only worth reading after the positions are validated. This first width, with the
  // caption alone, is the baseline for the comparison with the image.
  bar->View()->ValidatePositions();
  TTBItemViewer* v = bar->View()->Find(item);
  ASSERT_NE(v, nullptr);
  const int plainWidth = v->Bounds.right - v->Bounds.left;

  auto* images = new TImageList(16, 16);
  kelnor::test::AddSquareImage(*images, clRed, false);
  bar->SetImages(images);
  EXPECT_EQ(bar->Images(), images);
  EXPECT_EQ(bar->Items()->SubMenuImages(), images) << "the toolbar's images are its root item's";
  bar->View()->ValidatePositions();
  ASSERT_EQ(v->FindImageList(), images);
  EXPECT_GT(v->Bounds.right - v->Bounds.left, plainWidth) << "the row makes room for the image";

  // The viewer draws the picture it found.
  const int w = v->Bounds.right - v->Bounds.left, h = v->Bounds.bottom - v->Bounds.top;
  test::TestDib dib(w, h);
  // Starts from white, so each red pixel counted below must come from Paint.
  PatBlt(dib.Dc(), 0, 0, w, h, WHITENESS);
  {
    TCanvas canvas;
    canvas.SetHandle(dib.Dc());
    v->Paint(&canvas, RECT{0, 0, w, h}, false, false, false);
    // The canvas only borrows the bitmap's device context, so it is detached before the canvas is
    // destroyed.
    canvas.SetHandle(nullptr);
  }
  // GDI may batch its drawing; without the flush the pixels read directly from memory could be old
  // ones.
  GdiFlush();
  int red = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) red += dib.At(x, y) == RGB(255, 0, 0) ? 1 : 0;
  // Asks for at least 140 red pixels, which is a 12 by 12 square (144) with four to spare.
  EXPECT_GE(red, 12 * 12 - 4) << "the red square is drawn";

  // A freed list is forgotten, not drawn from.
  delete images;
  EXPECT_EQ(bar->Images(), nullptr);
  EXPECT_EQ(v->FindImageList(), nullptr);
}

TEST_F(ToolbarTest, AToolbarStreamedOnItsOwnReadsBackItsItemsInOrder) {
  // Reading a stream creates items from their class names, so each class has to be registered
  // before the copy is read.
  RegisterClass(TTBCustomItem::StaticClass());
  RegisterClass(TTBSeparatorItem::StaticClass());
  RegisterClass(TTBGroupItem::StaticClass());
  auto named = [&](TTBCustomItem* parent, TTBCustomItem* item, const char* name) {
    item->SetName(name);
    // The tag is taken before the item is appended, so it is 10 plus the item's own index:
    // "Openen" gets 10, "Streep" 11, "Groep" 12 and "Zoeken" 13. Inside the group the count starts
    // again, with "Knippen" at 10.
    item->SetTag(static_cast<int>(parent->CountChildren()) + 10);
    parent->AppendChild(item);
    return item;
  };
  named(bar->Items(), new TTBCustomItem(bar), "Openen");
  named(bar->Items(), new TTBSeparatorItem(bar), "Streep");
  TTBCustomItem* group = named(bar->Items(), new TTBGroupItem(bar), "Groep");
  named(group, new TTBCustomItem(bar), "Knippen");
  named(group, new TTBCustomItem(bar), "Plakken");
  named(bar->Items(), new TTBCustomItem(bar), "Zoeken");

  std::vector<TComponent*> children;
  bar->GetChildren([&](TComponent* c) { children.push_back(c); }, bar);
  ASSERT_EQ(children.size(), 4u) << "the root item's children; not the chevron, not the view";
  EXPECT_EQ(children[0]->Name(), "Openen");
  EXPECT_EQ(children[3]->Name(), "Zoeken");

  TMemoryStream ms;
  WriteComponentToStream(&ms, bar);
  const std::string bytes(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
  EXPECT_EQ(bytes.find("TTBChevronItem"), std::string::npos);
  EXPECT_EQ(bytes.find("TTBToolbarView"), std::string::npos);

  auto* copy = Make<TTBToolbar>();
  // Writing leaves the position at the end, so it goes back to the start before reading.
  ms.SetPosition(0);
  ASSERT_NO_THROW(ReadComponentFromStream(&ms, copy));
  TTBCustomItem* root = copy->Items();
  ASSERT_EQ(root->CountChildren(), 4);
  const char* names[] = {"Openen", "Streep", "Groep", "Zoeken"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root->ChildAt(i)->Name(), names[i]);
    EXPECT_EQ(root->ChildAt(i)->Tag(), 10 + i);
    EXPECT_EQ(root->ChildAt(i)->ClassName(), bar->Items()->ChildAt(i)->ClassName());
    EXPECT_EQ(root->ChildAt(i)->Owner(), copy);
  }
  ASSERT_EQ(root->ChildAt(2)->CountChildren(), 2);
  EXPECT_EQ(root->ChildAt(2)->ChildAt(0)->Name(), "Knippen");
  EXPECT_EQ(root->ChildAt(2)->ChildAt(1)->Name(), "Plakken");
  // The copy's chevron is still its own and not among its items.
  EXPECT_EQ(copy->ChevronItem()->ParentNode(), nullptr);
  EXPECT_EQ(copy->ChevronItem()->LinkSubitems(), root);
  int chevrons = 0;
  // The copy made its own chevron when it was constructed; a second one here would mean that one
  // had come in from the stream.
  for (int i = 0; i < copy->ComponentCount(); ++i)
    chevrons += dynamic_cast<TTBChevronItem*>(copy->Components(i)) ? 1 : 0;
  EXPECT_EQ(chevrons, 1);
  // Once loaded, the copy is sized for the items it read, as the original.
  EXPECT_EQ(copy->Width(), bar->Width());
  EXPECT_EQ(copy->Height(), bar->Height());

  // A moved child is put back where the stream says.
  copy->SetChildOrder(root->ChildAt(3), 0);
  EXPECT_EQ(root->ChildAt(0)->Name(), "Zoeken");
}

TEST_F(ToolbarTest, HostedControls) {
  auto* edit = new TEdit(form);
  edit->SetParent(bar);
  TTBControlItem* item = bar->CreateControlItem(0, edit);
  EXPECT_EQ(bar->FindControlItem(edit), item);
  EXPECT_EQ(bar->Items()->ChildAt(0), item);
  // Taking the control off the toolbar frees its item, not the control.
  edit->SetParent(form);
  EXPECT_EQ(bar->FindControlItem(edit), nullptr);
  EXPECT_EQ(bar->Items()->CountChildren(), 0);
  EXPECT_EQ(edit->Parent(), form);
}

TEST_F(ToolbarTest, ThePointerHotTracksButtonsOutsideALoop) {
  TTBCustomItem* a = Item(bar->Items(), new TTBCustomItem(nullptr), "Alpha");
  a->SetHint("Eerste knop|Lange uitleg");
  bar->View()->ValidatePositions();
  TTBItemViewer* v = bar->View()->Find(a);
  ASSERT_NE(v, nullptr);
  POINT p{(v->Bounds.left + v->Bounds.right) / 2, (v->Bounds.top + v->Bounds.bottom) / 2};
  POINT s = p;
  ClientToScreen(bar->Handle(), &s);
  // The real cursor is put on the same point as the message, so code that asks for the cursor
  // position gets an answer that agrees with it.
  SetCursorPos(s.x, s.y);
  bar->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(bar->View()->SelectedViewer(), v);
  EXPECT_EQ(bar->Hint(), "Eerste knop|Lange uitleg");
  bar->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(bar->View()->SelectedViewer(), nullptr);
  // Moves the pointer away so that it does not make items hot in a later test.
  SetCursorPos(2, 2);
}

// A hot item under the real pointer, in a dock: moving on onto the
// toolbar's drag handle (its non-client part) leaves no item hot and no
// hint; a context menu asked for while an item is hot finds none hot.
TEST_F(ToolbarTest, TheDragHandleAndAContextMenuTakeTheHotItemAndItsHintAway) {
  auto* dock = Make<TTBDock>();
  bar->SetParent(dock);
  TTBCustomItem* a = Item(bar->Items(), new TTBCustomItem(nullptr), "Alpha");
  a->SetHint("Eerste knop|Lange uitleg");
  Item(bar->Items(), new TTBCustomItem(nullptr), "Beta");
  test::ShowInFront(form);
  bar->View()->ValidatePositions();
  TTBItemViewer* v = Found(bar->View()->Find(a), "the viewer of the first item");
  const POINT onItem = test::ScreenPointOf(bar, (v->Bounds.left + v->Bounds.right) / 2,
                                           (v->Bounds.top + v->Bounds.bottom) / 2);
  // A point of the drag handle, as the toolbar's own hit test finds it.
  RECT w;
  GetWindowRect(bar->Handle(), &w);
  POINT onHandle{-1, -1};
  // Walks along the middle row of the window from the left and keeps the first point that the
  // toolbar reports as its handle. An x of -1 means none was found yet, and it also ends the loop
  // once a point is set.
  for (int x = w.left; x < w.right && onHandle.x < 0; ++x) {
    const POINT p{x, (w.top + w.bottom) / 2};
    if (SendMessageA(bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HT_TB_DRAGHANDLE) onHandle = p;
  }
  ASSERT_GE(onHandle.x, 0) << "a docked toolbar has a drag handle";
  const auto hot = [&] { return bar->View()->SelectedViewer() == v && bar->Hint() == "Eerste knop|Lange uitleg"; };

  test::MoveMouseTo(onItem);
  ASSERT_TRUE(test::PumpUntil(hot)) << "the pointer on the item makes it hot";
  test::MoveMouseTo(onHandle);
  EXPECT_TRUE(test::PumpUntil([&] { return bar->View()->SelectedViewer() == nullptr; }))
      << "the item stays hot with the pointer on the drag handle";
  EXPECT_EQ(bar->Hint(), "");

  test::MoveMouseTo(onItem);
  ASSERT_TRUE(test::PumpUntil(hot));
  bool popupAsked = false;
  // Both start with values the checks below would reject, so a handler that never ran cannot pass
  // for one that found nothing hot.
  TTBItemViewer* hotInPopup = v;
  AnsiString hintInPopup = "?";
  bar->OnContextPopup = [&](TObject*, POINT, bool& handled) {
    popupAsked = true;
    hotInPopup = bar->View()->SelectedViewer();
    hintInPopup = bar->Hint();
    // Marks the request as dealt with, so that it goes no further than this handler.
    handled = true;
  };
  // The menu key, as the keyboard gives the toolbar a context menu.
  SendMessageA(bar->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar->Handle()), MAKELPARAM(-1, -1));
  EXPECT_TRUE(popupAsked);
  EXPECT_EQ(hotInPopup, nullptr);
  EXPECT_EQ(hintInPopup, "");
  EXPECT_EQ(bar->View()->SelectedViewer(), nullptr);
  // The handler refers to locals of this test, and the toolbar outlives them, so it is removed
  // before they go.
  bar->OnContextPopup = {};
  test::ParkPointer();
}

}  // namespace

namespace {

TEST_F(ToolbarTest, ATallPopupScrollsAndStaysOnItsMonitor) {
  TTBRootItem root;
  // Enough rows to exceed the height of the monitor, which forces the popup to be cut off and to
  // scroll.
  for (int i = 0; i < 120; ++i) Item(&root, new TTBCustomItem(nullptr), "Regel");
  TTBPopupWindow* wnd = root.ShowPopup(nullptr, nullptr, false, false, false, POINT{100, 100}, 0);
  ASSERT_NE(wnd, nullptr);
  RECT r, m = wnd->View()->MonitorArea;
  GetWindowRect(wnd->Handle(), &r);
  // A fresh popup shows its first rows, so there is more below and nothing above.
  EXPECT_TRUE(wnd->View()->DownArrowShown);
  EXPECT_FALSE(wnd->View()->UpArrowShown);
  EXPECT_GE(r.top, m.top);
  EXPECT_LE(r.bottom, m.bottom);
  EXPECT_EQ(r.bottom - r.top, m.bottom - m.top) << "as tall as the monitor: the limit plus the frame";
  // The window shows the items of root, which is on the stack, so it is deleted before root goes
  // out of scope.
  delete wnd;
}

TEST_F(ToolbarTest, ScreenshotOfADockWithAMenuBarAndAToolbar) {
  SetCursorPos(2, 2);
  form->SetBounds(30, 30, 420, 260);
  form->SetColor(clAppWorkSpace);
  auto* dock = Make<TTBDock>();
  bar->SetParent(dock);
  bar->SetBounds(0, 0, 420, 22);
  MakeMenuBar();
  TTBCustomItem* more = Item(bar->Items(), new TToolbarSubmenuItem, "&Extra");
  Item(more, new TTBCustomItem(nullptr), "&Opties...");
  Item(more, new TTBCustomItem(nullptr), "&Info");
  auto* tools = new TTBToolbar(form);
  tools->SetParent(dock);
  tools->SetBounds(0, 22, 420, 24);
  Item(tools->Items(), new TTBCustomItem(nullptr), "Nieuw");
  Item(tools->Items(), new TTBCustomItem(nullptr), "Openen");
  tools->Items()->AppendChild(new TTBSeparatorItem(nullptr));
  TTBCustomItem* off = Item(tools->Items(), new TTBCustomItem(nullptr), "Wissen");
  off->SetEnabled(false);
  dock->SetHeight(48);
  Application->ProcessMessages();

  bar->View()->SelectViewer(bar->View()->Find(more));
  // Unlike the key messages, this opens the drop-down and returns, leaving it on the screen while
  // the picture is taken. That is why it has to be closed by hand at the end.
  bar->View()->OpenSubmenuOfSelection(false);
  ASSERT_NE(bar->View()->SubmenuWindow(), nullptr);
  auto* popup = static_cast<TTBPopupWindow*>(bar->View()->SubmenuWindow());
  Application->ProcessMessages();
  bar->Repaint();
  RepaintNow(popup->Handle());

  RECT a, b, all;
  GetWindowRect(form->Handle(), &a);
  GetWindowRect(popup->Handle(), &b);
  RECT item = Found(bar->View()->Find(more), "the viewer of the drop-down button")->Bounds;
  // Treats the rectangle as two points and turns them from the toolbar's client coordinates into
  // screen coordinates, which GetWindowRect used for the popup.
  MapWindowPoints(bar->Handle(), nullptr, reinterpret_cast<POINT*>(&item), 2);
  EXPECT_EQ(b.left, item.left) << "a drop-down starts at its button's left edge";
  EXPECT_EQ(b.top, item.bottom) << "and right below it";
  UnionRect(&all, &a, &b);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(all.right - all.left, all.bottom - all.top);
  HDC screen = GetDC(nullptr);
  // Copies from the screen itself, because the form and the popup are separate windows. The source
  // starts at the corner of their union, so both land in the picture at their true distance.
  BitBlt(shot.Canvas()->Handle(), 0, 0, all.right - all.left, all.bottom - all.top, screen, all.left, all.top,
         SRCCOPY);
  ReleaseDC(nullptr, screen);
  TPNGObject png;
  png.Assign(&shot);
  png.SaveToFile("toolbar_dock.png");
  bar->View()->CloseSubmenus();
}

}  // namespace

namespace {

TEST_F(ToolbarTest, AltOnTheFormReachesItsMenuBar) {
  MakeMenuBar();
  PostMessageA(nullptr, WM_KEYDOWN, VK_RETURN, 1);
  // The application's message carries a pointer to this inner one. It can live on the stack
  // because SendMessage returns only after it has been handled.
  TMessage inner{WM_SYSCOMMAND, SC_KEYMENU, 'b', 0};
  Screen->SetActiveForm(form);
  EXPECT_EQ(SendMessageA(Application->Handle(), CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&inner)), 1);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
}

// Windows hands Alt+letter to the focused control; the control passes it
// to the menu bar of its form, which has no native menu.
TEST_F(ToolbarTest, AltLetterOnAFocusedControlReachesTheFormsMenuBar) {
  MakeMenuBar();
  EXPECT_TRUE(bar->ControlStyle() & csMenuEvents);
  auto* edit = Make<TEdit>();
  edit->SetFocus();
  Screen->SetActiveForm(form);
  PostMessageA(nullptr, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(SendMessageA(edit->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'b'), 1);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
  // A plain toolbar does not take the form's menu keys.
  bar->SetMenuBar(false);
  EXPECT_FALSE(bar->ControlStyle() & csMenuEvents);
}

// Needs no form or fixture, since the menu is never shown and its methods are called directly.
TEST(TBPopupMenu, ItemsCarryTheMenusShortCutsImagesAndOptions) {
  TTBPopupMenu menu(nullptr);
  int clicks = 0;
  TTBCustomItem* copy = Item(menu.Items(), new TTBCustomItem(nullptr), "&Kopieren", &clicks);
  copy->SetShortCut(ShortCut(VK_F6, 0));
  TMessage key{WM_KEYDOWN, VK_F6, 0, 0};
  // The call does more than answer: a matching key also clicks the item at once, as the next line
  // checks. A key without a match returns false.
  EXPECT_TRUE(menu.IsShortCut(key));
  EXPECT_EQ(clicks, 1);
  TMessage other{WM_KEYDOWN, VK_F7, 0, 0};
  EXPECT_FALSE(menu.IsShortCut(other));
  menu.SetOptions(tboShowHint);
  EXPECT_EQ(menu.Items()->Options(), static_cast<TTBItemOptions>(tboShowHint));
  std::vector<TComponent*> children;
  menu.GetChildren([&](TComponent* c) { children.push_back(c); }, nullptr);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], copy);
}

}  // namespace
