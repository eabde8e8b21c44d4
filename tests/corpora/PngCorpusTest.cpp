// Every PNG of libpng's own test pictures (the suite with its interlaced set,
// every colour type and depth with gamma 1.8, linear and sRGB, and the
// pictures that once crashed readers) decoded by Kelnor's codec and by
// libpng, and the pixels compared: as the preview shows them (on the view's
// white) and drawn on black and on white, which together pin down colour
// and alpha. The
// gamma rule applied to libpng's samples is the codec's (each 8-bit sample
// through 255 * (v / 255) ^ (1 / (gAMA / 100000 * 2.2))), so what is compared is
// the decoding, the transparency and that one rule applied alike to every
// colour type. A picture libpng refuses must be refused with a message.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CorpusFiles.h"
#include "app/PreviewPane.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "imaging/PngImage.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

std::string PngFileBytes(const std::string& path) {
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  std::string b(size_t(f.Size()), '\0');
  if (!b.empty()) f.ReadBuffer(b.data(), int64_t(b.size()));
  return b;
}

// What libpng makes of a file: 8-bit RGBA with the key and the palette's
// alpha expanded, 16-bit samples cut to their high byte, no gamma applied;
// and the file's gamma as libpng accepts it (0: none).
struct LibpngPicture {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  uint32_t gamma = 0;
  std::vector<uint8_t> rgba;
};

struct LibpngSource {
  const std::string* bytes;
  size_t at = 0;
};

void LibpngError(png_structp png, png_const_charp message) {
  static_cast<LibpngPicture*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}
void LibpngWarning(png_structp, png_const_charp) {}
void LibpngRead(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<LibpngSource*>(png_get_io_ptr(png));
  if (src->at + n > src->bytes->size()) png_error(png, "read beyond the end of the file");
  std::memcpy(out, src->bytes->data() + src->at, n);
  src->at += n;
}

// libpng's memory, refused beyond what the file's bytes could fill: deflate
// expands at most about 1032 times, so no buffer a file's data fills is
// larger than 1100 times the file. For a chunk that declares more than the
// file holds, libpng takes and clears a buffer of the declared length (up
// to 2 GB, many seconds under Wine) before its read runs past the end of
// the file; refused, it finds the same end at once, and its verdict on the
// file is the same.
struct LibpngMemory {
  size_t most;
};
png_voidp LibpngAllocate(png_structp png, png_alloc_size_t size) {
  if (size > static_cast<LibpngMemory*>(png_get_mem_ptr(png))->most) return nullptr;
  return std::malloc(size);
}
void LibpngFree(png_structp, png_voidp p) { std::free(p); }

// Kept apart from the objects with destructors: libpng leaves by longjmp.
void LibpngDecode(png_structp png, png_infop info, LibpngPicture& pic, std::vector<png_bytep>& rows) {
  png_read_info(png, info);
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(png, info, &gamma) && gamma > 0) pic.gamma = uint32_t(gamma);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  pic.width = int(png_get_image_width(png, info));
  pic.height = int(png_get_image_height(png, info));
  if (png_get_rowbytes(png, info) != size_t(pic.width) * 4) png_error(png, "unexpected row layout");
  pic.rgba.resize(size_t(pic.width) * pic.height * 4);
  rows.resize(size_t(pic.height));
  for (int y = 0; y < pic.height; ++y) rows[size_t(y)] = pic.rgba.data() + size_t(y) * pic.width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  pic.ok = true;
}

LibpngPicture ReadWithLibpng(const std::string& bytes) {
  LibpngPicture pic;
  LibpngSource src{&bytes};
  std::vector<png_bytep> rows;
  LibpngMemory memory{bytes.size() * 1100 + (size_t(1) << 20)};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &pic, LibpngError, LibpngWarning, &memory,
                                             LibpngAllocate, LibpngFree);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &src, LibpngRead);
    LibpngDecode(png, info, pic, rows);
  } else {
    pic.ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return pic;
}

// The codec's gamma rule, for libpng's 8-bit samples.
std::vector<uint8_t> GammaRule(uint32_t gamma) {
  std::vector<uint8_t> map(256);
  for (int i = 0; i < 256; ++i) {
    map[size_t(i)] = uint8_t(i);
    if (gamma == 0) continue;
    const double g = 255.0 * std::pow(i / 255.0, 1.0 / (gamma / 100000.0 * 2.2));
    map[size_t(i)] = uint8_t(std::clamp(int(std::nearbyint(g)), 0, 255));
  }
  return map;
}

// A pixel drawn with alpha a over the background, as the codec blends.
int OverBackground(int c, int a, int background) { return (c * a + background * (255 - a) + 255) >> 8; }

// The picture drawn by the codec on a 32-bit bitmap filled with a colour.
std::vector<uint32_t> DrawnOn(TPNGObject& png, TColor background) {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(png.Width(), png.Height());
  b.Canvas()->Brush()->SetColor(background);
  b.Canvas()->FillRect(RECT{0, 0, png.Width(), png.Height()});
  b.Canvas()->Draw(0, 0, &png);
  GdiFlush();
  std::vector<uint32_t> px(size_t(png.Width()) * png.Height());
  for (int y = 0; y < png.Height(); ++y)
    std::memcpy(&px[size_t(y) * png.Width()], b.ScanLine(y), size_t(png.Width()) * 4);
  return px;
}

struct PngVerdict {
  std::string file, problem;  // empty problem: as libpng reads it, or refused as it refuses
};

// Decodes one file both ways; crashers may be refused by Kelnor where
// libpng copes (with a message), never shown otherwise than libpng shows
// them.
PngVerdict JudgePng(const std::string& path, bool crasher) {
  PngVerdict v{CorpusFileName(path), ""};
  const std::string bytes = PngFileBytes(path);
  const LibpngPicture ref = ReadWithLibpng(bytes);

  TBitmap32 shown;
  std::string refusal;
  bool refused = false;
  try {
    LoadPreviewPicture(path, &shown);
  } catch (const Exception& e) {
    refused = true;
    refusal = e.Message();
  }
  if (refused)
    std::printf("refused %s: %s (libpng %s)\n", v.file.c_str(), refusal.c_str(),
                ref.ok ? "reads it" : ("refuses it: " + ref.error).c_str());
  if (!ref.ok) {
    if (!refused)
      v.problem = "libpng refuses it (" + ref.error + ") but the preview shows it";
    else if (refusal.empty())
      v.problem = "refused without a message";
    return v;
  }
  if (refused) {
    if (!crasher || refusal.empty()) v.problem = "refused (" + refusal + ") but libpng reads it";
    return v;
  }

  TPNGObject png;
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  png.LoadFromStream(&s);
  if (png.Width() != ref.width || png.Height() != ref.height || shown.Width() != ref.width ||
      shown.Height() != ref.height) {
    v.problem = "size differs from libpng's";
    return v;
  }
  const std::vector<uint32_t> onWhite = DrawnOn(png, clWhite), onBlack = DrawnOn(png, clBlack);
  const std::vector<uint8_t> gamma = GammaRule(ref.gamma);
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* p = &ref.rgba[(size_t(y) * ref.width + x) * 4];
      const int r = gamma[p[0]], g = gamma[p[1]], b = gamma[p[2]], a = p[3];
      const size_t at = size_t(y) * ref.width + x;
      const uint32_t black = onBlack[at] & 0xFFFFFF, white = onWhite[at] & 0xFFFFFF;
      const uint32_t preview = shown.GetPixel(x, y) & 0xFFFFFF;
      const uint32_t wantBlack = uint32_t(OverBackground(r, a, 0)) << 16 | uint32_t(OverBackground(g, a, 0)) << 8 |
                                 uint32_t(OverBackground(b, a, 0));
      const uint32_t wantWhite = uint32_t(OverBackground(r, a, 255)) << 16 | uint32_t(OverBackground(g, a, 255)) << 8 |
                                 uint32_t(OverBackground(b, a, 255));
      if (black == wantBlack && white == wantWhite && preview == wantWhite) continue;
      if (wrong++ == 0)
        first << std::hex << "(" << std::dec << x << "," << y << std::hex << ") libpng rgba " << r << " " << g << " "
              << b << " " << a << ": on black " << black << " not " << wantBlack << ", on white " << white << " not "
              << wantWhite << ", previewed " << preview;
    }
  if (wrong) v.problem = std::to_string(wrong) + " pixels differ, first " + first.str();
  return v;
}

void JudgeFolder(const std::string& folder, bool crashers, size_t atLeast) {
  const std::vector<std::string> files = CorpusFilesIn(folder, {".png"});
  EXPECT_GE(files.size(), atLeast) << folder;
  for (const std::string& f : files) {
    const PngVerdict v = JudgePng(f, crashers);
    EXPECT_EQ(v.problem, "") << v.file;
  }
}

TEST(PngCorpus, EveryPictureAsLibpngReadsIt) {
  const std::string root = CorpusFolder();
  ASSERT_FALSE(root.empty()) << CorpusMissingText();
  JudgeFolder(root + "png/pngsuite/", false, 50);
  JudgeFolder(root + "png/pngsuite/interlaced/", false, 9);
  JudgeFolder(root + "png/testpngs/", false, 100);
}

TEST(PngCorpus, CrashersAreRefusedWhereLibpngRefusesThem) {
  const std::string root = CorpusFolder();
  ASSERT_FALSE(root.empty()) << CorpusMissingText();
  JudgeFolder(root + "png/testpngs/crashers/", true, 20);
}

}  // namespace
}  // namespace kelnor_test
