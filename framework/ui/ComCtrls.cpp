/*
 * Wraps the Windows common controls (tabs, progress bar, track bar, up-down, status bar, rich
 * edit) as window controls of the framework. Each wrapper keeps its settings in fields, turns them
 * into style bits in CreateParams and sends the rest as messages in CreateWnd, so a window can be
 * destroyed and rebuilt without losing them. Setters store the value first and send a message when
 * a window exists; a setting that lives in the style calls RecreateWnd instead. Values the user
 * can change in the window are read back through Position or CurSelWnd, and DestroyWnd saves them
 * before the window goes. Notifications come back through the CN handlers, which ask or tell the
 * program's event handlers.
 */
#include "framework/ui/ComCtrls.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "framework/base/Guards.h"

namespace kelnor {

// Keeps the class bits already asked for in a static, so constructing a second control of the same
// kind returns at once. A call with at least one new bit passes its whole set on. The constructors
// call this because the window class must be registered before the window is created.
void InitCommonControl(DWORD classes) {
  static DWORD done = 0;
  if ((done & classes) == classes) return;
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), classes};
  InitCommonControlsEx(&icc);
  done |= classes;
}

// ---- TTabSheet ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TTabSheet, TWinControl)

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  controlStyle_ |= csAcceptsControls;
  // A sheet starts hidden; ShowActive makes it visible once it is the active page. Otherwise
  // several client-aligned sheets would lie over each other.
  visible_ = false;
  align_ = alClient;
  color_ = clBtnFace;
  parentColor_ = true;
}

// The page control keeps plain pointers to its sheets, so a dying sheet must take itself out. When
// the page control dies first, it sets pageControl_ to null and this step is skipped.
TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

// Leaves the old page control before joining the new one, so that no sheet stands in two page
// lists. RemovePage does not touch the parent: InsertPage sets the new one, and the branch for
// null has to clear it here.
void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == pageControl_) return;
  if (pageControl_) pageControl_->RemovePage(this);
  if (pc) {
    pc->InsertPage(this);
  } else {
    SetParent(nullptr);
  }
}

// Hides or shows the tab, not the page. If the active page loses its tab it stays active and
// visible, and UpdateTabs leaves no tab selected, because its TabIndex is then -1.
void TTabSheet::SetTabVisible(bool v) {
  if (v == tabVisible_) return;
  tabVisible_ = v;
  if (pageControl_) pageControl_->UpdateTabs();
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& p = pageControl_->pages_;
  auto it = std::find(p.begin(), p.end(), this);
  return it == p.end() ? -1 : static_cast<int>(it - p.begin());
}

void TTabSheet::SetPageIndex(int v) {
  if (!pageControl_) return;
  auto& p = pageControl_->pages_;
  int cur = PageIndex();
  // The list holds at least this sheet here, so the upper bound is never below 0.
  v = std::clamp(v, 0, static_cast<int>(p.size()) - 1);
  if (cur == v) return;
  // Erasing first makes v the final position. With pages A, B, C, moving A to 2 leaves B, C and
  // inserts at the end, giving B, C, A.
  p.erase(p.begin() + cur);
  p.insert(p.begin() + v, this);
  pageControl_->UpdateTabs();
}

// Position among the tabs shown, which differs from PageIndex once a sheet before this one has its
// tab hidden. With A, B (hidden), C, sheet C has PageIndex 2 but TabIndex 1. The window knows tab
// positions only, so selections are converted through this method. A hidden tab gives -1.
int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  int n = 0;
  for (TTabSheet* s : pageControl_->pages_) {
    if (s == this) return n;
    if (s->tabVisible_) ++n;
  }
  return -1;
}

void TTabSheet::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::CMTextChanged(TMessage&) {
  if (pageControl_) pageControl_->UpdateTabs();
}

// ---- TCustomTabControl ----------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomTabControl, TWinControl)

TCustomTabControl::TCustomTabControl(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_TAB_CLASSES);
  controlStyle_ = csAcceptsControls | csDoubleClicks | csCaptureMouse | csSetCaption;
  width_ = 289;
  height_ = 193;
  tabStop_ = true;
}

void TCustomTabControl::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, WC_TABCONTROLA);
  p.Style |= WS_CLIPCHILDREN;
  if (multiLine_) p.Style |= TCS_MULTILINE;
  // Without these class styles a change of size does not repaint the whole window, which reduces
  // flicker.
  p.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// A new window has neither images nor tabs. This also runs after RecreateWnd, so both are sent
// again from the fields.
void TCustomTabControl::CreateWnd() {
  TWinControl::CreateWnd();
  if (images_) SendMessageA(handle_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
  UpdateTabs();
}

// With FALSE the message turns the window's rectangle into the area left for the pages, below or
// beside the tabs. Without a window the rectangle stays as it came.
void TCustomTabControl::AdjustClientRect(RECT& r) {
  if (handle_) SendMessageA(handle_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
}

void TCustomTabControl::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  // The image list is being destroyed: going through SetImages drops the pointer and detaches it
  // from the window as well.
  if (op == opRemove && c == images_) SetImages(nullptr);
}

void TCustomTabControl::SetImages(TCustomImageList* v) {
  if (v == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (v) v->FreeNotification(this);
  if (handle_) SendMessageA(handle_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomTabControl::SetMultiLine(bool v) {
  if (v == multiLine_) return;
  multiLine_ = v;
  RecreateWnd();
}

// Replaces the window's tabs as a whole. Deleting the items loses the selection too, so UpdateTabs
// calls SetCurSelWnd right after this. The second member of each pair is the image index, -1 for
// none.
void TCustomTabControl::SetTabsWnd(const std::vector<std::pair<WideString, int>>& tabs) {
  if (!handle_) return;
  SendMessageW(handle_, TCM_DELETEALLITEMS, 0, 0);
  // The tabs take the sheets' own (wide) captions.
  for (size_t i = 0; i < tabs.size(); ++i) {
    TCITEMW it{};
    it.mask = TCIF_TEXT | TCIF_IMAGE;
    // The cast is needed because the structure serves reading and writing alike. Inserting a tab
    // reads the text and copies it, so the caller's strings need not outlive the call.
    it.pszText = const_cast<wchar_t*>(tabs[i].first.c_str());
    it.iImage = tabs[i].second;
    SendMessageW(handle_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&it));
  }
  // New captions can change the number of tab rows and with it the area left for the children.
  Realign();
}

int TCustomTabControl::CurSelWnd() {
  return handle_ ? static_cast<int>(SendMessageA(handle_, TCM_GETCURSEL, 0, 0)) : -1;
}

// Selecting a tab by message sends no selection notifications, so neither OnChanging nor OnChange
// comes from here. A value of -1 selects no tab.
void TCustomTabControl::SetCurSelWnd(int v) {
  if (handle_) SendMessageA(handle_, TCM_SETCURSEL, static_cast<WPARAM>(v), 0);
}

// Without a handler the change is allowed, as allow starts true and a handler has to clear it.
bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  switch (hdr->code) {
    case TCN_SELCHANGING:
      // Windows asks before it switches, and a TRUE result keeps the old tab. The answer is
      // therefore the reverse of CanChange.
      m.Result = CanChange() ? FALSE : TRUE;
      break;
    case TCN_SELCHANGE:
      // This notice comes after the switch, so CurSelWnd already gives the new tab when Change
      // runs.
      Change();
      break;
    default:
      break;
  }
}

// ---- TPageControl ---------------------------------------------------------------------------

KELNOR_IMPLEMENT(TPageControl, TCustomTabControl)

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl() {
  // Sheets owned elsewhere outlive us: they forget us first.
  for (TTabSheet* s : pages_) s->pageControl_ = nullptr;
  // With their back pointers cleared and the list empty, sheets destroyed later by the base
  // classes do not call into a page control that is half gone.
  pages_.clear();
  activePage_ = nullptr;
  DestroyHandle();
}

// Does not take the page out of a former page control; SetPageControl does that beforehand. The
// page must be in the list with its back pointer set before UpdateTabs, which reads both. The
// first page inserted becomes the active one; later ones stay in the background.
void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->pageControl_ = this;
  page->SetParent(this);
  UpdateTabs();
  if (!activePage_) SetActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  TTabSheet* next = nullptr;
  // The successor is looked up while the page is still in the list, since the search starts from
  // its position. With A, B, C and C active, the search wraps round to A. Pages with hidden tabs
  // count too. A lone page finds itself, which the next line turns into no successor.
  if (page == activePage_) next = FindNextPage(page, true, false);
  if (next == page) next = nullptr;
  pages_.erase(it);
  page->pageControl_ = nullptr;
  // Must be cleared before UpdateTabs, which would otherwise ask the removed page for its tab.
  if (page == activePage_) activePage_ = nullptr;
  if (!IsDestroying()) {
    UpdateTabs();
    if (next) SetActivePage(next);
  }
}

// Sends the visible tabs in page order, the same order TabIndex counts in. The two must agree, or
// a click on a tab would open another page. The selection is set again because SetTabsWnd drops
// it.
void TPageControl::UpdateTabs() {
  std::vector<std::pair<WideString, int>> tabs;
  for (TTabSheet* s : pages_)
    if (s->tabVisible_) tabs.emplace_back(s->WideText(), s->imageIndex_);
  SetTabsWnd(tabs);
  SetCurSelWnd(activePage_ ? activePage_->TabIndex() : -1);
}

void TPageControl::ShowActive() {
  for (TTabSheet* s : pages_)
    if (s != activePage_) s->SetVisible(false);
  if (activePage_) {
    activePage_->SetVisible(true);
    activePage_->BringToFront();
  }
  SetCurSelWnd(activePage_ ? activePage_->TabIndex() : -1);
}

// Ignores a page that belongs to another page control. Null is accepted and hides the pages,
// leaving none active. OnChanging and OnChange are not called here; SelectNextPage and a click by
// the user bring those in.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->pageControl_ != this) return;
  if (page == activePage_) return;
  activePage_ = page;
  ShowActive();
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

// An index out of range leaves no page active instead of raising an error.
void TPageControl::SetActivePageIndex(int v) {
  SetActivePage(v >= 0 && v < PageCount() ? pages_[static_cast<size_t>(v)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* cur, bool goForward, bool checkTabVisible) {
  int n = PageCount();
  if (n == 0) return nullptr;
  auto it = std::find(pages_.begin(), pages_.end(), cur);
  // A page not in the list (or null) gets a start one step before the end to be tried first: with
  // 3 pages, going forward starts at 2 and first tries 0, going back starts at 0 and first tries
  // 2.
  int start = it == pages_.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
  int i = start;
  do {
    // Adding n keeps the index from going negative: from 0 back with 3 pages is (0 - 1 + 3) % 3 =
    // 2. The start is tried last, so cur itself can be the answer when no other page qualifies.
    i = goForward ? (i + 1) % n : (i - 1 + n) % n;
    TTabSheet* s = pages_[static_cast<size_t>(i)];
    if (!checkTabVisible || s->tabVisible_) return s;
  } while (i != start);
  return nullptr;
}

// Acts like a user's choice: OnChanging may refuse it and OnChange is told afterwards.
// SetActivePage has to come before Change, since Change reads the selected tab from the window and
// would otherwise find the old one.
void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
  TTabSheet* p = FindNextPage(activePage_, goForward, checkTabVisible);
  if (p && p != activePage_ && CanChange()) {
    SetActivePage(p);
    Change();
  }
}

void TPageControl::Change() {
  // The user chose a tab: its page becomes active.
  int tab = CurSelWnd();
  for (TTabSheet* s : pages_) {
    // The test for tab >= 0 matters: with no tab selected CurSelWnd gives -1, which is also the
    // TabIndex of every sheet whose tab is hidden.
    if (s->TabIndex() == tab && tab >= 0) {
      activePage_ = s;
      ShowActive();
      break;
    }
  }
  TCustomTabControl::Change();
}

// ---- TTabControl ----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TTabControl, TCustomTabControl)

TTabControl::TTabControl(TComponent* owner) : TCustomTabControl(owner) {
  tabs_ = new TStringList();
  // Any edit to the string list reaches the window through this event, so callers can change the
  // tabs by changing the strings.
  tabs_->OnChange = TNotifyEvent(this, &TTabControl::TabsChanged);
}

TTabControl::~TTabControl() {
  // The window goes first because DestroyWnd and the tab methods still work with this object's
  // fields. After this destructor the override of DestroyWnd would no longer be reached.
  DestroyHandle();
  delete tabs_;
}

void TTabControl::TabsChanged(TObject*) {
  // Keeps the index inside the list. With three tabs and index 2, deleting one gives index 1;
  // clearing the list gives -1, no selection.
  if (tabIndex_ >= tabs_->Count()) tabIndex_ = tabs_->Count() - 1;
  UpdateTabs();
}

void TTabControl::UpdateTabs() {
  std::vector<std::pair<WideString, int>> tabs;
  // Each tab takes the image of its own position. Without an image list the loop below resets
  // these to -1, so no image is asked for.
  for (int i = 0; i < tabs_->Count(); ++i) tabs.emplace_back(AnsiToWide(tabs_->Get(i)), i);
  if (!images_)
    for (auto& t : tabs) t.second = -1;
  SetTabsWnd(tabs);
  SetCurSelWnd(tabIndex_);
}

void TTabControl::CreateWnd() {
  TCustomTabControl::CreateWnd();
  SetCurSelWnd(tabIndex_);
}

void TTabControl::DestroyWnd() {
  // The user's selection lives in the window. It is saved here so that CreateWnd can restore it
  // after a RecreateWnd.
  tabIndex_ = CurSelWnd();
  TCustomTabControl::DestroyWnd();
}

int TTabControl::TabIndex() { return handle_ ? CurSelWnd() : tabIndex_; }

void TTabControl::SetTabIndex(int v) {
  if (v < -1 || v >= tabs_->Count()) v = -1;
  tabIndex_ = v;
  SetCurSelWnd(v);
}

// ---- TProgressBar ---------------------------------------------------------------------------

KELNOR_IMPLEMENT(TProgressBar, TWinControl)

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_PROGRESS_CLASS);
  width_ = 150;
  height_ = 16;
}

void TProgressBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, PROGRESS_CLASSA);
  if (smooth_) p.Style |= PBS_SMOOTH;
  if (orientation_ == pbVertical) p.Style |= PBS_VERTICAL;
}

void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  // The range goes first: a position sent earlier would be limited by the control's default range.
  SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
  SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::DestroyWnd() {
  // Steps move the position inside the window without touching position_, so the current value is
  // fetched before the window is lost.
  if (handle_) position_ = static_cast<int>(SendMessageA(handle_, PBM_GETPOS, 0, 0));
  TWinControl::DestroyWnd();
}

// A position below the new minimum is lifted to it: position 10 with a new minimum of 20 becomes
// 20. SetMax lowers it in the same way.
void TProgressBar::SetMin(int v) {
  min_ = v;
  if (position_ < v) position_ = v;
  if (handle_) SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

void TProgressBar::SetMax(int v) {
  max_ = v;
  if (position_ > v) position_ = v;
  if (handle_) SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

int TProgressBar::Position() {
  if (handle_) position_ = static_cast<int>(SendMessageA(handle_, PBM_GETPOS, 0, 0));
  return position_;
}

void TProgressBar::SetPosition(int v) {
  // std::clamp requires a lower bound not above the upper one, hence the inner max. With min 10
  // and max 5, while the two are being set one after the other, the result is 10.
  position_ = std::clamp(v, min_, std::max(min_, max_));
  if (handle_) SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::SetStep(int v) {
  step_ = v;
  if (handle_) SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(v), 0);
}

// With a window the control applies the step sent by SetStep. Without one the step is added here
// and stops at the maximum: position 95, step 10 and maximum 100 give 100.
void TProgressBar::StepIt() {
  if (handle_)
    SendMessageA(handle_, PBM_STEPIT, 0, 0);
  else
    position_ = std::min(max_, position_ + step_);
}

void TProgressBar::StepBy(int delta) {
  if (handle_)
    SendMessageA(handle_, PBM_DELTAPOS, static_cast<WPARAM>(delta), 0);
  else
    position_ = std::clamp(position_ + delta, min_, max_);
}

void TProgressBar::SetSmooth(bool v) {
  if (v == smooth_) return;
  smooth_ = v;
  RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  RecreateWnd();
}

// ---- TTrackBar ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TTrackBar, TWinControl)

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_BAR_CLASSES);
  width_ = 150;
  height_ = 45;
  tabStop_ = true;
}

void TTrackBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, TRACKBAR_CLASSA);
  p.Style |= orientation_ == trVertical ? TBS_VERT : TBS_HORZ;
  // Indexed by the value of tickMarks_, so the order of the table has to follow the order of the
  // TTickMark constants.
  static const DWORD marks[] = {TBS_BOTTOM, TBS_TOP, TBS_BOTH};
  p.Style |= marks[tickMarks_];
  if (tickStyle_ == tsAuto) p.Style |= TBS_AUTOTICKS;
  if (tickStyle_ == tsNone) p.Style |= TBS_NOTICKS;
  // A selection counts when its end lies above its start; CreateWnd uses the same test before it
  // sends the two bounds.
  if (selEnd_ > selStart_) p.Style |= TBS_ENABLESELRANGE;
  if (!sliderVisible_) p.Style |= TBS_NOTHUMB;
}

void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  // FALSE holds back the repaint for the first settings; the position, sent with TRUE, draws the
  // result. It must follow the range, which limits it.
  SendMessageA(handle_, TBM_SETRANGEMIN, FALSE, min_);
  SendMessageA(handle_, TBM_SETRANGEMAX, FALSE, max_);
  SendMessageA(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
  SendMessageA(handle_, TBM_SETPAGESIZE, 0, pageSize_);
  SendMessageA(handle_, TBM_SETLINESIZE, 0, lineSize_);
  SendMessageA(handle_, TBM_SETPOS, TRUE, position_);
  if (selEnd_ > selStart_) {
    SendMessageA(handle_, TBM_SETSELSTART, FALSE, selStart_);
    SendMessageA(handle_, TBM_SETSELEND, TRUE, selEnd_);
  }
}

void TTrackBar::DestroyWnd() {
  if (handle_) position_ = static_cast<int>(SendMessageA(handle_, TBM_GETPOS, 0, 0));
  TWinControl::DestroyWnd();
}

void TTrackBar::SetMin(int v) {
  min_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETRANGEMIN, TRUE, v);
}

void TTrackBar::SetMax(int v) {
  max_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETRANGEMAX, TRUE, v);
}

int TTrackBar::Position() {
  if (handle_) position_ = static_cast<int>(SendMessageA(handle_, TBM_GETPOS, 0, 0));
  return position_;
}

void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, min_, std::max(min_, max_));
  // Compared with the value read from the window, as position_ may lag behind what the user did.
  // Setting the same position again raises no event.
  if (v == Position()) return;
  position_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETPOS, TRUE, v);
  // The control sends no scroll message for a position set by TBM_SETPOS, so the event is raised
  // here.
  Changed();
}

void TTrackBar::SetFrequency(int v) {
  frequency_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(v), 0);
}

void TTrackBar::SetPageSize(int v) {
  pageSize_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETPAGESIZE, 0, v);
}

void TTrackBar::SetLineSize(int v) {
  lineSize_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETLINESIZE, 0, v);
}

void TTrackBar::SetOrientation(TTrackBarOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  RecreateWnd();
}

void TTrackBar::SetTickMarks(TTickMark v) {
  if (v == tickMarks_) return;
  tickMarks_ = v;
  RecreateWnd();
}

void TTrackBar::SetTickStyle(TTickStyle v) {
  if (v == tickStyle_) return;
  tickStyle_ = v;
  RecreateWnd();
}

void TTrackBar::SetSelStart(int v) {
  if (v == selStart_) return;
  selStart_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETSELSTART, TRUE, v);
}

void TTrackBar::SetSelEnd(int v) {
  if (v == selEnd_) return;
  selEnd_ = v;
  if (handle_) SendMessageA(handle_, TBM_SETSELEND, TRUE, v);
}

void TTrackBar::SetSliderVisible(bool v) {
  if (v == sliderVisible_) return;
  sliderVisible_ = v;
  RecreateWnd();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

void TTrackBar::CNScroll(TMessage& m) {
  // Position() overwrites position_, so the old value has to be kept first. Scroll messages that
  // leave the position as it was, such as the one ending a drag, raise no event.
  int before = position_;
  if (Position() != before) Changed();
  m.Result = 0;
}

// ---- TUpDown --------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TUpDown, TWinControl)

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_UPDOWN_CLASS);
  controlStyle_ &= ~csClickEvents;
  width_ = 17;
  height_ = 25;
}

void TUpDown::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, UPDOWN_CLASSA);
  // The control writes its position into the associated window's text itself.
  p.Style |= UDS_SETBUDDYINT;
  if (alignButton_ == udLeft) p.Style |= UDS_ALIGNLEFT;
  if (alignButton_ == udRight) p.Style |= UDS_ALIGNRIGHT;
  if (orientation_ == udHorizontal) p.Style |= UDS_HORZ;
  if (arrowKeys_) p.Style |= UDS_ARROWKEYS;
  if (!thousands_) p.Style |= UDS_NOTHOUSANDS;
  if (wrap_) p.Style |= UDS_WRAP;
}

void TUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(handle_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  // A single entry starting at 0 seconds makes every step the same size, with no speeding up while
  // the button is held.
  UDACCEL accel{0, static_cast<UINT>(increment_)};
  SendMessageA(handle_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  if (associate_) SendMessageA(handle_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(associate_->Handle()), 0);
  // Sent last, when the range that limits it and the associated window that shows it are both in
  // place.
  SendMessageA(handle_, UDM_SETPOS32, 0, position_);
}

void TUpDown::DestroyWnd() {
  // Called for its side effect: it stores the window's position in position_ for the next
  // CreateWnd.
  Position();
  TWinControl::DestroyWnd();
}

void TUpDown::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  if (op == opRemove && c == associate_) {
    // The associated control is being destroyed: both the field and the window must let go of it.
    // No RemoveFreeNotification is needed, unlike in SetAssociate.
    associate_ = nullptr;
    if (handle_) SendMessageA(handle_, UDM_SETBUDDY, 0, 0);
  }
}

void TUpDown::SetMin(int v) {
  min_ = v;
  if (handle_) SendMessageA(handle_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

void TUpDown::SetMax(int v) {
  max_ = v;
  if (handle_) SendMessageA(handle_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

int TUpDown::Position() {
  if (handle_) {
    BOOL err = FALSE;
    int p = static_cast<int>(SendMessageA(handle_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err)));
    // The control takes its position from the associated window's text, which may not hold a valid
    // number. In that case the error flag is set and the last good position stands.
    if (!err) position_ = p;
  }
  return position_;
}

void TUpDown::SetPosition(int v) {
  // Takes the bounds in either order, as the control does: with min 10 and max 0 the position is
  // kept between 0 and 10. Without a window there is no control to write the associated text, so
  // it is set directly below.
  position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (handle_) SendMessageA(handle_, UDM_SETPOS32, 0, position_);
  else if (associate_) associate_->SetText(std::to_string(position_));
}

void TUpDown::SetIncrement(int v) {
  increment_ = v;
  if (handle_) {
    UDACCEL accel{0, static_cast<UINT>(v)};
    SendMessageA(handle_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  }
}

// This setting and the four after it become style bits in CreateParams, so the window is rebuilt;
// DestroyWnd and CreateWnd carry the position over.
void TUpDown::SetWrap(bool v) {
  if (v == wrap_) return;
  wrap_ = v;
  RecreateWnd();
}
void TUpDown::SetArrowKeys(bool v) {
  if (v == arrowKeys_) return;
  arrowKeys_ = v;
  RecreateWnd();
}
void TUpDown::SetThousands(bool v) {
  if (v == thousands_) return;
  thousands_ = v;
  RecreateWnd();
}
void TUpDown::SetAlignButton(TUDAlignButton v) {
  if (v == alignButton_) return;
  alignButton_ = v;
  RecreateWnd();
}
void TUpDown::SetOrientation(TUDOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  RecreateWnd();
}

void TUpDown::SetAssociate(TWinControl* v) {
  if (v == associate_) return;
  if (associate_) associate_->RemoveFreeNotification(this);
  associate_ = v;
  if (v) v->FreeNotification(this);
  if (handle_) {
    SendMessageA(handle_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(v ? v->Handle() : nullptr), 0);
    // Sending the position again makes the newly associated window show it.
    if (v) SendMessageA(handle_, UDM_SETPOS32, 0, position_);
  }
}

bool TUpDown::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TUpDown::Click(TUDBtnType button) {
  if (OnClick) OnClick(this, button);
}

void TUpDown::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  // UDN_DELTAPOS comes before the position changes, and a nonzero result cancels the step, so the
  // answer is the reverse of CanChange.
  if (hdr->code == UDN_DELTAPOS) m.Result = CanChange() ? FALSE : TRUE;
}

void TUpDown::CNScroll(TMessage& m) {
  if (LOWORD(m.WParam) != SB_THUMBPOSITION) return;
  // Kept before Position() replaces it. The direction of the click is derived from the two values:
  // going from 4 to 5 reports btNext, from 5 to 4 btPrev.
  int before = position_;
  int now = Position();
  if (now > before || (wrap_ && now < before && before == max_))
    Click(btNext);
  else if (now != before)
    Click(btPrev);
}

// ---- TStatusBar -----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TStatusPanel, TPersistent)
KELNOR_IMPLEMENT(TStatusPanels, TPersistent)

int TStatusPanel::Index() const { return owner_->Panels()->IndexOf(this); }

void TStatusPanel::SetText(const AnsiString& v) {
  if (v == text_) return;
  text_ = v;
  owner_->UpdatePanel(Index());
}

void TStatusPanel::SetWidth(int v) {
  if (v == width_) return;
  width_ = v;
  // The window stores right edges, not widths, so one new width moves the edges of the panels
  // after it and the whole set is sent again.
  owner_->UpdatePanels();
}

void TStatusPanel::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  owner_->UpdatePanel(Index());
}

void TStatusPanel::SetStyle(TStatusPanelStyle v) {
  if (v == style_) return;
  style_ = v;
  owner_->UpdatePanel(Index());
}

void TStatusPanel::SetBevel(TStatusPanelBevel v) {
  if (v == bevel_) return;
  bevel_ = v;
  owner_->UpdatePanel(Index());
}

TStatusPanels::~TStatusPanels() {
  for (TStatusPanel* p : items_) delete p;
}

TStatusPanel* TStatusPanels::Add() {
  auto* p = new TStatusPanel(owner_);
  items_.push_back(p);
  owner_->UpdatePanels();
  return p;
}

void TStatusPanels::Delete(int i) {
  // at() throws for an index out of range, a negative one included, since the cast turns it into a
  // huge value. Nothing has been changed by then.
  TStatusPanel* p = items_.at(static_cast<size_t>(i));
  items_.erase(items_.begin() + i);
  delete p;
  owner_->UpdatePanels();
}

void TStatusPanels::Clear() {
  for (TStatusPanel* p : items_) delete p;
  items_.clear();
  owner_->UpdatePanels();
}

// Gives -1 for a panel not in the list, which UpdatePanel ignores.
int TStatusPanels::IndexOf(const TStatusPanel* p) const {
  auto it = std::find(items_.begin(), items_.end(), p);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

KELNOR_IMPLEMENT(TStatusBar, TWinControl)

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_BAR_CLASSES);
  align_ = alBottom;
  width_ = 150;
  height_ = 19;
  color_ = clBtnFace;
  panels_ = new TStatusPanels(this);
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TStatusBar::~TStatusBar() {
  // The window goes before the panels and the canvas, because its message handlers use both.
  DestroyHandle();
  delete panels_;
  delete canvas_;
}

void TStatusBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, STATUSCLASSNAMEA);
  // Our own layout places the bar; the window must not move itself.
  p.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NOMOVEY;
  if (sizeGrip_) p.Style |= SBARS_SIZEGRIP;
  p.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdatePanels();
}

void TStatusBar::WMSize(TMessage& m) {
  // The control handles the new size first; the parts are laid out again after it.
  DefaultHandler(m);
  UpdatePanels();
}

// Sends one panel's text and look. Does nothing without a window, for an index out of range, or in
// simple mode, where the panels are not shown; UpdatePanels sends them when that mode ends.
void TStatusBar::UpdatePanel(int index) {
  if (!handle_ || index < 0 || index >= panels_->Count() || simplePanel_) return;
  TStatusPanel* p = panels_->Items(index);
  // Tabs in front of the text centre or right-align it.
  AnsiString text = p->Text();
  if (p->Alignment() == taCenter) text = "\t" + text;
  if (p->Alignment() == taRightJustify) text = "\t\t" + text;
  // The low byte of this parameter is the part's index and the bits above it say how the part is
  // drawn, so both can be combined with OR.
  WPARAM flags = static_cast<WPARAM>(index);
  if (p->Bevel() == pbNone) flags |= SBT_NOBORDERS;
  if (p->Bevel() == pbRaised) flags |= SBT_POPOUT;
  if (p->Style() == psOwnerDraw) {
    // An owner-drawn part stores the panel's pointer in place of a text. CNDrawItem finds its
    // panel by index and does not read this pointer.
    SendMessageA(handle_, SB_SETTEXTA, flags | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(p));
  } else {
    SendMessageA(handle_, SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void TStatusBar::UpdatePanels() {
  if (!handle_) return;
  SendMessageA(handle_, SB_SIMPLE, simplePanel_, 0);
  if (simplePanel_) {
    // 255 addresses the single part shown in simple mode.
    SendMessageA(handle_, SB_SETTEXTA, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(simpleText_.c_str()));
    return;
  }
  std::vector<int> edges;
  int x = 0;
  for (int i = 0; i < panels_->Count(); ++i) {
    x += panels_->Items(i)->Width();
    // Each entry is the right edge of a part, summed from the widths; -1 stretches the last part
    // to the end of the bar. Widths 50, 80 and 30 give 50, 130, -1, so the last width has no
    // effect.
    edges.push_back(i + 1 == panels_->Count() ? -1 : x);
  }
  // With no panels the bar still gets one part over its full length, and its text is emptied below
  // so nothing old stays visible.
  if (edges.empty()) edges.push_back(-1);
  SendMessageA(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  if (panels_->Count() == 0) SendMessageA(handle_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
  for (int i = 0; i < panels_->Count(); ++i) UpdatePanel(i);
}

void TStatusBar::SetSimplePanel(bool v) {
  if (v == simplePanel_) return;
  simplePanel_ = v;
  UpdatePanels();
}

void TStatusBar::SetSimpleText(const AnsiString& v) {
  if (v == simpleText_) return;
  simpleText_ = v;
  // Outside simple mode the text is just kept; UpdatePanels sends it when the mode is switched on.
  if (handle_ && simplePanel_)
    SendMessageA(handle_, SB_SETTEXTA, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TStatusBar::SetSizeGrip(bool v) {
  if (v == sizeGrip_) return;
  sizeGrip_ = v;
  RecreateWnd();
}

void TStatusBar::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  int index = static_cast<int>(d->itemID);
  if (index < 0 || index >= panels_->Count()) return;
  {
    // The inner block ends onDC's life as soon as the drawing is done, as the device context
    // belongs to the message. Without a handler the panel is just filled.
    TCanvasOnDC onDC(canvas_, d->hDC, font_, clBtnFace);
    if (OnDrawPanel)
      OnDrawPanel(this, panels_->Items(index), d->rcItem);
    else
      canvas_->FillRect(d->rcItem);
  }
  m.Result = 1;
}

// ---- TCustomRichEdit ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomRichEdit, TCustomMemo)
KELNOR_IMPLEMENT(TRichEdit, TCustomRichEdit)

TCustomRichEdit::TCustomRichEdit(TComponent* owner) : TCustomMemo(owner) {
  // Loading the library registers the window class named in CreateParams, so it must happen before
  // the first window is created. The static makes it happen once, and the library stays loaded.
  static HMODULE lib = LoadLibraryA("riched20.dll");
  (void)lib;
}

void TCustomRichEdit::CreateParams(TCreateParams& p) {
  TCustomMemo::CreateParams(p);
  // The rich edit's wide class: its ANSI one keeps the code page's text
  // under a Unicode window too.
  CreateSubClass(p, "RichEdit20W");
}

namespace {
// State shared with the stream callbacks through their cookie: in and pos serve reading, out
// serves writing. It can live on the caller's stack, since the stream messages finish before
// SendMessage returns.
struct TRtfBuffer {
  const AnsiString* in = nullptr;
  size_t pos = 0;
  AnsiString* out = nullptr;
};

// Hands over the next piece, at most cb bytes. The control calls again until it gets 0 bytes: for
// 10000 bytes asked for in blocks of 4096, the pieces are 4096, 4096, 1808 and 0. Returning 0
// means no error.
DWORD CALLBACK RtfIn(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* got) {
  auto* b = reinterpret_cast<TRtfBuffer*>(cookie);
  size_t n = std::min(static_cast<size_t>(cb), b->in->size() - b->pos);
  std::memcpy(buf, b->in->data() + b->pos, n);
  b->pos += n;
  *got = static_cast<LONG>(n);
  return 0;
}

DWORD CALLBACK RtfOut(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done) {
  auto* b = reinterpret_cast<TRtfBuffer*>(cookie);
  // The control delivers its output in pieces, so each is appended; the bytes need not end in a
  // zero.
  b->out->append(reinterpret_cast<const char*>(buf), static_cast<size_t>(cb));
  *done = cb;
  return 0;
}
}  // namespace

void TCustomRichEdit::SetRTF(const AnsiString& rtf) {
  TRtfBuffer b;
  b.in = &rtf;
  EDITSTREAM es{};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&b);
  es.pfnCallback = &RtfIn;
  // Text that does not begin with the RTF signature is loaded as plain text. A string shorter than
  // five characters, even an empty one, compares as different and takes that way too.
  bool isRtf = rtf.compare(0, 5, "{\\rtf") == 0;
  SendMessageA(Handle(), EM_STREAMIN, isRtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&es));
}

AnsiString TCustomRichEdit::RTF() {
  AnsiString out;
  TRtfBuffer b;
  b.out = &out;
  EDITSTREAM es{};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&b);
  es.pfnCallback = &RtfOut;
  SendMessageA(Handle(), EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
  return out;
}

// Lays out the text from firstChar on inside rect and draws it when render is true, otherwise just
// measures. The result is the index of the first character that did not fit, which a caller can
// pass as firstChar for the next page.
int TCustomRichEdit::FormatRange(HDC dc, const RECT& rect, int firstChar, bool render) {
  // The rich edit measures in twips.
  int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  FORMATRANGE fr{};
  fr.hdc = dc;
  fr.hdcTarget = dc;
  // Pixels to twips, 1440 to the inch: at 96 dots per inch, 192 pixels become 192 * 1440 / 96 =
  // 2880. Multiplying before dividing keeps the integer result exact to the twip.
  fr.rc = RECT{rect.left * 1440 / dpiX, rect.top * 1440 / dpiY, rect.right * 1440 / dpiX, rect.bottom * 1440 / dpiY};
  fr.rcPage = fr.rc;
  fr.chrg.cpMin = firstChar;
  fr.chrg.cpMax = GetWindowTextLengthA(Handle());
  LRESULT next = SendMessageA(Handle(), EM_FORMATRANGE, render, reinterpret_cast<LPARAM>(&fr));
  SendMessageA(handle_, EM_FORMATRANGE, FALSE, 0);  // frees the cached layout
  return static_cast<int>(next);
}

int TCustomRichEdit::TextHeightAt(HDC dc, int width) {
  int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  FORMATRANGE fr{};
  fr.hdc = dc;
  fr.hdcTarget = dc;
  // The bottom is set far beyond any real text, so the width alone decides the line breaks.
  fr.rc = RECT{0, 0, width * 1440 / dpiX, 0x3FFFFFFF};
  fr.rcPage = fr.rc;
  fr.chrg.cpMin = 0;
  fr.chrg.cpMax = GetWindowTextLengthA(Handle());
  // Measures without drawing; the control writes the bottom it really used back into fr.rc.
  SendMessageA(Handle(), EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr));
  SendMessageA(handle_, EM_FORMATRANGE, FALSE, 0);
  // Back from twips to pixels, rounded down: 2880 twips at 96 dots per inch are 192 pixels.
  return fr.rc.bottom * dpiY / 1440;
}

}  // namespace kelnor
