// THtmlListView: owner-drawn cells (plain, markup, rich text, progress,
// check boxes, images, the detail line) and the mouse and keyboard: anchors
// and web addresses, hints, single cells, editing and moving items.
#include "listview/HtmlListView.h"

#include <uxtheme.h>
#include <vssym32.h>
#include <algorithm>
#include <cmath>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"

namespace kelnor {

namespace {
// Text counts as an address when "://" or "mailto:" occurs somewhere in it, not just at its start.
// A closing tag rules it out, so a markup cell with a link inside goes the anchor way through
// AnchorAt instead of being opened as one address.
bool IsURL(const AnsiString& s) {
  return (s.find("://") != AnsiString::npos || s.find("mailto:") != AnsiString::npos) &&
         s.find("</") == AnsiString::npos;
}
// A closing tag is the sole sign of markup: "<b>x</b>" qualifies, while a lone "<br>" or a text
// such as "a < b" is drawn as plain text.
bool IsMarkup(const AnsiString& s) { return s.find("</") != AnsiString::npos; }
}  // namespace

// Held in a function pointer so that it can be replaced or set to null; DrawCell tests it before
// the call. A false result, either because the window has no BUTTON theme data or because the
// drawing failed, tells the caller to draw the classic box itself. The theme handle is opened and
// closed within the call, so nothing is left over when the visual style changes.
bool (*ListThemedCheckBox)(HWND wnd, HDC dc, const RECT& box, bool checked) = [](HWND wnd, HDC dc, const RECT& box,
                                                                                  bool checked) {
  HTHEME theme = OpenThemeData(wnd, L"BUTTON");
  if (!theme) return false;
  HRESULT hr = DrawThemeBackground(theme, dc, BP_CHECKBOX, checked ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL, &box,
                                   nullptr);
  CloseThemeData(theme);
  return SUCCEEDED(hr);
};

// One set of options serves both painting and hit testing, so the two lay the text out alike.
// Painting passes 0, 0 and false; AnchorAt and CellHint pass the mouse position and true, which
// asks for the result without drawing.
TMarkupOptions THtmlListView::MarkupOptions(int hitX, int hitY, bool hitTestOnly) {
  TMarkupOptions o;
  o.Images = SmallImages();
  o.HitX = hitX;
  o.HitY = hitY;
  o.HitTestOnly = hitTestOnly;
  o.AnchorColor = urlColor_;
  o.ShadowColor = clGray;
  o.ShadowOffset = 1;
  o.BlinkOn = true;
  o.WordWrap = wordWrap_;
  o.PictureCache = pictureCache_;
  o.PictureContainer = pictureContainer_;
  return o;
}

// Walks the columns in display order and adds up their widths until the wanted one is reached; top
// and bottom stay those of the item. With widths 100, 50 and 80, order {2, 0, 1} and an item
// starting at 0, column 0 gets 80 to 180. A column missing from the order yields an empty
// rectangle at the right end of the row.
RECT THtmlListView::CellRect(const RECT& itemRect, int column, const std::vector<int>& order) {
  RECT r = itemRect;
  int x = itemRect.left;
  for (int c : order) {
    int w = Columns()->Items(c)->Width();
    if (c == column) {
      r.left = x;
      r.right = x + w;
      return r;
    }
    x += w;
  }
  r.left = r.right = x;
  return r;
}

void THtmlListView::DrawItemProp(int item, int subItem, const AnsiString& text, TFont* font, TBrush* brush,
                                 TOwnerDrawState state) {
  if (OnDrawItemProp) OnDrawItemProp(this, item, subItem, state, brush, font, text);
}

void THtmlListView::LeftClickCell(int item, int subItem) {
  if (OnLeftClickCell) OnLeftClickCell(this, item, subItem);
}

void THtmlListView::RightClickCell(int item, int subItem) {
  if (OnRightClickCell) OnRightClickCell(this, item, subItem);
}

// Draws a bar split at the given percentage. In a cell from 0 to 104 the bar runs from 2 to 102,
// so a value of 30 puts the split at 2 + 30 = 32.
void THtmlListView::DrawProgress(TCanvas* c, const RECT& cell, int value) {
  RECT r{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
  int split = r.left + static_cast<int>(std::lround((r.right - r.left) * static_cast<double>(value) / 100.0));
  // Values outside 0 to 100 would put the split beyond the bar; in the example 150 gives 152,
  // which is brought back to 102.
  split = std::clamp<int>(split, r.left, r.right);
  RECT left{r.left, r.top, split, r.bottom}, right{split, r.top, r.right, r.bottom};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(progressSettings_->ColorFrom());
  c->FillRect(left);
  c->Brush()->SetColor(progressSettings_->ColorTo());
  c->FillRect(right);
  if (progressSettings_->ShowValue()) {
    AnsiString text = Format(progressSettings_->ValueFormat(), {value});
    HDC dc = c->Handle();
    c->Brush()->SetStyle(bsClear);
    // The same text is drawn twice, centred in the whole bar both times but clipped to one part
    // each time. A digit lying across the split therefore changes colour exactly at the split. An
    // empty part is skipped, as at 0 or 100 percent.
    for (int part = 0; part < 2; ++part) {
      const RECT& clip = part == 0 ? left : right;
      if (clip.right <= clip.left) continue;
      c->Font()->SetColor(part == 0 ? progressSettings_->FontColorFrom() : progressSettings_->FontColorTo());
      // The clip region belongs to the DC, which the following cells share, so it has to be
      // restored before the next pass and before the frame is drawn.
      int save = SaveDC(dc);
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      RECT tr = r;
      c->DrawText(text, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      RestoreDC(dc, save);
    }
  }
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(static_cast<TColor>(0x808080));
  // The frame lies one pixel outside the bar, within the 2-pixel margin taken from the cell at the
  // start, so it covers neither colour.
  c->FrameRect(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
}

void THtmlListView::DrawRichText(TCanvas* c, const RECT& cell, const AnsiString& rtf, bool selected) {
  // A single hidden rich edit is made on first use and then shared by all rich text cells and by
  // CellHint. Its content is whatever was loaded last, so it must be loaded again before each use.
  if (!richEdit_) {
    richEdit_ = new TCustomRichEdit(nullptr);
    richEdit_->SetVisible(false);
    richEdit_->SetParent(this);
  }
  richEdit_->SetRTF(rtf);
  if (selected && !selectionRTFKeep_) {
    // Selected cells show the plain text in the selection colours.
    AnsiString plain = richEdit_->Text();
    RECT r = cell;
    c->Brush()->SetStyle(bsClear);
    c->DrawText(plain, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    return;
  }
  richEdit_->FormatRange(c->Handle(), cell, 0, true);
}

// Paints one cell from back to front: colours, background, check box, picture, then text. The
// rectangle is passed by value and its left edge moves right past each part drawn, so the order of
// the steps decides the layout.
void THtmlListView::DrawCell(TCanvas* c, int item, int column, const AnsiString& cellText, RECT r,
                             TOwnerDrawState state, bool firstColumn) {
  AnsiString text = cellText;
  bool itemSelected = (state & ODS_SELECTED) != 0;
  // With HideSelection on, a list without the focus shows its rows as unselected, even though the
  // state still carries the selected bit.
  bool showSel = Focused() || !HideSelection();
  bool cellSelected = false;
  if (itemSelected && showSel) {
    if (RowSelect())
      cellSelected = true;
    else
      cellSelected = (subItemSelect_ || subItemEdit_) ? column == currentSubItem_ : column == 0;
  }
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->Font()->Assign(Font());
  if (cellSelected) {
    c->Brush()->SetColor(selectionColor_);
    c->Font()->SetColor(selectionTextColor_);
  }
  // The event runs after the selection colours are set, so a handler can override them, and before
  // the fill, so that a changed brush still colours the background. It is given the full text,
  // before an address is shortened.
  DrawItemProp(item, column, text, c->Font(), c->Brush(), state);
  // This comes after the event, so the underline and link colour win over what a handler chose.
  // Shortening affects the local copy alone: "://" found at position 4 removes the first 7
  // characters, while MouseUp still reads the full address from the cell.
  if (urlShow_ && IsURL(text)) {
    c->Font()->SetStyle(c->Font()->Style() | fsUnderline);
    c->Font()->SetColor(cellSelected ? selectionTextColor_ : urlColor_);
    if (!urlFull_) {
      size_t p = text.find("://");
      if (p != AnsiString::npos)
        text.erase(0, p + 3);
      else if ((p = text.find("mailto:")) != AnsiString::npos)
        text.erase(0, p + 7);
    }
  }
  RECT fill = r;
  // The last pixel column is left to the grid line, which a full fill would paint over.
  if (GridLines()) fill.right -= 1;
  // Over a wallpaper an unselected cell is not filled, since the fill would hide the picture; a
  // selected cell is filled so that its highlight shows.
  if (wallpaper_->Empty() || cellSelected) c->FillRect(fill);

  if (firstColumn && checkboxes_) {
    bool checked = ItemChecked(item);
    // The custom pictures are used as a pair. If either is missing, both states fall back to the
    // drawn box, so the two looks do not mix.
    if (!checkTrueGlyph_->Empty() && !checkFalseGlyph_->Empty()) {
      TBitmap* g = checked ? checkTrueGlyph_ : checkFalseGlyph_;
      g->SetTransparent(true);
      int y = vAlignment_ == vtaTop ? r.top : vAlignment_ == vtaBottom ? r.bottom - g->Height()
                                                                      : r.top + (r.bottom - r.top - g->Height()) / 2;
      c->Draw(r.left, y, g);
      r.left += g->Width() + 4;
    } else {
      // The drawn box is 14 pixels square: in a row from 0 to 20 with centred alignment it starts
      // at (20 - 14) / 2 = 3. The 18 pixels taken from the cell afterwards are 1 before the box,
      // 14 for the box and 3 behind it.
      int y = vAlignment_ == vtaTop ? r.top : vAlignment_ == vtaBottom ? r.bottom - 14
                                                                      : r.top + (r.bottom - r.top - 14) / 2;
      RECT box{r.left + 1, y, r.left + 15, y + 14};
      // The check box of the visual style where one is in force; the
      // classic one when themes are off or the style has none.
      bool themed = Seams().ThemesActive && Seams().ThemesActive() && ListThemedCheckBox &&
                    ListThemedCheckBox(handle_, c->Handle(), box, checked);
      if (!themed)
        DrawFrameControl(c->Handle(), &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
      r.left += 18;
    }
  }
  if (SmallImages() && (column == 0 || subImages_)) {
    TListItem* li = Items()->Item(item);
    // Sub item lists start at the second column, hence column - 1. A negative index means the cell
    // has no picture, and then no room is taken for one.
    int image = column == 0 ? li->ImageIndex() : li->SubItemImages(column - 1);
    if (image >= 0) {
      int ih = SmallImages()->Height();
      int y = vAlignment_ == vtaTop ? r.top : vAlignment_ == vtaBottom ? r.bottom - ih : r.top + (r.bottom - r.top - ih) / 2;
      // A picture taller than the row would start above it when centred or bottom aligned, so it
      // is pinned to the top of the cell instead.
      if (ih > itemHeight_) y = r.top;
      int x = r.left;
      TAlignment al = Columns()->Items(column)->Alignment();
      if (al == taRightJustify) x = r.right - SmallImages()->Width();
      if (al == taCenter) x = r.left + (r.right - r.left - SmallImages()->Width()) / 2;
      SmallImages()->Draw(c, x, y, image);
      // In every alignment the text is laid out in what the picture's room
      // leaves of the cell, so a centred text centres beside the picture.
      r.left += SmallImages()->Width() + 2;
    }
    if (column == 0) r.left += 16 * li->Indent();
  }

  RECT textRect = r;
  // The detail line takes the bottom of the row, across all columns; DrawItem paints it after the
  // cells, so cell content has to stay above it.
  if (detailView_->Visible()) textRect.bottom -= detailView_->Height();
  c->Brush()->SetStyle(bsClear);
  // The first two characters choose the form, and they are tested before markup, so rich text that
  // happens to contain "</" is still drawn as rich text. "{|45" is a bar at 45 percent; atoi gives
  // 0 when no number follows.
  if (text.compare(0, 2, "{\\") == 0) {
    DrawRichText(c, textRect, text, cellSelected);
  } else if (text.compare(0, 2, "{|") == 0) {
    DrawProgress(c, textRect, std::atoi(text.c_str() + 2));
  } else if (!IsMarkup(text)) {
    UINT flags = DT_NOPREFIX | DT_EDITCONTROL | DT_EXPANDTABS | vAlignFlag_;
    TAlignment al = Columns()->Items(column)->Alignment();
    flags |= al == taRightJustify ? DT_RIGHT : al == taCenter ? DT_CENTER : DT_LEFT;
    flags |= wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE;
    // Text with a carriage return is meant to show several lines, so it is not cut with an
    // ellipsis.
    if (text.find('\r') == AnsiString::npos) flags |= DT_END_ELLIPSIS;
    RECT tr{textRect.left + 2, textRect.top, textRect.right - 2, textRect.bottom};
    c->DrawText(text, tr, flags);
  } else {
    RECT mr{textRect.left + 2, textRect.top, textRect.right, textRect.bottom};
    TMarkupOptions o = MarkupOptions(0, 0, false);
    TMarkupResult res;
    DrawMarkup(c, text, mr, o, res);
  }
  // The canvas is shared by the whole row. Underline, link colour and event changes are undone
  // here so that they do not leak into the next cell.
  c->Brush()->SetStyle(bsSolid);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
}

// Draws the cells in display order, then the detail line, then the focus frame. OnDrawItem fires
// last, so whatever a handler paints lies on top of the finished row.
void THtmlListView::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  // The item number comes straight from the draw message and can be out of range, for instance -1,
  // which Windows uses for an empty list.
  if (index < 0 || index >= Items()->Count()) return;
  TCanvas* c = drawCanvas_;
  TListItem* li = Items()->Item(index);
  std::vector<int> order = ColumnOrder();
  for (size_t p = 0; p < order.size(); ++p) {
    int col = order[p];
    // A row may have fewer sub items than the list has columns: with 2 sub items, column 3 asks
    // for index 2, which is not there, and is drawn with an empty text.
    AnsiString text = col == 0 ? li->Caption()
                               : (col - 1 < li->SubItems()->Count() ? li->SubItems()->Get(col - 1) : AnsiString());
    // The check box goes to the column displayed leftmost, p == 0, which need not be column 0 once
    // the user has rearranged the columns.
    DrawCell(c, index, col, text, CellRect(rect, col, order), state, p == 0);
  }
  if (detailView_->Visible()) {
    RECT dr{rect.left, rect.bottom - detailView_->Height(), rect.right, rect.bottom};
    c->Brush()->SetColor(Color());
    c->Font()->Assign(detailView_->Font());
    AnsiString text = CellText(detailView_->Column(), index);
    // As with the cells, the event comes before the fill so that its brush and font take effect on
    // this line.
    if (OnDrawDetailProp) OnDrawDetailProp(this, index, state, c->Brush(), c->Font(), text);
    c->FillRect(dr);
    if (detailView_->SplitLine()) {
      c->Pen()->SetColor(clBlack);
      c->MoveTo(dr.left, dr.top);
      c->LineTo(dr.right, dr.top);
    }
    dr.left += detailView_->Indent();
    c->Brush()->SetStyle(bsClear);
    if (IsMarkup(text)) {
      TMarkupOptions o = MarkupOptions(0, 0, false);
      TMarkupResult res;
      DrawMarkup(c, text, dr, o, res);
    } else if (text.compare(0, 2, "{\\") == 0) {
      DrawRichText(c, dr, text, false);
    } else {
      c->DrawText(text, dr, DT_WORDBREAK | DT_NOPREFIX);
    }
    c->Brush()->SetStyle(bsSolid);
  }
  if (Focused() && (state & ODS_FOCUS)) {
    RECT fr = rect;
    // Without row select the frame marks the current cell alone. The black and white set below
    // give the dotted pattern known colours, whatever the last cell left in the canvas.
    if (!RowSelect()) fr = CellRect(rect, currentSubItem_, order);
    c->Font()->SetColor(clBlack);
    c->Brush()->SetColor(clWhite);
    c->DrawFocusRect(fr);
  }
  if (OnDrawItem) OnDrawItem(this, c, index, rect, state);
}

void THtmlListView::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  if (!d || d->CtlType != ODT_LISTVIEW) return;
  // A list being torn down draws nothing: its drawing events may reach an
  // owner that is gone.
  m.Result = TRUE;
  // The result is already TRUE here, so the message counts as handled even though nothing is
  // painted.
  if (TearingDown()) return;
  drawCanvas_->SetHandle(d->hDC);
  {
    // The canvas borrows the item's DC for this call only.
    auto letGo = ScopeExit([this] { drawCanvas_->SetHandle(nullptr); });
    drawCanvas_->Font()->Assign(Font());
    drawCanvas_->Brush()->SetColor(Color());
    DrawItem(static_cast<int>(d->itemID), d->rcItem, d->itemState);
  }
}

void THtmlListView::CNMeasureItem(TMessage& m) {
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  // Without a row height of its own, the list leaves the value the system put into the structure.
  if (mi && itemHeight_ > 0) mi->itemHeight = static_cast<UINT>(itemHeight_);
  m.Result = TRUE;
}

void THtmlListView::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  switch (hdr->code) {
    case LVN_COLUMNCLICK: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
      ColClick(nm->iSubItem);
      break;
    }
    case LVN_ITEMCHANGED: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
      // Reacts to an item becoming selected, not to one losing its selection. While
      // selectingGuard_ is set the change goes to the base class alone. The base class runs first,
      // so ItemSelected sees its state already updated.
      if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !selectingGuard_) {
        TCustomListView::CNNotify(m);
        lastChangedItem_ = nm->iItem;
        ItemSelected(nm->iItem);
        return;
      }
      break;
    }
    case LVN_BEGINLABELEDITA:
    case LVN_BEGINLABELEDITW: {
      TCustomListView::CNNotify(m);
      // FALSE is the answer that lets the edit go ahead, so the editor is adapted only if the base
      // class did not refuse. The platform fills it with the caption; for cell editing that is
      // replaced by the text of the current cell.
      if (m.Result == FALSE && subItemEdit_) {
        HWND edit = reinterpret_cast<HWND>(SendMessageA(handle_, LVM_GETEDITCONTROL, 0, 0));
        if (edit) {
          SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | ES_MULTILINE);
          auto* di = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
          SetWindowTextA(edit, CellText(currentSubItem_, di->item.iItem).c_str());
          // This must come before CellEditRect, which reads the item number stored here.
          HoldCellEditor(edit, di->item.iItem);
          RECT r = CellEditRect();
          MoveWindow(edit, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
      }
      return;
    }
    case LVN_ENDLABELEDITA:
    case LVN_ENDLABELEDITW: {
      // The two forms differ only in the text's type.
      auto* di = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
      // A null text means that the edit was cancelled; the flag is then cleared and the base class
      // handles the message.
      if (cellEditing_ && di->item.pszText && di->item.iItem >= 0) {
        const AnsiString edited = hdr->code == LVN_ENDLABELEDITW
                                      ? WideToAnsi(reinterpret_cast<NMLVDISPINFOW*>(m.LParam)->item.pszText)
                                      : AnsiString(di->item.pszText);
        // Stored cell text is limited to the first 1024 characters.
        AnsiString s = edited.substr(0, 1024);
        int index = di->item.iItem;
        if (OnEdited) OnEdited(this, Items()->Item(index), s);
        SetCellText(currentSubItem_, index, s);
        // The platform edits labels, that is captions, even when the text typed belongs to another
        // column. The caption kept by StartCellEdit is put back so that the edit changes the
        // chosen cell alone.
        if (currentSubItem_ != 0) Items()->Item(index)->SetCaption(savedCaption_);
        cellEditing_ = false;
        // FALSE stops the list from taking the typed text as the new label; it has already been
        // stored by SetCellText.
        m.Result = FALSE;
        return;
      }
      cellEditing_ = false;
      break;
    }
    default:
      break;
  }
  TCustomListView::CNNotify(m);
}

// The list sizes its label editor to the caption's label, and grows it as
// the text grows; a cell editor is held on its cell instead: every move or
// size of the editor window is turned back onto the cell rectangle. The
// editor's own procedure is kept in a window property, so that the editor
// gives it back when it goes even after the list object has gone.
void THtmlListView::HoldCellEditor(HWND edit, int item) {
  cellEditItem_ = item;
  // The property doubles as the mark that the editor is already hooked. A second hook would store
  // CellEditorProc as its own predecessor and make it call itself without end.
  if (GetPropA(edit, "KelnorCellEditorProc")) return;
  SetPropA(edit, "KelnorCellEditorProc", reinterpret_cast<HANDLE>(GetWindowLongPtrA(edit, GWLP_WNDPROC)));
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&THtmlListView::CellEditorProc));
}

RECT THtmlListView::CellEditRect() const {
  RECT r{};
  // The message takes its input in the same rectangle it fills: the column goes in top and the
  // part wanted in left, and both are overwritten by the answer.
  r.top = currentSubItem_;
  r.left = LVIR_LABEL;
  SendMessageA(handle_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(cellEditItem_), reinterpret_cast<LPARAM>(&r));
  return r;
}

LRESULT CALLBACK THtmlListView::CellEditorProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(wnd, "KelnorCellEditorProc"));
  if (!old) return DefWindowProcA(wnd, msg, wp, lp);
  // This is the last message the window receives. The old procedure is put back and the property
  // removed first, then the message is passed on so that the editor can clean up after itself.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(wnd, "KelnorCellEditorProc");
    return CallWindowProcA(old, wnd, msg, wp, lp);
  }
  auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
  // A change that neither moves nor sizes the window, such as one of its order or visibility, is
  // let through untouched. If either part changes, both are replaced by the cell rectangle, and
  // both flags are cleared so that the new values are used.
  if (msg == WM_WINDOWPOSCHANGING && pos && (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    // The list is looked up from the parent window each time instead of being stored, so an editor
    // outliving the list object finds no list and keeps the position it was given.
    auto* list = dynamic_cast<THtmlListView*>(TWinControl::FindControl(GetParent(wnd)));
    try {
      if (list && !list->TearingDown() && list->cellEditing_) {
        RECT r = list->CellEditRect();
        pos->x = r.left;
        pos->y = r.top;
        pos->cx = r.right - r.left;
        pos->cy = r.bottom - r.top;
        pos->flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
      }
    } catch (...) {
      if (Application) Application->HandleException(list);
    }
  }
  return CallWindowProcA(old, wnd, msg, wp, lp);
}

void THtmlListView::StartCellEdit() {
  TListItem* sel = Selected();
  if (!sel) return;
  bool allow = true;
  if (OnCanEditCell) OnCanEditCell(this, sel->Index(), currentSubItem_, allow);
  if (!allow) return;
  savedCaption_ = sel->Caption();
  // The flag and the saved caption must be set before the message is sent: the platform creates
  // the editor and sends the begin notification during that call, and CellEditorProc holds the
  // editor in place only while the flag is set.
  cellEditing_ = true;
  SendMessageA(Handle(), LVM_EDITLABELA, static_cast<WPARAM>(sel->Index()), 0);
}

// ---- Mouse and keys -------------------------------------------------------------------------

AnsiString THtmlListView::AnchorAt(int x, int y) {
  int item, col;
  CellAt(x, y, item, col);
  if (item < 0) return AnsiString();
  AnsiString text = CellText(col, item);
  if (!IsMarkup(text)) return AnsiString();
  RECT ir{};
  ir.left = LVIR_BOUNDS;
  SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&ir));
  RECT cr = CellRect(ir, col, ColumnOrder());
  // The 2-pixel left margin repeats the one DrawCell gives to markup; change both together.
  RECT mr{cr.left + 2, cr.top, cr.right, cr.bottom};
  drawCanvas_->SetHandle(GetDC(handle_));
  HDC dc = drawCanvas_->Handle();
  drawCanvas_->Font()->Assign(Font());
  TMarkupOptions o = MarkupOptions(x, y, true);
  TMarkupResult res;
  bool hit = DrawMarkup(drawCanvas_, text, mr, o, res);
  // The canvas lets go of the DC before it is released, so that it does not keep a handle that is
  // no longer valid. The DC was copied beforehand because it can't be read from the canvas
  // afterwards.
  drawCanvas_->SetHandle(nullptr);
  ReleaseDC(handle_, dc);
  return hit ? res.Anchor : AnsiString();
}

bool THtmlListView::OverLink(int x, int y) {
  if (!AnchorAt(x, y).empty()) return true;
  if (!urlShow_) return false;
  int item, col;
  CellAt(x, y, item, col);
  // The left 14 pixels of the first column belong to the check box, so an address in that cell
  // does not show the link cursor there.
  if (item < 0 || (col == 0 && checkboxes_ && x < 14)) return false;
  return IsURL(CellText(col, item));
}

// Turns the cell's content into hint text: rich text becomes plain, and markup gives the title of
// the anchor under the mouse, else its target, else the plain text of the cell. With htmlHint_ on,
// the markup is returned as it stands.
AnsiString THtmlListView::CellHint(int item, int column, int x, int y) {
  AnsiString text = CellText(column, item);
  if (text.compare(0, 2, "{\\") == 0) {
    if (!richEdit_) {
      richEdit_ = new TCustomRichEdit(nullptr);
      richEdit_->SetVisible(false);
      richEdit_->SetParent(this);
    }
    richEdit_->SetRTF(text);
    text = richEdit_->Text();
  } else if (IsMarkup(text) && !htmlHint_ && HandleAllocated()) {
    RECT ir{};
    ir.left = LVIR_BOUNDS;
    SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&ir));
    RECT cr = CellRect(ir, column, ColumnOrder());
    HDC dc = GetDC(handle_);
    drawCanvas_->SetHandle(dc);
    drawCanvas_->Font()->Assign(Font());
    TMarkupOptions o = MarkupOptions(x, y, true);
    TMarkupResult res;
    DrawMarkup(drawCanvas_, text, RECT{cr.left + 2, cr.top, cr.right, cr.bottom}, o, res);
    drawCanvas_->SetHandle(nullptr);
    ReleaseDC(handle_, dc);
    text = !res.AnchorTitle.empty() ? res.AnchorTitle : !res.Anchor.empty() ? res.Anchor : res.PlainText;
  }
  return Trim(text);
}

void THtmlListView::MouseMove(int x, int y) {
  if (autoHint_) {
    int item, col;
    CellAt(x, y, item, col);
    // Moving to another cell ends the present hint, so that a new one can be asked for with that
    // cell's text.
    if ((item != hintItem_ || col != hintColumn_) && Application) Application->CancelHint();
    hintItem_ = item;
    hintColumn_ = col;
  }
  AnsiString anchor = AnchorAt(x, y);
  if (!anchor.empty()) {
    // Here inAnchor_ is true while the mouse is off the anchors and turns false on entering one.
    // Together with lastAnchor_ it makes enter fire once, not on each mouse move within the same
    // anchor.
    if (anchor != lastAnchor_ && (inAnchor_ || lastAnchor_.empty())) {
      lastAnchor_ = anchor;
      inAnchor_ = false;
      if (OnAnchorEnter) OnAnchorEnter(this, anchor);
      if (Application) Application->CancelHint();
    }
  } else if (!inAnchor_ || !lastAnchor_.empty()) {
    if (!lastAnchor_.empty() && OnAnchorExit) OnAnchorExit(this, lastAnchor_);
    lastAnchor_.clear();
    inAnchor_ = true;
  }
}

// Returning true means that the press has been dealt with and the base class must not see it; this
// happens when a row move starts.
bool THtmlListView::MouseDown(int x, int y) {
  int item, col;
  CellAt(x, y, item, col);
  if (item >= 0 && (subItemSelect_ || subItemEdit_)) {
    currentSubItem_ = col;
    currentItem_ = item;
    Items()->Item(item)->Update();
  }
  if (item >= 0) LeftClickCell(item, col);
  if (item >= 0 && ownerDraw_ && checkboxes_) {
    RECT ir{};
    ir.left = LVIR_BOUNDS;
    SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&ir));
    if (x - ir.left < 14) {
      // The new state is stored before the event fires, so a handler that asks the list reads the
      // same value it is given.
      bool state = !ItemChecked(item);
      SetItemChecked(item, state);
      // The platform's own handling of the click must not toggle it back.
      checkPressItem_ = item;
      checkPressState_ = state;
      checkPressHeld_ = true;
      if (OnCheckboxClick) OnCheckboxClick(this, item, state);
    }
  }
  if (reArrangeItems_ && item >= 0) {
    // Moving items: the press is ours; the item is selected here because
    // the list's own press would wait for the drag itself.
    draggedItem_ = item;
    SetItemIndex(item);
    Items()->Item(item)->SetFocused(true);
    // The list's own press, which also takes the keyboard, does not run.
    if (!Focused() && CanFocus()) SetFocus();
    SetCapture(handle_);
    ::SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
    return true;
  }
  return false;
}

// In a list the platform draws, the platform toggles the check box itself
// (on the press or on the release, as its version does); a click that
// changed the state is reported once, after that handling. An owner-drawn
// list toggles and reports on the press itself and keeps that state.
void THtmlListView::NoteCheckPress(int x, int y) {
  if (checkPressHeld_) return;  // the owner-drawn list took this press
  checkPressItem_ = -1;
  if (ownerDraw_ || !checkboxes_ || !HandleAllocated()) return;
  LVHITTESTINFO hi{};
  hi.pt = POINT{x, y};
  int item = static_cast<int>(SendMessageA(handle_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
  if (item < 0 || item >= Items()->Count()) return;
  checkPressItem_ = item;
  // This is the state before the platform handles the click; ReportCheckChange compares against it
  // afterwards.
  checkPressState_ = ItemChecked(item);
}

// Called after both press and release, since either may toggle the box. If an unchecked item turns
// checked on the press, it is reported there and the stored item is cleared, so the release
// reports nothing. If the press changes nothing, the item is kept and the release reports it.
void THtmlListView::ReportCheckChange() {
  const int item = checkPressItem_;
  if (item < 0 || item >= Items()->Count() || TearingDown()) return;
  const bool state = ItemChecked(item);
  if (state == checkPressState_) return;
  if (checkPressHeld_) {
    // The owner-drawn list has already toggled and reported, so a difference here comes from the
    // platform's handling and is set back without an event. The item stays stored so that the
    // release is checked too.
    SetItemChecked(item, checkPressState_);
    return;
  }
  checkPressItem_ = -1;
  if (OnCheckboxClick) OnCheckboxClick(this, item, state);
}

void THtmlListView::MouseUp(int x, int y) {
  if (draggedItem_ >= 0) {
    int from = draggedItem_;
    // Cleared before the capture is released and the events run, so that whatever they trigger no
    // longer finds a move in progress.
    draggedItem_ = -1;
    if (GetCapture() == handle_) ReleaseCapture();
    LVHITTESTINFO hi{};
    hi.pt = POINT{x, y};
    int to = static_cast<int>(SendMessageA(handle_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
    // A release that is not on an item is passed on as target -1, to MoveItem and to the event
    // alike.
    if (!(hi.flags & LVHT_ONITEM)) to = -1;
    MoveItem(from, to);
    if (OnRearrange) OnRearrange(this, from, to);
    return;
  }
  int item, col;
  CellAt(x, y, item, col);
  if (item < 0) return;
  AnsiString url;
  AnsiString anchor = AnchorAt(x, y);
  if (!anchor.empty()) {
    // An anchor without "://" is a name for the owner to interpret and goes to OnAnchorClick. One
    // with it is treated like an address in a plain cell: OnURLClick may set handled, otherwise
    // the shell opens it.
    if (anchor.find("://") == AnsiString::npos) {
      if (OnAnchorClick) OnAnchorClick(this, anchor);
      return;
    }
    url = anchor;
  } else if (urlShow_ && IsURL(CellText(col, item))) {
    url = CellText(col, item);
  }
  if (url.empty()) return;
  bool handled = false;
  if (OnURLClick) OnURLClick(this, item, url, handled);
  if (!handled) Seams().ShellExecute(handle_, "open", url, "", "", SW_SHOWNORMAL);
}

bool THtmlListView::KeyDown(WORD key) {
  if (clipboardEnable_ && HandleClipboardKey(key)) return true;
  // The arrows move the current cell between column 0 and the last column. At either end the key
  // is still consumed, so it does not scroll the list.
  if ((subItemSelect_ || subItemEdit_) && (key == VK_LEFT || key == VK_RIGHT)) {
    if (key == VK_LEFT && currentSubItem_ > 0) --currentSubItem_;
    if (key == VK_RIGHT && currentSubItem_ < Columns()->Count() - 1) ++currentSubItem_;
    Invalidate();
    return true;
  }
  if (subItemEdit_ && (key == VK_SPACE || key == VK_F2)) {
    StartCellEdit();
    return true;
  }
  if (!subItemEdit_ && key == VK_SPACE && checkboxes_) {
    if (TListItem* sel = Selected())
      if (OnCheckboxClick) OnCheckboxClick(this, sel->Index(), !ItemChecked(sel->Index()));
  }
  return false;
}

void THtmlListView::ShowScrollHint() {
  int top = static_cast<int>(SendMessageA(handle_, LVM_GETTOPINDEX, 0, 0));
  if (top < 0 || top >= Items()->Count()) return;
  AnsiString text = Items()->Item(top)->Caption();
  POINT p;
  GetCursorPos(&p);
  // Without a Screen object, 800 pixels serve as the widest hint allowed.
  RECT r = scrollHintWindow_->CalcHintRect(Screen ? Screen->Width() : 800, text, nullptr);
  OffsetRect(&r, p.x + 10, p.y);
  scrollHintWindow_->ActivateHint(r, text);
}

void THtmlListView::ScrollTimerTick() {
  if (draggedItem_ < 0 || !HandleAllocated()) return;
  POINT p;
  GetCursorPos(&p);
  ::ScreenToClient(handle_, &p);
  RECT hr{};
  if (HWND h = HeaderHandle()) GetWindowRect(h, &hr);
  int headerH = hr.bottom - hr.top;
  int rowH = itemHeight_;
  RECT ir{};
  ir.left = LVIR_BOUNDS;
  if (Items()->Count() > 0 &&
      SendMessageA(handle_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&ir)))
    rowH = ir.bottom - ir.top;
  // Scrolls one line per timer tick while a row is held near an edge. With a header of 20, rows of
  // 18 and a client height of 300, it scrolls up above y = 38 and down below y = 282. The header
  // counts because it covers the top of the client area.
  if (p.y < headerH + rowH)
    SendMessageA(handle_, WM_VSCROLL, SB_LINEUP, 0);
  else if (p.y > ClientHeight() - rowH)
    SendMessageA(handle_, WM_VSCROLL, SB_LINEDOWN, 0);
}

// Returns true when the notification is finished here. In the other cases the base class sees it
// as well, after the events have fired.
bool THtmlListView::HandleHeaderNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  if (!hdr || hdr->hwndFrom != HeaderHandle()) return false;
  auto* nh = reinterpret_cast<NMHEADERA*>(m.LParam);
  switch (hdr->code) {
    case HDN_BEGINTRACKA:
    case HDN_BEGINTRACKW: {
      bool allow = true;
      columnTracking_ = true;
      if (OnStartColumnTrack) OnStartColumnTrack(this, nh->iItem, allow);
      if (!allow) {
        columnTracking_ = false;
        // TRUE as the result of the begin notification keeps the header from starting to track, so
        // the flag set above has to be taken back.
        m.Result = TRUE;
        return true;
      }
      break;
    }
    case HDN_ENDTRACKA:
    case HDN_ENDTRACKW:
      columnTracking_ = false;
      if (OnEndColumnTrack) OnEndColumnTrack(this, nh->iItem);
      // The header may have dropped the items' formats while tracking.
      RefreshHeaderFormats();
      break;
    case HDN_ITEMCHANGEDA:
    case HDN_ITEMCHANGEDW:
      // Other changes to a header item, such as its text or format, also arrive here; the mask
      // leaves just those that carry a width.
      if (nh->pitem && (nh->pitem->mask & HDI_WIDTH)) {
        if (OnColumnSized) OnColumnSized(this, nh->iItem);
        if (headerOwnerDraw_) ApplyHeaderOwnerDraw();
        RefreshHeaderFormats();
      }
      break;
    case NM_RCLICK: {
      HDHITTESTINFO hi{};
      // This notification carries no mouse position, so the cursor is read and tested against the
      // header. Beside the columns the hit test gives -1, which is passed to the event.
      GetCursorPos(&hi.pt);
      ::ScreenToClient(HeaderHandle(), &hi.pt);
      int col = static_cast<int>(SendMessageA(HeaderHandle(), HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
      if (OnColumnRClick) OnColumnRClick(this, col);
      break;
    }
    case HDN_FILTERCHANGE:
      if (OnFilterChange) OnFilterChange(this, nh->iItem);
      break;
    case HDN_FILTERBTNCLICK:
      if (OnFilterBtnClick) OnFilterBtnClick(this, reinterpret_cast<NMHDFILTERBTNCLICK*>(m.LParam)->iItem);
      break;
    default:
      break;
  }
  return false;
}

void THtmlListView::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      // The header is a child of the list, so its draw requests arrive here and are told apart by
      // the window handle.
      if (d && handle_ && d->hwndItem == HeaderHandle()) {
        DrawHeaderItem(d);
        m.Result = TRUE;
        return;
      }
      break;
    }
    case WM_NOTIFY:
      if (HandleHeaderNotify(m)) return;
      break;
    case WM_TIMER:
      if (m.WParam == ScrollTimerId) {
        ScrollTimerTick();
        return;
      }
      break;
    case WM_PAINT:
      StretchLastColumn();
      break;
    case WM_SIZE:
      TCustomListView::WndProc(m);
      // The base class goes first so that the column is fitted after it has processed the new
      // size.
      StretchLastColumn();
      return;
    case WM_VSCROLL: {
      TCustomListView::WndProc(m);
      if (!wallpaper_->Empty() && wallpaper_->Height() != itemHeight_) Invalidate();
      WORD code = LOWORD(m.WParam);
      if (code == SB_THUMBTRACK && scrollHint_)
        ShowScrollHint();
      else if ((code == SB_ENDSCROLL || code == SB_THUMBPOSITION) && scrollHintWindow_->HandleAllocated())
        scrollHintWindow_->ReleaseHandle();
      return;
    }
    case WM_ERASEBKGND:
      if (m.WParam && handle_) {
        RECT r;
        GetClientRect(handle_, &r);
        if (PaintWallpaper(reinterpret_cast<HDC>(m.WParam), r)) {
          // A nonzero result says that the background is done; otherwise the default erasing would
          // paint over the wallpaper.
          m.Result = 1;
          return;
        }
      }
      break;
    case WM_KEYDOWN:
      if (KeyDown(static_cast<WORD>(m.WParam))) return;
      break;
    case WM_MOUSEMOVE: {
      // The coordinates are signed 16-bit values. While the mouse is captured it can be left of or
      // above the window: 0xFFFF has to become -1, not 65535, or the test for leaving the client
      // area would see the wrong side.
      const int x = static_cast<short>(LOWORD(m.LParam)), y = static_cast<short>(HIWORD(m.LParam));
      MouseMove(x, y);
      if (draggedItem_ >= 0) {
        // The list holds the mouse while a row moves, so leaving it is seen
        // here: it drops the move, and the release outside does nothing.
        RECT client;
        GetClientRect(handle_, &client);
        if (!PtInRect(&client, POINT{x, y})) {
          draggedItem_ = -1;
          if (GetCapture() == handle_) ReleaseCapture();
        } else {
          ::SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        }
      }
      break;
    }
    case WM_LBUTTONDOWN:
      // What the previous press left behind is cleared before MouseDown, which may set it anew.
      // The state is then noted before the base class acts and compared after it; the order of
      // these calls is what detects a toggle.
      checkPressItem_ = -1;
      checkPressHeld_ = false;
      if (MouseDown(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)))) return;
      NoteCheckPress(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
      TCustomListView::WndProc(m);
      ReportCheckChange();
      return;
    case WM_LBUTTONDBLCLK:
      // The second press of a double click toggles as a press does.
      checkPressHeld_ = false;
      NoteCheckPress(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
      TCustomListView::WndProc(m);
      ReportCheckChange();
      return;
    case WM_LBUTTONUP:
      MouseUp(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
      TCustomListView::WndProc(m);
      ReportCheckChange();
      checkPressItem_ = -1;
      checkPressHeld_ = false;
      return;
    case WM_RBUTTONDOWN: {
      int item, col;
      CellAt(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)), item, col);
      if (item >= 0) RightClickCell(item, col);
      break;
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(m.WParam) == handle_ && LOWORD(m.LParam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(handle_, &p);
        if (draggedItem_ >= 0) {
          ::SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
          // TRUE ends the cursor handling; passed on, the message would let the default cursor
          // replace this one.
          m.Result = TRUE;
          return;
        }
        if (OverLink(p.x, p.y) && Screen && Screen->Cursors(crURLCursor)) {
          ::SetCursor(Screen->Cursors(crURLCursor));
          m.Result = TRUE;
          return;
        }
      }
      break;
    case CM_MOUSELEAVE:
      draggedItem_ = -1;
      break;
    case CM_HINTSHOW:
      if (autoHint_) {
        auto* hi = reinterpret_cast<THintInfo*>(m.LParam);
        int item, col;
        CellAt(hi->CursorPos.x, hi->CursorPos.y, item, col);
        AnsiString text = item >= 0 ? CellHint(item, col, hi->CursorPos.x, hi->CursorPos.y) : AnsiString();
        // The event runs even when the cell has no hint text of its own, and the text is tested
        // for being empty after it. Past that test the item is a valid one, because without an
        // item the text stays empty.
        if (item >= 0 && OnInfoTip && item < Items()->Count()) OnInfoTip(this, Items()->Item(item), text);
        if (text.empty()) {
          m.Result = 1;  // no hint
          return;
        }
        RECT ir{};
        ir.left = LVIR_BOUNDS;
        SendMessageA(handle_, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&ir));
        RECT cr = CellRect(ir, col, ColumnOrder());
        POINT at{col == 0 ? ir.left : cr.left, cr.top};
        ::ClientToScreen(handle_, &at);
        hi->HintStr = text;
        hi->HintPos = at;
        // The hint holds for this cell rectangle, in client coordinates, while its position above
        // is in screen coordinates.
        hi->CursorRect = cr;
        m.Result = 0;
        return;
      }
      break;
    default:
      break;
  }
  TCustomListView::WndProc(m);
}

}  // namespace kelnor
