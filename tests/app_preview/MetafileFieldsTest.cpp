// Metafiles whose records hold values the system's playback reads but a
// walk of what records declare would not look at (offsets of 0, packed
// bitmaps where none is expanded, levels of saved states, object numbers
// among other parameters, spacing read from the record's start), records
// whose work lies in what the system makes of them (regions of many
// rectangles, expanded run-length pictures, widened paths, nested saved
// states, stretched pictures), and objects made again at a number in use.
// Each goes through the preview's loader: shown, or refused with the
// loader's Dutch reason; none ends the process, none takes more work than
// its budget, and no playback leaves an object behind. A generator sets
// every field of every kind of record to hostile values.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/PreviewPane.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MetafileRecords.h"
#include "imaging/Bitmap32.h"
#include "tests/app_preview/MetafileCases.h"
#include "tests/app_preview/PreviewFixture.h"

namespace metafile_fields_test {

using namespace kelnor;
using namespace metafile_cases;

namespace {

// ---- Loading as the preview loads ----

struct Outcome {
  std::string kind, message;  // "shown", "refused" (with the Dutch reason) or "failed"
  int64_t painted = 0;
  TBitmap32 picture;
};

// The outcome's picture may hold an earlier load's: the loader gives it
// the new picture's size (kept where that is the same, as a view keeps
// its bitmap).
void LoadAsPreview(const std::string& path, Outcome& out) {
  out.kind.clear();
  out.message.clear();
  const int64_t before = DecodeWork().painted;
  try {
    LoadPreviewPicture(path, &out.picture);
    out.kind = "shown";
  } catch (const EGraphicRefused& e) {
    out.kind = "refused";
    out.message = e.Message();
  } catch (const EInvalidGraphic& e) {
    // The system's own refusal to make the metafile of the bytes.
    out.kind = "refused";
    out.message = e.Message();
  } catch (const Exception& e) {
    out.kind = "failed";
    out.message = e.Message();
  }
  out.painted = DecodeWork().painted - before;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The objects of the process the system keeps: as it counts them, or
// where it does not, the room it has for more (made until it refuses one,
// then deleted) taken from a bound far beyond it.
int64_t GdiObjectsInUse() {
  if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return counted;
  constexpr size_t kBound = 1 << 20;
  std::vector<HGDIOBJ> made;
  made.reserve(1 << 17);
  while (made.size() < kBound) {
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    if (!b) break;
    made.push_back(b);
  }
  for (HGDIOBJ h : made) DeleteObject(h);
  return int64_t(kBound - made.size());
}

int64_t BudgetOf(int side) { return std::max(kMetafileMinBudget, kMetafileOverdraw * int64_t(side) * side); }

}  // namespace

using kelnor_test::PreviewTest;

// A guard against a runaway only (ten times the slowest case here under a
// loaded machine); the costs themselves are counted, the times are the
// bench's.
constexpr uint64_t kRunawayMilliseconds = 120000;

TEST_F(PreviewTest, MetafileFieldsTheSystemReadsAreCheckedOrNotPlayed) {
  for (const NamedCase& c : NamedCases()) {
    SCOPED_TRACE(std::string(c.name) + c.ext);
    const std::string path = Temp.File(std::string(c.name) + c.ext);
    WriteFile(path, c.bytes);
    Outcome got;
    const uint64_t start = GetTickCount64();
    LoadAsPreview(path, got);
    const uint64_t took = GetTickCount64() - start;
    std::printf("%s%s (%zu bytes): %s %s, %lld priced (%llu ms)\n", c.name, c.ext, c.bytes.size(), got.kind.c_str(),
                got.message.c_str(), static_cast<long long>(got.painted), static_cast<unsigned long long>(took));
    EXPECT_LT(took, kRunawayMilliseconds);
    if (std::string(c.outcome) == "either") {
      EXPECT_NE(got.kind, "failed") << got.message;
    } else {
      EXPECT_EQ(got.kind, c.outcome) << got.message;
    }
    if (got.kind == "refused") {
      EXPECT_NE(got.message.find(c.says), std::string::npos) << got.message;
    }
    if (got.kind == "shown") {
      EXPECT_EQ(got.picture.Width(), c.side);
    }
    // Played twice at most (on two grounds): within the budget each time.
    EXPECT_LE(got.painted, 2 * BudgetOf(c.side));
    DeleteFileA(path.c_str());
  }
}

// A metafile that makes 20,000 brushes at one number (its own table of
// two, and the old kind's table of one), viewed many times: every object
// a playback makes is deleted, and pictures keep showing.
TEST_F(PreviewTest, MetafileObjectsMadeAgainAtOneNumberAreDeleted) {
  std::vector<Bytes> brushes;
  for (int i = 0; i < 20000; ++i)
    brushes.push_back(Emr(EMR_CREATEBRUSHINDIRECT, Words({2, BS_SOLID, RGB(0, 0, uint8_t(i)), 0})));
  brushes.push_back(Emr(EMR_SELECTOBJECT, Words({2})));
  brushes.push_back(Emr(EMR_RECTANGLE, Words({10, 10, 90, 90})));
  std::vector<Bytes> old;
  for (int i = 0; i < 20000; ++i) old.push_back(Wmr(0x02FC, {BS_SOLID, uint16_t(i), 0, 0}));
  const std::string emf = Temp.File("kwasten.emf"), wmf = Temp.File("kwasten.wmf"), plain = Temp.File("plain.emf");
  WriteFile(emf, EmfFile(brushes));
  WriteFile(wmf, WmfFile(old, 100, 1));
  WriteFile(plain, EmfFile({Emr(EMR_RECTANGLE, Words({10, 10, 90, 90}))}));
  Outcome first;
  LoadAsPreview(plain, first);
  ASSERT_EQ(first.kind, "shown") << first.message;
  const int64_t before = GdiObjectsInUse();
  for (int view = 0; view < 10; ++view) {
    for (const std::string& path : {emf, wmf}) {
      Outcome got;
      LoadAsPreview(path, got);
      ASSERT_EQ(got.kind, "shown") << path << ": " << got.message;
    }
  }
  const int64_t after = GdiObjectsInUse();
  std::printf("GDI objects in use: %lld before, %lld after 20 views\n", static_cast<long long>(before),
              static_cast<long long>(after));
  EXPECT_LE(after, before + 16);
  Outcome later;
  LoadAsPreview(plain, later);
  EXPECT_EQ(later.kind, "shown") << later.message;
  // The last brush made at the number is the one drawn with.
  EXPECT_EQ(uint32_t(later.picture.ScanLine(50)[50]) & 0xFFFFFF, 0xFF0000u);
}

// The preview tells why it does not show a metafile: the loader's reason
// after its own line.
TEST_F(PreviewTest, ARefusedMetafileShowsTheLoadersReason) {
  WriteFile(Temp.File("kaart.emf"), EmfFile({PolyTextOut(200, ETO_PDY, 0, 0)}));
  MaterialRows({"kaart.emf"});
  SelectMaterial(0);
  ShowMaterial();
  const std::string caption = Pane->NaamLabel()->Caption();
  EXPECT_EQ(caption.rfind("  kan bestand niet laden, niet zichtbaar in viewer - Metabestand ongeldig: record 4 ", 0),
            0u)
      << caption;
  EXPECT_NE(caption.find("tekenafstanden"), std::string::npos) << caption;
}

// Every kind of enhanced record (and kinds no program writes), each of
// its first 32 fields set in turn to 0, the record's end, beyond it, -1,
// the most negative and the largest value; every Windows function alike
// for its first 12 parameters. Each is shown or refused with a reason.
// In four parts side by side: the enhanced kinds 1-61, the enhanced kinds
// from 62 on, and each half of the Windows functions.
class MetafileGeneratorTest : public PreviewTest, public ::testing::WithParamInterface<int> {};

TEST_P(MetafileGeneratorTest, EveryFieldOfEveryRecordKindAtHostileValues) {
  const int part = GetParam();
  const std::string path = Temp.File("gen.emf"), oldPath = Temp.File("gen.wmf");
  int64_t loads = 0, shown = 0;
  // One picture for all the mutants (each is drawn as into a new one): a
  // picture's memory made and given back for each cost more than its load.
  Outcome got;
  std::vector<uint32_t> kinds;
  if (part == 0)
    for (uint32_t t = 1; t <= 61; ++t) kinds.push_back(t);
  if (part == 1) {
    for (uint32_t t = 62; t <= 123; ++t) kinds.push_back(t);
    kinds.push_back(0x7FFFFFFF);
  }
  for (uint32_t type : kinds) {
    // The record: a bitmap where the kind holds one (its header at the
    // end of the fixed part), 1 elsewhere (object numbers, counts, sides).
    uint32_t fixed = 0, infoField = 0, usageField = 0;
    switch (type) {
      case EMR_BITBLT: fixed = 100, infoField = 84, usageField = 80; break;
      case EMR_STRETCHBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: fixed = 108, infoField = 84, usageField = 80; break;
      case EMR_MASKBLT: fixed = 128, infoField = 84, usageField = 80; break;
      case EMR_PLGBLT: fixed = 140, infoField = 96, usageField = 92; break;
      case EMR_SETDIBITSTODEVICE: fixed = 76, infoField = 48, usageField = 64; break;
      case EMR_STRETCHDIBITS: fixed = 80, infoField = 48, usageField = 64; break;
      case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: fixed = 32, infoField = 16, usageField = 12; break;
      default: break;
    }
    const uint32_t plainSize = type == EMR_CREATECOLORSPACE ? 344 : type == 122 ? 612 : 136;
    Bytes record(plainSize, 0);
    for (size_t at = 8; at + 4 <= record.size(); at += 4) Set32(record, at, 1);
    Set32(record, 0, type);
    if (fixed) {
      Bytes dib = type == EMR_CREATEMONOBRUSH ? Words({40, 2, 2, 0x10001, 0, 0, 0, 0, 2, 0, 0, 0xFFFFFF, 0, 0})
                                              : Dib24(2, 2);
      const uint32_t infoBytes = type == EMR_CREATEMONOBRUSH ? 48 : 40;
      record.assign(fixed, 0);
      for (size_t at = 8; at + 4 <= record.size(); at += 4) Set32(record, at, 1);
      Set32(record, 0, type);
      record.insert(record.end(), dib.begin(), dib.end());
      Set32(record, infoField, fixed);
      Set32(record, infoField + 4, infoBytes);
      Set32(record, infoField + 8, fixed + infoBytes);
      Set32(record, infoField + 12, uint32_t(dib.size()) - infoBytes);
      Set32(record, usageField, DIB_RGB_COLORS);
    }
    Set32(record, 4, uint32_t(record.size()));
    // Where a mutant ends the process, the last kind named is its kind.
    std::printf("record type %u\n", type);
    std::fflush(stdout);
    const uint32_t end = uint32_t(record.size());
    const uint32_t hostile[] = {0, end, end + 4, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
    const size_t fields = std::min<size_t>(32, (record.size() - 8) / 4);
    for (size_t f = 0; f <= fields; ++f) {
      for (uint32_t value : hostile) {
        Bytes mutant = record;
        if (f < fields) Set32(mutant, 8 + 4 * f, value);
        WriteFile(path, EmfFile({mutant}));
        LoadAsPreview(path, got);
        ++loads;
        shown += got.kind == "shown";
        ASSERT_NE(got.kind, "failed") << "type " << type << " field " << f << " = " << value << ": " << got.message;
        if (f == fields) break;
      }
    }
  }
  const uint16_t functions[] = {
      0x0201, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0209, 0x020A, 0x020B, 0x020C, 0x020D,
      0x020E, 0x020F, 0x0410, 0x0211, 0x0412, 0x0213, 0x0214, 0x0415, 0x0416, 0x0817, 0x0418, 0x0419, 0x081A,
      0x041B, 0x061C, 0x061D, 0x001E, 0x041F, 0x0220, 0x0521, 0x0922, 0x0B23, 0x0324, 0x0325, 0x0626, 0x0127,
      0x0228, 0x0429, 0x012A, 0x012B, 0x012C, 0x012D, 0x012E, 0x0830, 0x0231, 0x0A32, 0x0D33, 0x0234, 0x0035,
      0x0436, 0x0037, 0x0538, 0x0139, 0x0940, 0x0B41, 0x0142, 0x0F43, 0x0548, 0x0149, 0x01F0, 0x00F7, 0x01F9,
      0x02FA, 0x02FB, 0x02FC, 0x06FF, 0x0000 + 0x4000};
  const size_t functionCount = sizeof(functions) / sizeof(functions[0]);
  for (size_t index = 0; index < functionCount; ++index) {
    if (part != (index < functionCount / 2 ? 2 : 3)) continue;
    const uint16_t function = functions[index];
    uint32_t dibAt = 0;
    switch (function) {
      case 0x0940: dibAt = 22; break;
      case 0x0B41: dibAt = 26; break;
      case 0x0F43: dibAt = 28; break;
      case 0x0D33: dibAt = 24; break;
      case 0x0142: dibAt = 10; break;
      default: break;
    }
    Bytes record(6 + 24, 0);
    for (size_t at = 6; at + 2 <= record.size(); at += 2) record[at] = 1;
    if (dibAt) {
      record.resize(dibAt);
      const Bytes dib = Dib24(2, 2);
      record.insert(record.end(), dib.begin(), dib.end());
    }
    record[4] = uint8_t(function), record[5] = uint8_t(function >> 8);
    std::printf("function 0x%04X\n", function);
    std::fflush(stdout);
    Set32(record, 0, uint32_t(record.size() / 2));
    const uint16_t words = uint16_t(record.size() / 2);
    const uint16_t hostile[] = {0, words, uint16_t(words + 2), 0xFFFF, 0x8000, 0x7FFF};
    for (size_t f = 0; f <= 12; ++f) {
      for (uint16_t value : hostile) {
        Bytes mutant = record;
        if (f < 12) mutant[6 + 2 * f] = uint8_t(value), mutant[7 + 2 * f] = uint8_t(value >> 8);
        WriteFile(oldPath, WmfFile({mutant}));
        LoadAsPreview(oldPath, got);
        ++loads;
        shown += got.kind == "shown";
        ASSERT_NE(got.kind, "failed") << "function " << function << " parameter " << f << " = " << value << ": "
                                      << got.message;
        if (f == 12) break;
      }
    }
  }
  std::printf("%lld metafiles loaded, %lld shown\n", static_cast<long long>(loads), static_cast<long long>(shown));
  // The generator reaches the playback: most mutants are sound enough to
  // show.
  EXPECT_GT(shown, loads / 4);
}

INSTANTIATE_TEST_SUITE_P(Part, MetafileGeneratorTest, ::testing::Values(0, 1, 2, 3));

}  // namespace metafile_fields_test
