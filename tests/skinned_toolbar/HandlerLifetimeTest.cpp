// A caller's handler may free what called it. Each skinned control that
// calls out (the tab row's close, click and change; the combo's choice,
// close-up and text change; the list box, the scroll bar, the edit, the
// panel, the speed button; a toolbar item; a skinned toolbar's item
// notification; a docked toolbar's close button; the list view's rows asked
// for and deleted; the tray icon; the plain combo's keys) is driven with
// real input through the message loop, and its handler frees the control,
// its parent or its form; then the next key, click and paint are driven.
// The draw handlers (the tab set's pane, the title bar's frame, the list
// box's rows, the combo's item, a skinned toolbar's item, the speed
// button's face) free during the paint that real input brings. The heap-checked runs
// (test_skinned_toolbar_handlers_lists_heap, test_skinned_toolbar_handlers_draws_heap and
// test_skinned_toolbar_handlers_heap) show any read of what went: a read
// through a freed control ends the program there. A plain run would only
// repeat it blind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/controls/SkinComboBox.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/SkinListBox.h"
#include "skin/form/skTrayIcon.h"
#include "skinned_toolbar/SbCompound.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbTabs.h"
#include "skinned_toolbar/SbToolbar.h"
#include "tests/common/Lifetimes.h"
#include "tests/common/RealInput.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

struct HlCase {
  const char* control;  // which control, and which of its handlers
  const char* handler;
  const char* object;  // what the handler frees: "control", "parent", "form"
};

std::string HlCaseName(const ::testing::TestParamInfo<HlCase>& info) {
  return std::string(info.param.control) + "_" + info.param.handler + "_" + info.param.object;
}

const wchar_t* const kHlItems[] = {L"Eerste keuze met een lange naam", L"Tweede keuze met een lange naam",
                                   L"Derde keuze met een lange naam"};

// The title bar's row of items, found among its children.
TSbTitleToolbar* HlTitleRow(TWinControl* c) {
  for (int i = 0; i < c->ControlCount(); ++i) {
    if (auto* t = dynamic_cast<TSbTitleToolbar*>(c->Controls(i))) return t;
    if (auto* w = dynamic_cast<TWinControl*>(c->Controls(i)))
      if (TSbTitleToolbar* t = HlTitleRow(w)) return t;
  }
  return nullptr;
}

class HandlerLifetimeTest : public ::testing::TestWithParam<HlCase> {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(40, 40, 460, 320);
    parent = new TPanel(form);
    parent->SetBevelOuter(bvNone);
    parent->SetBounds(10, 10, 420, 260);
    parent->SetParent(form);
  }
  void TearDown() override {
    SendMouse(MOUSEEVENTF_LEFTUP);
    ParkPointer();
    delete form;
    delete shellArea;
    if (savedNotify) TrayNotifyFunction() = savedNotify;
    Application->ProcessMessages();
  }
  // Frees what the case names, once; the handler that calls it.
  void Free() {
    if (freed) return;
    freed = true;
    const std::string what = GetParam().object;
    if (what == "control") {
      delete control;
    } else if (what == "parent") {
      delete parent;
      parent = nullptr;
    } else if (what == "form") {
      delete form;
      form = nullptr;
      parent = nullptr;
    } else {
      ADD_FAILURE() << "unknown object " << what;
    }
    control = nullptr;
  }
  TNotifyEvent Freeing() {
    return TNotifyEvent([this](TObject*) { Free(); });
  }
  void Show() {
    ShowInFront(form);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
    PaintThreadWindows();
  }
  // A real click at a point of the control, once it lies there.
  void ClickOn(TControl* c, POINT at) {
    const POINT screen = c->ClientToScreen(at);
    MoveMouseTo(screen);
    ClickAt(screen);
    last = screen;
  }
  // A toolbar on the parent with one item, the control of the case.
  void PlaceBar(TTBCustomToolbar* bar, TTBCustomItem* item) {
    bar->SetParent(parent);
    bar->SetBounds(10, 10, 300, 26);
    control = bar;
    item->SetCaption("Een knop met een lange naam");
    bar->Items()->AppendChild(item);
  }
  // Shows the form and clicks the toolbar's item where it was laid out.
  void ShowAndClickItem(TTBCustomToolbar* bar, TTBCustomItem* item) {
    Show();
    if (HasFatalFailure()) return;
    bar->View()->ValidatePositions();
    const RECT b = bar->View()->Find(item)->Bounds;
    ClickOn(bar, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  }
  // The next key, click and paint, wherever the pointer and the focus are.
  void DriveOn() {
    ASSERT_TRUE(PumpUntil([&] { return freed; })) << "the handler never ran";
    PaintThreadWindows();
    TapKey(VK_DOWN);
    TapKey(VK_RETURN);
    if (last.x || last.y) {
      ClickAt(last);
      MoveMouseTo(POINT{last.x + 3, last.y + 2});
    }
    TapKey('A');
    PaintThreadWindows();
  }

  void RunTabs();
  void RunTabPane();
  void RunTitleBar();
  void RunCombo();
  void RunPlainCombo();
  void RunListBox();
  void RunScrollBar();
  void RunEdit();
  void RunPanel();
  void RunSpeedButton();
  void RunToolbarItem();
  void RunSkinnedToolbar();
  void RunDockable();
  void RunListView();
  void RunTray();

  bool freed = false;
  bool planted = false;
  // The tray case's stand-in for the notification area, and what the icon
  // told the shell.
  TForm* shellArea = nullptr;
  TTrayNotifyFunction savedNotify;
  HWND iconWindow = nullptr;
  UINT iconMessage = 0, iconId = 0;
  // Set once the case's input starts: what ran before (a first paint, an
  // item's insertion) frees nothing.
  bool armed = false;
  TForm* form = nullptr;
  TPanel* parent = nullptr;
  TComponent* control = nullptr;
  POINT last{};
};

// The tab row: its close button, a tab's click, the tab set's change.
void HandlerLifetimeTest::RunTabs() {
  const std::string handler = GetParam().handler;
  auto* tabs = new TSbTabControl(form);
  tabs->SetParent(parent);
  tabs->SetBounds(0, 0, 400, 200);
  control = tabs;
  // Short captions: every tab fits on the row.
  for (const wchar_t* caption : {L"Eerste", L"Tweede", L"Derde"}) tabs->Add(caption);
  tabs->SetTabCloseButton(tcbActive);
  tabs->SetActiveTabIndex(0);
  auto* first = static_cast<TSbTabItem*>(tabs->Items()->ChildAt(0));
  auto* second = static_cast<TSbTabItem*>(tabs->Items()->ChildAt(1));
  if (handler == "close") first->OnTabClose = Freeing();
  if (handler == "closing") first->OnTabClosing = [this](TObject*, bool&, bool&) { Free(); };
  if (handler == "click") second->OnClick = Freeing();
  if (handler == "change") tabs->OnActiveTabChange = [this](TObject*, int) { Free(); };
  Show();
  TSbTabToolbar* row = tabs->TabToolbar();
  row->View()->ValidatePositions();
  if (handler == "close" || handler == "closing") {
    auto* v = static_cast<TSbTabItemViewer*>(row->View()->Find(first));
    ASSERT_NE(v, nullptr);
    const RECT b = v->CloseButtonRect();
    ClickOn(row, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  } else {
    const RECT b = row->View()->Find(second)->Bounds;
    ClickOn(row, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  }
}

// The tab set's pane: a click on another tab shows that tab's part of the
// pane, whose background handler frees.
void HandlerLifetimeTest::RunTabPane() {
  auto* tabs = new TSbTabControl(form);
  tabs->SetParent(parent);
  tabs->SetBounds(0, 0, 400, 200);
  control = tabs;
  for (const wchar_t* caption : {L"Eerste", L"Tweede", L"Derde"}) tabs->Add(caption);
  tabs->SetActiveTabIndex(0);
  tabs->OnDrawBackground = [this](TObject*, TCanvas*, const RECT&, TSbPaintStage, bool&) {
    if (armed) Free();
  };
  Show();
  TSbTabToolbar* row = tabs->TabToolbar();
  row->View()->ValidatePositions();
  const RECT b = row->View()->Find(row->Items()->ChildAt(1))->Bounds;
  armed = true;
  ClickOn(row, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
}

// The title bar in place of the form's frame: a click on its maximize
// button makes the form and the bar larger, and the bar draws its frame
// anew; its background handler frees.
void HandlerLifetimeTest::RunTitleBar() {
  auto* title = new TSbTitleBar(form);
  title->SetParent(form);
  control = title;
  TSbItem* maximize = title->Options()->MaximizeButton();  // the row is made with its buttons
  title->OnDrawBackground = [this](TObject*, TCanvas*, const RECT&, TSbPaintStage, bool&) {
    if (armed) Free();
  };
  Show();
  if (HasFatalFailure()) return;
  TSbTitleToolbar* row = HlTitleRow(title);
  ASSERT_NE(row, nullptr);
  row->View()->ValidatePositions();
  TTBItemViewer* button = row->View()->Find(maximize);
  ASSERT_NE(button, nullptr);
  const RECT b = button->Bounds;
  armed = true;
  ClickOn(row, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
}

// The combo: a Down key on the focused combo chooses the next item (its
// choice and its text's change, and the paint of the item it shows), Alt+Down
// and Return close its list with the choice.
void HandlerLifetimeTest::RunCombo() {
  const std::string handler = GetParam().handler;
  auto* combo = new TskSkinComboBox(form);
  combo->SetParent(parent);
  combo->SetBounds(10, 10, 220, 22);
  control = combo;
  for (const wchar_t* item : kHlItems) combo->WideItems()->Add(item);
  combo->SetItemIndex(0);
  if (handler == "choice") combo->OnClick = Freeing();
  if (handler == "change") combo->OnChange = Freeing();
  if (handler == "closeup") combo->OnCloseUp = Freeing();
  if (handler == "draw")
    combo->OnComboBoxDrawItem = [this](TCanvas*, int, int, int, RECT, TOwnerDrawState) {
      if (armed) Free();
    };
  Show();
  combo->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == combo->Handle(); }));
  last = combo->ClientToScreen(POINT{20, 10});
  armed = true;
  if (handler == "closeup") {
    TapKey(VK_DOWN, true);
    PumpUntil([&] { return freed || combo->DroppedDown(); });
  }
  TapKey(VK_DOWN);
  if (handler == "closeup") TapKey(VK_RETURN);
}

// The plain combo, focused: a typed letter in its edit (the drop-down
// kind), a Down key or a typed letter on its list (the list kind).
void HandlerLifetimeTest::RunPlainCombo() {
  const std::string handler = GetParam().handler;
  auto* combo = new TComboBox(form);
  combo->SetParent(parent);
  combo->SetBounds(10, 10, 220, 22);
  if (handler != "keypress") combo->SetStyle(csDropDownList);
  control = combo;
  for (const char* item : {"Eerste keuze", "Tweede keuze", "Derde keuze"}) combo->Items()->Add(item);
  combo->SetItemIndex(0);
  if (handler == "listkeydown")
    combo->OnKeyDown = [this](TObject*, WORD&, TShiftState) { Free(); };
  else
    combo->OnKeyPress = [this](TObject*, char&) { Free(); };
  Show();
  if (HasFatalFailure()) return;
  combo->SetFocus();
  const HWND box = combo->Handle();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == box || IsChild(box, GetFocus()); }));
  last = combo->ClientToScreen(POINT{20, 10});
  TapKey(handler == "listkeydown" ? VK_DOWN : 'T');
}

// The list box: a click on a row (the rows drawn anew with the choice).
void HandlerLifetimeTest::RunListBox() {
  auto* list = new TskSkinListBox(form);
  list->SetParent(parent);
  list->SetBounds(10, 10, 220, 150);
  control = list;
  for (const wchar_t* item : kHlItems) list->WideItems()->Add(item);
  const std::string handler = GetParam().handler;
  if (handler == "click") list->OnListBoxClick = Freeing();
  if (handler == "mousedown")
    list->OnListBoxMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
  if (handler == "key") list->OnListBoxKeyDown = [this](TObject*, WORD&, TShiftState) { Free(); };
  if (handler == "draw")
    list->OnDrawItem = [this](TCanvas*, int, int, int, RECT, TOwnerDrawState) {
      if (armed) Free();
    };
  Show();
  TskListBox* inner = list->InnerList();
  const int h = inner->ItemHeight();
  armed = true;
  ClickOn(inner, POINT{20, h + h / 2});
  if (handler == "key") TapKey(VK_DOWN);
}

// The scroll bar: a click on its arrow steps it.
void HandlerLifetimeTest::RunScrollBar() {
  auto* bar = new TskSkinScrollBar(form);
  bar->SetParent(parent);
  bar->SetBounds(10, 10, 200, 19);
  bar->SetScrollParams(0, 100, 0, 50);
  control = bar;
  const std::string handler = GetParam().handler;
  if (handler == "change") bar->OnChange = Freeing();
  if (handler == "button") bar->OnUpButtonClick = Freeing();
  if (handler == "page") bar->OnPageDown = Freeing();
  Show();
  ClickOn(bar, POINT{handler == "page" ? 150 : 190, 9});
}

// The edit: a typed letter changes it.
void HandlerLifetimeTest::RunEdit() {
  auto* edit = new TskCustomEdit(form);
  edit->SetParent(parent);
  edit->SetBounds(10, 10, 200, 22);
  control = edit;
  const std::string handler = GetParam().handler;
  if (handler == "change") edit->OnChange = Freeing();
  if (handler == "key") edit->OnKeyPress = [this](TObject*, char&) { Free(); };
  Show();
  ClickOn(edit, POINT{20, 10});
  TapKey('B');
}

// The panel: a click on it.
void HandlerLifetimeTest::RunPanel() {
  auto* panel = new TskSkinPanel(form);
  panel->SetParent(parent);
  panel->SetBounds(10, 10, 200, 100);
  control = panel;
  const std::string handler = GetParam().handler;
  if (handler == "click") panel->OnClick = Freeing();
  if (handler == "mousedown") panel->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
  Show();
  ClickOn(panel, POINT{100, 50});
}

// The speed button, a control without a window of its own: a click on it
// (its face drawn pressed).
void HandlerLifetimeTest::RunSpeedButton() {
  auto* button = new TskSkinSpeedButton(form);
  button->SetParent(parent);
  button->SetBounds(10, 10, 80, 24);
  control = button;
  const std::string handler = GetParam().handler;
  if (handler == "click") button->OnClick = Freeing();
  if (handler == "mousedown") button->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
  if (handler == "draw")
    button->OnPaint = [this](TObject*, TCanvas*, RECT, bool, bool, bool&) {
      if (armed) Free();
    };
  Show();
  armed = true;
  ClickOn(button, POINT{40, 12});
}

// A toolbar's item: a click on it.
void HandlerLifetimeTest::RunToolbarItem() {
  auto* bar = new TTBToolbar(form);
  auto* item = new TTBCustomItem(form);
  PlaceBar(bar, item);
  item->OnClick = Freeing();
  ShowAndClickItem(bar, item);
}

// A skinned toolbar: a click on its item changes the item's caption, and
// the toolbar's notification of that change frees; or the press draws the
// item anew, and its draw handler frees.
void HandlerLifetimeTest::RunSkinnedToolbar() {
  auto* bar = new TSbToolbar(form);
  auto* item = new TSbItem(form);
  PlaceBar(bar, item);
  if (std::string(GetParam().handler) == "draw") {
    item->OnDrawItem = [this](TObject*, TCanvas*, const RECT&, const TSbMenuItemInfo&, TSbPaintStage, bool&) {
      if (armed) Free();
    };
    Show();
    if (HasFatalFailure()) return;
    bar->View()->ValidatePositions();
    const RECT b = bar->View()->Find(item)->Bounds;
    armed = true;
    ClickOn(bar, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    return;
  }
  item->OnClick = TNotifyEvent([this, item](TObject*) {
    armed = true;
    item->SetCaption("Een andere naam");
  });
  bar->OnItemNotification = [this, bar](TObject*, TTBCustomItem*, bool, TTBItemChangedAction, int, TTBCustomItem*) {
    if (!armed || freed) return;
    Free();
    // The planted read: the toolbar laid out again, as the notification's
    // code did before it watched.
    if (planted)
      for (int i = 0; i < 4; ++i) bar->View()->ValidatePositions();
  };
  ShowAndClickItem(bar, item);
}

// A toolbar docked at the top, with its close button: a click on the button
// asks it to close; a drag by its handle asks the dock whether it may dock
// there.
void HandlerLifetimeTest::RunDockable() {
  auto* dock = new TTBDock(form);
  dock->SetParent(parent);
  dock->SetPosition(dpTop);
  auto* bar = new TTBToolbar(form);
  bar->SetCloseButtonWhenDocked(true);
  auto* item = new TTBCustomItem(form);
  item->SetCaption("Zoeken");
  bar->Items()->AppendChild(item);
  bar->SetParent(dock);
  control = bar;
  const std::string handler = GetParam().handler;
  if (handler == "close") bar->OnClose = Freeing();
  if (handler == "closequery") bar->OnCloseQuery = [this](TObject*, bool&) { Free(); };
  if (handler == "requestdock") dock->OnRequestDock = [this](TObject*, TTBCustomDockableWindow*, bool&) { Free(); };
  Show();
  ASSERT_TRUE(bar->Docked());
  if (handler == "requestdock") {
    // Pressed on the drag handle and moved along the dock: the drag's loop
    // takes the whole gesture from the queue.
    const POINT grip = bar->ClientToScreen(POINT{-4, bar->ClientHeight() - 3});  // below the close button
    ASSERT_EQ(SendMessageW(bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HT_TB_DRAGHANDLE);
    MoveMouseTo(grip);
    SendMouse(MOUSEEVENTF_LEFTDOWN, grip);
    SendMouse(0, POINT{grip.x + 30, grip.y});
    SendMouse(MOUSEEVENTF_LEFTUP, POINT{grip.x + 30, grip.y});
    last = POINT{grip.x + 30, grip.y};
    return;
  }
  RECT cb = bar->GetCloseButtonRect(dock->IsVertical());
  RECT wr;
  GetWindowRect(bar->Handle(), &wr);
  const POINT at{wr.left + (cb.left + cb.right) / 2, wr.top + (cb.top + cb.bottom) / 2};
  MoveMouseTo(at);
  ClickAt(at);
  last = at;
}

// The list view: a key on it reads a virtual list's rows (its data
// handler), or deletes a row or all of them (the deletion handler). The
// key's handler runs before the system list sees the key: a list view
// freed inside its own notification would leave the system's list reading
// its freed state.
void HandlerLifetimeTest::RunListView() {
  auto* lv = new TListView(form);
  lv->SetParent(parent);
  lv->SetBounds(10, 10, 300, 150);
  lv->SetViewStyle(vsReport);
  lv->Columns()->Add()->SetWidth(200);
  control = lv;
  const std::string handler = GetParam().handler;
  if (handler == "data") {
    lv->SetOwnerData(true);
    lv->OnData = [this](TObject*, TListItem* row) {
      row->SetCaption("Een rij met een lange naam");
      if (armed) Free();
    };
    lv->Items()->SetCount(3);
  } else {
    for (const char* caption : {"Eerste rij", "Tweede rij", "Derde rij"}) lv->Items()->Add()->SetCaption(caption);
    lv->OnDeletion = [this](TObject*, TListItem*) {
      if (armed) Free();
    };
  }
  lv->OnKeyDown = [this, lv, handler](TObject*, WORD&, TShiftState) {
    if (!armed) return;
    if (handler == "data") {
      // Two rows: the list remembers the last one it was asked for.
      lv->Items()->Item(1);
      if (!freed) lv->Items()->Item(0);
    } else if (handler == "delete") {
      lv->Items()->Delete(0);
    } else {
      lv->Items()->Clear();
    }
  };
  Show();
  if (HasFatalFailure()) return;
  lv->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == lv->Handle(); }));
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessageA(lv->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  last = lv->ClientToScreen(POINT{row.left + 20, (row.top + row.bottom) / 2});
  armed = true;
  TapKey(handler == "data" ? VK_RETURN : VK_DELETE);
}

// The tray icon: a click on it in the notification area. The test display
// shows no notification area, so a window of the test stands in for it and
// hands the icon's window the mouse as the shell does: the icon's callback
// message, posted, with the mouse message it stands for.
void HandlerLifetimeTest::RunTray() {
  savedNotify = TrayNotifyFunction();
  TrayNotifyFunction() = [this](DWORD message, NOTIFYICONDATAA* data) {
    if (message == NIM_DELETE) {
      iconWindow = nullptr;
    } else {
      iconWindow = data->hWnd;
      iconMessage = data->uCallbackMessage;
      iconId = data->uID;
    }
    return TRUE;
  };
  shellArea = new TForm(nullptr);
  shellArea->SetBounds(520, 40, 120, 60);
  auto* place = new TPanel(shellArea);
  place->SetAlign(alClient);
  place->SetParent(shellArea);
  auto hand = [this](UINT mouse) {
    if (iconWindow) PostMessageW(iconWindow, iconMessage, iconId, mouse);
  };
  place->OnMouseDown = [hand](TObject*, TMouseButton, TShiftState, int, int) { hand(WM_LBUTTONDOWN); };
  place->OnMouseUp = [hand](TObject*, TMouseButton, TShiftState, int, int) { hand(WM_LBUTTONUP); };
  auto* tray = new TskTrayIcon(parent);
  control = tray;
  const std::string handler = GetParam().handler;
  if (handler == "click") tray->OnClick = Freeing();
  if (handler == "mousedown") tray->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
  Show();
  if (HasFatalFailure()) return;
  tray->SetIconVisible(true);
  ASSERT_NE(iconWindow, nullptr) << "the icon was not added";
  ShowInFront(shellArea);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(shellArea->Handle()) != FALSE; }));
  ClickOn(place, POINT{60, 30});
}

TEST_P(HandlerLifetimeTest, FreedFromItsHandlerLeavesNothingReadAfterwards) {
  KELNOR_LIFETIME_ONLY_UNDER_HEAP_CHECK();
  const std::string kind = GetParam().control;
  if (kind == "tabs") RunTabs();
  if (kind == "tabpane") RunTabPane();
  if (kind == "titlebar") RunTitleBar();
  if (kind == "combo") RunCombo();
  if (kind == "plaincombo") RunPlainCombo();
  if (kind == "listbox") RunListBox();
  if (kind == "scrollbar") RunScrollBar();
  if (kind == "edit") RunEdit();
  if (kind == "panel") RunPanel();
  if (kind == "speedbutton") RunSpeedButton();
  if (kind == "toolbaritem") RunToolbarItem();
  if (kind == "sbtoolbar") RunSkinnedToolbar();
  if (kind == "dockable") RunDockable();
  if (kind == "listview") RunListView();
  if (kind == "tray") RunTray();
  if (HasFatalFailure()) return;
  DriveOn();
}

std::vector<HlCase> HlCases() {
  const std::vector<std::pair<const char*, std::vector<const char*>>> handlers{
      {"tabs", {"close", "closing", "click", "change"}},
      {"tabpane", {"draw"}},
      {"titlebar", {"draw"}},
      {"combo", {"choice", "change", "closeup", "draw"}},
      {"plaincombo", {"keypress", "listkeydown", "listkeypress"}},
      {"listbox", {"click", "mousedown", "key", "draw"}},
      {"scrollbar", {"change", "button", "page"}},
      {"edit", {"change", "key"}},
      {"panel", {"click", "mousedown"}},
      {"speedbutton", {"click", "mousedown", "draw"}},
      {"toolbaritem", {"click"}},
      {"sbtoolbar", {"notification", "draw"}},
      {"dockable", {"close", "closequery", "requestdock"}},
      {"listview", {"data", "delete", "clear"}},
      {"tray", {"click", "mousedown"}},
  };
  std::vector<HlCase> cases;
  for (const auto& [control, names] : handlers)
    for (const char* h : names)
      for (const char* o : {"control", "parent", "form"}) {
        // The title bar lies on the form itself: it has no parent of its own to free.
        if (std::string(control) == "titlebar" && std::string(o) == "parent") continue;
        cases.push_back(HlCase{control, h, o});
      }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, HandlerLifetimeTest, ::testing::ValuesIn(HlCases()), HlCaseName);

// The harness sees what it is for: a toolbar freed by its own item
// notification, under the same click, and then read as the notification's
// code read it before it watched (its items laid out again). Run only when
// asked (KELNOR_LIFETIME_PLANT, by the entry that expects its failure),
// under the heap check, where that read ends the program.
class HandlerLifetimePlantTest : public HandlerLifetimeTest {};

TEST_P(HandlerLifetimePlantTest, AnUnwatchedReadIsCaught) {
  if (!std::getenv("KELNOR_LIFETIME_PLANT")) GTEST_SKIP() << "run by test_skinned_toolbar_handlers_planted";
  planted = true;
  RunSkinnedToolbar();
  DriveOn();
}

INSTANTIATE_TEST_SUITE_P(Planted, HandlerLifetimePlantTest,
                         ::testing::Values(HlCase{"sbtoolbar", "notification", "control"}), HlCaseName);

}  // namespace
