// Stream formats of the memory table: a format component fixes the order of
// a save and a load (prepare, run, finish) and which fields take part; the
// CSV format writes and reads the memory-table CSV text: an optional table
// definition between marker lines, an optional header line, one line per
// record.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "mdMemTable.h"

namespace kelnor {

// Members of the stream flag sets. Each set holds its own members; the
// set they belong to is named in the comment.
enum : unsigned { sfSaveData = 1, sfLoadData = 2 };                        // sfData
enum : unsigned { sfSaveCalculated = 1, sfLoadCalculated = 2 };            // sfCalculated
enum : unsigned { sfSaveLookup = 1, sfLoadLookup = 2 };                    // sfLookup
enum : unsigned { sfSaveNonVisible = 1, sfLoadNonVisible = 2 };            // sfNonVisible
enum : unsigned { sfSaveBlobs = 1, sfLoadBlobs = 2 };                      // sfBlobs
enum : unsigned { sfSaveDef = 1, sfLoadDef = 2, sfAutoLayoutDef = 4 };     // sfDef
enum : unsigned { sfSaveIndexDef = 1, sfLoadIndexDef = 2 };                // sfIndexDef
enum : unsigned { sfSaveFiltered = 1 };                                    // sfFiltered
enum : unsigned { sfSaveIgnoreRange = 1 };                                 // sfIgnoreRange
enum : unsigned { sfSaveIgnoreMasterDetail = 1 };                          // sfIgnoreMasterDetail
enum : unsigned { sfSaveDeltas = 1, sfLoadDeltas = 2 };                    // sfDeltas
enum : unsigned { sfSaveDontFilterDeltas = 1 };                            // sfDontFilterDeltas
enum : unsigned { sfSaveAppend = 1, sfSaveInsert = 2 };                    // sfAppend
enum : unsigned { sfSaveFieldKind = 1, sfLoadFieldKind = 2 };              // sfFieldKind
enum : unsigned { sfLoadFromStart = 1 };                                   // sfFromStart
enum : unsigned { sfSaveLocalFormat = 1, sfLoadLocalFormat = 2 };          // sfLocalFormat (CSV)
enum : unsigned { sfSaveNoHeader = 1, sfLoadNoHeader = 2 };                // sfNoHeader (CSV)
enum : unsigned { sfSaveQuoteOnlyStrings = 1 };                            // sfQuoteOnlyStrings (CSV)
enum : unsigned { sfSavePlaceholders = 1 };                                // sfPlaceHolders (CSV)

namespace mdmsg {
inline constexpr const char* NoFormat = "No format specified.";
inline constexpr const char* DeltasBinaryOnly = "Saving deltas is supported only in binary format.";
inline constexpr const char* NoFieldCount = "Couldnt determine field count for load.";
inline constexpr const char* UnknownCsvFieldType = "Unknown field type (%s) in CSV file. (%s)";
inline constexpr const char* InvalidCsvFieldSize = "Invalid field size (%s) in CSV file. (%s)";
inline constexpr const char* CsvRecordsTooLarge =
    "The records of this CSV file would take more than %d MB; the load stopped at record %d.";
inline constexpr const char* UnicodeInAnsiFile =
    "Text outside the ANSI code page cannot be added to a CSV file written in the ANSI code page.";
}  // namespace mdmsg

// The largest size a CSV table definition may give a text or byte field
// (the largest the program's own formats use).
constexpr int kMaxCsvFieldSize = 32767;
// A record takes what its values need (long texts keep only their
// values, see kMaxInlineTextBytes) plus its fixed part, up to 256 fields of
// at most that many bytes inline. A CSV load counts what its records
// really take and stops with an error once that passes
// kCsvRecordBytesPerByte times the file's size (each line counted with a
// two-character line end, whatever its own) or kMinCsvRecordBudget,
// whichever is larger: a file that fits in memory loads, and a small file
// of short lines under a definition of many wide fields ends early instead
// of claiming gigabytes.
constexpr int64_t kCsvRecordBytesPerByte = 256;
constexpr int64_t kMinCsvRecordBudget = int64_t{256} << 20;

using TmdStreamCompressEvent = TEvent<void(TDataSet* DataSet, TStream* FromStream, TStream* ToStream)>;

class TmdCustomStreamFormat : public TComponent {
  KELNOR_CLASS(TmdCustomStreamFormat, TComponent)
 public:
  explicit TmdCustomStreamFormat(TComponent* owner = nullptr);
  ~TmdCustomStreamFormat() override;

  // The stream flag sets (members above).
  unsigned sfData = sfSaveData | sfLoadData;
  unsigned sfCalculated = 0;
  unsigned sfLookup = 0;
  unsigned sfNonVisible = sfSaveNonVisible | sfLoadNonVisible;
  unsigned sfBlobs = sfSaveBlobs | sfLoadBlobs;
  unsigned sfDef = sfSaveDef | sfLoadDef;
  unsigned sfIndexDef = sfSaveIndexDef | sfLoadIndexDef;
  unsigned sfFiltered = sfSaveFiltered;
  unsigned sfIgnoreRange = sfSaveIgnoreRange;
  unsigned sfIgnoreMasterDetail = sfSaveIgnoreMasterDetail;
  unsigned sfDeltas = 0;
  unsigned sfDontFilterDeltas = 0;
  unsigned sfAppend = 0;
  unsigned sfFieldKind = sfSaveFieldKind;
  unsigned sfFromStart = sfLoadFromStart;

  TNotifyEvent OnBeforeSave, OnAfterSave, OnBeforeLoad, OnAfterLoad;
  TmdStreamCompressEvent OnCompress, OnDeCompress;

  AnsiString Version() { return VersionText(); }
  void Assign(TPersistent* source) override;

  // The steps, in the order the table calls them.
  virtual AnsiString VersionText() { return "1.00"; }
  virtual void PickSaveFields();
  virtual void PrepareSave(TmdCustomMemTable* table, TStream* stream);
  virtual void WriteDefinition() {}
  virtual void WriteRecords() {}
  virtual void RunSave();
  virtual void FinishSave();
  virtual void LoadColumnNames(std::vector<AnsiString>& names);
  virtual void PickLoadFields();
  virtual int MatchColumn(const AnsiString& name);
  virtual void PrepareLoad(TmdCustomMemTable* table, TStream* stream);
  virtual void ReadDefinition() {}
  virtual void ReadRecords() {}
  virtual void RunLoad();
  virtual void FinishLoad();
  virtual void RestorePosition();
  virtual void RefreshTable();

  TmdCustomMemTable* Table() const { return table_; }
  const std::vector<TField*>& SaveFields() const { return saveFields_; }
  // Load columns mapped to fields (-1: dropped).
  const std::vector<int>& LoadMap() const { return loadMap_; }

 protected:
  // The stream written to or read from (the target, or a memory stream
  // when a compression handler is set).
  TStream* Work() const { return work_; }
  bool IsSaveField(TField* f) const;
  bool IsLoadField(TField* f) const;
  // About the memory the record being loaded takes once posted.
  int64_t ActiveRecordBytes() const;

  TmdCustomMemTable* table_ = nullptr;
  TStream* target_ = nullptr;
  TStream* work_ = nullptr;
  std::unique_ptr<TMemoryStream> memStream_;
  std::vector<TField*> saveFields_;
  std::vector<bool> saveFieldFlags_;  // by field index: saved
  std::vector<int> loadMap_;
  std::vector<AnsiString> columnNames_;

 private:
  // What the prepare step changed, so the finish step undoes exactly that.
  bool controlsDisabled_ = false, locked_ = false;
  bool filterSaved_ = false, savedFiltered_ = false;
  bool rangeSaved_ = false, masterSaved_ = false;
  bool loadSwitchesSet_ = false, savedPersistent_ = false, savedEnableIndexes_ = true;
  bool savedSkipReadOnly_ = false, savedIgnoreAutoInc_ = false;
  TBookmark bookmark_;
};

// The memory-table CSV format.
class TmdCustomCSVStreamFormat : public TmdCustomStreamFormat {
  KELNOR_CLASS(TmdCustomCSVStreamFormat, TmdCustomStreamFormat)
 public:
  explicit TmdCustomCSVStreamFormat(TComponent* owner = nullptr);
  ~TmdCustomCSVStreamFormat() override;

  char CSVQuote = '"';
  char CSVFieldDelimiter() const { return fieldDelimiter_; }
  void SetCSVFieldDelimiter(char c) {
    if (c) fieldDelimiter_ = c;
  }
  char CSVRecordDelimiter = ',';
  char CommentChar = 0;
  char EscapeChar = '%';
  int DefaultStringFieldSize = 255;
  AnsiString CSVTrueString = "True", CSVFalseString = "False";
  unsigned sfLocalFormat = 0;
  unsigned sfNoHeader = 0;
  // Kept for stored settings only: it changes nothing in what is written.
  // A value goes out bare unless it holds the quote or a delimiter, and
  // such a value, a number with a decimal comma among them, is always
  // enclosed: bare it would split into two columns and never read back.
  unsigned sfQuoteOnlyStrings = 0;
  unsigned sfPlaceHolders = 0;

  using TFormatFieldEvent = TEvent<void(TObject* Sender, TField* Field, bool& Null, AnsiString& Data)>;
  using TGetLineEvent = TEvent<void(TObject* Sender, AnsiString& Line, bool& Eof)>;
  TFormatFieldEvent OnFormatSaveField, OnFormatLoadField;
  TGetLineEvent OnGetLine;

  void Assign(TPersistent* source) override;

  AnsiString VersionText() override { return "3.10"; }
  void PrepareSave(TmdCustomMemTable* table, TStream* stream) override;
  void WriteDefinition() override;
  void WriteRecords() override;
  void FinishSave() override;
  void LoadColumnNames(std::vector<AnsiString>& names) override;
  int MatchColumn(const AnsiString& name) override;
  void PrepareLoad(TmdCustomMemTable* table, TStream* stream) override;
  void ReadDefinition() override;
  void ReadRecords() override;
  void FinishLoad() override;

  // Line reading: ReadChunk refills the read buffer (false at the end of
  // the stream); ReadLine makes the next line current (false at the end of
  // the input).
  virtual bool ReadChunk();
  virtual bool ReadLine();
  // The next word of the current line from the current position; null
  // tells an empty word without quotes.
  virtual AnsiString NextWord(bool& isNull);
  // Whether the file being read or written is UTF-8 (marked with EF BB BF):
  // a save writes it when a wide text field holds text outside the ANSI
  // code page, which the ANSI form would lose.
  bool Utf8() const { return utf8_; }
  virtual void WriteLine(const AnsiString& line);

  const AnsiString& CurrentLine() const { return line_; }

  // The value encodings, shared with tests.
  static AnsiString Escape(const AnsiString& s, char escapeChar);
  static AnsiString Unescape(const AnsiString& s, char escapeChar);
  static AnsiString EncodeSixBit(const AnsiString& bytes);
  static AnsiString DecodeSixBit(const AnsiString& text);

 protected:
  AnsiString Quoted(const AnsiString& s) const;
  AnsiString QuotedIfNeeded(const AnsiString& s) const;
  bool LineHasMore() const { return pos_ < line_.size(); }
  void FlushOut();
  bool NeedsQuotes(const AnsiString& s) const;

 private:
  void SwitchSettings(bool keepLocal);
  void RestoreSettings();
  void ReadFieldLine(const AnsiString& unquoted);
  void ReadIndexLine(const AnsiString& unquoted);
  // Decides the file's encoding before anything is written.
  void ChooseEncoding();
  bool NeedsUnicode();
  WideString NextWideWord(bool& isNull);

  char fieldDelimiter_ = ',';
  // The process-wide settings the run replaced, when it did.
  struct SavedSettings {
    char dateSep, decimalSep, timeSep, thousandSep;
    int currencyFormat, negCurrFormat;
    AnsiString shortDateFormat, currencyString;
  };
  std::optional<SavedSettings> savedSettings_;
  // Reading.
  std::vector<char> buffer_;
  size_t bufPos_ = 0, bufLen_ = 0;
  bool streamEnd_ = false, atStart_ = true, inputEnded_ = false;
  int64_t streamSize_ = 0;
  // The bytes the lines read so far lack to a two-character line end (one
  // for a line ended by a lone LF or CR, two for a last line without one),
  // and the bytes those lines took: the record budget counts every line as
  // if it ended in CR LF, so that a file's line ends do not decide how much
  // of it loads.
  int64_t shortLineEnds_ = 0, linesBytes_ = 0;
  int chunkCount_ = 0;
  AnsiString line_, word_;
  size_t pos_ = 0;
  // The last word ended at a delimiter (so an empty column may follow).
  bool endedAtDelimiter_ = false;
  // A UTF-8 file: the current line in UTF-16 beside its ANSI form.
  bool utf8_ = false;
  WideString wline_;
  size_t wpos_ = 0;
  // Writing.
  AnsiString out_;
};

class TmdCSVStreamFormat : public TmdCustomCSVStreamFormat {
  KELNOR_CLASS(TmdCSVStreamFormat, TmdCustomCSVStreamFormat)
 public:
  explicit TmdCSVStreamFormat(TComponent* owner = nullptr) : TmdCustomCSVStreamFormat(owner) {}
};

// Type names as the CSV definition writes them, by type number.
AnsiString CsvFieldTypeName(TFieldType t);

}  // namespace kelnor
