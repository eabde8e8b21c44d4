// THtmlListView: life cycle, settings objects, delimited-file loading, cell
// access, moving items and the clipboard.
#include "listview/HtmlListView.h"

#include <uxtheme.h>

#include <algorithm>

#include "framework/base/Guards.h"
#include "listview/PictureWorker.h"
#include "framework/base/IniFiles.h"
#include "framework/base/Registry.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Clipbrd.h"

namespace kelnor {

// ---- Settings objects -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TColumnSize, TPersistent)

void TColumnSize::SetStretch(bool v) {
  stretch_ = v;
  // Switching the option off leaves the widths as they are, because StretchLastColumn returns at
  // once when it is not set.
  if (owner_ && !owner_->loading_ && !owner_->IsLoading()) owner_->StretchLastColumn();
}

KELNOR_IMPLEMENT(TDetails, TPersistent)

TDetails::TDetails(THtmlListView* owner) : owner_(owner) {
  font_ = new TFont();
  // The colour is set before the handler is attached, so construction triggers no repaint.
  font_->SetColor(clBlue);
  font_->OnChange = TNotifyEvent(this, &TDetails::Changed);
}

TDetails::~TDetails() { delete font_; }

void TDetails::Changed(TObject*) {
  // Before the list has a window there is nothing to redraw; the new values are picked up by the
  // first paint.
  if (owner_ && owner_->HandleAllocated()) owner_->Invalidate();
}

void TDetails::SetVisible(bool v) { visible_ = v; Changed(); }
void TDetails::SetColumn(int v) { if (v >= 0) { column_ = v; Changed(); } }
void TDetails::SetHeight(int v) { if (v >= 0) { height_ = v; Changed(); } }
void TDetails::SetIndent(int v) { indent_ = v; Changed(); }
void TDetails::SetSplitLine(bool v) { splitLine_ = v; Changed(); }

KELNOR_IMPLEMENT(TProgressSettings, TPersistent)

void TProgressSettings::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TProgressSettings*>(source)) {
    // The fields are copied directly rather than through setters, so the list is notified once for
    // the whole set.
    colorTo_ = p->colorTo_;
    fontColorTo_ = p->fontColorTo_;
    colorFrom_ = p->colorFrom_;
    fontColorFrom_ = p->fontColorFrom_;
    showValue_ = p->showValue_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

KELNOR_IMPLEMENT(TPrintsettings, TPersistent)

TPrintsettings::TPrintsettings() : Font(new TFont()), HeaderFont(new TFont()), FooterFont(new TFont()) {}

TPrintsettings::~TPrintsettings() {
  delete Font;
  delete HeaderFont;
  delete FooterFont;
}

KELNOR_IMPLEMENT(THTMLSettings, TPersistent)

KELNOR_IMPLEMENT(TFileStringList, TStringList)

AnsiString TFileStringList::ReadLine() {
  // A blank line also reads as an empty string, so callers have to test AtEnd to recognise the
  // end.
  if (AtEnd()) return AnsiString();
  return Get(pos_++);
}

// ---- THtmlListView --------------------------------------------------------------------------

KELNOR_IMPLEMENT(THtmlListView, TCustomListView)

namespace {
// Answers the file version of the common controls with the major number in the high word and the
// minor in the low one, or -1 when it cannot be read. Version 5.82 gives 5 * 65536 + 82 = 327762,
// so versions can be compared as plain integers.
int ComCtlVersion() {
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeA("comctl32.dll", &dummy);
  if (!size) return -1;
  std::vector<char> buf(size);
  if (!GetFileVersionInfoA("comctl32.dll", 0, size, buf.data())) return -1;
  VS_FIXEDFILEINFO* fi = nullptr;
  UINT len = 0;
  // The pointer received lies inside buf, so it is valid only while buf exists.
  if (!VerQueryValueA(buf.data(), "\\", reinterpret_cast<void**>(&fi), &len) || !fi) return -1;
  return static_cast<int>(fi->dwFileVersionMS);
}
}  // namespace

// Creates the helper objects, which the list owns, and wires their change events to the window. No
// window exists yet at this point, so each handler tests for one before it sends or repaints;
// CreateWnd later applies what was set in the meantime.
THtmlListView::THtmlListView(TComponent* owner) : TCustomListView(owner) {
  drawCanvas_ = new TCanvas();
  printSettings_ = new TPrintsettings();
  printSettings_->Font->SetName("MS Sans Serif");
  printSettings_->Font->SetHeight(-11);
  printSettings_->HeaderFont->SetName("MS Sans Serif");
  printSettings_->HeaderFont->SetHeight(-11);
  htmlSettings_ = new THTMLSettings();
  pictureCache_ = new THTMLPictureCache();
  // The callback captures this object, so the returned registration is kept for the destructor to
  // remove.
  pictureListener_ = AddListPictureListener([this] {
    if (HandleAllocated()) Invalidate();
  });
  wallpaper_ = new TBitmap();
  wallpaper_->OnChange = TNotifyEvent([this](TObject*) {
    // Loading or clearing the wallpaper also changes how text backgrounds are drawn, so that is
    // updated before the repaint.
    ApplyBackground();
    if (HandleAllocated()) Invalidate();
  });
  scrollHintWindow_ = new THintWindow(nullptr);
  columnSize_ = new TColumnSize(this);
  sortUpGlyph_ = new TBitmap();
  sortDownGlyph_ = new TBitmap();
  checkTrueGlyph_ = new TBitmap();
  checkFalseGlyph_ = new TBitmap();
  headerFont_ = new TFont();
  headerFont_->OnChange = TNotifyEvent([this](TObject*) {
    if (HandleAllocated() && HeaderHandle()) SendMessageA(HeaderHandle(), WM_SETFONT, (WPARAM)headerFont_->Handle(), TRUE);
  });
  headerDrawFont_ = new TFont();
  detailView_ = new TDetails(this);
  progressSettings_ = new TProgressSettings();
  progressSettings_->OnChange = TNotifyEvent([this](TObject*) {
    if (HandleAllocated()) Invalidate();
  });
  commonControlsVersion_ = ComCtlVersion();
  // The program's own hand; a program that carries none gets a copy of the
  // system's (the cursor list owns and later frees what it is given).
  // Screen answers an unknown number with the arrow, so the list is not
  // asked whether the number is taken.
  if (Screen) {
    HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(crURLCursor));
    if (!hand) hand = CopyCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));
    if (hand) Screen->SetCursors(crURLCursor, hand);
  }
}

// The order matters. The picture listener goes first because it captures this object, widths are
// saved while the columns still exist, and the window is destroyed before the fonts, bitmaps and
// settings that its message handling may use. The header images and the picture container are not
// deleted, as they belong to others.
THtmlListView::~THtmlListView() {
  RemoveListPictureListener(pictureListener_);
  try {
    // Nothing may escape from here, since an exception leaving a destructor ends the program.
    SaveColumnSizes();
  } catch (...) {
    // Widths that cannot be written are lost; the view still goes.
  }
  DestroyHandle();
  // DestroyWnd normally has deleted this already and cleared the pointer; deleting null does
  // nothing.
  delete richEdit_;
  richEdit_ = nullptr;
  delete drawCanvas_;
  delete printSettings_;
  delete htmlSettings_;
  delete pictureCache_;
  delete wallpaper_;
  delete scrollHintWindow_;
  delete columnSize_;
  delete sortUpGlyph_;
  delete sortDownGlyph_;
  delete checkTrueGlyph_;
  delete checkFalseGlyph_;
  delete headerFont_;
  delete headerDrawFont_;
  delete detailView_;
  delete progressSettings_;
}

void THtmlListView::CreateParams(TCreateParams& p) {
  TCustomListView::CreateParams(p);
  // The style is part of the window's creation, which is why SetOwnerDraw recreates the window to
  // change it.
  if (ownerDraw_) p.Style |= LVS_OWNERDRAWFIXED;
}

void THtmlListView::CreateWnd() {
  // The list is made inside its parent's window only: without one there is
  // nothing to place it in yet, and the parent makes it with its own.
  if (Parent() ? !Parent()->HandleAllocated() : !ParentWindow()) return;
  // From here on a new window exists with default settings, so the stored ones are applied to it
  // again. This holds for the first creation and for each later recreation.
  TCustomListView::CreateWnd();
  if (HWND h = HeaderHandle(); h && headerImages_)
    SendMessageA(h, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(headerImages_->Handle()));
  hoverTime_ = static_cast<int>(SendMessageA(handle_, LVM_GETHOVERTIME, 0, 0));
  filterTimeOut_ = 500;
  // The value -1 means that no timer runs. It stays so when SetTimer fails, and DestroyWnd then
  // has nothing to stop.
  if (scrollTimer_ == -1) scrollTimer_ = SetTimer(handle_, ScrollTimerId, 300, nullptr) ? ScrollTimerId : -1;
  int h = itemHeight_;
  // SetItemHeight ignores a value equal to the stored one, so the stored one is first put off by
  // one. With a height of 20 the field becomes 21, and the call with 20 then goes through and has
  // an owner-drawn list measure its items.
  itemHeight_ = h + 1;
  SetItemHeight(h);
  ApplyListExStyle();
  ApplyBackground();
  ApplyHeaderStyle();
  if (headerOwnerDraw_) ApplyHeaderOwnerDraw();
  if (sortColumn_ >= 0 && sortShow_) SetSortGlyph(sortColumn_, true);
}

void THtmlListView::DestroyWnd() {
  if (handle_ && scrollTimer_ != -1) KillTimer(handle_, ScrollTimerId);
  // Reset so that the next CreateWnd starts a timer for the new window.
  scrollTimer_ = -1;
  if (richEdit_) {
    delete richEdit_;
    richEdit_ = nullptr;
  }
  TCustomListView::DestroyWnd();
}

void THtmlListView::Loaded() {
  TCustomListView::Loaded();
  // Must come before the stretch below, which does nothing while this flag is set.
  loading_ = false;
  normalCursor_ = Cursor();
  if (HandleAllocated()) {
    NudgeHeight();
    ApplyBackground();
    SetHeaderHeight(headerHeight_);
    bool od = headerOwnerDraw_;
    // Set to the opposite and back, so the header goes through a real change and ends with the
    // value it had.
    SetHeaderOwnerDraw(!od);
    SetHeaderOwnerDraw(od);
    RefreshHeaderFormats();
    StretchLastColumn();
    for (int i = 0; i < Columns()->Count(); ++i) {
      int w = Columns()->Items(i)->Width();
      // Each width is moved by one and restored, for instance 100, 101, 100, so that the column
      // passes through an actual change of size.
      Columns()->Items(i)->SetWidth(w + 1);
      Columns()->Items(i)->SetWidth(w);
    }
  }
}

void THtmlListView::Notification(TComponent* c, TOperation op) {
  TCustomListView::Notification(c, op);
  if (op != opRemove) return;
  // These objects belong to others and are being destroyed, so the pointers are only dropped,
  // never deleted.
  if (c == headerImages_) headerImages_ = nullptr;
  if (c == pictureContainer_) pictureContainer_ = nullptr;
}

void THtmlListView::SetPictureContainer(TPictureContainer* v) {
  if (v == pictureContainer_) return;
  // The old container no longer needs to announce its end to this list, while the new one must,
  // because Notification clears the pointer when it goes.
  if (pictureContainer_) pictureContainer_->RemoveFreeNotification(this);
  pictureContainer_ = v;
  if (v) v->FreeNotification(this);
  if (HandleAllocated()) Invalidate();
}

void THtmlListView::SetHeaderImages(TCustomImageList* v) {
  if (v == headerImages_) return;
  if (headerImages_) headerImages_->RemoveFreeNotification(this);
  headerImages_ = v;
  if (v) v->FreeNotification(this);
  if (HandleAllocated())
    if (HWND h = HeaderHandle()) SendMessageA(h, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void THtmlListView::SetOwnerDraw(bool v) {
  if (v == ownerDraw_) return;
  ownerDraw_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void THtmlListView::SetItemHeight(int v) {
  // Values of zero or less are ignored, and an unchanged height causes no new measuring.
  if (v <= 0 || v == itemHeight_) return;
  itemHeight_ = v;
  if (ownerDraw_) NudgeHeight();
}

void THtmlListView::NudgeHeight() {
  // The list measures owner-drawn items again when its height changes.
  if (!HandleAllocated()) return;
  RECT r;
  GetWindowRect(handle_, &r);
  // Only the size is changed and then restored; the flags keep position, stacking order and
  // activation as they were. Two calls are needed because setting the present size again would be
  // no change.
  int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(handle_, nullptr, 0, 0, w, h + 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(handle_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void THtmlListView::SetVAlignment(TVAlignment v) {
  vAlignment_ = v;
  vAlignFlag_ = v == vtaTop ? DT_TOP : v == vtaBottom ? DT_BOTTOM : DT_VCENTER;
  if (HandleAllocated()) Invalidate();
}

void THtmlListView::SetSubImages(bool v) {
  subImages_ = v;
  ApplyListExStyle();
}

void THtmlListView::SetCheckboxes(bool v) {
  checkboxes_ = v;
  ApplyListExStyle();
}

void THtmlListView::ApplyListExStyle() {
  if (!HandleAllocated()) return;
  // The message alters only the styles named in the mask. Info tips are named here but never set
  // below, which switches them off, while extended styles outside the mask stay as they are.
  DWORD mask = LVS_EX_HEADERDRAGDROP | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_INFOTIP;
  DWORD ex = 0;
  if (headerDragDrop_) ex |= LVS_EX_HEADERDRAGDROP;
  if (subImages_) ex |= LVS_EX_SUBITEMIMAGES;
  if (checkboxes_) ex |= LVS_EX_CHECKBOXES;
  // The list's own info tips stay off: AutoHint shows cell hints.
  SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, ex);
  if (hoverTime_ > 0) SendMessageA(handle_, LVM_SETHOVERTIME, 0, hoverTime_);
}

bool THtmlListView::ItemChecked(int index) {
  if (!HandleAllocated()) return false;
  UINT st = static_cast<UINT>(SendMessageA(handle_, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
  // The check box state is the state image number in bits 12 to 15: 1 is unchecked and 2 is
  // checked. A state of 0x2000 shifted by 12 gives 2. Without check boxes the number is 0, which
  // reads as unchecked.
  return ((st & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void THtmlListView::SetItemChecked(int index, bool v) {
  LVITEMA it{};
  // The mask limits the change to the state image, so selection and focus are kept. An index of -1
  // would address every item, as the list control defines it.
  it.stateMask = LVIS_STATEIMAGEMASK;
  it.state = INDEXTOSTATEIMAGEMASK(v ? 2 : 1);
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
}

void THtmlListView::ApplyBackground() {
  if (!HandleAllocated()) return;
  // Text drawn by the list itself gets no background of its own over the
  // wallpaper; without one it sits on the control colour.
  COLORREF bk = wallpaper_->Empty() ? ColorToRGB(Color()) : CLR_NONE;
  SendMessageA(handle_, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(bk));
}

bool THtmlListView::PaintWallpaper(HDC dc, const RECT& rect) {
  // False tells the caller that nothing was painted and the background is still to be filled.
  if (wallpaper_->Empty()) return false;
  int w = wallpaper_->Width(), h = wallpaper_->Height();
  HDC src = wallpaper_->Canvas()->Handle();
  // Tiles are anchored at the client origin, so every part of the list
  // paints the same pattern whatever rectangle is asked for.
  for (int y = rect.top - ((rect.top % h) + h) % h; y < rect.bottom; y += h)
    for (int x = rect.left - ((rect.left % w) + w) % w; x < rect.right; x += w) {
      // Cuts the tile to the requested rectangle. With tiles 64 wide and a left edge of 100, the
      // first tile starts at 64, so drawing begins at 100 with source column 36. With a left edge
      // of -10 the remainder is made positive, 54, the tile starts at -64, and source column 54
      // comes first.
      int x0 = std::max(x, static_cast<int>(rect.left)), y0 = std::max(y, static_cast<int>(rect.top));
      int x1 = std::min(x + w, static_cast<int>(rect.right)), y1 = std::min(y + h, static_cast<int>(rect.bottom));
      BitBlt(dc, x0, y0, x1 - x0, y1 - y0, src, x0 - x, y0 - y, SRCCOPY);
    }
  return true;
}

void THtmlListView::SetHoverTime(int v) {
  hoverTime_ = v;
  if (HandleAllocated() && v > 0) SendMessageA(handle_, LVM_SETHOVERTIME, 0, v);
}

// ---- Loading --------------------------------------------------------------------------------

namespace {

// The first lone occurrence of ch: one not next to another ch, except that
// the last position always counts. npos when none.
size_t LonePos(const AnsiString& s, char ch) {
  // In a,,b,c the commas at 1 and 2 touch each other and are passed over, so the answer is 4. In
  // a,, the comma at 2 is returned, because it is the last character.
  for (size_t p = 0; p < s.size(); ++p) {
    if (s[p] != ch) continue;
    if (p + 1 == s.size()) return p;
    if (s[p + 1] != ch && (p == 0 || s[p - 1] != ch)) return p;
  }
  return AnsiString::npos;
}

int CountLone(AnsiString s, char ch) {
  // Works on its own copy, which it shortens after each match. The text a,b,,c counts 1: after the
  // first comma is cut away, only the doubled pair remains.
  int n = 0;
  for (size_t p; (p = LonePos(s, ch)) != AnsiString::npos;) {
    ++n;
    s.erase(0, p + 1);
  }
  return n;
}

// Removes one leading and then one trailing double quote.
AnsiString Unquote(AnsiString s) {
  // The two ends are handled independently, so an unpaired quote is removed too. For a text of one
  // single quote the first step leaves nothing, which the second has to test for.
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

void DropThroughDelimiter(AnsiString& rest, char delim) {
  // Also discards whatever stands between a closing quote and the delimiter: after "a" has been
  // taken from "a" x,b the rest is x,b with a leading space, and b remains. Without a delimiter
  // the line is used up, which ends the callers' loops.
  size_t d = rest.find(delim);
  if (d == AnsiString::npos)
    rest.clear();
  else
    rest.erase(0, d + 1);
}

}  // namespace

// Reads the whole file first, settles the delimiter, then turns each line into an item, the first
// one optionally into column captions. Each field is taken from the front of the remaining line,
// which shrinks until no delimiter is left; what then remains is the last field.
void THtmlListView::ReadDelimitedFile(const AnsiString& fileName, bool append) {
  TFileStringList lines;
  lines.LoadFromFile(fileName);  // raises before anything changes

  char delim = delimiter_;
  if (delim == 0) {
    lines.ResetPosition();
    AnsiString l1 = lines.ReadLine();
    AnsiString l2 = lines.AtEnd() ? AnsiString() : lines.ReadLine();
    lines.ResetPosition();
    int best = 0;
    for (char cand : {',', ';', '#', '\t', '|'}) {
      int c1 = CountLone(l1, cand), c2 = CountLone(l2, cand);
      // A candidate has to occur equally often in the first two lines and more often than the best
      // so far, so ties go to the earlier one. For a;b;c and 1;2;3 the comma counts 0 and the
      // semicolon 2, so the semicolon wins. A file of one line never matches, as its second line
      // counts 0.
      if (c1 == c2 && c1 > best) {
        best = c1;
        delimiter_ = cand;
      }
    }
    // The comma fallback is not stored, so the next load tries to detect the delimiter again; a
    // detected one is stored and reused.
    delim = delimiter_ ? delimiter_ : ',';
  }

  {
    TUpdateGuard update(Items());
    loading_ = true;
    // The flag is reset even when an exception leaves this block. The block also has to end before
    // StretchLastColumn, which would otherwise return without doing anything.
    auto loaded = ScopeExit([this] { loading_ = false; });
    bool header = loadHeader_ && !append;
    // The old columns go as well, because the header line builds them anew.
    if (header) Clear();
    lines.ResetPosition();
    while (!lines.AtEnd()) {
      AnsiString rest = lines.ReadLine();
      if (header) {
        header = false;
        int i = 0;
        // Adds columns until the index exists, so a field with an empty caption still takes up its
        // place.
        auto column = [&](int index) {
          while (Columns()->Count() <= index) Columns()->Add();
          return Columns()->Items(index);
        };
        while (rest.find(delim) != AnsiString::npos) {
          TListColumn* col = column(i);
          if (!rest.empty() && rest[0] == '"') {
            rest.erase(0, 1);
            // A delimiter inside quotes is not seen as one, because the search goes for the
            // closing quote first. If there is none, the column keeps its empty caption and the
            // text up to the next delimiter is skipped.
            size_t q = LonePos(rest, '"');
            if (q != AnsiString::npos) {
              col->SetCaption(rest.substr(0, q));
              rest.erase(0, q + 1);
            }
          } else {
            col->SetCaption(rest.substr(0, rest.find(delim)));
          }
          DropThroughDelimiter(rest, delim);
          ++i;
        }
        AnsiString last = Unquote(rest);
        // An empty last field makes no column, so a header ending in a delimiter has none extra.
        if (!last.empty()) column(i)->SetCaption(last);
        continue;
      }
      // Added before the line is looked at, so a blank line also becomes an item.
      TListItem* item = Items()->Add();
      item->SetImageIndex(-1);
      int i = 0;
      // The first field is the caption and the others are appended as subitems. Every field
      // therefore has to be stored, even an empty one, or those after it would move one column to
      // the left.
      auto store = [&](const AnsiString& text) {
        if (i == 0)
          item->SetCaption(text);
        else
          item->SubItems()->Add(text);
      };
      while (rest.find(delim) != AnsiString::npos) {
        if (!rest.empty() && rest[0] == '"') {
          rest.erase(0, 1);
          // For 1,"a,b",c the second pass holds a,b",c once the opening quote is gone. The closing
          // quote is at 3, so a,b is stored, and dropping through the delimiter leaves c for the
          // last field.
          size_t q = LonePos(rest, '"');
          if (q != AnsiString::npos) {
            store(rest.substr(0, q));
            rest.erase(0, q + 1);
          } else {
            store(AnsiString());  // no partner: an empty field
          }
        } else {
          if (i >= 1 && Columns()->Count() < i + 2) Columns()->Add();
          store(rest.substr(0, rest.find(delim)));
        }
        DropThroughDelimiter(rest, delim);
        ++i;
      }
      // Nothing left means that the line ended in a delimiter or with a quoted field already
      // stored, so no further subitem is added.
      if (!rest.empty()) {
        AnsiString last = Unquote(rest);
        if (!last.empty() || i > 0) store(last);
      }
    }
  }
  StretchLastColumn();
}

void THtmlListView::Clear() {
  Items()->Clear();
  Columns()->Clear();
}

// ---- Cells ----------------------------------------------------------------------------------

AnsiString THtmlListView::CellText(int column, int item) {
  // An item or subitem that does not exist reads as empty text, so rows may be shorter than the
  // column list.
  if (item < 0 || item >= Items()->Count()) return AnsiString();
  TListItem* li = Items()->Item(item);
  if (column == 0) return li->Caption();
  if (column - 1 < li->SubItems()->Count()) return li->SubItems()->Get(column - 1);
  return AnsiString();
}

void THtmlListView::SetCellText(int column, int item, const AnsiString& text) {
  if (item < 0 || item >= Items()->Count() || column < 0) return;
  TListItem* li = Items()->Item(item);
  if (column == 0) {
    li->SetCaption(text);
    return;
  }
  while (li->SubItems()->Count() < column) li->SubItems()->Add(AnsiString());
  // Column 0 is the caption, so subitems are numbered one lower. Writing column 3 of a row with
  // one subitem first adds two empty ones and then fills the one at index 2.
  li->SubItems()->Put(column - 1, text);
}

void THtmlListView::CellAt(int x, int y, int& item, int& column) {
  // Both stay -1 when there is no window or the point is not on an item, so callers can test
  // either.
  item = column = -1;
  if (!HandleAllocated()) return;
  LVHITTESTINFO hi{};
  hi.pt = POINT{x, y};
  int i = static_cast<int>(SendMessageA(handle_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
  if (i < 0 || !(hi.flags & LVHT_ONITEM)) return;
  item = i;
  column = hi.iSubItem;
}

// Moves by copying, deleting and inserting. The target index counts after the removal: moving
// index 1 to 3 in A B C D E first leaves A C D E and then gives A C D B E. A target that is
// negative or past the end appends the item.
void THtmlListView::MoveItem(int fromIndex, int toIndex) {
  if (fromIndex < 0 || fromIndex >= Items()->Count()) return;
  TListItem* src = Items()->Item(fromIndex);
  // Everything is taken over before the deletion, because src is no longer valid afterwards.
  AnsiString caption = src->Caption();
  TStringList subs;
  subs.Assign(src->SubItems());
  int image = src->ImageIndex();
  int indent = src->Indent();
  std::vector<int> subImages;
  for (int i = 0; i < subs.Count(); ++i) subImages.push_back(src->SubItemImages(i));
  void* data = src->Data();
  bool selected = src->Selected();
  // The check mark is kept by the list window and not by the item object, so it has to be asked
  // for while the old index is still right.
  bool checked = checkboxes_ && ItemChecked(fromIndex);
  Items()->Delete(fromIndex);
  TListItem* copy = toIndex < 0 || toIndex > Items()->Count() ? Items()->Add() : Items()->Insert(toIndex);
  copy->SetCaption(caption);
  copy->SubItems()->Assign(&subs);
  copy->SetImageIndex(image);
  copy->SetIndent(indent);
  for (int i = 0; i < static_cast<int>(subImages.size()); ++i) copy->SetSubItemImages(i, subImages[i]);
  copy->SetData(data);
  // Asked of the new item, since toIndex is not its position when it was appended.
  int at = copy->Index();
  if (HandleAllocated()) {
    copy->SetSelected(selected);
    if (checkboxes_) SetItemChecked(at, checked);
    copy->SetFocused(true);
  }
}

void THtmlListView::DeleteItems(bool selectedOnly) {
  Items()->BeginUpdate();
  // Runs from the end, so a deletion does not shift the items still to be visited.
  for (int i = Items()->Count() - 1; i >= 0; --i)
    if (!selectedOnly || Items()->Item(i)->Selected()) Items()->Delete(i);
  Items()->EndUpdate();
}

void THtmlListView::CopyToClipboard(bool selectedOnly) {
  AnsiString text;
  if ((subItemSelect_ || subItemEdit_) && selectedOnly) {
    // With cell selection or editing on, only the current cell of the selected row is copied. If
    // no row is selected, the clipboard receives empty text.
    if (TListItem* sel = Selected()) text = CellText(currentSubItem_, sel->Index());
    Clipboard()->SetAsText(text);
    return;
  }
  for (int i = 0; i < Items()->Count(); ++i) {
    TListItem* li = Items()->Item(i);
    if (selectedOnly && !li->Selected()) continue;
    // Each item becomes one line with its cells separated by tabs, such as A, tab, 1, tab, 2, and
    // ended by CR LF. PasteFromClipboard splits lines of this form again.
    text += li->Caption();
    for (int k = 0; k < li->SubItems()->Count(); ++k) text += "\t" + li->SubItems()->Get(k);
    text += "\r\n";
  }
  Clipboard()->SetAsText(text);
}

void THtmlListView::CutToClipboard() {
  CopyToClipboard(false);
  DeleteItems(false);
}

void THtmlListView::PasteFromClipboard() {
  if (!Clipboard()->HasFormat(CF_TEXT)) return;
  AnsiString text = Clipboard()->AsText();
  if (text.empty()) return;
  if (subItemSelect_ || subItemEdit_) {
    // In cell mode the whole text goes into the current cell, without being split at tabs or line
    // ends.
    if (TListItem* sel = Selected()) SetCellText(currentSubItem_, sel->Index(), text);
    return;
  }
  TListItem* last = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t cr = text.find('\r', start);
    if (cr == AnsiString::npos) break;  // only CR-ended lines become items
    AnsiString line = text.substr(start, cr - start);
    start = cr + 1;
    // The LF is optional, so text with bare CR line ends is read too.
    if (start < text.size() && text[start] == '\n') ++start;
    std::vector<AnsiString> fields;
    size_t p = 0;
    for (;;) {
      size_t t = line.find('\t', p);
      // Empty fields are kept, so A, two tabs and B give three fields. Even an empty line yields
      // one field, which makes fields[0] below valid.
      fields.push_back(line.substr(p, t == AnsiString::npos ? AnsiString::npos : t - p));
      if (t == AnsiString::npos) break;
      p = t + 1;
    }
    while (Columns()->Count() < static_cast<int>(fields.size())) Columns()->Add();
    last = Items()->Add();
    last->SetCaption(fields[0]);
    for (size_t k = 1; k < fields.size(); ++k) last->SubItems()->Add(fields[k]);
    if (HandleAllocated()) last->SetSelected(true);
  }
  if (last && HandleAllocated()) {
    // Focus and scrolling are left until all lines are in, so the view moves once, to the last
    // item pasted.
    last->SetFocused(true);
    last->MakeVisible(false);
  }
}

bool THtmlListView::HandleClipboardKey(WORD key) {
  // The state is negative while the key is held down. Letter keys arrive as upper-case codes
  // whatever the shift state, so comparing with capitals is enough.
  bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  if ((ctrl && key == 'C') || (ctrl && key == VK_INSERT)) {
    CopyToClipboard(true);
    return true;
  }
  if ((ctrl && key == 'X') || (shift && key == VK_DELETE)) {
    CutToClipboard();
    return true;
  }
  if ((ctrl && key == 'V') || (shift && key == VK_INSERT)) {
    PasteFromClipboard();
    return true;
  }
  return false;
}

// ---- Column sizing --------------------------------------------------------------------------

void THtmlListView::StretchLastColumn() {
  // Skipped while loading, when columns are still being added; the loading code calls it again
  // once the flag is clear.
  if (!columnSize_->Stretch() || Columns()->Count() == 0 || loading_ || IsLoading() || !HandleAllocated()) return;
  int client = ClientWidth();
  if (Columns()->Count() == 1) {
    if (Columns()->Items(0)->Width() != client) Columns()->Items(0)->SetWidth(client);
    return;
  }
  int others = 0;
  for (int i = 0; i < Columns()->Count() - 1; ++i) others += Columns()->Items(i)->Width();
  // The last column gets what the others leave, less one pixel: a client width of 400 with columns
  // of 150 and 100 gives 149. When the others already fill the window, the result is not positive
  // and the last column keeps its width.
  int w = client - others - 1;
  TListColumn* lastCol = Columns()->Items(Columns()->Count() - 1);
  if (w > 0 && lastCol->Width() != w) lastCol->SetWidth(w);
}

void THtmlListView::SaveColumnSizes() {
  // Saving needs the option as well as a key and a section; with one of them empty nothing is
  // written.
  if (!columnSize_->Save() || columnSize_->Key().empty() || columnSize_->Section().empty()) return;
  if (columnSize_->Storage() == stInifile) {
    TSystemIniFile ini(columnSize_->Key());
    for (int i = 0; i < Columns()->Count(); ++i)
      ini.WriteInteger(columnSize_->Section(), "col" + IntToStr(i), Columns()->Items(i)->Width());
  } else {
    TRegistry reg;
    // Widths are stored for the current user as col0, col1 and so on, under the key and section
    // joined as a path. If that path cannot be opened, nothing is saved and no error is raised
    // here.
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(columnSize_->Key() + "\\" + columnSize_->Section(), true))
      for (int i = 0; i < Columns()->Count(); ++i) reg.WriteInteger("col" + IntToStr(i), Columns()->Items(i)->Width());
  }
}

}  // namespace kelnor
