// Colours, fonts, pens, brushes, the canvas, TGraphic and TPicture with its
// file-format registry. Bitmaps, icons, metafiles and JPEG pictures live in
// their own source files.
#include "framework/graphics/Graphics.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/base/SysUtils.h"

namespace kelnor {

// Turns colours into text and back, wraps GDI fonts, brushes and pens, draws through a canvas, and
// holds pictures loaded by file extension. Fonts, brushes and pens create their GDI handle when
// Handle is called, and a property change discards it. The canvas listens for those changes: it
// marks its copy stale and selects the object again at the next drawing call that needs it. A
// picture owns one graphic, built as an instance of another graphic's class or from the format
// registry, and passes that graphic's change events on to its own listener.
KELNOR_IMPLEMENT(EInvalidGraphic, Exception)
KELNOR_IMPLEMENT(EGraphicRefused, EInvalidGraphic)
KELNOR_IMPLEMENT(EInvalidGraphicOperation, Exception)
KELNOR_IMPLEMENT(TGraphicsObject, TPersistent)
KELNOR_IMPLEMENT(TFont, TGraphicsObject)
KELNOR_IMPLEMENT(TBrush, TGraphicsObject)
KELNOR_IMPLEMENT(TPen, TGraphicsObject)
KELNOR_IMPLEMENT(TCanvas, TPersistent)
KELNOR_IMPLEMENT(TGraphic, TPersistent)
KELNOR_IMPLEMENT(TPicture, TPersistent)

TDecodeWork& DecodeWork() {
  // One instance per thread, built on the thread's first call. The reference belongs to the
  // calling thread, so state kept in it is not seen by other threads.
  thread_local TDecodeWork work;
  return work;
}

namespace {

struct ColorName {
  TColor color;
  const char* name;
};

// The first name of a colour is the one ColorToString gives.
const ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

// Vertical dots per inch of the screen, measured on the first call and kept for the life of the
// process. A missing device context or a result of zero or less gives 96, so callers can divide by
// it.
int ScreenPixelsPerInch() {
  static int ppi = [] {
    HDC dc = GetDC(nullptr);
    int v = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return v > 0 ? v : 96;
  }();
  return ppi;
}

}  // namespace

// ---- Colours ---------------------------------------------------------------

COLORREF ColorToRGB(TColor color) {
  // clNone and clDefault are tested first because they are markers, not colours: falling through
  // would read their bits as a system colour index or an RGB value.
  if (color == clNone) return 0;
  if (color == clDefault) return GetSysColor(COLOR_WINDOW);
  // A negative value stands for a system colour, with its index in the low byte: -2147483633 is
  // 0x8000000F, so index 15 is looked up.
  if (color < 0) return GetSysColor(color & 0xFF);
  // The top byte is dropped, leaving 8 bits each for red (lowest), green and blue.
  return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

// Scans the table from the top, so when two names share a value the earlier entry wins. On failure
// ident is left as it was.
bool ColorToIdent(TColor color, AnsiString& ident) {
  for (const auto& n : kColorNames)
    if (n.color == color) {
      ident = n.name;
      return true;
    }
  return false;
}

// Ignores case by lowering both sides. Returns false and leaves color untouched when the name is
// not in the table, which StringToColor relies on to go on to number parsing.
bool IdentToColor(const AnsiString& ident, TColor& color) {
  AnsiString lower = LowerCase(ident);
  for (const auto& n : kColorNames)
    if (LowerCase(n.name) == lower) {
      color = n.color;
      return true;
    }
  return false;
}

AnsiString ColorToString(TColor color) {
  AnsiString ident;
  if (ColorToIdent(color, ident)) return ident;
  char buf[16];
  // Eight hex digits after '$' need ten bytes with the terminator. A nameless 0x123456 becomes
  // "$00123456", a form StringToColor reads back to the same value; negative colours survive too,
  // as their 32-bit pattern.
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
  return buf;
}

// Tries the names first, then parses a number by hand. An optional minus sign comes before the
// base prefix, so "-$10" is accepted and gives -16. Empty text, a bare sign or prefix, a stray
// character or a value over 32 bits raises EConvertError.
TColor StringToColor(const AnsiString& s) {
  TColor c;
  if (IdentToColor(s, c)) return c;
  // A number: decimal, or hexadecimal after '$' or "0x".
  const char* p = s.c_str();
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  int base = 10;
  if (*p == '$') {
    base = 16;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Catches the cases where no digit is left, such as "", "-" and "$", which would otherwise pass
  // as zero.
  if (!*p) throw EConvertError("'" + s + "' is not a valid integer value");
  uint64_t v = 0;
  for (; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else throw EConvertError("'" + s + "' is not a valid integer value");
    v = v * base + d;
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and the
    // 64-bit arithmetic cannot overflow, however long the text is.
    if (v > 0xFFFFFFFFull) throw EConvertError("'" + s + "' is not a valid integer value");
  }
  uint32_t u = static_cast<uint32_t>(v);
  // Negation is done in unsigned arithmetic, where wrap-around is defined: "-2" gives 0xFFFFFFFE,
  // which becomes the TColor -2.
  return static_cast<TColor>(neg ? 0u - u : u);
}

// ---- Graphics objects ------------------------------------------------------

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

TFont::TFont() : name_("MS Sans Serif"), height_(-11), pixelsPerInch_(ScreenPixelsPerInch()) {
  // Eight points at the screen's resolution, 72 points to the inch. At 96 dpi, 8 * 96 / 72 rounds
  // to 11, so the height is -11; the minus sign asks GDI for character height rather than cell
  // height.
  height_ = -MulDiv(8, pixelsPerInch_, 72);
}

TFont::~TFont() {
  if (handle_) DeleteObject(handle_);
}

// Order matters here. The field is cleared first, so a listener that asks for Handle gets a font
// with the new properties. The old one is deleted last, because GDI does not delete an object that
// is still selected into a device context.
void TFont::Changed() {
  // Listeners (canvases, windows) drop the old handle before it goes.
  HFONT old = handle_;
  handle_ = nullptr;
  TGraphicsObject::Changed();
  if (old) DeleteObject(old);
}

// Builds the GDI font from the properties on first use and caches it. The font object keeps
// ownership, so callers must not delete the result or hold it across a property change, which
// destroys it.
HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTA lf{};
    lf.lfHeight = height_;
    lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
    lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = charset_;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    // The face name is cut to LF_FACESIZE - 1 characters, since GDI's field has a fixed size and
    // needs its terminator.
    lstrcpynA(lf.lfFaceName, name_.c_str(), LF_FACESIZE);
    handle_ = CreateFontIndirectA(&lf);
  }
  return handle_;
}

// Copies the properties of h and does not keep h itself, so the caller still owns it. The next
// call to Handle creates a separate font. A null handle, or one GDI cannot describe, changes
// nothing and raises no event.
void TFont::SetHandle(HFONT h) {
  LOGFONTA lf{};
  if (!h || GetObjectA(h, sizeof lf, &lf) == 0) return;
  name_ = lf.lfFaceName;
  height_ = lf.lfHeight;
  // Weight is reduced to one bit: FW_BOLD and heavier count as bold, and lighter weights such as
  // semibold come out as normal.
  style_ = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
           (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
  charset_ = lf.lfCharSet;
  // The low two bits hold the pitch; the font family in the higher bits is masked off and not
  // kept.
  switch (lf.lfPitchAndFamily & 3) {
    case FIXED_PITCH: pitch_ = fpFixed; break;
    case VARIABLE_PITCH: pitch_ = fpVariable; break;
    default: pitch_ = fpDefault;
  }
  Changed();
}

void TFont::SetName(const AnsiString& name) {
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}

// The inverse of SetSize: a height of -11 at 96 dpi gives 8.25, rounded to 8. A font set with a
// positive (cell) height therefore reports a negative size.
int TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, pixelsPerInch_, 72)); }

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

void TFont::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Changed();
}

void TFont::SetStyle(TFontStyles s) {
  if (s == style_) return;
  style_ = s;
  Changed();
}

void TFont::SetCharset(TFontCharset c) {
  if (c == charset_) return;
  charset_ = c;
  Changed();
}

void TFont::SetPitch(TFontPitch p) {
  if (p == pitch_) return;
  pitch_ = p;
  Changed();
}

// Changes the scale used by Size, SetSize and Assign. The height in pixels stays as it is and no
// change is announced, so the same font then reports a different point size.
void TFont::SetPixelsPerInch(int ppi) {
  if (ppi > 0) pixelsPerInch_ = ppi;
}

void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    if (f == this) return;
    name_ = f->name_;
    // At equal resolutions the height is copied exactly. Otherwise the point size is carried over:
    // height -11 at 96 dpi is 8 points, which becomes -13 at 120 dpi.
    height_ = f->pixelsPerInch_ == pixelsPerInch_ ? f->height_ : -MulDiv(f->Size(), pixelsPerInch_, 72);
    color_ = f->color_;
    style_ = f->style_;
    charset_ = f->charset_;
    pitch_ = f->pitch_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

TBrush::~TBrush() {
  if (handle_) DeleteObject(handle_);
}

// Same order as TFont::Changed: clear the field, let listeners deselect the old brush, then delete
// it.
void TBrush::Changed() {
  HBRUSH old = handle_;
  handle_ = nullptr;
  TGraphicsObject::Changed();
  if (old) DeleteObject(old);
}

HBRUSH TBrush::Handle() {
  if (!handle_) {
    // A non-empty bitmap takes precedence over colour and style; without one the brush is built
    // from those two.
    if (bitmap_ && !bitmap_->Empty()) {
      handle_ = CreatePatternBrush(bitmap_->Handle());
    } else {
      LOGBRUSH lb{};
      lb.lbColor = ColorToRGB(color_);
      switch (style_) {
        case bsSolid: lb.lbStyle = BS_SOLID; break;
        case bsClear: lb.lbStyle = BS_HOLLOW; break;
        default:
          lb.lbStyle = BS_HATCHED;
          // Relies on the hatched styles following bsHorizontal in the same order as the GDI HS_
          // constants. Reordering the enumeration would silently change the patterns, here and in
          // SetHandle.
          lb.lbHatch = style_ - bsHorizontal;  // HS_HORIZONTAL .. HS_DIAGCROSS
      }
      handle_ = CreateBrushIndirect(&lb);
    }
  }
  return handle_;
}

// Takes over the properties of h but not h itself, which stays with the caller. A kind of brush
// that is neither hollow nor a known hatch is recorded as solid.
void TBrush::SetHandle(HBRUSH h) {
  LOGBRUSH lb{};
  if (!h || GetObjectA(h, sizeof lb, &lb) == 0) return;
  color_ = static_cast<TColor>(lb.lbColor & 0xFFFFFF);
  bitmap_ = nullptr;
  if (lb.lbStyle == BS_HOLLOW) style_ = bsClear;
  else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= HS_DIAGCROSS) style_ = static_cast<TBrushStyle>(bsHorizontal + lb.lbHatch);
  else style_ = bsSolid;
  Changed();
}

void TBrush::SetColor(TColor c) {
  // A clear brush goes on even when the colour is unchanged, because setting a colour also makes
  // it solid again.
  if (c == color_ && style_ != bsClear) return;
  color_ = c;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle s) {
  // With a bitmap set, the same style still counts as a change, since choosing a style removes the
  // bitmap.
  if (s == style_ && !bitmap_) return;
  style_ = s;
  bitmap_ = nullptr;
  Changed();
}

void TBrush::SetBitmap(TBitmap* b) {
  if (b == bitmap_) return;
  // The pointer is stored as it is and the destructor does not delete it, so the bitmap stays the
  // caller's and must outlive its use here. Assign shares the same pointer between brushes.
  bitmap_ = b;
  Changed();
}

void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    if (b == this) return;
    color_ = b->color_;
    style_ = b->style_;
    bitmap_ = b->bitmap_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

TPen::~TPen() {
  if (handle_) DeleteObject(handle_);
}

void TPen::Changed() {
  HPEN old = handle_;
  handle_ = nullptr;
  TGraphicsObject::Changed();
  if (old) DeleteObject(old);
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed by TPenStyle, so the entries must stay in the order of that enumeration.
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    handle_ = CreatePen(styles[style_], width_, ColorToRGB(color_));
  }
  return handle_;
}

// Reads colour, width and style out of h and leaves h with the caller. The mode is not part of a
// GDI pen, so mode_ keeps its value.
void TPen::SetHandle(HPEN h) {
  LOGPEN lp{};
  if (!h || GetObjectA(h, sizeof lp, &lp) == 0) return;
  color_ = static_cast<TColor>(lp.lopnColor & 0xFFFFFF);
  width_ = lp.lopnWidth.x;
  switch (lp.lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: style_ = psDash; break;
    case PS_DOT: style_ = psDot; break;
    case PS_DASHDOT: style_ = psDashDot; break;
    case PS_DASHDOTDOT: style_ = psDashDotDot; break;
    case PS_NULL: style_ = psClear; break;
    case PS_INSIDEFRAME: style_ = psInsideFrame; break;
    default: style_ = psSolid;
  }
  Changed();
}

void TPen::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Changed();
}

void TPen::SetWidth(int w) {
  if (w < 0 || w == width_) return;
  width_ = w;
  Changed();
}

void TPen::SetStyle(TPenStyle s) {
  if (s == style_) return;
  style_ = s;
  Changed();
}

void TPen::SetMode(TPenMode m) {
  if (m == mode_) return;
  // The mode is not part of the GDI pen, but Changed still has to run: it makes the canvas drop
  // its pen, and the next CreatePen then applies the new mode.
  mode_ = m;
  Changed();
}

void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    if (p == this) return;
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// ---- Canvas ----------------------------------------------------------------

TCanvas::TCanvas() : font_(new TFont), pen_(new TPen), brush_(new TBrush) {
  InitializeCriticalSection(&lock_);
  font_->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
  pen_->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
  brush_->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas() {
  // Must come before the deletes: it puts the device context's original objects back, so the font,
  // pen and brush are no longer selected when their destructors delete them.
  SetHandle(nullptr);
  delete font_;
  delete pen_;
  delete brush_;
  DeleteCriticalSection(&lock_);
}

HDC TCanvas::Handle() {
  RequiredState(csHandleValid);
  return handle_;
}

// The canvas does not release the context it gives up; it merely restores the objects found there.
// Font, pen and brush become stale and are selected into the new context when first needed.
// Passing the current handle does nothing.
void TCanvas::SetHandle(HDC dc) {
  if (dc == handle_) return;
  if (handle_) {
    DeselectHandles();
    handle_ = nullptr;
    state_ &= ~csHandleValid;
  }
  if (dc) {
    handle_ = dc;
    state_ |= csHandleValid;
  }
}

// Puts back the objects the context held before the canvas selected its own, and marks all three
// stale. The canvas keeps the handle and can go on drawing.
void TCanvas::DeselectHandles() {
  if (handle_) {
    if ((state_ & csFontValid) && oldFont_) SelectObject(handle_, oldFont_);
    if ((state_ & csPenValid) && oldPen_) SelectObject(handle_, oldPen_);
    if ((state_ & csBrushValid) && oldBrush_) SelectObject(handle_, oldBrush_);
  }
  oldFont_ = oldPen_ = oldBrush_ = nullptr;
  state_ &= ~(csFontValid | csPenValid | csBrushValid);
}

// Brings the canvas up to date for one operation. The missing parts are those requested but not
// yet valid, so repeated calls with nothing changed cost one test. The handle comes first because
// the three selections need it; if none can be obtained, EInvalidOperation is raised.
void TCanvas::RequiredState(unsigned req) {
  unsigned needed = req & ~state_;
  if (!needed) return;
  if (needed & csHandleValid) {
    CreateHandle();
    if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (needed & csFontValid) CreateFont();
  if (needed & csPenValid) CreatePen();
  if (needed & csBrushValid) CreateBrush();
  state_ |= needed;
}

void TCanvas::CreateFont() {
  HGDIOBJ old = SelectObject(handle_, font_->Handle());
  // Keeps the first object displaced, the context's own, so that a later selection cannot
  // overwrite what must be restored.
  if (!oldFont_) oldFont_ = old;
  SetTextColor(handle_, ColorToRGB(font_->Color()));
}

void TCanvas::CreatePen() {
  // Indexed by TPenMode; the order must match that enumeration.
  static const int modes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN,
                              R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN,
                              R2_MERGEPEN, R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN,
                              R2_NOTXORPEN};
  HGDIOBJ old = SelectObject(handle_, pen_->Handle());
  if (!oldPen_) oldPen_ = old;
  SetROP2(handle_, modes[pen_->Mode()]);
}

void TCanvas::CreateBrush() {
  HBRUSH b = brush_->Handle();
  UnrealizeObject(b);
  HGDIOBJ old = SelectObject(handle_, b);
  if (!oldBrush_) oldBrush_ = old;
  // The brush also decides the text background and the gaps in dashed lines. A solid brush paints
  // them in its colour. Other styles leave them transparent and set the inverted colour: 0x0000FF
  // gives 0xFFFF00.
  if (brush_->Style() == bsSolid) {
    SetBkColor(handle_, ColorToRGB(brush_->Color()));
    SetBkMode(handle_, OPAQUE);
  } else {
    SetBkColor(handle_, ~ColorToRGB(brush_->Color()) & 0xFFFFFF);
    SetBkMode(handle_, TRANSPARENT);
  }
}

// Called from TFont::Changed while the old GDI font still exists. It must be deselected here or
// the deletion that follows would fail; the stock font stands in if no original is known. Clearing
// the bit makes RequiredState select the new font.
void TCanvas::FontChanged(TObject*) {
  if (state_ & csFontValid) {
    state_ &= ~csFontValid;
    SelectObject(handle_, oldFont_ ? oldFont_ : GetStockObject(SYSTEM_FONT));
    oldFont_ = nullptr;
  }
}

void TCanvas::PenChanged(TObject*) {
  if (state_ & csPenValid) {
    state_ &= ~csPenValid;
    SelectObject(handle_, oldPen_ ? oldPen_ : GetStockObject(BLACK_PEN));
    oldPen_ = nullptr;
  }
}

void TCanvas::BrushChanged(TObject*) {
  if (state_ & csBrushValid) {
    state_ &= ~csBrushValid;
    SelectObject(handle_, oldBrush_ ? oldBrush_ : GetStockObject(WHITE_BRUSH));
    oldBrush_ = nullptr;
  }
}

// Drops the cached selections, so the next drawing call selects the objects and sets colours and
// modes again. Useful after other code has altered the context directly.
void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  // The drawing methods call Changing before RequiredState, so a handler that alters the font, pen
  // or brush has its changes applied to this very operation.
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  ExtTextOutA(handle_, x, y, textFlags_, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  // Leaves the pen position at the end of the text: 40 pixels of text drawn at x = 10 moves it to
  // 50.
  MoveTo(x + TextWidth(text), y);
  Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const AnsiString& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  UINT options = ETO_CLIPPED | textFlags_;
  // The rectangle is filled with the background colour unless the brush is clear; the text is
  // clipped to it either way.
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(handle_, x, y, options, &rect, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

void TCanvas::TextRect(RECT& rect, AnsiString& text, TTextFormat format) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  if (format & tfModifyString) {
    // DrawText may write up to four more characters (the ellipsis).
    std::vector<char> buf(text.begin(), text.end());
    // Four characters of possible growth plus one for the terminating zero, which the assignment
    // below needs to find the end of the text.
    buf.resize(text.size() + 5, '\0');
    ::DrawTextA(handle_, buf.data(), static_cast<int>(text.size()), &rect, format);
    text = buf.data();
  } else {
    ::DrawTextA(handle_, text.data(), static_cast<int>(text.size()), &rect, format);
  }
  Changed();
}

// Measures with the current font. Nothing is drawn, so no change events fire, but a context is
// still needed and may be created.
SIZE TCanvas::TextExtent(const AnsiString& text) {
  RequiredState(csHandleValid | csFontValid);
  SIZE sz{0, 0};
  GetTextExtentPoint32A(handle_, text.data(), static_cast<int>(text.size()), &sz);
  return sz;
}

int TCanvas::TextWidth(const AnsiString& text) { return TextExtent(text).cx; }

int TCanvas::TextHeight(const AnsiString& text) { return TextExtent(text).cy; }

int TCanvas::DrawText(const AnsiString& text, RECT& rect, UINT flags) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  int h = ::DrawTextA(handle_, text.data(), static_cast<int>(text.size()), &rect, flags);
  Changed();
  return h;
}

int TCanvas::DrawText(const WideString& text, RECT& rect, UINT flags) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  int h = ::DrawTextW(handle_, text.data(), static_cast<int>(text.size()), &rect, flags);
  Changed();
  return h;
}

void TCanvas::FillRect(const RECT& rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::FillRect(handle_, &rect, brush_->Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::FrameRect(handle_, &rect, brush_->Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const RECT& rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::DrawFocusRect(handle_, &rect);
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Rectangle(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::RoundRect(handle_, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Ellipse(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  RequiredState(csHandleValid);
  MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush is required for its background colour and mode, which GDI uses to fill the gaps of
  // dashed lines.
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::LineTo(handle_, x, y);
  Changed();
}

POINT TCanvas::PenPos() {
  RequiredState(csHandleValid);
  POINT p{0, 0};
  GetCurrentPositionEx(handle_, &p);
  return p;
}

void TCanvas::Polygon(const POINT* points, int count) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  // An empty list draws nothing, though both change events still fire.
  if (count > 0) ::Polygon(handle_, points, count);
  Changed();
}

void TCanvas::Polyline(const POINT* points, int count) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  if (count > 0) ::Polyline(handle_, points, count);
  Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  // A null or empty graphic returns before Changing, so no event fires.
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  RECT r{x, y, x + graphic->Width(), y + graphic->Height()};
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(this, rect);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source) {
  if (!canvas) return;
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  // The source canvas needs a valid context of its own before its handle_ is read directly below.
  canvas->RequiredState(csHandleValid | csBrushValid);
  StretchBlt(handle_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, canvas->handle_,
             source.left, source.top, source.right - source.left, source.bottom - source.top, copyMode_);
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState(csHandleValid);
  return static_cast<TColor>(GetPixel(handle_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  SetPixel(handle_, x, y, ColorToRGB(color));
  Changed();
}

RECT TCanvas::ClipRect() {
  RequiredState(csHandleValid);
  RECT r{0, 0, 0, 0};
  GetClipBox(handle_, &r);
  return r;
}

void TCanvas::Lock() {
  EnterCriticalSection(&lock_);
  // The count is changed while the section is held, here and in Unlock, so threads cannot corrupt
  // it. A critical section may be entered again by its owner, so locks nest and each needs its own
  // Unlock.
  ++lockCount_;
}

void TCanvas::Unlock() {
  --lockCount_;
  LeaveCriticalSection(&lock_);
}

bool TCanvas::TryLock() {
  if (!TryEnterCriticalSection(&lock_)) return false;
  ++lockCount_;
  return true;
}

// ---- TGraphic --------------------------------------------------------------

void TGraphic::SetSize(int w, int h) {
  // Two separate steps: between them the graphic has the new width and still the old height.
  SetWidth(w);
  SetHeight(h);
}

void TGraphic::SetTransparent(bool t) {
  if (t == transparent_) return;
  transparent_ = t;
  Changed(this);
}

void TGraphic::LoadFromFile(const AnsiString& fileName) {
  // Other programs may read the file while it is loading but not write to it.
  TFileStream s(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&s);
}

void TGraphic::SaveToFile(const AnsiString& fileName) {
  TFileStream s(fileName, fmCreate);
  SaveToStream(&s);
}

// Setting the flag goes through Changed and so notifies the listener; clearing it is silent.
void TGraphic::SetModified(bool m) {
  if (m) Changed(this);
  else modified_ = false;
}

void TGraphic::AssignTo(TPersistent* dest) {
  // Any graphic can be turned into a bitmap by having the bitmap draw it. Other targets are left
  // to the base class.
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    b->DrawGraphic(this);
    return;
  }
  TPersistent::AssignTo(dest);
}

void TGraphic::Changed(TObject*) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

// ---- TPicture and the file-format registry ---------------------------------

namespace {

struct FileFormat {
  AnsiString ext;  // lower case, without the dot
  AnsiString description;
  TGraphicClass cls;
  TGraphicFactory factory;
};

// Gives the form used as registry key: one leading dot removed, lower case. ".BMP" and "bmp" both
// become "bmp".
AnsiString NormalExt(const AnsiString& ext) {
  AnsiString e = ext;
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  return LowerCase(e);
}

std::vector<FileFormat>& FormatList() {
  static std::vector<FileFormat> list;
  return list;
}

// The built-in formats are added on the first use of the registry, so no
// unit depends on the order of static initialisers.
std::vector<FileFormat>& Formats() {
  // A flag rather than a test for an empty list, so built-in formats that were unregistered do not
  // come back.
  static bool initialized = false;
  auto& list = FormatList();
  if (!initialized) {
    initialized = true;
    list.insert(list.begin(), {
        {"jpg", "JPEG Image File", TJPEGImage::StaticClass(), nullptr},
        {"jpeg", "JPEG Image File", TJPEGImage::StaticClass(), nullptr},
        {"bmp", "Bitmaps", TBitmap::StaticClass(), nullptr},
        {"ico", "Icons", TIcon::StaticClass(), nullptr},
        {"emf", "Enhanced Metafiles", TMetafile::StaticClass(), nullptr},
        {"wmf", "Metafiles", TMetafile::StaticClass(), nullptr},
    });
  }
  return list;
}

// A format's factory takes precedence over the class. Without one the class creates the object,
// and anything that is not a TGraphic is deleted and reported as an exception. The caller owns the
// result.
TGraphic* MakeGraphic(const FileFormat* f, TGraphicClass cls) {
  TObject* o = nullptr;
  if (f && f->factory) return f->factory();
  if (cls && cls->CanCreate()) o = cls->Create(nullptr);
  TGraphic* g = dynamic_cast<TGraphic*>(o);
  if (!g) {
    delete o;
    throw EInvalidGraphicOperation("Cannot create a graphic of class " + (cls ? cls->ClassName() : AnsiString("?")));
  }
  return g;
}

// A new, empty graphic of the class of g.
TGraphic* MakeGraphicLike(TGraphic* g) {
  TGraphicClass cls = g->ClassType();
  if (cls->CanCreate()) return MakeGraphic(nullptr, cls);
  // A class that cannot create itself may still have a factory in the registry. If none is found,
  // the last call raises the exception that names the class.
  for (const auto& f : Formats())
    if (f.cls == cls && f.factory) return f.factory();
  return MakeGraphic(nullptr, cls);
}

}  // namespace

TPicture::TPicture() = default;

TPicture::~TPicture() { delete graphic_; }

// Takes ownership of g and deletes the previous graphic. The field is replaced before the delete,
// so it never points at a destroyed object, and the event is hooked before the listener hears of
// the new graphic.
void TPicture::SetOwnedGraphic(TGraphic* g) {
  TGraphic* old = graphic_;
  graphic_ = g;
  delete old;
  if (graphic_) graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  if (OnChange) OnChange(this);
}

void TPicture::GraphicChanged(TObject*) {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* g) {
  if (g == graphic_) return;
  if (!g) {
    SetOwnedGraphic(nullptr);
    return;
  }
  // The picture stores a copy and g stays with the caller. The copy is complete before it replaces
  // the current graphic, so an exception on the way leaves the picture as it was.
  std::unique_ptr<TGraphic> copy(MakeGraphicLike(g));
  copy->Assign(g);
  SetOwnedGraphic(copy.release());
}

void TPicture::SetBitmap(TBitmap* b) { SetGraphic(b); }
void TPicture::SetIcon(TIcon* i) { SetGraphic(i); }
void TPicture::SetMetafile(TMetafile* m) { SetGraphic(m); }

// Reading this can discard content: if the picture holds nothing or another kind of graphic, that
// is deleted and replaced by a new bitmap, and OnChange fires. Icon and Metafile work the same
// way. The picture keeps ownership of the result.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(graphic_)) SetOwnedGraphic(new TBitmap);
  return static_cast<TBitmap*>(graphic_);
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(graphic_)) SetOwnedGraphic(new TIcon);
  return static_cast<TIcon*>(graphic_);
}

TMetafile* TPicture::Metafile() {
  if (!dynamic_cast<TMetafile*>(graphic_)) SetOwnedGraphic(new TMetafile);
  return static_cast<TMetafile*>(graphic_);
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }

int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const AnsiString& fileName) {
  size_t slash = fileName.find_last_of("\\/:");
  size_t dot = fileName.rfind('.');
  AnsiString ext;
  // The last dot counts only when it follows the last separator: "a.tar.bmp" gives "bmp", while
  // "dir.x\file" has no extension and is refused below.
  if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash)) ext = fileName.substr(dot + 1);
  const FileFormat* format = nullptr;
  AnsiString key = NormalExt(ext);
  for (const auto& f : Formats())
    if (f.ext == key) format = &f;
  if (!format || ext.empty()) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  // The file is loaded into a separate graphic first. If that fails, the exception frees it and
  // the current picture is kept.
  std::unique_ptr<TGraphic> g(MakeGraphic(format, format->cls));
  g->LoadFromFile(fileName);
  SetOwnedGraphic(g.release());
}

// The graphic writes its own format whatever the extension says. An empty picture writes no file
// and raises no error.
void TPicture::SaveToFile(const AnsiString& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

// Accepts another picture or a bare graphic, and copies in both cases. A null source empties the
// picture.
void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(source)) {
    if (p != this) SetGraphic(p->graphic_);
  } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

void TPicture::AssignTo(TPersistent* dest) {
  if (graphic_ && dynamic_cast<TGraphic*>(dest)) dest->Assign(graphic_);
  else TPersistent::AssignTo(dest);
}

// Adds a format, or replaces the entry for the same extension in place, so an extension has one
// entry and the lookups are unambiguous. The class must descend from TGraphic and be creatable,
// unless a factory is supplied.
void TPicture::RegisterFileFormat(const AnsiString& ext, const AnsiString& description, TGraphicClass graphicClass,
                                  TGraphicFactory factory) {
  if (!graphicClass || !graphicClass->InheritsFrom(TGraphic::StaticClass()))
    throw EInvalidGraphicOperation("A picture format needs a graphic class");
  if (!factory && !graphicClass->CanCreate())
    throw EInvalidGraphicOperation("Cannot create a graphic of class " + graphicClass->ClassName());
  AnsiString key = NormalExt(ext);
  auto& list = Formats();
  for (auto& f : list)
    if (f.ext == key) {
      f = {key, description, graphicClass, std::move(factory)};
      return;
    }
  list.push_back({key, description, graphicClass, std::move(factory)});
}

// Removes the formats of the class and of its descendants, built-in ones included. Pictures
// already loaded are not touched.
void TPicture::UnregisterGraphicClass(TGraphicClass graphicClass) {
  if (!graphicClass) return;
  auto& list = Formats();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [graphicClass](const FileFormat& f) { return f.cls->InheritsFrom(graphicClass); }),
             list.end());
}

TGraphicClass TPicture::FileFormatClass(const AnsiString& ext) {
  AnsiString key = NormalExt(ext);
  for (const auto& f : Formats())
    if (f.ext == key) return f.cls;
  return nullptr;
}

// Builds the filter text for a file dialog: pairs of label and mask separated by '|', starting
// with one that combines all masks. If emf and wmf match, it begins "All
// (*.emf;*.wmf)|*.emf;*.wmf|Enhanced Metafiles (*.emf)|*.emf". A null class takes every format; no
// match gives an empty string.
AnsiString TPicture::GraphicFilter(TGraphicClass graphicClass) {
  AnsiString masks, entries;
  for (const auto& f : Formats()) {
    if (graphicClass && !f.cls->InheritsFrom(graphicClass)) continue;
    AnsiString mask = "*." + f.ext;
    if (!masks.empty()) masks += ";";
    masks += mask;
    entries += "|" + f.description + " (" + mask + ")|" + mask;
  }
  if (masks.empty()) return "";
  return "All (" + masks + ")|" + masks + entries;
}

}  // namespace kelnor
