// The classic look of an item: how a viewer measures itself, which parts
// it shows (caption, image, check mark, arrows) and how it paints them as
// a flat toolbar button or a menu line; and how a view paints its viewers.
#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/ui/ImgList.h"
#include "toolbar/TBUtils.h"
#include "toolbar/TBView.h"

namespace kelnor {

namespace {

// Measures whichever font is selected in dc at the time of the call, so callers select the font
// first. The external leading is handed back only when asked for.
int FontHeight(HDC dc, int* externalLeading = nullptr) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  if (externalLeading) *externalLeading = tm.tmExternalLeading;
  return tm.tmHeight;
}

// r is taken by value, so the caller's rectangle stays as it was whatever flags are passed to
// DrawEdge.
void DrawEdgeRect(HDC dc, RECT r, bool down, UINT flags = BF_RECT) {
  DrawEdge(dc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, flags);
}

// The 8 by 8 half-tone of button face and highlight of a checked button.
void FillChecked(HDC dc, const RECT& r) {
  // A monochrome pattern brush takes its two colours from the DC's text and background colours.
  // Both are put back afterwards because Paint draws the caption with the DC's text colour after
  // this fill.
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
  COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillRect(dc, &r, DitherBrush());
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

// A small down (or left) pointing triangle whose top-left is (x, y).
void DrawTriangle(HDC dc, int x, int y, bool left, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  // LineTo leaves out its end point, so the down arrow has rows of 5, 3 and 1 pixels, and the left
  // arrow has columns of 1, 3 and 5. Paint centres them as 5 by 3 and 3 by 5 boxes; a change of
  // size here must be made there too.
  for (int i = 0; i < 3; ++i) {
    if (left) {
      MoveToEx(dc, x + i, y + 2 - i, nullptr);
      LineTo(dc, x + i, y + 3 + i);
    } else {
      MoveToEx(dc, x + i, y + i, nullptr);
      LineTo(dc, x + 5 - i, y + i);
    }
  }
  // The pen has to leave the DC before it is deleted, since GDI does not free an object that is
  // still selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The system's menu arrow glyph used as a mask in colour c.
void DrawMenuArrow(HDC dc, const RECT& box, COLORREF c) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0 || h <= 0) return;
  HDC mono = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldBmp = SelectObject(mono, bmp);
  RECT r{0, 0, w, h};
  DrawFrameControl(mono, &r, DFC_MENU, DFCS_MENUARROW);
  HBRUSH brush = CreateSolidBrush(c);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // Copying from a monochrome bitmap turns its 0 bits into the text colour and its 1 bits into the
  // background colour. Black and white here keep the glyph a pure mask for the raster operation
  // below, whatever colours the caller had set.
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  // Paints the brush where the glyph is black and keeps the rest.
  BitBlt(dc, box.left, box.top, w, h, mono, 0, 0, 0x00B8074A);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  SelectObject(mono, oldBmp);
  DeleteObject(bmp);
  DeleteDC(mono);
}

// Draws one connected line through origin plus each offset. The shape is not closed automatically:
// a caller that wants an outline repeats the first offset at the end.
void PolylineIn(HDC dc, COLORREF c, POINT origin, std::initializer_list<POINT> offsets) {
  std::vector<POINT> pts;
  for (POINT p : offsets) pts.push_back(POINT{origin.x + p.x, origin.y + p.y});
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, pts.data(), static_cast<int>(pts.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// ---- What a viewer shows ----------------------------------------------------------------

bool TTBItemViewer::ShowsCaption() {
  const WideString text = GetCaptionText();
  const TTBItemDisplayMode mode = item_->DisplayMode();
  // Outside toolbar size, text that isn't empty is enough. In toolbar size the caption gives way
  // to the image, unless the item has no image index or its mode asks for text.
  if (!text.empty() && (!IsToolbarSize() || item_->ImageIndex() < 0 || mode == nbdmTextOnly ||
                        mode == nbdmImageAndText))
    return true;
  // With the image above the caption the answer is true even for an empty text, so MeasureSize
  // still adds a line of font height.
  return (item_->ResolvedOptions() & tboImageAboveCaption) != 0;
}

// Looks only at the image index and the mode, not at whether a list can be found. MeasureSize and
// Paint therefore also test the result of FindImageList.
bool TTBItemViewer::ShowsImage() {
  const TTBItemDisplayMode mode = item_->DisplayMode();
  return item_->ImageIndex() >= 0 &&
         (mode == nbdmDefault || mode == nbdmImageAndText || (mode == nbdmTextOnlyInMenus && IsToolbarStyle()));
}

// The item's own list wins. Otherwise the search climbs from this view through its upper views,
// asking the shown parent before the source item at each level, so the nearest list is used. Null
// means that none was found, which callers must handle.
TCustomImageList* TTBItemViewer::FindImageList() {
  if (item_->Images()) return item_->Images();
  for (TTBView* v = view_; v; v = v->UpperView()) {
    if (v->ShownParent() && v->ShownParent()->SubMenuImages()) return v->ShownParent()->SubMenuImages();
    if (v->SourceItem() && v->SourceItem()->SubMenuImages()) return v->SourceItem()->SubMenuImages();
  }
  return nullptr;
}

// True only when the caption is rotated and the image stacked above it. Measuring and painting
// both ask here, so that the room reserved fits what is drawn. An item in a vertical view can
// still answer false because of its options.
bool TTBItemViewer::UsesVerticalLayout() {
  return view_->Direction == vdVertical && !(item_->ResolvedOptions() & (tboNoRotation | tboImageAboveCaption));
}

void TTBItemViewer::DrawCaptionText(TCanvas* canvas, RECT r, const WideString& text, bool useDisabledShadow,
                                    UINT format) {
  HDC dc = canvas->Handle();
  const bool vertical = UsesVerticalLayout();
  HFONT rotated = vertical ? CreateRotatedFont(dc) : nullptr;
  HGDIOBJ oldFont = rotated ? SelectObject(dc, rotated) : nullptr;
  // The rotated font is deselected before it is deleted, and this runs on leaving the function,
  // after all the drawing below.
  auto restore = ScopeExit([&] {
    if (!rotated) return;
    SelectObject(dc, oldFont);
    DeleteObject(rotated);
  });
  auto draw = [&](RECT rr) {
    if (vertical)
      DrawRotatedText(dc, text, rr, format);
    else
      DrawTextStr(dc, text, rr, format);
  };
  // The embossed look is two passes: a highlight copy one pixel right and down, then the
  // shadow-coloured text over it. In the reverse order the highlight would cover parts of the
  // text.
  if (useDisabledShadow) {
    const COLORREF old = GetTextColor(dc);
    RECT shadow = r;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    draw(shadow);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    draw(r);
    SetTextColor(dc, old);
  } else {
    draw(r);
  }
}

// ---- Measuring ----------------------------------------------------------------------------

void TTBItemViewer::MeasureSize(TCanvas* canvas, int& width, int& height) {
  HDC dc = canvas->Handle();
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  auto restore = ScopeExit([&] { SelectObject(dc, oldFont); });
  const bool tb = IsToolbarStyle();
  TCustomImageList* list = FindImageList();
  const TTBItemOptions o = item_->ResolvedOptions();
  // A toolbar button starts with 6 pixels of margin each way. With a 40 by 13 caption beside a 16
  // by 16 image, the width is 6 + 40 + 6 + 16 + 1 = 69 and the height is max(6 + 13, 16 + 6) = 22.
  width = height = tb ? 6 : 0;
  if (!tb || ShowsCaption()) {
    const WideString text = GetCaptionText();
    if (!UsesVerticalLayout()) {
      height += FontHeight(dc);
      width += MeasureTextWidth(dc, text, true) + (tb ? 6 : 0);
    } else {
      // Rotated text swaps the axes: the font height adds to the width and the text's length adds
      // to the height.
      HFONT rotated = CreateRotatedFont(dc);
      HGDIOBJ prev = SelectObject(dc, rotated);
      width += FontHeight(dc);
      height += MeasureTextWidth(dc, text, true) + (tb ? 6 : 0);
      SelectObject(dc, prev);
      DeleteObject(rotated);
    }
  }
  if (tb && ShowsImage() && list) {
    if (UsesVerticalLayout() || (o & tboImageAboveCaption)) {
      height += list->Height();
      width = std::max(width, list->Width() + 7);
    } else {
      width += list->Width() + 1;
      height = std::max(height, list->Height() + 6);
    }
  }
  // Room for the arrow must match what Paint takes away: 11 pixels of width for a split button, or
  // 8 pixels along the view's direction for a dropdown arrow.
  if (tb && (item_->ItemStyle() & isfSubmenu)) {
    if (item_->ItemStyle() & isfSplitButton)
      width += 11;
    else if (o & tboDropdownArrow)
      (view_->Direction == vdVertical ? height : width) += 8;
  }
  if (!tb) {
    int leading = 0;
    const int fh = FontHeight(dc, &leading);
    // A menu line replaces the height gathered so far; only the text width is kept. With a font
    // height of 13, no leading and 16 by 16 images, the height is max(17, 19) = 19.
    height = fh + leading + 4;
    if (list) height = std::max(height, list->Height() + 3);
    // The image column grows in proportion to the line height: 16 by 16 images give 19 at height
    // 19 and 38 at height 38. Without a list it is a square. Paint repeats this formula with the
    // real row height, so the two must change together.
    const int column = list ? MulDiv(list->Width() + 3, height, list->Height() + 3) : height;
    width += column + 6;
    const WideString shortcut = item_->WideShortCutDisplayText();
    if (!shortcut.empty()) width += MeasureTextWidth(dc, shortcut, true) + height - 6;
    // Reserves a square at the right end, where Paint centres the submenu arrow and before which
    // the shortcut text stops.
    width += height;
  }
}

// ---- Painting -------------------------------------------------------------------------------

void TTBItemViewer::Paint(TCanvas* canvas, const RECT& r, bool isSelected, bool isPushed, bool useDisabledShadow) {
  HDC dc = canvas->Handle();
  const bool tb = IsToolbarStyle();
  TCustomImageList* list = FindImageList();
  const TTBItemStyleFlags style = item_->ItemStyle();
  const TTBItemOptions o = item_->ResolvedOptions();
  // Design mode counts as enabled for frames and selection. The image alone also checks the item's
  // own state, so a disabled item's image is still drawn as disabled there.
  const bool enabled = item_->Enabled() || view_->DesignMode;
  const bool split = (style & isfSplitButton) != 0;
  const bool submenu = (style & isfSubmenu) != 0;
  // In toolbar style, a submenu that is neither split nor marked with tboDropdownArrow gets no
  // arrow. In a menu line each submenu gets one.
  const bool dropArrow = submenu && !split && (o & tboDropdownArrow);
  const bool hasArrow = submenu && (split || (o & tboDropdownArrow));
  const bool checked = item_->Checked();
  const bool vertical = view_->Direction == vdVertical;
  const int rh = r.bottom - r.top;
  const int column = list ? MulDiv(list->Width() + 3, rh, list->Height() + 3) : rh;
  const bool imageShown = ShowsImage() && list;
  // Read before anything is drawn; it is the colour PaintViewer chose for this state, and the
  // arrows are drawn in it.
  const COLORREF textColor = GetTextColor(dc);

  RECT content = r;
  if (tb) {
    RECT button = r, arrow{};
    if (split) {
      // In a split button 40 wide, the main part spans 0 to 29 and the arrow is centred in 29 to
      // 38, though the arrow part's frame runs on to 40.
      button.right = r.right - 11;
      arrow = RECT{r.right - 11, r.top, r.right - 2, r.bottom};
    } else if (dropArrow) {
      // The zeros rely on r starting at (0, 0), which is how PaintViewer passes it. In a vertical
      // view the strip lies along the bottom, otherwise along the right side.
      arrow = vertical ? RECT{0, r.bottom - 11, r.right, r.bottom - 3} : RECT{r.right - 11, 0, r.right - 3, r.bottom};
    }
    if ((isSelected && enabled) || checked || view_->DesignMode) {
      if (split) {
        // HasCapture tells the two halves apart: pushed with capture sinks the main part, pushed
        // without it sinks the arrow part. By PaintViewer's rule for isPushed, the second case
        // means that this viewer is the view's submenuViewer_.
        DrawEdgeRect(dc, button, (isPushed && view_->HasCapture) || checked);
        if ((isSelected && enabled) || view_->DesignMode) {
          RECT a{r.right - 11, r.top, r.right, r.bottom};
          DrawEdgeRect(dc, a, isPushed && !view_->HasCapture);
        }
      } else {
        DrawEdgeRect(dc, r, isPushed || checked);
      }
    }
    if (hasArrow) {
      const bool left = vertical && !split;
      const int tw = left ? 3 : 5, th = left ? 5 : 3;
      int x = arrow.left + (arrow.right - arrow.left - tw) / 2;
      int y = arrow.top + (arrow.bottom - arrow.top - th) / 2;
      if (isPushed && !split) {
        ++x;
        ++y;
      }
      if (useDisabledShadow) {
        DrawTriangle(dc, x + 1, y + 1, left, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTriangle(dc, x, y, left, GetSysColor(COLOR_BTNSHADOW));
      } else {
        DrawTriangle(dc, x, y, left, textColor);
      }
    }
    content = split ? button : r;
    InflateRect(&content, -1, -1);
    // The half-tone marks a checked button at rest and is left out while it is hot. It is filled
    // after the first inset, which keeps the frame, and before the second, which only pads the
    // content.
    if (checked && !(isSelected && enabled)) FillChecked(dc, content);
    InflateRect(&content, -1, -1);
    // Caption and image are both placed from content, so this one offset moves them together when
    // the button is down.
    if (checked || (isPushed && (!split || view_->HasCapture))) OffsetRect(&content, 1, 1);
    // Takes away the strip MeasureSize added for the arrow, so that the caption is centred in what
    // remains.
    if (dropArrow) (vertical ? content.bottom : content.right) -= 8;
  } else if (isSelected) {
    RECT sel = r;
    // The highlight starts past the image column when an image or check mark stands there, since
    // that cell gets its own edge and background below.
    sel.left = (imageShown || checked) ? column + 1 : r.left;
    if (split && enabled) sel.right -= GetSystemMetrics(SM_CXMENUCHECK);
    // The fill uses the brush PaintViewer selected into the DC, so that brush must still be
    // selected at this point.
    FillRect(dc, &sel, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  }

  // Text.
  SetBkMode(dc, TRANSPARENT);
  // Bold is set on a local copy, which leaves the canvas's own font unchanged.
  TFont font;
  font.Assign(canvas->Font());
  if (o & tboDefault) font.SetStyle(font.Style() | fsBold);
  HGDIOBJ oldFont = SelectObject(dc, font.Handle());
  UINT prefix = 0;
  // DT_HIDEPREFIX drops the underline but still treats the ampersand as a prefix. It applies only
  // while the system hides underlines, the view has keyboard cues and the accelerators have not
  // been revealed yet.
  if (!AreMenuUnderlinesShown() && (view_->ViewStyle & vstKeyboardCues) && !(view_->StateFlags & vsfAccelsShown))
    prefix = DT_HIDEPREFIX;
  int leading = 0;
  const int fh = FontHeight(dc, &leading);
  if (ShowsCaption()) {
    RECT tr = tb ? content : r;
    if (tb) {
      if (imageShown) {
        if (UsesVerticalLayout() || (o & tboImageAboveCaption))
          tr.top += list->Height() + 1;
        else
          tr.left += list->Width() + 1;
      }
      DrawCaptionText(canvas, tr, GetCaptionText(), useDisabledShadow,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | prefix);
    } else {
      tr.left = column + 3;
      // Holds when the row has just the height MeasureSize gives for text alone, for example 17
      // for a font height of 13 without leading.
      if (rh == fh + leading + 4) --tr.bottom;
      tr.top += leading;
      DrawCaptionText(canvas, tr, GetCaptionText(), useDisabledShadow, DT_LEFT | DT_VCENTER | DT_SINGLELINE | prefix);
    }
  }
  if (!tb) {
    const WideString shortcut = item_->WideShortCutDisplayText();
    if (!shortcut.empty()) {
      RECT sr = r;
      sr.right -= rh;
      sr.left = column + 3;
      // DT_NOPREFIX prints an ampersand in the shortcut as it is, unlike in the caption.
      DrawCaptionText(canvas, sr, shortcut, useDisabledShadow, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (split) {
      RECT part{r.right - GetSystemMetrics(SM_CXMENUCHECK), r.top, r.right, r.bottom};
      // The selection fill stopped short of this part for an enabled item, so BF_MIDDLE paints its
      // face here. In the other states only a dividing line is drawn at its left edge.
      if (isSelected && enabled)
        DrawEdge(dc, &part, BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE);
      else
        DrawEdge(dc, &part, isSelected ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_LEFT);
    }
    if (submenu) {
      const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
      // Centres the arrow in the square of side rh at the right end. With r.right 100, rh 19 and a
      // 15 pixel glyph, the left edge is 81 + 2 = 83.
      RECT box{r.right - rh + (rh - cx) / 2, r.top + (rh - cy) / 2, 0, 0};
      box.right = box.left + cx;
      box.bottom = box.top + cy;
      if (split && isSelected && enabled && isPushed) {
        OffsetRect(&box, 1, 1);
        DrawMenuArrow(dc, box, GetSysColor(COLOR_BTNTEXT));
      } else if (useDisabledShadow) {
        RECT s = box;
        OffsetRect(&s, 1, 1);
        DrawMenuArrow(dc, s, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawMenuArrow(dc, box, GetSysColor(COLOR_BTNSHADOW));
      } else {
        DrawMenuArrow(dc, box, textColor);
      }
    }
  }
  // The previous font goes back before the local font object is destroyed at the end of the
  // function.
  SelectObject(dc, oldFont);

  // Image or check mark.
  if (imageShown || (!tb && checked)) {
    RECT ir;
    if (tb) {
      ir = content;
      // Limits the cell to the image's own end of the content, two pixels larger than the image,
      // so that centring below doesn't push it into the caption.
      if (UsesVerticalLayout() || (o & tboImageAboveCaption))
        ir.bottom = std::min<int>(ir.bottom, ir.top + list->Height() + 2);
      else
        ir.right = std::min<int>(ir.right, ir.left + list->Width() + 2);
    } else {
      ir = RECT{r.left, r.top, r.left + column, r.bottom};
      if ((isSelected && enabled) || checked) DrawEdgeRect(dc, ir, checked, BF_RECT | BF_MIDDLE);
      if (checked && !isSelected) {
        RECT inner = ir;
        InflateRect(&inner, -1, -1);
        FillChecked(dc, inner);
      }
      if (checked) OffsetRect(&ir, 1, 1);
    }
    if (imageShown) {
      const int x = ir.left + (ir.right - ir.left - list->Width()) / 2;
      const int y = ir.top + (ir.bottom - ir.top - list->Height()) / 2;
      list->Draw(canvas, x, y, item_->ImageIndex(), enabled && item_->Enabled());
    } else if (checked) {
      const int cx = (ir.left + ir.right) / 2, cy = (ir.top + ir.bottom) / 2;
      if (item_->RadioItem()) {
        HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
        HPEN p = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
        RoundRect(dc, cx - 3, cy - 3, cx + 2, cy + 2, 2, 2);
        // The empty brush makes the second RoundRect a ring only; with the solid brush still
        // selected it would fill over the dot just drawn.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        HPEN h = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        SelectObject(dc, h);
        RoundRect(dc, cx - 4, cy - 4, cx + 3, cy + 3, 6, 6);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(p);
        DeleteObject(h);
      } else {
        // The tick reaches from 2 left to 4 right of origin, so starting at cx - 2 makes it span
        // cx - 4 to cx + 2. The second line adds a highlight along its lower and outer sides.
        const POINT origin{cx - 2, cy + 1};
        PolylineIn(dc, GetSysColor(COLOR_BTNTEXT), origin, {{-2, -2}, {0, 0}, {4, -4}, {4, -3}, {0, 1}, {-2, -1}, {-2, -2}});
        PolylineIn(dc, GetSysColor(COLOR_BTNHIGHLIGHT), origin, {{-3, -2}, {-3, -1}, {0, 2}, {5, -3}, {5, -5}});
      }
    }
  }
}

// ---- Separators ---------------------------------------------------------------------------

void TTBSeparatorItemViewer::MeasureSize(TCanvas*, int& width, int& height) {
  if (IsToolbarStyle()) {
    width = 6;
    height = 6;
  } else {
    // In a menu only the height is set; width keeps whatever value the caller passed in.
    height = 10;
  }
}

void TTBSeparatorItemViewer::Paint(TCanvas* canvas, const RECT& r, bool, bool, bool) {
  auto* sep = dynamic_cast<TTBSeparatorItem*>(item_);
  // A blank separator still takes up its measured space but leaves it unpainted.
  if (sep && sep->Blank()) return;
  HDC dc = canvas->Handle();
  const bool tb = IsToolbarStyle();
  const bool rowBreak = (ViewerFlags & vfRowBreak) != 0;
  // The line runs across the flow of the items: upright in a horizontal toolbar, level in a menu
  // or vertical view. A row break turns it by a quarter.
  bool horizontal = !tb || view_->Direction == vdVertical;
  if (rowBreak) horizontal = !horizontal;
  if (horizontal) {
    // Halving r.bottom finds the middle only because r starts at 0. A height of 6 gives a band
    // from 2 to 4, with the etched line on its top edge.
    RECT line{r.left, r.bottom / 2 - 1, r.right, r.bottom / 2 + 1};
    int inset = 0;
    if (!tb)
      inset = 12;
    else if (rowBreak)
      inset = view_->Direction == vdFloating ? 1 : 4;
    line.left += inset;
    line.right -= inset;
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  } else {
    RECT line{r.right / 2 - 1, r.top, r.right / 2 + 1, r.bottom};
    if (rowBreak) {
      line.top += 4;
      line.bottom -= 4;
    }
    DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
  }
}

// ---- The view's painting --------------------------------------------------------------------

void TTBView::PaintAllViewers(TCanvas* canvas) {
  // Positions must be brought up to date first, as the loop decides from Placed and Bounds.
  ValidatePositions();
  RECT clip{};
  GetClipBox(canvas->Handle(), &clip);
  // Walks a copy of the list, so a change to viewers_ during painting does not invalidate the
  // iteration.
  for (TTBItemViewer* v : std::vector<TTBItemViewer*>(viewers_)) {
    RECT common;
    if (v->Placed && IntersectRect(&common, &v->Bounds, &clip)) {
      // On the first paint all viewers are drawn in list order. Later the selected one is skipped
      // here and drawn last, after its neighbours.
      if ((StateFlags & vsfFirstPaint) || v != selected_) PaintViewer(v, canvas, false);
    } else {
      // PaintViewer clears the pending mark of the viewers it paints; those unplaced or outside
      // the clip lose it here.
      v->ViewerFlags &= static_cast<unsigned char>(~vfRepaintPending);
    }
  }
  if (!(StateFlags & vsfFirstPaint) && selected_ && selected_->Placed) {
    RECT common;
    if (IntersectRect(&common, &selected_->Bounds, &clip)) PaintViewer(selected_, canvas, false);
  }
  StateFlags &= static_cast<unsigned char>(~vsfFirstPaint);
}

void TTBView::PaintViewer(TTBItemViewer* v, TCanvas* canvas, bool offscreen) {
  // A pending repaint forces the buffered path. The mark is cleared before the early return below,
  // so it doesn't linger on viewers that are not painted.
  if (v->ViewerFlags & vfRepaintPending) {
    offscreen = true;
    v->ViewerFlags &= static_cast<unsigned char>(~vfRepaintPending);
  }
  if (!v->Placed || IsRectEmpty(&v->Bounds) || dynamic_cast<TTBControlItem*>(v->ShownItem())) return;
  const bool isSelected = v == selected_;
  // Only the selected viewer can be pushed: either it is the submenuViewer_, or the mouse is on it
  // while the view has the capture.
  const bool isPushed = isSelected && (v == submenuViewer_ || (MouseOnSelection && HasCapture));
  const RECT b = v->Bounds;
  const int w = b.right - b.left, h = b.bottom - b.top;
  HDC target = canvas->Handle();
  // The clip, origins, brush and colours set on the target below are all undone by this one
  // restore, which runs after the final BitBlt.
  const int saved = SaveDC(target);
  auto restore = ScopeExit([&] { RestoreDC(target, saved); });
  IntersectClipRect(target, b.left, b.top, b.right, b.bottom);

  HDC dc = target;
  HDC mem = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ oldBmp = nullptr;
  // Without a created host window there is nothing to erase the buffer's background, so even an
  // offscreen request falls back to direct drawing.
  HWND wnd = hostWindow_ && hostWindow_->HandleAllocated() ? hostWindow_->Handle() : nullptr;
  if (offscreen && wnd) {
    mem = CreateCompatibleDC(target);
    bmp = CreateBufferBitmap(w, h);
    oldBmp = SelectObject(mem, bmp);
    // Shifting the origin makes the host, painting in its own coordinates, put the background from
    // under this viewer at the buffer's corner. The origin then returns to 0 because Paint works
    // in local coordinates.
    SetWindowOrgEx(mem, b.left, b.top, nullptr);
    SendMessageA(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    SetWindowOrgEx(mem, 0, 0, nullptr);
    dc = mem;
  } else {
    POINT org;
    GetWindowOrgEx(dc, &org);
    // Makes (0, 0) the viewer's top-left corner: with org.x 0 and b.left 40 the origin becomes
    // -40, so x = 0 lands at 40. Paint can thus use the same rectangle on both paths.
    SetWindowOrgEx(dc, org.x - b.left, org.y - b.top, nullptr);
    // The brush origin does not follow the window origin. It is moved as well, so that the
    // half-tone starts at the viewer's corner, as it does in the buffer.
    POINT brushOrg;
    GetBrushOrgEx(dc, &brushOrg);
    SetBrushOrgEx(dc, brushOrg.x + b.left, brushOrg.y + b.top, nullptr);
  }

  TCanvas c;
  c.SetHandle(dc);
  const bool tb = v->IsToolbarStyle();
  HBRUSH brush = nullptr;
  if (isSelected && !tb)
    brush = GetSysColorBrush(AreFlatMenusEnabled() ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT);
  // Paint fills a selected menu line with the DC's current brush, so the choice of highlight
  // colour is passed on through this selection.
  SelectObject(dc, brush ? brush : GetStockObject(NULL_BRUSH));
  if (TFont* f = ResolveFont()) c.Font()->Assign(f);
  TTBCustomItem* it = v->ShownItem();
  bool shadow = false;
  COLORREF text;
  if (it->Enabled() || DesignMode) {
    text = GetSysColor(isSelected && !tb ? COLOR_HIGHLIGHTTEXT : tb ? COLOR_BTNTEXT : COLOR_MENUTEXT);
  } else {
    text = GetSysColor(COLOR_GRAYTEXT);
    // Disabled toolbar text is embossed throughout. In a menu, plain grey text is used unless the
    // menu colour equals it, which would hide the text, or, for an unselected line, equals the
    // button face.
    const COLORREF window = GetSysColor(COLOR_MENU);
    if (tb)
      shadow = true;
    else if (isSelected)
      shadow = window == GetSysColor(COLOR_GRAYTEXT);
    else
      shadow = window == GetSysColor(COLOR_BTNFACE) || window == GetSysColor(COLOR_GRAYTEXT);
  }
  SetTextColor(dc, text);
  RECT local{0, 0, w, h};
  v->Paint(&c, local, isSelected, isPushed, shadow);
  // The canvas lets go of the DC before the buffer's DC is deleted below.
  c.SetHandle(nullptr);

  if (mem) {
    BitBlt(target, b.left, b.top, w, h, mem, 0, 0, SRCCOPY);
    // The bitmap is swapped out first, since it can't be deleted while selected in mem.
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
}

}  // namespace kelnor
