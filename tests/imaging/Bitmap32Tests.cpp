/*
 * Checks how a 32-bit bitmap handles size changes, clipping, drawing, sampling, copying, streaming
 * and conversion from platform bitmaps, pictures, metafiles and icons. Each test builds its own
 * bitmaps, and several hook up a log that turns events into strings, so one comparison covers
 * which events fired, how often and in what order. Pixels are written as 0xAARRGGBB, while GDI
 * colours put red in the lowest byte, so the same colour can look reversed between the two.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "imaging/Resamplers.h"
#include "tests/imaging/DrawingFrame.h"

using namespace kelnor;

namespace {

// Records the events of a bitmap in order.
struct EventLog {
  std::vector<std::string> events;
  void Change(TObject*) { events.push_back("change"); }
  void Resize(TObject*) { events.push_back("resize"); }
  // Has the signature of an area event, so Attach leaves it out; the measuring test hands it to
  // BeginMeasuring instead. The text gives left, top, right, bottom, and the last argument is
  // ignored.
  void Area(TObject*, const TRect& r, uint32_t) {
    events.push_back("area " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
                     "," + std::to_string(r.Bottom));
  }
  // Events are recorded only from this call on, so tests that need a prepared bitmap size and fill
  // it first and attach afterwards.
  void Attach(TBitmap32& b) {
    b.OnChange = TNotifyEvent(this, &EventLog::Change);
    b.OnResize = TNotifyEvent(this, &EventLog::Resize);
  }
};

// GetTempPathA returns a directory that ends in a backslash, so the name can be appended directly.
std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

}  // namespace

TEST(Bitmap32, SetDimensionsEdgeCases) {
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  EXPECT_TRUE(b.Empty());
  // A negative width is stored as 0 while the height stays 10. The size therefore changes from 0 x
  // 0 to 0 x 10 and the call returns true, yet there are no pixels and so no handle.
  EXPECT_TRUE(b.SetDimensions(-5, 10));
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 10);
  EXPECT_EQ(b.Handle(), nullptr);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(log.events, (std::vector<std::string>{"change", "resize"}));
  log.events.clear();
  // Width 0 and height 10 are already stored, so the call returns false and fires nothing.
  EXPECT_FALSE(b.SetDimensions(0, 10));
  EXPECT_TRUE(log.events.empty());

  EXPECT_TRUE(b.SetDimensions(3, 2));
  EXPECT_NE(b.Handle(), nullptr);
  EXPECT_NE(b.DC(), nullptr);
  EXPECT_EQ(b.GetPixel(2, 1), 0u);  // a new DIB starts zero-filled
  EXPECT_EQ(b.ClipRect(), (TRect{0, 0, 3, 2}));
  log.events.clear();
  EXPECT_FALSE(b.SetDimensions(3, 2));
  EXPECT_TRUE(log.events.empty());
  b.Delete();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Bits(), nullptr);
}

TEST(Bitmap32, ClearFillAndAlpha) {
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  b.Clear(0xFF112233);  // empty: nothing, not even a change
  EXPECT_TRUE(log.events.empty());

  b.SetDimensions(4, 3);
  b.Clear(0xFF112233);
  EXPECT_EQ(b.GetPixel(3, 2), 0xFF112233u);
  // The bottom of 9 is cut to the bitmap's height, giving (1, 1, 3, 3).
  b.SetClipRect(TRect{1, 1, 3, 9});
  EXPECT_TRUE(b.Clipping());
  EXPECT_EQ(b.ClipRect(), (TRect{1, 1, 3, 3}));
  b.Clear(0xFF000000);  // clipped: only the clip rectangle
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(b.GetPixel(1, 1), 0xFF000000u);
  EXPECT_EQ(b.GetPixel(3, 2), 0xFF112233u);
  // The overlap of (-5, -5, 2, 2) with the clip rectangle (1, 1, 3, 3) is (1, 1, 2, 2), so exactly
  // one pixel turns white.
  b.FillRectS(-5, -5, 2, 2, 0xFFFFFFFF);  // clamped to the clip rectangle
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(b.GetPixel(1, 1), 0xFFFFFFFFu);
  b.SetAlpha(0x40);  // every pixel, whatever the clip rectangle
  EXPECT_EQ(b.GetPixel(0, 0), 0x40112233u);
  b.ResetAlpha();
  EXPECT_EQ(b.GetPixel(3, 2), 0xFF112233u);
  b.ResetClipRect();
  EXPECT_FALSE(b.Clipping());

  // A clip rectangle outside the bitmap becomes (0, 0, 0, 0).
  b.SetClipRect(TRect{10, 10, 20, 20});
  EXPECT_EQ(b.ClipRect(), (TRect{0, 0, 0, 0}));
}

TEST(Bitmap32, MeasuringReportsAreasWithoutDrawing) {
  TBitmap32 b;
  b.SetDimensions(4, 4);
  b.Clear(0xFF000000);
  EventLog log;
  log.Attach(b);
  // The handler is in place only until EndMeasuring, after which OnAreaChanged is empty again. In
  // between, each drawing call reports its rectangle and raises no change event, although the log
  // is attached for those too.
  b.BeginMeasuring(TAreaChangedEvent(&log, &EventLog::Area));
  b.FillRectS(1, 1, 3, 3, 0xFFFFFFFF);
  b.Clear(0xFFFF0000);
  b.SetAlpha(0);
  b.EndMeasuring();
  EXPECT_EQ(b.GetPixel(1, 1), 0xFF000000u);
  EXPECT_EQ(log.events, (std::vector<std::string>{"area 1,1,3,3", "area 0,0,4,4", "area 0,0,4,4"}));
  EXPECT_FALSE(b.OnAreaChanged);
}

TEST(Bitmap32, UpdateBracketsAndAssignNull) {
  TBitmap32 b;
  b.SetDimensions(2, 2);
  EventLog log;
  log.Attach(b);
  b.BeginUpdate();
  b.Clear(0xFFFFFFFF);
  EXPECT_TRUE(log.events.empty());
  // Closing the bracket does not make up for the change held back during Clear: the list compared
  // at the end of this test has no entry for it.
  b.EndUpdate();
  // An EndUpdate without a matching BeginUpdate throws and leaves the count at 0, not at -1.
  EXPECT_THROW(b.EndUpdate(), EAssertionFailed);
  EXPECT_EQ(b.UpdateCount(), 0);

  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  // The size change is inside the update bracket; only the final change
  // and the resize reach the handlers.
  EXPECT_EQ(log.events, (std::vector<std::string>{"resize", "change"}));
}

// A drawing given to a bitmap is drawn as into a new bitmap, whatever the
// bitmap was given before: the first drawing's playback leaves its pen
// where it stopped, and the second draws its line from where it starts.
TEST(Bitmap32, ADrawingIsDrawnAsIntoANewBitmapWhateverCameBefore) {
  RECT frame = kelnor::test::FrameOfScreenPixels(40, 30);
  // Records whatever draw does into an enhanced metafile. Closing the device context ends the
  // recording and yields the handle that the TMetafile receives.
  auto record = [&](auto draw) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    draw(dc);
    auto drawing = std::make_unique<TMetafile>();
    drawing->SetHandle(CloseEnhMetaFile(dc));
    return drawing;
  };
  TPicture before, after;
  // The recorded metafile is a temporary destroyed at the end of this statement, so the picture
  // must keep a copy of its own. Playback of this drawing ends with the pen at (38, 4).
  before.SetGraphic(record([](HDC dc) {
                      MoveToEx(dc, 38, 2, nullptr);
                      LineTo(dc, 38, 4);
                    }).get());
  // There is no MoveToEx here, so the line starts at the current position, (0, 0) in a new device
  // context, and passes through (10, 10). With the pen left over from the first drawing it would
  // run from (38, 4) and miss that pixel.
  after.SetGraphic(record([](HDC dc) { LineTo(dc, 20, 20); }).get());
  // As a picture (drawn on two grounds for its transparency) and as a
  // graphic.
  for (const bool asPicture : {true, false}) {
    SCOPED_TRACE(asPicture ? "picture" : "graphic");
    auto give = [&](TBitmap32& b, TPicture& p) {
      if (asPicture)
        b.Assign(&p);
      else
        b.Assign(p.Graphic());
    };
    TBitmap32 fresh, reused;
    give(fresh, after);
    give(reused, before);
    give(reused, after);
    ASSERT_EQ(fresh.Width(), reused.Width());
    ASSERT_EQ(fresh.Height(), reused.Height());
    ASSERT_GT(fresh.Width(), 30);
    EXPECT_EQ(fresh.GetPixel(10, 10) & 0xFFFFFF, 0u);  // the line from the corner
    // The whole pixel is compared, alpha included, so a difference in the recovered transparency
    // fails as well.
    for (int y = 0; y < fresh.Height(); ++y)
      for (int x = 0; x < fresh.Width(); ++x) ASSERT_EQ(reused.GetPixel(x, y), fresh.GetPixel(x, y)) << x << "," << y;
  }
}

TEST(Bitmap32, PixelAccessAndSamplers) {
  TBitmap32 b;
  b.SetDimensions(2, 2);
  b.PixelAddress(0, 0)[0] = 0xFF000000;
  b.PixelAddress(1, 0)[0] = 0xFFFFFFFF;
  b.PixelAddress(0, 1)[0] = 0xFF000000;
  b.PixelAddress(1, 1)[0] = 0xFFFFFFFF;
  b.SetOuterColor(0x12345678);
  EXPECT_EQ(b.GetPixelS(2, 0), 0x12345678u);  // one right of the clip rectangle
  EXPECT_EQ(b.GetPixelS(-1, 0), 0x12345678u);
  EXPECT_EQ(b.GetPixelS(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetPixelW(2, 0), 0xFFFFFFFFu);  // clamp
  b.SetWrapMode(wmRepeat);
  // Repeat takes 2 modulo the width of 2, which is column 0, black. Mirror below reflects at the
  // edge instead: 2 goes back to column 1 and -1 to column 0.
  EXPECT_EQ(b.GetPixelW(2, 0), 0xFF000000u);
  b.SetWrapMode(wmMirror);
  EXPECT_EQ(b.GetPixelW(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetPixelW(-1, 0), 0xFF000000u);
  // 24.8: at a pixel's own position the sample is that pixel.
  EXPECT_EQ(b.GetPixelX(0, 0), 0xFF000000u);
  EXPECT_EQ(b.GetPixelXS(1 << 8, 0), 0xFFFFFFFFu);   // right edge of the clip rectangle
  EXPECT_EQ(b.GetPixelXS((1 << 8) + 1, 0), 0x12345678u);
  EXPECT_EQ(b.GetPixelXS(-1, 0), 0x12345678u);
  // 0x80 is half a pixel in 24.8, midway between the black and the white column. Only a range is
  // checked because the mix is gamma-weighted.
  const TColor32 mid = b.GetPixelXS(0x80, 0);
  EXPECT_GT(mid & 0xFF, 0x60u);  // gamma-weighted mix
  EXPECT_LT(mid & 0xFF, 0xA0u);
  b.SetWrapMode(wmClamp);
  // This call takes 16.16 coordinates, where 0x8000 is half a pixel. Read as 24.8 it would be
  // column 128, which clamps to white.
  EXPECT_EQ(b.GetPixelXW(0x8000, 0), 0xFF808080u);  // no gamma on the wrapped path
}

TEST(Bitmap32, ResamplerClassName) {
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  EXPECT_EQ(b.ResamplerClassName(), "TNearestResampler");
  TCustomResampler* first = b.Resampler();
  // The current name, an unknown one, an empty one and one in the wrong case all keep the existing
  // resampler and fire no change. The last shows that names are matched case-sensitively.
  b.SetResamplerClassName("TNearestResampler");
  b.SetResamplerClassName("Foo");
  b.SetResamplerClassName("");
  b.SetResamplerClassName("tlinearresampler");
  EXPECT_EQ(b.Resampler(), first);
  EXPECT_TRUE(log.events.empty());
  b.SetResamplerClassName("TLinearResampler");
  EXPECT_EQ(b.ResamplerClassName(), "TLinearResampler");
  EXPECT_EQ(log.events, (std::vector<std::string>{"change"}));
  EXPECT_EQ(static_cast<TBitmap32Resampler*>(b.Resampler())->Bitmap(), &b);
}

TEST(Bitmap32, CopyKeepsPixelsAndSettings) {
  TBitmap32 a;
  a.SetDimensions(3, 2);
  a.Clear(0x80102030);
  a.SetDrawMode(dmBlend);
  a.SetCombineMode(cmMerge);
  a.SetMasterAlpha(99);
  a.SetOuterColor(0xFFABCDEF);
  a.SetResamplerClassName("TKernelResampler");
  auto* kr = static_cast<TKernelResampler*>(a.Resampler());
  // The kernel class has to be chosen before the cast on the next line, which relies on the kernel
  // being a windowed sinc.
  kr->SetKernelClassName("TLanczosKernel");
  static_cast<TWindowedSincKernel*>(kr->Kernel())->SetWidth(2);
  kr->SetTableSize(16);
  kr->SetPixelAccessMode(pamWrap);

  TBitmap32 b;
  b.Assign(&a);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.GetPixel(2, 1), 0x80102030u);
  EXPECT_EQ(b.DrawMode(), dmBlend);
  EXPECT_EQ(b.CombineMode(), cmMerge);
  EXPECT_EQ(b.MasterAlpha(), 99u);
  EXPECT_EQ(b.OuterColor(), 0xFFABCDEFu);
  ASSERT_EQ(b.ResamplerClassName(), "TKernelResampler");
  auto* kb = static_cast<TKernelResampler*>(b.Resampler());
  // The copy gets a resampler of its own with equal settings; sharing one object would tie both
  // bitmaps to the same kernel and table.
  EXPECT_NE(kb, kr);
  EXPECT_EQ(kb->KernelClassName(), "TLanczosKernel");
  EXPECT_EQ(kb->Kernel()->GetWidth(), 2.0f);
  EXPECT_EQ(kb->TableSize(), 16);
  EXPECT_EQ(kb->PixelAccessMode(), pamWrap);
  EXPECT_TRUE(a.SameAs(&b));
  b.PixelAddress(0, 0)[0] = 0x80102031;
  EXPECT_FALSE(a.SameAs(&b));
  TBitmap32 e1, e2;
  EXPECT_TRUE(e1.SameAs(&e2));
  EXPECT_FALSE(e1.SameAs(&a));
}

TEST(Bitmap32, DataStream) {
  TBitmap32 b;
  b.SetDimensions(2, 1);
  b.PixelAddress(0, 0)[0] = 0xFF102030;
  b.PixelAddress(1, 0)[0] = 0x00ABCDEF;
  TMemoryStream s;
  b.WritePixelData(&s);
  ASSERT_EQ(s.Size(), 16);
  // Width and height come first as 32-bit little-endian integers, then the pixels with blue first
  // and alpha last: 8 + 2 * 4 = 16 bytes.
  const uint8_t expected[16] = {2, 0, 0, 0, 1, 0, 0, 0, 0x30, 0x20, 0x10, 0xFF, 0xEF, 0xCD, 0xAB, 0x00};
  EXPECT_EQ(std::memcmp(s.Memory(), expected, 16), 0);

  TBitmap32 c;
  EventLog log;
  log.Attach(c);
  // Writing left the position at the end, so the stream must be rewound before reading.
  s.SetPosition(0);
  c.ReadPixelData(&s);
  EXPECT_EQ(c.Width(), 2);
  EXPECT_EQ(c.GetPixel(1, 0), 0x00ABCDEFu);
  EXPECT_EQ(log.events.back(), "change");

  // The argument is the bitmap to compare with. Data is written when there are pixels and the
  // other object is null, differs or is no bitmap; c was just read from b's data, so it counts as
  // equal.
  EXPECT_TRUE(b.ShouldWritePixelData(nullptr));
  EXPECT_FALSE(TBitmap32().ShouldWritePixelData(nullptr));
  EXPECT_FALSE(b.ShouldWritePixelData(&c));
  TFont notABitmap;
  EXPECT_TRUE(b.ShouldWritePixelData(&notABitmap));

  // A damaged header that promises more pixels than the stream holds is
  // refused before anything is allocated.
  TMemoryStream bad;
  // The product is 10,000,000,000 pixels, more than 32 bits can hold, so a size check done in 32
  // bits would wrap. Only 8 bytes of pixel data follow.
  const int32_t header[2] = {100000, 100000};
  bad.WriteBuffer(header, 8);
  bad.WriteBuffer(expected, 8);
  bad.SetPosition(0);
  EXPECT_THROW(c.ReadPixelData(&bad), EReadError);
  EXPECT_EQ(c.Width(), 2);
}

TEST(Bitmap32, AssignPlatformBitmaps) {
  // 24-bit: alpha 255 everywhere.
  TBitmap bmp24;
  bmp24.SetPixelFormat(pf24bit);
  bmp24.SetSize(3, 2);
  // GDI order: 0x00332211 is red 0x11, green 0x22, blue 0x33, which reads back as 0xFF112233.
  bmp24.Canvas()->SetPixels(0, 0, 0x00332211);
  bmp24.Canvas()->SetPixels(2, 1, 0x00FFFFFF);
  TBitmap32 b;
  b.Assign(&bmp24);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(b.GetPixel(2, 1), 0xFFFFFFFFu);

  // 32-bit: the fourth byte is kept as alpha.
  TBitmap bmp32;
  bmp32.SetPixelFormat(pf32bit);
  bmp32.SetSize(2, 1);
  static_cast<uint32_t*>(bmp32.ScanLine(0))[0] = 0x40112233;
  static_cast<uint32_t*>(bmp32.ScanLine(0))[1] = 0x00445566;
  b.Assign(&bmp32);
  EXPECT_EQ(b.GetPixel(0, 0), 0x40112233u);
  EXPECT_EQ(b.GetPixel(1, 0), 0x00445566u);

  // Transparent: alpha 0 exactly where the colour is the transparent one.
  TBitmap tr;
  tr.SetPixelFormat(pf24bit);
  tr.SetSize(2, 1);
  tr.Canvas()->SetPixels(0, 0, 0x0000FF00);
  tr.Canvas()->SetPixels(1, 0, 0x000000FF);
  // Pixel (0, 0) matches this colour and gets alpha 0 but keeps its green; the other pixel becomes
  // opaque red.
  tr.SetTransparentColor(0x0000FF00);
  tr.SetTransparent(true);
  b.Assign(&tr);
  EXPECT_EQ(b.GetPixel(0, 0), 0x0000FF00u);
  EXPECT_EQ(b.GetPixel(1, 0), 0xFFFF0000u);
}

TEST(Bitmap32, PictureRoundTripAndLoadFile) {
  TBitmap32 b;
  b.SetDimensions(3, 2);
  b.Clear(0xFF0000FF);
  b.PixelAddress(1, 0)[0] = 0xFF00FF00;
  b.PixelAddress(2, 1)[0] = 0xFFFF0000;

  TPicture picture;
  picture.Assign(&b);  // through AssignTo: a 32-bit TBitmap
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);
  const std::string path = TempPath("kelnor_imaging_roundtrip.bmp");
  picture.SaveToFile(path);

  TBitmap32 c;
  c.LoadPictureFile(path);
  ASSERT_EQ(c.Width(), 3);
  ASSERT_EQ(c.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(c.GetPixel(x, y) & 0xFFFFFF, b.GetPixel(x, y) & 0xFFFFFF) << x << "," << y;

  // An extension no format is registered for raises and keeps the picture.
  const std::string unknown = TempPath("kelnor_imaging_picture.xyz");
  // The bytes stay those of a valid bitmap file, so the failure below can come only from the
  // extension.
  std::rename(path.c_str(), unknown.c_str());
  EXPECT_ANY_THROW(c.LoadPictureFile(unknown));
  EXPECT_EQ(c.Width(), 3);
  EXPECT_EQ(c.GetPixel(1, 0) & 0xFFFFFF, 0x00FF00u);
  DeleteFileA(unknown.c_str());
}

TEST(Bitmap32, UnsupportedSourceRaisesButClosesBracket) {
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  TFont font;
  // The exception must still close the update bracket. Otherwise the count would stay above 0 and
  // hold back later change events.
  EXPECT_THROW(b.Assign(&font), EConvertError);
  EXPECT_EQ(b.UpdateCount(), 0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"change"}));
}

TEST(Bitmap32, CanvasDrawsIntoThePixels) {
  TBitmap32 b;
  b.SetDimensions(4, 4);
  b.Clear(0xFF000000);
  int changes = 0;
  b.OnChange = [&changes](TObject*) { ++changes; };
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(RECT{0, 0, 2, 2});
  EXPECT_GE(changes, 1);
  // GDI fills do not maintain the alpha byte, so only the colour is compared. The rectangle
  // excludes its right and bottom edges, which leaves (2, 2) black.
  EXPECT_EQ(b.GetPixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(b.GetPixel(2, 2) & 0xFFFFFF, 0u);
  // A size change gives the canvas the new DC.
  b.SetDimensions(6, 6);
  EXPECT_EQ(b.Canvas()->Handle(), b.DC());
  b.DeleteCanvas();
  EXPECT_FALSE(b.CanvasAllocated());
}

TEST(Bitmap32, IconTransparencyIsRecovered) {
  // A 16 x 16 icon whose left half is transparent (mask 1) and whose right
  // half is opaque blue.
  const int size = 16;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = size;
  // A negative height makes the rows run top-down, so y * size + x addresses the pixel at (x, y).
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) px[y * size + x] = x < size / 2 ? 0 : 0x000000FF;
  std::vector<uint16_t> maskRows(size);  // 16 pixels, one word per row
  for (auto& row : maskRows) row = 0x00FF;  // bytes: left 8 pixels set (MSB first)
  HBITMAP mask = CreateBitmap(size, size, 1, 1, maskRows.data());
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so the originals can be deleted at once.
  DeleteObject(mask);
  DeleteObject(color);
  ASSERT_NE(icon, nullptr);

  TPicture picture;
  picture.Icon()->SetHandle(icon);
  TBitmap32 b;
  b.Assign(&picture);
  ASSERT_EQ(b.Width(), size);
  EXPECT_EQ(b.GetPixel(2, 5) >> 24, 0u);
  // The colour bitmap held alpha 0 here too, so the 255 has to be worked out from the icon's mask
  // rather than copied from its pixels.
  EXPECT_EQ(b.GetPixel(12, 5), 0xFF0000FFu);
}
