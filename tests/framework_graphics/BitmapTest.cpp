// TBitmap: pixel formats, BMP streams, scan lines, transparency, handles.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "framework/graphics/Graphics.h"
#include "tests/common/PeakMemory.h"

using namespace kelnor;

namespace {

TColor At(TBitmap& b, int x, int y) { return b.Canvas()->Pixels(x, y); }

// Little-endian byte writer for handmade BMP files.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(unsigned x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& u16(unsigned x) { return u8(x & 0xFF).u8(x >> 8); }
  Bytes& u32(uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  Bytes& raw(std::initializer_list<uint8_t> l) {
    v.insert(v.end(), l);
    return *this;
  }
  // BITMAPFILEHEADER with the given pixel offset (size filled in later).
  Bytes& fileHeader(uint32_t offBits) { return u8('B').u8('M').u32(0).u32(0).u32(offBits); }
  Bytes& infoHeader(int32_t w, int32_t h, unsigned bpp, uint32_t compression = BI_RGB, uint32_t clrUsed = 0) {
    return u32(40).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u16(1).u16(bpp).u32(compression)
        .u32(0).u32(0).u32(0).u32(clrUsed).u32(0);
  }
};

std::unique_ptr<TMemoryStream> StreamOf(const std::vector<uint8_t>& v) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
  s->SetPosition(0);
  return s;
}

}  // namespace

TEST(Bitmap, PixelFormatsRoundTripBackToBackInOneStream) {
  struct Case {
    TPixelFormat pf;
    int bits;
  } cases[] = {{pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},   {pf15bit, 16},
               {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pf);
    // Odd sizes exercise the row padding; colours every format can hold.
    TBitmap a, b;
    a.SetPixelFormat(k.pf);
    a.SetSize(7, 5);
    TColor colours[] = {clBlack, clWhite, clRed, clLime, clBlue};
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        TColor c = k.bits == 1 ? colours[(x + y) % 2] : colours[(x * 3 + y) % 5];
        a.Canvas()->SetPixels(x, y, c);
      }
    b.SetPixelFormat(k.pf);
    b.SetSize(3, 9);
    b.Canvas()->Brush()->SetColor(k.bits == 1 ? clWhite : clBlue);
    b.Canvas()->FillRect(RECT{0, 0, 3, 9});

    TMemoryStream s;
    a.SaveToStream(&s);
    int64_t endOfA = s.Position();
    b.SaveToStream(&s);
    int64_t endOfB = s.Position();
    s.SetPosition(0);

    TBitmap a2, b2;
    a2.LoadFromStream(&s);
    EXPECT_EQ(s.Position(), endOfA);
    b2.LoadFromStream(&s);
    EXPECT_EQ(s.Position(), endOfB);

    EXPECT_EQ(a2.PixelFormat(), k.pf);
    EXPECT_EQ(a2.HandleType(), bmDIB);
    ASSERT_EQ(a2.Width(), 7);
    ASSERT_EQ(a2.Height(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(At(a2, x, y), At(a, x, y)) << x << "," << y;
    EXPECT_EQ(b2.Width(), 3);
    EXPECT_EQ(b2.Height(), 9);
    EXPECT_EQ(At(b2, 2, 8), k.bits == 1 ? clWhite : clBlue);

    // Reading at the end of the stream gives an empty bitmap.
    TBitmap c;
    c.LoadFromStream(&s);
    EXPECT_TRUE(c.Empty());
  }
}

TEST(Bitmap, ReadsTopDownBitfieldsCoreHeaderAndGaps) {
  // 2x2, 24 bits, top-down: red green / blue white.
  Bytes td;
  td.fileHeader(54).infoHeader(2, -2, 24);
  td.raw({0, 0, 255, 0, 255, 0, 0, 0}).raw({255, 0, 0, 255, 255, 255, 0, 0});
  // 2x1, 16 bits 5-6-5 with masks after the header.
  Bytes bf;
  bf.fileHeader(66).infoHeader(2, 1, 16, BI_BITFIELDS).u32(0xF800).u32(0x07E0).u32(0x001F);
  bf.u16(0xF800).u16(0x001F);
  // 8x1, 1 bit, OS/2 core header with a three-byte palette (red, blue).
  Bytes core;
  core.fileHeader(14 + 12 + 6).u32(12).u16(8).u16(1).u16(1).u16(1);
  core.raw({0, 0, 255, 255, 0, 0}).raw({0xAA, 0, 0, 0});
  // 1x1, 24 bits, with six unused bytes before the pixels.
  Bytes gap;
  gap.fileHeader(54 + 6).infoHeader(1, 1, 24).raw({9, 9, 9, 9, 9, 9}).raw({0, 255, 0, 0});
  // 3x1, 8 bits, a two-colour palette by biClrUsed.
  Bytes pal;
  pal.fileHeader(54 + 8).infoHeader(3, 1, 8, BI_RGB, 2).raw({0, 0, 0, 0, 0, 255, 255, 0}).raw({1, 0, 1, 0});
  // 5x1, 8-bit run-length data: three of colour 1, two of colour 0, end.
  Bytes rle;
  rle.fileHeader(54 + 8).u32(40).u32(5).u32(1).u16(1).u16(8).u32(BI_RLE8).u32(6).u32(0).u32(0).u32(2).u32(0);
  rle.raw({0, 0, 0, 0, 0, 255, 255, 0}).raw({3, 1, 2, 0, 0, 1});

  struct Case {
    const char* name;
    Bytes* data;
    int w, h;
    TPixelFormat pf;
    std::vector<std::tuple<int, int, TColor>> pixels;
  } cases[] = {
      {"top-down", &td, 2, 2, pf24bit, {{0, 0, clRed}, {1, 0, clLime}, {0, 1, clBlue}, {1, 1, clWhite}}},
      {"bitfields", &bf, 2, 1, pf16bit, {{0, 0, clRed}, {1, 0, clBlue}}},
      {"core", &core, 8, 1, pf1bit, {{0, 0, clBlue}, {1, 0, clRed}, {6, 0, clBlue}, {7, 0, clRed}}},
      {"gap", &gap, 1, 1, pf24bit, {{0, 0, clLime}}},
      {"palette", &pal, 3, 1, pf8bit, {{0, 0, clYellow}, {1, 0, clBlack}, {2, 0, clYellow}}},
      {"rle", &rle, 5, 1, pf8bit, {{0, 0, clYellow}, {2, 0, clYellow}, {3, 0, clBlack}, {4, 0, clBlack}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> v = k.data->v;
    size_t imageEnd = v.size();
    v.insert(v.end(), {'T', 'A', 'I', 'L'});  // something after the picture
    auto s = StreamOf(v);
    TBitmap b;
    b.LoadFromStream(s.get());
    EXPECT_EQ(s->Position(), static_cast<int64_t>(imageEnd));
    EXPECT_EQ(b.Width(), k.w);
    EXPECT_EQ(b.Height(), k.h);
    EXPECT_EQ(b.PixelFormat(), k.pf);
    for (auto& [x, y, c] : k.pixels) EXPECT_EQ(At(b, x, y), c) << x << "," << y;
  }
}

TEST(Bitmap, RejectsBadBmpData) {
  std::vector<std::pair<const char*, Bytes>> cases;
  cases.push_back({"magic", Bytes().raw({'X', 'M'}).u32(0).u32(0).u32(54).infoHeader(1, 1, 24).raw({0, 0, 0, 0})});
  cases.push_back({"bits", Bytes().fileHeader(54).infoHeader(1, 1, 7).raw({0, 0, 0, 0})});
  cases.push_back({"width", Bytes().fileHeader(54).infoHeader(0, 1, 24)});
  cases.push_back({"truncated", Bytes().fileHeader(54).infoHeader(4, 4, 24).raw({1, 2, 3})});
  cases.push_back({"header", Bytes().fileHeader(54).u32(20).u32(1)});
  cases.push_back({"palette", Bytes().fileHeader(54).infoHeader(1, 1, 8, BI_RGB, 300)});
  for (auto& [name, bytes] : cases) {
    auto s = StreamOf(bytes.v);
    TBitmap b;
    EXPECT_THROW(b.LoadFromStream(s.get()), EInvalidGraphic) << name;
  }
  TBitmap b;
  auto s = StreamOf(cases[0].second.v);
  try {
    b.LoadFromStream(s.get());
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Bitmap image is not valid");
  }
}

// Headers that declare far more pixel data than a small file holds are
// refused before the pixels are read: the reader never makes room for what
// is not there.
TEST(Bitmap, RefusesDeclaredSizesBeyondTheFileBeforeAllocating) {
  // The data follows the palette, padded with zero bytes (ends of lines)
  // to sizeImage when that is larger and small.
  auto rle8 = [](int w, int h, uint32_t sizeImage, std::initializer_list<uint8_t> data) {
    Bytes b;
    b.fileHeader(54 + 1024).u32(40).u32(w).u32(h).u16(1).u16(8).u32(BI_RLE8).u32(sizeImage).u32(0).u32(0).u32(256);
    b.u32(0);
    for (int i = 0; i < 256; ++i) b.u8(i).u8(i).u8(i).u8(0);
    b.raw(data);
    for (size_t n = data.size(); n < sizeImage && sizeImage < 4096; ++n) b.u8(0);
    return b;
  };
  // 4 x 4, each row one run of four, then the end of the picture.
  const std::initializer_list<uint8_t> rows = {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 4, 0, 1};
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      // About 1.3 KB that claim a gigabyte of run-length data.
      {"rle8 of a gigabyte", rle8(4, 4, (1u << 30) - 16, rows)},
      // 15000 x 15000 at 24 bits (675 MB) in a file of a few bytes.
      {"pixels beyond the file", Bytes().fileHeader(54).infoHeader(15000, 15000, 24).raw({1, 2, 3, 4})},
  };
  const size_t before = kelnor::test::PeakWorkingSet();
  for (auto& k : cases) {
    auto s = StreamOf(k.bytes.v);
    TBitmap b;
    EXPECT_THROW(b.LoadFromStream(s.get()), EInvalidGraphic) << k.name;
    EXPECT_TRUE(b.Empty()) << k.name;
  }
  EXPECT_LT(kelnor::test::PeakWorkingSet() - before, size_t(64) << 20) << "room was made for the declared pixels";
  // The same 4 x 4 picture with its true size is read, and so it is with
  // more data than such a picture needs (bytes after its end), which the
  // stream holds.
  for (uint32_t sizeImage : {16u, 4 * (4 * 4 + 2) + 3u}) {
    SCOPED_TRACE(sizeImage);
    auto s = StreamOf(rle8(4, 4, sizeImage, rows).v);
    TBitmap b;
    b.LoadFromStream(s.get());
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 4);
    EXPECT_EQ(At(b, 0, 3), TColor(0x010101));  // the first row is the bottom one
    EXPECT_EQ(At(b, 3, 0), TColor(0x040404));
    EXPECT_EQ(s->Position(), s->Size());
  }
}

// Run-length data that overruns its picture is cut where the picture ends:
// a run past the end of its row, a move past the right edge or the top row,
// pixels given one by one past the row or past the data, data that stops
// in the middle of a code. Each reads as a 4 x 2 picture of what fits,
// the rest colour 0. A stream of many megabytes of moves by nothing for a
// 4 x 2 picture is decoded as it is read, never held whole.
TEST(Bitmap, RunLengthDataIsCutAtTheEdgesOfItsPicture) {
  auto rle8 = [](std::vector<uint8_t> data) {
    Bytes b;
    b.fileHeader(54 + 1024).infoHeader(4, 2, 8, BI_RLE8, 256);
    b.v[34] = uint8_t(data.size());  // sizeImage
    b.v[35] = uint8_t(data.size() >> 8);
    b.v[36] = uint8_t(data.size() >> 16);
    b.v[37] = uint8_t(data.size() >> 24);
    for (int i = 0; i < 256; ++i) b.u8(i).u8(i).u8(i).u8(0);
    b.v.insert(b.v.end(), data.begin(), data.end());
    return b;
  };
  const TColor c0 = 0, c5 = 0x050505, c7 = 0x070707, c9 = 0x090909;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    TColor bottom[4], top[4];
  } cases[] = {
      {"run past its row", {200, 5, 0, 1}, {c5, c5, c5, c5}, {c0, c0, c0, c0}},
      {"move past the right edge", {0, 2, 9, 0, 2, 5, 0, 0, 1, 7, 0, 1}, {c0, c0, c0, c0}, {c7, c0, c0, c0}},
      {"move past the top", {1, 5, 0, 2, 0, 9, 4, 7, 0, 1}, {c5, c0, c0, c0}, {c0, c0, c0, c0}},
      {"one by one past the row", {0, 6, 9, 9, 9, 9, 9, 9, 1, 7}, {c9, c9, c9, c9}, {c0, c0, c0, c0}},
      {"one by one past the data", {2, 7, 0, 200, 9, 9}, {c7, c7, c9, c9}, {c0, c0, c0, c0}},
      {"ends inside a move", {1, 5, 0, 2, 1}, {c5, c0, c0, c0}, {c0, c0, c0, c0}},
      {"ends of line past the top", {0, 0, 0, 0, 0, 0, 4, 9}, {c0, c0, c0, c0}, {c0, c0, c0, c0}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto s = StreamOf(rle8(k.data).v);
    TBitmap b;
    ASSERT_NO_THROW(b.LoadFromStream(s.get()));
    ASSERT_EQ(b.Width(), 4);
    EXPECT_EQ(s->Position(), s->Size());
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(At(b, x, 1), k.bottom[x]) << x;
      EXPECT_EQ(At(b, x, 0), k.top[x]) << x;
    }
  }
  std::vector<uint8_t> padded = {4, 5};
  for (int i = 0; i < (16 << 20) / 4; ++i) padded.insert(padded.end(), {0, 2, 0, 0});
  padded.insert(padded.end(), {0, 0, 4, 7, 0, 1});
  auto s = StreamOf(rle8(padded).v);
  const size_t before = kelnor::test::PeakWorkingSet();
  TBitmap b;
  ASSERT_NO_THROW(b.LoadFromStream(s.get()));
  EXPECT_LT(kelnor::test::PeakWorkingSet() - before, size_t(8) << 20) << "the run-length data was held whole";
  EXPECT_EQ(At(b, 3, 1), c5);
  EXPECT_EQ(At(b, 0, 0), c7);
}

TEST(Bitmap, ScanLineRowZeroIsTheTopRow) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 4);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(RECT{0, 0, 3, 4});
  auto* top = static_cast<uint8_t*>(b.ScanLine(0));
  top[0] = 0;  // B
  top[1] = 0;  // G
  top[2] = 255;
  auto* bottom = static_cast<uint8_t*>(b.ScanLine(3));
  bottom[3] = 255;
  bottom[4] = 0;
  bottom[5] = 0;
  EXPECT_EQ(At(b, 0, 0), clRed);
  EXPECT_EQ(At(b, 1, 3), clBlue);
  EXPECT_EQ(b.RowBytes(), 12);
  EXPECT_THROW(b.ScanLine(4), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);

  // A device bitmap becomes a DIB when a scan line is asked for.
  TBitmap d;
  d.SetSize(2, 2);
  EXPECT_EQ(d.HandleType(), bmDDB);
  EXPECT_EQ(d.PixelFormat(), pfDevice);
  d.Canvas()->SetPixels(1, 1, clRed);
  EXPECT_NE(d.ScanLine(1), nullptr);
  EXPECT_EQ(d.HandleType(), bmDIB);
  EXPECT_EQ(At(d, 1, 1), clRed);
}

TEST(Bitmap, TransparentColourAutoAndFixed) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(4, 4);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(RECT{0, 0, 4, 4});
  b.Canvas()->Brush()->SetColor(clLime);
  b.Canvas()->FillRect(RECT{0, 2, 2, 4});  // bottom-left quarter
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clLime);

  auto drawOnBlue = [](TBitmap& pic) {
    auto target = std::make_unique<TBitmap>();
    target->SetPixelFormat(pf32bit);
    target->SetSize(8, 8);
    target->Canvas()->Brush()->SetColor(clBlue);
    target->Canvas()->FillRect(RECT{0, 0, 8, 8});
    target->Canvas()->Draw(2, 2, &pic);
    return target;
  };
  b.SetTransparent(true);
  auto t = drawOnBlue(b);
  EXPECT_EQ(At(*t, 2, 2), clRed);
  EXPECT_EQ(At(*t, 2, 5), clBlue);  // lime is see-through
  EXPECT_EQ(At(*t, 5, 5), clRed);

  b.SetTransparentColor(clRed);
  EXPECT_EQ(b.TransparentMode(), tmFixed);
  t = drawOnBlue(b);
  EXPECT_EQ(At(*t, 2, 2), clBlue);
  EXPECT_EQ(At(*t, 2, 5), clLime);

  b.SetTransparentColor(clDefault);
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clLime);
  b.SetTransparentMode(tmFixed);  // fixes the current automatic colour
  EXPECT_EQ(b.TransparentColor(), clLime);

  b.SetTransparent(false);
  t = drawOnBlue(b);
  EXPECT_EQ(At(*t, 2, 5), clLime);
  t->Canvas()->StretchDraw(RECT{0, 0, 8, 8}, &b);
  EXPECT_EQ(At(*t, 0, 0), clRed);
  EXPECT_EQ(At(*t, 0, 7), clLime);
}

TEST(Bitmap, SizeHandlesDormantAndAssign) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(4, 4);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(RECT{0, 0, 4, 4});
  b.SetSize(6, 3);  // the overlapping part stays
  EXPECT_EQ(At(b, 3, 2), clRed);
  EXPECT_EQ(b.PixelFormat(), pf8bit);

  b.Dormant();
  EXPECT_FALSE(b.HandleAllocated());
  EXPECT_EQ(At(b, 0, 0), clRed);
  EXPECT_EQ(b.PixelFormat(), pf8bit);

  HBITMAP h = b.ReleaseHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetObjectType(h), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_EQ(At(b, 1, 1), clRed);  // the bitmap keeps its picture
  EXPECT_NE(b.Handle(), h);
  DeleteObject(h);

  TBitmap copy;
  copy.Assign(&b);
  b.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(At(copy, 0, 0), clRed);  // nothing shared
  EXPECT_EQ(copy.PixelFormat(), pf8bit);
  EXPECT_EQ(copy.Width(), 6);

  copy.SetPixelFormat(pf1bit);
  EXPECT_TRUE(copy.Monochrome());
  copy.SetPixelFormat(pf32bit);
  EXPECT_FALSE(copy.Monochrome());

  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());

  // A DIB section made elsewhere is taken over.
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, -3, 1, 24, BI_RGB};  // top-down
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  static_cast<uint8_t*>(bits)[2] = 255;  // first pixel of the top row: red
  TBitmap taken;
  taken.SetHandle(dib);
  EXPECT_EQ(taken.Width(), 5);
  EXPECT_EQ(taken.Height(), 3);
  EXPECT_EQ(taken.PixelFormat(), pf24bit);
  EXPECT_EQ(At(taken, 0, 0), clRed);
  EXPECT_EQ(static_cast<uint8_t*>(taken.ScanLine(0))[2], 255);
}
