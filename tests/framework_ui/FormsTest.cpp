// Forms, the application loop, actions and shortcuts, menus, image lists,
// the clipboard and message dialogs.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Clipbrd.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

// Holds Ctrl down in the thread's key state for a block.
class CtrlDown {
 public:
  // Saves the thread's whole key table, then writes back a copy with Ctrl marked as down. A posted
  // WM_KEYDOWN carries no modifiers, so code handling it has to read them from this table. The
  // object must therefore live until the message has been processed, not just until it is posted.
  CtrlDown() {
    GetKeyboardState(saved_);
    BYTE keys[256];
    std::memcpy(keys, saved_, sizeof(keys));
    // The high bit, 0x80, marks a key as down. The general and the left Ctrl entries are set
    // together, so code that asks for either one gets the same answer.
    keys[VK_CONTROL] = 0x80;
    keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
  }
  // Puts back the whole table, so any other key state changed inside the block is undone as well.
  ~CtrlDown() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// Answers Enter like a default button: sets the form's result.
class TDefaultButton : public TCustomControl {
 public:
  explicit TDefaultButton(TComponent* owner) : TCustomControl(owner) {}
  // Takes Enter by answering 1 and skipping the inherited handling; other dialog keys and messages
  // go on to the base class. The control needs a form around it by then, because the result is set
  // on what GetParentForm returns.
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_DIALOGKEY && m.WParam == VK_RETURN) {
      GetParentForm(this)->SetModalResult(mrOk);
      m.Result = 1;
      return;
    }
    TCustomControl::WndProc(m);
  }
};

// Lets messages and timers run until done() holds, for at most ten seconds: a
// bound no loaded machine reaches, not a measure of time.
template <typename Done>
bool PumpMessagesUntil(Done done) {
  // The condition is tested before the first pump, so one that already holds returns true without
  // running any message.
  const DWORD start = ::GetTickCount();
  while (!done()) {
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // present count of 0x10 give 0x20, or 32 ms.
    if (::GetTickCount() - start > 10000) return false;
    Application->ProcessMessages();
    // Gives up the processor between rounds, so that waiting on an empty queue does not spin.
    Sleep(5);
  }
  return true;
}

}  // namespace

TEST_F(UiTest, ShortCutTextRoundTrips) {
  struct Case {
    TShortCut sc;
    const char* text;
  } cases[] = {
      {ShortCut('F', ssCtrl), "Ctrl+F"}, {VK_F2, "F2"},        {VK_DELETE, "Del"},
      {VK_ESCAPE, "Esc"},               {VK_RETURN, "Enter"}, {ShortCut(VK_F10, ssShift | ssCtrl | ssAlt), "Shift+Ctrl+Alt+F10"},
      {ShortCut('1', ssAlt), "Alt+1"},  {VK_INSERT, "Ins"},
  };
  // Each pair is checked in both directions, so the names and the order of the modifiers that one
  // function writes are those the other reads.
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.sc), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
  }
  EXPECT_EQ(ShortCut('F', ssCtrl), scCtrl + 'F');
  // Reading ignores case, though writing gives "Ctrl+F".
  EXPECT_EQ(TextToShortCut("ctrl+f"), scCtrl + 'F');
  // A modifier without a key and an unknown name both give 0, the value that stands for no
  // shortcut.
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Bogus"), 0);
}

TEST_F(UiTest, ActionsUpdateAtIdleAndFireByShortcut) {
  TForm form(nullptr);
  auto* list = new TActionList(&form);
  auto* find = new TAction(&form);
  find->SetActionList(list);
  find->SetCaption("Zoek");
  find->SetShortCut(TextToShortCut("Ctrl+F"));
  bool allow = false;
  int updates = 0, runs = 0;
  // The handler copies allow into the action, so a change of allow shows only after the next
  // update.
  find->OnUpdate = [&](TObject* s) {
    ++updates;
    static_cast<TAction*>(s)->SetEnabled(allow);
  };
  find->SetOnExecute([&](TObject*) { ++runs; });
  auto* edit = new TCustomControl(&form);
  edit->SetParent(&form);
  edit->SetAction(find);
  EXPECT_EQ(edit->Caption(), "Zoek");
  form.Show();

  // Called directly, so the update does not depend on the message loop running dry.
  Application->DoIdle();
  EXPECT_GT(updates, 0);
  EXPECT_FALSE(find->Enabled());
  EXPECT_FALSE(edit->Enabled());

  {
    // Ctrl has to be down while ProcessMessages handles the key, so the pump stands inside the
    // block.
    CtrlDown ctrl;
    PostMessageA(edit->Handle(), WM_KEYDOWN, 'F', 1);
    Application->ProcessMessages();
  }
  EXPECT_EQ(runs, 0) << "a disabled action does not run";

  allow = true;
  // Without this round the action would still be disabled from the update before, and the control
  // with it.
  Application->DoIdle();
  EXPECT_TRUE(edit->Enabled());
  int keyDowns = 0;
  edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++keyDowns; };
  {
    CtrlDown ctrl;
    PostMessageA(edit->Handle(), WM_KEYDOWN, 'F', 1);
    Application->ProcessMessages();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keyDowns, 0) << "the shortcut takes the key before the control";
  // A click on the control runs the action too.
  edit->Click();
  // One run from the shortcut and one from the click make two.
  EXPECT_EQ(runs, 2);
  form.Hide();
}

TEST_F(UiTest, ActionLinksFollowTheActionUntilTheClientDiffers) {
  TForm form(nullptr);
  auto* a = new TAction(&form);
  a->SetCaption("Een");
  auto* c1 = new TCustomControl(&form);
  auto* c2 = new TCustomControl(&form);
  c1->SetAction(a);
  c2->SetAction(a);
  // c2's caption now differs from the action's, so the next caption change passes it by. c1 still
  // holds "Een" and follows.
  c2->SetCaption("Eigen");
  a->SetCaption("Twee");
  EXPECT_EQ(c1->Caption(), "Twee");
  EXPECT_EQ(c2->Caption(), "Eigen");
  a->SetVisible(false);
  EXPECT_FALSE(c1->Visible());
  // Freeing the action leaves the control without one.
  delete a;
  EXPECT_EQ(c1->Action(), nullptr);
  // Nothing is expected of this click but that it returns: the control must not reach for the
  // freed action.
  c1->Click();
}

// A window that has no form around it (a popup menu's window) becomes the
// screen's active control when it takes the focus. Freed, it is forgotten:
// a form freed afterwards asks nothing of it.
TEST_F(UiTest, AFocusedControlWithoutAFormIsForgottenWhenFreed) {
  auto* lone = new TPanel(nullptr);
  // Set directly, so the test needs neither a window nor a real change of focus.
  Screen->SetActiveControlInternal(lone);
  // Without this the check after the delete could pass on a pointer that had never been set.
  ASSERT_EQ(Screen->ActiveControl(), lone);
  delete lone;
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
  // Passes by getting through: the form's destruction must not touch the freed panel.
  delete new TForm(nullptr);
}

TEST_F(UiTest, ModalFormReturnsItsResultAndDisablesTheOthers) {
  TForm owner(nullptr);
  owner.Show();
  TForm dialog(nullptr);
  int queries = 0;
  // The first query gives 1 > 1, which refuses the close; the second gives 2 > 1, which allows it.
  dialog.OnCloseQuery = [&](TObject*, bool& can) { can = ++queries > 1; };
  bool ownerDisabled = false;
  TTimer timer(nullptr);
  // The timer keeps ticking inside the modal loop. One tick sets mrYes and the close is refused; a
  // later tick sets it again and the close goes through.
  timer.SetInterval(20);
  timer.SetOnTimer([&](TObject*) {
    // Noted inside the loop, because the owner is enabled again by the time ShowModal returns.
    ownerDisabled = !IsWindowEnabled(owner.Handle());
    dialog.SetModalResult(mrYes);
  });
  EXPECT_EQ(dialog.ShowModal(), mrYes);
  EXPECT_EQ(queries, 2) << "a refused close keeps the loop going";
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_FALSE(dialog.Showing());
  // Left running, this timer would end the second ShowModal below with mrYes before Enter could
  // give mrOk.
  timer.SetEnabled(false);

  // Enter goes to the default button through CM_DIALOGKEY.
  auto* button = new TDefaultButton(&dialog);
  button->SetParent(&dialog);
  TTimer enter(nullptr);
  enter.SetInterval(20);
  enter.SetOnTimer([&](TObject* t) {
    // Switches itself off on its first tick, so Enter is posted once.
    static_cast<TTimer*>(t)->SetEnabled(false);
    // Posted, not sent: a sent key would go straight to the button's window procedure and miss the
    // message loop that turns it into CM_DIALOGKEY.
    PostMessageA(button->Handle(), WM_KEYDOWN, VK_RETURN, 1);
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  // A form that is already visible cannot be shown modally.
  EXPECT_THROW(
      {
        owner.Show();
        owner.ShowModal();
      },
      EInvalidOperation);
  owner.Hide();
}

TEST_F(UiTest, MinimizingTheApplicationMinimizesItsMainForm) {
  TCustomForm* saved = Application->MainForm();
  TForm main(nullptr);
  // Set before the tool form gets its window, because the owner is chosen when that window is
  // made.
  Application->SetMainForm(&main);
  // Declared after main, so it runs before main is destroyed, also when an ASSERT leaves early.
  // The application is thus not left holding a pointer to a dead form.
  auto restore = ScopeExit([&] { Application->SetMainForm(saved); });
  main.Show();
  TForm tool(nullptr);  // owned by the main form's window, which holds the taskbar button
  tool.Show();
  Application->ProcessMessages();
  ASSERT_EQ(GetWindow(tool.Handle(), GW_OWNER), main.Handle());
  Application->Minimize();
  Application->ProcessMessages();
  EXPECT_TRUE(IsIconic(main.Handle()));
  // Windows hides the owned windows of a minimized window instead of making them icons.
  EXPECT_FALSE(IsIconic(tool.Handle()));
  Application->Minimize();  // once minimized it stays so
  EXPECT_TRUE(IsIconic(main.Handle()));
  // Without a main form there is nothing to minimize.
  Application->SetMainForm(nullptr);
  // With no main form the call has to return without doing anything; there is no further check.
  Application->Minimize();
  tool.Hide();
  main.Hide();
}

TEST_F(UiTest, CloseRunsTheEventsAndHidesOrFrees) {
  TForm* main = nullptr;
  // Not the main form: only forms made by CreateForm can be.
  auto* f = new TForm(Application);
  // Captured by reference, so one handler serves all three closes with a different action each
  // time.
  TCloseAction chosen = caHide;
  bool destroyed = false;
  f->OnClose = [&](TObject*, TCloseAction& a) { a = chosen; };
  f->OnDestroy = [&](TObject*) { destroyed = true; };
  TCustomForm* saved = Application->MainForm();
  Application->SetMainForm(main);
  f->Show();
  EXPECT_TRUE(f->Showing());
  f->Close();
  EXPECT_FALSE(f->Showing());
  // The close before hid the form, so it must be shown again for caNone to have something to leave
  // visible.
  f->Show();
  chosen = caNone;
  f->Close();
  EXPECT_TRUE(f->Showing());
  chosen = caFree;
  f->Close();
  // caFree does not free the form inside Close; the pending release is carried out when messages
  // are processed.
  Application->ProcessMessages();
  EXPECT_TRUE(destroyed);
  // f is freed by now, so its address is compared but not followed. An empty list passes as well.
  EXPECT_EQ(Screen->FormCount() > 0 ? Screen->Forms(0) != f : true, true);
  Application->SetMainForm(saved);
}

// A release still queued for a form that was freed another way must not
// free the form that later lives at the same address.
TEST_F(UiTest, AStaleReleaseLeavesALaterFormAtTheSameAddressAlone) {
  // Storage of the test's own, aligned for a form, makes sure that the second form gets exactly
  // the address of the first.
  alignas(TForm) unsigned char place[sizeof(TForm)];
  auto* first = new (place) TForm(nullptr);
  first->Release();
  // The destructor is called by hand because the storage did not come from the heap. The release
  // queued just before is still waiting.
  first->~TForm();
  auto* second = new (place) TForm(nullptr);
  bool secondGone = false;
  second->OnDestroy = [&](TObject*) { secondGone = true; };
  // The stale release is handled here, while second lives at the address it was queued for.
  Application->ProcessMessages();
  EXPECT_FALSE(secondGone);
  bool listed = false;
  // A second witness besides OnDestroy: the form must still be in the screen's list.
  for (int i = 0; i < Screen->FormCount(); ++i) listed = listed || Screen->Forms(i) == second;
  EXPECT_TRUE(listed);
  second->~TForm();

  // A release that is still wanted frees its form.
  auto* third = new TForm(nullptr);
  bool thirdGone = false;
  third->OnDestroy = [&](TObject*) { thirdGone = true; };
  third->Release();
  Application->ProcessMessages();
  EXPECT_TRUE(thirdGone);
}

TEST_F(UiTest, MenuItemsBuildNativeMenus) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  file->SetCaption("&Bestand");
  menu->Items()->Add(file);
  int opened = 0;
  auto* open = NewItem("&Open", TextToShortCut("Ctrl+O"), false, true, [&](TObject*) { ++opened; }, 0, "");
  auto* line = NewLine();
  // The third argument is the check and the fourth whether the item is enabled, so this one starts
  // checked and grayed.
  auto* exitItem = NewItem("Afsluiten", 0, true, false, nullptr, 0, "");
  auto* hidden = NewItem("Verborgen", 0, false, true, nullptr, 0, "");
  hidden->SetVisible(false);
  for (TMenuItem* i : {open, line, exitItem, hidden}) file->Add(i);
  form.SetMenu(menu);

  HMENU bar = GetMenu(form.Handle());
  ASSERT_EQ(bar, menu->Handle());
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  HMENU sub = GetSubMenu(bar, 0);
  ASSERT_EQ(sub, file->Handle());
  // Four items were added, but the hidden one gets no native entry, which leaves three.
  EXPECT_EQ(GetMenuItemCount(sub), 3);
  char text[64] = {};
  GetMenuStringA(sub, 0, text, sizeof(text), MF_BYPOSITION);
  // The tab divides the caption from the shortcut; Windows draws what follows it in a column of
  // its own.
  EXPECT_STREQ(text, "&Open\tCtrl+O");
  EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_SEPARATOR);
  UINT st = GetMenuState(sub, 2, MF_BYPOSITION);
  EXPECT_TRUE(st & MF_CHECKED);
  EXPECT_TRUE(st & MF_GRAYED);

  // The native menu exists already, so these changes must reach the same handle, sub, and not wait
  // for a rebuild under a new one.
  exitItem->SetEnabled(true);
  exitItem->SetChecked(false);
  st = GetMenuState(sub, 2, MF_BYPOSITION);
  EXPECT_FALSE(st & (MF_CHECKED | MF_GRAYED));
  hidden->SetVisible(true);
  EXPECT_EQ(GetMenuItemCount(sub), 4);
  // Takes out the separator. The native count goes from 4 back to 3, and the item list must agree.
  file->Delete(1);
  EXPECT_EQ(GetMenuItemCount(sub), 3);
  EXPECT_EQ(file->Count(), 3);

  // The menu's command and its shortcut both click the item.
  SendMessageA(form.Handle(), WM_COMMAND, open->Command(), 0);
  EXPECT_EQ(opened, 1);
  {
    CtrlDown ctrl;
    // IsShortCut is asked directly, without the message loop. The message holds just the letter,
    // so Ctrl still comes from the key state.
    TMessage key{WM_KEYDOWN, 'O', 1, 0};
    EXPECT_TRUE(form.IsShortCut(key));
  }
  EXPECT_EQ(opened, 2);
}

TEST_F(UiTest, RadioItemsOfAGroupExcludeEachOther) {
  TPopupMenu popup(nullptr);
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 3; ++i) {
    auto* m = new TMenuItem(nullptr);
    m->SetCaption("Keuze " + std::to_string(i));
    m->SetRadioItem(true);
    m->SetGroupIndex(1);
    popup.Items()->Add(m);
    items.push_back(m);
  }
  items[0]->SetChecked(true);
  // Checking the third item has to clear the first, because both are radio items with group index
  // 1.
  items[2]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[2]->Checked());
  HMENU h = popup.Handle();
  EXPECT_EQ(GetMenuItemCount(h), 3);
  EXPECT_TRUE(GetMenuState(h, 2, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(h, 0, MF_BYPOSITION) & MF_CHECKED);
}

TEST_F(UiTest, ImageListCountsAndDraws) {
  TImageList il(nullptr);
  int changes = 0;
  il.OnChange = [&](TObject*) { ++changes; };
  TBitmap strip;
  strip.SetPixelFormat(pf24bit);
  strip.SetSize(32, 16);
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(RECT{0, 0, 16, 16});
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(RECT{16, 0, 32, 16});
  // The 32 x 16 strip is cut into two 16 x 16 images. The result is the index of the first, 0, and
  // the count becomes 2.
  EXPECT_EQ(il.Add(&strip, nullptr), 0);
  EXPECT_EQ(il.Count(), 2);

  TBitmap masked;
  masked.SetPixelFormat(pf24bit);
  masked.SetSize(16, 16);
  masked.Canvas()->Brush()->SetColor(clFuchsia);
  masked.Canvas()->FillRect(RECT{0, 0, 16, 16});
  masked.Canvas()->Brush()->SetColor(clLime);
  masked.Canvas()->FillRect(RECT{4, 4, 12, 12});
  EXPECT_EQ(il.AddMasked(&masked, clFuchsia), 2);
  EXPECT_EQ(il.Count(), 3);
  EXPECT_EQ(masked.Canvas()->Pixels(0, 0), clFuchsia) << "the caller's bitmap stays as it was";
  // One change for each call, not for each image: Add brought two images and AddMasked one, yet
  // the count is 2.
  EXPECT_EQ(changes, 2);

  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(64, 16);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(RECT{0, 0, 64, 16});
  il.Draw(target.Canvas(), 0, 0, 1);
  il.Draw(target.Canvas(), 16, 0, 2);
  // The last argument draws the red image as disabled.
  il.Draw(target.Canvas(), 32, 0, 0, false);
  EXPECT_EQ(target.Canvas()->Pixels(8, 8), clBlue);
  // Image 2 starts at x = 16, so x = 24 is its column 8, inside the lime square from 4 to 12.
  // Column 1, row 1, tested next, lies in the fuchsia border.
  EXPECT_EQ(target.Canvas()->Pixels(24, 8), clLime);
  EXPECT_EQ(target.Canvas()->Pixels(17, 1), clWhite) << "masked pixels stay transparent";
  // Column 40 - 32 = 8 of the disabled image. Its exact colour is left open: it must be neither
  // the plain red nor the untouched white.
  TColor disabled = target.Canvas()->Pixels(40, 8);
  EXPECT_NE(disabled, clRed);
  EXPECT_NE(disabled, clWhite);

  il.Delete(0);
  EXPECT_EQ(il.Count(), 2);
  // Two images are left, so index 5 is out of range and must raise instead of being ignored.
  EXPECT_THROW(il.Delete(5), EInvalidOperation);
  TBitmap out;
  // The images after a deleted one move up, so the blue image, once 1, is now 0. The bitmap gets
  // its size from the call.
  il.GetBitmap(0, &out);
  EXPECT_EQ(out.Width(), 16);
  EXPECT_EQ(out.Canvas()->Pixels(8, 8), clBlue);
  il.Clear();
  EXPECT_EQ(il.Count(), 0);
}

TEST_F(UiTest, ClipboardHoldsText) {
  Clipboard()->SetAsText("Kelnor klembord");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard()->AsText(), "Kelnor klembord");
}

TEST_F(UiTest, MessageDialogsGoThroughTheSeam) {
  struct Asked {
    AnsiString text, caption;
    UINT flags;
  };
  std::vector<Asked> asked;
  TSeamGuard guard;
  Seams().MessageBox = [&](HWND, const AnsiString& t, const AnsiString& c, UINT f) {
    asked.push_back({t, c, f});
    // Every box is answered with No, which MessageDlg must turn into mrNo. The later calls check
    // just the flags and the caption.
    return IDNO;
  };
  EXPECT_EQ(MessageDlg("Verwijderen?", mtConfirmation, mbYes | mbNo, 0), mrNo);
  EXPECT_EQ(asked.back().flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  MessageDlg("Let op", mtWarning, mbOK, 0);
  EXPECT_EQ(asked.back().flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  MessageDlg("Fout", mtError, mbOK | mbCancel, 0);
  EXPECT_EQ(asked.back().flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONERROR));
  Application->SetTitle("Kelnor");
  // An empty caption is replaced by the application's title.
  Application->MessageBox("Tekst", "", MB_OK);
  EXPECT_EQ(asked.back().caption, "Kelnor");
}

TEST_F(UiTest, ScreenKeepsFormsCursorsAndFonts) {
  // Counted relative to the start, since other forms may exist already.
  int before = Screen->FormCount();
  {
    TForm f(nullptr);
    EXPECT_EQ(Screen->FormCount(), before + 1);
  }
  EXPECT_EQ(Screen->FormCount(), before);
  // LoadCursor gives a shared system cursor, which must not be destroyed; the copy is a handle of
  // its own.
  HCURSOR custom = CopyCursor(LoadCursor(nullptr, IDC_CROSS));
  Screen->SetCursors(5, custom);
  EXPECT_EQ(Screen->Cursors(5), custom);
  EXPECT_EQ(Screen->Cursors(crHandPoint), LoadCursor(nullptr, IDC_HAND));
  // The screen differs from machine to machine, so these checks set lower bounds and no exact
  // values.
  EXPECT_GE(Screen->MonitorCount(), 1);
  EXPECT_GT(Screen->Width(), 0);
  RECT wa = Screen->WorkAreaRect();
  EXPECT_GT(wa.right - wa.left, 0);
  EXPECT_FALSE(Screen->HintFont()->Name().empty());
}

// A control that says it supplies hints of its own gets one from CM_HINTSHOW
// though its Hint is empty; one that does not say so gets none.
class PartsHintControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  bool supplies = false;

 protected:
  bool SuppliesHints() const override { return supplies; }
  void WndProc(TMessage& m) override {
    // Fills in a text whether or not supplies is set. The two controls of the test thus differ in
    // SuppliesHints alone, which decides if this message leads to a hint.
    if (m.Msg == CM_HINTSHOW) {
      reinterpret_cast<THintInfo*>(m.LParam)->HintStr = "Deel";
      return;
    }
    TCustomControl::WndProc(m);
  }
};

TEST_F(UiTest, HintOfAControlThatSuppliesItsOwnStartsWithAnEmptyHint) {
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  auto* plain = new PartsHintControl(&form);
  plain->SetParent(&form);
  plain->SetBounds(0, 0, 300, 100);
  plain->SetShowHint(true);
  auto* parts = new PartsHintControl(&form);
  parts->supplies = true;
  parts->SetParent(&form);
  parts->SetBounds(0, 100, 300, 100);
  parts->SetShowHint(true);
  form.Show();
  std::vector<AnsiString> shown;
  Application->OnShowHint = [&](AnsiString& s, bool&, THintInfo& info) {
    shown.push_back(s);
    info.HideTimeout = 0;
  };
  // The application object is shared between tests, so the pause is kept to be put back.
  const int pause = Application->HintPause();
  Application->SetHintPause(10);
  SendMessageA(plain->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  // A timer far longer than the pause: once it has fired, a hint that was
  // coming would have come.
  static bool fired;
  // Static because a lambda without captures, which a Windows callback needs, cannot reach a local
  // variable. It is reset here for a repeated run in the same process.
  fired = false;
  // With no window the system picks the timer's id, which KillTimer needs later. The 300 ms
  // compare with a hint pause of 10 ms.
  const UINT_PTR id = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) { fired = true; });
  PumpMessagesUntil([] { return fired; });
  KillTimer(nullptr, id);
  EXPECT_TRUE(shown.empty());
  SendMessageA(parts->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(PumpMessagesUntil([&] { return !shown.empty(); }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Deel");
  Application->CancelHint();
  Application->SetHintPause(pause);
  // The handler holds a reference to the local list, so it must be gone before the test returns.
  Application->OnShowHint = nullptr;
  form.Hide();
}

TEST_F(UiTest, HintShowsAfterThePauseWithTheShortText) {
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  auto* c = new TCustomControl(&form);
  c->SetParent(&form);
  c->SetBounds(0, 0, 300, 200);
  c->SetHint("Kort|Lang verhaal");
  c->SetShowHint(true);
  form.Show();
  AnsiString shown;
  Application->OnShowHint = [&](AnsiString& s, bool&, THintInfo& info) {
    shown = s;
    info.HideTimeout = 0;
  };
  Application->SetHintPause(10);
  SendMessageA(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(PumpMessagesUntil([&] { return !shown.empty(); }));
  // The part before the bar is the short text, and that alone is shown.
  EXPECT_EQ(shown, "Kort");
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_EQ(Application->HintWindow()->Caption(), "Kort");
  Application->CancelHint();
  // Cancelling destroys the hint's native window but keeps the object, so HintWindow can still be
  // asked.
  EXPECT_FALSE(Application->HintWindow()->HandleAllocated());
  Application->OnShowHint = nullptr;
  form.Hide();
}

// The teardown rule: once a form is marked as being destroyed, the controls
// it owns (and what they own in turn) fire no events, so a form's handlers
// never run against a form whose destructor has begun.
namespace {
class TIdleForm : public TForm {
 public:
  using TForm::TForm;
  // The bodies stay empty: what counts is the object each event is bound to, since that tells the
  // application whose events to drop.
  void AppIdle(TObject*, bool&) {}
  void AppMessage(MSG&, bool&) {}
};
}  // namespace

// The application forgets the events that call into a form being destroyed
// and keeps those of others.
TEST_F(UiTest, TheApplicationForgetsTheEventsOfAFormBeingDestroyed) {
  auto* form = new TIdleForm(nullptr);
  auto* other = new TIdleForm(nullptr);
  Application->OnIdle = TIdleEvent(form, &TIdleForm::AppIdle);
  Application->OnMessage = TMessageEvent(other, &TIdleForm::AppMessage);
  delete form;
  EXPECT_FALSE(Application->OnIdle.Assigned());
  // The event bound to the other form must outlive the first one.
  EXPECT_TRUE(Application->OnMessage.Assigned());
  delete other;
  EXPECT_FALSE(Application->OnMessage.Assigned());
}

TEST_F(UiTest, ControlsOfAFormBeingDestroyedFireNoEvents) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* inner = new TPanel(panel);  // owned one level further down
  inner->SetParent(panel);
  std::vector<std::string> events;
  panel->OnResize = [&](TObject*) { events.push_back("panel-resize"); };
  panel->OnClick = [&](TObject*) { events.push_back("panel-click"); };
  inner->OnResize = [&](TObject*) { events.push_back("inner-resize"); };
  inner->OnClick = [&](TObject*) { events.push_back("inner-click"); };

  panel->SetBounds(0, 0, 100, 50);
  inner->SetBounds(0, 0, 40, 20);
  panel->Click();
  inner->Click();
  // Shows that all four handlers do fire on a living form. Without this, the empty list at the end
  // would prove nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"panel-resize", "inner-resize", "panel-click", "inner-click"}));
  EXPECT_FALSE(inner->TearingDown());

  events.clear();
  // Called by hand, it marks the form and what it owns without freeing them, so the controls can
  // still be resized and clicked.
  form->Destroying();  // what a form's destructor does first
  EXPECT_TRUE(panel->TearingDown());
  EXPECT_TRUE(inner->TearingDown());
  EXPECT_FALSE(panel->IsDestroying());  // only the form's own destructor has begun
  // The sizes must differ from those set before, here 120 x 60 after 100 x 50; otherwise no resize
  // event would be due anyway.
  panel->SetBounds(0, 0, 120, 60);
  inner->SetBounds(0, 0, 50, 30);
  panel->Click();
  inner->Click();
  // The deletion falls inside the watched stretch, so an event fired while the controls are freed
  // would also be caught.
  delete form;
  EXPECT_TRUE(events.empty());
}
