/*
 * Runs an export from start to end and holds the settings it works with: formats, mail,
 * statistics, row colours, page setup, header and footer. RunExport drives it: PrepareExport picks
 * a data engine from the column source and swaps the process-wide separators, ExecuteExport writes
 * the output, and FinishExport reports the result and undoes what the preparation changed. The two
 * halves are tied by flags such as separatorsSaved_ and ownsEngine_, which record the steps really
 * taken, so a run that breaks off early undoes no more than it did. The progress window is
 * optional, and while it exists it holds the cancel flag in place of the component.
 */
#include "DsExportBase.h"

#include <cmath>
#include <exception>

#include "DseDataEngines.h"
#include "DseLanguage.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDseDataFormats, TPersistent)
KELNOR_IMPLEMENT(TDseSendTo, TPersistent)
KELNOR_IMPLEMENT(TDseStatistic, TPersistent)
KELNOR_IMPLEMENT(TDsExportStyle, TPersistent)
KELNOR_IMPLEMENT(TDseCustomBaseComponent, TComponent)
KELNOR_IMPLEMENT(TDsExportBaseComponent, TDseCustomBaseComponent)
KELNOR_IMPLEMENT(EDseInvalidPropertyException, Exception)
KELNOR_IMPLEMENT(EDseNotSupportedClassException, Exception)

AnsiString DefaultExtForTableType(TTableTypeExport type) {
  // The extensions carry their dot, as ChangeFileExt and the appending in PrepareExport need it. A
  // type not listed gives an empty string, so PrepareExport then leaves the file name as it is.
  switch (type) {
    case teParadox: return ".DB";
    case teDBase: return ".DBF";
    case teText: return ".TXT";
    case teHTML: return ".HTM";
    case teXLS:
    case teExcel: return ".XLS";
    case teWord: return ".DOC";
    case teSYLK: return ".SLK";
    case teDIF: return ".DIF";
    case teWKS: return ".WK1";
    case teQuattro: return ".WQ1";
    case teSQL: return ".SQL";
    case teXML: return ".XML";
    case teAccess: return ".MDB";
    case teRTF: return ".RTF";
    case teSPSS: return ".SAV";
    case tePDF: return ".PDF";
    case teLDIF: return ".LDIF";
    case teOpenOffice: return ".ODT";
    case teExcel2007: return ".XLSX";
    case teJSON: return ".JSON";
    default: return AnsiString();
  }
}

// ---- Settings groups ----------------------------------------------------------------------

TDseDataFormats::TDseDataFormats() : BooleanTrue(SDseBooleanTrue), BooleanFalse(SDseBooleanFalse) {
  // The Boolean texts come from the initialisers because LoadRegionalSettings does not touch them;
  // it fills in the separators, the currency and the date layout.
  LoadRegionalSettings();
}

// Copies the process-wide format settings and derives the date order from the short date format.
// It overwrites separators set by hand and clears CustomDateTimeFormat, which also happens at each
// run while UseRegionalSettings is on.
void TDseDataFormats::LoadRegionalSettings() {
  const TFormatSettings& fs = FormatSettings();
  DateSeparator = fs.DateSeparator;
  TimeSeparator = fs.TimeSeparator;
  AnsiString f = UpperCase(fs.ShortDateFormat);
  // The letters that start the three parts of the short date format.
  char parts[3] = {f.empty() ? '\0' : f[0], '\0', '\0'};
  // The part letters are the first character of the format and the one after each of the first two
  // separators. With "dd.MM.yyyy" and "." the text is "DD.MM.YYYY", the separators are at 2 and 5,
  // and the letters are D, M and Y, which gives doDMY.
  size_t p1 = f.find(DateSeparator);
  if (p1 != AnsiString::npos && p1 + 1 < f.size()) parts[1] = f[p1 + 1];
  size_t p2 = p1 == AnsiString::npos ? p1 : f.find(DateSeparator, p1 + 1);
  if (p2 != AnsiString::npos && p2 + 1 < f.size()) parts[2] = f[p2 + 1];
  // The length is given explicitly because parts has no terminator and may hold zero characters. A
  // format without the separator yields one letter and two zeros, matches no order and ends as
  // doMDY.
  AnsiString order(parts, 3);
  if (order == "DMY") DateOrder = doDMY;
  else if (order == "DYM") DateOrder = doDYM;
  else if (order == "MDY") DateOrder = doMDY;
  else if (order == "MYD") DateOrder = doMYD;
  else if (order == "YMD") DateOrder = doYMD;
  else if (order == "YDM") DateOrder = doYDM;
  else DateOrder = doMDY;
  DecimalSeparator = fs.DecimalSeparator;
  ThousandSeparator = fs.ThousandSeparator;
  CurrencyString = fs.CurrencyString;
  // The tests look at the upper-case copy, so the case of the format does not matter. "M/d/yyyy"
  // gives a four-digit year but no leading zeros, since "DD" does not occur in it.
  FourDigitYear = f.find("YYYY") != AnsiString::npos;
  LeadingZerosInDate = f.find("DD") != AnsiString::npos;
  CustomDateTimeFormat.clear();
}

// Copies the values as they stand, without reloading the regional ones even when
// UseRegionalSettings is copied as True; the reload waits for PrepareExport. A source of another
// class goes to the base class.
void TDseDataFormats::Assign(TPersistent* source) {
  if (auto* d = dynamic_cast<TDseDataFormats*>(source)) {
    DateOrder = d->DateOrder;
    DateSeparator = d->DateSeparator;
    TimeSeparator = d->TimeSeparator;
    FourDigitYear = d->FourDigitYear;
    LeadingZerosInDate = d->LeadingZerosInDate;
    ThousandSeparator = d->ThousandSeparator;
    DecimalSeparator = d->DecimalSeparator;
    CurrencyString = d->CurrencyString;
    CustomDateTimeFormat = d->CustomDateTimeFormat;
    BooleanTrue = d->BooleanTrue;
    BooleanFalse = d->BooleanFalse;
    UseRegionalSettings = d->UseRegionalSettings;
    return;
  }
  TPersistent::Assign(source);
}

void TDseSendTo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TDseSendTo*>(source)) {
    EMailRecipient = s->EMailRecipient;
    EMailCC = s->EMailCC;
    EMailBCC = s->EMailBCC;
    EMailSubject = s->EMailSubject;
    EMailBody = s->EMailBody;
    EMailOpenBeforeSend = s->EMailOpenBeforeSend;
    return;
  }
  TPersistent::Assign(source);
}

// Copies the totals, the step, the result and the row height. The current row, the current column
// and the detail flag of this object keep their values.
void TDseStatistic::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TDseStatistic*>(source)) {
    TotalCount = s->TotalCount;
    TotalErrors = s->TotalErrors;
    UpdateStep = s->UpdateStep;
    Result = s->Result;
    CurrentRowHeight = s->CurrentRowHeight;
    return;
  }
  TPersistent::Assign(source);
}

namespace {

struct TStyleColors {
  TColor Odd, Even;
};

// Indexed directly by the style's value, so the entries must stay in the order of the enumeration,
// starting with esNormal at 0. A style added after esWheat needs an entry here and a new upper
// limit in SetStyle.
const TStyleColors StyleColors[] = {
    {SysColor(0x05), SysColor(0x05)},     // esNormal
    {SysColor(0x16), SysColor(0x05)},     // esPriceList
    {0x00FFFBF0, SysColor(0x05)},         // esMSMoney
    {0x00CFDFDF, 0x00A0BFBF},             // esBrick
    {0x00B8CCD8, 0x00688CA0},             // esDesert
    {0x00A8B090, 0x00788058},             // esEggplant
    {0x00D8A8B0, 0x00B05058},             // esLilac
    {0x00A8D8EB, 0x0048A8C8},             // esMaple
    {0x00B8C088, 0x00889048},             // esMarine
    {0x00B8B0D0, 0x007060A0},             // esRose
    {0x00A8C8A0, 0x00689858},             // esSpruce
    {0x00A0E0E0, 0x0040BCC0},             // esWheat
};

}  // namespace

void TDsExportStyle::SetStyle(TDseStyle v) {
  // Only the styles of the table have colours.
  if (v == style_ || v < esNormal || v > esWheat) return;
  style_ = v;
  OddColor = StyleColors[v].Odd;
  EvenColor = StyleColors[v].Even;
}

void TDsExportStyle::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TDsExportStyle*>(source)) {
    // Written to the field rather than through SetStyle, which would load the table's colours; the
    // source's own colours, perhaps changed by hand, follow.
    style_ = s->style_;
    OddColor = s->OddColor;
    EvenColor = s->EvenColor;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TDseCustomBaseComponent -----------------------------------------------------------

TDseCustomBaseComponent::TDseCustomBaseComponent(TComponent* owner)
    : TComponent(owner),
      dataFormats_(new TDseDataFormats()),
      titleStatus_(DseDefaultText(8)),
      sendTo_(new TDseSendTo()),
      statistic_(new TDseStatistic()),
      pageSetup_(new TDsePageSetup()),
      header_(new TStringList()),
      footer_(new TStringList()),
      exportStyle_(new TDsExportStyle()) {
  pageSetup_->UseDefault = true;
}

TDseCustomBaseComponent::~TDseCustomBaseComponent() {
  Destroying();
  delete progress_;
  delete exportStyle_;
  delete footer_;
  delete header_;
  delete pageSetup_;
  delete statistic_;
  delete sendTo_;
  delete dataFormats_;
}

void TDseCustomBaseComponent::SetTableType(TTableTypeExport type) {
  AnsiString name = OutputFileName();
  // Keeps the file name in step with the type: "list.DB" becomes "list.XLS" for teExcel. An empty
  // name stays empty, and teADO leaves the name alone.
  if (!name.empty() && type != teADO) SetOutputFileName(ChangeFileExt(name, DefaultExtForTableType(type)));
  tableType_ = type;
}

// Produces the text of one field in two steps: first the formatted or plain value, then the
// blanking of zeros and nulls if blankIfZero_ is set. Without a field the text is empty.
void TDseCustomBaseComponent::GetFieldText(TField* field, AnsiString& text) {
  text.clear();
  if (!field) return;
  if (HasOption(soFieldMask)) {
    // A null Boolean is kept out of this branch because AsBoolean could not tell it from a real
    // value; it takes the display text instead.
    if (field->DataType() == ftBoolean && !field->IsNull())
      text = field->AsBoolean() ? dataFormats_->BooleanTrue : dataFormats_->BooleanFalse;
    else
      text = field->DisplayText();
  } else {
    text = field->AsString();
  }
  if (!blankIfZero_) return;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftDateTime:
      // Numbers, dates and times are compared as floating-point values, so one stored as exactly 0
      // is blanked like a null. The test uses the value and not the text, so "0.00" is blanked as
      // well. Other types, Booleans among them, are blanked only when null.
      if (field->IsNull() || field->AsFloat() == 0) text.clear();
      break;
    default:
      if (field->IsNull()) text.clear();
      break;
  }
}

AnsiString TDseCustomBaseComponent::GetLanguageString(int id) {
  AnsiString text = DseDefaultText(id);
  // The handler receives the default text and may replace it; if it leaves the text alone, the
  // default is used.
  if (OnGetLanguageString) OnGetLanguageString(this, id, text);
  return text;
}

void TDseCustomBaseComponent::GetStyleRowColor(int row, TColor& color) {
  // The normal style leaves the caller's colour untouched, so the caller must set it beforehand.
  // In the other styles row 0 counts as even and takes EvenColor, row 1 takes OddColor.
  if (exportStyle_->Style() == esNormal) return;
  color = row % 2 != 0 ? exportStyle_->OddColor : exportStyle_->EvenColor;
}

void TDseCustomBaseComponent::ShowMessageBox(const AnsiString& text, UINT icon) {
  HWND owner = Application ? Application->Handle() : nullptr;
  AnsiString caption = Application ? Application->Title() : AnsiString();
  Seams().MessageBox(owner, text, caption, MB_OK | icon);
}

void TDseCustomBaseComponent::ShowProgress(const AnsiString& caption, const AnsiString& status, int min, int max,
                                           int position, const AnsiString& cancelCaption) {
  // Closes a window left from before, since progress_ can hold only one. It also leaves progress_
  // null, so the delete in the handler below has nothing to free if the constructor itself throws.
  CloseProgress();
  try {
    progress_ = new TfrmDseProcess(Application);
    progress_->SetCaption(caption);
    progress_->lblStatus->SetCaption(status);
    progress_->btnCancel->SetCaption(cancelCaption);
    progress_->ProgressBar->SetMin(min);
    progress_->ProgressBar->SetMax(max);
    progress_->ProgressBar->SetPosition(position);
    // A range of 0 to 0 has no progress to draw. PrepareExport passes it for an empty source and
    // for a negative record count; the status text and the button remain.
    if (min == 0 && max == 0) progress_->ProgressBar->Hide();
    progress_->Animation->SetActive(true);
    progress_->Show();
  } catch (const Exception&) {
    // A window that cannot be built does not stop the export: the half-made one is removed, the
    // user is told, and the run goes on without it.
    delete progress_;
    progress_ = nullptr;
    ShowMessageBox(GetLanguageString(9), MB_ICONERROR);
  }
}

// Thins out the redraws in two stages, so that a long export does not spend its time on the
// window. The row must first fall on the update step, then have moved the bar far enough.
void TDseCustomBaseComponent::UpdateProgress(const AnsiString& status, int row) {
  int step = statistic_->UpdateStep;
  // The order of the tests matters: step <= 0 must come before the remainder, which would
  // otherwise divide by zero. A completed run passes whatever the step is.
  if (!(statistic_->Result == erCompleted || step <= 0 || row % step == 0)) return;
  if (!progress_) return;
  TProgressBar* bar = progress_->ProgressBar;
  int max = bar->Max();
  // Redraws after more than one percent of the range, or on the last row counted from 0. With a
  // maximum of 1000, a bar at 0 and a step of 1, row 10 is skipped, row 11 is drawn, and row 999
  // is drawn wherever the bar stands.
  if (std::abs(bar->Position() - row) > max / 100.0 || max == row + 1) {
    progress_->lblStatus->SetCaption(status + " (" + IntToStr(row) + "/" + IntToStr(max) + ")");
    bar->SetPosition(row);
    // Lets the window repaint and take clicks in the middle of the export loop. Other handlers can
    // run here too, so progress_ may have changed when this returns.
    if (Application) Application->ProcessMessages();
  }
}

void TDseCustomBaseComponent::CloseProgress() {
  if (!progress_) return;
  try {
    TfrmDseProcess* w = progress_;
    // Cleared before the window is deleted and messages are processed, so code that runs meanwhile
    // finds no window instead of a dying one.
    progress_ = nullptr;
    w->Animation->SetActive(false);
    delete w;
    if (Application) Application->ProcessMessages();
  } catch (const Exception&) {
    // Closing the window never fails the run.
  }
}

// The window's flag counts while the window exists, the component's own flag otherwise. Closing
// the window drops its flag, so a caller that needs the answer must ask before CloseProgress.
bool TDseCustomBaseComponent::IsCancelled() const { return progress_ ? progress_->Cancelled : cancelled_; }

void TDseCustomBaseComponent::SetCancelled(bool v) {
  if (progress_)
    progress_->Cancelled = v;
  else
    cancelled_ = v;
}

// Copies settings, not the state of a run: the progress window and the cancel flag stay out, and
// of the statistics only the update step is taken.
void TDseCustomBaseComponent::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TDseCustomBaseComponent*>(source);
  if (!s) {
    TComponent::Assign(source);
    return;
  }
  animatedStatus_ = s->animatedStatus_;
  dataFormats_->Assign(s->dataFormats_);
  keyGenerator_ = s->keyGenerator_;
  selectedRecord_ = s->selectedRecord_;
  blankIfZero_ = s->blankIfZero_;
  options_ = s->options_;
  titleStatus_ = s->titleStatus_;
  rightToLeft_ = s->rightToLeft_;
  sendTo_->Assign(s->sendTo_);
  exportIfEmpty_ = s->exportIfEmpty_;
  statistic_->UpdateStep = s->statistic_->UpdateStep;
  characterSet_ = s->characterSet_;
  rowsPerFile_ = s->rowsPerFile_;
  addTitle_ = s->addTitle_;
  fieldDelimiter_ = s->fieldDelimiter_;
  textQualifier_ = s->textQualifier_;
  recordSeparator_ = s->recordSeparator_;
  fixed_ = s->fixed_;
  autoFitColumns_ = s->autoFitColumns_;
  tableName_ = s->tableName_;
  // Set directly, because SetTableType would change the extension of this component's file name.
  tableType_ = s->tableType_;
  pageSetup_->Assign(s->pageSetup_);
  header_->Assign(s->header_);
  footer_->Assign(s->footer_);
  exportStyle_->Assign(s->exportStyle_);
  OnGetLanguageString = s->OnGetLanguageString;
  OnBeforeRecord = s->OnBeforeRecord;
  OnAfterRecord = s->OnAfterRecord;
  OnBeforeExecute = s->OnBeforeExecute;
  OnAfterExecute = s->OnAfterExecute;
  OnGetFileName = s->OnGetFileName;
  OnProgress = s->OnProgress;
}

// ---- TDsExportBaseComponent --------------------------------------------------------------

TDsExportBaseComponent::TDsExportBaseComponent(TComponent* owner)
    : TDseCustomBaseComponent(owner),
      columns_(new TDseColumns(this)),
      groupings_(new TDseGroupings(this)),
      bands_(new TDseColumnBands(this)) {
  // The default output lies in the program's own folder: a program in C:\App gets C:\App\DsExport
  // plus the default extension.
  fileName_ = ExtractFilePath(ModuleFileName()) + "DsExport" + GetDefaultExt();
}

TDsExportBaseComponent::~TDsExportBaseComponent() {
  Destroying();
  // An engine supplied through the DataEngine property belongs to someone else and is not deleted
  // here.
  if (ownsEngine_) delete engine_;
  delete bands_;
  delete groupings_;
  delete columns_;
}

void TDsExportBaseComponent::SetDBGrid(TCustomControl* v) {
  if (v == dbGrid_) return;
  // The check comes before any change, so a control of an unsupported kind raises the exception
  // and leaves the previous grid in place. Null is accepted and clears the property.
  TDseGridKind kind;
  if (v && !DetectGridKind(v, kind))
    throw EDseNotSupportedClassException(Format(GetLanguageString(1), {v->Name()}));
  TComponent* old = dbGrid_;
  dbGrid_ = v;
  Unwatch(old);
  // Asks to be told when the grid is destroyed; Notification then clears the pointer, which would
  // otherwise dangle. The data set and the data engine are watched in the same way.
  if (dbGrid_) dbGrid_->FreeNotification(this);
}

void TDsExportBaseComponent::SetDataSet(TDataSet* v) {
  if (v == dataSet_) return;
  TComponent* old = dataSet_;
  dataSet_ = v;
  Unwatch(old);
  if (dataSet_) dataSet_->FreeNotification(this);
}

void TDsExportBaseComponent::SetDataEngine(TDseCustomDataEngine* v) {
  if (v == dataEngine_) return;
  TComponent* old = dataEngine_;
  dataEngine_ = v;
  Unwatch(old);
  if (dataEngine_) dataEngine_->FreeNotification(this);
}

void TDsExportBaseComponent::Notification(TComponent* c, TOperation op) {
  TDseCustomBaseComponent::Notification(c, op);
  if (op != opRemove) return;
  // Separate tests, not a chain, because one component can be held in two places: a borrowed
  // engine is both dataEngine_ and engine_.
  if (c == dbGrid_) dbGrid_ = nullptr;
  if (c == dataSet_) dataSet_ = nullptr;
  if (c == dataEngine_) dataEngine_ = nullptr;
  // Only a borrowed engine is forgotten here. An owned one must stay in engine_, since
  // FreeDataEngine and the destructor delete it through that pointer.
  if (c == engine_ && !ownsEngine_) engine_ = nullptr;
}

void TDsExportBaseComponent::SetSpecificationDir(const AnsiString& v) {
  // Keeps the directory ready for a file name to be appended: "C:\Specs" is stored as "C:\Specs\"
  // with its closing backslash. A blank value stays empty and gets none.
  specificationDir_ = Trim(v);
  if (!specificationDir_.empty() && specificationDir_.back() != '\\') specificationDir_ += '\\';
}

void TDsExportBaseComponent::CreateDataEngine() {
  // Does not return: the exception it throws is what keeps the cases below from using a null
  // source.
  auto missing = [&](const char* property) {
    throw EDseInvalidPropertyException(Format(GetLanguageString(0), {property}));
  };
  switch (columnSource_) {
    case csDataSet: {
      if (!dataSet_) missing("Dataset");
      auto* e = new TDseDatasetDataEngine(nullptr);
      e->SetDataset(dataSet_);
      engine_ = e;
      ownsEngine_ = true;
      break;
    }
    case csDataEngine:
      if (!dataEngine_) missing("DataEngine");
      engine_ = dataEngine_;
      // The engine is borrowed for the run. ownsEngine_ must be right for every source, as it
      // decides whether FreeDataEngine deletes the engine or just lets go of it.
      ownsEngine_ = false;
      break;
    case csDBGrid:
      if (!dbGrid_) missing("DBGrid");
      engine_ = CreateGridEngine(dbGrid_);
      ownsEngine_ = true;
      break;
  }
  // These are written to a borrowed engine as well, so the values its owner had set there are
  // replaced.
  engine_->SelectedRecordOnly = SelectedRecord();
  engine_->IsDetailSource = false;
  columns_->ClearFieldLinks();
}

void TDsExportBaseComponent::FreeDataEngine() {
  if (ownsEngine_) delete engine_;
  engine_ = nullptr;
  ownsEngine_ = false;
}

void TDsExportBaseComponent::PrepareExport() {
  TDseStatistic* st = Statistic();
  st->Result = erInProgress;
  st->CurrentRow = 0;
  st->CurrentColumn = 0;
  st->CurrentRowHeight = 0;
  // Reset before anything can throw. Otherwise FinishExport might take the user's own columns for
  // generated ones and clear them.
  columnsGenerated_ = false;
  // Runs before the engine is created, so the handler can still change the source, the formats or
  // the options of this run.
  if (OnBeforeExecute) OnBeforeExecute(this);
  CreateDataEngine();
  recordCount_ = engine_->RecordCount();
  st->DetailFlag = engine_->IsDetailSource;
  TDseDataFormats* df = DataFormats();
  // Must come before the swap below: it reads the process settings, which afterwards hold this
  // component's values.
  if (df->UseRegionalSettings) df->LoadRegionalSettings();
  TFormatSettings& fs = FormatSettings();
  // The separators are shared by the whole program, so the old ones are saved first and the flag
  // is set before the first one is replaced. Until FinishExport restores them, other code sees the
  // export's values too.
  savedDecimal_ = fs.DecimalSeparator;
  savedDate_ = fs.DateSeparator;
  savedTime_ = fs.TimeSeparator;
  savedThousand_ = fs.ThousandSeparator;
  savedCurrency_ = fs.CurrencyString;
  separatorsSaved_ = true;
  fs.DecimalSeparator = df->DecimalSeparator;
  fs.DateSeparator = df->DateSeparator;
  fs.TimeSeparator = df->TimeSeparator;
  fs.ThousandSeparator = df->ThousandSeparator;
  fs.CurrencyString = df->CurrencyString;
  if (HasOption(soDisableControls)) {
    engine_->DisableControls();
    // Set only once the controls have been disabled, so FinishExport enables them just when there
    // is something to undo.
    controlsDisabled_ = true;
  }
  if (HasOption(soWaitCursor) && Screen) {
    Screen->SetCursor(crHourGlass);
    waitCursorSet_ = true;
  }
  // Comes before the new window opens, so with no window left over it clears cancelled_, which
  // IsCancelled reads whenever there is no window. A cancel from an earlier run would otherwise
  // count for this one.
  SetCancelled(false);
  if (AnimatedStatus())
    ShowProgress(KeyGenerator(), TitleStatus(), 0, recordCount_ < 0 ? 0 : recordCount_, 0, GetLanguageString(12));
  // Columns the user has defined are left as they are; only an empty list is filled from the
  // engine. The flag makes FinishExport remove the generated ones, so the next run builds them
  // afresh from its own source.
  if (columns_->Count() == 0) {
    engine_->FillColumns(columns_, bands_, RightToLeft());
    columnsGenerated_ = true;
  }
  st->TotalCount = 0;
  visibleColumns_ = 0;
  for (int i = 0; i < columns_->Count(); ++i)
    if (ColumnExported(columns_->Items(i))) ++visibleColumns_;
  if (ExtractFileExt(fileName_).empty() && !fileName_.empty()) fileName_ += DefaultExtForTableType(TableType());
}

// Settles the result, shows it and takes back the preparation. It must also cope with a run that
// failed half-way through PrepareExport, so it checks flags and pointers before undoing a step.
void TDsExportBaseComponent::FinishExport() {
  TDseStatistic* st = Statistic();
  if (columnsGenerated_) {
    columns_->Clear();
    bands_->Clear();
    columnsGenerated_ = false;
  }
  // The message stays empty for a run marked as failed, so the message box further down is
  // skipped; RunExport has already shown the error or kept it to be thrown again.
  bool failed = st->Result == erFailed;
  AnsiString message;
  if (!failed) {
    // Asked while the progress window is still open, since its cancel flag is lost when it closes.
    if (IsCancelled()) {
      st->Result = erCanceled;
      message = GetLanguageString(16);
    } else {
      st->Result = erCompleted;
      message = Format(GetLanguageString(2), {fileName_});
    }
  }
  bool abort = false;
  // Reports the record count as both position and total. The abort answer is not read, as the
  // writing is over.
  if (OnProgress) OnProgress(this, recordCount_, recordCount_, abort);
  if (waitCursorSet_ && Screen) Screen->SetCursor(crDefault);
  waitCursorSet_ = false;
  if (AnimatedStatus()) {
    UpdateProgress(message, recordCount_);
    if (progress_) {
      progress_->Animation->SetActive(false);
      if (!HasOption(soAutoCloseStatistic)) {
        progress_->btnCancel->SetCaption(GetLanguageString(11));
        // The cancel flag is used a second time, now to wait for the user to dismiss the finished
        // window. progress_ is tested on every pass because a handled message may have closed it.
        progress_->Cancelled = false;
        while (progress_ && !progress_->Cancelled && Application && !Application->Terminated())
          Application->HandleMessage();
      }
    }
    CloseProgress();
  }
  if (HasOption(soShowMessage) && !message.empty() && (!AnimatedStatus() || failed))
    ShowMessageBox(message, MB_ICONINFORMATION);
  if (!failed) DoActionAfterExport();
  // Only what the prepare step saved is put back: a run that failed before
  // it leaves the process settings alone.
  if (separatorsSaved_) {
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = savedDecimal_;
    fs.DateSeparator = savedDate_;
    fs.TimeSeparator = savedTime_;
    fs.ThousandSeparator = savedThousand_;
    fs.CurrencyString = savedCurrency_;
    separatorsSaved_ = false;
  }
  // Has to precede FreeDataEngine. engine_ can be null here when a borrowed engine was destroyed
  // during the run.
  if (controlsDisabled_ && engine_) engine_->EnableControls();
  controlsDisabled_ = false;
  FreeDataEngine();
  // Called last, so the handler finds the result in the statistics, the separators restored and
  // the engine released.
  if (OnAfterExecute) OnAfterExecute(this);
}

void TDsExportBaseComponent::DoActionAfterExport() {
  if (ActionAfterExport() == aeOpenView) {
    HWND owner = Application ? Application->Handle() : nullptr;
    Seams().ShellExecute(owner, "open", fileName_, AnsiString(), AnsiString(), SW_SHOWNORMAL);
  } else if (ActionAfterExport() == aeEMail) {
    SendMail(fileName_);
  }
}

// Catches errors instead of letting them pass, so that FinishExport runs after a failure too. With
// soShowMessage an Exception is shown and goes no further, and the caller can tell from the
// statistics' Result; without it the same exception is thrown again after the clean-up.
void TDsExportBaseComponent::RunExport() {
  std::exception_ptr pending;
  try {
    PrepareExport();
    ExecuteExport();
  } catch (const Exception& e) {
    Statistic()->Result = erFailed;
    // Takes the progress window away before the error is shown; FinishExport then finds none and
    // does not wait for the user.
    if (AnimatedStatus()) CloseProgress();
    if (HasOption(soShowMessage))
      ShowMessageBox(GetLanguageString(3) + ": " + e.Message(), MB_ICONINFORMATION);
    else
      pending = std::current_exception();
  } catch (...) {
    pending = std::current_exception();
  }
  FinishExport();
  if (pending) std::rethrow_exception(pending);
}

void TDsExportBaseComponent::Assign(TPersistent* source) {
  TDseCustomBaseComponent::Assign(source);
  if (auto* s = dynamic_cast<TDsExportBaseComponent*>(source)) {
    // The setters are used for the sources so that this component also registers for their
    // destruction; copying the bare pointers would leave them unwatched.
    SetDBGrid(s->dbGrid_);
    SetDataSet(s->dataSet_);
    SetDataEngine(s->dataEngine_);
    columnSource_ = s->columnSource_;
    columns_->Assign(s->columns_);
    bands_->Assign(s->bands_);
    layout_ = s->layout_;
    fileName_ = s->fileName_;
    OnGetNextSelected = s->OnGetNextSelected;
    OnGetSelectedCount = s->OnGetSelectedCount;
  }
}

}  // namespace kelnor
