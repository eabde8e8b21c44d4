/*
 * Turns the records of a data engine into rows and cells of a file or of a caller's stream,
 * leaving the format itself to the cell, row and block hooks. One run starts a file, writes header
 * lines and titles, then a row or group of rows per accepted record with its detail levels below,
 * and ends with footer lines. Files may be split by row count, and the ending step also runs after
 * a failure. The steps share the output stream, one cell font that lives as long as the run, and
 * the statistic, whose current row decides where cells go. File output passes through a stream
 * that gathers small writes into blocks.
 */
#include "DsExportToCellFile.h"

#include <algorithm>
#include <exception>

#include "DseUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDsExportToCellFile, TDsExportBaseComponent)
KELNOR_IMPLEMENT(TDseOutputFileStream, TFileStream)

namespace {

// Rows after which the gathered bytes go to the system. The file goes to
// disk once, when it is ended: a worksheet without its end record is of
// no use to any reader, and a sync every 1024 rows cost more than all
// else of the export.
constexpr int RowsBetweenFlushes = 1024;

// "name.xls" with the number 1 becomes "name001.xls".
AnsiString NumberedFileName(const AnsiString& name, int number) {
  // The extension keeps its dot, so the digits land just before it. Numbers are padded to three
  // digits, and longer ones stay whole: 12 gives "012" and 1000 gives "1000".
  AnsiString ext = ExtractFileExt(name);
  AnsiString digits = IntToStr(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return name.substr(0, name.size() - ext.size()) + digits + ext;
}

}  // namespace

// ---- TDseOutputFileStream ------------------------------------------------------------------

namespace {
// Gathered bytes are handed on once they reach this size, 65536 bytes; a single larger write goes
// out whole with what was waiting.
constexpr size_t OutputBlockSize = 64 * 1024;
}

// The flush has to happen here, because pending_ no longer exists when the base destructor runs.
// Its exceptions are swallowed, since one leaving a destructor would end the process.
TDseOutputFileStream::~TDseOutputFileStream() {
  // The normal path has flushed already; after a failure what is left is
  // written as far as it goes.
  try {
    Flush();
  } catch (const Exception&) {
  }
}

void TDseOutputFileStream::Flush() {
  if (pending_.empty()) return;
  std::string block;
  // The block is taken out of pending_ before it is written, so a failed write is not tried again
  // by the destructor or by a later call.
  block.swap(pending_);
  const auto size = static_cast<int64_t>(block.size());
  // The qualified call reaches the base class; a plain Write would only append to pending_ again.
  // A short write counts as a failure.
  if (TFileStream::Write(block.data(), size) != size) throw EWriteError("Stream write error");
}

int64_t TDseOutputFileStream::Read(void* buffer, int64_t count) {
  // Waiting bytes go out first, so that the read starts from the position the caller believes it
  // is at.
  Flush();
  return TFileStream::Read(buffer, count);
}

// Reports the full count as soon as the bytes are gathered. A disk error can therefore surface in
// a later Write, Read, Seek or Flush and not in the call that supplied the bytes.
int64_t TDseOutputFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  pending_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  if (pending_.size() >= OutputBlockSize) Flush();
  return count;
}

int64_t TDseOutputFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Asking for the position does not force a flush: with 1000 bytes written and 24 waiting the
  // answer is 1024. Real moves flush first, so that the waiting bytes land at the old position.
  if (origin == soCurrent && offset == 0) return TFileStream::Seek(0, soCurrent) + static_cast<int64_t>(pending_.size());
  Flush();
  return TFileStream::Seek(offset, origin);
}

// ---- TDsExportToCellFile ----------------------------------------------------------------

TDsExportToCellFile::TDsExportToCellFile(TComponent* owner)
    : TDsExportBaseComponent(owner), detailSources_(new TDseDataLevels(this)) {}

TDsExportToCellFile::~TDsExportToCellFile() {
  Destroying();
  if (ownsOutput_) delete output_;
  delete cellFont_;
  delete detailSources_;
  detailSources_ = nullptr;
}

// ---- Detail levels -----------------------------------------------------------------------

void TDsExportToCellFile::Notification(TComponent* c, TOperation op) {
  TDsExportBaseComponent::Notification(c, op);
  if (op == opRemove && detailSources_) detailSources_->RemoveReference(c);
}

// A component used by a detail level at any depth the levels report must keep its free
// notification, even when the main export has dropped it.
bool TDsExportToCellFile::Refers(TComponent* c) const {
  return TDsExportBaseComponent::Refers(c) || (detailSources_ && detailSources_->Refers(c));
}

void TDsExportToCellFile::CreateDataEngine() {
  TDsExportBaseComponent::CreateDataEngine();
  CreateLevelEngines(detailSources_);
}

// Undoes CreateDataEngine in reverse order: the level engines go before the main one.
void TDsExportToCellFile::FreeDataEngine() {
  FreeLevelEngines(detailSources_);
  TDsExportBaseComponent::FreeDataEngine();
}

// Gives each level an engine and then descends into its own detail levels. A missing source throws
// halfway through, leaving later levels without an engine, which FreeLevelEngines copes with.
void TDsExportToCellFile::CreateLevelEngines(TDseDataLevels* levels) {
  auto missing = [&](const char* property) {
    throw EDseInvalidPropertyException(Format(GetLanguageString(0), {property}));
  };
  for (int i = 0; i < levels->Count(); ++i) {
    TDseDataLevel* level = levels->Items(i);
    switch (level->ColumnSource()) {
      case csDataSet: {
        if (!level->DataSet()) missing("Dataset");
        auto* e = new TDseDatasetDataEngine(nullptr);
        e->SetDataset(level->DataSet());
        level->Engine = e;
        level->OwnsEngine = true;
        break;
      }
      case csDataEngine:
        if (!level->DataEngine()) missing("DataEngine");
        // This engine belongs to the program, so OwnsEngine stays false and FreeLevelEngines drops
        // the pointer without deleting the object.
        level->Engine = level->DataEngine();
        level->OwnsEngine = false;
        break;
      case csDBGrid:
        if (!level->DBGrid()) missing("DBGrid");
        level->Engine = CreateGridEngine(level->DBGrid());
        level->OwnsEngine = true;
        break;
    }
    // WriteTitles reads this mark and leaves out the band row, because the bands it would use are
    // those of the main export.
    level->Engine->IsDetailSource = true;
    // WriteRecord looks up a field only while the link is empty, so links kept from an earlier run
    // would be used again without a check.
    level->Columns()->ClearFieldLinks();
    // Columns the program defined are kept. Generated ones are marked, so that FreeLevelEngines
    // clears them and the next run builds them afresh.
    if (level->Columns()->Count() == 0) {
      level->Engine->FillColumns(level->Columns(), level->Bands(), RightToLeft());
      level->ColumnsGenerated = true;
    }
    CreateLevelEngines(level->DetailSources());
  }
}

// Also runs after a failed start: levels that never got an engine are
// passed over.
void TDsExportToCellFile::FreeLevelEngines(TDseDataLevels* levels) {
  for (int i = 0; i < levels->Count(); ++i) {
    TDseDataLevel* level = levels->Items(i);
    // Inner levels are released before the level that contains them. Resetting the pointer and
    // both marks makes a second call harmless.
    FreeLevelEngines(level->DetailSources());
    if (level->ColumnsGenerated) level->Columns()->Clear();
    level->ColumnsGenerated = false;
    if (level->OwnsEngine) delete level->Engine;
    level->Engine = nullptr;
    level->OwnsEngine = false;
  }
}

// Each level's rows follow the main row they belong to, with the level's
// own titles first.
void TDsExportToCellFile::WriteDetails(TDseDataLevels* levels, int& rowCounter) {
  // The block, flag and level are put back by the scope guard even when a cell throws, because the
  // caller goes on with the main row's state. Nesting runs through WriteRecord, which calls back
  // here: details of a main record have level 1, their own details level 2.
  TDseStatistic* st = Statistic();
  bool savedFlag = st->DetailFlag;
  int savedLevel = st->DetailLevel;
  TDseBlock savedBlock = st->CurrentBlock;
  auto restore = ScopeExit([&] {
    st->DetailFlag = savedFlag;
    st->DetailLevel = savedLevel;
    st->CurrentBlock = savedBlock;
  });
  st->DetailFlag = true;
  st->DetailLevel = savedLevel + 1;
  for (int i = 0; i < levels->Count(); ++i) {
    TDseDataLevel* level = levels->Items(i);
    TDseCustomDataEngine* e = level->Engine;
    if (!e) continue;
    st->CurrentBlock = dbDetailRows;
    BeginDetail();
    // The level is read from its start again for every parent row.
    e->First();
    WriteTitles(e, level->Columns());
    for (int j = 1; !IsCancelled() && !e->Eof(); ++j) {
      // Set again for each row, since WriteTitles leaves the block at the title row when it writes
      // titles.
      st->CurrentBlock = dbDetailRows;
      WriteRecord(e, level->Columns(), rowCounter, j, level->DetailSources());
      e->Next();
      ++rowCounter;
    }
    EndDataBlock();
  }
  EndDetail();
}

// fileMode_ is what lets OpenOutputFile create files and WriteRun split them. The guard clears it
// after a failure too, so a later export to a stream does not open files.
void TDsExportToCellFile::ExecuteExport() {
  fileMode_ = true;
  auto off = ScopeExit([&] { fileMode_ = false; });
  ExportToStream(nullptr);
}

void TDsExportToCellFile::ExportToStream(TStream* stream) {
  if (!stream) {
    // No prepare or finish step is called on this path. The engine must already exist, since
    // WriteRun uses Engine() without testing it.
    WriteRun(nullptr);
    return;
  }
  // With a given stream this call is the whole run, so the finish step must
  // follow also a failure: it puts back the process separators and currency
  // text the prepare step swapped, removes generated columns and frees the
  // engine. The failure is kept as the run's result and passed on.
  std::exception_ptr failure;
  try {
    PrepareExport();
    WriteRun(stream);
  } catch (...) {
    failure = std::current_exception();
    // The result is set before FinishExport, so the finish step already sees a failed run.
    Statistic()->Result = erFailed;
    if (AnimatedStatus()) CloseProgress();
  }
  FinishExport();
  if (failure) std::rethrow_exception(failure);
}

void TDsExportToCellFile::WriteRun(TStream* stream) {
  output_ = stream;
  ownsOutput_ = false;
  delete cellFont_;
  cellFont_ = new TFont();
  // The guard fires when WriteRun is left, which is after FinishFile; the footer lines still need
  // cellFont_.
  auto freeFont = ScopeExit([&] {
    delete cellFont_;
    cellFont_ = nullptr;
  });
  TDseStatistic* st = Statistic();
  TDseCustomDataEngine* engine = Engine();
  std::exception_ptr first;
  try {
    engine->BeforeExecute();
    engine->First();
    dataRows_ = engine->RecordCount();
    // An empty source with ExportIfEmpty off never reaches StartFile, so no file is created and
    // FinishFile below returns at once.
    if (dataRows_ != 0 || ExportIfEmpty()) {
      titleRows_ = 0;
      if (AddTitle() && SupportsTitles()) {
        // Counts the rows above the data: one for captions, one for the blank row and one for
        // bands, so 0 to 3. StartFile and WriteRecord also use it to lay out the sheet and choose
        // row colours.
        titleRows_ = 1;
        if (HasOption(soBlankRowAfterCaptions)) ++titleRows_;
        if (HasOption(soExportBands) && Bands()->Count() > 0) ++titleRows_;
      }
      // Two header lines, one title row, 100 records and one footer line give 104.
      st->TotalCount = Header()->Count() + titleRows_ + dataRows_ + Footer()->Count();
      StartFile(FileName(), 0);
      int i = 0;
      int fileNumber = 0;
      int rowCounter = st->CurrentRow;
      while (!IsCancelled() && !engine->Eof()) {
        if (AnimatedStatus()) UpdateProgress(TitleStatus(), i);
        bool accept = true;
        if (OnBeforeRecord) OnBeforeRecord(this, accept);
        // A refused record is not written and does not raise i, yet OnAfterRecord is still raised
        // and the engine still moves on.
        if (accept) {
          bool abort = false;
          if (OnProgress) OnProgress(this, i, engine->RecordCount(), abort);
          if (abort) {
            SetCancelled(true);
            break;
          }
          // i holds the accepted records written so far. With RowsPerFile at 100 the second file
          // starts when record 101 arrives, so exactly 100 records leave no empty second file.
          if (RowsPerFile() > 0 && i > 0 && i % RowsPerFile() == 0) {
            ++fileNumber;
            // A caller's stream is not split: StartFile would end the current file first, and
            // FinishFile lets go of the stream.
            if (fileMode_) {
              StartFile(FileName(), fileNumber);
              rowCounter = st->CurrentRow;
            }
          }
          // Raised before the call because WriteRecord expects a number counted from 1.
          ++i;
          st->CurrentBlock = dbData;
          WriteRecord(engine, Columns(), rowCounter, i, detailSources_);
        }
        bool abort = false;
        if (OnAfterRecord) OnAfterRecord(this, abort);
        if (abort) SetCancelled(true);
        engine->Next();
        // In the tabular layout WriteRecord has already counted one row per field.
        if (Layout() != elTabularForm) ++rowCounter;
      }
    }
    engine->AfterExecute();
  } catch (...) {
    first = std::current_exception();
  }
  // Ends and closes the file also after a failure; a failure while ending
  // it replaces the first one.
  FinishFile();
  if (first) std::rethrow_exception(first);
}

Variant TDsExportToCellFile::GetSystemValue(const AnsiString& name) {
  TDseStatistic* st = Statistic();
  AnsiString n = UpperCase(name);
  if (n == "ROWNO") {
    // Turns the sheet row into a number counted from 1 below the titles. With two header lines, a
    // title row and a blank row, the first record stands at CurrentRow 4, and 4 + 1 - 2 - 1 - 1
    // gives 1.
    int row = st->CurrentRow + 1 - Header()->Count();
    if (AddTitle()) --row;
    if (AddTitle() && HasOption(soBlankRowAfterCaptions)) --row;
    return Variant(row);
  }
  if (n == "COLNO") return Variant(st->CurrentColumn);
  if (n == "COUNT") return Variant(st->TotalCount);
  if (n == "ERRCOUNT") return Variant(st->TotalErrors);
  if (n == "GENERATOR") return Variant(KeyGenerator());
  return Variant::Null();
}

void TDsExportToCellFile::OpenOutputFile(const AnsiString& name) {
  // Outside file mode output_ stays the caller's stream. With an empty name it stays null, and
  // WriteText then writes nothing.
  if (!fileMode_ || name.empty()) return;
  // Merging needs the option, an existing file and the format's consent. Writing then goes on at
  // the end of that file; otherwise the file is created anew.
  if (HasOption(soMergeData) && FileExists(name) && CanMergeFile()) {
    output_ = new TDseOutputFileStream(name, fmOpenWrite | fmShareExclusive);
    ownsOutput_ = true;
    output_->Seek(0, soEnd);
    return;
  }
  EnsureFileFolder(name);
  output_ = new TDseOutputFileStream(name, fmCreate);
  ownsOutput_ = true;
}

// Ends the previous file of a split run, opens the next and writes all that stands above the data.
// Number 0 is the first file and keeps the plain name; later ones get the number before
// OnGetFileName is asked, so a handler sees the numbered name and may replace it.
void TDsExportToCellFile::StartFile(const AnsiString& name, int number) {
  AnsiString fileName = name;
  if (number > 0) {
    FinishFile();
    fileName = NumberedFileName(name, number);
  }
  if (OnGetFileName) OnGetFileName(this, number, fileName);
  OpenOutputFile(fileName);
  // Set once the output is open and before the first write, so that a failure from here on still
  // leads FinishFile to close the file.
  fileBegun_ = true;
  WriteFileBegin();
  // A split run puts at most RowsPerFile data rows into each file.
  int data = dataRows_;
  // With 250 records and 100 per file, files 0, 1 and 2 announce 100, 100 and 50 rows. The lower
  // bound keeps the count from turning negative.
  if (RowsPerFile() > 0) data = std::max(0, std::min(RowsPerFile(), dataRows_ - number * RowsPerFile()));
  int rows = titleRows_ + data;
  int visible = VisibleColumnCount();
  TDseColumns* columns = Columns();
  // The reversed and tabular layouts put values of different export columns into the same sheet
  // column, so these share the largest width.
  int widest = 0;
  for (int i = 0; i < columns->Count(); ++i)
    if (ColumnExported(columns->Items(i))) widest = std::max(widest, columns->Items(i)->Width());
  switch (Layout()) {
    case elColumnar: {
      WriteDimensions(rows, visible + 1);
      int k = 0;
      for (int i = 0; i < columns->Count(); ++i)
        if (ColumnExported(columns->Items(i))) WriteColumnWidth(k++, columns->Items(i)->Width());
      break;
    }
    case elReversedColumnar:
      // Rows and columns trade places: each exported column becomes a sheet row and each record a
      // sheet column.
      WriteDimensions(visible, rows + 1);
      for (int k = 0; k <= rows; ++k) WriteColumnWidth(k, widest);
      break;
    case elTabularForm:
      // Every field of a record takes a row of its own. With captions alone titleRows_ is 1, which
      // puts captions in column 0 and values in column 1; a blank column between them moves the
      // values to column 2.
      WriteDimensions(rows * visible, titleRows_ + 2);
      for (int k = 0; k <= titleRows_; ++k) WriteColumnWidth(k, widest);
      break;
  }
  WriteHeaderLines();
  WriteTitles(Engine(), columns);
}

void TDsExportToCellFile::FinishFile() {
  if (!fileBegun_) return;
  // Cleared before any writing, so that when ending the file fails inside StartFile, the closing
  // call in WriteRun does not try to end it again.
  fileBegun_ = false;
  // The file is closed whatever happens while it is ended: no handle stays
  // open after a failed run.
  auto release = ScopeExit([&] {
    // A caller's stream is only forgotten here, never deleted.
    if (ownsOutput_) delete output_;
    output_ = nullptr;
    ownsOutput_ = false;
  });
  EndDataBlock();
  WriteFooterLines();
  CloseOutputFile();
  // Gathered bytes must reach the system before FlushFileBuffers, which knows nothing of pending_.
  if (auto* file = dynamic_cast<TDseOutputFileStream*>(output_)) file->Flush();
  // A completed file is on disk before the run reports it written.
  if (auto* fs = dynamic_cast<THandleStream*>(output_)) FlushFileBuffers(fs->Handle());
}

void TDsExportToCellFile::WriteFileBegin() {
  TDseStatistic* st = Statistic();
  rowsSinceFlush_ = 0;
  // Rows count from zero in each file, so cells of a second file start at the top again.
  st->CurrentRow = 0;
  st->CurrentRowHeight = 0;
}

void TDsExportToCellFile::WriteText(const AnsiString& text) {
  if (!output_ || text.empty()) return;
  // Unicode text is widened here, two bytes per unit, because ConvertText passes it through
  // unchanged.
  if (CharacterSet() == csUnicode) {
    WideString w = AnsiToWide(text);
    output_->WriteBuffer(w.data(), static_cast<int64_t>(w.size() * 2));
  } else {
    output_->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
}

AnsiString TDsExportToCellFile::ConvertText(const AnsiString& text) const {
  switch (CharacterSet()) {
    case csASCII_MSDOS: return OemText(text);
    case csEBCDIC: return EbcdicText(text);
    case csUTF8: return Utf8EncodeText(text);
    default: return text;
  }
}

// The handler sees the text before conversion, and whatever it puts there is converted afterwards.
// The column passed for titles and data is the index in the column list, which can differ from the
// sheet position when columns are hidden.
void TDsExportToCellFile::PrepareCell(TField* field, AnsiString& text, TFont* font, TAlignment& a, TColor& color,
                                      TCellType& type, int column) {
  Statistic()->CurrentColumn = column;
  if (OnGetCellParams) OnGetCellParams(this, field, text, font, a, color, type);
  text = ConvertText(text);
}

// Callers count rows and positions as in the columnar layout; the swap for the reversed layout
// happens here.
void TDsExportToCellFile::PlaceCell(TField* field, TCellType type, int row, int column, const AnsiString& text,
                                    TAlignment a, TFont* font, TColor color) {
  if (Layout() == elReversedColumnar)
    WriteCell(field, type, column, row, text, a, font, color);
  else
    WriteCell(field, type, row, column, text, a, font, color);
}

void TDsExportToCellFile::WriteHeaderLines() {
  TDseStatistic* st = Statistic();
  st->CurrentBlock = dbHeaderLines;
  TFont plain;
  for (int i = 0; i < Header()->Count(); ++i) {
    BeginRow();
    TColor color = 0xFFFFFF;
    TAlignment a = taLeftJustify;
    AnsiString text = Header()->Strings(i);
    // The font is reset for each line, so that changes a handler made for one line do not carry
    // over to the next.
    cellFont_->Assign(&plain);
    GetStyleRowColor(i, color);
    TCellType type = ctString;
    PrepareCell(nullptr, text, cellFont_, a, color, type, 1);
    // The line's index serves as its row, which holds because header lines are the first rows
    // after CurrentRow was set to zero.
    WriteCell(nullptr, type, i, 1, text, a, cellFont_, color);
    EndRow();
  }
}

void TDsExportToCellFile::WriteFooterLines() {
  TDseStatistic* st = Statistic();
  st->CurrentBlock = dbFooterLines;
  // Taken before the loop, as EndRow moves CurrentRow on; first + i keeps pace with it.
  int first = st->CurrentRow;
  TFont plain;
  for (int i = 0; i < Footer()->Count(); ++i) {
    BeginRow();
    TColor color = 0xFFFFFF;
    TAlignment a = taLeftJustify;
    AnsiString text = Footer()->Strings(i);
    cellFont_->Assign(&plain);
    TCellType type = ctString;
    PrepareCell(nullptr, text, cellFont_, a, color, type, 1);
    WriteCell(nullptr, type, first + i, 1, text, a, cellFont_, color);
    EndRow();
  }
  // Runs with no footer lines as well, so the format's end is written for every file that reaches
  // this step.
  WriteFileEnd();
}

void TDsExportToCellFile::WriteTitles(TDseCustomDataEngine* engine, TDseColumns* columns) {
  // Comes before the early return, because the callers end the data block whether or not titles
  // were written.
  BeginDataBlock();
  if (!AddTitle() || !SupportsTitles() || Layout() == elTabularForm) return;
  TDseStatistic* st = Statistic();
  int row = st->CurrentRow;
  TDseColumnBands* bands = Bands();
  bool reversed = Layout() == elReversedColumnar;
  if (!engine->IsDetailSource && HasOption(soExportBands) && bands->Count() > 0) {
    st->CurrentBlock = dbBandRow;
    BeginRow();
    int pos = 0;
    for (int i = 0; i < columns->Count(); ++i) {
      TDseColumn* c = columns->Items(i);
      if (!ColumnExported(c)) continue;
      int b = c->BandIndex();
      if (b >= 0 && b < bands->Count() && bands->Items(b)->Visible()) {
        TDseColumnBand* band = bands->Items(b);
        // At least 1, or the step at the end of this branch would send the loop back to the same
        // column.
        int span = std::max(1, columns->CountBandColumns(b, i));
        TColor color = band->Color();
        TAlignment a = band->Alignment();
        AnsiString text = band->Caption();
        cellFont_->Assign(band->Font());
        GetStyleRowColor(row + 1, color);
        TCellType type = ctString;
        PrepareCell(nullptr, text, cellFont_, a, color, type, i);
        if (reversed)
          WriteSpanCell(nullptr, type, pos, row, text, a, cellFont_, color, span);
        else
          WriteSpanCell(nullptr, type, row, pos, text, a, cellFont_, color, span);
        // The loop adds the remaining one: a band at column 2 spanning 3 continues at column 5.
        i += span - 1;
        pos += span;
      } else {
        cellFont_->Assign(c->Font());
        // A column without a visible band gets a blank cell, which keeps the later bands above
        // their own columns.
        PlaceCell(nullptr, ctBlank, row, pos, AnsiString(), c->Alignment(), cellFont_, c->Color());
        ++pos;
      }
    }
    EndRow();
    ++row;
  }
  st->CurrentBlock = dbTitleRow;
  BeginRow();
  int n = columns->Count();
  int pos = 0;
  for (int k = 0; k < n; ++k) {
    // The reversed layout runs from the last column to the first. WriteRecord uses the same order,
    // and both must change together or captions and values would no longer match.
    int i = reversed ? n - 1 - k : k;
    TDseColumn* c = columns->Items(i);
    if (!ColumnExported(c)) continue;
    TColor color = c->Title()->Color();
    TAlignment a = c->Title()->Alignment();
    cellFont_->Assign(c->Title()->Font());
    AnsiString text = HasOption(soUseFieldNameAsCaption) ? c->FieldName() : c->Title()->Caption();
    GetStyleRowColor(row + 1, color);
    TCellType type = ctString;
    PrepareCell(nullptr, text, cellFont_, a, color, type, i);
    PlaceCell(nullptr, type, row, pos, text, a, cellFont_, color);
    ++pos;
  }
  EndRow();
  ++row;
  if (HasOption(soBlankRowAfterCaptions)) {
    BeginRow();
    TColor color = 0xFFFFFF;
    GetStyleRowColor(row + 1, color);
    TFont plain;
    cellFont_->Assign(&plain);
    pos = 0;
    for (int i = 0; i < n; ++i) {
      if (!ColumnExported(columns->Items(i))) continue;
      PlaceCell(nullptr, ctBlank, row, pos++, AnsiString(), taCenter, cellFont_, color);
    }
    EndRow();
  }
}

// Writes one record, column by column: finds text and type, lets PrepareCell adjust them, then
// places the cell by layout. recordNumber counts from 1, and cells are placed by the statistic's
// current row.
void TDsExportToCellFile::WriteRecord(TDseCustomDataEngine* engine, TDseColumns* columns, int& rowCounter,
                                      int recordNumber, TDseDataLevels* details) {
  TDseStatistic* st = Statistic();
  TDseLayout layout = Layout();
  if (layout != elTabularForm) BeginRow();
  int n = columns->Count();
  int pos = 0;
  for (int k = 0; k < n; ++k) {
    int i = layout == elReversedColumnar ? n - 1 - k : k;
    TDseColumn* c = columns->Items(i);
    if (!ColumnExported(c)) continue;
    TColor color = c->Color();
    TAlignment a = c->Alignment();
    cellFont_->Assign(c->Font());
    TField* field = nullptr;
    // The engine is asked with a record index counted from 0. The field found is kept in the
    // column, so the search is made once and not for each record.
    if (c->ColumnKind() == ckField && engine->ColumnHasField(recordNumber - 1)) {
      if (!c->FieldLink()) c->SetFieldLink(engine->FindColumnField(c));
      field = c->FieldLink();
    }
    AnsiString text;
    TCellType type;
    if (field) {
      GetFieldText(field, text);
      // The value matters only for blanking zeros; reading it costs a copy.
      type = CellTypeOfValue(field->DataType(), BlankIfZero() ? field->AsVariant() : Variant(), BlankIfZero());
    } else if (c->ColumnKind() == ckConstant) {
      // For constants FieldName holds the text itself, and for system variables the name
      // GetSystemValue looks up.
      text = c->FieldName();
      type = c->DataType();
    } else if (c->ColumnKind() == ckSysVar) {
      text = VarToStr(GetSystemValue(c->FieldName()));
      type = c->DataType();
    } else {
      Variant v;
      engine->GetColumnValue(c, v);
      text = VarToStr(v);
      type = CellTypeOfValue(engine->ColumnFieldType(c), v, BlankIfZero());
    }
    // Continues the count of the title rows, which pass their row plus one: with two header lines
    // and one title row the title uses 3 and the first record 4.
    GetStyleRowColor(Header()->Count() + titleRows_ + recordNumber, color);
    PrepareCell(field, text, cellFont_, a, color, type, i);
    switch (layout) {
      case elColumnar:
        // Called after PrepareCell, so the engine receives the colour, font and alignment as the
        // handler left them. The other layouts do not ask it.
        engine->GetCellStyle(st->CurrentRow, pos, color, cellFont_, a);
        WriteCell(field, type, st->CurrentRow, pos, text, a, cellFont_, color);
        break;
      case elReversedColumnar:
        WriteCell(field, type, pos, st->CurrentRow, text, a, cellFont_, color);
        break;
      case elTabularForm: {
        // Each field has its own row here, which is why the row calls around the loop are skipped
        // for this layout.
        BeginRow();
        int row = st->CurrentRow;
        if (AddTitle()) {
          // A separate font is needed, since cellFont_ already holds what was prepared for the
          // value written next.
          TFont titleFont;
          titleFont.Assign(c->Title()->Font());
          AnsiString title = HasOption(soUseFieldNameAsCaption) ? c->FieldName() : c->Title()->Caption();
          // Captions bypass PrepareCell in this layout, so they are converted here and
          // OnGetCellParams is not raised for them.
          WriteCell(nullptr, ctString, row, 0, ConvertText(title), c->Title()->Alignment(), &titleFont,
                    c->Title()->Color());
          if (HasOption(soBlankRowAfterCaptions))
            WriteCell(nullptr, ctBlank, row, 1, AnsiString(), taCenter, &titleFont, 0xFFFFFF);
        }
        WriteCell(field, type, row, titleRows_, text, a, cellFont_, color);
        EndRow();
        ++rowCounter;
        break;
      }
    }
    ++pos;
  }
  if (layout != elTabularForm) EndRow();
  // After the row is ended, so that detail rows start below it.
  if (details && details->Count() > 0) WriteDetails(details, rowCounter);
}

void TDsExportToCellFile::BeginRow() {
  TDseStatistic* st = Statistic();
  st->CurrentColumn = 0;
  int height = 20;
  // CurrentRow is still the row about to be written. A handler may replace the default height of
  // 20.
  if (OnGetRowHeight) OnGetRowHeight(this, st->CurrentRow, height);
  st->CurrentRowHeight = height;
}

void TDsExportToCellFile::EndRow() {
  // The count is raised before the comparison, so the flush comes with row 1025 and counting
  // starts again. A caller's stream of another class is left alone.
  if (++rowsSinceFlush_ > RowsBetweenFlushes) {
    if (auto* file = dynamic_cast<TDseOutputFileStream*>(output_)) file->Flush();
    rowsSinceFlush_ = 0;
  }
  // Moving on happens here and not in BeginRow, so every cell between the two calls sees the same
  // row.
  ++Statistic()->CurrentRow;
}

// Records the sheet column and writes no bytes.
void TDsExportToCellFile::WriteCell(TField*, TCellType, int, int column, const AnsiString&, TAlignment, TFont*,
                                    TColor) {
  Statistic()->CurrentColumn = column;
}

// Ignores the span and writes a single cell. WriteTitles still advances by the whole span, so the
// following cells keep their columns.
void TDsExportToCellFile::WriteSpanCell(TField* field, TCellType cellType, int row, int column,
                                        const AnsiString& text, TAlignment alignment, TFont* font, TColor color,
                                        int) {
  WriteCell(field, cellType, row, column, text, alignment, font, color);
}

}  // namespace kelnor
