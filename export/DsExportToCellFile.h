// The cell-file layer: turns an export run into a walk over rows and cells
// (header lines, band and title rows, one row per record, footer lines),
// hands each cell to the writer's hooks, splits the output over several
// files when asked, and ends and closes every file it began.
#pragma once

#include "DsExportBase.h"
#include "framework/base/Stream.h"

namespace kelnor {

using TGetCellParamsEvent = TEvent<void(TObject* Sender, TField* Field, AnsiString& Text, TFont* AFont,
                                        TAlignment& Alignment, TColor& Background, TCellType& CellType)>;
using TGetRowHeightEvent = TEvent<void(TObject* Sender, int ARow, int& ARowHeight)>;

class TDsExportToCellFile : public TDsExportBaseComponent {
  KELNOR_CLASS(TDsExportToCellFile, TDsExportBaseComponent)
 public:
  explicit TDsExportToCellFile(TComponent* owner = nullptr);
  ~TDsExportToCellFile() override;

  TGetCellParamsEvent OnGetCellParams;
  TGetRowHeightEvent OnGetRowHeight;

  void ExecuteExport() override;
  // Writes the run to stream (none: to the files of FileName).
  void ExportToStream(TStream* stream);
  // "ROWNO", "COLNO", "COUNT", "ERRCOUNT", "GENERATOR"; others give null.
  Variant GetSystemValue(const AnsiString& name);

  // Per run.
  int DataRowCount() const { return dataRows_; }
  int TitleRowCount() const { return titleRows_; }

 protected:
  virtual bool CanMergeFile() { return false; }
  virtual bool SupportsTitles() { return true; }
  virtual void OpenOutputFile(const AnsiString& name);
  virtual void CloseOutputFile() {}
  virtual void WriteHeaderLines();
  virtual void WriteFooterLines();
  virtual void WriteText(const AnsiString& text);
  virtual void WriteFileBegin();
  virtual void WriteFileEnd() {}
  virtual void WriteDimensions(int rowCount, int columnCount) {}
  virtual void WriteColumnWidth(int columnIndex, int width) {}
  virtual void BeginDataBlock() {}
  virtual void EndDataBlock() {}
  virtual void BeginRow();
  virtual void EndRow();
  virtual void BeginDetail() {}
  virtual void EndDetail() {}
  virtual void WriteCell(TField* field, TCellType cellType, int row, int column, const AnsiString& text,
                         TAlignment alignment, TFont* font, TColor color);
  virtual void WriteSpanCell(TField* field, TCellType cellType, int row, int column, const AnsiString& text,
                             TAlignment alignment, TFont* font, TColor color, int span);
  virtual void StartFile(const AnsiString& name, int number);
  virtual void FinishFile();

  TStream* OutputStream() const { return output_; }
  // The cell text in the component's character set.
  AnsiString ConvertText(const AnsiString& text) const;

 private:
  void WriteTitles(TDseCustomDataEngine* engine, TDseColumns* columns);
  void WriteRecord(TDseCustomDataEngine* engine, TDseColumns* columns, int& rowCounter, int recordNumber);
  // Places a cell of a title-like row, swapping row and column in the
  // reversed columnar layout.
  void PlaceCell(TField* field, TCellType type, int row, int column, const AnsiString& text, TAlignment a,
                 TFont* font, TColor color);
  // The cell parameters event and the character-set conversion.
  void PrepareCell(TField* field, AnsiString& text, TFont* font, TAlignment& a, TColor& color, TCellType& type,
                   int column);

  int dataRows_ = 0;
  int titleRows_ = 0;
  int rowsSinceFlush_ = 0;
  bool fileMode_ = false;
  bool fileBegun_ = false;
  bool ownsOutput_ = false;
  TStream* output_ = nullptr;
  TFont* cellFont_ = nullptr;
};

}  // namespace kelnor
