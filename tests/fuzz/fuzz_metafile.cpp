// Seeded mutations of small metafiles (recorded here by the system: lines,
// shapes, polygons of both sizes and several figures, text, a bitmap drawn
// and a pattern brush, a region and a path filled, a gradient, and every
// other kind of record drawing programs write: saved states, arcs, curves,
// transforms, clipping, wide and patterned pens and brushes, regions
// framed, inverted and painted, widened paths, blits of every kind; the same
// converted to an old-style metafile, with and without its placeable
// header) through the metafile's loader, and what loads drawn. The
// system's playback trusts every count a record gives: each input ends in
// a picture or in the loader's error, never beyond a record's bytes (the
// process would end), within its time and memory.
#include <gtest/gtest.h>

#include <memory>

#include "FuzzSupport.h"
#include "framework/graphics/Graphics.h"

namespace fuzz_metafile {

using namespace kelnor;
using namespace kelnor::fuzz;

namespace {

Bytes EnhancedBits(HENHMETAFILE h) {
  Bytes b(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, UINT(b.size()), b.data());
  return b;
}

// A drawing of many kinds of record.
HENHMETAFILE RecordDrawing(int kind) {
  RECT frame{0, 0, 1500, 1000};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
  HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 200));
  SelectObject(dc, red);
  SelectObject(dc, pen);
  POINT pts[5] = {{2, 2}, {40, 4}, {30, 30}, {6, 20}, {2, 2}};
  switch (kind) {
    case 0: {
      Rectangle(dc, 1, 1, 30, 20);
      Ellipse(dc, 10, 10, 50, 40);
      Polygon(dc, pts, 4);
      Polyline(dc, pts, 5);
      const DWORD counts[2] = {3, 2};
      PolyPolyline(dc, pts, counts, 2);
      MoveToEx(dc, 0, 0, nullptr);
      LineTo(dc, 50, 35);
      break;
    }
    case 1: {
      TextOutW(dc, 3, 3, L"Kelnor", 6);
      RECT r{0, 0, 40, 12};
      ExtTextOutW(dc, 2, 14, ETO_OPAQUE, &r, L"Tavrine", 7, nullptr);
      HRGN rgn = CreateEllipticRgn(5, 5, 45, 35);
      FillRgn(dc, rgn, red);
      DeleteObject(rgn);
      break;
    }
    case 3: {
      // The rest of what drawing programs record: saved states, arcs and
      // curves, transforms, clipping, wide and patterned pens and brushes,
      // regions framed, inverted and painted, paths widened and stroked,
      // blits from a bitmap (plain, blended, transparent, masked, to a
      // parallelogram) and pixels set to the device.
      SaveDC(dc);
      SetGraphicsMode(dc, GM_ADVANCED);
      XFORM x{1.0f, 0.1f, -0.1f, 1.0f, 2.0f, 3.0f};
      SetWorldTransform(dc, &x);
      RoundRect(dc, 2, 2, 40, 30, 6, 6);
      Pie(dc, 5, 5, 35, 35, 35, 20, 5, 20);
      Chord(dc, 5, 5, 35, 35, 5, 20, 35, 20);
      MoveToEx(dc, 1, 1, nullptr);
      ArcTo(dc, 5, 5, 35, 35, 35, 20, 5, 20);
      AngleArc(dc, 20, 20, 10, 0.0f, 270.0f);
      PolyBezier(dc, pts, 4);
      const BYTE kinds[4] = {PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO};
      POINT drawn[4] = {{1, 1}, {20, 2}, {30, 10}, {25, 25}};
      PolyDraw(dc, drawn, kinds, 4);
      RestoreDC(dc, -1);
      IntersectClipRect(dc, 0, 0, 45, 35);
      LOGBRUSH solid{BS_SOLID, RGB(10, 120, 10), 0};
      HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 4, &solid, 0, nullptr);
      HGDIOBJ oldPen = SelectObject(dc, wide);
      BeginPath(dc);
      Polyline(dc, pts, 4);
      EndPath(dc);
      WidenPath(dc);
      StrokePath(dc);
      SelectObject(dc, oldPen);
      DeleteObject(wide);
      HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
      HRGN rgn = CreateRectRgn(3, 3, 25, 20);
      FrameRgn(dc, rgn, hatch, 2, 2);
      InvertRgn(dc, rgn);
      PaintRgn(dc, rgn);
      ExtSelectClipRgn(dc, rgn, RGN_AND);
      DeleteObject(rgn);
      DeleteObject(hatch);
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
        uint32_t rows[8];
      } pattern{{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 32, 0, 0, 2, 0},
                {{0, 0, 0, 0}, {255, 255, 255, 0}},
                {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
      HBRUSH dib = CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
      HGDIOBJ oldBrush = SelectObject(dc, dib);
      Rectangle(dc, 0, 0, 20, 20);
      SelectObject(dc, oldBrush);
      DeleteObject(dib);
      HDC memory = CreateCompatibleDC(nullptr);
      BITMAPINFO bi{};
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP section = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      HGDIOBJ oldBitmap = SelectObject(memory, section);
      PatBlt(memory, 0, 0, 8, 8, WHITENESS);
      BitBlt(dc, 1, 1, 8, 8, memory, 0, 0, SRCCOPY);
      StretchBlt(dc, 10, 1, 16, 16, memory, 0, 0, 8, 8, SRCCOPY);
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, 0};
      AlphaBlend(dc, 20, 1, 8, 8, memory, 0, 0, 8, 8, blend);
      TransparentBlt(dc, 30, 1, 8, 8, memory, 0, 0, 8, 8, RGB(255, 255, 255));
      HBITMAP mask = CreateBitmap(8, 8, 1, 1, nullptr);
      MaskBlt(dc, 1, 20, 8, 8, memory, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, PATCOPY));
      POINT corners[3] = {{30, 20}, {40, 22}, {28, 30}};
      PlgBlt(dc, corners, memory, 0, 0, 8, 8, nullptr, 0, 0);
      DeleteObject(mask);
      SelectObject(memory, oldBitmap);
      DeleteObject(section);
      DeleteDC(memory);
      uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
      BITMAPINFO small{};
      small.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
      SetDIBitsToDevice(dc, 40, 30, 2, 2, 0, 0, 0, 2, pixels, &small, DIB_RGB_COLORS);
      SetPixelV(dc, 44, 34, RGB(1, 2, 3));
      POLYTEXTW texts[2] = {{2, 30, 3, L"abc", 0, {0, 0, 0, 0}, nullptr}, {20, 30, 2, L"de", 0, {0, 0, 0, 0}, nullptr}};
      PolyTextOutW(dc, texts, 2);
      ExtFloodFill(dc, 3, 3, RGB(0, 0, 0), FLOODFILLBORDER);
      break;
    }
    default: {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 3, 1, 24, BI_RGB, 36, 0, 0, 0, 0};
      uint8_t pixels[36];
      for (int i = 0; i < 36; ++i) pixels[i] = uint8_t(i * 7);
      StretchDIBits(dc, 2, 2, 20, 15, 0, 0, 4, 3, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
      BeginPath(dc);
      Polygon(dc, pts, 4);
      EndPath(dc);
      FillPath(dc);
      TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {40, 30, 0, 0, 0xFF00, 0}};
      GRADIENT_RECT g{0, 1};
      GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
      break;
    }
  }
  DeleteObject(pen);
  DeleteObject(red);
  return CloseEnhMetaFile(dc);
}

// The old-style metafile the system converts a drawing to, with its
// placeable header in front where asked.
Bytes WindowsBits(HENHMETAFILE h, bool placeable) {
  HDC ref = GetDC(nullptr);
  Bytes b(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, ref));
  GetWinMetaFileBits(h, UINT(b.size()), b.data(), MM_ANISOTROPIC, ref);
  ReleaseDC(nullptr, ref);
  if (!placeable) return b;
  uint16_t head[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 1500, 1000, 2540, 0, 0, 0};
  for (int i = 0; i < 10; ++i) head[10] ^= head[i];
  Bytes out(reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + sizeof head);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

TEST(FuzzMetafile, MutatedFilesEndInAPictureOrTheLoadersError) {
  std::vector<Bytes> seeds;
  for (int kind = 0; kind < 4; ++kind) {
    HENHMETAFILE h = RecordDrawing(kind);
    ASSERT_NE(h, nullptr);
    seeds.push_back(EnhancedBits(h));
    seeds.push_back(WindowsBits(h, kind != 1));
    DeleteEnhMetaFile(h);
  }
  // Record types and sizes of both kinds, in their byte order.
  const std::vector<std::string> tokens = {std::string("\x57\x00\x00\x00", 4), std::string("\x54\x00\x00\x00", 4),
                                           std::string("\x51\x00\x00\x00", 4), std::string("\x47\x00\x00\x00", 4),
                                           std::string("\x24\x03", 2),         std::string("\x38\x05", 2),
                                           std::string("\xFF\x06", 2),         std::string("\x2D\x01", 2),
                                           std::string("\x43\x0F", 2),         std::string("\x0E\x00\x00\x00", 4)};
  TMutator mutate(seeds, tokens, false, 1440);
  TInputWatch watch("metafile");
  TTally tally;
  const int count = InputCount(600);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    const Bytes input = InputOf([&] { return n < int(seeds.size()) ? seeds[size_t(n)] : mutate.Next(); });
    watch.Begin(input);
    ++tally.inputs;
    try {
      TMemoryStream stream;
      if (!input.empty()) stream.WriteBuffer(input.data(), int64_t(input.size()));
      stream.SetPosition(0);
      TMetafile metafile;
      metafile.LoadFromStream(&stream);
      TBitmap target;
      target.SetPixelFormat(pf32bit);
      target.SetSize(64, 48);
      target.Canvas()->StretchDraw(RECT{0, 0, 64, 48}, &metafile);
      ++tally.accepted;
    } catch (const EInvalidGraphic&) {
      ++tally.refused;
    } catch (const Exception& e) {
      fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  tally.Print("metafile", watch.SlowestMs());
  if (!Replay()) {
    EXPECT_GE(tally.accepted, int(seeds.size()));
    EXPECT_GT(tally.refused, 0);
  }
}

}  // namespace fuzz_metafile
