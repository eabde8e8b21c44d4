// The export components: what every exporter shares (options, character
// set, data formats, style, statistic, events, language texts, progress
// window) and the export run itself: prepare, write, finish.
#pragma once

#include "DseColumns.h"
#include "DseProcess.h"
#include "framework/base/Strings.h"

namespace kelnor {

KELNOR_EXCEPTION(EDseInvalidPropertyException, Exception)
KELNOR_EXCEPTION(EDseNotSupportedClassException, Exception)

// Behaviour flags (bit numbers as stored).
enum TDsOption : unsigned {
  soFieldMask = 1u << 0,
  soShowMessage = 1u << 1,
  soBlankRowAfterCaptions = 1u << 2,
  soMergeData = 1u << 3,
  soWaitCursor = 1u << 4,
  soDisableControls = 1u << 5,
  soUseFieldNameAsCaption = 1u << 6,
  soColLines = 1u << 7,
  soRowLines = 1u << 8,
  soColorsFonts = 1u << 9,
  soExportBlankValues = 1u << 10,
  soExportBands = 1u << 11,
  soExportInvisibleFields = 1u << 12,
  soAutoCloseStatistic = 1u << 13,
};
using TDsOptions = uint16_t;
constexpr TDsOptions DsDefaultOptions =
    soShowMessage | soWaitCursor | soDisableControls | soColLines | soRowLines | soAutoCloseStatistic;

enum TCharacterSet { csANSI_WINDOWS, csASCII_MSDOS, csEBCDIC, csUTF8, csUnicode };
enum TDseResult { erInProgress, erCompleted, erCanceled, erFailed };
enum TColumnSource { csDBGrid, csDataSet, csDataEngine };
enum TActionAfterExport { aeNone, aeOpenView, aeEMail };
enum TDseLayout { elColumnar, elReversedColumnar, elTabularForm };
enum TDseDateOrder { doMDY, doDMY, doYMD, doYDM, doDYM, doMYD };
enum TDseStyle {
  esNormal, esPriceList, esMSMoney, esBrick, esDesert, esEggplant,
  esLilac, esMaple, esMarine, esRose, esSpruce, esWheat,
};
enum TTableTypeExport {
  teParadox, teDBase, teText, teHTML, teXLS, teExcel, teWord, teSYLK, teDIF, teWKS, teQuattro,
  teSQL, teXML, teAccess, teClipboard, teRTF, teSPSS, tePDF, teLDIF, teADO, teOpenOffice,
  teExcel2007, teJSON,
};
AnsiString DefaultExtForTableType(TTableTypeExport type);

// The row blocks of a file, kept in the statistic.
enum TDseBlock { dbHeaderLines, dbBandRow, dbTitleRow, dbData, dbFooterLines, dbDetailRows };

class TDseDataFormats : public TPersistent {
  KELNOR_CLASS(TDseDataFormats, TPersistent)
 public:
  TDseDataFormats();
  TDseDateOrder DateOrder = doMDY;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  bool FourDigitYear = true;
  bool LeadingZerosInDate = false;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  AnsiString CurrencyString;
  AnsiString CustomDateTimeFormat;
  AnsiString BooleanTrue;
  AnsiString BooleanFalse;
  bool UseRegionalSettings = false;
  // Takes the process-wide separators, date order and currency text.
  void LoadRegionalSettings();
  void Assign(TPersistent* source) override;
};

class TDseSendTo : public TPersistent {
  KELNOR_CLASS(TDseSendTo, TPersistent)
 public:
  AnsiString EMailRecipient, EMailCC, EMailBCC, EMailSubject, EMailBody;
  bool EMailOpenBeforeSend = true;
  void Assign(TPersistent* source) override;
};

class TDseStatistic : public TPersistent {
  KELNOR_CLASS(TDseStatistic, TPersistent)
 public:
  int TotalCount = 0;
  int TotalErrors = 0;
  int UpdateStep = 1;
  TDseResult Result = erInProgress;
  int CurrentRowHeight = 0;
  // Rows ended in the current file, the column being written, the block.
  int CurrentRow = 0;
  int CurrentColumn = 0;
  TDseBlock CurrentBlock = dbHeaderLines;
  bool DetailFlag = false;
  int DetailLevel = 0;
  void Assign(TPersistent* source) override;
};

class TDsExportStyle : public TPersistent {
  KELNOR_CLASS(TDsExportStyle, TPersistent)
 public:
  TDseStyle Style() const { return style_; }
  // A different style loads both row colours from the style table.
  void SetStyle(TDseStyle v);
  TColor OddColor = SysColor(COLOR_WINDOW);
  TColor EvenColor = SysColor(COLOR_WINDOW);
  void Assign(TPersistent* source) override;

 private:
  TDseStyle style_ = esNormal;
};

using TDseLanguageEvent = TEvent<void(TObject* Sender, int Id, AnsiString& Text)>;
using TDseBeforeRecordEvent = TEvent<void(TObject* Sender, bool& Accept)>;
using TDseAfterRecordEvent = TEvent<void(TObject* Sender, bool& Abort)>;
using TDseGetFileNameEvent = TEvent<void(TObject* Sender, int FileNumber, AnsiString& FileName)>;
using TDseProgressEvent = TEvent<void(TObject* Sender, int Position, int Max, bool& Abort)>;
using TDseSpecificationEvent = TEvent<void(TObject* Sender, AnsiString& AFileName)>;

class TDseCustomBaseComponent : public TComponent {
  KELNOR_CLASS(TDseCustomBaseComponent, TComponent)
 public:
  explicit TDseCustomBaseComponent(TComponent* owner = nullptr);
  ~TDseCustomBaseComponent() override;

  const AnsiString& About() const { return about_; }
  void SetAbout(const AnsiString&) { about_.clear(); }
  bool AnimatedStatus() const { return animatedStatus_; }
  void SetAnimatedStatus(bool v) { animatedStatus_ = v; }
  TDseDataFormats* DataFormats() const { return dataFormats_; }
  const AnsiString& KeyGenerator() const { return keyGenerator_; }
  void SetKeyGenerator(const AnsiString& v) { keyGenerator_ = v; }
  bool SelectedRecord() const { return selectedRecord_; }
  void SetSelectedRecord(bool v) { selectedRecord_ = v; }
  bool BlankIfZero() const { return blankIfZero_; }
  void SetBlankIfZero(bool v) { blankIfZero_ = v; }
  TDsOptions Options() const { return options_; }
  void SetOptions(TDsOptions v) { options_ = v; }
  bool HasOption(TDsOption o) const { return (options_ & o) != 0; }
  const AnsiString& TitleStatus() const { return titleStatus_; }
  void SetTitleStatus(const AnsiString& v) { titleStatus_ = v; }
  bool RightToLeft() const { return rightToLeft_; }
  void SetRightToLeft(bool v) { rightToLeft_ = v; }
  TDseSendTo* SendTo() const { return sendTo_; }
  bool ExportIfEmpty() const { return exportIfEmpty_; }
  void SetExportIfEmpty(bool v) { exportIfEmpty_ = v; }
  TDseStatistic* Statistic() const { return statistic_; }
  TCharacterSet CharacterSet() const { return characterSet_; }
  void SetCharacterSet(TCharacterSet v) { characterSet_ = v; }
  int RowsPerFile() const { return rowsPerFile_; }
  void SetRowsPerFile(int v) { rowsPerFile_ = v; }
  bool AddTitle() const { return addTitle_; }
  void SetAddTitle(bool v) { addTitle_ = v; }
  const AnsiString& FieldDelimiter() const { return fieldDelimiter_; }
  void SetFieldDelimiter(const AnsiString& v) { fieldDelimiter_ = v; }
  const AnsiString& TextQualifier() const { return textQualifier_; }
  void SetTextQualifier(const AnsiString& v) { textQualifier_ = v; }
  const AnsiString& RecordSeparator() const { return recordSeparator_; }
  void SetRecordSeparator(const AnsiString& v) { recordSeparator_ = v; }
  bool Fixed() const { return fixed_; }
  void SetFixed(bool v) { fixed_ = v; }
  bool AutoFitColumns() const { return autoFitColumns_; }
  void SetAutoFitColumns(bool v) { autoFitColumns_ = v; }
  const AnsiString& TableName() const { return tableName_; }
  void SetTableName(const AnsiString& v) { tableName_ = v; }
  TTableTypeExport TableType() const { return tableType_; }
  TDsePageSetup* PageSetup() const { return pageSetup_; }
  TStringList* Header() const { return header_; }
  void SetHeader(TStrings* v) { header_->Assign(v); }
  TStringList* Footer() const { return footer_; }
  void SetFooter(TStrings* v) { footer_->Assign(v); }
  TDsExportStyle* ExportStyle() const { return exportStyle_; }

  TDseLanguageEvent OnGetLanguageString;
  TDseBeforeRecordEvent OnBeforeRecord;
  TDseAfterRecordEvent OnAfterRecord;
  TNotifyEvent OnBeforeExecute;
  TNotifyEvent OnAfterExecute;
  TDseGetFileNameEvent OnGetFileName;
  TDseProgressEvent OnProgress;

  virtual void SetTableType(TTableTypeExport type);
  virtual int GetMappingCaptionKind() { return 0; }
  virtual void ExecuteExport() {}
  virtual void GetFieldText(TField* field, AnsiString& text);
  virtual AnsiString GetDefaultExt() { return ".EXP"; }

  // A message or caption text by number, after OnGetLanguageString.
  AnsiString GetLanguageString(int id);
  void GetStyleRowColor(int row, TColor& color);

  // The progress window of a run.
  void ShowProgress(const AnsiString& caption, const AnsiString& status, int min, int max, int position,
                    const AnsiString& cancelCaption);
  void UpdateProgress(const AnsiString& status, int row);
  void CloseProgress();
  bool IsCancelled() const;
  void SetCancelled(bool v);
  TfrmDseProcess* ProgressWindow() const { return progress_; }

  void Assign(TPersistent* source) override;

 protected:
  // The output file name, which the export component holds.
  virtual AnsiString OutputFileName() const { return AnsiString(); }
  virtual void SetOutputFileName(const AnsiString&) {}
  // Shows text in a message box of the application (information or error).
  void ShowMessageBox(const AnsiString& text, UINT icon);

  TfrmDseProcess* progress_ = nullptr;
  bool cancelled_ = false;

 private:
  AnsiString about_;
  bool animatedStatus_ = true;
  TDseDataFormats* dataFormats_;
  AnsiString keyGenerator_ = "DsExport 4.99";
  bool selectedRecord_ = false;
  bool blankIfZero_ = false;
  TDsOptions options_ = DsDefaultOptions;
  AnsiString titleStatus_;
  bool rightToLeft_ = false;
  TDseSendTo* sendTo_;
  bool exportIfEmpty_ = true;
  TDseStatistic* statistic_;
  TCharacterSet characterSet_ = csANSI_WINDOWS;
  int rowsPerFile_ = 0;
  bool addTitle_ = false;
  AnsiString fieldDelimiter_ = "\t";
  AnsiString textQualifier_ = AnsiString(1, '\0');
  AnsiString recordSeparator_ = "\r\n";
  bool fixed_ = false;
  bool autoFitColumns_ = false;
  AnsiString tableName_;
  TTableTypeExport tableType_ = teText;
  TDsePageSetup* pageSetup_;
  TStringList* header_;
  TStringList* footer_;
  TDsExportStyle* exportStyle_;
};

class TDsExportBaseComponent : public TDseCustomBaseComponent {
  KELNOR_CLASS(TDsExportBaseComponent, TDseCustomBaseComponent)
 public:
  explicit TDsExportBaseComponent(TComponent* owner = nullptr);
  ~TDsExportBaseComponent() override;

  TCustomControl* DBGrid() const { return dbGrid_; }
  // Only grids that an engine can read are accepted.
  void SetDBGrid(TCustomControl* v);
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* v);
  TDseCustomDataEngine* DataEngine() const { return dataEngine_; }
  void SetDataEngine(TDseCustomDataEngine* v);
  TColumnSource ColumnSource() const { return columnSource_; }
  void SetColumnSource(TColumnSource v) { columnSource_ = v; }
  TDseColumns* Columns() const { return columns_; }
  TDseGroupings* Groupings() const { return groupings_; }
  TDseColumnBands* Bands() const { return bands_; }
  const AnsiString& SpecificationDir() const { return specificationDir_; }
  void SetSpecificationDir(const AnsiString& v);
  const AnsiString& FileName() const { return fileName_; }
  void SetFileName(const AnsiString& v) { fileName_ = v; }
  TActionAfterExport ActionAfterExport() const { return actionAfterExport_; }
  void SetActionAfterExport(TActionAfterExport v) { actionAfterExport_ = v; }
  TDseLayout Layout() const { return layout_; }
  void SetLayout(TDseLayout v) { layout_ = v; }

  // Runs one export: prepare, write, finish. Failures end as the result
  // erFailed and, with soShowMessage, a message box.
  void RunExport();

  // The export settings file: every setting as "key=value" lines
  // under sections, read back by key wherever it stands.
  void SaveSpecification(TStream* stream, const AnsiString& specificationName);
  void SaveSpecificationToStrings(TStrings* lines, const AnsiString& specificationName);
  void LoadSpecification(TStrings* lines);
  void LoadSpecificationFromStream(TStream* stream);
  // Mails fileName through the system's simple mail call: 0 when sent, -1
  // without the mail library, 1 without its function, else its error.
  int SendMail(const AnsiString& fileName);

  virtual void CreateDataEngine();
  virtual void FreeDataEngine();
  virtual void PrepareExport();
  virtual void FinishExport();
  virtual void DoActionAfterExport();

  // The engine of the run in progress (none outside a run).
  TDseCustomDataEngine* Engine() const { return engine_; }
  int RecordCountOfRun() const { return recordCount_; }
  int VisibleColumnCount() const { return visibleColumns_; }
  bool ColumnExported(TDseColumn* c) const { return c->Visible() || HasOption(soExportInvisibleFields); }

  void Assign(TPersistent* source) override;

  // The selection events of a program that keeps its own selection of
  // rows: the next selected row (Abort set when none is left) and their
  // number. The dataset and grid engines of this kit take the selection
  // from the dataset's current record or the grid's bookmarks and do not
  // ask these.
  TDseGetNext OnGetNextSelected;
  TDseGetCount OnGetSelectedCount;
  // For programs that keep export settings in files of their own: the
  // routines below read and write streams and lines and do not raise them.
  TDseSpecificationEvent OnBeforeLoadSpecification, OnAfterLoadSpecification;
  TDseSpecificationEvent OnBeforeSaveSpecification, OnAfterSaveSpecification;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  // Whether the component (or a part of it, such as a detail level) still
  // refers to c; only then does it keep c's free notification.
  virtual bool Refers(TComponent* c) const { return c && (c == dbGrid_ || c == dataSet_ || c == dataEngine_); }
  void Unwatch(TComponent* c) {
    if (c && !Refers(c)) c->RemoveFreeNotification(this);
  }
  void SetOutputFileName(const AnsiString& v) override { fileName_ = v; }
  AnsiString OutputFileName() const override { return fileName_; }

  TDseCustomDataEngine* engine_ = nullptr;
  bool ownsEngine_ = false;
  int recordCount_ = 0;
  int visibleColumns_ = 0;
  bool columnsGenerated_ = false;

 private:
  TCustomControl* dbGrid_ = nullptr;
  TDataSet* dataSet_ = nullptr;
  TDseCustomDataEngine* dataEngine_ = nullptr;
  TColumnSource columnSource_ = csDBGrid;
  TDseColumns* columns_;
  TDseGroupings* groupings_;
  TDseColumnBands* bands_;
  AnsiString specificationDir_;
  AnsiString fileName_;
  TActionAfterExport actionAfterExport_ = aeNone;
  TDseLayout layout_ = elColumnar;
  // The process-wide separators and currency text the run replaced; put
  // back by the finish step only when they were saved.
  bool separatorsSaved_ = false;
  char savedDecimal_ = 0, savedDate_ = 0, savedTime_ = 0, savedThousand_ = 0;
  AnsiString savedCurrency_;
  bool waitCursorSet_ = false;
  bool controlsDisabled_ = false;
};

}  // namespace kelnor
