/*
 * Measures, places and paints captions and images through GDI, with Uniscribe for single lines
 * that hold surrogate pairs. LayoutCaptionAndImages measures by calling DrawTextWithEffect with
 * DT_CALCRECT and hands back rectangles for the caller to draw in. DrawTextWithEffect sends each
 * pass to DrawAngledText, DrawPairedLine or DrawTextW, so measuring and drawing share one path.
 * FontDC has to run after a change to the canvas font and before its device context is used. On
 * the image side PaintItemImage picks the offsets, DrawImage the style, and DrawImageShadow
 * darkens the pixels already on the canvas.
 */
#include "skinned_toolbar/SbTextDraw.h"

#include <usp10.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Controls.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

namespace {

// The canvas's device context with its font and text colour selected.
HDC FontDC(TCanvas* canvas) {
  // The measured size is dropped; the call is made for its effect on the device context, so it has
  // to come before Handle is used.
  canvas->TextExtent(AnsiString());
  return canvas->Handle();
}

SIZE Extent(HDC dc, const WideString& text) {
  SIZE s{0, 0};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

// Swaps the two axes. Applying it twice gives the first rectangle back, which lets
// LayoutCaptionAndImages work out a turned layout as if it were level.
RECT Transposed(const RECT& r) { return RECT{r.top, r.left, r.bottom, r.right}; }

// Runs only when a face matches, so the caller's flag must start as false. Returning 0 ends the
// enumeration at the first match.
int CALLBACK FontExists(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool HoldsSurrogatePair(const WideString& text) {
  // Writing the bound as i + 1 < size keeps an empty text from wrapping the unsigned size below
  // zero.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (IS_HIGH_SURROGATE(text[i]) && IS_LOW_SURROGATE(text[i + 1])) return true;
  return false;
}

// The width and height of text laid out by Uniscribe in the DC's font
// (with the fallback fonts); false when it cannot lay it out.
bool LaidOutSize(HDC dc, const WideString& text, SIZE& size) {
  size = SIZE{0, 0};
  if (text.empty()) return true;
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  const int n = static_cast<int>(text.size());
  // The glyph buffer allows one and a half glyphs per character plus 16, so 10 characters get room
  // for 31. The -1 marks the text as Unicode.
  if (FAILED(ScriptStringAnalyse(dc, text.c_str(), n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &ssa)))
    return false;
  // The size belongs to the analysis, so it is copied before ScriptStringFree.
  if (const SIZE* s = ScriptString_pSize(ssa)) size = *s;
  ScriptStringFree(&ssa);
  return true;
}

// A single line holding a character beyond the basic plane: GDI under
// Wine draws such a character as its two halves, each a box; Uniscribe
// takes the pair as the one character it is (its glyph, or one box where
// no font has it). The line is cut with "..." at its end as DrawText cuts
// it (never between the halves of a pair), and placed left, centred or
// right. False for what it does not do (several lines, accelerators,
// other ellipses), which DrawText does as before.
bool DrawPairedLine(HDC dc, const WideString& source, RECT& r, UINT format, int& height) {
  if (!HoldsSurrogatePair(source) || !(format & DT_SINGLELINE) || (format & (DT_WORDBREAK | DT_PATH_ELLIPSIS)))
    return false;
  WideString text = source;
  if (!(format & DT_NOPREFIX)) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == L'&') text.erase(i, 1);  // after "&&" the second stays
  }
  SIZE size;
  if (!LaidOutSize(dc, text, size)) return false;
  const int width = r.right - r.left;
  if ((format & DT_END_ELLIPSIS) && size.cx > width) {
    // Drops one character per round, and also a high half left at the end, then measures with the
    // dots added. If nothing fits, the text runs empty and "..." alone is used, even where that is
    // too wide.
    while (!text.empty()) {
      text.pop_back();
      if (!text.empty() && IS_HIGH_SURROGATE(text.back())) text.pop_back();
      if (LaidOutSize(dc, text + L"...", size) && size.cx <= width) break;
    }
    text += L"...";
    if (!LaidOutSize(dc, text, size)) return false;
  }
  height = size.cy;
  // Measuring moves only the right and bottom edges and draws nothing; height is already set for
  // the caller.
  if (format & DT_CALCRECT) {
    r.right = r.left + size.cx;
    r.bottom = r.top + size.cy;
    return true;
  }
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  const int n = static_cast<int>(text.size());
  // A failure here leaves r untouched, so the caller can still pass the original text to
  // DrawTextW.
  if (FAILED(ScriptStringAnalyse(dc, text.c_str(), n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &ssa)))
    return false;
  int x = r.left;
  if (format & DT_RIGHT) x = r.right - size.cx;
  if (format & DT_CENTER) x = r.left + (width - size.cx) / 2;
  int y = r.top;
  if (format & DT_VCENTER) y = r.top + (r.bottom - r.top - size.cy) / 2;
  if (format & DT_BOTTOM) y = r.bottom - size.cy;
  ScriptStringOut(ssa, x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, &r, 0, 0, FALSE);
  ScriptStringFree(&ssa);
  return true;
}

}  // namespace

// Starts from whatever font is selected in dc, so the wanted font must be selected first.
// Escapement and orientation get the same angle, as GDI's compatible graphics mode expects.
HFONT CreateAngledFont(HDC dc, int angle) {
  LOGFONTW lf{};
  HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
  if (!current || GetObjectW(current, sizeof lf, &lf) == 0) return nullptr;
  lf.lfEscapement = angle;
  lf.lfOrientation = angle;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  // The old bitmap face cannot turn; a TrueType face of the same look can.
  if (_wcsicmp(lf.lfFaceName, L"MS Sans Serif") == 0 || _wcsicmp(lf.lfFaceName, L"Microsoft Sans Serif") == 0) {
    const bool w2k = Seams().OSVersion().dwMajorVersion >= 5;
    wcscpy_s(lf.lfFaceName, w2k ? L"Tahoma" : L"Arial");
    TEXTMETRICW tm;
    // Sizes the new face from the metrics of the font still selected. A positive lfHeight means
    // the cell height, a negative one the cell less its internal leading: a cell of 13 with
    // leading 2 gives 13 or -11.
    if (GetTextMetricsW(dc, &tm)) lf.lfHeight = lf.lfHeight > 0 ? tm.tmHeight : tm.tmInternalLeading - tm.tmHeight;
  }
  // Looks for the "@" form of the face, which Windows offers for vertical East Asian text. The
  // limit of 30 leaves room for the "@" and the closing null in the 32 characters of lfFaceName.
  if (wcslen(lf.lfFaceName) <= 30) {
    LOGFONTW probe{};
    probe.lfCharSet = DEFAULT_CHARSET;
    probe.lfFaceName[0] = L'@';
    wcsncpy_s(probe.lfFaceName + 1, LF_FACESIZE - 1, lf.lfFaceName, _TRUNCATE);
    bool found = false;
    EnumFontFamiliesExW(dc, &probe, FontExists, reinterpret_cast<LPARAM>(&found), 0);
    if (found) wcscpy_s(lf.lfFaceName, probe.lfFaceName);
  }
  return CreateFontIndirectW(&lf);
}

// The line runs along the height of r and its thickness along the width. The result is that
// thickness, not the length, and an empty text returns 0 with r unchanged. If no angled font can
// be made, the font already in dc is used.
int DrawAngledText(HDC dc, const WideString& source, RECT& r, int orientation, UINT format) {
  if (source.empty()) return 0;
  HFONT font = CreateAngledFont(dc, orientation == sbtoDown ? 2700 : 900);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  // Read after the angled font is selected, because the centring and the underline below depend on
  // that font's height and descent.
  GetTextMetricsW(dc, &tm);
  const int x = r.left + (r.right - r.left - tm.tmHeight) / 2;
  WideString text = source;
  int accel = -1;
  if (!(format & DT_NOPREFIX)) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != L'&') continue;
      // "Sa&ve" becomes "Save" with accel 2. With several marks the last one wins, and a lone "&"
      // at the end just disappears.
      text.erase(i, 1);
      if (i < text.size() && text[i] != L'&') accel = static_cast<int>(i);
      // After "&&" the second "&" stays and is passed by the loop.
    }
  }
  const int height = r.bottom - r.top;
  // At least one character stays in front of the dots, however short the rectangle is.
  if ((format & DT_END_ELLIPSIS) && text.size() > 1 && Extent(dc, text).cx > height) {
    if (height < 3) {
      text.resize(1);
    } else {
      text.pop_back();
      while (text.size() >= 2 && Extent(dc, text + L"...").cx > height) text.pop_back();
    }
    // Checked before the dots are added; afterwards the index of a cut letter could point at a
    // dot, which would then be underlined.
    if (accel >= static_cast<int>(text.size())) accel = -1;
    text += L"...";
  }
  const SIZE ext = Extent(dc, text);
  if (format & DT_CALCRECT) {
    // The axes are crossed: the line's thickness becomes the width of r and its length the height.
    r.right = r.left + ext.cy;
    r.bottom = r.top + ext.cx;
  } else {
    const int y = (format & DT_CENTER) ? r.top + (height - ext.cx) / 2 : r.top;
    // Covers the clip region and text alignment changed below. The angled font was selected
    // earlier, so RestoreDC does not take it out; that is done separately before the font is
    // deleted.
    const int saved = SaveDC(dc);
    if (!(format & DT_NOCLIP)) IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    // With these alignments (x, y) is the upper left corner of the turned text either way: the
    // bottom edge of the glyphs faces left when turned down, and the end of the line is at the top
    // when turned up.
    SetTextAlign(dc, orientation == sbtoDown ? TA_BOTTOM : TA_RIGHT);
    ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    if (accel >= 0 && !(format & DT_HIDEPREFIX)) {
      const int w1 = Extent(dc, text.substr(0, accel)).cx;
      const int w2 = Extent(dc, text.substr(accel, 1)).cx;
      HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      // Text turned down starts at y with its baseline descent pixels in
      // from x; text turned up starts at the far end and has its baseline
      // toward the right, so the underline is mirrored there.
      if (orientation == sbtoDown) {
        MoveToEx(dc, x + tm.tmDescent - 2, y + w1, nullptr);
        LineTo(dc, x + tm.tmDescent - 2, y + w1 + w2);
      } else {
        // Turned up, distances count back from the far end. With y 0, a length of 40, w1 14 and w2
        // 6, the line goes from 25 to 19, and LineTo leaves out the last pixel, so 6 are drawn.
        const int column = x + tm.tmHeight - tm.tmDescent + 2;
        MoveToEx(dc, column, y + ext.cx - w1 - 1, nullptr);
        LineTo(dc, column, y + ext.cx - w1 - w2 - 1);
      }
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
    RestoreDC(dc, saved);
  }
  if (font) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  return ext.cy;
}

int DrawTextWithEffect(TCanvas* canvas, const WideString& text, RECT& r, UINT format, TSbGlowDirection glow,
                       TColor glowColor, int orientation) {
  const TBrushStyle oldStyle = canvas->Brush()->Style();
  const TColor oldBrush = canvas->Brush()->Color();
  canvas->Brush()->SetStyle(bsClear);
  // Fetches the device context anew on each pass, since the font colour changes between the glow
  // and the text.
  auto draw = [&](RECT& at) {
    HDC dc = FontDC(canvas);
    const int mode = SetBkMode(dc, TRANSPARENT);
    int h;
    if (orientation == sbtoUp || orientation == sbtoDown)
      h = DrawAngledText(dc, text, at, orientation, format);
    else if (!DrawPairedLine(dc, text, at, format, h))
      h = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &at, format);
    SetBkMode(dc, mode);
    return h;
  };
  // Glow copies are painted first so the real text lies on top. Each uses its own shifted
  // rectangle, leaving r as it was, and measuring skips them.
  if (glow != gldNone && !(format & DT_CALCRECT)) {
    const TColor fontColor = canvas->Font()->Color();
    canvas->Font()->SetColor(glowColor);
    static const POINT kAll[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    static const POINT kTopLeft[] = {{-1, -1}};
    static const POINT kBottomRight[] = {{1, 1}};
    const POINT* offsets = glow == gldAll ? kAll : glow == gldTopLeft ? kTopLeft : kBottomRight;
    const int count = glow == gldAll ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      RECT at = r;
      OffsetRect(&at, offsets[i].x, offsets[i].y);
      draw(at);
    }
    canvas->Font()->SetColor(fontColor);
  }
  int h = draw(r);
  // Adds room for the slant of italic letters: size 9 gives 2 * 1 + 1 = 3 pixels, size 16 gives 5.
  if ((format & DT_CALCRECT) && (canvas->Font()->Style() & fsItalic)) r.right += 2 * (canvas->Font()->Size() / 8) + 1;
  canvas->Brush()->SetColor(oldBrush);
  canvas->Brush()->SetStyle(oldStyle);
  return IsRectEmpty(&r) ? 0 : h;
}

int LayoutCaptionAndImages(TCanvas* canvas, const RECT& content, const WideString& text, int alignment, UINT format,
                           SIZE image, SIZE rightImage, TSbGlyphLayout layout, bool pushed, RECT& textRect,
                           RECT& imageRect, RECT& rightImageRect, bool rotated) {
  // A part that is absent keeps an all-zero rectangle.
  textRect = imageRect = rightImageRect = RECT{0, 0, 0, 0};
  const bool hasImage = image.cx > 0 && image.cy > 0;
  const bool hasRight = rightImage.cx > 0 && rightImage.cy > 0;
  const int gapX = !text.empty() && hasImage ? 4 : 0;
  const int gapY = !text.empty() && hasImage ? 1 : 0;
  const int rightGap = !text.empty() && hasRight ? 4 : 0;
  // Centring is worked out below from the alignment, so the flags are dropped. This changes only
  // the local copy of format, not what the caller draws with.
  format &= ~(DT_CENTER | DT_VCENTER);
  if (alignment == sbaRight) format |= DT_RIGHT;
  // From here to the end a turned layout is computed lying on its side; only the results are
  // transposed back.
  const RECT c = rotated ? Transposed(content) : content;
  const int cw = c.right - c.left, ch = c.bottom - c.top;
  const bool ellipsis = format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS);
  RECT m{0, 0, 1, 1};
  if (format & (DT_WORDBREAK | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
    m.right = layout == ghlGlyphTop ? cw + 2 : cw - image.cx - gapX - rightImage.cx - rightGap + 2;
  SIZE ts{0, 0};
  bool measured = false;
  // Bold captions that may be cut are measured directly first, and that size is used if it fits
  // the limit; otherwise the general measuring below decides.
  if ((canvas->Font()->Style() & fsBold) && !rotated && ellipsis) {
    SIZE e = GetWideTextSize(FontDC(canvas), text, true);
    if (e.cx <= m.right - m.left) {
      ts = e;
      measured = true;
    }
  }
  // An empty caption has no extent, whatever a line of the font measures.
  if (!measured && !text.empty()) {
    // Measured level even for a turned caption, because in the transposed rectangle its length
    // runs horizontally.
    DrawTextWithEffect(canvas, text, m, format | DT_CALCRECT, gldNone, clNone, sbtoLevel);
    ts = SIZE{m.right, m.bottom};
  }
  int effective = alignment;
  if (ts.cy > 0) {
    textRect.top = c.top + (ch - ts.cy) / 2;
    textRect.bottom = textRect.top + ts.cy;
    if (alignment == sbaRight) {
      textRect.right = c.right;
      textRect.left = c.right - ts.cx;
    } else {
      textRect.left = alignment == sbaCenter ? c.left + (cw - ts.cx) / 2 : c.left;
      textRect.right = textRect.left + ts.cx;
    }
    // Becomes extra height once transposed. DrawAngledText measures with its own turned font,
    // which can differ from the level font measured here, so the spare 8 pixels make an early cut
    // less likely.
    if (rotated && ellipsis && textRect.right + 8 < c.right) textRect.right += 8;
    if (pushed) OffsetRect(&textRect, 1, 1);
  }
  if (hasImage) {
    // The caption was placed as if alone; dx and dy now make room for the image. Centred in 100
    // with a text of 40, an image of 16 and a gap of 4, the image starts at 20 and the text moves
    // from 30 to 40, just past the gap.
    int dx = 0, dy = 0;
    if (layout == ghlGlyphTop) {
      effective = sbaCenter;
      imageRect.left = c.left + (cw - image.cx) / 2;
      imageRect.top = c.top + (ch - image.cy - gapY - ts.cy) / 2;
      dy = (image.cy + gapY) / 2;
    } else {
      imageRect.top = c.top + (ch - image.cy) / 2;
      if (alignment == sbaRight) {
        imageRect.left = c.right - image.cx;
        dx = -(image.cx + gapX);
      } else if (alignment == sbaCenter) {
        imageRect.left = c.left + (cw - image.cx - gapX - ts.cx) / 2;
        dx = (image.cx + gapX) / 2;
      } else {
        imageRect.left = c.left;
        dx = image.cx + gapX;
      }
    }
    imageRect.right = imageRect.left + image.cx;
    imageRect.bottom = imageRect.top + image.cy;
    if (pushed) OffsetRect(&imageRect, 1, 1);
    if (ts.cy > 0) OffsetRect(&textRect, dx, dy);
  }
  // The right image is placed only beside a left-aligned caption; an image on top sets effective
  // to centre and so rules it out. The caption is shortened to end before it: at a right edge of
  // 100, with an image of 8 and a gap of 4, at 88.
  if (hasRight && effective == sbaLeft) {
    rightImageRect.right = c.right;
    rightImageRect.left = c.right - rightImage.cx;
    rightImageRect.top = c.top + (ch - rightImage.cy) / 2;
    rightImageRect.bottom = rightImageRect.top + rightImage.cy;
    if (ts.cy > 0 && textRect.right > rightImageRect.left - rightGap) textRect.right = rightImageRect.left - rightGap;
  }
  if (rotated) {
    textRect = Transposed(textRect);
    imageRect = Transposed(imageRect);
    rightImageRect = Transposed(rightImageRect);
  }
  // The caption's line thickness when rotated, its height otherwise, and 0 without a caption.
  return ts.cy;
}

SIZE GetWideTextSize(HDC dc, const WideString& text, bool withoutAccelerators) {
  return Extent(dc, withoutAccelerators ? StripAccelerators(text) : text);
}

// Counts "&" as an ordinary character. The size is read before FreeHandle, while the device
// context is still held.
SIZE GetControlTextSize(TControl* control, TFont* font, const WideString& text) {
  TControlCanvas canvas;
  canvas.SetControl(control);
  canvas.Font()->Assign(font);
  SIZE s = GetWideTextSize(FontDC(&canvas), text, false);
  canvas.FreeHandle();
  return s;
}

// The extent's height comes from the font rather than the letters, but the sample must not be
// empty, since Extent gives 0 for that.
int GetControlFontHeight(TControl* control, TFont* font) { return GetControlTextSize(control, font, L"WQqJ").cy; }

// "Save && E&xit" becomes "Save & Exit"; a single "&" at the end is dropped.
WideString StripAccelerators(const WideString& text) {
  WideString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        out += L'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

WideString StripShortcutText(const WideString& text) {
  const size_t tab = text.find(L'\t');
  return tab == WideString::npos ? text : text.substr(0, tab);
}

// Removes one ending at most, and never the whole text: "Name:" becomes "Name", while ":" and
// "..." alone stay.
WideString StripTrailingPunctuation(const WideString& text) {
  if (text.size() > 1 && text.back() == L':') return text.substr(0, text.size() - 1);
  if (text.size() > 3 && text.compare(text.size() - 3, 3, L"...") == 0) return text.substr(0, text.size() - 3);
  return text;
}

// ---- Images -------------------------------------------------------------------------

void DrawImage(TCanvas* canvas, const RECT& r, TCustomImageList* images, int index, bool enabled,
               bool shadowWhenDisabled) {
  if (!images || index < 0 || index >= images->Count()) return;
  if (enabled || !shadowWhenDisabled)
    images->Draw(canvas, r.left, r.top, index, enabled);
  else
    DrawImageShadow(canvas, r, images, index);
}

void DrawImageShadow(TCanvas* canvas, const RECT& r, TCustomImageList* images, int index) {
  if (!images || index < 0 || index >= images->Count()) return;
  const int w = std::min<int>(images->Width(), r.right - r.left);
  const int h = std::min<int>(images->Height(), r.bottom - r.top);
  if (w <= 0 || h <= 0) return;
  TBitmap back, image;
  // Both bitmaps start as the same copy of the canvas. The image is drawn on one only, so the
  // pixels that differ afterwards are the ones it changed, with no need for a mask.
  for (TBitmap* b : {&back, &image}) {
    b->SetPixelFormat(pf32bit);
    b->SetSize(w, h);
    BitBlt(b->Canvas()->Handle(), 0, 0, w, h, canvas->Handle(), r.left, r.top, SRCCOPY);
  }
  images->Draw(image.Canvas(), 0, 0, index, true);
  // GDI may still hold batched drawing; it must be finished before the pixels are read directly.
  GdiFlush();
  for (int y = 0; y < h; ++y) {
    auto* bp = static_cast<uint32_t*>(back.ScanLine(y));
    auto* ip = static_cast<const uint32_t*>(image.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (bp[x] == ip[x]) continue;
      const uint32_t i = ip[x];
      // The weights add up to 255, so f runs from 170 for a black image pixel to 254 for a white
      // one. Dark parts of the image therefore cast the deeper shadow.
      const uint32_t f = (((i >> 16) & 0xFF) * 29 + ((i >> 8) & 0xFF) * 150 + (i & 0xFF) * 76) / 768 + 170;
      const uint32_t p = bp[x];
      // Scales the background by f / 256, two channels in one multiplication; as f stays below
      // 256, no channel spills into the next after masking. A channel of 200 with f 170 becomes
      // 132.
      bp[x] = ((((p & 0xFF00FF) * f) >> 8) & 0xFF00FF) | ((((p & 0xFF00) * f) >> 8) & 0xFF00);
    }
  }
  BitBlt(canvas->Handle(), r.left, r.top, w, h, back.Canvas()->Handle(), 0, 0, SRCCOPY);
}

void PaintItemImage(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, int index,
                    TCustomImageList* images) {
  RECT at = r;
  if (info.Enabled && CurrentSkin()->UseOfficeIcons()) {
    // The shadow goes one pixel down and right and the image one up and left, which makes a hot
    // item look raised. The shadow is drawn first so the image covers it.
    if (info.HotTrack && !info.Pushed) {
      RECT shadow = r;
      OffsetRect(&shadow, 1, 1);
      DrawImageShadow(canvas, shadow, images, index);
      OffsetRect(&at, -1, -1);
    }
  } else if (info.IsSunkenCaption) {
    OffsetRect(&at, 1, 1);
  }
  DrawImage(canvas, at, images, index, info.Enabled, true);
}

}  // namespace kelnor
