// Walks a metafile's records and checks each against its own bytes before
// the system plays any of them.
#include "framework/graphics/MetafileRecords.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"

namespace kelnor {

namespace {

// Compressed pictures inside a record (run-length, JPEG, PNG) are expanded
// whole by the system before they are drawn; a few bytes can declare any
// size. Pictures inside real metafiles are screen captures and scans of a
// page at most (a full A4 page at 300 dpi is 8.7 megapixels).
constexpr int64_t kMaxPackedDibPixels = int64_t(64) << 20;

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
    throw EInvalidGraphic("Metabestand ongeldig: record " + std::to_string(index_) + " (" +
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

// A device-independent bitmap inside a record: its header (infoBytes from
// infoAt) and its pixels (bitsBytes from bitsAt; bitsAt 0: right after the
// header's colour table, to the record's end), both within the record; the
// colour table and the pixels the system reads (rows of the declared width
// and bit count; `rows` of them when the record names fewer than the
// header) within the record too.
void CheckDib(const TRecord& r, uint64_t infoAt, uint64_t infoBytes, uint64_t bitsAt, uint64_t bitsBytes,
              bool paletteIndices, int64_t rows = -1) {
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
    bitCount = r.U16(at + 14);
    compression = r.U32(at + 16);
    image = r.U32(at + 20);
    used = r.U32(at + 32);
  }
  if (width < 0 || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
                    bitCount != 32 && !(bitCount == 0 && compression >= 4)))
    r.Fail("heeft een bitmap van " + std::to_string(width) + " pixels breed met " + std::to_string(bitCount) +
           " bits per pixel");
  // The colour table: the colours used (at most all a depth of 8 bits or
  // less has), or all of them; three masks for bit fields.
  uint64_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
  if (used && (bitCount > 8 || used < colours)) colours = used;
  if (bitCount > 8 && used == 0 && compression == BI_BITFIELDS && headerSize == 40) colours = 3;
  const uint64_t entryBytes = paletteIndices ? 2 : headerSize == 12 ? 3 : 4;
  r.Holds(infoAt + headerSize, colours, entryBytes, "kleuren");
  // Pixels that follow the header to the record's end (an old-style
  // record's) may have padding after them.
  const bool toRecordEnd = bitsAt == 0;
  if (toRecordEnd) {
    bitsAt = infoAt + headerSize + colours * entryBytes;
    bitsBytes = r.Size() - bitsAt;
  }
  r.Holds(bitsAt, bitsBytes, 1, "bytes bitmappixels");
  const int64_t lines = height < 0 ? -height : height;
  if (compression == BI_RGB || compression == BI_BITFIELDS) {
    const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    const uint64_t read = uint64_t(rows >= 0 && rows < lines ? rows : lines);
    if (read > 0 && stride * read / read != stride) r.Fail("heeft een bitmap van " + std::to_string(width) + " pixels breed");
    if (stride * read > bitsBytes)
      r.Fail("heeft een bitmap van " + std::to_string(width) + " x " + std::to_string(lines) + " pixels in " +
             std::to_string(bitsBytes) + " bytes");
    // Nor more pixel bytes than the bitmap holds: the system copies them
    // into a bitmap of the header's size.
    if (!toRecordEnd && bitsBytes > stride * uint64_t(lines))
      r.Fail("heeft " + std::to_string(bitsBytes) + " bytes pixels voor een bitmap van " + std::to_string(width) +
             " x " + std::to_string(lines) + " pixels");
  } else {
    // Packed: the system reads the packed size the header gives and makes
    // the whole picture.
    r.Holds(bitsAt, image, 1, "bytes gepakte bitmap");
    if (width * lines > kMaxPackedDibPixels)
      r.Fail("heeft een gepakte bitmap van " + std::to_string(width) + " x " + std::to_string(lines) + " pixels");
  }
}

// A region's data inside a record: its 32-byte header and its rectangles
// within the bytes the record gives it.
void CheckRegion(const TRecord& r, uint32_t at, uint32_t bytes) {
  r.Holds(at, bytes, 1, "bytes gebied");
  if (bytes == 0) return;
  if (bytes < 32) r.Fail("heeft een gebied van " + std::to_string(bytes) + " bytes");
  const uint32_t count = r.U32(at + 8);
  if (uint64_t(count) * 16 > bytes - 32) r.Holds(at + 32, count, 16, "rechthoeken");
}

// An object index of a record: within the table the header declares
// (index 0 is the metafile itself); stock objects have the high bit.
void CheckObject(const TRecord& r, uint32_t index, uint32_t handles, bool stockAllowed) {
  if (stockAllowed && (index & 0x80000000u)) return;
  if (index == 0 || index >= handles)
    r.Fail("noemt object " + std::to_string(index) + " van een tabel van " + std::to_string(handles));
}

// The text of an EMRTEXT at `at`: its characters and spacing within the
// record.
void CheckText(const TRecord& r, uint32_t at, uint32_t charBytes) {
  const uint32_t chars = r.U32(at + 8), stringAt = r.U32(at + 12), options = r.U32(at + 16),
                 dxAt = r.U32(at + 36);
  if (chars == 0) return;
  r.Holds(stringAt, chars, charBytes, "tekens");
  if (dxAt != 0) r.Holds(dxAt, chars, (options & ETO_PDY) ? 8 : 4, "tekenafstanden");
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
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
      r.Need(type == EMR_BITBLT ? 100 : 108);
      if (r.U32(84) || r.U32(88)) CheckDib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80) == DIB_PAL_COLORS);
      break;
    case EMR_MASKBLT:
      r.Need(128);
      if (r.U32(84) || r.U32(88)) CheckDib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80) == DIB_PAL_COLORS);
      if (r.U32(112) || r.U32(116))
        CheckDib(r, r.U32(112), r.U32(116), r.U32(120), r.U32(124), r.U32(108) == DIB_PAL_COLORS);
      break;
    case EMR_PLGBLT:
      r.Need(140);
      if (r.U32(96) || r.U32(100))
        CheckDib(r, r.U32(96), r.U32(100), r.U32(104), r.U32(108), r.U32(92) == DIB_PAL_COLORS);
      if (r.U32(124) || r.U32(128))
        CheckDib(r, r.U32(124), r.U32(128), r.U32(132), r.U32(136), r.U32(120) == DIB_PAL_COLORS);
      break;
    case EMR_SETDIBITSTODEVICE:
      r.Need(76);
      // The system draws the bitmap these give, whatever their sizes say.
      CheckDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64) == DIB_PAL_COLORS, r.U32(72));
      break;
    case EMR_STRETCHDIBITS:
      r.Need(80);
      CheckDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64) == DIB_PAL_COLORS);
      break;
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT:
      r.Need(32);
      CheckObject(r, r.U32(8), handles, false);
      CheckDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12) == DIB_PAL_COLORS);
      break;
    case EMR_EXTCREATEPEN:
      r.Need(52);
      CheckObject(r, r.U32(8), handles, false);
      r.Holds(52, r.U32(48), 4, "streeplengtes");
      if (r.U32(12) || r.U32(16)) CheckDib(r, r.U32(12), r.U32(16), r.U32(20), r.U32(24), false);
      break;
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

TMetafileWalk WalkEnhMetafile(const uint8_t* data, size_t size) {
  TMetafileWalk walk;
  const auto fail = [&](int64_t index, const std::string& why) {
    throw EInvalidGraphic("Metabestand ongeldig: record " + std::to_string(index) + " " + why);
  };
  if (size < 88 || size > 0xFFFFFFFFu) fail(1, "(de kop) is te kort");
  size_t at = 0;
  uint32_t handles = 0;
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
        CheckDib(r, 22, r.Size() - 22, 0, 0, false);
      } else {
        r.Need(22);
      }
      break;
    case kMetaDibStretchBlt:
      if (r.Size() > 28) {
        CheckDib(r, 26, r.Size() - 26, 0, 0, false);
      } else {
        r.Need(28);
      }
      break;
    case kMetaStretchDib:
      r.Need(28);
      CheckDib(r, 28, r.Size() - 28, 0, 0, p(2) == DIB_PAL_COLORS);
      break;
    case kMetaSetDibToDev:
      r.Need(24);
      CheckDib(r, 24, r.Size() - 24, 0, 0, p(0) == DIB_PAL_COLORS, p(1));
      break;
    case kMetaDibCreatePatternBrush:
      r.Need(10);
      CheckDib(r, 10, r.Size() - 10, 0, 0, p(1) == DIB_PAL_COLORS);
      break;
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

TMetafileWalk WalkWinMetafile(const uint8_t* data, size_t size) {
  TMetafileWalk walk;
  const auto fail = [&](int64_t index, const std::string& why) {
    throw EInvalidGraphic("Metabestand ongeldig: record " + std::to_string(index) + " " + why);
  };
  if (size < 18 || size > 0xFFFFFFFFu) fail(1, "(de kop) is te kort");
  const uint32_t objects = data[10] | (data[11] << 8);
  size_t at = 18;
  for (int64_t index = 1;; ++index) {
    if (size - at < 6) fail(index, "begint " + std::to_string(size - at) + " bytes voor het einde van het bestand");
    const uint64_t words =
        data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint64_t(data[at + 3]) << 24);
    const uint16_t function = static_cast<uint16_t>(data[at + 4] | (data[at + 5] << 8));
    if (words < 3 || words * 2 > size - at)
      fail(index, "(functie " + std::to_string(function) + ") is " + std::to_string(words * 2) + " bytes, met " +
                      std::to_string(size - at) + " bytes tot het einde van het bestand");
    const TRecord record(data + at, static_cast<uint32_t>(words * 2), index, function, false);
    ++walk.records;
    // The system's playback stops at the end record.
    if (function == kMetaEof) return walk;
    CheckWinRecord(record, function, objects);
    if (WinPaints(function)) ++walk.paints;
    at += words * 2;
    if (at == size) return walk;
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
    if (total > size) throw EInvalidGraphic("Metabestand ongeldig: het bestand eindigt voor zijn records");
    WalkEnhMetafile(data, total);
    return true;
  }
  const size_t at = size >= 4 && le32(0) == 0x9AC6CDD7u ? 22 : 0;
  if (size >= at + 18 && (le16(at) == 1 || le16(at) == 2) && le16(at + 2) == 9) {
    const uint64_t total = uint64_t(le32(at + 6)) * 2;
    if (total > size - at) throw EInvalidGraphic("Metabestand ongeldig: het bestand eindigt voor zijn records");
    WalkWinMetafile(data + at, size_t(total));
    return true;
  }
  return false;
}

// ---- Playback within a budget ----------------------------------------------------

namespace {

// A box in logical coordinates that grows by points.
struct TLogicalBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  void Add(double x, double y) {
    if (!any) {
      left = right = x;
      top = bottom = y;
      any = true;
      return;
    }
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

struct TPlayState {
  TMetafilePlay play;
  RECT target{};  // where the playback may paint, in device pixels
  int64_t targetArea = 0;
};

int64_t Area(const RECT& r) { return r.right > r.left && r.bottom > r.top ? int64_t(r.right - r.left) * (r.bottom - r.top) : 0; }

// How many device pixels a logical unit spans at most, as the playback
// maps them now.
double DeviceScale(HDC dc) {
  POINT p[3] = {{0, 0}, {1000, 0}, {0, 1000}};
  if (!LPtoDP(dc, p, 3)) return 1;
  const double x = std::hypot(double(p[1].x - p[0].x), double(p[1].y - p[0].y)) / 1000;
  const double y = std::hypot(double(p[2].x - p[0].x), double(p[2].y - p[0].y)) / 1000;
  return std::max(x, y);
}

// What drawing a box of logical coordinates costs in device pixels: the
// pixels it covers within the target (widened by half the pen's width),
// and for a shape drawn with a pen (pen: its width in device pixels; 0 for
// what no pen draws) the system's work on it as a whole before it is
// clipped: its outline is traced, a wide pen's outline made a region,
// along its whole unclipped height and width, for every pixel of the pen's
// width.
int64_t BoxCost(HDC dc, TLogicalBox box, double pen, const RECT& target) {
  if (!box.any) return 0;
  const double scale = pen > 0 ? DeviceScale(dc) : 0;
  const double margin = scale > 0 ? (pen / 2 + 1) / scale : 0;
  // Each pixel of an outline is a point the system keeps (some 16 bytes)
  // where a fill writes a pixel's 4: it counts 16.
  const double outline =
      16 * (((box.right - box.left) + (box.bottom - box.top)) * scale * std::max(1.0, pen) + 4 * pen * pen);
  // Beyond anything a real drawing asks for: more than any budget.
  if (!(outline < 1e15)) return int64_t(1) << 62;
  const int64_t traced = int64_t(outline);
  // Far beyond any device: the target's whole area.
  const double limit = 1e8;
  box.left -= margin, box.top -= margin, box.right += margin, box.bottom += margin;
  if (box.left < -limit || box.top < -limit || box.right > limit || box.bottom > limit) return Area(target) + traced;
  POINT corners[4] = {{LONG(box.left), LONG(box.top)}, {LONG(box.right + 1), LONG(box.top)},
                      {LONG(box.left), LONG(box.bottom + 1)}, {LONG(box.right + 1), LONG(box.bottom + 1)}};
  if (!LPtoDP(dc, corners, 4)) return Area(target) + traced;
  RECT device{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const POINT& c : corners) {
    device.left = std::min(device.left, c.x), device.right = std::max(device.right, c.x);
    device.top = std::min(device.top, c.y), device.bottom = std::max(device.bottom, c.y);
  }
  ++device.right, ++device.bottom;
  RECT within{};
  IntersectRect(&within, &device, &target);
  return Area(within) + traced;
}

// The width of the pen the playback draws with, in device pixels: one for
// a cosmetic pen (of width 0 or 1, or made so).
double PenWidth(HDC dc) {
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
  return std::max(1.0, width * DeviceScale(dc));
}

// The logical height of the font the playback writes with.
double FontHeight(HDC dc) {
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(dc, &metrics)) return 1;
  return std::max<double>(1, metrics.tmHeight);
}

// The pixels of `chars` glyphs of a font `height` logical units high, made
// whole before they are clipped.
int64_t GlyphCost(HDC dc, double height, uint32_t chars) {
  const double side = height * DeviceScale(dc);
  const double pixels = side * side * chars;
  return pixels < 1e15 ? int64_t(pixels) : int64_t(1) << 62;
}

// What a record may paint, in device pixels of the target; every record
// counts one besides. The record has been walked: its fields lie within it.
int64_t PaintCost(HDC dc, const ENHMETARECORD* record, const TPlayState& state) {
  const auto* p = reinterpret_cast<const uint8_t*>(record);
  const uint32_t size = record->nSize;
  const auto s32 = [&](uint32_t at) -> int32_t {
    if (uint64_t(at) + 4 > size) return 0;
    return static_cast<int32_t>(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (uint32_t(p[at + 3]) << 24));
  };
  const auto s16 = [&](uint32_t at) -> int16_t {
    if (uint64_t(at) + 2 > size) return 0;
    return static_cast<int16_t>(p[at] | (p[at + 1] << 8));
  };
  const RECT& target = state.target;
  TLogicalBox box;
  const auto points32 = [&](uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) box.Add(s32(at + 8 * i), s32(at + 8 * i + 4));
  };
  const auto points16 = [&](uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) box.Add(s16(at + 4 * i), s16(at + 4 * i + 2));
  };
  const auto rect = [&](uint32_t at) {
    box.Add(s32(at), s32(at + 4));
    box.Add(s32(at + 8), s32(at + 12));
  };
  const auto destination = [&](uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
    box.Add(s32(x), s32(y));
    box.Add(double(s32(x)) + s32(cx), double(s32(y)) + s32(cy));
  };
  double pen = 0;
  int64_t glyphs = 0;
  switch (record->iType) {
    case EMR_RECTANGLE: case EMR_ELLIPSE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE:
    case EMR_ARCTO:
      rect(8);
      pen = PenWidth(dc);
      break;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYDRAW:
      points32(28, uint32_t(s32(24)));
      pen = PenWidth(dc);
      break;
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
    case EMR_POLYDRAW16:
      points16(28, uint32_t(s32(24)));
      pen = PenWidth(dc);
      break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON:
      points32(32 + 4 * uint32_t(s32(24)), uint32_t(s32(28)));
      pen = PenWidth(dc);
      break;
    case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
      points16(32 + 4 * uint32_t(s32(24)), uint32_t(s32(28)));
      pen = PenWidth(dc);
      break;
    case EMR_LINETO: {
      POINT from{};
      GetCurrentPositionEx(dc, &from);
      box.Add(from.x, from.y);
      box.Add(s32(8), s32(12));
      pen = PenWidth(dc);
      break;
    }
    case EMR_ANGLEARC: {
      const double r = uint32_t(s32(16));
      box.Add(s32(8) - r, s32(12) - r);
      box.Add(s32(8) + r, s32(12) + r);
      pen = PenWidth(dc);
      break;
    }
    case EMR_SETPIXELV: box.Add(s32(8), s32(12)); break;
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
      destination(24, 28, 32, 36);
      break;
    case EMR_STRETCHDIBITS: destination(24, 28, 72, 76); break;
    case EMR_SETDIBITSTODEVICE: destination(24, 28, 40, 44); break;
    case EMR_PLGBLT:
      points32(24, 3);
      box.Add(double(s32(32)) + s32(40) - s32(24), double(s32(36)) + s32(44) - s32(28));
      break;
    case EMR_FILLRGN: case EMR_FRAMERGN: case EMR_INVERTRGN: case EMR_PAINTRGN: {
      const uint32_t data = record->iType == EMR_FRAMERGN ? 40 : record->iType == EMR_FILLRGN ? 32 : 28;
      if (s32(24) >= 32) rect(data + 16);
      if (record->iType == EMR_FRAMERGN) pen = std::max(1.0, 2 * std::max(std::abs(double(s32(32))), std::abs(double(s32(36)))) * DeviceScale(dc));
      break;
    }
    case EMR_GRADIENTFILL:
      for (uint32_t i = 0, n = uint32_t(s32(24)); i < n; ++i) box.Add(s32(36 + 16 * i), s32(40 + 16 * i));
      break;
    case EMR_FILLPATH: case EMR_STROKEPATH: case EMR_STROKEANDFILLPATH: {
      const int n = GetPath(dc, nullptr, nullptr, 0);
      if (n > 0) {
        std::vector<POINT> pts(static_cast<size_t>(n));
        std::vector<BYTE> kinds(static_cast<size_t>(n));
        if (GetPath(dc, pts.data(), kinds.data(), n) == n)
          for (const POINT& pt : pts) box.Add(pt.x, pt.y);
      }
      pen = PenWidth(dc);
      break;
    }
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case kEmrSmallTextOut: {
      // The opaque rectangle, and a cell of the font's height for each
      // character from the reference point on; each character's glyph is
      // made whole before it is clipped.
      const bool small = record->iType == kEmrSmallTextOut;
      const uint32_t chars = uint32_t(s32(small ? 16 : 44));
      const double x = s32(small ? 8 : 36), y = s32(small ? 12 : 40), h = FontHeight(dc);
      box.Add(x - h, y - h);
      box.Add(x + h * (double(chars) + 1), y + 2 * h);
      if (!small && (uint32_t(s32(52)) & ETO_OPAQUE)) rect(56);
      glyphs = GlyphCost(dc, h, chars);
      break;
    }
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
      const double h = FontHeight(dc);
      for (uint32_t i = 0, n = uint32_t(s32(36)); i < n; ++i) {
        const uint32_t at = 40 + 40 * i;
        const uint32_t chars = uint32_t(s32(at + 8));
        box.Add(s32(at) - h, s32(at + 4) - h);
        box.Add(s32(at) + h * (double(chars) + 1), s32(at + 4) + 2 * h);
        glyphs = std::min(glyphs + GlyphCost(dc, h, chars), int64_t(1) << 62);
      }
      break;
    }
    case EMR_EXTFLOODFILL:
      // Follows the colour over the pixels it reaches, reading each and
      // keeping a region of them: up to the whole target, at some sixteen
      // times what a fill of it costs (as the system's flood fill runs).
      return 1 + 16 * state.targetArea;
    default: return 1;
  }
  const int64_t most = int64_t(1) << 61;
  return 1 + std::min(BoxCost(dc, box, pen, target), most) + std::min(glyphs, most);
}

int CALLBACK PlayWithinBudget(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data) {
  auto* state = reinterpret_cast<TPlayState*>(data);
  const int64_t cost = PaintCost(dc, record, *state);
  if (cost > state->play.budget - state->play.painted) {
    state->play.stopped = true;
    return 0;
  }
  state->play.painted += cost;
  ++state->play.records;
  PlayEnhMetaFileRecord(dc, table, record, UINT(objects));
  return 1;
}

}  // namespace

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
  state.play.budget = std::max(kMetafileMinBudget, kMetafileOverdraw * state.targetArea);
  EnumEnhMetaFile(dc, metafile, PlayWithinBudget, &state, &rect);
  return state.play;
}

}  // namespace kelnor
