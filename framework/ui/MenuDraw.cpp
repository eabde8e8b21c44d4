// The owner-drawn look of menu items in menus with images.
#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

namespace {

constexpr int kTextGap = 8;       // between the gutter and the caption
constexpr int kShortCutGap = 24;  // between the caption and the shortcut
constexpr int kRightMargin = 18;  // room for a submenu arrow

// The font is made on the first call and shared by later ones, so callers must not delete the
// handle. The stock GUI font takes its place when the system metrics can't be read.
HFONT MenuFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSA ncm{};
    ncm.cbSize = sizeof ncm;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) return CreateFontIndirectA(&ncm.lfMenuFont);
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

TCustomImageList* ImagesOf(const TMenuItem* item) {
  TMenu* menu = item->GetParentMenu();
  return menu ? menu->Images() : nullptr;
}

// The image width, at least 16, plus 6 for padding: no images gives 22, a 24-wide list gives 30.
// MeasureItem and DrawItem must both use this, or the caption starts where the measured width
// didn't allow for it.
int GutterWidth(const TMenuItem* item) {
  TCustomImageList* images = ImagesOf(item);
  int w = images ? images->Width() : 16;
  return std::max(w, 16) + 6;
}

// The caption without the text after a tab (a shortcut written into it).
WideString CaptionPart(const WideString& caption, WideString* rest) {
  // Without a tab, rest is left untouched, so callers pass an empty string. "Open\tCtrl+O" returns
  // "Open" and puts "Ctrl+O" in rest.
  size_t tab = caption.find(L'\t');
  if (tab == WideString::npos) return caption;
  if (rest) *rest = caption.substr(tab + 1);
  return caption.substr(0, tab);
}

void DrawCheck(TCanvas* canvas, int cx, int cy, TColor color) {
  canvas->Pen()->SetColor(color);
  canvas->Pen()->SetWidth(1);
  // A tick of three rows' thickness.
  for (int d = 0; d < 3; ++d) {
    canvas->MoveTo(cx - 4, cy - 1 + d);
    canvas->LineTo(cx - 1, cy + 2 + d);
    canvas->LineTo(cx + 5, cy - 4 + d);
  }
}

void DrawRadio(TCanvas* canvas, int cx, int cy, TColor color) {
  canvas->Pen()->SetColor(color);
  canvas->Brush()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Ellipse(cx - 3, cy - 3, cx + 4, cy + 4);
}

}  // namespace

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  if (IsLine()) {
    width = 10;
    height = 8;
    return;
  }
  canvas->Font()->SetHandle(MenuFont());
  WideString shortCut;
  WideString caption = CaptionPart(WideCaption(), &shortCut);
  // The item's own shortcut wins over text written after a tab. DrawItem makes the same choice,
  // and the two must stay alike.
  if (ShortCut()) shortCut = AnsiToWide(ShortCutToText(ShortCut()));
  RECT r{0, 0, 0, 0};
  // An empty caption is measured as a space, so the row still gets the height of the font.
  canvas->DrawText(caption.empty() ? WideString(L" ") : caption, r, DT_CALCRECT | DT_SINGLELINE);
  // Without images, a caption 50 wide gives 22 + 8 + 50 + 18 = 98; a shortcut text 40 wide adds 24
  // + 40, making 162.
  width = GutterWidth(this) + kTextGap + (r.right - r.left) + kRightMargin;
  if (!shortCut.empty()) {
    RECT sr{0, 0, 0, 0};
    canvas->DrawText(shortCut, sr, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    width += kShortCutGap + (sr.right - sr.left);
  }
  TCustomImageList* images = ImagesOf(this);
  height = std::max<int>(r.bottom - r.top + 6, (images ? images->Height() : 16) + 4);
}

void TMenuItem::DrawItem(TCanvas* canvas, const RECT& rect, bool selected, bool hidePrefix) {
  TColor back = selected && Enabled() ? clHighlight : clMenu;
  // Disabled wins over selected: such an item keeps grey text on the plain menu background even
  // under the selection.
  TColor text = !Enabled() ? clGrayText : selected ? clHighlightText : clMenuText;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(selected && !Enabled() ? clMenu : back);
  canvas->FillRect(rect);
  int midY = (rect.top + rect.bottom) / 2;
  if (IsLine()) {
    // A dark line directly above a light one makes the separator look engraved.
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(rect.left + 2, midY - 1);
    canvas->LineTo(rect.right - 2, midY - 1);
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(rect.left + 2, midY);
    canvas->LineTo(rect.right - 2, midY);
    return;
  }

  // The gutter: the image, framed when the item is checked; without an
  // image, the check or radio mark.
  int gutter = GutterWidth(this);
  TCustomImageList* images = ImagesOf(this);
  // An index outside the list counts as no image, so a checked item then falls back to its check
  // or radio mark.
  bool hasImage = images && ImageIndex() >= 0 && ImageIndex() < images->Count();
  RECT box{rect.left + 1, rect.top + 1, rect.left + gutter - 1, rect.bottom - 1};
  if (Checked()) {
    // A selected item skips the light fill, so the highlight stays visible behind the image or
    // mark.
    if (!selected) {
      canvas->Brush()->SetColor(clBtnHighlight);
      canvas->FillRect(box);
    }
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(box);
  }
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  if (hasImage) {
    images->Draw(canvas, cx - images->Width() / 2, cy - images->Height() / 2, ImageIndex(), Enabled());
  } else if (Checked()) {
    if (RadioItem())
      DrawRadio(canvas, cx, cy, text);
    else
      DrawCheck(canvas, cx, cy, text);
  }

  // The caption and the shortcut text.
  canvas->Font()->SetHandle(MenuFont());
  canvas->Font()->SetColor(text);
  if (Default()) canvas->Font()->SetStyle(canvas->Font()->Style() | fsBold);
  // The text is drawn with a clear brush to keep the background painted above; the brush goes back
  // to solid at the end.
  canvas->Brush()->SetStyle(bsClear);
  WideString shortCut;
  WideString caption = CaptionPart(WideCaption(), &shortCut);
  if (ShortCut()) shortCut = AnsiToWide(ShortCutToText(ShortCut()));
  // Caption and shortcut share this rectangle, one aligned left and the other right. Its right
  // edge stops 18 short to leave the submenu arrow free.
  RECT tr{rect.left + gutter + kTextGap, rect.top, rect.right - kRightMargin, rect.bottom};
  UINT flags = DT_SINGLELINE | DT_VCENTER | DT_LEFT | (hidePrefix ? DT_HIDEPREFIX : 0);
  canvas->DrawText(caption, tr, flags);
  if (!shortCut.empty()) canvas->DrawText(shortCut, tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  canvas->Brush()->SetStyle(bsSolid);
}

// The item data is a command id, not a pointer, so a message for an item that has since been freed
// finds nothing and returns false. The message brings no device context, so the text is measured
// on the screen's.
bool MenuMeasureItem(TMessage& m) {
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  if (!mi || mi->CtlType != ODT_MENU) return false;
  TMenuItem* item = FindMenuItemByCommand(static_cast<UINT>(mi->itemData));
  if (!item) return false;
  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  int w = 0, h = 0;
  item->MeasureItem(&canvas, w, h);
  // The canvas lets go of the context before it is released, as the canvas itself lives until the
  // function returns.
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  mi->itemWidth = static_cast<UINT>(w);
  mi->itemHeight = static_cast<UINT>(h);
  m.Result = TRUE;
  return true;
}

bool MenuDrawItem(TMessage& m) {
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  if (!di || di->CtlType != ODT_MENU) return false;
  TMenuItem* item = FindMenuItemByCommand(static_cast<UINT>(di->itemData));
  if (!item) return false;
  TCanvas canvas;
  // The context belongs to the menu: its state is saved before the canvas touches it and restored
  // once the canvas has let go, so no font, brush or colour carries over to the next item.
  int saved = SaveDC(di->hDC);
  canvas.SetHandle(di->hDC);
  item->DrawItem(&canvas, di->rcItem, (di->itemState & ODS_SELECTED) != 0, (di->itemState & ODS_NOACCEL) != 0);
  canvas.SetHandle(nullptr);
  RestoreDC(di->hDC, saved);
  m.Result = TRUE;
  return true;
}

}  // namespace kelnor
