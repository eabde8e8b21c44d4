// THtmlListView: sorting by a column with comparison styles, the sort state
// in the header, and the owner-drawn header.
#include "listview/HtmlListView.h"

#include <uxtheme.h>
#include <algorithm>
#include <cstdlib>

#include "framework/base/SysUtils.h"


namespace kelnor {

namespace {

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The sign is cut to -1, 0 or 1, so CompareItemsBy can negate it for a descending sort. Capitals
// come before small letters: "Zoo" sorts ahead of "apple".
int Ordinal(const AnsiString& a, const AnsiString& b) { return Sign(a.compare(b)); }

// Works on a copy and folds a to z alone. Other bytes stay as they are, so accented letters that
// differ in case still compare as different.
AnsiString UpperAZ(AnsiString s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A number in the locale's way of writing; false when the text is not one.
bool ReadNumber(AnsiString s, bool financial, double& v) {
  if (s.compare(0, 2, "{|") == 0) s.erase(0, 2);
  const TFormatSettings& fs = FormatSettings();
  // Thousand separators go before the decimal separator becomes a point. With "." for thousands
  // and "," for decimals, "1.234,5" turns into "1234,5" and then 1234.5; in the other order the
  // new point would be stripped too.
  if (financial) s.erase(std::remove(s.begin(), s.end(), fs.ThousandSeparator), s.end());
  if (fs.DecimalSeparator != '.') {
    size_t p = s.find(fs.DecimalSeparator);
    if (p != AnsiString::npos) s[p] = '.';
  }
  AnsiString t = Trim(s);
  if (t.empty()) {
    v = 0;
    return true;
  }
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so the text counts as a number when end has
  // reached the closing zero; "12 kg" fails.
  v = std::strtod(t.c_str(), &end);
  return end && *end == 0;
}

// d-m-y (EU) or m-d-y (US) with "-", "/" or "."; 0 when not a date.
double ShortDate(const AnsiString& s, bool eu) {
  char sep = s.find('-') != AnsiString::npos ? '-' : s.find('/') != AnsiString::npos ? '/' : '.';
  size_t p1 = s.find(sep);
  if (p1 == AnsiString::npos) return 0;
  size_t p2 = s.find(sep, p1 + 1);
  if (p2 == AnsiString::npos) return 0;
  AnsiString a = Trim(s.substr(0, p1)), b = Trim(s.substr(p1 + 1, p2 - p1 - 1)), y = Trim(s.substr(p2 + 1));
  int d = 0, m = 0, year = 0;
  // With eu the first part is the day: "03-04-21" is 3 April for EU and 4 March for US. A time
  // behind the year makes the conversion fail and gives 0.
  if (!TryStrToInt(eu ? a : b, d) || !TryStrToInt(eu ? b : a, m) || !TryStrToInt(y, year)) return 0;
  // One or two digits get a century: 25 becomes 2025 and 26 becomes 1926. The length of the text
  // is tested, not the value, so "0026" stays year 26.
  if (y.size() <= 2) year += year <= 25 ? 2000 : 1900;
  TDateTime dt;
  return TryEncodeDate(year, m, d, dt) ? static_cast<double>(dt) : 0;
}

double LocaleDate(const AnsiString& s) {
  try {
    return static_cast<double>(StrToDateTime(s));
  } catch (...) {
    return 0;
  }
}

// Compared rather than subtracted, because a difference of 0.4 would become 0 as an int and make
// two values look equal.
int CompareDouble(double a, double b) { return a > b ? 1 : a < b ? -1 : 0; }

}  // namespace

int THtmlListView::CompareTexts(TSortStyle style, const AnsiString& a, const AnsiString& b) {
  switch (style) {
    case ssAlphabetic:
    case ssAlphaCase:
      return Ordinal(a, b);
    case ssAlphaNoCase:
      // Texts equal but for case compare equal, so the caption decides.
      return Ordinal(UpperAZ(a), UpperAZ(b));
    case ssNumeric:
    case ssFinancial: {
      double x = 0, y = 0;
      bool fin = style == ssFinancial;
      if (!ReadNumber(a, fin, x) || !ReadNumber(b, fin, y)) return 0;
      return CompareDouble(x, y);
    }
    case ssDate:
      return CompareDouble(LocaleDate(a), LocaleDate(b));
    case ssShortDateEU:
    case ssShortDateUS:
      return CompareDouble(ShortDate(a, style == ssShortDateEU), ShortDate(b, style == ssShortDateEU));
    default:
      return 1;
  }
}

// Filled with the plain order first, which is what callers get while there is no window. With a
// window the control overwrites it: {2, 0, 1} means that the third column is shown first.
std::vector<int> THtmlListView::ColumnOrder() {
  int n = Columns()->Count();
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  if (HandleAllocated() && n > 0)
    SendMessageA(handle_, LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(order.data()));
  return order;
}

int THtmlListView::CompareItemsBy(TListItem* a, TListItem* b) {
  if (!a || !b) return 0;
  std::vector<int> order = ColumnOrder();
  // The sort column is looked up in the display order to find the column index k, where 0 is the
  // caption and k is sub-item k - 1. With the order {2, 0, 1} and sortColumnShown_ 0, k is 2 and
  // sub-item 1 is compared. A position out of range falls back to the caption.
  int k = sortColumnShown_ >= 0 && sortColumnShown_ < static_cast<int>(order.size())
              ? order[static_cast<size_t>(sortColumnShown_)]
              : 0;
  auto text = [k](TListItem* li) {
    if (k == 0) return li->Caption();
    return k - 1 < li->SubItems()->Count() ? li->SubItems()->Get(k - 1) : AnsiString();
  };
  AnsiString s1 = text(a), s2 = text(b);
  TSortStyle style = ssAlphabetic;
  AnsiString prefix, suffix;
  if (OnGetFormat) OnGetFormat(this, sortColumnShown_ - 1, style, prefix, suffix);
  // The prefix goes first, together with what stands before it, then the text from the suffix on.
  // With prefix "$" and suffix " USD", "about $12 USD" becomes "12", which the numeric styles can
  // read.
  for (AnsiString* s : {&s1, &s2}) {
    if (!prefix.empty()) {
      size_t p = s->find(prefix);
      if (p != AnsiString::npos) s->erase(0, p + prefix.size());
    }
    if (!suffix.empty()) {
      size_t p = s->find(suffix);
      if (p != AnsiString::npos) s->erase(p);
    }
  }
  int r = 0;
  switch (style) {
    case ssCustom:
      r = 1;
      if (OnCustomCompare) OnCustomCompare(this, sortColumnShown_ - 1, s1, s2, r);
      break;
    case ssRaw:
      r = 1;
      if (OnRawCompare) OnRawCompare(this, sortColumnShown_ - 1, a->Index(), b->Index(), r);
      break;
    default:
      r = CompareTexts(style, s1, s2);
      break;
  }
  // A tie in a column other than the first is settled by the captions. CompareStringA answers 1, 2
  // or 3, hence the 2 taken off.
  if (r == 0 && sortColumnShown_ >= 1)
    r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a->Caption().c_str(), -1, b->Caption().c_str(), -1) - 2;
  // The sign is turned after the tie-break, so a descending sort reverses the captions of tied
  // rows as well.
  return sortDirection_ == sdAscending ? r : -r;
}

int CALLBACK THtmlListView::SortCompare(LPARAM a, LPARAM b, LPARAM data) {
  auto* ia = reinterpret_cast<TListItem*>(a);
  auto* ib = reinterpret_cast<TListItem*>(b);
  // The sort state is read from the view of the first item.
  auto* view = ia ? dynamic_cast<THtmlListView*>(ia->ListView()) : reinterpret_cast<THtmlListView*>(data);
  // The control calls this from inside its own sort, and an exception must not travel through it;
  // a failed comparison counts as a tie.
  try {
    return view ? view->CompareItemsBy(ia, ib) : 0;
  } catch (...) {
    return 0;  // comparisons never raise
  }
}

// The old glyph has to go while sortColumn_ still names its column. The column fields must be set
// before CustomSort, because CompareItemsBy reads them during the sort.
void THtmlListView::Sort(int column) {
  if (sortColumn_ >= 0 && sortColumn_ != column) SetSortGlyph(sortColumn_, false);
  sortColumn_ = column;
  sortColumnShown_ = column;
  CustomSort(&THtmlListView::SortCompare, reinterpret_cast<LPARAM>(this));
  SetSortGlyph(column, true);
}

void THtmlListView::ColClick(int column) {
  if (!sortShow_) return;
  // A click on the sorted column turns the direction, while a new column takes over the present
  // one. This comes before OnSortStart, so its handler sees the direction the sort will use.
  if (column == sortColumn_) sortDirection_ = sortDirection_ == sdAscending ? sdDescending : sdAscending;
  bool enable = true;
  if (OnSortStart) OnSortStart(this, column, enable);
  if (!enable) return;
  Sort(column);
  if (OnSortDone) OnSortDone(this, column);
}

void THtmlListView::SetSortGlyph(int column, bool on) {
  if (!HandleAllocated()) return;
  HWND h = HeaderHandle();
  if (!h || column < 0 || column >= Columns()->Count()) return;
  HDITEMA hi{};
  hi.mask = HDI_FORMAT;
  // The present format is read first, so the alignment and text bits survive and the image bits
  // alone are replaced. With on false nothing is put back and the glyph disappears.
  SendMessageA(h, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hi));
  hi.fmt &= ~(HDF_BITMAP | HDF_BITMAP_ON_RIGHT | HDF_IMAGE);
  hi.mask = HDI_FORMAT;
  // Bitmaps are used when both directions have one. Otherwise the header images serve, image 0 for
  // ascending and image 1 for descending.
  bool glyphs = !sortUpGlyph_->Empty() && !sortDownGlyph_->Empty();
  if (on && glyphs) {
    hi.mask |= HDI_BITMAP;
    hi.hbm = sortDirection_ == sdAscending ? sortUpGlyph_->Handle() : sortDownGlyph_->Handle();
    hi.fmt |= HDF_BITMAP;
    if (sortIndicator_ == siRight) hi.fmt |= HDF_BITMAP_ON_RIGHT;
  } else if (on && headerImages_) {
    hi.mask |= HDI_IMAGE;
    hi.iImage = sortDirection_ == sdAscending ? 0 : 1;
    hi.fmt |= HDF_IMAGE;
    if (sortIndicator_ == siRight) hi.fmt |= HDF_BITMAP_ON_RIGHT;
  }
  if (headerOwnerDraw_) hi.fmt |= HDF_OWNERDRAW;
  SendMessageA(h, HDM_SETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hi));
}

// ---- Header ---------------------------------------------------------------------------------

void THtmlListView::RefreshHeaderFormats() {
  if (!HandleAllocated() || headerDrawUpdating_) return;
  HWND h = HeaderHandle();
  if (!h) return;
  headerDrawUpdating_ = true;
  const int count = std::min<int>(Columns()->Count(), static_cast<int>(SendMessageA(h, HDM_GETITEMCOUNT, 0, 0)));
  for (int i = 0; i < count; ++i) {
    HDITEMA hi{};
    hi.mask = HDI_FORMAT;
    SendMessageA(h, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
    TAlignment al = Columns()->Items(i)->Alignment();
    hi.fmt = (hi.fmt & ~HDF_JUSTIFYMASK) | (al == taRightJustify ? HDF_RIGHT : al == taCenter ? HDF_CENTER : HDF_LEFT);
    if (headerOwnerDraw_)
      hi.fmt |= HDF_OWNERDRAW;
    else
      hi.fmt &= ~HDF_OWNERDRAW;
    hi.mask = HDI_FORMAT;
    SendMessageA(h, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
  }
  // Comes after the loop, as SetSortGlyph reads the format back and so keeps the alignment just
  // written.
  if (sortShow_ && sortColumn_ >= 0) SetSortGlyph(sortColumn_, true);
  headerDrawUpdating_ = false;
}

void THtmlListView::SetHeaderOwnerDraw(bool v) {
  headerOwnerDraw_ = v;
  ApplyHeaderOwnerDraw();
}

// While owner drawing is off the height is merely stored; SetHeaderOwnerDraw picks it up later.
void THtmlListView::SetHeaderHeight(int v) {
  headerHeight_ = v;
  if (headerOwnerDraw_) ApplyHeaderOwnerDraw();
}

void THtmlListView::SetHeaderColor(TColor v) {
  headerColor_ = v;
  if (HandleAllocated() && HeaderHandle()) InvalidateRect(HeaderHandle(), nullptr, TRUE);
}

void THtmlListView::ApplyHeaderOwnerDraw() {
  headerDrawFont_->Assign(headerFont_);
  headerDrawFont_->SetHeight(headerHeight_);
  headerDrawHeight_ = headerHeight_;
  if (!HandleAllocated()) return;
  HWND h = HeaderHandle();
  if (!h) return;
  for (int i = 0; i < Columns()->Count(); ++i) {
    HDITEMA hi{};
    hi.mask = HDI_FORMAT;
    SendMessageA(h, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
    if (headerOwnerDraw_)
      hi.fmt |= HDF_OWNERDRAW;
    else
      hi.fmt &= ~HDF_OWNERDRAW;
    SendMessageA(h, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
  }
  if (headerOwnerDraw_) {
    // A taller header needs its theme off to take the height of its font.
    headerThemeOff_ = headerHeight_ > 13;
    if (headerThemeOff_) SetWindowTheme(h, L"", L"");
    // The header keeps the font handle and not a copy, so headerDrawFont_ must hold that font for
    // as long as the header uses it.
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(headerDrawFont_->Handle()), TRUE);
  } else {
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
  }
  // The list lays its header out again when its size changes.
  RECT r;
  GetWindowRect(handle_, &r);
  // Setting the present size again would change nothing, so the list grows by one pixel and then
  // goes back to its old height.
  SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
}

void THtmlListView::ApplyHeaderStyle() {
  if (!HandleAllocated()) return;
  HWND h = HeaderHandle();
  if (!h) return;
  LONG_PTR st = GetWindowLongPtrA(h, GWL_STYLE);
  // Flat means without HDS_BUTTONS, so this flag works the other way round from the next two. Both
  // branches write the bit, so switching a property off takes effect as well.
  st = headerFlatStyle_ ? st & ~HDS_BUTTONS : st | HDS_BUTTONS;
  st = headerHotTrack_ ? st | HDS_HOTTRACK : st & ~HDS_HOTTRACK;
  st = filterBar_ ? st | HDS_FILTERBAR : st & ~HDS_FILTERBAR;
  SetWindowLongPtrA(h, GWL_STYLE, st);
  SendMessageA(h, HDM_SETFILTERCHANGETIMEOUT, 0, filterTimeOut_);
  if (filterBar_) {
    RECT r;
    GetWindowRect(handle_, &r);
    SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void THtmlListView::SetHeaderHotTrack(bool v) { headerHotTrack_ = v; ApplyHeaderStyle(); }
void THtmlListView::SetHeaderFlatStyle(bool v) { headerFlatStyle_ = v; ApplyHeaderStyle(); }
void THtmlListView::SetFilterBar(bool v) { filterBar_ = v; ApplyHeaderStyle(); }
void THtmlListView::SetFilterTimeOut(int v) { filterTimeOut_ = v; ApplyHeaderStyle(); }
void THtmlListView::SetHeaderDragDrop(bool v) { headerDragDrop_ = v; ApplyListExStyle(); }

void THtmlListView::DrawHeaderItem(DRAWITEMSTRUCT* d) {
  TCanvas c;
  c.SetHandle(d->hDC);
  int col = static_cast<int>(d->itemID);
  RECT r = d->rcItem;
  c.Brush()->SetColor(headerColor_ == clNone ? clBtnFace : headerColor_);
  c.FillRect(r);
  c.Pen()->SetColor(clGray);
  c.MoveTo(r.right - 1, r.top);
  c.LineTo(r.right - 1, r.bottom);
  c.Font()->Assign(headerDrawFont_);
  // tr is the room left for the caption. It starts with a margin of 4 pixels at both sides and
  // shrinks as images are placed.
  RECT tr{r.left + 4, r.top, r.right - 4, r.bottom};
  bool sorting = sortShow_ && col == sortColumn_;
  // The sorted column leaves out its own image, which would otherwise share the space with the
  // sort glyph.
  if (headerImages_ && !sorting && col < Columns()->Count() && Columns()->Items(col)->ImageIndex() >= 0) {
    headerImages_->Draw(&c, tr.left, tr.top + (r.bottom - r.top - headerImages_->Height()) / 2,
                        Columns()->Items(col)->ImageIndex());
    tr.left += 16;
  }
  if (sorting) {
    bool glyphs = !sortUpGlyph_->Empty() && !sortDownGlyph_->Empty();
    if (glyphs) {
      // The owner-drawn header shows the glyphs the other way round.
      TBitmap* g = sortDirection_ == sdAscending ? sortDownGlyph_ : sortUpGlyph_;
      int y = tr.top + (r.bottom - r.top - g->Height()) / 2;
      if (sortIndicator_ == siLeft) {
        c.Draw(tr.left, y, g);
        tr.left += g->Width() + 2;
      } else {
        c.Draw(tr.right - g->Width(), y, g);
        tr.right -= g->Width() + 2;
      }
    } else if (headerImages_) {
      int idx = sortDirection_ == sdAscending ? 0 : 1;
      int y = tr.top + (r.bottom - r.top - headerImages_->Height()) / 2;
      if (sortIndicator_ == siLeft) {
        headerImages_->Draw(&c, tr.left, y, idx);
        tr.left += headerImages_->Width() + 2;
      } else {
        headerImages_->Draw(&c, tr.right - headerImages_->Width(), y, idx);
        tr.right -= headerImages_->Width() + 2;
      }
    }
  }
  AnsiString caption = col < Columns()->Count() ? Columns()->Items(col)->Caption() : AnsiString();
  c.Brush()->SetStyle(bsClear);
  // A closing tag is what marks a caption as markup; "a < b" has none and is drawn as plain text.
  if (caption.find("</") != AnsiString::npos) {
    DrawMarkupSimple(&c, caption, tr);
  } else {
    UINT flags = DT_END_ELLIPSIS | DT_NOPREFIX;
    // Vertical centring works for single lines alone, so a caption with a line break is wrapped
    // from the top instead.
    flags |= caption.find('\r') != AnsiString::npos ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    c.DrawText(caption, tr, flags);
  }
  c.SetHandle(nullptr);
}

}  // namespace kelnor
