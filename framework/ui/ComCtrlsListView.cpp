// The list view: columns, items kept by the object (the window asks for
// their texts), virtual rows asked for with OnData, custom draw and sorting.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/FreedWatch.h"
#include "framework/ui/ComCtrls.h"
#include "framework/base/Guards.h"

namespace kelnor {

namespace {
// Anything other than right or centre falls to the left format, so an out-of-range value still
// gives the window a valid one.
int ColumnFormat(TAlignment a) {
  switch (a) {
    case taRightJustify: return LVCFMT_RIGHT;
    case taCenter: return LVCFMT_CENTER;
    default: return LVCFMT_LEFT;
  }
}

// Copies as much of the text as fits and ends it with a zero. With size 4, "hello" becomes "hel"
// and the terminator. A null buffer or a size below 1 leaves nothing written, which also keeps
// size - 1 from wrapping when it is made unsigned.
void CopyText(char* dst, int size, const AnsiString& s) {
  if (!dst || size <= 0) return;
  size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// The list view notifies in the form its parent asked for: a Unicode
// window's parent asks for the wide one. The items' texts are ANSI.
void CopyText(wchar_t* dst, int size, const AnsiString& s) {
  if (!dst || size <= 0) return;
  // The text is widened before it is measured, because size counts wide characters here and the
  // ANSI length may differ from the wide one.
  const WideString wide = AnsiToWide(s);
  size_t n = std::min(wide.size(), static_cast<size_t>(size - 1));
  wide.copy(dst, n);
  dst[n] = 0;
}

// The edited text of a label-edit notification, of either form.
AnsiString NotifiedText(const NMHDR* hdr, const void* text) {
  // A null text gives an empty string. Otherwise the notification code alone decides how the bytes
  // are read, so hdr and text must come from the same notification.
  if (!text) return AnsiString();
  return hdr->code == LVN_ENDLABELEDITW ? WideToAnsi(static_cast<const wchar_t*>(text))
                                        : AnsiString(static_cast<const char*>(text));
}

// An item's sub-items with an image for each: the images move with their
// texts when sub-items come and go, so that a column never shows the image
// of its neighbour. The texts are changed first, then the images, so a
// failing change (a wrong index) leaves both as they were; paths that add
// texts without passing here leave the new sub-items without images.
class TListSubItems : public TStringList {
  KELNOR_CLASS(TListSubItems, TStringList)
 public:
  // images_ may be shorter than the list of texts, so an index past its end reads as -1, no image,
  // instead of failing. The test against Count() hides images left over when texts went away by
  // another path.
  int Image(int index) const {
    return index >= 0 && index < static_cast<int>(images_.size()) && index < Count()
               ? images_[static_cast<size_t>(index)]
               : -1;
  }
  void SetImage(int index, int v) {
    if (index < 0 || index >= Count())
      throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Brings images_ to the length of the texts first, since the two may differ and the index was
    // checked against Count() alone.
    Fit();
    if (images_[static_cast<size_t>(index)] == v) return;
    images_[static_cast<size_t>(index)] = v;
    // Setting an image counts as a change of the list, so the owning item's SubItemsChanged runs
    // and the row is drawn again. An unchanged image returned above and causes no redraw.
    Changed();
  }
  void Clear() override {
    TStringList::Clear();
    images_.clear();
  }
  void Delete(int index) override {
    TStringList::Delete(index);
    // Trailing sub-items may have no entry in images_, in which case there is nothing to remove.
    if (index < static_cast<int>(images_.size())) images_.erase(images_.begin() + index);
  }
  void Insert(int index, const AnsiString& s) override {
    TStringList::Insert(index, s);
    // Fit runs after the text is in, so images_ has one entry too many once the new -1 goes in,
    // and pop_back takes the spare one off. With images 5, 7 and an insert at 1, Fit gives 5, 7,
    // -1, the insert gives 5, -1, 7, -1, and the result is 5, -1, 7.
    Fit();
    images_.insert(images_.begin() + index, -1);
    images_.pop_back();
  }
  int AddObject(const AnsiString& s, TObject* o) override {
    int before = Count();
    int index = TStringList::AddObject(s, o);
    // The list decides where the text lands, so the returned index is used instead of the end. If
    // the count did not grow, no text came in and the images stay put. If index lies beyond
    // images_, the missing entry already reads as -1.
    if (Count() > before && index <= static_cast<int>(images_.size()))
      images_.insert(images_.begin() + index, -1);
    return index;
  }
  void Exchange(int a, int b) override {
    TStringList::Exchange(a, b);
    // Both entries must exist before the swap, as either text may have come in without an image.
    Fit();
    std::swap(images_[static_cast<size_t>(a)], images_[static_cast<size_t>(b)]);
  }
  void Move(int from, int to) override {
    // The image is read before the move, because the Delete inside it drops the entry and the
    // Insert puts -1 in its place. SetImage then gives the text its image back at the new
    // position.
    int image = Image(from);
    TStringList::Move(from, to);  // through Delete and Insert above
    if (from != to) SetImage(to, image);
  }

 private:
  // Makes images_ as long as the list of texts: new entries start at -1, surplus ones at the end
  // are cut off. The callers that index images_ directly rely on it.
  void Fit() { images_.resize(static_cast<size_t>(Count()), -1); }
  std::vector<int> images_;
};

KELNOR_IMPLEMENT(TListSubItems, TStringList)

TListSubItems* SubItemsOf(TStringList* list) { return static_cast<TListSubItems*>(list); }
}  // namespace

// ---- TListColumn / TListColumns -------------------------------------------------------------

KELNOR_IMPLEMENT(TListColumn, TPersistent)
KELNOR_IMPLEMENT(TListColumns, TPersistent)

int TListColumn::Index() const { return owner_->columns_->IndexOf(this); }

// Sends the column's whole description whenever one part changes. Without a window nothing is
// sent: the fields keep the values, and InsertColumnWnd passes them on when the window is created.
void TListColumn::Update() {
  if (!owner_->HandleAllocated()) return;
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  c.pszText = const_cast<char*>(caption_.c_str());
  c.cx = width_;
  c.fmt = ColumnFormat(alignment_);
  // The image bits are added only for a real index, so a column without an image does not reserve
  // room for one in its header.
  if (imageIndex_ >= 0) {
    c.mask |= LVCF_IMAGE;
    c.fmt |= LVCFMT_IMAGE;
    c.iImage = imageIndex_;
  }
  SendMessageA(owner_->handle_, LVM_SETCOLUMNA, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&c));
}

void TListColumn::SetCaption(const AnsiString& v) {
  if (v == caption_) return;
  caption_ = v;
  Update();
}

// The user can drag a column's edge, so in report view the window is asked and the answer is kept
// in width_. In the other views, or without a window, the last known width is returned. DestroyWnd
// calls this just to refresh width_.
int TListColumn::Width() {
  if (owner_->HandleAllocated() && owner_->viewStyle_ == vsReport)
    width_ = static_cast<int>(SendMessageA(owner_->handle_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Index()), 0));
  return width_;
}

// There is no early return for an equal value, because width_ may be out of date after the user
// has dragged the column.
void TListColumn::SetWidth(int v) {
  width_ = v;
  if (owner_->HandleAllocated())
    SendMessageA(owner_->handle_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Index()), MAKELPARAM(v, 0));
}

void TListColumn::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  // The first column of a list view is always left-aligned.
  alignment_ = Index() == 0 ? taLeftJustify : v;
  Update();
}

void TListColumn::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Update();
}

TListColumns::~TListColumns() {
  for (TListColumn* c : items_) delete c;
}

TListColumn* TListColumns::Add() {
  auto* c = new TListColumn(owner_);
  // The column must be in items_ before InsertColumnWnd runs, since that method fetches it by its
  // index.
  items_.push_back(c);
  owner_->InsertColumnWnd(Count() - 1);
  return c;
}

void TListColumns::Delete(int i) {
  // at() throws on a wrong index before the window or the list has been touched, so both still
  // agree afterwards.
  TListColumn* c = items_.at(static_cast<size_t>(i));
  if (owner_->HandleAllocated()) SendMessageA(owner_->handle_, LVM_DELETECOLUMN, static_cast<WPARAM>(i), 0);
  items_.erase(items_.begin() + i);
  delete c;
}

// Works from the last column back, so that no remaining column changes its index along the way.
void TListColumns::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

int TListColumns::IndexOf(const TListColumn* c) const {
  auto it = std::find(items_.begin(), items_.end(), c);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// ---- TListItem ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TListItem, TPersistent)

TListItem::TListItem(TListItems* owner) : owner_(owner) {
  subItems_ = new TListSubItems();
  // Changes to the sub-items reach the item through this event, and the item passes them on to the
  // window as a redraw.
  subItems_->OnChange = TNotifyEvent(this, &TListItem::SubItemsChanged);
}

TListItem::~TListItem() { delete subItems_; }

TCustomListView* TListItem::ListView() const { return owner_->owner_; }

// A row of a virtual list carries its own index. Other items are searched for in the list, which
// takes longer the more items there are, and give -1 while they are not in it.
int TListItem::Index() const {
  if (virtualIndex_ >= 0) return virtualIndex_;
  return owner_->IndexOf(this);
}

void TListItem::Update() {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return;
  int i = Index();
  // An item that is filled before AddItem lists it has index -1 and no row to redraw yet.
  if (i >= 0) SendMessageA(lv->handle_, LVM_UPDATE, static_cast<WPARAM>(i), 0);
}

void TListItem::SubItemsChanged(TObject*) {
  // A virtual row is a shared record being read for the window, not an item the window holds, so a
  // change to it asks for no redraw.
  if (virtualIndex_ < 0) Update();
}

void TListItem::SetCaption(const AnsiString& v) {
  if (v == caption_) return;
  // The caption is stored before Update, because the window holds no text of its own and reads
  // caption_ through CNNotify when it draws the row.
  caption_ = v;
  if (virtualIndex_ < 0) {
    Update();
    // The handler may free the list view, and this item with it.
    TCustomListView* lv = ListView();
    if (lv->OnChange) {
      const TFreedWatch view{lv};
      lv->OnChange(lv, this, ctText);
      if (view.Freed()) return;
    }
    // Sorting comes last, after the handler has seen the change, since it may move this item to
    // another index. During BeginUpdate it is only noted for later.
    lv->ItemSortKeyChanged(true);
  }
}

void TListItem::SetData(void* v) {
  if (v == data_) return;
  data_ = v;
  // False says that the data changed and not the text, so a list sorted by text alone is left as
  // it is.
  if (virtualIndex_ < 0) ListView()->ItemSortKeyChanged(false);
}

void TListItem::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  if (virtualIndex_ < 0) Update();
}

int TListItem::SubItemImages(int index) const { return SubItemsOf(subItems_)->Image(index); }

void TListItem::SetSubItemImages(int index, int v) { SubItemsOf(subItems_)->SetImage(index, v); }

void TListItem::SetIndent(int v) {
  v = std::max(v, 0);
  if (v == indent_) return;
  indent_ = v;
  if (virtualIndex_ < 0) Update();
}

bool TListItem::Selected() const {
  TCustomListView* lv = ListView();
  int i = Index();
  if (!lv->HandleAllocated() || i < 0) return false;
  // The third argument limits which state bits the window reports, and the test then picks out the
  // selected bit.
  return (SendMessageA(lv->handle_, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool v) {
  TCustomListView* lv = ListView();
  int i = Index();
  if (i < 0) return;
  LVITEMA it{};
  // stateMask names the bits to change, so focus and the other states of the row keep their
  // values.
  it.stateMask = LVIS_SELECTED;
  it.state = v ? LVIS_SELECTED : 0;
  SendMessageA(lv->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}

bool TListItem::Focused() const {
  TCustomListView* lv = ListView();
  int i = Index();
  if (!lv->HandleAllocated() || i < 0) return false;
  return (SendMessageA(lv->handle_, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
}

void TListItem::SetFocused(bool v) {
  TCustomListView* lv = ListView();
  int i = Index();
  if (i < 0) return;
  LVITEMA it{};
  // With only the focus bit in the mask, moving the focus leaves the selection alone.
  it.stateMask = LVIS_FOCUSED;
  it.state = v ? LVIS_FOCUSED : 0;
  SendMessageA(lv->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}

RECT TListItem::DisplayRect(int code) const {
  RECT r{};
  // LVM_GETITEMRECT takes its input in the rectangle itself: left holds the LVIR_ code for the
  // wanted part and is overwritten with the result. If the message fails, r still holds that code
  // and is no real rectangle.
  r.left = code;
  SendMessageA(ListView()->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&r));
  return r;
}

void TListItem::MakeVisible(bool partialOk) {
  // With partialOk true the window does not scroll if the row is already partly in view. With
  // false it scrolls until the row is seen whole.
  SendMessageA(ListView()->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), partialOk);
}

// For an item in an ordinary list this object is freed before the call returns, so callers must
// not use it afterwards. In a virtual list nothing happens. An item that is not listed has index
// -1 and raises EListError.
void TListItem::Delete() { owner_->Delete(Index()); }

// ---- TListItems -----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TListItems, TPersistent)

TListItems::~TListItems() {
  // Frees the items without calling OnDeletion or telling the window. The list view's destructor
  // destroys the window before it deletes this list.
  for (TListItem* i : items_) delete i;
}

TListItem* TListItems::Add() { return Insert(static_cast<int>(items_.size())); }

TListItem* TListItems::Insert(int index) { return AddItem(new TListItem(this), index); }

// Takes over the item: the list owns it from here on, and a virtual list, which cannot keep it,
// frees it before raising the error.
TListItem* TListItems::AddItem(TListItem* item, int index) {
  if (owner_->ownerData_) {
    delete item;
    throw EListError("A virtual list view holds no items of its own");
  }
  // An index outside the list means append. With three items, both -1 and 9 become 3.
  if (index < 0 || index > static_cast<int>(items_.size())) index = static_cast<int>(items_.size());
  item->owner_ = this;
  // The item is listed before the window hears of it, as the window may ask about the row while
  // inserting it. The same index is used in both places, so their orders stay equal.
  items_.insert(items_.begin() + index, item);
  owner_->InsertItemWnd(index, item);
  // An item that comes in with its caption takes its place at once; a new
  // empty one waits for its caption.
  if (!item->caption_.empty()) owner_->ItemSortKeyChanged(true);
  return item;
}

// For a virtual list the window's own count is used once there is a window. Before that,
// virtualCount_ holds the number that CreateWnd will pass on.
int TListItems::Count() const {
  if (owner_->ownerData_) {
    if (owner_->HandleAllocated()) return static_cast<int>(SendMessageA(owner_->handle_, LVM_GETITEMCOUNT, 0, 0));
    return owner_->virtualCount_;
  }
  return static_cast<int>(items_.size());
}

void TListItems::SetCount(int v) {
  if (!owner_->ownerData_) throw EListError("Only a virtual list view has a settable count");
  if (v < 0) v = 0;
  owner_->virtualCount_ = v;
  owner_->temp_->virtualIndex_ = -2;  // forget the cached row
  // The flag keeps the message from repainting by itself; the Invalidate that follows repaints the
  // whole window in one go.
  if (owner_->HandleAllocated())
    SendMessageA(owner_->handle_, LVM_SETITEMCOUNT, static_cast<WPARAM>(v), LVSICF_NOINVALIDATEALL);
  if (owner_->HandleAllocated()) owner_->Invalidate();
}

// In a virtual list the result is the one shared row, refilled for each new index, so a caller
// must not keep two rows at once: Item(5) overwrites what Item(4) returned. It is also null when
// the OnData handler frees the list view.
TListItem* TListItems::Item(int i) const {
  if (owner_->ownerData_) {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return owner_->VirtualItem(i);
  }
  if (i < 0 || i >= static_cast<int>(items_.size()))
    throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return items_[static_cast<size_t>(i)];
}

void TListItems::Delete(int i) {
  if (owner_->ownerData_) return;
  if (i < 0 || i >= static_cast<int>(items_.size()))
    throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  TListItem* item = items_[static_cast<size_t>(i)];
  if (owner_->OnDeletion) {
    // The handler may free the list view (its destructor frees the item,
    // still listed), or delete rows itself: the item is found again.
    const TFreedWatch view{owner_};
    owner_->OnDeletion(owner_, item);
    if (view.Freed()) return;
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    i = static_cast<int>(it - items_.begin());
  }
  // The item leaves the list first, then the window's row goes, and only then is the item freed,
  // because the window keeps the item's address until LVM_DELETEITEM is done.
  items_.erase(items_.begin() + i);
  if (owner_->HandleAllocated()) SendMessageA(owner_->handle_, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
  delete item;
}

void TListItems::Clear() {
  if (owner_->ownerData_) {
    SetCount(0);
    return;
  }
  // Holds back redrawing and sorting until every row is gone. The matching EndUpdate is skipped if
  // a handler has freed the list view, since this object went with it.
  BeginUpdate();
  if (owner_->HandleAllocated()) SendMessageA(owner_->handle_, LVM_DELETEALLITEMS, 0, 0);
  std::vector<TListItem*> old;
  // The items are moved out before any handler runs, so a handler sees an empty list and cannot
  // reach an item that is already freed. Rows it adds meanwhile go into items_ and stay.
  old.swap(items_);
  // A deletion handler may free the list view: the rows still to go are
  // then freed without it.
  const TFreedWatch view{owner_};
  for (TListItem* item : old) {
    if (!view.Freed() && owner_->OnDeletion) owner_->OnDeletion(owner_, item);
    delete item;
  }
  if (view.Freed()) return;
  EndUpdate();
}

int TListItems::IndexOf(const TListItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Calls may nest, and only the outermost pair switches drawing. Two BeginUpdate calls need two
// EndUpdate calls before the window paints again.
void TListItems::BeginUpdate() {
  if (updateCount_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->handle_, WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, so the count never drops below zero.
  if (updateCount_ <= 0) return;
  if (--updateCount_ != 0) return;
  // A sort noted by ItemSortKeyChanged is done now, while drawing is still off, so the rows are
  // not seen moving. The flag is cleared first, so the next update starts without a pending sort.
  if (owner_->sortPending_) {
    owner_->sortPending_ = false;
    owner_->AlphaSort();
  }
  if (owner_->HandleAllocated()) {
    SendMessageA(owner_->handle_, WM_SETREDRAW, TRUE, 0);
    owner_->Invalidate();
  }
}

// ---- TCustomListView ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomListView, TWinControl)
KELNOR_IMPLEMENT(TListView, TCustomListView)

TCustomListView::TCustomListView(TComponent* owner) : TWinControl(owner) {
  InitCommonControl(ICC_LISTVIEW_CLASSES);
  controlStyle_ = csCaptureMouse | csSetCaption | csDoubleClicks | csReflector;
  width_ = 250;
  height_ = 150;
  tabStop_ = true;
  parentColor_ = false;
  color_ = clWindow;
  brush_->SetColor(color_);
  columns_ = new TListColumns(this);
  items_ = new TListItems(this);
  // The shared row for virtual lists. It needs items_ as its owner, so items_ must exist first.
  // The index -2 matches no row and makes the first request fill it.
  temp_ = new TListItem(items_);
  temp_->virtualIndex_ = -2;
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TCustomListView::~TCustomListView() {
  // The window goes first, because DestroyWnd still reads the columns, and notifications sent
  // while it closes may still reach the items.
  DestroyHandle();
  delete items_;
  delete columns_;
  delete temp_;
  delete canvas_;
}

void TCustomListView::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, WC_LISTVIEWA);
  // LVS_SHAREIMAGELISTS keeps the window from destroying the image lists when it closes. They
  // belong to the image list components, which may serve other windows and must outlive a
  // RecreateWnd.
  p.Style |= WS_CLIPCHILDREN | LVS_SHAREIMAGELISTS;
  switch (viewStyle_) {
    case vsIcon: p.Style |= LVS_ICON; break;
    case vsSmallIcon: p.Style |= LVS_SMALLICON; break;
    case vsList: p.Style |= LVS_LIST; break;
    case vsReport: p.Style |= LVS_REPORT; break;
  }
  if (ownerData_) p.Style |= LVS_OWNERDATA;
  if (!multiSelect_) p.Style |= LVS_SINGLESEL;
  if (!readOnly_) p.Style |= LVS_EDITLABELS;
  if (!hideSelection_) p.Style |= LVS_SHOWSELALWAYS;
  if (!showColumnHeaders_) p.Style |= LVS_NOCOLUMNHEADER;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
  // Without these class styles a change of size does not repaint the whole window, which would
  // flicker.
  p.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// A new window knows nothing, so everything kept by the object is passed on in order: colours,
// styles, images, columns, rows and last the selection, which needs its rows to exist.
void TCustomListView::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(handle_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
  SendMessageA(handle_, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
  SendMessageA(handle_, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(font_->Color())));
  UpdateExStyle();
  ApplyImageLists();
  for (int i = 0; i < columns_->Count(); ++i) InsertColumnWnd(i);
  if (ownerData_) {
    SendMessageA(handle_, LVM_SETITEMCOUNT, static_cast<WPARAM>(virtualCount_), 0);
  } else {
    // Redrawing is off while the rows go in, so a long list is not painted after each one.
    SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < items_->items_.size(); ++i) InsertItemWnd(static_cast<int>(i), items_->items_[i]);
    SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
  }
  // Restores the rows that DestroyWnd found selected in the previous window, then forgets them, so
  // that they are not applied a second time.
  for (int i : savedSelection_) {
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED;
    it.state = LVIS_SELECTED;
    SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
  savedSelection_.clear();
}

// Saves what only the window knows before it goes: the selected rows, the column widths and the
// count of a virtual list. CreateWnd puts them into the next window, so RecreateWnd keeps them.
void TCustomListView::DestroyWnd() {
  if (handle_) {
    savedSelection_.clear();
    // The search starts after index i, so -1 includes the first row, and each hit is the starting
    // point of the next search. The window answers -1 when no selected row is left.
    for (int i = -1; (i = static_cast<int>(SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                         LVNI_SELECTED))) >= 0;)
      savedSelection_.push_back(i);
    // Called for its side effect: Width() copies the width the user may have set into width_,
    // where InsertColumnWnd reads it.
    for (TListColumn* c : columns_->items_) c->Width();
    if (ownerData_) virtualCount_ = static_cast<int>(SendMessageA(handle_, LVM_GETITEMCOUNT, 0, 0));
  }
  TWinControl::DestroyWnd();
}

void TCustomListView::InsertColumnWnd(int index) {
  if (!handle_) return;
  TListColumn* col = columns_->Items(index);
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  c.pszText = const_cast<char*>(col->caption_.c_str());
  c.cx = col->width_;
  c.fmt = ColumnFormat(col->alignment_);
  // The subitem number ties the column to its texts: column 0 shows the caption, column 1 the
  // first sub-item, as CNNotify expects.
  c.iSubItem = index;
  if (col->imageIndex_ >= 0) {
    c.mask |= LVCF_IMAGE;
    c.fmt |= LVCFMT_IMAGE;
    c.iImage = col->imageIndex_;
  }
  SendMessageA(handle_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
}

void TCustomListView::InsertItemWnd(int index, TListItem* item) {
  if (!handle_) return;
  // The window keeps only the item's address and asks for the rest.
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM;
  it.iItem = index;
  it.pszText = LPSTR_TEXTCALLBACKA;
  it.iImage = I_IMAGECALLBACK;
  it.iIndent = I_INDENTCALLBACK;
  // This address comes back in the display requests, the sort calls and SyncItemOrder, so the item
  // must live as long as its row.
  it.lParam = reinterpret_cast<LPARAM>(item);
  SendMessageA(handle_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void TCustomListView::UpdateExStyle() {
  if (!handle_) return;
  // The mask lists the bits this object controls. A bit in the mask but not in ex is switched off,
  // while styles outside the mask stay as they are.
  DWORD mask = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_TRACKSELECT | LVS_EX_FLATSB;
  DWORD ex = LVS_EX_SUBITEMIMAGES;
  if (rowSelect_) ex |= LVS_EX_FULLROWSELECT;
  if (gridLines_) ex |= LVS_EX_GRIDLINES;
  if (hotTrack_) ex |= LVS_EX_TRACKSELECT;
  if (flatScrollBars_) ex |= LVS_EX_FLATSB;
  SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, ex);
}

void TCustomListView::ApplyImageLists() {
  if (!handle_) return;
  SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_SMALL,
               reinterpret_cast<LPARAM>(smallImages_ ? smallImages_->Handle() : nullptr));
  SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_NORMAL,
               reinterpret_cast<LPARAM>(largeImages_ ? largeImages_->Handle() : nullptr));
  // The header shows column images from the small images.
  if (HWND header = reinterpret_cast<HWND>(SendMessageA(handle_, LVM_GETHEADER, 0, 0)))
    SendMessageA(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(smallImages_ ? smallImages_->Handle() : nullptr));
}

void TCustomListView::Notification(TComponent* c, TOperation op) {
  TWinControl::Notification(c, op);
  if (op != opRemove) return;
  // Two separate tests, as the same image list may serve as both small and large images.
  if (c == smallImages_) SetSmallImages(nullptr);
  if (c == largeImages_) SetLargeImages(nullptr);
}

void TCustomListView::SetSmallImages(TCustomImageList* v) {
  if (v == smallImages_) return;
  // The list view asks to be told when the image list is freed, so that Notification can drop the
  // pointer. The old list is released from this before the new one takes its place.
  if (smallImages_) smallImages_->RemoveFreeNotification(this);
  smallImages_ = v;
  if (v) v->FreeNotification(this);
  ApplyImageLists();
}

void TCustomListView::SetLargeImages(TCustomImageList* v) {
  if (v == largeImages_) return;
  if (largeImages_) largeImages_->RemoveFreeNotification(this);
  largeImages_ = v;
  if (v) v->FreeNotification(this);
  ApplyImageLists();
}

void TCustomListView::SetViewStyle(TViewStyle v) {
  if (v == viewStyle_) return;
  viewStyle_ = v;
  if (handle_) {
    // Only the type bits are replaced, and the other window styles are kept. The table is indexed
    // by v, so its order must follow the order of the TViewStyle values.
    LONG_PTR st = GetWindowLongPtrA(handle_, GWL_STYLE) & ~LVS_TYPEMASK;
    static const LONG_PTR kinds[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    SetWindowLongPtrA(handle_, GWL_STYLE, st | kinds[v]);
    Invalidate();
  }
}

void TCustomListView::SetOwnerData(bool v) {
  if (v == ownerData_) return;
  // The items are cleared while the old mode still holds, because Clear and the item methods
  // choose their path by ownerData_. The window is then built anew, as LVS_OWNERDATA cannot be
  // changed on an existing one.
  items_->Clear();
  ownerData_ = v;
  virtualCount_ = 0;
  temp_->virtualIndex_ = -2;
  RecreateWnd();
}

void TCustomListView::SetMultiSelect(bool v) {
  if (v == multiSelect_) return;
  multiSelect_ = v;
  // The style bit is set in CreateParams, so the window is created again to pick it up. DestroyWnd
  // and CreateWnd carry the selection and the column widths across.
  RecreateWnd();
}

void TCustomListView::SetRowSelect(bool v) {
  if (v == rowSelect_) return;
  rowSelect_ = v;
  // This is an extended style and can be changed on the living window, so nothing is recreated.
  UpdateExStyle();
}

void TCustomListView::SetGridLines(bool v) {
  if (v == gridLines_) return;
  gridLines_ = v;
  UpdateExStyle();
}

void TCustomListView::SetHotTrack(bool v) {
  if (v == hotTrack_) return;
  hotTrack_ = v;
  UpdateExStyle();
}

void TCustomListView::SetFlatScrollBars(bool v) {
  if (v == flatScrollBars_) return;
  flatScrollBars_ = v;
  // Flat scroll bars, once on, stay on for the life of the window.
  if (v)
    UpdateExStyle();
  else
    RecreateWnd();
}

void TCustomListView::SetSortType(TSortType v) {
  if (v == sortType_) return;
  sortType_ = v;
  // Sorting by data alone needs OnCompare, because the built-in comparison looks only at the
  // captions. Setting a type without sorting leaves the current order in place.
  if (v == stText || v == stBoth || (v == stData && OnCompare)) AlphaSort();
}

void TCustomListView::ItemSortKeyChanged(bool text) {
  // The argument tells which key changed, the text or the data, and the sort type decides whether
  // that matters. A changed caption under stData gives false and moves nothing, while stBoth
  // reacts to either key.
  bool sorts = text ? sortType_ == stText || sortType_ == stBoth : sortType_ == stData || sortType_ == stBoth;
  if (!sorts || ownerData_) return;
  // While the items are being filled one sort at the end does for all.
  if (items_->updateCount_ > 0)
    sortPending_ = true;
  else
    AlphaSort();
}

void TCustomListView::SetReadOnly(bool v) {
  if (v == readOnly_) return;
  readOnly_ = v;
  RecreateWnd();
}

void TCustomListView::SetHideSelection(bool v) {
  if (v == hideSelection_) return;
  hideSelection_ = v;
  RecreateWnd();
}

void TCustomListView::SetShowColumnHeaders(bool v) {
  if (v == showColumnHeaders_) return;
  showColumnHeaders_ = v;
  RecreateWnd();
}

void TCustomListView::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}

// Returns the shared row filled for this index. Drawing one row asks for its texts and image in
// several requests, so a repeated index is answered from the row without calling OnData again.
// SetCount and UpdateItems set the index to -2 when the contents may have changed.
TListItem* TCustomListView::VirtualItem(int index) {
  if (temp_->virtualIndex_ == index) return temp_;
  // The index is set before the handler runs, so a request for the same row from within OnData
  // returns the row as filled so far instead of calling the handler without end.
  temp_->virtualIndex_ = index;
  temp_->caption_.clear();
  // The change event is off while the row is emptied and filled, so the handler's additions raise
  // no changes. It is connected again afterwards. The fields are reset first, so whatever the
  // handler leaves out is blank and not taken from the previous row.
  temp_->subItems_->OnChange = nullptr;
  temp_->subItems_->Clear();
  temp_->imageIndex_ = -1;
  temp_->indent_ = 0;
  temp_->data_ = nullptr;
  // A list being torn down asks its owner for no rows: the owner may be gone.
  if (OnData && !TearingDown()) {
    // The handler may free the list view, and its row with it: no row then.
    const TFreedWatch self{this};
    OnData(this, temp_);
    if (self.Freed()) return nullptr;
  }
  temp_->subItems_->OnChange = TNotifyEvent(temp_, &TListItem::SubItemsChanged);
  return temp_;
}

void TCustomListView::UpdateItems(int first, int last) {
  // The cached row is dropped, so OnData is asked again when the window redraws the range, even
  // for the row asked for last.
  temp_->virtualIndex_ = -2;
  if (handle_) SendMessageA(handle_, LVM_REDRAWITEMS, static_cast<WPARAM>(first), last);
}

TListItem* TCustomListView::Selected() {
  if (!handle_) return nullptr;
  // Searching from -1 finds the first selected row; with several selected the others are not
  // reported here.
  int i = static_cast<int>(SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return i >= 0 ? items_->Item(i) : nullptr;
}

// Replaces the whole selection. A null item leaves nothing selected.
void TCustomListView::SetSelected(TListItem* item) {
  ClearSelection();
  if (item) item->SetSelected(true);
}

int TCustomListView::ItemIndex() {
  if (!handle_) return -1;
  return static_cast<int>(SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// An index outside the list, such as -1, only clears the selection. A valid one is both selected
// and focused.
void TCustomListView::SetItemIndex(int v) {
  ClearSelection();
  if (v < 0 || v >= items_->Count()) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(v), reinterpret_cast<LPARAM>(&it));
}

TListItem* TCustomListView::ItemFocused() {
  if (!handle_) return nullptr;
  int i = static_cast<int>(SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  return i >= 0 ? items_->Item(i) : nullptr;
}

// A null item takes the focus away from the row that has it.
void TCustomListView::SetItemFocused(TListItem* item) {
  if (item)
    item->SetFocused(true);
  else if (TListItem* f = ItemFocused())
    f->SetFocused(false);
}

int TCustomListView::SelCount() {
  if (!handle_) return 0;
  return static_cast<int>(SendMessageA(handle_, LVM_GETSELECTEDCOUNT, 0, 0));
}

void TCustomListView::SelectAll() {
  if (!multiSelect_) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED;
  it.state = LVIS_SELECTED;
  // The index -1 addresses all rows in a single message.
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

void TCustomListView::ClearSelection() {
  if (!handle_) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED;
  it.state = 0;
  SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

TListItem* TCustomListView::GetItemAt(int x, int y) {
  LVHITTESTINFO hi{};
  hi.pt = POINT{x, y};
  // The subitem test is used because the plain one does not tell which column was hit. It returns
  // -1 when the point is on no row.
  int i = static_cast<int>(SendMessageA(Handle(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
  if (i < 0 || !(hi.flags & LVHT_ONITEM)) return nullptr;
  // Without row select only the item's own column counts.
  if (!rowSelect_ && viewStyle_ == vsReport && hi.iSubItem != 0) return nullptr;
  return items_->Item(i);
}

TListItem* TCustomListView::TopItem() {
  if (!handle_ || items_->Count() == 0) return nullptr;
  int i = static_cast<int>(SendMessageA(handle_, LVM_GETTOPINDEX, 0, 0));
  // The top index is checked against the count, because Item raises an error for an index outside
  // the list.
  return i >= 0 && i < items_->Count() ? items_->Item(i) : nullptr;
}

int TCustomListView::VisibleRowCount() {
  return static_cast<int>(SendMessageA(Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
}

void TCustomListView::Scroll(int dx, int dy) { SendMessageA(Handle(), LVM_SCROLL, static_cast<WPARAM>(dx), dy); }

HWND TCustomListView::HeaderHandle() { return reinterpret_cast<HWND>(SendMessageA(Handle(), LVM_GETHEADER, 0, 0)); }

int TCustomListView::CompareItems(TListItem* a, TListItem* b) {
  if (OnCompare) {
    // The result starts at 0, so a handler that leaves it alone makes the two items equal.
    int r = 0;
    OnCompare(this, a, b, 0, r);
    return r;
  }
  // CompareStringA returns 1, 2 or 3 for less, equal and greater, so taking off 2 gives the -1, 0
  // and 1 that a sort expects. Case is ignored, and the user's locale sets the order.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a->caption_.c_str(), -1, b->caption_.c_str(), -1) - 2;
}

int CALLBACK TCustomListView::DefaultCompare(LPARAM a, LPARAM b, LPARAM self) {
  auto* lv = reinterpret_cast<TCustomListView*>(self);
  // Called from the window's own sort code, which an exception must not pass through. It is
  // reported here, and the pair counts as equal so that the sort can go on.
  try {
    return lv->CompareItems(reinterpret_cast<TListItem*>(a), reinterpret_cast<TListItem*>(b));
  } catch (...) {
    if (Application) Application->HandleException(lv);
    return 0;
  }
}

bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

// Sorts the items with the caller's function, or with DefaultCompare when none is given. A virtual
// list holds no items to sort and returns false.
bool TCustomListView::CustomSort(TLVCompare compare, LPARAM data) {
  if (ownerData_) return false;
  TLVCompare fn = compare ? compare : &TCustomListView::DefaultCompare;
  // The third argument of the compare function depends on which one is used: the caller's data for
  // its own function, this list view for DefaultCompare.
  LPARAM arg = compare ? data : reinterpret_cast<LPARAM>(this);
  if (!handle_) {
    // Without a window the vector is sorted directly with the same function, given the items'
    // addresses just as the window would pass them. CreateWnd later inserts the rows in this
    // order.
    std::stable_sort(items_->items_.begin(), items_->items_.end(), [&](TListItem* a, TListItem* b) {
      return fn(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), arg) < 0;
    });
    return true;
  }
  bool ok = SendMessageA(handle_, LVM_SORTITEMS, static_cast<WPARAM>(arg), reinterpret_cast<LPARAM>(fn)) != 0;
  // The window has sorted only its own rows, so the list must take over their new order. Otherwise
  // indexes in items_ would point at other rows than those on the screen.
  SyncItemOrder();
  return ok;
}

// Rebuilds items_ from the addresses the window keeps with its rows. If the counts differ the old
// list stays, so that no item drops out of it and is never freed.
void TCustomListView::SyncItemOrder() {
  int n = static_cast<int>(SendMessageA(handle_, LVM_GETITEMCOUNT, 0, 0));
  std::vector<TListItem*> order;
  order.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageA(handle_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    order.push_back(reinterpret_cast<TListItem*>(it.lParam));
  }
  if (order.size() == items_->items_.size()) items_->items_ = order;
}

LRESULT TCustomListView::CustomDraw(NMLVCUSTOMDRAW* cd) {
  // Nor does it let its owner draw.
  if (TearingDown()) return CDRF_DODEFAULT;
  DWORD stage = cd->nmcd.dwDrawStage;
  if (stage == CDDS_PREPAINT) {
    bool defaultDraw = true;
    if (OnCustomDraw) {
      // The handler may free this list view, and its canvas with it.
      const TFreedWatch self{this};
      TCanvasOnDC onDC(canvas_, cd->nmcd.hdc, nullptr);
      OnCustomDraw(this, cd->nmcd.rc, defaultDraw);
      if (self.Freed()) {
        // The canvas went with the list view, so the helper must not touch it again when it leaves
        // the scope.
        onDC.Forget();
        return CDRF_SKIPDEFAULT;
      }
    }
    if (!defaultDraw) return CDRF_SKIPDEFAULT;
    // The window sends the stages for single rows only if asked to here, so without either row
    // handler they cost nothing.
    return (OnCustomDrawItem || OnCustomDrawSubItem) ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
  }
  bool item = stage == CDDS_ITEMPREPAINT;
  bool sub = stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM);
  if (!item && !sub) return CDRF_DODEFAULT;
  int index = static_cast<int>(cd->nmcd.dwItemSpec);
  // The row in the notification may be out of step with the list; drawing is then left to the
  // window, as Item would raise an error.
  if (index < 0 || index >= items_->Count()) return CDRF_DODEFAULT;
  // Asking a virtual list's owner for the row may free the list view.
  const TFreedWatch self{this};
  TListItem* li = items_->Item(index);
  if (self.Freed()) return CDRF_DODEFAULT;
  TCustomDrawState state = cd->nmcd.uItemState;
  bool defaultDraw = true;
  // The handler sets colours and font on the canvas; they go to the window.
  LRESULT result = CDRF_DODEFAULT;
  HFONT newFont = nullptr;
  {
    TCanvasOnDC onDC(canvas_, cd->nmcd.hdc, font_, color_);
    // These values are noted after the canvas has been given the list's font and colour, so a
    // later difference can only come from the handler.
    HFONT before = canvas_->Font()->Handle();
    TColor textBefore = canvas_->Font()->Color();
    TColor backBefore = canvas_->Brush()->Color();
    if (item && OnCustomDrawItem) OnCustomDrawItem(this, li, state, defaultDraw);
    if (sub && OnCustomDrawSubItem) OnCustomDrawSubItem(this, li, cd->iSubItem, state, defaultDraw);
    if (self.Freed()) {
      onDC.Forget();
      return CDRF_SKIPDEFAULT;
    }
    // Only what the handler changed goes to the window, so that selected
    // rows keep the highlight colours otherwise.
    if (canvas_->Font()->Color() != textBefore) cd->clrText = ColorToRGB(canvas_->Font()->Color());
    if (canvas_->Brush()->Color() != backBefore) cd->clrTextBk = ColorToRGB(canvas_->Brush()->Color());
    if (canvas_->Font()->Handle() != before) newFont = canvas_->Font()->Handle();
  }
  // The canvas has let go of the DC; the font stays alive in the canvas
  // until the window has drawn the row.
  if (newFont) {
    // The new font is selected into the DC, and CDRF_NEWFONT tells the window to draw and measure
    // with it.
    SelectObject(cd->nmcd.hdc, newFont);
    result |= CDRF_NEWFONT;
  }
  if (!defaultDraw) return CDRF_SKIPDEFAULT;
  // Stages for the single columns are requested row by row, and only when there is a handler for
  // them.
  if (item && OnCustomDrawSubItem) result |= CDRF_NOTIFYSUBITEMDRAW;
  return result;
}

void TCustomListView::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  switch (hdr->code) {
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
      // The two forms differ only in the text buffer's type.
      auto* di = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
      int index = di->item.iItem;
      if (index < 0 || index >= items_->Count()) break;
      // The owner asked for a virtual row may free the list view.
      const TFreedWatch self{this};
      // An ordinary row carries its item's address, so no search is needed. A virtual row has none
      // and is filled through OnData.
      TListItem* li = ownerData_ ? VirtualItem(index) : reinterpret_cast<TListItem*>(di->item.lParam);
      if (self.Freed()) return;
      if (!li) li = items_->Item(index);
      if (di->item.mask & LVIF_TEXT) {
        int sub = di->item.iSubItem;
        // Column 0 is the caption and column n is sub-item n - 1, so column 3 reads sub-item 2. A
        // row with fewer texts than columns shows empty cells.
        const AnsiString text = sub == 0                             ? li->caption_
                                : sub - 1 < li->subItems_->Count() ? li->subItems_->Get(sub - 1)
                                                                   : AnsiString();
        if (hdr->code == LVN_GETDISPINFOW)
          CopyText(reinterpret_cast<NMLVDISPINFOW*>(m.LParam)->item.pszText, di->item.cchTextMax, text);
        else
          CopyText(di->item.pszText, di->item.cchTextMax, text);
      }
      if (di->item.mask & LVIF_IMAGE)
        di->item.iImage = di->item.iSubItem == 0 ? li->imageIndex_ : li->SubItemImages(di->item.iSubItem - 1);
      if ((di->item.mask & LVIF_INDENT) && di->item.iSubItem == 0) di->item.iIndent = li->indent_;
      break;
    }
    case NM_CUSTOMDRAW:
      m.Result = CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(m.LParam));
      break;
    case LVN_COLUMNCLICK: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
      if (OnColumnClick && nm->iSubItem >= 0 && nm->iSubItem < columns_->Count())
        OnColumnClick(this, columns_->Items(nm->iSubItem));
      break;
    }
    case NM_CLICK:
    case NM_RCLICK:
      // Both buttons arrive here, but only the left one raises Click.
      if (hdr->code == NM_CLICK) Click();
      break;
    case NM_DBLCLK:
      DblClick();
      break;
    case LVN_BEGINLABELEDITA:
    case LVN_BEGINLABELEDITW: {
      auto* di = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
      bool allow = !readOnly_;
      if (di->item.iItem >= 0 && di->item.iItem < items_->Count() && OnEditing) {
        const TFreedWatch self{this};
        TListItem* li = items_->Item(di->item.iItem);
        if (self.Freed()) return;
        OnEditing(this, li, allow);
      }
      // The meaning is turned round: TRUE tells the window to refuse the edit, so the answer is
      // FALSE when editing is allowed.
      m.Result = allow ? FALSE : TRUE;
      break;
    }
    case LVN_ENDLABELEDITA:
    case LVN_ENDLABELEDITW: {
      auto* di = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
      // A null text means that the user cancelled the edit, and nothing is changed then.
      if (di->item.pszText && di->item.iItem >= 0 && di->item.iItem < items_->Count()) {
        // The handler (and a virtual list's owner asked for the row) may free
        // this list view and its items.
        const TFreedWatch self{this};
        TListItem* li = items_->Item(di->item.iItem);
        if (self.Freed()) return;
        AnsiString s = NotifiedText(hdr, di->item.pszText);
        if (OnEdited) OnEdited(this, li, s);
        if (self.Freed()) return;
        // SetCaption redraws the row and may sort the list. A virtual list keeps no captions, so
        // its owner has to store the new text in OnEdited.
        if (!ownerData_) li->SetCaption(s);
      }
      m.Result = FALSE;  // the texts are ours; the window asks for them again
      break;
    }
    case LVN_ITEMCHANGED: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
      if (!(nm->uChanged & LVIF_STATE)) break;
      if (TearingDown()) break;
      const TFreedWatch self{this};
      // An index of -1 stands for all rows at once, so the handlers may be given a null item.
      TListItem* li = nm->iItem >= 0 && nm->iItem < items_->Count() ? items_->Item(nm->iItem) : nullptr;
      if (self.Freed()) return;
      if (OnChange) OnChange(this, li, ctState);
      if (self.Freed()) return;
      // The exclusive or leaves the bits that differ, so OnSelectItem is called only when the
      // selection itself changed. From none to selected and focused it is called with true; when
      // only the focus moves it is not called.
      if (OnSelectItem && ((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED))
        OnSelectItem(this, li, (nm->uNewState & LVIS_SELECTED) != 0);
      break;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW:
      // The answer -1 means no match, so finding a row by typing leads nowhere in a virtual list.
      m.Result = -1;
      break;
    default:
      break;
  }
}

}  // namespace kelnor
