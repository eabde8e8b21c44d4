// The cell-file layer: turns an export run into a walk over rows and cells
// (header lines, band and title rows, one row per record, footer lines),
// hands each cell to the writer's hooks, splits the output over several
// files when asked, and ends and closes every file it began.
#pragma once

#include "DsExportBase.h"
#include "DseDataLevels.h"
#include "framework/base/Stream.h"

namespace kelnor {

using TGetCellParamsEvent = TEvent<void(TObject* Sender, TField* Field, AnsiString& Text, TFont* AFont,
                                        TAlignment& Alignment, TColor& Background, TCellType& CellType)>;
using TGetRowHeightEvent = TEvent<void(TObject* Sender, int ARow, int& ARowHeight)>;

// The output file of a run: writes are gathered into blocks, so that the
// many small records of a worksheet do not each cost a system call.
// Flush writes what is gathered; the destructor writes the rest.
class TDseOutputFileStream : public TFileStream {
  KELNOR_CLASS(TDseOutputFileStream, TFileStream)
 public:
  TDseOutputFileStream(const AnsiString& fileName, unsigned mode) : TFileStream(fileName, mode) {}
  ~TDseOutputFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Flush();

 private:
  std::string pending_;
};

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

  // Rows of other sources written below each main row.
  TDseDataLevels* DetailSources() const { return detailSources_; }
  // Also gives every detail level its engine and, when it has none, its
  // columns; freeing undoes both.
  void CreateDataEngine() override;
  void FreeDataEngine() override;

  // Per run.
  int DataRowCount() const { return dataRows_; }
  int TitleRowCount() const { return titleRows_; }

 protected:
  // A freed component is also forgotten by the detail levels that name it.
  void Notification(TComponent* c, TOperation op) override;
  bool Refers(TComponent* c) const override;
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
  // The walk over the rows into stream (none: the files of FileName),
  // without the prepare and finish steps around it.
  void WriteRun(TStream* stream);
  void WriteTitles(TDseCustomDataEngine* engine, TDseColumns* columns);
  void WriteRecord(TDseCustomDataEngine* engine, TDseColumns* columns, int& rowCounter, int recordNumber,
                   TDseDataLevels* details = nullptr);
  void WriteDetails(TDseDataLevels* levels, int& rowCounter);
  void CreateLevelEngines(TDseDataLevels* levels);
  void FreeLevelEngines(TDseDataLevels* levels);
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
  TDseDataLevels* detailSources_;
};

}  // namespace kelnor
