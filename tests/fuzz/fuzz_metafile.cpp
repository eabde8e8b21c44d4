// Seeded mutations of small metafiles (recorded here by the system: lines,
// shapes, polygons of both sizes and several figures, text, a bitmap drawn
// and a pattern brush, a region and a path filled, a gradient; the same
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
  for (int kind = 0; kind < 3; ++kind) {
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
