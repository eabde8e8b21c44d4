// Walks a metafile's records and checks each against its own bytes before
// the system plays any of them.
#include "framework/graphics/MetafileRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"

namespace kelnor {

namespace {

// Pictures inside a record are made whole by the system before they are
// drawn (a run-length one expanded, any converted to the target's pixels,
// at some ten bytes a pixel while it is stretched); a few bytes can declare
// any size. Pictures inside real metafiles are screen captures and scans of
// a page at most (an A3 page at 300 dpi is 17.4 megapixels).
constexpr int64_t kMaxDibPixels = int64_t(24) << 20;
// A scan placed in a drawing (a map scanned at 600 dpi: an A1 sheet is
// 277 megapixels) is beyond that: a picture of plain pixels that a stretch
// draws, the playback reduces itself to about the size it is drawn at
// before the system sees any of it, reading each pixel once. Its bound is
// the one on the scans the preview decodes (an A0 sheet at 500 dpi).
constexpr int64_t kMaxPlacedPicturePixels = 400000000;

// The fields of a stretched picture that say whether the playback reduces
// it itself: a picture beyond what the system is asked to make whole, of
// plain pixels with colours of its own (in a depth the reduction reads),
// drawn from a box within it.
struct TPlacedPicture {
  int64_t width = 0, lines = 0;
  uint32_t headerSize = 0, bitCount = 0, compression = BI_RGB, usage = DIB_RGB_COLORS;
  int64_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
};

bool ReducedWhenPlayed(const TPlacedPicture& p) {
  const bool depth =
      p.bitCount == 1 || p.bitCount == 4 || p.bitCount == 8 || p.bitCount == 16 || p.bitCount == 24 || p.bitCount == 32;
  return p.headerSize >= 40 && p.usage == DIB_RGB_COLORS && p.compression == BI_RGB && depth &&
         p.width * p.lines > kMaxDibPixels && p.xSrc >= 0 && p.ySrc >= 0 && p.cxSrc > 0 && p.cySrc > 0 &&
         p.xSrc + p.cxSrc <= p.width && p.ySrc + p.cySrc <= p.lines;
}

// A brush the system makes from a style and a hatch as the record gives
// them: a solid, hollow or hatched one (the system reads a pattern style's
// hatch as the address or handle of a bitmap, and indexes its six hatches
// by the hatch).
bool BrushStyleSound(uint32_t style, uint32_t hatch) {
  return style == BS_SOLID || style == BS_NULL || (style == BS_HATCHED && hatch <= HS_DIAGCROSS);
}

// Record types the system's headers leave out.
constexpr uint32_t kEmrDrawEscape = 105, kEmrExtEscape = 106, kEmrSmallTextOut = 108, kEmrForceUfiMapping = 109,
                   kEmrNamedEscape = 110, kEmrSetLinkedUfis = 119, kEmrSetTextJustification = 120;

// One record of a metafile and where it stands, for the checks and their
// message.
class TRecord {
 public:
  TRecord(const uint8_t* p, uint32_t size, int64_t index, uint32_t type, bool enhanced)
      : p_(p), size_(size), index_(index), type_(type), enhanced_(enhanced) {}

  uint32_t Size() const { return size_; }
  uint32_t U32(uint32_t at) const {
    Need(uint64_t(at) + 4);
    return p_[at] | (p_[at + 1] << 8) | (p_[at + 2] << 16) | (uint32_t(p_[at + 3]) << 24);
  }
  int32_t S32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
  uint16_t U16(uint32_t at) const {
    Need(uint64_t(at) + 2);
    return static_cast<uint16_t>(p_[at] | (p_[at + 1] << 8));
  }
  int16_t S16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
  uint8_t U8(uint32_t at) const {
    Need(uint64_t(at) + 1);
    return p_[at];
  }

  // The record holds at least `end` bytes.
  void Need(uint64_t end) const {
    if (end > size_) Fail("is " + std::to_string(size_) + " bytes, te kort voor zijn velden");
  }
  // count items of itemBytes each from offset at lie within the record.
  void Holds(uint64_t at, uint64_t count, uint64_t itemBytes, const char* what) const {
    // count < 2^32 and itemBytes small: no overflow in 64 bits.
    if (at > size_ || count * itemBytes > size_ - at)
      Fail("noemt " + std::to_string(count) + " " + what + " vanaf byte " + std::to_string(at) +
           ", voorbij zijn " + std::to_string(size_) + " bytes");
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw EGraphicRefused("Metabestand ongeldig: record " + std::to_string(index_) + " (" +
                          (enhanced_ ? "type " + std::to_string(type_) : "functie 0x" + Hex(type_)) + ") " +
                          why);
  }

 private:
  static std::string Hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
    return s;
  }
  const uint8_t* p_;
  uint32_t size_;
  int64_t index_;
  uint32_t type_;
  bool enhanced_;
};

// What a record lets its bitmap be, as the system's playback of it reads
// and makes it.
struct TDibRules {
  bool paletteIndices = false;  // colours are two-byte palette indices
  int64_t rows = -1;            // rows the record draws (-1: all of them)
  // Run-length pixels: the playback expands them (StretchDIBits and
  // SetDIBitsToDevice do; a bitmap made as a section gets no bits of them).
  bool packed = false;
  // Pixels that follow the header to the record's end (an old-style
  // record's, bitsAt 0) may have padding after them.
  bool toRecordEnd = false;
  // The colour table lies within the header's bytes: the playback copies
  // those and the pixels into one block of its own.
  bool tableInInfo = false;
  bool monochrome = false;  // one bit a pixel (a mono brush's rows are read so)
  uint32_t usage = DIB_RGB_COLORS;  // the record's word for its colours' use
  // The playback makes a bitmap section of it and copies the pixels in.
  bool section = false;
  // A stretch's source box (x, y, cx, cy): a picture of plain pixels the
  // playback may reduce itself.
  bool stretched = false;
  int64_t source[4] = {};
};

// A device-independent bitmap inside a record: its header (infoBytes from
// infoAt) and its pixels (bitsBytes from bitsAt), both within the record;
// the colour table and the pixels the system reads (rows of the declared
// width and bit count; `rows` of them when the record names fewer than the
// header; the packed size the header gives, expanded to at most
// kMaxDibPixels) within the record too.
void CheckDib(const TRecord& r, uint64_t infoAt, uint64_t infoBytes, uint64_t bitsAt, uint64_t bitsBytes,
              const TDibRules& rules) {
  r.Holds(infoAt, infoBytes, 1, "bytes bitmapkop");
  if (infoBytes < 12) r.Fail("heeft een bitmapkop van " + std::to_string(infoBytes) + " bytes");
  const uint32_t at = static_cast<uint32_t>(infoAt);
  const uint32_t headerSize = r.U32(at);
  int64_t width, height;
  uint32_t bitCount, compression = BI_RGB, used = 0, image = 0;
  if (headerSize == 12) {
    width = r.U16(at + 4);
    height = r.S16(at + 6);
    bitCount = r.U16(at + 10);
  } else {
    if (headerSize < 40 || headerSize > infoBytes)
      r.Fail("heeft een bitmapkop van " + std::to_string(headerSize) + " bytes");
    width = r.S32(at + 4);
    height = r.S32(at + 8);
    if (r.U16(at + 12) != 1) r.Fail("heeft een bitmap van " + std::to_string(r.U16(at + 12)) + " vlakken");
    bitCount = r.U16(at + 14);
    compression = r.U32(at + 16);
    image = r.U32(at + 20);
    used = r.U32(at + 32);
  }
  const bool runLength = compression == BI_RLE8 || compression == BI_RLE4;
  // A compression the system draws only to a printer (JPEG, PNG) is kept
  // but not played; a run-length one holds as many bits as it says.
  const bool foreign = compression == BI_JPEG || compression == BI_PNG;
  const bool depthFits =
      compression == BI_RGB ? (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
                               bitCount == 32)
      : compression == BI_BITFIELDS ? (bitCount == 16 || bitCount == 32)
      : compression == BI_RLE8 ? bitCount == 8
      : compression == BI_RLE4 ? bitCount == 4
      : foreign;
  if (width < 0 || !depthFits)
    r.Fail("heeft een bitmap van " + std::to_string(width) + " pixels breed met " + std::to_string(bitCount) +
           " bits per pixel (compressie " + std::to_string(compression) + ")");
  // A section is made of plain pixels only: of others (masks that may
  // say nothing, packed pixels) the system may make none.
  if (rules.section && compression != BI_RGB)
    r.Fail("heeft een bitmap in compressie " + std::to_string(compression) + ", die dit record niet tekent");
  if (rules.monochrome && (bitCount != 1 || compression != BI_RGB))
    r.Fail("heeft een penseelbitmap van " + std::to_string(bitCount) + " bits per pixel");
  const int64_t lines = height < 0 ? -height : height;
  // The system makes the whole picture (expands it, converts it to the
  // target's pixels): its memory is bounded here, not by the file. One the
  // playback reduces first has its own bound.
  const bool reduced =
      rules.stretched && ReducedWhenPlayed({width, lines, headerSize, bitCount, compression, rules.usage,
                                            rules.source[0], rules.source[1], rules.source[2], rules.source[3]});
  if (width * lines > (reduced ? kMaxPlacedPicturePixels : kMaxDibPixels))
    r.Fail("heeft een bitmap van " + std::to_string(width) + " x " + std::to_string(lines) + " pixels");
  // The colour table: the colours used (at most all a depth of 8 bits or
  // less has), or all of them; three masks for bit fields.
  uint64_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
  if (used && (bitCount > 8 || used < colours)) colours = used;
  if (bitCount > 8 && used == 0 && compression == BI_BITFIELDS && headerSize == 40) colours = 3;
  const uint64_t entryBytes = rules.paletteIndices ? 2 : headerSize == 12 ? 3 : 4;
  r.Holds(infoAt + headerSize, colours, entryBytes, "kleuren");
  if (rules.tableInInfo && headerSize + colours * entryBytes > infoBytes)
    r.Fail("heeft een bitmapkop van " + std::to_string(infoBytes) + " bytes voor " + std::to_string(colours) +
           " kleuren");
  if (rules.toRecordEnd) {
    bitsAt = infoAt + headerSize + colours * entryBytes;
    bitsBytes = r.Size() - bitsAt;
  }
  r.Holds(bitsAt, bitsBytes, 1, "bytes bitmappixels");
  if (compression == BI_RGB || compression == BI_BITFIELDS) {
    const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    const uint64_t read = uint64_t(rules.rows >= 0 && rules.rows < lines ? rules.rows : lines);
    if (stride * read > bitsBytes)
      r.Fail("heeft een bitmap van " + std::to_string(width) + " x " + std::to_string(lines) + " pixels in " +
             std::to_string(bitsBytes) + " bytes");
    // Nor more pixel bytes than the bitmap holds: the system copies them
    // into a bitmap of the header's size.
    if (!rules.toRecordEnd && bitsBytes > stride * uint64_t(lines))
      r.Fail("heeft " + std::to_string(bitsBytes) + " bytes pixels voor een bitmap van " + std::to_string(width) +
             " x " + std::to_string(lines) + " pixels");
    return;
  }
  // Packed: the system reads the packed size the header gives, from its
  // first row at the bottom (a run-length picture has no top-down form),
  // and only where the record's playback expands it.
  if (!rules.packed && runLength) r.Fail("heeft een gepakte bitmap, die dit record niet tekent");
  if (!rules.packed && foreign) r.Fail("heeft een bitmap in compressie " + std::to_string(compression));
  if (image == 0 || image > bitsBytes)
    r.Fail("heeft een gepakte bitmap van " + std::to_string(image) + " bytes in " + std::to_string(bitsBytes) +
           " bytes");
  if (runLength && height < 0) r.Fail("heeft een gepakte bitmap van boven naar beneden");
}

// The rules of a bitmap whose record says `usage` of its colours (and
// whose playback makes a bitmap section of it).
TDibRules Used(uint32_t usage, bool section = false) {
  TDibRules rules;
  rules.paletteIndices = usage == DIB_PAL_COLORS;
  rules.usage = usage;
  rules.section = section;
  return rules;
}

// A bitmap of an enhanced record, given by offsets from the record's start:
// both lie beyond the record's own fields (fixedEnd), where the format puts
// them; an offset of 0 would make the playback read the record itself as
// the bitmap.
void CheckEnhDib(const TRecord& r, uint32_t fixedEnd, uint32_t infoAt, uint32_t infoBytes, uint32_t bitsAt,
                 uint32_t bitsBytes, TDibRules rules) {
  // The colours' use: the table's colours or palette indices (a mono
  // brush's may say it has none); any other makes the system make no
  // bitmap, where a playback then copies pixels into none.
  if (rules.usage > (rules.monochrome ? 2u : 1u) || (rules.section && rules.usage != DIB_RGB_COLORS))
    r.Fail("noemt kleurgebruik " + std::to_string(rules.usage) + " voor zijn bitmap");
  if (infoAt < fixedEnd || (bitsAt < fixedEnd && !(bitsAt == 0 && bitsBytes == 0)))
    r.Fail("legt zijn bitmap op byte " + std::to_string(infoAt) + " en zijn pixels op byte " +
           std::to_string(bitsAt) + ", binnen zijn eigen " + std::to_string(fixedEnd) + " bytes velden");
  rules.toRecordEnd = false;
  CheckDib(r, infoAt, infoBytes, bitsAt == 0 ? fixedEnd : bitsAt, bitsBytes, rules);
}

// A region's data inside a record: its 32-byte header and its rectangles
// within the bytes the record gives it.
void CheckRegion(const TRecord& r, uint32_t at, uint32_t bytes) {
  r.Holds(at, bytes, 1, "bytes gebied");
  if (bytes == 0) return;
  if (bytes < 32) r.Fail("heeft een gebied van " + std::to_string(bytes) + " bytes");
  const uint32_t count = r.U32(at + 8);
  if (uint64_t(count) * 16 > bytes - 32)
    r.Fail("noemt " + std::to_string(count) + " rechthoeken in een gebied van " + std::to_string(bytes) + " bytes");
}

// An object index of a record: within the table the header declares
// (index 0 is the metafile itself); stock objects have the high bit.
void CheckObject(const TRecord& r, uint32_t index, uint32_t handles, bool stockAllowed) {
  if (stockAllowed && (index & 0x80000000u)) return;
  if (index == 0 || index >= handles)
    r.Fail("noemt object " + std::to_string(index) + " van een tabel van " + std::to_string(handles));
}

// The text of an EMRTEXT at `at`: its characters and spacing within the
// record. The playback reads the spacing from the offset it gives, also
// where that is 0 (the record's own start).
void CheckText(const TRecord& r, uint32_t at, uint32_t charBytes) {
  const uint32_t chars = r.U32(at + 8), stringAt = r.U32(at + 12), options = r.U32(at + 16),
                 dxAt = r.U32(at + 36);
  if (chars == 0) return;
  r.Holds(stringAt, chars, charBytes, "tekens");
  r.Holds(dxAt, chars, (options & ETO_PDY) ? 8 : 4, "tekenafstanden");
}

// The smallest size of each enhanced record of fixed size (0: of its own
// rules, or unknown and left alone by the system).
uint32_t EnhancedFixedSize(uint32_t type) {
  switch (type) {
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_OFFSETCLIPRGN: case EMR_MOVETOEX: case EMR_LINETO: case EMR_RESIZEPALETTE:
    case kEmrForceUfiMapping: case kEmrSetTextJustification:
      return 16;
    case EMR_SETPIXELV: return 20;
    case EMR_SETMAPPERFLAGS: case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR:
    case EMR_RESTOREDC: case EMR_SELECTOBJECT: case EMR_DELETEOBJECT: case EMR_SELECTPALETTE:
    case EMR_SETARCDIRECTION: case EMR_SETMITERLIMIT: case EMR_SELECTCLIPPATH: case EMR_SETICMMODE:
    case EMR_SETCOLORSPACE: case EMR_DELETECOLORSPACE: case EMR_SETLAYOUT:
      return 12;
    case EMR_SETCOLORADJUSTMENT: return 32;
    case EMR_SETMETARGN: case EMR_SAVEDC: case EMR_REALIZEPALETTE: case EMR_BEGINPATH: case EMR_ENDPATH:
    case EMR_CLOSEFIGURE: case EMR_FLATTENPATH: case EMR_WIDENPATH: case EMR_ABORTPATH:
      return 8;
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_EXTFLOODFILL: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH: case EMR_COLORCORRECTPALETTE:
      return 24;
    case EMR_SETWORLDTRANSFORM: case EMR_ROUNDRECT: return 32;
    case EMR_MODIFYWORLDTRANSFORM: return 36;
    case EMR_CREATEPEN: case EMR_ANGLEARC: return 28;
    case EMR_CREATEBRUSHINDIRECT: return 24;
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: return 40;
    case EMR_EXTCREATEFONTINDIRECTW: return 104;
    case EMR_CREATECOLORSPACE: return 340;
    case EMR_PIXELFORMAT: return 48;
    default: return 0;
  }
}

bool EnhancedPaints(uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETPIXELV: case EMR_ANGLEARC: case EMR_ELLIPSE:
    case EMR_RECTANGLE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_EXTFLOODFILL:
    case EMR_LINETO: case EMR_ARCTO: case EMR_POLYDRAW: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH: case EMR_FILLRGN: case EMR_FRAMERGN: case EMR_INVERTRGN: case EMR_PAINTRGN:
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_PLGBLT: case EMR_SETDIBITSTODEVICE:
    case EMR_STRETCHDIBITS: case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case EMR_POLYBEZIER16: case EMR_POLYGON16:
    case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: case EMR_POLYDRAW16: case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW:
    case kEmrSmallTextOut: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: case EMR_GRADIENTFILL:
      return true;
    default: return false;
  }
}

void CheckEnhancedRecord(const TRecord& r, uint32_t type, uint32_t handles) {
  const uint32_t fixed = EnhancedFixedSize(type);
  if (fixed) r.Need(fixed);
  switch (type) {
    case EMR_HEADER: {
      r.Need(88);
      if (const uint32_t n = r.U32(60)) r.Holds(r.U32(64), n, 2, "tekens beschrijving");
      if (r.Size() >= 100 && r.U32(88) != 0) r.Holds(r.U32(92), r.U32(88), 1, "bytes pixelformaat");
      break;
    }
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
      r.Holds(28, r.U32(24), 8, "punten");
      break;
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      r.Holds(28, r.U32(24), 4, "punten");
      break;
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
      const uint32_t n = r.U32(24);
      r.Holds(28, n, type == EMR_POLYDRAW ? 9 : 5, "punten");
      break;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      const uint32_t polys = r.U32(24), points = r.U32(28);
      r.Holds(32, polys, 4, "figuren");
      uint64_t sum = 0;
      for (uint32_t i = 0; i < polys; ++i) sum += r.U32(32 + 4 * i);
      if (sum > points)
        r.Fail("noemt " + std::to_string(sum) + " punten in figuren, van " + std::to_string(points) + " punten");
      const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
      r.Holds(32 + uint64_t(polys) * 4, points, small ? 4 : 8, "punten");
      break;
    }
    case EMR_EOF: {
      r.Need(20);
      if (const uint32_t n = r.U32(8)) r.Holds(r.U32(12), n, 4, "paletkleuren");
      break;
    }
    case EMR_CREATEPEN: case EMR_CREATEBRUSHINDIRECT: case EMR_EXTCREATEFONTINDIRECTW: case EMR_CREATECOLORSPACE:
      CheckObject(r, r.U32(8), handles, false);
      break;
    case EMR_SELECTOBJECT: case EMR_SELECTPALETTE:
      CheckObject(r, r.U32(8), handles, true);
      break;
    // The system takes a stock object's number only where a record selects
    // one: elsewhere the high bit indexes far beyond the table.
    case EMR_DELETEOBJECT: case EMR_SETCOLORSPACE: case EMR_DELETECOLORSPACE:
      CheckObject(r, r.U32(8), handles, false);
      break;
    case EMR_RESIZEPALETTE: case EMR_COLORCORRECTPALETTE:
      CheckObject(r, r.U32(8), handles, false);
      break;
    case EMR_CREATEPALETTE:
      r.Need(16);
      CheckObject(r, r.U32(8), handles, false);
      r.Holds(16, r.U16(14), 4, "paletkleuren");
      break;
    case EMR_SETPALETTEENTRIES:
      r.Need(20);
      CheckObject(r, r.U32(8), handles, false);
      r.Holds(20, r.U32(16), 4, "paletkleuren");
      break;
    case EMR_GDICOMMENT:
      r.Need(12);
      r.Holds(12, r.U32(8), 1, "bytes commentaar");
      break;
    case EMR_FILLRGN:
      r.Need(32);
      CheckObject(r, r.U32(28), handles, false);
      CheckRegion(r, 32, r.U32(24));
      break;
    case EMR_FRAMERGN:
      r.Need(40);
      CheckObject(r, r.U32(28), handles, false);
      CheckRegion(r, 40, r.U32(24));
      break;
    case EMR_INVERTRGN: case EMR_PAINTRGN:
      r.Need(28);
      CheckRegion(r, 28, r.U32(24));
      break;
    case EMR_EXTSELECTCLIPRGN:
      r.Need(16);
      CheckRegion(r, 16, r.U32(8));
      break;
    case EMR_BITBLT: case EMR_STRETCHBLT: {
      const uint32_t fixed = type == EMR_BITBLT ? 100 : 108;
      r.Need(fixed);
      // Without a bitmap the playback paints the brush's pattern only.
      if (r.U32(84) == 0) {
        if (r.U32(88) || r.U32(92) || r.U32(96)) r.Fail("noemt een bitmap zonder kop");
        break;
      }
      CheckEnhDib(r, fixed, r.U32(84), r.U32(88), r.U32(92), r.U32(96), Used(r.U32(80)));
      break;
    }
    case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
      // The playback makes a bitmap section of the header and copies the
      // pixels into it: a bitmap is always read, and run-length pixels
      // would be copied into bits the system never made.
      r.Need(108);
      CheckEnhDib(r, 108, r.U32(84), r.U32(88), r.U32(92), r.U32(96), Used(r.U32(80), true));
      break;
    case EMR_MASKBLT:
      r.Need(128);
      if (r.U32(84) || r.U32(88))
        CheckEnhDib(r, 128, r.U32(84), r.U32(88), r.U32(92), r.U32(96), Used(r.U32(80)));
      if (r.U32(112) || r.U32(116))
        CheckEnhDib(r, 128, r.U32(112), r.U32(116), r.U32(120), r.U32(124), Used(r.U32(108)));
      break;
    case EMR_PLGBLT:
      r.Need(140);
      if (r.U32(96) || r.U32(100))
        CheckEnhDib(r, 140, r.U32(96), r.U32(100), r.U32(104), r.U32(108), Used(r.U32(92)));
      if (r.U32(124) || r.U32(128))
        CheckEnhDib(r, 140, r.U32(124), r.U32(128), r.U32(132), r.U32(136), Used(r.U32(120)));
      break;
    case EMR_SETDIBITSTODEVICE: {
      r.Need(76);
      // The system draws the bitmap these give, whatever their sizes say;
      // it expands a run-length one.
      TDibRules rules = Used(r.U32(64));
      rules.rows = r.U32(72);
      rules.packed = true;
      CheckEnhDib(r, 76, r.U32(48), r.U32(52), r.U32(56), r.U32(60), rules);
      break;
    }
    case EMR_STRETCHDIBITS: {
      r.Need(80);
      TDibRules rules = Used(r.U32(64));
      rules.packed = true;
      rules.stretched = true;
      for (int i = 0; i < 4; ++i) rules.source[i] = r.S32(32 + 4 * i);
      CheckEnhDib(r, 80, r.U32(48), r.U32(52), r.U32(56), r.U32(60), rules);
      break;
    }
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: {
      r.Need(32);
      CheckObject(r, r.U32(8), handles, false);
      // The playback joins the header with its colours and the pixels in
      // one block of its own (the brush reads them so); a mono brush's rows
      // are read at one bit a pixel.
      TDibRules rules = Used(r.U32(12));
      rules.tableInInfo = true;
      rules.monochrome = type == EMR_CREATEMONOBRUSH;
      CheckEnhDib(r, 32, r.U32(16), r.U32(20), r.U32(24), r.U32(28), rules);
      break;
    }
    case EMR_EXTCREATEPEN: {
      r.Need(52);
      CheckObject(r, r.U32(8), handles, false);
      const uint32_t entries = r.U32(48);
      r.Holds(52, entries, 4, "streeplengtes");
      if (r.U32(12) || r.U32(16))
        CheckEnhDib(r, 52 + 4 * entries, r.U32(12), r.U32(16), r.U32(20), r.U32(24), {});
      break;
    }
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW:
      r.Need(76);
      CheckText(r, 36, type == EMR_EXTTEXTOUTW ? 2 : 1);
      break;
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
      r.Need(40);
      const uint32_t strings = r.U32(36);
      r.Holds(40, strings, 40, "teksten");
      for (uint32_t i = 0; i < strings; ++i) CheckText(r, 40 + 40 * i, type == EMR_POLYTEXTOUTW ? 2 : 1);
      break;
    }
    case kEmrSmallTextOut: {
      r.Need(36);
      const uint32_t chars = r.U32(16), options = r.U32(20);
      const uint32_t textAt = (options & 0x100) ? 36 : 52;  // without or with its clipping rectangle
      r.Holds(textAt, chars, (options & 0x200) ? 1 : 2, "tekens");
      break;
    }
    case EMR_GRADIENTFILL: {
      r.Need(36);
      const uint32_t vertices = r.U32(24), pieces = r.U32(28), mode = r.U32(32);
      const uint32_t corners = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
      r.Holds(36, vertices, 16, "hoekpunten");
      const uint64_t at = 36 + uint64_t(vertices) * 16;
      r.Holds(at, pieces, 4 * corners, "verloopdelen");
      for (uint64_t i = 0; i < uint64_t(pieces) * corners; ++i)
        if (r.U32(static_cast<uint32_t>(at + 4 * i)) >= vertices)
          r.Fail("noemt hoekpunt " + std::to_string(r.U32(static_cast<uint32_t>(at + 4 * i))) + " van " +
                 std::to_string(vertices));
      break;
    }
    case EMR_GLSRECORD:
      r.Need(12);
      r.Holds(12, r.U32(8), 1, "bytes gegevens");
      break;
    case EMR_GLSBOUNDEDRECORD:
      r.Need(28);
      r.Holds(28, r.U32(24), 1, "bytes gegevens");
      break;
    case kEmrDrawEscape: case kEmrExtEscape:
      r.Need(16);
      r.Holds(16, r.U32(12), 1, "bytes gegevens");
      break;
    case kEmrNamedEscape:
      r.Need(20);
      r.Holds(20, uint64_t(r.U32(12)) + r.U32(16), 1, "bytes gegevens");
      break;
    case EMR_SETICMPROFILEA: case EMR_SETICMPROFILEW:
      r.Need(20);
      r.Holds(20, uint64_t(r.U32(12)) + r.U32(16), 1, "bytes kleurprofiel");
      break;
    case EMR_COLORMATCHTOTARGETW:
      r.Need(24);
      r.Holds(24, uint64_t(r.U32(16)) + r.U32(20), 1, "bytes kleurprofiel");
      break;
    case EMR_CREATECOLORSPACEW:
      r.Need(608);
      CheckObject(r, r.U32(8), handles, false);
      r.Holds(608, r.U32(604), 1, "bytes kleurprofiel");
      break;
    case kEmrSetLinkedUfis:
      r.Need(12);
      r.Holds(12, r.U32(8), 8, "lettertype-aanduidingen");
      break;
    default: break;
  }
}

}  // namespace

namespace {
// Whether the playback hands a walked record to the system (below).
bool HandedToSystem(const uint8_t* record, int64_t savedStates);
}  // namespace

TMetafileWalk WalkEnhMetafile(const uint8_t* data, size_t size) {
  TMetafileWalk walk;
  const auto fail = [&](int64_t index, const std::string& why) {
    throw EGraphicRefused("Metabestand ongeldig: record " + std::to_string(index) + " " + why);
  };
  if (size < 88 || size > 0xFFFFFFFFu) fail(1, "(de kop) is te kort");
  size_t at = 0;
  uint32_t handles = 0;
  int64_t saved = 0;  // states saved and not restored, as the playback keeps them
  for (int64_t index = 1;; ++index) {
    if (size - at < 8) fail(index, "begint " + std::to_string(size - at) + " bytes voor het einde van het bestand");
    const uint32_t type = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint32_t(data[at + 3]) << 24);
    const uint32_t bytes =
        data[at + 4] | (data[at + 5] << 8) | (data[at + 6] << 16) | (uint32_t(data[at + 7]) << 24);
    if (bytes < 8 || bytes % 4 != 0 || bytes > size - at)
      fail(index, "(type " + std::to_string(type) + ") is " + std::to_string(bytes) + " bytes, met " +
                      std::to_string(size - at) + " bytes tot het einde van het bestand");
    if ((index == 1) != (type == EMR_HEADER))
      fail(index, index == 1 ? "is geen kop" : "is een tweede kop");
    const TRecord record(data + at, bytes, index, type, true);
    if (type == EMR_HEADER) {
      record.Need(88);
      handles = record.U16(56);
    }
    CheckEnhancedRecord(record, type, handles);
    if (type == EMR_SAVEDC && ++saved > kMetafileMaxSavedStates)
      fail(index, "bewaart meer dan " + std::to_string(kMetafileMaxSavedStates) + " toestanden tegelijk");
    if (!HandedToSystem(data + at, saved)) {
      if (walk.notPlayed++ == 0) walk.firstNotPlayed = index;
    }
    if (type == EMR_RESTOREDC) {
      // One that names no saved state is not played.
      const int64_t after = SavedStatesAfterRestore(saved, record.S32(8));
      if (after >= 0) saved = after;
    }
    ++walk.records;
    if (EnhancedPaints(type)) ++walk.paints;
    at += bytes;
    // The system's playback goes on to the end of the data, past an end
    // record: so does the walk.
    if (at == size) return walk;
  }
}

// ---- Windows metafiles ---------------------------------------------------------

namespace {

// Windows metafile functions whose parameters the checks below read.
enum TMetaFunction : uint16_t {
  kMetaEof = 0x0000,
  kMetaSetPalEntries = 0x0037,
  kMetaSelectClipRegion = 0x012C,
  kMetaSelectObject = 0x012D,
  kMetaInvertRegion = 0x012A,
  kMetaPaintRegion = 0x012B,
  kMetaDibCreatePatternBrush = 0x0142,
  kMetaDeleteObject = 0x01F0,
  kMetaCreatePatternBrush = 0x01F9,
  kMetaCreatePalette = 0x00F7,
  kMetaFillRegion = 0x0228,
  kMetaSelectPalette = 0x0234,
  kMetaCreatePenIndirect = 0x02FA,
  kMetaCreateFontIndirect = 0x02FB,
  kMetaCreateBrushIndirect = 0x02FC,
  kMetaPolygon = 0x0324,
  kMetaPolyline = 0x0325,
  kMetaFrameRegion = 0x0429,
  kMetaAnimatePalette = 0x0436,
  kMetaTextOut = 0x0521,
  kMetaPolyPolygon = 0x0538,
  kMetaExtFloodFill = 0x0548,
  kMetaFloodFill = 0x0419,
  kMetaEscape = 0x0626,
  kMetaCreateRegion = 0x06FF,
  kMetaBitBlt = 0x0922,
  kMetaDibBitBlt = 0x0940,
  kMetaExtTextOut = 0x0A32,
  kMetaStretchBlt = 0x0B23,
  kMetaDibStretchBlt = 0x0B41,
  kMetaSetDibToDev = 0x0D33,
  kMetaStretchDib = 0x0F43,
};

// An old device-dependent bitmap inside a record (width, height, bytes a
// row, planes, bits a pixel, one word each from `at`, its rows from
// bitsAt), as the system reads it.
void CheckOldBitmap(const TRecord& r, uint32_t at, uint32_t bitsAt) {
  const uint64_t width = r.U16(at), height = r.U16(at + 2), planes = r.U16(at + 6), bits = r.U16(at + 8);
  if (planes > 1 || bits > 32) r.Fail("heeft een bitmap van " + std::to_string(planes * bits) + " bits per pixel");
  const uint64_t stride = (width * bits + 15) / 16 * 2;
  r.Holds(bitsAt, height, stride, "bytes bitmaprijen");
}

// The bitmap of an old-style record: its pixels follow its header to the
// record's end; the system expands run-length ones where it draws them.
TDibRules PackedToRecordEnd(bool paletteIndices) {
  TDibRules rules;
  rules.paletteIndices = paletteIndices;
  rules.packed = true;
  rules.toRecordEnd = true;
  return rules;
}

bool WinPaints(uint16_t function) {
  switch (function) {
    case kMetaPolygon: case kMetaPolyline: case kMetaPolyPolygon: case kMetaTextOut: case kMetaExtTextOut:
    case kMetaExtFloodFill: case kMetaFloodFill: case kMetaBitBlt: case kMetaDibBitBlt: case kMetaStretchBlt:
    case kMetaDibStretchBlt: case kMetaSetDibToDev: case kMetaStretchDib: case kMetaFillRegion:
    case kMetaFrameRegion: case kMetaInvertRegion: case kMetaPaintRegion:
    case 0x0213: case 0x0418: case 0x041B: case 0x061C: case 0x061D: case 0x0817: case 0x081A: case 0x0830:
    case 0x041F:  // line, ellipse, rectangle, round rectangle, pattern fill, arc, pie, chord, pixel
      return true;
    default: return false;
  }
}

void CheckWinRecord(const TRecord& r, uint16_t function, uint32_t objects) {
  // Parameters are words from byte 6 on; p(i) is the i-th.
  const auto p = [&](uint32_t i) { return r.U16(6 + 2 * i); };
  const auto object = [&](uint32_t i) {
    if (p(i) >= objects)
      r.Fail("noemt object " + std::to_string(p(i)) + " van een tabel van " + std::to_string(objects));
  };
  switch (function) {
    case kMetaPolygon: case kMetaPolyline:
      r.Holds(8, p(0), 4, "punten");
      break;
    case kMetaPolyPolygon: {
      const uint32_t polys = p(0);
      r.Holds(8, polys, 2, "figuren");
      uint64_t points = 0;
      for (uint32_t i = 0; i < polys; ++i) points += p(1 + i);
      r.Holds(8 + 2 * uint64_t(polys), points, 4, "punten");
      break;
    }
    case kMetaTextOut: {
      const uint32_t chars = p(0);
      r.Holds(8, (chars + 1) / 2 * 2 + 4, 1, "bytes tekst en plaats");
      break;
    }
    case kMetaExtTextOut: {
      const uint32_t chars = p(2), options = p(3);
      const uint32_t textAt = 14 + ((options & (ETO_OPAQUE | ETO_CLIPPED)) ? 8 : 0);
      r.Holds(textAt, chars, 1, "tekens");
      break;
    }
    case kMetaCreatePalette:
      r.Holds(10, p(1), 4, "paletkleuren");
      break;
    case kMetaSetPalEntries: case kMetaAnimatePalette:
      r.Holds(10, p(1), 4, "paletkleuren");
      break;
    case kMetaEscape:
      r.Holds(10, p(1), 1, "bytes gegevens");
      break;
    case kMetaCreateFontIndirect: {
      // The face name follows the 18 bytes of the font, at most 32 bytes
      // to its end.
      r.Need(24);
      uint32_t i = 24;
      while (i < r.Size() && i < 24 + 32 && r.U8(i) != 0) ++i;
      if (i == r.Size() && i < 24 + 32) r.Fail("heeft een lettertypenaam voorbij zijn " + std::to_string(r.Size()) + " bytes");
      break;
    }
    case kMetaCreatePenIndirect: r.Need(16); break;
    case kMetaCreateBrushIndirect: r.Need(14); break;
    case kMetaCreateRegion: {
      // Scans of a count, a top, a bottom, count sides and the count again.
      r.Need(28);
      uint64_t at = 28;
      const uint32_t scans = p(5);
      for (uint32_t i = 0; i < scans; ++i) {
        r.Holds(at, 4, 2, "woorden gebiedsregels");
        const uint32_t count = r.U16(static_cast<uint32_t>(at));
        r.Holds(at, uint64_t(count) + 4, 2, "woorden gebiedsregels");
        at += (uint64_t(count) + 4) * 2;
      }
      break;
    }
    case kMetaSelectObject: case kMetaDeleteObject: case kMetaSelectPalette: case kMetaSelectClipRegion:
    case kMetaInvertRegion: case kMetaPaintRegion:
      object(0);
      break;
    case kMetaFillRegion: case kMetaFrameRegion:
      object(0);
      object(1);
      break;
    case kMetaDibBitBlt:
      if (r.Size() > 24) {
        CheckDib(r, 22, r.Size() - 22, 0, 0, PackedToRecordEnd(false));
      } else {
        r.Need(22);
      }
      break;
    case kMetaDibStretchBlt:
      if (r.Size() > 28) {
        CheckDib(r, 26, r.Size() - 26, 0, 0, PackedToRecordEnd(false));
      } else {
        r.Need(28);
      }
      break;
    case kMetaStretchDib:
      r.Need(28);
      CheckDib(r, 28, r.Size() - 28, 0, 0, PackedToRecordEnd(p(2) == DIB_PAL_COLORS));
      break;
    case kMetaSetDibToDev: {
      r.Need(24);
      TDibRules rules = PackedToRecordEnd(p(0) == DIB_PAL_COLORS);
      rules.rows = p(1);
      CheckDib(r, 24, r.Size() - 24, 0, 0, rules);
      break;
    }
    case kMetaDibCreatePatternBrush: {
      r.Need(10);
      TDibRules rules;
      rules.paletteIndices = p(1) == DIB_PAL_COLORS;
      rules.toRecordEnd = true;
      CheckDib(r, 10, r.Size() - 10, 0, 0, rules);
      break;
    }
    case kMetaBitBlt:
      r.Need(6 + 2 * 12);
      CheckOldBitmap(r, 6 + 2 * 7, 6 + 2 * 12);
      break;
    case kMetaStretchBlt:
      r.Need(6 + 2 * 15);
      CheckOldBitmap(r, 6 + 2 * 10, 6 + 2 * 15);
      break;
    case kMetaCreatePatternBrush:
      // A device-dependent bitmap of 14 bytes and 18 bytes of padding, then its rows.
      r.Need(6 + 32);
      CheckOldBitmap(r, 6 + 2, 6 + 32);
      break;
    default:
      // A record of fixed parameters: as many words as the high byte of
      // its function number says.
      r.Need(6 + 2 * uint64_t(function >> 8));
      break;
  }
}

}  // namespace

namespace {

// Functions the system's conversion of a Windows metafile plays: those
// real drawing programs write, each checked by the walk in every parameter
// the conversion reads. Others (the palette calls, whose numbers the
// conversion reads from beyond their parameters; the region frame, whose
// sizes it takes for object numbers; escapes) are left out.
bool OnWinPlayList(uint16_t function) {
  switch (function) {
    case 0x0201: case 0x0102: case 0x0103: case 0x0104: case 0x0105: case 0x0106: case 0x0107: case 0x0108:
    case 0x0209: case 0x020A: case 0x020B: case 0x020C: case 0x020D: case 0x020E: case 0x020F: case 0x0410:
    case 0x0211: case 0x0412: case 0x0213: case 0x0214: case 0x0415: case 0x0416: case 0x0817: case 0x0418:
    case 0x0419: case 0x081A: case 0x041B: case 0x061C: case 0x061D: case 0x001E: case 0x041F: case 0x0220:
    case 0x0521: case 0x0922: case 0x0B23: case 0x0324: case 0x0325: case 0x0127: case 0x0228: case 0x012A:
    case 0x012B: case 0x012C: case 0x012D: case 0x012E: case 0x0830: case 0x0231: case 0x0A32: case 0x0D33:
    case 0x0538: case 0x0940: case 0x0B41: case 0x0142: case 0x0F43: case 0x0548: case 0x01F0: case 0x00F7:
    case 0x01F9: case 0x02FA: case 0x02FB: case 0x02FC: case 0x06FF:
      return true;
    default: return false;
  }
}

// Functions that make an object: it takes the first free number.
bool WinMakesObject(uint16_t function) {
  switch (function) {
    case 0x00F7: case 0x01F9: case 0x02FA: case 0x02FB: case 0x02FC: case 0x06FF: case 0x0142:
      return true;
    default: return false;
  }
}

// Where the bitmap of a function's record starts, 0 for none.
uint32_t WinDibAt(uint16_t function, uint32_t size) {
  switch (function) {
    case kMetaDibBitBlt: return size > 24 ? 22 : 0;
    case kMetaDibStretchBlt: return size > 28 ? 26 : 0;
    case kMetaStretchDib: return 28;
    case kMetaSetDibToDev: return 24;
    case kMetaDibCreatePatternBrush: return 10;
    default: return 0;
  }
}

void AppendLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

TMetafileWalk WalkWinMetafile(const uint8_t* data, size_t size, std::vector<uint8_t>* playable) {
  TMetafileWalk walk;
  const auto fail = [&](int64_t index, const std::string& why) {
    throw EGraphicRefused("Metabestand ongeldig: record " + std::to_string(index) + " " + why);
  };
  if (size < 18 || size > 0xFFFFFFFFu) fail(1, "(de kop) is te kort");
  const uint32_t objects = data[10] | (data[11] << 8);
  // The numbers the conversion's objects hold, as it hands them out.
  std::vector<bool> used(objects, false);
  int64_t saved = 0;
  if (playable) playable->assign(data, data + 18);
  uint32_t longest = 3;
  // A record the conversion plays (a copy of it, changed where it says).
  const auto keep = [&](const uint8_t* record, size_t bytes) {
    if (!playable) return;
    playable->insert(playable->end(), record, record + bytes);
    longest = std::max<uint32_t>(longest, uint32_t(bytes / 2));
  };
  // An object made in the place of one not played, so that the numbers of
  // later objects stay as the file made them: a hollow brush.
  const auto placeholder = [&](uint16_t function) {
    static const uint8_t hollow[14] = {7, 0, 0, 0, 0xFC, 0x02, BS_NULL, 0, 0, 0, 0, 0, 0, 0};
    keep(hollow, sizeof hollow);
    ++walk.skipped;
    NoteMetafileKind(walk.skippedKinds, function);
  };
  const auto finish = [&]() {
    if (!playable) return;
    std::vector<uint8_t>& out = *playable;
    AppendLe32(out, 6, uint32_t(out.size() / 2));
    AppendLe32(out, 12, longest);
  };
  size_t at = 18;
  for (int64_t index = 1;; ++index) {
    if (size - at < 6) fail(index, "begint " + std::to_string(size - at) + " bytes voor het einde van het bestand");
    const uint64_t words =
        data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint64_t(data[at + 3]) << 24);
    const uint16_t function = static_cast<uint16_t>(data[at + 4] | (data[at + 5] << 8));
    if (words < 3 || words * 2 > size - at)
      fail(index, "(functie " + std::to_string(function) + ") is " + std::to_string(words * 2) + " bytes, met " +
                      std::to_string(size - at) + " bytes tot het einde van het bestand");
    const uint32_t bytes = static_cast<uint32_t>(words * 2);
    const TRecord record(data + at, bytes, index, function, false);
    ++walk.records;
    // The system's playback stops at the end record.
    if (function == kMetaEof) {
      keep(data + at, 6);
      finish();
      return walk;
    }
    CheckWinRecord(record, function, objects);
    if (function == 0x001E && ++saved > kMetafileMaxSavedStates)
      fail(index, "bewaart meer dan " + std::to_string(kMetafileMaxSavedStates) + " toestanden tegelijk");
    if (WinPaints(function)) ++walk.paints;
    const auto param = [&](uint32_t i) { return record.U16(6 + 2 * i); };
    bool played = OnWinPlayList(function);
    if (played) {
      switch (function) {
        case 0x0127: {  // a restore: of a state the file saved
          const int64_t after = SavedStatesAfterRestore(saved, int16_t(param(0)));
          played = after >= 0;
          if (played) saved = after;
          break;
        }
        case 0x0410: case 0x0412:  // scaled extents: no ratio of 0
          record.Need(14);
          played = param(0) && param(1) && param(2) && param(3);
          break;
        case kMetaCreateBrushIndirect:
          played = BrushStyleSound(param(0), param(3));
          break;
        case kMetaStretchDib: case kMetaSetDibToDev: case kMetaDibCreatePatternBrush:
          // The conversion writes palette indices as the system's records
          // cannot hold them (two bytes a colour, its records four-byte
          // aligned).
          played = param(function == kMetaStretchDib ? 2 : function == kMetaSetDibToDev ? 0 : 1) != DIB_PAL_COLORS;
          break;
        default: break;
      }
    }
    if (function == kMetaDeleteObject) {
      if (param(0) < objects) used[param(0)] = false;
    }
    if (WinMakesObject(function)) {
      const auto free = std::find(used.begin(), used.end(), false);
      if (free == used.end()) {
        // The table is full: the system would make the object and lose it.
        ++walk.skipped;
        NoteMetafileKind(walk.skippedKinds, function);
      } else {
        *free = true;
        if (played) {
          keep(data + at, bytes);
        } else {
          placeholder(function);
        }
      }
    } else if (!played) {
      ++walk.skipped;
      NoteMetafileKind(walk.skippedKinds, function);
    } else if (const uint32_t dib = WinDibAt(function, bytes); dib && record.U32(dib) >= 40 &&
                                                                  (record.U32(dib + 16) == BI_RLE8 ||
                                                                   record.U32(dib + 16) == BI_RLE4) &&
                                                                  record.U32(dib + 20) % 4 != 0) {
      // Run-length pixels are copied into a record of the system's whose
      // size must be a multiple of four: they are padded with zeros (an
      // end of line after the end of the picture) to one.
      const uint32_t image = record.U32(dib + 20), padded = (image + 3) & ~3u;
      const uint32_t headerSize = record.U32(dib), bitCount = record.U16(dib + 14), usedColours = record.U32(dib + 32);
      const uint32_t colours = usedColours && usedColours < (1u << bitCount) ? usedColours : (1u << bitCount);
      const uint32_t bitsAt = dib + headerSize + 4 * colours;
      std::vector<uint8_t> copy(data + at, data + at + bitsAt + image);
      copy.resize(bitsAt + padded, 0);
      if (copy.size() % 2) copy.push_back(0);
      AppendLe32(copy, 0, uint32_t(copy.size() / 2));
      AppendLe32(copy, dib + 20, padded);
      keep(copy.data(), copy.size());
    } else {
      keep(data + at, bytes);
    }
    at += bytes;
    if (at == size) {
      if (playable) {
        static const uint8_t eof[6] = {3, 0, 0, 0, 0, 0};
        keep(eof, sizeof eof);
      }
      finish();
      return walk;
    }
  }
}

bool WalkIfMetafile(const uint8_t* data, size_t size) {
  const auto le32 = [&](size_t at) {
    return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint32_t(data[at + 3]) << 24);
  };
  const auto le16 = [&](size_t at) { return uint16_t(data[at] | (data[at + 1] << 8)); };
  if (size >= 52 && le32(0) == EMR_HEADER && le32(40) == ENHMETA_SIGNATURE) {
    // Its records as far as its header says it goes, which the data must hold.
    const uint32_t total = le32(48);
    if (total > size) throw EGraphicRefused("Metabestand ongeldig: het bestand eindigt voor zijn records");
    // Played whole by another decoder (which skips nothing): none may be
    // of a kind, or hold values, the playback here would not hand on.
    const TMetafileWalk walk = WalkEnhMetafile(data, total);
    if (walk.notPlayed)
      throw EGraphicRefused("Metabestand ongeldig: record " + std::to_string(walk.firstNotPlayed) +
                            " is van een soort of met waarden die hier niet getekend worden");
    return true;
  }
  const size_t at = size >= 4 && le32(0) == 0x9AC6CDD7u ? 22 : 0;
  if (size >= at + 18 && (le16(at) == 1 || le16(at) == 2) && le16(at + 2) == 9) {
    const uint64_t total = uint64_t(le32(at + 6)) * 2;
    if (total > size - at) throw EGraphicRefused("Metabestand ongeldig: het bestand eindigt voor zijn records");
    const TMetafileWalk walk = WalkWinMetafile(data + at, size_t(total));
    if (walk.skipped)
      throw EGraphicRefused("Metabestand ongeldig: het bevat records van een soort of met waarden die hier niet "
                            "getekend worden");
    return true;
  }
  return false;
}

// ---- Playback within a budget ----------------------------------------------------

namespace {

// Prices of the system's work, in nanoseconds of Wine's playback here
// (a plain fill writes about a pixel a nanosecond), fitted by
// bench_metafile_costs over crafted kinds and the office program's drawings.
// Every record played: reading it, the call and the state or the object it
// makes (a traced map's 200,000 records of small shapes, each with its pen
// and brush made, selected and deleted, play in some 0.8 s).
constexpr double kRecordCost = 1000;
// A saved device context: a copy of the context's state (some 1.5 KB).
constexpr double kSaveCost = 1500;
// Scan conversion: each row an edge of a filled shape crosses, as the
// system's edge tables walk it over the shape's whole height.
constexpr double kEdgeRowCost = 2;
// A wide pen's stroke: its outline made a polygon per segment and joined,
// per pixel of its length times its width.
constexpr double kWideStrokeCost = 4;
// A picture's own pixels, expanded and converted before they are drawn (a
// blank run-length picture of 4,096 square takes 0.6 s to expand), and
// the pixels a stretch writes (a pixel stretched over 16 megapixels takes
// 0.7 s).
constexpr double kSourcePixelCost = 40;
constexpr double kStretchPixelCost = 40;
// A pixel of a placed picture the playback reduces itself: read once and
// added to its block's sums.
constexpr double kPlacedPixelCost = 3;
// A region made from a record's rectangles: each is joined with the
// region made so far, in order or not (100,000 small ones in order take
// 30 s): the square of their number.
constexpr double kRegionJoinCost = 6;

// Logical coordinates to device pixels as the playback maps them now (the
// world transform and the mapping mode), in floating point so that no far
// coordinate wraps.
struct TDeviceMap {
  double ox = 0, oy = 0, xx = 1, xy = 0, yx = 0, yy = 1;
  explicit TDeviceMap(HDC dc) {
    for (const LONG unit : {1000, 1}) {
      POINT p[3] = {{0, 0}, {unit, 0}, {0, unit}};
      if (!LPtoDP(dc, p, 3)) return;
      ox = p[0].x, oy = p[0].y;
      xx = (p[1].x - ox) / unit, xy = (p[1].y - oy) / unit;
      yx = (p[2].x - ox) / unit, yy = (p[2].y - oy) / unit;
      bool distant = false;
      for (const POINT& q : p) distant = distant || std::abs(double(q.x)) > 1e9 || std::abs(double(q.y)) > 1e9;
      if (!distant) return;
    }
  }
  double X(double x, double y) const { return ox + x * xx + y * yx; }
  double Y(double x, double y) const { return oy + x * xy + y * yy; }
  // How many device pixels a logical unit spans at most.
  double Scale() const { return std::max(std::hypot(xx, xy), std::hypot(yx, yy)); }
};

struct TPoint {
  double x, y;
};
using TFigure = std::vector<TPoint>;

// A device box and the area of it within the target.
struct TBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  void Add(double x, double y) {
    if (!any) {
      left = right = x, top = bottom = y, any = true;
      return;
    }
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  void Grow(double by) { left -= by, top -= by, right += by, bottom += by; }
  double AreaWithin(const RECT& t) const {
    if (!any) return 0;
    const double w = std::min<double>(right + 1, t.right) - std::max<double>(left, t.left);
    const double h = std::min<double>(bottom + 1, t.bottom) - std::max<double>(top, t.top);
    return w > 0 && h > 0 ? w * h : 0;
  }
};

struct TPlayState {
  TMetafilePlay play;
  RECT target{};  // where the playback may paint, in device pixels
  double targetArea = 0;
  int64_t savedStates = 0;  // the playback's own, as it saved them
  bool failed = false;
};

double Area(const RECT& r) {
  return r.right > r.left && r.bottom > r.top ? double(r.right - r.left) * (r.bottom - r.top) : 0;
}

// The length of a segment within the target (a thin line is clipped before
// it is drawn).
double ClippedLength(TPoint a, TPoint b, const RECT& t) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - (t.left - 1), (t.right + 1) - a.x, a.y - (t.top - 1), (t.bottom + 1) - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    if (t0 > t1) return 0;
  }
  return (t1 - t0) * std::hypot(dx, dy);
}

// Stroking figures with a pen `pen` device pixels wide: a thin pen draws
// the length of them within the target; a wide pen's outline is made whole
// (each segment a polygon of its length times its width, each join about
// the pen's square) before it is clipped.
double StrokeCost(const std::vector<TFigure>& figures, bool closed, double pen, const RECT& t) {
  double cost = 0;
  for (const TFigure& f : figures) {
    const size_t n = f.size();
    for (size_t i = 0; i + 1 < n + (closed && n > 2 ? 1 : 0); ++i) {
      const TPoint a = f[i], b = f[(i + 1) % n];
      cost += pen <= 1 ? ClippedLength(a, b, t) : kWideStrokeCost * (std::hypot(b.x - a.x, b.y - a.y) + pen) * pen;
    }
    cost += double(n);
  }
  return cost;
}

// Filling figures: the rows each edge crosses (the system's scan
// conversion of the whole shape) and the pixels covered within the target.
// A pixel filled lies inside some figure, and inside a figure a triangle of
// its fan from its first point (its winding is the sum of theirs): each
// figure covers at most the triangles' areas and its outline's pixels, and
// at most its box within the target. A long thin stroke covers its ink,
// not the box it spans.
double FillCost(const std::vector<TFigure>& figures, const RECT& t) {
  double rows = 0, covered = 0;
  TBox all;
  for (const TFigure& f : figures) {
    TBox box;
    double fan = 0, outline = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      const TPoint a = f[i], b = f[(i + 1) % f.size()];
      box.Add(a.x, a.y);
      all.Add(a.x, a.y);
      rows += std::abs(b.y - a.y) + 1;
      outline += std::abs(b.x - a.x) + std::abs(b.y - a.y) + 1;
      fan += std::abs((a.x - f[0].x) * (b.y - f[0].y) - (b.x - f[0].x) * (a.y - f[0].y)) / 2;
    }
    covered += std::min(box.AreaWithin(t), fan + outline);
  }
  return kEdgeRowCost * rows + std::min(covered, all.AreaWithin(t));
}

// The box of a rectangle, ellipse or arc as a closed figure of its corners.
TFigure Corners(const TDeviceMap& m, double l, double t, double r, double b) {
  return {{m.X(l, t), m.Y(l, t)}, {m.X(r, t), m.Y(r, t)}, {m.X(r, b), m.Y(r, b)}, {m.X(l, b), m.Y(l, b)}};
}

// The width of the pen the playback draws with, in device pixels: one for
// a cosmetic pen (of width 0 or 1, or made so).
double PenWidth(HDC dc, const TDeviceMap& map) {
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  double width = 1;
  bool cosmetic = false;
  EXTLOGPEN ext{};
  LOGPEN plain{};
  if (GetObjectW(pen, sizeof plain, &plain) == sizeof plain) {
    width = plain.lopnWidth.x;
  } else if (GetObjectW(pen, sizeof ext, &ext) >= int(offsetof(EXTLOGPEN, elpNumEntries))) {
    width = ext.elpWidth;
    cosmetic = (ext.elpPenStyle & PS_TYPE_MASK) == PS_COSMETIC;
  }
  if (cosmetic || width <= 1) return 1;
  return std::max(1.0, width * map.Scale());
}

// The logical height of the font the playback writes with.
double FontHeight(HDC dc) {
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(dc, &metrics)) return 1;
  return std::max<double>(1, metrics.tmHeight);
}

// The pixels of `chars` glyphs of a font `height` logical units high, made
// whole before they are clipped.
double GlyphCost(const TDeviceMap& map, double height, uint32_t chars) {
  const double side = height * map.Scale();
  return side * side * chars;
}

// The playback's current path as figures of device pixels.
std::vector<TFigure> PathFigures(HDC dc, const TDeviceMap& map) {
  std::vector<TFigure> figures;
  const int n = GetPath(dc, nullptr, nullptr, 0);
  if (n <= 0) return figures;
  std::vector<POINT> pts(static_cast<size_t>(n));
  std::vector<BYTE> kinds(static_cast<size_t>(n));
  if (GetPath(dc, pts.data(), kinds.data(), n) != n) return figures;
  for (int i = 0; i < n; ++i) {
    if ((kinds[i] & ~PT_CLOSEFIGURE) == PT_MOVETO || figures.empty()) figures.emplace_back();
    figures.back().push_back({map.X(pts[i].x, pts[i].y), map.Y(pts[i].x, pts[i].y)});
  }
  return figures;
}

class TRecordReader {
 public:
  explicit TRecordReader(const ENHMETARECORD* record)
      : p_(reinterpret_cast<const uint8_t*>(record)), size_(record->nSize) {}
  uint32_t U32(uint32_t at) const {
    if (uint64_t(at) + 4 > size_) return 0;
    return p_[at] | (p_[at + 1] << 8) | (p_[at + 2] << 16) | (uint32_t(p_[at + 3]) << 24);
  }
  int32_t S32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
  int16_t S16(uint32_t at) const {
    if (uint64_t(at) + 2 > size_) return 0;
    return static_cast<int16_t>(p_[at] | (p_[at + 1] << 8));
  }
  float F32(uint32_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  uint32_t Size() const { return size_; }
  // n bytes from at, null where they go beyond the record.
  const uint8_t* Bytes(uint64_t at, uint64_t n) const { return at + n <= size_ ? p_ + at : nullptr; }

 private:
  const uint8_t* p_;
  uint32_t size_;
};

// The pixels of the bitmap whose header is at infoAt (expanded, as the
// system makes it), 0 where there is none.
double DibPixels(const TRecordReader& r, uint32_t infoAt) {
  if (infoAt == 0) return 0;
  const uint32_t headerSize = r.U32(infoAt);
  if (headerSize == 12) return double(uint16_t(r.S16(infoAt + 4))) * std::abs(double(r.S16(infoAt + 6)));
  return std::abs(double(r.S32(infoAt + 4))) * std::abs(double(r.S32(infoAt + 8)));
}

// The compression of that bitmap.
uint32_t DibCompression(const TRecordReader& r, uint32_t infoAt) {
  return infoAt != 0 && r.U32(infoAt) >= 40 ? r.U32(infoAt + 16) : BI_RGB;
}

// A stretch's picture as the playback reads it.
TPlacedPicture PlacedPictureOf(const TRecordReader& r) {
  TPlacedPicture p;
  const uint32_t infoAt = r.U32(48);
  if (infoAt == 0) return p;
  p.headerSize = r.U32(infoAt);
  if (p.headerSize < 40) return p;
  p.width = r.S32(infoAt + 4);
  const int64_t height = r.S32(infoAt + 8);
  p.lines = height < 0 ? -height : height;
  p.bitCount = r.U32(infoAt + 12) >> 16;
  p.compression = r.U32(infoAt + 16);
  p.usage = r.U32(64);
  p.xSrc = r.S32(32), p.ySrc = r.S32(36), p.cxSrc = r.S32(40), p.cySrc = r.S32(44);
  return p;
}

// The destination box of a stretch, in device pixels.
TBox StretchBox(const TRecordReader& r, const TDeviceMap& map, uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
  TBox box;
  const double x0 = r.S32(x), y0 = r.S32(y);
  for (const TPoint& c : Corners(map, x0, y0, x0 + r.S32(cx), y0 + r.S32(cy))) box.Add(c.x, c.y);
  return box;
}

// The factor by which the playback reduces a placed picture: the largest
// that leaves its source box no smaller than the device box it is drawn
// into, or more where the reduced picture would still be beyond what the
// system is asked to make.
int64_t PlacedReduction(const TPlacedPicture& p, const TBox& box) {
  // The box's extent (its corners' distance), as the stretch maps the source onto it.
  const double w = box.any ? box.right - box.left : 1, h = box.any ? box.bottom - box.top : 1;
  int64_t f =
      std::max<int64_t>(1, int64_t(std::min(double(p.cxSrc) / std::max(1.0, w), double(p.cySrc) / std::max(1.0, h))));
  while (((p.width + f - 1) / f) * ((p.lines + f - 1) / f) > kMaxDibPixels) ++f;
  return f;
}

// Adds up the picture's rows in blocks of f x f (the last ones of what is
// left) into 32-bit pixels, rows in the order they are stored. pixel(row,
// x, bgr) reads one source pixel.
template <typename Pixel>
void ReduceRows(const uint8_t* bits, size_t stride, int64_t width, int64_t lines, int64_t f, Pixel pixel,
                std::vector<uint32_t>& out) {
  const int64_t ow = (width + f - 1) / f, oh = (lines + f - 1) / f;
  out.assign(size_t(ow * oh), 0);
  std::vector<uint64_t> sums(size_t(ow) * 3);
  for (int64_t ty = 0; ty < oh; ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    const int64_t rows = std::min(f, lines - ty * f);
    for (int64_t y = ty * f; y < ty * f + rows; ++y) {
      const uint8_t* row = bits + size_t(y) * stride;
      for (int64_t tx = 0, x = 0; tx < ow; ++tx) {
        uint32_t bgr[3] = {};
        uint64_t* sum = &sums[size_t(tx) * 3];
        for (const int64_t end = std::min(width, x + f); x < end; ++x) {
          pixel(row, x, bgr);
          sum[0] += bgr[0], sum[1] += bgr[1], sum[2] += bgr[2];
        }
      }
    }
    uint32_t* to = &out[size_t(ty * ow)];
    for (int64_t tx = 0; tx < ow; ++tx) {
      const uint64_t n = uint64_t(std::min(f, width - tx * f) * rows);
      const uint64_t* sum = &sums[size_t(tx) * 3];
      to[tx] = uint32_t(sum[2] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[0] / n);
    }
  }
}

// Draws a placed picture (ReducedWhenPlayed) reduced to about the size it
// is drawn at, as the record would draw it whole: the same destination,
// raster operation and source box (in the reduced picture's pixels).
void PlayReducedPicture(HDC dc, const TRecordReader& r, const TPlacedPicture& p) {
  const uint32_t infoAt = r.U32(48), bitsAt = r.U32(56);
  const int64_t f = PlacedReduction(p, StretchBox(r, TDeviceMap(dc), 24, 28, 72, 76));
  const size_t stride = size_t((p.width * p.bitCount + 31) / 32 * 4);
  const uint8_t* bits = r.Bytes(bitsAt, uint64_t(stride) * uint64_t(p.lines));
  if (!bits) return;  // the walk checked the pixels lie within the record
  // The colour table of a depth of 8 bits or less (its colours used, or
  // all); an index beyond it is black.
  uint32_t table[256] = {};
  if (p.bitCount <= 8) {
    const uint32_t all = 1u << p.bitCount, used = r.U32(infoAt + 32);
    const uint32_t colours = used && used < all ? used : all;
    const uint8_t* t = r.Bytes(uint64_t(infoAt) + p.headerSize, uint64_t(colours) * 4);
    if (!t) return;
    for (uint32_t i = 0; i < colours; ++i) table[i] = t[i * 4] | t[i * 4 + 1] << 8 | uint32_t(t[i * 4 + 2]) << 16;
  }
  auto indexed = [&](uint32_t bitsPer) {
    return [&table, bitsPer](const uint8_t* row, int64_t x, uint32_t* bgr) {
      const uint64_t bit = uint64_t(x) * bitsPer;
      const uint32_t v = table[(row[bit / 8] >> (8 - bitsPer - bit % 8)) & ((1u << bitsPer) - 1)];
      bgr[0] = v & 0xFF, bgr[1] = (v >> 8) & 0xFF, bgr[2] = v >> 16;
    };
  };
  // Blue, green and red as they stand, in pixels of 3 or 4 bytes.
  auto direct = [](uint32_t bytesPer) {
    return [bytesPer](const uint8_t* row, int64_t x, uint32_t* bgr) {
      const uint8_t* q = row + x * bytesPer;
      bgr[0] = q[0], bgr[1] = q[1], bgr[2] = q[2];
    };
  };
  std::vector<uint32_t> reduced;
  switch (p.bitCount) {
    case 24: ReduceRows(bits, stride, p.width, p.lines, f, direct(3), reduced); break;
    case 32: ReduceRows(bits, stride, p.width, p.lines, f, direct(4), reduced); break;
    case 16:
      // Five bits each of red, green and blue, widened as the system does.
      ReduceRows(
          bits, stride, p.width, p.lines, f,
          [](const uint8_t* row, int64_t x, uint32_t* bgr) {
            const uint32_t v = row[x * 2] | row[x * 2 + 1] << 8;
            for (int c = 0; c < 3; ++c) {
              const uint32_t five = (v >> (5 * c)) & 31;
              bgr[c] = five << 3 | five >> 2;
            }
          },
          reduced);
      break;
    case 8: ReduceRows(bits, stride, p.width, p.lines, f, indexed(8), reduced); break;
    case 4: ReduceRows(bits, stride, p.width, p.lines, f, indexed(4), reduced); break;
    default: ReduceRows(bits, stride, p.width, p.lines, f, indexed(1), reduced); break;
  }
  const int64_t ow = (p.width + f - 1) / f, oh = (p.lines + f - 1) / f;
  const int64_t x0 = p.xSrc / f, y0 = p.ySrc / f;
  const int64_t x1 = std::min(ow, (p.xSrc + p.cxSrc + f - 1) / f), y1 = std::min(oh, (p.ySrc + p.cySrc + f - 1) / f);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = LONG(ow);
  info.bmiHeader.biHeight = r.S32(infoAt + 8) < 0 ? -LONG(oh) : LONG(oh);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, r.S32(24), r.S32(28), r.S32(72), r.S32(76), int(x0), int(y0), int(x1 - x0), int(y1 - y0),
                reduced.data(), &info, DIB_RGB_COLORS, r.U32(68));
}

// The region's rectangles of a record's region data at `at` (walked: they
// lie within it): the pixels of them within the target, and the work of
// making the region (each joined with all made so far).
double RegionCost(const TRecordReader& r, const TDeviceMap& map, uint32_t at, uint32_t bytes, const RECT& t) {
  if (bytes < 32) return 0;
  const uint32_t count = r.U32(at + 8);
  double covered = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t q = at + 32 + 16 * i;
    const int32_t l = r.S32(q), tp = r.S32(q + 4), rt = r.S32(q + 8), b = r.S32(q + 12);
    TBox box;
    for (const TPoint& c : Corners(map, l, tp, rt, b)) box.Add(c.x, c.y);
    covered += box.AreaWithin(t);
  }
  const double n = count;
  return covered + kRegionJoinCost * n * n / 2 + kRecordCost * n / 32;
}

// What a record costs to play (kRecordCost at least). The record has been walked: its fields lie within it.
double PlayCost(HDC dc, const ENHMETARECORD* record, const TPlayState& state) {
  const TRecordReader r(record);
  const RECT& t = state.target;
  const TDeviceMap map(dc);
  const auto point = [&](double x, double y) { return TPoint{map.X(x, y), map.Y(x, y)}; };
  const auto points32 = [&](uint32_t at, uint32_t count) {
    TFigure f;
    f.reserve(count);
    for (uint32_t i = 0; i < count; ++i) f.push_back(point(r.S32(at + 8 * i), r.S32(at + 8 * i + 4)));
    return f;
  };
  const auto points16 = [&](uint32_t at, uint32_t count) {
    TFigure f;
    f.reserve(count);
    for (uint32_t i = 0; i < count; ++i) f.push_back(point(r.S16(at + 4 * i), r.S16(at + 4 * i + 2)));
    return f;
  };
  // Figures of a poly-poly record: counts at 32, points after them.
  const auto polyPoly = [&](bool small) {
    std::vector<TFigure> figures;
    const uint32_t polys = r.U32(24);
    uint32_t at = 32 + 4 * polys;
    for (uint32_t i = 0; i < polys; ++i) {
      const uint32_t n = r.U32(32 + 4 * i);
      figures.push_back(small ? points16(at, n) : points32(at, n));
      at += n * (small ? 4 : 8);
    }
    return figures;
  };
  // A picture drawn into a destination box: its own pixels and those of
  // the box within the target.
  const auto picture = [&](uint32_t infoAt, uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
    const TBox box = StretchBox(r, map, x, y, cx, cy);
    // Without a bitmap: a fill of the brush's pattern.
    if (infoAt == 0) return box.AreaWithin(t);
    return kSourcePixelCost * DibPixels(r, infoAt) + kStretchPixelCost * box.AreaWithin(t);
  };
  double cost = kRecordCost;
  switch (record->iType) {
    case EMR_RECTANGLE: case EMR_ELLIPSE: case EMR_ROUNDRECT: case EMR_CHORD: case EMR_PIE: {
      const std::vector<TFigure> box{Corners(map, r.S32(8), r.S32(12), r.S32(16), r.S32(20))};
      cost += FillCost(box, t) + StrokeCost(box, true, PenWidth(dc, map), t);
      break;
    }
    case EMR_ARC: case EMR_ARCTO: {
      const std::vector<TFigure> box{Corners(map, r.S32(8), r.S32(12), r.S32(16), r.S32(20))};
      cost += StrokeCost(box, true, PenWidth(dc, map), t);
      break;
    }
    case EMR_ANGLEARC: {
      const double x = r.S32(8), y = r.S32(12), radius = r.U32(16);
      POINT from{};
      GetCurrentPositionEx(dc, &from);
      std::vector<TFigure> figures{Corners(map, x - radius, y - radius, x + radius, y + radius)};
      figures.push_back({point(from.x, from.y), point(x, y)});
      cost += StrokeCost(figures, true, PenWidth(dc, map), t);
      break;
    }
    case EMR_POLYGON: case EMR_POLYGON16: {
      const std::vector<TFigure> f{record->iType == EMR_POLYGON ? points32(28, r.U32(24)) : points16(28, r.U32(24))};
      cost += FillCost(f, t) + StrokeCost(f, true, PenWidth(dc, map), t);
      break;
    }
    case EMR_POLYBEZIER: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO: case EMR_POLYDRAW:
    case EMR_POLYBEZIER16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
    case EMR_POLYDRAW16: {
      const bool small = record->iType >= EMR_POLYBEZIER16;
      TFigure f = small ? points16(28, r.U32(24)) : points32(28, r.U32(24));
      if (record->iType == EMR_POLYBEZIERTO || record->iType == EMR_POLYLINETO ||
          record->iType == EMR_POLYBEZIERTO16 || record->iType == EMR_POLYLINETO16) {
        POINT from{};
        GetCurrentPositionEx(dc, &from);
        f.insert(f.begin(), point(from.x, from.y));
      }
      cost += StrokeCost({f}, false, PenWidth(dc, map), t);
      break;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16:
      cost += StrokeCost(polyPoly(record->iType == EMR_POLYPOLYLINE16), false, PenWidth(dc, map), t);
      break;
    case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16: {
      const std::vector<TFigure> figures = polyPoly(record->iType == EMR_POLYPOLYGON16);
      cost += FillCost(figures, t) + StrokeCost(figures, true, PenWidth(dc, map), t);
      break;
    }
    case EMR_LINETO: {
      POINT from{};
      GetCurrentPositionEx(dc, &from);
      cost += StrokeCost({{point(from.x, from.y), point(r.S32(8), r.S32(12))}}, false, PenWidth(dc, map), t);
      break;
    }
    case EMR_SETPIXELV: cost += 1; break;
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
      cost += picture(r.U32(84), 24, 28, 32, 36);
      break;
    case EMR_STRETCHDIBITS: {
      const TPlacedPicture placed = PlacedPictureOf(r);
      if (!ReducedWhenPlayed(placed)) {
        cost += picture(r.U32(48), 24, 28, 72, 76);
        break;
      }
      // Each pixel read once and added up, then the reduced picture drawn.
      const TBox box = StretchBox(r, map, 24, 28, 72, 76);
      const int64_t f = PlacedReduction(placed, box);
      const double reduced = double((placed.width + f - 1) / f) * double((placed.lines + f - 1) / f);
      cost += kPlacedPixelCost * double(placed.width) * double(placed.lines) + kSourcePixelCost * reduced +
              kStretchPixelCost * box.AreaWithin(t);
      break;
    }
    case EMR_SETDIBITSTODEVICE: cost += picture(r.U32(48), 24, 28, 40, 44); break;
    case EMR_FILLRGN: cost += RegionCost(r, map, 32, r.U32(24), t); break;
    case EMR_INVERTRGN: case EMR_PAINTRGN: cost += RegionCost(r, map, 28, r.U32(24), t); break;
    case EMR_FRAMERGN: {
      // The region moved four ways and joined: four times its making, and
      // its pixels.
      cost += 4 * RegionCost(r, map, 40, r.U32(24), t);
      break;
    }
    case EMR_EXTSELECTCLIPRGN: cost += RegionCost(r, map, 16, r.U32(8), t); break;
    case EMR_GRADIENTFILL: {
      const uint32_t vertices = r.U32(24), pieces = r.U32(28), corners = r.U32(32) == GRADIENT_FILL_TRIANGLE ? 3 : 2;
      const uint32_t at = 36 + 16 * vertices;
      for (uint32_t i = 0; i < pieces; ++i) {
        TBox box;
        for (uint32_t c = 0; c < corners; ++c) {
          const uint32_t v = 36 + 16 * r.U32(at + 4 * (corners * i + c));
          const TPoint q = point(r.S32(v), r.S32(v + 4));
          box.Add(q.x, q.y);
        }
        cost += box.AreaWithin(t) + kRecordCost;
      }
      break;
    }
    case EMR_FILLPATH: case EMR_SELECTCLIPPATH:
      cost += FillCost(PathFigures(dc, map), t);
      break;
    case EMR_STROKEANDFILLPATH: {
      const std::vector<TFigure> figures = PathFigures(dc, map);
      cost += FillCost(figures, t) + StrokeCost(figures, false, PenWidth(dc, map), t);
      break;
    }
    case EMR_STROKEPATH: cost += StrokeCost(PathFigures(dc, map), false, PenWidth(dc, map), t); break;
    case EMR_WIDENPATH: case EMR_FLATTENPATH: {
      // The path made anew (its result is priced where it is filled).
      const int n = GetPath(dc, nullptr, nullptr, 0);
      cost += kRecordCost * std::max(0, n);
      break;
    }
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case kEmrSmallTextOut: {
      // The opaque rectangle, and a cell of the font's height for each
      // character from the reference point on; each character's glyph is
      // made whole before it is clipped.
      const bool small = record->iType == kEmrSmallTextOut;
      const uint32_t chars = r.U32(small ? 16 : 44);
      const double x = r.S32(small ? 8 : 36), y = r.S32(small ? 12 : 40), h = FontHeight(dc);
      TBox box;
      for (const TPoint& c : Corners(map, x - h, y - h, x + h * (double(chars) + 1), y + 2 * h)) box.Add(c.x, c.y);
      if (!small && (r.U32(52) & ETO_OPAQUE))
        for (const TPoint& c : Corners(map, r.S32(56), r.S32(60), r.S32(64), r.S32(68))) box.Add(c.x, c.y);
      cost += box.AreaWithin(t) + GlyphCost(map, h, chars);
      break;
    }
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
      const double h = FontHeight(dc);
      for (uint32_t i = 0, n = r.U32(36); i < n; ++i) {
        const uint32_t at = 40 + 40 * i;
        const uint32_t chars = r.U32(at + 8);
        const double x = r.S32(at), y = r.S32(at + 4);
        TBox box;
        for (const TPoint& c : Corners(map, x - h, y - h, x + h * (double(chars) + 1), y + 2 * h)) box.Add(c.x, c.y);
        cost += box.AreaWithin(t) + GlyphCost(map, h, chars) + kRecordCost;
      }
      break;
    }
    case EMR_EXTFLOODFILL:
      // Follows the colour over the pixels it reaches, reading each and
      // keeping a region of them: up to the whole target, at some sixteen
      // times what a fill of it costs (as the system's flood fill runs).
      cost += 16 * state.targetArea;
      break;
    case EMR_SAVEDC: cost += kSaveCost; break;
    default: break;
  }
  return cost;
}

// Record kinds the playback hands to the system: those real drawing
// programs write, each checked by the walk in every field the system's
// playback of it reads. Others (masked and parallelogram blits, colour
// spaces and profiles, escapes, OpenGL records, palette resizing, the
// undocumented text and font records) are not played.
bool OnPlayList(uint32_t type) {
  switch (type) {
    case EMR_HEADER: case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX: case EMR_SETBRUSHORGEX:
    case EMR_EOF: case EMR_SETPIXELV: case EMR_SETMAPPERFLAGS: case EMR_SETMAPMODE: case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE: case EMR_SETROP2: case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN:
    case EMR_SETCOLORADJUSTMENT: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR: case EMR_OFFSETCLIPRGN:
    case EMR_MOVETOEX: case EMR_SETMETARGN: case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT:
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: case EMR_SAVEDC: case EMR_RESTOREDC:
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: case EMR_SELECTOBJECT: case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT: case EMR_DELETEOBJECT: case EMR_ANGLEARC: case EMR_ELLIPSE: case EMR_RECTANGLE:
    case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_SELECTPALETTE: case EMR_CREATEPALETTE:
    case EMR_SETPALETTEENTRIES: case EMR_REALIZEPALETTE: case EMR_EXTFLOODFILL: case EMR_LINETO: case EMR_ARCTO:
    case EMR_POLYDRAW: case EMR_SETARCDIRECTION: case EMR_SETMITERLIMIT: case EMR_BEGINPATH: case EMR_ENDPATH:
    case EMR_CLOSEFIGURE: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_FLATTENPATH:
    case EMR_WIDENPATH: case EMR_SELECTCLIPPATH: case EMR_ABORTPATH: case EMR_GDICOMMENT: case EMR_FILLRGN:
    case EMR_FRAMERGN: case EMR_INVERTRGN: case EMR_PAINTRGN: case EMR_EXTSELECTCLIPRGN: case EMR_BITBLT:
    case EMR_STRETCHBLT: case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
    case EMR_POLYDRAW16: case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_EXTCREATEPEN:
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: case EMR_SETICMMODE: case EMR_ALPHABLEND: case EMR_SETLAYOUT:
    case EMR_TRANSPARENTBLT: case EMR_GRADIENTFILL:
      return true;
    default: return false;
  }
}

bool Finite(float f) { return std::isfinite(f) && std::abs(f) < 1e30f; }

// Whether a walked record of the play list is played as it stands: what
// the walk cannot know (the saved states so far) and values the system
// would misread rather than read beyond the record. A record that is not
// played changes nothing.
bool PlayedAsItStands(const TRecordReader& r, uint32_t type, int64_t savedStates) {
  switch (type) {
    case EMR_RESTOREDC: return SavedStatesAfterRestore(savedStates, r.S32(8)) >= 0;
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
      return r.S32(8) && r.S32(12) && r.S32(16) && r.S32(20);
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM:
      for (uint32_t at = 8; at < 32; at += 4)
        if (!Finite(r.F32(at))) return false;
      return type == EMR_SETWORLDTRANSFORM || (r.U32(32) >= MWT_IDENTITY && r.U32(32) <= 4);
    case EMR_CREATEBRUSHINDIRECT: return BrushStyleSound(r.U32(12), r.U32(20));
    case EMR_EXTCREATEPEN: return BrushStyleSound(r.U32(36), r.U32(44));
    case EMR_STRETCHDIBITS: case EMR_SETDIBITSTODEVICE: {
      const uint32_t compression = DibCompression(r, r.U32(48));
      return compression != BI_JPEG && compression != BI_PNG;
    }
    default: return true;
  }
}

bool MakesObject(uint32_t type) {
  switch (type) {
    case EMR_CREATEPEN: case EMR_CREATEBRUSHINDIRECT: case EMR_CREATEPALETTE: case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_EXTCREATEPEN:
      return true;
    default: return false;
  }
}

// An object made again at a number in use replaces the one there, which
// the system's playback would leave undeleted: it is deleted first (after
// a stock object takes its place where the context still holds it).
void DeleteReplacedObject(HDC dc, HANDLETABLE* table, UINT objects, uint32_t index) {
  if (index == 0 || index >= objects || !table->objectHandle[index]) return;
  HGDIOBJ old = table->objectHandle[index];
  switch (GetObjectType(old)) {
    case OBJ_PEN: case OBJ_EXTPEN:
      if (GetCurrentObject(dc, OBJ_PEN) == old) SelectObject(dc, GetStockObject(BLACK_PEN));
      break;
    case OBJ_BRUSH:
      if (GetCurrentObject(dc, OBJ_BRUSH) == old) SelectObject(dc, GetStockObject(WHITE_BRUSH));
      break;
    case OBJ_FONT:
      if (GetCurrentObject(dc, OBJ_FONT) == old) SelectObject(dc, GetStockObject(SYSTEM_FONT));
      break;
    case OBJ_PAL:
      if (GetCurrentObject(dc, OBJ_PAL) == old)
        SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
      break;
    default: break;
  }
  DeleteObject(old);
  table->objectHandle[index] = nullptr;
}

int CALLBACK PlayWithinBudget(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data) {
  auto* state = reinterpret_cast<TPlayState*>(data);
  // Nothing unwinds through the system's frames.
  try {
    const TRecordReader r(record);
    const uint32_t type = record->iType;
    if (!OnPlayList(type) || !PlayedAsItStands(r, type, state->savedStates)) {
      ++state->play.skipped;
      NoteMetafileKind(state->play.skippedKinds, type);
      state->play.painted += int64_t(kRecordCost);
      return 1;
    }
    const double cost = PlayCost(dc, record, *state);
    if (!(cost <= double(state->play.budget - state->play.painted))) {
      state->play.stopped = true;
      return 0;
    }
    state->play.painted += int64_t(cost);
    ++state->play.records;
    if (MakesObject(type)) DeleteReplacedObject(dc, table, UINT(objects), r.U32(8));
    const TPlacedPicture placed = type == EMR_STRETCHDIBITS ? PlacedPictureOf(r) : TPlacedPicture{};
    if (type == EMR_STRETCHDIBITS && ReducedWhenPlayed(placed))
      PlayReducedPicture(dc, r, placed);
    else
      PlayEnhMetaFileRecord(dc, table, record, UINT(objects));
    if (type == EMR_SAVEDC) ++state->savedStates;
    if (type == EMR_RESTOREDC) state->savedStates = SavedStatesAfterRestore(state->savedStates, r.S32(8));
    return 1;
  } catch (...) {
    state->failed = true;
    return 0;
  }
}

bool HandedToSystem(const uint8_t* record, int64_t savedStates) {
  const auto* header = reinterpret_cast<const ENHMETARECORD*>(record);
  return OnPlayList(header->iType) && PlayedAsItStands(TRecordReader(header), header->iType, savedStates);
}

}  // namespace

void NoteMetafileKind(TMetafileKinds& kinds, uint32_t kind) {
  for (auto& k : kinds)
    if (k.first == kind) {
      ++k.second;
      return;
    }
  if (kinds.size() < kMetafileKindsKept) kinds.emplace_back(kind, 1);
}

std::string MetafileKindName(uint32_t kind, bool windows) {
  if (windows) {
    switch (kind) {
      case 0x0626: return "ESCAPE";
      case 0x0037: return "SETPALENTRIES";
      case 0x0139: return "RESIZEPALETTE";
      case 0x0436: return "ANIMATEPALETTE";
      case 0x00F7: return "CREATEPALETTE";
      case 0x0234: return "SELECTPALETTE";
      case 0x0035: return "REALIZEPALETTE";
      case 0x0429: return "FRAMEREGION";
      case 0x06FF: return "CREATEREGION";
      case 0x012C: return "SELECTCLIPREGION";
      case 0x0228: return "FILLREGION";
      case 0x012A: return "INVERTREGION";
      case 0x012B: return "PAINTREGION";
      case 0x0940: return "DIBBITBLT";
      case 0x0B41: return "DIBSTRETCHBLT";
      case 0x0F43: return "STRETCHDIB";
      case 0x0D33: return "SETDIBTODEV";
      case 0x0922: return "BITBLT";
      case 0x0B23: return "STRETCHBLT";
      default: break;
    }
    char text[16];
    std::snprintf(text, sizeof text, "functie %04X", unsigned(kind));
    return text;
  }
  // The enhanced record types in their order, from EMR_HEADER (1) on.
  // clang-format off
  static const char* const kNames[] = {
      "HEADER", "POLYBEZIER", "POLYGON", "POLYLINE", "POLYBEZIERTO", "POLYLINETO", "POLYPOLYLINE", "POLYPOLYGON",
      "SETWINDOWEXTEX", "SETWINDOWORGEX", "SETVIEWPORTEXTEX", "SETVIEWPORTORGEX", "SETBRUSHORGEX", "EOF",
      "SETPIXELV", "SETMAPPERFLAGS", "SETMAPMODE", "SETBKMODE", "SETPOLYFILLMODE", "SETROP2", "SETSTRETCHBLTMODE",
      "SETTEXTALIGN", "SETCOLORADJUSTMENT", "SETTEXTCOLOR", "SETBKCOLOR", "OFFSETCLIPRGN", "MOVETOEX",
      "SETMETARGN", "EXCLUDECLIPRECT", "INTERSECTCLIPRECT", "SCALEVIEWPORTEXTEX", "SCALEWINDOWEXTEX", "SAVEDC",
      "RESTOREDC", "SETWORLDTRANSFORM", "MODIFYWORLDTRANSFORM", "SELECTOBJECT", "CREATEPEN", "CREATEBRUSHINDIRECT",
      "DELETEOBJECT", "ANGLEARC", "ELLIPSE", "RECTANGLE", "ROUNDRECT", "ARC", "CHORD", "PIE", "SELECTPALETTE",
      "CREATEPALETTE", "SETPALETTEENTRIES", "RESIZEPALETTE", "REALIZEPALETTE", "EXTFLOODFILL", "LINETO", "ARCTO",
      "POLYDRAW", "SETARCDIRECTION", "SETMITERLIMIT", "BEGINPATH", "ENDPATH", "CLOSEFIGURE", "FILLPATH",
      "STROKEANDFILLPATH", "STROKEPATH", "FLATTENPATH", "WIDENPATH", "SELECTCLIPPATH", "ABORTPATH", nullptr,
      "GDICOMMENT", "FILLRGN", "FRAMERGN", "INVERTRGN", "PAINTRGN", "EXTSELECTCLIPRGN", "BITBLT", "STRETCHBLT",
      "MASKBLT", "PLGBLT", "SETDIBITSTODEVICE", "STRETCHDIBITS", "EXTCREATEFONTINDIRECTW", "EXTTEXTOUTA",
      "EXTTEXTOUTW", "POLYBEZIER16", "POLYGON16", "POLYLINE16", "POLYBEZIERTO16", "POLYLINETO16",
      "POLYPOLYLINE16", "POLYPOLYGON16", "POLYDRAW16", "CREATEMONOBRUSH", "CREATEDIBPATTERNBRUSHPT",
      "EXTCREATEPEN", "POLYTEXTOUTA", "POLYTEXTOUTW", "SETICMMODE", "CREATECOLORSPACE", "SETCOLORSPACE",
      "DELETECOLORSPACE", "GLSRECORD", "GLSBOUNDEDRECORD", "PIXELFORMAT", "DRAWESCAPE", "EXTESCAPE", nullptr,
      "SMALLTEXTOUT", "FORCEUFIMAPPING", "NAMEDESCAPE", "COLORCORRECTPALETTE", "SETICMPROFILEA",
      "SETICMPROFILEW", "ALPHABLEND", "SETLAYOUT", "TRANSPARENTBLT", nullptr, "GRADIENTFILL", "SETLINKEDUFIS",
      "SETTEXTJUSTIFICATION", "COLORMATCHTOTARGETW", "CREATECOLORSPACEW"};
  // clang-format on
  if (kind >= 1 && kind <= sizeof kNames / sizeof kNames[0] && kNames[kind - 1]) return kNames[kind - 1];
  return "record " + std::to_string(kind);
}

int64_t SavedStatesAfterRestore(int64_t saved, int32_t level) {
  if (level < 0 && -int64_t(level) <= saved) return saved + level;
  if (level > 0 && level <= saved) return level - 1;
  return -1;
}

TMetafilePlay PlayEnhMetafileWithinBudget(HDC dc, HENHMETAFILE metafile, const RECT& rect) {
  TPlayState state;
  RECT clip{};
  if (GetClipBox(dc, &clip) == ERROR || IsRectEmpty(&clip)) clip = rect;
  // The target in device pixels: the rectangle's, within the clipping.
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(dc, corners, 2);
  POINT clipCorners[2] = {{clip.left, clip.top}, {clip.right, clip.bottom}};
  LPtoDP(dc, clipCorners, 2);
  const RECT device{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                    std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  const RECT clipDevice{std::min(clipCorners[0].x, clipCorners[1].x), std::min(clipCorners[0].y, clipCorners[1].y),
                        std::max(clipCorners[0].x, clipCorners[1].x), std::max(clipCorners[0].y, clipCorners[1].y)};
  IntersectRect(&state.target, &device, &clipDevice);
  state.targetArea = Area(state.target);
  state.play.budget = std::max(kMetafileMinBudget, kMetafileOverdraw * int64_t(state.targetArea));
  EnumEnhMetaFile(dc, metafile, PlayWithinBudget, &state, &rect);
  state.play.stopped = state.play.stopped || state.failed;
  return state.play;
}

}  // namespace kelnor
