// What assistive tools are told about toolbars, menu bars and menus: the
// objects of views and item viewers asked directly, and once through the
// system's WM_GETOBJECT round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBAccessibility.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// ORs isfSubmenu in, so the style bits set by the base constructor stay. On the plain toolbar
// File, made from this class, is expected to report a popup state and a role of its own.
class TSubmenuItem : public TTBCustomItem {
 public:
  TSubmenuItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfSubmenu; }
};

// Caption and handler are set before the item joins its parent, so the parent receives it
// complete. The handler captures the counter's address, not its value: the int must live as long
// as the item can be clicked.
TTBCustomItem* Add(TTBCustomItem* parent, TTBCustomItem* item, const char* caption, int* clicks = nullptr) {
  item->SetCaption(caption);
  if (clicks) item->OnClick = [clicks](TObject*) { ++*clicks; };
  parent->AppendChild(item);
  return item;
}

// CHILDID_SELF is 0, so this argument addresses the object being called and not one of its
// numbered children.
VARIANT Self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

// Reuses Self for the VT_I4 tag and replaces the number, so Int(0) equals Self() and Int(1) is the
// first child.
VARIANT Int(long n) {
  VARIANT v = Self();
  v.lVal = n;
  return v;
}

// A counted interface pointer that lets go at the end of the test.
struct TAcc {
  // Stays null when there was no object or it lacks IAccessible. operator-> does not test it, so
  // an empty TAcc must not be called through.
  IAccessible* p = nullptr;
  TAcc() = default;
  // QueryInterface adds a reference of its own on success. The caller's reference is untouched,
  // and a caller that owns one still has to release it.
  explicit TAcc(IUnknown* u) {
    if (u) u->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&p));
  }
  // A copy would release the same single reference twice, so only moving is allowed, and the move
  // empties its source.
  TAcc(const TAcc&) = delete;
  TAcc& operator=(const TAcc&) = delete;
  TAcc(TAcc&& o) noexcept : p(o.p) { o.p = nullptr; }
  ~TAcc() { Reset(); }
  // Clearing p makes a second call harmless, so a test may let go early and leave the destructor
  // to run as usual.
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  IAccessible* operator->() const { return p; }
};

// A COM out-parameter arrives with a reference that the caller owns. TAcc has taken another by
// then, so the first is released and exactly one remains, held by the result. A null d gives an
// empty TAcc.
TAcc FromDispatch(IDispatch* d) {
  TAcc a(d);
  if (d) d->Release();
  return a;
}

// VariantClear drops the variant's reference only after TAcc has its own; the other way round the
// object could die in between. It also leaves v empty, so the same variable can serve the next
// call.
TAcc FromVariant(VARIANT& v) {
  TAcc a(v.vt == VT_DISPATCH ? v.pdispVal : nullptr);
  VariantClear(&v);
  return a;
}

// Frees the string after copying it by its stored length. A null BSTR becomes "<null>", which
// keeps "no answer" apart from an empty text; SysFreeString accepts null.
std::wstring Take(BSTR b) {
  std::wstring s = b ? std::wstring(b, SysStringLen(b)) : L"<null>";
  SysFreeString(b);
  return s;
}

// The result code is not looked at: if the call fails without setting b, the name reads "<null>"
// and the comparison in the test fails visibly.
std::wstring Name(const TAcc& a) {
  BSTR b = nullptr;
  a->get_accName(Self(), &b);
  return Take(b);
}

// Takes the getter as a member pointer, so role and state share one path. An answer that is not
// VT_I4 gives -1, because 0 is a state the tests expect and a failed call must not pass for it.
long IntOf(HRESULT (IAccessible::*get)(VARIANT, VARIANT*), const TAcc& a) {
  VARIANT v;
  VariantInit(&v);
  (a.p->*get)(Self(), &v);
  return v.vt == VT_I4 ? v.lVal : -1;
}
long Role(const TAcc& a) { return IntOf(&IAccessible::get_accRole, a); }
long State(const TAcc& a) { return IntOf(&IAccessible::get_accState, a); }

std::wstring Shortcut(const TAcc& a) {
  BSTR b = nullptr;
  a->get_accKeyboardShortcut(Self(), &b);
  return Take(b);
}

std::wstring DefaultAction(const TAcc& a) {
  BSTR b = nullptr;
  a->get_accDefaultAction(Self(), &b);
  return Take(b);
}

// The pointer from EnsureAccObject is treated as borrowed: TAcc adds its own reference and nothing
// is released here, unlike in FromDispatch. ObjectsOutliveTheirViewersSafely checks that the live
// count balances this way.
TAcc ObjectOf(TTBItemViewer* v) { return TAcc(v->EnsureAccObject()); }
TAcc ObjectOf(TTBView* v) { return TAcc(v->EnsureAccObject()); }

// n counts from 1 over the shown items. d starts null, so a refused number ends as an empty TAcc.
TAcc AccChild(const TAcc& parent, long n) {
  IDispatch* d = nullptr;
  parent->get_accChild(Int(n), &d);
  return FromDispatch(d);
}

class AccessibilityTest : public FormTest {
 public:
  TTBToolbar* bar = nullptr;
  TTBCustomItem *open = nullptr, *file = nullptr, *hidden = nullptr, *checked = nullptr, *sep = nullptr;
  TEdit* edit = nullptr;
  // The handler of the Open item holds this field's address and counts here.
  int openClicks = 0;

  void SetUp() override {
    FormTest::SetUp();
    // Comes before any object is asked for; WindowMessageRoundTrip also relies on oleacc.dll being
    // in the process already.
    ASSERT_TRUE(LoadAccessibilityLibrary());
    CoInitialize(nullptr);
    bar = Make<TTBToolbar>();
    bar->SetCaption("Standaard");
    // The order of these calls fixes the child numbers used below: Open is 1, File 2, the
    // separator 3 and Vast 4. Nieuw sits under File and gets no number on the bar.
    open = Add(bar->Items(), new TTBCustomItem(nullptr), "&Open\tCtrl+O", &openClicks);
    file = Add(bar->Items(), new TSubmenuItem, "&File");
    Add(file, new TTBCustomItem(nullptr), "&Nieuw");
    hidden = Add(bar->Items(), new TTBCustomItem(nullptr), "Verborgen");
    // The hidden item lies between File and the separator, so counting and navigation both have to
    // step over it.
    hidden->SetVisible(false);
    sep = Add(bar->Items(), new TTBSeparatorItem(nullptr), "");
    checked = Add(bar->Items(), new TTBCustomItem(nullptr), "Vast");
    checked->SetChecked(true);
    checked->SetEnabled(false);
    form->Show();
    // Items report themselves as focusable only while their window is active, so the form is
    // brought to the front and the resulting messages are handled before a test starts.
    SetForegroundWindow(form->Handle());
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The base fixture cleans up while COM is still initialised; CoUninitialize then balances the
    // call in SetUp.
    FormTest::TearDown();
    CoUninitialize();
  }
  // Positions are validated before the look-up so that Find and the viewer's Bounds reflect the
  // latest item changes. When there is no viewer, Found throws, so the result can be used without
  // a null check.
  TTBItemViewer* ViewerOf(TTBCustomItem* item) {
    bar->View()->ValidatePositions();
    return Found(bar->View()->Find(item), "the viewer of " + item->Caption());
  }
  void AddEdit() {
    edit = Make<TEdit>();
    edit->SetParent(bar);  // which makes its item
    bar->View()->ValidatePositions();
  }
};

TEST_F(AccessibilityTest, ViewObjectCountsAndHandsOutItsShownItems) {
  TAcc view = ObjectOf(bar->View());
  ASSERT_TRUE(view.p);
  long count = 0;
  EXPECT_EQ(view->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 4);  // the hidden item is not counted
  EXPECT_EQ(Role(view), ROLE_SYSTEM_TOOLBAR);
  EXPECT_EQ(Name(view), L"Standaard");
  EXPECT_EQ(State(view), 0);

  // Child 0 is the object itself; a string or a number past the last
  // shown item is refused.
  IDispatch* d = nullptr;
  EXPECT_EQ(view->get_accChild(Int(0), &d), S_OK);
  TAcc self = FromDispatch(d);
  // Both pointers came from a query for IAccessible, so comparing them shows that child 0 is the
  // very same object and not a second one for the same view.
  EXPECT_EQ(self.p, view.p);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(L"1");
  EXPECT_EQ(view->get_accChild(text, &d), E_INVALIDARG);
  // d still held the pointer handed out for child 0, so this checks that a refused call clears its
  // out-parameter instead of leaving the old value.
  EXPECT_EQ(d, nullptr);
  VariantClear(&text);
  EXPECT_EQ(view->get_accChild(Int(5), &d), E_INVALIDARG);

  // The numbers run over shown items: Vast is the fifth item on the bar but child 4.
  EXPECT_EQ(Name(AccChild(view, 1)), L"Open");
  EXPECT_EQ(Name(AccChild(view, 2)), L"File");
  EXPECT_EQ(Name(AccChild(view, 4)), L"Vast");

  // The view names no key on a plain toolbar, the Alt key on a menu bar.
  EXPECT_EQ(Shortcut(view), L"<null>");
  // The object obtained before the switch is asked again, so role and shortcut have to follow the
  // bar's present state and may not be fixed when the object is made.
  bar->SetMenuBar(true);
  EXPECT_EQ(Role(view), ROLE_SYSTEM_MENUBAR);
  EXPECT_EQ(Shortcut(view), AltKeyName());
  EXPECT_EQ(view->accSelect(SELFLAG_TAKEFOCUS, Self()), DISP_E_MEMBERNOTFOUND);
}

TEST_F(AccessibilityTest, NamesShortcutsAndRolesOfItems) {
  // A toolbar button shows the caption only; the same item as a menu
  // line names its shortcut after a tab.
  TAcc button = ObjectOf(ViewerOf(open));
  EXPECT_EQ(Name(button), L"Open");
  // The letter after the ampersand is given in lower case, "&Open" yielding "o". On a toolbar it
  // needs the Alt key in front; in the menu below the letter alone is enough.
  EXPECT_EQ(Shortcut(button), AltKeyName() + L"+o");
  EXPECT_EQ(Role(button), 43);
  EXPECT_EQ(Role(ObjectOf(ViewerOf(file))), 57);
  EXPECT_EQ(Role(ObjectOf(ViewerOf(sep))), 21);

  // A second view over the same items, so one item has two viewers with different answers. It is
  // declared before the objects taken from it, which are therefore released before the view is
  // destroyed.
  TTBView menu(nullptr, nullptr, bar->Items(), form, false, false, false);
  menu.ValidatePositions();
  TAcc line = ObjectOf(Found(menu.Find(open), "the menu line of Open"));
  EXPECT_EQ(Name(line), L"Open\tCtrl+O");
  EXPECT_EQ(Shortcut(line), L"o");
  EXPECT_EQ(Role(line), 12);
  EXPECT_EQ(Role(ObjectOf(&menu)), ROLE_SYSTEM_MENUPOPUP);
  EXPECT_EQ(DefaultAction(line), L"Execute");

  bar->SetMenuBar(true);
  // As a menu bar entry File changes from role 57 to 12, the role of a menu line, yet its shortcut
  // keeps the Alt prefix.
  EXPECT_EQ(Role(ObjectOf(ViewerOf(file))), 12);
  EXPECT_EQ(Shortcut(ObjectOf(ViewerOf(file))), AltKeyName() + L"+f");
}

// A caption outside the code page keeps its letters in the names, the
// accelerator and the shortcut text after the tab, as the viewer draws
// them: a screen reader reads "Ζωή", not question marks.
TEST_F(AccessibilityTest, NamesAndShortcutsOfAWideCaptionKeepTheirLetters) {
  // Greek and Polish letters share no single-byte Windows code page, so one narrowing step
  // anywhere on the way would lose some of them.
  open->SetCaption(WideString(L"&\u0396\u03C9\u03AE \u0141\u00F3d\u017A\t\u0141+\u0396"));
  TAcc button = ObjectOf(ViewerOf(open));
  EXPECT_EQ(Name(button), L"\u0396\u03C9\u03AE \u0141\u00F3d\u017A");
  // The accelerator is lowered as a wide character: U+0396 becomes U+03B6.
  EXPECT_EQ(Shortcut(button), AltKeyName() + L"+\u03B6");
  TTBView menu(nullptr, nullptr, bar->Items(), form, false, false, false);
  menu.ValidatePositions();
  TAcc line = ObjectOf(Found(menu.Find(open), "the menu line"));
  EXPECT_EQ(Name(line), L"\u0396\u03C9\u03AE \u0141\u00F3d\u017A\t\u0141+\u0396");
  EXPECT_EQ(Shortcut(line), L"\u03B6");
  // What the viewer draws: the caption before the tab, wide.
  EXPECT_EQ(ViewerOf(open)->GetCaptionText(), L"&\u0396\u03C9\u03AE \u0141\u00F3d\u017A");
}

TEST_F(AccessibilityTest, StatesOfItems) {
  const long focusable = STATE_SYSTEM_FOCUSABLE;
  // States are compared for equality, so a flag too many fails as well. Vast shows that a disabled
  // item remains focusable: it carries three flags at once.
  struct Case {
    TTBCustomItem* item;
    long state;
  } cases[] = {
      {open, focusable},
      {file, focusable | STATE_SYSTEM_HASPOPUP},
      {checked, focusable | STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_CHECKED},
  };
  for (const Case& c : cases) EXPECT_EQ(State(ObjectOf(ViewerOf(c.item))), c.state) << c.item->Caption();

  // The hot item is hot-tracked; an item scrolled out of sight stays
  // focusable; one placed nowhere is invisible.
  bar->View()->SelectViewer(ViewerOf(open));
  EXPECT_EQ(State(ObjectOf(ViewerOf(open))), focusable | STATE_SYSTEM_HOTTRACKED);
  TTBItemViewer* v = ViewerOf(file);
  ASSERT_NE(v, nullptr);
  // Both flags are set by hand, and v is then asked directly: looking it up again through ViewerOf
  // would validate the positions and might undo them.
  v->Placed = false;
  v->ScrolledOut = true;
  EXPECT_EQ(State(ObjectOf(v)), focusable | STATE_SYSTEM_HASPOPUP);
  v->ScrolledOut = false;
  // With neither flag set the item loses focusable and gains invisible, while the popup flag stays
  // because it depends on the item, not on its place.
  EXPECT_EQ(State(ObjectOf(v)), STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_HASPOPUP);
  v->Placed = true;

  // A toolbar on a window that is not active offers nothing to focus.
  bar->View()->SelectViewer(nullptr);
  // The messages are handled after hiding, so the form's loss of activation has arrived before the
  // item is asked.
  form->Hide();
  Application->ProcessMessages();
  EXPECT_EQ(State(ObjectOf(ViewerOf(open))), 0);
  EXPECT_EQ(DefaultAction(ObjectOf(ViewerOf(open))), L"<null>");
}

TEST_F(AccessibilityTest, LocationsAndHitTests) {
  TTBItemViewer* v = ViewerOf(file);
  TAcc item = ObjectOf(v);
  // Bounds are in client coordinates and accessibility works in screen coordinates; mapping the
  // client origin gives the offset between them.
  POINT origin{0, 0};
  ClientToScreen(bar->Handle(), &origin);
  long l = 0, t = 0, w = 0, h = 0;
  EXPECT_EQ(item->accLocation(&l, &t, &w, &h, Self()), S_OK);
  EXPECT_EQ(l, v->Bounds.left + origin.x);
  EXPECT_EQ(t, v->Bounds.top + origin.y);
  EXPECT_EQ(w, v->Bounds.right - v->Bounds.left);
  EXPECT_EQ(h, v->Bounds.bottom - v->Bounds.top);

  TAcc view = ObjectOf(bar->View());
  RECT wr;
  GetWindowRect(bar->Handle(), &wr);
  EXPECT_EQ(view->accLocation(&l, &t, &w, &h, Self()), S_OK);
  // The view reports its whole window, frame included, so it is compared with the window rectangle
  // and not with the client area.
  EXPECT_EQ(l, wr.left);
  EXPECT_EQ(w, wr.right - wr.left);

  // l and t were overwritten by the view's location, so this is the window's corner and not the
  // item's; 50 pixels up and left of it lies outside the bar.
  const long x = l + 0, y = t + 0;
  VARIANT hit;
  const long cx = v->Bounds.left + origin.x + 2, cy = v->Bounds.top + origin.y + 2;
  EXPECT_EQ(view->accHitTest(cx, cy, &hit), S_OK);
  TAcc hitItem = FromVariant(hit);
  // The hit test hands out the object already held for the item, not a new one. Asked itself, the
  // item answers with a number, since the point is on it.
  EXPECT_EQ(hitItem.p, item.p);
  EXPECT_EQ(item->accHitTest(cx, cy, &hit), S_OK);
  EXPECT_EQ(hit.vt, VT_I4);
  EXPECT_EQ(item->accHitTest(x - 50, y - 50, &hit), S_FALSE);
  EXPECT_EQ(hit.vt, VT_EMPTY);
  EXPECT_EQ(view->accHitTest(wr.right + 5, wr.bottom + 5, &hit), S_FALSE);
}

TEST_F(AccessibilityTest, NavigationSkipsWhatIsNotShown) {
  TAcc view = ObjectOf(bar->View());
  // Reused for the calls below: FromVariant clears it after each one that returned an object.
  VARIANT end;
  EXPECT_EQ(view->accNavigate(NAVDIR_FIRSTCHILD, Self(), &end), S_OK);
  EXPECT_EQ(Name(FromVariant(end)), L"Open");
  EXPECT_EQ(view->accNavigate(NAVDIR_LASTCHILD, Self(), &end), S_OK);
  EXPECT_EQ(Name(FromVariant(end)), L"Vast");
  EXPECT_EQ(view->accNavigate(NAVDIR_NEXT, Self(), &end), S_FALSE);

  TAcc item = ObjectOf(ViewerOf(file));
  EXPECT_EQ(item->accNavigate(NAVDIR_RIGHT, Self(), &end), S_OK);  // past the hidden item
  // The separator has no caption to recognise it by, so its role is checked.
  EXPECT_EQ(Role(FromVariant(end)), 21);
  // Up means the previous item even on a horizontal bar, just as right means the next one. At the
  // first item there is no wrapping round.
  EXPECT_EQ(item->accNavigate(NAVDIR_UP, Self(), &end), S_OK);
  EXPECT_EQ(Name(FromVariant(end)), L"Open");
  EXPECT_EQ(ObjectOf(ViewerOf(open))->accNavigate(NAVDIR_PREVIOUS, Self(), &end), S_FALSE);
  EXPECT_EQ(item->accNavigate(NAVDIR_FIRSTCHILD, Self(), &end), S_FALSE);  // no submenu open

  IDispatch* parent = nullptr;
  EXPECT_EQ(item->get_accParent(&parent), S_OK);
  EXPECT_EQ(FromDispatch(parent).p, view.p);
}

TEST_F(AccessibilityTest, SelectAndDefaultAction) {
  TAcc button = ObjectOf(ViewerOf(open));
  EXPECT_EQ(button->accSelect(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION, Self()), E_INVALIDARG);
  // A closed item has no children, so child 1 is refused; with its submenu open the number is
  // valid, as TInLoop shows.
  EXPECT_EQ(button->accDoDefaultAction(Int(1)), E_INVALIDARG);
  EXPECT_EQ(ObjectOf(ViewerOf(checked))->accDoDefaultAction(Self()), E_FAIL);  // disabled
  EXPECT_EQ(DefaultAction(button), L"Press");
  EXPECT_EQ(DefaultAction(ObjectOf(ViewerOf(file))), L"Open");

  // The press runs later, through the click queue, as a click would.
  EXPECT_EQ(button->accDoDefaultAction(Self()), S_OK);
  // Still 0 here: the call only queues the click, so a client is not held up by whatever the
  // handler does.
  EXPECT_EQ(openClicks, 0);
  Application->ProcessMessages();
  Application->ProcessMessages();
  EXPECT_EQ(openClicks, 1);
  EXPECT_FALSE(bar->View()->StateFlags & vsfModal);
}

// Runs inside the menu loop: closes the open submenu through its item.
struct TInLoop {
  // A timer procedure receives no pointer to its test, so the bar and the results travel through
  // statics. They outlive a test, hence the clearing before use.
  static TTBToolbar* bar;
  static std::vector<std::wstring> log;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    // Stops the timer first so that the steps run once. The id comes from the system, because the
    // timer was set without a window.
    KillTimer(nullptr, id);
    TTBView* v = bar->View();
    TTBItemViewer* open = v->SubmenuViewer();
    if (!open) {
      log.push_back(L"no submenu");
      // Ends the menu loop when nothing is open; otherwise the SendMessage in the test would not
      // return.
      v->FinishCancel();
      return;
    }
    TAcc item(open->EnsureAccObject());
    log.push_back(DefaultAction(item));
    // An item with an open submenu has one child, the submenu's view, which bears the item's name:
    // hence "1 File".
    long count = 0;
    item->get_accChildCount(&count);
    TAcc sub = AccChild(item, 1);
    log.push_back(std::to_wstring(count) + L" " + (sub.p ? Name(sub) : L"-"));
    VARIANT focus;
    VariantInit(&focus);
    log.push_back(item->get_accFocus(&focus) == S_OK ? L"focus" : L"no focus");
    log.push_back(item->accDoDefaultAction(Self()) == S_OK ? L"done" : L"failed");
    // Read straight after the action: closing takes effect within the call, whereas a press waits
    // in the click queue.
    log.push_back(v->SubmenuViewer() ? L"still open" : L"closed");
  }
};
TTBToolbar* TInLoop::bar = nullptr;
std::vector<std::wstring> TInLoop::log;

TEST_F(AccessibilityTest, DefaultActionOnAnOpenSubmenuClosesIt) {
  bar->SetMenuBar(true);
  TInLoop::bar = bar;
  TInLoop::log.clear();
  // Has to be set before the message is sent, because that call stays in the menu loop until the
  // submenu closes.
  SetTimer(nullptr, 0, 50, &TInLoop::Tick);
  // Alt+F opens the menu bar with the submenu of File; the timer fires in
  // the loop, and closing the submenu from a menu bar ends the loop.
  EXPECT_EQ(SendMessageA(bar->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f'), 1);
  const std::vector<std::wstring> expected{L"Close", L"1 File", L"focus", L"done", L"closed"};
  EXPECT_EQ(TInLoop::log, expected);
  EXPECT_FALSE(bar->View()->StateFlags & vsfModal);
}

TEST_F(AccessibilityTest, HostedEditIsTheSystemsObjectOfItsWindow) {
  AddEdit();
  TAcc view = ObjectOf(bar->View());
  long count = 0;
  view->get_accChildCount(&count);
  // The four shown items plus the edit, whose item comes last.
  ASSERT_EQ(count, 5);
  TAcc child = AccChild(view, 5);
  ASSERT_TRUE(child.p);
  // Not one of the toolbar's objects: the system's object of the edit's
  // window, which names the window it stands for.
  IOleWindow* ole = nullptr;
  ASSERT_EQ(child->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)), S_OK);
  HWND wnd = nullptr;
  EXPECT_EQ(ole->GetWindow(&wnd), S_OK);
  ole->Release();
  EXPECT_EQ(wnd, edit->Handle());
}

TEST_F(AccessibilityTest, ObjectsOutliveTheirViewersSafely) {
  // Only the difference from this count matters, so objects alive from elsewhere do not disturb
  // the check.
  const int before = LiveAccObjectCount();
  TAcc item = ObjectOf(ViewerOf(open));
  TAcc view = ObjectOf(bar->View());
  EXPECT_EQ(LiveAccObjectCount(), before + 2);
  delete bar;
  bar = nullptr;
  // The clients still hold the objects, which now answer E_FAIL.
  long count = 0;
  EXPECT_EQ(view->get_accChildCount(&count), E_FAIL);
  BSTR name = nullptr;
  EXPECT_EQ(item->get_accName(Self(), &name), E_FAIL);
  EXPECT_EQ(name, nullptr);
  VARIANT role;
  EXPECT_EQ(view->get_accRole(Self(), &role), E_FAIL);
  // role was not initialised here, so the failing call itself has to write VT_EMPTY; a client may
  // clear the variant whatever the result was.
  EXPECT_EQ(role.vt, VT_EMPTY);
  IDispatch* parent = nullptr;
  EXPECT_EQ(item->get_accParent(&parent), E_FAIL);
  // Released by hand, because the destructors would run only after the final count.
  item.Reset();
  view.Reset();
  EXPECT_EQ(LiveAccObjectCount(), before);
}

TEST_F(AccessibilityTest, WindowMessageRoundTrip) {
  using TFromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  HMODULE lib = GetModuleHandleA("oleacc.dll");
  ASSERT_TRUE(lib);
  auto fromWindow =
      reinterpret_cast<TFromWindow>(reinterpret_cast<void*>(GetProcAddress(lib, "AccessibleObjectFromWindow")));
  ASSERT_TRUE(fromWindow);
  IAccessible* raw = nullptr;
  ASSERT_EQ(fromWindow(bar->Handle(), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                       reinterpret_cast<void**>(&raw)),
            S_OK);
  TAcc acc(raw);
  // TAcc has added its own reference, so the one received from the system is given back.
  raw->Release();
  long count = 0;
  EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Role(acc), ROLE_SYSTEM_TOOLBAR);
  EXPECT_EQ(Name(AccChild(acc, 2)), L"File");

  // The window's frame object, the parent, is the system's.
  IDispatch* parent = nullptr;
  EXPECT_EQ(acc->get_accParent(&parent), S_OK);
  TAcc frame = FromDispatch(parent);
  ASSERT_TRUE(frame.p);
  IOleWindow* ole = nullptr;
  ASSERT_EQ(frame->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)), S_OK);
  HWND wnd = nullptr;
  EXPECT_EQ(ole->GetWindow(&wnd), S_OK);
  ole->Release();
  // The frame belongs to the bar's own window, not to the form: the parent of the client object is
  // one step up within the same window.
  EXPECT_EQ(wnd, bar->Handle());
}

}  // namespace
