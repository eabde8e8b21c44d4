// Colours, graphics objects and canvas drawing, checked by the pixels of a
// 32-bit DIB.
#include <gtest/gtest.h>

#include "framework/graphics/Graphics.h"

using namespace kelnor;

namespace {

// A 32-bit bitmap filled with one colour.
std::unique_ptr<TBitmap> MakeBitmap(int w, int h, TColor fill, TPixelFormat pf = pf32bit) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf);
  b->SetSize(w, h);
  // The canvas keeps this brush after the fill, so a test that fills without setting a colour of
  // its own paints in the fill colour again.
  b->Canvas()->Brush()->SetColor(fill);
  b->Canvas()->FillRect(RECT{0, 0, w, h});
  return b;
}

TColor CanvasPixelAt(TBitmap& b, int x, int y) { return b.Canvas()->Pixels(x, y); }

}  // namespace

TEST(Colors, RgbNamesAndNumbers) {
  // A TColor holds blue, green and red from high byte to low, so red is 0x0000FF and navy, a
  // half-strength blue, is 0x800000.
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(clNavy), 0x800000u);
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clHighlightText), GetSysColor(COLOR_HIGHLIGHTTEXT));
  // System colours carry 0xFF in the top byte and the GetSysColor index in the low one:
  // COLOR_BTNFACE is 15, hence 0x0F.
  EXPECT_EQ(static_cast<uint32_t>(clBtnFace), 0xFF00000Fu);
  EXPECT_EQ(ColorToRGB(clDefault), GetSysColor(COLOR_WINDOW));

  struct Case {
    TColor color;
    const char* text;
  } cases[] = {{clRed, "clRed"},         {clBtnFace, "clBtnFace"}, {cl3DDkShadow, "cl3DDkShadow"},
               {clNone, "clNone"},       {clSilver, "clSilver"},   {0x123456, "$00123456"},
               {clInfoBk, "clInfoBk"}};
  // Both directions are checked. A colour without a name, such as 0x123456, is written as a dollar
  // sign and eight hex digits, and that form must parse back.
  for (const auto& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
  }
  // Names are matched without regard to case, plain decimal numbers are accepted (255 is 0x0000FF,
  // red), and clLtGray is a second name for the value that is written as clSilver.
  EXPECT_EQ(StringToColor("CLWINDOWTEXT"), clWindowText);
  EXPECT_EQ(StringToColor("255"), clRed);
  EXPECT_EQ(StringToColor("clLtGray"), clSilver);
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
  EXPECT_THROW(StringToColor(""), EConvertError);
}

TEST(GraphicsObjects, FontSizeHeightAndHandle) {
  TFont f;
  f.SetPixelsPerInch(96);
  f.SetSize(12);
  // Points become pixels as 12 * 96 / 72 = 16. The sign is negative because GDI takes a negative
  // height as the character height without internal leading.
  EXPECT_EQ(f.Height(), -16);
  EXPECT_EQ(f.Size(), 12);
  int changes = 0;
  // The handler is attached after the resolution and size are set, so the count covers just the
  // style calls below. Asking for the handle must not raise it either.
  f.OnChange = [&changes](TObject*) { ++changes; };
  HFONT h1 = f.Handle();
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(f.Handle(), h1);  // made once
  f.SetStyle(fsBold | fsItalic);
  f.SetStyle(fsBold | fsItalic);  // same value: no change
  EXPECT_EQ(changes, 1);
  LOGFONTA lf{};
  ASSERT_TRUE(GetObjectA(f.Handle(), sizeof lf, &lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_EQ(lf.lfHeight, -16);

  TFont g;
  g.SetPixelsPerInch(96);
  g.Assign(&f);
  EXPECT_EQ(g.Style(), fsBold | fsItalic);
  EXPECT_EQ(g.Height(), -16);
  TFont h;
  // Here the properties travel the other way: name and style have to be recovered from the GDI
  // font itself.
  h.SetHandle(f.Handle());
  EXPECT_EQ(h.Name(), f.Name());
  EXPECT_EQ(h.Style(), fsBold | fsItalic);
}

TEST(GraphicsObjects, BrushColourEndsClearStyle) {
  TBrush b;
  b.SetStyle(bsClear);
  b.SetColor(clRed);
  EXPECT_EQ(b.Style(), bsSolid);
  LOGBRUSH lb{};
  ASSERT_TRUE(GetObjectA(b.Handle(), sizeof lb, &lb));
  EXPECT_EQ(lb.lbColor, 0x0000FFu);
  b.SetStyle(bsCross);
  ASSERT_TRUE(GetObjectA(b.Handle(), sizeof lb, &lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
}

TEST(Canvas, FillFrameAndExclusiveEdges) {
  auto b = MakeBitmap(10, 10, clRed);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clBlue);
  // FrameRect draws with the brush, not the pen, and its border is one pixel wide. The rectangle
  // 2..8 therefore colours columns and rows 2 and 7 and leaves 3 to 6 alone.
  c->FrameRect(RECT{2, 2, 8, 8});
  EXPECT_EQ(CanvasPixelAt(*b, 2, 2), clBlue);
  EXPECT_EQ(CanvasPixelAt(*b, 7, 7), clBlue);
  EXPECT_EQ(CanvasPixelAt(*b, 7, 4), clBlue);
  EXPECT_EQ(CanvasPixelAt(*b, 4, 4), clRed);  // frame only
  EXPECT_EQ(CanvasPixelAt(*b, 8, 8), clRed);  // right/bottom exclusive
  EXPECT_EQ(CanvasPixelAt(*b, 1, 1), clRed);

  c->Pen()->SetColor(clLime);
  c->Brush()->SetColor(clYellow);
  // Rectangle takes its border from the pen and its interior from the brush. With right and bottom
  // at 5, the last border column is x = 4.
  c->Rectangle(0, 0, 5, 5);
  EXPECT_EQ(CanvasPixelAt(*b, 0, 0), clLime);
  EXPECT_EQ(CanvasPixelAt(*b, 4, 2), clLime);
  EXPECT_EQ(CanvasPixelAt(*b, 2, 2), clYellow);
  EXPECT_EQ(CanvasPixelAt(*b, 5, 5), clRed);  // inside the frame
}

TEST(Canvas, LinesPenPosPixelsAndXorMode) {
  auto b = MakeBitmap(10, 10, clWhite);
  TCanvas* c = b->Canvas();
  c->Pen()->SetColor(clGreen);
  c->MoveTo(0, 5);
  // LineTo leaves out its end point, so the line must aim at x = 10 to colour pixels 0 to 9. The
  // pen position still moves to the full end point.
  c->LineTo(10, 5);
  EXPECT_EQ(c->PenPos().x, 10);
  EXPECT_EQ(c->PenPos().y, 5);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(CanvasPixelAt(*b, x, 5), clGreen) << x;
  EXPECT_EQ(CanvasPixelAt(*b, 3, 4), clWhite);

  c->SetPixels(1, 1, clPurple);
  EXPECT_EQ(c->Pixels(1, 1), clPurple);

  // Xor twice restores the picture; the mode change reaches the DC.
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(clRed);
  c->Polyline({POINT{0, 2}, POINT{9, 2}});
  EXPECT_EQ(CanvasPixelAt(*b, 4, 2), static_cast<TColor>(0xFFFF00));  // white xor red
  c->Polyline({POINT{0, 2}, POINT{9, 2}});
  EXPECT_EQ(CanvasPixelAt(*b, 4, 2), clWhite);

  // The mode must go back to copy first, because it applies to brush fills as well as lines. Pixel
  // (5, 5) lies on the green line, so under xor it would become 0x008000 xor 0x800000 = 0x808000
  // instead of navy.
  c->Pen()->SetMode(pmCopy);
  c->Pen()->SetStyle(psClear);
  c->Brush()->SetColor(clNavy);
  c->Polygon({POINT{0, 0}, POINT{9, 0}, POINT{9, 9}, POINT{0, 9}});
  EXPECT_EQ(CanvasPixelAt(*b, 5, 5), clNavy);
}

TEST(Canvas, TextExtentTextOutAndClippedTextRect) {
  auto b = MakeBitmap(60, 30, clWhite);
  TCanvas* c = b->Canvas();
  SIZE sz = c->TextExtent("Kelnor");
  EXPECT_GT(sz.cx, 0);
  EXPECT_GT(sz.cy, 0);
  EXPECT_EQ(c->TextWidth("Kelnor"), sz.cx);
  EXPECT_EQ(c->TextHeight("Kelnor"), sz.cy);
  EXPECT_GT(c->TextWidth("WWWW"), c->TextWidth("W"));

  int small = c->TextHeight("X");
  c->Font()->SetSize(c->Font()->Size() * 3);  // reselected after the change
  EXPECT_GT(c->TextHeight("X"), small);
  c->Font()->SetSize(8);

  c->TextOut(2, 3, "Ab");
  EXPECT_EQ(c->PenPos().x, 2 + c->TextWidth("Ab"));

  // Text in a narrow rectangle leaves everything outside it untouched.
  b = MakeBitmap(60, 30, clWhite);
  // Assigning b destroyed the previous bitmap, so the canvas has to be fetched again before it is
  // used.
  c = b->Canvas();
  c->Font()->SetColor(clBlack);
  // With a clear brush the text background is not filled, so a pixel that is not white can come
  // only from the letters.
  c->Brush()->SetStyle(bsClear);
  c->TextRect(RECT{0, 0, 6, 30}, 0, 0, "WWWWWW");
  // Guards against an empty pass: if nothing were drawn at all, the pixels outside would still be
  // white.
  bool inside = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      TColor p = CanvasPixelAt(*b, x, y);
      if (x >= 6) ASSERT_EQ(p, clWhite) << x << "," << y;
      else if (p != clWhite) inside = true;
    }
  EXPECT_TRUE(inside);

  RECT r{0, 0, 0, 0};
  AnsiString text = "Hallo wereld";
  // tfCalcRect measures instead of drawing and writes the result to r. As r starts at 0, its right
  // edge equals the text width.
  c->TextRect(r, text, tfCalcRect | tfSingleLine);
  EXPECT_EQ(r.right, c->TextWidth(text));
}

TEST(Canvas, CopyRectModes) {
  struct Case {
    TCopyMode mode;
    // Worked on 0xBBGGRR values, source 0x0000FF and target 0xFF0000: or and xor give 0xFF00FF
    // (fuchsia), and gives 0 (black), the inverted source is 0xFFFF00 (aqua), and the inverted
    // target is 0x00FFFF (yellow).
    TColor expected;  // source red onto blue
  } cases[] = {{cmSrcCopy, clRed},      {cmSrcPaint, clFuchsia}, {cmSrcAnd, clBlack},
               {cmNotSrcCopy, clAqua},  {cmSrcInvert, clFuchsia}, {cmBlackness, clBlack},
               {cmWhiteness, clWhite},  {cmDstInvert, clYellow}};
  auto src = MakeBitmap(4, 4, clRed);
  for (const auto& k : cases) {
    // Each mode needs a fresh blue target, since several of them combine with what is already
    // there.
    auto dst = MakeBitmap(8, 8, clBlue);
    dst->Canvas()->SetCopyMode(k.mode);
    dst->Canvas()->CopyRect(RECT{2, 2, 6, 6}, src->Canvas(), RECT{0, 0, 4, 4});
    EXPECT_EQ(CanvasPixelAt(*dst, 3, 3), k.expected) << std::hex << k.mode;
    EXPECT_EQ(CanvasPixelAt(*dst, 1, 1), clBlue);
    EXPECT_EQ(CanvasPixelAt(*dst, 6, 6), clBlue);
  }
  // Stretching 4x4 onto 8x8.
  auto dst = MakeBitmap(8, 8, clBlue);
  dst->Canvas()->CopyRect(RECT{0, 0, 8, 8}, src->Canvas(), RECT{0, 0, 4, 4});
  EXPECT_EQ(CanvasPixelAt(*dst, 7, 7), clRed);
}

TEST(Canvas, ForeignDcIsKeptAndRestored) {
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB};
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  // Recorded before a canvas touches the DC, so the checks after the block can tell whether these
  // same objects were selected again.
  HGDIOBJ pen0 = GetCurrentObject(dc, OBJ_PEN), brush0 = GetCurrentObject(dc, OBJ_BRUSH),
          font0 = GetCurrentObject(dc, OBJ_FONT);
  {
    // The inner scope ends the canvas while the DC is still alive, which lets the test see what
    // its destructor leaves behind.
    TCanvas c;
    c.SetHandle(dc);
    c.Brush()->SetColor(clRed);
    c.Pen()->SetColor(clBlue);
    c.Rectangle(0, 0, 4, 4);
    c.TextWidth("x");
    EXPECT_NE(GetCurrentObject(dc, OBJ_PEN), pen0);
    EXPECT_EQ(c.Pixels(1, 1), clRed);
  }
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));  // not deleted
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen0);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush0);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
  // Index 1 * 4 + 1 is the second pixel of the second row from the bottom, inside the rectangle's
  // border. Read as a little-endian integer, red sits in bits 16 to 23, unlike in a TColor, and
  // the mask drops the unused top byte.
  EXPECT_EQ(static_cast<uint32_t*>(bits)[1 * 4 + 1] & 0xFFFFFF, 0xFF0000u);  // red as BGRA, bottom-up
  // The bitmap must be out of the DC before it is deleted, as GDI does not delete a bitmap that is
  // still selected.
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
}

namespace {
// A canvas that makes its DC on demand, as window canvases do.
class TOwnDcCanvas : public TCanvas {
 public:
  ~TOwnDcCanvas() override {
    if (dc_) {
      // The canvas lets go of the DC while it is still valid. The base destructor runs after this
      // one and must not find a deleted DC.
      SetHandle(nullptr);
      DeleteDC(dc_);
    }
  }
  int created = 0;

 protected:
  // Reached through Handle() when there is no DC yet. It has to pass the new DC to SetHandle, and
  // the counter shows that later calls reuse it.
  void CreateHandle() override {
    ++created;
    dc_ = CreateCompatibleDC(nullptr);
    SetHandle(dc_);
  }
  HDC dc_ = nullptr;
};
}  // namespace

TEST(Canvas, CreateHandleOnDemandAndEvents) {
  TCanvas bare;
  EXPECT_FALSE(bare.HandleAllocated());
  // A plain TCanvas has no way to make a DC, so asking for one throws rather than returning null.
  EXPECT_THROW(bare.Handle(), EInvalidOperation);

  TOwnDcCanvas c;
  EXPECT_FALSE(c.HandleAllocated());
  EXPECT_NE(c.Handle(), nullptr);
  c.Handle();
  EXPECT_EQ(c.created, 1);

  auto b = MakeBitmap(4, 4, clWhite);
  int changing = 0, changed = 0;
  // Attached after MakeBitmap has done its own fill, so the counters see only the drawing below:
  // one FillRect gives one call of each handler.
  b->Canvas()->OnChanging = [&](TObject*) { ++changing; };
  b->Canvas()->OnChange = [&](TObject*) { ++changed; };
  int bitmapChanged = 0;
  b->OnChange = [&](TObject*) { ++bitmapChanged; };
  b->Canvas()->FillRect(RECT{0, 0, 2, 2});
  b->Canvas()->TextWidth("abc");  // measuring is not drawing
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(bitmapChanged, 1);
  EXPECT_TRUE(b->Modified());

  b->Canvas()->Lock();
  EXPECT_EQ(b->Canvas()->LockCount(), 1);
  EXPECT_TRUE(b->Canvas()->TryLock());  // the same thread may enter again
  // A successful TryLock counts like a Lock, so two Unlock calls are needed to bring the count
  // back to 0.
  b->Canvas()->Unlock();
  b->Canvas()->Unlock();
  EXPECT_EQ(b->Canvas()->LockCount(), 0);
  RECT clip = b->Canvas()->ClipRect();
  EXPECT_EQ(clip.right, 4);
  EXPECT_EQ(clip.bottom, 4);
}
