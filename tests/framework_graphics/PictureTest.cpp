// Icons, metafiles, JPEG pictures and TPicture's loading by extension.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "JpegFixtures.h"
#include "framework/graphics/Graphics.h"

using namespace kelnor;

namespace {

TColor PicturePixelAt(TBitmap& b, int x, int y) { return b.Canvas()->Pixels(x, y); }

// Compares blue, green and red one by one, each difference against the tolerance on its own, and
// ignores the top byte. The default of 40 leaves room for the loss of JPEG coding: 0x0000FE is
// near clRed (0x0000FF), while clBlue differs from it by 255 in two channels.
bool Near(TColor a, TColor b, int tolerance = 40) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Puts text behind the picture's bytes, so that a test can compare Position() after loading with
// the picture's own length and see that the loader stopped there. Pass "" where the data itself
// must be what ends, as in the tests of cut files. The tail is measured with strlen, so it cannot
// hold a zero byte.
std::unique_ptr<TMemoryStream> PictureStreamOf(const void* data, size_t size, const char* tail = "TAIL") {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(data, static_cast<int64_t>(size));
  s->WriteBuffer(tail, static_cast<int64_t>(std::strlen(tail)));
  s->SetPosition(0);
  return s;
}

std::unique_ptr<TBitmap> Canvas32(int w, int h, TColor fill) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(fill);
  b->Canvas()->FillRect(RECT{0, 0, w, h});
  return b;
}

// Low byte first, as icon files and bitmap headers store their numbers; bits above the sixteenth
// are dropped.
void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// An .ico file with one opaque 32-bit image per (size, colour).
std::vector<uint8_t> MakeIco(const std::vector<std::pair<int, TColor>>& images) {
  // The directory and the images grow side by side and are joined at the end, because each entry
  // must give its image's offset before the images are in place.
  std::vector<uint8_t> dir, body;
  Put16(dir, 0);
  Put16(dir, 1);
  Put16(dir, static_cast<unsigned>(images.size()));
  // The first image follows the 6-byte header and one 16-byte entry for each image: with three
  // images at 6 + 48 = 54. A 16 x 16 image takes 40 + 1024 + 64 = 1128 bytes, so the second then
  // starts at 1182.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (auto [size, colour] : images) {
    std::vector<uint8_t> img;
    Put32(img, 40);
    Put32(img, size);
    // An icon's bitmap header counts the colour rows and the mask rows together, hence twice the
    // height.
    Put32(img, size * 2);
    Put16(img, 1);
    Put16(img, 32);
    for (int i = 0; i < 6; ++i) Put32(img, 0);
    for (int i = 0; i < size * size; ++i) {
      // TColor is 0x00BBGGRR and the pixels are stored blue, green, red, alpha: clRed becomes 0,
      // 0, 255, 255.
      img.push_back(static_cast<uint8_t>(colour >> 16));
      img.push_back(static_cast<uint8_t>(colour >> 8));
      img.push_back(static_cast<uint8_t>(colour));
      img.push_back(255);
    }
    // A mask row has one bit a pixel, padded to four bytes: 48 pixels need (48 + 31) / 32 = 2
    // groups, so 8 bytes a row and 384 in all.
    img.resize(img.size() + ((size + 31) / 32) * 4 * size, 0);  // AND mask: all opaque
    // The entry has one byte for each side, so this helper suits sizes up to 255; 256 would be
    // stored as 0, which the format reads as 256.
    dir.push_back(static_cast<uint8_t>(size));
    dir.push_back(static_cast<uint8_t>(size));
    dir.push_back(0);
    dir.push_back(0);
    Put16(dir, 1);
    Put16(dir, 32);
    Put32(dir, static_cast<uint32_t>(img.size()));
    Put32(dir, offset);
    offset += static_cast<uint32_t>(img.size());
    body.insert(body.end(), img.begin(), img.end());
  }
  dir.insert(dir.end(), body.begin(), body.end());
  return dir;
}

// A folder of its own for files written by a test.
class TempDir {
 public:
  // The process id keeps test programs that run at the same time apart. Two of these objects alive
  // in one process would share the folder, and the first to go would delete its files from under
  // the other.
  TempDir() {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    path_ = AnsiString(tmp) + "kelnor_graphics_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  // The files go first, since RemoveDirectoryA removes only an empty folder; a file made here
  // without asking File for its path would keep the folder in place.
  ~TempDir() {
    for (auto& f : files_) DeleteFileA(f.c_str());
    RemoveDirectoryA(path_.c_str());
  }
  // Only notes the name for deletion and gives the full path; nothing is created. Asking twice for
  // one name, or for a file that is never written, does no harm: the extra deletion finds nothing.
  AnsiString File(const AnsiString& name) {
    files_.push_back(path_ + name);
    return path_ + name;
  }
  AnsiString Write(const AnsiString& name, const void* data, size_t size) {
    AnsiString p = File(name);
    TFileStream s(p, fmCreate);
    s.WriteBuffer(data, static_cast<int64_t>(size));
    return p;
  }

 private:
  AnsiString path_;
  std::vector<AnsiString> files_;
};

}  // namespace

TEST(Icon, PicksTheImageForTheSizeAndStopsAtTheEnd) {
  std::vector<uint8_t> ico = MakeIco({{16, clRed}, {32, clBlue}, {48, clLime}});
  auto s = PictureStreamOf(ico.data(), ico.size());
  TIcon icon;
  icon.LoadFromStream(s.get());
  EXPECT_EQ(s->Position(), static_cast<int64_t>(ico.size()));
  EXPECT_EQ(icon.ImageCount(), 3);
  // The expectations that follow rest on a default icon size of 32, so the test ends here on a
  // system set to another.
  ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(icon.Width(), 32);
  auto target = Canvas32(64, 64, clWhite);
  target->Canvas()->Draw(0, 0, &icon);
  EXPECT_EQ(PicturePixelAt(*target, 10, 10), clBlue);
  // The 32 x 32 image is drawn at its own size, so a point at 40, 40 must keep the ground.
  EXPECT_EQ(PicturePixelAt(*target, 40, 40), clWhite);

  icon.SetSize(16, 16);
  EXPECT_EQ(icon.Width(), 16);
  target->Canvas()->Draw(0, 0, &icon);
  EXPECT_EQ(PicturePixelAt(*target, 5, 5), clRed);
  icon.SetSize(20, 20);  // no exact image: the nearest larger one
  EXPECT_EQ(icon.Width(), 32);
  icon.SetSize(64, 64);  // all smaller: the nearest
  EXPECT_EQ(icon.Width(), 48);

  // The icon now shows its 48-pixel image, yet saving must give back the whole file, all three
  // images byte for byte.
  TMemoryStream out;
  icon.SaveToStream(&out);
  ASSERT_EQ(out.Size(), static_cast<int64_t>(ico.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), ico.data(), ico.size()), 0);

  std::vector<uint8_t> bad = {0, 0, 1, 0, 1, 0};  // a directory with no entry data
  // No tail here: its bytes could be taken for the start of the missing entry.
  auto b = PictureStreamOf(bad.data(), bad.size(), "");
  TIcon broken;
  EXPECT_THROW(broken.LoadFromStream(b.get()), EInvalidGraphic);
}

// An icon whose one image is a PNG: the system decodes it into pixels of
// the size its IHDR declares, whatever the stream holds, so the header is
// judged first. A sound 1 x 1 image loads; an IHDR with a side of 0 or
// beyond 2^31 - 1, a depth its colour type does not allow, an unknown
// method, or more pixels than an icon may have (65,535 a side: a size that
// once made the system write outside its buffer) is refused, never handed
// on. IconShownSize reads the size of the image an icon shows without
// decoding.
TEST(Icon, APngImageIsJudgedByItsHeaderBeforeTheSystemDecodesIt) {
  const uint8_t sound[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x01\x00"
      "\x00\x00\x00\x37\x6e\xf9\x24\x00\x00\x00\x0a\x49\x44\x41\x54\x78\xda\x63\x60\x00\x00\x00\x02\x00\x01"
      "\xe5\x27\xde\xfc\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  auto iconOf = [&](uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace) {
    // One byte less than the array, to leave out the zero that ends the string literal.
    std::vector<uint8_t> png(sound, sound + sizeof sound - 1);
    // PNG stores numbers high byte first. The width stands at 16, after the 8-byte signature and
    // the chunk's length and type, and the height at 20.
    for (int k = 0; k < 4; ++k) {
      png[16 + k] = uint8_t(w >> (24 - 8 * k));
      png[20 + k] = uint8_t(h >> (24 - 8 * k));
    }
    // Bytes 26 and 27, the compression and filter methods, stay as they are.
    png[24] = depth;
    png[25] = colour;
    png[28] = interlace;
    std::vector<uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 1);
    // A side of 256 or more does not fit the entry's byte and is written as 0, so the true size
    // can be learnt only from the PNG's own header.
    ico.push_back(uint8_t(w < 256 ? w : 0));
    ico.push_back(uint8_t(h < 256 ? h : 0));
    ico.push_back(0);
    ico.push_back(0);
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, uint32_t(png.size()));
    Put32(ico, 22);
    ico.insert(ico.end(), png.begin(), png.end());
    return ico;
  };
  {
    std::vector<uint8_t> ico = iconOf(1, 1, 1, 0, 0);
    auto s = PictureStreamOf(ico.data(), ico.size());
    TIcon icon;
    icon.LoadFromStream(s.get());
    EXPECT_EQ(icon.Width(), 1);
    EXPECT_NE(icon.Handle(), nullptr);
  }
  // The second and third cases lie just above 8192 x 8192 = 67,108,864 pixels: 67,117,056 and
  // 67,108,865. Of the 2 x 2 cases, the first has a depth PNG does not know, the next true colour
  // at 1 bit, then a colour type that does not exist, and last an unknown interlace method.
  struct Case {
    uint32_t w, h;
    uint8_t depth, colour, interlace;
  } refused[] = {
      {65535, 65535, 1, 0, 0}, {8193, 8192, 1, 0, 0}, {1, 67108865, 1, 0, 0}, {0, 2, 1, 0, 0},
      {0x80000000u, 1, 1, 0, 0}, {2, 2, 3, 0, 0},     {2, 2, 1, 2, 0},        {2, 2, 8, 5, 0},
      {2, 2, 1, 0, 2},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " depth " + std::to_string(c.depth) +
                 " colour " + std::to_string(c.colour) + " interlace " + std::to_string(c.interlace));
    std::vector<uint8_t> ico = iconOf(c.w, c.h, c.depth, c.colour, c.interlace);
    auto s = PictureStreamOf(ico.data(), ico.size());
    TIcon icon;
    EXPECT_THROW(icon.LoadFromStream(s.get()), EInvalidGraphic);
    // The load that failed may have moved the stream. IconShownSize reports the declared size even
    // of an image that TIcon refuses, and puts the position back. The sizes are 64 bits wide, so
    // 0x80000000 comes back as 2147483648 and not as a negative number.
    s->SetPosition(0);
    int64_t w = 0, h = 0;
    ASSERT_TRUE(IconShownSize(s.get(), w, h));
    EXPECT_EQ(w, int64_t(c.w));
    EXPECT_EQ(h, int64_t(c.h));
    EXPECT_EQ(s->Position(), 0);
  }
  // Of several images the one TIcon shows at the wanted size (the system's
  // by default): the exact size, else the nearest larger, else the nearest
  // smaller; a bitmap image counts half its height.
  std::vector<uint8_t> three = MakeIco({{16, clRed}, {48, clBlue}, {32, clLime}});
  // The images stand in the order 16, 48, 32, so that taking the first larger one found would
  // fail: for 20 the answer is 32, though 48 comes earlier.
  auto s = PictureStreamOf(three.data(), three.size());
  int64_t w = 0, h = 0;
  // A wanted size of 0 stands for the system's default; its row expects that very size and so
  // holds only where the default is one of the three sizes.
  struct Want {
    int size, shown;
  } wants[] = {{0, GetSystemMetrics(SM_CXICON)}, {16, 16}, {20, 32}, {40, 48}, {64, 48}, {8, 16}};
  for (const Want& want : wants) {
    SCOPED_TRACE("wanted " + std::to_string(want.size));
    ASSERT_TRUE(IconShownSize(s.get(), w, h, want.size, want.size));
    EXPECT_EQ(w, want.shown);
    EXPECT_EQ(h, want.shown);
    EXPECT_EQ(s->Position(), 0);
    TIcon icon;
    // The same choice is asked of TIcon, with the size set before loading, so that the two cannot
    // drift apart unnoticed.
    if (want.size) icon.SetSize(want.size, want.size);
    icon.LoadFromStream(s.get());
    s->SetPosition(0);
    EXPECT_EQ(icon.Width(), want.shown) << "TIcon chose another image";
  }
  const char notIcon[] = "\x89PNG\r\n\x1a\n";
  // A bare PNG is no icon file: the answer is false, not an exception.
  auto n = PictureStreamOf(notIcon, 8);
  EXPECT_FALSE(IconShownSize(n.get(), w, h));
}

TEST(Icon, SavesAnIconMadeFromAHandle) {
  auto colour = Canvas32(16, 16, clRed);
  colour->Canvas()->Brush()->SetColor(clBlue);
  colour->Canvas()->FillRect(RECT{8, 0, 16, 16});
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);  // all zero: opaque
  ICONINFO ii{TRUE, 0, 0, mask, colour->Handle()};
  TIcon icon;
  icon.SetHandle(CreateIconIndirect(&ii));
  // CreateIconIndirect copies both bitmaps, so the mask can go at once, while the colour bitmap
  // still belongs to its TBitmap.
  DeleteObject(mask);
  EXPECT_EQ(icon.Width(), 16);

  TMemoryStream s;
  icon.SaveToStream(&s);
  s.SetPosition(0);
  TIcon again;
  again.SetSize(16, 16);
  again.LoadFromStream(&s);
  EXPECT_EQ(again.Width(), 16);
  auto target = Canvas32(16, 16, clWhite);
  target->Canvas()->Draw(0, 0, &again);
  EXPECT_EQ(PicturePixelAt(*target, 2, 2), clRed);
  EXPECT_EQ(PicturePixelAt(*target, 12, 12), clBlue);

  // A bitmap assigned from an icon holds its picture.
  TBitmap b;
  b.Assign(&again);
  EXPECT_EQ(b.Width(), 16);
  EXPECT_EQ(PicturePixelAt(b, 12, 3), clBlue);
}

TEST(Jpeg, DecodesBaselineProgressiveAndGreyAndStopsAtTheEnd) {
  struct Case {
    const char* name;
    const unsigned char* data;
    size_t size;
    int w, h;
    TColor left, right;
    TPixelFormat pf;
  } cases[] = {
      {"baseline", kJpeg_base, sizeof kJpeg_base, 16, 8, clRed, clBlue, pf24bit},
      {"progressive", kJpeg_prog, sizeof kJpeg_prog, 16, 8, clRed, clBlue, pf24bit},
      {"grey", kJpeg_gray, sizeof kJpeg_gray, 8, 8, 0x7F7F7F, 0x7F7F7F, pf8bit},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto s = PictureStreamOf(k.data, k.size);
    TJPEGImage j;
    j.LoadFromStream(s.get());
    // A decoder that reads ahead in blocks must still leave the stream right behind the picture,
    // before the tail.
    EXPECT_EQ(s->Position(), static_cast<int64_t>(k.size));
    EXPECT_EQ(j.Width(), k.w);
    EXPECT_EQ(j.Height(), k.h);
    TBitmap* b = j.Bitmap();
    EXPECT_EQ(b->PixelFormat(), k.pf);
    // The points lie near the outer sides, away from the border between the colours, where lossy
    // coding may mix them.
    EXPECT_TRUE(Near(PicturePixelAt(*b, 2, 3), k.left)) << std::hex << PicturePixelAt(*b, 2, 3);
    EXPECT_TRUE(Near(PicturePixelAt(*b, k.w - 2, 5), k.right)) << std::hex << PicturePixelAt(*b, k.w - 2, 5);

    // Drawn through a canvas, and copied into a plain bitmap.
    auto target = Canvas32(k.w, k.h, clWhite);
    target->Canvas()->Draw(0, 0, &j);
    EXPECT_TRUE(Near(PicturePixelAt(*target, 1, 1), k.left));
    TBitmap copy;
    copy.Assign(&j);
    EXPECT_EQ(copy.Width(), k.w);
    EXPECT_TRUE(Near(PicturePixelAt(copy, k.w - 1, 0), k.right));
  }

  TJPEGImage half;
  auto s = PictureStreamOf(kJpeg_base, sizeof kJpeg_base);
  // The scale is set before loading, and the 16 x 8 picture must come out as 8 x 4.
  half.SetScale(jsHalf);
  half.LoadFromStream(s.get());
  EXPECT_EQ(half.Width(), 8);
  EXPECT_EQ(half.Bitmap()->Width(), 8);
  EXPECT_EQ(half.Bitmap()->Height(), 4);
  EXPECT_THROW(half.SetWidth(3), EInvalidGraphicOperation);
}

TEST(Jpeg, BadDataRaisesInvalidGraphic) {
  const uint8_t notJpeg[] = {'B', 'M', 0, 0};
  // A segment's length counts its own two bytes, so a frame header of length 2 has no room for its
  // fields.
  const uint8_t bogusLength[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9};
  // The table segment declares 0x43 = 67 bytes and the data ends after three of them.
  const uint8_t cutInHeader[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  struct Case {
    const char* name;
    const uint8_t* data;
    size_t size;
  } cases[] = {{"not jpeg", notJpeg, sizeof notJpeg},
               {"bogus length", bogusLength, sizeof bogusLength},
               {"cut", cutInHeader, sizeof cutInHeader}};
  for (const auto& k : cases) {
    auto s = PictureStreamOf(k.data, k.size, "");
    TJPEGImage j;
    EXPECT_THROW(j.LoadFromStream(s.get()), EInvalidGraphic) << k.name;
    EXPECT_TRUE(j.Empty()) << k.name;
  }
}

TEST(Jpeg, CompressesABitmapAndReadsItBack) {
  auto b = Canvas32(16, 16, clRed);
  b->Canvas()->Brush()->SetColor(clBlue);
  b->Canvas()->FillRect(RECT{8, 0, 16, 16});
  TJPEGImage j;
  j.Assign(b.get());
  j.SetCompressionQuality(95);
  TMemoryStream s;
  j.SaveToStream(&s);
  ASSERT_GT(s.Size(), 100);
  EXPECT_EQ(static_cast<uint8_t*>(s.Memory())[0], 0xFF);
  s.SetPosition(0);
  TJPEGImage back;
  back.LoadFromStream(&s);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(back.Width(), 16);
  // Columns 2 and 13 keep clear of the edge at 8, where compression may blend red into blue.
  EXPECT_TRUE(Near(PicturePixelAt(*back.Bitmap(), 2, 8), clRed));
  EXPECT_TRUE(Near(PicturePixelAt(*back.Bitmap(), 13, 8), clBlue));
}

TEST(Metafile, EnhancedAndPlaceableRoundTrips) {
  RECT frame{0, 0, 1000, 500};  // 10 x 5 mm
  HDC mdc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 100, 50};
  FillRect(mdc, &all, red);
  // The fill is already recorded, so the brush can be deleted before the metafile is closed.
  DeleteObject(red);
  TMetafile m;
  m.SetHandle(CloseEnhMetaFile(mdc));
  EXPECT_FALSE(m.Empty());
  EXPECT_GT(m.Width(), 0);
  // The frame and these sizes are both in hundredths of a millimetre.
  EXPECT_EQ(m.MMWidth(), 1000);
  EXPECT_EQ(m.MMHeight(), 500);

  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced);
    m.SetEnhanced(enhanced);
    TMemoryStream s;
    m.SaveToStream(&s);
    // The saved length differs between the two formats, so it is noted before the tail is added
    // and compared after loading.
    int64_t end = s.Position();
    s.WriteString("TAIL");
    s.SetPosition(0);
    TMetafile back;
    back.LoadFromStream(&s);
    EXPECT_EQ(s.Position(), end);
    EXPECT_EQ(back.Enhanced(), enhanced);
    auto target = Canvas32(20, 20, clWhite);
    target->Canvas()->StretchDraw(RECT{0, 0, 20, 20}, &back);
    EXPECT_EQ(PicturePixelAt(*target, 10, 10), clRed);
  }
  // Eighteen bytes fill a Windows metafile's header, but its first word, 0x0201, is not a type
  // such a file can have.
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  auto s = PictureStreamOf(junk, sizeof junk, "");
  TMetafile bad;
  EXPECT_THROW(bad.LoadFromStream(s.get()), EInvalidGraphic);
}

TEST(Picture, LoadsByExtension) {
  TempDir dir;
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(5, 4);
  bmp.SaveToFile(dir.File("a.bmp"));
  std::vector<uint8_t> ico = MakeIco({{32, clBlue}});
  AnsiString icoPath = dir.Write("b.ico", ico.data(), ico.size());
  AnsiString jpgPath = dir.Write("c.jpg", kJpeg_base, sizeof kJpeg_base);
  // The capitals check that the extension is matched whatever its case.
  AnsiString jpegPath = dir.Write("D.JPEG", kJpeg_base, sizeof kJpeg_base);

  TPicture p;
  int changes = 0;
  p.OnChange = [&changes](TObject*) { ++changes; };
  p.LoadFromFile(dir.File("a.bmp"));
  EXPECT_NE(dynamic_cast<TBitmap*>(p.Graphic()), nullptr);
  EXPECT_EQ(p.Width(), 5);
  EXPECT_EQ(p.Height(), 4);
  p.LoadFromFile(icoPath);
  EXPECT_NE(dynamic_cast<TIcon*>(p.Graphic()), nullptr);
  EXPECT_EQ(p.Width(), 32);
  p.LoadFromFile(jpgPath);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(p.Graphic()), nullptr);
  p.LoadFromFile(jpegPath);
  EXPECT_EQ(p.Width(), 16);
  EXPECT_GE(changes, 4);

  for (const char* name : {"x.xyz", "noext"}) {
    try {
      // These files are never written: the extension alone must lead to the refusal, with the
      // message naming it, or "(.)" when there is none.
      p.LoadFromFile(dir.File(name));
      ADD_FAILURE() << name;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), AnsiString("Unknown picture file extension (.") + (name[0] == 'x' ? "xyz" : "") + ")");
    }
  }
  // A failed load keeps the picture it had.
  AnsiString broken = dir.Write("broken.bmp", "BMxx", 4);
  EXPECT_THROW(p.LoadFromFile(broken), EInvalidGraphic);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(p.Graphic()), nullptr);

  // Saving picks the graphic's own format.
  p.SaveToFile(dir.File("e.jpg"));
  TPicture q;
  q.LoadFromFile(dir.File("e.jpg"));
  EXPECT_EQ(q.Width(), 16);
}

TEST(Picture, RegistryAndGraphicKinds) {
  TempDir dir;
  TBitmap bmp;
  bmp.SetSize(3, 3);
  bmp.SaveToFile(dir.File("a.kbm"));
  bmp.SaveToFile(dir.File("a.bmp"));

  TPicture p;
  EXPECT_THROW(p.LoadFromFile(dir.File("a.kbm")), EInvalidGraphic);
  // Registered with a dot and in capitals, the extension must be found as "kbm" and appear in
  // lower case in the filter.
  TPicture::RegisterFileFormat(".KBM", "Kelnor bitmaps", TBitmap::StaticClass(),
                               [] { return static_cast<TGraphic*>(new TBitmap); });
  EXPECT_EQ(TPicture::FileFormatClass("kbm"), TBitmap::StaticClass());
  p.LoadFromFile(dir.File("a.kbm"));
  EXPECT_EQ(p.Width(), 3);
  EXPECT_NE(TPicture::GraphicFilter().find("Kelnor bitmaps (*.kbm)|*.kbm"), AnsiString::npos);
  EXPECT_EQ(TPicture::GraphicFilter(TIcon::StaticClass()), "All (*.ico)|*.ico|Icons (*.ico)|*.ico");

  // Takes away every extension of the class, so .bmp stops loading along with .kbm.
  TPicture::UnregisterGraphicClass(TBitmap::StaticClass());
  EXPECT_THROW(p.LoadFromFile(dir.File("a.kbm")), EInvalidGraphic);
  EXPECT_THROW(p.LoadFromFile(dir.File("a.bmp")), EInvalidGraphic);
  // The registry is shared by the whole process: without this, later tests that load a .bmp
  // through TPicture would fail. The .kbm entry stays out, which the first check of this test
  // relies on if it is run again.
  TPicture::RegisterFileFormat("bmp", "Bitmaps", TBitmap::StaticClass());
  p.LoadFromFile(dir.File("a.bmp"));
  EXPECT_EQ(TPicture::FileFormatClass("jpeg"), TJPEGImage::StaticClass());

  // The kind accessors replace a graphic of another kind.
  p.Icon();
  EXPECT_NE(dynamic_cast<TIcon*>(p.Graphic()), nullptr);
  p.Bitmap()->SetSize(7, 2);
  EXPECT_EQ(p.Width(), 7);
  TPicture copy;
  copy.Assign(&p);
  // The copy must own a graphic of its own, or resizing its bitmap below would change p as well.
  ASSERT_NE(copy.Graphic(), p.Graphic());
  EXPECT_EQ(copy.Width(), 7);
  int changes = 0;
  // Set only after Assign, so that the count holds nothing but the resize.
  copy.OnChange = [&changes](TObject*) { ++changes; };
  copy.Bitmap()->SetSize(9, 9);  // a change of the graphic reaches the picture
  EXPECT_EQ(changes, 1);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Graphic(), nullptr);
}
