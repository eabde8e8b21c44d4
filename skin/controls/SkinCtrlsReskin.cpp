// The re-skin routines of further kinds of skinned controls.
#include "skin/controls/SkinCtrlsReskin.h"

#include <commctrl.h>

#include <algorithm>

namespace kelnor {

// Stores the fresh index in the state as well as returning it, so an index left from an earlier
// skin is overwritten on each lookup. A result other than -1 also proves that SkinData is set,
// which the callers rely on when they fetch the record without a further null test.
int LookUpReskinRecord(TskReskinState& s) {
  s.SkinRecordIndex = (!s.SkinData || s.SkinData->EmptySkin) ? -1 : s.SkinData->FindSkinControlIndex(s.SkinDataName);
  return s.SkinRecordIndex;
}

namespace {

// Null means either no record or a record of another kind, because the dynamic_cast rejects a
// foreign type. In the second case SkinRecordIndex still holds a valid index, so test the returned
// pointer and not the index.
template <class R>
R* Record(TskReskinState& s) {
  if (LookUpReskinRecord(s) == -1) return nullptr;
  return dynamic_cast<R*>(s.SkinData->SkinControl(s.SkinRecordIndex));
}

void Redraw(TControl* c) {
  if (c) c->Invalidate();
}

// The label's font values; false without a label record.
bool CopyLabel(TskStdLabelState& s) {
  auto* r = Record<TskDataSkinStdLabelControl>(s);
  if (!r) return false;
  s.FontName = r->FontName;
  s.FontColor = r->FontColor;
  s.FontStyle = r->FontStyle;
  s.FontHeight = r->FontHeight;
  return true;
}

// Runs after the font values are in the state, since the bounds depend on the new font. A label
// that does not size itself keeps its bounds.
void AdjustIfAutoSized(TControl* label, TskStdLabelState& s) {
  if (label && label->AutoSize() && s.AdjustBounds) s.AdjustBounds();
}

}  // namespace

void ReskinStdLabelControl1(TControl* label, TskStdLabelState& s) {
  if (!CopyLabel(s)) return;
  // CopyLabel returned true, so SkinRecordIndex is current and the record is known to be a label
  // record. The static_cast depends on that and must stay behind the test above.
  s.ActiveFontColor = static_cast<TskDataSkinStdLabelControl*>(s.SkinData->SkinControl(s.SkinRecordIndex))->ActiveFontColor;
  Redraw(label);
}

void ReskinStdLabelControl2(TControl* label, TskStdLabelState& s) {
  if (!CopyLabel(s)) return;
  AdjustIfAutoSized(label, s);
  Redraw(label);
}

void ReskinStdLabelControl3(TControl* label, TskStdLabelState& s) {
  if (!CopyLabel(s)) return;
  AdjustIfAutoSized(label, s);
  Redraw(label);
}

// Unlike the other three kinds, this one redraws even when no label record is found; the font
// values in the state then stay as they were.
void ReskinStdLabelControl4(TControl* label, TskStdLabelState& s) {
  if (CopyLabel(s))
    s.ActiveFontColor = static_cast<TskDataSkinStdLabelControl*>(s.SkinData->SkinControl(s.SkinRecordIndex))->ActiveFontColor;
  Redraw(label);
}

void ReskinSplitterControl(TControl* splitter, TskSplitterState& s) {
  if (!splitter) return;
  auto* r = Record<TskDataSkinSplitterControl>(s);
  // Without a record the geometry and gripper values of the previous skin remain in the state,
  // which is why the size below must not be read from Geometry in that case.
  if (r) {
    s.Geometry.Copy(r, s.SkinData, false);
    s.GripperRect = r->GripperRect;
    s.GripperTransparent = r->GripperTransparent;
    s.GripperTransparentColor = r->GripperTransparentColor;
  }
  // A top-aligned splitter with a record whose SkinRect is 100 by 6 becomes 6 high, while the same
  // splitter with UseDefaultSize takes DefaultSize. A size of 0 or less is skipped, so the present
  // thickness stays.
  const bool useDefault = !r || s.UseDefaultSize;
  if (splitter->Align() == alTop || splitter->Align() == alBottom) {
    const int h = useDefault ? s.DefaultSize : RectHeight(s.Geometry.SkinRect);
    if (h > 0) splitter->SetHeight(h);
  } else {
    const int w = useDefault ? s.DefaultSize : RectWidth(s.Geometry.SkinRect);
    if (w > 0) splitter->SetWidth(w);
  }
  Redraw(splitter);
}

void ReskinControlBar(TWinControl* bar, TskControlBarState& s) {
  if (!bar) return;
  auto* r = Record<TskDataSkinControlBar>(s);
  // Without a record the fields below keep their earlier values, so NoRecord is what tells the
  // painting code whether they apply to the current skin.
  s.NoRecord = r == nullptr;
  if (r) {
    s.Geometry.Copy(r, s.SkinData, false);
    s.ItemRect = r->ItemRect;
    s.BgPictureIndex = r->BgPictureIndex;
    s.HGripRect = r->HGripRect;
    s.VGripRect = r->VGripRect;
    s.GripOffset1 = r->GripOffset1;
    s.GripOffset2 = r->GripOffset2;
    s.ItemStretchEffect = r->ItemStretchEffect;
    s.ItemOffset1 = r->ItemOffset1;
    s.ItemOffset2 = r->ItemOffset2;
    s.ItemTransparent = r->ItemTransparent;
    s.ItemTransparentColor = r->ItemTransparentColor;
    s.GripTransparent = r->GripTransparent;
    s.GripTransparentColor = r->GripTransparentColor;
  }
  // The handle test keeps a bar that has no window yet from being given one here. The window is
  // made anew before Realign, so that the children are laid out in the final window.
  if (s.RecreateOnReskin && bar->HandleAllocated()) bar->RecreateWnd();
  bar->Realign();
  Redraw(bar);
}

namespace {

// A bar's visibility as the routine sets it; true when it changed.
bool ShowBar(TskSkinScrollBar* bar, bool visible) {
  if (!bar || bar->Visible() == visible) return false;
  bar->SetVisible(visible);
  return true;
}

}  // namespace

void UpdateListViewScrollBars(TCustomListView* lv, TskListViewState& s) {
  // A view without a window has no scroll state to read, and Handle() is not asked for until that
  // is known. Views of 5 pixels or less and views in the middle of an update leave the bars
  // untouched.
  if (!lv || !lv->HandleAllocated() || s.Updating || lv->Width() <= 5 || lv->Height() <= 5) return;
  HWND h = lv->Handle();
  s.ChangingScrollBars = true;
  bool changed = false;
  SCROLLINFO v{sizeof v, SIF_ALL}, hz{sizeof hz, SIF_ALL};
  // If the query fails, the structure is reset to zeros, so the code below works with a range of 0
  // to 0 and not with half-filled values.
  if (!GetScrollInfo(h, SB_VERT, &v)) v = SCROLLINFO{sizeof v};
  if (!GetScrollInfo(h, SB_HORZ, &hz)) hz = SCROLLINFO{sizeof hz};
  const int w = lv->Width(), ht = lv->Height();
  const int count = static_cast<int>(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0));
  RECT first{};
  if (count > 0) {
    // LVM_GETITEMRECT reads the wanted portion from the left field before it overwrites the
    // rectangle, so LVIR_BOUNDS has to be set first. An empty list skips the call and keeps a null
    // rectangle.
    first.left = LVIR_BOUNDS;
    SendMessageA(h, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  }
  const bool shown = lv->Visible();
  switch (lv->ViewStyle()) {
    case vsIcon:
    case vsSmallIcon: {
      // A step is half the height of the first item: 75 pixels give 37. An empty list would give
      // 0, which the lower limit raises to 1.
      const int step = std::max(1, RectHeight(first) / 2);
      if (s.VScrollBar) {
        changed |= ShowBar(s.VScrollBar, shown && ht < v.nMax);
        s.VScrollBar->SetSmallChange(step);
        s.VScrollBar->SetLargeChange(step);
        s.VScrollBar->SetScrollParams(v.nMin, v.nMax, ht, v.nPos);
      }
      if (s.HScrollBar) {
        changed |= ShowBar(s.HScrollBar, shown && w < hz.nMax);
        s.HScrollBar->SetSmallChange(step);
        s.HScrollBar->SetLargeChange(step);
        s.HScrollBar->SetScrollParams(hz.nMin, hz.nMax, w, hz.nPos);
      }
      break;
    }
    case vsList: {
      if (s.HScrollBar) {
        // The divisor is kept at 1 or more, because an empty list leaves a zero width and the page
        // size below is w / itemWidth.
        const int itemWidth = RectWidth(first) > 0 ? RectWidth(first) : 1;
        const int perPage = static_cast<int>(SendMessageA(h, LVM_GETCOUNTPERPAGE, 0, 0));
        changed |= ShowBar(s.HScrollBar, shown && perPage < count);
        s.HScrollBar->SetScrollParams(hz.nMin, hz.nMax, w / itemWidth, hz.nPos);
        s.HScrollBar->SetSmallChange(1);
        s.HScrollBar->SetLargeChange(1);
      }
      break;
    }
    case vsReport: {
      const int perPage = static_cast<int>(SendMessageA(h, LVM_GETCOUNTPERPAGE, 0, 0));
      if (s.VScrollBar) {
        // nMax is the index of the last row, hence the + 1. With 100 rows nMax is 99: a page of 20
        // shows the bar, a page of 100 hides it.
        changed |= ShowBar(s.VScrollBar, shown && perPage < v.nMax + 1);
        s.VScrollBar->SetScrollParams(v.nMin, v.nMax, perPage, v.nPos);
        s.VScrollBar->SetSmallChange(1);
        s.VScrollBar->SetLargeChange(std::max(1, perPage));
      }
      if (s.HScrollBar) {
        changed |= ShowBar(s.HScrollBar, shown && w < hz.nMax);
        s.HScrollBar->SetScrollParams(hz.nMin, hz.nMax, w, hz.nPos);
      }
      break;
    }
  }
  // Comes after the switch because it needs the vertical bar's final visibility. The horizontal
  // bar then changes to its look for two bars or back.
  if (s.VScrollBar && s.HScrollBar) s.HScrollBar->SetBoth(s.VScrollBar->Visible());
  s.ChangingScrollBars = false;
  // Showing or hiding a bar alters the room left for an aligned list view, so the parent lays out
  // again, but not when visibility stayed the same. ChangingScrollBars is already cleared, so this
  // layout counts as an ordinary one.
  if (changed && lv->Align() != alNone && lv->Parent()) lv->Parent()->Realign();
}

void ReskinListViewControl(TCustomListView* lv, TskListViewState& s) {
  if (!lv) return;
  auto* r = Record<TskDataSkinListView>(s);
  TFont* f = lv->Font();
  if (r) {
    if (s.UseSkinFont) {
      f->SetName(r->FontName);
      f->SetStyle(r->FontStyle);
      f->SetHeight(r->FontHeight);
    } else if (s.DefaultFont) {
      f->Assign(s.DefaultFont);
    }
    s.FontColor = r->FontColor;
    s.BgColor = r->BgColor;
    // Set after the font has been assigned, because Assign would replace the colour. The skin's
    // colours therefore apply even when UseSkinFont is off.
    f->SetColor(r->FontColor);
    lv->SetColor(r->BgColor);
  } else {
    if (s.DefaultFont) f->Assign(s.DefaultFont);
    lv->SetColor(s.DefaultColor);
  }
  // The charset comes last for the same reason: an Assign of DefaultFont above would overwrite it.
  // The skin's own charset wins over that of the default font.
  if (s.SkinData && s.SkinData->ResourceStrData())
    f->SetCharset(s.SkinData->ResourceStrData()->CharSet());
  else if (s.DefaultFont)
    f->SetCharset(s.DefaultFont->Charset());
  UpdateListViewScrollBars(lv, s);
  for (TskSkinScrollBar* bar : {s.VScrollBar, s.HScrollBar}) {
    if (!bar || bar->Align() == alNone) continue;
    const TAlign align = bar->Align();
    // Going through alNone makes the second call a real change of alignment, so the bar is placed
    // again although its alignment ends up the same.
    bar->SetAlign(alNone);
    bar->SetAlign(align);
  }
  if (lv->ViewStyle() == vsReport && lv->HandleAllocated())
    if (HWND header = reinterpret_cast<HWND>(SendMessageA(lv->Handle(), LVM_GETHEADER, 0, 0)))
      InvalidateRect(header, nullptr, TRUE);
}

void ReskinButtonControl(TControl* button, TskButtonState& s) {
  if (!button) return;
  LookUpReskinRecord(s);
  // The record is fetched without a type so that the code below can tell a record of another kind
  // from no record at all; Record<> returns null for both.
  TskDataSkinControl* any = s.SkinRecordIndex == -1 ? nullptr : s.SkinData->SkinControl(s.SkinRecordIndex);
  auto* r = dynamic_cast<TskDataSkinButtonControl*>(any);
  if (r) {
    s.Geometry.Copy(r, s.SkinData, false);
    s.FontName = r->FontName;
    s.FontColor = r->FontColor;
    s.ActiveFontColor = r->ActiveFontColor;
    s.DownFontColor = r->DownFontColor;
    s.FontStyle = r->FontStyle;
    s.FontHeight = r->FontHeight;
    // The fallbacks form a chain: a missing active picture takes the normal one, and a missing
    // down picture takes the already resolved active one. The active rectangle must therefore be
    // settled first.
    s.ActiveSkinRect = IsNullRect(r->ActiveSkinRect) ? r->SkinRect : r->ActiveSkinRect;
    s.DownSkinRect = IsNullRect(r->DownSkinRect) ? s.ActiveSkinRect : r->DownSkinRect;
    // With LeftBottomPoint at (0, 0) the button takes the height of its picture; otherwise it
    // keeps the height it has.
    if (r->LeftBottomPoint.x == 0 && r->LeftBottomPoint.y == 0) button->SetHeight(RectHeight(r->SkinRect));
  } else if (any) {
    // A record of another kind gives no picture.
    s.Geometry.CopyOther();
  } else if (s.DefaultHeight > 0) {
    button->SetHeight(s.DefaultHeight);
  }
  Redraw(button);
}

void ReskinBevelControl(TControl* bevel, TskBevelState& s) {
  if (auto* r = Record<TskDataSkinBevel>(s)) {
    s.LightColor = r->LightColor;
    s.DarkColor = r->DarkColor;
  } else {
    // The colours are set back explicitly, since the state may still hold those of the previous
    // skin.
    s.LightColor = clBtnHighlight;
    s.DarkColor = clBtnShadow;
  }
  Redraw(bevel);
}

}  // namespace kelnor
