#include "XlsBiff8.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "LittleEndian.h"
#include "framework/base/Files.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(EXlsConversionError, Exception)

namespace {

// The records of the worksheet stream.
constexpr uint16_t b4Blank = 0x0001;
constexpr uint16_t b4Integer = 0x0002;
constexpr uint16_t b4Number = 0x0003;
constexpr uint16_t b4Label = 0x0004;
constexpr uint16_t b4Eof = 0x000A;
constexpr uint16_t b4Header = 0x0014;
constexpr uint16_t b4Footer = 0x0015;
constexpr uint16_t b4ColWidth = 0x0024;
constexpr uint16_t b4CodePage = 0x0042;
constexpr uint16_t b4Country = 0x008C;
constexpr uint16_t b4XF5 = 0x00E0;
constexpr uint16_t b4Dimensions = 0x0200;
constexpr uint16_t b4Number4 = 0x0203;
constexpr uint16_t b4Label4 = 0x0204;
constexpr uint16_t b4Font = 0x0231;
constexpr uint16_t b4Bof = 0x0409;
constexpr uint16_t b4XF4 = 0x0443;
constexpr uint16_t b4Format = 0x041E;

// The records of the workbook.
constexpr uint16_t b8Eof = 0x000A;
constexpr uint16_t b8Header = 0x0014;
constexpr uint16_t b8Footer = 0x0015;
constexpr uint16_t b8Font = 0x0031;
constexpr uint16_t b8Window1 = 0x003D;
constexpr uint16_t b8CodePage = 0x0042;
constexpr uint16_t b8ColInfo = 0x007D;
constexpr uint16_t b8BoundSheet = 0x0085;
constexpr uint16_t b8Country = 0x008C;
constexpr uint16_t b8XF = 0x00E0;
constexpr uint16_t b8Dimensions = 0x0200;
constexpr uint16_t b8Blank = 0x0201;
constexpr uint16_t b8Number = 0x0203;
constexpr uint16_t b8Label = 0x0204;
constexpr uint16_t b8Window2 = 0x023E;
constexpr uint16_t b8Style = 0x0293;
constexpr uint16_t b8Format = 0x041E;
constexpr uint16_t b8Bof = 0x0809;

// The XFs of the workbook: 15 style XFs, the plain cell XF, then the
// worksheet's own XFs and those made for its cells' attribute bytes.
constexpr uint16_t StyleXFs = 15;
constexpr uint16_t PlainCellXF = 15;

AnsiString Hex4(unsigned v) { return Format("0x%.4X", {static_cast<int>(v)}); }

[[noreturn]] void Refuse(const AnsiString& why) { throw EXlsConversionError(why); }

class TReader {
 public:
  TReader(const uint8_t* p, size_t n, uint16_t code) : p_(p), n_(n), code_(code) {}
  unsigned U8() {
    Need(1);
    return p_[at_++];
  }
  unsigned U16() {
    Need(2);
    unsigned v = p_[at_] | (p_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  double F64() {
    Need(8);
    double d;
    std::memcpy(&d, p_ + at_, 8);
    at_ += 8;
    return d;
  }
  AnsiString Bytes(size_t n) {
    Need(n);
    AnsiString s(reinterpret_cast<const char*>(p_ + at_), n);
    at_ += n;
    return s;
  }
  void End() const {
    if (at_ != n_) Refuse("record " + Hex4(code_) + " heeft een onverwachte lengte");
  }

 private:
  void Need(size_t n) const {
    if (at_ + n > n_) Refuse("record " + Hex4(code_) + " is te kort");
  }
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  uint16_t code_;
};

class TWriter : public TLittleEndianWriter<TWriter> {
 public:
  void U8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
  void Bytes(const void* p, size_t n) {
    auto* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
  }
  // The characters of a BIFF8 string, after its length: a flag byte, then
  // one byte a character when every character fits, else UTF-16.
  void Chars(const WideString& s) {
    const bool wide = std::any_of(s.begin(), s.end(), [](wchar_t c) { return c > 0xFF; });
    U8(wide ? 1 : 0);
    for (wchar_t c : s) wide ? U16(c) : U8(c);
  }
  void String16(const WideString& s) {
    U16(static_cast<unsigned>(s.size()));
    Chars(s);
  }
  void String8(const WideString& s) {
    U8(static_cast<unsigned>(s.size()));
    Chars(s);
  }
  std::vector<uint8_t> b;
};

void Record(std::vector<uint8_t>& out, uint16_t code, const TWriter& data) {
  // A BIFF8 record holds at most 8224 data bytes; the longest one made
  // here, a label of 2072 UTF-16 characters, stays well below that.
  if (data.b.size() > 8224) Refuse("record " + Hex4(code) + " is te lang voor een werkmap");
  out.push_back(code & 0xFF);
  out.push_back(code >> 8);
  out.push_back(data.b.size() & 0xFF);
  out.push_back((data.b.size() >> 8) & 0xFF);
  out.insert(out.end(), data.b.begin(), data.b.end());
}

struct TCell {
  uint16_t Code;  // b8Blank, b8Number or b8Label
  uint16_t Row, Col;
  uint32_t XF;  // the workbook XF; attribute XFs counted from 0 until placed
  bool AttributeXF;
  double Number = 0;
  WideString Text;
};

struct TColWidth {
  unsigned First, Last, Width;
};

struct TSheet {
  unsigned CodePage = 0;
  bool HasCountry = false;
  unsigned Country[2] = {};
  std::vector<std::pair<unsigned, WideString>> Formats;
  std::vector<std::vector<uint8_t>> XF4s;  // 12 data bytes each
  bool HasHeader = false, HasFooter = false;
  WideString Header, Footer;
  bool HasDimensions = false;
  unsigned Dimensions[4] = {};
  std::vector<TColWidth> ColWidths;
  std::vector<TCell> Cells;
  // The attribute bytes (number format and alignment) of BIFF2 cells, in
  // the order first met; each becomes an XF of its own.
  std::vector<std::pair<unsigned, unsigned>> AttributeXFs;
};

// The 16 XF records the writer puts after the cells; they describe no
// cell, and any other XF record there (cells with colours and fonts of
// their own) has no counterpart the conversion could keep.
constexpr uint8_t DefaultXF5[3][16] = {
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
};

bool IsDefaultXF5(const uint8_t* p, size_t n) {
  if (n != 16) return false;
  for (const auto& xf : DefaultXF5) {
    // The font index (first byte) of the style XFs differs between them.
    if (std::memcmp(xf + 1, p + 1, 15) == 0 && p[0] <= 2) return true;
  }
  return false;
}

TSheet ReadWorksheet(const uint8_t* data, size_t size, bool pathTexts) {
  TSheet s;
  auto text = [&](const AnsiString& bytes) -> WideString {
    if (pathTexts && static_cast<unsigned>(GetACP()) == s.CodePage) return WidePathOf(bytes);
    return AnsiToWide(bytes, s.CodePage);
  };
  auto attributes = [&](TReader& r, TCell& c) {
    const unsigned xf = r.U8(), format = r.U8(), align = r.U8();
    // Byte 0 is the cell's XF and its protection; byte 1 holds a font in
    // its top bits, byte 2 borders and shading above the alignment: the
    // writer sets none of them.
    if (xf != 0 || format > 0x3F || align > 7)
      Refuse("een cel heeft opmaak (lettertype, rand of XF) die niet in een werkmap kan worden omgezet");
    const std::pair<unsigned, unsigned> key{format, align};
    auto it = std::find(s.AttributeXFs.begin(), s.AttributeXFs.end(), key);
    if (it == s.AttributeXFs.end()) it = s.AttributeXFs.insert(s.AttributeXFs.end(), key);
    c.XF = static_cast<uint32_t>(it - s.AttributeXFs.begin());
    c.AttributeXF = true;
  };
  auto cellXF = [&](TReader& r, TCell& c) {
    const unsigned xf = r.U16();
    if (xf == 0 || xf >= s.XF4s.size()) Refuse("een cel noemt XF " + IntToStr(int(xf)) + ", die er niet is");
    c.XF = PlainCellXF + xf;
    c.AttributeXF = false;
  };

  size_t pos = 0;
  bool first = true, ended = false;
  while (pos < size) {
    if (ended) Refuse("na het einde van het werkblad volgen nog gegevens");
    if (pos + 4 > size) Refuse("het werkblad eindigt midden in een record");
    const uint16_t code = data[pos] | (data[pos + 1] << 8);
    const size_t length = data[pos + 2] | (data[pos + 3] << 8);
    if (pos + 4 + length > size) Refuse("record " + Hex4(code) + " loopt voorbij het einde van het werkblad");
    TReader r(data + pos + 4, length, code);
    pos += 4 + length;
    if (first) {
      if (code != b4Bof || length != 6) Refuse("het bestand is geen BIFF4-werkblad");
      r.U16();
      if (r.U16() != 0x0010) Refuse("het bestand is geen BIFF4-werkblad");
      first = false;
      continue;
    }
    TCell c{};
    switch (code) {
      case b4CodePage: s.CodePage = r.U16(); break;
      case b4Country:
        s.HasCountry = true;
        s.Country[0] = r.U16();
        s.Country[1] = r.U16();
        break;
      case b4Format: {
        const unsigned index = r.U16();
        const unsigned n = r.U8();
        s.Formats.emplace_back(index, AnsiToWide(r.Bytes(n), s.CodePage));
        break;
      }
      case b4XF4: {
        std::vector<uint8_t> xf(12);
        for (uint8_t& b : xf) b = static_cast<uint8_t>(r.U8());
        s.XF4s.push_back(xf);
        break;
      }
      case b4Header:
      case b4Footer: {
        const unsigned n = r.U8();
        WideString t = text(r.Bytes(n));
        (code == b4Header ? s.HasHeader : s.HasFooter) = true;
        (code == b4Header ? s.Header : s.Footer) = t;
        break;
      }
      case b4Dimensions:
        s.HasDimensions = true;
        for (unsigned& d : s.Dimensions) d = r.U16();
        r.U16();
        break;
      case b4ColWidth: {
        TColWidth w;
        w.First = r.U8();
        w.Last = r.U8();
        w.Width = r.U16();
        s.ColWidths.push_back(w);
        break;
      }
      case b4Blank:
      case b4Integer:
      case b4Number:
      case b4Label:
        c.Row = static_cast<uint16_t>(r.U16());
        c.Col = static_cast<uint16_t>(r.U16());
        attributes(r, c);
        if (code == b4Blank) {
          c.Code = b8Blank;
        } else if (code == b4Integer) {
          c.Code = b8Number;
          c.Number = r.U16();
        } else if (code == b4Number) {
          c.Code = b8Number;
          c.Number = r.F64();
        } else {
          c.Code = b8Label;
          const unsigned n = r.U8();
          c.Text = text(r.Bytes(n));
        }
        s.Cells.push_back(c);
        break;
      case b4Number4:
      case b4Label4:
        c.Row = static_cast<uint16_t>(r.U16());
        c.Col = static_cast<uint16_t>(r.U16());
        cellXF(r, c);
        if (code == b4Number4) {
          c.Code = b8Number;
          c.Number = r.F64();
        } else {
          c.Code = b8Label;
          const unsigned n = r.U16();
          c.Text = text(r.Bytes(n));
        }
        s.Cells.push_back(c);
        break;
      case b4XF5:
        if (!IsDefaultXF5(data + pos - length, length))
          Refuse("cellen met eigen kleuren en lettertypen kunnen niet in een werkmap worden omgezet");
        r.Bytes(length);
        break;
      case b4Font: Refuse("cellen met eigen kleuren en lettertypen kunnen niet in een werkmap worden omgezet");
      case b4Eof: ended = true; break;
      default:
        // Among them the drawing of pictures (0x00EC) and its CONTINUE
        // records, which the list export never writes.
        Refuse("record " + Hex4(code) + " van het werkblad kan niet in een werkmap worden omgezet");
    }
    r.End();
  }
  if (first || !ended) Refuse("het werkblad is niet compleet");
  if (s.CodePage == 0) Refuse("het werkblad noemt geen codetabel");
  if (s.XF4s.empty()) Refuse("het werkblad heeft geen XF-records");
  return s;
}

void WriteXF(TWriter& w, unsigned font, unsigned format, unsigned type, unsigned align, unsigned used) {
  w.U16(font);
  w.U16(format);
  w.U16(type);
  w.U8(align);
  w.U8(0);  // no rotation
  w.U8(0);  // no indent
  w.U8(used);
  w.U32(0);       // no borders
  w.U32(0);       // no border colours, no fill pattern
  w.U16(0x20C0);  // pattern colours: window text on window background
}

std::vector<uint8_t> WorkbookOf(const TSheet& s) {
  std::vector<uint8_t> out;
  auto bof = [&](unsigned kind) {
    TWriter w;
    w.U16(0x0600);
    w.U16(kind);
    w.U16(0x0DBB);
    w.U16(0x07CC);
    w.U32(0);
    w.U32(0x06);
    Record(out, b8Bof, w);
  };
  // ---- the workbook globals
  bof(0x0005);
  {
    TWriter w;
    w.U16(1200);  // UTF-16
    Record(out, b8CodePage, w);
  }
  {
    TWriter w;
    w.U16(0);
    w.U16(0);
    w.U16(0x3000);
    w.U16(0x2000);
    w.U16(0x0038);
    w.U16(0);
    w.U16(0);
    w.U16(1);
    w.U16(0x0258);
    Record(out, b8Window1, w);
  }
  if (s.HasCountry) {
    TWriter w;
    w.U16(s.Country[0]);
    w.U16(s.Country[1]);
    Record(out, b8Country, w);
  }
  // The writer names no fonts: the default font, four times, since font
  // index 4 is never used in a workbook.
  for (int i = 0; i < 4; ++i) {
    TWriter w;
    w.U16(200);
    w.U16(0);
    w.U16(0x7FFF);
    w.U16(400);
    w.U16(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.String8(L"Arial");
    Record(out, b8Font, w);
  }
  for (const auto& [index, text] : s.Formats) {
    TWriter w;
    w.U16(index);
    w.String16(text);
    Record(out, b8Format, w);
  }
  for (unsigned i = 0; i < StyleXFs; ++i) {
    TWriter w;
    WriteXF(w, 0, 0, 0xFFF5, 0x20, i == 0 ? 0x00 : 0xF4);
    Record(out, b8XF, w);
  }
  {
    TWriter w;
    WriteXF(w, 0, 0, 0x0001, 0x20, 0x00);
    Record(out, b8XF, w);
  }
  // The worksheet's XFs after its style XF 0: their number format, their
  // alignment (horizontal in bits 0-2, wrap in bit 3, vertical in bits
  // 4-5) and which of their parts they set, as the cells name them.
  for (size_t k = 1; k < s.XF4s.size(); ++k) {
    const std::vector<uint8_t>& x = s.XF4s[k];
    const unsigned fill = x[8] | (x[9] << 8);
    const bool borders = x[10] || x[11];
    if (x[0] != 0 || (fill & 0x3F) != 0 || borders || (x[6] & 0xC0))
      Refuse("een XF van het werkblad heeft opmaak die niet in een werkmap kan worden omgezet");
    TWriter w;
    WriteXF(w, 0, x[1], 0x0001, x[6] & 0x3F, x[7] & 0xFC);
    Record(out, b8XF, w);
  }
  for (const auto& [format, align] : s.AttributeXFs) {
    TWriter w;
    WriteXF(w, 0, format, 0x0001, 0x20 | align, 0x04 | 0x10);
    Record(out, b8XF, w);
  }
  {
    TWriter w;
    w.U16(0x8000);  // the built-in style "Normal" on XF 0
    w.U8(0);
    w.U8(0xFF);
    Record(out, b8Style, w);
  }
  const size_t boundSheet = out.size();
  {
    TWriter w;
    w.U32(0);  // the worksheet's offset, set below
    w.U8(0);
    w.U8(0);
    w.String8(L"Blad1");
    Record(out, b8BoundSheet, w);
  }
  Record(out, b8Eof, TWriter());

  // ---- the worksheet
  const uint32_t sheetAt = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[boundSheet + 4 + i] = static_cast<uint8_t>(sheetAt >> (8 * i));
  bof(0x0010);
  if (s.HasHeader) {
    TWriter w;
    w.String16(s.Header);
    Record(out, b8Header, w);
  }
  if (s.HasFooter) {
    TWriter w;
    w.String16(s.Footer);
    Record(out, b8Footer, w);
  }
  for (const TColWidth& c : s.ColWidths) {
    TWriter w;
    w.U16(c.First);
    w.U16(c.Last);
    w.U16(c.Width);
    w.U16(PlainCellXF);
    w.U16(0);
    w.U16(0);
    Record(out, b8ColInfo, w);
  }
  if (s.HasDimensions) {
    TWriter w;
    w.U32(s.Dimensions[0]);
    w.U32(s.Dimensions[1]);
    w.U16(s.Dimensions[2]);
    w.U16(s.Dimensions[3]);
    w.U16(0);
    Record(out, b8Dimensions, w);
  }
  const uint32_t attributeBase = PlainCellXF + static_cast<uint32_t>(s.XF4s.size());
  for (const TCell& c : s.Cells) {
    TWriter w;
    w.U16(c.Row);
    w.U16(c.Col);
    w.U16(c.AttributeXF ? attributeBase + c.XF : c.XF);
    if (c.Code == b8Number) w.F64(c.Number);
    if (c.Code == b8Label) w.String16(c.Text);
    Record(out, c.Code, w);
  }
  {
    TWriter w;
    w.U16(0x06B6);  // gridlines, headings, zeros, automatic grid colour, outline, selected, shown
    w.U16(0);
    w.U16(0);
    w.U32(0x40);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    Record(out, b8Window2, w);
  }
  Record(out, b8Eof, TWriter());
  return out;
}

// ---- the compound file

constexpr uint32_t SectorSize = 512;
constexpr uint32_t EntriesPerSector = SectorSize / 4;
constexpr uint32_t HeaderFatEntries = 109;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t NoStream = 0xFFFFFFFF;

void Put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

void DirectoryEntry(std::vector<uint8_t>& b, size_t at, const wchar_t* name, unsigned type, uint32_t child,
                    uint32_t start, uint32_t size) {
  const size_t n = wcslen(name);
  for (size_t i = 0; i < n; ++i) Put16(b, at + 2 * i, name[i]);
  Put16(b, at + 64, static_cast<unsigned>((n + 1) * 2));
  b[at + 66] = static_cast<uint8_t>(type);
  b[at + 67] = 1;  // black
  Put32(b, at + 68, NoStream);
  Put32(b, at + 72, NoStream);
  Put32(b, at + 76, child);
  Put32(b, at + 116, start);
  Put32(b, at + 120, size);
}

}  // namespace

std::vector<uint8_t> WorkbookCompoundFile(std::vector<uint8_t> workbook) {
  if (workbook.size() < 4096) workbook.resize(4096, 0);
  const uint32_t streamSectors = static_cast<uint32_t>((workbook.size() + SectorSize - 1) / SectorSize);
  // The sectors: the stream, the FAT, the DIFAT sectors that list the FAT
  // sectors past the header's 109, and one directory sector.
  uint32_t fatSectors = 1, difatSectors = 0;
  for (;;) {
    difatSectors = fatSectors > HeaderFatEntries
                       ? (fatSectors - HeaderFatEntries + EntriesPerSector - 2) / (EntriesPerSector - 1)
                       : 0;
    if (streamSectors + fatSectors + difatSectors + 1 <= fatSectors * EntriesPerSector) break;
    ++fatSectors;
  }
  const uint32_t fatStart = streamSectors;
  const uint32_t difatStart = fatStart + fatSectors;
  const uint32_t dirSector = difatStart + difatSectors;
  const uint32_t totalSectors = dirSector + 1;

  std::vector<uint8_t> file(SectorSize * (1 + static_cast<size_t>(totalSectors)), 0);
  auto sector = [&](uint32_t s) { return SectorSize * (1 + static_cast<size_t>(s)); };

  // Header.
  static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), signature, 8);
  Put16(file, 24, 0x003E);
  Put16(file, 26, 0x0003);
  Put16(file, 28, 0xFFFE);
  Put16(file, 30, 9);  // 512-byte sectors
  Put16(file, 32, 6);  // 64-byte mini sectors
  Put32(file, 44, fatSectors);
  Put32(file, 48, dirSector);
  Put32(file, 56, 4096);
  Put32(file, 60, EndOfChain);  // no mini FAT
  Put32(file, 64, 0);
  Put32(file, 68, difatSectors ? difatStart : EndOfChain);
  Put32(file, 72, difatSectors);
  for (uint32_t i = 0; i < HeaderFatEntries; ++i) Put32(file, 76 + 4 * i, i < fatSectors ? fatStart + i : FreeSect);

  // DIFAT sectors: 127 FAT sector numbers each, then the next one's.
  for (uint32_t d = 0; d < difatSectors; ++d) {
    const size_t at = sector(difatStart + d);
    for (uint32_t i = 0; i < EntriesPerSector - 1; ++i) {
      const uint32_t fat = HeaderFatEntries + d * (EntriesPerSector - 1) + i;
      Put32(file, at + 4 * i, fat < fatSectors ? fatStart + fat : FreeSect);
    }
    Put32(file, at + 4 * (EntriesPerSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : EndOfChain);
  }

  // FAT.
  auto fat = [&](uint32_t s, uint32_t v) { Put32(file, sector(fatStart) + 4 * static_cast<size_t>(s), v); };
  for (uint32_t s = 0; s < fatSectors * EntriesPerSector; ++s) fat(s, FreeSect);
  for (uint32_t s = 0; s < streamSectors; ++s) fat(s, s + 1 < streamSectors ? s + 1 : EndOfChain);
  for (uint32_t s = 0; s < fatSectors; ++s) fat(fatStart + s, FatSect);
  for (uint32_t s = 0; s < difatSectors; ++s) fat(difatStart + s, DifSect);
  fat(dirSector, EndOfChain);

  // Directory: the root and the workbook stream, then two empty entries.
  const size_t dir = sector(dirSector);
  DirectoryEntry(file, dir, L"Root Entry", 5, 1, EndOfChain, 0);
  DirectoryEntry(file, dir + 128, L"Workbook", 2, NoStream, 0, static_cast<uint32_t>(workbook.size()));
  for (int e = 2; e < 4; ++e) {
    Put32(file, dir + 128 * e + 68, NoStream);
    Put32(file, dir + 128 * e + 72, NoStream);
    Put32(file, dir + 128 * e + 76, NoStream);
  }

  std::memcpy(file.data() + sector(0), workbook.data(), workbook.size());
  return file;
}

std::vector<uint8_t> Biff4ToBiff8(const uint8_t* data, size_t size, bool pathTexts) {
  return WorkbookCompoundFile(WorkbookOf(ReadWorksheet(data, size, pathTexts)));
}

}  // namespace kelnor
