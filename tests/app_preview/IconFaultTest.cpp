// Icons whose image headers lie about their entry: each one is refused with
// EInvalidGraphic by the preview's loader and by an image list read from a
// stream, before user32 sees it, and the preview says it cannot load it.
// (Also run under Wine's heap checks.)
#include <cstring>
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"
#include "imaging/Bitmap32.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

void IcoPut16(std::string& b, uint32_t v) {
  b.push_back(char(v));
  b.push_back(char(v >> 8));
}
void IcoPut32(std::string& b, uint32_t v) {
  IcoPut16(b, v & 0xFFFF);
  IcoPut16(b, v >> 16);
}

// One image of an .ico or .cur file: what the directory says and what the
// image's own header says. Every field starts consistent (a 32 x 32 picture
// of 4 bits a pixel); a fault changes one.
struct IconShape {
  uint16_t type = 1;                      // 1 icon, 2 cursor
  int entryWidth = 32, entryHeight = 32;  // 256 is written as 0
  uint32_t headerSize = 40;
  int32_t width = 32, height = 64;
  uint16_t planes = 1, bits = 4;
  uint32_t compression = BI_RGB, used = 0;
  int64_t sizeChange = 0;  // bytes added to (or cut from) the entry's size
};

std::string MakeIconFile(const IconShape& s) {
  // The pixels are as many as the image's header declares (the entry's,
  // where the header declares none or absurdly many).
  const int w = s.width > 0 && s.width <= 1024 ? s.width : s.entryWidth;
  const int h = s.height > 0 && s.height <= 2048 ? s.height / 2 : s.entryHeight;
  std::string img;
  IcoPut32(img, s.headerSize);
  IcoPut32(img, uint32_t(s.width));
  IcoPut32(img, uint32_t(s.height));
  IcoPut16(img, s.planes);
  IcoPut16(img, s.bits);
  IcoPut32(img, s.compression);
  IcoPut32(img, 0);
  IcoPut32(img, 0);
  IcoPut32(img, 0);
  IcoPut32(img, s.used);
  IcoPut32(img, 0);
  const uint32_t colours = s.bits <= 8 ? (s.used && s.used <= 256 ? s.used : (1u << s.bits)) : 0;
  for (uint32_t i = 0; i < colours; ++i) IcoPut32(img, i * 0x00102030u);
  const size_t colourRow = ((size_t(w) * s.bits + 31) / 32) * 4, maskRow = ((size_t(w) + 31) / 32) * 4;
  for (size_t i = 0; i < colourRow * h; ++i) img.push_back(char(0x12 + i % 7));
  img.append(maskRow * h, '\0');
  int64_t size = int64_t(img.size()) + s.sizeChange;
  if (size < int64_t(img.size()))
    img.resize(size_t(size));
  else
    img.append(size_t(size - int64_t(img.size())), '\0');

  std::string f;
  IcoPut16(f, 0);
  IcoPut16(f, s.type);
  IcoPut16(f, 1);
  f.push_back(char(s.entryWidth >= 256 ? 0 : s.entryWidth));
  f.push_back(char(s.entryHeight >= 256 ? 0 : s.entryHeight));
  f.push_back(0);
  f.push_back(0);
  IcoPut16(f, s.type == 2 ? 3 : 1);  // a cursor's hot spot, an icon's planes
  IcoPut16(f, s.type == 2 ? 5 : s.bits);
  IcoPut32(f, uint32_t(img.size()));
  IcoPut32(f, 22);
  return f + img;
}

// Reads an image list's stored data (count, then each icon's size and
// bytes), as a form stream hands it over.
class TIconListReader : public TImageList {
 public:
  TIconListReader() : TImageList(nullptr) {}
  void ReadStored(TStream* s) { ReadData(s); }
};

struct IconFault {
  const char* what;
  IconShape shape;
};

std::vector<IconFault> IconFaults() {
  std::vector<IconFault> t;
  auto add = [&](const char* what, auto change) {
    IconShape s;
    change(s);
    t.push_back({what, s});
  };
  add("image height equal to the entry's", [](IconShape& s) { s.height = 32; });
  add("image height four times the entry's", [](IconShape& s) { s.height = 128; });
  add("image upside down (negative height)", [](IconShape& s) { s.height = -64; });
  add("cursor entry of width 0", [](IconShape& s) {
    s.type = 2;
    s.entryWidth = 256;
  });
  add("cursor image of width 0", [](IconShape& s) {
    s.type = 2;
    s.width = 0;
  });
  add("image wider than its entry", [](IconShape& s) { s.width = 0x7FFFFFFF; });
  add("colour bits longer than the entry", [](IconShape& s) { s.sizeChange = -(128 + 300); });
  add("mask bits longer than the entry", [](IconShape& s) { s.sizeChange = -64; });
  add("colour table longer than the entry", [](IconShape& s) {
    s.bits = 8;
    s.sizeChange = -(1024 + 128 + 900);
  });
  add("more colours than the depth holds", [](IconShape& s) { s.used = 4000; });
  add("header longer than the entry", [](IconShape& s) { s.headerSize = 100000; });
  add("header shorter than a bitmap header", [](IconShape& s) { s.headerSize = 12; });
  add("no colour plane", [](IconShape& s) { s.planes = 0; });
  add("3 bits a pixel", [](IconShape& s) { s.bits = 3; });
  add("run-length coded", [](IconShape& s) { s.compression = BI_RLE4; });
  return t;
}

TEST_F(PreviewTest, IconsWhoseHeadersLieAreRefusedWithoutAFault) {
  // The same shape untouched loads, as an icon and as a cursor.
  for (uint16_t type : {uint16_t(1), uint16_t(2)}) {
    IconShape good;
    good.type = type;
    TIcon icon;
    TMemoryStream s;
    const std::string bytes = MakeIconFile(good);
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    ASSERT_NO_THROW(icon.LoadFromStream(&s)) << type;
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_NE(icon.Handle(), nullptr);
  }
  {
    // A directory byte of 0 stands for 256 or more: the header gives the
    // size (an image list of tall images saves them so).
    IconShape wide;
    wide.entryWidth = 256;
    wide.width = 300;
    const std::string bytes = MakeIconFile(wide);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    TIcon icon;
    ASSERT_NO_THROW(icon.LoadFromStream(&s));
    EXPECT_EQ(icon.Width(), 300);
  }
  {
    IconShape good;
    TempFolder::WriteBytes(Temp.File("goed.ico"), MakeIconFile(good));
    TBitmap32 shown;
    ASSERT_NO_THROW(LoadPreviewPicture(Temp.File("goed.ico"), &shown));
    EXPECT_EQ(shown.Width(), 32);
  }

  std::vector<std::string> names;
  for (size_t i = 0; i < IconFaults().size(); ++i) names.push_back("fout" + std::to_string(i) + ".ico");
  MaterialRows(names);
  int row = 0;
  for (const IconFault& f : IconFaults()) {
    SCOPED_TRACE(f.what);
    const std::string bytes = MakeIconFile(f.shape);
    const std::string path = Temp.File(names[size_t(row)]);
    TempFolder::WriteBytes(path, bytes);

    TBitmap32 shown;
    EXPECT_THROW(LoadPreviewPicture(path, &shown), EInvalidGraphic);

    TMemoryStream stored;
    const int32_t count = 1, size = int32_t(bytes.size());
    stored.WriteBuffer(&count, 4);
    stored.WriteBuffer(&size, 4);
    stored.WriteBuffer(bytes.data(), size);
    stored.SetPosition(0);
    TIconListReader list;
    EXPECT_THROW(list.ReadStored(&stored), EInvalidGraphic);
    EXPECT_EQ(list.Count(), 0);

    SelectMaterial(row++);
    ShowMaterial();
    EXPECT_EQ(Pane->NaamLabel()->Caption(), "  kan bestand niet laden, niet zichtbaar in viewer");
  }
}

}  // namespace
}  // namespace kelnor_test
