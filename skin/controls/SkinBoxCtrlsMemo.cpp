// The re-skin of skinned multi-line edits.
#include "skin/controls/SkinBoxCtrlsMemo.h"

namespace kelnor {

namespace {

// Looks the record up and, for a memo record, takes the copy; the framed
// memo also takes the frame. True when a memo record was found.
bool ReadMemoRecord(TskSkinMemoState& s, bool frame) {
  s.SkinRecordIndex = (!s.SkinData || s.SkinData->EmptySkin) ? -1 : s.SkinData->FindSkinControlIndex(s.SkinDataName);
  if (s.SkinRecordIndex == -1) return false;
  auto* r = dynamic_cast<TskDataSkinMemoControl*>(s.SkinData->SkinControl(s.SkinRecordIndex));
  if (!r) return false;
  s.FontName = r->FontName;
  s.FontStyle = r->FontStyle;
  s.FontHeight = r->FontHeight;
  s.FontColor = r->FontColor;
  s.ActiveFontColor = r->ActiveFontColor;
  s.BgColor = r->BgColor;
  s.ActiveBgColor = r->ActiveBgColor;
  if (frame) {
    s.SkinPicture = SkinActivePicture(s.SkinData, r->PictureIndex);
    s.SkinRect = r->SkinRect;
    s.ActiveSkinRect = IsNullRect(r->ActiveSkinRect) ? r->SkinRect : r->ActiveSkinRect;
    s.LTPoint = r->LeftTopPoint;
    s.RTPoint = r->RightTopPoint;
    s.LBPoint = r->LeftBottomPoint;
    s.RBPoint = r->RightBottomPoint;
    s.ClRect = r->ClientRect;
    s.LeftStretch = r->LeftStretch;
    s.TopStretch = r->TopStretch;
    s.RightStretch = r->RightStretch;
    s.BottomStretch = r->BottomStretch;
    s.StretchEffect = r->StretchEffect;
    s.StretchType = r->StretchType;
  }
  return true;
}

// Font, colour and character set from the record or the default font.
void ApplyFont(TCustomMemo* memo, TskSkinMemoState& s, bool hasRecord) {
  TFont* f = memo->Font();
  if (!hasRecord) {
    if (s.DefaultFont) f->Assign(s.DefaultFont);
  } else {
    if (s.UseSkinFont) {
      f->SetName(s.FontName);
      f->SetStyle(s.FontStyle);
      f->SetHeight(s.FontHeight);
    } else if (s.DefaultFont) {
      f->Assign(s.DefaultFont);
    }
    if (s.UseSkinFontColor) f->SetColor(memo->Focused() ? s.ActiveFontColor : s.FontColor);
    memo->SetColor(s.BgColor);
  }
  if (s.SkinData && s.SkinData->ResourceStrData())
    f->SetCharset(s.SkinData->ResourceStrData()->CharSet());
  else if (s.DefaultFont)
    f->SetCharset(s.DefaultFont->Charset());
}

// A bar follows the memo's own scroll state: enabled with its range while
// the content does not fit, empty and disabled otherwise.
void SyncBar(TCustomMemo* memo, TskSkinScrollBar* bar, int which) {
  if (!bar) return;
  if (!memo->Enabled()) {
    bar->SetEnabled(false);
    return;
  }
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  // A memo without that bar of its own has nothing to scroll that way.
  const bool known = memo->HandleAllocated() && GetScrollInfo(memo->Handle(), which, &si);
  const int page = static_cast<int>(si.nPage);
  const bool needed = known && (which == SB_VERT ? page < si.nMax + 1 : page < si.nMax);
  if (needed) {
    bar->SetScrollParams(0, si.nMax, page, si.nPos);
    bar->SetEnabled(true);
  } else {
    bar->SetScrollParams(0, 0, 0, 0);
    bar->SetEnabled(false);
  }
}

// The bar takes its place along its side again.
void ReapplyAlign(TskSkinScrollBar* bar) {
  if (!bar || bar->Align() == alNone) return;
  const TAlign align = bar->Align();
  bar->SetAlign(alNone);
  bar->SetAlign(align);
}

void SyncBars(TCustomMemo* memo, TskSkinMemoState& s) {
  SyncBar(memo, s.VScrollBar, SB_VERT);
  SyncBar(memo, s.HScrollBar, SB_HORZ);
}

}  // namespace

void ReskinEditControl(TCustomMemo* memo, TskSkinMemoState& s) {
  if (!memo) return;
  const bool hasRecord = ReadMemoRecord(s, true);
  ApplyFont(memo, s, hasRecord);
  SyncBars(memo, s);
  ReapplyAlign(s.VScrollBar);
  // The text colour: grey while disabled, else the skin's (by focus) or the default font's.
  TFont* f = memo->Font();
  if (!memo->Enabled())
    f->SetColor(clGrayText);
  else if (hasRecord && s.UseSkinFontColor)
    f->SetColor(memo->Focused() ? s.ActiveFontColor : s.FontColor);
  else if (s.DefaultFont)
    f->SetColor(s.DefaultFont->Color());
  if (memo->BorderStyle() == bsNone || !memo->HandleAllocated()) return;
  RECT r;
  GetClientRect(memo->Handle(), &r);
  if (!hasRecord) {
    r.left += s.FlatFrame ? 3 : 6;
    r.top += 2;
    r.right -= 4;
    r.bottom -= 2;
  } else {
    r.left += s.ClRect.left + 1 + (s.FlatFrame ? 0 : 2);
    r.top += s.ClRect.top + 1 + (s.FlatFrame ? 0 : 1);
    r.right += s.ClRect.right - RectWidth(s.SkinRect) - 3;
    r.bottom += s.ClRect.bottom - RectHeight(s.SkinRect) - 2;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
  }
  s.FormatRect = r;
  SendMessageA(memo->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void ReskinMemoControl(TCustomMemo* memo, TskSkinMemoState& s) {
  if (!memo) return;
  const bool hasRecord = ReadMemoRecord(s, false);
  ApplyFont(memo, s, hasRecord);
  ReapplyAlign(s.VScrollBar);
  ReapplyAlign(s.HScrollBar);
  SyncBars(memo, s);
}

}  // namespace kelnor
