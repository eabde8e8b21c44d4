// Every TIFF of libtiff's own test pictures through the preview's TIFF
// reader: each is either shown with the pixels libtiff's own RGBA read
// gives (within 1 of each) or refused with a message; none is shown black
// or half read in silence.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CorpusFiles.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// libtiff's own reading, top row first: ok when it started; complete when
// it also read every strip or tile (stopping at the first error). A damaged
// piece of an otherwise readable picture stays black in both.
struct TiffReference {
  bool ok = false, complete = false;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> abgr;
};

TiffReference ReadWithLibtiff(const std::string& path) {
  TiffReference ref;
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  for (int stopOnError : {1, 0}) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return ref;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &ref.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &ref.height);
    bool read = false;
    if (ref.width && ref.height && uint64_t(ref.width) * ref.height <= 64u << 20) {
      ref.abgr.assign(size_t(ref.width) * ref.height, 0);
      read =
          TIFFReadRGBAImageOriented(tif, ref.width, ref.height, ref.abgr.data(), ORIENTATION_TOPLEFT, stopOnError) != 0;
    }
    TIFFClose(tif);
    if (stopOnError)
      ref.complete = read;
    else
      ref.ok = read;
  }
  return ref;
}

int ChannelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int s = 0; s < 32; s += 8) gap = std::max(gap, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return gap;
}

// Empty when the file is shown as libtiff reads it or refused with a
// message.
std::string JudgeTiff(const std::string& path) {
  const TiffReference ref = ReadWithLibtiff(path);
  std::unique_ptr<TBitmap> shown;
  try {
    shown.reset(LoadTiffAsBitmap(path, PreviewMaxPixels));
  } catch (const Exception& e) {
    if (e.Message().empty()) return "refused without a message";
    std::printf("refused %s: %s\n", CorpusFileName(path).c_str(), e.Message().c_str());
    return "";
  }
  if (!ref.ok) return "shown, though libtiff cannot read it";
  if (uint32_t(shown->Width()) != ref.width || uint32_t(shown->Height()) != ref.height)
    return "shown at another size than libtiff's";
  bool anyColour = false;
  for (uint32_t y = 0; y < ref.height; ++y) {
    const auto* row = static_cast<const uint32_t*>(shown->ScanLine(int(y)));
    for (uint32_t x = 0; x < ref.width; ++x) anyColour |= (row[x] & 0xFFFFFF) != 0;
    for (uint32_t x = 0; x < ref.width; ++x) {
      // libtiff: red in the low byte; the bitmap: blue there.
      const uint32_t v = ref.abgr[size_t(y) * ref.width + x];
      const uint32_t want = (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
      if (ChannelGap(row[x], want) > 1)
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") differs from libtiff's";
    }
  }
  if (!ref.complete && !anyColour) return "a damaged picture shown all black";
  return "";
}

TEST(TiffCorpus, EveryPictureShownAsLibtiffReadsItOrRefused) {
  const std::string root = CorpusFolder();
  ASSERT_FALSE(root.empty()) << CorpusMissingText();
  const std::vector<std::string> files = CorpusFilesIn(root + "tiff/images/", {".tif", ".tiff"});
  EXPECT_GE(files.size(), 20u);
  for (const std::string& f : files) EXPECT_EQ(JudgeTiff(f), "") << CorpusFileName(f);
}

}  // namespace
}  // namespace kelnor_test
