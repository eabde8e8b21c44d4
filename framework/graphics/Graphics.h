// Colours, fonts, pens and brushes, the canvas over a device context, and
// the picture classes (bitmaps as DIB sections, icons, metafiles, JPEG)
// with a file-format registry by extension.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "framework/base/Component.h"
#include "framework/base/Stream.h"
#include "framework/graphics/MetafileRecords.h"

namespace kelnor {

// ---- Colours ---------------------------------------------------------------

// 0x00BBGGRR for an RGB colour; 0xFF0000nn for system colour nn (COLOR_xxx).
using TColor = int32_t;

constexpr TColor SysColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(index)); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;

constexpr TColor clScrollBar = SysColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SysColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SysColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SysColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SysColor(COLOR_MENU);
constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SysColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SysColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SysColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SysColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SysColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SysColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SysColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SysColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SysColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SysColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SysColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SysColor(COLOR_INFOBK);
constexpr TColor clHotLight = SysColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SysColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SysColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SysColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SysColor(COLOR_MENUBAR);

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour: system colours are looked up, others keep
// their low three bytes. clNone gives black, clDefault the window colour.
COLORREF ColorToRGB(TColor color);
// "clRed" for a named colour, else "$00BBGGRR" (eight hex digits).
AnsiString ColorToString(TColor color);
// Named colour ("clRed", case-insensitive) or a number ("$FF", "255");
// raises EConvertError for anything else.
TColor StringToColor(const AnsiString& s);
bool ColorToIdent(TColor color, AnsiString& ident);
bool IdentToColor(const AnsiString& ident, TColor& color);

// ---- Exceptions ------------------------------------------------------------

KELNOR_EXCEPTION(EInvalidGraphic, Exception)
// A picture refused with the reason told in the user's own language (the
// metafile walk and its playback's budget): a viewer shows the reason.
KELNOR_EXCEPTION(EGraphicRefused, EInvalidGraphic)
KELNOR_EXCEPTION(EInvalidGraphicOperation, Exception)

// ---- Decoding work ----------------------------------------------------------

// The work the picture decoders did on this thread, counted as they go, so
// that it can be held against what a file declares: the pixels decoded
// (before any reduction; of a JPEG, the rows it put out at its scale), the
// scans a JPEG decoder read (each a pass over the blocks of its
// components), and the pixels a metafile's playback painted.
struct TDecodeWork {
  int64_t pixels = 0, scans = 0, painted = 0;
};
TDecodeWork& DecodeWork();

class TCanvas;
class TGraphic;
class TBitmap;
class TIcon;
class TMetafile;

// ---- Graphics objects ------------------------------------------------------

// Base of fonts, pens and brushes: OnChange fires after any property change.
class TGraphicsObject : public TPersistent {
  KELNOR_CLASS(TGraphicsObject, TPersistent)
 public:
  TNotifyEvent OnChange;

 protected:
  virtual void Changed();
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a combination of TFontStyle bits
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = BYTE;

class TFont : public TGraphicsObject {
  KELNOR_CLASS(TFont, TGraphicsObject)
 public:
  TFont();
  ~TFont() override;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  // Made on first use from the properties; owned by the font and remade
  // after a change (OnChange fires before the old handle is deleted).
  HFONT Handle();
  // Takes the attributes of a font made elsewhere; the caller keeps h.
  void SetHandle(HFONT h);

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name);
  // Size in points; Height in pixels (negative: character height without
  // internal leading). Size = -Height * 72 / PixelsPerInch.
  int Size() const;
  void SetSize(int points);
  int Height() const { return height_; }
  void SetHeight(int height);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles s);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset c);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch p);
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi);  // does not change Height

  void Assign(TPersistent* source) override;

 protected:
  void Changed() override;

 private:
  HFONT handle_ = nullptr;
  AnsiString name_;
  int height_;
  int pixelsPerInch_;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
  KELNOR_CLASS(TBrush, TGraphicsObject)
 public:
  TBrush() = default;
  ~TBrush() override;
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;

  HBRUSH Handle();
  // Takes the attributes of a brush made elsewhere; the caller keeps h.
  void SetHandle(HBRUSH h);
  TColor Color() const { return color_; }
  void SetColor(TColor c);  // a solid colour also turns bsClear into bsSolid
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s);
  // A pattern bitmap (not owned; the caller keeps it alive while set).
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* b);

  void Assign(TPersistent* source) override;

 protected:
  void Changed() override;

 private:
  HBRUSH handle_ = nullptr;
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen : public TGraphicsObject {
  KELNOR_CLASS(TPen, TGraphicsObject)
 public:
  TPen() = default;
  ~TPen() override;
  TPen(const TPen&) = delete;
  TPen& operator=(const TPen&) = delete;

  HPEN Handle();
  void SetHandle(HPEN h);  // takes the attributes; the caller keeps h
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  int Width() const { return width_; }
  void SetWidth(int w);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode m);  // applied with SetROP2 when the pen is selected

  void Assign(TPersistent* source) override;

 protected:
  void Changed() override;

 private:
  HPEN handle_ = nullptr;
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

// ---- Canvas ----------------------------------------------------------------

// Raster operations of CopyRect and of Draw/StretchDraw for bitmaps.
using TCopyMode = DWORD;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmPatInvert = PATINVERT;
constexpr TCopyMode cmPatPaint = PATPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcErase = SRCERASE;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

// Flags of TextRect(rect, text, format): the DrawText DT_ flags.
using TTextFormat = UINT;
constexpr TTextFormat tfBottom = DT_BOTTOM;
constexpr TTextFormat tfCalcRect = DT_CALCRECT;
constexpr TTextFormat tfCenter = DT_CENTER;
constexpr TTextFormat tfEditControl = DT_EDITCONTROL;
constexpr TTextFormat tfEndEllipsis = DT_END_ELLIPSIS;
constexpr TTextFormat tfPathEllipsis = DT_PATH_ELLIPSIS;
constexpr TTextFormat tfExpandTabs = DT_EXPANDTABS;
constexpr TTextFormat tfExternalLeading = DT_EXTERNALLEADING;
constexpr TTextFormat tfLeft = DT_LEFT;
constexpr TTextFormat tfModifyString = DT_MODIFYSTRING;
constexpr TTextFormat tfNoClip = DT_NOCLIP;
constexpr TTextFormat tfNoPrefix = DT_NOPREFIX;
constexpr TTextFormat tfRight = DT_RIGHT;
constexpr TTextFormat tfRtlReading = DT_RTLREADING;
constexpr TTextFormat tfSingleLine = DT_SINGLELINE;
constexpr TTextFormat tfTop = DT_TOP;
constexpr TTextFormat tfVerticalCenter = DT_VCENTER;
constexpr TTextFormat tfWordBreak = DT_WORDBREAK;
constexpr TTextFormat tfWordEllipsis = DT_WORD_ELLIPSIS;
constexpr TTextFormat tfHidePrefix = DT_HIDEPREFIX;

// Drawing on a device context. The canvas selects its Pen, Brush and Font
// into the DC when a drawing call needs them and deselects them when the
// handle changes or the object changes. A canvas never deletes a DC it was
// given with SetHandle; descendants that make their own DC (bitmap and
// control canvases) override CreateHandle and free it themselves.
class TCanvas : public TPersistent {
  KELNOR_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The DC; calls CreateHandle when none is set. Raises EInvalidOperation
  // "Canvas does not allow drawing" when there is still none.
  HDC Handle();
  // Deselects the canvas's objects from the old DC (restoring what was
  // selected before) and takes dc; null detaches.
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return handle_ != nullptr; }

  TFont* Font() const { return font_; }
  void SetFont(TFont* f) { font_->Assign(f); }
  TPen* Pen() const { return pen_; }
  void SetPen(TPen* p) { pen_->Assign(p); }
  TBrush* Brush() const { return brush_; }
  void SetBrush(TBrush* b) { brush_->Assign(b); }

  // Text: TextOut moves PenPos to the end of the text. TextRect clips to
  // rect (opaque when the brush is not bsClear).
  void TextOut(int x, int y, const AnsiString& text);
  void TextRect(const RECT& rect, int x, int y, const AnsiString& text);
  // DrawText with the given flags; tfCalcRect changes rect,
  // tfModifyString may change text.
  void TextRect(RECT& rect, AnsiString& text, TTextFormat format);
  int TextWidth(const AnsiString& text);
  int TextHeight(const AnsiString& text);
  SIZE TextExtent(const AnsiString& text);
  // The Windows DrawText on this canvas with its font; returns the height.
  int DrawText(const AnsiString& text, RECT& rect, UINT flags);
  int DrawText(const WideString& text, RECT& rect, UINT flags);
  // ETO_ flags used by TextOut and TextRect (besides clipping/opaque).
  int TextFlags() const { return textFlags_; }
  void SetTextFlags(int f) { textFlags_ = f; }

  // Shapes: FillRect uses the brush; FrameRect the brush colour, one pixel
  // wide; Rectangle/RoundRect/Ellipse/Polygon outline with the pen and
  // fill with the brush. Right and bottom edges are exclusive.
  void FillRect(const RECT& rect);
  void FrameRect(const RECT& rect);
  void DrawFocusRect(const RECT& rect);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const RECT& rect) { Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const RECT& rect) { Ellipse(rect.left, rect.top, rect.right, rect.bottom); }
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  POINT PenPos();
  void SetPenPos(POINT p) { MoveTo(p.x, p.y); }
  void Polygon(const POINT* points, int count);
  void Polygon(std::initializer_list<POINT> points) { Polygon(points.begin(), static_cast<int>(points.size())); }
  void Polyline(const POINT* points, int count);
  void Polyline(std::initializer_list<POINT> points) { Polyline(points.begin(), static_cast<int>(points.size())); }

  // Pictures: a null or empty graphic draws nothing.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const RECT& rect, TGraphic* graphic);
  // Copies source (on canvas) to dest here with CopyMode, stretching.
  void CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source);
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode m) { copyMode_ = m; }

  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);
  // The clip box of the DC in logical coordinates.
  RECT ClipRect();

  // A critical section that guards drawing from several threads.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return lockCount_; }

  // Deselects the pen, brush and font so they are selected afresh.
  void Refresh();

  TNotifyEvent OnChange;    // after a drawing call
  TNotifyEvent OnChanging;  // before a drawing call

 protected:
  // Called by Handle() when no DC is set: a descendant calls SetHandle.
  virtual void CreateHandle() {}
  virtual void Changing();
  virtual void Changed();

  enum : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
  // Makes sure the DC exists and the asked objects are selected.
  void RequiredState(unsigned state);

 private:
  void DeselectHandles();
  void CreateFont();
  void CreatePen();
  void CreateBrush();
  void FontChanged(TObject* sender);
  void PenChanged(TObject* sender);
  void BrushChanged(TObject* sender);

  HDC handle_ = nullptr;
  unsigned state_ = 0;
  TFont* font_;
  TPen* pen_;
  TBrush* brush_;
  HGDIOBJ oldFont_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr;
  POINT penPos_{0, 0};
  TCopyMode copyMode_ = cmSrcCopy;
  int textFlags_ = 0;
  CRITICAL_SECTION lock_;
  int lockCount_ = 0;
};

// ---- Graphics --------------------------------------------------------------

// A picture of some format. Descendants made by name (their class reference
// can create them) can be registered with TPicture for a file extension.
class TGraphic : public TPersistent {
  KELNOR_CLASS(TGraphic, TPersistent)
 public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  // Draws the picture into rect of canvas (stretched).
  virtual void Draw(TCanvas* canvas, const RECT& rect) = 0;

  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int w) = 0;
  virtual void SetHeight(int h) = 0;
  virtual void SetSize(int w, int h);
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool t);

  // Reads one picture starting at the stream's position and leaves the
  // position just after it; raises EInvalidGraphic for bad data.
  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;
  virtual void LoadFromFile(const AnsiString& fileName);
  virtual void SaveToFile(const AnsiString& fileName);

  bool Modified() const { return modified_; }
  void SetModified(bool m);

  TNotifyEvent OnChange;

 protected:
  // Sets Modified and fires OnChange.
  virtual void Changed(TObject* sender = nullptr);
  // Component streams hold the picture as the binary property "Data".
  void DefineProperties(TFiler* filer) override;
  virtual void ReadData(TStream* stream) { LoadFromStream(stream); }
  virtual void WriteData(TStream* stream) { SaveToStream(stream); }
  // Into a TBitmap: the picture drawn onto white at its own size. A graphic
  // that converts itself more faithfully overrides this.
  void AssignTo(TPersistent* dest) override;

 private:
  bool modified_ = false;
  bool transparent_ = false;
};

using TGraphicClass = TClass;
using TGraphicFactory = std::function<TGraphic*()>;

// Holds one graphic of any registered kind and loads files by extension.
class TPicture : public TPersistent {
  KELNOR_CLASS(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // The held graphic (owned), or null.
  TGraphic* Graphic() const { return graphic_; }
  // Holds a copy of g (a new graphic of g's class, assigned from g); null
  // empties the picture.
  void SetGraphic(TGraphic* g);
  // The graphic as a bitmap/icon/metafile; when it is of another kind (or
  // none) it is replaced by a new empty one of that kind.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* b);
  TIcon* Icon();
  void SetIcon(TIcon* i);
  TMetafile* Metafile();
  void SetMetafile(TMetafile* m);

  int Width() const;
  int Height() const;

  // Picks the graphic class by the file's extension; raises EInvalidGraphic
  // "Unknown picture file extension (.xyz)" for an unregistered one.
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName);

  // From another TPicture, a TGraphic, or null (empties).
  void Assign(TPersistent* source) override;

  TNotifyEvent OnChange;

  // The file-format registry. ext with or without the leading dot,
  // case-insensitive; a later registration of an extension replaces the
  // earlier one. factory null: graphicClass must be creatable by name.
  static void RegisterFileFormat(const AnsiString& ext, const AnsiString& description,
                                 TGraphicClass graphicClass, TGraphicFactory factory = nullptr);
  static void UnregisterGraphicClass(TGraphicClass graphicClass);
  // The class registered for ext, or null.
  static TGraphicClass FileFormatClass(const AnsiString& ext);
  // "Description (*.ext)|*.ext|..." for the formats of graphicClass and
  // its descendants (all formats for null), with an "All" entry first.
  static AnsiString GraphicFilter(TGraphicClass graphicClass = nullptr);

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void SetOwnedGraphic(TGraphic* g);  // takes ownership
  void GraphicChanged(TObject* sender);
  TGraphic* graphic_ = nullptr;
};

// ---- Bitmap ----------------------------------------------------------------

// A bitmap to draw a picture in before it is copied to the screen: a 32-bit
// DIB section, which GDI draws in as in a bitmap of the screen's own kind.
// A bitmap of the screen's kind would do the same work, but under Wine
// every one made or selected asks the server about the display devices
// (several round trips each), and a window painted through a buffer makes
// and selects one at every paint. Null when there is no memory for it.
HBITMAP CreateBufferBitmap(int w, int h);

// Where the parts of a BMP file lie, by the one rule every reader of BMP
// data follows: the bit masks that follow an information header shorter
// than 52 bytes, the colour table the bit depth and colour count imply, a
// gap up to the file header's pixel offset, and the pixels (rows padded to
// 4 bytes, or the image size field for run-length data).
struct TBmpLayout {
  uint32_t HeaderSize = 0;  // of the information header
  int64_t Width = 0, Height = 0;
  bool TopDown = false;
  int BitCount = 0;
  uint32_t Compression = 0;  // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
  DWORD Masks[3] = {0, 0, 0};
  int64_t MaskBytes = 0;    // masks after the information header
  uint32_t ColorCount = 0;  // colour table entries
  int EntrySize = 4;        // 3 in a core header's table
  int64_t PixelOffset = 0;  // from the file header's start
  int64_t PixelBytes = 0;   // what the reader takes
  int64_t FileBytes = 0;    // to the end of the pixels, also by the image size field
};

// Reads the layout from the file header and the whole information header
// (14 + information header size bytes; the masks of a short header, when
// there are any, may follow in the same buffer). Raises EInvalidGraphic for
// a header no reader accepts; count is how many bytes the buffer holds.
TBmpLayout ParseBmpLayout(const uint8_t* bytes, size_t count);

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;

// A bitmap held as a DIB section (or, for pfDevice, a device-dependent
// bitmap), stored bottom-up; ScanLine(0) is still the top row.
class TBitmap : public TGraphic {
  KELNOR_CLASS(TBitmap, TGraphic)
 public:
  TBitmap();
  ~TBitmap() override;

  void Draw(TCanvas* canvas, const RECT& rect) override;
  bool Empty() const override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override { SetSize(w, height_); }
  void SetHeight(int h) override { SetSize(width_, h); }
  // Keeps the pixels of the overlapping part; new parts are undefined.
  void SetSize(int w, int h) override;

  // A canvas over a memory DC with this bitmap selected.
  TCanvas* Canvas();

  // The bitmap; the TBitmap owns it. SetHandle takes ownership of h.
  HBITMAP Handle();
  void SetHandle(HBITMAP h);
  bool HandleAllocated() const { return handle_ != nullptr; }
  // Gives the handle to the caller; the TBitmap keeps a copy of the image.
  HBITMAP ReleaseHandle();
  TBitmapHandleType HandleType() const;
  void SetHandleType(TBitmapHandleType t);

  TPixelFormat PixelFormat() const;
  void SetPixelFormat(TPixelFormat pf);  // converts the pixels
  bool Monochrome() const;
  void SetMonochrome(bool m);

  // Start of row (0 = top) in the DIB; converts a DDB into a DIB first.
  // Raises EInvalidGraphicOperation "Scan line index out of range".
  void* ScanLine(int row);
  // Bytes per row of the DIB (rows are DWORD-aligned).
  int RowBytes() const;

  // tmAuto: the colour of the bottom-left pixel; tmFixed: the set colour.
  TColor TransparentColor();
  void SetTransparentColor(TColor c);  // clDefault returns to tmAuto
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode m);

  // Frees the GDI handles, keeping the pixels in memory (recreated on use).
  void Dormant();
  // Drops the memory copy kept of the image (the handle stays).
  void FreeImage();

  // BMP file data: BITMAPFILEHEADER, any info header with its palette or
  // masks, bottom-up or top-down rows, BI_RGB, BI_BITFIELDS and RLE.
  // Reading stops exactly after the pixel data. An empty bitmap writes
  // nothing and reading at the end of a stream gives an empty bitmap.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  // A bitmap resource of the module.
  void LoadFromResourceName(HINSTANCE instance, const AnsiString& name);
  void LoadFromResourceID(HINSTANCE instance, int id);

  // From a TBitmap (a copy of the pixels and settings) or any TGraphic
  // (through the graphic's AssignTo, which by default draws it onto a
  // white background at its own size); null empties.
  void Assign(TPersistent* source) override;

 protected:
  void Changed(TObject* sender = nullptr) override;

 private:
  friend class TBitmapCanvas;
  friend class TGraphic;
  void DrawGraphic(TGraphic* g);
  void HandleNeeded();
  void FreeContext();
  void FreeHandle();
  void SetNewHandle(HBITMAP h, void* bits, int w, int h2, int bpp, TPixelFormat pf);
  void ConvertTo(TPixelFormat pf, bool ddb);
  void MakeDIB(int w, int h, TPixelFormat pf, const RGBQUAD* colors, int colorCount,
               const DWORD* masks);
  void CopyPixelsFrom(HBITMAP src, int w, int h);
  void ReadDIB(TStream* stream);
  void WriteDIB(TStream* stream);

  HBITMAP handle_ = nullptr;
  void* bits_ = nullptr;  // DIB pixels, null for a DDB
  int width_ = 0, height_ = 0;
  int bpp_ = 0;
  TPixelFormat pixelFormat_ = pfDevice;
  TTransparentMode transparentMode_ = tmAuto;
  TColor transparentColor_ = clDefault;
  std::vector<uint8_t> image_;  // BMP copy while dormant or released
  TBitmapCanvas* canvas_ = nullptr;
};

// Makes b a 1x1 bitmap whose canvas measures text (fonts measure alike in
// every memory canvas). A DIB section, for the reason CreateBufferBitmap
// gives: windows that size themselves to their text measure on every
// layout.
void MakeMeasuringBitmap(TBitmap& b);

// ---- Icon ------------------------------------------------------------------

// An icon from .ico data: the image best matching the wanted size (the
// system icon size unless SetSize was called) is made into an HICON.
// The most pixels an icon image may have: the system decodes an image into
// a colour bitmap and a mask of the size its header declares, whatever the
// data holds, and no icon in use comes near this.
constexpr int64_t IconMaxImagePixels = int64_t(1) << 26;

// The size of the image that a TIcon of the icon or cursor data at the
// stream's position shows at the wanted size (0: the system's icon size, as
// TIcon chooses when no size is set), as that image declares it in its own
// header (a PNG's IHDR; a bitmap header's width and half its height where
// the directory's byte of 0 leaves the size to it), read without decoding
// anything: the images not chosen are never decoded, so they do not
// count. The stream is set back where it was. False when the data starts
// no icon directory.
bool IconShownSize(TStream* stream, int64_t& width, int64_t& height, int wantWidth = 0, int wantHeight = 0);

class TIcon : public TGraphic {
  KELNOR_CLASS(TIcon, TGraphic)
 public:
  TIcon();
  ~TIcon() override;

  void Draw(TCanvas* canvas, const RECT& rect) override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int w) override { SetSize(w, height_); }
  void SetHeight(int h) override { SetSize(width_, h); }
  // Chooses the image of the held .ico data for this size.
  void SetSize(int w, int h) override;
  bool Transparent() const override { return true; }

  // The icon; owned by the TIcon. SetHandle takes ownership of h.
  HICON Handle();
  void SetHandle(HICON h);
  bool HandleAllocated() const { return handle_ != nullptr; }
  HICON ReleaseHandle();

  // .ico data (also cursor .cur data); reading stops after the last image.
  void LoadFromStream(TStream* stream) override;
  // Writes the .ico data read, or one 32-bit image made from the handle.
  void SaveToStream(TStream* stream) override;
  // Number of images in the held .ico data.
  int ImageCount() const;

  void Assign(TPersistent* source) override;

 private:
  void FreeIcon();
  void SelectImage();
  std::vector<uint8_t> data_;  // the whole .ico file
  HICON handle_ = nullptr;
  int width_ = 0, height_ = 0;
  int requestedWidth_ = 0, requestedHeight_ = 0;
};

// ---- Metafile --------------------------------------------------------------

// An enhanced metafile; Windows metafiles (placeable or plain) are
// converted on load and written back as placeable ones when !Enhanced.
class TMetafile : public TGraphic {
  KELNOR_CLASS(TMetafile, TGraphic)
 public:
  TMetafile();
  ~TMetafile() override;

  void Draw(TCanvas* canvas, const RECT& rect) override;
  bool Empty() const override { return handle_ == nullptr; }
  // Size in screen pixels (from the frame unless set).
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  // Size in 0.01 mm.
  int MMWidth() const;
  int MMHeight() const;

  HENHMETAFILE Handle() const { return handle_; }
  void SetHandle(HENHMETAFILE h);  // takes ownership
  HENHMETAFILE ReleaseHandle();
  bool Enhanced() const { return enhanced_; }
  void SetEnhanced(bool e) { enhanced_ = e; }

  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void Assign(TPersistent* source) override;

  // What the last Draw played and painted. Draw stops at the playback's
  // budget and raises EInvalidGraphic then (what it drew stays).
  const TMetafilePlay& LastPlay() const { return lastPlay_; }
  // The records of a Windows metafile left out of what the system was
  // given to convert when it was loaded (none for an enhanced one).
  int64_t LeftOutOnLoad() const { return leftOutOnLoad_; }
  const TMetafileKinds& LeftOutOnLoadKinds() const { return leftOutOnLoadKinds_; }

 private:
  void Clear();
  // Takes h (walked already) as the held metafile.
  void Adopt(HENHMETAFILE h);
  TMetafilePlay lastPlay_;
  int64_t leftOutOnLoad_ = 0;
  TMetafileKinds leftOutOnLoadKinds_;
  HENHMETAFILE handle_ = nullptr;
  bool enhanced_ = true;
  int width_ = 0, height_ = 0;
  int inch_ = 0;  // units per inch of a placeable Windows metafile
};

// ---- JPEG ------------------------------------------------------------------

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

// The most the codec holds of an image's coefficients while it decodes an
// image of several scans (CoefficientBytes): a larger one is refused.
constexpr int64_t JpegMaxCoefficientBytes = int64_t(512) << 20;
// The most scans an image may have. Each scan is a pass over the blocks of
// its components, so a few bytes a scan can keep the decoder busy for
// minutes; real encoders write far fewer (a progressive script takes 10
// for colour, 6 for grey, 18 for CMYK and at most 6 a component beyond
// four), as does a sequential image of one scan a component. A larger one
// is refused when decoded.
constexpr int JpegMaxScans = 100;
// The most blocks an arithmetic-coded image's data holds a byte, for
// DataHoldsBlocks: eight times what Huffman coding can reach at all (a bit
// a block). Arithmetic coding packs real photographs and scans some 10%
// tighter than Huffman coding, which spends several bits on their busiest
// blocks and rarely less than two on their flattest.
constexpr int64_t JpegArithmeticBlocksPerByte = 64;

// A JPEG picture: keeps the compressed data and decodes it into a 24-bit
// (8-bit grey) TBitmap when it is drawn or its Bitmap is asked for.
class TJPEGImage : public TGraphic {
  KELNOR_CLASS(TJPEGImage, TGraphic)
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  void Draw(TCanvas* canvas, const RECT& rect) override;
  bool Empty() const override;
  // Size of the decoded picture (at Scale).
  int Width() const override;
  int Height() const override;
  // Raises EInvalidGraphicOperation: a JPEG cannot be resized.
  void SetWidth(int w) override;
  void SetHeight(int h) override;

  // Reads from SOI to EOI and stops there; raises EInvalidGraphic for data
  // that is not JPEG or cannot be decoded.
  void LoadFromStream(TStream* stream) override;
  // Writes the compressed data, compressing the bitmap when needed.
  void SaveToStream(TStream* stream) override;

  // From a TJPEGImage (shares nothing), a TBitmap (compressed on save) or
  // another graphic (drawn into a bitmap first).
  void Assign(TPersistent* source) override;

  // The decoded picture (owned by the image).
  TBitmap* Bitmap();
  void DIBNeeded() { Bitmap(); }
  // Compresses the bitmap into JPEG data now.
  void Compress();
  // Drops the decoded bitmap (kept data decodes again on use).
  void FreeBitmap();

  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int q);  // 1..100
  bool Grayscale() const { return grayscale_; }
  void SetGrayscale(bool g);
  TJPEGScale Scale() const { return scale_; }
  void SetScale(TJPEGScale s);
  // The bytes the codec holds for the whole picture while it decodes an
  // image of several scans (progressive ones): its coefficients, at any
  // scale; 0 for an image of one scan, decoded a few rows at a time. An
  // image that would need more than JpegMaxCoefficientBytes is refused when
  // decoded.
  int64_t CoefficientBytes() const { return data_.empty() ? 0 : coefficientBytes_; }
  // False when the scans' coded data is too short for the picture the
  // image declares: Huffman coding spends at least a bit on every block
  // (its DC), so fewer bits than blocks end before most of the picture, and
  // the decoder would pass over every block to show filler. Arithmetic
  // coding may spend less than a bit on a block of one flat colour (and
  // decodes what follows the end of its data as more such blocks), but no
  // real picture of photographs or scans comes near
  // JpegArithmeticBlocksPerByte blocks a byte: one that declares more
  // blocks than that counts as not holding them.
  bool DataHoldsBlocks() const {
    return codedBytes_ * (arithmetic_ ? JpegArithmeticBlocksPerByte : 8) >= blocks_;
  }

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void ReadHeader();
  void Decode();
  std::vector<uint8_t> data_;
  TBitmap* bitmap_ = nullptr;
  int imageWidth_ = 0, imageHeight_ = 0;
  int64_t coefficientBytes_ = 0;
  int64_t codedBytes_ = 0;  // of the scans' coded data
  int64_t blocks_ = 0;      // of all components
  bool arithmetic_ = false;
  int quality_ = 90;
  bool grayscale_ = false;
  TJPEGScale scale_ = jsFullSize;
};

}  // namespace kelnor
