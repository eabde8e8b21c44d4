// Metafiles whose records declare more than they hold: each is walked and
// refused before the system sees a record (its playback trusts every count
// and reads far beyond the record, ending the process), while the same
// record with counts that hold loads and draws. Real metafiles, the
// system's own and another program's, load and show.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MetafileRecords.h"

namespace metafile_records_test {

using namespace kelnor;

namespace {

using MfBytes = std::vector<uint8_t>;

void PutLe32(MfBytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutLe16(MfBytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// An enhanced record of a type and the fields after its type and size.
MfBytes EmfRecord(uint32_t type, const MfBytes& fields) {
  MfBytes r;
  PutLe32(r, type);
  PutLe32(r, uint32_t(8 + fields.size()));
  r.insert(r.end(), fields.begin(), fields.end());
  return r;
}

MfBytes Words32(std::initializer_list<uint32_t> values) {
  MfBytes b;
  for (uint32_t v : values) PutLe32(b, v);
  return b;
}

// A whole enhanced metafile of 100 x 100 (1 x 1 cm): its header, a red
// brush selected and a black pen, the records under test, the end.
MfBytes EmfOf(const std::vector<MfBytes>& records) {
  MfBytes body = EmfRecord(EMR_CREATEBRUSHINDIRECT, Words32({1, BS_SOLID, RGB(255, 0, 0), 0}));
  const MfBytes select = EmfRecord(EMR_SELECTOBJECT, Words32({1}));
  body.insert(body.end(), select.begin(), select.end());
  for (const MfBytes& r : records) body.insert(body.end(), r.begin(), r.end());
  const MfBytes end = EmfRecord(EMR_EOF, Words32({0, 16, 20}));
  body.insert(body.end(), end.begin(), end.end());
  MfBytes header = Words32({0, 0, 99, 99, 0, 0, 1000, 1000, ENHMETA_SIGNATURE, 0x10000});
  PutLe32(header, uint32_t(88 + body.size()));
  PutLe32(header, uint32_t(4 + records.size()));
  PutLe16(header, 2);  // objects (the metafile and the brush)
  PutLe16(header, 0);
  for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 320u, 240u}) PutLe32(header, v);
  MfBytes file = EmfRecord(EMR_HEADER, header);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

MfBytes Emf(const MfBytes& record) { return EmfOf({record}); }

// The bounds of a drawing record.
MfBytes Bounds() { return Words32({0, 0, 99, 99}); }

MfBytes Cat(std::initializer_list<MfBytes> parts) {
  MfBytes b;
  for (const MfBytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A text record of n wide characters from offset at (the text itself,
// 4 characters, follows the fixed part at 76).
MfBytes TextOut(uint32_t n, uint32_t at) {
  return EmfRecord(EMR_EXTTEXTOUTW, Cat({Bounds(), Words32({GM_COMPATIBLE, 0, 0, 10, 10, n, at, 0, 0, 0, 99, 99, 0}),
                                         MfBytes{'K', 0, 'e', 0, 'l', 0, 'n', 0}}));
}

// A bitmap record drawing a DIB of w x h of 24 bits whose header says it
// and whose pixels are `bytes` long.
MfBytes StretchDib(int w, int h, uint32_t bytes) {
  MfBytes info = Words32({40, uint32_t(w), uint32_t(h)});
  PutLe16(info, 1);
  PutLe16(info, 24);
  for (int i = 0; i < 6; ++i) PutLe32(info, 0);
  MfBytes pixels(bytes, 0x40);
  // xDest yDest xSrc ySrc cxSrc cySrc offBmi cbBmi offBits cbBits usage rop cxDest cyDest
  const MfBytes fixed = Words32({0, 0, 0, 0, uint32_t(w), uint32_t(h), 80, 40, 120, bytes, DIB_RGB_COLORS, SRCCOPY,
                               100, 100});
  return EmfRecord(EMR_STRETCHDIBITS, Cat({Bounds(), fixed, info, pixels}));
}

MfBytes Polygon16(uint32_t declared) {
  return EmfRecord(EMR_POLYGON16, Cat({Bounds(), Words32({declared}), MfBytes{10, 0, 10, 0, 90, 0, 10, 0, 50, 0, 90, 0}}));
}

MfBytes Polyline16(uint32_t declared) {
  return EmfRecord(EMR_POLYLINE16, Cat({Bounds(), Words32({declared}), MfBytes{10, 0, 10, 0}}));
}

MfBytes Polygon(uint32_t declared) {
  return EmfRecord(EMR_POLYGON, Cat({Bounds(), Words32({declared, 10, 10, 90, 10, 50, 90})}));
}

MfBytes PolyPolygon16(uint32_t count) {
  return EmfRecord(EMR_POLYPOLYGON16,
                   Cat({Bounds(), Words32({1, 3, count}), MfBytes{10, 0, 10, 0, 90, 0, 10, 0, 50, 0, 90, 0}}));
}

// A blit of the brush over the picture; its source bitmap's header at
// offset `bmi` (0: none) with a size of none.
MfBytes PatternFillFrom(uint32_t bmi) {
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  MfBytes xform(sizeof identity);
  std::memcpy(xform.data(), identity, sizeof identity);
  return EmfRecord(EMR_BITBLT, Cat({Bounds(), Words32({0, 0, 100, 100, PATCOPY, 0, 0}), xform,
                                    Words32({0, 0, bmi, 0, 0, 0})}));
}

struct RecordCase {
  const char* name;
  MfBytes bad, sound;
  // Where the walk stops on the bad one: the record (4: the one under test)
  // and a part of the message.
  int record;
  const char* says;
};

// A metafile with a record after its end record (the system plays on to
// the end of the data).
MfBytes AfterTheEnd(const MfBytes& record) {
  MfBytes file = Cat({Emf(Polygon16(3)), record});
  const uint32_t total = uint32_t(file.size());
  std::memcpy(file.data() + 48, &total, 4);
  return file;
}

std::vector<RecordCase> EnhancedCases() {
  MfBytes beyond = Polygon16(3);
  beyond[4] = 0xF0;  // its size far beyond the file
  MfBytes odd = Polygon16(3);
  odd[4] += 2;  // not a multiple of four
  return {
      {"polyline16-0x10000000-points", Emf(Polyline16(0x10000000)), Emf(Polyline16(1)), 4, "268435456 punten"},
      {"polygon-0x0FFFFFFF-points", Emf(Polygon(0x0FFFFFFF)), Emf(Polygon(3)), 4, "268435455 punten"},
      {"polypolygon16-count-2^31", Emf(PolyPolygon16(0x80000000u)), Emf(PolyPolygon16(3)), 4, "2147483648 punten"},
      {"exttextoutw-0x7FFFFFFF-chars", Emf(TextOut(0x7FFFFFFF, 76)), Emf(TextOut(4, 76)), 4, "2147483647 tekens"},
      {"exttextoutw-string-at-0x7FFFFF00", Emf(TextOut(2, 0x7FFFFF00)), Emf(TextOut(2, 76)), 4,
       "vanaf byte 2147483392"},
      {"stretchdibits-1000x1000-in-12-bytes", Emf(StretchDib(1000, 1000, 12)), Emf(StretchDib(2, 2, 16)), 4,
       "1000 x 1000 pixels in 12 bytes"},
      {"stretchdibits-more-pixel-bytes-than-its-bitmap", Emf(StretchDib(2, 2, 64)), Emf(StretchDib(2, 2, 16)), 4,
       "64 bytes pixels voor een bitmap van 2 x 2 pixels"},
      {"bitblt-header-within-its-own-fields", Emf(PatternFillFrom(88)), Emf(PatternFillFrom(0)), 4,
       "binnen zijn eigen 100 bytes velden"},
      {"record-beyond-file", Emf(beyond), Emf(Polygon16(3)), 4, "tot het einde van het bestand"},
      {"polyline16-after-the-end-record", AfterTheEnd(Polyline16(0x10000000)), AfterTheEnd(Polyline16(1)), 6,
       "268435456 punten"},
      {"record-size-not-a-multiple-of-four", Emf(odd), Emf(Polygon16(3)), 4, "tot het einde van het bestand"},
      {"selectobject-beyond-table", Emf(EmfRecord(EMR_SELECTOBJECT, Words32({7}))),
       Emf(EmfRecord(EMR_SELECTOBJECT, Words32({0x80000000u | BLACK_BRUSH}))), 4, "object 7 van een tabel van 2"},
      {"fillrgn-brush-of-the-stock-bit",
       Emf(EmfRecord(EMR_FILLRGN, Cat({Bounds(), Words32({48, 0xFF000001u, 32, RDH_RECTANGLES, 1, 16, 0, 0, 99, 99, 0,
                                                          0, 99, 99})}))),
       Emf(EmfRecord(EMR_FILLRGN,
                     Cat({Bounds(), Words32({48, 1, 32, RDH_RECTANGLES, 1, 16, 0, 0, 99, 99, 0, 0, 99, 99})}))),
       4, "object 4278190081 van een tabel van 2"},
      {"deleteobject-of-the-stock-bit", Emf(EmfRecord(EMR_DELETEOBJECT, Words32({0x80000001u}))),
       Emf(EmfRecord(EMR_DELETEOBJECT, Words32({1}))), 4, "object 2147483649 van een tabel van 2"},
      {"comment-beyond-record", Emf(EmfRecord(EMR_GDICOMMENT, Words32({0x7FFFFFF0, 0}))),
       Emf(EmfRecord(EMR_GDICOMMENT, Words32({4, 0}))), 4, "bytes commentaar"},
      {"fillrgn-rectangles-beyond-record",
       Emf(EmfRecord(EMR_FILLRGN, Cat({Bounds(), Words32({48, 1, 32, RDH_RECTANGLES, 1000, 16, 0, 0, 99, 99, 0, 0, 99,
                                                          99})}))),
       Emf(EmfRecord(EMR_FILLRGN,
                     Cat({Bounds(), Words32({48, 1, 32, RDH_RECTANGLES, 1, 16, 0, 0, 99, 99, 0, 0, 99, 99})}))),
       4, "1000 rechthoeken"},
  };
}

// ---- Windows metafiles ----

MfBytes WmfRecord(uint16_t function, std::initializer_list<uint16_t> params) {
  MfBytes r;
  PutLe32(r, uint32_t(3 + params.size()));
  PutLe16(r, function);
  for (uint16_t p : params) PutLe16(r, p);
  return r;
}

// A Windows metafile of one object: its window of 100 x 100, a red brush
// selected, the record under test, the end; placeable: with the 22-byte header that gives its
// size (100 x 100 units of 1440 an inch).
MfBytes Wmf(const MfBytes& record, bool placeable = false) {
  MfBytes body = Cat({WmfRecord(0x020B, {0, 0}), WmfRecord(0x020C, {100, 100}),
                    WmfRecord(0x02FC, {BS_SOLID, 0x00FF, 0x0000, 0}), WmfRecord(0x012D, {0}), record,
                    WmfRecord(0x0000, {})});
  MfBytes file;
  if (placeable) {
    MfBytes head;
    PutLe32(head, 0x9AC6CDD7);
    for (uint16_t v : {0, 0, 0, 100, 100, 1440, 0, 0}) PutLe16(head, v);
    uint16_t sum = 0;
    for (size_t i = 0; i < head.size(); i += 2) sum ^= uint16_t(head[i] | head[i + 1] << 8);
    PutLe16(head, sum);
    file = head;
  }
  PutLe16(file, 1);
  PutLe16(file, 9);
  PutLe16(file, 0x300);
  PutLe32(file, uint32_t((18 + body.size()) / 2));
  PutLe16(file, 1);  // objects
  PutLe32(file, 16);
  PutLe16(file, 0);
  return Cat({file, body});
}

std::vector<RecordCase> WindowsCases() {
  MfBytes beyond = WmfRecord(0x0324, {3, 10, 10, 90, 10, 50, 90});
  beyond[2] = 0x40;  // its size far beyond the file
  return {
      {"polygon-0x7FFF-points", Wmf(WmfRecord(0x0324, {0x7FFF, 10, 10})),
       Wmf(WmfRecord(0x0324, {3, 10, 10, 90, 10, 50, 90})), 5, "32767 punten"},
      {"polypolygon-counts-beyond", Wmf(WmfRecord(0x0538, {2, 3, 0xFFFF, 10, 10, 90, 10, 50, 90})),
       Wmf(WmfRecord(0x0538, {1, 3, 10, 10, 90, 10, 50, 90})), 5, "65538 punten"},
      {"textout-0x7FFF-chars", Wmf(WmfRecord(0x0521, {0x7FFF, 0x654B, 0x6C6E, 10, 10})),
       Wmf(WmfRecord(0x0521, {4, 0x654B, 0x6C6E, 10, 10})), 5, "bytes tekst en plaats"},
      {"exttextout-0x7FFF-chars", Wmf(WmfRecord(0x0A32, {10, 10, 0x7FFF, 0, 0x654B, 0x6C6E})),
       Wmf(WmfRecord(0x0A32, {10, 10, 4, 0, 0x654B, 0x6C6E})), 5, "32767 tekens"},
      {"createregion-scans-beyond",
       Wmf(WmfRecord(0x06FF, {0, 6, 0, 0, 64, 500, 2, 0, 0, 99, 99, 2, 0, 99, 0, 99, 2})),
       Wmf(WmfRecord(0x06FF, {0, 6, 0, 0, 64, 1, 2, 0, 0, 99, 99, 2, 0, 99, 0, 99, 2})), 5, "woorden gebiedsregels"},
      {"selectobject-beyond-table", Wmf(WmfRecord(0x012D, {9})), Wmf(WmfRecord(0x012D, {0})), 5,
       "object 9 van een tabel van 1"},
      {"dibstretchblt-1000x1000-in-4-bytes",
       Wmf(WmfRecord(0x0B41, {0x0020, 0x00CC, 1000, 1000, 0, 0, 100, 100, 0, 0, 40, 0, 1000, 0, 1000, 0, 1, 24, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4040, 0x4040})),
       Wmf(WmfRecord(0x0B41, {0x0020, 0x00CC, 1, 1, 0, 0, 100, 100, 0, 0, 40, 0, 1, 0, 1, 0, 1, 24, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0x4040, 0x4040})),
       5, "1000 x 1000 pixels in 4 bytes"},
      {"record-beyond-file", Wmf(beyond), Wmf(WmfRecord(0x0324, {3, 10, 10, 90, 10, 50, 90})), 5,
       "tot het einde van het bestand"},
  };
}

std::unique_ptr<TMemoryStream> MetafileStreamOf(const MfBytes& b) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(b.data(), int64_t(b.size()));
  s->SetPosition(0);
  return s;
}

// The metafile drawn on white at 100 x 100: the pixel at the middle.
TColor MiddleOf(TMetafile& m) {
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(100, 100);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(RECT{0, 0, 100, 100});
  target.Canvas()->StretchDraw(RECT{0, 0, 100, 100}, &m);
  return target.Canvas()->Pixels(50, 40);
}

void ExpectRefusedAndSoundTwinShown(const RecordCase& c, bool enhanced) {
  SCOPED_TRACE(c.name);
  // The walk counts the records it passed: every one of the sound twin
  // (header, brush, selection, the record, the end; a record after the end
  // record the sixth; a Windows metafile's window origin and extent first).
  const TMetafileWalk walk = enhanced ? WalkEnhMetafile(c.sound.data(), c.sound.size())
                                      : WalkWinMetafile(c.sound.data(), c.sound.size());
  EXPECT_EQ(walk.records, enhanced ? std::max(5, c.record) : 6);
  TMetafile sound;
  auto s = MetafileStreamOf(c.sound);
  ASSERT_NO_THROW(sound.LoadFromStream(s.get()));
  EXPECT_EQ(sound.Enhanced(), enhanced);
  (void)MiddleOf(sound);
  TMetafile bad;
  auto b = MetafileStreamOf(c.bad);
  try {
    bad.LoadFromStream(b.get());
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    const std::string message = e.Message();
    EXPECT_EQ(message.rfind("Metabestand ongeldig: record " + std::to_string(c.record) + " ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
  EXPECT_TRUE(bad.Empty());
}

}  // namespace

TEST(MetafileRecords, EnhancedRecordsThatDeclareMoreThanTheyHoldAreRefusedBeforePlayback) {
  for (const RecordCase& c : EnhancedCases()) ExpectRefusedAndSoundTwinShown(c, true);
  // The sound polygon is drawn in the selected red brush.
  TMetafile m;
  auto s = MetafileStreamOf(Emf(Polygon16(3)));
  m.LoadFromStream(s.get());
  EXPECT_EQ(MiddleOf(m), clRed);
}

TEST(MetafileRecords, WindowsRecordsThatDeclareMoreThanTheyHoldAreRefusedBeforeConversion) {
  for (const RecordCase& c : WindowsCases()) ExpectRefusedAndSoundTwinShown(c, false);
  // With a placeable header in front, alike.
  for (const bool placeable : {false, true}) {
    SCOPED_TRACE(placeable);
    TMetafile m;
    auto s = MetafileStreamOf(Wmf(WmfRecord(0x0324, {3, 10, 10, 90, 10, 50, 90}), placeable));
    m.LoadFromStream(s.get());
    EXPECT_EQ(MiddleOf(m), clRed);
    TMetafile bad;
    auto b = MetafileStreamOf(Wmf(WmfRecord(0x0324, {0x7FFF, 10, 10}), placeable));
    EXPECT_THROW(bad.LoadFromStream(b.get()), EInvalidGraphic);
  }
}

// A handle made elsewhere is walked as a file is: the metafile refuses it
// (and lets go of it) before anything plays it.
TEST(MetafileRecords, AHandleFromElsewhereIsWalkedBeforeItIsTaken) {
  const MfBytes bad = Emf(Polyline16(0x10000000));
  HENHMETAFILE h = SetEnhMetaFileBits(UINT(bad.size()), bad.data());
  ASSERT_NE(h, nullptr);
  TMetafile m;
  EXPECT_THROW(m.SetHandle(h), EInvalidGraphic);
  EXPECT_TRUE(m.Empty());
  const MfBytes sound = Emf(Polyline16(1));
  m.SetHandle(SetEnhMetaFileBits(UINT(sound.size()), sound.data()));
  EXPECT_FALSE(m.Empty());
}

// Metafiles as the system records them, of every kind of record the
// program's own drawing makes, walk whole and show.
TEST(MetafileRecords, TheSystemsOwnRecordingsWalkWhole) {
  RECT frame{0, 0, 2000, 2000};
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, red);
  Rectangle(dc, 0, 0, 80, 80);
  POINT pts[4] = {{5, 5}, {60, 5}, {30, 60}, {5, 5}};
  Polygon(dc, pts, 3);
  Polyline(dc, pts, 4);
  const DWORD counts[1] = {3};
  POINT poly[3] = {{1, 1}, {9, 1}, {5, 9}};
  PolyPolyline(dc, poly, counts, 1);
  TextOutW(dc, 5, 5, L"Kelnor", 6);
  BITMAPINFO info{};
  // With its pixels' size: the system's converter to the old style
  // copies that many bytes of pixels (none without it, a record the walk
  // refuses: its playback would read the rows beyond the record).
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 48, 0, 0, 0, 0};
  uint8_t pixels[4 * 12] = {};
  StretchDIBits(dc, 10, 10, 8, 8, 0, 0, 4, 4, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  HRGN rgn = CreateRectRgn(2, 2, 30, 30);
  FillRgn(dc, rgn, red);
  DeleteObject(rgn);
  SelectObject(dc, old);
  DeleteObject(red);
  HENHMETAFILE h = CloseEnhMetaFile(dc);
  std::vector<uint8_t> bits(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, UINT(bits.size()), bits.data());
  const TMetafileWalk walk = WalkEnhMetafile(bits.data(), bits.size());
  EXPECT_GE(walk.records, 10);
  EXPECT_GE(walk.paints, 7);
  TMetafile m;
  m.SetHandle(h);
  EXPECT_EQ(m.Width() > 0, true);
  // And as an old-style metafile the system converts it to.
  m.SetEnhanced(false);
  TMemoryStream s;
  m.SaveToStream(&s);
  s.SetPosition(22);  // past the placeable header
  std::vector<uint8_t> wmf(size_t(s.Size() - 22));
  s.ReadBuffer(wmf.data(), int64_t(wmf.size()));
  EXPECT_GE(WalkWinMetafile(wmf.data(), wmf.size()).records, 8);
}

// The office program's exports of one drawing (make_outside_pictures.sh),
// loaded as the preview loads a picture: the metafile, or null.
namespace {
const char* const kOfficeDrawings[] = {"drawing.emf", "drawing.wmf"};
TMetafile* LoadOfficeDrawing(TPicture& picture, const char* name) {
  picture.LoadFromFile(AnsiString("outside\\") + name);
  return dynamic_cast<TMetafile*>(picture.Graphic());
}
}  // namespace

// A drawing exported by an office program as an enhanced and as a Windows
// metafile (make_outside_pictures.sh): both walk whole and show the
// drawing, its shapes and its picture where they stand.
TEST(MetafileRecords, AnOfficeProgramsExportsShow) {
  for (const char* name : kOfficeDrawings) {
    SCOPED_TRACE(name);
    TPicture picture;
    TMetafile* m = LoadOfficeDrawing(picture, name);
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m->Width(), 100);
    ASSERT_GT(m->Height(), 75);
    const int w = m->Width(), h = m->Height();
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(w, h);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(RECT{0, 0, w, h});
    target.Canvas()->StretchDraw(RECT{0, 0, w, h}, m);
    // Points of the 400 x 300 drawing and the colour each must show.
    struct Spot {
      int x, y;
      TColor colour;
    } spots[] = {{100, 70, TColor(RGB(0xD0, 0x20, 0x20))}, {290, 80, TColor(RGB(0x20, 0x40, 0xC0))},
                 {120, 250, TColor(RGB(0x20, 0xA0, 0x40))}, {345, 150, TColor(RGB(0xFF, 0xFF, 0x00))},
                 {375, 150, TColor(RGB(0x00, 0xFF, 0xFF))}, {10, 290, clWhite}};
    for (const Spot& s : spots) {
      const TColor got = target.Canvas()->Pixels(s.x * w / 400, s.y * h / 300);
      SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
      for (int shift : {0, 8, 16}) EXPECT_NEAR(int((got >> shift) & 0xFF), int((s.colour >> shift) & 0xFF), 24);
    }
  }
}

// A fill of the brush over a square of `side` logical units from the
// origin (a blit without a source).
MfBytes PatternFill(uint32_t side) {
  MfBytes fill = PatternFillFrom(0);
  for (int i = 0; i < 2; ++i) std::memcpy(fill.data() + 32 + 4 * i, &side, 4);
  return fill;
}

TMetafilePlay PlayInto(TMetafile& m, int side) {
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(side, side);
  try {
    target.Canvas()->StretchDraw(RECT{0, 0, side, side}, &m);
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.Message()).find("te veel tekenwerk"), std::string::npos) << e.Message();
  }
  return m.LastPlay();
}

// The playback counts what each record paints of the target and stops at
// a budget of many times the target's pixels: twice the budget's worth of
// fills of the whole picture end after the budget's worth, while a picture of two whole fills
// and 2,000 small shapes plays whole, far within it.
TEST(MetafileRecords, PlaybackPaintsNoMoreThanItsBudget) {
  constexpr int kSide = 2000;
  constexpr int64_t kPixels = int64_t(kSide) * kSide;
  const int64_t budget = std::max(kMetafileMinBudget, kMetafileOverdraw * kPixels);
  std::vector<MfBytes> fills(size_t(2 * budget / kPixels), PatternFill(100000));
  TMetafile flood;
  auto s = MetafileStreamOf(EmfOf(fills));
  flood.LoadFromStream(s.get());
  const TMetafilePlay stopped = PlayInto(flood, kSide);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.budget, std::max(kMetafileMinBudget, kMetafileOverdraw * kPixels));
  EXPECT_LE(stopped.painted, stopped.budget);
  // Each fill counted as the whole target (and the record's own small
  // price): the playback stopped at the first fill beyond the budget.
  EXPECT_NEAR(double(stopped.records), 3.0 + double(stopped.budget / kPixels), 2.0);
  EXPECT_LE(stopped.records, int64_t(fills.size()) / 2 + 3);

  std::vector<MfBytes> drawing{PatternFill(100000), PatternFill(100000)};
  for (int i = 0; i < 2000; ++i) {
    const uint32_t x = (i * 7) % 300, y = (i * 11) % 300;
    drawing.push_back(EmfRecord(EMR_RECTANGLE, Words32({x, y, x + 4, y + 4})));
  }
  TMetafile real;
  auto r = MetafileStreamOf(EmfOf(drawing));
  real.LoadFromStream(r.get());
  const TMetafilePlay whole = PlayInto(real, kSide);
  EXPECT_FALSE(whole.stopped);
  EXPECT_EQ(whole.records, 4 + int64_t(drawing.size()));
  EXPECT_GE(whole.painted, 2 * kPixels);
  EXPECT_LT(whole.painted, whole.budget / 4);
}

// An office program's drawing (its picture painted a few times over, and
// a record's own price for each of its records) plays far within the
// budget.
TEST(MetafileRecords, AnOfficeDrawingPlaysFarWithinItsBudget) {
  for (const char* name : kOfficeDrawings) {
    SCOPED_TRACE(name);
    TPicture picture;
    TMetafile* m = LoadOfficeDrawing(picture, name);
    ASSERT_NE(m, nullptr);
    const int side = std::max(m->Width(), m->Height());
    const TMetafilePlay play = PlayInto(*m, side);
    EXPECT_FALSE(play.stopped);
    std::printf("%s: %lld records priced at %.2f times the picture\n", name, static_cast<long long>(play.records),
                double(play.painted) / (double(side) * side));
    EXPECT_LT(play.painted, play.budget / 16);
  }
}

}  // namespace metafile_records_test

namespace metafile_records_test {

// A traced parish map (make_outside_pictures.sh): 600 long thin strokes,
// which the office program writes as some hundred thousand records of
// small shapes, and 150 place names. Its strokes are priced by their ink,
// not by the boxes they span: both exports play whole, within their
// budget, and draw their strokes.
TEST(MetafileRecords, ATracedMapOfLongThinStrokesShows) {
  for (const char* name : {"map.emf", "map.wmf"}) {
    SCOPED_TRACE(name);
    TPicture picture;
    picture.LoadFromFile(AnsiString("outside\\") + name);
    auto* m = dynamic_cast<TMetafile*>(picture.Graphic());
    ASSERT_NE(m, nullptr);
    const int w = m->Width(), h = m->Height();
    ASSERT_GT(w, 1000);
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(w, h);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(RECT{0, 0, w, h});
    ASSERT_NO_THROW(target.Canvas()->StretchDraw(RECT{0, 0, w, h}, m));
    const TMetafilePlay play = m->LastPlay();
    EXPECT_FALSE(play.stopped);
    EXPECT_EQ(play.skipped, 0);
    std::printf("%s: %lld records priced at %.2f times the picture\n", name, static_cast<long long>(play.records),
                double(play.painted) / (double(w) * h));
    EXPECT_LT(play.painted, play.budget / 2);
    // The strokes are drawn: many pixels are neither the ground nor white.
    int64_t ink = 0;
    for (int y = 0; y < h; y += 4)
      for (int x = 0; x < w; x += 4) {
        const TColor c = target.Canvas()->Pixels(x, y);
        if (GetRValue(c) < 160 && GetGValue(c) < 160) ++ink;
      }
    EXPECT_GT(ink, int64_t(w / 4) * (h / 4) / 50) << ink;
  }
}

}  // namespace metafile_records_test
