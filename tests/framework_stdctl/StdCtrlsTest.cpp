// Edits, memos, buttons, check boxes, radio groups, list and combo boxes
// on a hidden form, checked against what their windows say.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

// Drives the standard controls from both sides, through their methods and through messages sent to
// their windows, then compares the object's answer with the window's styles and replies. Controls
// sit on the form that comes with FormTest, and event handlers write into locals of the running
// test, which the later checks read. Some property changes replace the window, so the tests ask
// for Handle() again at each use instead of keeping one. Where the state before the window exists
// matters, the control is made with new and gets its parent only after it is filled.
class StdCtrlsTest : public FormTest {
 public:
  StdCtrlsTest() : FormTest(400, 300) {}
};

TEST_F(StdCtrlsTest, EditTextSelectionAndChangeEvents) {
  auto* e = Make<TEdit>();
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetText("Hallo wereld");
  // Text set from code raises OnChange just as typing does, and only once.
  EXPECT_EQ(changes, 1);
  // The start is set before the length: 6 characters from offset 6 of "Hallo wereld" are "wereld".
  e->SetSelStart(6);
  e->SetSelLength(6);
  EXPECT_EQ(e->SelText(), "wereld");
  e->SetSelText("daar");
  EXPECT_EQ(e->Text(), "Hallo daar");
  EXPECT_EQ(changes, 2);
  // The limit of 4 is below the 10 characters already there. It does not cut them, not even when
  // the new window below takes the text over.
  e->SetMaxLength(4);
  EXPECT_EQ(SendMessageA(e->Handle(), EM_GETLIMITTEXT, 0, 0), 4);
  e->SetReadOnly(true);
  EXPECT_TRUE(GetWindowLongA(e->Handle(), GWL_STYLE) & ES_READONLY);
  e->SetPasswordChar('*');
  EXPECT_EQ(SendMessageA(e->Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
  // A new window keeps text, limits and read-only state.
  e->SetCharCase(ecUpperCase);
  EXPECT_TRUE(GetWindowLongA(e->Handle(), GWL_STYLE) & ES_UPPERCASE);
  EXPECT_EQ(e->Text(), "HALLO DAAR");  // the window takes the text in its case
  EXPECT_EQ(SendMessageA(e->Handle(), EM_GETLIMITTEXT, 0, 0), 4);
  EXPECT_TRUE(GetWindowLongA(e->Handle(), GWL_STYLE) & ES_READONLY);
}

TEST_F(StdCtrlsTest, MemoLinesAreTheWindowsText) {
  auto* m = Make<TMemo>();
  int changes = 0;
  m->OnChange = [&](TObject*) { ++changes; };
  TStrings* l = m->Lines();
  EXPECT_EQ(l->Count(), 0);
  l->Add("een");
  l->Add("twee");
  l->Insert(1, "anderhalf");
  // Each added line ends in CR LF, so the text ends in a break, yet the empty line after that
  // break is not counted: 3, not 4.
  EXPECT_EQ(l->Count(), 3);
  EXPECT_EQ(m->Text(), "een\r\nanderhalf\r\ntwee\r\n");
  EXPECT_EQ(l->Get(2), "twee");
  l->Delete(0);
  // With "een" gone, index 0 is "anderhalf", and Put replaces it in place.
  l->Put(0, "1,5");
  EXPECT_EQ(m->Text(), "1,5\r\ntwee\r\n");
  // The line edits above raised changes of their own; counting from zero shows that replacing the
  // whole text raises exactly one.
  changes = 0;
  l->SetText("a\nb\nc");  // line feeds become CR LF
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(m->Text(), "a\r\nb\r\nc");
  EXPECT_EQ(l->Count(), 3);
  EXPECT_THROW(l->Get(7), EStringListError);
  // Offset 3 lies past "a", CR and LF, so the caret is at the start of the second line: y 1, x 0.
  m->SetSelStart(3);
  POINT p = m->CaretPos();
  EXPECT_EQ(p.y, 1);
  EXPECT_EQ(p.x, 0);
  m->SetWordWrap(false);  // new window
  EXPECT_EQ(l->Count(), 3);
  EXPECT_TRUE(GetWindowLongA(m->Handle(), GWL_STYLE) & ES_AUTOHSCROLL);
}

TEST_F(StdCtrlsTest, EnterAndEscapeClickDefaultAndCancelButtons) {
  auto* ok = Make<TButton>();
  auto* cancel = Make<TButton>();
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  cancel->OnClick = [&](TObject*) { ++cancelClicks; };
  EXPECT_TRUE(GetWindowLongA(ok->Handle(), GWL_STYLE) & BS_DEFPUSHBUTTON);
  // The key goes straight to the form, so no button needs the focus. The result is 1 when a button
  // took the key and 0 when none did.
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(okClicks, 1);
  // The click hands the button's modal result on to the form.
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(cancelClicks, 1);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  // A disabled default button does not take Enter.
  ok->SetEnabled(false);
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(okClicks, 1);
  // A click from Windows (BN_CLICKED) reaches OnClick once.
  SendMessageA(cancel->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(cancelClicks, 2);
}

TEST_F(StdCtrlsTest, CheckBoxRadioButtonsAndRadioGroup) {
  auto* cb = Make<TCheckBox>();
  int clicks = 0;
  cb->OnClick = [&](TObject*) { ++clicks; };
  SendMessageA(cb->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(cb->Checked());
  EXPECT_EQ(SendMessageA(cb->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, 1);
  cb->SetAllowGrayed(true);
  SendMessageA(cb->Handle(), BM_CLICK, 0, 0);  // checked -> unchecked
  SendMessageA(cb->Handle(), BM_CLICK, 0, 0);  // unchecked -> grayed
  EXPECT_EQ(cb->State(), cbGrayed);
  EXPECT_EQ(SendMessageA(cb->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);

  auto* r1 = Make<TRadioButton>();
  auto* r2 = Make<TRadioButton>();
  r1->SetChecked(true);
  // Both buttons have the form as parent and so make one group: a click in the window of one must
  // clear the other, in the object and in its window.
  SendMessageA(r2->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(r2->Checked());
  EXPECT_FALSE(r1->Checked());
  EXPECT_EQ(SendMessageA(r1->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  auto* rg = Make<TRadioGroup>();
  int groupClicks = 0;
  rg->OnClick = [&](TObject*) { ++groupClicks; };
  rg->Items()->Add("Alles");
  rg->Items()->Add("Gekoppeld");
  rg->Items()->Add("Niet gekoppeld");
  // Three items in two columns make two rows, filled downwards: items 0 and 1 in the first column,
  // item 2 in the second. Filling by rows would put item 2 under item 0, with the same Left.
  rg->SetColumns(2);
  ASSERT_EQ(rg->ButtonCount(), 3);
  EXPECT_EQ(rg->Buttons(2)->Caption(), "Niet gekoppeld");
  EXPECT_GT(rg->Buttons(2)->Left(), rg->Buttons(0)->Left());  // second column
  rg->SetItemIndex(1);
  // Choosing an item from code counts as a click of the group, like the real button click below.
  EXPECT_EQ(groupClicks, 1);
  EXPECT_EQ(SendMessageA(rg->Buttons(1)->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageA(rg->Buttons(2)->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(rg->ItemIndex(), 2);
  EXPECT_EQ(groupClicks, 2);
  EXPECT_FALSE(rg->Buttons(1)->Checked());
  // The deleted item was the selected one and the last; the selection moves to the new last item
  // instead of going to -1.
  rg->Items()->Delete(2);
  EXPECT_EQ(rg->ItemIndex(), 1);
  EXPECT_EQ(rg->ButtonCount(), 2);
}

TEST_F(StdCtrlsTest, ListBoxItemsSelectionAndNewWindow) {
  auto* lb = new TListBox(form);  // items before the window exists
  lb->Items()->Add("b");
  // The list box's own address serves only as a pointer value that is easy to recognise later.
  lb->Items()->AddObject("a", reinterpret_cast<TObject*>(lb));
  lb->SetParent(form);
  EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(lb->Items()->Objects(1), lb);
  lb->SetMultiSelect(true);  // new window: items and objects stay
  EXPECT_EQ(lb->Items()->Count(), 2);
  EXPECT_EQ(lb->Items()->Objects(1), lb);
  EXPECT_TRUE(GetWindowLongA(lb->Handle(), GWL_STYLE) & LBS_EXTENDEDSEL);
  // Now 7 items: b, a, x0 to x4. Indexes 2 and 4 are x0 and x2; deleting them leaves 5, which sort
  // to a, b, x1, x3, x4.
  for (int i = 0; i < 5; ++i) lb->Items()->Add("x" + std::to_string(i));
  lb->SetSelected(2, true);
  lb->SetSelected(4, true);
  EXPECT_EQ(lb->SelCount(), 2);
  EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETSELCOUNT, 0, 0), 2);
  EXPECT_TRUE(lb->Selected(4));
  EXPECT_THROW(lb->Selected(99), EListError);
  lb->DeleteSelected();
  EXPECT_EQ(lb->Items()->Count(), 5);
  lb->SetSorted(true);
  EXPECT_EQ(lb->Items()->Get(0), "a");
  lb->SetScrollWidth(500);
  EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETHORIZONTALEXTENT, 0, 0), 500);
  RECT r = lb->ItemRect(1);
  EXPECT_EQ(lb->ItemAtPos(POINT{r.left + 2, r.top + 1}, true), 1);
  // The five items end above the bottom of the box, and with true as second argument a point below
  // them belongs to no item.
  EXPECT_EQ(lb->ItemAtPos(POINT{2, lb->ClientHeight() - 1}, true), -1);
  // Exchanging moves the selection with the item (single select).
  lb->SetMultiSelect(false);
  lb->SetSorted(false);
  lb->SetItemIndex(0);
  lb->Items()->Exchange(0, 2);
  EXPECT_EQ(lb->ItemIndex(), 2);
  EXPECT_EQ(lb->Items()->Get(2), "a");
  EXPECT_EQ(lb->Items()->Objects(2), lb);
}

TEST_F(StdCtrlsTest, VirtualListBoxAsksOnlyForShownRows) {
  auto* lb = Make<TListBox>();
  lb->SetStyle(lbVirtual);
  lb->SetBounds(0, 0, 150, 100);
  std::set<int> asked;
  lb->OnData = [&](TWinControl*, int index, AnsiString& data) {
    asked.insert(index);
    data = "Rij " + std::to_string(index);
  };
  lb->SetCount(100000);
  EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETCOUNT, 0, 0), 100000);
  lb->SetTopIndex(50000);
  // Painting into a bitmap needs no visible window. The bitmap is made from the screen's DC
  // because a new memory DC holds a monochrome one, and the old bitmap goes back before the
  // delete, since a bitmap still selected cannot be deleted.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 150, 100);
  HGDIOBJ old = SelectObject(dc, bmp);
  lb->PaintTo(dc, 0, 0);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ASSERT_FALSE(asked.empty());
  // The set holds each row once, however often it was asked for. These checks must come before
  // Get(123), which asks for a row far above the top one.
  EXPECT_LT(asked.size(), 20u);
  EXPECT_GE(*asked.begin(), 50000);
  EXPECT_EQ(lb->Items()->Get(123), "Rij 123");
  char buf[32] = {};
  // LB_GETTEXT returns the length without the terminating zero: "Rij 7" has 5 characters.
  EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETTEXT, 7, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_STREQ(buf, "Rij 7");
  lb->OnDataFind = [](TWinControl*, const AnsiString& s) { return s == "Rij 9" ? 9 : -1; };
  EXPECT_EQ(lb->Items()->IndexOf("Rij 9"), 9);
  EXPECT_EQ(lb->Items()->Add("no"), -1);  // a virtual box holds no texts
}

TEST_F(StdCtrlsTest, OwnerDrawListBoxCallsDrawAndMeasure) {
  auto* lb = Make<TListBox>();
  // The style comes before the items because Windows asks for the height of a variable row when it
  // is inserted; the handler answers 20 + 1 = 21 for index 1.
  lb->SetStyle(lbOwnerDrawVariable);
  std::vector<int> measured, drawn;
  lb->OnMeasureItem = [&](TWinControl*, int index, int& h) {
    measured.push_back(index);
    h = 20 + index;
  };
  lb->OnDrawItem = [&](TWinControl*, int index, RECT, TOwnerDrawState) { drawn.push_back(index); };
  lb->Items()->Add("a");
  lb->Items()->Add("b");
  EXPECT_EQ(measured, (std::vector<int>{0, 1}));
  EXPECT_EQ(SendMessageA(lb->Handle(), LB_GETITEMHEIGHT, 1, 0), 21);
  UpdateWindow(form->Handle());
  InvalidateRect(lb->Handle(), nullptr, TRUE);
  UpdateWindow(lb->Handle());
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 200);
  HGDIOBJ old = SelectObject(dc, bmp);
  lb->PaintTo(dc, 0, 0);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  // A row may be drawn more than once, so the check looks for index 1 and not for an exact list.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 1), drawn.end());
}

TEST_F(StdCtrlsTest, ComboBoxItemsSelectionAndAutoComplete) {
  auto* cb = new TComboBox(form);
  cb->Items()->Add("Apple");
  cb->Items()->Add("Apricot");
  cb->Items()->Add("Banana");
  // Set while there is no window yet; the selection must be carried into the window that SetParent
  // allows.
  cb->SetItemIndex(1);
  cb->SetParent(form);
  EXPECT_EQ(SendMessageA(cb->Handle(), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_NE(cb->EditHandle(), nullptr);
  EXPECT_NE(cb->ListHandle(), nullptr);
  int selects = 0;
  cb->OnSelect = [&](TObject*) { ++selects; };
  cb->SetText("");
  SendMessageA(cb->EditHandle(), WM_CHAR, 'a', 0);
  SendMessageA(cb->EditHandle(), WM_CHAR, 'p', 0);
  // "ap" finds Apple first. The typed letters keep their case and the added "ple" is selected, so
  // the next key replaces it: "r" makes "apr", which finds Apricot.
  EXPECT_EQ(cb->Text(), "apple");
  EXPECT_EQ(cb->SelStart(), 2);
  EXPECT_EQ(cb->SelLength(), 3);
  SendMessageA(cb->EditHandle(), WM_CHAR, 'r', 0);
  EXPECT_EQ(cb->Text(), "apricot");
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_GE(selects, 2);
  // Clearing the items keeps what the edit shows.
  cb->Items()->Clear();
  EXPECT_EQ(cb->Text(), "apricot");

  // A list-only combo searches what was typed lately.
  auto* list = Make<TComboBox>();
  list->SetStyle(csDropDownList);
  for (const char* s : {"Apple", "Apricot", "Banana"}) list->Items()->Add(s);
  DWORD now = 10000;
  TSeamGuard guard;
  // The clock reads the local now, so the test moves time on without waiting.
  Seams().TickCount = [&] { return now; };
  SendMessageA(list->Handle(), WM_CHAR, 'b', 0);
  EXPECT_EQ(list->ItemIndex(), 2);
  // After 1300 ms the earlier "b" is forgotten and "a" starts a new search, which finds Apple. The
  // next two keys follow within 100 ms and extend it to "apr", which finds Apricot.
  now += 1300;
  SendMessageA(list->Handle(), WM_CHAR, 'a', 0);
  EXPECT_EQ(list->ItemIndex(), 0);
  now += 100;
  SendMessageA(list->Handle(), WM_CHAR, 'p', 0);
  SendMessageA(list->Handle(), WM_CHAR, 'r', 0);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->Text(), "Apricot");
  // Items and selection survive a new window.
  list->SetSorted(true);
  EXPECT_EQ(list->Items()->Count(), 3);
  EXPECT_EQ(list->ItemIndex(), 1);
}

}  // namespace
