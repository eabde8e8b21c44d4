// The number of scans a JPEG may have: each scan is a pass over the blocks
// of its components, so a file that repeats scans keeps the decoder busy
// for as long as it likes. An image written with as many scans as the codec
// takes (JpegMaxScans, far beyond what encoders write) decodes to the same
// pixels as the same image in one scan; one scan more is refused.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"

extern "C" {
#include <jpeglib.h>
}

using namespace kelnor;

namespace {

constexpr int kScanTestWidth = 64, kScanTestHeight = 48;

// A grey picture written by libjpeg in the given scans (none: one scan).
std::vector<uint8_t> GreyJpegInScans(const std::vector<jpeg_scan_info>& scans) {
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &buffer, &size);
  ci.image_width = kScanTestWidth;
  ci.image_height = kScanTestHeight;
  ci.input_components = 1;
  ci.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 90, TRUE);
  if (!scans.empty()) {
    ci.scan_info = scans.data();
    ci.num_scans = int(scans.size());
  }
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> row(kScanTestWidth);
  while (ci.next_scanline < ci.image_height) {
    const int y = int(ci.next_scanline);
    for (int x = 0; x < kScanTestWidth; ++x) row[size_t(x)] = uint8_t(x * 5 + y * 3 + (x * y) % 17);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&ci, rows, 1);
  }
  jpeg_finish_compress(&ci);
  std::vector<uint8_t> data(buffer, buffer + size);
  jpeg_destroy_compress(&ci);
  std::free(buffer);
  return data;
}

// A progressive script of `count` scans (at least 67): the DC and each AC
// coefficient first at half precision, then the last bit, the AC
// coefficients' in as many bands as make up the count.
std::vector<jpeg_scan_info> ScriptOf(int count) {
  std::vector<jpeg_scan_info> scans;
  auto add = [&](int ss, int se, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.Ss = ss, s.Se = se, s.Ah = ah, s.Al = al;
    scans.push_back(s);
  };
  add(0, 0, 0, 1);
  for (int k = 1; k <= 63; ++k) add(k, k, 0, 1);
  add(0, 0, 1, 0);
  const int bands = count - int(scans.size()), pairs = 63 - bands;  // bands of two coefficients, the rest of one
  int k = 1;
  for (int b = 0; b < bands; ++b) {
    const int width = b < pairs ? 2 : 1;
    add(k, k + width - 1, 1, 0);
    k += width;
  }
  return scans;
}

std::vector<uint8_t> GreyPixels(const std::vector<uint8_t>& data) {
  TMemoryStream s;
  s.WriteBuffer(data.data(), int64_t(data.size()));
  s.SetPosition(0);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(&s);
  TBitmap* b = jpeg.Bitmap();
  std::vector<uint8_t> pixels;
  for (int y = 0; y < b->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b->ScanLine(y));
    pixels.insert(pixels.end(), row, row + b->Width());
  }
  return pixels;
}

}  // namespace

TEST(Jpeg, AsManyScansAsEncodersCouldWriteAreDecodedAndOneMoreIsRefused) {
  ASSERT_GE(JpegMaxScans, 67);
  const std::vector<uint8_t> whole = GreyPixels(GreyJpegInScans({}));
  ASSERT_EQ(whole.size(), size_t(kScanTestWidth) * kScanTestHeight);
  const std::vector<jpeg_scan_info> most = ScriptOf(JpegMaxScans);
  ASSERT_EQ(int(most.size()), JpegMaxScans);
  EXPECT_EQ(GreyPixels(GreyJpegInScans(most)), whole);
  try {
    GreyPixels(GreyJpegInScans(ScriptOf(JpegMaxScans + 1)));
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "JPEG image has more than " + std::to_string(JpegMaxScans) + " scans");
  }
}
