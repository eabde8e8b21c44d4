// The native worksheet writer: one BIFF worksheet stream of records written
// straight to the output file (a BIFF4 worksheet BOF, BIFF2-style cell
// records with three attribute bytes, BIFF4 FORMAT records, BIFF3/4 FONT
// records and 16-byte XF records, which follow the cells). Cells with a
// number format (dates, times, amounts) and texts too long for the 8-bit
// length of a BIFF2 label are written as the BIFF3/4 records that name an
// XF; those XFs, one per number format and alignment, are BIFF4 XF records
// written before the cells, so that a reader meets them before it needs
// them. All values are little-endian.
#pragma once

#include <vector>

#include "DsExportToCellFile.h"

namespace kelnor {

KELNOR_EXCEPTION(EDseMaxRowCountException, Exception)

class TDsExportToCustomXLS;

// An object placed on the sheet.
class TXLSObject : public TObject {
  KELNOR_CLASS(TXLSObject, TObject)
 public:
  uint16_t FirstCol = 0, FirstRow = 0, LastCol = 0, LastRow = 0;
};

class TXLSPicture : public TXLSObject {
  KELNOR_CLASS(TXLSPicture, TXLSObject)
 public:
  // The picture as a device-independent bitmap: the bitmap file's bytes
  // without their 14-byte file header.
  std::vector<uint8_t> Dib;
  uint32_t Size = 0;  // bytes of the cell's picture data
};

// One cell-format entry: equal when all five parts agree.
struct TXLSFormat {
  uint32_t Color = 0;
  int32_t FontIndex = -1;
  int32_t Reserved = -1;
  uint8_t Alignment = 0;
  uint8_t Flag = 0;
  friend bool operator==(const TXLSFormat&, const TXLSFormat&) = default;
};

// The shared-string table of the higher format levels.
class TDseXLSSST : public TStringList {
  KELNOR_CLASS(TDseXLSSST, TStringList)
 public:
  explicit TDseXLSSST(TDsExportToCustomXLS* writer = nullptr) : writer_(writer) {}
  void Clear() override;
  std::vector<uint32_t> RecordSizes;
  int64_t RunningSize = 8;

 private:
  TDsExportToCustomXLS* writer_;
};

// The palette index of a colour (exact RGB match; others give 8).
int XLSPaletteIndex(TColor color);

class TDsExportToCustomXLS : public TDsExportToCellFile {
  KELNOR_CLASS(TDsExportToCustomXLS, TDsExportToCellFile)
 public:
  explicit TDsExportToCustomXLS(TComponent* owner = nullptr);
  ~TDsExportToCustomXLS() override;

  uint8_t BiffLevel() const { return biffLevel_; }
  const AnsiString& UserName() const { return userName_; }
  void SetUserName(const AnsiString& v) { userName_ = v; }
  TStringList* PageHeader() const { return pageHeader_; }
  void SetPageHeader(TStrings* v) { pageHeader_->Assign(v); }
  TStringList* PageFooter() const { return pageFooter_; }
  void SetPageFooter(TStrings* v) { pageFooter_->Assign(v); }

  AnsiString GetDefaultExt() override { return ".XLS"; }
  void PrepareExport() override;
  void FinishExport() override;

  virtual void WriteBuffer(const void* bytes, int count) {}
  virtual void WriteShortString(const AnsiString& text, bool withLength) {}
  virtual void InitDefaultFont(TFont* font, bool apply);
  virtual int GetCellFormatIndex(TCellType cellType);
  virtual int GetMaxFontCount() { return 4; }
  virtual int GetMaxRowCount() { return 65536; }
  virtual int GetMaxColCount() { return 255; }
  virtual void WriteRecordHeader(TStream* stream, uint16_t code, uint16_t length) {}
  virtual void FlushDrawingStream() {}
  virtual void WriteFont(TFont* font);
  virtual void WriteFormat(int index, const AnsiString& text, bool withIndex) {}
  virtual void WriteXF(const TXLSFormat& entry, int entryIndex);

  // The longest cell text the writer keeps whole: what a BIFF4 record of
  // 2080 data bytes holds after the cell's address, XF and length.
  static constexpr int MaxLabelLength = 2072;
  // Cells of the last run whose text was longer than MaxLabelLength and
  // was cut to it.
  int CutTexts() const { return cutTexts_; }

 protected:
  void WriteFileEnd() override;
  void BeginRow() override;
  void WriteCell(TField* field, TCellType cellType, int row, int column, const AnsiString& text,
                 TAlignment alignment, TFont* font, TColor color) override;

  // Writes one record: header and data.
  void WriteRecord(uint16_t code, const void* data, int length);
  int FindOrAddFont(TFont* font);
  int FindOrAddCellFormat(TFont* font, TColor color, TAlignment alignment);
  // The BIFF4 XF records that cells name: XF 0 the plain style, then per
  // number format of the cell types (General first) one cell XF for each
  // of the three alignments.
  void WriteCellXFs();
  // The index of the cell XF with the number format of cellType and the
  // alignment code (1 left, 2 centred, 3 right).
  uint16_t CellXF(TCellType cellType, uint8_t alignmentCode) const;
  bool AddPicture(TField* field, TCellType cellType, int row, int column, const AnsiString& text);
  // The drawing group of the collected pictures, into the drawing buffer.
  void WriteDrawingGroup();
  TMemoryStream* DrawingStream();
  TMemoryStream* drawing_ = nullptr;

 private:
  void FreeRunLists();
  uint8_t biffLevel_ = 2;
  AnsiString userName_;
  TStringList* pageHeader_;
  TStringList* pageFooter_;
  std::vector<TFont*>* fonts_ = nullptr;
  std::vector<TXLSFormat>* formats_ = nullptr;
  std::vector<TXLSPicture*>* pictures_ = nullptr;
  TDseXLSSST* sst_ = nullptr;
  int cutTexts_ = 0;
  // Per cell type, the position of its number format among the formats
  // of the cell XFs.
  uint8_t formatSlot_[ctBLOB + 1] = {};
};

class TDsExportToXLS : public TDsExportToCustomXLS {
  KELNOR_CLASS(TDsExportToXLS, TDsExportToCustomXLS)
 public:
  explicit TDsExportToXLS(TComponent* owner = nullptr) : TDsExportToCustomXLS(owner) {}

  void WriteBuffer(const void* bytes, int count) override;
  void WriteShortString(const AnsiString& text, bool withLength) override;
  void WriteRecordHeader(TStream* stream, uint16_t code, uint16_t length) override;
  void FlushDrawingStream() override;
  void WriteFormat(int index, const AnsiString& text, bool withIndex) override;

 protected:
  void WriteFileBegin() override;
  void WriteDimensions(int rowCount, int columnCount) override;
  void WriteColumnWidth(int columnIndex, int width) override;

 private:
  void WriteBuiltInFormats();
};

// Format helpers of the built-in FORMAT records.
AnsiString XLSLocalizeFormat(const AnsiString& format, char decimalSeparator, char thousandSeparator);
AnsiString XLSFixAmPmFormat(const AnsiString& format);

}  // namespace kelnor
