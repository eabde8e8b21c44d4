/*
 * Writes an export run as a binary worksheet: a sequence of records, each a 16-bit code and a
 * 16-bit length followed by its data. TDsExportToCustomXLS decides what goes into the records,
 * while TDsExportToXLS supplies the byte output and the records that open a file. Number formats
 * and cell XFs are written before the first cell, and WriteCell later computes XF numbers from the
 * order they were written in. Fonts, cell formats and pictures work the other way round: they are
 * gathered while cells are written and go out in WriteFileEnd. Those lists are made by
 * PrepareExport, emptied at the end of each file and freed by FinishExport.
 */
#include "DsExportToXLS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DseLanguage.h"
#include "DseUtils.h"
#include "LittleEndian.h"
#include "framework/data/FormatSettings.h"

namespace kelnor {

KELNOR_IMPLEMENT(TXLSObject, TObject)
KELNOR_IMPLEMENT(TXLSPicture, TXLSObject)
KELNOR_IMPLEMENT(TDseXLSSST, TStringList)
KELNOR_IMPLEMENT(TDsExportToCustomXLS, TDsExportToCellFile)
KELNOR_IMPLEMENT(TDsExportToXLS, TDsExportToCustomXLS)
KELNOR_IMPLEMENT(EDseMaxRowCountException, Exception)

namespace {

// Record codes.
constexpr uint16_t rcBlank = 0x0001;
constexpr uint16_t rcInteger = 0x0002;
constexpr uint16_t rcNumber = 0x0003;
constexpr uint16_t rcLabel = 0x0004;
constexpr uint16_t rcEof = 0x000A;
constexpr uint16_t rcHeader = 0x0014;
constexpr uint16_t rcFooter = 0x0015;
constexpr uint16_t rcColWidth = 0x0024;
constexpr uint16_t rcContinue = 0x003C;
constexpr uint16_t rcCodePage = 0x0042;
constexpr uint16_t rcCountry = 0x008C;
constexpr uint16_t rcXF = 0x00E0;
constexpr uint16_t rcMsoDrawing = 0x00EC;
constexpr uint16_t rcDimensions = 0x0200;
// The two cell records ending in 4 carry a 16-bit XF number where rcNumber and rcLabel carry three
// attribute bytes, so the two layouts cannot be exchanged by changing the code alone.
constexpr uint16_t rcNumber4 = 0x0203;
constexpr uint16_t rcLabel4 = 0x0204;
constexpr uint16_t rcXF4 = 0x0443;
constexpr uint16_t rcFont = 0x0231;
constexpr uint16_t rcBof = 0x0409;
constexpr uint16_t rcFormat = 0x041E;

// A record's data longer than its 16-bit length can say goes on in
// CONTINUE records of this size.
constexpr int ContinueChunk = 8224;

// Red sits in the high byte here, the reverse of a COLORREF, so a colour has to be rearranged
// before it is compared with Rgb.
struct TPaletteEntry {
  uint32_t Rgb;  // 0xRRGGBB
  int Index;
};

// The first entry doubles as the fallback of XLSPaletteIndex for colours that are not listed, so
// black has to stay in front.
const TPaletteEntry XLSPalette[40] = {
    {0x000000, 8},  {0x993300, 60}, {0x333300, 59}, {0x003300, 58}, {0x003366, 56}, {0x000080, 18},
    {0x333399, 62}, {0x333333, 63}, {0x800000, 16}, {0xFF6600, 53}, {0x808000, 19}, {0x008000, 17},
    {0x008080, 21}, {0x0000FF, 12}, {0x666699, 54}, {0x808080, 23}, {0xFF0000, 10}, {0xFF9900, 52},
    {0x99CC00, 50}, {0x339966, 57}, {0x33CCCC, 49}, {0x3366FF, 48}, {0x800080, 20}, {0x969696, 55},
    {0xFF00FF, 14}, {0xFFCC00, 51}, {0xFFFF00, 13}, {0x00FF00, 11}, {0x00FFFF, 15}, {0x00CCFF, 40},
    {0x993366, 61}, {0xC0C0C0, 22}, {0xFF99CC, 45}, {0xFFCC99, 47}, {0xFFFF99, 43}, {0xCCFFCC, 42},
    {0xCCFFFF, 41}, {0x99CCFF, 44}, {0xCC99FF, 46}, {0xFFFFFF, 9},
};

// Written as they stand by WriteFileEnd, ahead of the cell formats gathered in the run. Each row
// is a whole record body of 16 bytes, the same length WriteXF produces, and the writing loop
// passes that length as a constant.
const uint8_t DefaultXFTable[16][16] = {
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x01, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x01, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x02, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x02, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
    {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0xC0, 0x20, 0, 0, 0, 0, 0, 0},
};

// Little-endian record data. Cell records are small: they are built in
// place, and only a long drawing grows onto the heap.
class TRecordData : public TLittleEndianWriter<TRecordData> {
 public:
  // Bytes go to local_ until one does not fit; from then on heap_ holds the whole record and
  // local_ is no longer read. A non-empty heap_ is the sign that the switch has happened, and
  // size_ counts the bytes in either state.
  void U8(unsigned v) {
    if (heap_.empty() && size_ < sizeof(local_)) {
      local_[size_++] = static_cast<uint8_t>(v);
      return;
    }
    Spill();
    heap_.push_back(static_cast<uint8_t>(v));
    ++size_;
  }
  // Takes the block whole into one of the two buffers, never split between them. A short label is
  // at most 4 + 3 + 1 + 255 = 263 bytes and stays in local_; a block that would pass 300 moves
  // everything to the heap first.
  void Bytes(const void* p, size_t n) {
    auto* s = static_cast<const uint8_t*>(p);
    if (heap_.empty() && size_ + n <= sizeof(local_)) {
      if (n) std::memcpy(local_ + size_, s, n);
      size_ += n;
      return;
    }
    Spill();
    heap_.insert(heap_.end(), s, s + n);
    size_ += n;
  }
  // The pointer holds only until the next write, which may move the data to the heap or make the
  // heap buffer grow.
  const uint8_t* Data() const { return heap_.empty() ? local_ : heap_.data(); }
  int Size() const { return static_cast<int>(size_); }

 private:
  // Must run before the first byte is added to heap_, or the bytes already in local_ would be
  // lost. Once heap_ has content it does nothing.
  void Spill() {
    if (heap_.empty() && size_ > 0) heap_.assign(local_, local_ + size_);
  }
  uint8_t local_[300];
  size_t size_ = 0;
  std::vector<uint8_t> heap_;
};

// The codes have to stay within 1 to 3 without gaps: WriteCellXFs writes one XF for each of them,
// and CellXF uses the code as an offset into that group of three.
uint8_t AlignmentCode(TAlignment a) {
  switch (a) {
    case taRightJustify: return 3;
    case taCenter: return 2;
    default: return 1;
  }
}

// The header of an Office drawing sub-record.
void EscherHeader(TRecordData& d, unsigned version, unsigned instance, unsigned type, uint32_t length) {
  d.U16((version & 0x0F) | (instance << 4));
  d.U16(type);
  d.U32(length);
}

}  // namespace

// Only exact matches count; there is no search for the nearest colour. Pure red, 0xFF0000, gives
// 10, while an unlisted 0x123456 gives 8, the index of black.
int XLSPaletteIndex(TColor color) {
  COLORREF c = ColorToRGB(color);
  uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  for (const TPaletteEntry& e : XLSPalette)
    if (e.Rgb == rgb) return e.Index;
  return XLSPalette[0].Index;
}

// Replaces both separators in a single pass, so a character already replaced is not looked at
// again. With a comma as decimal and a point as thousand separator, "#,##0.00" becomes "#.##0,00";
// two replacements one after the other would turn both into the same character.
AnsiString XLSLocalizeFormat(const AnsiString& format, char decimalSeparator, char thousandSeparator) {
  AnsiString out(format);
  for (char& c : out) {
    if (c == '.')
      c = decimalSeparator;
    else if (c == ',')
      c = thousandSeparator;
  }
  return out;
}

// Searches an upper-case copy but cuts the original, so the letter case of the format survives. In
// "h:mm AMPM" the match is at 5, and the slash goes in after position 7, giving "h:mm AM/PM". A
// format that already has the slash does not match and comes back unchanged.
AnsiString XLSFixAmPmFormat(const AnsiString& format) {
  AnsiString upper = UpperCase(format);
  size_t p = upper.find("AMPM");
  if (p == AnsiString::npos) return format;
  return format.substr(0, p + 2) + "/" + format.substr(p + 2);
}

// Clears the sizes together with the strings they belong to, so that nothing of an earlier run is
// counted again. The running size restarts at 8, not at zero.
void TDseXLSSST::Clear() {
  TStringList::Clear();
  RecordSizes.clear();
  RunningSize = 8;
}

// ---- TDsExportToCustomXLS ------------------------------------------------------------------

TDsExportToCustomXLS::TDsExportToCustomXLS(TComponent* owner)
    : TDsExportToCellFile(owner), pageHeader_(new TStringList()), pageFooter_(new TStringList()) {
  SetTableType(teXLS);
  biffLevel_ = 2;
  userName_ = GetCurrentUserName();
}

// Frees the run lists too, since a run that was broken off by an exception may not have reached
// FinishExport.
TDsExportToCustomXLS::~TDsExportToCustomXLS() {
  Destroying();
  FreeRunLists();
  delete pageFooter_;
  delete pageHeader_;
}

// The font and picture lists own their elements, so these are deleted before the vectors. Each
// pointer is set to null afterwards: the method is called before, after and outside a run, and
// other methods take a null list to mean that no run is active.
void TDsExportToCustomXLS::FreeRunLists() {
  if (fonts_)
    for (TFont* f : *fonts_) delete f;
  delete fonts_;
  fonts_ = nullptr;
  delete formats_;
  formats_ = nullptr;
  if (pictures_)
    for (TXLSPicture* p : *pictures_) delete p;
  delete pictures_;
  pictures_ = nullptr;
  delete sst_;
  sst_ = nullptr;
  delete drawing_;
  drawing_ = nullptr;
}

void TDsExportToCustomXLS::PrepareExport() {
  TDsExportToCellFile::PrepareExport();
  // Lists left behind by a run that did not finish are freed here, before their pointers are
  // overwritten.
  FreeRunLists();
  fonts_ = new std::vector<TFont*>();
  formats_ = new std::vector<TXLSFormat>();
  pictures_ = new std::vector<TXLSPicture*>();
  sst_ = new TDseXLSSST(this);
  // Clear also sets the running size to its starting value, so it is called even though the list
  // is new.
  sst_->Clear();
  cutTexts_ = 0;
}

void TDsExportToCustomXLS::FinishExport() {
  FreeRunLists();
  TDsExportToCellFile::FinishExport();
}

// Created on first use, so a run without pictures never allocates it. The component owns the
// stream; FlushDrawingStream empties it and FreeRunLists deletes it.
TMemoryStream* TDsExportToCustomXLS::DrawingStream() {
  if (!drawing_) drawing_ = new TMemoryStream();
  return drawing_;
}

void TDsExportToCustomXLS::InitDefaultFont(TFont* font, bool apply) {
  if (!apply || !font) return;
  font->SetName("Arial");
  font->SetSize(8);
}

// The result is a position in the list WriteBuiltInFormats writes: ctDate gives 14, the short date
// format, and ctCurrency gives 7, the currency format built from the settings. Inserting a format
// there shifts these numbers.
int TDsExportToCustomXLS::GetCellFormatIndex(TCellType cellType) {
  switch (cellType) {
    case ctInteger: return 1;
    case ctDouble: return 2;
    case ctDateTime: return 22;
    case ctDate: return 14;
    case ctCurrency: return 7;
    case ctTime: return 20;
    default: return 0;
  }
}

// The header holds only 16 bits of length, while the data is written in full. Longer data
// therefore has to be split by the caller, as WriteDrawingGroup does, or a reader would lose its
// place in the records.
void TDsExportToCustomXLS::WriteRecord(uint16_t code, const void* data, int length) {
  WriteRecordHeader(OutputStream(), code, static_cast<uint16_t>(length));
  WriteBuffer(data, length);
}

void TDsExportToCustomXLS::BeginRow() {
  TDsExportToCellFile::BeginRow();
  // The check follows the base call, which starts the row. With a limit of 100, a CurrentRow of 99
  // passes and 100 throws.
  if (Statistic()->CurrentRow >= GetMaxRowCount())
    throw EDseMaxRowCountException(Format(SDseMaxRowCount, {GetMaxRowCount()}));
}

// Chooses the record by the kind of value and the size of the text. A picture is set aside by
// AddPicture and gets no cell record. Two types are kept apart: kind selects the record, while
// cellType still selects the number format, so a value forced to text keeps the format of its own
// type.
void TDsExportToCustomXLS::WriteCell(TField* field, TCellType cellType, int row, int column,
                                     const AnsiString& text, TAlignment alignment, TFont* font, TColor color) {
  if (column > GetMaxColCount()) return;
  TDsExportToCellFile::WriteCell(field, cellType, row, column, text, alignment, font, color);
  if (AddPicture(field, cellType, row, column, text)) return;

  TCellType kind = cellType;
  bool outOfRangeInteger = false;
  // Under this option even an empty text counts as a string, so it is written as a label of length
  // zero and the blank-value option does not apply to it.
  if (HasOption(soFieldMask)) {
    kind = ctString;
  } else if (text.empty()) {
    kind = ctBlank;
  } else if (kind == ctInteger) {
    int v;
    // A text that does not parse as an int gets a value beyond 65535, which sends it down the
    // floating-point path below. So "3000000000" is still written with its value, and so is "-5",
    // which an unsigned 16-bit field could not hold.
    if (!TryStrToInt(text, v)) v = 2147483647;
    outOfRangeInteger = v < 0 || v > 65535;
  }
  if (kind == ctBlank && !HasOption(soExportBlankValues)) return;

  unsigned format = static_cast<unsigned>(GetCellFormatIndex(cellType));
  if (HasOption(soColorsFonts)) format += static_cast<unsigned>(FindOrAddCellFormat(font, color, alignment)) * 64;
  const uint8_t align = AlignmentCode(alignment);
  TRecordData d;
  d.U16(static_cast<unsigned>(row));
  d.U16(static_cast<unsigned>(column));
  // The three attribute bytes of a BIFF2 cell: XF 0, the number format
  // (and cell format) and the alignment.
  auto attributes = [&] {
    d.U8(0);
    d.U8(format & 0xFF);
    d.U8(align);
  };
  // A value with a number format: the BIFF3/4 NUMBER record, whose XF
  // holds the format, so that every reader shows it formatted.
  auto formatted = [&](double v) {
    d.U16(CellXF(cellType, align));
    d.F64(v);
    WriteRecord(rcNumber4, d.Data(), d.Size());
  };
  switch (kind) {
    case ctBlank:
      attributes();
      WriteRecord(rcBlank, d.Data(), d.Size());
      return;
    case ctInteger: {
      attributes();
      if (outOfRangeInteger) {
        double v;
        // A text that is not a number at all ends up here as well and is written as 0.
        d.F64(TryStrToFloat(text, v) ? v : 0.0);
        WriteRecord(rcNumber, d.Data(), d.Size());
        return;
      }
      // StrToInt cannot fail here: the text has already been parsed above and found to lie between
      // 0 and 65535.
      d.U16(static_cast<unsigned>(StrToInt(text)));
      WriteRecord(rcInteger, d.Data(), d.Size());
      return;
    }
    case ctDate:
      // A text that is no date fails the run with the conversion error. The
      // whole day is written as a number: no date is out of its range.
      formatted(std::trunc(double(StrToDate(text))));
      return;
    case ctDouble:
    case ctCurrency: {
      double v;
      formatted(TryStrToFloat(text, v) ? v : 0.0);
      return;
    }
    case ctDateTime: {
      TDateTime v;
      formatted(TryStrToDateTime(text, v, FormatSettings()) ? double(v) : 0.0);
      return;
    }
    case ctTime: {
      TDateTime v;
      // Only the fraction of the day is kept, so a date part cannot enter the cell: 2.75 becomes
      // 0.75, which is 18:00. A text that is no time gives 0.
      formatted(TryStrToTime(text, v) ? double(v) - std::trunc(double(v)) : 0.0);
      return;
    }
    default: {
      // The size is in bytes and has to fit the one-byte length: 255 still takes this record, 256
      // takes the longer one below.
      if (text.size() <= 255) {
        attributes();
        d.U8(static_cast<unsigned>(text.size()));
        d.Bytes(text.data(), text.size());
        WriteRecord(rcLabel, d.Data(), d.Size());
        return;
      }
      // Longer than the BIFF2 label's 8-bit length: the BIFF3/4 label, with
      // a 16-bit length, in one record of at most 2080 data bytes.
      size_t n = text.size();
      if (n > static_cast<size_t>(MaxLabelLength)) {
        n = MaxLabelLength;
        // Counts the texts that were shortened. PrepareExport resets the count, so it covers a
        // whole run, even when that run is split over several files.
        ++cutTexts_;
      }
      d.U16(CellXF(cellType, align));
      d.U16(static_cast<unsigned>(n));
      d.Bytes(text.data(), n);
      WriteRecord(rcLabel4, d.Data(), d.Size());
      return;
    }
  }
}

// Gives each distinct number format a slot, with format 0 always in slot 0, and writes three XFs
// per slot, one for each alignment code. formatSlot_ keeps the slot of every cell type. The
// writing order here and the arithmetic in CellXF describe the same numbering and have to change
// together.
void TDsExportToCustomXLS::WriteCellXFs() {
  std::vector<int> formats{0};
  for (int t = ctBlank; t <= ctBLOB; ++t) {
    const int f = GetCellFormatIndex(static_cast<TCellType>(t));
    auto it = std::find(formats.begin(), formats.end(), f);
    if (it == formats.end()) it = formats.insert(formats.end(), f);
    formatSlot_[t] = static_cast<uint8_t>(it - formats.begin());
  }
  // XF 0, the plain style: locked, parent none, General, bottom aligned,
  // no fill (pattern colours: window text on window background).
  TRecordData style;
  style.U8(0);
  style.U8(0);
  style.U16(0xFFF5);
  style.U8(0x20);
  style.U8(0x00);
  style.U16(0xCE00);
  style.U32(0);
  WriteRecord(rcXF4, style.Data(), style.Size());
  for (int f : formats) {
    for (uint8_t align = 1; align <= 3; ++align) {
      // A cell XF of that style with its own number format and alignment.
      TRecordData d;
      d.U8(0);
      d.U8(static_cast<unsigned>(f) & 0xFF);
      d.U16(0x0001);
      d.U8(0x20 | align);
      d.U8(0x04 | 0x10);
      d.U16(0xCE00);
      d.U32(0);
      WriteRecord(rcXF4, d.Data(), d.Size());
    }
  }
}

// XF 0 is the style, so cell XFs start at 1, three to a slot. Slot 2 with centre alignment, code
// 2, gives 1 + 6 + 1 = 8. A type outside the known range falls back to slot 0. WriteCellXFs has to
// have run first, because it fills the slots.
uint16_t TDsExportToCustomXLS::CellXF(TCellType cellType, uint8_t alignmentCode) const {
  const int slot = cellType >= ctBlank && cellType <= ctBLOB ? formatSlot_[cellType] : 0;
  return static_cast<uint16_t>(1 + slot * 3 + (alignmentCode - 1));
}

// Returns the font's position in the list, adding a copy when no font has the same name, style,
// size and colour. The first call puts a default font at position 0, which also stands for a null
// font. The result is -1 outside a run or when the list is full.
int TDsExportToCustomXLS::FindOrAddFont(TFont* font) {
  if (!fonts_) return -1;
  if (fonts_->empty()) {
    auto* f = new TFont();
    InitDefaultFont(f, false);
    fonts_->push_back(f);
  }
  if (!font) return 0;
  for (size_t i = 0; i < fonts_->size(); ++i) {
    TFont* f = (*fonts_)[i];
    if (f->Name() == font->Name() && f->Style() == font->Style() && f->Size() == font->Size() &&
        f->Color() == font->Color())
      return static_cast<int>(i);
  }
  if (static_cast<int>(fonts_->size()) >= GetMaxFontCount()) return -1;
  auto* f = new TFont();
  // The list keeps its own copy, so the caller may go on changing or reusing its font.
  f->Assign(font);
  fonts_->push_back(f);
  return static_cast<int>(fonts_->size()) - 1;
}

// Equal combinations of font, colour and alignment share one entry. The returned position stays
// valid until WriteFileEnd clears the list, so entries must not be removed or reordered before
// then.
int TDsExportToCustomXLS::FindOrAddCellFormat(TFont* font, TColor color, TAlignment alignment) {
  if (!formats_) return 0;
  TXLSFormat entry;
  entry.FontIndex = FindOrAddFont(font);
  entry.Color = static_cast<uint32_t>(color);
  entry.Alignment = static_cast<uint8_t>(alignment);
  auto it = std::find(formats_->begin(), formats_->end(), entry);
  if (it != formats_->end()) return static_cast<int>(it - formats_->begin());
  formats_->push_back(entry);
  return static_cast<int>(formats_->size()) - 1;
}

void TDsExportToCustomXLS::WriteFont(TFont* font) {
  // The length goes into a single byte, so the name is cut to what that byte can count.
  AnsiString name = font->Name().substr(0, 255);
  TRecordData d;
  // The height is stored in twentieths of a point: size 8 becomes 160.
  d.U16(static_cast<unsigned>(font->Size() * 20));
  d.U16(font->Style() & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
  int colour = XLSPaletteIndex(font->Color());
  d.U16(colour == 0 || colour == 8 ? 0x7FFF : static_cast<unsigned>(colour));
  d.U8(static_cast<unsigned>(name.size()));
  d.Bytes(name.data(), name.size());
  WriteRecord(rcFont, d.Data(), d.Size());
}

// FontIndex is a position in fonts_, so it only means something if the fonts were written in list
// order, as WriteFileEnd does before it comes here.
void TDsExportToCustomXLS::WriteXF(const TXLSFormat& entry, int entryIndex) {
  TRecordData d;
  d.U16(static_cast<uint16_t>(entry.FontIndex));
  d.U16(static_cast<unsigned>(entryIndex));
  d.U16(0x0001);
  d.U16(0x0000);
  int colour = XLSPaletteIndex(static_cast<TColor>(entry.Color));
  if (colour == 0 || colour == 8) {
    d.U16(0x20C0);
    d.U16(0x0000);
  } else {
    d.U16(0x0540);
    d.U16(0x0011);
  }
  d.U16(0x0000);
  d.U16(0x0000);
  WriteRecord(rcXF, d.Data(), d.Size());
}

// Writes what was gathered while the cells went out, then the closing record, which has to come
// last. The lists are emptied but not freed, because a run may go on with another file, whose
// positions start again from zero.
void TDsExportToCustomXLS::WriteFileEnd() {
  TDsExportToCellFile::WriteFileEnd();
  if (fonts_) {
    for (TFont* f : *fonts_) WriteFont(f);
    for (TFont* f : *fonts_) delete f;
    fonts_->clear();
  }
  for (const auto& xf : DefaultXFTable) WriteRecord(rcXF, xf, 16);
  if (formats_) {
    for (size_t i = 0; i < formats_->size(); ++i) WriteXF((*formats_)[i], static_cast<int>(i));
    formats_->clear();
  }
  if (pictures_ && !pictures_->empty()) {
    WriteDrawingGroup();
    for (TXLSPicture* p : *pictures_) delete p;
    pictures_->clear();
  }
  FlushDrawingStream();
  WriteRecord(rcEof, nullptr, 0);
}

// Returns true when the cell has been taken as a picture, which tells WriteCell to write nothing
// more. A graphic field that is null, or bytes that do not load as a bitmap, give false, and the
// cell is then handled like any other.
bool TDsExportToCustomXLS::AddPicture(TField* field, TCellType cellType, int row, int column,
                                      const AnsiString& text) {
  if (!pictures_) return false;
  auto* blob = dynamic_cast<TBlobField*>(field);
  bool graphicField = blob && blob->BlobType() == ftGraphic && !blob->IsNull();
  if (!graphicField && cellType != ctGraphic) return false;
  try {
    // The cell's bytes must be a bitmap the picture class reads.
    TMemoryStream bytes;
    bytes.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    bytes.SetPosition(0);
    TBitmap bitmap;
    // The bitmap is loaded only to test the bytes; what is stored comes from the text itself.
    bitmap.LoadFromStream(&bytes);
    constexpr size_t FileHeaderSize = 14;
    auto* p = new TXLSPicture();
    p->FirstCol = p->LastCol = static_cast<uint16_t>(column);
    p->FirstRow = p->LastRow = static_cast<uint16_t>(row);
    p->Size = static_cast<uint32_t>(text.size());
    // The picture is kept without the file header of a bitmap file: 1078 bytes of text leave 1064
    // in Dib. Size still records the full length.
    if (text.size() > FileHeaderSize) p->Dib.assign(text.begin() + FileHeaderSize, text.end());
    pictures_->push_back(p);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Builds the drawing in memory and leaves it in the drawing stream, from which WriteFileEnd copies
// it to the output. The store is built first because the header in front of it needs its finished
// length.
void TDsExportToCustomXLS::WriteDrawingGroup() {
  const uint32_t n = static_cast<uint32_t>(pictures_->size());
  constexpr uint32_t BlipHeaderSize = 17;  // 16-byte id and a tag byte
  constexpr uint32_t EntrySize = 36;
  // The picture store: per picture an entry with its picture record inside.
  TRecordData store;
  for (TXLSPicture* p : *pictures_) {
    auto dataSize = static_cast<uint32_t>(p->Dib.size());
    unsigned kind = dataSize > 0 ? 7 : 0;
    uint32_t blipLength = BlipHeaderSize + dataSize;
    // Lengths are nested: the entry's covers its 36 fixed bytes, the inner 8-byte header and the
    // picture record. With 100 bytes of picture data, blipLength is 117 and the entry length 161.
    EscherHeader(store, 2, 5, 0xF007, EntrySize + 8 + blipLength);
    store.U8(kind);
    store.U8(kind);
    for (int i = 0; i < 16; ++i) store.U8(0);
    store.U16(0x00FF);
    // The size of the inner record with its header: 8 + 17 + the data, so 125 for 100 bytes.
    store.U32(dataSize + 25);
    store.U32(1);
    store.U32(0);
    store.U16(0);
    store.U16(0x023E);
    EscherHeader(store, 0, 0x046A, 0xF018 + kind, blipLength);
    for (int i = 0; i < 16; ++i) store.U8(0);
    store.U8(0xFF);
    store.Bytes(p->Dib.data(), p->Dib.size());
  }
  TRecordData d;
  // The lengths of the fixed parts are literals and have to follow any change to their fields: six
  // 32-bit values make 24 here, and further down three pairs of 2 and 4 bytes make 18 and four
  // 32-bit values make 16.
  EscherHeader(d, 0, 0, 0xF006, 24);
  d.U32(1025 + n);
  d.U32(2);
  d.U32(n + 1);
  d.U32(1);
  d.U32(1);
  d.U32(n + 1);
  EscherHeader(d, 15, 2, 0xF001, static_cast<uint32_t>(store.Size()));
  d.Bytes(store.Data(), static_cast<size_t>(store.Size()));
  EscherHeader(d, 3, 3, 0xF00B, 18);
  d.U16(0x00BF);
  d.U32(0x00080008);
  d.U16(0x0181);
  d.U32(0x08000009);
  d.U16(0x01C0);
  d.U32(0x08000040);
  EscherHeader(d, 0, 4, 0xF11E, 16);
  d.U32(0x0800000D);
  d.U32(0x0800000C);
  d.U32(0x08000017);
  d.U32(0x100000F7);

  // A drawing longer than a record's 16-bit length is split: the first
  // part in the drawing record, the rest in CONTINUE records.
  TMemoryStream* out = DrawingStream();
  int total = d.Size();
  // Up to 65535 bytes go out as one record. A total of 70000 is cut into eight parts of 8224 and a
  // last one of 4208: one drawing record followed by eight CONTINUE records.
  int chunk = total > 0xFFFF ? ContinueChunk : total;
  int pos = 0;
  uint16_t code = rcMsoDrawing;
  do {
    int len = std::min(chunk, total - pos);
    WriteRecordHeader(out, code, static_cast<uint16_t>(len));
    out->WriteBuffer(d.Data() + pos, len);
    pos += len;
    code = rcContinue;
  } while (pos < total);
}

// ---- TDsExportToXLS -------------------------------------------------------------------------

void TDsExportToXLS::WriteBuffer(const void* bytes, int count) {
  // The count is tested before the pointer is used, so a record without data, such as the closing
  // one, may pass null.
  if (count <= 0 || !OutputStream()) return;
  OutputStream()->WriteBuffer(bytes, count);
}

void TDsExportToXLS::WriteShortString(const AnsiString& text, bool withLength) {
  AnsiString s = text.substr(0, 255);
  if (withLength) {
    uint8_t n = static_cast<uint8_t>(s.size());
    WriteBuffer(&n, 1);
  }
  WriteBuffer(s.data(), static_cast<int>(s.size()));
}

// Writes the low byte first, whatever the machine's own order: code 0x0409 goes out as 09 04. The
// stream is a parameter because drawing records are first written to memory.
void TDsExportToXLS::WriteRecordHeader(TStream* stream, uint16_t code, uint16_t length) {
  if (!stream) return;
  uint8_t h[4] = {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8),
                  static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  stream->WriteBuffer(h, 4);
}

// Tests the member directly, since going through DrawingStream would create an empty stream.
// Clearing it after the copy keeps one file's pictures out of the next.
void TDsExportToXLS::FlushDrawingStream() {
  if (!drawing_ || drawing_->Size() == 0) return;
  WriteBuffer(drawing_->Memory(), static_cast<int>(drawing_->Size()));
  drawing_->Clear();
}

void TDsExportToXLS::WriteFormat(int index, const AnsiString& text, bool withIndex) {
  AnsiString s = text.substr(0, 255);
  TRecordData d;
  if (withIndex) d.U16(static_cast<unsigned>(index));
  d.U8(static_cast<unsigned>(s.size()));
  d.Bytes(s.data(), s.size());
  WriteRecord(rcFormat, d.Data(), d.Size());
}

// The order matters: the BOF record opens the file, the number formats come before the XFs that
// refer to them by number, and WriteCellXFs has to fill the slots before the first cell asks for
// one.
void TDsExportToXLS::WriteFileBegin() {
  TDsExportToCustomXLS::WriteFileBegin();
  TRecordData bof;
  bof.U16(0x0000);
  bof.U16(0x0010);
  bof.U16(0x0DBB);
  WriteRecord(rcBof, bof.Data(), bof.Size());
  TRecordData cp;
  cp.U16(GetACP());
  WriteRecord(rcCodePage, cp.Data(), cp.Size());
  TRecordData country;
  country.U16(1);
  country.U16(1);
  WriteRecord(rcCountry, country.Data(), country.Size());
  WriteBuiltInFormats();
  WriteCellXFs();
  auto pageLines = [&](TStringList* lines, uint16_t code) {
    if (lines->Count() == 0) return;
    AnsiString text;
    for (int i = 0; i < lines->Count(); ++i) text += lines->Strings(i) + "\r\n";
    // Cut before the header is written, because WriteShortString would cut it anyway and the
    // length in the header, text plus one length byte, has to match what follows.
    text = text.substr(0, 255);
    WriteRecordHeader(OutputStream(), code, static_cast<uint16_t>(text.size() + 1));
    WriteShortString(text, true);
  };
  pageLines(PageHeader(), rcHeader);
  pageLines(PageFooter(), rcFooter);
}

// Writes the number formats in the order of their indexes, which GetCellFormatIndex relies on. The
// currency format takes its symbol and the symbol's place from the settings: with "$", the four
// layouts are "$00.00", "00.00$", "$ 00.00" and "00.00 $".
void TDsExportToXLS::WriteBuiltInFormats() {
  const TFormatSettings& fs = FormatSettings();
  TDseDataFormats* df = DataFormats();
  auto local = [&](const char* f) { return XLSLocalizeFormat(f, df->DecimalSeparator, df->ThousandSeparator); };
  const AnsiString& s = fs.CurrencyString;
  AnsiString currency;
  switch (fs.CurrencyFormat) {
    case 1: currency = "00.00" + s; break;
    case 2: currency = s + " 00.00"; break;
    case 3: currency = "00.00 " + s; break;
    default: currency = s + "00.00"; break;
  }
  // The position in this array is the format number, so entries must not be moved. The backslash
  // in the second fraction format keeps the compiler from reading two question marks and a slash
  // as a trigraph. Without a custom date-time format, number 22 shows the short date only.
  const AnsiString formats[] = {
      "General",
      "0",
      "0.00",
      "#,##0",
      "#,##0.00",
      local("($#,##0_);($#,##0)"),
      local("($#,##0_);[Red]($#,##0)"),
      currency,
      local("$#,##0.00_);[Red]($#,##0.00)"),
      "0%",
      local("0.00%"),
      "0.00E+00",
      "# ?/?",
      "# ?\?/??",
      fs.ShortDateFormat,
      "d-mmm-yy",
      "d-mmm",
      "mmm-yy",
      XLSFixAmPmFormat(fs.ShortTimeFormat),
      "h:mm:ss AM/PM",
      "h:mm",
      "h:mm:ss",
      df->CustomDateTimeFormat.empty() ? fs.ShortDateFormat : df->CustomDateTimeFormat,
  };
  for (int i = 0; i <= 22; ++i) WriteFormat(i, formats[i], true);
  const AnsiString more[] = {
      local("(#,##0_);(#,##0)"),
      local("(#,##0_);[Red](#,##0)"),
      local("(#,##0.00_);(#,##0.00)"),
      local("(#,##0.00_);[Red](#,##0.00)"),
      local("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"),
      local("_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"),
      local("_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"),
      local("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"),
      "mm:ss",
      "[h]:mm:ss",
      "mm:ss.0",
      "##0.0E+0",
      "@",
  };
  // These formats take the numbers 37 to 49; nothing is written for 23 to 36, so the index has to
  // be given explicitly.
  for (int i = 0; i < 13; ++i) WriteFormat(37 + i, more[i], true);
}

void TDsExportToXLS::WriteDimensions(int rowCount, int columnCount) {
  columnCount = std::min(columnCount, 255);
  TRecordData d;
  d.U16(0);
  d.U16(static_cast<unsigned>(rowCount));
  d.U16(0);
  d.U16(static_cast<unsigned>(columnCount - 1));
  d.U16(0);
  WriteRecord(rcDimensions, d.Data(), d.Size());
}

void TDsExportToXLS::WriteColumnWidth(int columnIndex, int width) {
  // The column number is stored in one byte, so a higher one is left out instead of wrapping round
  // to another column.
  if (width < 1 || columnIndex > 255) return;
  if (width == 10) width = 12;
  // The record holds 1/256 characters in 16 bits: a wider column would
  // wrap round to a narrow one.
  width = std::min(width, 255);
  TRecordData d;
  d.U8(static_cast<unsigned>(columnIndex));
  d.U8(static_cast<unsigned>(columnIndex));
  // The widest value is 255 * 256 = 65280; a width of 256 would give 65536, which 16 bits hold as
  // 0.
  d.U16(static_cast<unsigned>(width * 256));
  WriteRecord(rcColWidth, d.Data(), d.Size());
}

}  // namespace kelnor
